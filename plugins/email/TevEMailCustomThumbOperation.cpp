/*
 * Works out, entry by entry, which file a mail would carry and how large it is. Settings come in
 * through setters, and each entry either loses its preview or gets a newly written one before its
 * file is measured. One mutex guards settings, sizes and the counter pointer, so they can be used
 * from other threads during the run. The end is announced from the main queue.
 */
#include "plugins/email/TevEMailCustomThumbOperation.h"

#include "plugins/email/ZREmailPlugin.h"

#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"
#include "sdk/imaging/ZRUtilsFileType.h"

#include <sys/stat.h>

TevEMailCustomThumbOperation::TevEMailCustomThumbOperation()
{
    // The completion runs once the operation is finished, also when it was cancelled
    // before it started; the queue holds the operation meanwhile.
    setCompletionBlock([this] {
        // Taken when the block runs, as no shared pointer owns the object during construction. The
        // copy keeps the operation alive until the notification is posted.
        auto self = shared_from_this();
        pf::mainQueue().async([self] {
            pf::NotificationCenter::defaultCenter().postNotificationName_object_userInfo(kDidEndNotification, self.get(), {});
        });
    });
}

pf::Size TevEMailCustomThumbOperation::dstImageSize() const
{
    std::lock_guard<std::mutex> g(lock_);
    return bound_;
}

void TevEMailCustomThumbOperation::setDstImageSize(const pf::Size& size)
{
    std::lock_guard<std::mutex> g(lock_);
    bound_ = size;
}

bool TevEMailCustomThumbOperation::dontResizeRaw() const
{
    std::lock_guard<std::mutex> g(lock_);
    return dontResizeRaw_;
}

void TevEMailCustomThumbOperation::setDontResizeRaw(bool on)
{
    std::lock_guard<std::mutex> g(lock_);
    dontResizeRaw_ = on;
}

void TevEMailCustomThumbOperation::setChangeCounter(std::shared_ptr<std::atomic<std::uint64_t>> counter)
{
    std::lock_guard<std::mutex> g(lock_);
    changes_ = std::move(counter);
}

std::map<std::string, std::int64_t> TevEMailCustomThumbOperation::fileSizes() const
{
    std::lock_guard<std::mutex> g(lock_);
    // Returns a copy, so the caller can read it while further entries are measured.
    return sizes_;
}

void TevEMailCustomThumbOperation::createCustomThumbnail_autoImageCorrection_fileManager(const TevKV3ThumbnailRef& thumb,
                                                                                       bool autoImageCorrection,
                                                                                       const pf::FileManager& fileManager)
{
    const pf::Rect area = thumb->userInfo().value_or(pf::Rect());
    const bool cropped = area.width() > 0 && area.height() > 0;
    // The getters lock the mutex themselves and it is not recursive, so it must not be held here.
    // Both sides have to be positive: 800 by 0 counts as not resized.
    const pf::Size bound = dstImageSize();
    const bool resized = bound.width > 0 && bound.height > 0;
    // Corrected pictures start from the camera's original, the others from the edited version.
    const std::string source = autoImageCorrection ? thumb->fullPath() : thumb->cacheFullPath();
    const int type = ZRUtilsGetFileType(source);
    const std::string before = thumb->customThumbnailFile();
    // Stays empty for a file that is left out, which is then entered with 0 bytes.
    std::string measured;
    if (type == kZRFileTypeUnknown) {
        // Not a picture: the export leaves it out.
        removeCustomThumbnail(thumb, fileManager);
    } else if (ZREmailPlugin::sendsFileUnchanged(type, cropped || resized || autoImageCorrection, dontResizeRaw())) {
        removeCustomThumbnail(thumb, fileManager);
        measured = source;
    } else {
        auto written = createCustomThumbnailFileWithSrcFile_dstDir_applyAutoImageCorrection_cropArea_dstImageSize(
            source, dstDir(), autoImageCorrection, cropped ? area : pf::Rect(), bound, ZREmailPlugin::kJPEGQuality,
            fileManager);
        if (!written)
            return;
        setCustomThumbnail(thumb, *written);
        measured = *written;
    }
    std::int64_t size = 0;
    if (!measured.empty()) {
        struct stat st {};
        if (::stat(measured.c_str(), &st) != 0)
            return;
        size = std::int64_t(st.st_size);
    }
    std::lock_guard<std::mutex> g(lock_);
    // Filed under the original's path, even when another file was measured.
    sizes_[thumb->fullPath()] = size;
    if (changes_ && thumb->customThumbnailFile() != before)
        ++*changes_;
}
