// The virtual folder list of the navigation area: last import, last search
// result, selection A and selection B, each row hidden or shown by notices. A
// click asks the browse window to show the folder
// ("virtualFolderSelectedChangeNotification", user info "virtualFolder"); the
// last import and last search result rows offer a menu item that empties the
// folder and hides the row. Rows are computed from the fixed order and the hide
// flags, never stored.
#pragma once

#include "platform/NotificationCenter.h"
#include "platform/ui/Image.h"
#include "sdk/ui/ZRIconedCell.h"
#include "sdk/ui/ZRTableView.h"

#include <memory>
#include <optional>

class ZRDBVirtualFolder;

enum ZRVirtualFolderKind : long {
    kZRVirtualFolderNone = 0,
    kZRVirtualFolderLastSearchResult = 1,
    kZRVirtualFolderSelectionA = 2,
    kZRVirtualFolderSelectionB = 3,
    kZRVirtualFolderLastImport = 4,
};

class ZRVirtualFolderDataSource : public pf::Object, public pf::TableViewDataSource {
public:
    static constexpr const char* kShowLastSearchResult = "zrVirtualFolderShowLastSearchResult";
    static constexpr const char* kHideLastSearchResult = "zrVirtualFolderHideLastSearchResult";
    static constexpr const char* kShowSelectionBox = "zrVirtualFolderShowSelectionBox";
    static constexpr const char* kHideSelectionBox = "zrVirtualFolderHideSelectionBox";
    static constexpr const char* kShowLastImport = "zrVirtualFolderShowLastImport";
    static constexpr const char* kHideLastImport = "zrVirtualFolderHideLastImport";
    static constexpr const char* kChangedHide = "zrVirtualFolderChangedHide";

    ZRVirtualFolderDataSource();
    ~ZRVirtualFolderDataSource() override;
    std::string className() const override { return "ZRVirtualFolderDataSource"; }

    bool hideLastSearchResult() const { return hideLastSearchResult_; }
    bool hideSelectionBox() const { return hideSelectionBox_; }
    bool hideLastImport() const { return hideLastImport_; }
    void setHideLastSearchResult(bool on);
    void setHideSelectionBox(bool on);
    void setHideLastImport(bool on);
    void notify(const pf::Notification& n);
    void handleSkinChanged(const pf::Notification& n);

    // The kinds of the visible rows, in row order.
    std::vector<long> visibleKinds() const;
    static std::string nameOfKind(long kind);
    static std::shared_ptr<ZRDBVirtualFolder> virtualFolderOfKind(long kind);

    long numberOfRowsInTableView(pf::TableView&) override;
    pf::Value tableView_objectValueForTableColumn_row(pf::TableView&, pf::TableColumn*, long row) override;

private:
    bool hideLastSearchResult_ = true, hideSelectionBox_ = false, hideLastImport_ = true;
    pf::ImageRef iconA_, iconB_, iconLastSearchResult_, iconLastImport_;
};

class ZRVirtualFolderCell : public ZRIconedCell {
public:
    std::string className() const override { return "ZRVirtualFolderCell"; }
};

class ZRVirtualFolderView;

class ZRVirtualFolderViewDelegate {
public:
    virtual ~ZRVirtualFolderViewDelegate() = default;
    virtual std::optional<bool> virtualFolderView_shouldHandleMouseDown(ZRVirtualFolderView&, const pf::Event&) { return std::nullopt; }
};

class ZRVirtualFolderView : public ZRTableView {
public:
    static constexpr const char* kSelectedChangeNotification = "virtualFolderSelectedChangeNotification";
    static constexpr const char* kVirtualFolderKey = "virtualFolder";

    explicit ZRVirtualFolderView(const pf::Rect& frame = pf::Rect());
    std::string className() const override { return "ZRVirtualFolderView"; }
    void awakeFromNib();

    ZRVirtualFolderDataSource* virtualFolderDataSource() const;
    long selectedVirtualFolderKind() const;
    bool selectVirtualFolder(long kind);
    void singleClick(pf::Object* sender);
    void doubleClick(pf::Object* sender) { singleClick(sender); }
    double demandedHeight() const;
    void mouseDown(pf::Event& e) override;
    void reloadData() override;
    std::shared_ptr<pf::Menu> menuForEvent(const pf::Event& e) override;
    // The menu of rows at a row (tag 1 last import, 2 last search result), or none.
    std::shared_ptr<pf::Menu> menuForRow(long row);
    std::shared_ptr<pf::Menu> createContextMenuWithTag(long tag);
    void clearVirtuallFolder(long tag);
    void setVirtualFolderDelegate(ZRVirtualFolderViewDelegate* d) { vfDelegate_ = d; }

private:
    ZRVirtualFolderViewDelegate* vfDelegate_ = nullptr;
};
