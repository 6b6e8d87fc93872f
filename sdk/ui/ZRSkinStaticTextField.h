// ZRSkinStaticTextField: a one-line label in the skin's text colour, without a box or
// background, that follows the skin. It can be made editable for in-place edits.
#pragma once

#include "platform/ui/TextField.h"
#include "sdk/ui/ZRSkin.h"

class ZRSkinStaticTextField : public pf::TextField, public ZRSkinnable {
public:
    explicit ZRSkinStaticTextField(const pf::Rect& frame = pf::Rect()) : pf::TextField(frame) {
        setBezeled(false);
        setBordered(false);
        setDrawsBackground(false);
        setEditable(false);
        setSelectable(false);
        setFont(pf::Font::systemFontOfSize(11));
        applySkinColor();
    }
    std::string className() const override { return "ZRSkinStaticTextField"; }
    void notifyControlIsCreated() { ZRSkinnable::notifyControlIsCreated(shared_from_this()); }
    void handleSkinChanged(const pf::Notification&) override { applySkinColor(); }

private:
    void applySkinColor() {
        if (auto c = ZRSkin::currentTextColor()) setTextColor(*c);
        setNeedsDisplay();
    }
};
