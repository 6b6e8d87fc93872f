// TevPropPushButton and TevPropPopupButton: the small icon buttons of the property
// panel's rows. The icon is a skin image (its "_DISABLE" key, or a faded icon, when
// the button is disabled); the tool tip is a localisation ID shown as its text.
// Both announce themselves to the skin and redraw when it changes.
#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/PopUpButton.h"
#include "sdk/ui/ZRSkin.h"

class TevPropPushButton : public pf::Button, public ZRSkinnable {
public:
    explicit TevPropPushButton(const pf::Rect& frame = pf::Rect(0, 0, 16, 16));
    std::string className() const override { return "TevPropPushButton"; }
    void setIconSkinKey(const std::string& key) { iconKey_ = key; setNeedsDisplay(); }
    const std::string& iconSkinKey() const { return iconKey_; }
    // The tool tip from a localisation ID (its text when the table has it).
    void setToolTipID(const std::string& id);
    void notifyControlIsCreated() { ZRSkinnable::notifyControlIsCreated(shared_from_this()); }
    void handleSkinChanged(const pf::Notification&) override { setNeedsDisplay(); }
    void draw(const pf::Rect& dirty) override;

private:
    std::string iconKey_;
};

class TevPropPopupButton : public pf::PopUpButton, public ZRSkinnable {
public:
    explicit TevPropPopupButton(const pf::Rect& frame = pf::Rect(0, 0, 16, 16), bool pullsDown = true);
    std::string className() const override { return "TevPropPopupButton"; }
    void setIconSkinKey(const std::string& key) { iconKey_ = key; setNeedsDisplay(); }
    const std::string& iconSkinKey() const { return iconKey_; }
    void notifyControlIsCreated() { ZRSkinnable::notifyControlIsCreated(shared_from_this()); }
    void handleSkinChanged(const pf::Notification&) override { setNeedsDisplay(); }
    void draw(const pf::Rect& dirty) override;

private:
    std::string iconKey_;
};

// Draws a skin icon centred in a rectangle, faded when disabled.
void TevDrawPropIcon(const std::string& key, const pf::Rect& bounds, bool enabled);
// The text of a localisation ID, or the ID itself when the table lacks it.
std::string TevLocalizedText(const std::string& id);
