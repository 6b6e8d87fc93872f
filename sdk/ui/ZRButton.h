// ZRButton, ZRCheckBox, ZRTextField: controls drawn with the current skin.
//
// ZRButton draws its bezel from three skin keys "<base>_LEFT_<state>",
// "<base>_CENTER_<state>", "<base>_RIGHT_<state>" with the state NORMAL, PUSHED,
// HOVER or DISABLE (ON/OFF prefixed for toggles when onOffStates is set).
// ZRCheckBox draws "<key>_ON" / "<key>_OFF". ZRTextField draws a skinned text box
// behind its text. All announce themselves to the skin and redraw on a change.
#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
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
    std::string base_ = "TEV_IDC_TIMELINE_CONTROLLER_2";
    std::shared_ptr<TevSkinColorComposer> text_;
    bool onOff_ = false, hover_ = false;
};

class ZRCheckBox : public pf::Button, public ZRSkinnable {
public:
    explicit ZRCheckBox(const pf::Rect& frame = pf::Rect());
    std::string className() const override { return "ZRCheckBox"; }
    void setSkinKey(const std::string& key) { key_ = key; setNeedsDisplay(); }
    const std::string& skinKey() const { return key_; }
    std::string currentImageKey() const { return key_ + (state() == pf::OnState ? "_ON" : "_OFF"); }
    void notifyControlIsCreated() { ZRSkinnable::notifyControlIsCreated(shared_from_this()); }
    void handleSkinChanged(const pf::Notification&) override { setNeedsDisplay(); }
    void draw(const pf::Rect& dirty) override;

private:
    std::string key_ = "TEV_IDC_RAW_THUMBNAIL_CHECK_BOX";
};

class ZRTextField : public pf::TextField, public ZRSkinnable {
public:
    explicit ZRTextField(const pf::Rect& frame = pf::Rect());
    std::string className() const override { return "ZRTextField"; }
    void setSkinKeyBase(const std::string& base);
    void setTextColorComposer(std::shared_ptr<TevSkinColorComposer> c);
    void notifyControlIsCreated() { ZRSkinnable::notifyControlIsCreated(shared_from_this()); }
    void handleSkinChanged(const pf::Notification&) override;
    void draw(const pf::Rect& dirty) override;

private:
    std::shared_ptr<TevLCRImageComposer> box_;
    std::shared_ptr<TevSkinColorComposer> text_;
};
