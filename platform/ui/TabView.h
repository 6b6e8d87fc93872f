// TabView: pages of views of which one shows, chosen by tabs along the top (or
// by code alone when tabless). The delegate (not retained) may refuse a page.
#pragma once

#include "platform/Value.h"
#include "platform/ui/View.h"

#include <optional>

namespace pf {

class TabView;

// One page: an identifier for lookup, a label for the tab and the view to show. The view starts as
// an empty View, though setView may make it null, which TabView checks for.
class TabViewItem : public Object {
public:
    explicit TabViewItem(Value identifier) : identifier_(std::move(identifier)), view_(std::make_shared<View>()) {}
    std::string className() const override { return "TabViewItem"; }
    const Value& identifier() const { return identifier_; }
    void setIdentifier(Value v) { identifier_ = std::move(v); }
    const std::string& label() const { return label_; }
    void setLabel(const std::string& l) { label_ = l; }
    const ViewRef& view() const { return view_; }
    void setView(ViewRef v) { view_ = std::move(v); }
    TabView* tabView() const { return tabView_; }

private:
    // Lets TabView maintain tabView_, which has no public setter.
    friend class TabView;
    Value identifier_;
    std::string label_;
    ViewRef view_;
    // A plain pointer that owns nothing: set on insertion, cleared on removal, null while the item
    // is in no tab view.
    TabView* tabView_ = nullptr;
};

using TabViewItemRef = std::shared_ptr<TabViewItem>;

// Each method has a default body, so a delegate overrides only what it needs.
class TabViewDelegate {
public:
    virtual ~TabViewDelegate() = default;
    // No answer counts as yes; only an explicit false stops the selection.
    virtual std::optional<bool> tabView_shouldSelectTabViewItem(TabView&, TabViewItem&) { return std::nullopt; }
    virtual void tabView_willSelectTabViewItem(TabView&, TabViewItem&) {}
    virtual void tabView_didSelectTabViewItem(TabView&, TabViewItem&) {}
};

// Only TopTabsBezelBorder has a tab strip, and only NoTabsNoBorder goes without the border and its
// inset.
enum class TabViewType { TopTabsBezelBorder = 0, NoTabsBezelBorder = 4, NoTabsLineBorder = 5, NoTabsNoBorder = 6 };

class TabView : public View {
public:
    explicit TabView(const Rect& frame = Rect()) : View(frame) {}
    std::string className() const override { return "TabView"; }

    void addTabViewItem(const TabViewItemRef& item);
    void insertTabViewItem_atIndex(const TabViewItemRef& item, long index);
    void removeTabViewItem(const TabViewItem* item);
    const std::vector<TabViewItemRef>& tabViewItems() const { return items_; }
    long numberOfTabViewItems() const { return long(items_.size()); }
    TabViewItemRef tabViewItemAtIndex(long i) const;
    long indexOfTabViewItem(const TabViewItem* item) const;
    long indexOfTabViewItemWithIdentifier(const Value& id) const;
    TabViewItemRef selectedTabViewItem() const { return tabViewItemAtIndex(selected_); }
    void selectTabViewItemAtIndex(long index);
    // An unknown identifier gives -1, which selectTabViewItemAtIndex ignores, so the current page
    // stays.
    void selectTabViewItemWithIdentifier(const Value& id) { selectTabViewItemAtIndex(indexOfTabViewItemWithIdentifier(id)); }
    void selectTabViewItem(const TabViewItem* item) { selectTabViewItemAtIndex(indexOfTabViewItem(item)); }
    TabViewType tabViewType() const { return type_; }
    // The strip height and the inset both depend on the type, so the shown page must be fitted
    // again.
    void setTabViewType(TabViewType t) { type_ = t; tile(); }
    TabViewDelegate* delegate() const { return delegate_; }
    void setDelegate(TabViewDelegate* d) { delegate_ = d; }
    Rect contentRect() const;
    // The height of the tab strip (0 without tabs).
    double tabStripHeight() const { return tabHeight(); }
    // Where a tab's label is drawn, in the tab view's coordinates.
    Rect tabRect(long index) const;

    void draw(const Rect& dirty) override;
    void mouseDown(Event& e) override;
    // Only the selected page is resized; another page gets its frame from tile when it is
    // selected.
    void frameSizeDidChange(const Size&) override { tile(); }

private:
    void tile();
    // A height of 0 also turns off the drawing of tabs and their mouse hits.
    double tabHeight() const { return type_ == TabViewType::TopTabsBezelBorder ? 24 : 0; }
    std::vector<TabViewItemRef> items_;
    // An index into items_, or -1 when no page is selected; it must be adjusted whenever items_
    // changes.
    long selected_ = -1;
    TabViewType type_ = TabViewType::TopTabsBezelBorder;
    TabViewDelegate* delegate_ = nullptr;
};

} // namespace pf
