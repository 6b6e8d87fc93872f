/*
 * A press on the plate flips its expanded state, and setExpandedPlate carries that over to the
 * folded view before it passes the new state to setExpanded.
 */
#include "sdk/ui/TevSourceListHeaderPlateView.h"

#include "sdk/ui/TevLCRImageComposer.h"

TevSourceListHeaderPlateView::TevSourceListHeaderPlateView(const pf::Rect& frame) : TevSectionHeaderView(frame) {
    setImageComposer(TevLCRImageComposer::composerWithSkinKeys("TEV_IDC_SAUCE_LIST_TAB_BTN_LEFT_INACTIVE",
                                                               "TEV_IDC_SAUCE_LIST_TAB_BTN_CENTER_INACTIVE",
                                                               "TEV_IDC_SAUCE_LIST_TAB_BTN_RIGHT_INACTIVE"));
    setSkinText(true);
}

void TevSourceListHeaderPlateView::setExpandedPlate(bool on) {
    // Without this test a second collapse would store the height 0 of the already folded view, and
    // expanding would no longer restore it.
    if (on == isExpanded()) return;
    if (folded_) {
        pf::Rect f = folded_->frame();
        if (!on) {
            foldedHeight_ = f.height();
            f.size.height = 0;
        } else {
            f.size.height = foldedHeight_;
        }
        folded_->setFrame(f);
        folded_->setHidden(!on);
    }
    setExpanded(on);
}

void TevSourceListHeaderPlateView::mouseDown(pf::Event&) {
    setExpandedPlate(!isExpanded());
}
