/*
 * Checks the rectangle arithmetic and tree rules of views against results worked out by hand. The
 * cases run from a superview's resize reaching its subviews, through point conversion between
 * flipped and unflipped views, to subview order and ownership, window resizing and scrolling. Each
 * test builds its own small tree and holds the views in shared pointers, so raw pointers compared
 * against them stay valid. Steps within a test build on one another, so an inserted line can
 * change what later expectations see.
 */
#include "platform/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

using namespace pf;

namespace {

// One row of the mask table: the subview's frame before, the superview's size before and after,
// and the subview frame that must result.
struct MaskCase {
    unsigned mask;
    Rect before;
    Size superFrom, superTo;
    Rect after;
};

// A view whose y runs downwards from its top edge; the constructors are inherited, so it differs
// from View in this answer alone.
class FlippedView : public View {
public:
    using View::View;
    bool isFlipped() const override { return true; }
};

} // namespace

// Runs each row on a fresh pair of views. A part named in the mask absorbs the change, and the
// others keep their size. In the row with left margin 40 and width 60, the extra 100 splits 40 to
// 60, so x becomes 80 and the width 120. With both margins zero there is no proportion to follow,
// so each takes 50.
TEST(ViewGeometry, AutoresizingMasksShareTheChange) {
    // Superview 200x100 grows to 300x160 (dx 100, dy 60).
    const MaskCase cases[] = {
        {ViewNotSizable, Rect(10, 20, 50, 30), {200, 100}, {300, 160}, Rect(10, 20, 50, 30)},
        {ViewWidthSizable, Rect(10, 20, 50, 30), {200, 100}, {300, 160}, Rect(10, 20, 150, 30)},
        {ViewWidthSizable | ViewHeightSizable, Rect(0, 0, 200, 100), {200, 100}, {300, 160}, Rect(0, 0, 300, 160)},
        {ViewMinXMargin, Rect(150, 20, 50, 30), {200, 100}, {300, 160}, Rect(250, 20, 50, 30)},
        {ViewMinYMargin, Rect(10, 20, 50, 30), {200, 100}, {300, 160}, Rect(10, 80, 50, 30)},
        {ViewMaxYMargin | ViewWidthSizable, Rect(0, 0, 200, 54), {200, 100}, {300, 160}, Rect(0, 0, 300, 54)},
        // Two flexible parts share in proportion: left margin 40, width 60 of a 100-wide change.
        {ViewMinXMargin | ViewWidthSizable, Rect(40, 0, 60, 10), {200, 100}, {300, 100}, Rect(80, 0, 120, 10)},
        // Shrinking.
        {ViewWidthSizable | ViewHeightSizable, Rect(10, 10, 180, 80), {200, 100}, {100, 50}, Rect(10, 10, 80, 30)},
        // Flexible margins of zero size share equally.
        {ViewMinXMargin | ViewMaxXMargin, Rect(0, 0, 200, 10), {200, 100}, {300, 100}, Rect(50, 0, 200, 10)},
    };
    for (const auto& c : cases) {
        auto sup = std::make_shared<View>(Rect(0, 0, c.superFrom.width, c.superFrom.height));
        auto sub = std::make_shared<View>(c.before);
        sub->setAutoresizingMask(c.mask);
        sup->addSubview(sub);
        // Resizing the superview is what triggers the adjustment, so the mask and the parent link
        // must be in place before it.
        sup->setFrameSize(c.superTo);
        EXPECT_EQ(sub->frame(), c.after) << "mask " << c.mask;
    }
}

TEST(ViewGeometry, NoAutoresizeWhenTurnedOff) {
    auto sup = std::make_shared<View>(Rect(0, 0, 100, 100));
    auto sub = std::make_shared<View>(Rect(0, 0, 100, 100));
    sub->setAutoresizingMask(ViewWidthSizable | ViewHeightSizable);
    sup->addSubview(sub);
    // The switch sits on the superview and overrides the subview's mask, which would otherwise
    // have stretched the frame to 300x300.
    sup->setAutoresizesSubviews(false);
    sup->setFrameSize(Size{300, 300});
    EXPECT_EQ(sub->frame(), Rect(0, 0, 100, 100));
}

TEST(ViewGeometry, ConversionHonoursFlippedSuperviews) {
    auto win = Window::windowWithContentRect(Rect(100, 100, 400, 300), TitledWindowMask);
    auto plain = std::make_shared<View>(Rect(10, 20, 200, 100));
    auto flipped = std::make_shared<FlippedView>(Rect(50, 150, 300, 100));
    auto inFlipped = std::make_shared<View>(Rect(5, 10, 40, 30));
    win->contentView()->addSubview(plain);
    win->contentView()->addSubview(flipped);
    flipped->addSubview(inFlipped);

    // A null target means window coordinates: the result leaves out the window's own origin of
    // 100, 100.
    EXPECT_EQ(plain->convertPoint_toView(Point{0, 0}, nullptr), (Point{10, 20}));
    // A flipped view's origin is its top left: y 0 is its top edge at 150 + 100.
    EXPECT_EQ(flipped->convertPoint_toView(Point{0, 0}, nullptr), (Point{50, 250}));
    // Going 100 down from the top edge at 250 reaches the bottom edge at 150.
    EXPECT_EQ(flipped->convertPoint_toView(Point{0, 100}, nullptr), (Point{50, 150}));
    // An unflipped view inside a flipped one: frame y counts from the top.
    EXPECT_EQ(inFlipped->convertPoint_toView(Point{0, 0}, nullptr), (Point{55, 250 - 10 - 30}));
    // Round trips.
    Point p{7, 9};
    EXPECT_EQ(inFlipped->convertPoint_fromView(inFlipped->convertPoint_toView(p, plain.get()), plain.get()), p);
    // In the window this rectangle spans x 10 to 20 and y 20 to 30. Seen from the flipped view, x
    // is 10 - 50 = -40, and its upper edge at 30 becomes the smallest y, 250 - 30 = 220.
    EXPECT_EQ(plain->convertRect_toView(Rect(0, 0, 10, 10), flipped.get()), Rect(-40, 250 - 30, 10, 10));

    // Hit testing takes the deepest view.
    EXPECT_EQ(win->contentView()->hitTest(Point{60, 225}), inFlipped.get());
    EXPECT_EQ(win->contentView()->hitTest(Point{15, 25}), plain.get());
    // Hiding takes the view out of hit testing, so the same point now falls to the view behind it,
    // its superview.
    inFlipped->setHidden(true);
    EXPECT_EQ(win->contentView()->hitTest(Point{60, 225}), flipped.get());
}

TEST(ViewGeometry, HierarchyOrderingAndTags) {
    auto sup = std::make_shared<View>(Rect(0, 0, 100, 100));
    auto a = std::make_shared<View>(), b = std::make_shared<View>(), c = std::make_shared<View>();
    a->setTag(1);
    b->setTag(2);
    c->setTag(3);
    sup->addSubview(a);
    sup->addSubview(b);
    // The list runs from back to front, so c goes in just beneath b and the order becomes a, c, b.
    sup->addSubview_positioned_relativeTo(c, WindowOrderingMode::Below, b.get());
    ASSERT_EQ(sup->subviews().size(), 3u);
    EXPECT_EQ(sup->subviews()[1], c);
    // Adding a view that is already a subview moves it instead of listing it twice: the order is
    // now c, b, a.
    sup->addSubview_positioned_relativeTo(a, WindowOrderingMode::Above, nullptr); // move to the top
    EXPECT_EQ(sup->subviews().back(), a);
    EXPECT_EQ(sup->viewWithTag(3), c.get());
    EXPECT_EQ(sup->viewWithTag(99), nullptr);

    // A removed view survives while someone holds it, and goes back where asked.
    std::weak_ptr<View> weakB = b;
    b->removeFromSuperview();
    EXPECT_EQ(b->superview(), nullptr);
    EXPECT_EQ(sup->subviews().size(), 2u);
    auto d = std::make_shared<View>();
    // The replacement takes over the slot of the old view, so d stands first and a stays behind it
    // in the list.
    sup->replaceSubview_with(c.get(), d);
    EXPECT_EQ(sup->subviews()[0], d);
    EXPECT_EQ(c->superview(), nullptr);
    // A view cannot become its own ancestor's subview.
    d->addSubview(sup);
    // Because sup is already the superview of d, the call must leave the tree alone; accepting it
    // would make a cycle.
    EXPECT_EQ(sup->superview(), nullptr);
    // This drops the last strong reference, so the weak pointer expires only if the old superview
    // kept none after the removal.
    b.reset();
    EXPECT_TRUE(weakB.expired());
}

TEST(ViewGeometry, WindowResizeDrivesContentAutoresizing) {
    auto win = Window::windowWithContentRect(Rect(0, 0, 400, 300), TitledWindowMask | ResizableWindowMask);
    auto strip = std::make_shared<View>(Rect(0, 260, 400, 40));
    strip->setAutoresizingMask(ViewWidthSizable | ViewMinYMargin);
    auto body = std::make_shared<View>(Rect(0, 0, 400, 260));
    body->setAutoresizingMask(ViewWidthSizable | ViewHeightSizable);
    win->contentView()->addSubview(strip);
    win->contentView()->addSubview(body);
    // The content grows by 100 both ways. The strip keeps its height and moves up from 260 to 360,
    // while the body grows from 260 to 360 high, so the two still meet without a gap.
    win->setFrame_display(Rect(0, 0, 500, 400), false);
    EXPECT_EQ(strip->frame(), Rect(0, 360, 500, 40));
    EXPECT_EQ(body->frame(), Rect(0, 0, 500, 360));
    EXPECT_EQ(strip->window(), win.get());
    // Leaving the tree must also clear the window link, although the test still holds the view.
    strip->removeFromSuperview();
    EXPECT_EQ(strip->window(), nullptr);
}

TEST(ViewGeometry, ClipViewScrollsWithinTheDocument) {
    auto scroll = std::make_shared<ScrollView>(Rect(0, 0, 100, 100));
    auto doc = std::make_shared<FlippedView>(Rect(0, 0, 100, 500));
    scroll->setDocumentView(doc);
    EXPECT_EQ(scroll->documentVisibleRect(), Rect(0, 0, 100, 100));
    scroll->scrollToPoint(Point{0, 250});
    EXPECT_EQ(scroll->documentVisibleRect(), Rect(0, 250, 100, 100));
    // The offset is clamped to the document height less the visible height: 500 - 100 = 400.
    scroll->scrollToPoint(Point{0, 10000});
    EXPECT_EQ(scroll->documentVisibleRect().minY(), 400);
    // The rectangle lies above the visible part, so the view scrolls back just far enough to put
    // its top edge at 10.
    scroll->scrollRectToVisible(Rect(0, 10, 10, 10));
    EXPECT_EQ(scroll->documentVisibleRect().minY(), 10);
    // A point of the document maps through the scrolled clip view.
    EXPECT_EQ(doc->convertPoint_toView(Point{0, 10}, scroll.get()), (Point{0, 100}));
    // The document is now shorter than the clip view: the offset falls back to 0, and the visible
    // rectangle ends at the document's 50 instead of filling all 100.
    doc->setFrameSize(Size{100, 50});
    EXPECT_EQ(scroll->documentVisibleRect(), Rect(0, 0, 100, 50));
    EXPECT_EQ(doc->enclosingScrollView(), scroll.get());
}

// Scrolling and resizing the clip view tell its observers; a scroll that does not
// move stays silent.
TEST(ViewGeometry, ClipViewTellsWhenItsVisiblePartChanges) {
    auto scroll = std::make_shared<ScrollView>(Rect(0, 0, 100, 100));
    auto doc = std::make_shared<FlippedView>(Rect(0, 0, 100, 500));
    scroll->setDocumentView(doc);
    int heard = 0;
    Object observer;
    // The last argument limits the observer to this scroll view's clip view, so other clip views
    // cannot disturb the count.
    NotificationCenter::defaultCenter().addObserver_selector_name_object(
        &observer, [&](const Notification&) { ++heard; }, ClipView::kBoundsDidChangeNotification, scroll->contentView().get());
    scroll->scrollToPoint(Point{0, 250});
    EXPECT_EQ(heard, 1);
    scroll->scrollToPoint(Point{0, 250});
    EXPECT_EQ(heard, 1);
    // A resize may post more than one notification, so the count has only a lower bound.
    scroll->setFrameSize(Size{100, 200});
    EXPECT_GE(heard, 2);
    EXPECT_EQ(scroll->documentVisibleRect().height(), 200);
    // The shared center outlives this test, while the callback refers to the local counter, so it
    // must be unregistered before the locals go.
    NotificationCenter::defaultCenter().removeObserver(&observer);
}
