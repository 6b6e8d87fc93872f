// bench_rawfunction: the RAW development function stepping through many DNGs.
// Usage: bench_rawfunction [files=200] [steps=20] [width=6000] [height=4000]
//
// The files are hard links of one DNG with an embedded preview (so 200 paths cost the
// disk one file). For each step the next file is handed to the function as a strip
// click does; the figures are the time to its first picture (the embedded preview)
// and to its developed screen image, against dcraw_emu -h (LibRaw's half-size
// development) on the same file; the custom thumbnails of all files against as many
// runs of dcraw_emu -h; and the longest main-thread stall while stepping.
#include "plugins/rawdevelop/KVRawDevParamStore.h"
#include "plugins/rawdevelop/KVRawDevPluginView.h"
#include "plugins/rawdevelop/KVRawDevelopPlugin.h"

#include "platform/NotificationCenter.h"
#include "platform/RunLoop.h"
#include "platform/ui/Window.h"
#include "sdk/catalogue/TevDatabase.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/imaging/testing/ZRTestDNG.h"

#include "bench/common/BenchProcess.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }


// The zeros are what an empty series reports, so print needs no special case for it.
struct Stats {
    double median = 0, p95 = 0, longest = 0;
};

// Takes its own copy because it sorts. Of 200 values the median is index 100, the upper of the two
// middle ones, and p95 is index 190. Of 20 values p95 is index 19, the same value as the longest.
Stats stats(std::vector<double> v)
{
    if (v.empty())
        return {};
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v[std::min(v.size() - 1, v.size() * 95 / 100)], v.back()};
}

void print(const char* what, const Stats& s)
{
    std::printf("%-46s median %9.1f ms   p95 %9.1f ms   longest %9.1f ms\n", what, s.median, s.p95, s.longest);
}

// Runs the main run loop in short passes until done or the limit; the longest pass
// (a main-thread stall) is kept.
bool spin(const std::function<bool()>& done, double limitSeconds, double* longestPassMs)
{
    // The limit is looked at between passes, so one long pass can overrun it. done is asked first,
    // so a condition met during the last pass still counts as met.
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(limitSeconds));
    while (!done()) {
        if (Clock::now() > end)
            return false;
        const auto t = Clock::now();
        // A pass is asked to last 1 ms, and that millisecond is taken off again: a pass of 41 ms
        // counts as a stall of 40. A pass that returns early gives a value below zero, which the
        // maximum drops as long as the caller starts from 0.
        pf::RunLoop::currentRunLoop().runForTimeInterval(0.001);
        *longestPassMs = std::max(*longestPassMs, ms(Clock::now() - t) - 1.0);
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // Two files at least, so that files - 1 is 1 or more and the clamp below has a valid range.
    // Text that is not a number reads as 0 and becomes 2.
    const int files = argc > 1 ? std::max(2, std::atoi(argv[1])) : 200;
    // The stepping loop runs from 0 to steps inclusive and uses the step as an index into paths,
    // so steps may not pass files - 1: with 5 files there are at most 4 steps, over files 0 to 4.
    const int steps = argc > 2 ? std::clamp(std::atoi(argv[2]), 1, files - 1) : std::min(20, files - 1);
    const int W = argc > 3 ? std::atoi(argv[3]) : 6000, H = argc > 4 ? std::atoi(argv[4]) : 4000;
    pf::RunLoop::ensureApplication();
    char tmpl[] = "/tmp/bench-rawfunction-XXXXXX";
    // All that the run writes goes under this one folder. The data and config homes are pointed
    // into it before the texts, the catalogue and the plugin are set up, so that code looking them
    // up finds these and not the user's own.
    const fs::path dir = ::mkdtemp(tmpl);
    ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    fs::create_directories(dir / "pictures");
    if (!ZRLocalize::localizeObject(std::string(LUMIO_SOURCE_DIR) + "/sdk/core/resources/localizeStrings.tlc").ok() ||
        !TevDatabase::initializeLibrary((dir / "catalogue").string()).ok()) {
        std::fprintf(stderr, "cannot set up the texts or the catalogue\n");
        return 1;
    }

    ZRTestDNG scene;
    scene.width = W;
    scene.height = H;
    scene.withPreview = true;
    scene.scene = [W, H](int x, int y) {
        return std::array<double, 3>{0.05 + 0.7 * x / W, 0.1 + 0.6 * y / H, 0.2 + 0.3 * ((x / 200 + y / 200) % 2)};
    };
    const fs::path first = dir / "pictures" / "raw000.dng";
    scene.write(first.string());
    std::vector<std::string> paths{first.string()};
    for (int i = 1; i < files; ++i) {
        char name[32];
        // The number is padded to three digits but not cut: file 1000 becomes raw1000.dng. Even a
        // ten-digit number needs 18 bytes with the closing zero, so 32 are enough.
        std::snprintf(name, sizeof name, "raw%03d.dng", i);
        std::error_code ec;
        // Where the file system refuses a hard link, a real copy takes its place. The paths stay
        // the same, but each such file then costs its full size on disk.
        fs::create_hard_link(first, dir / "pictures" / name, ec);
        if (ec)
            fs::copy_file(first, dir / "pictures" / name);
        paths.push_back((dir / "pictures" / name).string());
    }

    auto plugin = std::make_shared<KVRawDevelopPlugin>();
    plugin->init();
    const pf::Rect frame(0, 0, 1600, 1000);
    auto window = std::make_shared<pf::Window>(frame, 0);
    auto view = plugin->initPluginWithFrame_andPath_parentObj(frame, std::nullopt, nullptr);
    window->contentView()->addSubview(view);
    window->makeKeyAndOrderFront();
    auto preview = plugin->previewView();
    double stall = 0;
    // The condition is never met, so this runs the loop for the whole 0.3 s and lets the events of
    // the new window pass. The stall measured meanwhile belongs to the start-up and is thrown away
    // by the reset that follows.
    spin([] { return false; }, 0.3, &stall);
    stall = 0;

    std::printf("RAW development function, %d DNGs of %d x %d (%.0f MB each), %d steps\n", files, W, H,
                double(fs::file_size(first)) / 1e6, steps);
    std::vector<double> toFirst, toDeveloped, calls;
    int missingFirst = 0, failed = 0;
    for (int i = 0; i <= steps; ++i) {
        // Read before the hand-over, because a development that counted itself during the call
        // would otherwise look like an old one and the wait would run to its limit.
        const int before = preview->developmentCount();
        const auto t = Clock::now();
        plugin->setObjectPath_sender({paths[std::size_t(i)]}, nullptr);
        const double call = ms(Clock::now() - t);
        // An image already there when the call returns gets the call's own time. Otherwise -1
        // marks the first picture as still to come, and the wait below fills it in.
        double firstAt = preview->hasImage() ? call : -1;
        const bool developed = spin(
            [&] {
                // Looked at once between passes, so the time is accurate to about the length of a
                // pass. The test for a negative value keeps the first sighting from being
                // overwritten by later ones.
                if (firstAt < 0 && preview->hasImage())
                    firstAt = ms(Clock::now() - t);
                // Both parts are needed: a higher count shows that a new development has arrived,
                // and the idle thread that no further one is still under way.
                return preview->developmentCount() > before && !preview->isDevelopmentThreadRunning();
            },
            120, &stall);
        if (i == 0)
            continue; // the first file warms the RAW support up
        calls.push_back(call);
        // A step that ran into the 120 s limit keeps its hand-over time but adds nothing to the
        // other two series, so the limit itself does not distort the medians.
        if (!developed) {
            ++failed;
            continue;
        }
        toDeveloped.push_back(ms(Clock::now() - t));
        if (firstAt >= 0)
            toFirst.push_back(firstAt);
        else
            ++missingFirst;
    }
    print("hand-over to the first picture", stats(toFirst));
    print("hand-over to the developed screen image", stats(toDeveloped));
    print("the hand-over call itself (main thread)", stats(calls));
    // dcraw_emu writes its picture beside the file: each is removed at once.
    auto dcrawHalf = [&](const std::string& p) {
        // A negative result means the program could not be timed. It is passed on as exactly -1,
        // and real times are turned from seconds into milliseconds.
        const double s = bench::runProgram({"dcraw_emu", "-h", p});
        const double t = s < 0 ? -1 : s * 1000;
        std::error_code ec;
        fs::remove(p + ".ppm", ec);
        return t;
    };
    std::vector<double> dcraw;
    // Ten runs at most. The files are links or copies of one DNG, so it makes no difference to the
    // work which of them are used.
    for (int i = 0; i < std::min(steps, 10); ++i)
        dcraw.push_back(dcrawHalf(paths[std::size_t(i)]));
    // One failed run is enough to drop the comparison, since a -1 among the times would spoil the
    // sorted figures. The list is not empty here, because steps is at least 1.
    const bool haveDcraw = std::all_of(dcraw.begin(), dcraw.end(), [](double v) { return v >= 0; });
    if (haveDcraw)
        print("dcraw_emu -h on the same file", stats(dcraw));
    else
        std::printf("dcraw_emu -h: not available (libraw-bin)\n");
    if (missingFirst || failed)
        std::printf("steps without an early first picture: %d, without a development: %d\n", missingFirst, failed);
    std::printf("developed at sub-sampling %d in a %.0f x %.0f preview\n", preview->subSampling(),
                preview->bounds().width(), preview->bounds().height());

    // The custom thumbnails of every file.
    std::set<std::string> made;
    // Registered before the thumbnails are started, so that no early notification is missed. The
    // set counts a path once however often it is announced, which keeps its size comparable with
    // the number of files.
    auto token = pf::NotificationCenter::defaultCenter().addObserverForName_object_usingBlock(
        KVRawDevParamStore::kUpdateThumbImageNotification, nullptr, [&](const pf::Notification& n) {
            auto it = n.userInfo().find(KVRawDevParamStore::kFullPathKey);
            if (it != n.userInfo().end() && it->second.isString())
                made.insert(it->second.stringValue());
        });
    const auto thumbs = Clock::now();
    plugin->paramStore()->runThumbnailImageCreatingThreadForPathArray(paths);
    const bool allMade = spin([&] { return made.size() >= paths.size(); }, 1800, &stall);
    const double thumbsMs = ms(Clock::now() - thumbs);
    pf::NotificationCenter::defaultCenter().removeObserver(token);
    // The divisor is at least 1, so a run in which no thumbnail arrived does not divide by zero.
    std::printf("%-46s %9.1f ms for %zu of %d files (%.1f ms a file)\n", "custom thumbnails of the strip", thumbsMs,
                made.size(), files, thumbsMs / std::max<std::size_t>(1, made.size()));
    if (!allMade)
        std::printf("custom thumbnails: %zu of %d came within the limit\n", made.size(), files);
    if (haveDcraw) {
        // A failed run adds 0 to the sum instead of -1, while the average still divides by the
        // number of files.
        double total = 0;
        for (const auto& p : paths)
            total += std::max(0.0, dcrawHalf(p));
        std::printf("%-46s %9.1f ms for %d files (%.1f ms a file)\n", "dcraw_emu -h on every file", total, files,
                    total / files);
    }
    // The hand-over calls happen outside spin, so its passes do not see them although they hold
    // the main thread too. The larger of both is reported: a longest pass of 12 ms and a longest
    // call of 30 ms give 30.
    std::printf("longest main-thread stall while stepping: %.1f ms\n",
                std::max(stall, calls.empty() ? 0.0 : *std::max_element(calls.begin(), calls.end())));

    // The plugin is told to finish while its view is still in the window. The catalogue is closed
    // before the folder is removed, because its files lie inside that folder.
    plugin->pluginWillFinish();
    view->removeFromSuperview();
    plugin.reset();
    TevDatabase::releaseLibrary();
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
