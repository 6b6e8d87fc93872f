// Sorting of the browse thumbnails (the sort pop-up, the sort menu's key and
// order items, the custom-order switch) and the upload-flag filter.
#include "app/browse/ZRBrowsWindowController.h"

#include "app/browse/ZRBrowsWindowControllerPrivate.h"
#include "app/browse/ZRThumbToolViewFolderView.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/PopUpButton.h"
#include "sdk/plugin/ZRPlugin.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSource.h"
#include "sdk/thumbnails/TevKV3ThumbnailTypes.h"
#include "sdk/ui/ZRButton.h"
#include "sdk/ui/ZRSortPopMenuController.h"

#include <algorithm>
#include <cmath>

namespace {

// Sort-menu key items and the pop-up indexes of their ascending and descending kinds.
struct SortKeyRow {
    // Tag of the menu item that chooses this key.
    ZRBrowseCommandTag tag;
    // Pop-up index of the ascending kind; the descending kind is at the next index.
    long ascendingIndex;
};
// The pop-up order differs from the tag order: 252 starts at 6 and 253 at 4, so an index cannot be
// computed from a tag.
const SortKeyRow kSortKeys[] = {{250, 0}, {251, 2}, {252, 6}, {253, 4}};


// Guards the hand-on of the upload-flag button adjustment to the function.
bool gAdjustingUploadButton = false;

// A missing item counts as off.
bool isOn(const pf::MenuItemRef& item) { return item && item->state() == pf::OnState; }

// "File Name, Ascending" and the like, for kinds 1000 to 1007: the sort pop-up's own titles.
std::string sortKindTitle(long kind) { return ZRSortPopMenuController::titleForSortKind(kind); }

} // namespace

// The menu splits key and direction into separate items, while the pop-up has one entry for both.
// This joins the chosen half with the half now checked in the menu; -1 means the command does not
// lead to an entry.
long ZRBrowsWindowController::sortPopIndexForMenuCommand(ZRBrowseCommandTag tag, const pf::Menu& menu,
                                                         long currentIndex) {
    // A new key keeps the direction. Tag 252 gives 6 while item 260 is checked and 7 while it is
    // not.
    for (const auto& k : kSortKeys)
        if (k.tag == tag) {
            auto ascending = menu.itemWithTag(260);
            if (!ascending) return -1;
            return k.ascendingIndex + (isOn(ascending) ? 0 : 1);
        }
    // Entry 8 is the custom order, which has no direction.
    if (tag == 254) return 8;
    // A new direction keeps the key. With 251 checked, 260 gives 2 and 261 gives 3.
    if (tag == 260 || tag == 261) {
        for (const auto& k : kSortKeys) {
            auto item = menu.itemWithTag(k.tag);
            if (!item) return -1;
            if (isOn(item)) return k.ascendingIndex + (tag == 260 ? 0 : 1);
        }
        // No key is checked, for instance under the custom order, so the present entry stays.
        return currentIndex;
    }
    return -1;
}

// Common end point of the sort controls: finds the chosen kind, remembers it for the current tab
// and sets it on the window's views.
void ZRBrowsWindowController::doThumbSort(pf::Object* sender) {
    long kind = 0;
    // A pop-up is tested first because the tag of its selected entry is wanted, not a tag of the
    // control itself. An unknown sender leaves kind at 0, which is outside the valid range.
    if (auto* pop = dynamic_cast<pf::PopUpButton*>(sender)) {
        kind = pop->selectedTag();
        // From now on validateSortCommandItem may show check marks that depend on the pop-up's
        // entry.
        if (pop == thumbnailSortPop_.get()) sortPopCanDrawTitle_ = true;
    } else if (auto* item = dynamic_cast<pf::MenuItem*>(sender)) {
        kind = item->tag();
    } else if (auto* view = dynamic_cast<pf::View*>(sender)) {
        kind = view->tag();
    }
    if (kind >= kTevSortNameAscending && kind <= kTevSortCustom) {
        // A kind chosen outside the pop-up shows in it too.
        if (thumbnailSortPop_->selectedTag() != kind) thumbnailSortPop_->selectItemWithTag(kind);
    }
    // The entry is remembered before an invalid kind is turned away below, so in that case the
    // unchanged entry is stored again. Folder tab and library keep separate values.
    const auto index = std::int32_t(thumbnailSortPop_->indexOfSelectedItem());
    if (sourceListSelectedTab() == 1) thumbSortIndexAtFolder_ = index;
    else thumbSortIndexAtLibrary_ = index;
    // Even kinds are ascending and odd ones descending, so 1002 checks item 260 and 1003 checks
    // 261. The custom order leaves the last direction as it was.
    if (kind >= kTevSortNameAscending && kind < kTevSortCustom) checkedSortOptionMenu_ = (kind % 2 == 0) ? 260 : 261;
    if (kind < kTevSortNameAscending || kind > kTevSortCustom) return;
    // A listing taken for another order may lack the dates: read them before sorting by date.
    if (kind == kTevSortShootingDateAscending || kind == kTevSortShootingDateDescending ||
        kind == kTevSortUpdateDateAscending || kind == kTevSortUpdateDateDescending) {
        // Becomes true if at least one load succeeded. The load call stands before ||, so an
        // earlier success does not stop later items from being read.
        bool read = false;
        for (const auto& v : thumbsViewArray_)
            if (auto ds = v->dataSource(); ds && v->section() == 0)
                for (const auto& t : ds->allItems())
                    if (!t->isCompleteLoadData()) read = t->loadThumbnailData() || read;
        // The listing is rearranged only if data was read, and before the views receive the new
        // kind.
        if (read)
            if (auto first = firstThumbnailView(); first && first->dataSource()) first->dataSource()->rearrange();
    }
    for (const auto& v : thumbsViewArray_) {
        v->setSortKind(int(kind));
        v->setNeedsDisplayInRect(v->visibleRectInView());
    }
}

// Turns the menu command into a choice in the pop-up and then runs doThumbSort with the pop-up as
// sender, so both ways share one path. An index below 0 changes nothing.
void ZRBrowsWindowController::doSortMenuCommand(pf::Object* sender, ZRBrowseCommandTag tag) {
    auto* item = dynamic_cast<pf::MenuItem*>(sender);
    if (!item || !item->menu()) return;
    const long index = sortPopIndexForMenuCommand(tag, *item->menu(), thumbnailSortPop_->indexOfSelectedItem());
    if (index < 0) return;
    thumbnailSortPop_->selectItemAtIndex(index);
    doThumbSort(thumbnailSortPop_.get());
}

bool ZRBrowsWindowController::useThumbnailCustomSort() const { return defaults_->boolForKey("zrUDUseThumbnailCustomSort"); }

// Flips the stored setting and allows thumbnails to be exchanged just while the custom order is in
// use. Nothing is sorted again unless the pop-up shows the custom order.
void ZRBrowsWindowController::doThumbSortNotUseCustom(pf::Object*) {
    const bool on = !useThumbnailCustomSort();
    defaults_->setBool_forKey(on, "zrUDUseThumbnailCustomSort");
    for (const auto& v : thumbsViewArray_) v->setCanExchangeThumbnails(on);
    if (thumbnailSortPop_->selectedTag() != kTevSortCustom) return;
    // The entry to return to depends on the navigation tab; tabs other than folder and album have
    // none, and the pop-up is left alone.
    std::int32_t* saved = navigationTab() == "folder"   ? &thumbSortIndexAtFolder_
                          : navigationTab() == "albumn" ? &thumbSortIndexAtAlbum_
                                                       : nullptr;
    if (!saved) return;
    // The remembered entry may itself be the custom order. Entry 8 is then replaced by 0, or the
    // fallback would lead straight back to it.
    if (*saved == 8) *saved = 0;
    thumbnailSortPop_->selectItemAtIndex(*saved);
    doThumbSort(thumbnailSortPop_.get());
}

// Sets the check mark of a sort item and returns whether it is enabled. Tags not handled here go
// on to validateSortMenuItem.
bool ZRBrowsWindowController::validateSortCommandItem(pf::MenuItem& item) {
    const auto tag = ZRBrowseCommandTag(item.tag());
    const long index = thumbnailSortPop_->indexOfSelectedItem();
    auto first = firstThumbnailView();
    const bool inWindow = first && first->window() != nullptr;
    const bool calendar = navigationTab() == "calendar";
    auto set = [&](bool on) { item.setState(on ? pf::OnState : pf::OffState); };
    // A key is checked for both of its entries: 252 for index 6 and for index 7.
    for (const auto& k : kSortKeys)
        if (k.tag == tag) {
            // The calendar tab shows a fixed order, key 251 ascending, and allows no other choice.
            if (calendar) {
                set(tag == 251);
                return false;
            }
            set(sortPopCanDrawTitle_ && (index == k.ascendingIndex || index == k.ascendingIndex + 1));
            return inWindow;
        }
    if (tag == 260 || tag == 261) {
        if (calendar) {
            set(tag == 260);
            return false;
        }
        const bool ascending = tag == 260;
        // Indexes 0 to 7 alternate between ascending and descending, so an even index fits 260 and
        // an odd one 261. Index 8 and a missing selection, below 0, fit neither.
        const bool indexMatches = index >= 0 && index < 8 && (index % 2 == 0) == ascending;
        // The direction last chosen counts too. Under the custom order a non-matching item keeps
        // its earlier check mark, because the second branch leaves index 8 out.
        if (sortPopCanDrawTitle_ && (indexMatches || checkedSortOptionMenu_ == tag)) set(true);
        else if (index != 8) set(false);
        return index != 8 && inWindow;
    }
    if (tag == 254) {
        set(index == 8);
        return inWindow && useThumbnailCustomSort();
    }
    // This item is worded as not using the custom order, so it is checked while the setting is
    // off.
    if (tag == 262) {
        set(!useThumbnailCustomSort());
        auto target = cmdTargetThumbnailView();
        return target && target->canEnableSortType(kTevSortCustom);
    }
    if (tag == kTevSortCustom) {
        if (!useThumbnailCustomSort()) return false;
        // One view that is still loading or does not support the custom order disables the item
        // for the whole window.
        for (const auto& v : thumbsViewArray_)
            if (v->isLoading() || !v->isSupportedSortType(kTevSortCustom)) return false;
        set(first && first->sortKind() == kTevSortCustom);
        return true;
    }
    return validateSortMenuItem(item);
}

// Handles items whose tag is the sort kind itself. The custom order lies outside the accepted
// range and is dealt with by the caller.
bool ZRBrowsWindowController::validateSortMenuItem(pf::MenuItem& item) {
    const long kind = item.tag();
    if (kind < kTevSortNameAscending || kind > kTevSortUpdateDateDescending) return false;
    item.setTitle(sortKindTitle(kind));
    auto first = firstThumbnailView();
    item.setState(first && first->sortKind() == kind ? pf::OnState : pf::OffState);
    // Sorting waits until none of the views is loading.
    for (const auto& v : thumbsViewArray_)
        if (v->isLoading()) return false;
    if (thumbnailToolViewFolder_)
        if (const auto& info = thumbnailToolViewFolder_->dispInfo()) {
            // The tool area can hide the whole pop-up or single kinds through a bit mask; what is
            // hidden there is disabled here as well. Without display information this test is
            // skipped.
            if (!info->visibleSortPopUp()) return false;
            if (!(unsigned(info->visibleSortTypes()) & TevKV3SortKindVisibilityBit(int(kind)))) return false;
        }
    return true;
}

// The first view decides and the others follow, so views that differed before end up the same.
void ZRBrowsWindowController::doToggleVisibleOnlySNSUploadFlaggedFiles(pf::Object*) {
    auto first = firstThumbnailView();
    // A value other than 1, or no view at all, turns the filter on; 1 turns it off.
    const int v = first && first->snsUploadFlagVisibility() == 1 ? 0 : 1;
    for (const auto& view : thumbsViewArray_) view->setSnsUploadFlagVisibility(v);
    // Filtering starts after the flag has been set on all the views, so none is filtered while
    // another still has the old value.
    for (const auto& view : thumbsViewArray_) view->applyFilter();
    adjustVisibleOnlySNSUploadFlaggedFilesButton();
    updateStatusBar();
}

// Sets the value and the button but applies no filter and leaves the status bar alone, unlike the
// toggle above.
void ZRBrowsWindowController::turnVisibleOnlySNSUploadFlaggedFilesTo(int visibility) {
    for (const auto& view : thumbsViewArray_) view->setSnsUploadFlagVisibility(visibility);
    adjustVisibleOnlySNSUploadFlaggedFilesButton();
}

void ZRBrowsWindowController::adjustVisibleOnlySNSUploadFlaggedFilesButton() {
    if (visibleOnlySNSUploadFlaggedFilesButton_) {
        auto active = activeThumbnailView();
        visibleOnlySNSUploadFlaggedFilesButton_->setState(active && active->snsUploadFlagVisibility() == 1 ? pf::OnState
                                                                                                          : pf::OffState);
    }
    // The function's own adjustment may call back into this method. The flag ends such a nested
    // call here, after the button has been set, and so prevents endless recursion.
    if (gAdjustingUploadButton || !pluginObject_) return;
    gAdjustingUploadButton = true;
    pluginObject_->adjustVisibleOnlySNSUploadFlaggedFilesButton();
    gAdjustingUploadButton = false;
}

bool ZRBrowsWindowController::validateVisibleOnlySNSUploadFlaggedFilesMenuItem(pf::MenuItem& item) {
    auto first = firstThumbnailView();
    // The check mark follows the first view, the same one the toggle reads to choose the new
    // value.
    item.setState(first && first->snsUploadFlagVisibility() == 1 ? pf::OnState : pf::OffState);
    // The filter acts on the window's thumbnail views: enabled while one is on screen.
    return std::any_of(thumbsViewArray_.begin(), thumbsViewArray_.end(),
                       [](const ThumbViewRef& v) { return zrbrows::isOnScreen(v.get()); });
}

// Can run again without doubling anything: the button is made only if it is missing, and the menu
// items are added only if their tag is not found.
void ZRBrowsWindowController::installSortControls() {
    thumbnailSortPop_->setTarget(this);
    thumbnailSortPop_->setAction("doThumbSort:");
    for (const auto& item : sortPopMenu_->itemArray()) item->setTarget(this);
    // Wide enough for the longest title with its arrow.
    double need = thumbnailSortPop_->frame().width();
    for (long kind = kTevSortNameAscending; kind <= kTevSortUpdateDateDescending; ++kind)
        need = std::max(need, thumbnailSortPop_->font().widthOfString(sortKindTitle(kind) + "  \u25BE") + 36);
    // The pop-up is widened but not narrowed. The width is rounded up, so 150.2 becomes 151, and
    // the tool area is laid out again to make room.
    if (need > thumbnailSortPop_->frame().width()) {
        thumbnailSortPop_->setFrameSize(pf::Size(std::ceil(need), thumbnailSortPop_->frame().height()));
        if (thumbnailToolViewFolder_) thumbnailToolViewFolder_->tile();
    }
    if (!visibleOnlySNSUploadFlaggedFilesButton_) {
        auto b = std::make_shared<ZRButton>(pf::Rect(0, 0, 26, 22), pf::ButtonType::PushOnPushOff);
        b->setTitle("U");
        b->setToolTip(zrbrows::text("IDGZ_SHOW_ONLY_UPLOAD_FLAGGED"));
        // The button sends its tag through the shared action for plug-in tool buttons, so the tag
        // is what tells it apart.
        b->setTag(16000);
        b->setAction("doPluginToolButton:");
        b->setTarget(this);
        // The filter's state shows in the bezel.
        b->setOnOffStates(true);
        visibleOnlySNSUploadFlaggedFilesButton_ = b;
    }
    // The View menu's custom-order switch and the upload-flag filter.
    using C = ZRBrowsCommand;
    pf::Menu* view = mainMenuSubmenu(ZRBrowsMainMenu::view);
    // The first item's tag stands for both, as the two are added together.
    if (view && !view->itemWithTag(tagOf(C::sortNotUseCustom)))
        for (auto [command, title] : {std::pair<C, const char*>{C::sortNotUseCustom, "IDGZ_SORT_NOT_USE_CUSTOM"},
                                      {C::uploadFlaggedFilesOnly, "IDGZ_SHOW_ONLY_UPLOAD_FLAGGED"}}) {
            auto item = pf::MenuItem::itemWithTitle(zrbrows::text(title), std::string(ZRBrowsCommandAction));
            item->setTag(tagOf(command));
            item->setTarget(this);
            view->addItem(item);
        }
    // Brings the views in line with the stored setting, which doThumbSortNotUseCustom otherwise
    // applies only when it is switched.
    for (const auto& v : thumbsViewArray_) v->setCanExchangeThumbnails(useThumbnailCustomSort());
    adjustVisibleOnlySNSUploadFlaggedFilesButton();
}
