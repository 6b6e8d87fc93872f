/*
 * Fits one line of text to a rectangle, first by width and then by height, and draws it centred in
 * the current graphics context.
 */
#include "sdk/ui/ZRUtilsDrawString.h"

#include "platform/ui/GraphicsContext.h"

#include <algorithm>
#include <cmath>

double ZRUtilsDrawStringCenterAdjustedFontSize(const std::string& text, const pf::Rect& rect, const pf::Font& start,
                                               const pf::Color& color)
{
    auto* gc = pf::GraphicsContext::current();
    if (!gc || text.empty() || rect.width() <= 0 || rect.height() <= 0)
        return 0;
    pf::TextAttributes attrs;
    double size = start.fittingPointSize(text, rect.width(), 1);
    attrs.font = pf::Font::systemFontOfSize(size);
    // The line's height counts too: a low rectangle takes a smaller size.
    if (const double line = attrs.font.lineHeight(); line > rect.height()) {
        // Scales in proportion and rounds down, never below 1: size 20 with a line of 24 in a
        // height of 12 gives 10.
        size = std::max(1.0, std::floor(size * rect.height() / line));
        attrs.font = pf::Font::systemFontOfSize(size);
    }
    attrs.color = color;
    attrs.alignment = pf::TextAlignment::Center;
    const double h = attrs.font.lineHeight();
    // The alignment centres across; a strip one line high around midY centres vertically.
    gc->drawStringInRect(text, pf::Rect(rect.minX(), rect.midY() - h / 2, rect.width(), h), attrs);
    return size;
}
