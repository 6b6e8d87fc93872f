/*
 * Checks drawing and event delivery down to real pixels and Qt widgets. The drawing tests paint
 * through GraphicsContext::current(), which is there while an image has focus or a view draws, and
 * then read single pixels back. The event tests put views in a window, find the Qt widget behind a
 * view with ui::widgetOf, send it hand-made Qt events and compare what a recording view received.
 * Coordinates here start at the bottom left unless a view is flipped, while Qt positions and pixel
 * rows count from the top, so many expected values are a height minus an offset.
 */
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewPrivate.h"
#include "platform/ui/Window.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <gtest/gtest.h>

using namespace pf;

namespace {

// The packed pixel holds red in the top byte and alpha in the lowest, so opaque red is 0xff0000ff.
// Qt's own QRgb keeps alpha on top instead; the grabbed screenshot below is therefore read through
// QColor and not through these helpers.
unsigned red(unsigned rgba) { return rgba >> 24; }
unsigned green(unsigned rgba) { return (rgba >> 16) & 0xff; }
unsigned blue(unsigned rgba) { return (rgba >> 8) & 0xff; }
unsigned alpha(unsigned rgba) { return rgba & 0xff; }

// Paints a red bar along its bottom edge (in its own coordinates).
class BottomBarView : public View {
public:
    using View::View;
    // Read on each isFlipped() call, so a test sets it before the view goes into a window and is
    // drawn.
    bool flippedFlag = false;
    bool isFlipped() const override { return flippedFlag; }
    void draw(const Rect&) override {
        auto* c = GraphicsContext::current();
        // A fatal assertion only returns from draw() itself; the calling test carries on and fails
        // later or at its end.
        ASSERT_NE(c, nullptr);
        // White has green 255 and the red bar has green 0, so the green channel tells the plain
        // edge from the bar.
        c->setFillColor(Color::whiteColor());
        c->fillRect(bounds());
        c->setFillColor(Color::redColor());
        c->fillRect(Rect(0, 0, bounds().width(), 10));
    }
};

// Keeps a copy of each event it handles, in order of arrival. The overrides do not call the base
// class, so an event ends here instead of moving on to the next responder. Right-button drags have
// no override and leave no entry.
class RecordingView : public View {
public:
    using View::View;
    std::vector<Event> events;
    // Needed for a click or the key-view chain to make this view first responder; a plain View
    // refuses.
    bool acceptsFirstResponder() const override { return true; }
    void mouseDown(Event& e) override { events.push_back(e); }
    void mouseDragged(Event& e) override { events.push_back(e); }
    void mouseUp(Event& e) override { events.push_back(e); }
    void rightMouseDown(Event& e) override { events.push_back(e); }
    void rightMouseUp(Event& e) override { events.push_back(e); }
    void keyDown(Event& e) override { events.push_back(e); }
};

} // namespace

// The image is the drawing target only between lockFocus() and unlockFocus(). Filling y 0 to 5 of
// a 20-point image colours pixel rows 15 to 19, because row = 20 - y counted from the top.
TEST(Drawing, ImageFocusPaintsWithBottomLeftOrigin) {
    auto img = Image::imageWithSize(Size{40, 20});
    img->lockFocus();
    auto* c = GraphicsContext::current();
    ASSERT_NE(c, nullptr);
    c->setFillColor(Color::blueColor());
    c->fillRect(Rect(0, 0, 40, 5)); // bottom 5 points
    img->unlockFocus();
    EXPECT_EQ(GraphicsContext::current(), nullptr);
    // Pixel rows count from the top: the bottom row is blue, the top one empty.
    EXPECT_EQ(blue(img->pixelRGBA(10, 19)), 255u);
    // A new image starts fully transparent, so a row that nothing painted has alpha 0.
    EXPECT_EQ(alpha(img->pixelRGBA(10, 0)), 0u);
    // A 2x image has twice the pixels for the same points.
    auto hi = Image::imageWithSize(Size{40, 20}, 2.0);
    EXPECT_EQ(hi->pixelSize(), (Size{80, 40}));
    EXPECT_EQ(hi->size(), (Size{40, 20}));
}

TEST(Drawing, DashesAntialiasingAndOpacity) {
    auto img = Image::imageWithSize(Size{100, 10});
    img->lockFocus();
    auto* c = GraphicsContext::current();
    // With smoothing off a pixel is either painted or not, which lets the dash checks ask for
    // exactly 255 or 0.
    c->setShouldAntialias(false);
    c->setStrokeColor(Color::blackColor());
    BezierPath line;
    line.moveToPoint(Point{0, 5});
    line.lineToPoint(Point{100, 5});
    // Centred on y 5, a width of 2 covers y 4 to 6, which is pixel rows 4 and 5; the checks read
    // row 5.
    line.setLineWidth(2);
    // Phase 0 starts the pattern with a full dash at x 0, so x 5, 15 and 25 each lie in the middle
    // of a dash or gap, away from the ends.
    line.setLineDash({10, 10}, 0);
    c->strokePath(line);
    img->unlockFocus();
    // On, off, on: 10 points each.
    EXPECT_EQ(alpha(img->pixelRGBA(5, 5)), 255u);
    EXPECT_EQ(alpha(img->pixelRGBA(15, 5)), 0u);
    EXPECT_EQ(alpha(img->pixelRGBA(25, 5)), 255u);

    // An image drawn at half opacity over white gives mid grey.
    auto src = Image::imageWithSize(Size{10, 10});
    src->lockFocus();
    GraphicsContext::current()->setFillColor(Color::blackColor());
    GraphicsContext::current()->fillRect(Rect(0, 0, 10, 10));
    src->unlockFocus();
    auto dst = Image::imageWithSize(Size{10, 10});
    dst->lockFocus();
    GraphicsContext::current()->setFillColor(Color::whiteColor());
    GraphicsContext::current()->fillRect(Rect(0, 0, 10, 10));
    // Black at 0.5 over white leaves 255 * 0.5 = 127.5 in each colour channel; the tolerance of 2
    // takes up rounding.
    src->drawInRect(Rect(0, 0, 10, 10), 0.5);
    dst->unlockFocus();
    EXPECT_NEAR(double(red(dst->pixelRGBA(5, 5))), 128.0, 2.0);
}

TEST(Drawing, NineAndThreePartImagesKeepCornersAndStretchCentres) {
    // Makes an image of one flat colour, so that a pixel of the composed result shows which part
    // it came from. Focus is released before the image is returned, which leaves the caller free
    // to lock another one.
    auto solid = [](Color col, Size s) {
        auto i = Image::imageWithSize(s);
        i->lockFocus();
        GraphicsContext::current()->setFillColor(col);
        GraphicsContext::current()->fillRect(Rect(Point{}, s));
        i->unlockFocus();
        return i;
    };
    auto corner = solid(Color::redColor(), Size{4, 4});
    auto edge = solid(Color::greenColor(), Size{1, 4});
    auto side = solid(Color::greenColor(), Size{4, 1});
    auto centre = solid(Color::blueColor(), Size{1, 1});
    auto out = Image::imageWithSize(Size{30, 20});
    out->lockFocus();
    // The parts go in row by row. With 4-point corners a 30 by 20 target leaves columns 4 to 25
    // and rows 4 to 15 for stretching: the edge grows from 1 to 22 wide, the side from 1 to 12
    // high, and the centre both ways.
    GraphicsContext::current()->drawNinePartImage(Rect(0, 0, 30, 20),
                                                   {corner, edge, corner, side, centre, side, corner, edge, corner});
    out->unlockFocus();
    EXPECT_EQ(red(out->pixelRGBA(1, 1)), 255u);    // top-left corner
    EXPECT_EQ(red(out->pixelRGBA(28, 18)), 255u);  // bottom-right corner
    EXPECT_EQ(green(out->pixelRGBA(15, 1)), 255u); // top edge
    EXPECT_EQ(blue(out->pixelRGBA(15, 10)), 255u); // centre

    auto three = Image::imageWithSize(Size{50, 4});
    three->lockFocus();
    // The caps keep their width of 4, so the 1-point centre spreads over columns 4 to 45. The side
    // image serves as the right cap and is stretched from 1 to 4 high, which makes x 48 green.
    GraphicsContext::current()->drawThreePartImage(Rect(0, 0, 50, 4), corner, centre, side, false);
    three->unlockFocus();
    EXPECT_EQ(red(three->pixelRGBA(2, 2)), 255u);
    EXPECT_EQ(blue(three->pixelRGBA(25, 2)), 255u);
    EXPECT_EQ(green(three->pixelRGBA(48, 2)), 255u);
}

TEST(Drawing, ViewsDrawInTheirOwnOrientation) {
    for (bool flipped : {false, true}) {
        auto win = Window::windowWithContentRect(Rect(0, 0, 60, 60), BorderlessWindowMask);
        auto v = std::make_shared<BottomBarView>(Rect(0, 0, 60, 60));
        v->flippedFlag = flipped;
        win->contentView()->addSubview(v);
        win->orderFront();
        // grab() renders the widget, and so runs draw(), into a picture whose rows count from the
        // top whichever way the view is oriented.
        QImage shot = ui::widgetOf(v.get())->grab().toImage();
        ASSERT_FALSE(shot.isNull());
        // Unflipped: y 0 is the bottom; flipped: the top.
        int barRow = flipped ? 2 : shot.height() - 3;
        // For a 60-pixel shot the rows are 2 and 57, equally far from their edges: one lies inside
        // the 10-point bar, the other well outside it.
        int otherRow = flipped ? shot.height() - 3 : 2;
        EXPECT_EQ(QColor(shot.pixel(30, barRow)).red(), 255) << "flipped " << flipped;
        EXPECT_EQ(QColor(shot.pixel(30, otherRow)).green(), 255) << "flipped " << flipped;
        win->close();
    }
}

// Maps keys both ways, so the two directions cannot drift apart. Zero is a real key code, that of
// A, and must not be read as "no key".
TEST(Events, KeyCodesAndModifiersComeFromOneTable) {
    struct Case { int qt; int code; };
    const Case keys[] = {{Qt::Key_Escape, 53}, {Qt::Key_Return, 36}, {Qt::Key_Left, 123}, {Qt::Key_Right, 124},
                         {Qt::Key_Down, 125}, {Qt::Key_Up, 126}, {Qt::Key_A, 0}, {Qt::Key_Backspace, 51},
                         {Qt::Key_Delete, 117}, {Qt::Key_Space, 49}, {Qt::Key_F15, KeyCode::Unknown}};
    for (auto& k : keys) {
        EXPECT_EQ(ui::keyCodeFromQt(k.qt, {}), k.code) << k.qt;
        // Unknown does not say which Qt key it came from, so there is nothing to map back.
        if (k.code != KeyCode::Unknown) { EXPECT_EQ(ui::qtKeyFromKeyCode(k.code), k.qt); }
    }
    EXPECT_EQ(ui::modifierFlagsFromQt(Qt::ShiftModifier), 0x20000u);
    EXPECT_EQ(ui::modifierFlagsFromQt(Qt::ControlModifier), 0x100000u); // Command
    EXPECT_EQ(ui::modifierFlagsFromQt(Qt::AltModifier), 0x80000u);      // Option
    EXPECT_EQ(ui::modifierFlagsFromQt(Qt::MetaModifier), 0x40000u);     // Control
    EXPECT_EQ(ui::qtModifiersFromFlags(ShiftKeyMask | CommandKeyMask), Qt::ShiftModifier | Qt::ControlModifier);
    // In a drag Ctrl is the copy modifier, Option.
    EXPECT_EQ(ui::dragModifierFlagsFromQt(Qt::ControlModifier), 0x80000u);
    // Ctrl and Alt both become Option during a drag, whereas outside a drag Ctrl is Command.
    EXPECT_EQ(ui::dragModifierFlagsFromQt(Qt::ShiftModifier | Qt::AltModifier), 0x20000u | 0x80000u);
}

// The view is 40 high at (20, 10). A Qt y of 5 from the top is 40 - 5 = 35 from the view's bottom,
// hence x 20 + 5 = 25 and y 10 + 35 = 45 in the window.
TEST(Events, MouseAndKeyEventsReachTheViewInWindowCoordinates) {
    auto win = Window::windowWithContentRect(Rect(0, 0, 200, 100), TitledWindowMask);
    auto v = std::make_shared<RecordingView>(Rect(20, 10, 50, 40));
    win->contentView()->addSubview(v);
    win->makeKeyAndOrderFront();
    QWidget* w = ui::widgetOf(v.get());
    // Qt's (5, 5) from the widget's top left is (25, 45) in the window (bottom-left origin).
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                      Qt::LeftButton, Qt::ShiftModifier);
    // sendEvent() delivers before it returns and does not take ownership, so a stack event works
    // and the record can be read straight away.
    QApplication::sendEvent(w, &press);
    // A move has no button of its own; the left button among those held is what makes it a drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(6, 7), w->mapToGlobal(QPointF(6, 7)), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(w, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(6, 7), w->mapToGlobal(QPointF(6, 7)), Qt::LeftButton,
                        Qt::NoButton, {});
    QApplication::sendEvent(w, &release);
    // Fatal, because the lines below index into the vector.
    ASSERT_EQ(v->events.size(), 3u);
    EXPECT_EQ(v->events[0].type, Event::Type::LeftMouseDown);
    EXPECT_EQ(v->events[0].locationInWindow, (Point{25, 45}));
    EXPECT_EQ(v->events[0].modifierFlags & ShiftKeyMask, ShiftKeyMask);
    // A null source view stands for window coordinates: (25 - 20, 45 - 10) gives (5, 35) in the
    // view.
    EXPECT_EQ(v->convertPoint_fromView(v->events[0].locationInWindow, nullptr), (Point{5, 35}));
    EXPECT_EQ(v->events[1].type, Event::Type::LeftMouseDragged);
    EXPECT_EQ(v->events[2].type, Event::Type::LeftMouseUp);
    // The click made the view first responder; keys come to it with their key code.
    EXPECT_EQ(win->firstResponder(), v.get());
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(w, &esc);
    ASSERT_EQ(v->events.size(), 4u);
    EXPECT_EQ(v->events[3].keyCode, KeyCode::Escape);
    win->close();
}

TEST(Events, MetaClickIsARightClickUntilItsRelease) {
    auto win = Window::windowWithContentRect(Rect(0, 0, 200, 100), TitledWindowMask);
    auto v = std::make_shared<RecordingView>(Rect(0, 0, 200, 100));
    win->contentView()->addSubview(v);
    QWidget* w = ui::widgetOf(v.get());
    auto send = [&](QEvent::Type t, Qt::MouseButton b, Qt::MouseButtons held, Qt::KeyboardModifiers m) {
        QMouseEvent e(t, QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), b, held, m);
        QApplication::sendEvent(w, &e);
    };
    // The Meta key is let go before the button: the release still belongs to the right click.
    send(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, Qt::MetaModifier);
    // Adds nothing to the record. Were the move taken for a left drag, mouseDragged() would store
    // it and the list below would have a fifth entry.
    send(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, {});
    send(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, {});
    // A plain click afterwards is the left button's again.
    send(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, {});
    // Meta is down at the release this time: the press alone decides which button the whole click
    // counts as.
    send(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, Qt::MetaModifier);
    std::vector<Event::Type> types;
    for (auto& e : v->events) types.push_back(e.type);
    EXPECT_EQ(types, (std::vector<Event::Type>{Event::Type::RightMouseDown, Event::Type::RightMouseUp, Event::Type::LeftMouseDown,
                                               Event::Type::LeftMouseUp}));
    win->close();
}

// The inner view has no handler, so the press moves up to its superview. The location stays in
// window coordinates whoever handles it: x 10 + 1 = 11, y 10 + (20 - 1) = 29. A count of one also
// shows that the press is not delivered twice.
TEST(Events, UnhandledEventsTravelTheResponderChain) {
    auto win = Window::windowWithContentRect(Rect(0, 0, 200, 100), TitledWindowMask);
    auto outer = std::make_shared<RecordingView>(Rect(0, 0, 200, 100));
    auto inner = std::make_shared<View>(Rect(10, 10, 20, 20)); // handles nothing
    win->contentView()->addSubview(outer);
    outer->addSubview(inner);
    QWidget* w = ui::widgetOf(inner.get());
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), w->mapToGlobal(QPointF(1, 1)), Qt::LeftButton,
                      Qt::LeftButton, {});
    QApplication::sendEvent(w, &press);
    ASSERT_EQ(outer->events.size(), 1u);
    EXPECT_EQ(outer->events[0].locationInWindow, (Point{11, 29}));
}

TEST(Events, KeyViewChainSkipsViewsThatRefuseFocus) {
    auto win = Window::windowWithContentRect(Rect(0, 0, 200, 100), TitledWindowMask);
    auto a = std::make_shared<RecordingView>(Rect(0, 0, 10, 10));
    auto b = std::make_shared<View>(Rect(20, 0, 10, 10)); // refuses first responder
    auto c = std::make_shared<RecordingView>(Rect(40, 0, 10, 10));
    // The pointers have different types, and a braced list in a range-for needs a single one,
    // hence the conversion to ViewRef.
    for (auto& v : {ViewRef(a), ViewRef(b), ViewRef(c)}) win->contentView()->addSubview(v);
    a->setNextKeyView(b.get());
    b->setNextKeyView(c.get());
    c->setNextKeyView(a.get());
    // Set before the window becomes key, which is when the view is made first responder.
    win->setInitialFirstResponder(a.get());
    win->makeKeyAndOrderFront();
    EXPECT_EQ(win->firstResponder(), a.get());
    // The next view after a is b, which refuses, so the search goes on to c. From c the chain
    // closes back to a.
    win->selectNextKeyView();
    EXPECT_EQ(win->firstResponder(), c.get());
    win->selectNextKeyView();
    EXPECT_EQ(win->firstResponder(), a.get());
    win->selectPreviousKeyView();
    EXPECT_EQ(win->firstResponder(), c.get());
    // Removing the first responder clears it.
    c->removeFromSuperview();
    EXPECT_EQ(win->firstResponder(), nullptr);
}
