// The screen a window lies on.
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

namespace pf {

long Screen::indexOfScreen(const Screen& screen)
{
    const auto all = screens();
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i] == screen)
            return static_cast<long>(i);
    return -1;
}

std::optional<Screen> Screen::screenForRect(const Rect& rect)
{
    std::optional<Screen> best;
    double bestArea = 0;
    for (const Screen& s : screens()) {
        const Rect f = s.frame();
        const double w = std::min(f.maxX(), rect.maxX()) - std::max(f.minX(), rect.minX());
        const double h = std::min(f.maxY(), rect.maxY()) - std::max(f.minY(), rect.minY());
        // Screens that only touch the rectangle give a zero span. Testing both spans also keeps
        // two negative ones from multiplying into a positive area.
        if (w <= 0 || h <= 0)
            continue;
        // A 100 by 100 window split 60 to 40 across two screens compares 6000 with 4000. On a tie
        // the earlier screen stays.
        if (w * h > bestArea) {
            bestArea = w * h;
            best = s;
        }
    }
    return best;
}

std::optional<Screen> Window::screen() const { return Screen::screenForRect(frame()); }

long Window::screenIndex() const
{
    auto s = screen();
    return s ? Screen::indexOfScreen(*s) : -1;
}

} // namespace pf
