/*
 * Paints one table value in the current graphics context and handles a click on it; when no
 * context is current, drawing does nothing. Text passes through stringValue(), which both the base
 * drawing and cellSize() use, so the measured and the painted text agree. The image and button
 * variants replace the drawing but share the value, font and enabled flag held by the base. A
 * check box keeps its state in that same value, so setting the value before a row is drawn also
 * sets the tick.
 */
#include "platform/ui/Cell.h"

#include "platform/ui/GraphicsContextPrivate.h"

#include <QApplication>
#include <QStyle>
#include <QStyleOptionButton>

#include <algorithm>

namespace pf {

std::string Cell::stringValue() const {
    if (value_.isString()) return value_.stringValue();
    if (value_.isInteger() || value_.isBool()) return std::to_string(value_.integerValue());
    if (value_.isReal()) {
        // std::to_string gives six decimals, so 2.5 arrives as "2.500000" and leaves as "2.5". The
        // decimal point stops the loop: 100 goes from "100.000000" to "100." and then "100",
        // keeping its own zeros.
        std::string s = std::to_string(value_.realValue());
        while (!s.empty() && s.back() == '0') s.pop_back();
        if (!s.empty() && s.back() == '.') s.pop_back();
        return s;
    }
    return {};
}

Size Cell::cellSize() const {
    Size s = font_.sizeOfString(stringValue());
    // The 4 extra units of width are the 2-unit margins that drawWithFrame_inView leaves on the
    // left and right.
    return Size{s.width + 4, s.height + 2};
}

void Cell::drawWithFrame_inView(const Rect& frame, View&) {
    auto* c = GraphicsContext::current();
    if (!c) return;
    TextAttributes a;
    a.font = font_;
    // Disabled wins over highlighted, and highlighted wins over a colour given to the cell.
    a.color = enabled_ ? (highlighted_ ? Color::selectedControlTextColor() : textColor()) : Color::disabledControlTextColor();
    a.alignment = alignment_;
    a.lineBreak = lineBreak_;
    double h = font_.lineHeight();
    Rect r(frame.minX() + 2, frame.midY() - h / 2, std::max(0.0, frame.width() - 4), h);
    c->drawStringInRect(stringValue(), r, a);
}

void ImageCell::drawWithFrame_inView(const Rect& frame, View&) {
    auto* c = GraphicsContext::current();
    ImageRef img = value_.objectAs<Image>();
    if (!img) img = image_;
    if (!c || !img) return;
    Size s = img->size();
    // The 1.0 in the list means an image is shrunk to fit but not enlarged. A 100 x 50 image in a
    // 20 x 20 frame gets min(1, 0.2, 0.4) = 0.2 and is drawn 20 x 10. A zero side counts as 1,
    // which avoids dividing by zero.
    double k = std::min({1.0, s.width > 0 ? frame.width() / s.width : 1.0, s.height > 0 ? frame.height() / s.height : 1.0});
    Size d{s.width * k, s.height * k};
    c->drawImage(*img, Rect(frame.midX() - d.width / 2, frame.midY() - d.height / 2, d.width, d.height), Rect(),
                 CompositingOperation::SourceOver, enabled_ ? 1.0 : 0.5);
}

void ButtonCell::drawWithFrame_inView(const Rect& frame, View& view) {
    auto* c = GraphicsContext::current();
    if (!c) return;
    if (kind_ == Kind::CheckBox) {
        double s = std::min(14.0, std::min(frame.width(), frame.height()));
        Rect box(frame.minX() + 2, frame.midY() - s / 2, s, s);
        c->setFillColor(Color::textBackgroundColor());
        c->fillRect(box);
        c->setStrokeColor(enabled_ ? Color::darkGrayColor() : Color::lightGrayColor());
        c->strokeRect(box.inset(0.5, 0.5));
        if (state() != 0) {
            BezierPath mark;
            bool up = !view.isFlipped();
            // Maps fractions of the box to a point, with fy measured down from the visible top.
            // Without the flip test the tick would stand on its head in a view whose y axis grows
            // upwards.
            auto P = [&](double fx, double fy) { return Point{box.minX() + fx * s, up ? box.maxY() - fy * s : box.minY() + fy * s}; };
            // A negative state draws a dash, a positive one a tick.
            if (state() < 0) {
                mark.moveToPoint(P(0.25, 0.5));
                mark.lineToPoint(P(0.75, 0.5));
            } else {
                mark.moveToPoint(P(0.22, 0.52));
                mark.lineToPoint(P(0.42, 0.74));
                mark.lineToPoint(P(0.8, 0.26));
            }
            mark.setLineWidth(2);
            c->setStrokeColor(Color::controlTextColor());
            c->strokePath(mark);
        }
        if (!title_.empty()) {
            TextAttributes a;
            a.font = font_;
            a.color = textColor();
            // The 6 is the box's 2-unit left margin plus the 4-unit gap, so the title ends at the
            // frame's right edge.
            c->drawStringInRect(title_, Rect(box.maxX() + 4, frame.midY() - font_.lineHeight() / 2, frame.width() - s - 6, font_.lineHeight()), a);
        }
        return;
    }
    auto path = BezierPath::bezierPathWithRoundedRect_xRadius_yRadius(frame.inset(1, 1), 4, 4);
    c->setFillColor(highlighted_ ? Color::selectedControlColor() : Color::controlColor());
    c->fillPath(path);
    c->setStrokeColor(Color::grayColor());
    c->strokePath(path);
    TextAttributes a;
    a.font = font_;
    a.alignment = TextAlignment::Center;
    a.color = enabled_ ? Color::controlTextColor() : Color::disabledControlTextColor();
    c->drawStringInRect(title_, Rect(frame.minX(), frame.midY() - font_.lineHeight() / 2, frame.width(), font_.lineHeight()), a);
}

// Answers true only for a change of value, so a push button runs its handler and still answers
// false. In a check box any state other than 0, the negative one included, goes to 0, and 0 goes
// to 1.
bool ButtonCell::trackClick(const Point&, const Rect&) {
    if (!enabled_) return false;
    if (kind_ == Kind::PushButton) {
        if (handler_) handler_(*this);
        return false;
    }
    setState(state() == 0 ? 1 : 0);
    return true;
}

} // namespace pf
