// ZRSkinStatusBarStaticTextField: one item of a status bar, a skinned label that
// takes the width of its text.
#pragma once

#include "sdk/ui/ZRSkinStaticTextField.h"

#include <cmath>

class ZRSkinStatusBarStaticTextField : public ZRSkinStaticTextField {
public:
    explicit ZRSkinStatusBarStaticTextField(const pf::Rect& frame = pf::Rect(0, 0, 100, 20)) : ZRSkinStaticTextField(frame) {}
    std::string className() const override { return "ZRSkinStatusBarStaticTextField"; }
    // The text's width with the field's inner margins; the height stays (options are not used).
    void fitSizeWithOptions(int) {
        const double w = std::ceil(font().widthOfString(stringValue())) + 8;
        setFrameSize(pf::Size(w, frame().height()));
    }
};
