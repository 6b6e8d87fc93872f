// ZRTextField: a text field drawn over a skinned text box ("<base>_LEFT_NORMAL",
// "_CENTER_NORMAL", "_RIGHT_NORMAL") in the skin's text colour. It announces itself
// to the skin and takes the new box and colour on a change.
#pragma once

#include "platform/ui/TextField.h"
#include "sdk/ui/TevLCRImageComposer.h"
#include "sdk/ui/TevSkinColorComposer.h"
#include "sdk/ui/ZRSkin.h"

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
