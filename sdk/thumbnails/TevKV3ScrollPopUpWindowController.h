// TevKV3ScrollPopUpWindowController: the date a thumbnail view shows beside its
// scroller while it scrolls (the shooting day of the first picture at the top of what
// is on screen, in the user's date format). The label floats over the view's scroll
// view, level with the scroller's place, and goes kHideDelay seconds after the
// scrolling stops, or at once with hideWindow(NO).
#pragma once

#include "platform/Timer.h"

#include <memory>
#include <string>

namespace pf {
class ScrollView;
class TextField;
}

class TevKV3ScrollPopUpWindowController {
public:
    static constexpr double kHideDelay = 1.0;

    TevKV3ScrollPopUpWindowController();
    ~TevKV3ScrollPopUpWindowController();

    // Shows text over the scroll view; position is how far the scroll has come (0 top,
    // 1 bottom). The label goes kHideDelay seconds after the last call.
    void showText_inScrollView_position(const std::string& text, pf::ScrollView& scroll, double position);
    // animate NO: the label goes at once; YES: after the delay.
    void hideWindow(bool animate);
    bool isShown() const;
    std::string text() const;

private:
    std::shared_ptr<pf::TextField> label_;
    pf::TimerRef timer_;
};
