// Colour marks of the browse window: marks 1 to 3 on the selection (a toggle),
// the mark buttons drawn on each thumbnail, the colour-mark filter with its
// buttons and menus, and the names of the marks from the catalogue.
#include "app/browse/ZRBrowsWindowController.h"
#include "app/browse/ZRBrowsFunctionHost.h"
#include "app/browse/ZRBrowsSortFilter.h"

#include "app/browse/ZRBrowsWindowControllerPrivate.h"
#include "app/browse/ZRThumbToolViewFolderView.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/Event.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "sdk/catalogue/ZRDBColorMark.h"
#include "sdk/plugin/ZRPlugin.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSource.h"
#include "sdk/thumbnails/TevKV3ThumbnailTypes.h"
#include "sdk/ui/ZRButton.h"

#include <algorithm>

namespace {

// Filter command and its bit; 1610 shows every file.
struct FilterRow {
    // Shared by the filter button, the menu item and the command, which is how a click finds its
    // row.
    ZRBrowseCommandTag tag;
    // The bit this row switches in a view's filter flag; 0 marks the row that clears the filter.
    unsigned bit;
    // Identifier of the text used for the menu title and the button's tool tip.
    const char* title;
    // Key equivalent in the menus, and the caption of the buttons for the three marks. The
    // backspace character of the last row cannot be shown, so its button gets a dash.
    const char* key;
};
// Buttons and menu items are made in this order. setupColorMarkMenu counts on 1611 to 1613
// standing for marks 1 to 3 without a gap.
const FilterRow kFilterRows[] = {
    {1610, 0, "IDGZ_COLOR_MARK_FILTER_ALL", "0"},
    {1611, kTevColorMarkFilterFirst, "IDGZ_COLOR_MARK_1", "1"},
    {1612, kTevColorMarkFilterSecond, "IDGZ_COLOR_MARK_2", "2"},
    {1613, kTevColorMarkFilterThird, "IDGZ_COLOR_MARK_3", "3"},
    {1614, kTevColorMarkFilterNoMark, "IDGZ_COLOR_MARK_FILTER_NONE", "\b"},
};
constexpr unsigned kAllFilterBits =
    kTevColorMarkFilterFirst | kTevColorMarkFilterSecond | kTevColorMarkFilterThird | kTevColorMarkFilterNoMark;

// Gives no value for a null sender or one that is neither a menu item nor a view. The callers turn
// that into 0, which matches none of their commands.
std::optional<long> senderTag(pf::Object* sender) {
    if (auto* item = dynamic_cast<pf::MenuItem*>(sender)) return item->tag();
    if (auto* view = dynamic_cast<pf::View*>(sender)) return view->tag();
    return std::nullopt;
}

void loadData(TevKV3Thumbnail& t) {
    if (!t.isCompleteLoadData()) t.loadThumbnailData();
}

} // namespace

// Switches the bit of the tag and leaves the others alone. With the first and second mark on, 1612
// leaves just the first; with all three marks on, 1614 would complete the set and so gives 0. A
// tag that is not in the table returns the flag unchanged.
unsigned ZRBrowsWindowController::colorMarkFilterFlagAfterTag(unsigned flag, ZRBrowseCommandTag tag) {
    for (const auto& r : kFilterRows) {
        if (r.tag != tag) continue;
        if (r.bit == 0) return 0;
        unsigned f = (flag & r.bit) ? (flag & ~r.bit) : (flag | r.bit);
        // Every bit on shows every file, as no filter does.
        return (f & kAllFilterBits) == kAllFilterBits ? 0 : f;
    }
    return flag;
}

// Under the light box function the command belongs to the plug-in, and without one nothing
// happens. Elsewhere the window marks its own selected thumbnails.
void ZRBrowsWindowController::addColorMarkCommand(int which, pf::Object* sender) {
    if (functionHost_->info().pluginType == ZRPluginTypeLightBox) {
        if (!functionHost_->plugin()) return;
        if (which == 1) functionHost_->plugin()->doAddColorMarkFirst(sender);
        else if (which == 2) functionHost_->plugin()->doAddColorMarkSecond(sender);
        else functionHost_->plugin()->doAddColorMarkThird(sender);
        return;
    }
    addColorMarkToSelectedThumbnails(which);
}

void ZRBrowsWindowController::doAddColorMarkFirst(pf::Object* sender) { addColorMarkCommand(1, sender); }
void ZRBrowsWindowController::doAddColorMarkSecond(pf::Object* sender) { addColorMarkCommand(2, sender); }
void ZRBrowsWindowController::doAddColorMarkThird(pf::Object* sender) { addColorMarkCommand(3, sender); }

void ZRBrowsWindowController::doRemoveColorMark(pf::Object* sender) {
    if (functionHost_->info().pluginType == ZRPluginTypeLightBox) {
        if (functionHost_->plugin()) functionHost_->plugin()->doRemoveColorMark(sender);
        return;
    }
    removeColorMarkFromSelectedThumbnails();
    redisplayColorMarkViews();
}

// Tags 700 to 702 stand for marks 1 to 3 and 703 for removal. A sender without a tag counts as 0
// and does nothing.
void ZRBrowsWindowController::doAddRemoveColorMark(pf::Object* sender) {
    switch (senderTag(sender).value_or(0)) {
    case 700: doAddColorMarkFirst(sender); break;
    case 701: doAddColorMarkSecond(sender); break;
    case 702: doAddColorMarkThird(sender); break;
    case 703: doRemoveColorMark(sender); break;
    default: break;
    }
}

void ZRBrowsWindowController::addColorMarkToSelectedThumbnails(long mark) {
    if (auto view = cmdTargetThumbnailView()) {
        // Respects the filter, so selected files that it hides are not marked.
        auto thumbs = view->selectedThumbnailsSetIgnoreFilter(false);
        // The mark to set is worked out over the whole selection before any thumbnail changes; 0
        // means clear. Deciding file by file would turn a mixed selection into its opposite
        // instead of making it uniform.
        addColorMark_toThumbnails(newColorMarkWithRequest_thumbnails(mark, thumbs), thumbs);
    }
    redisplayColorMarkViews();
}

// Decides between setting and clearing. If one file lacks the requested mark the answer is that
// mark, and only if all have it is the answer 0. Asked for 1, files marked 1, 1, 2 give 1 and all
// end up with 1, while 1, 1, 1 give 0 and all are cleared.
long ZRBrowsWindowController::newColorMarkWithRequest_thumbnails(long mark,
                                                                 const std::vector<TevKV3ThumbnailRef>& thumbs) {
    for (const auto& t : thumbs) {
        if (!t) continue;
        if (t->kind() == kTevThumbKindGroup) {
            // A 0 from a group says only that its members have the mark already, so the search
            // goes on with the next thumbnail.
            if (long m = newColorMarkWithRequest_thumbnails(mark, t->memberThumbnails())) return m;
            continue;
        }
        // The mark can be compared only once the thumbnail's data is there.
        loadData(*t);
        if (t->colorMark() != mark) return mark;
    }
    return 0;
}

// Changes the thumbnails' own copies and collects the paths, then writes the catalogue in one go.
// Groups are not marked themselves; the call repeats itself for their members, which are written
// by that inner call.
void ZRBrowsWindowController::addColorMark_toThumbnails(long mark, const std::vector<TevKV3ThumbnailRef>& thumbs) {
    std::vector<std::string> marked, cleared;
    const int m = int(mark);
    for (const auto& t : thumbs) {
        if (!t) continue;
        if (t->kind() == kTevThumbKindGroup) {
            addColorMark_toThumbnails(mark, t->memberThumbnails());
            continue;
        }
        if (t->fullPath().empty()) continue;
        loadData(*t);
        // The mark is the same for the whole call, so one of the two lists stays empty.
        auto& list = m != 0 ? marked : cleared;
        t->setColorMark(m);
        list.push_back(t->fullPath());
        // A paired file takes the same mark, so that the two do not drift apart in the catalogue.
        if (auto p = t->pairedThumbnail(); p && !p->fullPath().empty()) {
            p->setColorMark(m);
            list.push_back(p->fullPath());
        }
    }
    ZRDBColorMark::mark_which(marked, m);
    ZRDBColorMark::removeMark(cleared);
}

void ZRBrowsWindowController::removeColorMarkFromSelectedThumbnails() {
    if (auto view = cmdTargetThumbnailView()) removeColorMarkFromThumbnails(view->selectedThumbnailsSetIgnoreFilter(false));
}

// The same walk as in addColorMark_toThumbnails, with groups and pairs, but without loading data
// first, as the old mark plays no part.
void ZRBrowsWindowController::removeColorMarkFromThumbnails(const std::vector<TevKV3ThumbnailRef>& thumbs) {
    std::vector<std::string> cleared;
    for (const auto& t : thumbs) {
        if (!t) continue;
        if (t->kind() == kTevThumbKindGroup) {
            removeColorMarkFromThumbnails(t->memberThumbnails());
            continue;
        }
        if (t->fullPath().empty()) continue;
        t->setColorMark(0);
        cleared.push_back(t->fullPath());
        if (auto p = t->pairedThumbnail(); p && !p->fullPath().empty()) {
            p->setColorMark(0);
            cleared.push_back(p->fullPath());
        }
    }
    ZRDBColorMark::removeMark(cleared);
}

// Redraws just the visible part, in the function's thumbnail view as well as in the window's own.
void ZRBrowsWindowController::redisplayColorMarkViews() {
    if (functionHost_->plugin())
        if (auto pv = functionHost_->plugin()->pluginThumbnailView()) pv->setNeedsDisplayInRect(pv->visibleRectInView());
    for (const auto& v : thumbsViewArray_) v->setNeedsDisplayInRect(v->visibleRectInView());
}

void ZRBrowsWindowController::doColorMarkSelect(pf::Object* sender) {
    doColorMarkSelectTag(ZRBrowseCommandTag(senderTag(sender).value_or(0)));
}

void ZRBrowsWindowController::doColorMarkSelectTag(ZRBrowseCommandTag tag) {
    if (tag >= 1610 && tag <= 1614) {
        // The flag is worked out once, from the first view, and then given to every view, so that
        // views which differed come into line. Without a view it starts from 0.
        auto first = firstThumbnailView();
        const unsigned flag = colorMarkFilterFlagAfterTag(first ? first->colorMarkSelectionFlag() : 0, tag);
        auto apply = [flag](TevKV3ThumbnailView& v) {
            v.setColorMarkSelectionFlag(flag);
            v.applyFilter();
        };
        for (const auto& v : thumbsViewArray_) apply(*v);
        if (functionHost_->plugin())
            if (auto pv = functionHost_->plugin()->pluginThumbnailView()) apply(*pv);
        // Kept at once, not only at close: the filter comes back even after a crash, and
        // the choice is recorded while the bar shows no filter buttons.
        saveColorMarkSelectionState();
    }
    // Also reached with a tag outside 1610 to 1614, which leaves the filter alone and only brings
    // the buttons and the status bar up to date.
    adjustColorMarkButtons();
    if (functionHost_->plugin()) functionHost_->plugin()->adjustShowHideColorMarkButtons();
    updateStatusBar();
}

pf::Button* ZRBrowsWindowController::colorMarkFilterButton(ZRBrowseCommandTag tag) const {
    for (const auto& b : colorMarkFilterButtons_)
        if (b->tag() == tag) return b.get();
    return nullptr;
}

// The button for all files is on exactly when no bit is set. With the first and third mark
// filtered, 1611 and 1613 are on and 1610 is off.
void ZRBrowsWindowController::adjustColorMarkButtons() {
    auto first = firstThumbnailView();
    const unsigned f = first ? first->colorMarkSelectionFlag() : 0;
    for (const auto& r : kFilterRows)
        if (auto* b = colorMarkFilterButton(r.tag)) {
            const bool on = r.bit == 0 ? f == 0 : (f != 0 && (f & r.bit));
            b->setState(on ? pf::OnState : pf::OffState);
        }
    adjustVisibleOnlySNSUploadFlaggedFilesButton();
}

// Sets the item's tick before working out whether it is enabled, so a disabled item still shows
// the right state. While any of the window's views is loading the item is disabled.
bool ZRBrowsWindowController::validateShowHideColorMarkMenuItem(pf::MenuItem& item) {
    auto first = firstThumbnailView();
    const unsigned f = first ? first->colorMarkSelectionFlag() : 0;
    for (const auto& r : kFilterRows)
        if (r.tag == item.tag()) {
            const bool on = r.bit == 0 ? f == 0 : (f != 0 && (f & r.bit));
            item.setState(on ? pf::OnState : pf::OffState);
        }
    if (std::any_of(thumbsViewArray_.begin(), thumbsViewArray_.end(), [](const ThumbViewRef& v) { return v->isLoading(); }))
        return false;
    // The filter shows in a thumbnail view on screen, the window's or the function's.
    const bool shown = std::any_of(thumbsViewArray_.begin(), thumbsViewArray_.end(),
                                   [](const ThumbViewRef& v) { return zrbrows::isOnScreen(v.get()); });
    return shown || (functionHost_->plugin() && zrbrows::isOnScreen(functionHost_->plugin()->pluginThumbnailView().get()));
}

// Who decides depends on the function. The light box plug-in answers itself, and no answer means
// disabled; browsing needs a loaded view with a selection that passes its folder test; other
// functions need just a selection in their own view.
bool ZRBrowsWindowController::validateMarkAndSelection(pf::MenuItem& item) {
    if (functionHost_->info().pluginType == ZRPluginTypeLightBox) {
        if (functionHost_->plugin())
            if (auto answer = functionHost_->plugin()->validatePluginMenuItem(item)) return *answer;
        return false;
    }
    if (functionHost_->info().pluginType == ZRPluginTypeBrowse) {
        auto view = cmdTargetThumbnailView();
        return view && !view->isLoading() && view->isThumbSelectedWithoutDirectory();
    }
    if (!functionHost_->plugin()) return false;
    auto pv = functionHost_->plugin()->pluginThumbnailView();
    return pv && !pv->selectedThumbnailsSetIgnoreFilter(false).empty();
}

// An empty result means there is no name to use, and the callers then keep the standard title.
std::string ZRBrowsWindowController::colorMarkName(int which) {
    if (auto m = ZRDBColorMark::colorMarkWhich(which); m && !m->identifier().empty()) return m->identifier();
    return {};
}

// Can be called again. Buttons are made once and menus are filled only if the items are missing,
// while names and states are brought up to date on every call.
void ZRBrowsWindowController::installColorMarkFilterControls() {
    if (colorMarkFilterButtons_.empty()) {
        for (const auto& r : kFilterRows) {
            auto b = std::make_shared<ZRButton>(pf::Rect(0, 0, 26, 22), pf::ButtonType::PushOnPushOff);
            // The row without a bit gets the short text for all files, the backspace row a dash,
            // and the marks their digit.
            b->setTitle(r.bit == 0 ? zrbrows::text("IDGZ_COLOR_MARK_FILTER_ALL_SHORT") : r.key[0] == '\b' ? "-" : r.key);
            b->setToolTip(zrbrows::text(r.title));
            b->setTag(r.tag);
            // Buttons and menu items send the same action to the window; the tag alone tells the
            // filters apart.
            b->setAction("doPluginToolButton:");
            b->setTarget(this);
            // The filter's state shows in the bezel.
            b->setOnOffStates(true);
            colorMarkFilterButtons_.push_back(b);
        }
    }
    // The window's mark menu and the filter submenu of the View menu.
    auto fill = [&](pf::Menu& menu) {
        // An item tagged 1610 shows that the menu has been filled already, which prevents
        // duplicates.
        if (menu.itemWithTag(1610)) return;
        for (const auto& r : kFilterRows) {
            auto item = pf::MenuItem::itemWithTitle(zrbrows::text(r.title), "doPluginToolButton:");
            item->setTag(r.tag);
            item->setTarget(this);
            menu.addItem(item);
        }
    };
    if (colorMarkPopMenu_) fill(*colorMarkPopMenu_);
    if (pf::Menu* view = mainMenuSubmenu(ZRBrowsMainMenu::view)) {
        // The View menu holds the filter (tag 1615) with its items in a submenu.
        if (!view->itemWithTag(1615)) {
            auto holder = pf::MenuItem::itemWithTitle(zrbrows::text("IDGZ_COLOR_MARK_FILTER"));
            holder->setTag(1615);
            auto sub = pf::Menu::menuWithTitle(zrbrows::text("IDGZ_COLOR_MARK_FILTER"));
            fill(*sub);
            view->addItem(pf::MenuItem::separatorItem());
            view->addItem(holder);
            view->setSubmenu_forItem(sub, holder.get());
        }
    }
    // Comes after the filling, as it looks up the items and buttons by tag in order to name them.
    setupColorMarkMenu();
    adjustColorMarkButtons();
}

// Looks one level below the main menu for an item tagged 296 or 1615 that has a submenu. If
// several match, the last one found is used; if none does, only the pop-up menu and the buttons
// are treated.
void ZRBrowsWindowController::setupColorMarkMenu() {
    pf::Menu* filterMenu = nullptr;
    if (mainMenu_)
        for (const auto& top : mainMenu_->itemArray()) {
            if (!top->submenu()) continue;
            for (const auto& item : top->submenu()->itemArray())
                if ((item->tag() == 296 || item->tag() == 1615) && item->submenu()) filterMenu = item->submenu().get();
        }
    const std::string names[3] = {colorMarkName(1), colorMarkName(2), colorMarkName(3)};
    auto apply = [&](pf::Menu* menu) {
        if (!menu) return;
        for (const auto& r : kFilterRows)
            if (auto item = menu->itemWithTag(r.tag)) {
                // The tag gives the index, so 1612 reads names[1]. An empty name leaves the title
                // as it is.
                if (r.tag >= 1611 && r.tag <= 1613 && !names[r.tag - 1611].empty()) item->setTitle(names[r.tag - 1611]);
                item->setKeyEquivalent(r.key);
                // Ctrl and the digit: with Shift a digit key types its symbol, and the
                // Super key the other modifier would need belongs to the desktop.
                item->setKeyEquivalentModifierMask(pf::CommandKeyMask);
            }
    };
    apply(filterMenu);
    apply(colorMarkPopMenu_.get());
    // The catalogue's name goes into the tool tip only, because the button itself shows the digit.
    for (int i = 0; i < 3; ++i)
        if (auto* b = colorMarkFilterButton(1611 + i); b && !names[i].empty()) b->setToolTip(names[i]);
}

// Draws one square of 13 per colour at steps of 16, which leaves gaps of 3. Three colours start at
// 0, 16 and 32 and need 3 * 16 - 3 = 45 points, so there is no gap after the last. An empty list
// returns early, as its width would be negative.
void ZRBrowsWindowController::setColors_to(const std::vector<pf::Color>& colors, pf::Button* control) {
    if (colors.empty() || !control) return;
    auto image = pf::Image::imageWithSize(pf::Size(16.0 * double(colors.size()) - 3, 13));
    image->lockFocus();
    if (auto* g = pf::GraphicsContext::current())
        for (std::size_t i = 0; i < colors.size(); ++i) {
            g->setFillColor(colors[i]);
            g->fillRect(pf::Rect(16.0 * double(i), 0, 13, 13));
        }
    image->unlockFocus();
    control->setImage(image);
}

// Brings the thumbnails' copies of the marks into line with the catalogue, which wins where the
// two differ.
void ZRBrowsWindowController::loadColorMarksOfDataSource(TevKV3ThumbnailDataSource& ds) {
    bool changed = false;
    // The lambda is passed to itself as an argument, since it cannot call itself by name.
    auto load = [&](const TevKV3ThumbnailRef& t, auto&& self) -> void {
        if (!t) return;
        // Members come before the tests, so that a group's files are reached although the group
        // itself is skipped.
        for (const auto& m : t->memberThumbnails()) self(m, self);
        if (t->fullPath().empty() || t->isDirectory() || t->kind() == kTevThumbKindGroup) return;
        const int m = ZRDBColorMark::markNumForPath(t->fullPath());
        if (m != t->colorMark()) {
            t->setColorMark(m);
            changed = true;
        }
    };
    for (const auto& t : ds.allItems()) load(t, load);
    // Arranged anew once, after all marks are in, and not at all if nothing changed.
    if (changed) ds.rearrange();
}

// Turns the click into the notification's form and calls the handler directly. Marks 1 to 3 become
// button numbers 0 to 2.
void ZRBrowsWindowController::thumbnailView_clickedColorMarkOfThumbnail_markNumber(TevKV3ThumbnailView* view,
                                                                                 const TevKV3ThumbnailRef& thumbnail,
                                                                                 int markNumber) {
    if (!view) return;
    pf::Dictionary info{{kZRThumbButtonNumberKey, pf::Value(long(markNumber - 1))}};
    if (thumbnail) info[kZRThumbCellKey] = pf::Value(thumbnail);
    thumbColorMarkRotateButtonDidClickNotification(pf::Notification(kZRThumbColorMarkRotateButtonDidClickNotification, view, info));
}

// Takes the same way as a click on a mark, with button 3 for left and 4 for right.
void ZRBrowsWindowController::thumbnailView_clickedRotateOfThumbnail_isLeft(TevKV3ThumbnailView* view,
                                                                           const TevKV3ThumbnailRef& thumbnail, bool isLeft) {
    if (!view) return;
    pf::Dictionary info{{kZRThumbButtonNumberKey, pf::Value(long(isLeft ? 3 : 4))}};
    if (thumbnail) info[kZRThumbCellKey] = pf::Value(thumbnail);
    thumbColorMarkRotateButtonDidClickNotification(pf::Notification(kZRThumbColorMarkRotateButtonDidClickNotification, view, info));
}

// Acts on the whole selection if the clicked thumbnail is part of it, otherwise on that thumbnail
// alone, which then becomes the selection. A mark clicked here is set and not toggled, unlike the
// menu command. The thumbnails change only after the catalogue has accepted the mark.
void ZRBrowsWindowController::thumbColorMarkRotateButtonDidClickNotification(const pf::Notification& n) {
    auto* view = dynamic_cast<TevKV3ThumbnailView*>(n.object());
    if (!view) return;
    const auto& info = n.userInfo();
    TevKV3ThumbnailRef cell;
    if (auto it = info.find(kZRThumbCellKey); it != info.end()) cell = it->second.objectAs<TevKV3Thumbnail>();
    if (!cell) return;
    // Stays -1 when the notification carries no number, which the range test then turns away.
    long button = -1;
    if (auto it = info.find(kZRThumbButtonNumberKey); it != info.end()) button = it->second.integerValue();
    if (button < 0 || button > 4) return;
    const bool rotate = button >= 3;
    // The warning about inserted text concerns turning only, not marking.
    if (rotate && !defaults_->boolForKey("TevUDHideRotateTextMessage") && !showRotateTextMessageIfNeededWithThumbArray({cell}))
        return;
    const std::string clicked = cell->fullPath();

    std::vector<std::string> paths;
    for (const auto& t : view->selectedThumbnailsSetIgnoreFilter(false)) {
        if (!t->fullPath().empty()) paths.push_back(t->fullPath());
        // Paired files are included, so a click on either file of a selected pair counts as a
        // click within the selection.
        if (auto p = t->pairedThumbnail(); p && !p->fullPath().empty()) paths.push_back(p->fullPath());
    }
    const bool alone = std::find(paths.begin(), paths.end(), clicked) == paths.end();
    if (alone) {
        // A thumbnail without a path is never found in the list and so ends here, before the
        // selection is touched.
        if (clicked.empty()) return;
        if (!paths.empty()) view->unselectAllWithPostNotification(true);
        paths = {clicked};
    }
    if (rotate) {
        // Button 3 turns left, passed on as 270, and button 4 turns right, passed on as 90.
        rotateThumbAngle_withPathArray(button == 3 ? 270 : 90, paths);
    } else if (ZRDBColorMark::mark_which(paths, int(button + 1)))
        // The drawn marks and the filter read the thumbnails' copies: they follow the catalogue.
        for (const auto& p : paths)
            if (auto t = view->thumbnailWithPath_ignoreFilter(p, true)) t->setColorMark(int(button + 1));
    view->setNeedsDisplayInRect(view->visibleRectInView());
    // Selected only now, after the work is done, and looked up with the filter in force, so a
    // thumbnail that the filter hides is not selected.
    if (alone)
        if (auto t = view->thumbnailWithPath_ignoreFilter(clicked, false))
            view->selectThumbnail_expandSelection_postNotification(t, false, true);
}
