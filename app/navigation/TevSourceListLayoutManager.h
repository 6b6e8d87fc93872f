// The layout of the source-list column (TevSourceListLayoutManager: headers and
// tables of recent actions and devices, the navigation tab and its header view)
// and of the tab's pages (TevSourceListTabLayoutManager: the folder tree on the
// "folder" page, the album table on the "album" page). Coordinates grow upwards
// from the column's bottom. A table counts only while it is in a window and is
// placed through its scroll view; missing parts are skipped. All references are
// plain (not retained).
#pragma once

#include "sdk/ui/TevKV3LayoutManager.h"

class TevTabView;
class TevKV3View;

class TevSourceListLayoutManager : public TevKV3LayoutManager {
public:
    std::string className() const override { return "TevSourceListLayoutManager"; }
    static constexpr double kAlbumTableHeight = 60;

    pf::View* recentActionHeader() const { return recentActionHeader_; }
    void setRecentActionHeader(pf::View* v) { recentActionHeader_ = v; }
    pf::View* recentActionTable() const { return recentActionTable_; }
    void setRecentActionTable(pf::View* v) { recentActionTable_ = v; }
    pf::View* deviceHeader() const { return deviceHeader_; }
    void setDeviceHeader(pf::View* v) { deviceHeader_ = v; }
    pf::View* deviceTable() const { return deviceTable_; }
    void setDeviceTable(pf::View* v) { deviceTable_ = v; }
    TevTabView* sourceListTab() const { return tab_; }
    void setSourceListTab(TevTabView* t) { tab_ = t; }
    pf::View* tabHeaderView() const { return tabHeader_; }
    void setTabHeaderView(pf::View* v) { tabHeader_ = v; }

    void layoutSubviewsInArray_withSuperview(const std::vector<pf::View*>& views, pf::View& superview) override;

private:
    pf::View *recentActionHeader_ = nullptr, *recentActionTable_ = nullptr;
    pf::View *deviceHeader_ = nullptr, *deviceTable_ = nullptr;
    TevTabView* tab_ = nullptr;
    pf::View* tabHeader_ = nullptr;
};

class TevSourceListTabLayoutManager : public TevKV3LayoutManager {
public:
    std::string className() const override { return "TevSourceListTabLayoutManager"; }
    // The folder tree's scroll view is this much lower than the page.
    static constexpr double kFolderViewHeightReduction = 165 + 21;

    pf::View* folderView() const { return folderView_; }
    void setFolderView(pf::View* v) { folderView_ = v; }
    pf::View* albumTable() const { return albumTable_; }
    void setAlbumTable(pf::View* v) { albumTable_ = v; }

    void layoutSubviewsInArray_withSuperview_tabViewItem_tabView(const std::vector<pf::View*>& views, pf::View& itemView,
                                                               pf::TabViewItem& item, pf::TabView& tabView) override;

private:
    pf::View *folderView_ = nullptr, *albumTable_ = nullptr;
};

// The middle of the browse window: the navigation area along the top, the control
// area along the bottom and the document area between them.
class TevBrowseWindowLayoutManager : public TevKV3LayoutManager {
public:
    std::string className() const override { return "TevBrowseWindowLayoutManager"; }
    pf::View* navigationAreaView() const { return navigation_; }
    void setNavigationAreaView(pf::View* v) { navigation_ = v; }
    pf::View* controlAreaView() const { return control_; }
    void setControlAreaView(pf::View* v) { control_ = v; }
    pf::View* documentAreaView() const { return document_; }
    void setDocumentAreaView(pf::View* v) { document_ = v; }

    void layoutSubviewsInArray_withSuperview(const std::vector<pf::View*>& views, pf::View& superview) override;

private:
    pf::View *navigation_ = nullptr, *control_ = nullptr, *document_ = nullptr;
};
