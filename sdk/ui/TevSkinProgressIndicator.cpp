/*
 * Keeps a clamped value, a margin and two skin keys, and the setters ask for a redraw. Drawing
 * lays the rail down first and then the bar over the rectangle barRect derives from the value,
 * each as a skin image when a valid one exists and as a fill otherwise.
 */
#include "sdk/ui/TevSkinProgressIndicator.h"

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"

#include <algorithm>

void TevSkinProgressIndicator::setDoubleValue(double v)
{
    // Clamped before the comparison, so 150 set twice is stored as 100 and the second call asks
    // for no redraw.
    v = std::clamp(v, 0.0, 100.0);
    if (v == value_)
        return;
    value_ = v;
    setNeedsDisplay();
}

void TevSkinProgressIndicator::setSkinKey(const std::string& key)
{
    skinKey_ = key;
    setNeedsDisplay();
}

void TevSkinProgressIndicator::setFrameKey(const std::string& key)
{
    frameKey_ = key;
    setNeedsDisplay();
}

void TevSkinProgressIndicator::setBarMargin(double m)
{
    margin_ = std::max(0.0, m);
    setNeedsDisplay();
}

pf::Rect TevSkinProgressIndicator::barRect() const
{
    const pf::Rect b = bounds();
    // For bounds 102 by 12, margin 1 and value 25 the inner width is 100 and the bar is 25 by 10.
    // A margin over half the width gives 0, not a negative width.
    const double inner = std::max(0.0, b.width() - 2 * margin_);
    return pf::Rect(b.minX() + margin_, b.minY() + margin_, inner * value_ / 100.0,
                    std::max(0.0, b.height() - 2 * margin_));
}

void TevSkinProgressIndicator::draw(const pf::Rect&)
{
    auto* gc = pf::GraphicsContext::current();
    if (!gc)
        return;
    auto skin = ZRSkin::currentSkin();
    pf::ImageRef rail = skin && !frameKey_.empty() ? skin->imageForSkinKey(frameKey_) : nullptr;
    pf::ImageRef bar = skin && !skinKey_.empty() ? skin->imageForSkinKey(skinKey_) : nullptr;
    if (rail && rail->isValid()) {
        rail->drawInRect(bounds());
    } else {
        gc->setFillColor(pf::Color::colorWithSRGBRed(0.35, 0.35, 0.35));
        gc->fillRect(bounds());
        gc->setFillColor(pf::Color::colorWithSRGBRed(0.12, 0.12, 0.12));
        gc->fillRect(bounds().inset(1, 1));
    }
    const pf::Rect filled = barRect();
    if (filled.width() <= 0)
        return;
    if (bar && bar->isValid()) {
        bar->drawInRect(filled);
    } else {
        // The key alone picks the fallback colour: one containing "ERROR" gives red, any other
        // blue.
        const bool error = skinKey_.find("ERROR") != std::string::npos;
        gc->setFillColor(error ? pf::Color::colorWithSRGBRed(0.85, 0.2, 0.15) : pf::Color::colorWithSRGBRed(0.25, 0.55, 0.95));
        gc->fillRect(filled);
    }
}
