// ZRHelperProcess: one helper program started for one client, as the face and
// the red-eye clients start theirs. The helper gets a private working folder
// (mode 0700, made before the start so that the helper is told it), is started
// with "--client <name> --working-folder <folder>", and its root object is
// looked up under the name with bounded polls (10 tries, 0.05 s before the
// first and 0.2 s before each later one: 1.85 s at most), accepted only from
// the process started here.
#pragma once

#include "platform/DistributedObjects.h"
#include "platform/FileManager.h"
#include "platform/Task.h"

#include <memory>
#include <optional>
#include <string>

struct ZRHelperProcess {
    std::shared_ptr<pf::Task> task;
    std::shared_ptr<pf::DistantObject> proxy;
    std::string workingDirectory;

    // Starts program under name; nothing when a step failed, and then whatever
    // was made (the process, the folder) is gone again.
    static std::optional<ZRHelperProcess> launch(const std::string& program, const std::string& name,
                                                 const pf::FileManager& fileManager);
    // Ends the helper while it still runs and removes its working folder.
    static void end(const std::shared_ptr<pf::Task>& task, const std::string& workingDirectory,
                    const pf::FileManager& fileManager);
};
