// ZRButton: a push or toggle button drawn with the current skin.
//
// Its bezel comes from three skin keys "<base>_LEFT_<state>", "<base>_CENTER_<state>",
// "<base>_RIGHT_<state>" with the state NORMAL, PUSHED, HOVER or DISABLE (ON/OFF
// prefixed for toggles when onOffStates is set). It announces itself to the skin
// and redraws on a change.
#pragma once

#include "platform/ui/Button.h"
#include "sdk/ui/TevLCRImageComposer.h"
#include "sdk/ui/TevSkinColorComposer.h"
#include "sdk/ui/ZRSkin.h"

class ZRButton : public pf::Button, public ZRSkinnable {
public:
    explicit ZRButton(const pf::Rect& frame = pf::Rect(), pf::ButtonType type = pf::ButtonType::MomentaryPushIn);
    std::string className() const override { return "ZRButton"; }
    void setSkinKeyBase(const std::string& base) { base_ = base; setNeedsDisplay(); }
    const std::string& skinKeyBase() const { return base_; }
    void setOnOffStates(bool on) { onOff_ = on; }
    void setTextColorComposer(std::shared_ptr<TevSkinColorComposer> c) { text_ = std::move(c); setNeedsDisplay(); }
    // The state part of the keys drawn now ("NORMAL", "ON_PUSHED" ...).
    std::string currentStateSuffix() const;
    void notifyControlIsCreated() { ZRSkinnable::notifyControlIsCreated(shared_from_this()); }
    void handleSkinChanged(const pf::Notification&) override { setNeedsDisplay(); }
    void draw(const pf::Rect& dirty) override;
    void mouseEntered(pf::Event&) override { hover_ = true; setNeedsDisplay(); }
    void mouseExited(pf::Event&) override { hover_ = false; setNeedsDisplay(); }

private:
    std::string base_ = "TEV_IDC_BUTTON";
    std::shared_ptr<TevSkinColorComposer> text_;
    bool onOff_ = false, hover_ = false;
};
