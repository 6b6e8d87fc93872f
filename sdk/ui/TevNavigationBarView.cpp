/*
 * Builds a bar of three buttons and a title field and positions them by hand. The constructor, a
 * new visibility mask and a size change all end in tile, which sets both the hidden states and the
 * frames. Clicks and finished title edits are passed on to the delegate, if there is one.
 */
#include "sdk/ui/TevNavigationBarView.h"

#include "sdk/ui/TevLCRImageComposer.h"

TevNavigationBarView::TevNavigationBarView(const pf::Rect& frame) : TevKV3View(frame) {
    setImageComposer(TevLCRImageComposer::composerWithSkinKeys("TEV_IDC_NAVIGATION_BAR_LEFT", "TEV_IDC_NAVIGATION_BAR_CENTER",
                                                               "TEV_IDC_NAVIGATION_BAR_RIGHT"));
    auto make = [this](const char* t, void (TevNavigationBarViewDelegate::*call)(TevNavigationBarView&)) {
        auto b = std::make_shared<ZRButton>(pf::Rect(0, 0, 28, 22));
        b->setTitle(t);
        // The delegate is looked up at the click, so it can be set or cleared after the buttons
        // are made. The handler holds a bare this, so a button kept elsewhere must not be clicked
        // once the bar is gone.
        b->setHandler([this, call](pf::Control&) {
            if (delegate_) (delegate_->*call)(*this);
        });
        addSubview(b);
        return b;
    };
    back_ = make("\u2190", &TevNavigationBarViewDelegate::navigationBarGoBack);
    prev_ = make("\u25C0", &TevNavigationBarViewDelegate::navigationBarGoPrev);
    next_ = make("\u25B6", &TevNavigationBarViewDelegate::navigationBarGoNext);
    title_ = std::make_shared<pf::TextField>(pf::Rect(0, 0, 200, 20));
    title_->setBezeled(false);
    title_->setDrawsBackground(false);
    title_->setEditable(false);
    title_->setDelegate(this);
    title_->setAutoresizingMask(pf::ViewWidthSizable);
    if (auto c = ZRSkin::currentTextColor()) title_->setTextColor(*c);
    addSubview(title_);
    // tile computes the frames from the bar's size, so autoresizing must not move the subviews as
    // well.
    setAutoresizesSubviews(false);
    tile();
}

void TevNavigationBarView::handleSkinChanged(const pf::Notification& n) {
    // The field keeps its own text colour, so it has to be set again; the inherited handler just
    // asks for a redraw.
    if (auto c = ZRSkin::currentTextColor()) title_->setTextColor(*c);
    TevKV3View::handleSkinChanged(n);
}

void TevNavigationBarView::setVisibleItems(unsigned mask) {
    visible_ = mask;
    tile();
}

void TevNavigationBarView::frameSizeDidChange(const pf::Size& old) {
    // Layout managers, if any were added, run first, so the frames set by tile are the ones that
    // last.
    TevKV3View::frameSizeDidChange(old);
    tile();
}

// Back on the left, the title next to it, previous and next at the right end.
void TevNavigationBarView::tile() {
    pf::Size s = frame().size;
    double x = 4;
    back_->setHidden(!(visible_ & BackItem));
    if (visible_ & BackItem) {
        back_->setFrame(pf::Rect(x, (s.height - 22) / 2, 28, 22));
        x += 32;
    }
    double right = s.width - 4;
    // Works inwards from the right end, so next comes first; a hidden button takes no room. In a
    // bar 400 wide, next lands at 368 and previous at 338.
    for (auto [b, item] : {std::pair{next_, NextItem}, std::pair{prev_, PrevItem}}) {
        b->setHidden(!(visible_ & item));
        if (visible_ & item) {
            right -= 28;
            b->setFrame(pf::Rect(right, (s.height - 22) / 2, 28, 22));
            right -= 2;
        }
    }
    title_->setHidden(!(visible_ & TitleItem));
    // Takes what is left, with 4 points free on each side: with all items shown at width 400 it
    // starts at 40 and is 292 wide. A bar that is too narrow gives width 0.
    title_->setFrame(pf::Rect(x + 4, (s.height - 20) / 2, std::max(0.0, right - x - 8), 20));
}

// Reports the end of an edit whatever movement caused it; the text is not passed along, so the
// delegate reads it from titleTextField.
void TevNavigationBarView::controlTextDidEndEditing(pf::TextField&, int) {
    if (delegate_) delegate_->navigationBarEditedTitle(*this);
}
