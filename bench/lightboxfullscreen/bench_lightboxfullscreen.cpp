// bench_lightboxfullscreen: the light box's full-screen command on four large panes in
// the 2 x 2 layout, panes 2 and 4 turned a quarter. Prints, over ten starts, the median
// and longest time from the command to the first drawn full-screen frame, the same for
// the two turns alone (TevIP2_RightAngledRotate on the panes' pictures), their ratio,
// and the picture bytes a start copies against those of the two turned pictures.
#include "plugins/lightbox/ZRLightBoxContainerView.h"
#include "plugins/lightbox/ZRLightBoxDividedView.h"
#include "plugins/lightbox/ZRLightBoxFullScreenWindow.h"
#include "plugins/lightbox/ZRLightBoxImageView.h"
#include "plugins/lightbox/ZRLightBoxPlugin.h"
#include "bench/lightbox/LightBoxBenchSupport.h"

#include "platform/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/ViewPrivate.h"
#include "platform/ui/Window.h"
#include "sdk/imaging/FileSave.h"
#include "sdk/imaging/ITevImage.h"
#include "sdk/imaging/TevImageProc.h"
#include "sdk/imaging/ZRBitmap.h"

#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace {

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The first factor is turned into a double, so the product cannot overflow an int. Row padding is
// not counted: 6000 x 4000 with 3 samples of 1 byte gives 72,000,000.
double pictureBytes(const ZRBitmap& b) { return double(b.width()) * b.height() * b.samplesPerPixel() * b.bytesPerSample(); }

// Both values are in milliseconds.
struct Figures {
    double median = 0, longest = 0;
};

// Takes the samples by value, so sorting leaves the caller's order alone. The list must not be
// empty. With ten samples the median is the one at index 5, the upper of the two in the middle.
Figures figures(std::vector<double> t)
{
    std::sort(t.begin(), t.end());
    return {t[t.size() / 2], t.back()};
}

} // namespace

int main(int argc, char** argv)
{
    const int W = argc > 1 ? std::atoi(argv[1]) : 6000, H = argc > 2 ? std::atoi(argv[2]) : 4000;
    const int runs = 10;
    lightboxbench::LightBox lb("bench-lightboxfullscreen", W, H);
    auto* plugin = lb.plugin.get();
    auto* box = plugin->container();
    auto panes = box->dividedViews();
    const auto start = Clock::now();
    // The run loop is kept going because a pane may not have its picture yet right after the paths
    // are set. The wait ends once all panes have one, or after 120 seconds.
    while (std::any_of(panes.begin(), panes.end(), [](ZRLightBoxDividedView* p) { return !p->imageView()->tevImage(); })
           && Clock::now() - start < std::chrono::seconds(120))
        pf::RunLoop::currentRunLoop().runForTimeInterval(0.05);
    // Indices 1 and 3 are panes 2 and 4. The turn is set before the first start, so the starts all
    // meet the same angles.
    for (int k : {1, 3})
        panes[std::size_t(k)]->imageView()->setAngle(90);
    const ZRBitmap& sample = *panes[0]->imageView()->tevImage();
    std::printf("light box full screen, 2 x 2, %d x %d JPEGs (pane pictures %d x %d), panes 2 and 4 turned 90 degrees\n",
                W, H, sample.width(), sample.height());

    pf::MenuItem command("Full Screen", "doPluginMenuSelect:");
    command.setTag(753);
    std::vector<double> starts;
    double copied = 0;
    for (int r = 0; r < runs; ++r) {
        // The span covers the command, the events it queues and a grab of the full-screen content,
        // so it ends only when a frame has really been drawn.
        const auto t0 = Clock::now();
        plugin->doPluginMenuSelect(&command);
        auto* fs = plugin->fullScreenWindow();
        pf::Application::processEvents();
        (void)pf::ui::contentWidgetOf(fs)->grab();
        starts.push_back(ms(Clock::now() - t0));
        // Counted on the first start only, after its time has been stored, so the comparison does
        // not add to the figures.
        if (r == 0)
            for (std::size_t k = 0; k < 4; ++k) {
                auto shown = fs->cells()[k]->tevImage();
                // Compares pointers, not pixels: a cell that shows the very bitmap of its pane
                // costs no copy. Two cells with 3000 x 2000 bitmaps of their own, at 3 bytes a
                // pixel, would count 36,000,000 bytes.
                if (shown && shown != panes[k]->imageView()->tevImage())
                    copied += pictureBytes(*shown);
            }
        // Puts the window away and handles the events this causes, outside the timed span, so that
        // the next start does not begin with the window still up.
        fs->orderOut();
        pf::Application::processEvents();
    }

    // The two turns alone, on the same pictures.
    std::vector<double> turns;
    double turnedBytes = 0;
    for (int r = 0; r < runs; ++r) {
        // The images are attached anew in each run and before the clock starts, so the time holds
        // the turning alone and no run is given an image that an earlier one has turned.
        std::vector<ITevImage*> images;
        for (int k : {1, 3}) {
            ITevImage* image = nullptr;
            TevIP2_AttachNSBitmapImageRep(panes[std::size_t(k)]->imageView()->tevImage(), &image);
            images.push_back(image);
        }
        const auto t0 = Clock::now();
        for (auto* image : images)
            TevIP2_RightAngledRotate(nullptr, image, 90, 0);
        turns.push_back(ms(Clock::now() - t0));
        // The size is taken from the unturned pane pictures. A quarter turn swaps width and
        // height, which leaves the number of bytes the same.
        if (r == 0)
            for (int k : {1, 3})
                turnedBytes += pictureBytes(*panes[std::size_t(k)]->imageView()->tevImage());
        // Gives back the reference obtained by the attach above, once per image and outside the
        // timed span. An image that was not attached stays null and is skipped.
        for (auto* image : images)
            if (image)
                image->Release();
    }

    const Figures full = figures(starts), alone = figures(turns);
    std::printf("%-42s median %8.2f ms   longest %8.2f ms\n", "command to first full-screen frame", full.median,
                full.longest);
    std::printf("%-42s median %8.2f ms   longest %8.2f ms\n", "the two turns alone", alone.median, alone.longest);
    // Compares medians, so one slow start or turn hardly moves the ratio. The lower bound avoids
    // dividing by zero.
    std::printf("full screen against the turns alone: %.2fx\n", full.median / std::max(1e-6, alone.median));
    std::printf("picture bytes copied by a start: %.0f (the two turned pictures: %.0f)\n", copied, turnedBytes);
    return 0;
}
