/*
 * Paints a switch button as a skin picture for its on or off state with a one-line title to the
 * right, both centred on the middle of the bounds and both fainter while the control is disabled.
 */
#include "sdk/ui/ZRCheckBox.h"

#include "platform/ui/GraphicsContext.h"
#include "sdk/ui/TevKV3View.h"
#include "sdk/ui/TevSkinImageComposer.h"

ZRCheckBox::ZRCheckBox(const pf::Rect& frame) : Button(frame, pf::ButtonType::Switch) { setFont(ZRSkin::controlFont()); }

pf::Color ZRCheckBox::labelColor() const {
    pf::Color preferred = ZRSkin::currentTextColor().value_or(pf::Color::controlTextColor());
    return ZRSkin::readableTextColor(preferred, TevBackgroundColorBehindView(*this));
}

void ZRCheckBox::draw(const pf::Rect&) {
    auto* c = pf::GraphicsContext::current();
    if (!c) return;
    pf::Rect b = bounds();
    auto img = TevSkinImageComposer::skinImageComposerWithSkinKey(currentImageKey());
    pf::Size s = img->naturalSize();
    // A picture without a width is given 14 x 14, which keeps the row's layout: the title then
    // starts at 14 + 5 = 19 from the left edge.
    if (s.width <= 0) s = pf::Size{14, 14};
    img->drawInRect(pf::Rect(b.minX() + 1, b.midY() - s.height / 2, s.width, s.height), isEnabled() ? 1.0 : 0.5);
    pf::TextAttributes a;
    a.font = font();
    a.color = labelColor();
    // One line: a title too long for the frame ends in an ellipsis instead of losing words.
    a.lineBreak = pf::LineBreakMode::TruncateTail;
    if (!isEnabled()) a.color.alpha *= 0.45;
    double h = a.font.lineHeight();
    c->drawStringInRect(title(), pf::Rect(b.minX() + s.width + 5, b.midY() - h / 2, b.width() - s.width - 5, h), a);
}
