// bench_lightbox: the light box's linked zoom and scroll on four large JPEGs.
// Prints, for 50 steps each, the median and 95th percentile of the main-thread time
// of one step until the window has drawn every pane: four linked panes, one pane
// alone, and painting four pane-size pictures (the floor); the developments and
// decodes during scrolling; the longest step.
#include "plugins/lightbox/ZRLightBoxContainerView.h"
#include "plugins/lightbox/ZRLightBoxDividedView.h"
#include "plugins/lightbox/ZRLightBoxPlugin.h"
#include "bench/lightbox/LightBoxBenchSupport.h"

#include "platform/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/ViewPrivate.h"
#include "platform/ui/Window.h"
#include "sdk/imaging/FileSave.h"
#include "sdk/imaging/ZRBitmap.h"

#include <QImage>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace {

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// All three values are in milliseconds.
struct Figures {
    double median = 0, p95 = 0, longest = 0;
};

// Times each step together with the draw that follows it, then sorts the samples. With 50 of them
// the median is the sample at index 25, the 95th percentile the one at index 47 and the longest
// the one at index 49. At least one step is needed, as an empty list has no element to pick.
Figures measure(int steps, const std::function<void(int)>& step, const std::function<void()>& draw)
{
    std::vector<double> t;
    for (int i = 0; i < steps; ++i) {
        const auto start = Clock::now();
        step(i);
        draw();
        t.push_back(ms(Clock::now() - start));
    }
    std::sort(t.begin(), t.end());
    return {t[t.size() / 2], t[std::min(t.size() - 1, t.size() * 95 / 100)], t.back()};
}

void print(const char* what, const Figures& f)
{
    std::printf("%-34s median %8.2f ms   p95 %8.2f ms   longest %8.2f ms\n", what, f.median, f.p95, f.longest);
}

} // namespace

int main(int argc, char** argv)
{
    const int W = argc > 1 ? std::atoi(argv[1]) : 6000, H = argc > 2 ? std::atoi(argv[2]) : 4000;
    lightboxbench::LightBox lb("bench-lightbox", W, H);
    auto* plugin = lb.plugin.get();
    auto& window = lb.window;
    const pf::Rect frame = lb.frame;
    auto* box = plugin->container();
    auto panes = box->dividedViews();
    panes[0]->setViewModeToActualSize(nullptr);
    QWidget* content = pf::ui::widgetOf(window->contentView().get());
    // Handles the pending events first, so that changes queued by a step take effect, then renders
    // the content widget with its children into a pixmap. The grab is done on this thread before
    // it returns, which puts the painting inside the measured time.
    auto draw = [&] {
        pf::Application::processEvents();
        (void)content->grab();
    };
    // One untimed draw takes the first layout and painting out of the first zoom step, and comes
    // before the development counts are read.
    draw();
    auto& lead = *panes[0]->imageView();
    // Each pane's count is subtracted here and added again after the linked runs, leaving only the
    // increase. Four panes that stand at 1 before and after give -4 + 4 = 0.
    int developed = 0;
    for (auto* p : panes)
        developed -= p->imageView()->developmentCount();

    std::printf("light box, 2 x 2, %d x %d JPEGs, linked, actual size\n", W, H);
    // Even steps go up one index and odd steps come back down, so the 50 steps add up to zero and
    // the scroll runs start without a drift in zoom.
    const Figures zoom = measure(50, [&](int i) { lead.setMagnificationByIncrementingIndex(i % 2 ? -1 : 1); }, draw);
    print("zoom step, four linked panes", zoom);
    // Moves by (40, 30) and back in turn, so the picture stays near its place and does not run
    // into an edge over the 50 steps.
    const Figures scroll = measure(50, [&](int i) { lead.scrollBy(pf::Point(i % 2 ? -40 : 40, i % 2 ? -30 : 30)); }, draw);
    print("scroll step, four linked panes", scroll);
    for (auto* p : panes)
        developed += p->imageView()->developmentCount();

    // From here the lead pane moves without the others, while the draw still grabs the whole
    // window. The development count is already closed, so these two runs do not enter it.
    box->setSynchronizeOperation(false);
    const Figures zoomOne = measure(50, [&](int i) { lead.setMagnificationByIncrementingIndex(i % 2 ? -1 : 1); }, draw);
    print("zoom step, one pane alone", zoomOne);
    const Figures scrollOne = measure(50, [&](int i) { lead.scrollBy(pf::Point(i % 2 ? -40 : 40, i % 2 ? -30 : 30)); }, draw);
    print("scroll step, one pane alone", scrollOne);

    // The floor: four pane-size pictures painted.
    const pf::Size pane = panes[0]->imageView()->frame().size;
    // The picture and the target share one pixel format, so the floor is plain copying with no
    // conversion or blending.
    QImage picture(int(pane.width), int(pane.height), QImage::Format_RGB32);
    picture.fill(Qt::gray);
    QImage target(int(frame.width()), int(frame.height()), QImage::Format_RGB32);
    const Figures floor = measure(
        50,
        [&](int) {
            // The painter is created and destroyed within the step, so its setup and finish are
            // timed too. That is also why the draw passed to this run is empty.
            QPainter painter(&target);
            // The remainder gives the column and the quotient the row: picture 3 lands at column
            // 1, row 1.
            for (int i = 0; i < 4; ++i)
                painter.drawImage(QPoint(int((i % 2) * pane.width), int((i / 2) * pane.height)), picture);
        },
        [] {});
    print("painting four pane-size pictures", floor);
    // The tiny lower bound keeps the division defined if a median is zero.
    std::printf("four panes against one: zoom %.2fx, scroll %.2fx\n", zoom.median / std::max(1e-6, zoomOne.median),
                scroll.median / std::max(1e-6, scrollOne.median));
    std::printf("developments and decodes while zooming and scrolling: %d\n", developed);
    // The floor is left out, since it paints to an image of its own and is no step of the light
    // box.
    std::printf("longest main-thread step: %.2f ms\n",
                std::max({zoom.longest, scroll.longest, zoomOne.longest, scrollOne.longest}));
    return 0;
}
