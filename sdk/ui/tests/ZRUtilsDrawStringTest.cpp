// A text drawn centred in a rectangle takes the largest size up to the start font's
// at which it fits, and its ink stays inside the rectangle.
#include "platform/RunLoop.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "sdk/ui/ZRUtilsDrawString.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

struct Case {
    const char* text;
    pf::Rect rect;
    bool full; // drawn at the start size
};

} // namespace

TEST(ZRUtilsDrawString, TheTextFitsItsRectangleCentred)
{
    pf::RunLoop::ensureApplication();
    const pf::Font start = pf::Font::systemFontOfSize(50);
    const Case cases[] = {
        {"1", pf::Rect(50, 50, 200, 200), true},
        {"4", pf::Rect(120, 120, 30, 30), false},
        {"12345678", pf::Rect(100, 100, 90, 90), false},
        {"2", pf::Rect(20, 140, 260, 16), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto img = pf::Image::imageWithSize(pf::Size{300, 300});
        img->lockFocus();
        const double size = ZRUtilsDrawStringCenterAdjustedFontSize(c.text, c.rect, start, pf::Color::blackColor());
        img->unlockFocus();
        ASSERT_GT(size, 0);
        EXPECT_LE(size, 50);
        EXPECT_EQ(size == 50, c.full) << size;
        const pf::Font used = pf::Font::systemFontOfSize(size);
        EXPECT_LE(used.sizeOfString(c.text).width, c.rect.width() + 0.5);
        EXPECT_LE(used.lineHeight(), c.rect.height() + 0.5);
        // Ink only inside the rectangle, and some of it; its middle near the rectangle's.
        const double sx = img->pixelSize().width / 300, sy = img->pixelSize().height / 300;
        double minX = 1e9, maxX = -1, minY = 1e9, maxY = -1;
        for (int y = 0; y < int(img->pixelSize().height); ++y)
            for (int x = 0; x < int(img->pixelSize().width); ++x)
                if ((img->pixelRGBA(x, y) & 0xff) > 64) {
                    // Pixels count from the top, the image's points from the bottom.
                    const double px = x / sx, py = 300 - y / sy;
                    minX = std::min(minX, px), maxX = std::max(maxX, px);
                    minY = std::min(minY, py), maxY = std::max(maxY, py);
                }
        ASSERT_GE(maxX, 0) << "nothing drawn";
        EXPECT_GE(minX, c.rect.minX() - 1);
        EXPECT_LE(maxX, c.rect.maxX() + 1);
        EXPECT_GE(minY, c.rect.minY() - 1);
        EXPECT_LE(maxY, c.rect.maxY() + 1);
        EXPECT_NEAR((minX + maxX) / 2, c.rect.midX(), c.rect.width() / 4);
        EXPECT_NEAR((minY + maxY) / 2, c.rect.midY(), c.rect.height() / 4);
    }
    // Nothing to draw, or no room: nothing drawn.
    auto img = pf::Image::imageWithSize(pf::Size{10, 10});
    img->lockFocus();
    EXPECT_EQ(ZRUtilsDrawStringCenterAdjustedFontSize("", pf::Rect(0, 0, 10, 10), start, pf::Color::blackColor()), 0);
    EXPECT_EQ(ZRUtilsDrawStringCenterAdjustedFontSize("1", pf::Rect(0, 0, 0, 10), start, pf::Color::blackColor()), 0);
    img->unlockFocus();
}
