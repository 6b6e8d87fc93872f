// TevKV3TimeLineView: the month strip of the photos page. One item per month from
// the first to the last month with photos (reloadData takes them from the
// catalogue's shooting dates, or setFirst/LastDateTimeComponents give them), drawn
// left to right, TevKV3TimeLineViewItemWidth points each, with the photo count of
// the month as a bar. Clicking a month selects it and tells the delegate
// (timeLineViewDidSelectItem); dragging over months sets the active range and tells
// timeLineViewDidSelectActiveRange when the mouse goes up. Date components are
// Gregorian year and month (day 1).
#pragma once

#include "sdk/catalogue/TevKV3Date.h"

#include "platform/ui/View.h"

#include <map>
#include <memory>
#include <optional>
#include <vector>

inline constexpr double TevKV3TimeLineViewItemWidth = 24;

class TevKV3TimeLineView;

class TevKV3TimeLineViewDelegate {
public:
    virtual ~TevKV3TimeLineViewDelegate() = default;
    virtual void timeLineViewDidSelectItem(TevKV3TimeLineView*) {}
    virtual void timeLineViewDidSelectActiveRange(TevKV3TimeLineView*) {}
};

class TevKV3TimeLineViewItem : public pf::Object {
public:
    std::string className() const override { return "TevKV3TimeLineViewItem"; }
    const TevKV3DateComponents& dateComponents() const { return components_; }
    void setDateComponents(const TevKV3DateComponents& c) { components_ = c; }
    // 0 normal, 1 in the active range, 2 marked (the month of the selection).
    int state() const { return state_; }
    void setState(int s) { state_ = s; }
    std::uint32_t photoCount() const { return count_; }
    void setPhotoCount(std::uint32_t n) { count_ = n; }

private:
    TevKV3DateComponents components_;
    int state_ = 0;
    std::uint32_t count_ = 0;
};
using TevKV3TimeLineViewItemRef = std::shared_ptr<TevKV3TimeLineViewItem>;

class TevKV3TimeLineView : public pf::View {
public:
    explicit TevKV3TimeLineView(const pf::Rect& frame = pf::Rect());
    ~TevKV3TimeLineView() override;
    std::string className() const override { return "TevKV3TimeLineView"; }

    TevKV3TimeLineViewDelegate* delegate() const { return delegate_; }
    void setDelegate(TevKV3TimeLineViewDelegate* d) { delegate_ = d; }

    // Months from the catalogue (every file's shooting date); without an open
    // catalogue the months set by hand stay.
    void reloadData();
    // Month counts by hand (tests, other sources): key year * 100 + month.
    void setMonthCounts(const std::map<int, std::uint32_t>& counts);
    const std::optional<TevKV3DateComponents>& firstDateTimeComponents() const { return first_; }
    const std::optional<TevKV3DateComponents>& lastDateTimeComponents() const { return last_; }
    void setFirstDateTimeComponents(const std::optional<TevKV3DateComponents>& c);
    void setLastDateTimeComponents(const std::optional<TevKV3DateComponents>& c);
    // The dates of the first and last thumbnails on screen (their months are underlined).
    const std::optional<TevKV3DateComponents>& firstDrawThumbDateComponents() const { return drawFirst_; }
    const std::optional<TevKV3DateComponents>& lastDrawThumbDateComponents() const { return drawLast_; }
    void setFirstDrawThumbDateComponents(const std::optional<TevKV3DateComponents>& c) { drawFirst_ = c; }
    void setLastDrawThumbDateComponents(const std::optional<TevKV3DateComponents>& c) { drawLast_ = c; }
    const std::optional<TevKV3DateComponents>& activeRangeStart() const { return rangeStart_; }
    const std::optional<TevKV3DateComponents>& activeRangeLast() const { return rangeLast_; }
    void setActiveRangeStart(const std::optional<TevKV3DateComponents>& c);
    void setActiveRangeLast(const std::optional<TevKV3DateComponents>& c);

    const std::vector<TevKV3TimeLineViewItemRef>& items() const { return items_; }
    TevKV3TimeLineViewItemRef timeLineItemWithYear_month(int year, int month) const;
    TevKV3TimeLineViewItemRef selectedItem() const { return selected_; }
    void selectItem(const TevKV3TimeLineViewItemRef& item, bool notify);
    void deselectAll();
    pf::Rect calcTimeLineItemRect(const TevKV3TimeLineViewItemRef& item) const;
    TevKV3TimeLineViewItemRef itemAtPoint(const pf::Point& p) const;
    static int numberOfMonthsBetweenDateComponents_andDateComponents(const TevKV3DateComponents& a,
                                                                    const TevKV3DateComponents& b);
    double leftMargin() const { return 0; }
    double rightMargin() const { return 0; }
    // States of the two range indicators (2 while dragged).
    int leftIndicatorState() const { return leftState_; }
    int rightIndicatorState() const { return rightState_; }
    // Width to fit every item (at least its superview's), at its superview's origin.
    void adjustViewFrame();

    // In a clip view, the strip follows the clip's width.
    void viewDidMoveToSuperview() override;
    void draw(const pf::Rect& dirty) override;
    void mouseDown(pf::Event& e) override;
    void mouseDragged(pf::Event& e) override;
    void mouseUp(pf::Event& e) override;

private:
    void rebuildItems();
    void updateItemStates();
    TevKV3TimeLineViewDelegate* delegate_ = nullptr;
    std::map<int, std::uint32_t> counts_;
    std::optional<TevKV3DateComponents> first_, last_, rangeStart_, rangeLast_, drawFirst_, drawLast_;
    std::vector<TevKV3TimeLineViewItemRef> items_;
    TevKV3TimeLineViewItemRef selected_;
    TevKV3TimeLineViewItemRef dragStart_;
    bool dragging_ = false;
    int leftState_ = 0, rightState_ = 0;
};
