// TevSkinProgressIndicator: a determinate bar drawn from the skin: the rail image
// (frame key) over the whole bounds and the bar image (skin key) over the value's
// share of it, inset by the bar margin. Without a skin image the rail and bar
// are plain fills. Values run from 0 to 100.
#pragma once

#include "sdk/ui/TevKV3View.h"

#include <string>

class TevSkinProgressIndicator : public ZRView {
public:
    explicit TevSkinProgressIndicator(const pf::Rect& frame = pf::Rect()) : ZRView(frame) {}
    std::string className() const override { return "TevSkinProgressIndicator"; }

    double doubleValue() const { return value_; }
    void setDoubleValue(double v);
    const std::string& skinKey() const { return skinKey_; }
    void setSkinKey(const std::string& key);
    const std::string& frameKey() const { return frameKey_; }
    void setFrameKey(const std::string& key);
    double barMargin() const { return margin_; }
    void setBarMargin(double m);
    // The rectangle the bar fills at the current value.
    pf::Rect barRect() const;

    void draw(const pf::Rect& dirty) override;

private:
    double value_ = 0, margin_ = 1;
    std::string skinKey_ = "TEV_IDC_PROGRESS_BAR", frameKey_;
};
