// ZRUtilsStringFromRect / ZRUtilsRectFromString: a rectangle as the text
// "{{x, y}, {w, h}}" and back; a text that is not of that form reads as the zero
// rectangle.
#pragma once

#include "platform/Geometry.h"

#include <string>

inline std::string ZRUtilsStringFromRect(const pf::Rect& r) { return pf::stringFromRect(r); }
inline pf::Rect ZRUtilsRectFromString(const std::string& s) { return pf::rectFromString(s).value_or(pf::Rect()); }
