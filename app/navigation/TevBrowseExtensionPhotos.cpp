/*
 * Lists the whole catalogue in shooting-date order, or the files of a date range, in the browse
 * window. Each list comes from a fresh catalogue query whose records go into a data source set up
 * by makeDataSource and passed to installDataSource. firstDate_ and secondDate_ hold the range in
 * force, and refresh and pluginThumbnailDataSource read them to rebuild the same list. show clears
 * the range before it restores the saved one; hide saves it before the time line goes.
 * Notifications arrive for the whole life of the object but are acted on only while it is the
 * window's current view.
 */
#include "app/navigation/TevBrowseExtensionPhotos.h"

#include "app/navigation/TevTimeLineViewController.h"

#include "platform/KeyedArchive.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Button.h"
#include "sdk/catalogue/ITevDB4FileDBMgr.h"
#include "sdk/catalogue/ITevDB4QueryMgr.h"
#include "sdk/catalogue/TevDBChangesNotifyQueue.h"
#include "sdk/catalogue/TevKV3Date.h"
#include "sdk/thumbnails/TevControlAreaDispInfo.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSourceDBFileRecord.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"
#include "sdk/thumbnails/TevKV3ThumbnailViewOption.h"
#include "sdk/thumbnails/TevKV3TimeLineView.h"
#include "sdk/ui/TevSwitchGroup.h"

namespace {

// Shown by shooting date, newest last.
constexpr int kShootingDateOrder = 1002;
// A second call while one replaces the data-source stack returns at once.
bool gShowingThumbnailsWithDate = false;

// Gives nil when archiving fails, so saveLastSelectedFiles can check both ends before it writes
// either. The keys must match those unarchiveComponents looks up.
pf::Value archiveComponents(const TevKV3DateComponents& c) {
    pf::Dictionary d{{"year", pf::Value(c.year)}, {"month", pf::Value(c.month)}, {"day", pf::Value(c.day)}};
    auto data = pf::KeyedArchiver::archivedDataWithRootObject(pf::Value(d));
    return data.ok() ? pf::Value(data.value()) : pf::Value();
}

// Empty data, a failed unarchiving, a root that is not a dictionary, a missing or non-integer
// field and a month outside 1 to 12 all give none; restoreLastSelectedRange then leaves the time
// line's range alone.
std::optional<TevKV3DateComponents> unarchiveComponents(const pf::Data& data) {
    if (data.empty()) return std::nullopt;
    auto root = pf::KeyedUnarchiver::unarchivedObjectOfClasses_fromData({}, data);
    if (!root.ok() || !root.value().isDictionary()) return std::nullopt;
    const auto& d = root.value().dictionaryValue();
    auto field = [&](const char* k) -> std::optional<int> {
        auto it = d.find(k);
        if (it == d.end() || !it->second.isInteger()) return std::nullopt;
        return int(it->second.integerValue());
    };
    auto y = field("year"), m = field("month"), day = field("day");
    if (!y || !m || !day || *m < 1 || *m > 12) return std::nullopt;
    TevKV3DateComponents c;
    c.year = *y, c.month = *m, c.day = *day;
    return c;
}

// The local calendar day of a shooting date (0 for none).
long localDayOf(std::uint64_t value) {
    if (value == 0) return 0;
    // Packs the day into one number for comparing: 5 March 2024 becomes 2024 * 10000 + 3 * 100 + 5
    // = 20240305. A value without components gives 0, the same as no date.
    auto c = TevKV3Date::dateComponentsWithUllValue(value);
    return c ? long(c->year) * 10000 + c->month * 100 + c->day : 0;
}

} // namespace

TevBrowseExtensionPhotos::TevBrowseExtensionPhotos(std::weak_ptr<TevBrowseViewHost> host) : TevLibraryBrowseView(std::move(host)) {
    auto& center = pf::NotificationCenter::defaultCenter();
    importedToken_ = center.addObserverForName_object_usingBlock("kTevImportedItemsNotification", nullptr,
                                                                 [this](const pf::Notification& n) { importedItemsNotification(n); });
    addedToken_ = center.addObserverForName_object_usingBlock(TevDBChangesNotifyQueue::kAddedFilesNotification, nullptr,
                                                              [this](const pf::Notification& n) { addedFilesToDBNotification(n); });
}

// Both observer blocks hold a bare this, so they must be removed before the object goes; a later
// notification would otherwise call into a destroyed object.
TevBrowseExtensionPhotos::~TevBrowseExtensionPhotos() {
    auto& center = pf::NotificationCenter::defaultCenter();
    center.removeObserver(importedToken_);
    center.removeObserver(addedToken_);
}

// The observers stay registered after hide, so the notification handlers ask this first: a hidden
// view must not refresh the window for the one that took its place.
bool TevBrowseExtensionPhotos::isCurrent() const {
    auto h = host();
    return h && h->browseExtension().get() == this;
}

std::shared_ptr<TevKV3ThumbnailDataSourceDBFileRecord> TevBrowseExtensionPhotos::makeDataSource() const {
    auto source = std::make_shared<TevKV3ThumbnailDataSourceDBFileRecord>();
    source->setCustomSortArray(std::nullopt);
    source->setSortType(kShootingDateOrder);
    auto info = TevControlAreaDispInfo::dispInfo();
    info->setVisibleFavoriteButton(true);
    info->setVisibleSortPopUp(false);
    source->setControlAreaDispInfo(info);
    // The order is fixed whatever the window's sort pop-up says.
    auto option = source->thumbViewOption();
    // Adds to the bits already set, so whatever else the option marks as valid stays valid.
    option->setValidInfo(option->validInfo() | TevKV3ThumbnailViewOption::kValidSortType |
                         TevKV3ThumbnailViewOption::kValidScrollPopUp);
    option->setFixedSortType(kShootingDateOrder);
    option->setVisibleScrollPopUp(true);
    return source;
}

// The date beside the scroller shows while thumbnails are browsed, not under a picture shown alone.
bool TevBrowseExtensionPhotos::browsingThumbnails() const {
    auto h = host();
    return h && h->getCurrentPluginType() == 3 && h->getBrowsMode() == 1;
}

// The pop-up flag sits in the data source and was set when that was built, so it is worked out
// again here for the present plugin type and browse mode.
void TevBrowseExtensionPhotos::pluginWillStart() {
    auto h = host();
    if (!h || h->thumbsDataSourceArray().empty()) return;
    if (auto option = h->thumbsDataSourceArray().back()->thumbViewOption()) option->setVisibleScrollPopUp(browsingThumbnails());
}

std::shared_ptr<TevKV3ThumbnailDataSourceDBFileRecord> TevBrowseExtensionPhotos::thumbDataSourceAll() const {
    TevDB4Ref<ITevDB4FileDBMgr> files;
    TevDB4Ref<ITevDB4QueryMgr> queries;
    TevDB4Ref<ITevDB4Query> query;
    // The chain stops at the first failure, so the query manager is not used unless it was
    // created. Any failure gives a null source.
    if (TevDB4_CreateInstance(IID_ITevDB4FileDBMgr, files.put()) != kTevDB4_OK ||
        TevDB4_CreateInstance(IID_ITevDB4QueryMgr, queries.put()) != kTevDB4_OK ||
        queries->CreateQueryAllFiles(0, 1, query.put()) != kTevDB4_OK)
        return nullptr;
    CTevGeneralList<ITevDB4FileDBRecord> list;
    if (files->GetFileRecordList(query.get(), 1, 0, &list) != kTevDB4_OK) {
        list.ReleaseAll();
        return nullptr;
    }
    auto source = makeDataSource();
    source->setFileRecordList(&list);
    source->thumbViewOption()->setVisibleScrollPopUp(browsingThumbnails());
    return source;
}

// Expects last to be the start of its day: with 5 March 00:00 the range ends 86399.99 s later, at
// 23:59:59.99. A later time of day would carry the range into 6 March.
std::shared_ptr<TevKV3ThumbnailDataSourceDBFileRecord> TevBrowseExtensionPhotos::thumbDataSourceWithDate_andDate(
    const pf::Date& first, const pf::Date& last) const {
    TevDB4Ref<ITevDB4FileDBMgr> files;
    TevDB4Ref<ITevDB4QueryMgr> queries;
    TevDB4Ref<ITevDB4Query> query;
    // The last day counts whole: the range ends with that day's last second.
    const pf::Date end{last.secondsSinceReferenceDate + 86400 - 0.01};
    if (TevDB4_CreateInstance(IID_ITevDB4FileDBMgr, files.put()) != kTevDB4_OK ||
        TevDB4_CreateInstance(IID_ITevDB4QueryMgr, queries.put()) != kTevDB4_OK ||
        queries->CreateQueryShootingDateRange(1, first, end, query.put()) != kTevDB4_OK)
        return nullptr;
    CTevGeneralList<ITevDB4FileDBRecord> list;
    // Unlike thumbDataSourceAll, a failed read does not return null here: the released list still
    // goes into a data source.
    if (files->GetFileRecordList(query.get(), 1, 0, &list) != kTevDB4_OK) list.ReleaseAll();
    auto source = makeDataSource();
    source->setFileRecordList(&list);
    return source;
}

bool TevBrowseExtensionPhotos::show() {
    auto h = host();
    if (!h) return true;
    // Set before anything else because the restore steps below and the save in hide go by this
    // flag.
    setBrowseReadyOnShow(h->isReady());
    if (browseReadyOnShow()) recordUsage(2, 2);
    restoreLastSelectedFiles();
    h->showTimeLine();
    h->showThumbnailView();
    h->setSortPopUpHidden(true);
    // Has to precede restoreLastSelectedRange, since it clears both dates. The time line must be
    // up by then too, as the range is restored through its controller.
    showAllPhotos();
    if (browseReadyOnShow()) restoreLastSelectedRange();
    if (auto first = h->firstThumbnailView()) h->makeFirstResponder(first.get());
    return true;
}

bool TevBrowseExtensionPhotos::hide() {
    // Comes before hideTimeLine because the button and the range are read from the time line's
    // controller.
    saveLastSelectedFiles();
    if (auto h = host()) {
        if (!h->thumbsDataSourceArray().empty())
            if (auto option = h->thumbsDataSourceArray().back()->thumbViewOption()) option->setVisibleScrollPopUp(false);
        for (const auto& v : h->thumbsViewArray()) {
            v->setVisibleScrollPopUp(false);
            v->scrollPopUpWindowController().hideWindow(false);
        }
        h->setSortPopUpHidden(false);
        h->hideTimeLine();
    }
    return true;
}

void TevBrowseExtensionPhotos::showAllPhotos() {
    auto source = thumbDataSourceAll();
    firstDate_.reset();
    secondDate_.reset();
    installDataSource(source);
}

// A range needs both dates; with either missing the source covers all photos. The dates are stored
// as given even then, and their readers check for both before using them.
void TevBrowseExtensionPhotos::showThumbnailsWithDate_andDate(const std::optional<pf::Date>& first, const std::optional<pf::Date>& last) {
    // A call made while installDataSource runs is dropped, not queued, and the dates stay as the
    // outer call set them. The flag is shared by all objects of the class.
    if (gShowingThumbnailsWithDate) return;
    gShowingThumbnailsWithDate = true;
    auto source = first && last ? thumbDataSourceWithDate_andDate(*first, *last) : thumbDataSourceAll();
    firstDate_ = first;
    secondDate_ = last;
    installDataSource(source);
    gShowingThumbnailsWithDate = false;
}

void TevBrowseExtensionPhotos::refresh(pf::Object*) {
    // Repeats the query for the range in force, so a refresh does not widen the list back to all
    // photos.
    if (firstDate_ && secondDate_) showThumbnailsWithDate_andDate(firstDate_, secondDate_);
    else showAllPhotos();
}

// Builds a source without installing it or touching the dates. A failed query comes back as a
// filled optional holding a null pointer, not as an empty optional.
std::optional<std::shared_ptr<TevKV3ThumbnailDataSource>> TevBrowseExtensionPhotos::pluginThumbnailDataSource() {
    if (firstDate_ && secondDate_) return std::static_pointer_cast<TevKV3ThumbnailDataSource>(thumbDataSourceWithDate_andDate(*firstDate_, *secondDate_));
    return std::static_pointer_cast<TevKV3ThumbnailDataSource>(thumbDataSourceAll());
}

// Relies on the view being sorted with the newest last. It walks back from the end until the day
// changes: for days 3, 3, 4, 4, 4 it stops at index 1 and returns index 2.
std::shared_ptr<TevKV3Thumbnail> TevBrowseExtensionPhotos::findFirstThumbInLatestDate(TevKV3ThumbnailView& view) {
    const auto thumbs = view.thumbnailsIgnoreFilter(false);
    if (thumbs.empty()) return nullptr;
    auto dateOf = [](const std::shared_ptr<TevKV3Thumbnail>& t) -> std::uint64_t {
        if (!t) return 0;
        std::uint64_t v = t->shootingDateTime();
        // A zero date may just mean the data has not been loaded yet, so it is loaded once and
        // asked again; zero after that counts as undated.
        if (v == 0 && !t->isCompleteLoadData()) {
            t->loadThumbnailData();
            v = t->shootingDateTime();
        }
        return v;
    };
    // Catalogue dates are UTC; the day the user sees is the local one.
    const long newest = localDayOf(dateOf(thumbs.back()));
    // The test decrements i, so the walk starts at the last but one. With a single thumbnail the
    // body does not run and the front one is returned.
    for (std::size_t i = thumbs.size() - 1; i-- > 0;)
        if (localDayOf(dateOf(thumbs[i])) != newest) return thumbs[i + 1];
    return thumbs.front();
}

// Acts on the window's first thumbnail view alone and, once it has jumped or found a selection,
// not again for this object.
void TevBrowseExtensionPhotos::thumbnailViewReloaded(TevKV3ThumbnailView& view) {
    auto h = host();
    if (!h || dontScrollToLatest_ || h->firstThumbnailView().get() != &view) return;
    // The selection of the last visit, given back while the files were laid out, stays.
    if (!view.selectedThumbnailsSetIgnoreFilter(true).empty()) {
        dontScrollToLatest_ = true;
        return;
    }
    auto newest = findFirstThumbInLatestDate(view);
    // An empty view leaves the flag unset, so the next reload tries again.
    if (!newest) return;
    view.selectThumbnail_expandSelection_postNotification(newest, false, true);
    view.scrollToThumbnail(newest);
    dontScrollToLatest_ = true;
}

void TevBrowseExtensionPhotos::restoreLastSelectedFiles() {
    auto h = host();
    if (h && browseReadyOnShow()) h->loadRootDataSourceSelectedThumbsWithKey(kLastSelectedFilesKey);
}

void TevBrowseExtensionPhotos::restoreLastSelectedRange() {
    auto h = host();
    if (!h || !browseReadyOnShow()) return;
    pf::UserDefaults& d = h->userDefaults();
    const long tag = long(d.integerForKey(kTimeLineAutoRangeKey));
    // Zero is what saveLastSelectedFiles writes when no button was on, so there is nothing to
    // bring back.
    if (tag == 0) return;
    TevTimeLineViewController* controller = h->timeLineViewController();
    if (!controller) return;
    if (pf::Button* button = controller->buttonSwitchGroup()->buttonWithTag(tag)) button->sendAction();
    // For the other buttons the action just sent is the whole restore; the stored days are read
    // for this tag alone.
    if (tag != TevTimeLineViewController::kSelectedRangeTag) return;
    auto start = unarchiveComponents(d.dataForKey(kTimeLineRangeStartKey));
    auto last = unarchiveComponents(d.dataForKey(kTimeLineRangeLastKey));
    TevKV3TimeLineView* line = controller->timeLineView();
    if (!start || !last || !line) return;
    line->setActiveRangeStart(start);
    line->setActiveRangeLast(last);
    line->setNeedsDisplay();
}

void TevBrowseExtensionPhotos::saveLastSelectedFiles() {
    auto h = host();
    // A visit that began before the window was ready restored nothing, so it saves nothing either
    // and the earlier values stay.
    if (!h || !browseReadyOnShow()) return;
    h->saveRootDataSourceSelectedThumbsWithKey(kLastSelectedFilesKey);
    TevTimeLineViewController* controller = h->timeLineViewController();
    if (!controller) return;
    pf::UserDefaults& d = h->userDefaults();
    pf::Button* on = controller->buttonSwitchGroup()->onStateButton();
    d.setInteger_forKey(on ? on->tag() : 0, kTimeLineAutoRangeKey);
    TevKV3TimeLineView* line = controller->timeLineView();
    // Both keys are cleared first and then written together or not at all, so an old start cannot
    // be paired with a new end.
    d.removeObjectForKey(kTimeLineRangeStartKey);
    d.removeObjectForKey(kTimeLineRangeLastKey);
    if (line && line->activeRangeStart() && line->activeRangeLast()) {
        pf::Value start = archiveComponents(*line->activeRangeStart()), last = archiveComponents(*line->activeRangeLast());
        if (!start.isNil() && !last.isNil()) {
            d.setObject_forKey(start, kTimeLineRangeStartKey);
            d.setObject_forKey(last, kTimeLineRangeLastKey);
        }
    }
}

void TevBrowseExtensionPhotos::importedItemsNotification(const pf::Notification&) {
    auto h = host();
    if (!h || !isCurrent()) return;
    auto sources = h->thumbsDataSourceArray();
    // Leaves the window alone unless its last data source is one of catalogue file records.
    if (sources.empty() || !std::dynamic_pointer_cast<TevKV3ThumbnailDataSourceDBFileRecord>(sources.back())) return;
    // In browse mode 2 the current function is reloaded; in the other cases the window does its
    // general refresh.
    if (h->getCurrentPluginType() == 3 && h->getBrowsMode() == 2) h->reloadCurrentPlugin();
    else h->doRefresh();
}

void TevBrowseExtensionPhotos::addedFilesToDBNotification(const pf::Notification&) {
    auto h = host();
    if (!h || !isCurrent()) return;
    // Refreshes the thumbnails but neither the property view nor the tree, skipping empty items
    // and performing it synchronously.
    h->doRefreshThumbnailView_propertyView_treeView_withSender_skipEmptyItem_performSync(true, false, false, nullptr, true, true);
}
