/*
 * Draws a section's plate with its disclosure image and turns clicks on the left part into expand
 * and collapse. Clicks and callers both go through setExpanded, which stores the state, asks for a
 * redraw and then tells the delegate. The label is optional: until createTextLabelWithFrame has
 * run, the label methods change nothing and the fitted size is empty.
 */
#include "sdk/ui/TevSectionHeaderView.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/GraphicsContext.h"
#include "sdk/ui/TevLCRImageComposer.h"

TevSectionHeaderView::TevSectionHeaderView(const pf::Rect& frame) : TevKV3View(frame) {
    setImageComposer(TevLCRImageComposer::composerWithSkinKeys("TEV_IDC_PROP_INFO_HEADER_OFF_LEFT", "TEV_IDC_PROP_INFO_HEADER_OFF_CENTER",
                                                               "TEV_IDC_PROP_INFO_HEADER_OFF_RIGHT"));
}

// The new state is stored before the notice, so the delegate reads it from isExpanded. Setting the
// same state again still redraws and notifies.
void TevSectionHeaderView::setExpanded(bool on) {
    expanded_ = on;
    setNeedsDisplay();
    if (delegate_) delegate_->sectionHeaderExpandedChanged(*this);
}

std::shared_ptr<pf::TextField> TevSectionHeaderView::createTextLabelWithFrame(const pf::Rect& frame) {
    // A second call replaces the label, so the old one must leave the view first or both would
    // show.
    if (label_) label_->removeFromSuperview();
    label_ = std::make_shared<pf::TextField>(frame);
    label_->setEditable(false);
    label_->setSelectable(false);
    label_->setBezeled(false);
    label_->setDrawsBackground(false);
    // Being the label's delegate is what brings the end of an edit to controlTextDidEndEditing.
    label_->setDelegate(this);
    if (skinText_)
        if (auto c = ZRSkin::currentTextColor()) label_->setTextColor(*c);
    addSubview(label_);
    return label_;
}

void TevSectionHeaderView::handleSkinChanged(const pf::Notification& n) {
    if (skinText_ && label_)
        if (auto c = ZRSkin::currentTextColor()) label_->setTextColor(*c);
    TevKV3View::handleSkinChanged(n);
}

void TevSectionHeaderView::setEditableLabel(bool on) {
    if (label_) label_->setEditable(on);
}

void TevSectionHeaderView::controlTextDidEndEditing(pf::TextField&, int) {
    if (delegate_) delegate_->sectionHeaderEditedLabel(*this);
}

void TevSectionHeaderView::draw(const pf::Rect& dirty) {
    TevKV3View::draw(dirty);
    auto img = TevSkinImageComposer::skinImageComposerWithSkinKey(disclosureKey_, expanded_ ? openStage_ : closeStage_);
    pf::Rect b = bounds();
    // The image is at most 14 high and centred in the top 20 units: a height of 24 gives size 14
    // at y 3, a height of 16 gives size 12 at y 2.
    double s = std::min(14.0, b.height() - 4);
    img->drawInRect(pf::Rect(6, (std::min(b.height(), 20.0) - s) / 2, s, s));
}

void TevSectionHeaderView::mouseDown(pf::Event& e) {
    pf::Point p = convertPoint_fromView(e.locationInWindow, nullptr);
    // The disclosure area is the left part of the plate.
    if (p.x < 24) return setExpanded(!expanded_);
    TevKV3View::mouseDown(e);
}

std::shared_ptr<pf::Menu> TevSectionHeaderView::menuForEvent(const pf::Event& e) {
    if (delegate_)
        if (auto menu = delegate_->sectionHeader_needMenuForEvent(*this, e))
            return menu;
    return TevKV3View::menuForEvent(e);
}

pf::Size TevSectionHeaderView::fitSizeWithOptions(unsigned options) {
    if (!label_) return {};
    pf::Size text = label_->font().sizeOfString(label_->stringValue());
    pf::Rect f = label_->frame();
    // The width left between the label's left edge and a 4 unit margin: 200 wide with the label at
    // 24 leaves 172. A text 60.3 wide then gets 61 + 8 = 69.
    const double room = std::max(0.0, bounds().width() - f.origin.x - 4);
    f.size.width = std::min(std::ceil(text.width) + 8, room);
    f.size.height = std::max(f.size.height, std::ceil(text.height) + 2);
    label_->setFrame(f);
    // The header only grows here; a label that got smaller does not shrink it.
    if (options & 1) setFrameSize(pf::Size(frame().width(), std::max(frame().height(), f.maxY() + 4)));
    layoutSubviewsWithLayoutManager();
    return f.size;
}
