#include "app/browse/ZRSelectionBoxController.h"

#include "sdk/ui/TevKV3View.h"

std::shared_ptr<ZRSelectionBoxController> ZRSelectionBoxController::selectionBoxController(pf::Object*) {
    return std::make_shared<ZRSelectionBoxController>();
}

ZRSelectionBoxController::ZRSelectionBoxController()
    : pane_(std::make_shared<TevKV3View>(pf::Rect(0, 0, 220, 600))) {
    pane_->setAutoresizingMask(pf::ViewHeightSizable);
}

pf::View* ZRSelectionBoxController::getSelectionBoxPaneView() const { return pane_.get(); }

std::vector<std::string> ZRSelectionBoxController::pathsOfBox(int) const { return {}; }
