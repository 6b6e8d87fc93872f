/*
 * Checks that a thumbnail background index maps to an opaque grey and that indexes outside the
 * range give no colour.
 */
#include "sdk/core/ZRInformation.h"

#include "platform/ui/Color.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

TEST(ZRInformation, ThumbnailBackgroundGreys)
{
    auto* info = ZRInformation::getInformationObject();
    struct Case {
        long index;
        std::optional<double> white;
    };
    // White falls by a tenth per index: 8 gives 1 - 0.8 = 0.2. The neighbours -1 and 11 give
    // nothing.
    const Case cases[] = {{0, 1.0}, {5, 0.5}, {8, 0.2}, {10, 0.0}, {-1, std::nullopt}, {11, std::nullopt}};
    for (const Case& c : cases) {
        auto color = info->getThumbViewBackColorByIndex(c.index);
        ASSERT_EQ(color.has_value(), c.white.has_value()) << c.index;
        if (color) {
            EXPECT_NEAR(color->red, *c.white, 1e-9) << c.index;
            EXPECT_EQ(color->red, color->green);
            EXPECT_EQ(color->red, color->blue);
            EXPECT_EQ(color->alpha, 1.0);
        }
    }
}

} // namespace
