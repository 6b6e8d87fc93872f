// TevSkinImageView: an image view that shows the current skin's image of a key.
#pragma once

#include "platform/ui/ImageView.h"

#include <string>

class TevSkinImageView : public pf::ImageView {
public:
    explicit TevSkinImageView(const pf::Rect& frame = pf::Rect()) : pf::ImageView(frame) {}
    std::string className() const override { return "TevSkinImageView"; }
    const std::string& skinKey() const { return key_; }
    // Shows the skin's image of the key (none when the skin has none).
    void setSkinKey(const std::string& key);

private:
    std::string key_;
};
