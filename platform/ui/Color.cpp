#include "platform/ui/Color.h"

#include "platform/ui/GraphicsContextPrivate.h"

#include <QApplication>
#include <QPalette>

#include <cmath>
#include <cstdio>

namespace pf {

namespace {
Color paletteColor(QPalette::ColorGroup g, QPalette::ColorRole role) {
    return fromQColor(QApplication::palette().color(g, role));
}
} // namespace

Color Color::controlColor() { return paletteColor(QPalette::Active, QPalette::Button); }
Color Color::controlTextColor() { return paletteColor(QPalette::Active, QPalette::ButtonText); }
Color Color::disabledControlTextColor() { return paletteColor(QPalette::Disabled, QPalette::ButtonText); }
Color Color::textBackgroundColor() { return paletteColor(QPalette::Active, QPalette::Base); }
Color Color::selectedControlColor() { return paletteColor(QPalette::Active, QPalette::Highlight); }
Color Color::windowBackgroundColor() { return paletteColor(QPalette::Active, QPalette::Window); }

std::string Color::hexString() const {
    auto c = [](double v) { return int(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    char buf[16];
    if (alpha >= 1.0) std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c(red), c(green), c(blue));
    else std::snprintf(buf, sizeof buf, "#%02x%02x%02x%02x", c(red), c(green), c(blue), c(alpha));
    return buf;
}

} // namespace pf
