// The zoomed (maximised) state of a window: it fills its screen's work area, with
// its title bar and edges on the screen. Zooming a window that is not shown yet
// takes effect when it is shown; the frame then follows the window system.
#pragma once

namespace pf {

class Window;

void zoomWindow(Window& w);
bool isWindowZoomed(const Window& w);

} // namespace pf
