// ZRBrowsSortFilter: the browse window's sort and upload-flag filter.
//
// It owns the sort pop-up of the control bar with its menu and menu controller,
// the sort index saved per navigation tab, the sort menu's order check, the
// custom-order switch and the upload-flag filter button. It acts on the thumbnail
// views the window lists and learns the rest from the window through Host.
#pragma once

#include "app/browse/ZRBrowsCommand.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pf {
class Button;
class Menu;
class MenuItem;
class Object;
class PopUpButton;
class Responder;
class UserDefaults;
} // namespace pf
class TevKV3ThumbnailView;
class ZRSortPopMenuController;
class ZRThumbToolViewFolderView;

class ZRBrowsSortFilter {
public:
    using ThumbViewRef = std::shared_ptr<TevKV3ThumbnailView>;

    // What the part asks of its window.
    struct Host {
        std::function<const std::vector<ThumbViewRef>&()> thumbnailViews;
        std::function<ThumbViewRef()> firstView, activeView, targetView;
        // "folder", "albumn", "calendar"... and the tab index (1: folder).
        std::function<std::string()> navigationTab;
        std::function<long()> sourceListTab;
        std::function<ZRThumbToolViewFolderView*()> controlBar;
        // The View menu, for the custom-order switch and the filter items.
        std::function<pf::Menu*()> viewMenu;
        // After the filter changed what is shown.
        std::function<void()> filterDidChange;
        // The current function adjusts its own upload-flag button.
        std::function<void()> adjustFunctionUploadButton;
    };

    ZRBrowsSortFilter(pf::UserDefaults& defaults, Host host);
    ~ZRBrowsSortFilter();
    ZRBrowsSortFilter(const ZRBrowsSortFilter&) = delete;
    ZRBrowsSortFilter& operator=(const ZRBrowsSortFilter&) = delete;

    pf::PopUpButton& sortPopUpButton() const { return *pop_; }
    const std::shared_ptr<pf::PopUpButton>& sortPopUpButtonRef() const { return pop_; }
    pf::Menu& sortPopMenu() const { return *popMenu_; }
    ZRSortPopMenuController* sortPopMenuController() const { return popMenuController_.get(); }

    // The saved indexes from the settings, and back.
    void readSavedIndexes();
    void writeSavedIndexes() const;
    // Fills the pop-up, selects the folder tab's order and adds the controls; items act on target.
    void setUp(pf::Responder* target);

    // Sorts every thumbnail view by the sender's kind (a pop-up: its selected item's tag).
    void doThumbSort(pf::Object* sender);
    // Tags 250 to 254, 260 and 261 from the sort menu: the sender's menu gives the order or key.
    void doSortMenuCommand(pf::Object* sender, ZRBrowseCommandTag tag);
    // The pop-up index a sort-menu command selects (-1: nothing to do).
    static long sortPopIndexForMenuCommand(ZRBrowseCommandTag tag, const pf::Menu& menu, long currentIndex);
    // Tag 262: custom sort (moving thumbnails by hand) on or off.
    void doThumbSortNotUseCustom(pf::Object* sender);
    bool useThumbnailCustomSort() const;
    // Tags 250 to 254, 260 to 262 and 1000 to 1008.
    bool validateSortCommandItem(pf::MenuItem& item);
    bool validateSortMenuItem(pf::MenuItem& item);
    // The pop-up shows the custom order; the folder tab keeps it when atFolder.
    void selectCustomOrder(bool atFolder);
    // The kind of the selected item (0: none).
    std::int32_t selectedSortKind() const;
    // The selected kind as an index of the whole list of kinds (-1: none), and back.
    long selectedSortIndex() const;
    void selectSortIndex(long index);

    // Tag 16000: only the files flagged for upload, or every file.
    void doToggleVisibleOnlySNSUploadFlaggedFiles(pf::Object* sender);
    void turnVisibleOnlySNSUploadFlaggedFilesTo(int visibility);
    void adjustVisibleOnlySNSUploadFlaggedFilesButton();
    bool validateVisibleOnlySNSUploadFlaggedFilesMenuItem(pf::MenuItem& item);
    const std::shared_ptr<pf::Button>& visibleOnlySNSUploadFlaggedFilesButton() const { return uploadButton_; }
    // The pop-up's action and the View menu's items (added once); they act on target.
    void installSortControls(pf::Responder* target);

    bool sortPopCanDrawTitle() const { return canDrawTitle_; }
    void setSortPopCanDrawTitle(bool on) { canDrawTitle_ = on; }
    ZRBrowseCommandTag checkedSortOptionMenu() const { return checkedOption_; }
    std::int32_t thumbSortIndexAtFolder() const { return indexAtFolder_; }
    std::int32_t thumbSortIndexAtLibrary() const { return indexAtLibrary_; }
    std::int32_t thumbSortIndexAtAlbum() const { return indexAtAlbum_; }

private:
    pf::UserDefaults& defaults_;
    Host host_;
    std::shared_ptr<pf::Menu> popMenu_;
    std::shared_ptr<pf::PopUpButton> pop_;
    std::unique_ptr<ZRSortPopMenuController> popMenuController_;
    std::shared_ptr<pf::Button> uploadButton_;
    std::int32_t indexAtAlbum_ = 0, indexAtFolder_ = 0, indexAtLibrary_ = 0;
    bool canDrawTitle_ = true;
    bool adjustingUploadButton_ = false;
    ZRBrowseCommandTag checkedOption_ = 260;
};
