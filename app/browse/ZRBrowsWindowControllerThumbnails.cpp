// The main area of the browse window: the document area, the thumbnail views of
// the top of the data-source stack and the document-view states of the levels.
#include "app/browse/ZRBrowsWindowController.h"
#include "app/browse/ZRBrowsFunctionHost.h"
#include "app/browse/ZRBrowsSortFilter.h"

#include "sdk/shellparts/TevDirectoryWatcher.h"
#include "app/browse/TevDocumentViewStateStack.h"
#include "app/browse/ZRBrowsWindowControllerPrivate.h"
#include "app/browse/ZRThumbToolViewFolderView.h"
#include "platform/Path.h"
#include "platform/ui/TextField.h"
#include "sdk/catalogue/ITevDB4FaceDBMgr.h"
#include "sdk/catalogue/ITevDB4AlbumDBMgr.h"
#include "app/properties/TevPropertyViewController.h"
#include "app/navigation/TevSourceListArea.h"
#include "app/browse/ZRSelectionBoxController.h"
#include "app/navigation/TevSourceList.h"
#include "app/navigation/TevSourceListLayoutManager.h"
#include "platform/FileManager.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Slider.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/plugin/ZRPlugin.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSourceDirectory.h"
#include "sdk/thumbnails/TevKV3ThumbnailTypes.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSourceIndividual.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSourceAlbumDBRecord.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSourceDBFileRecord.h"
#include "sdk/ui/TevKV3View.h"
#include "sdk/folderview/FolderView.h"
#include "sdk/imaging/ZRMovieInfo.h"
#include "sdk/imaging/ZRUtilsFileType.h"
#include "sdk/ui/ZRUtilitiesDialog.h"
#include "app/navigation/TevBrowseExtension.h"
#include "platform/Workspace.h"
#include "platform/ui/Event.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cctype>
#include <chrono>

namespace {

// Runs the main area of the browse window as a stack of data sources whose top is shown by one
// thumbnail view per section. Pushing a level saves the scroll position and selection, shrinks to
// one view and reloads it with the new source; popping goes the other way. The states sit in a
// second stack whose count, compared with the number of sources, tells whether the top level has a
// state to restore. Navigation bars step back or to a sibling through the same stack.
// Double-clicks end in a folder, a player, the image view or the plug-in.
constexpr double kSectionHeaderHeight = 30;
// The width follows the parent while the height stays fixed; the navigation area's views use the
// same mask.
constexpr unsigned kSectionHeaderMask = pf::ViewWidthSizable | pf::ViewMaxYMargin; // 34
const pf::Color kCellFrame = pf::Color::colorWithCalibratedRed(1.0, 0.886, 0.8);
const pf::Color kCellShadow = pf::Color::colorWithCalibratedRed(0.843, 0.831, 0.835);
const pf::Color kCellText = pf::Color::colorWithCalibratedRed(1.0, 0.592, 0.333);

} // namespace

// Has to run before thumbnails are shown: without a document view showThumbnailView returns at
// once and no section header is made.
void ZRBrowsWindowController::initDocumentView() {
    auto dv = std::make_shared<TevKV3DocumentView>(pf::Rect());
    dv->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewHeightSizable);
    dv->setDelegate(this);
    dv->addLayoutManager(std::make_shared<TevKV3LayoutManager>(1));
    dv->addLayoutManager(std::make_shared<TevKV3LayoutManager>(3));
    setDocumentView(dv);
}

void ZRBrowsWindowController::initMainArea() {
    auto layout = std::make_shared<TevBrowseWindowLayoutManager>();
    // The layout gets plain pointers, so the three areas must live as long as the parent that uses
    // it.
    layout->setControlAreaView(thumbnailToolViewParent_.get());
    layout->setDocumentAreaView(thumbnailDropView_.get());
    layout->setNavigationAreaView(navigationAreaViewParent_.get());
    thumbnailViewParent_->addLayoutManager(layout);
    // Whatever is in the navigation area at this moment counts as its standard controls, so this
    // must run before another bar is put there. The list keeps them alive while they are taken
    // out.
    navigationAreaStandardControls_ = navigationAreaViewParent_->subviews();
    if (auto* l = ZRLocalize::getLocalizeObject())
        for (auto& v : navigationAreaStandardControls_) l->localizeObjectsRelativeTo(v.get());
}

// Makes the view and registers it in thumbsViewArray_, but neither puts it in the document nor
// gives it a data source; the caller does both.
ZRBrowsWindowController::ThumbViewRef ZRBrowsWindowController::addThumbnailView() {
    auto v = std::make_shared<TevKV3ThumbnailView>(pf::Rect(0, 0, 400, 200));
    v->setExtendedMode(1);
    v->setDelegate(this);
    // Taken before push_back, so the section number equals the view's index in the array. Views
    // are removed from the end only, which keeps the two equal.
    v->setSection(thumbsViewArray_.size());
    v->setThumbCellFrameColor(kCellFrame);
    v->setThumbCellShadowColor(kCellShadow);
    v->setThumbCellTextColor(kCellText);
    v->setThumbnailSize(getSizeFromThumbSlider());
    setThumbnailViewOption(*v);
    v->setAutoresizingMask(pf::ViewWidthSizable);
    // Files dropped from elsewhere move with their catalogue records, marks and memos.
    v->setFileMover([this](const std::vector<std::string>& paths, const std::string& folder) {
        // The mover hands back the paths that did not move: of a, b and c with a and c moved, it
        // returns b.
        bool failed = false;
        const auto moved = moveFilesIntoFolder(paths, folder, &failed);
        std::vector<std::string> left;
        for (const auto& p : paths)
            if (std::none_of(moved.begin(), moved.end(), [&](const auto& m) { return m.first == p; })) left.push_back(p);
        return left;
    });
    thumbsViewArray_.push_back(v);
    // The Delete key of the window's own thumbnails (they are browse views): to the
    // Trash with its question, as the menu's command; nothing while the image view shows.
    observers_.push_back(pf::NotificationCenter::defaultCenter().addObserverForName_object_usingBlock(
        kDeleteKeyDownInThumbnailNotification, v.get(), [this](const pf::Notification&) {
            if (getBrowsMode() != 2) doFileDelete(nullptr);
        }));
    return v;
}

// Applies the user's settings first, then what the data source prescribes, and the extension last,
// so that a later one can override an earlier one. It is run again on a push because the second
// step depends on the source.
void ZRBrowsWindowController::setThumbnailViewOption(TevKV3ThumbnailView& v) {
    auto& d = *defaults_;
    // Changes that affect which thumbnails are listed are collected here, so the filter runs once
    // at most, and not at all when nothing changed.
    bool refilter = false;
    if (v.isShowSubFolder() != d.boolForKey("zrUDOptionDispSubFInThumbViewKey")) {
        v.setShowSubFolder(d.boolForKey("zrUDOptionDispSubFInThumbViewKey"));
        refilter = true;
    }
    v.setCanExchangeThumbnails(d.boolForKey("zrUDUseThumbnailCustomSort"));
    v.setNeedDisplayName(d.boolForKey("zrUDOptionDispFileNameInThumbViewKey"));
    v.setNeedDisplayDate(d.boolForKey("zrUDOptionDispDateInThumbViewKey"));
    v.setNeedDisplayFormat(d.boolForKey("zrUDOptionDispFormatInThumbViewKey"));
    v.setNeedDisplayKindIcon(d.boolForKey("zrUDOptionDispFileTypeIconInThumbViewKey"));
    v.setNeedDisplayLinkSoundIcon(d.boolForKey("zrUDOptionDispLinkSoundIconInThumbViewKey"));
    v.setNeedsDisplaySNSUploadFlagIcon(d.boolForKey("UDOptionDispSNSUploadFlagIconInThumbViewKey"));
    v.setNeedDisplayColorMarkRotateButton(d.integerForKey("zrUDOptionDispColorMarkAndRotateButtonKey") != 0);
    v.setNeedDisplayToolTipsByOpDlg(d.integerForKey("zrUDOptionDispShowToolTipInThumbViewKey") != 0);
    // Subfolders are included through the directory data source in showFolder, so the view's own
    // flag stays off.
    v.setIsIncludeSubFolder(false);
    v.setNeedDisplayFavoriteIcon(d.boolForKey("TevUDThumbShowFavorite"));
    v.setNeedDisplayRotateButton(d.boolForKey("TevUDThumbShowRotate"));
    v.setNeedDisplayIndividualPullDown(true);
    // Adds one bit and keeps the other attributes as they are.
    v.setDisplayAttribute(v.displayAttribute() | 0x20000);
    v.setRawJpegUseJpegAsMain(d.boolForKey("TevUDRawJpegUseJpegAsMain"));
    v.setCreateRawJpegGroup(shouldCreateRawJpegGroups());
    v.setCreateLibraryGroup(TevBrowseExtensionAnswer::createLibraryGroups(
        browseExtension_.get(), functionHost_->info().pluginType == ZRPluginTypeBrowse && browsMode_ == 1, d.boolForKey("TevUDDontCreateGroupThumb")));
    pf::Value types = d.objectForKey("zrUDOptionDisplayFormatInThumbViewKey");
    // Without a stored list the view keeps its present types; entries that are not strings are
    // skipped.
    if (types.isArray()) {
        std::vector<std::string> t;
        for (const auto& e : types.arrayValue())
            if (e.isString()) t.push_back(e.stringValue());
        if (t != v.displayTypesArray()) {
            v.setDisplayTypesArray(t);
            refilter = true;
        }
    }
    if (refilter) v.applyFilter();
    bool scrollPopUp = false;
    if (auto ds = v.dataSource())
        if (auto opt = ds->thumbViewOption()) {
            // validInfo tells which options the source prescribes. With validInfo 3 the colour
            // marks and the name come from the source, while the date keeps the user's setting.
            if (opt->validInfo() & 2) v.setNeedDisplayColorMarkRotateButton(opt->needDisplayColorMark());
            if (opt->validInfo() & 1) v.setNeedDisplayName(opt->needDisplayFileName());
            if (opt->validInfo() & 8) v.setNeedDisplayDate(opt->needDisplayShootingDate());
            scrollPopUp = (opt->validInfo() & TevKV3ThumbnailViewOption::kValidScrollPopUp) && opt->visibleScrollPopUp();
        }
    // Set on each run, also to false, so that the pop-up of an earlier source does not stay
    // behind.
    v.setVisibleScrollPopUp(scrollPopUp);
    if (browseExtension_) browseExtension_->browseExtensionThumbnailViewOptionChanged(v);
}

// RAW+JPEG pairs are grouped as the user chose, never on the library tab, and not
// on a page that does not want them.
bool ZRBrowsWindowController::shouldCreateRawJpegGroups() const {
    return TevBrowseExtensionAnswer::createRawJpegGroups(browseExtension_.get(),
                                                         defaults_->boolForKey("TevUDCreateRawJpegGroupThumb"),
                                                         sourceListSelectedTab());
}

// A deeper level's navigation bar: the page's own when it makes one.
std::shared_ptr<pf::View> ZRBrowsWindowController::navigationBarForDeeperLevel(const DataSourceRef& ds) {
    if (browseExtension_ && ds)
        if (auto bar = browseExtension_->createDeepThumbnailDataSourceNavigationBarViewWithDataSource(*ds)) return *bar;
    // Used when there is no extension or it gives no answer. An answer that holds a null view
    // still counts as one and is returned as it is.
    return createDeepThumbnailDataSourceNavigationBarViewWithDataSource(ds);
}

std::shared_ptr<TevSectionHeaderView> ZRBrowsWindowController::createSectionHeaderView() {
    auto dv = documentView();
    // Without a document view the header gets width 0; its mask lets it follow the parent's width
    // later.
    double w = dv ? dv->bounds().width() : 0;
    auto h = std::make_shared<TevSectionHeaderView>(pf::Rect(0, 0, w, kSectionHeaderHeight));
    h->setAutoresizingMask(kSectionHeaderMask);
    return h;
}

// Built anew from the subviews on each call, so a caller may remove headers while going through
// the result. The pointers own nothing and hold only as long as the views do.
std::vector<TevSectionHeaderView*> ZRBrowsWindowController::sectionHeaderViewArray() const {
    std::vector<TevSectionHeaderView*> out;
    if (auto dv = documentView())
        for (const auto& v : dv->subviews())
            if (auto* h = dynamic_cast<TevSectionHeaderView*>(v.get())) out.push_back(h);
    return out;
}

void ZRBrowsWindowController::showThumbnailView() {
    auto dv = documentView();
    if (!dv) return;
    for (const auto& v : thumbsViewArray_) v->setHidden(false);
    // The first view stands for the others: if it is not in the document, the document is rebuilt
    // from scratch.
    if (!thumbsViewArray_.empty() && thumbsViewArray_[0]->superview() != dv.get()) {
        // These references keep the headers alive through removeAllSubviews, which would otherwise
        // drop them.
        std::vector<pf::ViewRef> headers;
        for (const auto& v : dv->subviews())
            if (dynamic_cast<TevSectionHeaderView*>(v.get())) headers.push_back(v);
        pf::Size headerSize = headers.empty() ? pf::Size() : headers[0]->frame().size;
        dv->removeAllSubviews();
        for (std::size_t i = 0; i < thumbsViewArray_.size(); ++i) {
            auto& v = thumbsViewArray_[i];
            v->removeFromSuperview();
            // Headers and views are paired by position, giving header 0, view 0, header 1, view 1
            // and so on. Views beyond the number of headers go in without one.
            if (i < headers.size()) {
                headers[i]->setFrameSize(headerSize);
                dv->addSubview(headers[i]);
            }
            dv->addSubview(v);
            v->setHidden(false);
        }
    }
    if (thumbScrollView_->documentView() != dv) thumbScrollView_->setDocumentView(dv);
    fitDocumentViewToScrollView();
}

// Shows the source in the first view without putting it on the stack, so
// currentThumbnailDataSource still gives the former top.
void ZRBrowsWindowController::showThumbnailViewWithDataSource(const DataSourceRef& ds) {
    showThumbnailView();
    if (auto first = firstThumbnailView()) {
        first->setDataSource(ds);
        first->reloadData();
    }
}

void ZRBrowsWindowController::hideThumbnailView() {
    auto dv = documentView();
    if (!dv) return;
    // The section headers stay in the document, where showThumbnailView collects them again. The
    // views keep their data sources and their places in the array.
    for (const auto& v : thumbsViewArray_)
        if (v->superview() == dv.get()) v->removeFromSuperview();
    if (thumbScrollView_->documentView() != dv) thumbScrollView_->setDocumentView(dv);
}

// Back to one thumbnail view without a data source and no section headers.
void ZRBrowsWindowController::shrinkToFirstThumbnailView() {
    // Loading is stopped in the views that stay as well as in those that go, since the first one
    // is about to get another source.
    for (const auto& v : thumbsViewArray_) {
        v->stopBackgroundProcessing();
        v->setDataSource(nullptr);
    }
    // The first view is kept for reuse. The active section may now point past the end, which
    // activeThumbnailView allows for.
    while (thumbsViewArray_.size() > 1) {
        thumbsViewArray_.back()->removeFromSuperview();
        thumbsViewArray_.pop_back();
    }
    if (auto dv = documentView()) {
        // Collected first and removed afterwards, because removing a view changes the subview list
        // being walked.
        std::vector<pf::View*> others;
        for (const auto& v : dv->subviews())
            if (!dynamic_cast<TevKV3ThumbnailView*>(v.get())) others.push_back(v.get());
        for (auto* v : others) v->removeFromSuperview();
    }
}

void ZRBrowsWindowController::pushThumbnailDataSource(const DataSourceRef& ds) {
    // Pushing the source that is already on top does nothing, so a repeated open adds no second
    // level.
    if (!ds || (!thumbsDataSourceArray_.empty() && thumbsDataSourceArray_.back() == ds)) return;
    // Must come before the sources are taken from the views: it reads the selection and the scroll
    // position of the level being left.
    saveDocumentViewState();
    auto first = firstThumbnailView();
    for (const auto& v : thumbsViewArray_) {
        v->stopBackgroundProcessing();
        v->setDataSource(nullptr);
    }
    if (first && (!first->window() || first->isHidden())) showThumbnailView();
    shrinkToFirstThumbnailView();
    // A root level needs no bar of this kind. The bar is made before push_back because it takes
    // the present top as parent of a source that is not on the stack yet.
    if (!thumbsDataSourceArray_.empty()) setNavigationAreaView(navigationBarForDeeperLevel(ds));
    thumbsDataSourceArray_.push_back(ds);
    // Without a view the source still becomes the top level; there is just nothing to load.
    if (!first) return;
    first->setDataSource(ds);
    // Tags from 1000 up are handed on as sort kinds; a hidden pop-up or a smaller tag leaves the
    // view's own order.
    if (const auto& pop = sortFilter_->sortPopUpButton(); !pop.isHidden() && pop.selectedTag() >= 1000)
        first->setSortKind(int(pop.selectedTag()));
    // The lock covers just the option change, which may run the filter while the view has its new
    // source but has not been reloaded.
    docViewStateStack_->setLockState(true);
    setThumbnailViewOption(*first);
    docViewStateStack_->setLockState(false);
    // Runs after push_back, because the kind of the top source decides which stored size applies.
    restoreThumbnailSizeIfNeeded();
    first->setEnableAutoImport(shouldAutoImportThumbnailWithView(*first));
    first->reloadData();
    if (thumbnailToolViewFolder_) thumbnailToolViewFolder_->setDispInfo(ds->controlAreaDispInfo());
}

std::shared_ptr<TevNavigationBarView> ZRBrowsWindowController::createDeepThumbnailDataSourceNavigationBarViewWithDataSource(
    const DataSourceRef& ds) {
    auto bar = std::make_shared<TevNavigationBarView>(pf::Rect(0, 0, navigationAreaViewParent_->frame().width(), 28));
    bar->setDelegate(this);
    unsigned visible = 15;
    // On a push the source is not on the stack yet and the present top is its parent. On a pop it
    // is already there, and its parent is the entry below it.
    DataSourceRef parent = currentThumbnailDataSource();
    auto it = std::find(thumbsDataSourceArray_.begin(), thumbsDataSourceArray_.end(), ds);
    if (it != thumbsDataSourceArray_.end() && it != thumbsDataSourceArray_.begin()) parent = *(it - 1);
    // Counting stops as soon as a second thumbnail is found: sections of 1 and 5 give 1, then 6,
    // and later sections are not asked.
    std::size_t sum = 0;
    if (parent)
        for (std::size_t s = 0; s < parent->numberOfSectionsForView(nullptr) && sum <= 1; ++s)
            sum += parent->numberOfThumbnailsForView_inSection_ignoreFilter(nullptr, s, false);
    // With at most one thumbnail in the parent there is no sibling to step to, so two of the four
    // items go: 15 & ~6 = 9.
    if (sum <= 1) visible &= ~6u;
    bar->setVisibleItems(visible);
    bar->setEnableEditTitle(true);
    bar->titleTextField()->setStringValue(ds ? ds->title() : std::string());
    // Tool tips name the neighbours of a person or an album.
    const long row = sourceListController() ? sourceListController()->selectedItemTag() : 0;
    // Rows other than 9 and 7 leave this null, and the buttons then get no tool tips here.
    const char* const* tips = nullptr;
    static const char* const kPeople[] = {"IDGZ_KL3_BACK_PERSON", "IDGZ_KL3_NEXT_PERSON", "IDGZ_KL3_RETURN_ALL_PEOPLE"};
    static const char* const kAlbums[] = {"IDGZ_KL3_BACK_ALBUM", "IDGZ_KL3_NEXT_ALBUM", "IDGZ_KL3_BACK_ALBUM_LIST"};
    if (row == 9) tips = kPeople;
    if (row == 7) tips = kAlbums;
    if (tips) {
        bar->prevItemButton()->setToolTip(zrbrows::text(tips[0]));
        bar->nextItemButton()->setToolTip(zrbrows::text(tips[1]));
        bar->backButton()->setToolTip(zrbrows::text(tips[2]));
    }
    return bar;
}

void ZRBrowsWindowController::navigationBarGoBack(TevNavigationBarView&) {
    // Popping from three levels leaves two, and the pop itself sets the bar for the new top. From
    // two levels it leaves the root, which gets the standard controls back.
    popThumbnailDataSource();
    if (thumbsDataSourceArray_.size() <= 1) showNavigationAreaStandardControls();
}

void ZRBrowsWindowController::navigationBarGoSibling(bool next) {
    if (thumbsDataSourceArray_.size() < 2) return;
    auto parent = thumbsDataSourceArray_[thumbsDataSourceArray_.size() - 2];
    // The parent's selection tells which of its thumbnails the open level belongs to; without one
    // there is no place to step from.
    auto selected = parent->selectedThumbnailsSetIgnoreFilter(false);
    if (selected.empty()) return;
    const std::size_t n = parent->numberOfSectionsForView(nullptr);
    if (n == 0) return;
    std::size_t s = parent->sectionOfThumbnail_inView_ignoreFilter(selected.front().get(), nullptr, false);
    // A thumbnail the parent no longer lists is treated as standing in section 0, and its index is
    // then not found either.
    if (s == kTevNotFound) s = 0;
    std::size_t i = parent->indexOfThumbnail_inSection_ignoreFilter(selected.front().get(), s, false);
    const std::size_t count = parent->numberOfThumbnailsForView_inSection_ignoreFilter(nullptr, s, false);
    // The list wraps round at both ends, across its sections.
    if (next) {
        // With the position lost, stepping forward starts at the first thumbnail instead of moving
        // past it.
        if (i == kTevNotFound) i = 0;
        else if (i + 1 < count) ++i;
        else {
            // With two sections, next from the end of section 1 goes to section 0, index 0.
            s = s + 1 == n ? 0 : s + 1;
            i = 0;
        }
    } else if (i == kTevNotFound) {
        i = 0;
    } else if (i == 0) {
        // Example with sections of 4 and 3 thumbnails: previous from section 0, index 0 goes to
        // section 1, index 2.
        s = s == 0 ? n - 1 : s - 1;
        const std::size_t c = parent->numberOfThumbnailsForView_inSection_ignoreFilter(nullptr, s, false);
        // An empty section has no last thumbnail, and c - 1 would wrap round to a huge unsigned
        // index.
        if (c == 0) return;
        i = c - 1;
    } else {
        --i;
    }
    auto sibling = parent->thumbnailAtIndex_inSection_forView_ignoreFilter(i, s, nullptr, false);
    if (!sibling) return;
    ITevDB4AlbumDBRecord* album = nullptr;
    ITevDB4IndividualDBRecord* person = nullptr;
    // Checked before the stack is touched, so a sibling that is neither album nor person leaves
    // the open level as it is.
    if (!sibling->albumDBRecord(&album) && !sibling->individualDBRecord(&person)) return;
    // Only the entry is taken off. popThumbnailDataSource would load the parent first, although
    // the push below replaces it at once.
    thumbsDataSourceArray_.pop_back();
    // The selection moves along in the parent, so the next step and a title edit start from the
    // sibling now open.
    parent->unselectAllInView(nullptr);
    parent->selectThumbnail_inView(sibling, nullptr);
    if (album) {
        pushFileThumbnailDataSourceWithAlbumDBRecord(album);
        // The push reads the ID and name during the call, so the record can be released right
        // after it; the same holds for a person.
        album->Release();
    } else if (person) {
        pushFileThumbnailDataSourceWithIndividualDBRecord(person);
        person->Release();
    }
}

void ZRBrowsWindowController::navigationBarEditedTitle(TevNavigationBarView& bar) {
    if (thumbsDataSourceArray_.size() < 2) return;
    // The title belongs to the thumbnail selected in the parent, so the rename goes there and not
    // to the files of the open level.
    auto parent = thumbsDataSourceArray_[thumbsDataSourceArray_.size() - 2];
    auto selected = parent->selectedThumbnailsSetIgnoreFilter(false);
    if (selected.empty()) return;
    const auto& t = selected.front();
    if (t->kind() != kTevThumbKindAlbum && t->format() != 5011) return;
    auto field = bar.titleTextField();
    if (!field) return;
    // An emptied field is not taken as a new name; the old title, or the file name if there is no
    // title, is written back.
    if (!field->stringValue().empty()) {
        if (t->setFileName_applyToStorage_commit(field->stringValue(), true, true) && propertyViewController_)
            propertyViewController_->refresh();
    } else if (const std::string name = t->title().empty() ? t->fileName() : t->title(); !name.empty()) {
        field->setStringValue(name);
    }
}

void ZRBrowsWindowController::popThumbnailDataSource() {
    if (thumbsDataSourceArray_.empty()) return;
    shrinkToFirstThumbnailView();
    // More than two levels means that at least two remain, so the new top still needs a bar. It is
    // built before the pop: of three sources, index 1 becomes the top and finds index 0 as its
    // parent.
    if (thumbsDataSourceArray_.size() > 2)
        setNavigationAreaView(navigationBarForDeeperLevel(thumbsDataSourceArray_[thumbsDataSourceArray_.size() - 2]));
    // Equal counts mean that the level being left has a state of its own, which goes with it. With
    // two sources and one state, that state belongs to the parent and stays for the restore after
    // the reload.
    if (docViewStateStack_->count() == thumbsDataSourceArray_.size() && docViewStateStack_->count() > 0)
        docViewStateStack_->popState();
    thumbsDataSourceArray_.pop_back();
    auto first = firstThumbnailView();
    if (!first) return;
    // Gives the view null when the last level has gone.
    first->setDataSource(currentThumbnailDataSource());
    if (const auto& pop = sortFilter_->sortPopUpButton(); !pop.isHidden() && pop.selectedTag() >= 1000)
        first->setSortKind(int(pop.selectedTag()));
    first->setCreateRawJpegGroup(shouldCreateRawJpegGroups());
    first->setCreateLibraryGroup(TevBrowseExtensionAnswer::createLibraryGroups(browseExtension_.get(), true,
                                                                              defaults_->boolForKey("TevUDDontCreateGroupThumb")));
    restoreThumbnailSizeIfNeeded();
    // Reloads the level below; its saved state comes back when the last section has loaded.
    doRefresh(nullptr);
    if (thumbnailToolViewFolder_)
        thumbnailToolViewFolder_->setDispInfo(currentThumbnailDataSource() ? currentThumbnailDataSource()->controlAreaDispInfo()
                                                                           : nullptr);
}

// Clears the sources alone; the views and the saved states are left, and showFolder decides about
// the states itself.
void ZRBrowsWindowController::popAllThumbnailDataSource() { thumbsDataSourceArray_.clear(); }

ZRBrowsWindowController::DataSourceRef ZRBrowsWindowController::currentThumbnailDataSource() const {
    return thumbsDataSourceArray_.empty() ? nullptr : thumbsDataSourceArray_.back();
}

void ZRBrowsWindowController::saveDocumentViewState() {
    auto state = std::make_shared<TevDocumentViewState>();
    auto dv = documentView();
    // Outside a window there is no position to read. The state stays empty but is stored all the
    // same, which keeps the two stacks in step.
    if (dv && dv->window()) {
        state->setVisibleRect(dv->visibleRect());
        if (auto active = activeThumbnailView()) {
            auto selected = active->selectedThumbnailsSetIgnoreFilter(true);
            if (!selected.empty()) {
                pf::Array links;
                // Permanent links are kept instead of the thumbnails, because the level is loaded
                // anew on the way back and the selection has to be found again.
                for (const auto& l : active->permanentLinksWithThumbnails(selected)) links.push_back(pf::Value(l));
                state->setSelectedThumbPermLinks(pf::Value(links));
            }
        }
        if (auto first = firstThumbnailView(); first && first->dataSource()) state->setSplitType(first->dataSource()->splitType());
    }
    // A level has one state at most. With one source and no state the state is pushed; saving that
    // level again replaces it.
    if (docViewStateStack_->count() < thumbsDataSourceArray_.size()) docViewStateStack_->pushState(state);
    else if (!thumbsDataSourceArray_.empty()) docViewStateStack_->replaceLastState(state);
}

void ZRBrowsWindowController::restoreDocumentViewStateWithLoadedThumbView(TevKV3ThumbnailView& view) {
    if (functionHost_->info().pluginType != ZRPluginTypeBrowse || browsMode_ != 1) return;
    // Equal counts mean that the top level has a state. After opening a child there are two
    // sources and one state, so nothing is restored; after going back it is one and one.
    if (docViewStateStack_->count() == 0 || docViewStateStack_->count() != thumbsDataSourceArray_.size()) return;
    // Waits for the last section, since the document has its full height only then and an earlier
    // scroll could fall short.
    if (!view.dataSource() || view.section() + 1 != view.dataSource()->numberOfSectionsForView(&view)) return;
    // Taken off the stack, so the state is used once and later reloads do not move the user's
    // view.
    auto state = docViewStateStack_->popState();
    if (!state) return;
    auto dv = documentView();
    pf::Rect r = state->visibleRect();
    // An empty rectangle comes from a state saved outside a window and does not scroll.
    if (dv && r.width() > 0 && r.height() > 0) dv->scrollPoint(r.origin);
    std::vector<TevThumbPermanentLinkRef> links;
    if (state->selectedThumbPermLinks().isArray())
        for (const auto& v : state->selectedThumbPermLinks().arrayValue())
            if (auto l = v.objectAs<TevThumbPermanentLink>()) links.push_back(l);
    if (links.empty()) return;
    // A selection lies in one section, so the first view that finds some of the links ends the
    // search.
    for (const auto& v : thumbsViewArray_) {
        auto found = v->thumbnailsWithPermanentLinks_ignoreFilter(links, true);
        if (found.empty()) continue;
        v->selectThumbnailsInArray_hitThumbnail_expandSelection_postNotification(found, nullptr, false, true);
        std::size_t hit = v->lastHitThumbnailIndex();
        if (hit != kTevNotFound && dv) {
            pf::Rect whole = v->calcWholeFrameWithThumbnail_index_frame(v->thumbnailAtIndex(hit), hit,
                                                                       v->thumbFrameWithThumbnailIndex(hit));
            pf::Rect inDoc = dv->convertRect_fromView(whole, v.get());
            // The visible part is measured after the saved position is back. If the cell is 200
            // high and 150 of it shows, it is scrolled into view; a fully visible one leaves the
            // position alone.
            pf::Rect shown = inDoc.intersection(dv->visibleRect());
            if (inDoc.height() > shown.height() || inDoc.width() > shown.width()) dv->scrollRectToVisible(inDoc);
        }
        activeThumbnailViewSection_ = v->section();
        // The keyboard goes to the view with the selection, so that keys act on it.
        if (window_) window_->makeFirstResponder(v.get());
        break;
    }
}

std::shared_ptr<TevKV3DocumentView> ZRBrowsWindowController::documentView() const {
    // The pointer is copied under the lock, and callers work on their own reference, so a change
    // by setDocumentView does not pull the view away from them.
    std::lock_guard<std::mutex> g(documentViewMutex_);
    return documentView_;
}

void ZRBrowsWindowController::setDocumentView(std::shared_ptr<TevKV3DocumentView> v) {
    std::lock_guard<std::mutex> g(documentViewMutex_);
    documentView_ = std::move(v);
}

ZRBrowsWindowController::ThumbViewRef ZRBrowsWindowController::firstThumbnailView() const {
    return thumbsViewArray_.empty() ? nullptr : thumbsViewArray_.front();
}

ZRBrowsWindowController::ThumbViewRef ZRBrowsWindowController::activeThumbnailView() const {
    auto first = firstThumbnailView();
    // The index can be out of date in two ways: past the end of the array, where a view with a
    // selection is looked for, or on a view whose section the source no longer has, where the
    // first view is taken. Without views the result is null.
    if (activeThumbnailViewSection_ < thumbsViewArray_.size()) {
        const auto& v = thumbsViewArray_[activeThumbnailViewSection_];
        if (v->section() != 0 && first && first->dataSource() &&
            v->section() >= first->dataSource()->numberOfSectionsForView(first.get()))
            return first;
        return v;
    }
    for (const auto& v : thumbsViewArray_)
        if (!v->selectedThumbnailsSetIgnoreFilter(false).empty()) return v;
    return first;
}

ZRBrowsWindowController::ThumbViewRef ZRBrowsWindowController::cmdTargetThumbnailView() const {
    // Outside the browse function, and in mode 2, commands go to the plug-in's own view. The
    // result is null without a plug-in, so callers have to check it.
    if (functionHost_->info().pluginType != ZRPluginTypeBrowse || browsMode_ == 2) return functionHost_->plugin() ? functionHost_->plugin()->pluginThumbnailView() : nullptr;
    return activeThumbnailView();
}

void ZRBrowsWindowController::setNavigationAreaView_withController(const ViewRef& view, pf::ObjectRef controller) {
    hideNavigationAreaStandardControls();
    while (!navigationAreaViewParent_->subviews().empty()) navigationAreaViewParent_->subviews().back()->removeFromSuperview();
    const double w = navigationAreaViewParent_->frame().width();
    if (view) {
        view->setFrameOrigin(pf::Point(0, 0));
        // The area takes the height of the new view and the view takes the width of the area, so
        // both fit before the view is added.
        navigationAreaViewParent_->setFrameSize(pf::Size(w, view->frame().height()));
        view->setFrameSize(pf::Size(w, view->frame().height()));
        view->setAutoresizingMask(kSectionHeaderMask);
        navigationAreaViewParent_->addSubview(view);
    } else {
        // Without a view the area shrinks to nothing, and the layout below gives its room to the
        // rest.
        navigationAreaViewParent_->setFrameSize(pf::Size(w, 0));
    }
    thumbnailViewParent_->layoutSubviewsWithLayoutManager();
    // Replaced last, so the former controller is held until its view has left the window.
    navigationAreaViewController_ = std::move(controller);
}

void ZRBrowsWindowController::hideNavigationAreaStandardControls() {
    // The list is not emptied, so showNavigationAreaStandardControls can put the same views back.
    for (const auto& v : navigationAreaStandardControls_) v->removeFromSuperview();
}

void ZRBrowsWindowController::showNavigationAreaStandardControls() {
    while (!navigationAreaViewParent_->subviews().empty()) navigationAreaViewParent_->subviews().back()->removeFromSuperview();
    const double w = navigationAreaViewParent_->frame().width();
    // Without standard controls the area collapses instead of leaving an empty strip.
    navigationAreaViewParent_->setFrameSize(pf::Size(w, navigationAreaStandardControls_.empty() ? 0 : 34));
    for (auto it = navigationAreaStandardControls_.rbegin(); it != navigationAreaStandardControls_.rend(); ++it) {
        (*it)->setFrameSize(pf::Size(w, (*it)->frame().height()));
        navigationAreaViewParent_->addSubview(*it);
    }
    thumbnailViewParent_->layoutSubviewsWithLayoutManager();
}

pf::Size ZRBrowsWindowController::getSizeFromThumbSlider() const {
    // Before the slider exists a size of 160 is used; thumbnails get a square box.
    double v = thumbnailSizeSlider_ ? thumbnailSizeSlider_->doubleValue() : 160;
    return pf::Size(v, v);
}

void ZRBrowsWindowController::applyThumbnailSize(const pf::Size& s) {
    currentThumbSize_ = s;
    for (const auto& v : thumbsViewArray_) v->setThumbnailSize(s);
}

void ZRBrowsWindowController::doThumbSizeChange(pf::Object*) {
    // The size is applied before it is saved. restoreThumbnailSizeIfNeeded comes through here as
    // well, so a stored value that was clamped is written back clamped.
    applyThumbnailSize(getSizeFromThumbSlider());
    saveThumbnailSizeIfNeeded();
}

// Folders and catalogue files, the album list and the people keep a size each.
const char* ZRBrowsWindowController::thumbnailSizeKeyOfTopDataSource() const {
    // The plain pointer stays valid after the temporary is gone, since the stack still holds the
    // source. A source of another kind gives null, and its size is neither stored nor restored.
    auto* top = currentThumbnailDataSource().get();
    if (dynamic_cast<TevKV3ThumbnailDataSourceDirectory*>(top) || dynamic_cast<TevKV3ThumbnailDataSourceDBFileRecord*>(top))
        return "zrUDBrowsThumbSize20Key";
    if (dynamic_cast<TevKV3ThumbnailDataSourceAlbumDBRecord*>(top)) return "zrUDBrowsThumbSizeAlbum";
    if (dynamic_cast<TevKV3ThumbnailDataSourceIndividual*>(top)) return "zrUDBrowsThumbSizeIndividual";
    return nullptr;
}

void ZRBrowsWindowController::saveThumbnailSizeIfNeeded() {
    if (functionHost_->info().pluginType != ZRPluginTypeBrowse || browsMode_ != 1) return;
    const char* key = thumbnailSizeKeyOfTopDataSource();
    const long v = long(thumbnailSizeSlider_->doubleValue());
    // Values outside 60 to 640 are not stored: 50 leaves the former entry in place.
    if (key && v >= 60 && v <= 640) defaults_->setInteger_forKey(v, key);
}

void ZRBrowsWindowController::restoreThumbnailSizeIfNeeded() {
    if (functionHost_->info().pluginType != ZRPluginTypeBrowse || browsMode_ != 1) return;
    const char* key = thumbnailSizeKeyOfTopDataSource();
    if (!key) return;
    // The range is set before the value, because a slider still on a narrower range could cut the
    // value off. The texts are compared, not the addresses of the literals.
    if (std::string(key) == "zrUDBrowsThumbSize20Key") {
        thumbnailSizeSlider_->setMinValue(60);
        thumbnailSizeSlider_->setMaxValue(640);
    }
    pf::Value stored = defaults_->objectForKey(key);
    // With nothing stored for this kind of source the slider stays where the last level left it.
    if (!stored.isNumber()) return;
    // A stored 1000 becomes 640 and a stored 10 becomes 60.
    thumbnailSizeSlider_->setDoubleValue(double(std::clamp<long>(long(stored.integerValue()), 60, 640)));
    doThumbSizeChange(thumbnailSizeSlider_.get());
}

// A folder becomes the page: its pictures are the root of the stack.
void ZRBrowsWindowController::showFolder(const std::string& path) {
    if (path.empty()) return;
    // Another folder opens at its top, not where the last one was scrolled to.
    if (path != lastSelectedPath_ || thumbsDataSourceArray_.empty() ||
        thumbsDataSourceArray_.back()->directoryPath() != path) {
        docViewStateStack_->clear();
        if (auto dv = documentView()) dv->scrollPoint(pf::Point());
    }
    // Set after the comparison above, which needs the path of the folder shown before.
    lastSelectedPath_ = path;
    // The sources go first so that the folder becomes the root; otherwise the push would treat it
    // as a deeper level and give it a bar.
    popAllThumbnailDataSource();
    auto ds = std::make_shared<TevKV3ThumbnailDataSourceDirectory>(path);
    // Subfolders and watching are set before the push, because the push already starts loading.
    ds->setIsIncludeSubFolder(includeSubFolder_);
    ds->setDirectoryWatching(TevDirectoryWatcher::sharedDirectoryWatcher());
    pushThumbnailDataSource(ds);
    showThumbnailView();
    window_->setTitle("TEVARNE Lumio 3 - " + path);
    if (addressField_) addressField_->setStringValue(path);
    updateStatusBar();
}

void ZRBrowsWindowController::reloadFirstThumbnailView(bool skipEmptyItem, bool performSync) {
    // Reloading the first view is enough: preparing its source brings the other sections in line
    // through thumbnailViewDidPrepareDataSource.
    if (auto first = firstThumbnailView(); first && first->dataSource())
        first->reloadDataWithPrepareDataSource_skipEmptyItem_performSync(true, skipEmptyItem, performSync);
}

void ZRBrowsWindowController::stopThumbnailViews() {
    // The views and the stack of sources stay; the views just stop loading and let go of their
    // source.
    for (const auto& v : thumbsViewArray_) {
        v->stopBackgroundProcessing();
        v->setDataSource(nullptr);
    }
}

std::pair<std::size_t, std::size_t> ZRBrowsWindowController::thumbnailCounts() const {
    // Summed over the section views, so the numbers are for the whole page and not for the active
    // section.
    std::size_t all = 0, selected = 0;
    for (const auto& v : thumbsViewArray_) {
        all += v->numberOfThumbnails();
        selected += v->selectedThumbnailsSetIgnoreFilter(false).size();
    }
    return {all, selected};
}

std::optional<bool> ZRBrowsWindowController::captionStateOfFirstView(ZRBrowseCommandTag tag) const {
    auto first = firstThumbnailView();
    // No answer while the thumbnails are not in the document, which is different from a caption
    // that is switched off.
    if (!first || !first->superview()) return std::nullopt;
    if (tag == 240) return first->getNeedDisplayName();
    if (tag == 241) return first->getNeedDisplayDate();
    return first->getNeedDisplayFormat();
}

void ZRBrowsWindowController::applyCaptionToViews(ZRBrowseCommandTag tag, bool on) {
    for (const auto& v : thumbsViewArray_) {
        // Tags other than 240 and 241 mean the format, as in captionStateOfFirstView; the two must
        // be changed together.
        if (tag == 240) v->setNeedDisplayName(on);
        else if (tag == 241) v->setNeedDisplayDate(on);
        else v->setNeedDisplayFormat(on);
        // A caption adds or takes a line in the cells, so the row heights are worked out anew
        // before the frame that depends on them.
        v->updateLineHeightOfRange(0, v->numberOfRows());
        v->adjustViewFrame(true);
        v->setNeedsDisplay();
    }
}

// Thumbnails without a file path are left out, since the selection is found again by path.
pf::Array ZRBrowsWindowController::selectedPathsForState() const {
    pf::Array paths;
    for (const auto& v : thumbsViewArray_)
        for (const auto& t : v->selectedThumbnailsSetIgnoreFilter(true))
            if (!t->fullPath().empty()) paths.push_back(pf::Value(t->fullPath()));
    return paths;
}

// Sorts thumbnail events: groups are replaced by their first member, thumbnails without a path
// open as albums or persons, and the rest goes to the plug-in or to openFileOfThumbnailEvent.
void ZRBrowsWindowController::thumbEvent(const pf::Notification& n) {
    const std::string& name = n.name();
    auto* view = n.objectAs<TevKV3ThumbnailView>();
    // The selection boxes have views of their own that are not in thumbsViewArray_, so their event
    // skips the check that the sender is one of the window's views.
    const bool fromBox = name == "zrSelectionBoxDoubleclickedThumbnailNotification";
    if (!fromBox) {
        bool ours = view && std::any_of(thumbsViewArray_.begin(), thumbsViewArray_.end(),
                                        [&](const auto& v) { return v.get() == view; });
        if (!ours) return;
    }
    const auto& info = n.userInfo();
    // A missing key and a value that is not a string both read as an empty text.
    auto str = [&](const char* key) {
        auto it = info.find(key);
        return it != info.end() && it->second.isString() ? it->second.stringValue() : std::string();
    };
    std::string path = str("thumbFullpath");
    auto itThumb = info.find("thumbObject");
    auto thumb = itThumb == info.end() ? nullptr : itThumb->second.objectAs<TevKV3Thumbnail>();
    const bool doubleClick = name == "DoubleclickedThumbnailNotification";
    // A group opens and the event goes on with its first member.
    if (doubleClick && thumb && view && thumb->kind() == 10) {
        view->openGroup_applyToStorage_commit(thumb, true, true);
        if (!thumb->memberThumbnails().empty()) {
            // The path is replaced too, so the steps below work on the member's file and not on
            // the group.
            auto first = thumb->memberThumbnails().front();
            path = first->fullPath();
            view->selectThumbnail_expandSelection_postNotification(first, false, false);
        }
    }
    // Must come after the group step, which can fill in a path. An empty path here means there is
    // no file to open, so the thumbnail is tried as album or person.
    if ((doubleClick || name == "EnterKeyDownInExtThumbnailNotification") && path.empty()) {
        if (view) doubleClickThumbnailInView(*view);
        return;
    }
    // Placed after the branch above, so a page that forbids opening files still lets albums and
    // persons open.
    if (!TevBrowseExtensionAnswer::allowOpenEdit(browseExtension_.get())) return;
    if (name == "ClickedThumbnailNotification") {
        // The browse function's own thumbnails reach no function.
        if (functionHost_->info().pluginType == ZRPluginTypeBrowse && browsMode_ == 1) return;
        if (!functionHost_->plugin()) return;
        ZRPathArray paths, originals;
        if (!path.empty()) paths.push_back(path);
        // The originals stay empty when the event carries none, so the two arrays can differ in
        // length.
        if (info.count("thumbOrgFullpath")) originals.push_back(str("thumbOrgFullpath"));
        functionHost_->plugin()->setObjectPaths_originalPaths_sender(paths, originals, this);
        functionHost_->plugin()->setObjectPath_sender(paths, this);
        return;
    }
    const std::int32_t type = functionHost_->info().pluginType;
    // The light box keeps the double-clicks of its own selection boxes.
    if (type == ZRPluginTypeLightBox && fromBox) return;
    if (type == ZRPluginTypeBrowse) {
        openFileOfThumbnailEvent(path, n, view);
        return;
    }
    // Plug-ins that do not answer the action are left alone; a null plug-in makes the cast null
    // and ends here too.
    if (auto* responder = dynamic_cast<pf::Responder*>(functionHost_->plugin().get());
        responder && responder->respondsToAction("doThumbAdd:"))
        responder->performAction("doThumbAdd:", this);
}

// The checks go from special to general: folders, files for other applications, films that cannot
// be shown, sounds, and at last the image view. A file that fits an earlier check does not reach a
// later one.
void ZRBrowsWindowController::openFileOfThumbnailEvent(const std::string& path, const pf::Notification& n,
                                                       TevKV3ThumbnailView* view) {
    auto& fm = pf::FileManager::defaultManager();
    const std::int32_t type = ZRUtilsGetFileType(path);
    std::string ext = pf::path::extension(path);
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // bytes of non-ASCII names can be.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    if (fm.isDirectoryAtPath(path)) {
        auto* tree = bwcFolderView();
        // Selecting in the tree is preferred, as its click opens the folder as well. If the tree
        // is missing or cannot show the path, the folder is opened directly.
        if (tree && tree->expandNodeRecursive(path) && tree->select(path)) tree->singleClick(tree);
        else zrActionFolderViewClicked(path);
        return;
    }
    // Clearing the lowest bit lets one comparison cover types 24 and 25.
    if ((type & ~1) == 24 || ext == "MPV" || ext == "M2V" || ext == "MPV2" || ext == "MP2") {
        openFileWithDefaultApplication(path);
        return;
    }
    // An empty text means that nothing is missing. This comes before the track checks, so the user
    // gets the message first.
    if (const std::string missing = zrbrows::missingMovieSupportText(path); !missing.empty()) {
        showMessageAlertText(missing);
        return;
    }
    // An MP4 without a video track has no picture to show here, so the default application takes
    // it; MOV files are treated alike below.
    if (type == kZRFileTypeMP4 && !isHaveVideoTrack(path)) {
        openFileWithDefaultApplication(path);
        return;
    }
    if (type == kZRFileTypeMOV && !isHaveVideoTrack(path)) {
        openFileWithDefaultApplication(path);
        return;
    }
    if (ZRUtilsGetFileKind(path) == kZRFileKindSound) {
        if (!doSoundPlay(path)) showNoApplicationAlert(path);
        return;
    }
    isFileOpen_ = false;
    if (type == 7) return;
    if (browsMode_ == 2) return;
    if (n.name() == "zrSelectionBoxDoubleclickedThumbnailNotification") {
        if (!view) return;
        // The box becomes the page shown, and the image view opens on its file.
        long kind = 0;
        // Kind 2 is box A and kind 3 is box B; another view keeps 0.
        if (selectionBoxController_) {
            if (view == selectionBoxController_->getSelectionBoxThumbnailViewA().get()) kind = 2;
            else if (view == selectionBoxController_->getSelectionBoxThumbnailViewB().get()) kind = 3;
        }
        if (auto* vf = sourceListArea_ ? sourceListArea_->virtualFolderView().get() : nullptr) {
            vf->selectVirtualFolder(kind);
            vf->singleClick(this);
        }
        // This call reduces the selection to one thumbnail, so the selection read after it gives
        // the original path of that same thumbnail.
        std::string first = view->getFirstSelectedThumbFullPathAndUnselectOther();
        auto selected = view->selectedThumbnailsSetIgnoreFilter(false);
        std::string original = selected.empty() ? std::string() : selected.front()->fullPath();
        // If the box has no selection, the path of the event is used.
        if (first.empty()) first = path;
        doBrowsChangeModeWithSelectedPath_originalPath(&first, &original);
        return;
    }
    auto flags = n.userInfo().find("thumbEvent");
    // A double-click with Shift starts the slide show instead of the image view; an event without
    // flags counts as one without Shift.
    if (flags != n.userInfo().end() && (std::uint64_t(flags->second.integerValue()) & pf::ShiftKeyMask)) {
        doSlideshow(nullptr);
        return;
    }
    // The image view opens on the view's selection (the double-clicked file is in it).
    doBrowsChangeModeWithSelectedPath_originalPath(nullptr, nullptr);
}
