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
    // Skin colour IDs for the enabled and disabled text (0: the skin's text colour).
    void setTextColorIDs(unsigned enabled, unsigned disabled) {
        enabledID_ = enabled;
        disabledID_ = disabled;
        applySkinColor();
    }
    void setEnabled(bool on) override {
        pf::TextField::setEnabled(on);
        applySkinColor();
    }

private:
    void applySkinColor() {
        const unsigned id = isEnabled() ? enabledID_ : disabledID_;
        std::optional<pf::Color> c;
        if (auto skin = ZRSkin::currentSkin(); skin && id) c = skin->colorWithInfoID(id);
        if (!c) c = ZRSkin::currentTextColor();
        if (c) setTextColor(*c);
        setNeedsDisplay();
    }
    unsigned enabledID_ = 0, disabledID_ = 0;
};
