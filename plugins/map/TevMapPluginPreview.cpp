// The map function's preview of a pin's photo and its guide for new users.
#include "plugins/map/TevMapPlugin.h"

#include "plugins/map/TevMapPreviewWindowController.h"

#include "frameworks/map/TevMapViewController.h"

#include "platform/Bundle.h"
#include "platform/UserDefaults.h"
#include "sdk/imaging/ZRImageFilter.h"
#include "sdk/imaging/ZRMovieInfo.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Window.h"
#include "sdk/shellparts/TevMoviePreviewWindowController.h"
#include "sdk/thumbnails/TevKV3ThumbnailTypes.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"
#include "sdk/ui/ZRAlertDialogController.h"

#include <filesystem>

namespace {

pf::UserDefaults& defaults() { return pf::UserDefaults::standardUserDefaults(); }

// The edited copy when it exists, else the file.
std::string previewPath(const TevKV3Thumbnail& t)
{
    // The error code overload keeps a failed file check from throwing; an error counts as no
    // cached copy. A folder at the cache path is not a regular file, so it also falls back to the
    // original.
    std::error_code ec;
    const std::string cache = t.cacheFullPath();
    return !cache.empty() && std::filesystem::is_regular_file(cache, ec) ? cache : t.fullPath();
}

} // namespace

void TevMapPlugin::mapViewController_showPreviewDialog(TevMapViewController*, const std::string& message)
{
    // The message is captured by value because the reference may be gone when the delayed call
    // runs 0.1 seconds later.
    performAfterDelay(0.1, [this, message] { showPreviewDialog(message); });
}

void TevMapPlugin::showPreviewDialog(const std::string& message)
{
    // The path stays empty unless the parser fills it, and an empty path skips the lookup. Kinds
    // other than image and movie end here without an alert.
    std::string path;
    TevMapViewController::parseShowPreviewDialogMsg_fullPath(message, &path);
    auto thumb = path.empty() ? nullptr : thumbnailWithPath(path);
    if (!thumb || (thumb->kind() != kTevThumbKindImage && thumb->kind() != kTevThumbKindMovie)) return;
    // A thumbnail can still be listed after its file has gone, so the file is checked before any
    // decoding and the user gets the missing-file alert.
    if (!thumb->isExistWithFileManager()) {
        ZRAlertDialogController alert;
        alert.setFromWindow(pluginView_->window());
        alert.doAlert("IDGM_KV2_LINKED_FILE_MISSING");
        return;
    }
    if (thumb->kind() == kTevThumbKindImage) previewImageFileWithThumbnail(thumb);
    else previewMovieFileWithThumbnail(thumb);
}

void TevMapPlugin::previewImageFileWithThumbnail(const TevKV3ThumbnailRef& thumb)
{
    auto image = ZRImageFilter::imageWithContentsOfFile_applyOrientation_useScreennail_doDevelopIfNoScreennail_applyMultiAspectTrimming(
        previewPath(*thumb), true, true, true, defaults().boolForKey("TevUDCropMultiAspectFile"));
    // A missing image and an image without an inner object both leave the bitmap null, so the two
    // cases share the alert below.
    auto bitmap = image && image->object() ? ZRImageFilter::bitmapImageRepWithITevImage(image->object()) : nullptr;
    if (!bitmap) {
        ZRAlertDialogController alert;
        alert.setFromWindow(pluginView_->window());
        alert.doAlert("IDGM_KV2_ERR_ACTION_FILE");
        return;
    }
    // The controller can live on the stack because runModal blocks until the window is dismissed;
    // the image has to be set before that call.
    TevMapPreviewWindowController preview;
    preview.setImage(bitmap);
    preview.runModal();
}

void TevMapPlugin::previewMovieFileWithThumbnail(const TevKV3ThumbnailRef& thumb)
{
    // A file without a video track gets the alert instead of an empty player window.
    if (!isHaveVideoTrack2(previewPath(*thumb))) {
        ZRAlertDialogController alert;
        alert.setFromWindow(pluginView_->window());
        alert.doAlert("IDGM_KV2_ERR_ACTION_FILE");
        return;
    }
    auto preview = std::make_shared<TevMoviePreviewWindowController>();
    // The window keeps the size its own layout has.
    pf::Window* window = preview->window();
    if (!window) return;
    window->center();
    auto view = preview->movieView();
    // The movie is set up before the modal run, since nothing after runModal executes until the
    // user has finished. Without a movie view the container is null too.
    preview->movieController()->setupMovie_withMovieView_isVR_containerView(previewPath(*thumb), view, false,
                                                                            view ? view->superview() : nullptr);
    preview->runModal();
    preview->close();
}

void TevMapPlugin::showGuideWindow()
{
    // The flag is written only after the modal run returns, whatever its result. If the program
    // ends while the guide is open, the guide appears again next time.
    if (defaults().boolForKey(TevMapPluginGuideWindowController::kGuideDisplayedKey)) return;
    const auto& bundle = pluginBundle();
    TevMapPluginGuideWindowController guide(bundle ? bundle->resourcePath() : std::string());
    guide.runModal();
    defaults().setBool_forKey(true, TevMapPluginGuideWindowController::kGuideDisplayedKey);
}
