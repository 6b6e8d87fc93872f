// TevSkinColorComposer: the current skin's colour of an information ID, with a
// fallback colour when the skin has none.
#pragma once

#include "platform/ui/Color.h"
#include "platform/Geometry.h"
#include "platform/Object.h"

#include <memory>

class TevSkinColorComposer : public pf::Object {
public:
    static std::shared_ptr<TevSkinColorComposer> skinColorComposerWithSkinID(unsigned id);
    std::string className() const override { return "TevSkinColorComposer"; }
    unsigned skinID() const { return id_; }
    void setSkinID(unsigned id) { id_ = id; }
    void setFallbackColor(const pf::Color& c) { fallback_ = c; }
    pf::Color color() const;
    bool hasSkinColor() const;
    void fillRect(const pf::Rect& r) const;

private:
    unsigned id_ = 0;
    pf::Color fallback_ = pf::Color::clearColor();
};
