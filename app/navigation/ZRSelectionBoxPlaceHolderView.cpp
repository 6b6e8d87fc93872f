/*
 * Lays out and draws the header of a collapsible box and reports clicks on its triangle. A click
 * changes nothing here: mouseDown hands it to clickTriangle, which posts a notification, and the
 * open state, the content's visibility and the triangle's direction change when doOpenClosePane is
 * called. Drawing and hit testing share triangleRect, so the mark and its click area move
 * together. The y axis runs upward, so header positions are measured down from the height.
 */
#include "app/navigation/ZRSelectionBoxPlaceHolderView.h"

#include "platform/NotificationCenter.h"
#include "platform/ui/Event.h"
#include "platform/ui/TextField.h"
#include "platform/ui/GraphicsContext.h"

#include <algorithm>

namespace {
constexpr double kTriangle = 14, kInset = 4, kTextX = 22;
}

ZRSelectionBoxPlaceHolderView::ZRSelectionBoxPlaceHolderView(const pf::Rect& frame, const std::string& title)
    : TevKV3View(frame) {
    // For a height of 200 the title covers y 180 to 198, the count label 160 to 178 and the
    // content 0 to 158. The flexible lower margin keeps both labels at the top when the box grows,
    // while the content takes up the change.
    const double w = frame.width(), h = frame.height();
    title_ = pf::TextField::labelWithString(title);
    title_->setFrame(pf::Rect(kTextX, h - 20, std::max(0.0, w - kTextX - kInset), 18));
    title_->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewMinYMargin);
    addSubview(title_);
    label_ = pf::TextField::labelWithString("");
    label_->setFrame(pf::Rect(kTextX, h - kHeaderHeight + 2, std::max(0.0, w - kTextX - kInset), 18));
    label_->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewMinYMargin);
    addSubview(label_);
    content_ = std::make_shared<TevKV3View>(pf::Rect(0, 0, w, std::max(0.0, h - kHeaderHeight)));
    content_->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewHeightSizable);
    addSubview(content_);
}

void ZRSelectionBoxPlaceHolderView::doOpenClosePane(bool open) {
    if (open_ == open) return;
    open_ = open;
    // Only the content's visibility changes; the frame keeps its size, so fitting the box to
    // kHeaderHeight is left to the caller.
    content_->setHidden(!open);
    setNeedsDisplay();
}

void ZRSelectionBoxPlaceHolderView::setItemNum_size_string(long count, std::uint64_t bytes, const std::string& label) {
    count_ = count;
    bytes_ = bytes;
    label_->setStringValue(label);
}

pf::Rect ZRSelectionBoxPlaceHolderView::triangleRect() const {
    return pf::Rect(kInset, bounds().height() - 2 - 2 - kTriangle, kTriangle, kTriangle);
}

void ZRSelectionBoxPlaceHolderView::clickTriangle() {
    pf::NotificationCenter::defaultCenter().postNotificationName_object("zrPlaceholderTriangleButtonNotification", this);
}

void ZRSelectionBoxPlaceHolderView::draw(const pf::Rect& dirty) {
    TevKV3View::draw(dirty);
    auto* g = pf::GraphicsContext::current();
    if (!g) return;
    // Pointing down when open, right when closed; dark on a light background, light on a dark one.
    const pf::Color behind = TevBackgroundColorBehindView(*this);
    // The weights add up to 1, so the result stays on the 0 to 1 scale: pure green (0.587) counts
    // as light, pure red (0.299) as dark.
    const bool light = 0.299 * behind.red + 0.587 * behind.green + 0.114 * behind.blue > 0.5;
    const pf::Rect r = triangleRect();
    const double x = r.minX(), y = r.minY(), w = r.width(), h = r.height();
    pf::BezierPath t;
    if (open_) {
        t.moveToPoint(pf::Point{x + w * 0.15, y + h * 0.75});
        t.lineToPoint(pf::Point{x + w * 0.85, y + h * 0.75});
        t.lineToPoint(pf::Point{x + w * 0.5, y + h * 0.25});
    } else {
        t.moveToPoint(pf::Point{x + w * 0.3, y + h * 0.15});
        t.lineToPoint(pf::Point{x + w * 0.3, y + h * 0.85});
        t.lineToPoint(pf::Point{x + w * 0.8, y + h * 0.5});
    }
    t.closePath();
    g->setFillColor(pf::Color::colorWithCalibratedWhite(light ? 0.3 : 0.85));
    g->fillPath(t);
}

void ZRSelectionBoxPlaceHolderView::mouseDown(pf::Event& e) {
    const pf::Point p = convertPoint_fromView(e.locationInWindow, nullptr);
    const pf::Rect t = triangleRect();
    // The whole header line left of the title answers, as the small triangle is hard to hit.
    if (p.x >= 0 && p.x < kTextX && p.y >= t.minY() - 2 && p.y <= t.maxY() + 2) return clickTriangle();
    TevKV3View::mouseDown(e);
}

void ZRSelectionBoxPlaceHolderView::frameSizeDidChange(const pf::Size& old) {
    TevKV3View::frameSizeDidChange(old);
    if (onResize_) onResize_();
}
