// TevYTUploadOperation: an upload of movies to the video service as a task of the
// application's shared queue. It runs its own copy of the upload engine on its queue
// thread, turning that thread's run loop in 0.1 s slices until the engine ends or the
// task is cancelled (then the engine deletes what was on its way). Counts, progress
// and the failed flag are what the upload-task rows show.
#pragma once

#include "plugins/videoupload/KVYTUploadController.h"
#include "plugins/videoupload/TevYTCategoryInfo.h"

#include "sdk/operations/TevOperationQueue.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class TevYTUploadOperation : public TevUploadOperation, public KVYTUploadControllerDelegate {
public:
    TevYTUploadOperation(std::shared_ptr<KVYTUploadController> engine, std::shared_ptr<TevYTCategoryInfo> categories);
    std::string className() const override { return "TevYTUploadOperation"; }
    void main() override;

    const std::shared_ptr<KVYTUploadController>& uploadController() const { return engine_; }
    bool completed() const { return completed_; }
    // KVYTUploadControllerDelegate
    void connectionError_successPath(const std::string& message, const std::vector<std::string>& success) override;
    void uploadFinish(const std::vector<std::string>& success) override;
    void setUploadFileCountCurrent_total(std::int64_t current, std::int64_t total) override;
    void updateProgressValue(std::int64_t percent) override;
    void uploadedVideo(const std::string& path, const std::string& videoID) override;

    // Test accessors: called only by tests.
    // The ids of the videos that reached the service, in order.
    std::vector<std::string> videoIDs() const;
    std::string failureMessage() const;

private:
    std::shared_ptr<KVYTUploadController> engine_;
    std::shared_ptr<TevYTCategoryInfo> categoryInfo_;
    std::atomic<bool> completed_{false};
    mutable std::mutex lock_;
    std::vector<std::string> videoIDs_;
    std::string failure_;
};
