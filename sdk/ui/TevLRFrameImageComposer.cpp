/*
 * Draws two skin images as the left and right edges of a rectangle. Just the keys are stored:
 * measuring and drawing each look the images up in the current skin, so a skin change needs no
 * update call.
 */
#include "sdk/ui/TevLRFrameImageComposer.h"

#include "platform/ui/GraphicsContext.h"
#include "sdk/ui/ZRSkin.h"

#include <algorithm>

std::shared_ptr<TevLRFrameImageComposer> TevLRFrameImageComposer::composerWithSkinKeys(const std::string& left, const std::string& right) {
    auto c = std::make_shared<TevLRFrameImageComposer>();
    c->left_ = left;
    c->right_ = right;
    return c;
}

pf::Size TevLRFrameImageComposer::naturalSize() const {
    auto skin = ZRSkin::currentSkin();
    auto l = skin ? skin->imageForSkinKey(left_) : nullptr;
    auto r = skin ? skin->imageForSkinKey(right_) : nullptr;
    // A missing edge counts as 0 x 0; edges of 6 x 20 and 8 x 24 give 14 x 24.
    double h = std::max(l ? l->size().height : 0.0, r ? r->size().height : 0.0);
    return pf::Size{(l ? l->size().width : 0) + (r ? r->size().width : 0), h};
}

void TevLRFrameImageComposer::drawInRect(const pf::Rect& r, double fraction) const {
    auto* c = pf::GraphicsContext::current();
    auto skin = ZRSkin::currentSkin();
    if (!c || !skin) return;
    if (auto l = skin->imageForSkinKey(left_)) {
        double w = std::min(l->size().width, r.size.width);
        c->drawImage(*l, pf::Rect{r.origin.x, r.origin.y, w, r.size.height}, pf::Rect(), pf::CompositingOperation::SourceOver, fraction);
    }
    if (auto rt = skin->imageForSkinKey(right_)) {
        // Each edge is limited to the rectangle's width on its own, so in a narrow one they can
        // overlap, with the right edge on top: 6 and 8 wide in 10 cover 0 to 6 and 2 to 10.
        double w = std::min(rt->size().width, r.size.width);
        c->drawImage(*rt, pf::Rect{r.origin.x + r.size.width - w, r.origin.y, w, r.size.height}, pf::Rect(), pf::CompositingOperation::SourceOver, fraction);
    }
}
