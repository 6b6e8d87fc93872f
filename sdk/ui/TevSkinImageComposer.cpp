/*
 * Resolves a skin image from its key and stage on every call and holds no image itself, so a skin
 * switched between two draws shows in the second.
 */
#include "sdk/ui/TevSkinImageComposer.h"

#include "platform/ui/GraphicsContext.h"
#include "sdk/ui/ZRSkin.h"

std::shared_ptr<TevSkinImageComposer> TevSkinImageComposer::skinImageComposerWithSkinKey(const std::string& key, const std::string& stage) {
    auto c = std::make_shared<TevSkinImageComposer>();
    c->key_ = key;
    c->stage_ = stage;
    return c;
}

pf::ImageRef TevSkinImageComposer::image() const {
    auto skin = ZRSkin::currentSkin();
    return skin ? skin->imageForSkinKey(fullKey()) : nullptr;
}

pf::Size TevSkinImageComposer::naturalSize() const {
    auto i = image();
    return i ? i->size() : pf::Size{};
}

void TevSkinImageComposer::drawInRect(const pf::Rect& r, double fraction) const {
    auto* c = pf::GraphicsContext::current();
    // Without an image or a current graphics context nothing is drawn; both are tested before
    // either is dereferenced.
    if (auto i = image(); i && c) c->drawImage(*i, r, pf::Rect(), pf::CompositingOperation::SourceOver, fraction);
}
