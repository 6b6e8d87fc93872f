/*
 * Holds the shared state of one upload and the operation that runs it. The context's file list,
 * setting, error code, redirect and observer are guarded by its lock, and getters return copies.
 * While main runs, the operation observes the context, so a change there leads to refreshFigures,
 * which copies counts, progress and failure into the operation's own figures. The manager does the
 * actual upload, and the completion block has it clean up afterwards.
 */
#include "plugins/sharing/TevSNSUploadContext.h"

#include "platform/ui/Image.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/ui/TevSkinImageComposer.h"

std::vector<std::string> TevSNSUploadContext::uploadFileArray() const
{
    std::lock_guard lock(lock_);
    return files_;
}

void TevSNSUploadContext::setUploadFileArray(std::vector<std::string> files)
{
    {
        std::lock_guard lock(lock_);
        files_ = std::move(files);
    }
    // Called after the lock is released, since changed() takes the same lock.
    changed();
}

std::shared_ptr<TevSNSSetting> TevSNSUploadContext::setting() const
{
    std::lock_guard lock(lock_);
    return setting_;
}

void TevSNSUploadContext::setSetting(std::shared_ptr<TevSNSSetting> s)
{
    std::lock_guard lock(lock_);
    setting_ = std::move(s);
}

std::string TevSNSUploadContext::errorCode() const
{
    std::lock_guard lock(lock_);
    return errorCode_;
}

// Doesn't call changed(), so the observer learns nothing of a new code by itself; the same holds
// for the setting and the redirect.
void TevSNSUploadContext::setErrorCode(std::string code)
{
    std::lock_guard lock(lock_);
    errorCode_ = std::move(code);
}

std::string TevSNSUploadContext::redirectURLString() const
{
    std::lock_guard lock(lock_);
    return redirect_;
}

void TevSNSUploadContext::setRedirectURLString(std::string url)
{
    std::lock_guard lock(lock_);
    redirect_ = std::move(url);
}

// The count never passes the number of files, and reaching it sets status 0, which main takes as
// success. With 3 files the third call does so; with an empty list the first call does, and the
// count stays as it was.
void TevSNSUploadContext::incrementUploadedFileCount()
{
    const auto total = std::int32_t(uploadFileArray().size());
    if (uploaded_ < total)
        ++uploaded_;
    if (uploaded_ >= total)
        status_ = 0;
    changed();
}

void TevSNSUploadContext::setObserver(std::function<void()> observer)
{
    std::lock_guard lock(lock_);
    observer_ = std::move(observer);
}

void TevSNSUploadContext::changed() const
{
    // The observer is copied under the lock but called outside it, because refreshFigures calls
    // uploadFileArray(), which locks again.
    std::function<void()> observer;
    {
        std::lock_guard lock(lock_);
        observer = observer_;
    }
    if (observer)
        observer();
}

// --- TevSNSUploadOperation

std::shared_ptr<TevSNSUploadContext> TevSNSUploadOperation::uploadContext() const
{
    std::lock_guard lock(lock_);
    return context_;
}

void TevSNSUploadOperation::setUploadContext(std::shared_ptr<TevSNSUploadContext> context)
{
    {
        std::lock_guard lock(lock_);
        context_ = std::move(context);
    }
    refreshFigures();
}

std::vector<std::string> TevSNSUploadOperation::srcFiles() const
{
    std::lock_guard lock(lock_);
    return srcFiles_;
}

void TevSNSUploadOperation::setSrcFiles(std::vector<std::string> files)
{
    std::lock_guard lock(lock_);
    srcFiles_ = std::move(files);
}

std::shared_ptr<TevSNSMgr> TevSNSUploadOperation::snsMgr() const
{
    std::lock_guard lock(lock_);
    return manager_;
}

TevSNSUploadOperation::TevSNSUploadOperation()
{
    // Whether it ran, failed or was cancelled before it started: its prepared files go.
    setCompletionBlock([this] {
        const auto manager = snsMgr();
        const auto context = uploadContext();
        if (manager && context)
            manager->cleanupForUploadWithSetting_uploadListController_uploadContext(*manager->setting(), nullptr, *context);
    });
}

void TevSNSUploadOperation::setSnsMgr(std::shared_ptr<TevSNSMgr> manager)
{
    // Read before the pointer is moved into manager_ below, after which the parameter is empty.
    const std::string cls = manager ? manager->className() : std::string();
    {
        std::lock_guard lock(lock_);
        manager_ = std::move(manager);
    }
    struct Row {
        const char* cls;
        const char* skinKey;
        const char* nameID; // null: fixed text
        const char* fixedName;
    };
    static const Row rows[] = {
        {"TevSNSMgrZK", "TEV_IDI_TOOLBTN_ZK_NORMAL", nullptr, "[zk wevra]"},
        {"TevSNSMgrFacebook", "TEV_IDI_TOOLBTN_FACEBOOK_NORMAL", "IDGZ_KL2_FACEBOOK", nullptr},
        {"TevSNSMgrFlicker", "TEV_IDI_TOOLBTN_FLICKR_NORMAL", "IDGZ_KL2_FLICKR", nullptr},
    };
    // Cleared first, so a null manager or a class not in the table ends up with no name and no
    // image instead of those of the previous manager.
    setServiceName({});
    setServiceImage(nullptr);
    for (const Row& r : rows)
        if (cls == r.cls) {
            if (r.nameID) {
                auto* l = ZRLocalize::getLocalizeObject();
                // Without a localizer the text ID itself serves as the name.
                setServiceName(l ? l->getLocalizedString(r.nameID) : r.nameID);
            } else
                setServiceName(r.fixedName);
            setServiceImage(TevSkinImageComposer::skinImageComposerWithSkinKey(r.skinKey)->imageWithSize(pf::Size(32, 32)));
        }
}

std::vector<std::shared_ptr<TevKV3Thumbnail>> TevSNSUploadOperation::allThumbs() const
{
    std::lock_guard lock(lock_);
    return thumbs_;
}

void TevSNSUploadOperation::setAllThumbs(std::vector<std::shared_ptr<TevKV3Thumbnail>> thumbs)
{
    std::lock_guard lock(lock_);
    thumbs_ = std::move(thumbs);
}

// Context and manager are handled separately: whichever is missing leaves its figures unchanged. A
// complete page already set also stays when the manager has none to give.
void TevSNSUploadOperation::refreshFigures()
{
    const auto context = uploadContext();
    const auto manager = snsMgr();
    if (context) {
        setTotalCount(std::int64_t(context->uploadFileArray().size()));
        setCurrentCount(context->uploadedFileCount());
        setProgressValue(context->progressValuePerFile());
    }
    if (manager) {
        setFailed(manager->hasFailed());
        if (auto page = manager->completePageURL())
            setCompletePageURL(*page);
    }
}

void TevSNSUploadOperation::cancelUpload()
{
    // The operation is flagged as cancelled before status 3 is set, so main finds the flag when it
    // checks again after the upload.
    cancel();
    if (auto context = uploadContext()) {
        context->setStatus(3);
        refreshFigures();
    }
}

void TevSNSUploadOperation::main()
{
    const auto manager = snsMgr();
    const auto context = uploadContext();
    if (!manager || !context)
        return;
    // Observer and delegate both point at this operation, so they are set just before the upload
    // and removed before main ends.
    context->setObserver([this] { refreshFigures(); });
    const auto setting = manager->setting();
    manager->setInUploadTask(true);
    manager->setDelegate(this);
    // An operation cancelled by now skips the upload but still goes through the steps below.
    if (!isCancelled())
        manager->uploadWithSetting_uploadListController_uploadContext(*setting, nullptr, *context);
    // Must precede the status test: a cancel that comes after the last file was counted turns 0
    // into 3, and the thumbnails then keep their upload flag.
    if (isCancelled())
        context->setStatus(3);
    if (context->status() == 0)
        manager->removeSNSUploadFlagOfThumbs(allThumbs());
    manager->setDelegate(nullptr);
    // One last refresh picks up the final failure state and page address before the observer is
    // removed.
    refreshFigures();
    context->setObserver(nullptr);
}
