// Services of the browse window that other components call.
#include "app/browse/ZRBrowsWindowController.h"

#include <algorithm>

void ZRBrowsWindowController::adjustFrameIntoScreen(const pf::Rect& screen) {
    if (!window_) return;
    pf::Rect f = window_->frame();
    f.origin.x = std::clamp(f.origin.x, screen.minX(), std::max(screen.minX(), screen.maxX() - 1));
    f.origin.y = std::clamp(f.origin.y, screen.minY(), std::max(screen.minY(), screen.maxY() - 1));
    if (f.maxX() > screen.maxX()) f.size.width = screen.maxX() - f.origin.x;
    if (f.maxY() > screen.maxY()) f.size.height = screen.maxY() - f.origin.y;
    window_->setFrame_display(f, true);
}

pf::Rect ZRBrowsWindowController::frameOnSomeScreen(const pf::Rect& frame, const std::vector<pf::Rect>& screens,
                                                    const pf::Rect& mainVisible) {
    // A frame whose title bar can be reached on some screen stays where it was.
    const pf::Rect titleBar(frame.origin.x, frame.maxY() - 24, frame.width(), 24);
    for (const auto& s : screens) {
        pf::Rect common = s.intersection(titleBar);
        if (common.width() >= 40 && common.height() > 0) return frame;
    }
    if (mainVisible.isEmpty()) return frame;
    pf::Rect f = frame;
    f.size.width = std::min(f.width(), mainVisible.width());
    f.size.height = std::min(f.height(), mainVisible.height());
    f.origin.x = mainVisible.minX() + (mainVisible.width() - f.width()) / 2;
    f.origin.y = mainVisible.minY() + (mainVisible.height() - f.height()) / 2;
    return f;
}
