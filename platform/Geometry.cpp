/*
 * Does the rectangle arithmetic and converts points, sizes and rectangles to and from text. The
 * edge accessors sort the two edges, so they work for negative extents too, while the containment
 * and combining operations first rule such rectangles out as empty. Text is written through pair
 * and appendNumber and read through Scanner, which moves a single index forward over the input. A
 * reader accepts its input only when that index ends at the end of the text.
 */
#include "platform/Geometry.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace pf {

Rect Rect::standardized() const
{
    Rect r = *this;
    if (r.size.width < 0) {
        // The origin has to move before the sign is flipped: x 10 with width -4 becomes x 6 with
        // width 4.
        r.origin.x += r.size.width;
        r.size.width = -r.size.width;
    }
    if (r.size.height < 0) {
        r.origin.y += r.size.height;
        r.size.height = -r.size.height;
    }
    return r;
}

double Rect::minX() const { return std::min(origin.x, origin.x + size.width); }
double Rect::maxX() const { return std::max(origin.x, origin.x + size.width); }
double Rect::minY() const { return std::min(origin.y, origin.y + size.height); }
double Rect::maxY() const { return std::max(origin.y, origin.y + size.height); }
double Rect::midX() const { return origin.x + size.width / 2; }
double Rect::midY() const { return origin.y + size.height / 2; }

bool Rect::contains(Point p) const
{
    // minX and maxX would turn a negative width into a real span, so emptiness is checked first.
    if (isEmpty()) return false;
    return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
}

bool Rect::contains(const Rect& r) const
{
    if (isEmpty() || r.isEmpty()) return false;
    // The maximum edges may coincide here, unlike in the point test, so a non-empty rectangle
    // contains itself.
    return r.minX() >= minX() && r.maxX() <= maxX() && r.minY() >= minY() && r.maxY() <= maxY();
}

bool Rect::intersects(const Rect& r) const
{
    return !intersection(r).isEmpty();
}

Rect Rect::intersection(const Rect& r) const
{
    if (isEmpty() || r.isEmpty()) return Rect{};
    const double x0 = std::max(minX(), r.minX());
    const double y0 = std::max(minY(), r.minY());
    const double x1 = std::min(maxX(), r.maxX());
    const double y1 = std::min(maxY(), r.maxY());
    // Rectangles that only touch share nothing: {0, 0, 10, 10} and {10, 0, 5, 5} give x0 = x1 =
    // 10.
    if (x1 <= x0 || y1 <= y0) return Rect{};
    return Rect{x0, y0, x1 - x0, y1 - y0};
}

Rect Rect::unionWith(const Rect& r) const
{
    if (isEmpty()) return r.isEmpty() ? Rect{} : r.standardized();
    if (r.isEmpty()) return standardized();
    const double x0 = std::min(minX(), r.minX());
    const double y0 = std::min(minY(), r.minY());
    const double x1 = std::max(maxX(), r.maxX());
    const double y1 = std::max(maxY(), r.maxY());
    return Rect{x0, y0, x1 - x0, y1 - y0};
}

Rect Rect::inset(double dx, double dy) const
{
    Rect s = standardized();
    s.origin.x += dx;
    s.origin.y += dy;
    s.size.width -= 2 * dx;
    s.size.height -= 2 * dy;
    // Width 10 inset by 3 leaves 4, and inset by 6 would leave -2, which answers the zero
    // rectangle. Inset by 5 leaves width 0, and that result keeps its origin.
    if (s.size.width < 0 || s.size.height < 0) return Rect{};
    return s;
}

Rect Rect::offset(double dx, double dy) const
{
    return Rect{origin.x + dx, origin.y + dy, size.width, size.height};
}

namespace {

void appendNumber(std::string& out, double v)
{
    if (v == 0) v = 0; // no "-0"
    char buf[64];
    // Without a precision, to_chars writes the shortest digits that read back as the same double,
    // which fit easily in the buffer.
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

std::string pair(double a, double b)
{
    std::string s = "{";
    appendNumber(s, a);
    s += ", ";
    appendNumber(s, b);
    s += '}';
    return s;
}

// Holds a view, so the text must outlive the scanner. A failed step may already have moved i, so
// callers give up rather than try another form.
struct Scanner {
    std::string_view s;
    size_t i = 0;
    void skipSpace()
    {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
    }
    bool expect(char c)
    {
        skipSpace();
        if (i < s.size() && s[i] == c) {
            ++i;
            return true;
        }
        return false;
    }
    std::optional<double> number()
    {
        skipSpace();
        if (i < s.size() && s[i] == '+') ++i; // from_chars takes no plus sign
        double v = 0;
        auto r = std::from_chars(s.data() + i, s.data() + s.size(), v);
        // from_chars also accepts "inf" and "nan", which the finite check refuses; a number too
        // large for a double is reported through ec.
        if (r.ec != std::errc() || !std::isfinite(v)) return std::nullopt;
        i = static_cast<size_t>(r.ptr - s.data());
        return v;
    }
    std::optional<std::pair<double, double>> pairOf()
    {
        if (!expect('{')) return std::nullopt;
        auto a = number();
        if (!a || !expect(',')) return std::nullopt;
        auto b = number();
        if (!b || !expect('}')) return std::nullopt;
        return std::pair{*a, *b};
    }
    bool atEnd()
    {
        skipSpace();
        return i == s.size();
    }
};

} // namespace

std::string stringFromPoint(Point p) { return pair(p.x, p.y); }
std::string stringFromSize(Size s) { return pair(s.width, s.height); }
std::string stringFromRect(const Rect& r)
{
    return "{" + pair(r.origin.x, r.origin.y) + ", " + pair(r.size.width, r.size.height) + "}";
}

std::optional<Point> pointFromString(std::string_view s)
{
    Scanner sc{s};
    auto p = sc.pairOf();
    if (!p || !sc.atEnd()) return std::nullopt;
    return Point{p->first, p->second};
}

std::optional<Size> sizeFromString(std::string_view s)
{
    Scanner sc{s};
    auto p = sc.pairOf();
    if (!p || !sc.atEnd()) return std::nullopt;
    return Size{p->first, p->second};
}

std::optional<Rect> rectFromString(std::string_view s)
{
    Scanner sc{s};
    // For "{{1, 2}, {3, 4}}" the outer brace is taken here, then pairOf reads the origin and the
    // size. A negative size is kept as read.
    if (!sc.expect('{')) return std::nullopt;
    auto o = sc.pairOf();
    if (!o || !sc.expect(',')) return std::nullopt;
    auto z = sc.pairOf();
    if (!z || !sc.expect('}') || !sc.atEnd()) return std::nullopt;
    return Rect{o->first, o->second, z->first, z->second};
}

} // namespace pf
