#include "app/browse/ZRThumbToolViewFolderView.h"

#include "platform/ui/Button.h"

ZRThumbToolViewFolderView::ZRThumbToolViewFolderView(const pf::Rect& frame) : TevKV3View(frame) {}

void ZRThumbToolViewFolderView::frameSizeDidChange(const pf::Size& old) {
    TevKV3View::frameSizeDidChange(old);
    tile();
}

void ZRThumbToolViewFolderView::setDispInfo(const TevControlAreaDispInfoRef& info) {
    if (infoSet_ && info == info_) return;
    info_ = info;
    infoSet_ = true;
    TevControlAreaDispInfo defaults;
    const TevControlAreaDispInfo& d = info ? *info : defaults;
    auto show = [](const std::vector<ViewRef>& views, bool on) {
        for (const auto& v : views) v->setHidden(!on);
    };
    show(groups_.rotate, d.visibleRotateButtons());
    show(groups_.marks, d.visibleMarkButtons());
    show(groups_.selection, d.visibleMarkButtons());
    show(groups_.album, d.visibleMarkButtons());
    if (groups_.sortPopUp) groups_.sortPopUp->setHidden(!d.visibleSortPopUp());
    if (groups_.sizeSlider) groups_.sizeSlider->setHidden(!d.visibleThumbnailSizeSlider());
    if (faceParent_) faceParent_->setHidden(!d.visibleFaceThumbButtons());
    if (suggestion_) suggestion_->setHidden(!d.visibleSuggestionButton());
    tile();
}

void ZRThumbToolViewFolderView::tile() {
    const double h = bounds().height(), gap = 4;
    double x = 6;
    for (auto& v : left_) {
        if (v->isHidden()) continue;
        pf::Rect f = v->frame();
        f.origin = {x, (h - f.height()) / 2};
        v->setFrame(f);
        x += f.width() + gap;
    }
    const double leftEnd = x;
    double r = bounds().width() - 6;
    for (auto& v : right_) {
        if (v == groups_.sortPopUp && info_ && !info_->visibleSortPopUp()) continue;
        if (v == groups_.sizeSlider && info_ && !info_->visibleThumbnailSizeSlider()) continue;
        pf::Rect f = v->frame();
        r -= f.width();
        f.origin = {r, (h - f.height()) / 2};
        v->setFrame(f);
        v->setHidden(r < leftEnd);
        r -= gap;
    }
}
