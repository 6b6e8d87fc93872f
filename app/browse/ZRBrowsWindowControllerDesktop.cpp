// The desktop picture from the selected file, and showing files in the file manager.
#include "app/browse/ZRBrowsWindowController.h"

#include "app/browse/ZRBrowsWindowControllerPrivate.h"
#include "app/browse/ZRBrowsWindowControllerTransferPrivate.h"
#include "platform/Folders.h"
#include "platform/Workspace.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/Screen.h"
#include "sdk/export/TevExportImageWriter.h"
#include "sdk/imaging/FileSave.h"
#include "sdk/imaging/ZRExifInfo.h"
#include "sdk/imaging/ZRImageFilter.h"
#include "sdk/imaging/ZRUtilsFileType.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/thumbnails/TevKV3ThumbnailTypes.h"

#include <algorithm>
#include <cmath>
#include <fcntl.h>
#include <filesystem>
#include <strings.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int kAcceptedTypes[] = {1, 2, 6, 8, 9, 10, 11, 12, 14, 21, 27};

// The first free "WallPaper.jpg", "WallPaper1.jpg"... claimed with O_EXCL.
std::string claimWallpaperName(const std::string& folder) {
    for (int n = 0; n < 100000; ++n) {
        const std::string name = n == 0 ? "WallPaper.jpg" : "WallPaper" + std::to_string(n) + ".jpg";
        const std::string path = (fs::path(folder) / name).string();
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        if (errno != EEXIST) return {};
    }
    return {};
}

bool isWallpaperFile(const fs::path& p) {
    const std::string name = p.filename().string();
    const std::string ext = p.extension().string();
    return name.rfind("WallPaper", 0) == 0 && ::strcasecmp(ext.c_str(), ".jpg") == 0;
}

} // namespace

std::string ZRBrowsWindowController::desktopPictureFolder() {
    return (fs::path(pf::folderPath(pf::FolderKind::Library)) / "backgrounds" / "TEVARNE Lumio 3").string();
}

pf::Size ZRBrowsWindowController::wallpaperSizeForImage_targetSize(const pf::Size& image, const pf::Size& target) {
    if (image.width <= 0 || image.height <= 0 || target.width <= 0 || target.height <= 0) return image;
    const double scale = std::min(target.width / image.width, target.height / image.height);
    const pf::Size fitted{std::round(image.width * scale), std::round(image.height * scale)};
    if (image.width > fitted.width && image.height > fitted.height) return fitted;
    return image;
}

bool ZRBrowsWindowController::validateWallPaperMenuItem(pf::MenuItem&) {
    const auto sel = transferTargetThumbnails(false);
    return sel.size() == 1 && sel[0]->kind() == kTevThumbKindImage;
}

bool ZRBrowsWindowController::validateOpenOriginalFileDestinationMenuItem(pf::MenuItem&) {
    const auto sel = transferTargetThumbnails(false);
    return sel.size() == 1 && !sel[0]->fullPath().empty();
}

bool ZRBrowsWindowController::validateOpenEditCacheFileDestinationMenuItem(pf::MenuItem&) {
    const auto sel = transferTargetThumbnails(false);
    if (sel.size() != 1 || sel[0]->isDirectory()) return false;
    const std::string& full = sel[0]->fullPath();
    std::error_code ec;
    return !full.empty() && fs::exists(full, ec) && full != sel[0]->cacheFullPath();
}

void ZRBrowsWindowController::doSetWallpaper(pf::Object*) {
    const auto sel = transferTargetThumbnails(false);
    if (sel.empty()) return;
    const std::string path = sel[0]->cacheFullPath();
    if (path.empty()) return;
    const int type = ZRUtilsGetFileType(path);
    if (type == 2)
        if (auto info = ZRExifInfo::initWithPath(path); info && info->compressionType() == 5) return;
    std::error_code ec;
    if (!fs::exists(path, ec)) {
        zrtransfer::alert(window_.get(), "IDGM_KV2_LINKED_FILE_MISSING");
        return;
    }
    if (!zrtransfer::confirm(window_.get(), zrbrows::text("IDGM_ADD_OVERWRITE"))) return;

    const pf::Screen screen = pf::Screen::mainScreen();
    pf::Size target = screen.frame().size;
    if (screen.backingScaleFactor() > 1)
        target = {std::floor(target.width * screen.backingScaleFactor()), std::floor(target.height * screen.backingScaleFactor())};
    if (std::find(std::begin(kAcceptedTypes), std::end(kAcceptedTypes), type) == std::end(kAcceptedTypes)) return;

    auto image = ZRImageFilter::imageWithContentsOfFile_applyOrientation_useScreennail_doDevelopIfNoScreennail_applyMultiAspectTrimming_option(
        path, true, false, false, true, 0);
    if (!image) return;
    auto bitmap = ZRImageFilter::bitmapImageRepWithITevImage(image->tevImage());
    if (!bitmap) return;
    const pf::Size size = wallpaperSizeForImage_targetSize(image->imageSize(), target);
    if (size.width != image->imageSize().width || size.height != image->imageSize().height)
        if (auto smaller = ZRImageFilter::resizeImage_newSize_quality(bitmap, size, 2)) bitmap = smaller;

    const std::string library = pf::folderPath(pf::FolderKind::Library);
    if (library.empty()) return;
    const std::string folder = desktopPictureFolder();
    fs::create_directories(folder, ec);
    const std::string written = claimWallpaperName(folder);
    if (written.empty()) return;
    FileSave saver;
    if (saver.saveAsExifJpeg_atSrcPath_atDstPath_quality_atomically(bitmap, path, written, 0.99f, true) != 0) {
        fs::remove(written, ec);
        return;
    }
    // The earlier pictures go only once the new one is written and set.
    if (!setDesktopPicture(written)) return;
    fs::remove(fs::path(library) / "backgrounds" / "TEVARNELUMIO3.jpg", ec);
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (e.path() != fs::path(written) && isWallpaperFile(e.path())) fs::remove(e.path(), ec);
}

bool ZRBrowsWindowController::setDesktopPicture(const std::string& path) {
    if (path.empty() || pf::Screen::screens().empty()) return false;
    // The desktop keeps one picture for all its screens.
    return pf::Workspace::sharedWorkspace().setDesktopImageFile(path).ok();
}

void ZRBrowsWindowController::doOpenOriginalFileDestination(pf::Object*) {
    const auto sel = transferTargetThumbnails(false);
    if (sel.size() != 1) return;
    std::error_code ec;
    const std::string& path = sel[0]->fullPath();
    if (!path.empty() && fs::exists(path, ec))
        revealInFileManager(path);
    else
        zrtransfer::alert(window_.get(), "IDGM_KV2_LINKED_FILE_MISSING");
}

void ZRBrowsWindowController::doOpenEditCacheFileDestination(pf::Object*) {
    const auto sel = transferTargetThumbnails(false);
    if (sel.empty()) return;
    const std::string path = sel[0]->cacheFullPath();
    std::error_code ec;
    if (!path.empty() && fs::is_directory(fs::path(path).parent_path(), ec) && fs::exists(path, ec))
        revealInFileManager(path);
    else
        zrtransfer::alert(window_.get(), "IDGM_KV2_LINKED_FILE_MISSING");
}
