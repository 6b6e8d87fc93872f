// ZRUtilsDrawStringCenterAdjustedFontSize: draws a text centred in a rectangle of the
// current graphics context, in the start font made smaller until the text fits the
// rectangle's width and its line fits the height.
#pragma once

#include "platform/Geometry.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"

#include <string>

// The point size the text is drawn with (0 when nothing was drawn).
double ZRUtilsDrawStringCenterAdjustedFontSize(const std::string& text, const pf::Rect& rect, const pf::Font& start,
                                               const pf::Color& color);
