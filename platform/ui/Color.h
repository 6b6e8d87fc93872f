// Color: an RGBA colour in sRGB with components 0..1.
//
// The "calibrated" and "device" constructors of the platform map onto sRGB here:
// the desktop has one colour space for the user interface.
#pragma once

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

namespace pf {

struct InterfaceColors;

struct Color {
    double red = 0, green = 0, blue = 0, alpha = 1;

    static Color colorWithSRGBRed(double r, double g, double b, double a = 1) { return {r, g, b, a}; }
    static Color colorWithCalibratedRed(double r, double g, double b, double a = 1) { return {r, g, b, a}; }
    static Color colorWithDeviceRed(double r, double g, double b, double a = 1) { return {r, g, b, a}; }
    static Color colorWithCalibratedWhite(double w, double a = 1) { return {w, w, w, a}; }
    static Color colorWithDeviceWhite(double w, double a = 1) { return {w, w, w, a}; }
    // 0xRRGGBB.
    static Color fromRGB(unsigned rgb, double a = 1) {
        return {((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0, a};
    }

    static Color blackColor() { return {0, 0, 0, 1}; }
    static Color whiteColor() { return {1, 1, 1, 1}; }
    static Color clearColor() { return {0, 0, 0, 0}; }
    static Color grayColor() { return {0.5, 0.5, 0.5, 1}; }
    static Color lightGrayColor() { return {2.0 / 3, 2.0 / 3, 2.0 / 3, 1}; }
    static Color darkGrayColor() { return {1.0 / 3, 1.0 / 3, 1.0 / 3, 1}; }
    static Color redColor() { return {1, 0, 0, 1}; }
    static Color greenColor() { return {0, 1, 0, 1}; }
    static Color blueColor() { return {0, 0, 1, 1}; }
    static Color yellowColor() { return {1, 1, 0, 1}; }
    // Colours of the desktop's current palette.
    static Color controlColor();
    static Color controlTextColor();
    static Color disabledControlTextColor();
    static Color textBackgroundColor();
    static Color selectedControlColor();
    // Text on selectedControlColor().
    static Color selectedControlTextColor();
    static Color windowBackgroundColor();
    static Color windowTextColor();
    static Color textColor();
    // Makes the palette of every standard control, menu, menu bar and dialog, shown
    // or made later; a role left empty takes the desktop's standard colour.
    static void setInterfaceColors(const InterfaceColors& colors);

    Color colorWithAlphaComponent(double a) const { return {red, green, blue, a}; }
    // "#rrggbb" or "#rrggbbaa".
    std::string hexString() const;

    // Relative luminance, 0 (black) to 1 (white), as the accessibility guidelines
    // define it; alpha is ignored.
    double relativeLuminance() const {
        auto lin = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * lin(red) + 0.7152 * lin(green) + 0.0722 * lin(blue);
    }
    // The guidelines' contrast of two colours, 1 to 21; text reads at 4.5 or more.
    static double contrastRatio(const Color& a, const Color& b) {
        const double la = a.relativeLuminance(), lb = b.relativeLuminance();
        return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
    }
    static constexpr double kReadableTextContrast = 4.5;

    friend bool operator==(const Color&, const Color&) = default;
};

// The roles of the desktop palette a design may set.
struct InterfaceColors {
    std::optional<Color> window, windowText, base, alternateBase, text, button, buttonText, highlight, highlightedText,
        disabledText, placeholderText, toolTipBase, toolTipText, link;
};

} // namespace pf
