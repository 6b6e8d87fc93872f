/*
 * Fixes the rules of the rectangle arithmetic, of the text forms and of turning a rectangle along
 * with its picture. Rectangles are half-open, and a result without area collapses to the default
 * Rect, which leaves a union unchanged. Parsing answers an empty optional for malformed text, and
 * neither direction may depend on the numeric locale.
 */
#include "platform/Geometry.h"
#include "platform/TurnGeometry.h"

#include <gtest/gtest.h>

#include <clocale>

namespace {

TEST(Geometry, EdgesAndEmptiness)
{
    pf::Rect r{10, 20, 30, 40};
    // The fields are origin and size, so the right edge is 10 + 30 = 40 and the middle 10 + 30 / 2
    // = 25.
    EXPECT_EQ(r.minX(), 10);
    EXPECT_EQ(r.maxX(), 40);
    EXPECT_EQ(r.minY(), 20);
    EXPECT_EQ(r.maxY(), 60);
    EXPECT_EQ(r.midX(), 25);
    EXPECT_EQ(r.midY(), 40);
    EXPECT_FALSE(r.isEmpty());
    EXPECT_TRUE((pf::Rect{0, 0, 0, 5}).isEmpty());
    // A negative size counts as empty and is not flipped into a positive one.
    EXPECT_TRUE((pf::Rect{0, 0, 5, -1}).isEmpty());
}

TEST(Geometry, ContainmentIsHalfOpen)
{
    pf::Rect r{0, 0, 10, 10};
    EXPECT_TRUE(r.contains(pf::Point{0, 0}));
    EXPECT_TRUE(r.contains(pf::Point{9.99, 9.99}));
    EXPECT_FALSE(r.contains(pf::Point{10, 5}));
    EXPECT_FALSE(r.contains(pf::Point{5, -0.1}));
    // A rectangle holds an equal one, although its own far corner is not a point it contains.
    // Below, 5 + 6 = 11 passes the edge at 10.
    EXPECT_TRUE(r.contains(pf::Rect{0, 0, 10, 10}));
    EXPECT_FALSE(r.contains(pf::Rect{5, 5, 6, 1}));
    EXPECT_FALSE((pf::Rect{}).contains(pf::Point{0, 0}));
}

TEST(Geometry, IntersectionUnionInsetOffset)
{
    pf::Rect a{0, 0, 10, 10}, b{5, 5, 10, 10}, c{10, 0, 5, 5};
    EXPECT_TRUE(a.intersects(b));
    EXPECT_EQ(a.intersection(b), (pf::Rect{5, 5, 5, 5}));
    EXPECT_FALSE(a.intersects(c)); // touching edges only
    // The shared edge has no width, and the answer is the default Rect, not a sliver at x = 10.
    EXPECT_EQ(a.intersection(c), pf::Rect{});
    EXPECT_EQ(a.unionWith(b), (pf::Rect{0, 0, 15, 15}));
    EXPECT_EQ(a.unionWith(pf::Rect{}), a);
    // Taking the empty rectangle's origin into account would stretch the result to {0, 0, 15, 15}.
    EXPECT_EQ(pf::Rect{}.unionWith(b), b);
    // The inset applies to both sides: 10 - 2 * 2 = 6 and 10 - 2 * 3 = 4. With 6, the width would
    // be -2, hence the default Rect below.
    EXPECT_EQ(a.inset(2, 3), (pf::Rect{2, 3, 6, 4}));
    EXPECT_EQ(a.inset(-1, -1), (pf::Rect{-1, -1, 12, 12}));
    EXPECT_EQ(a.inset(6, 0), pf::Rect{});
    EXPECT_EQ(a.offset(1.5, -2), (pf::Rect{1.5, -2, 10, 10}));
}

TEST(Geometry, StringFormsRoundTrip)
{
    // Where a locale with a decimal comma is installed, it must not leak into the form.
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // Copied because the next setlocale call may overwrite the string behind the pointer. If the
    // German locale is missing, that call changes nothing and the checks still run.
    std::string saved = old ? old : "C";
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");

    pf::Rect r{12.5, -3, 640, 480.25};
    EXPECT_EQ(pf::stringFromRect(r), "{{12.5, -3}, {640, 480.25}}");
    EXPECT_EQ(pf::rectFromString("{{12.5, -3}, {640, 480.25}}"), r);
    EXPECT_EQ(pf::rectFromString(" { {0,0} ,{ 1e3 , 2 } } "), (pf::Rect{0, 0, 1000, 2}));
    EXPECT_EQ(pf::stringFromSize(pf::Size{160, 120}), "{160, 120}");
    EXPECT_EQ(pf::sizeFromString("{160, 120}"), (pf::Size{160, 120}));
    // Negative zero is written without its sign.
    EXPECT_EQ(pf::stringFromPoint(pf::Point{-0.0, 0.1}), "{0, 0.1}");
    EXPECT_EQ(pf::pointFromString("{0, 0.1}"), (pf::Point{0, 0.1}));

    // Each text has one defect: missing numbers or braces, text after the end, a wrong separator,
    // or a number that is not finite.
    const char* bad[] = {"", "{}", "{{1, 2}, {3}}", "{{1, 2}, {3, 4}", "{{1, 2}, {3, 4}} x",
                         "{{1; 2}, {3, 4}}", "{{a, 2}, {3, 4}}", "{{1, 2}, {3, nan}}", "{{1, 2}, {3, inf}}"};
    for (const char* s : bad) EXPECT_FALSE(pf::rectFromString(s).has_value()) << s;
    EXPECT_FALSE(pf::sizeFromString("{1, 2, 3}").has_value());

    // The locale is process-wide and would otherwise carry over into later tests.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

} // namespace

TEST(Geometry, RectanglesTurnWithTheirPicture)
{
    // A 2x1 rectangle at (1,2) on a 10x6 picture, the picture turned clockwise.
    const pf::Rect r(1, 2, 2, 1);
    // At 90 degrees the new x is the picture's height less the rectangle's bottom edge, 6 - (2 +
    // 1) = 3, the new y is the old x, 1, and the sides swap. At 270 the new y is 10 - (1 + 2) = 7.
    const pf::Size picture(10, 6);
    const struct {
        std::int64_t angle;
        pf::Rect expected;
        pf::Size turnedSize;
    } cases[] = {
        {0, pf::Rect(1, 2, 2, 1), pf::Size(10, 6)},   {90, pf::Rect(3, 1, 1, 2), pf::Size(6, 10)},
        {180, pf::Rect(7, 3, 2, 1), pf::Size(10, 6)}, {270, pf::Rect(2, 7, 1, 2), pf::Size(6, 10)},
        {-90, pf::Rect(2, 7, 1, 2), pf::Size(6, 10)}, {450, pf::Rect(3, 1, 1, 2), pf::Size(6, 10)},
        {45, pf::Rect(1, 2, 2, 1), pf::Size(10, 6)},
    };
    // Angles wrap, so -90 equals 270 and 450 equals 90. An angle such as 45, which is no quarter
    // turn, leaves everything as it was.
    for (const auto& c : cases) {
        EXPECT_EQ(pf::rectTurnedWithPicture(r, picture, c.angle), c.expected) << c.angle;
        EXPECT_EQ(pf::sizeTurned(picture, c.angle), c.turnedSize) << c.angle;
    }
    // Four quarter turns bring the rectangle home.
    pf::Rect turned = r;
    pf::Size size = picture;
    for (int i = 0; i < 4; ++i) {
        // The rectangle must turn first, because the calculation needs the picture's size from
        // before this turn.
        turned = pf::rectTurnedWithPicture(turned, size, 90);
        size = pf::sizeTurned(size, 90);
    }
    EXPECT_EQ(turned, r);
}
