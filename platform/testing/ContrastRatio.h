// Contrast of two colours as the accessibility guidelines measure it (1 to 21),
// for tests that check text reads on its background in a screenshot.
#pragma once

#include <QColor>

#include <algorithm>
#include <cmath>

namespace pf::testing {

inline double relativeLuminance(const QColor& c) {
    auto lin = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
}

inline double contrastRatio(const QColor& a, const QColor& b) {
    const double la = relativeLuminance(a), lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace pf::testing
