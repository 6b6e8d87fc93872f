/*
 * Checks the histogram view's counts, channel menu and drawing, and the tone curve view's point
 * rules, interpolation and dragging. The test images have one or two flat colours, so each
 * expected bin can be worked out by hand. Drawing is tested by grabbing the view's Qt widget into
 * a QImage and comparing a few pixels against wide bounds, which leaves room for smoothing. Mouse
 * events go straight to the view's handlers. The notification centre is shared, so tests that
 * observe it remove their observer before they end.
 */
#include "platform/NotificationCenter.h"
#include "platform/ui/Event.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/ViewPrivate.h"
#include "platform/ui/Window.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/ui/ZRHistogramView.h"
#include "sdk/ui/ZRToneCurveView.h"

#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstring>

namespace {
// An image of two halves: left of one colour, right of another.
pf::ImageRef twoHalves(int w, int h, const pf::Color& left, const pf::Color& right) {
    // Drawing reaches the image between lockFocus and unlockFocus, when the current graphics
    // context is the image's own. The halves have equal pixel counts for an even width; an odd one
    // would put the border inside a column.
    auto img = pf::Image::imageWithSize(pf::Size{double(w), double(h)});
    img->lockFocus();
    auto* gc = pf::GraphicsContext::current();
    gc->setFillColor(left);
    gc->fillRect(pf::Rect(0, 0, w / 2.0, h));
    gc->setFillColor(right);
    gc->fillRect(pf::Rect(w / 2.0, 0, w / 2.0, h));
    img->unlockFocus();
    return img;
}

// Gives the reference back with Release() instead of delete, because the image is reference
// counted and a view may still hold it.
struct Released {
    void operator()(ITevImage* i) const { if (i) i->Release(); }
};
using TevImagePtr = std::unique_ptr<ITevImage, Released>;

// An image interface whose every pixel holds the same samples (in memory order).
TevImagePtr uniformTevImage(int w, int h, int type, int bits, std::vector<unsigned> samples) {
    ITevImage* raw = nullptr;
    EXPECT_EQ(TevIP2_CreateImage(w, h, type, bits, &raw), kTevOK);
    TevImagePtr img(raw);
    void* px = nullptr;
    EXPECT_EQ(img->LockPixels(&px), kTevOK);
    const int spp = img->GetSamplesPerPixel();
    for (int y = 0; y < h; ++y) {
        // Rows are stepped by the image's own row length, which may be larger than the pixels
        // need.
        auto* row = static_cast<unsigned char*>(px) + std::size_t(y) * img->GetBytesPerRow();
        for (int x = 0; x < w; ++x)
            for (int s = 0; s < spp; ++s) {
                // A list shorter than the pixel is repeated, so it must hold at least one value.
                const unsigned v = samples[std::size_t(s) % samples.size()];
                if (bits == 8) {
                    row[x * spp + s] = static_cast<unsigned char>(v);
                } else {
                    // Depths other than 8 are written as 16-bit samples in the machine's byte
                    // order; the offset counts samples, hence the factor 2.
                    const auto v16 = static_cast<std::uint16_t>(v);
                    std::memcpy(row + (x * spp + s) * 2, &v16, 2);
                }
            }
    }
    img->UnlockPixels();
    return img;
}

// The grabbed image has its origin at the top left, so y runs down in the pixel checks, opposite
// to the view's coordinates.
QImage grabbed(const pf::View& v) { return pf::ui::widgetOf(&v)->grab().toImage(); }
} // namespace

TEST(HistogramView, CountsEachComponentOfAPlatformImage) {
    auto view = std::make_shared<ZRHistogramView>(pf::Rect(0, 0, 256, 100));
    EXPECT_FALSE(view->hasHistogram());
    view->setImage(twoHalves(64, 32, pf::Color::colorWithDeviceRed(1, 0, 0), pf::Color::colorWithDeviceWhite(128 / 255.0)));
    ASSERT_EQ(view->sampleCount(), 64u * 32u);
    // 64 x 32 pixels make 2048 samples, 1024 for each colour. An image this small is counted in
    // full.
    const std::uint64_t half = 32 * 32;
    EXPECT_EQ(view->countOfBin(ZRHistogramView::Red, 255), half);
    EXPECT_EQ(view->countOfBin(ZRHistogramView::Red, 128), half);
    // The red half has no green and the grey half has 128 in each component, so green splits
    // between bins 0 and 128.
    EXPECT_EQ(view->countOfBin(ZRHistogramView::Green, 0), half);
    EXPECT_EQ(view->countOfBin(ZRHistogramView::Blue, 128), half);
    // 0.299 x 255 is 76.2, which falls in bin 76.
    EXPECT_EQ(view->countOfBin(ZRHistogramView::Luminance, 76), half); // pure red by Rec. 601
    EXPECT_EQ(view->countOfBin(ZRHistogramView::Luminance, 128), half);
    // An index past the last bin, 255, has to answer zero.
    EXPECT_EQ(view->countOfBin(ZRHistogramView::Luminance, 256), 0u);
    view->setImage(nullptr);
    EXPECT_FALSE(view->hasHistogram());
    EXPECT_EQ(view->countOfBin(ZRHistogramView::Red, 255), 0u);
}

TEST(HistogramView, CountsImageInterfacesOfEveryLayout) {
    // A 16-bit sample is expected in the bin of its high byte: 0x7fff falls in 0x7f and 0x0100 in
    // 0x01. Grey counts the same in all three components.
    struct Case {
        const char* name;
        int type, bits;
        std::vector<unsigned> samples; // memory order
        int red, green, blue;          // expected bins
    } cases[] = {
        {"RGB 8", kTevColorRGB, 8, {200, 100, 10}, 200, 100, 10},
        {"BGR 8 (byte 0 blue)", kTevColorBGR, 8, {200, 100, 10}, 10, 100, 200},
        {"RGBA 8", kTevColorRGBA, 8, {30, 60, 90, 255}, 30, 60, 90},
        {"BGRA 16", kTevColorBGRA, 16, {0x1000, 0x8000, 0xff00, 0xffff}, 0xff, 0x80, 0x10},
        {"RGB 16", kTevColorRGB, 16, {0xffff, 0x0100, 0x7fff}, 0xff, 0x01, 0x7f},
        {"grey 8", kTevColorGray, 8, {77}, 77, 77, 77},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto img = uniformTevImage(40, 30, c.type, c.bits, c.samples);
        auto view = std::make_shared<ZRHistogramView>(pf::Rect(0, 0, 100, 50));
        view->setITevImage(img.get());
        EXPECT_EQ(view->getITevImage(), img.get());
        EXPECT_EQ(view->sampleCount(), 40u * 30u);
        // All 40 x 30 = 1200 pixels are alike, so one bin per component has to hold the full
        // count. A swapped red and blue would show as 0.
        EXPECT_EQ(view->countOfBin(ZRHistogramView::Red, c.red), 1200u);
        EXPECT_EQ(view->countOfBin(ZRHistogramView::Green, c.green), 1200u);
        EXPECT_EQ(view->countOfBin(ZRHistogramView::Blue, c.blue), 1200u);
    }
    // The view holds its own reference: the image outlives the caller's.
    auto img = uniformTevImage(8, 8, kTevColorRGB, 8, {1, 2, 3});
    auto view = std::make_shared<ZRHistogramView>();
    view->setITevImage(img.get());
    img.reset();
    ASSERT_NE(view->getITevImage(), nullptr);
    EXPECT_EQ(view->getITevImage()->GetWidth(), 8);
    view->setITevImage(nullptr);
    EXPECT_FALSE(view->hasHistogram());
}

TEST(HistogramView, LargeImagesAreSampledWithTheirProportions) {
    auto view = std::make_shared<ZRHistogramView>();
    view->setImage(twoHalves(3000, 1200, pf::Color::blackColor(), pf::Color::whiteColor()));
    // The image has 3.6 million pixels, so the view has to thin them out to at most 262144. The
    // lower bound keeps the sample from becoming too coarse.
    EXPECT_LE(view->sampleCount(), 512u * 512u);
    EXPECT_GT(view->sampleCount(), 100000u);
    const auto black = view->countOfBin(ZRHistogramView::Luminance, 0);
    const auto white = view->countOfBin(ZRHistogramView::Luminance, 255);
    // Only bins 0 and 255 may be filled: sampling has to pick pixels and not blend them, as
    // blending would put greys along the border.
    EXPECT_EQ(black + white, view->sampleCount());
    EXPECT_NEAR(double(black) / double(white), 1.0, 0.01);
}

TEST(HistogramView, ChannelItemsSelectTheChannelAndOnlyTheUserIsPosted) {
    ASSERT_TRUE(ZRLocalize::localizeObject(std::string(LUMIO_SOURCE_DIR) + "/sdk/core/resources/localizeStrings.tlc").ok());
    auto view = std::make_shared<ZRHistogramView>(pf::Rect(0, 0, 200, 80));
    auto popup = std::make_shared<pf::PopUpButton>(pf::Rect(0, 0, 17, 17), true);
    view->addHistogramOptionIntoPopUpButton(*popup);
    ASSERT_EQ(popup->numberOfItems(), 6); // the pull-down's title item, then the channels
    // A channel's item carries the tag 1000 + channel and sits one place further down, after the
    // title item.
    for (long c = 0; c < 5; ++c) EXPECT_EQ(popup->itemAtIndex(c + 1)->tag(), 1000 + c);
    EXPECT_EQ(popup->itemAtIndex(1)->title(), "RGB");
    EXPECT_EQ(popup->selectedTag(), 1000);
    EXPECT_EQ(popup->itemAtIndex(1)->state(), pf::OnState);

    std::vector<pf::Object*> posters;
    auto token = pf::NotificationCenter::defaultCenter().addObserverForName_object_usingBlock(
        kZRHistogramViewDidChangeVisibleChannelNotification, nullptr,
        [&](const pf::Notification& n) { posters.push_back(n.object()); });
    // A change made by code moves the menu's selection but posts nothing, so an observer that sets
    // the channel in reply does not set off another notification.
    view->setVisibleChannel(2);
    EXPECT_TRUE(posters.empty());
    EXPECT_EQ(popup->selectedTag(), 1002);

    // Item 4 has the tag 1003 and so selects channel 3. Performing its action stands for the
    // user's choice, which is posted once, with the view as the sender.
    ASSERT_TRUE(popup->itemAtIndex(4)->performAction()); // "Blue"
    EXPECT_EQ(view->visibleChannel(), 3);
    ASSERT_EQ(posters.size(), 1u);
    EXPECT_EQ(posters[0], view.get());
    EXPECT_EQ(popup->itemAtIndex(4)->state(), pf::OnState);
    // Item 3 belonged to channel 2, chosen before; its mark has to go when another channel is
    // picked.
    EXPECT_EQ(popup->itemAtIndex(3)->state(), pf::OffState);

    view->setVisibleChannel(9); // kept, no item selected
    EXPECT_EQ(view->visibleChannel(), 9);
    EXPECT_EQ(popup->indexOfSelectedItem(), -1);
    // The block refers to a local vector, so it must not stay registered after the test returns.
    pf::NotificationCenter::defaultCenter().removeObserver(token);
}

TEST(HistogramView, DrawsTheVisibleChannelAndItsZones) {
    auto win = pf::Window::windowWithContentRect(pf::Rect(0, 0, 256, 100), pf::BorderlessWindowMask);
    auto view = std::make_shared<ZRHistogramView>(pf::Rect(0, 0, 256, 100));
    win->contentView()->addSubview(view);
    win->orderFront();
    // Mid grey and pure red: luminance peaks at 128 and 76, red at 128 and 255.
    view->setImage(twoHalves(32, 32, pf::Color::colorWithDeviceWhite(128 / 255.0), pf::Color::colorWithDeviceRed(1, 0, 0)));
    // Channel 4 shows luminance. The view is 256 wide, so column x stands for bin x, and row 90 of
    // 100 lies just above the base, where even a low bar is visible.
    view->setVisibleChannel(4);
    QImage lum = grabbed(*view);
    EXPECT_GT(qGray(lum.pixel(128, 90)), 150);  // the grey bin, near the bottom
    EXPECT_GT(qGray(lum.pixel(76, 90)), 150);   // the red pixels' luminance
    EXPECT_LT(qGray(lum.pixel(200, 90)), 60);   // nothing counted there
    view->setVisibleChannel(2);                 // green: 128 and 0
    QImage green = grabbed(*view);
    EXPECT_GT(qGreen(green.pixel(128, 90)), 150);
    // The lead of green over red shows that the bar is drawn in the channel's colour and not in
    // white or grey.
    EXPECT_GT(qGreen(green.pixel(128, 90)), qRed(green.pixel(128, 90)) + 60);
    EXPECT_LT(qGray(green.pixel(76, 90)), 60);

    view->setImage(nullptr);
    view->setDrawHiliteShadowZone(true);
    QImage zones = grabbed(*view);
    // With no image there are no bars, so the differences between the edges and the middle come
    // from the zones: bluer at the shadow end, redder at the highlight end.
    const QColor shadow = zones.pixelColor(2, 50), hilite = zones.pixelColor(253, 50), mid = zones.pixelColor(128, 50);
    EXPECT_GT(shadow.blue(), mid.blue() + 30);
    EXPECT_GT(hilite.red(), mid.red() + 30);
}

TEST(ToneCurveView, PointsAreCheckedAndTheCurveIsMonotone) {
    ZRToneCurveView view(pf::Rect(0, 0, 256, 256));
    for (int c = 0; c < 4; ++c) EXPECT_TRUE(view.isIdentity(c));
    EXPECT_DOUBLE_EQ(view.valueAt(3, 0.3), 0.3);

    struct Case {
        const char* name;
        int curve;
        std::vector<pf::Point> in;
        bool accepted;
        std::vector<pf::Point> stored;
    } cases[] = {
        {"sorted, clamped", 0, {{1.2, 1}, {0.5, 0.8}, {-1, 0}}, true, {{0, 0}, {0.5, 0.8}, {1, 1}}},
        {"repeated x keeps the first", 1, {{0, 0}, {0.5, 0.2}, {0.5, 0.9}, {1, 1}}, true, {{0, 0}, {0.5, 0.2}, {1, 1}}},
        {"one point", 2, {{0.5, 0.5}}, false, {{0, 0}, {1, 1}}},
        {"one x twice", 2, {{0.5, 0.1}, {0.5, 0.9}}, false, {{0, 0}, {1, 1}}},
        {"unknown curve", 4, {{0, 0}, {1, 1}}, false, {}},
    };
    // Accepted points are sorted by x and clamped to 0..1, so 1.2 is stored as 1. A refused list
    // leaves the curve as it was, here the identity, and an unknown curve reads back empty.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(view.setNormalizedPoints(c.curve, c.in), c.accepted);
        EXPECT_EQ(view.normalizedPoints(c.curve), c.stored);
    }
    // The limit is 64 points: 65 are refused, and the same list without its last point is
    // accepted.
    std::vector<pf::Point> many;
    for (int i = 0; i < 65; ++i) many.push_back({i / 64.0, i / 64.0});
    EXPECT_FALSE(view.setNormalizedPoints(3, many));
    many.pop_back();
    EXPECT_TRUE(view.setNormalizedPoints(3, many));

    // Through its points, never falling between rising points.
    EXPECT_NEAR(view.valueAt(0, 0.5), 0.8, 1e-9);
    // Curve 0 still has the points of the first case. The start value lies below any the curve can
    // give, so the first comparison passes.
    double last = -1;
    for (int i = 0; i <= 100; ++i) {
        const double v = view.valueAt(0, i / 100.0);
        EXPECT_GE(v, last);
        last = v;
    }
    view.resetCurve(0);
    EXPECT_TRUE(view.isIdentity(0));
}

TEST(ToneCurveView, TheVisibleChannelPicksTheEditedCurve) {
    ZRToneCurveView view;
    // Channel 0 edits curve 3, and channels 1 to 3 edit curves 0 to 2. Luminance has no curve of
    // its own and falls back to 3, as does the unknown channel 5.
    const int expected[] = {3, 0, 1, 2, 3, 3};
    for (int channel = 0; channel < 6; ++channel) {
        view.setVisibleChannel(channel);
        EXPECT_EQ(view.editedCurve(), expected[channel]) << "channel " << channel;
    }
}

namespace {
// The comma counts the call and then answers true; the test shows that the point still moves with
// that answer.
struct DragRecorder : ZRToneCurveViewDelegate {
    int calls = 0;
    bool toneCurveView_mouseDragged(ZRToneCurveView&, const pf::Event&) override { return ++calls, true; }
};
} // namespace

TEST(ToneCurveView, DraggingEditsTheCurveAndTellsTheDelegateAndObservers) {
    auto win = pf::Window::windowWithContentRect(pf::Rect(0, 0, 256, 256), pf::BorderlessWindowMask);
    auto view = std::make_shared<ZRToneCurveView>(pf::Rect(0, 0, 256, 256));
    win->contentView()->addSubview(view);
    DragRecorder recorder;
    view->setDelegate(&recorder);
    view->setVisibleChannel(1); // the red curve
    std::vector<bool> mouseUps;
    auto token = pf::NotificationCenter::defaultCenter().addObserverForName_object_usingBlock(
        kZRToneCurveViewUserDraggedNotification, nullptr, [&](const pf::Notification& n) {
            EXPECT_EQ(n.object(), view.get());
            mouseUps.push_back(n.userInfo().at(kZRToneCurveViewMouseUpKey).boolValue());
        });
    using T = pf::Event::Type;
    // Positions are in window coordinates. The view fills the window from its origin, so they
    // equal view coordinates, and dividing by 256 gives the curve's 0..1 range.
    auto send = [&](T type, double x, double y) {
        auto e = pf::Event::mouseEvent(type, {x, y}, 0, win.get());
        if (type == T::LeftMouseDown) view->mouseDown(e);
        else if (type == T::LeftMouseDragged) view->mouseDragged(e);
        else view->mouseUp(e);
    };
    // The press at (0.5, 0.5) hits no existing point, so one is put between the two ends and gets
    // index 1.
    send(T::LeftMouseDown, 128, 128); // on the identity line: a new point
    ASSERT_EQ(view->draggedPointIndex(), 1);
    send(T::LeftMouseDragged, 128, 192);
    send(T::LeftMouseUp, 128, 192);
    ASSERT_EQ(view->normalizedPoints(0).size(), 3u);
    EXPECT_NEAR(view->normalizedPoints(0)[1].x, 0.5, 0.01);
    EXPECT_NEAR(view->normalizedPoints(0)[1].y, 0.75, 0.01);
    EXPECT_TRUE(view->isIdentity(3)); // other curves untouched
    // One drag event gives one delegate call; the press and the release give none.
    EXPECT_EQ(recorder.calls, 1);
    // The drag posts with the mouse-up flag false and the release with true, so an observer can
    // wait for the final curve.
    EXPECT_EQ(mouseUps, (std::vector<bool>{false, true}));

    // An end point keeps its x; an inner point released off the plate goes.
    send(T::LeftMouseDown, 0, 0);
    ASSERT_EQ(view->draggedPointIndex(), 0);
    send(T::LeftMouseDragged, 60, 40);
    send(T::LeftMouseUp, 60, 40);
    // The end point was dragged to (60, 40), but only y follows, to 40 / 256; x stays 0 so that
    // the curve still starts at the left edge.
    EXPECT_EQ(view->normalizedPoints(0)[0].x, 0.0);
    EXPECT_NEAR(view->normalizedPoints(0)[0].y, 40 / 256.0, 0.01);
    // The inner point was left at (128, 192), so this press picks it up again. Letting go at y
    // 400, far above the 256 high plate, removes it and leaves the two ends.
    send(T::LeftMouseDown, 128, 192);
    send(T::LeftMouseDragged, 128, 400);
    send(T::LeftMouseUp, 128, 400);
    EXPECT_EQ(view->normalizedPoints(0).size(), 2u);
    EXPECT_EQ(view->draggedPointIndex(), -1);
    pf::NotificationCenter::defaultCenter().removeObserver(token);
}

TEST(ToneCurveView, DrawsTheEditedCurveOverTheHistogram) {
    auto win = pf::Window::windowWithContentRect(pf::Rect(0, 0, 200, 200), pf::BorderlessWindowMask);
    auto view = std::make_shared<ZRToneCurveView>(pf::Rect(0, 0, 200, 200));
    win->contentView()->addSubview(view);
    win->orderFront();
    ASSERT_TRUE(view->setNormalizedPoints(3, {{0, 1}, {1, 0}})); // inverted
    QImage img = grabbed(*view);
    // Bottom-left origin: the curve runs from the top left (y 0 in the grab) to the bottom right.
    EXPECT_GT(qGray(img.pixel(100, 100)), 180);
    // The upright diagonal also crosses the centre, so this pixel is what tells the inverted curve
    // apart: at x 0.25 it stands at 0.75, row 50 from the top.
    EXPECT_GT(qGray(img.pixel(50, 50)), 180);
    // At column 30 the curve is near row 30, so row 150 shows the dark plate.
    EXPECT_LT(qGray(img.pixel(30, 150)), 100);
}
