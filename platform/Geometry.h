// Geometry: points, sizes and rectangles in the platform's coordinates (double
// precision, origin at the bottom left unless a view is flipped).
//
// Rectangles are plain values; a rectangle with a negative width or height is
// empty, as the platform treats it. The string forms are the platform's:
// "{x, y}", "{w, h}" and "{{x, y}, {w, h}}", written and read
// locale-independently.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pf {

struct Point {
    double x = 0;
    double y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    double width = 0;
    double height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
    Point origin;
    Size size;

    Rect() = default;
    Rect(Point o, Size s) : origin(o), size(s) {}
    Rect(double x, double y, double w, double h) : origin{x, y}, size{w, h} {}

    double minX() const;
    double maxX() const;
    double minY() const;
    double maxY() const;
    double midX() const;
    double midY() const;
    double width() const { return size.width; }
    double height() const { return size.height; }

    // Zero or negative width or height.
    bool isEmpty() const { return !(size.width > 0 && size.height > 0); }
    // Half-open: the minimum edges belong to the rectangle, the maximum edges do not.
    bool contains(Point p) const;
    bool contains(const Rect& r) const;
    bool intersects(const Rect& r) const;
    // The common part; the zero rectangle when they do not intersect.
    Rect intersection(const Rect& r) const;
    // The smallest rectangle holding both; an empty rectangle does not count.
    Rect unionWith(const Rect& r) const;
    // Shrinks by dx on the left and right and dy at the top and bottom (negative grows).
    Rect inset(double dx, double dy) const;
    Rect offset(double dx, double dy) const;
    // The same rectangle with a non-negative width and height.
    Rect standardized() const;

    friend bool operator==(const Rect&, const Rect&) = default;
};

std::string stringFromPoint(Point p);
std::string stringFromSize(Size s);
std::string stringFromRect(const Rect& r);

// Strict readers: whitespace around the parts is allowed, anything else that is not
// the form answers std::nullopt.
std::optional<Point> pointFromString(std::string_view s);
std::optional<Size> sizeFromString(std::string_view s);
std::optional<Rect> rectFromString(std::string_view s);

} // namespace pf
