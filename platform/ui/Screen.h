// Screen: one display, in screen coordinates with the origin at the bottom left
// of the main screen. The visible frame leaves out panels and docks.
#pragma once

#include "platform/Geometry.h"

#include <optional>
#include <vector>

namespace pf {

class Screen {
public:
    static Screen mainScreen();
    static std::vector<Screen> screens();

    Rect frame() const { return frame_; }
    Rect visibleFrame() const { return visibleFrame_; }
    double backingScaleFactor() const { return scale_; }
    // Its place in screens() (0 the main screen); -1 when it is not attached.
    static long indexOfScreen(const Screen& screen);
    // The screen that holds most of the rectangle; std::nullopt when it lies on none.
    static std::optional<Screen> screenForRect(const Rect& rect);

    friend bool operator==(const Screen&, const Screen&) = default;

private:
    Rect frame_;
    Rect visibleFrame_;
    double scale_ = 1.0;
};

} // namespace pf
