/*
 * Makes a JPEG copy of a picture, scaled down to fit a target size, for use as the desktop
 * background, and clears away earlier copies. canBeDesktopPicture decides by file type whether a
 * source qualifies; write does not ask it, so callers check first. write decodes, shrinks, claims
 * a free name and saves. Its result is then the path to hand to removeEarlier as the one to keep.
 */
#include "app/fileops/TevFileDesktopPicture.h"

#include "platform/Folders.h"
#include "platform/FreeName.h"
#include "sdk/imaging/FileSave.h"
#include "sdk/imaging/ZRExifInfo.h"
#include "sdk/imaging/ZRImageFilter.h"
#include "sdk/imaging/ZRUtilsFileType.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <strings.h>

namespace fs = std::filesystem;

namespace {

// The file types a desktop picture is made from.
constexpr int kAcceptedTypes[] = {1, 2, 6, 8, 9, 10, 11, 12, 14, 21, 27};

constexpr char kFirstName[] = "WallPaper.jpg";
const pf::FreeNameRule kNameRule{.separator = "", .firstNumber = 1, .attempts = 100000};

// Matches WallPaper.jpg as well as numbered names such as WallPaper12.JPG. The start is compared
// with case, the extension without. removeEarlier deletes whatever matches, so nothing else in the
// folder should be named this way.
bool isDesktopPictureFile(const fs::path& p) {
    const std::string name = p.filename().string();
    const std::string ext = p.extension().string();
    return name.rfind("WallPaper", 0) == 0 && ::strcasecmp(ext.c_str(), ".jpg") == 0;
}

} // namespace

std::string TevFileDesktopPicture::folder() {
    return (fs::path(pf::folderPath(pf::FolderKind::Library)) / "backgrounds" / "TEVARNE Lumio 3").string();
}

pf::Size TevFileDesktopPicture::sizeForImage_targetSize(const pf::Size& image, const pf::Size& target) {
    // An empty or negative size would give a useless scale or a division by zero, so the image
    // size is returned unchanged.
    if (image.width <= 0 || image.height <= 0 || target.width <= 0 || target.height <= 0) return image;
    // The smaller ratio keeps the whole picture inside the target: 6000x4000 into 1920x1080 gives
    // 0.32 and 0.27, so the result is 1620x1080. An 800x600 picture would grow, and so keeps its
    // size.
    const double scale = std::min(target.width / image.width, target.height / image.height);
    const pf::Size fitted{std::round(image.width * scale), std::round(image.height * scale)};
    if (image.width > fitted.width && image.height > fitted.height) return fitted;
    return image;
}

bool TevFileDesktopPicture::canBeDesktopPicture(const std::string& path) {
    const int type = ZRUtilsGetFileType(path);
    if (std::find(std::begin(kAcceptedTypes), std::end(kAcceptedTypes), type) == std::end(kAcceptedTypes)) return false;
    // A file of type 2 is refused only if its Exif data can be read and gives compression type 5;
    // without readable data it is accepted.
    if (type == 2)
        if (auto info = ZRExifInfo::initWithPath(path); info && info->compressionType() == 5) return false;
    return true;
}

pf::Result<std::string> TevFileDesktopPicture::write(const std::string& source, const pf::Size& target,
                                                     const std::string& folder) {
    auto image = ZRImageFilter::imageWithContentsOfFile_applyOrientation_useScreennail_doDevelopIfNoScreennail_applyMultiAspectTrimming_option(
        source, true, false, false, true, 0);
    if (!image) return pf::Error::withMessage("cannot read the picture of " + source);
    auto bitmap = ZRImageFilter::bitmapImageRepWithITevImage(image->tevImage());
    if (!bitmap) return pf::Error::withMessage("cannot decode the picture of " + source);
    const pf::Size size = sizeForImage_targetSize(image->imageSize(), target);
    // If resizing fails, the full-size bitmap is saved instead.
    if (size.width != image->imageSize().width || size.height != image->imageSize().height)
        if (auto smaller = ZRImageFilter::resizeImage_newSize_quality(bitmap, size, 2)) bitmap = smaller;
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return pf::Error{ec.value(), "cannot make " + folder + ": " + ec.message()};
    auto written = pf::claimFreeFile(folder, kFirstName, kNameRule);
    if (!written) return written;
    FileSave saver;
    if (saver.saveAsExifJpeg_atSrcPath_atDstPath_quality_atomically(bitmap, source, written.value(), 0.99f, true) != 0) {
        // The name was already claimed, so it is given up again when saving fails. A failure of
        // this removal is ignored, since the save error is the one to report.
        fs::remove(written.value(), ec);
        return pf::Error::withMessage("cannot write " + written.value());
    }
    return written;
}

void TevFileDesktopPicture::removeEarlier(const std::string& kept, const std::string& folder) {
    std::error_code ec;
    fs::remove(fs::path(pf::folderPath(pf::FolderKind::Library)) / "backgrounds" / "TEVARNELUMIO3.jpg", ec);
    // If the folder does not exist, the error code form yields an empty range and nothing happens.
    // Paths are compared as text, so kept must be spelled with the same folder string as is passed
    // here.
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (e.path() != fs::path(kept) && isDesktopPictureFile(e.path())) fs::remove(e.path(), ec);
}
