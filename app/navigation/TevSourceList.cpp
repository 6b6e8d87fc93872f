/*
 * Turns a selection in the source list into the browse view shown in the window and remembers
 * which items were shown. The selection callbacks choose a show method by the item's tag; these
 * lead to showBrowseExtensionOfClass, which builds the view from the static registry of makers,
 * sets it up, hands it to the window and records the tag. The history then decides what is
 * selected when a row is removed or the tab changes, and its newest tag is stored for
 * restoreSourceList. The window is a raw pointer and may be null, in which case queries give a
 * neutral answer.
 */
#include "app/navigation/TevSourceList.h"
#include "sdk/devicecom/TevDCCom.h"

#include "app/navigation/TevKV3SourceListTableView.h"

#include "platform/RunLoop.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Event.h"
#include "sdk/catalogue/ZRDBVirtualFolder.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/ui/TevSkinImageComposer.h"

#include <algorithm>
#include <map>

namespace {

// A local static is built at its first use, so makers can be registered at any point of start-up.
// All source lists share the one registry.
std::map<std::string, TevSourceList::ViewMaker>& makers() {
    static std::map<std::string, TevSourceList::ViewMaker> m;
    return m;
}

// Re-entrancy marks of the nested selections of the last import and upload tasks.
bool gShowingLastImport = false;
bool gShowingUploadTask = false;

constexpr std::size_t kHistoryLimit = 20;
constexpr std::size_t kHistoryKept = 5;

// What a row looks like: label is a localization key, icon a skin key. The sort value orders rows
// within their own table, which is why 1 occurs for both tag 1 and the album table's tag 7.
struct RowKind {
    long tag;
    const char* label;
    const char* icon;
    long sort;
};

constexpr RowKind kRows[] = {
    {1, "IDGZ_KL2_LAST_IMPORT_FILES", "TEV_IDI_SOURCE_LIST_LAST_IMPORT", 1},
    {2, "IDGZ_KL3_SOUCE_AREA_IMPORTING", "TEV_IDI_SOURCE_LIST_IMPORTING", 2},
    {3, "IDGZ_KL3_FAVORITE", "TEV_IDI_SOURCE_LIST_FAVORITE", 4},
    {4, "IDGZ_KL2_RESERVED_FILE_FOR_UPLOAD", "TEV_IDI_SOURCE_LIST_TAG_UPLOAD", 3},
    {5, "IDGZ_KL3_SOUCE_AREA_UPLOAD_TASK", "TEV_IDI_SOURCE_LIST_UPLOAD_TASK", 7},
    {7, "IDGZ_KL3_SOUCE_AREA_ALBUM", "TEV_IDI_SOURCE_LIST_ALBUM", 1},
    {8, "IDGZ_KL3_PREV_ALL_PHOTO", "TEV_IDI_SOURCE_LIST_PHOTOS", 2},
    {9, "IDGZ_KL3_SOUCE_AREA_PEOPLE", "TEV_IDI_SOURCE_LIST_PEOPLE", 3},
    {10, "IDGZ_KV2_SELECTION_A", "TEV_IDI_SOURCE_LIST_SELECTION_A", 5},
    {11, "IDGZ_KV2_SELECTION_B", "TEV_IDI_SOURCE_LIST_SELECTION_B", 6},
    {13, "IDGZ_KL3_BATCH_PROCESS_STATUS", "TEV_IDI_SOURCE_LIST_BATCH_TASK", 8},
};

const RowKind* rowKind(long tag) {
    for (const auto& r : kRows)
        if (r.tag == tag) return &r;
    return nullptr;
}


} // namespace

// A second registration under the same name replaces the first.
void TevSourceList::registerBrowseExtensionMaker(const std::string& className, ViewMaker maker) { makers()[className] = std::move(maker); }
void TevSourceList::unregisterBrowseExtensionMaker(const std::string& className) { makers().erase(className); }

// Null for an unknown name or an empty maker; showBrowseExtensionOfClass then leaves the window's
// view as it is.
TevBrowseExtensionRef TevSourceList::makeBrowseExtension(const std::string& className) {
    auto it = makers().find(className);
    return it == makers().end() || !it->second ? nullptr : it->second();
}

// The capture label is fixed text and is not looked up. A tag outside kRows gives an empty string,
// which the add methods refuse as a title.
std::string TevSourceList::localizedLabelForTag(long tag) {
    if (tag == kTevSourceListTagCapture) return "TEVARNE Velmora";
    const RowKind* k = rowKind(tag);
    if (!k) return {};
    auto* loc = ZRLocalize::getLocalizeObject();
    return loc ? loc->getLocalizedString(k->label) : std::string(k->label);
}

TevImageComposerRef TevSourceList::iconForSkinKey(const std::string& key) {
    return TevSkinImageComposer::skinImageComposerWithSkinKey(key, "_OFF_NORMAL");
}

TevSourceList::TevSourceList() = default;

// Reads and writes go through here so that they meet in the same store, whether that is defaults_
// or the standard one.
pf::UserDefaults& TevSourceList::userDefaults() const { return defaults_ ? *defaults_ : pf::UserDefaults::standardUserDefaults(); }

TevSourceList::~TevSourceList() {
    // The notification centre must not be left with a pointer to a destroyed list.
    pf::NotificationCenter::defaultCenter().removeObserver(this);
}

void TevSourceList::setBrowseWindowController(TevSourceListWindow* window) {
    window_ = window;
    registerObservers();
}

// The tag alone decides; title, image and object are not used. Tags of the album table are not
// handled here but in albumItemIsSelectedWithTitle_image_tag_representedObject.
void TevSourceList::recentActionIsSelectedWithTitle_image_tag_representedObject(const std::string&, TevImageComposerRef, long tag, const pf::Value&) {
    switch (tag) {
    case kTevSourceListTagLastImport: return showLastImport();
    case kTevSourceListTagImporting: return showImporting();
    case kTevSourceListTagFavorite: return showFavorite();
    case kTevSourceListTagUploadFlag: return showUploadFlag();
    case kTevSourceListTagUploadTask: return showUploadTask();
    case kTevSourceListTagSelectionA: return showSelectionA();
    case kTevSourceListTagSelectionB: return showSelectionB();
    case kTevSourceListTagExportJob: return showExportJob();
    case kTevSourceListTagCapture: return showCapture();
    default: return;
    }
}

void TevSourceList::albumItemIsSelectedWithTitle_image_tag_representedObject(const std::string&, TevImageComposerRef, long tag, const pf::Value&) {
    switch (tag) {
    case kTevSourceListTagAlbums: return showAlbums();
    case kTevSourceListTagPhotos: return showPhotos();
    case kTevSourceListTagPeople: return showPeoples();
    default: return;
    }
}

void TevSourceList::deviceIsSelectedWithTitle_image_tag_representedObject(const std::string&, TevImageComposerRef, long tag, const pf::Value& object) {
    if (tag != kTevSourceListTagDevice) return;
    // The view being left, kept so that the set-up below can compare its device with the newly
    // selected one.
    TevBrowseExtensionRef current = window_ ? window_->browseExtension() : nullptr;
    showBrowseExtensionOfClass("TevBrowseExtensionDevice", kTevSourceListTagDevice, [&](TevBrowseExtension& view) {
        auto* device = dynamic_cast<TevBrowseExtensionDeviceSource*>(&view);
        if (!device) return;
        auto* old = dynamic_cast<TevBrowseExtensionDeviceSource*>(current.get());
        // If the view being left is not a device view, old is null and the device counts as a
        // different one.
        device->setPrevDeviceIsSame(old && old->isSameDeviceWithSourceListItemObject(object));
        // The object's kind picks the source: a string is a media directory, a device info gives a
        // disk name or a camera according to its handler type. Any other object sets no source.
        if (object.isString()) {
            device->setDcfMediaDirectory(object.stringValue());
        } else if (auto info = object.objectAs<TevDCComDeviceInfo>()) {
            if (info->deviceComHandlerType == TevDCComDeviceInfo::kHandlerTypeMassStorage) {
                device->setBsdDiskName(info->BSDDiskName);
            } else if (info->deviceComHandlerType == TevDCComDeviceInfo::kHandlerTypePTP) {
                auto rows = window_ ? window_->sourceListDeviceDataSource() : nullptr;
                // The shared handler is taken when there is no device data source; a data source
                // that has no handler leaves the camera unset.
                if (auto handler = rows ? rows->ptpHandler() : TevDCComPTPHandler::sharedHandler())
                    device->setPtpDevice(handler->ptpDeviceWithCameraNo(info->cameraNo));
            }
        }
    });
}

// Builds, sets up and shows a view, in that order: the view knows its window before setUp runs,
// and has its box type or device before the window shows it. With no maker for the class the
// window keeps its view, but a nonzero tag is still recorded.
void TevSourceList::showBrowseExtensionOfClass(const std::string& className, long tag, const std::function<void(TevBrowseExtension&)>& setUp) {
    if (!window_) return;
    TevBrowseExtensionRef view = makeBrowseExtension(className);
    if (view) {
        view->setBrowse(window_->browseWindowController());
        if (setUp) setUp(*view);
        window_->setBrowseExtension(view);
        window_->showBrowseExtension();
        view.reset();
        // The folder's thumbnails have gone; a row that shows nothing leaves them.
        window_->setLastSelectedPath({});
    }
    // Tag 0 stands for a view without a row of its own, as showGuide passes it, and leaves the
    // history alone.
    if (tag != 0) setLastVisibleTag(tag);
}

void TevSourceList::showLastImport() {
    // Until the guide has been displayed it takes the place of the view, except on tab 1. The tag
    // is recorded by hand because showGuide records none.
    if (!userDefaults().boolForKey(kGuideDisplayedKey) && selectedTab() != 1) {
        showGuide();
        setLastVisibleTag(kTevSourceListTagLastImport);
        return;
    }
    // Selecting the row leads back into this method through the selection callback. The mark sends
    // that inner call straight to the display below, and the outer call then returns, so the view
    // is not built twice. If the row is missing, the selection does not take and the outer call
    // shows the view itself.
    if (!gShowingLastImport && selectedItemTag() != kTevSourceListTagLastImport) {
        gShowingLastImport = true;
        setSelectedItemTag(kTevSourceListTagLastImport);
        gShowingLastImport = false;
        // The selection showed the row already unless it is not there.
        if (selectedItemTag() == kTevSourceListTagLastImport) return;
    }
    showBrowseExtensionOfClass("TevBrowseExtensionLastImport", kTevSourceListTagLastImport);
}

// The visit is recorded under the last import's tag, which restoredTagForStoredTag accepts; the
// importing tag would not be restored.
void TevSourceList::showImporting() { showBrowseExtensionOfClass("TevBrowseExtensionImporting", kTevSourceListTagLastImport); }
void TevSourceList::showFavorite() { showBrowseExtensionOfClass("TevBrowseExtensionFavorite", kTevSourceListTagFavorite); }
void TevSourceList::showUploadFlag() { showBrowseExtensionOfClass("TevBrowseExtensionUploadFlag", kTevSourceListTagUploadFlag); }

// Unlike showLastImport, a call made while the row is not selected just selects it and leaves the
// display to the selection callback, which comes back here with the mark set. The row therefore
// has to exist, which showUploadTaskOnceBack waits for.
void TevSourceList::showUploadTask() {
    if (selectedItemTag() == kTevSourceListTagUploadTask || gShowingUploadTask) {
        showBrowseExtensionOfClass("TevBrowseExtensionUploadTask", kTevSourceListTagUploadTask);
        return;
    }
    gShowingUploadTask = true;
    setSelectedItemTag(kTevSourceListTagUploadTask);
    gShowingUploadTask = false;
}

// Checks every 0.1 seconds until the browse function is current and the row is visible. With
// triesLeft 10 that is at most 11 checks, about 1.1 seconds; after the last one showUploadTask is
// called even if the row is still missing.
void TevSourceList::showUploadTaskOnceBack(const std::shared_ptr<TevSourceList>& sourceList, int triesLeft) {
    // Leaving the function ends on a later pass of the run loop, later still on a busy machine.
    std::weak_ptr<TevSourceList> weak = sourceList;
    pf::performAfterDelay(sourceList.get(), 0.1, [weak, triesLeft] {
        auto list = weak.lock();
        if (!list)
            return;
        // The task's row is added when the queue's notice arrives, which may come later too.
        auto* window = list->browseWindowController();
        // A missing window passes the first test but not the second, as isVisibleItemTag is then
        // false, so the tries run out.
        const bool ready = (!window || window->isBrowseFunctionCurrent()) && list->isVisibleItemTag(kTevSourceListTagUploadTask);
        if (!ready && triesLeft > 0)
            return showUploadTaskOnceBack(list, triesLeft - 1);
        // After the browse function's own hand-over, a timer the switch scheduled before this one.
        pf::performAfterDelay(list.get(), 0, [weak] {
            if (auto again = weak.lock())
                again->showUploadTask();
        });
    });
}

// Both selections use the same view class. The box type, 1 for A and 2 for B, tells them apart,
// and sourceListItemTagWithBrowseExtension reads it back to find the row.
void TevSourceList::showSelectionA() {
    showBrowseExtensionOfClass("TevBrowseExtensionSelection", kTevSourceListTagSelectionA, [](TevBrowseExtension& v) {
        if (auto* box = dynamic_cast<TevBrowseExtensionSelectionBox*>(&v)) box->setBoxType(1);
    });
}

void TevSourceList::showSelectionB() {
    showBrowseExtensionOfClass("TevBrowseExtensionSelection", kTevSourceListTagSelectionB, [](TevBrowseExtension& v) {
        if (auto* box = dynamic_cast<TevBrowseExtensionSelectionBox*>(&v)) box->setBoxType(2);
    });
}

void TevSourceList::showExportJob() { showBrowseExtensionOfClass("TevBrowseExtensionExportJob", kTevSourceListTagExportJob); }
void TevSourceList::showCapture() { showBrowseExtensionOfClass("TevBrowseExtensionCapture", kTevSourceListTagCapture); }

void TevSourceList::showAlbums() {
    // The guide comes first whatever the tab, unlike in showLastImport; showPhotos does the same.
    if (!userDefaults().boolForKey(kGuideDisplayedKey)) {
        showGuide();
        setLastVisibleTag(kTevSourceListTagAlbums);
        return;
    }
    showBrowseExtensionOfClass("TevBrowseExtensionAlbums", kTevSourceListTagAlbums);
}

void TevSourceList::showPhotos() {
    if (!userDefaults().boolForKey(kGuideDisplayedKey)) {
        showGuide();
        setLastVisibleTag(kTevSourceListTagPhotos);
        return;
    }
    showBrowseExtensionOfClass("TevBrowseExtensionPhotos", kTevSourceListTagPhotos);
}

void TevSourceList::showPeoples() {
    // This view needs both guide flags; if either is unset the guide is shown instead.
    if (!userDefaults().boolForKey(kGuideDisplayedKey) || !userDefaults().boolForKey(kPeopleGuideDisplayedKey)) {
        showGuide();
        setLastVisibleTag(kTevSourceListTagPeople);
        return;
    }
    // Taken before the switch, while the window still has the guide as its view.
    bool fromGuide = window_ && window_->browseExtension() && window_->browseExtension()->className() == "TevBrowseExtensionGuide";
    showBrowseExtensionOfClass("TevBrowseExtensionPeoples", kTevSourceListTagPeople, [fromGuide](TevBrowseExtension& v) {
        if (fromGuide) v.setFromGuide(true);
    });
}

void TevSourceList::showGuide() { showBrowseExtensionOfClass("TevBrowseExtensionGuide", 0); }

// The reverse of the show methods: finds the row's tag from a view's class name. Views not listed,
// such as the guide or the importing view, give 0.
long TevSourceList::sourceListItemTagWithBrowseExtension(const TevBrowseExtension* view) const {
    if (!view) return 0;
    static const std::pair<const char*, long> byClass[] = {
        {"TevBrowseExtensionLastImport", 1}, {"TevBrowseExtensionFavorite", 3}, {"TevBrowseExtensionUploadFlag", 4},
        {"TevBrowseExtensionUploadTask", 5}, {"TevBrowseExtensionDevice", 6},   {"TevBrowseExtensionAlbums", 7},
        {"TevBrowseExtensionPhotos", 8},     {"TevBrowseExtensionPeoples", 9},
    };
    std::string cls = view->className();
    for (auto& [name, tag] : byClass)
        if (cls == name) return tag;
    if (cls == "TevBrowseExtensionSelection") {
        auto* box = dynamic_cast<const TevBrowseExtensionSelectionBox*>(view);
        // Any box type other than 1 counts as selection B.
        return box && box->boxType() == 1 ? 10 : 11;
    }
    if (cls == "TevBrowseExtensionExportJob") return 13;
    return 0;
}

// Decides which rows may be selected again at start: 1, 7, 8 and 9. A stored 3, the favorites,
// becomes 0.
long TevSourceList::restoredTagForStoredTag(long stored) {
    switch (stored) {
    case 1: return 1;
    case 7:
    case 8:
    case 9: return stored;
    default: return 0;
    }
}

void TevSourceList::restoreSourceList() {
    if (!window_) return;
    long type = long(userDefaults().integerForKey(kManagementTypeKey));
    // Both values are read before the tab is set, because a tab change can show a view, and
    // setLastVisibleTag would then overwrite the stored tag.
    long stored = long(userDefaults().integerForKey(kLastVisibleTagKey));
    window_->clearDocumentViewStateStack();
    setSelectedTab(type);
    long tag = restoredTagForStoredTag(stored);
    // Cleared a second time to drop states that the tab change may have pushed.
    window_->clearDocumentViewStateStack();
    setSelectedItemTag(tag);
}

void TevSourceList::setSelectedItemTag(long tag) {
    if (window_) window_->setSourceListSelectedItemTag(tag);
}

long TevSourceList::selectedItemTag() const { return window_ ? window_->sourceListSelectedItemTag() : kTevSourceListNotFound; }
TevKV3SourceListTableDataSourceItemRef TevSourceList::selectedItem() const { return window_ ? window_->sourceListSelectedItem() : nullptr; }
long TevSourceList::selectedTab() const { return window_ ? window_->sourceListSelectedTab() : 0; }

void TevSourceList::setSelectedTab(long tab) {
    // Other values are ignored, so a stored type of 0 leaves the tab as it is.
    if (tab != 1 && tab != 2) return;
    if (window_) window_->setSourceListSelectedTab(tab);
}

std::string TevSourceList::selectedTabIdentifier() const { return window_ ? window_->sourceListSelectedTabIdentifier() : std::string(); }

std::string TevSourceList::selectedDirectory() const {
    // A selected directory exists on tab 1 alone; the other tab gives an empty path.
    if (!window_ || selectedTab() != 1) return {};
    return window_->sourceListSelectedDirectory();
}

void TevSourceList::selectDirectory(const std::string& path) {
    if (window_ && selectedTab() == 1) window_->selectSourceListDirectory(path);
}

long TevSourceList::deviceCount() const {
    auto ds = window_ ? window_->sourceListDeviceDataSource() : nullptr;
    return ds ? ds->count() : 0;
}

void TevSourceList::addRecentActionWithTitle_image_tag_representedObject_commit_sortOrderIndex(const std::string& title, TevImageComposerRef image, long tag,
                                                                                               const pf::Value& object, bool commit, long sort) {
    if (title.empty() || !window_) return;
    window_->addSourceListRecentActionWithTitle_image_tag_representedObject_commit_sortOrderIndex(title, std::move(image), tag, object, commit, sort);
}

void TevSourceList::addAlbumItemWithTitle_image_tag_representedObject_commit_sortOrderIndex(const std::string& title, TevImageComposerRef image, long tag,
                                                                                            const pf::Value& object, bool commit, long sort) {
    if (title.empty() || !window_) return;
    window_->addSourceListAlbumItemWithTitle_image_tag_representedObject_commit_sortOrderIndex(title, std::move(image), tag, object, commit, sort);
}

// Removes a row and keeps the selection sensible. If the row was selected, the newest other item
// in the history takes over; if another row of this table was selected, it is selected again by
// tag, since its index may shift. A selection in a different table is not touched. The tag to
// select is worked out before the removal, while the old selection can still be read.
void TevSourceList::removeRecentActionWithTag(long tag) {
    if (!window_) return;
    long next = kTevSourceListNotFound;
    bool hasNext = false;
    if (selectedItemTag() == tag) {
        next = lastVisibleTagWithSkipItemTag(tag);
        hasNext = true;
    } else if (auto table = window_->sourceListRecentActionTable(); table && table->selectedRow() >= 0) {
        next = selectedItemTag();
        hasNext = true;
    }
    window_->removeSourceListRecentActionWithTag(tag);
    if (hasNext) setSelectedItemTag(next);
}

void TevSourceList::reloadRecentActions() {
    if (auto t = window_ ? window_->sourceListRecentActionTable() : nullptr) t->reloadData();
}

void TevSourceList::unselectAll() {
    if (!window_) return;
    // Emptying the selection has to be permitted first, since the tables forbid it once something
    // is selected in them.
    for (auto t : {window_->sourceListRecentActionTable(), window_->sourceListDeviceTable(), window_->sourceListAlbumTable()}) {
        if (!t) continue;
        t->setAllowsEmptySelection(true);
        t->deselectAll();
    }
}

void TevSourceList::addCaptureItem() {
    auto ds = window_ ? window_->sourceListRecentActionDataSource() : nullptr;
    if (ds && ds->indexOfItemWithTag(kTevSourceListTagCapture) != kTevSourceListNotFound) return;
    addRecentActionWithTitle_image_tag_representedObject_commit_sortOrderIndex("TEVARNE Velmora", iconForSkinKey("TEV_IDI_SOURCE_LIST_TEVARNE_VELMORA"),
                                                                               kTevSourceListTagCapture, pf::Value(), true, 9);
}

bool TevSourceList::isVisibleItemTag(long tag) const { return window_ && window_->isSourceListVisibleItemTag(tag); }

// Puts the tag at the front of the history unless it is there already. Earlier visits stay, so 3,
// 7, 3 is a valid history. The stored tag is written in either case.
void TevSourceList::setLastVisibleTag(long tag) {
    if (history_.empty() || history_.front() != tag) {
        history_.insert(history_.begin(), tag);
        // The 21st entry cuts the history to the 5 newest, so the next cut comes after 16 more
        // insertions if nothing is removed meanwhile.
        if (history_.size() > kHistoryLimit) history_.resize(kHistoryKept);
    }
    userDefaults().setInteger_forKey(tag, kLastVisibleTagKey);
}

// Gives the newest tag, or 0 for an empty history. Device entries at the front are removed for
// good while no device row is visible.
long TevSourceList::lastVisibleTag() {
    while (!history_.empty()) {
        long newest = history_.front();
        if (newest == kTevSourceListTagDevice && !isVisibleItemTag(kTevSourceListTagDevice)) {
            history_.erase(history_.begin());
            continue;
        }
        return newest;
    }
    return 0;
}

// Like lastVisibleTag, but also drops skip from the front and tests the device count instead of
// the row. Deeper entries stay: with 4, 3, 4 and skip 4 the first 4 is removed and 3 is returned.
long TevSourceList::lastVisibleTagWithSkipItemTag(long skip) {
    while (!history_.empty()) {
        long newest = history_.front();
        if (newest == skip || (newest == kTevSourceListTagDevice && deviceCount() == 0)) {
            history_.erase(history_.begin());
            continue;
        }
        return newest;
    }
    return 0;
}

void TevSourceList::changedSelectedTab() {
    if (!window_) return;
    // Read before anything is selected below, because showing a view puts a new tag at the front.
    long last = lastVisibleTag();
    long tab = selectedTab();
    // The last item is reused just when it has a visible row under the new tab.
    auto usable = [&](long t) { return t != 0 && t != kTevSourceListNotFound && isVisibleItemTag(t); };
    if (tab == 2) {
        window_->setVisibleIndividualProperty(true);
        window_->setSNSUploadFlagVisibility(0);
        // The upload flag row belongs to tab 2. It is added before the last tag is tested, so that
        // a last tag of 4 finds its row.
        auto ds = window_->sourceListRecentActionDataSource();
        if (!ds || ds->indexOfItemWithTag(kTevSourceListTagUploadFlag) == kTevSourceListNotFound)
            addRecentActionWithTitle_image_tag_representedObject_commit_sortOrderIndex(localizedLabelForTag(4), iconForSkinKey("TEV_IDI_SOURCE_LIST_TAG_UPLOAD"),
                                                                                       kTevSourceListTagUploadFlag, pf::Value(), true, 3);
        setSelectedItemTag(usable(last) ? last : kTevSourceListTagAlbums);
    } else if (tab == 1) {
        window_->setVisibleIndividualProperty(false);
        // Removed directly through the window, because removeRecentActionWithTag would also choose
        // a new selection, which the lines below do for this tab.
        window_->removeSourceListRecentActionWithTag(kTevSourceListTagUploadFlag);
        // With no row to go back to, the window shows the thumbnails of the selected directory.
        if (usable(last))
            setSelectedItemTag(last);
        else
            window_->doChangeToThumbBrowsMode(selectedDirectory());
    }
}

// Adds or removes the row of a selection box after its content has changed. The notice's "which"
// is 1 for A and 2 for B; a notice without it or with another value is ignored.
void TevSourceList::selectionBoxChanged(const pf::Notification& n, bool added) {
    auto it = n.userInfo().find("which");
    if (it == n.userInfo().end()) return;
    long which = long(it->second.integerValue());
    if (which != 1 && which != 2) return;
    long tag = which == 1 ? kTevSourceListTagSelectionA : kTevSourceListTagSelectionB;
    auto ds = window_ ? window_->sourceListRecentActionDataSource() : nullptr;
    if (added) {
        // The row stands for the whole box, so further additions leave the existing one in place.
        if (ds && ds->indexOfItemWithTag(tag) != kTevSourceListNotFound) return;
        // The result is used untested, so both selection tags must keep their entries in kRows.
        const RowKind* k = rowKind(tag);
        addRecentActionWithTitle_image_tag_representedObject_commit_sortOrderIndex(localizedLabelForTag(tag), iconForSkinKey(k->icon), tag, pf::Value(), true, k->sort);
        return;
    }
    auto folder = which == 1 ? ZRDBVirtualFolder::selectionA() : ZRDBVirtualFolder::selectionB();
    // Taking out one of several files keeps the row; it goes when the box is empty, and
    // removeRecentActionWithTag moves the selection on if the row was selected.
    if (folder && isVisibleItemTag(tag) && folder->isEmpty()) removeRecentActionWithTag(tag);
}
