// GraphicsContext: where drawing goes while a view draws or an image is focused.
//
// Coordinates are those of the view being drawn (bottom-left origin unless the
// view is flipped) or of the focused image (bottom-left origin). Images and text
// are always drawn upright. State (colours, clip, transform, anti-aliasing) is
// kept by saveGraphicsState / restoreGraphicsState pairs.
#pragma once

#include "platform/Geometry.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"

#include <memory>
#include <string>
#include <vector>

namespace pf {

// A path of lines and curves with its own stroke attributes.
class BezierPath {
public:
    BezierPath();
    BezierPath(const BezierPath&);
    BezierPath& operator=(const BezierPath&);
    ~BezierPath();

    static BezierPath bezierPathWithRect(const Rect& r);
    static BezierPath bezierPathWithOvalInRect(const Rect& r);
    static BezierPath bezierPathWithRoundedRect_xRadius_yRadius(const Rect& r, double rx, double ry);

    void moveToPoint(const Point& p);
    void lineToPoint(const Point& p);
    void curveToPoint_controlPoint1_controlPoint2(const Point& p, const Point& c1, const Point& c2);
    void closePath();
    void appendBezierPathWithRect(const Rect& r);
    void appendBezierPathWithOvalInRect(const Rect& r);
    void appendBezierPath(const BezierPath& other);

    double lineWidth() const { return lineWidth_; }
    void setLineWidth(double w) { lineWidth_ = w; }
    void setLineDash(const std::vector<double>& pattern, double phase) { dash_ = pattern; dashPhase_ = phase; }
    const std::vector<double>& lineDash() const { return dash_; }
    double lineDashPhase() const { return dashPhase_; }

    bool isEmpty() const;
    Rect bounds() const;
    bool containsPoint(const Point& p) const;

    void fill() const;   // into the current context with its fill colour
    void stroke() const; // with its stroke colour
    void addClip() const;

    struct Impl;
    Impl* impl() const { return d_.get(); }

private:
    std::unique_ptr<Impl> d_;
    double lineWidth_ = 1.0;
    std::vector<double> dash_;
    double dashPhase_ = 0;
};

enum class TextAlignment { Left = 0, Right = 1, Center = 2, Justified = 3, Natural = 4 };
enum class LineBreakMode { WordWrap, CharWrap, Clip, TruncateHead, TruncateTail, TruncateMiddle };

struct TextAttributes {
    Font font = Font::systemFontOfSize(0);
    Color color = Color::blackColor();
    TextAlignment alignment = TextAlignment::Left;
    LineBreakMode lineBreak = LineBreakMode::WordWrap;
};

class GraphicsContext {
public:
    // The context of the view being drawn or the focused image; nullptr outside drawing.
    static GraphicsContext* current();

    void saveGraphicsState();
    void restoreGraphicsState();

    void setFillColor(const Color& c);
    void setStrokeColor(const Color& c);
    void setColor(const Color& c) { setFillColor(c); setStrokeColor(c); }
    Color fillColor() const;
    Color strokeColor() const;
    bool shouldAntialias() const;
    void setShouldAntialias(bool on);
    void setCompositingOperation(CompositingOperation op);

    void fillRect(const Rect& r);
    void fillRect_usingOperation(const Rect& r, CompositingOperation op);
    void strokeRect(const Rect& r, double lineWidth = 1.0);
    void fillPath(const BezierPath& p);
    void strokePath(const BezierPath& p);
    void clipToRect(const Rect& r);
    void clipToPath(const BezierPath& p);
    void translate(double dx, double dy);
    void scale(double sx, double sy);

    void drawImage(const Image& image, const Rect& dst, const Rect& src = Rect(),
                   CompositingOperation op = CompositingOperation::SourceOver, double fraction = 1.0);
    // Corners keep their size; edges stretch along one axis; the centre fills.
    // Order: top-left, top, top-right, left, centre, right, bottom-left, bottom, bottom-right.
    void drawNinePartImage(const Rect& frame, const std::vector<ImageRef>& parts, double fraction = 1.0);
    // Ends keep their size; the centre stretches (vertical: top, middle, bottom).
    void drawThreePartImage(const Rect& frame, const ImageRef& start, const ImageRef& middle,
                            const ImageRef& end, bool vertical, double fraction = 1.0);

    // One line with its line box's bottom-left (top-left in flipped views) at p.
    void drawStringAtPoint(const std::string& text, const Point& p, const TextAttributes& attrs);
    // Wrapped or truncated inside a rectangle, from its top.
    void drawStringInRect(const std::string& text, const Rect& r, const TextAttributes& attrs);

    bool isFlipped() const;

    struct Impl;
    explicit GraphicsContext(std::unique_ptr<Impl> impl);
    ~GraphicsContext();
    Impl* impl() const { return d_.get(); }

private:
    std::unique_ptr<Impl> d_;
};

} // namespace pf
