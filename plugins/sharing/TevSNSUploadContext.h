// TevSNSUploadContext: the state of one upload run, shared by the preparation on the
// main thread and the upload; status 1 running, 0 succeeded (also at creation), 2
// failed, 3 cancelled. The status and counts are read from other threads.
//
// TevSNSUploadOperation: an upload task on the application's shared queue. It runs
// its own copy of the service's manager with a copy of the setting; the job views
// read its progress through TevUploadOperation.
#pragma once

#include "plugins/sharing/TevSNSMgr.h"
#include "plugins/sharing/TevSNSSetting.h"

#include "platform/Object.h"
#include "sdk/operations/TevOperationQueue.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class TevSNSMgr;
class TevKV3Thumbnail;

class TevSNSUploadContext : public pf::Object {
public:
    std::string className() const override { return "TevSNSUploadContext"; }

    bool isSNSUploadFlagFileIsAvailable() const { return flagFile_; }
    void setSnsUploadFlagFileIsAvailable(bool v) { flagFile_ = v; }
    std::vector<std::string> uploadFileArray() const;
    void setUploadFileArray(std::vector<std::string> files);
    std::int32_t status() const { return status_; }
    void setStatus(std::int32_t s) { status_ = s; }
    std::int32_t uploadedFileCount() const { return uploaded_; }
    void setUploadedFileCount(std::int32_t n) { uploaded_ = n; }
    std::int32_t progressValuePerFile() const { return progress_; }
    void setProgressValuePerFile(std::int32_t v) { progress_ = v; }
    std::shared_ptr<TevSNSSetting> setting() const;
    void setSetting(std::shared_ptr<TevSNSSetting> s);
    std::string errorCode() const;
    void setErrorCode(std::string code);
    std::string redirectURLString() const;
    void setRedirectURLString(std::string url);
    // Counts one more file while files remain; the last one sets the status to 0.
    void incrementUploadedFileCount();
    // Called after each change of the files, status or counts (on the changing thread).
    void setObserver(std::function<void()> observer);

private:
    void changed() const;
    std::function<void()> observer_;

public:

private:
    mutable std::mutex lock_;
    std::atomic<bool> flagFile_{false};
    std::vector<std::string> files_;
    std::atomic<std::int32_t> status_{0}, uploaded_{0}, progress_{0};
    std::shared_ptr<TevSNSSetting> setting_;
    std::string errorCode_, redirect_;
};

class TevSNSUploadOperation : public TevUploadOperation, public TevSNSMgrDelegate {
public:
    TevSNSUploadOperation();
    std::string className() const override { return "TevSNSUploadOperation"; }

    std::shared_ptr<TevSNSUploadContext> uploadContext() const;
    void setUploadContext(std::shared_ptr<TevSNSUploadContext> context);
    void setSrcFiles(std::vector<std::string> files);
    std::shared_ptr<TevSNSMgr> snsMgr() const;
    // Also names the task and gives it the service's icon.
    void setSnsMgr(std::shared_ptr<TevSNSMgr> manager);
    std::vector<std::shared_ptr<TevKV3Thumbnail>> allThumbs() const;
    void setAllThumbs(std::vector<std::shared_ptr<TevKV3Thumbnail>> thumbs);

    void main() override;
    // The platform's cancel, then status 3: the service's waits end.
    void cancelUpload();
    void snsMgrFailed(TevSNSMgr&) override { cancelUpload(); }

    // Copies the context's counts and the manager's outcome into the figures the job views read.
    void refreshFigures();

public:
    // Test accessors: called only by tests.
    std::vector<std::string> srcFiles() const;

private:
    mutable std::mutex lock_;
    std::shared_ptr<TevSNSUploadContext> context_;
    std::vector<std::string> srcFiles_;
    std::shared_ptr<TevSNSMgr> manager_;
    std::vector<std::shared_ptr<TevKV3Thumbnail>> thumbs_;
};
