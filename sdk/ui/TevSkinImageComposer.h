// TevSkinImageComposer: the current skin's image of a key (plus an optional
// stage suffix such as "_BTN_OPEN").
#pragma once

#include "sdk/ui/TevImageComposer.h"

#include <string>

// Keeps just the two strings that make up a key. The image is looked up when image, naturalSize or
// drawInRect is called, so either part may be changed between draws.
class TevSkinImageComposer : public TevImageComposer {
public:
    static std::shared_ptr<TevSkinImageComposer> skinImageComposerWithSkinKey(const std::string& key, const std::string& stage = {});
    std::string className() const override { return "TevSkinImageComposer"; }
    const std::string& skinKey() const { return key_; }
    void setSkinKey(const std::string& k) { key_ = k; }
    const std::string& stage() const { return stage_; }
    void setStage(const std::string& s) { stage_ = s; }
    // No separator is added: "TAB" with the stage "_BTN_OPEN" gives "TAB_BTN_OPEN".
    std::string fullKey() const { return key_ + stage_; }
    pf::ImageRef image() const;
    pf::Size naturalSize() const override;
    void drawInRect(const pf::Rect& r, double fraction = 1.0) const override;

private:
    std::string key_, stage_;
};
