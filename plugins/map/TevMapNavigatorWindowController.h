// The map navigator: a floating window over the map (photos page only) with the catalogue's
// months as a time line and an active range of exactly three consecutive months. A click on a
// month outside the range moves the range to start there (or to end at the last month), the
// indicator can be dragged along the time line, and the buttons step the range a month or
// scroll the time line. Each change of the range is reported to the delegate (the map
// function), which shows the photos of those months; it ignores reports while the
// indicator is held and reloads on the report after the release.
#pragma once

#include "sdk/thumbnails/TevKV3TimeLineView.h"

#include "platform/Object.h"

#include <memory>
#include <optional>
#include <string>

namespace pf {
class Button;
class ScrollView;
class TextField;
class Window;
} // namespace pf
class TevLCRImageComposer;
class TevMapNavigatorView;
class TevMapNavigatorWindowController;

class TevMapNavigatorViewDelegate : public TevKV3TimeLineViewDelegate {
public:
    virtual void timeLineViewDidSelectActiveRangeBoth(TevMapNavigatorView*) {}
};

class TevMapNavigatorView : public TevKV3TimeLineView {
public:
    explicit TevMapNavigatorView(const pf::Rect& frame = pf::Rect());
    std::string className() const override { return "TevMapNavigatorView"; }

    static TevKV3DateComponents monthsAdded(TevKV3DateComponents c, int months);
    // The range always spans three months inside the time line: a start too early is moved
    // to the first month, one too late makes the range end at the last month; an end that
    // would leave the time line is refused.
    void setActiveRangeStart(const std::optional<TevKV3DateComponents>& start);
    void setActiveRangeLast(const std::optional<TevKV3DateComponents>& last);
    void setNavigatorDelegate(TevMapNavigatorViewDelegate* d) { navDelegate_ = d; setDelegate(d); }

    TevKV3TimeLineViewItemRef findLastItemHasImage() const;
    // The indicator's caps: the left one on the range's first month, the right one ending on
    // its last month; kept in view (round), they stay inside the visible part, at least two
    // caps apart.
    pf::Rect calcActiveRangeIndicatorLeftRectWithRound(bool round) const;
    pf::Rect calcActiveRangeIndicatorRightRectWithRound(bool round) const;
    pf::Rect calcActiveRangeIndicatorLeftRect() const { return calcActiveRangeIndicatorLeftRectWithRound(true); }
    pf::Rect calcActiveRangeIndicatorRightRect() const { return calcActiveRangeIndicatorRightRectWithRound(true); }
    // The union of the two caps: where the indicator is drawn, pressed and hovered.
    pf::Rect activeRangeIndicatorRect(bool keepInView) const;
    // Whether the range's right end lies beyond the visible right edge, or its left end
    // before the visible left edge.
    bool isActiveRangeIndicatorLeftRightmost() const;
    bool isActiveRangeIndicatorRightLeftmost() const;
    void scrollToVisibleActiveRange();
    // 0 normal, 1 hover, 2 pushed (both indicators move together).
    int leftIndicatorState() const { return indicatorState_; }
    int rightIndicatorState() const { return indicatorState_; }
    // The area over the indicator whose entering and leaving the pointer's moves report;
    // empty while there is no range.
    const pf::Rect& indicatorTrackingArea() const { return trackingArea_; }
    void updateTrackingAreas();

    void draw(const pf::Rect& dirty) override;
    void mouseDown(pf::Event& e) override;
    void mouseDragged(pf::Event& e) override;
    void mouseUp(pf::Event& e) override;
    void mouseMoved(pf::Event& e) override;
    void mouseEntered(pf::Event& e) override;
    void mouseExited(pf::Event& e) override;

private:
    pf::Rect visibleRect() const;
    pf::Size capSize(bool left) const;
    int monthsFromFirst(const std::optional<TevKV3DateComponents>& c) const;
    void notifyBoth();
    void setIndicatorState(int state);
    TevMapNavigatorViewDelegate* navDelegate_ = nullptr;
    std::shared_ptr<TevLCRImageComposer> normal_, hover_, pushed_;
    std::optional<TevKV3DateComponents> savedStart_, savedLast_;
    pf::Rect trackingArea_;
    bool pointerInIndicator_ = false;
    bool pressed_ = false;
    int indicatorState_ = 0;
};

class TevMapNavigatorWindowControllerDelegate {
public:
    virtual ~TevMapNavigatorWindowControllerDelegate() = default;
    virtual void mapNavigatorWindowController_timeLineViewDidSelectActiveRangeBoth(TevMapNavigatorWindowController*,
                                                                                  TevMapNavigatorView*)
    {
    }
};

class TevMapNavigatorWindowController : public pf::Object, public TevMapNavigatorViewDelegate {
public:
    static constexpr const char* kWindowIdentifier = "MapNavigatorWindow";

    TevMapNavigatorWindowController();
    ~TevMapNavigatorWindowController() override;
    std::string className() const override { return "TevMapNavigatorWindowController"; }

    void setDelegate(TevMapNavigatorWindowControllerDelegate* d) { delegate_ = d; }
    // Builds the window: the months from the catalogue, the range ending at the last month
    // with photos (reported to the delegate).
    pf::Window* window();
    TevMapNavigatorView* navigatorView() const { return view_.get(); }

    void scrollLeft();
    void scrollRight();
    void selectPrevMonth();
    void selectNextMonth();
    void updateRangeField();
    const std::shared_ptr<pf::TextField>& rangeField() const { return rangeField_; }
    const std::shared_ptr<pf::Button>& selectPrevMonthButton() const { return prev_; }
    const std::shared_ptr<pf::Button>& selectNextMonthButton() const { return next_; }

    void timeLineViewDidSelectActiveRangeBoth(TevMapNavigatorView* view) override;

private:
    void windowDidLoad();
    std::shared_ptr<pf::Window> window_;
    std::shared_ptr<pf::ScrollView> scroll_;
    std::shared_ptr<TevMapNavigatorView> view_;
    std::shared_ptr<pf::Button> left_, right_, prev_, next_;
    std::shared_ptr<pf::TextField> rangeField_;
    TevMapNavigatorWindowControllerDelegate* delegate_ = nullptr;
};
