// The desktop picture from the selected file, and showing files in the file manager.
#include "app/browse/ZRBrowsWindowController.h"

#include "app/browse/ZRBrowsWindowControllerPrivate.h"
#include "app/browse/ZRBrowsWindowControllerTransferPrivate.h"
#include "app/fileops/TevFileDesktopPicture.h"
#include "platform/Path.h"
#include "platform/Folders.h"
#include "platform/Workspace.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/Screen.h"
#include "sdk/core/ZRFormatString.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/thumbnails/TevKV3ThumbnailTypes.h"

#include <cmath>
#include <filesystem>

namespace fs = std::filesystem;

// Needs exactly one image. The test runs on the cache path, because that is the file
// doSetWallpaper reads, not the original.
bool ZRBrowsWindowController::validateWallPaperMenuItem(pf::MenuItem&) {
    const auto sel = transferTargetThumbnails(false);
    return sel.size() == 1 && sel[0]->kind() == kTevThumbKindImage &&
           TevFileDesktopPicture::canBeDesktopPicture(sel[0]->cacheFullPath());
}

// Checks only that there is a path. Whether the file is still there is tested when the command
// runs, which then shows an alert.
bool ZRBrowsWindowController::validateOpenOriginalFileDestinationMenuItem(pf::MenuItem&) {
    const auto sel = transferTargetThumbnails(false);
    return sel.size() == 1 && !sel[0]->fullPath().empty();
}

// Available only when the edited file is separate from the original: the original must exist and
// the two paths must differ. If they are equal there is no second place to show.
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
    if (path.empty() || !TevFileDesktopPicture::canBeDesktopPicture(path)) return;
    // With an error code, exists reports a failed check as false instead of throwing, so an
    // unreadable location ends in the missing file alert.
    std::error_code ec;
    if (!fs::exists(path, ec)) {
        zrtransfer::alert(window_.get(), "IDGM_KV2_LINKED_FILE_MISSING");
        return;
    }
    if (!zrtransfer::confirm(window_.get(), zrbrows::text("IDGM_ADD_OVERWRITE"))) return;

    const pf::Screen screen = pf::Screen::mainScreen();
    // The frame is multiplied by the scale to get the size in pixels: 1440 x 900 at scale 2 gives
    // 2880 x 1800. Fractions are cut, so 1707 at 1.5 becomes 2560. A scale of 1 or less leaves the
    // size as it is.
    pf::Size target = screen.frame().size;
    if (screen.backingScaleFactor() > 1)
        target = {std::floor(target.width * screen.backingScaleFactor()), std::floor(target.height * screen.backingScaleFactor())};
    const std::string folder = TevFileDesktopPicture::folder();
    auto written = TevFileDesktopPicture::write(path, target, folder);
    // A failed write becomes a failed status, so that both kinds of failure take the same path
    // below. Setting the picture is tried only after a successful write.
    pf::Status set = written ? setDesktopPicture(written.value()) : pf::Status(written.error());
    if (!set) {
        // A picture that was written but could not be set is removed again, or it would stay
        // behind unused. The earlier pictures are still there at this point.
        if (written) fs::remove(written.value(), ec);
        showMessageAlertText(ZRFormatString(zrbrows::text("IDGM_TEV_DESKTOP_PICTURE_NOT_SET"),
                                            {pf::path::lastComponent(path), set.errorMessage()}));
        return;
    }
    // The earlier pictures go only once the new one is written and set.
    TevFileDesktopPicture::removeEarlier(written.value(), folder);
}

// Reports its errors as a status and shows nothing itself; doSetWallpaper puts the message into
// its alert.
pf::Status ZRBrowsWindowController::setDesktopPicture(const std::string& path) {
    if (path.empty()) return pf::Error::withMessage("no picture to show");
    if (pf::Screen::screens().empty()) return pf::Error::withMessage("no screen to show it on");
    // The desktop keeps one picture for all its screens.
    return pf::Workspace::sharedWorkspace().setDesktopImageFile(path);
}
// Shows the original in the file manager. The file is tested again here, since it may have gone
// after the menu was validated.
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

// Counterpart for the edited file, using the cache path. It takes the first thumbnail of the
// selection and also wants the parent to be a real directory before it reveals anything.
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
