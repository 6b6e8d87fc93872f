// ZRCheckBox: a check box drawn with the skin images "<key>_ON" / "<key>_OFF".
// It announces itself to the skin and redraws on a change.
#pragma once

#include "platform/ui/Button.h"
#include "sdk/ui/ZRSkin.h"

class ZRCheckBox : public pf::Button, public ZRSkinnable {
public:
    explicit ZRCheckBox(const pf::Rect& frame = pf::Rect());
    std::string className() const override { return "ZRCheckBox"; }
    void setSkinKey(const std::string& key) { key_ = key; setNeedsDisplay(); }
    const std::string& skinKey() const { return key_; }
    std::string currentImageKey() const { return key_ + (state() == pf::OnState ? "_ON" : "_OFF"); }
    // The label's colour: the skin's text colour unless it would not read on the background.
    pf::Color labelColor() const;
    void notifyControlIsCreated() { ZRSkinnable::notifyControlIsCreated(shared_from_this()); }
    void handleSkinChanged(const pf::Notification&) override { setNeedsDisplay(); }
    void draw(const pf::Rect& dirty) override;

private:
    std::string key_ = "TEV_IDC_RAW_THUMBNAIL_CHECK_BOX";
};
