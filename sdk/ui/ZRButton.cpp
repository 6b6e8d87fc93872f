/*
 * Puts the whole look together on each draw: the state picks three skin keys for the bezel, then
 * the image and the title go on top. Mouse tracking, turned on in the constructor, feeds the hover
 * state.
 */
#include "sdk/ui/ZRButton.h"

#include "platform/ui/GraphicsContext.h"
#include "sdk/ui/TevSkinImageComposer.h"

ZRButton::ZRButton(const pf::Rect& frame, pf::ButtonType type) : Button(frame, type) {
    setTracksMouseEnterExit(true);
    setFont(ZRSkin::controlFont());
}

std::string ZRButton::currentStateSuffix() const {
    std::string s;
    if (onOff_) s = state() == pf::OnState ? "ON_" : "OFF_";
    // The first match wins, so a disabled button shows DISABLE even while pressed or hovered. With
    // on/off states a pressed toggle that is on gives "ON_PUSHED".
    if (!isEnabled()) return s + "DISABLE";
    if (isHighlighted()) return s + "PUSHED";
    if (hover_) return s + "HOVER";
    return s + "NORMAL";
}

void ZRButton::draw(const pf::Rect&) {
    auto* c = pf::GraphicsContext::current();
    if (!c) return;
    std::string st = currentStateSuffix();
    auto lcr = TevLCRImageComposer::composerWithSkinKeys(base_ + "_LEFT_" + st, base_ + "_CENTER_" + st, base_ + "_RIGHT_" + st);
    lcr->drawInRect(bounds());
    pf::Rect b = bounds();
    if (image()) {
        pf::Size s = image()->size();
        // Centred at the image's own size: 16 wide in bounds from 0 to 100 starts at x 42.
        c->drawImage(*image(), pf::Rect(b.midX() - s.width / 2, b.midY() - s.height / 2, s.width, s.height), pf::Rect(),
                     pf::CompositingOperation::SourceOver, isEnabled() ? 1.0 : 0.5);
        if (title().empty()) return;
    }
    pf::TextAttributes a;
    a.font = font();
    a.alignment = pf::TextAlignment::Center;
    // The composer's colour wins, then the skin's text colour, then the platform's control text
    // colour.
    a.color = text_ && text_->hasSkinColor() ? text_->color() : ZRSkin::currentTextColor().value_or(pf::Color::controlTextColor());
    if (!isEnabled()) a.color.alpha *= 0.45;
    double h = a.font.lineHeight();
    c->drawStringInRect(title(), pf::Rect(b.minX() + 4, b.midY() - h / 2, b.width() - 8, h), a);
}
