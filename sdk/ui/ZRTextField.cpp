/*
 * Draws a skinned box beneath the platform field's text and keeps the text colour in step with the
 * skin. Until setSkinKeyBase makes the box, the field keeps its platform look.
 */
#include "sdk/ui/ZRTextField.h"

ZRTextField::ZRTextField(const pf::Rect& frame) : TextField(frame) { setFont(ZRSkin::controlFont()); }

void ZRTextField::setSkinKeyBase(const std::string& base) {
    box_ = TevLCRImageComposer::composerWithSkinKeys(base + "_LEFT_NORMAL", base + "_CENTER_NORMAL", base + "_RIGHT_NORMAL");
    // The platform's bezel and background go off, as the base class draws after the box and would
    // cover it.
    setBezeled(false);
    setDrawsBackground(false);
    if (auto c = ZRSkin::currentTextColor()) setTextColor(*c);
    setNeedsDisplay();
}

void ZRTextField::setTextColorComposer(std::shared_ptr<TevSkinColorComposer> c) {
    text_ = std::move(c);
    if (text_ && text_->hasSkinColor()) setTextColor(text_->color());
}

void ZRTextField::handleSkinChanged(const pf::Notification&) {
    if (box_) box_->update();
    // Only a field with a skinned box takes the skin's text colour. The composer's colour is set
    // after it and so wins when both exist.
    if (auto c = ZRSkin::currentTextColor(); c && box_) setTextColor(*c);
    if (text_ && text_->hasSkinColor()) setTextColor(text_->color());
    setNeedsDisplay();
}

void ZRTextField::draw(const pf::Rect& dirty) {
    if (box_) box_->drawInRect(bounds());
    TextField::draw(dirty); // the text over the skinned box
}
