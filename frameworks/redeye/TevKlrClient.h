// TevKlrClient: one running red-eye helper: its process, its root proxy, the
// service name it registered and the private folder of its exchange files.
// Releasing the client terminates the helper when it still runs and removes the
// folder with everything in it.
#pragma once

#include "platform/DistributedObjects.h"
#include "platform/FileManager.h"
#include "platform/Task.h"

#include <memory>
#include <string>

class TevKlrClient {
public:
    TevKlrClient();
    ~TevKlrClient();
    TevKlrClient(const TevKlrClient&) = delete;
    TevKlrClient& operator=(const TevKlrClient&) = delete;

    const std::shared_ptr<pf::Task>& task() const { return task_; }
    void setTask(std::shared_ptr<pf::Task> t) { task_ = std::move(t); }
    // The connection and the proxy are one object here: calls go to the owner found at look-up.
    const std::shared_ptr<pf::DistantObject>& connection() const { return klr_; }
    const std::shared_ptr<pf::DistantObject>& klr() const { return klr_; }
    void setKlr(std::shared_ptr<pf::DistantObject> k) { klr_ = std::move(k); }
    const std::string& clientName() const { return clientName_; }
    void setClientName(std::string n) { clientName_ = std::move(n); }
    const std::string& workingDirectory() const { return workingDirectory_; }
    void setWorkingDirectory(std::string d) { workingDirectory_ = std::move(d); }
    const pf::FileManager& fileManager() const { return fileManager_; }

private:
    std::shared_ptr<pf::Task> task_;
    std::shared_ptr<pf::DistantObject> klr_;
    std::string clientName_;
    std::string workingDirectory_;
    pf::FileManager fileManager_;
};
