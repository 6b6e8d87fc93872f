// TevTimeLineViewController: the time line of the photos page ("TimeLineView"): a
// bar with the shown range as text and five range buttons (all, last 10 years,
// last 3 years, last year, selected range), scroll buttons at both ends, and the
// holder of the month strip (TevKV3TimeLineView), which the browse window makes and
// puts in with setTimeLineScrollView.
//
// The range buttons change only the strip's active range and the switch group;
// the browse window narrows the thumbnails when the strip reports a range the user
// chose.
#pragma once

#include "sdk/catalogue/TevKV3Date.h"

#include "platform/Object.h"

#include <memory>
#include <optional>
#include <string>

namespace pf {
class Button;
class Menu;
class ScrollView;
class View;
} // namespace pf
class TevKV3TimeLineView;
class TevKV3View;
class TevNavigationBarView;
class TevSwitchGroup;

class TevTimeLineViewController : public pf::Object {
public:
    static constexpr const char* kNibName = "TimeLineView";
    enum RangeButtonTag : long { kAllTag = 1, kLast10YearsTag = 2, kLast3YearsTag = 3, kLastYearTag = 4, kSelectedRangeTag = 5 };
    static constexpr double kViewHeight = 84, kBarHeight = 28, kStripHeight = 54, kParkingWidth = 30;

    TevTimeLineViewController();
    ~TevTimeLineViewController() override;
    std::string className() const override { return "TevTimeLineViewController"; }

    const std::shared_ptr<TevKV3View>& view() const { return view_; }
    pf::View* timeLineScrollViewSuper() const;
    pf::View* queryButtonsView() const;
    TevNavigationBarView* navigationBarView() const { return bar_.get(); }
    pf::Button* allButton() const { return buttons_[0].get(); }
    pf::Button* last10YearsButton() const { return buttons_[1].get(); }
    pf::Button* last3YearsButton() const { return buttons_[2].get(); }
    pf::Button* lastYearButton() const { return buttons_[3].get(); }
    pf::Button* selButton() const { return buttons_[4].get(); }
    pf::Button* scrollLeftButton1() const { return scroll_[0].get(); }
    pf::Button* scrollLeftButton2() const { return scroll_[1].get(); }
    pf::Button* scrollRightButton1() const { return scroll_[2].get(); }
    pf::Button* scrollRightButton2() const { return scroll_[3].get(); }
    TevSwitchGroup* buttonSwitchGroup() const { return switchGroup_.get(); }
    const std::shared_ptr<pf::Menu>& timeLineContextMenu() const { return menu_; }

    void setTimeLineScrollView(const std::shared_ptr<pf::ScrollView>& scrollView);
    // The last subview of the holder, and its document view (the month strip).
    pf::ScrollView* timeLineScrollView() const;
    TevKV3TimeLineView* timeLineView() const;

    void all(pf::Object* sender);
    void last10Years(pf::Object* sender);
    void last3Years(pf::Object* sender);
    void lastYear(pf::Object* sender);
    void selectedRange(pf::Object* sender);
    void scrollLeft(pf::Object* sender);
    void scrollRight(pf::Object* sender);
    void updateRangeField();

    // The N times 12 months ending with today's month, inside the strip's months.
    void lastYears(int n, pf::Button* button);
    // Today's date (the current date unless set, for a fixed day).
    TevKV3DateComponents today() const;
    void setToday(std::optional<TevKV3DateComponents> day) { today_ = day; }
    // A date pattern with four-digit years and two-digit months.
    static std::string rangeDatePattern(const std::string& localized);
    // The range text for a pattern ("" without both ends).
    std::string rangeTextWithPattern(const std::string& pattern) const;

private:
    void loadView();
    std::shared_ptr<TevKV3View> view_, holder_, queryButtons_, leftParking_, rightParking_;
    std::shared_ptr<TevNavigationBarView> bar_;
    std::shared_ptr<pf::Button> buttons_[5], scroll_[4];
    std::unique_ptr<TevSwitchGroup> switchGroup_;
    std::shared_ptr<pf::Menu> menu_;
    std::optional<TevKV3DateComponents> today_;
};
