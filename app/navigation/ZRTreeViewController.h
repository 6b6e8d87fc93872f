// ZRTreeViewController: the controller of the folder side of the navigation
// area: the folder tree (its delegate and edit-command delegate), the folder
// context menu and its file operations, the browse-history controls, the
// navigation tab view (its delegate) and the include-sub-folders switch.
//
// The folder operations: copy, cut and paste through the general pasteboard,
// move to the Trash (or, with Shift, delete), rename in place or by dialog, new
// folder. The catalogue's records follow every move and rename. A folder is
// never moved or copied into itself or below itself; a delete request of the
// tree spares volumes and system folders.
#pragma once

#include "app/navigation/TevDirectoryStack.h"
#include "app/navigation/TevSourceListWindow.h"

#include "platform/NotificationCenter.h"
#include "platform/ui/Responder.h"
#include "platform/ui/TabView.h"
#include "sdk/folderview/FolderView.h"

#include <functional>
#include <optional>
#include <set>
#include <memory>
#include <string>
#include <vector>

namespace pf {
class Button;
class PopUpButton;
class Menu;
class MenuItem;
} // namespace pf

// Context-menu tags.
enum ZRTreeViewMenuTag : long {
    kZRTreeViewMenuRename = 61,
    kZRTreeViewMenuCopy = 3000,
    kZRTreeViewMenuPaste = 3001,
    kZRTreeViewMenuTrash = 3002,
    kZRTreeViewMenuNewFolder = 3003,
    kZRTreeViewMenuCut = 3006,
    kZRTreeViewMenuRegisterShortcut = 805,
    kZRTreeViewMenuMove = 2219,
};

class ZRTreeViewController : public pf::Responder, public FolderViewDelegate, public FolderViewEditCommandDelegate, public pf::TabViewDelegate {
public:
    static constexpr const char* kReloadForCutNotification = "ThumbnailViewAndTreeViewReloadForCut";
    static constexpr const char* kPasteFileToThumbnailViewNotification = "PasetFileToThumbnailViewNotification";
    static constexpr const char* kCustomSortPathUpdateNotification = "zrRequireCustomSortPathUpdateInFolderNotification";
    static constexpr const char* kTreeViewDidChangedNotification = "zrTreeViewDidChangedNotification";
    static constexpr const char* kIncludeSubFolderNotification = "zrBrowseIncludeSubFolderNotification";
    static constexpr const char* kIncludeSubFolderKey = "zrBrowseIsIncludeSubFolderKey";

    ZRTreeViewController();
    ~ZRTreeViewController() override;
    std::string className() const override { return "ZRTreeViewController"; }

    // Builds the history controls and the context menu, registers the folder-view notices.
    void awakeFromNib();
    void setBrowsWindowController(TevSourceListWindow* w) { window_ = w; }
    TevSourceListWindow* browsWindowController() const { return window_; }
    void setFolderViewController(const std::shared_ptr<FolderViewController>& c);
    const std::shared_ptr<FolderViewController>& folderViewController() const { return folderViewController_; }
    FolderView* folderView() const { return folderViewController_ ? folderViewController_->view().get() : nullptr; }
    bool needContextMenu() const { return needContextMenu_; }
    void setNeedContextMenu(bool on) { needContextMenu_ = on; }
    const std::shared_ptr<pf::Menu>& contextMenu() const { return contextMenu_; }
    const std::shared_ptr<pf::Button>& goBackButton() const { return goBackButton_; }
    const std::shared_ptr<pf::Button>& goForwardButton() const { return goForwardButton_; }
    const std::shared_ptr<pf::PopUpButton>& historyPopupButton() const { return historyPopupButton_; }
    // The history controls in one bar (back, forward, pop-up).
    const std::shared_ptr<pf::View>& historyControlsView() const { return historyView_; }

    // Tabs.
    std::optional<bool> tabView_shouldSelectTabViewItem(pf::TabView&, pf::TabViewItem&) override;
    void tabView_willSelectTabViewItem(pf::TabView&, pf::TabViewItem&) override;
    void tabView_didSelectTabViewItem(pf::TabView&, pf::TabViewItem&) override;
    void selectTabViewWithoutNotification() { dontNeedNotification_ = true; }
    std::string getSelectedTab() const;

    // Include sub-folders.
    void doIncludeSubFolder(long state);
    bool isIncludeSubFolder() const { return false; }
    void setIsInclueSubFolder(bool) {}

    // Folder view delegate and edit commands.
    std::optional<bool> folderView_shouldSelectItem(FolderView&, FolderNode&) override;
    std::optional<bool> folderView_validateMenuItem(FolderView&, pf::MenuItem&) override;
    void folderView_doCut(FolderView&) override;
    void folderView_doCopy(FolderView&) override;
    void folderView_doPaste(FolderView&) override;

    // Context menu.
    std::optional<bool> validateMenuItem(pf::MenuItem& item) override;
    void doRename(pf::MenuItem* sender);
    void doPaste(pf::Object* sender);
    void doCut(pf::Object* sender);
    void doCopy(pf::Object* sender);
    void doTrash(pf::Object* sender);
    void doNewFolder(pf::Object* sender);
    void registerShortCut(pf::Object* sender);
    void moveSelectedFiles(pf::Object* sender);
    // The folder view's rename and delete notices.
    void notify(const pf::Notification& n);

    // History.
    void adjustEnableOfBrowseHistoryControls();
    void adjustItemsOfBrowseHistoryPopupButton();
    void doGoBack(pf::Object* sender);
    void doGoForward(pf::Object* sender);
    void doSelectHistory(pf::Object* sender);
    void goToDirectoryStackItem(const TevDirectoryStackItemRef& item);

    // The questions of the folder operations, answered by dialogs unless a test
    // sets its own: the new folder's name (empty: cancelled).
    void setNewFolderNameProvider(std::function<std::string(const std::string& parent)> p) { newFolderName_ = std::move(p); }

    // The checks of the folder operations, open to tests.
    // A rename's new name: empty when it may be tried, else the message ID.
    static std::string renameRefusal(const std::string& newName);
    // Whether a folder may go to (into) the destination: never into itself or below itself.
    static bool isMoveOrCopyInsideItself(const std::string& source, const std::string& destination);
    // Folders a delete request of the tree never deletes: volume roots, the
    // system's own folders, the home folder.
    static bool isProtectedFolder(const std::string& path);
    // Copies a folder (contents included) to a destination that must not exist; YES on success.
    static bool copyDirectory(const std::string& source, const std::string& destination);

private:
    void trashPath(const std::string& path);
    void moveCutFolders(const std::vector<std::string>& sources, const std::string& destination);
    std::string targetedPath(std::set<long>& savedSelection);
    void restoreSelection(const std::set<long>& saved);
    void renameInPlace(const std::string& source, const std::string& newName);
    void showMessage(const std::string& messageID);
    bool askMessage(const std::string& messageID);
    std::optional<std::string> askName(const std::string& messageID, const std::string& defaultName);
    void buildHistoryControls();
    static std::string localizedNewFolderName();
    void buildContextMenu();

    TevSourceListWindow* window_ = nullptr;
    std::shared_ptr<pf::Menu> contextMenu_;
    bool dontNeedNotification_ = false;
    std::shared_ptr<FolderViewController> folderViewController_;
    bool needContextMenu_ = true;
    std::shared_ptr<pf::Button> goBackButton_, goForwardButton_;
    std::shared_ptr<pf::PopUpButton> historyPopupButton_;
    std::shared_ptr<pf::View> historyView_;
    std::function<std::string(const std::string&)> newFolderName_;
    bool awake_ = false;
    std::vector<std::string> savedPaths_;
};
