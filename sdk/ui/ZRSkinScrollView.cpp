/*
 * Fills the dirty area with the skin's colour and then draws the frame over the full bounds, in
 * that order so that the fill can't cover the frame; a null composer just skips its part.
 */
#include "sdk/ui/ZRSkinScrollView.h"

ZRSkinScrollView::ZRSkinScrollView(const pf::Rect& frame)
    : ScrollView(frame), background_(TevSkinColorComposer::skinColorComposerWithSkinID(0x10000070)),
      frame_(TevFrameImageComposer::scrollViewFrameImageComposer()) {
    setBorderType(1);
}

void ZRSkinScrollView::draw(const pf::Rect& dirty) {
    if (background_) background_->fillRect(dirty);
    if (frame_) frame_->drawInRect(bounds());
}
