/*
 * Draws a stretchable frame from up to nine skin images. The factories store only key names, in
 * nine fixed slots; measuring and drawing look the images up in the skin that is current at that
 * moment. With no skin the size is zero and nothing is drawn.
 */
#include "sdk/ui/TevFrameImageComposer.h"

#include "platform/ui/GraphicsContext.h"
#include "sdk/ui/ZRSkin.h"

std::shared_ptr<TevFrameImageComposer> TevFrameImageComposer::composerWithSkinKeys(const std::vector<std::string>& keys) {
    auto c = std::make_shared<TevFrameImageComposer>();
    c->keys_ = keys;
    // Drawing indexes slots 0 to 8 unchecked; a list of eight keys gets an empty ninth, which
    // means no centre.
    c->keys_.resize(9);
    return c;
}

std::shared_ptr<TevFrameImageComposer> TevFrameImageComposer::composerWithSkinKeyPrefix(const std::string& p, bool withCenter) {
    return composerWithSkinKeys({p + "LEFT_TOP", p + "LEFT", p + "LEFT_BOTTOM", p + "RIGHT_TOP", p + "RIGHT", p + "RIGHT_BOTTOM",
                                 p + "CENTER_TOP", p + "CENTER_BOTTOM", withCenter ? p + "CENTER" : std::string()});
}

std::shared_ptr<TevFrameImageComposer> TevFrameImageComposer::scrollViewFrameImageComposer() {
    static auto shared = composerWithSkinKeyPrefix("TEV_IDC_SAUCE_LIST_FLDR_TREE_FRAME_", false);
    return shared;
}

pf::Size TevFrameImageComposer::naturalSize() const {
    auto skin = ZRSkin::currentSkin();
    auto lt = skin ? skin->imageForSkinKey(keys_[0]) : nullptr;
    auto rb = skin ? skin->imageForSkinKey(keys_[5]) : nullptr;
    // Only two opposite corners count: 8 by 8 and 10 by 6 give 18 by 14.
    return pf::Size{(lt ? lt->size().width : 0) + (rb ? rb->size().width : 0), (lt ? lt->size().height : 0) + (rb ? rb->size().height : 0)};
}

void TevFrameImageComposer::drawInRect(const pf::Rect& r, double fraction) const {
    auto* c = pf::GraphicsContext::current();
    auto skin = ZRSkin::currentSkin();
    if (!c || !skin) return;
    auto img = [&](size_t i) { return keys_[i].empty() ? nullptr : skin->imageForSkinKey(keys_[i]); };
    // Our order to the drawing order: top row, middle row, bottom row.
    c->drawNinePartImage(r, {img(0), img(6), img(3), img(1), img(8), img(4), img(2), img(7), img(5)}, fraction);
}
