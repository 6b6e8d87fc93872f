/*
 * Checks the main screen, text measurement, colour notation and the tracking of the mouse over a
 * view. Widths and heights are compared with each other and not with fixed numbers, since fonts
 * and screens differ between machines. The tracking test sends Qt events straight to a view's
 * widget and reads what the view recorded.
 */
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewPrivate.h"
#include "platform/ui/Window.h"

#include <QApplication>
#include <QEnterEvent>

#include <gtest/gtest.h>

using namespace pf;

TEST(ScreensFonts, MainScreenAndVisibleFrame) {
    Screen main = Screen::mainScreen();
    EXPECT_FALSE(main.frame().isEmpty());
    EXPECT_EQ(main.frame().origin, (Point{0, 0}));
    EXPECT_TRUE(main.frame().contains(main.visibleFrame()));
    EXPECT_GE(main.backingScaleFactor(), 1.0);
    EXPECT_EQ(Screen::screens().front(), main);
    auto v = std::make_shared<View>(Rect(0, 0, 10, 10));
    // A view that is in no window falls back on the scale of the main screen.
    EXPECT_EQ(v->backingScaleFactor(), main.backingScaleFactor());
}

TEST(ScreensFonts, TextMeasurementFitsTitles) {
    Font f = Font::systemFontOfSize(13);
    double w1 = f.widthOfString("Photos"), w2 = f.widthOfString("Photos and movies");
    EXPECT_GT(w1, 0);
    EXPECT_GT(w2, w1);
    EXPECT_EQ(f.widthOfString(""), 0);
    EXPECT_GT(Font::boldSystemFontOfSize(13).widthOfString("Photos"), w1 * 0.99);
    EXPECT_GT(f.lineHeight(), f.ascender());
    EXPECT_LT(f.descender(), 0);
    // Truncation keeps to the width and marks the cut.
    std::string t = f.truncatedString("Photos and movies of the summer", w1 * 1.5);
    // Half a point of slack covers rounding in the measurement.
    EXPECT_LE(f.widthOfString(t), w1 * 1.5 + 0.5);
    EXPECT_NE(t.find("\u2026"), std::string::npos);
    // A string that fits comes back unchanged, without the mark.
    EXPECT_EQ(f.truncatedString("Photos", w1 + 1), "Photos");
    double fit = f.fittingPointSize("Photos and movies", w2 * 0.7);
    EXPECT_LT(fit, 13);
    EXPECT_LE(Font::systemFontOfSize(fit).widthOfString("Photos and movies"), w2 * 0.7 + 0.5);
    // The width is that of "Photos" alone, so the longer text must wrap; one and a half line
    // heights tells two lines from one.
    EXPECT_GT(f.heightOfString_forWidth("Photos and movies of the summer", w1), f.lineHeight() * 1.5);
}

TEST(ScreensFonts, ColoursAndHexForms) {
    EXPECT_EQ(Color::fromRGB(0x3d7fd6).hexString(), "#3d7fd6");
    // The alpha digits appear only when the colour isn't opaque: 0.5 * 255 = 127.5 rounds to 128,
    // which is 80 in hex.
    EXPECT_EQ(Color::colorWithCalibratedWhite(1, 0.5).hexString(), "#ffffff80");
    EXPECT_EQ(Color::colorWithCalibratedRed(1, 0, 0), Color::redColor());
    EXPECT_EQ(Color::blackColor().colorWithAlphaComponent(0.25).alpha, 0.25);
}

namespace {
// Records the kinds of enter and exit events in the order they arrive.
class Tracker : public View {
public:
    using View::View;
    std::vector<Event::Type> seen;
    void mouseEntered(Event& e) override { seen.push_back(e.type); }
    void mouseExited(Event& e) override { seen.push_back(e.type); }
};
} // namespace

TEST(ScreensFonts, EnterAndExitOnlyWhenTracked) {
    auto win = Window::windowWithContentRect(Rect(0, 0, 100, 100), TitledWindowMask);
    auto v = std::make_shared<Tracker>(Rect(10, 10, 30, 30));
    win->contentView()->addSubview(v);
    QWidget* w = ui::widgetOf(v.get());
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), w->mapToGlobal(QPointF(1, 1)));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(w, &enter);
    // The event did reach the widget, but the view isn't told of it until tracking is switched on.
    EXPECT_TRUE(v->seen.empty());
    v->setTracksMouseEnterExit(true);
    QApplication::sendEvent(w, &enter);
    QApplication::sendEvent(w, &leave);
    EXPECT_EQ(v->seen, (std::vector<Event::Type>{Event::Type::MouseEntered, Event::Type::MouseExited}));
}
