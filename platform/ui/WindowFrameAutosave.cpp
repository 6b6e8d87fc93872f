// Window frames kept in the user defaults as the platform writes them:
// "x y width height screenX screenY screenWidth screenHeight" (whole numbers).
#include "platform/UserDefaults.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

#include <charconv>
#include <cmath>
#include <string>
#include <vector>

namespace pf {

namespace {

std::optional<Rect> parseFrame(const std::string& s) {
    std::vector<double> n;
    const char* p = s.data();
    const char* end = p + s.size();
    while (p < end) {
        while (p < end && *p == ' ') ++p;
        if (p >= end) break;
        double v = 0;
        auto r = std::from_chars(p, end, v);
        if (r.ec != std::errc()) return std::nullopt;
        n.push_back(v);
        p = r.ptr;
    }
    if (n.size() < 4 || n[2] <= 0 || n[3] <= 0) return std::nullopt;
    return Rect(n[0], n[1], n[2], n[3]);
}

std::string formatFrame(const Rect& f, const Rect& screen) {
    std::string s;
    for (double v : {f.minX(), f.minY(), f.width(), f.height(), screen.minX(), screen.minY(), screen.width(), screen.height()}) {
        if (!s.empty()) s += ' ';
        s += std::to_string(static_cast<long long>(std::lround(v)));
    }
    return s;
}

} // namespace

void Window::saveFrameUsingName(const std::string& name) const {
    if (name.empty()) return;
    UserDefaults::standardUserDefaults().setObject_forKey(
        Value(formatFrame(frame_, Screen::mainScreen().visibleFrame())), frameDefaultsKey(name));
}

bool Window::setFrameUsingName(const std::string& name) {
    if (name.empty()) return false;
    auto s = UserDefaults::standardUserDefaults().optionalStringForKey(frameDefaultsKey(name));
    if (!s) return false;
    auto f = parseFrame(*s);
    if (!f) return false;
    // Keep the title bar reachable: a frame saved on a screen that is gone moves onto the main one.
    Rect vis = Screen::mainScreen().visibleFrame();
    Rect r = *f;
    if (!r.intersects(vis)) r.origin = Point{vis.minX() + std::max(0.0, (vis.width() - r.width()) / 2),
                                             vis.maxY() - r.height()};
    setFrame_display(r, true);
    return true;
}

bool Window::setFrameAutosaveName(const std::string& name) {
    autosaveName_ = name;
    if (name.empty()) return true;
    if (!setFrameUsingName(name)) saveFrameUsingName(name);
    return true;
}

} // namespace pf
