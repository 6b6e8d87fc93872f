/*
 * Reads the interface colours from the Qt application palette and builds a new palette from the
 * roles a design supplies. The getters look the palette up on each call and cache nothing, so they
 * return the new colours as soon as setInterfaceColors() has installed them. The hex conversion
 * stands apart and needs no application.
 */
#include "platform/ui/Color.h"

#include "platform/ui/GraphicsContextPrivate.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QWidget>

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
Color Color::selectedControlTextColor() { return paletteColor(QPalette::Active, QPalette::HighlightedText); }
Color Color::windowBackgroundColor() { return paletteColor(QPalette::Active, QPalette::Window); }
Color Color::windowTextColor() { return paletteColor(QPalette::Active, QPalette::WindowText); }
Color Color::textColor() { return paletteColor(QPalette::Active, QPalette::Text); }

void Color::setInterfaceColors(const InterfaceColors& c) {
    // Palettes and styles belong to a QApplication; without one, or with a plain QCoreApplication,
    // the call does nothing.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    // Starting from the style's standard palette rather than the current one makes each call
    // complete in itself: a role set by an earlier call and now left empty goes back to the
    // standard.
    const QPalette standard = QApplication::style()->standardPalette();
    // The bevels (light, mid, dark, shadow) follow the button and window colours.
    QPalette p = c.button || c.window
                     ? QPalette(toQColor(c.button.value_or(c.window.value_or(fromQColor(standard.color(QPalette::Button))))),
                                toQColor(c.window.value_or(fromQColor(standard.color(QPalette::Window)))))
                     : standard;
    // Writes Inactive along with Active so that controls keep their colours when their window
    // loses focus. Disabled is left to the steps below.
    auto set = [&](QPalette::ColorRole role, const std::optional<Color>& v) {
        if (!v) return;
        p.setColor(QPalette::Active, role, toQColor(*v));
        p.setColor(QPalette::Inactive, role, toQColor(*v));
    };
    // QPalette's two-colour constructor derives the other roles itself, so a role the design left
    // empty must be put back to the standard explicitly, in the Disabled group too. For a role
    // that was given, Disabled keeps what p already holds.
    auto keep = [&](QPalette::ColorRole role, const std::optional<Color>& v) {
        set(role, v ? v : std::optional<Color>(fromQColor(standard.color(QPalette::Active, role))));
        if (!v) p.setColor(QPalette::Disabled, role, standard.color(QPalette::Disabled, role));
    };
    keep(QPalette::WindowText, c.windowText);
    keep(QPalette::Base, c.base);
    keep(QPalette::AlternateBase, c.alternateBase);
    keep(QPalette::Text, c.text);
    keep(QPalette::ButtonText, c.buttonText);
    keep(QPalette::Highlight, c.highlight);
    keep(QPalette::HighlightedText, c.highlightedText);
    keep(QPalette::PlaceholderText, c.placeholderText);
    keep(QPalette::ToolTipBase, c.toolTipBase);
    keep(QPalette::ToolTipText, c.toolTipText);
    keep(QPalette::Link, c.link);
    // Must come after the keep() calls, which write standard Disabled colours for text roles left
    // empty and would overwrite these.
    if (c.disabledText)
        for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            p.setColor(QPalette::Disabled, role, toQColor(*c.disabledText));
    // A disabled field takes the window colour and so blends into its surroundings; without a
    // window colour it keeps the base colour.
    if (c.base) p.setColor(QPalette::Disabled, QPalette::Base, toQColor(c.window.value_or(*c.base)));
    QApplication::setPalette(p);
    // A widget with a style sheet took its colours when it was polished: polish it again.
    for (QWidget* w : QApplication::allWidgets())
        if (!w->styleSheet().isEmpty()) {
            w->style()->unpolish(w);
            w->style()->polish(w);
            w->update();
        }
}

std::string Color::hexString() const {
    // Clamping first keeps each component to two digits, so the longest result, "#" and eight
    // digits, fits buf. Rounding turns 0.5 into 127.5, then 128, written "80".
    auto c = [](double v) { return int(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    char buf[16];
    // The choice is made on the unrounded alpha: 0.999 still gives the eight-digit form, ending in
    // "ff".
    if (alpha >= 1.0) std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c(red), c(green), c(blue));
    else std::snprintf(buf, sizeof buf, "#%02x%02x%02x%02x", c(red), c(green), c(blue), c(alpha));
    return buf;
}

} // namespace pf
