// KVRawDevParamStore: the development parameters of every RAW file, kept in the
// catalogue's edit cache; the files changed through this store; and the custom
// thumbnails (small developments with the current parameters) made one file at a
// time by a worker thread.
//
// Every lock is taken with a limit of 5 seconds; an operation whose lock is not
// had does nothing (run and stop answer NO, getters none). The worker is marked
// running under threadCondition before it is started, so two quick requests start
// one worker; its decodes stop within a block once a stop is asked for.
// Thumbnails are announced on the main thread with
// "kKVRawDevParamStoreUpdateThumbImage" (object the store, user info
// {"kKVRawDevParamStoreFullPath": path}).
//
// A copy gets copies of the images and waiting paths and shares the locks and the
// worker; its change sets start empty. Only the store that started the worker
// stops it when it goes.
#pragma once

#include "platform/Object.h"
#include "platform/Value.h"
#include "plugins/rawdevelop/KVConditionLock.h"
#include "sdk/catalogue/ITevDB4FileDBMgr.h"
#include "sdk/catalogue/TevKV3MutableSet.h"
#include "sdk/imaging/ZRBitmap.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class KVFilterImage;
class TevIPFilter;
class TevRawProcedure;

class KVRawDevParamStore : public pf::Object {
public:
    static constexpr const char* kUpdateThumbImageNotification = "kKVRawDevParamStoreUpdateThumbImage";
    static constexpr const char* kFullPathKey = "kKVRawDevParamStoreFullPath";
    static constexpr double kLockLimitSeconds = 5.0;
    static constexpr double kPollSeconds = 0.05;
    static constexpr int kThumbnailSubSampling = 8;
    static constexpr int kThumbnailBox = 320;

    KVRawDevParamStore();
    KVRawDevParamStore(const KVRawDevParamStore& other);
    KVRawDevParamStore& operator=(const KVRawDevParamStore&) = delete;
    ~KVRawDevParamStore() override;
    std::string className() const override { return "KVRawDevParamStore"; }

    // Parameters.
    void setParameter_forPath(const pf::Value& parameters, const std::string& path);
    void setParameter_forPathArray(const pf::Value& parameters, const std::vector<std::string>& paths);
    using Invocation = std::function<pf::Value(const pf::Value& parameters, const std::string& path)>;
    void setParameter_forPathArray_withInvocation(const pf::Value& parameters, const std::vector<std::string>& paths,
                                                  const Invocation& invocation);
    pf::Value adjustTrimmingParamIfNeeded_currentParam_currentPath(const pf::Value& newParameters,
                                                                  const pf::Value& currentParameters,
                                                                  const std::string& path) const;
    pf::Value parameterForPath(const std::string& path) const;
    void removeParameterForPath_withKey_fileDBMgr(const std::string& path, const std::string& key,
                                                  ITevDB4FileDBMgr* fileDBMgr);
    void removeAllParameters() {}
    bool isFileEdited(const std::string& path) const;
    TevKV3MutableSet<std::uint64_t>& changedFileIDs() { return changedFileIDs_; }
    TevKV3MutableSet<std::string>& changedFilePaths() { return changedFilePaths_; }
    void setChangedFileIDs(const TevKV3MutableSet<std::uint64_t>& ids) { changedFileIDs_ = ids; }
    void setChangedFilePaths(const TevKV3MutableSet<std::string>& paths) { changedFilePaths_ = paths; }

    // Custom thumbnails.
    bool runThumbnailImageCreatingThreadForPathArray(const std::vector<std::string>& paths);
    bool runThumbnailImageCreatingThreadHighPriorityForPathArray(const std::vector<std::string>& paths);
    bool stopThumbnailImageCreatingThread();
    void waitThreadDidStop();
    void setCustomThumbImage_forPathArray(const ZRBitmapRef& image, const std::vector<std::string>& paths);
    // The stored image turned upright by the file's orientation.
    ZRBitmapRef customThumbImageForPath(const std::string& path) const;
    void setThumbnailViewNeedsDisplay() {}
    void createCustomThumbImage(const std::string& path);
    void postThumbUpdated(const std::string& path);

    bool isWorkerRunning() const { return creatingThread_->load(); }
    int threadConditionValue() const { return threadCondition_->condition(); }

    // Class operations of the preview and the worker.
    static void applyFixedParameters_toFilterImage_withRawDecoder_filePath(const pf::Value& record,
                                                                          KVFilterImage* filterImage,
                                                                          TevRawProcedure* decoder,
                                                                          const std::string& path);
    static bool prepareAutoToneCorrectionFilter_withParameters_filterImage_rawDecoder_filePath(
        TevIPFilter* filter, const pf::Value& record, KVFilterImage* filterImage, TevRawProcedure* decoder,
        const std::string& path);

    // Test accessors: called only by tests.
    // The paths waiting for a thumbnail, first next (a copy).
    std::vector<std::string> developPathArray() const;

private:
    using TimedLock = std::recursive_timed_mutex;
    bool startOrWakeWorker();
    bool wakeWorker();
    void sleepWorker();
    void threadProc();
    void askToStop(bool wake, KVConditionLock::Seconds wait);

    std::map<std::string, ZRBitmapRef> customThumbImageDict_;
    std::shared_ptr<TimedLock> customThumbImageDictLock_;
    std::vector<std::string> developPathArray_;
    std::shared_ptr<TimedLock> developPathArrayLock_;
    std::shared_ptr<std::atomic<bool>> creatingThread_;
    std::shared_ptr<KVConditionLock> threadCondition_;
    std::shared_ptr<KVConditionLock> wakeupCondition_;
    TevKV3MutableSet<std::uint64_t> changedFileIDs_;
    TevKV3MutableSet<std::string> changedFilePaths_;
    bool startedWorker_ = false;
    std::shared_ptr<std::atomic<bool>> alive_;
};
