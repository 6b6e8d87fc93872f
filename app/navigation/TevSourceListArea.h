// TevSourceListArea: the browse window's source-list column: the header plates
// and tables of recent actions and devices, and the navigation tab ("folder"
// with the folder tree, the history controls and the virtual folder list;
// "album" with the library table), with its header showing the active mode.
//
// It answers the source list's questions about rows, selection and visibility
// by tag, tells the source list which row the user chose (as the tables' and the
// tab's delegate), and passes every other question to its host, the browse window.
#pragma once

#include "app/navigation/TevKV3SourceListTableView.h"
#include "app/navigation/TevSourceList.h"
#include "app/navigation/TevSourceListLayoutManager.h"
#include "app/navigation/TevSourceListWindow.h"
#include "app/navigation/ZRNavigationContainerViews.h"
#include "app/navigation/ZRTreeViewController.h"
#include "app/navigation/ZRVirtualFolderView.h"

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "sdk/folderview/FolderView.h"
#include "sdk/ui/TevKV3View.h"
#include "sdk/ui/TevSourceListHeaderPlateView.h"
#include "sdk/ui/TevTabView.h"

#include <memory>

// Joins the column's tables, tabs and layout managers into one object that speaks for them through
// the TevSourceListWindow interface. Questions about rows and selection come in through that
// interface, while choices made in the views arrive through the table and tab delegate methods.
// Requests that reach beyond the column go on to host_; the ones written inline here test it
// first, so without a host they do nothing or answer false or null. initSourceList builds the
// column, so it has to run before the accessors have views to give, and setUserDefaults belongs
// before that call.
class TevSourceListArea : public TevSourceListWindow, public pf::TableViewDelegate, public pf::TabViewDelegate {
public:
    // The host implements the same interface as this class, so a question can pass from the area
    // to the host under the same name and with the same arguments.
    explicit TevSourceListArea(TevSourceListWindow* host);
    ~TevSourceListArea() override;

    // Builds the column (initSourceList) at a frame; the column view answers treeView.
    void initSourceList(const pf::Rect& frame);
    // The settings of the source list (the standard ones unless set before initSourceList).
    void setUserDefaults(pf::UserDefaults* d) { defaults_ = d; }
    // This and the accessors below return a reference to the member itself, not a copy. Copy the
    // shared pointer to keep the view alive past this object, and test it for null if the column
    // may not have been built.
    const std::shared_ptr<TevKV3View>& treeView() const { return column_; }
    const std::shared_ptr<TevSourceList>& sourceList() const { return sourceList_; }
    const std::shared_ptr<ZRTreeViewController>& treeViewController() const { return treeViewController_; }
    const std::shared_ptr<TevTabView>& sourceListTab() const { return tab_; }
    const std::shared_ptr<ZRVirtualFolderView>& virtualFolderView() const { return virtualFolderView_; }
    const std::shared_ptr<ZRVirtualFolderDataSource>& virtualFolderDataSource() const { return virtualFolderDataSource_; }
    const std::shared_ptr<TevSourceListHeaderPlateView>& sourceListRecentActionHeader() const { return recentHeader_; }
    const std::shared_ptr<TevSourceListHeaderPlateView>& sourceListDeviceHeader() const { return deviceHeader_; }
    const std::shared_ptr<TevKV3View>& sourceListTabHeaderView() const { return tabHeader_; }
    const std::shared_ptr<pf::TextField>& sourceListActiveTabHeaderField() const { return activeField_; }
    // Switches to the other management type (folder or library).
    const std::shared_ptr<pf::Button>& sourceListInactiveTabHeaderButton() const { return inactiveButton_; }
    // Re-runs the column's layout.
    void layout();

    // The source list's questions.
    ZRBrowsWindowController* browseWindowController() override { return host_ ? host_->browseWindowController() : nullptr; }
    // The tab is named in two ways: by a string identifier here and by a number in the two methods
    // below. The layout managers compare the string, with "folder" and "album" as the values they
    // know.
    std::string sourceListSelectedTabIdentifier() override;
    long sourceListSelectedTab() override;
    void setSourceListSelectedTab(long tab) override;
    // The host decides (warning, the browse view's veto); without one the tab switches.
    void toggleManagementType(pf::Object* sender) override;
    std::string sourceListSelectedDirectory() override;
    void selectSourceListDirectory(const std::string& path) override;
    // The tag given here is the handle by which the row is later removed, selected or looked up,
    // so a caller has to keep it or be able to work it out again.
    void addSourceListRecentActionWithTitle_image_tag_representedObject_commit_sortOrderIndex(const std::string& title, TevImageComposerRef image, long tag,
                                                                                             const pf::Value& object, bool commit, long sortOrderIndex) override;
    void removeSourceListRecentActionWithTag(long tag) override;
    void addSourceListAlbumItemWithTitle_image_tag_representedObject_commit_sortOrderIndex(const std::string& title, TevImageComposerRef image, long tag,
                                                                                          const pf::Value& object, bool commit, long sortOrderIndex) override;
    bool reloadSourceListDeviceTable() override;
    TevKV3SourceListTableDataSourceItemRef sourceListSelectedItem() override;
    long sourceListSelectedItemTag() override;
    void setSourceListSelectedItemTag(long tag) override;
    bool isSourceListVisibleItemTag(long tag) override;
    TevKV3SourceListTableDataSourceItemRef sourceListItemWithTag(long tag) override;
    // The three table getters and the three data source getters return a shared pointer by value,
    // so the caller holds a share of its own. The result is null as long as the member is empty.
    std::shared_ptr<TevKV3SourceListTableView> sourceListRecentActionTable() override { return recentTable_; }
    std::shared_ptr<TevKV3SourceListTableView> sourceListDeviceTable() override { return deviceTable_; }
    std::shared_ptr<TevKV3SourceListTableView> sourceListAlbumTable() override { return albumTable_; }
    std::shared_ptr<TevKV3SourceListTableDataSource> sourceListRecentActionDataSource() override { return recentSource_; }
    std::shared_ptr<TevKV3SourceListTableDataSourceDevice> sourceListDeviceDataSource() override { return deviceSource_; }
    std::shared_ptr<TevKV3SourceListTableDataSource> sourceListAlbumDataSource() override { return albumSource_; }
    // The plain pointer is borrowed through folderViewController_ and gives the caller no share in
    // the view, so it should be fetched again when needed rather than stored. It is null while
    // there is no controller.
    FolderView* folderView() override { return folderViewController_ ? folderViewController_->view().get() : nullptr; }
    void sourceListTableItemIsSelectedInView(pf::TableView* table);
    void ejectDevice();

    // Passed to the host.
    void setBrowseExtension(const TevBrowseExtensionRef& view) override;
    bool showBrowseExtension() override;
    bool hideBrowseExtension() override;
    TevBrowseExtensionRef browseExtension() override;
    bool isReady() override;
    bool isBrowseFunctionCurrent() override;
    bool isBrowseThumbnailMode() override;
    void exitPlugin() override { if (host_) host_->exitPlugin(); }
    // The && stops at a null host, so the call is then not made and the answer is false. A caller
    // can't tell that from a host that refused.
    bool setPluginObjWithPluginType_triggerTag_option(std::int32_t type, std::int32_t triggerTag, std::uint32_t option) override {
        return host_ && host_->setPluginObjWithPluginType_triggerTag_option(type, triggerTag, option);
    }
    // The type is 64 bits wide here but 32 bits in setPluginObjWithPluginType_triggerTag_option,
    // so a value meant for both has to fit the narrower one. Without a host a type counts as not
    // installed.
    bool isPluginTypeInstalled(std::int64_t type) override { return host_ && host_->isPluginTypeInstalled(type); }
    bool checkOnlineServiceUsable() override { return host_ && host_->checkOnlineServiceUsable(); }
    void setLastSelectedPath(const std::string& path) override;
    std::string lastSelectedPath() override;
    void doChangeToThumbBrowsMode(const std::string& path) override;
    void clearDocumentViewStateStack() override;
    void setVisibleIndividualProperty(bool on) override;
    void setSNSUploadFlagVisibility(int v) override;
    bool canSelectAnotherThumbnail() override;
    void unselectVirtualFolderItem() override;
    void treeViewTabItemDidSelect(const std::string& identifier) override;
    pf::Dictionary selectedNavigationContents() override;
    void pasteToSummaryThumbView(pf::Object* sender) override;
    bool validateSummaryThumbViewMenuItem(pf::MenuItem& item) override;
    void replaceDirPathFrom_to(const std::string& from, const std::string& to) override;
    void doPluginToolButton_tag(pf::Object* sender, long tag) override;
    void moveSelectedFiles(pf::Object* sender) override;
    bool validateMenuItem(pf::MenuItem& item) override;
    bool goToDirectory(const std::string& path) override;
    bool goToVirtualFolder(long kind) override;
    void replaceDirPathInSelectionBoxFrom_to(const std::string& from, const std::string& to) override;
    bool pressedShiftKey() override;

    // Table and tab delegate.
    void tableViewSelectionDidChange(pf::TableView& table) override;
    // One delegate object serves several tables, so the table argument, not the row number alone,
    // tells which list a row belongs to.
    pf::CellRef tableView_dataCellForTableColumn_row(pf::TableView& table, pf::TableColumn* column, long row) override;
    // The optional leaves room for a third result, no answer at all, beside yes and no.
    std::optional<bool> tabView_shouldSelectTabViewItem(pf::TabView&, pf::TabViewItem&) override;
    void tabView_didSelectTabViewItem(pf::TabView& tabView, pf::TabViewItem& item) override;

private:
    // The new table is the return value, while its scroll view comes back through the last
    // argument. That argument is a reference, so a scroll view member can be passed in and filled
    // directly.
    std::shared_ptr<TevKV3SourceListTableView> makeTable(const std::shared_ptr<TevKV3SourceListTableDataSource>& source, pf::View& into, const pf::Rect& frame,
                                                         std::shared_ptr<pf::ScrollView>& scroll);
    // Takes the string identifier of a tab, the same kind of value that
    // sourceListSelectedTabIdentifier returns.
    void updateTabHeader(const std::string& identifier);

    // Not owned: a plain pointer that has to stay valid for as long as calls can reach this
    // object.
    TevSourceListWindow* host_;
    // Not owned either, and null until setUserDefaults is called, so the settings object must
    // outlive its use here.
    pf::UserDefaults* defaults_ = nullptr;
    std::shared_ptr<TevSourceList> sourceList_;
    std::shared_ptr<TevKV3View> column_, tabHeader_;
    std::shared_ptr<TevSourceListHeaderPlateView> recentHeader_, deviceHeader_;
    std::shared_ptr<TevKV3SourceListTableView> recentTable_, deviceTable_, albumTable_;
    // The scroll views matter to the layout as much as the tables do: the layout managers move and
    // size a table's enclosing scroll view when it has one, and the table goes along inside it.
    std::shared_ptr<pf::ScrollView> recentScroll_, deviceScroll_, albumScroll_, folderScroll_, virtualFolderScroll_;
    std::shared_ptr<TevKV3SourceListTableDataSource> recentSource_, albumSource_;
    std::shared_ptr<TevKV3SourceListTableDataSourceDevice> deviceSource_;
    std::shared_ptr<TevTabView> tab_;
    std::shared_ptr<pf::ImageView> activeIcon_;
    std::shared_ptr<pf::TextField> activeField_;
    std::shared_ptr<pf::Button> inactiveButton_;
    // folderView() goes through this controller, so clearing it makes that method answer null.
    std::shared_ptr<FolderViewController> folderViewController_;
    std::shared_ptr<ZRTreeViewController> treeViewController_;
    std::shared_ptr<ZRVirtualFolderView> virtualFolderView_;
    std::shared_ptr<ZRVirtualFolderDataSource> virtualFolderDataSource_;
    std::shared_ptr<ZRVirtualFolderPlaceholderView> virtualFolderPlace_;
    // Members are destroyed in reverse order of declaration, so this object lets go of both layout
    // managers before the views they arrange. Keep them below the views.
    std::shared_ptr<TevSourceListLayoutManager> columnManager_;
    std::shared_ptr<TevSourceListTabLayoutManager> tabManager_;
    // Declared last and so destroyed first, while the views and data sources above still exist.
    pf::ObserverToken virtualFolderObserver_, skinObserver_;
};
