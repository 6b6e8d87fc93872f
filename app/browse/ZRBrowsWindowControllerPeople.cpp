// People commands of the browse window: the selected file's face as the person's
// picture, and several people combined into the first under a name the user gives.
#include "app/browse/ZRBrowsWindowController.h"

#include "app/browse/ZRBrowsWindowControllerPrivate.h"
#include "app/navigation/TevBrowseExtension.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Slider.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/TextField.h"
#include "sdk/catalogue/ITevDB4FaceDBMgr.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSourceDBFileRecord.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSourceIndividual.h"
#include "sdk/ui/TevFaceImageComposer.h"
#include "sdk/ui/TevIndividualNameWindowController.h"
#include "sdk/ui/TevStaticImageComposer.h"
#include "sdk/ui/ZRAlertDialogController.h"

namespace {

// The person whose files the view lists; 0 for any other list.
std::uint64_t listedPerson(const TevKV3ThumbnailView& view) {
    // The cast gives null for a data source of another kind and for no data source at all, so both
    // end as 0, which callers test as "no person".
    auto ds = std::dynamic_pointer_cast<TevKV3ThumbnailDataSourceDBFileRecord>(view.dataSource());
    return ds ? ds->individualID() : 0;
}

// The name is empty both for a person without a name and for a thumbnail without a record, so
// hasRecord, when given, tells the two apart.
std::string personName(const TevKV3Thumbnail& t, bool* hasRecord = nullptr) {
    ITevDB4IndividualDBRecord* rec = nullptr;
    std::string name;
    // The call must report success and also hand out a record before the pointer is used.
    const bool found = t.individualDBRecord(&rec) && rec;
    if (found) {
        rec->GetName(&name);
        // The record handed out holds a reference that has to be given back here; the name has
        // already been copied out of it.
        rec->Release();
    }
    if (hasRecord) *hasRecord = found;
    return name;
}

// "%s" (or "%@") of a localised text filled in; the text is never a format.
std::string withName(std::string text, const std::string& name) {
    // Both marks are two characters long, hence the 2. The first mark found is replaced once and
    // the search ends: "Picture of %s" with "Ann" gives "Picture of Ann". A percent sign in the
    // name itself stays plain text.
    for (const char* mark : {"%s", "%@"})
        if (auto at = text.find(mark); at != std::string::npos) return text.replace(at, 2, name);
    return text;
}

} // namespace

pf::ImageRef ZRBrowsWindowController::faceImageOfThumbnail(const TevKV3ThumbnailRef& t) {
    if (!t) return nullptr;
    // A thumbnail that has not finished loading is loaded first, since the composer works from the
    // image it holds now.
    if (!t->isCompleteLoadImage()) t->loadThumbnailImage();
    auto image = t->thumbImage();
    TevFaceImageComposer composer;
    // With no image the composer is given null rather than being skipped, so the dialog shows
    // whatever it composes for that case.
    composer.setThumbnailImage(image ? TevStaticImageComposer::staticImageComposerWithImage(image) : nullptr);
    const double side = TevIndividualNameWindowController::kImageSide;
    return composer.imageWithSize(pf::Size(side, side));
}

// The name the user gives the person of target, or nullopt (cancelled or empty).
std::optional<std::string> ZRBrowsWindowController::askIndividualName(const TevKV3ThumbnailRef& target,
                                                                      const std::string& current) {
    TevIndividualNameWindowController dialog;
    dialog.nameTextField()->setStringValue(current);
    dialog.imageView()->setImage(faceImageOfThumbnail(target));
    // The two level posts bracket the modal run. The second one comes before the answer is looked
    // at, so a cancelled dialog restores the overlay level too.
    postFullScreenLevelNormal();
    const long answer = dialog.runModal();
    postFullScreenLevelOverlay();
    // The text is read while the dialog is still open, then the dialog is closed on either answer.
    const std::string name = dialog.nameTextField()->stringValue();
    dialog.close();
    // An answer other than 1 gives nullopt, while an empty text comes back as an empty string.
    // Callers therefore test for emptiness themselves, and the two callers here treat it
    // differently.
    if (answer != 1) return std::nullopt;
    return name;
}

void ZRBrowsWindowController::showFileThumb(pf::Object*) { showThumbnailsAsFaces(false); }

void ZRBrowsWindowController::showFaceThumb(pf::Object*) { showThumbnailsAsFaces(true); }

void ZRBrowsWindowController::showThumbnailsAsFaces(bool faces) {
    constexpr double kFaceSide = 320;
    thumbnailSizeSlider_->setMaxValue(faces ? kFaceSide : 640);
    showFileThumbButton_->setState(faces ? pf::OffState : pf::OnState);
    showFaceThumbButton_->setState(faces ? pf::OnState : pf::OffState);
    for (const auto& v : thumbsViewArray_) {
        for (const auto& t : v->thumbnailsIgnoreFilter(true)) t->setVisibleFaceThumbnail(faces);
        // Views above the face limit are brought down to it and smaller ones keep their size: 500
        // wide becomes 320 by 320, 200 stays. Switching back to files raises the slider's limit
        // but leaves the view sizes alone.
        if (faces && v->thumbnailSize().width > kFaceSide) v->setThumbnailSize(pf::Size(kFaceSide, kFaceSide));
    }
    // A second pass, once the thumbnails of every view have been switched: line heights are
    // computed again for all rows, then the frame is fitted to them, then the view is redrawn.
    for (const auto& v : thumbsViewArray_) {
        v->updateLineHeightOfRange(0, v->numberOfRows());
        v->adjustViewFrame(true);
        v->setNeedsDisplay();
    }
    // Faces are not turned: the rotate buttons follow.
    validateControlBarButtons();
}

void ZRBrowsWindowController::showSuggestion(pf::Object* sender) {
    if (browseExtension_) browseExtension_->showSuggestion(sender);
}

void ZRBrowsWindowController::setIndividualImage(pf::Object*) {
    auto view = cmdTargetThumbnailView();
    if (!view) return;
    const std::uint64_t person = listedPerson(*view);
    const auto selected = view->selectedThumbnailsSetIgnoreFilter(false);
    if (selected.size() != 1 || !selected.front()) return;
    const auto& t = selected.front();
    // Stays 0 when the thumbnail has no face record, and 0 skips the catalogue work below.
    std::uint64_t faceID = 0;
    ITevDB4FaceDBRecord* face = nullptr;
    if (t->faceDBRecord(&face) && face) {
        face->GetFaceID(&faceID);
        face->Release();
    }
    if (person && faceID) {
        TevDB4Ref<ITevDB4FaceDBMgr> faces;
        pf::Data image;
        // Each step runs if the one before it succeeded, with the commit last. A failure anywhere
        // leaves the person's thumbnails loaded as they were.
        if (TevDB4_CreateInstance(IID_ITevDB4FaceDBMgr, faces.put()) == kTevDB4_OK && faces &&
            faces->GetFaceImage(faceID, 2, 1, 0, &image) == kTevDB4_OK && !image.empty() &&
            faces->AddIndividualImage(person, 2, 1, 1, image) == kTevDB4_OK &&
            faces->Commit(kTevDB4CommitAll) == kTevDB4_OK)
            // The person's thumbnail in the list below takes the new picture when next drawn.
            for (const auto& ds : thumbsDataSourceArray_)
                if (std::dynamic_pointer_cast<TevKV3ThumbnailDataSourceIndividual>(ds))
                    for (const auto& p : ds->allItems())
                        if (p && p->individualID() == person) p->unloadImage();
    }
    t->unloadImage();
    view->setNeedsDisplay();
}

void ZRBrowsWindowController::combineIndividual(pf::Object*) {
    auto view = cmdTargetThumbnailView();
    if (!view) return;
    postFullScreenLevelNormal();
    ZRAlertDialogController alert;
    alert.setFromWindow(window_.get());
    const bool yes = alert.doAlertWithYESorNO(ZRAlertDialogController::localized("IDGM_KL3_MERGE_ITEMS"));
    postFullScreenLevelOverlay();
    if (!yes) return;
    // The selection is read after the alert has closed, so the people merged are those selected at
    // that moment, in the order the view returns them.
    const auto people = view->thumbnailsAtIndexes(view->selectedThumbnailsIndexesIgnoreFilter(false));
    if (people.size() < 2) return;
    const auto& target = people.front();
    bool hasRecord = false;
    const std::string current = personName(*target, &hasRecord);
    if (!hasRecord) return;
    const auto name = askIndividualName(target, current);
    if (!name) return;
    // Everyone but the first: with A, B and C selected, B and C go into A.
    const std::vector<TevKV3ThumbnailRef> others(people.begin() + 1, people.end());
    // The merge comes before the renaming, so a failed merge leaves the target's name untouched.
    if (!view->concatIndividualThumbsFromArray_srcThumbsView_toThumb(others, view.get(), target)) {
        showFileAlert("IDGM_KL3_MERGE_FAILED");
        return;
    }
    // An empty name still merges; the target then keeps the name it had.
    if (!name->empty()) target->setFileName_applyToStorage_commit(*name, true, true);
    view->setNeedsDisplay();
    updateStatusBar();
}

// People dropped onto a person: a yes, then the person's name; an empty name or a
// cancelled window keeps everybody as they are.
bool ZRBrowsWindowController::thumbnailView_willConcatIndividualThumbs_srcThumbnailView_toThumb(
    TevKV3ThumbnailView*, const std::vector<TevKV3ThumbnailRef>&, TevKV3ThumbnailView*, const TevKV3ThumbnailRef& target) {
    // This only answers whether the merge may go on; nothing is merged here. The new name is
    // stored before the answer is given.
    if (!target) return false;
    postFullScreenLevelNormal();
    ZRAlertDialogController alert;
    alert.setFromWindow(window_.get());
    const bool yes = alert.doAlertWithYESorNO(ZRAlertDialogController::localized("IDGM_KL3_MERGE_ITEMS"));
    postFullScreenLevelOverlay();
    if (!yes) return false;
    bool hasRecord = false;
    const std::string current = personName(*target, &hasRecord);
    if (!hasRecord) return false;
    const auto name = askIndividualName(target, current);
    // Unlike combineIndividual, an empty name here refuses the merge.
    if (!name || name->empty()) return false;
    target->setFileName_applyToStorage_commit(*name, true, true);
    return true;
}

bool ZRBrowsWindowController::validateSetIndividualImage(pf::MenuItem& item) {
    auto view = cmdTargetThumbnailView();
    // The title is filled in just when the command is available; a refusal leaves the item's text
    // alone.
    if (!view || !listedPerson(*view) || view->selectedThumbnailsSetIgnoreFilter(false).size() != 1) return false;
    std::string name;
    auto ds = std::dynamic_pointer_cast<TevKV3ThumbnailDataSourceDBFileRecord>(view->dataSource());
    if (ds) name = ds->individualName();
    item.setTitle(withName(zrbrows::text("IDGZ_KL3_REPRESENT_PICTURE"), name));
    return true;
}

bool ZRBrowsWindowController::validateCombineIndividual() const {
    auto view = cmdTargetThumbnailView();
    // More than one selected person is required, the same bound at which combineIndividual gives
    // up.
    return view && std::dynamic_pointer_cast<TevKV3ThumbnailDataSourceIndividual>(view->dataSource()) &&
           view->selectedThumbnailsSetIgnoreFilter(false).size() > 1;
}
