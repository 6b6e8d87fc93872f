// Contrast of two colours as the accessibility guidelines measure it (1 to 21),
// for tests that check text reads on its background in a screenshot.
#pragma once

#include "platform/ui/Color.h"

#include <QColor>

namespace pf::testing {

inline pf::Color colorOf(const QColor& c) { return pf::Color{c.redF(), c.greenF(), c.blueF(), c.alphaF()}; }

inline double contrastRatio(const QColor& a, const QColor& b) { return pf::Color::contrastRatio(colorOf(a), colorOf(b)); }

} // namespace pf::testing
