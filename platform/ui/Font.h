// Font: a typeface at a size, and the measuring of text in it.
//
// Sizes are points. Measurement answers the advance width and line height that
// drawing in a GraphicsContext uses, so a title fitted to a width fits when drawn.
#pragma once

#include "platform/Geometry.h"

#include <string>

namespace pf {

struct Font {
    std::string familyName; // empty: the desktop's user-interface font
    double pointSize = 13;
    bool bold = false;
    bool italic = false;

    static Font systemFontOfSize(double size) { return Font{{}, size > 0 ? size : systemFontSize(), false, false}; }
    static Font boldSystemFontOfSize(double size) { return Font{{}, size > 0 ? size : systemFontSize(), true, false}; }
    static Font fontWithName_size(const std::string& name, double size) { return Font{name, size, false, false}; }
    static Font labelFontOfSize(double size) { return systemFontOfSize(size); }
    static double systemFontSize() { return 13; }
    static double smallSystemFontSize() { return 11; }

    // Width of one line of text (no wrapping).
    double widthOfString(const std::string& text) const;
    Size sizeOfString(const std::string& text) const;
    // Height of text wrapped to a width.
    double heightOfString_forWidth(const std::string& text, double width) const;
    double ascender() const;
    double descender() const; // negative, below the baseline
    double lineHeight() const;
    // The longest prefix of text plus an ellipsis that fits maxWidth; text itself when it fits.
    std::string truncatedString(const std::string& text, double maxWidth) const;
    // The largest size <= pointSize (not below minSize) at which text fits maxWidth.
    double fittingPointSize(const std::string& text, double maxWidth, double minSize = 6) const;

    friend bool operator==(const Font&, const Font&) = default;
};

} // namespace pf
