// The pane at the right of the browse window's split view (the device view's import panes).
#include "app/browse/ZRBrowsWindowController.h"

#include "sdk/ui/ZRHorizontalSplitView.h"

#include <algorithm>

void ZRBrowsWindowController::setRightPaneController_canResize(const std::shared_ptr<ZRRightPaneController>& controller, bool canResize)
{
    if (controller == rightPaneController_)
        return;
    if (rightPaneController_)
        if (auto old = rightPaneController_->view())
            old->removeFromSuperview();
    rightPaneController_ = controller;
    if (controller && splitView_) {
        auto view = controller->view();
        const double height = splitView_->frame().height();
        double width = view->frame().width();
        // Room kept for the folder tree and the thumbnails.
        const double room = splitView_->dividerThickness() + 200 + (canResize ? 260 : (treeViewParent_ ? treeViewParent_->frame().width() : 0));
        if (width + room > splitView_->frame().width())
            width = std::max(80.0, splitView_->frame().width() - room);
        view->setFrameSize(pf::Size(width, height));
        splitView_->addSubview(view);
    }
    adjustSplitSubviews();
}
