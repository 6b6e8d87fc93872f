// The light box's strip and pane menus, colour marks, the colour-mark filter,
// selection boxes, status strings, the property pane and the strip area's limits.
#include "plugins/lightbox/ZRLightBoxPlugin.h"

#include "platform/FileManager.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/Event.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"
#include "plugins/lightbox/ZRLightBoxContainerView.h"
#include "plugins/lightbox/ZRLightBoxDividedView.h"
#include "plugins/lightbox/ZRLightBoxImageView.h"
#include "sdk/catalogue/ZRDBColorMark.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/imaging/ZRExifInfo.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/thumbnails/TevKV3ThumbnailTypes.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"
#include "sdk/ui/ZRColorMarkMenu.h"
#include "sdk/ui/ZRHorizontalSplitView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace {

std::string text(const char* id) { return ZRLocalize::getLocalizeObject()->getLocalizedString(id); }

// One row of the colour-mark filter: the menu or button tag, the flag bit it toggles and its key.
// A bit of 0 stands for the row that switches filtering off, which the code below tests for
// instead of the tag.
struct FilterRow {
    long tag;
    unsigned bit;
    const char* key;
};
// The one table behind the filter: the lent menu, the key equivalents, the button states, the menu
// validation and the flag arithmetic all walk it. buildStripMenus pairs its own items with these
// rows by index, so the order here must stay the order of the items there.
constexpr FilterRow kFilterRows[] = {{1610, 0, "0"},
                                     {1611, kTevColorMarkFilterFirst, "1"},
                                     {1612, kTevColorMarkFilterSecond, "2"},
                                     {1613, kTevColorMarkFilterThird, "3"},
                                     {1614, kTevColorMarkFilterNoMark, "\b"}};
// The union of the four bits, used to recognise a filter that would let every kind of file
// through.
constexpr unsigned kAllFilterBits =
    kTevColorMarkFilterFirst | kTevColorMarkFilterSecond | kTevColorMarkFilterThird | kTevColorMarkFilterNoMark;

// The thumbnail and its pair, each with a path, their data loaded.
std::vector<TevKV3ThumbnailRef> withPair(const TevKV3ThumbnailRef& t)
{
    // The given thumbnail comes first and its pair second. A null thumbnail gives an empty list,
    // and a missing pair or one without a path is left out, so callers can use every entry without
    // checking it.
    std::vector<TevKV3ThumbnailRef> out;
    for (const auto& u : {t, t ? t->pairedThumbnail() : nullptr}) {
        if (!u || u->fullPath().empty())
            continue;
        // Loading comes before the thumbnail is handed out, so callers set marks and box flags on
        // one whose data is already there.
        if (!u->isCompleteLoadData())
            u->loadThumbnailData();
        out.push_back(u);
    }
    return out;
}

// Name, date, pixels (only for a file that exists) and size of a file.
std::vector<std::string> fileStrings(const std::string& name, const std::string& path)
{
    // The list has four entries whatever happens, with empty strings for what can't be read, so
    // the columns of the status bar keep their places. An empty path gives the name followed by
    // three empty strings.
    std::vector<std::string> out{name};
    auto exif = path.empty() ? nullptr : ZRExifInfo::initWithPath_readOnly(path, true);
    out.push_back(exif ? exif->stringOfDateOriginalBySystemOrder_withTime_yearIsFourDigit_includeDB(true, true, false, true)
                             .value_or("")
                       : "");
    // The error_code overload of exists() reports a failure as false instead of throwing, so an
    // unreadable path only blanks the pixels.
    std::error_code ec;
    out.push_back(exif && std::filesystem::exists(path, ec) ? exif->stringOfPixels().value_or("") : "");
    out.push_back(exif ? exif->stringOfFileSize().value_or("") : "");
    return out;
}

} // namespace

// Menus.

void ZRLightBoxPlugin::buildStripMenus()
{
    // A null id gives an empty title, which the three mark rows of the filter use until their
    // names are filled in when the menu is asked for. The handler captures only the plugin, not
    // the locals of this method, so it stays valid after the method returns. All these items run
    // through doPluginToolButton and are told apart by tag.
    auto item = [this](const char* id, long tag) {
        auto i = pf::MenuItem::itemWithTitle(id ? text(id) : std::string());
        i->setTag(tag);
        setMenuItemHandler(*i, [this](pf::MenuItem& m) { doPluginToolButton(&m); });
        return i;
    };
    auto submenu = [](const std::string& title, const std::vector<std::shared_ptr<pf::MenuItem>>& items, long tag) {
        auto holder = pf::MenuItem::itemWithTitle(title);
        holder->setTag(tag);
        auto menu = pf::Menu::menuWithTitle(title);
        for (const auto& i : items)
            menu->addItem(i);
        holder->setSubmenu(menu);
        return holder;
    };
    // A function rather than a shared item, because the three strip menus each need a filter
    // submenu of their own. The holder's tag is 1615.
    auto filter = [&]() {
        std::vector<std::shared_ptr<pf::MenuItem>> rows{item("IDGZ_KV2_NO_FILTERING", 1610), item(nullptr, 1611),
                                                        item(nullptr, 1612), item(nullptr, 1613),
                                                        item("IDGZ_NO_MARK", 1614)};
        // The same keys as the window's own filter items.
        for (std::size_t k = 0; k < rows.size(); ++k) {
            rows[k]->setKeyEquivalent(kFilterRows[k].key);
            rows[k]->setKeyEquivalentModifierMask(pf::ControlKeyMask);
        }
        return submenu(text("IDGZ_QUERY_CLASSFY_MARK"), rows, 1615);
    };
    // Selecting all is handled here directly on the strip; its tag 114 doesn't pass through
    // doPluginToolButton.
    auto selectAll = [this]() {
        auto i = pf::MenuItem::itemWithTitle(text("IDGZ_SELECT_ALL"));
        i->setTag(114);
        i->setHandler([this](pf::MenuItem&) { thumbnailView_->selectAll(); });
        return i;
    };
    auto sep = [] { return pf::MenuItem::separatorItem(); };

    contextMenuThumbNone_ = pf::Menu::menuWithTitle("None Thumbnail");
    for (const auto& i : {filter(), sep(), selectAll(), item("IDGZ_REFRESH_INFO", 297)})
        contextMenuThumbNone_->addItem(i);

    // Builds the menu for one selected thumbnail or for several. The two differ only in the
    // open-folder submenu, which is added for a single file. The calls to item, sep and filter
    // create fresh items each time, so the two menus share none.
    auto selected = [&](bool one) {
        auto menu = pf::Menu::menuWithTitle("None Thumbnail");
        std::vector<std::shared_ptr<pf::MenuItem>> items{
            item("IDGZ_COMPARE_REGIST_1", 740), item("IDGZ_COMPARE_REGIST_2", 741), item("IDGZ_COMPARE_REGIST_3", 742),
            item("IDGZ_COMPARE_REGIST_4", 743), sep(),
            submenu(text("IDGZ_ADD_CLASSFY_MARK"),
                    {item("IDGZ_KV2_MARK_1", 700), item("IDGZ_KV2_MARK_2", 701), item("IDGZ_KV2_MARK_3", 702),
                     item("IDGZ_NO_MARK", 703)},
                    829),
            item("IDGZ_ADD_SELECTION_A", 823), item("IDGZ_ADD_SELECTION_B", 824), sep(), filter(), sep(),
            item("IDGZ_DELETE", 754)};
        if (one) {
            auto folder = submenu(text("IDGZ_OPEN_FOLDER_ON_FILE"),
                                  {item("IDGZ_KV2_ORIGINAL", 2211), item("IDGZ_KL3_EDITED_IMAGE", 2212)}, 0);
            items.push_back(folder);
        }
        for (const auto& i : {sep(), selectAll(), item("IDGZ_REFRESH_INFO", 297), sep(), item("IDGZ_ZR5_DISP_PROPATY", 80)})
            items.push_back(i);
        for (const auto& i : items)
            menu->addItem(i);
        return menu;
    };
    contextMenuThumbOne_ = selected(true);
    contextMenuThumbMulti_ = selected(false);
    buildLentMenus();
}

// Builds the menus that lendThumbnailMenus puts into the window's thumbnail view. Their items go
// to doPluginMenuSelectFromThumbnailView, or to doShowHideWithColorMark for the filter rows, and
// not through doPluginToolButton as those of the strip's own menus do. The marks here carry tags
// 860 to 863, where the strip's menus use 700 to 703.
void ZRLightBoxPlugin::buildLentMenus()
{
    auto item = [this](const char* id, long tag) {
        auto i = pf::MenuItem::itemWithTitle(text(id));
        i->setTag(tag);
        setMenuItemHandler(*i, [this](pf::MenuItem& m) { doPluginMenuSelectFromThumbnailView(&m); });
        return i;
    };
    auto submenu = [](const char* id, const std::vector<std::shared_ptr<pf::MenuItem>>& items, long tag) {
        auto holder = pf::MenuItem::itemWithTitle(text(id));
        holder->setTag(tag);
        auto menu = pf::Menu::menuWithTitle(text(id));
        for (const auto& i : items)
            menu->addItem(i);
        holder->setSubmenu(menu);
        return holder;
    };
    // Without a selection: the colour-mark filter.
    std::vector<std::shared_ptr<pf::MenuItem>> rows;
    for (const auto& row : kFilterRows) {
        // The rows 1611 to 1613 start without a title; setupColorMarkMenu gives them the names of
        // the marks.
        auto i = pf::MenuItem::itemWithTitle(row.tag == 1610 ? text("IDGZ_KV2_NO_FILTERING")
                                             : row.tag == 1614 ? text("IDGZ_NO_MARK")
                                                               : std::string());
        i->setTag(row.tag);
        setMenuItemHandler(*i, [this](pf::MenuItem& m) { doShowHideWithColorMark(&m); });
        rows.push_back(i);
    }
    noThumbnailContextMenu_ = pf::Menu::menuWithTitle("None Thumbnail");
    auto filter = pf::MenuItem::itemWithTitle(text("IDGZ_QUERY_CLASSFY_MARK"));
    filter->setTag(1615);
    auto filterMenu = pf::Menu::menuWithTitle(text("IDGZ_QUERY_CLASSFY_MARK"));
    for (const auto& r : rows)
        filterMenu->addItem(r);
    filter->setSubmenu(filterMenu);
    noThumbnailContextMenu_->addItem(filter);
    // This has to follow the adding of the filter item, because setupColorMarkMenu finds it in the
    // menu by its tag 1615 and returns without doing anything when it isn't there.
    setupColorMarkMenu();
    // With a selection: placing, turning, marks, boxes and removal of the selected files.
    auto selected = [&] {
        auto menu = pf::Menu::menuWithTitle("Thumbnail");
        for (const auto& i : std::vector<std::shared_ptr<pf::MenuItem>>{
                 item("IDGZ_XLB_REGIST_ORDER", 770), item("IDGZ_COMPARE_REGIST_1", 740),
                 item("IDGZ_COMPARE_REGIST_2", 741), item("IDGZ_COMPARE_REGIST_3", 742),
                 item("IDGZ_COMPARE_REGIST_4", 743), pf::MenuItem::separatorItem(),
                 submenu("IDGZ_ROTATE",
                         {item("IDGZ_ROTATE_CLKWISE", 120), item("IDGZ_ROTATE_CCLKWISE", 121), item("IDGZ_ROTATE_180", 122)},
                         0),
                 submenu("IDGZ_ADD_CLASSFY_MARK",
                         {item("IDGZ_KV2_MARK_1", 860), item("IDGZ_KV2_MARK_2", 861), item("IDGZ_KV2_MARK_3", 862),
                          item("IDGZ_NO_MARK", 863)},
                         829),
                 item("IDGZ_ADD_SELECTION_A", 864), item("IDGZ_ADD_SELECTION_B", 865), pf::MenuItem::separatorItem(),
                 item("IDGZ_DELETE", 754)})
            menu->addItem(i);
        return menu;
    };
    // The menus for one and for several thumbnails have the same contents, but the builder runs
    // twice so that each has its own items.
    thumbnailContextMenu_ = selected();
    someThumbnailsContextMenu_ = selected();
}

// Can be called again to refresh the names, since it only changes items that already exist and
// skips rows it doesn't find.
void ZRLightBoxPlugin::setupColorMarkMenu()
{
    // The filter rows of the lent menu: the marks' names, the window's filter keys.
    auto filter = noThumbnailContextMenu_ ? noThumbnailContextMenu_->itemWithTag(1615) : nullptr;
    if (!filter || !filter->submenu())
        return;
    for (const auto& row : kFilterRows) {
        auto i = filter->submenu()->itemWithTag(row.tag);
        if (!i)
            continue;
        // The mark number is the tag less 1610, so tag 1612 asks for mark 2. When there is no such
        // mark the title stays as it was.
        if (row.tag >= 1611 && row.tag <= 1613)
            if (auto mark = ZRDBColorMark::colorMarkWhich(int(row.tag - 1610)))
                i->setTitle(mark->identifier());
        i->setKeyEquivalent(row.key);
        i->setKeyEquivalentModifierMask(pf::ControlKeyMask);
    }
}

// Swaps the view's three context menus for the light box's and remembers the old ones for
// giveBackThumbnailMenus. Only one loan is kept at a time: a second call clears the saved menus,
// so the first view must get its menus back before another loan. The view is held as a bare
// pointer and must outlive the loan.
void ZRLightBoxPlugin::lendThumbnailMenus(TevKV3ThumbnailView* view)
{
    if (!view)
        return;
    lentTo_ = view;
    savedContextMenus_.clear();
    // Only menus that exist are saved. A missing key means that the view had none, and giving back
    // then sets null again.
    if (view->pluginThumbContextMenu())
        savedContextMenus_["kThumbContextMenu"] = view->pluginThumbContextMenu();
    if (view->pluginNoThumbContextMenu())
        savedContextMenus_["kNoThumbContextMenu"] = view->pluginNoThumbContextMenu();
    if (view->someThumbsContextMenu())
        savedContextMenus_["kSomeThumbsContextMenu"] = view->someThumbsContextMenu();
    view->setPluginThumbContextMenu(thumbnailContextMenu_);
    view->setPluginNoThumbContextMenu(noThumbnailContextMenu_);
    view->setSomeThumbsContextMenu(someThumbnailsContextMenu_);
}

void ZRLightBoxPlugin::giveBackThumbnailMenus()
{
    // The loan is forgotten before the menus are restored, so a second call finds no view and does
    // nothing.
    auto* view = lentTo_;
    lentTo_ = nullptr;
    if (!view)
        return;
    auto saved = [this](const char* key) {
        auto it = savedContextMenus_.find(key);
        return it == savedContextMenus_.end() ? nullptr : it->second;
    };
    view->setPluginThumbContextMenu(saved("kThumbContextMenu"));
    view->setPluginNoThumbContextMenu(saved("kNoThumbContextMenu"));
    view->setSomeThumbsContextMenu(saved("kSomeThumbsContextMenu"));
    savedContextMenus_.clear();
}

// Carries out an item of the lent menus. The menu opens in the window's view, but the files are
// the strip's selected ones, taken from selectedPaths. Tags that aren't handled here are passed on
// to the host, and a sender that isn't a menu item is ignored.
void ZRLightBoxPlugin::doPluginMenuSelectFromThumbnailView(pf::Object* sender)
{
    auto* item = dynamic_cast<pf::MenuItem*>(sender);
    if (!item)
        return;
    std::vector<std::string> originals, caches;
    selectedPaths(&originals, &caches);
    const long tag = item->tag();
    if (tag >= 120 && tag <= 122) {
        // The angle travels as an unsigned 32-bit number, so the counterclockwise -90 is passed as
        // 4294967206, which is -90 again when read as a signed 32-bit value.
        if (host() && !originals.empty())
            host()->rotateThumbAngle_withPathArray(std::uint32_t(tag == 120 ? 90 : tag == 121 ? -90 : 180), originals);
    } else if (tag >= 740 && tag <= 743) {
        // Tags 740 to 743 become the pane indexes 0 to 3, so 742 fills the third pane.
        placeInPane(int(tag - 740), originals, caches);
    } else if (tag == 754) {
        removeSelectionCommand(sender);
    } else if (tag == 770) {
        // The index -1 names no particular pane and stands for placing the files in order.
        placeInPane(-1, originals, caches);
    } else if (tag >= 860 && tag <= 863) {
        if (originals.empty())
            return;
        // Tags 860 to 862 give marks 1 to 3 and 863 gives 0, which removes the mark. Unlike
        // addColorMarkToSelectedThumbnails, this sets the chosen mark outright: choosing a mark
        // the files already have leaves it on.
        const int mark = tag == 863 ? 0 : int(tag - 859);
        mark ? ZRDBColorMark::mark_which(originals, mark) : ZRDBColorMark::removeMark(originals);
        // The catalogue was changed by path above, so the loaded thumbnails and the panes' mark
        // toggles are brought into line here, before the strip is redrawn.
        for (const auto& t : thumbnailView_->selectedThumbnailsSetIgnoreFilter(false))
            t->setColorMark(mark);
        for (auto* p : container_->dividedViews())
            p->updateColorMarkToggle();
        thumbnailView_->setNeedsDisplay();
    } else if (tag == 864 || tag == 865) {
        if (host() && !originals.empty())
            host()->doAddFilesToSelectionBox_to(originals, tag == 864 ? 1 : 2);
    } else if (host()) {
        host()->doPluginToolButton_tag(sender, int(tag));
    }
}

// Builds a fresh menu for one pane. All items but the property one go to the pane's doMenuItem, so
// they act on the pane that was clicked, whatever is selected in the strip. The handlers hold the
// bare pane pointer, and their check covers only null, so the menu must not be used once the pane
// is gone.
std::shared_ptr<pf::Menu> ZRLightBoxPlugin::createContextMenuMainWithView(ZRLightBoxDividedView* pane)
{
    auto menu = pf::Menu::menuWithTitle("Context Menu");
    auto item = [pane](const char* id, long tag) {
        auto i = pf::MenuItem::itemWithTitle(text(id));
        i->setTag(tag);
        i->setTarget(pane);
        i->setHandler([pane](pf::MenuItem& m) {
            if (pane)
                pane->doMenuItem(m);
        });
        return i;
    };
    auto submenu = [](const char* id, const std::vector<std::shared_ptr<pf::MenuItem>>& items, long tag) {
        auto holder = pf::MenuItem::itemWithTitle(text(id));
        holder->setTag(tag);
        auto sub = pf::Menu::menuWithTitle(text(id));
        for (const auto& i : items)
            sub->addItem(i);
        holder->setSubmenu(sub);
        return holder;
    };
    // The property item belongs to the plugin and not to the pane, so it takes the same way as tag
    // 80 in the strip's menu.
    auto property = pf::MenuItem::itemWithTitle(text("IDGZ_ZR5_DISP_PROPATY"));
    property->setTag(80);
    setMenuItemHandler(*property, [this](pf::MenuItem& m) { doPluginToolButton(&m); });
    for (const auto& i : std::vector<std::shared_ptr<pf::MenuItem>>{
             item("IDGZ_KV2_COMPARE_LOCK", 758), item("IDGZ_KV2_COMPARE_UNREGIST", 759), pf::MenuItem::separatorItem(),
             submenu("IDGZ_ROTATE",
                     {item("IDGZ_ROTATE_CLKWISE", 855), item("IDGZ_ROTATE_CCLKWISE", 856), item("IDGZ_ROTATE_180", 857)},
                     0),
             pf::MenuItem::separatorItem(),
             submenu("IDGZ_ADD_CLASSFY_MARK",
                     {item("IDGZ_KV2_MARK_1", 860), item("IDGZ_KV2_MARK_2", 861), item("IDGZ_KV2_MARK_3", 862),
                      item("IDGZ_NO_MARK", 863)},
                     829),
             item("IDGZ_ADD_SELECTION_A", 864), item("IDGZ_ADD_SELECTION_B", 865), pf::MenuItem::separatorItem(),
             property})
        menu->addItem(i);
    return menu;
}

std::optional<std::shared_ptr<pf::Menu>> ZRLightBoxPlugin::thumbnailView_needMenuForEvent(TevKV3ThumbnailView* view,
                                                                                          const pf::Event&)
{
    // A view other than the strip gets an engaged optional that holds a null menu, which is
    // different from nullopt. Callers have to tell the two apart.
    if (view != thumbnailView_.get())
        return std::shared_ptr<pf::Menu>();
    const auto n = thumbnailView_->selectedThumbnailsSetIgnoreFilter(false).size();
    auto menu = n == 0 ? contextMenuThumbNone_ : n == 1 ? contextMenuThumbOne_ : contextMenuThumbMulti_;
    // The names of the marks are filled in each time a menu is asked for, so a renamed mark shows
    // at the next opening. Without a host the name function answers with empty strings.
    adjustColorMarkMenuItemTitle(*menu, [this](int which) { return host() ? host()->markName(which) : std::string(); });
    return menu;
}

void ZRLightBoxPlugin::thumbnailViewBecomeFirstResponder(TevKV3ThumbnailView* view)
{
    // The status strings depend on which view has the focus, so they have to be worked out again
    // when the strip takes it.
    if (view == thumbnailView_.get() && host())
        host()->updateStatusBar();
}

// Colour marks.

void ZRLightBoxPlugin::colorMarkCommand(int mark)
{
    // While a pane has the focus the command never reaches the strip, not even when no focused
    // pane is found, so the strip's selection isn't marked by accident.
    if (paneFocused()) {
        if (auto* pane = container_->focussedView())
            pane->doAddColorMark(mark);
        return;
    }
    addColorMarkToSelectedThumbnails(mark);
}

// Works as a toggle over the whole selection. If at least one selected thumbnail lacks the mark,
// all of them get it; if all have it, it is removed from all. With marks 1 and 2 selected, command
// 1 gives both mark 1, and a second command 1 clears both. Command 0 skips the test and removes
// the marks. Only the selected thumbnails decide, but their paired files follow the result.
void ZRLightBoxPlugin::addColorMarkToSelectedThumbnails(int mark)
{
    const auto selected = thumbnailView_->selectedThumbnailsSetIgnoreFilter(false);
    int next = 0;
    if (mark != 0)
        for (const auto& t : selected) {
            // The mark is compared only after the thumbnail's data is loaded, since the decision
            // for the whole selection rests on it.
            if (!t->isCompleteLoadData())
                t->loadThumbnailData();
            if (t->colorMark() != mark) {
                next = mark;
                break;
            }
        }
    // As next is the same for the whole selection, at most one of the two lists gets entries and
    // the other call below receives an empty list.
    std::vector<std::string> marked, unmarked;
    for (const auto& t : selected)
        for (const auto& u : withPair(t)) {
            u->setColorMark(next);
            (next ? marked : unmarked).push_back(u->fullPath());
        }
    ZRDBColorMark::mark_which(marked, next);
    ZRDBColorMark::removeMark(unmarked);
    for (auto* p : container_->dividedViews())
        p->updateColorMarkToggle();
    thumbnailView_->setNeedsDisplay();
}

// Selection boxes.

void ZRLightBoxPlugin::selectionBoxCommand(int which)
{
    // The same choice as in colorMarkCommand: a focused pane takes the command for its own file,
    // otherwise the strip's selection does.
    if (paneFocused()) {
        if (auto* pane = container_->focussedView())
            pane->toggleRegisterSelection(which);
        return;
    }
    toggleSelectedThumbnailsInSelectionBox(which);
}

void ZRLightBoxPlugin::toggleSelectedThumbnailsInSelectionBox(int which)
{
    if (!host())
        return;
    const auto selected = thumbnailView_->selectedThumbnailsSetIgnoreFilter(false);
    if (selected.empty())
        return;
    // The window adds the selection with its paired files, or takes it out when the box holds it all.
    const bool added = host()->toggleSelectionBox(which, thumbnailView_.get());
    // The one answer of the host applies to the whole selection, so the thumbnails and their pairs
    // all get the same flag and agree with the box.
    for (const auto& t : selected)
        for (const auto& u : withPair(t))
            which == 1 ? u->setIsSelectionA(added) : u->setIsSelectionB(added);
    thumbnailView_->setNeedsDisplay();
}

// The colour-mark filter.

unsigned ZRLightBoxPlugin::colorMarkFlagAfterTag(unsigned flag, long tag)
{
    for (const auto& r : kFilterRows) {
        if (r.tag != tag)
            continue;
        if (r.bit == 0)
            return 0;
        const unsigned f = flag ^ r.bit;
        // With all four bits set nothing would be hidden, so the flag falls back to 0. If first,
        // second and third are on, pressing the no-mark row gives 0 and not all four bits, and the
        // no-filtering row then shows as on.
        return (f & kAllFilterBits) == kAllFilterBits ? 0 : f;
    }
    return flag;
}

void ZRLightBoxPlugin::doShowHideWithColorMark(pf::Object* sender)
{
    // The sender may be a menu item or a button of the filter bar, and both carry the same tags.
    // With another sender the tag stays -1, which matches no row, so the flag is kept and only
    // applied again.
    long tag = -1;
    if (auto* item = dynamic_cast<pf::MenuItem*>(sender))
        tag = item->tag();
    else if (auto* view = dynamic_cast<pf::View*>(sender))
        tag = view->tag();
    auto active = host() ? host()->activeThumbnailView() : nullptr;
    // The window's active view decides the starting flag and the strip is only the fallback. The
    // result goes to both, which brings them back into step even if their flags differed before.
    const unsigned flag = colorMarkFlagAfterTag(active ? active->colorMarkSelectionFlag() : thumbnailView_->colorMarkSelectionFlag(), tag);
    for (const auto& v : {active, thumbnailView_})
        if (v) {
            v->setColorMarkSelectionFlag(flag);
            v->applyFilter();
        }
    // The buttons read the flag back from the views, so this has to come after the flag has been
    // set.
    adjustShowHideColorMarkButtons();
}

void ZRLightBoxPlugin::adjustShowHideColorMarkButtons()
{
    // Reads the flag from the same source as doShowHideWithColorMark: the active view, or the
    // strip when there is none.
    auto active = host() ? host()->activeThumbnailView() : nullptr;
    const unsigned f = active ? active->colorMarkSelectionFlag() : thumbnailView_->colorMarkSelectionFlag();
    if (_showHideColorMarkButtonsView)
        for (const auto& r : kFilterRows)
            for (const auto& v : _showHideColorMarkButtonsView->subviews())
                if (auto* b = dynamic_cast<pf::Button*>(v.get()); b && b->tag() == r.tag)
                    b->setState((r.bit == 0 ? f == 0 : (f & r.bit) != 0) ? pf::OnState : pf::OffState);
    if (host())
        host()->adjustVisibleOnlySNSUploadFlaggedFilesButton();
}

// Besides answering whether the item is enabled, this updates it: the title of a mark row from the
// host's name, unless that is empty, and the check mark from the flag. Items are disabled while
// the view that supplies the flag is loading.
bool ZRLightBoxPlugin::validateShowHideColorMarkMenuItem(pf::MenuItem& item) const
{
    auto active = host() ? host()->activeThumbnailView() : nullptr;
    const unsigned f = active ? active->colorMarkSelectionFlag() : thumbnailView_->colorMarkSelectionFlag();
    for (const auto& r : kFilterRows)
        if (r.tag == item.tag()) {
            if (r.tag >= 1611 && r.tag <= 1613 && host())
                if (auto name = host()->markName(int(r.tag - 1610)); !name.empty())
                    item.setTitle(name);
            item.setState((r.bit == 0 ? f == 0 : (f & r.bit) != 0) ? pf::OnState : pf::OffState);
        }
    return !(active ? active->isLoading() : thumbnailView_->isLoading());
}

// Status and property.

std::optional<std::vector<std::string>> ZRLightBoxPlugin::pluginStatusBarStrings()
{
    auto* w = splitView_->window();
    pf::Responder* first = w ? w->firstResponder() : nullptr;
    if (auto* image = dynamic_cast<ZRLightBoxImageView*>(first)) {
        ZRLightBoxDividedView* pane = nullptr;
        // An image view that belongs to none of the container's panes gives an empty list.
        for (auto* p : container_->dividedViews())
            if (p->imageView().get() == image)
                pane = p;
        if (!pane)
            return std::vector<std::string>{};
        // Only the leading digits of the number string are taken; the 0 stays when it doesn't
        // begin with a number.
        int number = 0;
        std::sscanf(image->numberString().c_str(), "%d", &number);
        std::vector<std::string> out{std::to_string(number) + ":"};
        const std::string path = pane->imagePath().value_or("");
        auto rest = fileStrings(path.empty() ? "" : std::filesystem::path(path).stem().string(), path);
        out.insert(out.end(), rest.begin(), rest.end());
        char mag[32];
        // The factor is shown as a percentage with one decimal, so 0.5 becomes "50.0%". An empty
        // pane gets an empty string instead.
        std::snprintf(mag, sizeof mag, "%.1f%%", image->magnificationForOriginal() * 100);
        out.push_back(path.empty() ? "" : mag);
        return out;
    }
    auto describe = [](const std::string& lead, const TevKV3ThumbnailRef& t) {
        std::vector<std::string> out{lead};
        auto rest = fileStrings(t->fileName(), t->fullPath());
        out.insert(out.end(), rest.begin(), rest.end());
        return out;
    };
    // The thumbnail clicked last counts only while it is still selected; otherwise the answer is
    // null and the caller decides.
    auto pick = [](TevKV3ThumbnailView& view) -> TevKV3ThumbnailRef {
        const auto selected = view.selectedThumbnailsSetIgnoreFilter(false);
        auto hit = view.lastHitThumbnail();
        if (hit && std::find(selected.begin(), selected.end(), hit) != selected.end())
            return hit;
        return nullptr;
    };
    for (int which : {1, 2})
        if (auto box = host() ? host()->selectionBoxThumbnailView(which) : nullptr; box && first == box.get()) {
            auto t = pick(*box);
            // A selection box falls back to the first thumbnail of its selection. The strip
            // further down has no such fallback and answers with an empty list.
            if (!t) {
                const auto selected = box->selectedThumbnailsSetIgnoreFilter(false);
                if (selected.empty())
                    return std::vector<std::string>{};
                t = selected.front();
            }
            return describe(which == 1 ? "A:" : "B:", t);
        }
    auto t = pick(*thumbnailView_);
    if (!t)
        return std::vector<std::string>{};
    // The lead is the thumbnail's light box number; a number of 0 gives an empty lead, so the
    // columns still line up.
    return describe(t->lightBoxNumber() ? std::to_string(t->lightBoxNumber()) + ":" : "", t);
}

void ZRLightBoxPlugin::updateProperty()
{
    if (!host())
        return;
    auto* w = splitView_->window();
    pf::Responder* first = w ? w->firstResponder() : nullptr;
    // Stays null when neither the strip nor a pane with a file has the focus, and the null is
    // handed to the host as well. A pane's file is looked up in the strip by path, ignoring the
    // filter, so a file that the filter hides is still found.
    TevKV3ThumbnailRef current;
    if (first == thumbnailView_.get())
        current = thumbnailView_->lastHitThumbnail();
    else if (auto* image = dynamic_cast<ZRLightBoxImageView*>(first))
        for (auto* p : container_->dividedViews())
            if (p->imageView().get() == image && p->imagePath())
                current = thumbnailView_->thumbnailWithPath_ignoreFilter(*p->imagePath(), true);
    host()->setPropertyThumbnail(current);
}

void ZRLightBoxPlugin::checkAndChangePropertyToolButton()
{
    // The button may not have been built yet, hence the check. Its state is read from the host
    // each time and not kept here.
    if (propertyToolButton_)
        propertyToolButton_->setState(host() && host()->getPropertyShowHideAtXLB() ? pf::OnState : pf::OffState);
}

void ZRLightBoxPlugin::checkAndChangeSelectionBoxToolButton()
{
    if (selectionBoxToolButton_)
        selectionBoxToolButton_->setState(host() && host()->getSelectionBoxShowAtXLB() ? pf::OnState : pf::OffState);
}

// Strip display.

int ZRLightBoxPlugin::stripLineCount() const
{
    // The number of text lines under a thumbnail, 1 with file names and 0 without. The height
    // limits of the strip area count it in.
    return pf::UserDefaults::standardUserDefaults().boolForKey(kShowFileNameKey) ? 1 : 0;
}

void ZRLightBoxPlugin::fitStripToItsArea()
{
    // The strip is as high as its area shows, its thumbnails as large as that allows.
    const pf::Size visible = thumbScroll_->contentSize();
    // The height must be set first, because the thumbnail size on the next line is calculated from
    // the view's own height. The width is left to adjustViewFrame, which comes last, once the new
    // thumbnail size is known.
    thumbnailView_->setFrameSize(pf::Size(thumbnailView_->frame().width(), visible.height));
    thumbnailView_->setThumbnailSize(thumbnailView_->calcThumbnailSizeBySelfHeight());
    thumbnailView_->adjustViewFrame(true);
}

double ZRLightBoxPlugin::thumbAreaSplitView_constrainMinCoordinate_ofSubviewAt(double proposed, long divider) const
{
    // The strip starts at 0, so the position of divider 0 is also the strip's height and a needed
    // height can be returned as a coordinate.
    if (divider == 0)
        return calcNeededThumbAreaHeightWithThumbSize_stringLineCount_scrollView_thumbView(
            pf::Size(60, 60), stripLineCount(), thumbScroll_.get(), thumbnailView_.get());
    if (divider == 1)
        return mainAreaMinHeight();
    return proposed;
}

double ZRLightBoxPlugin::thumbAreaSplitView_constrainMaxCoordinate_ofSubviewAt(double proposed, long divider) const
{
    if (divider != 0)
        return proposed;
    const int need = calcNeededThumbAreaHeightWithThumbSize_stringLineCount_scrollView_thumbView(
        pf::Size(640, 640), stripLineCount(), thumbScroll_.get(), thumbnailView_.get());
    const double V = thumbAreaSplitView_->frame().height(), D = thumbAreaSplitView_->dividerThickness();
    // The main area keeps its least height.
    if (double(int(V - need - D)) < mainAreaMinHeight())
        return V - D - mainAreaMinHeight();
    return need;
}

// Expects one wanted width for each subview, in their order; with another count, or fewer than two
// subviews, it leaves the frames alone. The entry of the main area is ignored, since its width is
// worked out from the rest.
void ZRLightBoxPlugin::layoutPaneSplitView(const std::vector<double>& wanted)
{
    // The panes beside the main area keep their widths; the main area takes the rest.
    // Below its least width the panes give way, each down to a least of its own, before
    // the main area does.
    auto& split = *splitView_;
    const auto& subs = split.subviews();
    if (subs.size() < 2 || wanted.size() != subs.size())
        return;
    const double t = split.dividerThickness(), H = split.bounds().height();
    // The dividers' thickness comes off first, and one is counted beside a hidden pane too, just
    // as the placing loop steps over one after every subview.
    const double room = std::max(0.0, split.bounds().width() - t * double(subs.size() - 1));
    std::vector<double> w(subs.size());
    double sides = 0, slack = 0;
    for (std::size_t k = 0; k < subs.size(); ++k) {
        if (subs[k] == mainView_ || subs[k]->isHidden())
            continue;
        w[k] = std::max(0.0, wanted[k]);
        sides += w[k];
        // The slack is how much a pane can give before it reaches kSidePaneLeastWidth. A pane that
        // is already narrower adds nothing and isn't shrunk further.
        slack += std::max(0.0, w[k] - kSidePaneLeastWidth);
    }
    // The deficit is what the main area lacks to its least width. It is shared among the panes in
    // proportion to their slack. With room 980 and panes of 330 and 230, the main area would get
    // 420 and lacks 150; the slacks are 200 and 100, so the panes give 100 and 50, end at 230 and
    // 180, and the main area gets 570. If the slack is smaller than the deficit, the main area
    // ends below its least width.
    const double deficit = kMainAreaMinWidth - (room - sides);
    if (deficit > 0 && slack > 0) {
        const double give = std::min(deficit, slack);
        for (std::size_t k = 0; k < subs.size(); ++k)
            if (subs[k] != mainView_ && w[k] > kSidePaneLeastWidth) {
                const double d = give * (w[k] - kSidePaneLeastWidth) / slack;
                w[k] -= d;
                sides -= d;
            }
    }
    double x = 0;
    for (std::size_t k = 0; k < subs.size(); ++k) {
        // Hidden panes get width 0. The main area takes the room the panes leave, which is never
        // negative even when they need more than there is.
        const double e = subs[k]->isHidden() ? 0 : subs[k] == mainView_ ? std::max(0.0, room - sides) : w[k];
        subs[k]->setFrame(pf::Rect(x, 0, e, H));
        x += e + t;
    }
}

std::optional<double> ZRLightBoxPlugin::splitView_constrainMinCoordinate_ofSubviewAt(pf::SplitView& split,
                                                                                    double proposed, long divider)
{
    if (&split == splitView_.get()) {
        // The divider after the main area keeps it at its least width.
        const auto& subs = split.subviews();
        // Divider k lies right after subview k, so this matches only the divider on the main
        // area's right edge. If the main area starts at 200, that divider can't go below 770.
        if (divider >= 0 && std::size_t(divider) < subs.size() && subs[std::size_t(divider)] == mainView_)
            return mainView_->frame().minX() + kMainAreaMinWidth;
        return std::nullopt;
    }
    if (&split != thumbAreaSplitView_.get())
        return std::nullopt;
    return thumbAreaSplitView_constrainMinCoordinate_ofSubviewAt(proposed, divider);
}

std::optional<double> ZRLightBoxPlugin::splitView_constrainMaxCoordinate_ofSubviewAt(pf::SplitView& split,
                                                                                    double proposed, long divider)
{
    if (&split != thumbAreaSplitView_.get())
        return std::nullopt;
    return thumbAreaSplitView_constrainMaxCoordinate_ofSubviewAt(proposed, divider);
}

bool ZRLightBoxPlugin::splitView_resizeSubviewsWithOldSize(pf::SplitView& split, const pf::Size&)
{
    // The current widths serve as the wanted ones, so a resized window changes the main area first
    // and the panes only when it falls short. Answering true says that the subviews have been laid
    // out here.
    if (&split == splitView_.get()) {
        std::vector<double> wanted;
        for (const auto& v : split.subviews())
            wanted.push_back(v->frame().width());
        layoutPaneSplitView(wanted);
        return true;
    }
    if (&split != thumbAreaSplitView_.get() || split.subviews().size() != 2)
        return false;
    // A resized window keeps the strip's height; the main area takes the change, down to its least height.
    const pf::Rect b = split.bounds();
    const double D = split.dividerThickness();
    // The strip keeps its height until the main area would fall below its least height, and then
    // gives way, down to 0. With a least height of 300, a divider of 10 and a strip of 150, a
    // total of 700 leaves the strip at 150 and the main area at 540, while a total of 400 gives 90
    // and 300.
    const double strip = std::max(0.0, std::min(thumbScroll_->frame().height(), b.height() - D - mainAreaMinHeight()));
    split.subviews()[0]->setFrame(pf::Rect(0, 0, b.width(), strip));
    split.subviews()[1]->setFrame(pf::Rect(0, strip + D, b.width(), std::max(0.0, b.height() - strip - D)));
    // Runs after both frames are set, because it reads the visible size of the strip's scroll
    // view.
    fitStripToItsArea();
    return true;
}

void ZRLightBoxPlugin::splitViewWillResizeSubviews(pf::SplitView& split)
{
    // The widths the panes came with, before the split view shares the room out.
    if (&split != splitView_.get())
        return;
    // These widths are used by splitViewDidResizeSubviews, which comes after this one. The list is
    // rebuilt each time, so its count matches the panes present now, as layoutPaneSplitView
    // requires.
    paneWidths_.clear();
    for (const auto& v : split.subviews())
        paneWidths_.push_back(v->frame().width());
}

void ZRLightBoxPlugin::splitViewDidResizeSubviews(pf::SplitView& split)
{
    // The strip's thumbnails follow the new height of their area; for the pane split view the
    // widths recorded before the change are laid out again around the main area.
    if (&split == thumbAreaSplitView_.get())
        fitStripToItsArea();
    else if (&split == splitView_.get())
        layoutPaneSplitView(paneWidths_);
}

void ZRLightBoxPlugin::setupThumbnailView()
{
    // The names' line changes the thumbnails' height: they fit the strip's area again.
    thumbnailView_->setNeedDisplayName(stripLineCount() == 1);
    fitStripToItsArea();
}
