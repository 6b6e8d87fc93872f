// The thumbnail background colours of ZRInformation.
#include "sdk/core/ZRInformation.h"

#include "platform/ui/Color.h"

// The last index is black (0 / 10) and each index before it a tenth lighter; others give no
// colour.
std::optional<pf::Color> ZRInformation::getThumbViewBackColorByIndex(long index) const
{
    if (index < 0 || index >= kThumbViewBackColorCount)
        return std::nullopt;
    return pf::Color::colorWithCalibratedWhite(double(kThumbViewBackColorCount - 1 - index) / 10.0);
}
