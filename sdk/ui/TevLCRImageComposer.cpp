/*
 * Draws three skin images as one horizontal strip. The keys are kept, and update fetches their
 * images from the current skin, both when keys are set and, if skin-enabled, before each drawing.
 */
#include "sdk/ui/TevLCRImageComposer.h"

#include "platform/ui/GraphicsContext.h"
#include "sdk/ui/ZRSkin.h"

#include <algorithm>

std::shared_ptr<TevLCRImageComposer> TevLCRImageComposer::composerWithSkinKeys(const std::string& l, const std::string& c, const std::string& r) {
    auto x = std::make_shared<TevLCRImageComposer>();
    x->setSkinKeys(l, c, r);
    return x;
}

void TevLCRImageComposer::setSkinKeys(const std::string& l, const std::string& c, const std::string& r) {
    keys_[0] = l;
    keys_[1] = c;
    keys_[2] = r;
    update();
}

void TevLCRImageComposer::update() {
    auto skin = ZRSkin::currentSkin();
    // Without a current skin the images are cleared, so none of an earlier skin remain.
    for (int i = 0; i < 3; ++i) images_[i] = skin ? skin->imageForSkinKey(keys_[i]) : nullptr;
}

pf::Size TevLCRImageComposer::naturalSize() const {
    double w = 0, h = 0;
    // Measures the images fetched last, without refreshing them; widths of 10, 1 and 12 give 23,
    // and a missing part adds nothing.
    for (auto& i : images_)
        if (i) {
            w += i->size().width;
            h = std::max(h, i->size().height);
        }
    return pf::Size{w, h};
}

void TevLCRImageComposer::drawInRect(const pf::Rect& r, double fraction) const {
    // Drawing is const but renews the cached images, hence the cast.
    if (skinEnabled_) const_cast<TevLCRImageComposer*>(this)->update();
    if (auto* c = pf::GraphicsContext::current()) c->drawThreePartImage(r, images_[0], images_[1], images_[2], false, fraction);
}
