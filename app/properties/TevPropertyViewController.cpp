#include "app/properties/TevPropertyViewController.h"

#include "sdk/ui/TevKV3View.h"

TevPropertyViewController::TevPropertyViewController(pf::UserDefaults& defaults)
    : defaults_(defaults), view_(std::make_shared<TevKV3View>(pf::Rect(0, 0, 300, 600))) {
    view_->setAutoresizingMask(pf::ViewHeightSizable);
}

void TevPropertyViewController::refresh() {
    if (!view_->window()) return;
    ++refreshCount_;
    view_->setNeedsDisplay();
}

void TevPropertyViewController::setThumbnail(std::shared_ptr<pf::Object> t) {
    if (t == thumbnail_) {
        if (!t) refresh();
        return;
    }
    thumbnail_ = std::move(t);
    refresh();
}

void TevPropertyViewController::setDataToUserDefaults() {
    if (visibleRectKey_.empty()) return;
    defaults_.setNSRect_forKey(view_->bounds(), visibleRectKey_);
}
