/*
 * Makes thumbnails from a camera's object list and loads their pictures from the previews the
 * device returns. The preview bytes go through a temporary file because the decoder takes a path.
 * A failed load is remembered in failed_, so the camera is not asked again for that thumbnail.
 */
#include "sdk/thumbnails/TevKV3PTPThumbnail.h"

#include "sdk/catalogue/TevKV3Date.h"
#include "sdk/imaging/ZRMakeThumbnail.h"
#include "sdk/imaging/ZRUtilsFileType.h"
#include "sdk/thumbnails/ZRThumbImageBridge.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

std::shared_ptr<TevKV3PTPThumbnail> TevKV3PTPThumbnail::thumbnailWithDevice_objectInfo(const TevDCComPTPDeviceRef& device,
                                                                                      const TevDCComPTPObjectInfo& info)
{
    auto t = std::make_shared<TevKV3PTPThumbnail>();
    t->device_ = device;
    t->info_ = info;
    t->setFileType(ZRUtilsGetFileTypeByExtension(info.name));
    t->setFormat(t->fileType());
    t->setKind(kindForFileType(t->fileType()));
    t->setTitle(info.name);
    t->setFileSize(info.size);
    t->setModificationDate(double(info.dateCreated));
    return t;
}

bool TevKV3PTPThumbnail::loadThumbnailImageWithSize(int longSide)
{
    if (failed_.load())
        return false;
    if (isCompleteLoadImage() && loadedImageSize() >= longSide)
        return true;
    // Only images and movies are asked for a preview; other kinds, or a thumbnail without a
    // device, are marked as failed right away.
    if (!device_ || (kind() != kTevThumbKindImage && kind() != kTevThumbKindMovie)) {
        failed_ = true;
        return false;
    }
    auto data = device_->previewData(info_.folder, info_.name);
    if (!data) {
        failed_ = true;
        return false;
    }
    // Decoded from a private file of its own, removed at once.
    const std::string ext = std::filesystem::path(info_.name).extension().string();
    std::error_code ec;
    std::string temp = (std::filesystem::temp_directory_path(ec) / "lumio-ptp-preview-XXXXXX").string() + ext;
    // mkstemps replaces the six X characters and needs the length of the suffix after them, so the
    // extension survives. Only the extension of the camera's file name enters the temporary path.
    const int fd = ::mkstemps(temp.data(), int(ext.size()));
    if (fd < 0) {
        failed_ = true;
        return false;
    }
    const std::string& bytes = data.value();
    bool written = true;
    // write may take fewer bytes than it was given, so the loop goes on from where it stopped. Of
    // 1000 bytes with 600 taken, the next call writes 400. A result of 0 or less ends the loop and
    // skips decoding.
    for (std::size_t at = 0; at < bytes.size() && written;) {
        const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
        written = n > 0;
        at += n > 0 ? std::size_t(n) : 0;
    }
    ::close(fd);
    ZRBitmapRef bitmap = written ? ZRMakeThumbnail::makeViewableBitmapFromImagePath_thumbSize(
                                       temp, pf::Size{double(longSide), double(longSide)})
                                 : nullptr;
    ::unlink(temp.c_str());
    pf::ImageRef image = bitmap ? ZRImageFromBitmap(bitmap) : nullptr;
    if (!image) {
        failed_ = true;
        return false;
    }
    setThumbImage(image);
    return true;
}

bool TevKV3PTPThumbnail::loadThumbnailData()
{
    if (isCompleteLoadData())
        return true;
    // A shooting time set earlier is kept; the camera's date only fills a gap.
    if (shootingDateTime() == 0 && info_.dateCreated > 0)
        setShootingDateTime(TevKV3Date::ullValueWithDate(pf::Date::fromUnix(double(info_.dateCreated))));
    setCompleteLoadData(true);
    return true;
}
