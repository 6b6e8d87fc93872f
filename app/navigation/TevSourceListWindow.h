// TevSourceListWindow: what the navigation classes ask of the browse window.
//
// The browse window implements it (app/browse); tests implement it with a small
// window of their own. Every operation has a harmless default so that a partial
// host still works: no tables, no browse view, nothing shown.
#pragma once

#include <cstdint>

#include "app/navigation/TevBrowseExtension.h"
#include "app/navigation/TevKV3SourceListTableDataSource.h"

#include "platform/Value.h"

#include <memory>
#include <string>

class TevKV3SourceListTableView;
class FolderView;
namespace pf {
class Object;
class Pasteboard;
class MenuItem;
} // namespace pf

class TevSourceListWindow {
public:
    virtual ~TevSourceListWindow() = default;

    // The browse window object that browse views get with setBrowse.
    virtual ZRBrowsWindowController* browseWindowController() { return nullptr; }

    // Source-list tables and tab (the browse window's side of the source list).
    virtual std::string sourceListSelectedTabIdentifier() { return {}; }
    virtual long sourceListSelectedTab() { return 0; }
    virtual void setSourceListSelectedTab(long tab) { (void)tab; }
    // The tab header's switch between folder (1) and library (2) management.
    virtual void toggleManagementType(pf::Object* sender) { (void)sender; }
    virtual std::string sourceListSelectedDirectory() { return {}; }
    virtual void selectSourceListDirectory(const std::string& path) { (void)path; }
    virtual void addSourceListRecentActionWithTitle_image_tag_representedObject_commit_sortOrderIndex(
        const std::string& title, TevImageComposerRef image, long tag, const pf::Value& object, bool commit, long sortOrderIndex) {
        (void)title; (void)image; (void)tag; (void)object; (void)commit; (void)sortOrderIndex;
    }
    virtual void removeSourceListRecentActionWithTag(long tag) { (void)tag; }
    virtual void addSourceListAlbumItemWithTitle_image_tag_representedObject_commit_sortOrderIndex(
        const std::string& title, TevImageComposerRef image, long tag, const pf::Value& object, bool commit, long sortOrderIndex) {
        (void)title; (void)image; (void)tag; (void)object; (void)commit; (void)sortOrderIndex;
    }
    virtual bool reloadSourceListDeviceTable() { return false; }
    virtual TevKV3SourceListTableDataSourceItemRef sourceListSelectedItem() { return nullptr; }
    virtual long sourceListSelectedItemTag() { return kTevSourceListNotFound; }
    virtual void setSourceListSelectedItemTag(long tag) { (void)tag; }
    virtual bool isSourceListVisibleItemTag(long tag) { (void)tag; return false; }
    virtual TevKV3SourceListTableDataSourceItemRef sourceListItemWithTag(long tag) { (void)tag; return nullptr; }
    virtual std::shared_ptr<TevKV3SourceListTableView> sourceListRecentActionTable() { return nullptr; }
    virtual std::shared_ptr<TevKV3SourceListTableView> sourceListDeviceTable() { return nullptr; }
    virtual std::shared_ptr<TevKV3SourceListTableView> sourceListAlbumTable() { return nullptr; }
    virtual std::shared_ptr<TevKV3SourceListTableDataSource> sourceListRecentActionDataSource() { return nullptr; }
    virtual std::shared_ptr<TevKV3SourceListTableDataSourceDevice> sourceListDeviceDataSource() { return nullptr; }
    virtual std::shared_ptr<TevKV3SourceListTableDataSource> sourceListAlbumDataSource() { return nullptr; }

    // Browse views.
    virtual void setBrowseExtension(const TevBrowseExtensionRef& view) { (void)view; }
    virtual bool showBrowseExtension() { return false; }
    virtual bool hideBrowseExtension() { return false; }
    virtual TevBrowseExtensionRef browseExtension() { return nullptr; }
    virtual bool isReady() { return true; }
    // The browse function is current (plug-in type 3).
    virtual bool isBrowseFunctionCurrent() { return true; }
    // ... and shows thumbnails (browse mode 1), not the image view.
    virtual bool isBrowseThumbnailMode() { return true; }
    virtual void setLastSelectedPath(const std::string& path) { (void)path; }
    virtual std::string lastSelectedPath() { return {}; }
    // Shows a folder as thumbnails (empty: the folder tree's selected folder).
    virtual void doChangeToThumbBrowsMode(const std::string& path) { (void)path; }
    virtual void clearDocumentViewStateStack() {}
    virtual void setVisibleIndividualProperty(bool on) { (void)on; }
    virtual void setSNSUploadFlagVisibility(int visibility) { (void)visibility; }
    // Leaves the current function for the browse function.
    virtual void exitPlugin() {}
    // Starts a function with a trigger tag and option bits; YES when it became current.
    virtual bool setPluginObjWithPluginType_triggerTag_option(std::int32_t type, std::int32_t triggerTag, std::uint32_t option) {
        (void)type; (void)triggerTag; (void)option; return false;
    }
    // YES where the online-service notices are left out (the delegate's answer).
    virtual bool checkOnlineServiceUsable() { return false; }
    // The function of a plug-in type is installed.
    virtual bool isPluginTypeInstalled(std::int64_t type) { (void)type; return false; }

    // The navigation area.
    virtual bool canSelectAnotherThumbnail() { return true; }
    virtual void unselectVirtualFolderItem() {}
    virtual void treeViewTabItemDidSelect(const std::string& identifier) { (void)identifier; }
    virtual pf::Dictionary selectedNavigationContents() { return {}; }
    // The active thumbnail view's paste (folder view edit command).
    virtual void pasteToSummaryThumbView(pf::Object* sender) { (void)sender; }
    virtual bool validateSummaryThumbViewMenuItem(pf::MenuItem& item) { (void)item; return false; }
    // Runs the rename dialog for a folder; answers the new path, empty when none.
    virtual std::string changeNameWithPath(const std::string& path) { (void)path; return {}; }
    virtual void replaceDirPathFrom_to(const std::string& from, const std::string& to) { (void)from; (void)to; }
    virtual void doPluginToolButton_tag(pf::Object* sender, long tag) { (void)sender; (void)tag; }
    virtual void moveSelectedFiles(pf::Object* sender) { (void)sender; }
    virtual bool validateMenuItem(pf::MenuItem& item) { (void)item; return false; }
    // Shows a folder of the history (goToDirectory) or a virtual folder (goToVirtualFolder).
    virtual bool goToDirectory(const std::string& path) { (void)path; return false; }
    virtual bool goToVirtualFolder(long kind) { (void)kind; return false; }
    virtual FolderView* folderView() { return nullptr; }
    // The application's selection boxes follow a renamed folder.
    virtual void replaceDirPathInSelectionBoxFrom_to(const std::string& from, const std::string& to) { (void)from; (void)to; }
    // The shift key is held now (permanent deletion).
    virtual bool pressedShiftKey();
};
