// Call-backs of the browse thumbnail views and their section headers.
#include "app/browse/ZRBrowsWindowController.h"
#include "app/browse/ZRBrowsFunctionHost.h"
#include "app/browse/ZRBrowsSortFilter.h"

#include "app/browse/TevDocumentViewStateStack.h"
#include "app/browse/ZRBrowsStatusBar.h"
#include "app/browse/ZRThumbToolViewFolderView.h"
#include "app/navigation/TevBrowseExtension.h"
#include "app/properties/TevPropertyViewController.h"
#include "platform/MainQueue.h"
#include "platform/UserDefaults.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/Window.h"
#include "sdk/plugin/ZRPlugin.h"
#include "sdk/batch/TevSearchSimilarFeaturePointGroupOperation.h"
#include "sdk/operations/TevOperationQueue.h"
#include "sdk/catalogue/CTevGeneralList.h"
#include "sdk/catalogue/ITevDB4AlbumDBMgr.h"
#include "sdk/catalogue/ITevDB4FaceDBMgr.h"
#include "sdk/catalogue/ITevDB4FileDBMgr.h"
#include "sdk/catalogue/TevDB4.h"
#include "sdk/thumbnails/TevControlAreaDispInfo.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSourceDBFileRecord.h"

#include <algorithm>
#include <chrono>

// Answers the thumbnail views and section headers of the browse window and opens albums and
// persons as new levels. Once the view of section 0 has its data source prepared, views and
// headers are matched to the number of sections and laid out, and the saved scroll position and
// selection come back. A header carries its view as user object, and removing, renaming and
// collapsing sections depend on that link. Selection, reload and edit events go on to the status
// bar, the property panel, the page's extension or the function's plug-in. Opening a thumbnail
// builds a catalogue data source and pushes it as the new top level.
std::shared_ptr<TevSectionHeaderView> ZRBrowsWindowController::addSectionHeaderForView(TevKV3ThumbnailView& view,
                                                                                       const std::string& label,
                                                                                       pf::View* before) {
    auto dv = documentView();
    if (!dv) return nullptr;
    auto header = createSectionHeaderView();
    header->setUserObject(pf::Value(view.sharedFromThis()));
    header->setDelegate(this);
    header->setSkinText(true);
    header->createTextLabelWithFrame(pf::Rect(24, 5, header->frame().width() - 30, 20));
    header->textLabel()->setStringValue(label);
    header->fitSizeWithOptions(0);
    // The order among the subviews counts: sectionHeaderViewArray follows it, and
    // sectionHeaderEditedLabel takes a header's place there as its section number. A header for a
    // view already in the document goes in before that view; otherwise it goes last and the caller
    // adds its view after it.
    if (before) dv->addSubview_positioned_relativeTo(header, pf::WindowOrderingMode::Below, before);
    else dv->addSubview(header);
    return header;
}

// Sections the listing no longer has (an album emptied by a drag) go at once with
// their headers; the headers left show their sections' names.
void ZRBrowsWindowController::removeSectionViewsFrom(std::size_t count, bool named) {
    // Compares the address of the view held as user object, not positions, so a section without a
    // header gives null and does not shift the others.
    auto headerOf = [this](const TevKV3ThumbnailView* view) -> TevSectionHeaderView* {
        for (auto* h : sectionHeaderViewArray())
            if (h->userObject().objectValue().get() == view) return h;
        return nullptr;
    };
    while (thumbsViewArray_.size() > count) {
        // This copy keeps the view alive after pop_back, because its header still has to be found
        // by its address and the view itself shut down.
        auto gone = thumbsViewArray_.back();
        thumbsViewArray_.pop_back();
        if (auto* h = headerOf(gone.get())) h->removeFromSuperview();
        // Background work ends before the data source goes, so that it does not run on against a
        // view without one.
        gone->stopBackgroundProcessing();
        gone->setDataSource(nullptr);
        gone->removeFromSuperview();
    }
    // Example: with section 2 active and the list cut to 2 views, 2 >= 2 sends the active section
    // back to 0.
    if (activeThumbnailViewSection_ >= thumbsViewArray_.size()) activeThumbnailViewSection_ = 0;
    // The section views of a listing share one data source, so the first view's source can name
    // the sections of the others.
    auto ds = thumbsViewArray_.empty() ? nullptr : thumbsViewArray_.front()->dataSource();
    for (const auto& tv : thumbsViewArray_) {
        auto* h = headerOf(tv.get());
        if (!h) continue;
        // A listing without section names shows no headers, so those left over from a named one go
        // while their views stay.
        if (!named) {
            h->removeFromSuperview();
            continue;
        }
        if (auto label = h->textLabel(); label && ds) {
            const std::string name = ds->sectionName(tv->section()).value_or("");
            // The header is refitted only when its text differs; a section without a name compares
            // as an empty text.
            if (label->stringValue() != name) {
                label->setStringValue(name);
                h->fitSizeWithOptions(0);
            }
        }
    }
}

// The sections are rebuilt for section 0 alone; views of other sections go straight to the steps
// at the end. preparingDataSource_ turns away calls that come in while dataSourceDidPrepare runs
// below, which would otherwise start a second rebuild inside the first.
void ZRBrowsWindowController::thumbnailViewDidPrepareDataSource(TevKV3ThumbnailView* v) {
    if (!v || preparingDataSource_) return;
    if (!pf::isMainThread()) {
        // Views have to be changed on the main thread, so the call is repeated there. Section 0 is
        // enough, since its rebuild covers the other sections. The weak references let the window
        // or the view go away before the block runs, and the call is then dropped.
        if (v->section() != 0) return;
        std::weak_ptr<pf::Object> weak = weak_from_this();
        std::weak_ptr<pf::View> view = v->sharedFromThis();
        pf::mainQueue().async([weak, view] {
            auto self = std::dynamic_pointer_cast<ZRBrowsWindowController>(weak.lock());
            auto tv = std::dynamic_pointer_cast<TevKV3ThumbnailView>(view.lock());
            if (self && tv) self->thumbnailViewDidPrepareDataSource(tv.get());
        });
        return;
    }
    auto ds = v->dataSource();
    auto dv = documentView();
    if (v->section() == 0 && ds && dv) {
        // The saved view states are taken before the sections are built, because
        // restoreDocumentViewStateWithLoadedThumbView pops the top one. A restore that ran while
        // sections are still being added would use it up; setStateArray below puts the states back
        // for the real restore.
        auto saved = docViewStateStack_->stateArray();
        std::size_t n = ds->numberOfSectionsForView(v);
        preparingDataSource_ = true;
        loadColorMarksOfDataSource(*ds);
        v->dataSourceDidPrepare(ds);
        preparingDataSource_ = false;
        // Section 0 decides for the whole listing whether it has headers; with no sections there
        // is no name to ask for.
        const bool named = n > 0 && ds->sectionName(0).has_value();
        for (auto* h : sectionHeaderViewArray()) h->setFrameSize(pf::Size(h->frame().width(), 30));
        // The first view exists before the listing is known, so its header is made afterwards and
        // put in front of it. The check for existing headers keeps a second prepare from adding
        // another.
        if (named && thumbsViewArray_.size() == 1 && sectionHeaderViewArray().empty()) {
            auto header = addSectionHeaderForView(*thumbsViewArray_[0], *ds->sectionName(0), thumbsViewArray_[0].get());
            if (browseExtension_ && header) browseExtension_->thumbnailSectionHeaderDidCreate_section(*header, 0);
        }
        // addThumbnailView appends to thumbsViewArray_ and numbers the view by its place, which
        // also ends this loop. With one view and n = 3 it adds sections 1 and 2, each header going
        // into the document just before its view.
        while (thumbsViewArray_.size() < n) {
            auto added = addThumbnailView();
            added->setDataSource(ds);
            if (named) {
                auto header = addSectionHeaderForView(*added, ds->sectionName(added->section()).value_or(""), nullptr);
                if (browseExtension_ && header)
                    browseExtension_->thumbnailSectionHeaderDidCreate_section(*header, std::int64_t(added->section()));
            }
            dv->addSubview(added);
            // Loading a new section changes its frame, and with the flag off
            // thumbnailViewDidAdjustFrameSize returns at once. The document is then laid out a
            // single time below, when the sections are complete.
            enabledAdjustDocumentView_ = false;
            // The argument is false because the shared data source has just been prepared;
            // preparing it again for each section would repeat that work.
            added->reloadDataWithPrepareDataSource(false);
            enabledAdjustDocumentView_ = true;
        }
        // At least one view is kept even when n is 0, so an empty listing still has its first view
        // for the layout and the restore below.
        removeSectionViewsFrom(std::max<std::size_t>(n, 1), named);
        for (const auto& tv : thumbsViewArray_) {
            // Row heights come first, as the frame is worked out from them.
            tv->updateLineHeightOfRange(0, tv->numberOfRows());
            tv->adjustViewFrame(true);
        }
        thumbnailViewDidAdjustFrameSize(thumbsViewArray_[0].get());
        docViewStateStack_->setStateArray(saved);
        // The last view is passed because the restore acts only for the view whose section is the
        // data source's last one.
        restoreDocumentViewStateWithLoadedThumbView(*thumbsViewArray_.back());
        adjustFocusFrameOption();
        if (browseExtension_) browseExtension_->browseWindowControllerAddedThumbnailView();
    }
    adjustControlAreaWithThumbnailView(*v);
    if (dv) dv->setNeedsDisplay();
    if (browseExtension_) browseExtension_->thumbnailViewDidPrepareDataSource(*v);
    // A function's own view that shows the same listing prepares it too.
    if (functionHost_->info().pluginType != ZRPluginTypeBrowse && functionHost_->plugin())
        if (auto own = functionHost_->plugin()->pluginThumbnailView(); own && own.get() != v && ds && own->dataSource() == ds)
            own->dataSourceDidPrepare(ds);
}

void ZRBrowsWindowController::thumbnailViewReloaded(TevKV3ThumbnailView* v) {
    if (!v) return;
    // The function's own view: the function selects what it kept for it.
    if (functionHost_->plugin() && functionHost_->plugin()->pluginThumbnailView().get() == v) {
        functionHost_->plugin()->thumbnailViewReloaded(v);
        return;
    }
    // Reloads arrive view by view; work for the whole page waits for the last view in the array,
    // when the earlier sections are in place.
    const bool last = v->section() + 1 == thumbsViewArray_.size();
    if (last) activeThumbnailViewSection_ = 0;
    if (browseExtension_) browseExtension_->thumbnailViewReloaded(*v);
    if (last) restoreDocumentViewStateWithLoadedThumbView(*v);
    // This test asks the data source and not the array. With 3 sections and one view so far,
    // section 0 is the last view but not the last section, so the status bar waits.
    if (v->dataSource() && v->section() + 1 == v->dataSource()->numberOfSectionsForView(v)) updateStatusBar();
    v->setEnableAutoImport(shouldAutoImportThumbnailWithView(*v));
    // The selection of the last close comes back once its folder has loaded.
    if (!pendingSelection_.empty() && last) {
        // The first section that holds some of the paths takes the selection, and sections after
        // it are not searched. Paths that are not found are passed over.
        std::vector<TevKV3ThumbnailRef> found;
        for (const auto& tv : thumbsViewArray_) {
            found.clear();
            for (const auto& p : pendingSelection_)
                if (auto t = tv->thumbnailWithPath_ignoreFilter(p, false)) found.push_back(t);
            if (found.empty()) continue;
            tv->selectThumbnailsInArray_hitThumbnail_expandSelection_postNotification(found, nullptr, false, true);
            if (auto first = found.front()) tv->scrollToThumbnail(first);
            break;
        }
        // Cleared even when nothing was found, so a later reload of another folder does not select
        // by these old paths.
        pendingSelection_.clear();
        updateStatusBar();
    }
}

void ZRBrowsWindowController::thumbnailViewDidAdjustFrameSize(TevKV3ThumbnailView* v) {
    // enabledAdjustDocumentView_ is off while sections are being added, which leaves the layout to
    // the one call made after them.
    if (!enabledAdjustDocumentView_ || !v) return;
    // A view that is not directly in the document view, such as one of a collapsed section, leaves
    // the layout alone.
    auto* dv = dynamic_cast<TevKV3DocumentView*>(v->superview());
    if (!dv) return;
    dv->layoutSubviewsWithLayoutManager();
    // Expanding changes the size of the document, so the stacking has to be done again on the new
    // size.
    dv->expandToVisibleAllSubviews();
    dv->layoutSubviewsWithLayoutManager();
    // The stacking shrinks the view to its rows; it still fills the scroll view.
    dv->expandToVisibleAllSubviews();
    dv->setNeedsDisplay();
}

void ZRBrowsWindowController::selectedThumbnailsChangedInView(TevKV3ThumbnailView* v) {
    if (!v) return;
    // A function's own view can report here too, and its section number must not become the
    // window's active section.
    const bool ours = std::any_of(thumbsViewArray_.begin(), thumbsViewArray_.end(),
                                  [v](const ThumbViewRef& t) { return t.get() == v; });
    // The view with a selection is the active section; without one the first is.
    if (ours) activeThumbnailViewSection_ = v->selectedThumbnailsSetIgnoreFilter(true).empty() ? 0 : v->section();
    markTimeLineWithSelection();
    const std::int32_t type = functionHost_->info().pluginType;
    if (type == ZRPluginTypeBrowse && ours) statusBar_->postSelectedCountAndSize(this, v);
    else if (type == ZRPluginTypeImport || isPluginTransfer_) statusBar_->postSelectedTransferCountAndSize(this, v);
    // The panel describes a single thumbnail; with none or several selected it is given null and
    // not the first of them.
    if (propertyViewController_) {
        auto selected = v->selectedThumbnailsSetIgnoreFilter(false);
        propertyViewController_->setThumbnail(selected.size() == 1 ? std::static_pointer_cast<pf::Object>(selected[0])
                                                                   : nullptr);
    }
    updateStatusBar();
    // Rotate, marks, boxes and the like follow the selection at once.
    validateControlBarButtons();
}

void ZRBrowsWindowController::thumbnailViewDidChangeCustomSortOrder(TevKV3ThumbnailView*) {
    sortFilter_->selectCustomOrder(sourceListSelectedTab() == 1);
}

// Gives a definite answer in both cases: false outside the browse function or in mode 2, whatever
// was proposed, and otherwise the proposal unchanged.
std::optional<bool> ZRBrowsWindowController::thumbnailViewShouldCreateLibraryGroup_withResult(TevKV3ThumbnailView*,
                                                                                              bool proposed) {
    if (functionHost_->info().pluginType != ZRPluginTypeBrowse || browsMode_ == 2) return false;
    return proposed;
}

void ZRBrowsWindowController::sectionHeaderExpandedChanged(TevSectionHeaderView& h) {
    auto dv = documentView();
    auto view = h.userObject().objectAs<pf::View>();
    // A header that is no longer in the current document view is ignored, so a late event cannot
    // bring an old section's view back.
    if (!dv || !view || h.superview() != dv.get()) return;
    if (h.isExpanded()) {
        if (view->superview() != dv.get()) dv->addSubview_positioned_relativeTo(view, pf::WindowOrderingMode::Above, &h);
    } else {
        // Collapsing takes the view out of the document but leaves it in thumbsViewArray_ with its
        // data source. Section numbers stay valid, and expanding can put the same view back right
        // after its header.
        view->removeFromSuperview();
    }
    dv->layoutSubviewsWithLayoutManager();
    dv->expandToVisibleAllSubviews();
    dv->layoutSubviewsWithLayoutManager();
}

void ZRBrowsWindowController::sectionHeaderEditedLabel(TevSectionHeaderView& h) {
    // The section number passed on is the header's place among the document's headers, which holds
    // as long as they stand in section order.
    const auto headers = sectionHeaderViewArray();
    auto it = std::find(headers.begin(), headers.end(), &h);
    if (it != headers.end() && browseExtension_)
        browseExtension_->sectionHeaderEditedLabel_section(h, std::uint64_t(it - headers.begin()));
}

void ZRBrowsWindowController::thumbnailView_beginInlineEdit_thumbnail_withEditor(TevKV3ThumbnailView* view,
                                                                                std::int64_t value,
                                                                                const TevKV3ThumbnailRef& thumbnail,
                                                                                TevInlineTextEditor* editor) {
    if (browseExtension_ && view && thumbnail && editor)
        browseExtension_->thumbnailView_beginInlineEdit_thumbnail_withEditor(*view, value, *thumbnail, *editor);
}

void ZRBrowsWindowController::thumbnailView_endInlineEdit_thumbnail_withEditor_accept(
    TevKV3ThumbnailView* view, std::int64_t value, const TevKV3ThumbnailRef& thumbnail, TevInlineTextEditor* editor,
    bool accept) {
    // The extension takes references, so the pointers are checked before they are followed. The
    // refresh below depends on the thumbnail alone and runs for accepted and cancelled edits
    // alike.
    if (browseExtension_ && view && thumbnail && editor)
        browseExtension_->thumbnailView_endInlineEdit_thumbnail_withEditor_accept(*view, value, *thumbnail, *editor,
                                                                                  accept);
    // An album or a person renamed: the panel and the status bar show the new name.
    if (thumbnail && (thumbnail->kind() == kTevThumbKindAlbum || thumbnail->kind() == kTevThumbKindPerson)) {
        if (propertyViewController_) propertyViewController_->refresh();
        updateStatusBar();
    }
}

void ZRBrowsWindowController::thumbnailView_thumbSizeChangedWithOldSize(TevKV3ThumbnailView* view,
                                                                       const pf::Size& oldSize) {
    if (browseExtension_ && view) browseExtension_->thumbnailView_thumbSizeChangedWithOldSize(*view, oldSize);
}

void ZRBrowsWindowController::thumbnailView_clickedSelectPersonOfThumbnail(TevKV3ThumbnailView* view,
                                                                          const TevKV3ThumbnailRef& thumbnail) {
    if (browseExtension_ && view && thumbnail)
        browseExtension_->thumbnailView_clickedSelectPersonOfThumbnail(*view, *thumbnail);
}

void ZRBrowsWindowController::thumbnailViewPushedFaceThumbButton(TevKV3ThumbnailView* view) {
    if (browseExtension_ && view) browseExtension_->thumbnailViewPushedFaceThumbButton(*view);
}

void ZRBrowsWindowController::setThumbnailDidLoad(bool on) {
    // Waits at most five seconds for the lock; after that the flag keeps its old value and the
    // caller is not told.
    if (!lock_.try_lock_for(std::chrono::seconds(5))) return;
    thumbnailDidLoad_ = on;
    lock_.unlock();
}

bool ZRBrowsWindowController::isThumbnailDidLoad() {
    // A timeout reads as false, the same as a thumbnail that has not loaded, so callers should
    // take false as "not known to be loaded".
    if (!lock_.try_lock_for(std::chrono::seconds(5))) return false;
    bool on = thumbnailDidLoad_;
    lock_.unlock();
    return on;
}

void ZRBrowsWindowController::saveColorMarkSelectionState() {
    if (auto v = activeThumbnailView()) defaults_->setInteger_forKey(long(v->colorMarkSelectionFlag()), ZRBrowsDefaultsKey::UDColorMarkSelectionState);
}

void ZRBrowsWindowController::restoreColorMarkSelectionState() {
    pf::Value stored = defaults_->objectForKey(ZRBrowsDefaultsKey::UDColorMarkSelectionState);
    // Without a stored number the view keeps the flags it has.
    if (!stored.isNumber()) return;
    // The stored number goes through 32 bits to unsigned so that the bit pattern survives the
    // sign: a stored -1 becomes 4294967295.
    if (auto v = activeThumbnailView()) v->setColorMarkSelectionFlag(unsigned(std::int32_t(stored.integerValue())));
}

// ---- Opening albums and persons

void ZRBrowsWindowController::doubleClickThumbnailInView(TevKV3ThumbnailView& view) {
    bool ours = std::any_of(thumbsViewArray_.begin(), thumbsViewArray_.end(), [&](const auto& v) { return v.get() == &view; });
    if (!ours) return;
    auto selected = view.selectedThumbnailsSetIgnoreFilter(false);
    if (selected.empty()) return;
    // With several thumbnails selected the first one opens. Passing false leaves the loading to
    // the normal reload and lets the search for similar faces start for a person.
    openThumbnail_immediately(selected.front(), false);
}

void ZRBrowsWindowController::doubleClickThumbnailInPluginThumbnailView(TevKV3ThumbnailView& view) {
    auto hit = view.lastHitThumbnail();
    // Kind 10 is a group; its first member stands for it, as in thumbEvent. An empty group stays
    // as it is and goes on only if it has a path of its own.
    if (hit && hit->kind() == 10 && !hit->memberThumbnails().empty()) hit = hit->memberThumbnails().front();
    if (!hit || hit->fullPath().empty() || !functionHost_->plugin()) return;
    // The plug-in gets the cached file as the object and the full path as its original, in arrays
    // of one entry each.
    const ZRPathArray cache{hit->cacheFullPath()}, full{hit->fullPath()};
    functionHost_->plugin()->addObjectPaths_originalPaths_sender(cache, full, nullptr);
    functionHost_->plugin()->addObjectPath_sender(cache, nullptr);
}

void ZRBrowsWindowController::openThumbnail_immediately(const TevKV3ThumbnailRef& thumbnail, bool immediately) {
    if (!thumbnail) return;
    bool pushed = false;
    ITevDB4AlbumDBRecord* album = nullptr;
    ITevDB4IndividualDBRecord* person = nullptr;
    // The person is asked for only when there is no album record. A record handed out here belongs
    // to this method, which releases it after the push has read its ID and name.
    if (thumbnail->albumDBRecord(&album) && album) {
        pushFileThumbnailDataSourceWithAlbumDBRecord(album);
        pushed = true;
    } else if (thumbnail->individualDBRecord(&person) && person) {
        pushFileThumbnailDataSourceWithIndividualDBRecord(person);
        pushed = true;
    }
    if (album) album->Release();
    std::uint64_t personID = 0;
    // The ID is read before Release; from then on the pointer serves only as a sign that a person
    // was opened.
    if (person) {
        person->GetIndividualID(&personID);
        person->Release();
    }
    // Opening a person looks for unnamed faces that resemble them.
    if (person && !immediately && personID) {
        auto search = std::make_shared<TevSearchSimilarFeaturePointGroupOperation>();
        search->setIndividualID(personID);
        TevOperationQueue::sharedQueue()->addGeneralOperation(search);
    }
    // The immediate way prepares the new top source right here. Background work of the first view
    // is stopped first so that the two do not run against each other.
    if (pushed && immediately)
        if (auto first = firstThumbnailView(); first && first->dataSource()) {
            first->stopBackgroundProcessing();
            first->dataSource()->prepareForThumbnailView(first.get());
        }
}

namespace {

// The file manager of the catalogue (nullptr when none is open); released by the caller.
ITevDB4FileDBMgr* fileManager() {
    ITevDB4FileDBMgr* files = nullptr;
    if (TevDB4_CreateInstance(IID_ITevDB4FileDBMgr, &files) != kTevDB4_OK) return nullptr;
    return files;
}

} // namespace

// The record stays the caller's and is not released here. If the catalogue cannot be reached or
// the query fails, the level still opens, with its title and no files.
void ZRBrowsWindowController::pushFileThumbnailDataSourceWithAlbumDBRecord(ITevDB4AlbumDBRecord* album) {
    if (!album) return;
    std::uint64_t id = 0;
    std::string name;
    album->GetAlbumID(&id);
    album->GetName(&name);
    auto ds = std::make_shared<TevKV3ThumbnailDataSourceDBFileRecord>();
    ds->setTitle(name);
    if (auto* files = fileManager()) {
        CTevGeneralList<ITevDB4FileDBRecord> list;
        // The query order follows the library's sort index: index 0 asks with 1 and selects tag
        // 1002 below, another index asks with 2 and selects 1003.
        if (files->GetFileRecordsOfAlbum(id, sortFilter_->thumbSortIndexAtLibrary() == 0 ? 1 : 2, &list) == kTevDB4_OK)
            ds->setFileRecordList(&list);
        files->Release();
    }
    ds->setSortType(1002);
    auto info = TevControlAreaDispInfo::dispInfo();
    info->setVisibleFavoriteButton(true);
    info->setVisibleSortTypes(12);
    info->setVisibleQuerySNSUploadFlagButton(false);
    ds->setControlAreaDispInfo(info);
    // This has to come before the push, which reads the selected tag of a visible pop-up and hands
    // it to the first view as sort kind.
    sortFilter_->sortPopUpButton().selectItemWithTag(sortFilter_->thumbSortIndexAtLibrary() == 0 ? 1002 : 1003);
    pushThumbnailDataSource(ds);
}

void ZRBrowsWindowController::pushFileThumbnailDataSourceWithIndividualDBRecord(ITevDB4IndividualDBRecord* individual) {
    if (!individual) return;
    std::uint64_t id = 0;
    std::string name;
    individual->GetIndividualID(&id);
    individual->GetName(&name);
    auto ds = std::make_shared<TevKV3ThumbnailDataSourceDBFileRecord>();
    ds->setTitle(name);
    if (auto* files = fileManager()) {
        TevDB4RecordArray<ITevDB4FileDBRecord> fileRecords;
        TevDB4RecordArray<ITevDB4FaceDBRecord> faceRecords;
        // The two arrays are filled by one call and given on together, so a failed query leaves
        // the source without files and without faces.
        if (files->GetFileAndFaceRecordsOfIndividual(id, &fileRecords, 0, &faceRecords) == kTevDB4_OK) {
            ds->setFileRecordList(&fileRecords);
            ds->setFaceRecordList(&faceRecords);
        }
        // The arrays are cleared after success and failure alike, before the manager is released.
        // They are local, so the data source must take what it needs in the two calls above.
        TevDB4ClearRecordArray(&fileRecords);
        TevDB4ClearRecordArray(&faceRecords);
        files->Release();
    }
    ds->setIndividualID(id);
    ds->setIndividualName(name);
    ds->setSortType(1002);
    ds->setUseInstanceMgr(false);
    // A person's level starts with tag 1002 whatever the library's sort index is; the push below
    // reads it from the pop-up.
    sortFilter_->sortPopUpButton().selectItemWithTag(1002);
    auto info = TevControlAreaDispInfo::dispInfo();
    info->setVisibleThumbnailSizeSlider(true);
    info->setVisibleSortPopUp(true);
    info->setVisibleQueryMarkButtons(true);
    info->setVisibleMarkButtons(true);
    info->setVisibleRotateButtons(true);
    info->setVisibleFaceThumbButtons(true);
    info->setVisibleSuggestionButton(true);
    info->setVisibleDeleteButton(true);
    info->setVisibleFavoriteButton(true);
    info->setVisibleQuerySNSUploadFlagButton(false);
    info->setVisibleSortTypes(12);
    ds->setControlAreaDispInfo(info);
    pushThumbnailDataSource(ds);
}
