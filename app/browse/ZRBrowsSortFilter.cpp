// The browse window's sort pop-up, sort menu items, custom-order switch and
// upload-flag filter.
#include "app/browse/ZRBrowsSortFilter.h"

#include "app/browse/ZRBrowsWindowController.h"
#include "app/browse/ZRBrowsWindowControllerPrivate.h"
#include "app/browse/ZRThumbToolViewFolderView.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/PopUpButton.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSource.h"
#include "sdk/thumbnails/TevKV3ThumbnailTypes.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"
#include "sdk/ui/ZRButton.h"
#include "sdk/ui/ZRSortPopMenuController.h"

#include <algorithm>
#include <cmath>

namespace {

// Sort-menu key items and the pop-up indexes of their ascending and descending kinds.
struct SortKeyRow {
    ZRBrowseCommandTag tag;
    // The descending kind of the same key is the next index, so ascending kinds are even and
    // descending ones odd.
    long ascendingIndex;
};
// The indexes do not rise with the tags: 252 maps to 6 and 253 to 4, so the index has to be looked
// up and cannot be computed from the tag.
const SortKeyRow kSortKeys[] = {{250, 0}, {251, 2}, {252, 6}, {253, 4}};

constexpr char kUseCustomSortKey[] = "zrUDUseThumbnailCustomSort";

bool isOn(const pf::MenuItemRef& item) { return item && item->state() == pf::OnState; }

// "File Name, Ascending" and the like, for kinds 1000 to 1007: the sort pop-up's own titles.
std::string sortKindTitle(long kind) { return ZRSortPopMenuController::titleForSortKind(kind); }

} // namespace

ZRBrowsSortFilter::ZRBrowsSortFilter(pf::UserDefaults& defaults, Host host)
    : defaults_(defaults), host_(std::move(host)), popMenu_(pf::Menu::menuWithTitle("sort")),
      pop_(std::make_shared<pf::PopUpButton>(pf::Rect(0, 0, 190, 24))) {
    pop_->setMenu(popMenu_);
}

ZRBrowsSortFilter::~ZRBrowsSortFilter() = default;

// The sort indexes count the whole list of kinds (1000 + index); the pop-up may offer fewer.
long ZRBrowsSortFilter::selectedSortIndex() const {
    // With kinds starting at 1000, a selected tag of 1006 gives index 6; no selection, or a tag
    // outside the sort kinds, gives -1.
    const long tag = pop_->selectedItem() ? pop_->selectedTag() : -1;
    return tag >= kTevSortNameAscending && tag <= kTevSortCustom ? tag - kTevSortNameAscending : -1;
}

// Moves the selection only; no view is sorted until doThumbSort runs. A negative index, as
// selectedSortIndex gives for no selection, changes nothing.
void ZRBrowsSortFilter::selectSortIndex(long index) {
    if (index >= 0) pop_->selectItemWithTag(kTevSortNameAscending + index);
}

void ZRBrowsSortFilter::readSavedIndexes() {
    indexAtAlbum_ = std::int32_t(defaults_.integerForKey(ZRBrowsDefaultsKey::zrUDBrowsThumbSortKeyAtAlbum));
    indexAtFolder_ = std::int32_t(defaults_.integerForKey(ZRBrowsDefaultsKey::zrUDBrowsThumbSortKeyAtFolder));
    indexAtLibrary_ = std::int32_t(defaults_.integerForKey(ZRBrowsDefaultsKey::zrUDBrowsThumbSortKeyAtLibrary));
}

// doThumbSort and the custom-order methods change the indexes in memory only; they reach the
// defaults when this runs.
void ZRBrowsSortFilter::writeSavedIndexes() const {
    defaults_.setInteger_forKey(indexAtAlbum_, ZRBrowsDefaultsKey::zrUDBrowsThumbSortKeyAtAlbum);
    defaults_.setInteger_forKey(indexAtFolder_, ZRBrowsDefaultsKey::zrUDBrowsThumbSortKeyAtFolder);
    defaults_.setInteger_forKey(indexAtLibrary_, ZRBrowsDefaultsKey::zrUDBrowsThumbSortKeyAtLibrary);
}

// Call readSavedIndexes first, since the folder index is selected here. The menu is set up before
// the selection and installSortControls, as both work on its items.
void ZRBrowsSortFilter::setUp(pf::Responder* target) {
    popMenuController_ = ZRSortPopMenuController::sortPopMenuController(popMenu_);
    popMenuController_->setupSortPop();
    pop_->synchronizeTitleAndSelectedItem();
    selectSortIndex(indexAtFolder_);
    installSortControls(target);
}

// Turns a View menu command into a pop-up index using the check marks in the menu, which
// validateSortCommandItem sets. A key command keeps the checked direction and a direction command
// keeps the checked key; -1 means there is nothing to do.
long ZRBrowsSortFilter::sortPopIndexForMenuCommand(ZRBrowseCommandTag tag, const pf::Menu& menu, long currentIndex) {
    for (const auto& k : kSortKeys)
        if (k.tag == tag) {
            auto ascending = menu.itemWithTag(260);
            if (!ascending) return -1;
            // Tag 251 gives 2 while item 260 is checked and 3 while it is not.
            return k.ascendingIndex + (isOn(ascending) ? 0 : 1);
        }
    if (tag == 254) return 8;
    if (tag == 260 || tag == 261) {
        for (const auto& k : kSortKeys) {
            auto item = menu.itemWithTag(k.tag);
            if (!item) return -1;
            // With 252 checked, tag 260 gives 6 and tag 261 gives 7.
            if (isOn(item)) return k.ascendingIndex + (tag == 260 ? 0 : 1);
        }
        // No key is checked, so there is nothing to turn round and the present order stays.
        return currentIndex;
    }
    return -1;
}

// Applies the kind carried by the sender: it brings the pop-up into line, remembers the index for
// the current tab, then sorts the views. The menu commands end here too, passing the pop-up as
// sender.
void ZRBrowsSortFilter::doThumbSort(pf::Object* sender) {
    long kind = 0;
    // The pop-up is tested before the general view case because its kind is the selected item's
    // tag, not the tag of the control itself.
    if (auto* pop = dynamic_cast<pf::PopUpButton*>(sender)) {
        kind = pop->selectedTag();
        // From now on validateSortCommandItem may check the key items; until the pop-up has been
        // the sender they stay unchecked outside the calendar.
        if (pop == pop_.get()) canDrawTitle_ = true;
    } else if (auto* item = dynamic_cast<pf::MenuItem*>(sender)) {
        kind = item->tag();
    } else if (auto* view = dynamic_cast<pf::View*>(sender)) {
        kind = view->tag();
    }
    if (kind >= kTevSortNameAscending && kind <= kTevSortCustom) {
        // A kind chosen outside the pop-up shows in it too.
        if (pop_->selectedTag() != kind) pop_->selectItemWithTag(kind);
    }
    // Read after the pop-up was brought into line, so that the remembered index is that of the new
    // kind and not of the previous one.
    const auto index = std::int32_t(selectedSortIndex());
    if (host_.sourceListTab() == 1) indexAtFolder_ = index;
    else indexAtLibrary_ = index;
    // Kind 1003 is odd and gives 261. The custom kind is left out although 1008 is even: it has no
    // direction, so the last one chosen is kept.
    if (kind >= kTevSortNameAscending && kind < kTevSortCustom) checkedOption_ = (kind % 2 == 0) ? 260 : 261;
    if (kind < kTevSortNameAscending || kind > kTevSortCustom) return;
    const auto& views = host_.thumbnailViews();
    // A listing taken for another order may lack the dates: read them before sorting by date.
    if (kind == kTevSortShootingDateAscending || kind == kTevSortShootingDateDescending ||
        kind == kTevSortUpdateDateAscending || kind == kTevSortUpdateDateDescending) {
        // Set once an item has loaded something. The load call stands before the "||" so that it
        // still runs for the remaining items after the first success.
        bool read = false;
        for (const auto& v : views)
            if (auto ds = v->dataSource(); ds && v->section() == 0)
                for (const auto& t : ds->allItems())
                    if (!t->isCompleteLoadData()) read = t->loadThumbnailData() || read;
        // Rearranging is needed only if new data came in, and is asked of the first view's data
        // source alone.
        if (read)
            if (auto first = host_.firstView(); first && first->dataSource()) first->dataSource()->rearrange();
    }
    for (const auto& v : views) {
        v->setSortKind(int(kind));
        v->setNeedsDisplayInRect(v->visibleRectInView());
    }
}

// Works by moving the pop-up and then sorting as if the user had chosen there. With 250 checked,
// tag 261 selects index 1, which is kind 1001. A sender that is not an item in a menu is ignored,
// because the check marks are read from that menu.
void ZRBrowsSortFilter::doSortMenuCommand(pf::Object* sender, ZRBrowseCommandTag tag) {
    auto* item = dynamic_cast<pf::MenuItem*>(sender);
    if (!item || !item->menu()) return;
    const long index = sortPopIndexForMenuCommand(tag, *item->menu(), selectedSortIndex());
    if (index < 0) return;
    selectSortIndex(index);
    doThumbSort(pop_.get());
}

bool ZRBrowsSortFilter::useThumbnailCustomSort() const { return defaults_.boolForKey(kUseCustomSortKey); }

// Flips the stored switch and lets the views exchange thumbnails accordingly. If the pop-up shows
// the custom order at that moment, the folder and album tabs go back to their saved order; other
// tabs keep the selection.
void ZRBrowsSortFilter::doThumbSortNotUseCustom(pf::Object*) {
    const bool on = !useThumbnailCustomSort();
    defaults_.setBool_forKey(on, kUseCustomSortKey);
    for (const auto& v : host_.thumbnailViews()) v->setCanExchangeThumbnails(on);
    if (pop_->selectedTag() != kTevSortCustom) return;
    const std::string tab = host_.navigationTab();
    std::int32_t* saved = tab == "folder" ? &indexAtFolder_ : tab == "albumn" ? &indexAtAlbum_ : nullptr;
    if (!saved) return;
    // A saved index of 8 is the custom order itself, so falling back to it would change nothing;
    // 0, name ascending, takes its place.
    if (*saved == 8) *saved = 0;
    selectSortIndex(*saved);
    doThumbSort(pop_.get());
}

// Shows the custom order in the pop-up without calling doThumbSort, so neither the views' sort
// kind nor the library and album indexes change.
void ZRBrowsSortFilter::selectCustomOrder(bool atFolder) {
    pop_->selectItemWithTag(kTevSortCustom);
    if (atFolder) indexAtFolder_ = 8;
}

// Gives the tag as it is, without the range check of selectedSortIndex; 0 means nothing is
// selected.
std::int32_t ZRBrowsSortFilter::selectedSortKind() const {
    auto item = pop_->selectedItem();
    return item ? std::int32_t(item->tag()) : 0;
}

// Sets the check mark as well as returning the enabled state. The marks matter beyond display:
// sortPopIndexForMenuCommand reads the current key and direction from them.
bool ZRBrowsSortFilter::validateSortCommandItem(pf::MenuItem& item) {
    const auto tag = ZRBrowseCommandTag(item.tag());
    const long index = selectedSortIndex();
    auto first = host_.firstView();
    const bool inWindow = first && first->window() != nullptr;
    const bool calendar = host_.navigationTab() == "calendar";
    auto set = [&](bool on) { item.setState(on ? pf::OnState : pf::OffState); };
    for (const auto& k : kSortKeys)
        if (k.tag == tag) {
            // The calendar shows a fixed order, shooting date ascending: 251 and 260 are checked
            // and all the key and direction items are disabled.
            if (calendar) {
                set(tag == 251);
                return false;
            }
            set(canDrawTitle_ && (index == k.ascendingIndex || index == k.ascendingIndex + 1));
            return inWindow;
        }
    if (tag == 260 || tag == 261) {
        if (calendar) {
            set(tag == 260);
            return false;
        }
        const bool ascending = tag == 260;
        // Index 5 is odd and matches 261. The lower bound keeps -1, no selection, from passing as
        // descending, and the upper bound keeps out 8, the custom order, which is even.
        const bool indexMatches = index >= 0 && index < 8 && (index % 2 == 0) == ascending;
        if (canDrawTitle_ && (indexMatches || checkedOption_ == tag)) set(true);
        else if (index != 8) set(false);
        // The custom order cannot be reversed, so both direction items are disabled while it is
        // selected.
        return index != 8 && inWindow;
    }
    if (tag == 254) {
        set(index == 8);
        return inWindow && useThumbnailCustomSort();
    }
    if (tag == 262) {
        set(!useThumbnailCustomSort());
        // The item is worded as not using the custom order, so its mark is the inverse of the
        // stored switch.
        auto target = host_.targetView();
        return target && target->canEnableSortType(kTevSortCustom);
    }
    if (tag == kTevSortCustom) {
        if (!useThumbnailCustomSort()) return false;
        // One view that is loading or cannot take the custom order disables the item for all,
        // since doThumbSort hands the kind to each view.
        for (const auto& v : host_.thumbnailViews())
            if (v->isLoading() || !v->isSupportedSortType(kTevSortCustom)) return false;
        set(first && first->sortKind() == kTevSortCustom);
        return true;
    }
    return validateSortMenuItem(item);
}

// Covers the eight kinds with a key and direction; the custom kind is refused here and handled in
// validateSortCommandItem. Title and mark are set before the checks, so a disabled item shows them
// too.
bool ZRBrowsSortFilter::validateSortMenuItem(pf::MenuItem& item) {
    const long kind = item.tag();
    if (kind < kTevSortNameAscending || kind > kTevSortUpdateDateDescending) return false;
    item.setTitle(sortKindTitle(kind));
    auto first = host_.firstView();
    // The mark follows the order the first view really has, not the pop-up's selection.
    item.setState(first && first->sortKind() == kind ? pf::OnState : pf::OffState);
    for (const auto& v : host_.thumbnailViews())
        if (v->isLoading()) return false;
    if (auto* bar = host_.controlBar())
        if (const auto& info = bar->dispInfo()) {
            if (!info->visibleSortPopUp()) return false;
            if (!(unsigned(info->visibleSortTypes()) & TevKV3SortKindVisibilityBit(int(kind)))) return false;
        }
    return true;
}

void ZRBrowsSortFilter::doToggleVisibleOnlySNSUploadFlaggedFiles(pf::Object*) {
    auto first = host_.firstView();
    // The first view decides for all of them, so views that differ end up alike; without a first
    // view the filter is turned on.
    const int v = first && first->snsUploadFlagVisibility() == 1 ? 0 : 1;
    const auto& views = host_.thumbnailViews();
    // Every view gets the new value before the first filter runs, so no view is filtered while the
    // others still hold the old one.
    for (const auto& view : views) view->setSnsUploadFlagVisibility(v);
    for (const auto& view : views) view->applyFilter();
    adjustVisibleOnlySNSUploadFlaggedFilesButton();
    if (host_.filterDidChange) host_.filterDidChange();
}

// Sets the value and the button only; unlike the toggle above, it neither applies the filter nor
// calls filterDidChange.
void ZRBrowsSortFilter::turnVisibleOnlySNSUploadFlaggedFilesTo(int visibility) {
    for (const auto& view : host_.thumbnailViews()) view->setSnsUploadFlagVisibility(visibility);
    adjustVisibleOnlySNSUploadFlaggedFilesButton();
}

void ZRBrowsSortFilter::adjustVisibleOnlySNSUploadFlaggedFilesButton() {
    if (uploadButton_) {
        auto active = host_.activeView();
        // The button follows the active view, whereas the menu item's mark follows the first view.
        uploadButton_->setState(active && active->snsUploadFlagVisibility() == 1 ? pf::OnState : pf::OffState);
    }
    // The function's own adjustment may come back here: hand it on once.
    if (adjustingUploadButton_ || !host_.adjustFunctionUploadButton) return;
    // A nested call still updates the button's state above but stops at the guard, which ends the
    // recursion.
    adjustingUploadButton_ = true;
    host_.adjustFunctionUploadButton();
    adjustingUploadButton_ = false;
}

bool ZRBrowsSortFilter::validateVisibleOnlySNSUploadFlaggedFilesMenuItem(pf::MenuItem& item) {
    auto first = host_.firstView();
    item.setState(first && first->snsUploadFlagVisibility() == 1 ? pf::OnState : pf::OffState);
    // The filter acts on the window's thumbnail views: enabled while one is on screen.
    const auto& views = host_.thumbnailViews();
    return std::any_of(views.begin(), views.end(), [](const ThumbViewRef& v) { return zrbrows::isOnScreen(v.get()); });
}

// May run again: the button and the menu items are added only when missing, and the pop-up only
// ever grows. The pop-up's menu must already hold its items, or they get no target.
void ZRBrowsSortFilter::installSortControls(pf::Responder* target) {
    pop_->setTarget(target);
    pop_->setAction("doThumbSort:");
    for (const auto& item : popMenu_->itemArray()) item->setTarget(target);
    // Wide enough for the longest title with its arrow.
    double need = pop_->frame().width();
    for (long kind = kTevSortNameAscending; kind <= kTevSortUpdateDateDescending; ++kind)
        need = std::max(need, pop_->font().widthOfString(sortKindTitle(kind) + "  \u25BE") + 36);
    if (need > pop_->frame().width()) {
        // The control bar has to place its controls anew, because the pop-up now takes more room.
        pop_->setFrameSize(pf::Size(std::ceil(need), pop_->frame().height()));
        if (auto* bar = host_.controlBar()) bar->layoutControls();
    }
    if (!uploadButton_) {
        auto b = std::make_shared<ZRButton>(pf::Rect(0, 0, 26, 22), pf::ButtonType::PushOnPushOff);
        b->setTitle("U");
        b->setToolTip(zrbrows::text("IDGZ_SHOW_ONLY_UPLOAD_FLAGGED"));
        // The tag of uploadFlaggedFilesOnly; the action sends it to the same command row as the
        // menu item below.
        b->setTag(16000);
        b->setAction("doPluginToolButton:");
        b->setTarget(target);
        // The filter's state shows in the bezel.
        b->setOnOffStates(true);
        uploadButton_ = b;
    }
    // The View menu's custom-order switch and the upload-flag filter.
    using C = ZRBrowsCommand;
    pf::Menu* view = host_.viewMenu ? host_.viewMenu() : nullptr;
    // The two items are added together, so finding the first is enough to know that both are
    // there.
    if (view && !view->itemWithTag(tagOf(C::sortNotUseCustom)))
        for (auto [command, title] : {std::pair<C, const char*>{C::sortNotUseCustom, "IDGZ_SORT_NOT_USE_CUSTOM"},
                                      {C::uploadFlaggedFilesOnly, "IDGZ_SHOW_ONLY_UPLOAD_FLAGGED"}}) {
            auto item = pf::MenuItem::itemWithTitle(zrbrows::text(title), std::string(ZRBrowsCommandAction));
            item->setTag(tagOf(command));
            item->setTarget(target);
            view->addItem(item);
        }
    // Brings the views into line with the stored switch at the start; later changes come through
    // doThumbSortNotUseCustom.
    for (const auto& v : host_.thumbnailViews()) v->setCanExchangeThumbnails(useThumbnailCustomSort());
    adjustVisibleOnlySNSUploadFlaggedFilesButton();
}
