// Internal to the UI layer: the QPainter behind a graphics context.
#pragma once

#include "platform/ui/GraphicsContext.h"

#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPointer>

#include <memory>
#include <vector>

class QWidget;

namespace pf {

struct BezierPath::Impl {
    QPainterPath path;
};

struct GraphicsContext::Impl {
    QPaintDevice* device = nullptr;
    std::unique_ptr<QPainter> painter;
    QTransform base;      // view or image coordinates to device pixels
    QRectF clipBase;      // device clip to restore after a suspension
    bool flipped = false; // y grows downwards in these coordinates
    double alpha = 1.0;
    struct State {
        Color fill = Color::blackColor();
        Color stroke = Color::blackColor();
        bool antialias = true;
        CompositingOperation op = CompositingOperation::SourceOver;
    };
    State state;
    std::vector<State> saved;

    // A context over a widget: bounds in view coordinates.
    static std::unique_ptr<Impl> forWidget(QPaintDevice* w, bool flipped, const Rect& bounds, double alpha);
    // A context over an image of `heightPoints` points, bottom-left origin.
    static std::unique_ptr<Impl> forImage(QImage* image, double heightPoints, double scale);

    QPainter& p();      // begins painting on first use
    void suspend();     // ends painting (a native painter takes over the device)
    void applyState();

    static void push(GraphicsContext* c);
    static void pop(GraphicsContext* c);
};

QColor toQColor(const Color& c);
Color fromQColor(const QColor& c);
QPainter::CompositionMode toQtComposition(CompositingOperation op);
QFont toQFont(const Font& f);
// Sets one colour role of a widget's palette (text fields' and text views' colours).
void setPaletteColor(QWidget* w, QPalette::ColorRole role, const Color& c);

} // namespace pf
