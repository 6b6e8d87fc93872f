/*
 * Lays out headers and content views in one column and keeps the view as tall as that column. A
 * click flips a header's state; the header then calls its owner, which runs tile() and posts the
 * notification. tile() alone puts section views into the view tree or takes them out. headers_ and
 * sections_ are parallel: the same index in both means the same section.
 */
#include "sdk/ui/ZRExtendedOutlineView.h"

#include "platform/NotificationCenter.h"
#include "platform/ui/Event.h"
#include "platform/ui/GraphicsContext.h"
#include "sdk/ui/TevLCRImageComposer.h"
#include "sdk/ui/TevSkinImageComposer.h"

ZRExtendedColumnHeader::ZRExtendedColumnHeader(ZRExtendedOutlineView& owner, int index, const pf::Rect& frame)
    : TevKV3View(frame), owner_(owner), index_(index) {
    setImageComposer(TevLCRImageComposer::composerWithSkinKeys("TEV_IDC_PROP_INFO_HEADER_OFF_LEFT", "TEV_IDC_PROP_INFO_HEADER_OFF_CENTER",
                                                               "TEV_IDC_PROP_INFO_HEADER_OFF_RIGHT"));
    setAutoresizingMask(pf::ViewWidthSizable);
}

void ZRExtendedColumnHeader::setExpanded(bool on) {
    // Setting the state a header already has does nothing, so expand() on an open header posts no
    // second notification. Past this point expanded_ must change before the owner is called,
    // because both tile() and the choice of notification read it.
    if (expanded_ == on) return;
    expanded_ = on;
    setNeedsDisplay();
    owner_.headerChanged(*this);
}

void ZRExtendedColumnHeader::mouseDown(pf::Event&) { setExpanded(!expanded_); }

void ZRExtendedColumnHeader::draw(const pf::Rect& dirty) {
    TevKV3View::draw(dirty);
    auto* gc = pf::GraphicsContext::current();
    if (!gc) return;
    const pf::Rect b = bounds();
    auto disclosure = TevSkinImageComposer::skinImageComposerWithSkinKey("TEV_IDC_PROP_HEADER", expanded_ ? "_BTN_OPEN" : "_BTN_CLOSE");
    const pf::Size s = disclosure->naturalSize();
    // A skin image without a width is left out; the title starts at 24 either way, so titles stay
    // in line.
    if (s.width > 0) disclosure->drawInRect(pf::Rect(6, (b.height() - s.height) / 2, s.width, s.height));
    pf::TextAttributes attrs;
    attrs.font = pf::Font::boldSystemFontOfSize(11);
    attrs.color = ZRSkin::currentTextColor().value_or(pf::Color::blackColor());
    attrs.lineBreak = pf::LineBreakMode::TruncateTail;
    gc->drawStringInRect(title_, pf::Rect(24, 3, std::max(0.0, b.width() - 28), b.height() - 3), attrs);
}

ZRExtendedOutlineView::ZRExtendedOutlineView(const pf::Rect& frame) : TevKV3View(frame) {}

std::shared_ptr<ZRExtendedOutlineView> ZRExtendedOutlineView::extOutlineViewWithFrame_expColumnNum_subviews(
    const pf::Rect& frame, int count, const std::vector<std::shared_ptr<pf::View>>& subviews) {
    auto v = std::make_shared<ZRExtendedOutlineView>(frame);
    for (int i = 0; i < count; ++i) {
        auto h = std::make_shared<ZRExtendedColumnHeader>(*v, i, pf::Rect(0, 0, frame.width(), ZRExtendedColumnHeader::kHeight));
        v->headers_.push_back(h);
        v->addSubview(h);
        // A missing or null content view is replaced by one of height 0. This keeps sections_ as
        // long as headers_, which tile() relies on when it indexes both. The section is not added
        // as a subview here, since headers start closed.
        auto section = std::size_t(i) < subviews.size() && subviews[std::size_t(i)] ? subviews[std::size_t(i)]
                                                                                     : std::make_shared<pf::View>(pf::Rect(0, 0, frame.width(), 0));
        section->setAutoresizingMask(pf::ViewWidthSizable);
        v->sections_.push_back(section);
    }
    v->tile();
    return v;
}

void ZRExtendedOutlineView::setExpColumnTitle_which(const std::string& title, int which) {
    if (which >= 0 && std::size_t(which) < headers_.size()) headers_[std::size_t(which)]->setTitle(title);
}

void ZRExtendedOutlineView::setFooterAccessoryView(const std::shared_ptr<pf::View>& footer) {
    // The old footer is detached only while it is still this view's child; one that has since
    // moved to another parent is left there.
    if (footer_ && footer_->superview() == this) footer_->removeFromSuperview();
    footer_ = footer;
    if (footer_) {
        footer_->setAutoresizingMask(pf::ViewWidthSizable);
        addSubview(footer_);
    }
    tile();
}

void ZRExtendedOutlineView::headerChanged(ZRExtendedColumnHeader& header) {
    // Layout comes before the notification, so observers find the new height and section frames in
    // place.
    tile();
    pf::Dictionary info;
    info["index"] = pf::Value(std::int64_t(header.index()));
    pf::NotificationCenter::defaultCenter().postNotificationName_object_userInfo(
        header.isExpand() ? kZRExtendedOutlineViewDidExpandNotification : kZRExtendedOutlineViewDidCloseNotification, this, info);
}

// Walks down with y as the next free position. With two headers, the first open over a section 50
// high, and a footer 30 high, the headers land at 0 and 70, the footer at 90 and the view becomes
// 120 high.
void ZRExtendedOutlineView::tile() {
    // Setting frames below can lead back here; the flag makes such a nested call return at once.
    if (tiling_) return;
    tiling_ = true;
    const double w = frame().width();
    double y = 0;
    for (std::size_t i = 0; i < headers_.size(); ++i) {
        auto& h = headers_[i];
        h->setFrame(pf::Rect(0, y, w, ZRExtendedColumnHeader::kHeight));
        y += ZRExtendedColumnHeader::kHeight;
        auto& s = sections_[i];
        if (h->isExpand()) {
            if (s->superview() != this) addSubview(s);
            // A section keeps its own height, also while closed and detached, so it reopens as
            // tall as it was.
            s->setFrame(pf::Rect(0, y, w, s->frame().height()));
            y += s->frame().height();
        } else if (s->superview() == this) {
            s->removeFromSuperview();
        }
    }
    if (footer_) {
        footer_->setFrame(pf::Rect(0, y, w, footer_->frame().height()));
        y += footer_->frame().height();
    }
    const bool autoresize = autoresizesSubviews();
    // The subviews already have their final frames, so autoresizing is held off while the view's
    // own size changes, then put back as it was.
    setAutoresizesSubviews(false);
    setFrameSize(pf::Size{w, y});
    setAutoresizesSubviews(autoresize);
    tiling_ = false;
    setNeedsDisplay();
}

void ZRExtendedOutlineView::frameSizeDidChange(const pf::Size& old) {
    TevKV3View::frameSizeDidChange(old);
    // Only a new width needs a new layout. The height is a result of tile(), so answering a height
    // change would call it again for its own work.
    if (old.width != frame().width()) tile();
}
