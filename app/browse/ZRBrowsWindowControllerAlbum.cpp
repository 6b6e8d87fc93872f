// Albums and people from the browse window: deleting them from the catalogue,
// renaming them, registering files in an album through the album tool.
#include "app/browse/ZRBrowsWindowController.h"

#include "app/browse/ZRBrowsWindowControllerPrivate.h"
#include "app/browse/ZRSelectionBoxController.h"
#include "app/properties/TevPropertyViewController.h"
#include "libraries/albumtool/ZRAlbumToolViewController.h"
#include "libraries/utilitiesdialog/ZRDeleteDialogController.h"
#include "libraries/utilitiesdialog/ZRRenameDialogController.h"
#include "platform/ui/Color.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/Window.h"
#include "sdk/catalogue/ITevDB4FaceDBMgr.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSource.h"
#include "sdk/ui/TevFaceImageComposer.h"
#include "sdk/ui/TevStaticImageComposer.h"
#include "sdk/ui/ZRAlertDialogController.h"

#include <algorithm>

namespace {

// Side of the square rename picture. The insets and offsets in renameDialogPicture are fixed
// numbers, not fractions of this value, so changing it alone alters the proportions of the frame.
constexpr double kPictureSide = 160;

// The rename dialog's picture: the thumbnail's image in an album frame (a stack
// of two mounts) or, for a person, in the face composer's round frame.
pf::ImageRef renameDialogPicture(const TevKV3Thumbnail& t) {
    // The face composer makes the whole picture for a person, so none of the mount drawing below
    // applies. Without a thumbnail image the composer is still asked for its picture.
    if (t.kind() == kTevThumbKindPerson) {
        TevFaceImageComposer face;
        if (auto image = t.thumbImage()) face.setThumbnailImage(TevStaticImageComposer::staticImageComposerWithImage(image));
        return face.imageWithSize(pf::Size{kPictureSide, kPictureSide});
    }
    auto out = pf::Image::imageWithSize(pf::Size{kPictureSide, kPictureSide});
    if (!out) return out;
    const pf::Rect whole(0, 0, kPictureSide, kPictureSide);
    // Insetting by 14 leaves a 132 by 132 opening that lies within both mounts: grey spans 10 to
    // 156 across and white 4 to 150, with the two vertical ranges swapped.
    const pf::Rect inner = whole.inset(14, 14);
    out->lockFocus();
    // Without a current context only the drawing is skipped. The focus is still unlocked below and
    // the undrawn image is returned.
    if (auto* g = pf::GraphicsContext::current()) {
        g->saveGraphicsState();
        g->setFillColor(pf::Color::grayColor());
        g->fillRect(pf::Rect(whole.minX() + 10, whole.minY() + 4, whole.width() - 14, whole.height() - 14));
        g->setFillColor(pf::Color::whiteColor());
        g->fillRect(pf::Rect(whole.minX() + 4, whole.minY() + 10, whole.width() - 14, whole.height() - 14));
        // The scaled picture may be larger than the opening, and this clip keeps it off the white
        // mount. It stays in force until restoreGraphicsState.
        g->clipToRect(inner);
        // This grey remains as the placeholder when the thumbnail has no image or the image has a
        // zero side.
        g->setFillColor(pf::Color::darkGrayColor());
        g->fillRect(inner);
        if (auto image = t.thumbImage()) {
            const pf::Size s = image->size();
            // Both sides are divisors in the scale below.
            if (s.width > 0 && s.height > 0) {
                // Fill the frame, cropping the longer side.
                const double k = std::max(inner.width() / s.width, inner.height() / s.height);
                // A 400 by 200 image gives k = max(0.33, 0.66) = 0.66 and so a size of 264 by 132.
                // Centred at 80, it runs from -52 to 212 across, and the clip takes 66 from each
                // side.
                const pf::Size d{s.width * k, s.height * k};
                g->drawImage(*image, pf::Rect(inner.midX() - d.width / 2, inner.midY() - d.height / 2, d.width, d.height));
            }
        }
        g->restoreGraphicsState();
    }
    out->unlockFocus();
    return out;
}

} // namespace

// The arguments are unnamed because the answer rests on the user alone. Nothing is combined here;
// the caller gets only the yes or no.
bool ZRBrowsWindowController::thumbnailView_willConcatAlbumThumbs_srcThumbnailView_toThumb(TevKV3ThumbnailView*,
                                                                                           const std::vector<TevKV3ThumbnailRef>&,
                                                                                           TevKV3ThumbnailView*,
                                                                                           const TevKV3ThumbnailRef&) {
    postFullScreenLevelNormal();
    ZRAlertDialogController alert;
    alert.setFromWindow(window_.get());
    const bool yes = alert.doAlertWithYESorNO(ZRAlertDialogController::localized("IDGZ_KL3_COMBINE_SELECT_ALBUM"));
    // Runs before the answer is returned, so the level is put back after a no as well as a yes.
    postFullScreenLevelOverlay();
    return yes;
}

// The delete dialog does the deleting; this method feeds it the selection and then brings the
// window into line with what it reports. The result is true on every path, so it doesn't tell
// whether anything was deleted.
bool ZRBrowsWindowController::deleteSelectedAlbums(pf::Object*) {
    auto view = cmdTargetThumbnailView();
    if (!view) return true;
    ZRDeleteDialogController dialog;
    dialog.setFromWindow(window_.get());
    dialog.setThumbArray(view->selectedThumbnailsSetIgnoreFilter(false));
    dialog.hideHelpButton(true);
    const bool deleted = dialog.showDialog();
    if (dialog.hasMissLinkFile()) showFileAlert("IDGM_KV2_MISSING_FILES_NOT_DELETEED_FROM_DISK");
    // Tested apart from the dialog's answer: paths reported as deleted leave the selection boxes
    // even if showDialog returned false.
    if (const auto& files = dialog.deletedFiles(); !files.empty())
        if (auto* boxes = selectionBoxController()) {
            boxes->unregistFilesByPath_fromWhich(files, 1);
            boxes->unregistFilesByPath_fromWhich(files, 2);
        }
    // Closed only after the missing-file flag and the deleted paths have been read from it.
    dialog.close();
    if (deleted) doRefresh(nullptr);
    return true;
}

bool ZRBrowsWindowController::deleteSelectedIndividuals(pf::Object* sender) {
    return deleteSelectedIndividuals_withAlert(sender, true);
}

// Works in stages: collect the persons, ask if wanted, delete each one, commit once, then update
// the view. True comes back on every path, including a refusal by the user.
bool ZRBrowsWindowController::deleteSelectedIndividuals_withAlert(pf::Object*, bool ask) {
    auto view = activeThumbnailView();
    if (!view) return true;
    std::vector<TevKV3ThumbnailRef> people;
    for (const auto& t : view->selectedThumbnailsSetIgnoreFilter(false))
        if (t && t->format() == kTevThumbFormatIndividual) people.push_back(t);
    // Checked before the question, so a selection without persons never raises the alert.
    if (people.empty()) return true;
    if (ask) {
        postFullScreenLevelNormal();
        ZRAlertDialogController alert;
        alert.setFromWindow(window_.get());
        const bool yes = alert.doAlertWithYESorNO(ZRAlertDialogController::localized("IDGZ_KL3_DELETE_PERSON"));
        postFullScreenLevelOverlay();
        if (!yes) return true;
    }
    TevDB4Ref<ITevDB4FaceDBMgr> faces;
    if (TevDB4_CreateInstance(IID_ITevDB4FaceDBMgr, faces.put()) != kTevDB4_OK || !faces) return true;
    std::vector<TevKV3ThumbnailRef> gone;
    for (const auto& t : people) {
        // A person whose record or identifier cannot be read is skipped.
        ITevDB4IndividualDBRecord* rec = nullptr;
        if (!t->individualDBRecord(&rec) || !rec) continue;
        std::uint64_t id = 0;
        // An identifier of 0 counts as unreadable, even when the call itself succeeds.
        const bool known = rec->GetIndividualID(&id) == kTevDB4_OK && id;
        // The record came through a raw pointer, so its reference is given back by hand. Only the
        // identifier is needed from here on.
        rec->Release();
        // Only accepted deletions are collected. If the second of three persons is refused, the
        // other two are listed and the second stays in the view.
        if (known && faces->DeleteIndividual(id, 1) == kTevDB4_OK) gone.push_back(t);
    }
    // A person stays shown unless its deletion was made permanent.
    if (faces->Commit() != kTevDB4_OK) gone.clear();
    if (!gone.empty()) view->removeThumbnailsInArray(gone);
    view->setNeedsDisplay();
    return true;
}

void ZRBrowsWindowController::changeAlbumName() {
    renameOneSelected([](const TevKV3Thumbnail& t) { return t.kind() == kTevThumbKindAlbum; });
}

// Persons are recognised by format, the same test that deleteSelectedIndividuals_withAlert uses.
void ZRBrowsWindowController::changeIndividualName() {
    renameOneSelected([](const TevKV3Thumbnail& t) { return t.format() == kTevThumbFormatIndividual; });
}

// The one selected album or person of the target view takes the name the user gives.
void ZRBrowsWindowController::renameOneSelected(const std::function<bool(const TevKV3Thumbnail&)>& isWanted) {
    auto view = cmdTargetThumbnailView();
    if (!view) return;
    const auto selected = view->selectedThumbnailsSetIgnoreFilter(false);
    // The size test comes first because front() on an empty vector is undefined. An empty or
    // multiple selection, or one of the wrong sort, ends here without a message.
    if (selected.size() != 1 || !selected.front() || !isWanted(*selected.front())) return;
    auto thumb = selected.front();
    ZRRenameDialogController dialog;
    dialog.setFromWindow(window_.get());
    dialog.setThumbnailImage(renameDialogPicture(*thumb));
    dialog.setOldName(thumb->title());
    // Old and new name start out equal, so confirming without an edit fails the comparison below
    // and writes nothing.
    dialog.setNewName(thumb->title());
    const long answer = dialog.runModal();
    const std::string name = dialog.newName();
    // The order matters: setFileName_applyToStorage_commit has an effect on the catalogue, so it
    // comes last and runs only for a confirmed, non-empty, changed name. The displays are
    // refreshed only if it succeeds.
    if (answer == 1 && !name.empty() && name != thumb->title() && thumb->setFileName_applyToStorage_commit(name, true, true)) {
        if (propertyViewController_) propertyViewController_->refresh();
        updateStatusBar();
        view->setNeedsDisplay();
    }
    dialog.close();
}

// The tool is created on first use and then kept. Its window is set again on every call, and the
// returned pointer is still owned by this controller.
ZRAlbumToolViewController* ZRBrowsWindowController::albumToolViewController() {
    if (!albumToolViewController_) albumToolViewController_ = std::make_shared<ZRAlbumToolViewController>();
    albumToolViewController_->setFromWindow(window_.get());
    return albumToolViewController_.get();
}

void ZRBrowsWindowController::registerAlbum_defaultTargetAlbumID(const std::vector<std::string>& paths,
                                                                 std::uint64_t albumID) {
    albumToolViewController()->addImageToAlbum_defaultTargetAlbumID(paths, albumID);
}
