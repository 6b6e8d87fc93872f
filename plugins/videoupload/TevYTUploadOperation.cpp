/*
 * Runs one upload as a queue task by handing the operation to the engine as its delegate. main()
 * starts the engine and then waits on completed_, which only the two ending callbacks set. The
 * remaining callbacks pass counts, progress and video ids on while main() is still waiting. lock_
 * guards the ids and the failure text, so the accessors can copy them while the upload is still
 * adding to them.
 */
#include "plugins/videoupload/TevYTUploadOperation.h"

#include "plugins/videoupload/KVYTSettings.h"

#include "platform/RunLoop.h"
#include "sdk/ui/TevSkinImageComposer.h"

#include <algorithm>

TevYTUploadOperation::TevYTUploadOperation(std::shared_ptr<KVYTUploadController> engine,
                                           std::shared_ptr<TevYTCategoryInfo> categories)
    : engine_(std::move(engine)), categoryInfo_(std::move(categories))
{
    setServiceName("YouTube");
    if (auto composer = TevSkinImageComposer::skinImageComposerWithSkinKey("TEV_IDI_TOOLBTN_YOUTUBE_NORMAL"))
        setServiceImage(composer->imageWithSize(pf::Size(32, 32)));
    setCompletePageURL(kvyt::serviceBase(kTevUDYTMyVideosURL));
    // This first total comes from the stored path list; setUploadFileCountCurrent_total replaces
    // it once the engine reports its own.
    if (engine_)
        setTotalCount(std::int64_t(engine_->paramStore()->uploadPathArray().size()));
}

void TevYTUploadOperation::main()
{
    if (!engine_)
        return;
    engine_->setDelegate(this);
    completed_ = false;
    // A task cancelled while still queued never starts the engine, so there is nothing to cancel
    // below either.
    if (!isCancelled()) {
        engine_->upload();
        while (!completed_ && !isCancelled())
            pf::RunLoop::currentRunLoop().runForTimeInterval(0.1);
        // An upload that ended in the same slice as the cancel counts as ended and is left alone.
        if (isCancelled() && !completed_)
            engine_->uploadCancel();
    }
    // The engine is shared and may outlive this operation, so it must not keep the pointer to it.
    engine_->setDelegate(nullptr);
}

std::vector<std::string> TevYTUploadOperation::videoIDs() const
{
    std::lock_guard lock(lock_);
    return videoIDs_;
}

std::string TevYTUploadOperation::failureMessage() const
{
    std::lock_guard lock(lock_);
    return failure_;
}

void TevYTUploadOperation::connectionError_successPath(const std::string& message,
                                                      const std::vector<std::string>& success)
{
    {
        std::lock_guard lock(lock_);
        failure_ = message;
    }
    // Only the files that reached the service count: the row's bar shows them, not a full run.
    setCurrentCount(std::min<std::int64_t>(std::int64_t(success.size()), totalCount()));
    setProgressValue(0);
    setFailed(true);
    // Set last: once main() sees the flag, the message, the count and the failed mark are already
    // in place.
    completed_ = true;
}

void TevYTUploadOperation::uploadFinish(const std::vector<std::string>&)
{
    completed_ = true;
}

void TevYTUploadOperation::setUploadFileCountCurrent_total(std::int64_t current, std::int64_t total)
{
    setTotalCount(total);
    setCurrentCount(current);
}

void TevYTUploadOperation::updateProgressValue(std::int64_t percent)
{
    setProgressValue(percent);
}

void TevYTUploadOperation::uploadedVideo(const std::string&, const std::string& videoID)
{
    std::lock_guard lock(lock_);
    videoIDs_.push_back(videoID);
}
