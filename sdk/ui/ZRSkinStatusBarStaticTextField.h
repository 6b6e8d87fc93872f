// ZRSkinStatusBarStaticTextField: one item of a status bar, a skinned label that
// takes the width of its text.
#pragma once

#include "sdk/ui/TevKV3View.h"
#include "sdk/ui/ZRSkinStaticTextField.h"

#include <cmath>

class ZRSkinStatusBarStaticTextField : public ZRSkinStaticTextField {
public:
    explicit ZRSkinStatusBarStaticTextField(const pf::Rect& frame = pf::Rect(0, 0, 100, 20)) : ZRSkinStaticTextField(frame) {}
    std::string className() const override { return "ZRSkinStatusBarStaticTextField"; }
    // The skin's text colour where it reads on what the bar is drawn over, else black or white.
    void takeReadableColor() {
        setTextColor(ZRSkin::readableTextColor(ZRSkin::currentTextColor().value_or(pf::Color::blackColor()),
                                               TevBackgroundColorBehindView(*this)));
    }
    void handleSkinChanged(const pf::Notification& n) override {
        ZRSkinStaticTextField::handleSkinChanged(n);
        takeReadableColor();
    }
    // The text's width with the field's inner margins; the height stays (options are not used).
    void fitSizeWithOptions(int) {
        const double w = std::ceil(font().widthOfString(stringValue())) + 8;
        setFrameSize(pf::Size(w, frame().height()));
    }
};
