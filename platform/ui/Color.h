// Color: an RGBA colour in sRGB with components 0..1.
//
// The "calibrated" and "device" constructors of the platform map onto sRGB here:
// the desktop has one colour space for the user interface.
#pragma once

#include <string>

namespace pf {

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
    static Color windowBackgroundColor();

    Color colorWithAlphaComponent(double a) const { return {red, green, blue, a}; }
    // "#rrggbb" or "#rrggbbaa".
    std::string hexString() const;

    friend bool operator==(const Color&, const Color&) = default;
};

} // namespace pf
