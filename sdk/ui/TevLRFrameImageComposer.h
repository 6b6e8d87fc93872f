// TevLRFrameImageComposer: a frame of two skin images only, a left and a right
// edge, each stretched over the whole height; the inside stays clear.
#pragma once

#include "sdk/ui/TevImageComposer.h"

#include <string>

class TevLRFrameImageComposer : public TevImageComposer {
public:
    static std::shared_ptr<TevLRFrameImageComposer> composerWithSkinKeys(const std::string& left, const std::string& right);
    std::string className() const override { return "TevLRFrameImageComposer"; }
    const std::string& leftKey() const { return left_; }
    const std::string& rightKey() const { return right_; }
    pf::Size naturalSize() const override;
    void drawInRect(const pf::Rect& r, double fraction = 1.0) const override;

private:
    std::string left_, right_;
};
