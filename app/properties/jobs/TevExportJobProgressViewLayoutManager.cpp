/*
 * Splits a row's width between a progress container and a button container, either of which may be
 * absent. Heights and vertical positions are read back from the current frames and kept, so only
 * hiding, horizontal position and width change.
 */
#include "app/properties/jobs/TevExportJobProgressViewLayoutManager.h"

#include "platform/ui/View.h"

void TevExportJobProgressViewLayoutManager::layoutSubviewsInArray_withSuperview(const std::vector<pf::View*>&,
                                                                                pf::View& superview)
{
    double width = 0;
    const pf::Rect bounds = superview.bounds();
    if (superview.frame().width() >= kButtonsMinimumWidth) {
        if (buttons_) {
            buttons_->setHidden(false);
            const pf::Rect b = buttons_->frame();
            // The buttons keep their own width and sit flush right: with bounds 600 wide and
            // buttons 170 wide, their x is 430 and the progress container spans 0 to 430.
            buttons_->setFrameOrigin(pf::Point(bounds.width() - b.width(), b.minY()));
            width = bounds.width() - b.width();
        } else {
            width = bounds.width();
        }
    } else {
        if (buttons_)
            buttons_->setHidden(true);
        width = bounds.width();
    }
    if (progress_) {
        const pf::Rect p = progress_->frame();
        progress_->setFrame(pf::Rect(0, p.minY(), width, p.height()));
    }
}

void TevExportJobProgressViewLayoutManager::layoutWithoutView()
{
    if (buttons_)
        buttons_->setHidden(true);
    if (progress_) {
        const pf::Rect p = progress_->frame();
        progress_->setFrame(pf::Rect(0, p.minY(), 0, p.height()));
    }
}
