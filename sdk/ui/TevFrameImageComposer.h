// TevFrameImageComposer: a frame of nine skin images (corners keep their size,
// edges stretch, the centre fills); without a centre the inside stays clear.
#pragma once

#include "sdk/ui/TevImageComposer.h"

#include <string>
#include <vector>

class TevFrameImageComposer : public TevImageComposer {
public:
    // Keys in the order: left top, left, left bottom, right top, right, right bottom,
    // top, bottom, centre (the centre may be left out).
    static std::shared_ptr<TevFrameImageComposer> composerWithSkinKeys(const std::vector<std::string>& keys);
    // Keys made from a prefix and the part names ("<prefix>LEFT_TOP" ...).
    static std::shared_ptr<TevFrameImageComposer> composerWithSkinKeyPrefix(const std::string& prefix, bool withCenter);
    // The frame around scroll views.
    static std::shared_ptr<TevFrameImageComposer> scrollViewFrameImageComposer();
    std::string className() const override { return "TevFrameImageComposer"; }
    const std::vector<std::string>& skinKeys() const { return keys_; }
    pf::Size naturalSize() const override;
    void drawInRect(const pf::Rect& r, double fraction = 1.0) const override;

private:
    std::vector<std::string> keys_;
};
