// Rotation of the browse window: each file is turned by its Exif orientation tag or
// by rewriting its picture (lossless for JPEG where the MCU size allows), the
// catalogue's stored thumbnail and face frames follow, and the thumbnails of every
// view are loaded again. A picture is rewritten into a new file beside it that is
// checked before it takes the file's name; the original is never removed first.
// Rotation of the browse window: it checks the selection, asks its questions and
// shows the thumbnails turned; the files, the catalogue and the edited copies are
// turned by TevFileRotation.
#include "app/browse/ZRBrowsWindowController.h"
#include "app/browse/ZRBrowsFunctionHost.h"

#include "app/navigation/TevBrowseExtension.h"

#include "app/browse/ZRBrowsWindowControllerPrivate.h"
#include "app/browse/ZRBrowseFileWork.h"
#include "app/browse/ZRSelectionBoxController.h"
#include "app/fileops/TevFileRotation.h"
#include "libraries/utilitiesdialog/ZRUtilitiesFileDialogs.h"
#include "platform/FileManager.h"
#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Button.h"
#include "sdk/catalogue/TevDatabase.h"
#include "sdk/catalogue/ZRDBUtilities.h"
#include "sdk/core/ZRFormatString.h"
#include "sdk/imaging/ZRImageFilter.h"
#include "sdk/imaging/ZRUtilsFileType.h"
#include "sdk/plugin/ZRPlugin.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/thumbnails/TevThumbnailCacheService.h"
#include "sdk/thumbnails/ZRThumbImageBridge.h"
#include "sdk/ui/ZRAlertDialogController.h"
#include "sdk/ui/ZRUtilitiesDialog.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Rotation commands pass through rotateThumbAngle to rotateThumbAngle_withPathArray, which filters
// the paths, checks for refusals and turns the files one after another with
// rotateByOptionSetting_angle_commit. That method returns a status and also sets the cancel flags
// of the controller, so a caller must reset the flags before a batch and read them before
// resetting them again. A second route, rotateOriginalImageAtPaths_angle, rewrites pixels directly
// and reports its result as a number. Both routes drop stored thumbnails for the paths that
// TevFileRotation lists as changed.
constexpr const char* kRotateImageNotification = "TevBrowsWindowControllerRotateImage";
constexpr const char* kRotateTypeKey = "zrUDOptionImageRotateTypeKey";
constexpr const char* kHideRotateTextMessageKey = "TevUDHideRotateTextMessage";

// Follows symbolic links, so a link to a regular file passes, while a path that cannot be read
// counts as not regular.
bool isRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Does nothing when there is no shared cache service. It is also handed to TevFileRotation as a
// callback, which is why it is a free function that needs no controller.
void dropCachedThumbnail(const std::string& path) {
    if (auto cache = TevThumbnailCacheService::sharedService()) cache->removeCachedThumbnailForPath(path);
}

} // namespace

void ZRBrowsWindowController::rotateThumbClockwize() {
    rotateThumbAngle(90);
    if (auto v = cmdTargetThumbnailView()) v->setNeedsDisplay();
}

void ZRBrowsWindowController::rotateThumbCounterclockwize() {
    // Angles are unsigned and run clockwise, so a quarter turn to the left is passed as 270.
    rotateThumbAngle(270);
    if (auto v = cmdTargetThumbnailView()) v->setNeedsDisplay();
}

void ZRBrowsWindowController::rotateThumb180() {
    rotateThumbAngle(180);
    if (auto v = cmdTargetThumbnailView()) v->setNeedsDisplay();
}

// These members carry state from one file of a batch to the next. A trimming type of 0 means that
// no answer has been given yet, so resetting it makes the next batch ask again.
void ZRBrowsWindowController::initRotateRelatedValues() {
    rotateCancelFlag_ = 0;
    rotateCancelFlagOnlyMultiAspectImage_ = false;
    multiAspectDataRotateTrimmingType_ = 0;
    rotateByMakeOtherFile_ = false;
}

// One unsuitable file disables the command for the whole selection. An empty selection or a
// missing view disables it as well.
bool ZRBrowsWindowController::validateRotate() const {
    auto view = cmdTargetThumbnailView();
    if (!view) return false;
    const auto selected = view->getSelectedThumbObj();
    if (selected.empty()) return false;
    // This database check applies to a selection of exactly one thumbnail; a larger selection is
    // judged by the tests below.
    if (selected.size() == 1 && ZRDBUtilities::isFileInSimpleDB(selected.front()->fullPath())) return false;
    for (const auto& t : selected) {
        const std::string& p = t->fullPath();
        if (ZRUtilsGetFileKind(p) != kZRFileKindImage) return false;
        const int type = ZRUtilsGetFileType(p);
        if (type == kZRFileTypePNG || type == kZRFileTypeBMP || type == kZRFileTypeMPO) return false;
    }
    // The face button blocks rotation while it is on and showing. A button counts as showing when
    // it is in a window and neither it nor its two nearest superviews are hidden; views further up
    // are not examined.
    if (showFaceThumbButton_ && showFaceThumbButton_->window() && !showFaceThumbButton_->isHidden()) {
        auto* parent = showFaceThumbButton_->superview();
        auto* grand = parent ? parent->superview() : nullptr;
        if ((!parent || !parent->isHidden()) && (!grand || !grand->isHidden()) &&
            showFaceThumbButton_->state() == pf::OnState)
            return false;
    }
    return TevBrowseExtensionAnswer::supportRotateThumbnail(browseExtension_.get());
}

// Returns false when nothing is selected or the user declines the question about inserted text,
// and otherwise passes on the result of the batch.
bool ZRBrowsWindowController::rotateThumbAngle(std::uint32_t angle) {
    const auto paths = selectedOriginalPathsOfTargetView(true);
    if (paths.empty()) return false;
    if (!defaults_->boolForKey(kHideRotateTextMessageKey)) {
        auto view = cmdTargetThumbnailView();
        if (view && !showRotateTextMessageIfNeededWithThumbArray(view->getSelectedThumbObj())) return false;
    }
    return rotateThumbAngle_withPathArray(angle, paths);
}

// Stops at the first thumbnail whose stored edit has inserted text switched on and asks once for
// the whole selection. It returns true when no such thumbnail is found, so the rotation goes on
// without a question.
bool ZRBrowsWindowController::showRotateTextMessageIfNeededWithThumbArray(
    const std::vector<std::shared_ptr<TevKV3Thumbnail>>& thumbs) {
    for (const auto& t : thumbs) {
        // Equal paths mean that there is no separate edited picture whose parameters need looking
        // up.
        if (!t || t->fullPath() == t->cacheFullPath() || !t->isExistWithFileManager()) continue;
        const pf::Value params = TevDatabase::editCacheBatchParamForFile(t->fullPath());
        if (!params.isDictionary()) continue;
        const auto& d = params.dictionaryValue();
        auto header = d.find("zrBatchHeaderState");
        auto batch = d.find("zrBatchParams");
        if (header == d.end() || batch == d.end() || !header->second.isDictionary() || !batch->second.isDictionary())
            continue;
        const auto& hd = header->second.dictionaryValue();
        auto text = hd.find("zrEditInsertText");
        if (text == hd.end() || !text->second.isDictionary()) continue;
        const auto& td = text->second.dictionaryValue();
        auto apply = td.find("zrStateApply");
        if (apply == td.end() || !apply->second.boolValue()) continue;
        // The header state has to say that the text is applied and the batch parameters have to
        // contain it; either one alone raises no question.
        if (!batch->second.dictionaryValue().count("zrEditInsertText")) continue;
        // The full-screen level is lowered for the alert and raised again before the answer is
        // acted on, so both ways out of the question leave it restored.
        postFullScreenLevelNormal();
        ZRAlertDialogController alert;
        alert.setFromWindow(window_.get());
        alert.setCheckBoxTitle("IDGM_KL3_MOVE_FROM_PEOPLE_REGIST");
        bool checked = false;
        const bool ok = alert.doAlertWithCancelAndCheck_isCheckResult(
            ZRAlertDialogController::localized("IDGM_KV2_ROTATE_TEXT_INSERTED"), &checked);
        postFullScreenLevelOverlay();
        // The tick is stored when the user goes ahead. Cancelling with the box ticked leaves the
        // question in place for next time.
        if (ok && checked) defaults_->setBool_forKey(true, kHideRotateTextMessageKey);
        return ok;
    }
    return true;
}

// Returns true if no file failed, no LZW TIFF was dropped and the user did not cancel. With three
// paths of which one is an LZW TIFF, the other two are still turned, but the failure alert appears
// and the result is false.
bool ZRBrowsWindowController::rotateThumbAngle_withPathArray(std::uint32_t angle,
                                                             const std::vector<std::string>& inPaths) {
    // Uses the unfiltered list, so pending rebuilds are cancelled for the dropped TIFF files too.
    TevFileRotation::cancelPendingRebuilds(inPaths);
    // Drop LZW TIFF files: they are never rotated.
    std::vector<std::string> paths;
    bool droppedLZW = false;
    for (const auto& p : inPaths) {
        if (TevFileRotation::isLZWTiff(p))
            droppedLZW = true;
        else
            paths.push_back(p);
    }
    bool result = true;
    bool failed = false;
    std::string failure; // why the failed file was not turned
    // Runs after each successful turn. The stored thumbnail is dropped before the views are told,
    // so a view that loads the file again does not pick up the old one from the cache.
    auto refresh = [&](const std::string& path) {
        dropCachedThumbnail(path);
        // Every view showing the file (the selection boxes' included) shows the shown
        // picture turned, or loads the file again when none was shown.
        pf::ImageRef turned;
        auto view = cmdTargetThumbnailView();
        auto t = view ? view->thumbnailWithPath_ignoreFilter(path, true) : nullptr;
        // A picture that has not finished loading leaves turned null, and a failed conversion does
        // the same; null asks the views to load the file.
        if (t && t->isCompleteLoadImage()) turned = rotateByImage_angle(t->thumbImage(), std::int32_t(angle));
        TevKV3ThumbnailView::postUpdateThumbImageWithFilePath_fileID_image(path, 0, turned);
        // The plugin's light box holds its own copy of the placement, so it is told the number of
        // the turned picture; numbers of 0 or below are passed over.
        if (t && t->lightBoxNumber() > 0 && functionHost_->plugin())
            functionHost_->plugin()->rotateXLBImageAngle_atNumber(int(angle), t->lightBoxNumber());
        pf::Dictionary info;
        info["TevBrowsWindowControllerRotateImageAngle"] = pf::Value(std::int64_t(angle));
        info["TevBrowsWindowControllerRotateImageFile"] = pf::Value(path);
        pf::NotificationCenter::defaultCenter().postNotificationName_object_userInfo(kRotateImageNotification, this, info);
    };
    if (paths.size() == 1) {
        const std::string& p = paths.front();
        if (TevFileRotation::refusalOfOneFile(p) != TevRotationRefusal::None) {
            showFileAlert("IDGM_KV2_SELECT_NOT_ROTATE_FILES");
            return false;
        }
        initRotateRelatedValues();
        if (auto turned = rotateByOptionSetting_angle_commit(p, angle, true)) {
            initRotateRelatedValues();
            refresh(p);
            remeasureSelectionBoxViews();
        } else {
            result = false;
            // The flags are read before initRotateRelatedValues clears them. A cancel or a skip
            // gives a false result without counting as a failure, so no failure alert follows.
            failed = !(rotateCancelFlag_ || rotateCancelFlagOnlyMultiAspectImage_);
            failure = turned.errorMessage();
            initRotateRelatedValues();
        }
    } else if (paths.size() > 1) {
        // The whole list is checked before the first file is touched, so a refused batch leaves
        // its files unturned.
        switch (TevFileRotation::refusalOfSeveralFiles(paths)) {
        case TevRotationRefusal::None: break;
        case TevRotationRefusal::NotRotatable: showFileAlert("IDGM_KV2_SELECT_NOT_ROTATE_FILES"); return false;
        case TevRotationRefusal::NotAllRotatable: showFileAlert("IDGM_INVALID_ROTATE_ALL"); return false;
        case TevRotationRefusal::Unreadable:
            showFileAlert(zrbrows::text("IDGM_KV2_SELECT_NOT_ROTATE_FILES") + "\n- " + zrbrows::text("IDGM_KV2_LINKED_FILE_MISSING") +
                          "\n- " + zrbrows::text("IDGZ_KV2_ERR_UNKNOWN_FILE"));
            return false;
        }
        initRotateRelatedValues();
        for (std::size_t i = 0; i < paths.size(); ++i) {
            // These two values belong to one file and are cleared each time round. The trimming
            // type is left alone, so an answer given for the first file serves the rest.
            rotateByMakeOtherFile_ = false;
            rotateCancelFlagOnlyMultiAspectImage_ = false;
            auto turned = rotateByOptionSetting_angle_commit(paths[i], angle, i + 1 == paths.size());
            if (turned) {
                refresh(paths[i]);
                continue;
            }
            // A file skipped for this reason does not end the batch or make its result false.
            if (rotateCancelFlagOnlyMultiAspectImage_) continue;
            result = false;
            // A cancel ends the batch without setting failed, so the user sees no failure alert
            // after cancelling.
            if (rotateCancelFlag_) {
                rotateCancelFlag_ = 0;
            } else {
                failed = true;
                failure = turned.errorMessage();
            }
            // Files turned before this point stay turned. If the third of five fails, the first
            // two are turned and the last two are not tried.
            break;
        }
        if (result) remeasureSelectionBoxViews();
        initRotateRelatedValues();
    }
    if (failed || droppedLZW) {
        // With dropped TIFF files alone, failure is empty and the alert shows its heading without
        // a second line.
        showFileAlert(zrbrows::text("IDGM_FAILED_TO_ROTATE") + (failure.empty() ? "" : "\n" + failure));
        result = false;
    }
    // The plugin is told once for the batch, not once for each file. The alert branch above has
    // already made result false, so a batch with dropped files does not reach it.
    if (result && !paths.empty() && functionHost_->plugin() && functionHost_->info().pluginType != 34)
        functionHost_->plugin()->rotateImageOccur(int(angle));
    return result;
}

void ZRBrowsWindowController::remeasureSelectionBoxViews() {
    auto* boxes = selectionBoxController();
    // Views may be touched on the main thread alone, so a call from another thread returns without
    // doing anything.
    if (!boxes || !pf::isMainThread()) return;
    for (const auto& view : {boxes->getSelectionBoxThumbnailViewA(), boxes->getSelectionBoxThumbnailViewB()}) {
        if (!view) continue;
        // Row heights are measured before the frame is adjusted, because a quarter turn swaps
        // width and height and the frame depends on the rows.
        view->updateLineHeightOfRange(0, view->numberOfRows());
        view->adjustViewFrame(false);
        view->setNeedsDisplay();
    }
}

// Built anew for each file, while the trimming answer lives in the controller and so outlasts a
// single settings object. The askTrimming callback captures this, so it must not be called after
// the controller is gone.
TevRotationSettings ZRBrowsWindowController::rotationSettings() {
    TevRotationSettings settings;
    settings.rotateType = defaults_->integerForKey(kRotateTypeKey);
    // Asked once a batch.
    settings.askTrimming = [this] {
        if (multiAspectDataRotateTrimmingType_ == 0) {
            KVRotateTypeSelectDialog dialog;
            dialog.setFromWindow(window_.get());
            postFullScreenLevelNormal();
            const bool chosen = dialog.showDialog(2);
            postFullScreenLevelOverlay();
            // A dismissed dialog returns 0 and stores nothing, so 0 still means that no answer was
            // given.
            if (!chosen) return 0;
            multiAspectDataRotateTrimmingType_ = dialog.rotateType();
        }
        return int(multiAspectDataRotateTrimmingType_);
    };
    settings.copyTurnedInBackground = dropCachedThumbnail;
    return settings;
}

// Turns the outcome of TevFileRotation into a status, plus a flag that tells the caller why a file
// was skipped. Success is the empty status returned at the end.
pf::Status ZRBrowsWindowController::rotateByOptionSetting_angle_commit(const std::string& path, std::uint32_t angle, bool) {
    const TevRotation turned = TevFileRotation::rotateFile(path, angle, rotationSettings());
    if (turned.outcome == TevFileOutcome::Skipped) {
        // Only a cancel stops the whole batch; another reason for skipping concerns this file
        // alone, and the loop moves on to the next one.
        if (turned.reason == "IDGZ_CANCEL") rotateCancelFlag_ = 1;
        else rotateCancelFlagOnlyMultiAspectImage_ = true;
        return pf::Error::withMessage(zrbrows::text(turned.reason));
    }
    if (turned.outcome == TevFileOutcome::Failed) {
        // This one reason gets its own alert here; the text of other failures goes back in the
        // status for the caller to show.
        if (turned.reason == "IDGM_KV2_SELECT_NOT_ROTATE_FILES") showFileAlert(turned.reason);
        return pf::Error::withMessage(turned.detail);
    }
    for (const auto& p : turned.changed) dropCachedThumbnail(p);
    if (turned.byPixels) {
        rotateByMakeOtherFile_ = true;
        postFullScreenLevelOverlay();
        if (auto view = cmdTargetThumbnailView())
            if (auto t = view->thumbnailWithPath_ignoreFilter(path, true)) {
                // The turn is now in the pixels themselves, so the thumbnail's own angle goes back
                // to 0 and its image is discarded.
                t->setRotationAngle(0);
                t->invalidateImage();
            }
    }
    return {};
}

// Gives null when the image is null or a step fails, which refresh passes on as a request to load
// the file again.
pf::ImageRef ZRBrowsWindowController::rotateByImage_angle(const pf::ImageRef& image, std::int32_t angle) {
    auto bitmap = image ? ZRBitmapFromImage(image) : nullptr;
    auto turned = bitmap ? ZRImageFilter::rotateImage_angle(bitmap, angle) : nullptr;
    return turned ? ZRImageFromBitmap(turned) : nullptr;
}

pf::ImageRef ZRBrowsWindowController::rotateImage_angle(const pf::ImageRef& image, std::int32_t angle) {
    return rotateByImage_angle(image, angle);
}

// A single file may bring up the overwrite or rename question and can return 0, 1 or 2. Several
// files are turned in place without that question.
std::int32_t ZRBrowsWindowController::rotateOriginalImageAtPaths_angle(const std::vector<std::string>& paths,
                                                                       std::uint32_t angle) {
    if (paths.empty()) return 0;
    if (paths.size() == 1) {
        if (isRegularFile(paths.front())) return rotateImagHasNotOrientationTag_angle_isRename(paths.front(), angle, true);
        showFileAlert("IDGM_KV2_SELECT_NOT_ROTATE_FILES");
        return 0;
    }
    // All files are checked before the first one is turned, so one unsuitable file stops the batch
    // with nothing changed.
    for (const auto& p : paths) {
        const int type = ZRUtilsGetFileType(p);
        if (!(type == 1 || type == 2 || type == 8 || type == 9 || type == 10 || type == 11) || !isRegularFile(p)) {
            showFileAlert(zrbrows::text("IDGM_KV2_SELECT_NOT_ROTATE_FILES") + "\n- " +
                          zrbrows::text("IDGM_KV2_LINKED_FILE_MISSING") + "\n- " +
                          zrbrows::text("IDGZ_KV2_ERR_UNKNOWN_FILE"));
            return 0;
        }
    }
    for (const auto& p : paths) rotateImagHasNotOrientationTag_angle_isRename(p, angle, false);
    return 1;
}

// Returns 0 when nothing was written or the turn failed, 1 when the file was turned in place or
// needs no pixel turn here, and 2 when a new file was made.
std::int32_t ZRBrowsWindowController::rotateImagHasNotOrientationTag_angle_isRename(const std::string& path,
                                                                                   std::uint32_t angle, bool isRename) {
    auto info = ZRExifInfo::initWithPath_readOnly(path, true);
    if (!info) return 0;
    // Pixels are rewritten only when the orientation reads 0xFFFF. With another value the file is
    // left alone and the call still returns 1.
    if (info->orientation() != 0xFFFF) return 1;
    std::string dst = path;
    if (isRename) {
        ZRAlertDialogController alert;
        alert.setFromWindow(window_.get());
        alert.setRightButtonTitle("IDGZ_KV2_OVERWRITE");
        alert.setCenterButtonTitle("IDGZ_KV2_SAVE_AS_NEW_NAME");
        alert.setLeftButtonTitle("IDGZ_CANCEL");
        const int answer = alert.doAlertThreeButton(ZRAlertDialogController::localized("IDGM_SAVE_ROTATE_IMAGE"));
        // Right (1) overwrites, centre (0) saves under a new name, left cancels.
        if (answer == 0) {
            // The rename dialog only asks for the name (action 0); the file keeps its own.
            ZRUtilitiesFileDialogsInstall();
            ZRUtilitiesDialog ask;
            if (!ask.loadDialogType(4)) return 0;
            ZRUtilitiesSetFileWork(ask, std::make_shared<ZRBrowseFileWork>());
            ask.setFromWindow(window_.get());
            ask.setAction(0);
            ask.setPath(path);
            if (!ask.showDialog()) return 0;
            const std::string oldName = pf::FileManager::lastPathComponent(path);
            const auto dot = oldName.rfind('.');
            const std::string ext = dot == std::string::npos ? std::string() : oldName.substr(dot);
            std::string name = pf::FileManager::lastPathComponent(ask.newPath());
            // The dot names would refer to a folder, and taking the last path component keeps the
            // new file beside the old one.
            if (name.empty() || name == "." || name == "..") return 0;
            // The old extension is kept, compared with regard to case. For a file ending in .jpg,
            // "trip" becomes "trip.jpg" and "trip.png" becomes "trip.png.jpg". A file without a
            // dot has an empty extension and nothing is added.
            if (name.size() < ext.size() || name.compare(name.size() - ext.size(), ext.size(), ext) != 0) name += ext;
            dst = pf::FileManager::stringByDeletingLastPathComponent(path) + "/" + name;
            // Typing the old name ends here as well, since that file exists; overwriting has to be
            // chosen in the question above.
            if (::access(dst.c_str(), F_OK) == 0) {
                showFileAlert(ZRFormatString(zrbrows::text("IDGM_ALREADY_EXIST"), {name}));
                return 0;
            }
        } else if (answer != 1) {
            return 0;
        }
    }
    pf::Status turned;
    // The paths are still equal when the user chose to overwrite or was not asked.
    if (dst == path) {
        std::vector<std::string> changed;
        turned = TevFileRotation::rotatePixelsInPlace(path, angle, rotationSettings(), &changed);
        // Done before the status is looked at, so files changed ahead of a failure lose their
        // stale thumbnails too.
        for (const auto& p : changed) dropCachedThumbnail(p);
        if (turned) {
            rotateByMakeOtherFile_ = true;
            if (auto view = cmdTargetThumbnailView())
                if (auto t = view->thumbnailWithPath_ignoreFilter(path, true)) t->invalidateImage();
        }
    } else {
        turned = TevFileRotation::rotatePixelsIntoNewFile(path, angle, dst);
    }
    if (!turned) {
        showFileAlert(zrbrows::text("IDGM_FAILED_TO_ROTATE") + "\n" + turned.errorMessage());
        return 0;
    }
    return dst == path ? 1 : 2;
}
