// TevKlfManager: the face client. It starts face helpers (Helpers/Klf), each under
// a service name of its own and with a private working folder, finds the helper
// on the bus with bounded polls (10 tries, 0.05 s then 0.2 s apart), talks only
// to the process it started, and hands images, face records and features to it
// through files in that folder, which it creates and deletes itself.
#pragma once

#include "sdk/helperipc/TevFaceDetectionResult.h"
#include "sdk/helperipc/TevFaceRecognizerImage.h"

#include "platform/DistributedObjects.h"
#include "platform/FileManager.h"
#include "platform/Task.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// One running face helper; releasing it ends the helper and removes its folder.
class TevKlfClient {
public:
    TevKlfClient();
    ~TevKlfClient();
    TevKlfClient(const TevKlfClient&) = delete;
    TevKlfClient& operator=(const TevKlfClient&) = delete;

    const std::shared_ptr<pf::Task>& task() const { return task_; }
    const std::shared_ptr<pf::DistantObject>& klf() const { return klf_; }
    const std::string& clientName() const { return clientName_; }
    const std::string& workingDirectory() const { return workingDirectory_; }

    // The faces of an image; nothing when the helper could not analyse it.
    std::shared_ptr<TevFaceDetectionResult> detectFacesInImage(const TevFaceRecognizerImage& image);
    // One feature blob per face, in face order (empty where none could be made).
    std::optional<std::vector<pf::Data>> extractFeaturePointDatasInImage_withFaces(
        const TevFaceRecognizerImage& image, const TevFaceDetectionResult& faces, bool eachFace = false);
    // The helper's score of two feature blobs; 0 when it could not compare them.
    double pairFacesWithRefData_probeData(const pf::Data& ref, const pf::Data& probe);
    // The best score of any blob of one feature-point run against any of the other
    // (TevFeaturePointRun); 0 when either holds none.
    double bestPairScoreOfRun_withRun(const pf::Data& refRun, const pf::Data& probeRun);

    // Seconds a call may wait for the helper's answer before it fails (a helper
    // that stops answering must not hold its caller for good).
    double callTimeout() const { return callTimeout_; }
    void setCallTimeout(double seconds) { callTimeout_ = seconds; }
    static constexpr double kDefaultCallTimeout = 60.0;

private:
    friend class TevKlfManager;
    std::string newFile(const std::string& base);
    std::optional<pf::RemoteValue> call(const std::string& method, const pf::RemoteArguments& args);

    std::shared_ptr<pf::Task> task_;
    std::shared_ptr<pf::DistantObject> klf_;
    std::string clientName_;
    std::string workingDirectory_;
    pf::FileManager fileManager_;
    std::mutex lock_;
    std::atomic<double> callTimeout_{kDefaultCallTimeout};
};

class TevKlfManager {
public:
    // The one manager, made on first use; null once released (a holder keeps its
    // reference alive).
    static std::shared_ptr<TevKlfManager> sharedManager();
    static void releaseSharedManager();

    // The helper program; empty when it is not installed.
    std::string klfPath() const;
    // Ends every process of this user that runs the helper program.
    void terminateAllClients() const;
    // Starts one helper; null when it is missing or could not be reached.
    std::unique_ptr<TevKlfClient> launchClient();

private:
    TevKlfManager() = default;
    std::atomic<std::int64_t> nextClientID_{0};
};
