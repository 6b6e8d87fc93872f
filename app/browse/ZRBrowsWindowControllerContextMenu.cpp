// Context menus of the browse thumbnails, the document area and the section
// headers: by the kind of data source shown, the selected source-list row and the
// number of selected files; the keys no view of the window used.
#include "app/browse/ZRBrowsWindowController.h"
#include "app/browse/ZRBrowsFunctionHost.h"

#include "app/browse/ZRBrowsWindowControllerPrivate.h"
#include "app/navigation/TevBrowseExtension.h"
#include "app/navigation/TevSourceList.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/Window.h"
#include "sdk/plugin/ZRPlugin.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSourceAlbumDBRecord.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSourceDirectory.h"
#include "sdk/thumbnails/TevKV3ThumbnailTypes.h"

#include <map>

namespace {

struct MenuItemRow {
    // Also 0 for rows with their own action, which are looked up by that action and not by tag.
    int tag; // -1 a separator
    const char* title;
    const char* action = nullptr; // an action of its own instead of the tag
};

using Rows = std::vector<MenuItemRow>;

const Rows kMarks = {{700, "IDGZ_COLOR_MARK_1"}, {701, "IDGZ_COLOR_MARK_2"}, {702, "IDGZ_COLOR_MARK_3"},
                     {703, "IDGZ_REMOVE_COLOR_MARK"}};
const Rows kBoxes = {{823, "IDGZ_ADD_SELECTION_A"}, {824, "IDGZ_ADD_SELECTION_B"}};
const Rows kFlags = {{2227, "IDGZ_TOGGLE_FAVORITE"}, {2228, "IDGZ_TURN_OFF_UPLOAD_FLAG"},
                     {0, "IDGZ_MOVE_FILES", "moveSelectedFiles:"}};
const Rows kAlbumFiles = {{0, "IDGZ_KL3_SPLIT_ALBUM_MENU", "splitAlbum:"}, {0, "IDGZ_KL3_SET_ALBUM_IMAGE_MENU", "setAlbumMainImage:"}};

// Puts one separator between neighbouring groups: two rotate rows joined with four mark rows give
// 2 + 1 + 4 = 7 rows.
Rows join(std::initializer_list<Rows> parts) {
    Rows out;
    for (const auto& p : parts) {
        // Both tests are needed: the first keeps a separator off the top of the menu, the second
        // keeps an empty group from leaving a stray one.
        if (!out.empty() && !p.empty()) out.push_back({-1, ""});
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

// The items of each menu, as the window's interface file lays them out.
const std::map<std::string, Rows>& menuRows() {
    // Built on the first call and then shared. The shared groups above are copied into each menu,
    // so a change to one of them reaches each menu that joins it.
    static const std::map<std::string, Rows> rows = [] {
        const Rows open = {{211, "IDGZ_VIEW_MODE"}, {131, "IDGZ_OPEN_WITH_EXTERNAL_APP"}};
        const Rows rotate = {{120, "IDGZ_ROTATE_RIGHT"}, {121, "IDGZ_ROTATE_LEFT"}};
        const Rows one = {{61, "IDGZ_RENAME"}, {2211, "IDGZ_REVEAL_ORIGINAL"}, {63, "IDGZ_DELETE"}};
        const Rows many = {{820, "IDGZ_BATCH_PROCESS"}, {63, "IDGZ_DELETE"}};
        const Rows refresh = {{297, "IDGZ_REFRESH"}};
        std::map<std::string, Rows> m;
        m["thumbContextMenuFolder"] = join({{{804, "IDGZ_NEW_FOLDER"}, {805, "IDGZ_ADD_SHORTCUT"}}, refresh});
        m["thumbContextMenuFolderSingleSel"] = join({open, rotate, kMarks, kBoxes, kFlags, one});
        m["thumbContextMenuFolderMultiSel"] = join({rotate, kMarks, kBoxes, kFlags, many});
        m["thumbContextMenuAlbum"] = refresh;
        m["thumbContextMenuAlbumSel"] = join({{{61, "IDGZ_RENAME"}, {63, "IDGZ_DELETE"}}, refresh});
        m["thumbContextMenuAlbumFile"] = refresh;
        m["thumbContextMenuAlbumFileSingleSel"] = join({open, rotate, kMarks, kBoxes, kFlags, kAlbumFiles, {{2211, "IDGZ_REVEAL_ORIGINAL"}}});
        // Several files get the split item alone, the first row of kAlbumFiles; setting the album
        // image stays with the single-file menu. Reordering kAlbumFiles would change which item
        // appears here.
        m["thumbContextMenuAlbumFileMultiSel"] = join({rotate, kMarks, kBoxes, kFlags, {kAlbumFiles.front()}, {{820, "IDGZ_BATCH_PROCESS"}}});
        m["thumbContextMenuPhotosSingleSel"] = join({open, rotate, kMarks, kBoxes, kFlags, one});
        m["thumbContextMenuPhotosMultiSel"] = join({rotate, kMarks, kBoxes, kFlags, many});
        m["thumbContextMenuLastImport"] = refresh;
        m["thumbContextMenuLastImportFolder"] = join({{{804, "IDGZ_NEW_FOLDER"}}, refresh});
        m["thumbContextMenuFavoriteSingleSel"] = join({open, rotate, kMarks, kBoxes, kFlags, {{2211, "IDGZ_REVEAL_ORIGINAL"}}});
        m["thumbContextMenuFavoriteMultiSel"] = join({rotate, kMarks, kBoxes, kFlags, {{820, "IDGZ_BATCH_PROCESS"}}});
        m["thumbContextMenuFavorite"] = refresh;
        m["thumbContextMenuDevice"] = refresh;
        return m;
    }();
    return rows;
}

} // namespace

// Each menu is built once per window and cached by name, so callers share one object, and a change
// made to it shows the next time it opens. An unknown name gives null and is not cached.
std::shared_ptr<pf::Menu> ZRBrowsWindowController::thumbContextMenu(const std::string& name) {
    if (auto it = contextMenus_.find(name); it != contextMenus_.end()) return it->second;
    auto rows = menuRows().find(name);
    if (rows == menuRows().end()) return nullptr;
    auto menu = pf::Menu::menuWithTitle(name);
    for (const auto& r : rows->second) {
        if (r.tag < 0) {
            menu->addItem(pf::MenuItem::separatorItem());
            continue;
        }
        // Rows without an action go through the tag dispatch of doPluginToolButton_tag, which
        // reads the tag set on the next line.
        auto item = pf::MenuItem::itemWithTitle(zrbrows::text(r.title), r.action ? r.action : "doPluginToolButton:");
        item->setTag(r.tag);
        item->setTarget(this);
        menu->addItem(item);
    }
    contextMenus_[name] = menu;
    return menu;
}

// Counts files rather than thumbnails: a group of three plus one single thumbnail gives 4. A group
// without members counts as one, so a selected thumbnail is not taken for an empty selection.
long ZRBrowsWindowController::contextMenuSelectionCount(const TevKV3ThumbnailView& view) {
    long n = 0;
    for (const auto& t : view.selectedThumbnailsSetIgnoreFilter(false)) {
        if (!t) continue;
        if (t->kind() == kTevThumbKindGroup && !t->memberThumbnails().empty()) n += long(t->memberThumbnails().size());
        else ++n;
    }
    return n;
}

// The data source is tested first, so a directory gets the folder menus whichever source-list row
// is selected. Otherwise the row decides, and within most rows the number of selected files.
std::string ZRBrowsWindowController::thumbContextMenuNameForView_hit(TevKV3ThumbnailView& view,
                                                                     const TevKV3ThumbnailRef& hit) {
    const long n = contextMenuSelectionCount(view);
    // A count of 1 picks the first name, 2 or more the second, and 0 the background menu.
    auto byCount = [&](const char* one, const char* several, const char* none) {
        return std::string(n == 1 ? one : n >= 2 ? several : none);
    };
    auto* ds = view.dataSource().get();
    if (dynamic_cast<TevKV3ThumbnailDataSourceDirectory*>(ds))
        return byCount("thumbContextMenuFolderSingleSel", "thumbContextMenuFolderMultiSel", "thumbContextMenuFolder");
    const long row = sourceListController() ? sourceListController()->selectedItemTag() : 0;
    const std::string tab = sourceListSelectedTabIdentifier();
    switch (row) {
    case kTevSourceListTagLastImport:
    case kTevSourceListTagCapture:
        // The same two rows show either folders or photos, and the tab tells which; the new-folder
        // item is offered under the folder tab alone.
        if (tab == "folder")
            return byCount("thumbContextMenuFolderSingleSel", "thumbContextMenuFolderMultiSel",
                           "thumbContextMenuLastImportFolder");
        return byCount("thumbContextMenuPhotosSingleSel", "thumbContextMenuPhotosMultiSel", "thumbContextMenuLastImport");
    case kTevSourceListTagFavorite:
    case kTevSourceListTagUploadFlag:
    case kTevSourceListTagSelectionA:
    case kTevSourceListTagSelectionB:
        return byCount("thumbContextMenuFavoriteSingleSel", "thumbContextMenuFavoriteMultiSel", "thumbContextMenuFavorite");
    // The device menu is the same whatever is selected.
    case kTevSourceListTagDevice: return "thumbContextMenuDevice";
    case kTevSourceListTagAlbums:
        // Here the thumbnails are the albums themselves, so the count is not used. Rename and
        // delete come up only when the clicked album is part of the selection; a click on an
        // unselected one, or on empty space, gets the background menu.
        if (dynamic_cast<TevKV3ThumbnailDataSourceAlbumDBRecord*>(ds)) {
            bool hitSelected = false;
            if (hit)
                for (const auto& t : view.selectedThumbnailsSetIgnoreFilter(false)) hitSelected = hitSelected || t == hit;
            return hitSelected ? "thumbContextMenuAlbumSel" : "thumbContextMenuAlbum";
        }
        return byCount("thumbContextMenuAlbumFileSingleSel", "thumbContextMenuAlbumFileMultiSel", "thumbContextMenuAlbumFile");
    case kTevSourceListTagPhotos:
        // With nothing selected this row borrows the album file background menu, which holds just
        // the refresh item.
        return byCount("thumbContextMenuPhotosSingleSel", "thumbContextMenuPhotosMultiSel", "thumbContextMenuAlbumFile");
    // An empty name tells the caller to show no menu.
    default: return {};
    }
}

// Each return holds a value, and a null menu inside it means that no menu is shown. Callers have
// to test the pointer, not just the optional.
std::optional<std::shared_ptr<pf::Menu>> ZRBrowsWindowController::thumbnailView_needMenuForEvent(TevKV3ThumbnailView* view,
                                                                                                 const pf::Event& e) {
    bool ours = false;
    for (const auto& v : thumbsViewArray_) ours = ours || v.get() == view;
    // Views outside this window's list get no menu. The null test stands apart because a null
    // entry in the list would match a null view.
    if (!view || !ours) return std::shared_ptr<pf::Menu>();
    const long row = sourceListController() ? sourceListController()->selectedItemTag() : 0;
    // The people row leaves its menus to the browse extension, except when a directory is shown,
    // which gets the folder menus below.
    if (row == kTevSourceListTagPeople && !dynamic_cast<TevKV3ThumbnailDataSourceDirectory*>(view->dataSource().get())) {
        if (browseExtension_)
            if (auto menu = browseExtension_->thumbnailView_needMenuForEvent(*view, e)) return *menu;
        return std::shared_ptr<pf::Menu>();
    }
    // The event location is in window coordinates, and the index lookup needs the view's own.
    const std::size_t index = view->thumbnailIndexAtPoint(view->convertPoint_fromView(e.locationInWindow, nullptr));
    const TevKV3ThumbnailRef hit = index == kTevNotFound ? nullptr : view->thumbnailAtIndex(index);
    // A right click on empty space is about the place, not the chosen files: the
    // selection goes, as a left click there does, and the background menu comes.
    if (!hit && e.type == pf::Event::Type::RightMouseDown) view->unselectAllWithPostNotification(true);
    // The name has to be worked out after the deselection above, since it depends on the count.
    // With three files selected in a folder, a right click on empty space brings the count to 0
    // and gives thumbContextMenuFolder.
    const std::string name = thumbContextMenuNameForView_hit(*view, hit);
    return name.empty() ? std::shared_ptr<pf::Menu>() : thumbContextMenu(name);
}

std::shared_ptr<pf::Menu> ZRBrowsWindowController::documentView_needMenuForEvent(TevKV3DocumentView* view, const pf::Event& e) {
    // Answers for this window's own document view and for no other.
    if (!view || view != documentView().get()) return nullptr;
    auto first = firstThumbnailView();
    if (!first) return nullptr;
    // The first thumbnail view decides, with the event placed in its coordinates. A right click
    // that meets no thumbnail there clears that view's selection as well.
    return thumbnailView_needMenuForEvent(first.get(), e).value_or(nullptr);
}

std::shared_ptr<pf::Menu> ZRBrowsWindowController::sectionHeader_needMenuForEvent(TevSectionHeaderView&, const pf::Event&) {
    const long row = sourceListController() ? sourceListController()->selectedItemTag() : 0;
    // Both conditions must hold: the last import row and the album tab.
    if (row == kTevSourceListTagLastImport && sourceListSelectedTabIdentifier() == "album")
        return thumbContextMenu("thumbContextMenuLastImport");
    // Section headers have no menu of their own.
    return nullptr;
}

void ZRBrowsWindowController::installKeyHandling() {
    // Puts the controller behind the window in the responder chain, so that keys the views leave
    // unused arrive in keyDown.
    if (window_) window_->setNextResponder(this);
}

void ZRBrowsWindowController::keyDown(pf::Event& e) {
    if (functionHost_->plugin())
        if (auto answer = functionHost_->plugin()->handleKeyDown(e); answer && !*answer) return;
    // A true result likewise means the key was not used, and it goes on to the base class.
    if (handleKeyDown(e)) pf::WindowController::keyDown(e);
}
