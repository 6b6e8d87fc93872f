// Where a window opens, for tests that check it is shown where a user looks.
#pragma once

#include "platform/ModalWindow.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

#include <cmath>

namespace pf::testing {

// Centred across the main screen and clear of its bottom edge (not at a corner).
inline bool isCentredAcrossTheScreen(pf::ModalWindow& modal) {
    auto* w = dynamic_cast<pf::Window*>(&modal);
    if (!w) return false;
    const pf::Rect vis = pf::Screen::mainScreen().visibleFrame();
    const pf::Rect f = w->frame();
    return std::abs((f.minX() - vis.minX()) - (vis.maxX() - f.maxX())) <= 1 && f.minY() > vis.minY();
}

} // namespace pf::testing
