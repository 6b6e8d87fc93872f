/*
 * Lists the displays known to Qt, converted from its top-left, y-down coordinates to bottom-left,
 * y-up ones. The primary screen comes first, and a default stands in when there is none, so
 * mainScreen can take the front element.
 */
#include "platform/ui/Screen.h"

#include "platform/ui/Application.h"

#include <QGuiApplication>
#include <QScreen>

namespace pf {

namespace {
Screen fromQt(QScreen* s, double mainHeight, Rect* out, Rect* vis, double* scale) {
    // With a primary 1080 high, a 1080-high screen directly above it has Qt y -1080 and gets y
    // 1080 - (-1080 + 1080) = 1080.
    QRect g = s->geometry(), a = s->availableGeometry();
    *out = Rect(g.x(), mainHeight - (g.y() + g.height()), g.width(), g.height());
    *vis = Rect(a.x(), mainHeight - (a.y() + a.height()), a.width(), a.height());
    *scale = s->devicePixelRatio();
    return Screen();
}
} // namespace

std::vector<Screen> Screen::screens() {
    Application::sharedApplication();
    std::vector<Screen> r;
    QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary) {
        Screen s;
        s.frame_ = s.visibleFrame_ = Rect(0, 0, 1024, 768);
        r.push_back(s);
        return r;
    }
    double h = primary->geometry().height();
    QList<QScreen*> all = QGuiApplication::screens();
    all.removeAll(primary);
    all.prepend(primary);
    for (QScreen* q : all) {
        Screen s;
        fromQt(q, h, &s.frame_, &s.visibleFrame_, &s.scale_);
        r.push_back(s);
    }
    return r;
}

Screen Screen::mainScreen() { return screens().front(); }

} // namespace pf
