#include "app/browse/ZRThumbToolViewFolderView.h"

#include "platform/ui/Button.h"

ZRThumbToolViewFolderView::ZRThumbToolViewFolderView(const pf::Rect& frame) : TevKV3View(frame) {}

void ZRThumbToolViewFolderView::frameSizeDidChange(const pf::Size& old) {
    TevKV3View::frameSizeDidChange(old);
    tile();
}

void ZRThumbToolViewFolderView::tile() {
    const double h = bounds().height(), gap = 4;
    double x = 6;
    for (auto& v : left_) {
        pf::Rect f = v->frame();
        f.origin = {x, (h - f.height()) / 2};
        v->setFrame(f);
        x += f.width() + gap;
    }
    double leftEnd = x;
    double r = bounds().width() - 6;
    for (auto& v : right_) {
        pf::Rect f = v->frame();
        r -= f.width();
        f.origin = {r, (h - f.height()) / 2};
        v->setFrame(f);
        v->setHidden(r < leftEnd);
        r -= gap;
    }
}
