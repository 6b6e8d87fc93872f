// The container views of the navigation area: the folder side
// (ZRFolderTreeParentView: the shortcut list under its expandable header
// plate, the folder tree and the directory navigation plate, stacked with fixed
// paddings on a skinned background) and the placeholders that put the virtual
// folder list beside a main view at exactly the height of its visible rows.
#pragma once

#include "platform/NotificationCenter.h"
#include "platform/Value.h"
#include "platform/ui/Image.h"
#include "sdk/ui/TevKV3View.h"

#include <memory>
#include <vector>

class ZRVirtualFolderView;

class ZRFolderTreeParentView : public ZRView {
public:
    static constexpr const char* kExpandChangedNotification = "ZRExpandHeaderPlateViewChangeExpandedNotification";

    explicit ZRFolderTreeParentView(const pf::Rect& frame = pf::Rect());
    ~ZRFolderTreeParentView() override;
    std::string className() const override { return "ZRFolderTreeParentView"; }

    // Outlets (views the parent holds while they are its subviews).
    pf::ViewRef treeView, shortcutView, expandView, toolView, shortcutControlView, directoryNavigationPlateView_;
    // Answers whether the header plate is expanded (the plate's isExpanded).
    std::function<bool()> isExpanded;

    void awakeFromNib();
    void notify(const pf::Notification& n);
    void relocationView();
    void draw(const pf::Rect& dirty) override;
    void handleSkinChanged(const pf::Notification& n) override;
    struct LayoutRecord {
        pf::ViewRef view;
        double left, right, top, bottom;
    };
    const std::vector<LayoutRecord>& layoutDatas() const { return layoutDatas_; }

private:
    std::vector<LayoutRecord> layoutDatas_;
    pf::ImageRef backImage_, topLeftImage_, topMiddleImage_, topRightImage_;
};

class ZRVirtualFolderPlaceholderView : public pf::View {
public:
    static constexpr const char* kTreeViewNeedsDisplayNotification = "zrTreeViewNeedsDisplayNotification";

    explicit ZRVirtualFolderPlaceholderView(const pf::Rect& frame = pf::Rect());
    ~ZRVirtualFolderPlaceholderView() override;
    std::string className() const override { return "ZRVirtualFolderPlaceholderView"; }

    // The scroll view of the list, and the list itself.
    pf::ViewRef virtualFolderView;
    ZRVirtualFolderView* list = nullptr;
    pf::ViewRef mainView;

    void awakeFromNib() { relocationView(); }
    void setFrame(const pf::Rect& frame) override;
    bool hideVirtualFolderView() const { return hide_; }
    void setHideVirtualFolderView(bool on) { hide_ = on; relocationView(); }
    void notify(const pf::Notification& n);
    virtual void relocationView();

protected:
    bool hide_ = false;
};

class ZRVirtualFolderPlaceholderView2 : public ZRVirtualFolderPlaceholderView {
public:
    using ZRVirtualFolderPlaceholderView::ZRVirtualFolderPlaceholderView;
    std::string className() const override { return "ZRVirtualFolderPlaceholderView2"; }
    bool isFlipped() const override { return true; }
    void relocationView() override;
};
