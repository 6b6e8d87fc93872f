/*
 * Connects the folder tree, its context menu, the navigation tabs and the browse history to the
 * browse window, which does the actual navigating. awakeFromNib has to run before
 * setFolderViewController, as the tree is given the menu built there. The history commands move
 * the shared directory stack first, then refresh the controls from it, and last send the window to
 * the stack's current item. Commands that act on the clicked folder run between targetedPath and
 * restoreSelection, which share savedPaths_.
 */
#include "app/navigation/ZRTreeViewController.h"

#include "app/navigation/TevSourceList.h"

#include "platform/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/PopUpButton.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/ui/ZRUtilitiesDialog.h"

namespace {
// Without a localizer object the message ID itself is returned, so callers always have a text to
// show.
std::string localized(const std::string& id) {
    auto* loc = ZRLocalize::getLocalizeObject();
    return loc ? loc->getLocalizedString(id) : id;
}
constexpr const char* kDestinationTypeTabKey = "zrUDDestinationTypeTabKey";
constexpr const char* kDestinationFolderKey = "zrUDDestinationFolderKey";
constexpr const char* kNavigationContentsFolderPathKey = "zrBrowsNavigationContentsFolderPathKey";
} // namespace

ZRTreeViewController::ZRTreeViewController() = default;

// The notification handlers capture this, and the folder view can outlive the controller through
// other shared owners, so the observers and the edit-command delegate are withdrawn here.
ZRTreeViewController::~ZRTreeViewController() {
    pf::NotificationCenter::defaultCenter().removeObserver(this);
    if (auto* v = folderView()) v->setEditCommandDelegate(nullptr);
}

void ZRTreeViewController::awakeFromNib() {
    // A second call would register both observers again, so each notice would be handled twice,
    // and would replace the menu the tree already holds.
    if (awake_) return;
    awake_ = true;
    buildHistoryControls();
    buildContextMenu();
    auto& center = pf::NotificationCenter::defaultCenter();
    center.addObserver_selector_name_object(this, [this](const pf::Notification& n) { notify(n); }, kFolderViewNodeRenameNotification, nullptr);
    center.addObserver_selector_name_object(this, [this](const pf::Notification& n) { notify(n); }, kFolderViewNodeDeleteNotification, nullptr);
    dontNeedNotification_ = false;
    needContextMenu_ = true;
    adjustEnableOfBrowseHistoryControls();
}

void ZRTreeViewController::buildHistoryControls() {
    // The bar is filled exactly: 28 for back, a gap of 2, 28 for forward, a gap of 4, then the
    // pop-up from 62 to 180. Only the pop-up stretches when the bar gets wider.
    historyView_ = std::make_shared<pf::View>(pf::Rect{0, 0, 180, 24});
    goBackButton_ = std::make_shared<pf::Button>(pf::Rect{0, 0, 28, 24});
    goBackButton_->setTitle("\u25C0");
    goBackButton_->setHandler([this](pf::Control&) { doGoBack(this); });
    goForwardButton_ = std::make_shared<pf::Button>(pf::Rect{30, 0, 28, 24});
    goForwardButton_->setTitle("\u25B6");
    goForwardButton_->setHandler([this](pf::Control&) { doGoForward(this); });
    historyPopupButton_ = std::make_shared<pf::PopUpButton>(pf::Rect{62, 0, 118, 24});
    historyPopupButton_->setToolTip(localized("IDGZ_KL2_HISTORY_OF_FOLDER"));
    historyPopupButton_->setHandler([this](pf::Control&) { doSelectHistory(historyPopupButton_.get()); });
    historyPopupButton_->setAutoresizingMask(pf::ViewWidthSizable);
    historyView_->addSubview(goBackButton_);
    historyView_->addSubview(goForwardButton_);
    historyView_->addSubview(historyPopupButton_);
}

void ZRTreeViewController::buildContextMenu() {
    contextMenu_ = pf::Menu::menuWithTitle("folder");
    struct Entry {
        const char* title;
        long tag;
        void (ZRTreeViewController::*action)(pf::Object*);
    };
    // The tags are what validateMenuItem later recognises the items by. Rename has no action in
    // the table because doRename takes a pf::MenuItem*, which does not fit the pointer type of the
    // others.
    const Entry entries[] = {
        {"IDGZ_NAV_MENU_NEW_FOLDER", kZRTreeViewMenuNewFolder, &ZRTreeViewController::doNewFolder},
        {"IDGZ_NAV_MENU_RENAME", kZRTreeViewMenuRename, nullptr},
        {"IDGZ_NAV_MENU_CUT", kZRTreeViewMenuCut, &ZRTreeViewController::doCut},
        {"IDGZ_NAV_MENU_COPY", kZRTreeViewMenuCopy, &ZRTreeViewController::doCopy},
        {"IDGZ_NAV_MENU_PASTE", kZRTreeViewMenuPaste, &ZRTreeViewController::doPaste},
        {"IDGZ_NAV_MENU_TRASH", kZRTreeViewMenuTrash, &ZRTreeViewController::doTrash},
        {"IDGZ_NAV_MENU_REGISTER_SHORTCUT", kZRTreeViewMenuRegisterShortcut, &ZRTreeViewController::registerShortCut},
        {"IDGZ_NAV_MENU_MOVE", kZRTreeViewMenuMove, &ZRTreeViewController::moveSelectedFiles},
    };
    for (const auto& e : entries) {
        auto item = pf::MenuItem::itemWithTitle(localized(e.title));
        item->setTag(e.tag);
        item->setTarget(this);
        // The handler outlives this local table, so it captures a copy of the pointer and not the
        // entry.
        auto action = e.action;
        if (action)
            item->setHandler([this, action](pf::MenuItem& i) { (this->*action)(&i); });
        else
            item->setHandler([this](pf::MenuItem& i) { doRename(&i); });
        contextMenu_->addItem(item);
    }
}

void ZRTreeViewController::setFolderViewController(const std::shared_ptr<FolderViewController>& c) {
    // The old view is released before the member changes, since folderView() reads that member.
    // Passing the same controller again also works: its view is cleared and then set up anew.
    if (auto* old = folderView()) {
        old->setEditCommandDelegate(nullptr);
        old->setMenu(nullptr);
    }
    folderViewController_ = c;
    if (c) {
        c->setDelegate(this);
        c->view()->setEditCommandDelegate(this);
        c->view()->setMenu(contextMenu_);
    }
}

std::optional<bool> ZRTreeViewController::tabView_shouldSelectTabViewItem(pf::TabView&, pf::TabViewItem&) {
    return window_ ? window_->canSelectAnotherThumbnail() : true;
}

void ZRTreeViewController::tabView_willSelectTabViewItem(pf::TabView& tabView, pf::TabViewItem& item) {
    // Only a switch to the calendar saves anything. The selection has not changed yet, so
    // selectedTabViewItem is still the tab being left, and its identifier is stored together with
    // the folder chosen there.
    if (!(item.identifier() == pf::Value("calendar"))) return;
    auto& defaults = pf::UserDefaults::standardUserDefaults();
    if (auto current = tabView.selectedTabViewItem(); current && current->identifier().isString())
        defaults.setObject_forKey(current->identifier(), kDestinationTypeTabKey);
    if (window_) {
        auto contents = window_->selectedNavigationContents();
        auto it = contents.find(kNavigationContentsFolderPathKey);
        if (it != contents.end() && !it->second.isNil()) defaults.setObject_forKey(it->second, kDestinationFolderKey);
    }
    defaults.synchronize();
}

void ZRTreeViewController::tabView_didSelectTabViewItem(pf::TabView&, pf::TabViewItem& item) {
    // The flag set by selectTabViewWithoutNotification covers one selection and is used up here.
    // Set it only directly before a selection that will take place, or it silences a later one by
    // the user.
    if (dontNeedNotification_) {
        dontNeedNotification_ = false;
        return;
    }
    if (!window_) return;
    window_->unselectVirtualFolderItem();
    window_->treeViewTabItemDidSelect(item.identifier().isString() ? item.identifier().stringValue() : std::string());
}

std::string ZRTreeViewController::getSelectedTab() const {
    return window_ ? window_->sourceListSelectedTabIdentifier() : std::string();
}

void ZRTreeViewController::doIncludeSubFolder(long state) {
    // The new state is not stored in this object; observers get it from the notification. Any
    // non-zero state, -1 included, is sent as true.
    pf::NotificationCenter::defaultCenter().postNotificationName_object_userInfo(kIncludeSubFolderNotification, this,
                                                                              pf::Dictionary{{kIncludeSubFolderKey, pf::Value(state != 0)}});
}

std::optional<bool> ZRTreeViewController::folderView_shouldSelectItem(FolderView&, FolderNode&) {
    return window_ ? window_->canSelectAnotherThumbnail() : true;
}

std::optional<bool> ZRTreeViewController::folderView_validateMenuItem(FolderView& view, pf::MenuItem& item) {
    if (item.tag() == 111) return bool(view.getSelectedNode());
    if (item.tag() == 112) return window_ && window_->validateSummaryThumbViewMenuItem(item);
    return false;
}

std::optional<bool> ZRTreeViewController::validateMenuItem(pf::MenuItem& item) {
    if (!needContextMenu_) return false;
    long tag = item.tag();
    // The range takes in Copy, Paste, Trash, New Folder and Cut; Rename lies outside it with 61. A
    // new tag between 3000 and 3006 would be treated as a folder command too.
    bool folderCommand = tag == kZRTreeViewMenuRename || (tag >= 3000 && tag <= 3006);
    if (folderCommand) {
        auto* view = folderView();
        if (!view || view->selectedRow() < 0) return false;
        if (tag == kZRTreeViewMenuPaste) {
            auto pb = pf::Pasteboard::generalPasteboard();
            // The type can be on offer with an empty list, so the file names are checked as well
            // before Paste is enabled.
            if (!pb->availableTypeFromArray({pf::kPasteboardTypeFilenames})) return false;
            return !pb->filenames().empty();
        }
        if (tag == kZRTreeViewMenuCut) return !isProtectedFolder(view->getSelectedPath());
        return true;
    }
    if (tag == kZRTreeViewMenuRegisterShortcut || tag == kZRTreeViewMenuMove) return window_ && window_->validateMenuItem(item);
    // History entries are known by their place in the pop-up's menu, not by a tag. Their titles
    // are renewed from the stack entry on each validation, so a changed item name shows up.
    if (historyPopupButton_ && historyPopupButton_->menu()->indexOfItem(&item) >= 0) {
        if (auto entry = item.representedObject().objectAs<TevDirectoryStackItem>()) item.setTitle(entry->itemName());
        return true;
    }
    return false;
}

void ZRTreeViewController::registerShortCut(pf::Object* sender) {
    std::set<long> saved;
    // The clicked folder is the tree's selection while the window runs the command; the user's own
    // selection returns afterwards.
    targetedPath(saved);
    if (window_) window_->doPluginToolButton_tag(sender, kZRTreeViewMenuRegisterShortcut);
    restoreSelection(saved);
}

void ZRTreeViewController::moveSelectedFiles(pf::Object* sender) {
    std::set<long> saved;
    targetedPath(saved);
    if (window_) window_->moveSelectedFiles(sender);
    restoreSelection(saved);
}

// Makes the clicked row the selection and returns its path. With rows 2 and 3 selected and a click
// on row 7, the folders of 2 and 3 are remembered, 7 is selected and its path returned. Without a
// valid clicked row the selection stays and gives the path. Each call overwrites savedPaths_, so
// calls must not be nested before restoreSelection.
std::string ZRTreeViewController::targetedPath(std::set<long>& saved) {
    auto* view = folderView();
    if (!view) return {};
    saved = view->selectedRowIndexes();
    savedPaths_.clear();
    for (long r : saved)
        if (auto node = std::dynamic_pointer_cast<FolderNode>(view->itemAtRow(r))) savedPaths_.push_back(node->getPath());
    long clicked = view->clickedRow();
    if (clicked >= 0 && clicked < view->numberOfRows()) view->selectRowIndexes_byExtendingSelection({clicked}, false);
    return view->getSelectedPath();
}

// The selection comes back by folder, so rows that the command added or removed do not shift it.
void ZRTreeViewController::restoreSelection(const std::set<long>&) {
    auto* view = folderView();
    if (!view) return;
    // A remembered folder that the tree no longer finds is left out. If none is found the
    // selection is cleared, so the row selected for the command does not stay behind.
    std::set<long> rows;
    for (const auto& p : savedPaths_)
        if (auto node = view->nodeForPath(p)) rows.insert(view->rowForItem(node));
    if (rows.empty())
        view->deselectAll();
    else
        view->selectRowIndexes_byExtendingSelection(rows, false);
}

void ZRTreeViewController::showMessage(const std::string& id) {
    ZRUtilitiesDialog::showMessage(localized(id));
}

bool ZRTreeViewController::askMessage(const std::string& id) {
    return ZRUtilitiesDialog::askOKOrCancel(localized(id));
}

std::optional<std::string> ZRTreeViewController::askName(const std::string& id, const std::string& defaultName) {
    ZRUtilitiesDialog dialog;
    // A dialog that fails to load gives no value, so callers must test the result before using the
    // name.
    if (!dialog.loadDialogType(ZRUtilitiesDialog::kMessageAlertType)) return std::nullopt;
    return dialog.doAlertWithInputText_defaultText(localized(id), defaultName);
}

// History.

void ZRTreeViewController::adjustEnableOfBrowseHistoryControls() {
    // The controls exist only after awakeFromNib, hence the null checks. The pop-up needs just one
    // possible direction, as it lists both.
    auto stack = TevDirectoryStack::sharedStack();
    if (goBackButton_) goBackButton_->setEnabled(stack->canGoBack());
    if (goForwardButton_) goForwardButton_->setEnabled(stack->canGoForward());
    if (historyPopupButton_) historyPopupButton_->setEnabled(stack->canGoBack() || stack->canGoForward());
}

void ZRTreeViewController::adjustItemsOfBrowseHistoryPopupButton() {
    if (!historyPopupButton_) return;
    auto stack = TevDirectoryStack::sharedStack();
    auto& menu = historyPopupButton_->menu();
    menu->removeAllItems();
    auto add = [&](const TevDirectoryStackItemRef& entry) {
        // Items are added untitled first, so entries of equal names stay apart.
        auto item = pf::MenuItem::itemWithTitle("");
        menu->addItem(item);
        item->setTitle(entry->itemName());
        item->setRepresentedObject(pf::Value(entry));
    };
    // Forward entries come first, then the back entries from last to first. With forward F1, F2
    // and back A, B, C the menu reads F1, F2, C, B, A, and index 2, the forward count, selects C.
    // With no back entries the last forward entry is selected; with neither, -1 selects nothing.
    for (auto& e : stack->forwardItemArray()) add(e);
    const auto& back = stack->backItemArray();
    for (auto it = back.rbegin(); it != back.rend(); ++it) add(*it);
    if (!back.empty())
        historyPopupButton_->selectItemAtIndex(long(stack->forwardItemArray().size()));
    else if (!stack->forwardItemArray().empty())
        historyPopupButton_->selectItemAtIndex(menu->numberOfItems() - 1);
    else
        historyPopupButton_->selectItemAtIndex(-1);
}

void ZRTreeViewController::doGoBack(pf::Object*) {
    auto stack = TevDirectoryStack::sharedStack();
    if (!stack->canGoBack()) return;
    // The stack must move before the controls are refreshed, as their state and the menu's order
    // are read from it.
    stack->goBack();
    adjustEnableOfBrowseHistoryControls();
    adjustItemsOfBrowseHistoryPopupButton();
    goToDirectoryStackItem(stack->currentItem());
}

void ZRTreeViewController::doGoForward(pf::Object*) {
    auto stack = TevDirectoryStack::sharedStack();
    if (!stack->canGoForward()) return;
    stack->goForward();
    adjustEnableOfBrowseHistoryControls();
    adjustItemsOfBrowseHistoryPopupButton();
    goToDirectoryStackItem(stack->currentItem());
}

void ZRTreeViewController::doSelectHistory(pf::Object*) {
    if (!historyPopupButton_) return;
    auto item = historyPopupButton_->selectedItem();
    // The entry is read before the menu is rebuilt below, which takes the chosen menu item out. An
    // entry that the stack does not accept ends the command with nothing changed.
    auto entry = item ? item->representedObject().objectAs<TevDirectoryStackItem>() : nullptr;
    auto stack = TevDirectoryStack::sharedStack();
    if (!entry || !stack->selectItem(entry.get())) return;
    adjustEnableOfBrowseHistoryControls();
    adjustItemsOfBrowseHistoryPopupButton();
    goToDirectoryStackItem(stack->currentItem());
}

void ZRTreeViewController::goToDirectoryStackItem(const TevDirectoryStackItemRef& item) {
    if (!item || !window_) return;
    auto stack = TevDirectoryStack::sharedStack();
    // The stack is switched off while the window navigates and then gets its former state back, so
    // one that was already disabled is not turned on by this call.
    bool enabled = stack->isEnabled();
    stack->setEnabled(false);
    // Ordinary folders are reached by path, types 1 to 4 by their number as virtual folders, with
    // a message if the window cannot go there. Any other type navigates nowhere.
    int type = item->itemType();
    if (type == kTevDirectoryStackItemFolder) {
        window_->goToDirectory(item->directoryPath());
    } else if (type >= 1 && type <= 4) {
        if (!window_->goToVirtualFolder(type)) showMessage("IDGM_NOT_EXIST_FOLDER");
    }
    stack->setEnabled(enabled);
}
