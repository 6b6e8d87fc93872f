// TevLCRImageComposer: a horizontal image of a left, a stretched centre and a
// right part, each a skin key. Skin-enabled composers follow skin changes.
#pragma once

#include "sdk/ui/TevSkinImageComposer.h"

class TevLCRImageComposer : public TevImageComposer {
public:
    static std::shared_ptr<TevLCRImageComposer> composerWithSkinKeys(const std::string& left, const std::string& center, const std::string& right);
    std::string className() const override { return "TevLCRImageComposer"; }
    void setSkinKeys(const std::string& left, const std::string& center, const std::string& right);
    void setSkinEnabled(bool on) { skinEnabled_ = on; }
    bool isSkinEnabled() const { return skinEnabled_; }
    // Reads the three images of the current skin now.
    void update();
    const std::string& leftKey() const { return keys_[0]; }
    const std::string& centerKey() const { return keys_[1]; }
    const std::string& rightKey() const { return keys_[2]; }
    pf::Size naturalSize() const override;
    void drawInRect(const pf::Rect& r, double fraction = 1.0) const override;

private:
    std::string keys_[3];
    pf::ImageRef images_[3];
    bool skinEnabled_ = true;
};
