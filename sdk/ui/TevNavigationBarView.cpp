#include "sdk/ui/TevNavigationBarView.h"

#include "sdk/ui/TevLCRImageComposer.h"

TevNavigationBarView::TevNavigationBarView(const pf::Rect& frame) : TevKV3View(frame) {
    setImageComposer(TevLCRImageComposer::composerWithSkinKeys("TEV_IDC_NAVIGATION_BAR_LEFT", "TEV_IDC_NAVIGATION_BAR_CENTER",
                                                               "TEV_IDC_NAVIGATION_BAR_RIGHT"));
    auto make = [this](const char* t, unsigned item) {
        auto b = std::make_shared<ZRButton>(pf::Rect(0, 0, 28, 22));
        b->setTitle(t);
        b->setHandler([this, item](pf::Control&) {
            if (delegate_) delegate_->navigationBarView_didClickItem(*this, item);
        });
        addSubview(b);
        return b;
    };
    back_ = make("\u25C0", BackItem);
    forward_ = make("\u25B6", ForwardItem);
    close_ = make("\u2715", CloseItem);
    title_ = std::make_shared<pf::TextField>(pf::Rect(0, 0, 200, 20));
    title_->setBezeled(false);
    title_->setDrawsBackground(false);
    title_->setEditable(false);
    title_->setDelegate(this);
    title_->setAutoresizingMask(pf::ViewWidthSizable);
    if (auto c = ZRSkin::currentTextColor()) title_->setTextColor(*c);
    addSubview(title_);
    setAutoresizesSubviews(false);
    tile();
}

void TevNavigationBarView::setVisibleItems(unsigned mask) {
    visible_ = mask;
    tile();
}

const std::shared_ptr<ZRButton>& TevNavigationBarView::buttonForItem(unsigned item) const {
    static const std::shared_ptr<ZRButton> none;
    return item == BackItem ? back_ : item == ForwardItem ? forward_ : item == CloseItem ? close_ : none;
}

void TevNavigationBarView::tile() {
    pf::Size s = frame().size;
    double x = 4;
    for (auto [b, item] : {std::pair{back_, BackItem}, std::pair{forward_, ForwardItem}}) {
        b->setHidden(!(visible_ & item));
        if (visible_ & item) {
            b->setFrame(pf::Rect(x, (s.height - 22) / 2, 28, 22));
            x += 30;
        }
    }
    close_->setHidden(!(visible_ & CloseItem));
    double right = s.width - 4;
    if (visible_ & CloseItem) {
        right -= 28;
        close_->setFrame(pf::Rect(right, (s.height - 22) / 2, 28, 22));
        right -= 4;
    }
    title_->setHidden(!(visible_ & TitleItem));
    title_->setFrame(pf::Rect(x + 4, (s.height - 20) / 2, std::max(0.0, right - x - 8), 20));
}

void TevNavigationBarView::controlTextDidEndEditing(pf::TextField& f, int) {
    if (delegate_) delegate_->navigationBarView_didEditTitle(*this, f.stringValue());
}
