// bench_emailexport: the e-mail function's export of camera-size JPEGs.
// Prints, for N pictures (default 50 of 6000 x 4000): unchanged copies against one `cp` of
// the same files; copies fitted into 1280 pixels (resize tag 2) against one
// `vipsthumbnail --size 1280 -o %s.jpg[Q=99]`; and, with the function open in the browse
// window on those files, the longest main-thread stall while it writes the list's previews
// of tag 2 and measures them. Usage: bench_emailexport [count [width height]]
#include "plugins/email/ZREmailPlugin.h"

#include "app/browse/ZRBrowsWindowController.h"
#include "platform/Bundle.h"
#include "platform/RunLoop.h"
#include "platform/Task.h"
#include "platform/Timer.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Menu.h"
#include "platform/ui/PopUpButton.h"
#include "sdk/browsefunction/ZRBrowseFunctionPlugin.h"
#include "sdk/catalogue/TevDatabase.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/imaging/FileSave.h"
#include "sdk/imaging/ZRBitmap.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// A picture with smooth areas, edges and some grain, so that it compresses like a photograph.
bool writePicture(const std::string& path, int w, int h, unsigned seed)
{
    auto bmp = ZRBitmap::create(w, h, 3, 8);
    if (!bmp)
        return false;
    for (int y = 0; y < h; ++y) {
        std::uint8_t* row = bmp->row(y);
        for (int x = 0; x < w; ++x) {
            // One step of a linear congruential generator; unsigned arithmetic wraps by
            // definition, so the same seed gives the same picture in every run.
            seed = seed * 1664525u + 1013904223u;
            // The top four bits are used, as the low bits of such a generator repeat after short
            // cycles. They give 0 to 15, so the grain runs from -8 to 7.
            const int grain = int(seed >> 28) - 8;
            // The clamp comes before the narrowing: at x = 0 with grain -8 the sum is -8, which a
            // bare cast would turn into 248 and so into a bright speck.
            row[3 * x] = std::uint8_t(std::clamp((x * 255) / w + grain, 0, 255));
            row[3 * x + 1] = std::uint8_t(std::clamp((y * 255) / h + grain, 0, 255));
            // Tiles of 97 x 61 pixels alternate between 200 and 60 by the parity of column plus
            // row: x = 100, y = 0 gives 1 + 0, odd, hence 200. Their borders are the picture's
            // hard edges.
            row[3 * x + 2] = std::uint8_t(std::clamp(((x / 97 + y / 61) % 2 ? 200 : 60) + grain, 0, 255));
        }
    }
    FileSave save;
    return save.saveAsJPEG_atPath_quality_atomically(bmp, path, 0.92f, false) == 0;
}

// A folder that does not exist yet is fine, since remove_all then does nothing. Whatever lies
// under dir is deleted, so it must hold only output.
void freshFolder(const std::string& dir)
{
    fs::remove_all(dir);
    fs::create_directories(dir);
}

// The median of three runs of `run`, each into a fresh folder.
double median3(const std::string& dir, const std::function<bool()>& run)
{
    std::vector<double> t;
    for (int i = 0; i < 3; ++i) {
        // Emptied before the clock starts, so that neither the deletion nor overwriting the
        // previous run's files enters the figure.
        freshFolder(dir);
        const auto start = Clock::now();
        if (!run()) {
            std::fprintf(stderr, "bench_emailexport: a run failed\n");
            std::exit(1);
        }
        t.push_back(seconds(Clock::now() - start));
    }
    std::sort(t.begin(), t.end());
    return t[1];
}

// Calls exportEntry for one file after the other and stops at the first failure, which median3
// then turns into an exit. Each file gets a default entry, so only the resize tag sets the runs
// apart.
bool exportAll(const std::vector<std::string>& files, int resizeTag, const std::string& dir)
{
    ZREmailExportOptions options;
    options.resizeTag = resizeTag;
    for (const auto& f : files)
        if (!ZREmailPlugin::exportEntry(f, f, ZREmailEntry{}, options, dir))
            return false;
    return true;
}

bool runTool(const std::string& tool, std::vector<std::string> arguments)
{
    auto r = pf::Task::run(tool, arguments);
    if (!r || r->status != 0) {
        std::fprintf(stderr, "bench_emailexport: %s failed: %s\n", tool.c_str(),
                     r ? r->standardError.c_str() : r.errorMessage().c_str());
        return false;
    }
    return true;
}

// Serves the run loop and the window events on the calling thread until done() holds or `limit`
// seconds have passed. done() is tested before the deadline, so it runs at least once and a
// condition met during the last pass still counts.
bool spinUntil(const std::function<bool()>& done, double limit)
{
    const auto end = Clock::now() + std::chrono::duration<double>(limit);
    while (!done()) {
        if (Clock::now() > end)
            return false;
        pf::RunLoop::currentRunLoop().runForTimeInterval(0.01);
        pf::Application::processEvents();
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const int count = argc > 1 ? std::atoi(argv[1]) : 50;
    const int W = argc > 3 ? std::atoi(argv[2]) : 6000, H = argc > 3 ? std::atoi(argv[3]) : 4000;
    char pattern[] = "/tmp/bench-emailexport-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const std::string root = pattern;
    const std::string pictures = root + "/pictures";
    fs::create_directories(pictures);
    ::setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    ::setenv("XDG_DESKTOP_DIR", (root + "/Desktop").c_str(), 1);

    std::vector<std::string> files;
    std::uintmax_t bytes = 0;
    for (int i = 0; i < count; ++i) {
        files.push_back(pictures + "/IMG_" + std::to_string(1000 + i) + ".jpg");
        if (!writePicture(files.back(), W, H, unsigned(i + 1)))
            return 1;
        bytes += fs::file_size(files.back());
    }
    std::printf("bench_emailexport (%d JPEGs of %d x %d, %.1f MB; medians of three runs)\n", count, W, H, bytes / 1e6);

    const std::string out = root + "/out";
    // BENCH_EMAIL_PREVIEWS_ONLY=1: only the previews' run (for profiling the main thread).
    const bool previewsOnly = std::getenv("BENCH_EMAIL_PREVIEWS_ONLY") != nullptr;
    if (!previewsOnly) {
        std::vector<std::string> cpArgs = files;
        // cp takes several sources only with an existing folder as the last argument; median3
        // makes that folder before each run.
        cpArgs.push_back(out);
        const double cp = median3(out, [&] { return runTool("/bin/cp", cpArgs); });
        const double copies = median3(out, [&] { return exportAll(files, 0, out); });
        std::printf("  unchanged copies:                %7.3f s   cp %7.3f s   %.2fx (target 1.2x: %s)\n", copies, cp,
                    copies / cp, copies <= 1.2 * cp ? "met" : "missed");

        // vipsthumbnail puts the input's base name in place of %s, so one process writes all the
        // thumbnails into the out folder.
        std::vector<std::string> vipsArgs = {"--size", "1280", "-o", out + "/%s.jpg[Q=99]"};
        vipsArgs.insert(vipsArgs.end(), files.begin(), files.end());
        const double vips = median3(out, [&] { return runTool("/usr/bin/vipsthumbnail", vipsArgs); });
        const double fitted = median3(out, [&] { return exportAll(files, 2, out); });
        std::printf("  fitted into 1280 (resize tag 2): %7.3f s   vipsthumbnail %7.3f s   %.2fx (target 2x: %s)\n", fitted,
                    vips, fitted / vips, fitted <= 2 * vips ? "met" : "missed");
    }

    // The function open on the files in the browse window, writing the previews of tag 2.
    pf::Application::sharedApplication();
    if (!ZRLocalize::localizeObject(std::string(LUMIO_SOURCE_DIR) + "/sdk/core/resources/localizeStrings.tlc").ok())
        return 1;
    if (!TevDatabase::initializeLibrary(root + "/catalogue").ok())
        return 1;
    {
        // This block ends before releaseLibrary below, so the references held here are let go
        // while the catalogue is still open. The defaults come first because the window gets their
        // address, and locals are destroyed in reverse order.
        pf::UserDefaults defaults("bench", root + "/settings.plist");
        defaults.setObject_forKey(pf::Value(pictures), "zrBWOpenDirPathKey");
        auto bundle = pf::Bundle::bundleWithPath(std::string(LUMIO_PLUGINS_DIR) + "/ZREmailPlugin.plugin");
        if (!bundle || !bundle->principalClass())
            return 1;
        auto window = ZRBrowsWindowController::controllerWithWindowNibName("ZRBrowsWindow", &defaults);
        window->initWindowWithFrame(pf::Rect(0, 0, 1200, 800));
        window->setupBrowseWindow();
        window->setPluginBundleProvider([bundle](std::int32_t t) { return t == 10 ? bundle : nullptr; });
        window->setBrowseFunctionClass(ZRBrowseFunctionPluginClass());
        window->showWindow(nullptr);
        window->startBrowseFunction();
        auto first = window->firstThumbnailView();
        // Loading goes on while the run loop turns, so the selection must wait until the list is
        // complete: the indexes built next run from 0 to count - 1.
        if (!first || !spinUntil([&] { return !first->isLoading() && first->numberOfThumbnails() == std::size_t(count); }, 120))
            return 1;
        std::vector<std::size_t> all(static_cast<std::size_t>(count));
        for (std::size_t i = 0; i < all.size(); ++i)
            all[i] = i;
        first->selectThumbnailsAtIndexes_expandSelection_postNotification(all, false, true);
        window->doPluginToolButton_tag(nullptr, 840);
        if (!spinUntil([&] { return window->getCurrentPluginType() == 10; }, 60))
            return 1;
        auto* plugin = dynamic_cast<ZREmailPlugin*>(window->currentPlugin().get());
        // Waiting for the previews here finishes those made on opening, so that the timed part
        // below covers the change to tag 2 alone.
        if (!plugin || !spinUntil([&] { return plugin->workingThumbnailView()->numberOfThumbnails() == std::size_t(count); }, 120) ||
            !plugin->waitForPreviews(600)) {
            std::fprintf(stderr, "bench_emailexport: the function did not list the pictures\n");
            return 1;
        }

        auto& popup = *plugin->resizePopup();
        for (long i = 0; i < popup.numberOfItems(); ++i)
            if (popup.itemAtIndex(i)->tag() == 2)
                popup.selectItemAtIndex(i);
        std::vector<double> gaps;
        auto last = Clock::now();
        // A 5 ms timer shows when the main thread is busy: a tick cannot fire during a block, so a
        // block of 40 ms shows as a gap of at least 40 ms. The usual interval is part of each gap.
        auto tick = pf::Timer::scheduledTimerWithTimeInterval_target_repeats(
            0.005, nullptr, [&](pf::Timer&) {
                const auto now = Clock::now();
                gaps.push_back(seconds(now - last) * 1000.0);
                last = now;
            },
            true);
        const auto start = Clock::now();
        // Set again so that the first gap starts with the change itself and not with the timer's
        // setup.
        last = start;
        plugin->changeResizeOption(nullptr);
        const bool done = plugin->waitForPreviews(600);
        const double took = seconds(Clock::now() - start);
        // The callback holds gaps and last by reference, so the timer has to stop before they go
        // out of scope.
        tick->invalidate();
        const double longest = gaps.empty() ? 0 : *std::max_element(gaps.begin(), gaps.end());
        std::printf("  previews of %d at tag 2:          %7.3f s   longest main-thread stall %.1f ms (target 50 ms: %s)%s\n",
                    count, took, longest, longest < 50 ? "met" : "missed", done ? "" : "  [not finished]");
    }
    TevDatabase::releaseLibrary();
    fs::remove_all(root);
    return 0;
}
