/*
 * Looks a colour up by ID in the current skin at each use instead of storing it, so a new skin
 * counts from the next call. Without a skin or an entry for the ID, color gives the fallback.
 */
#include "sdk/ui/TevSkinColorComposer.h"

#include "platform/ui/GraphicsContext.h"
#include "sdk/ui/ZRSkin.h"

std::shared_ptr<TevSkinColorComposer> TevSkinColorComposer::skinColorComposerWithSkinID(unsigned id) {
    auto c = std::make_shared<TevSkinColorComposer>();
    c->id_ = id;
    return c;
}

pf::Color TevSkinColorComposer::color() const {
    auto skin = ZRSkin::currentSkin();
    auto c = skin ? skin->colorWithInfoID(id_) : std::nullopt;
    return c.value_or(fallback_);
}

bool TevSkinColorComposer::hasSkinColor() const {
    auto skin = ZRSkin::currentSkin();
    return skin && skin->colorWithInfoID(id_).has_value();
}

void TevSkinColorComposer::fillRect(const pf::Rect& r) const {
    // Without a current graphics context nothing is drawn.
    if (auto* c = pf::GraphicsContext::current()) {
        c->setFillColor(color());
        c->fillRect(r);
    }
}
