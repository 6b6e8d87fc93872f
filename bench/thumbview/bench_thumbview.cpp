// The thumbnail grid on a generated folder of camera-size JPEGs, in a window of
// 1280 x 800 at thumbnail size 160:
//   - cold first screen: from setDataSource to every cell of the first screen decoded,
//     with an empty thumbnail cache, against making those pictures alone (the
//     thumbnail maker and the cache write per image, on the same worker count);
//   - warm first screen: the same with the cache filled, against reading those cache
//     files alone at the same size on the same worker count;
//   - the whole folder: until every thumbnail has been handled (cold, then warm);
//   - the longest main-thread stall while scrolling top to bottom a screen per pass;
//   - resident memory with the whole folder loaded.
//
//   (first screen: "decoded" when every cell holds its picture, noted by a watching
//   thread; "drawn and seen" when the main loop, after drawing, finds it so)
// Usage: bench_thumbview [count (default 10000)] [--size WxH (default 4000x3000)]
//                        [--distinct N (default 48)] [--folder DIR (kept)]
//                        [--screenshot out.png] [--skin tsb|tsb2] [--first-screen-only]
// The folder is made in a temporary folder and removed at the end unless --folder is
// given. N distinct pictures are encoded; the other files are hard links to them, so
// the decoding work per file is real while the folder stays small on disk.
#include "bench/common/BenchThreads.h"
#include "bench/common/BenchThumbnailHost.h"
#include "sdk/thumbnails/TevKV3DocumentView.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSourceDirectory.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"
#include "sdk/thumbnails/TevThumbnailCacheService.h"

#include "sdk/imaging/FileSave.h"
#include "sdk/imaging/ZRJPEGLib.h"
#include "sdk/imaging/ZRMakeThumbnail.h"
#include "sdk/ui/ZRSkin.h"

#include "platform/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewPrivate.h"
#include "platform/ui/Window.h"

#include <QImage>
#include <QWidget>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

long residentKiB()
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}

using bench::parallel;
using bench::pump;

// A camera-like picture: smooth gradients with fine noise, so it compresses as photos do.
ZRBitmapRef makePicture(int w, int h, unsigned seed)
{
    auto b = ZRBitmap::create(w, h, 3, 8);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> noise(-6, 6);
    const double fx = 0.5 + (seed % 7) * 0.3, fy = 0.7 + (seed % 5) * 0.25;
    for (int y = 0; y < h; ++y) {
        uint8_t* row = b->row(y);
        for (int x = 0; x < w; ++x) {
            const double u = double(x) / w, v = double(y) / h;
            const int r = int(128 + 100 * std::sin(6.28 * fx * u + seed)) + noise(rng);
            const int g = int(128 + 90 * std::cos(6.28 * fy * v + seed * 0.5)) + noise(rng);
            const int bl = int(128 + 80 * std::sin(6.28 * (u + v))) + noise(rng);
            row[x * 3] = uint8_t(std::clamp(r, 0, 255));
            row[x * 3 + 1] = uint8_t(std::clamp(g, 0, 255));
            row[x * 3 + 2] = uint8_t(std::clamp(bl, 0, 255));
        }
    }
    return b;
}

struct Delegate : TevKV3ThumbnailViewDelegate {
    bool finished = false;
    void thumbnailViewDidFinishLoading(TevKV3ThumbnailView*) override { finished = true; }
};

struct Host : bench::ThumbnailHost {
    Delegate delegate;
    Host(double w, double h) : ThumbnailHost(w, h, true) { view->setDelegate(&delegate); }
    // The indexes of the cells on the first screen.
    std::vector<std::size_t> firstScreen() const
    {
        std::vector<std::size_t> out;
        const pf::Rect vis = view->visibleRectInView();
        for (std::size_t i = 0; i < view->numberOfThumbnails(); ++i) {
            const pf::Rect f = view->thumbFrameWithThumbnailIndex(i);
            if (f.origin.y >= vis.origin.y + vis.size.height)
                break;
            if (f.intersects(vis))
                out.push_back(i);
        }
        return out;
    }
};

// The paths of the first screen's cells when every one of them shows its picture;
// empty otherwise. While a listing runs the view may show the first part of it.
std::vector<std::string> decodedFirstScreen(Host& h)
{
    std::vector<std::string> paths;
    if (h.view->numberOfThumbnails() == 0)
        return paths;
    for (auto i : h.firstScreen()) {
        auto t = h.view->thumbnailAtIndex(i);
        if (!t->isCompleteLoadImage())
            return {};
        paths.push_back(t->fullPath());
    }
    return paths;
}

struct Run {
    double firstScreen = 0, shown = 0, all = 0;
    std::size_t visible = 0;
};

// Watches, on a thread of its own, the thumbnails of the first screen the main thread
// hands it, and notes when every one of them holds its decoded picture (the main
// thread only sees it after its next pass, drawing included).
class DecodeWatcher {
public:
    explicit DecodeWatcher(Clock::time_point t0) : t0_(t0), thread_([this] { run(); }) {}
    ~DecodeWatcher()
    {
        stop_ = true;
        thread_.join();
    }
    void watch(std::vector<TevKV3ThumbnailRef> cells)
    {
        std::lock_guard<std::mutex> g(m_);
        if (cells == cells_)
            return;
        cells_ = std::move(cells);
        doneAt_ = -1;
    }
    // When the cells given last were all decoded; -1 while they are not.
    double decodedAt()
    {
        for (;;) {
            {
                std::lock_guard<std::mutex> g(m_);
                if (doneAt_ >= 0 || cells_.empty())
                    return doneAt_;
                bool all = true;
                for (const auto& t : cells_)
                    all = all && t->isCompleteLoadImage();
                if (!all)
                    return -1;
            }
            std::this_thread::yield(); // decoded: the watcher notes it at once
        }
    }

private:
    void run()
    {
        while (!stop_) {
            {
                std::lock_guard<std::mutex> g(m_);
                if (doneAt_ < 0 && !cells_.empty()) {
                    bool all = true;
                    for (const auto& t : cells_)
                        all = all && t->isCompleteLoadImage();
                    if (all)
                        doneAt_ = since(t0_);
                }
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    Clock::time_point t0_;
    std::mutex m_;
    std::vector<TevKV3ThumbnailRef> cells_;
    double doneAt_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

std::vector<TevKV3ThumbnailRef> firstScreenCells(Host& h)
{
    std::vector<TevKV3ThumbnailRef> out;
    for (auto i : h.firstScreen())
        out.push_back(h.view->thumbnailAtIndex(i));
    return out;
}

Run loadOnce(Host& h, const std::string& folder, bool wholeFolder)
{
    Run r;
    h.delegate.finished = false;
    auto ds = std::make_shared<TevKV3ThumbnailDataSourceDirectory>(folder);
    ds->setWatchDirectory(false);
    const auto t0 = Clock::now();
    DecodeWatcher watcher(t0);
    h.view->setDataSource(ds);
    h.view->reloadData();
    watcher.watch(firstScreenCells(h));
    if (std::getenv("BENCH_TRACE"))
        std::printf("  reload call returned after %.3f s\n", since(t0));
    // The first screen counts from the moment it held every picture, provided it is
    // the first screen of the whole listing (while the listing runs, the view may show
    // its first part). "Shown" is when the main thread, after drawing, saw it so.
    bool laidOut = false;
    const bool trace = std::getenv("BENCH_TRACE") != nullptr;
    std::vector<std::string> seen;
    double seenAt = -1;
    bool cellsShown = false;
    for (;;) {
        pump();
        if (trace && !cellsShown && h.view->numberOfThumbnails() > 0) {
            cellsShown = true;
            std::printf("  %zu cells laid out after %.3f s%s\n", h.view->numberOfThumbnails(), since(t0),
                        h.view->isLoading() ? " (listing still running)" : "");
        }
        watcher.watch(firstScreenCells(h));
        auto now = decodedFirstScreen(h);
        if (now.empty() || now != seen) {
            seen = std::move(now);
            seenAt = seen.empty() ? -1 : since(t0);
            if (trace && !seen.empty())
                std::printf("  a first screen of %zu cells decoded, seen after %.3f s%s\n", seen.size(), seenAt,
                            h.view->isLoading() ? " (listing still running)" : "");
        }
        if (!h.view->isLoading()) {
            if (!laidOut) {
                h.relayout();
                laidOut = true;
                if (trace)
                    std::printf("  listed after %.3f s\n", since(t0));
                continue;
            }
            if (!seen.empty())
                break;
        }
    }
    r.shown = seenAt;
    r.firstScreen = watcher.decodedAt();
    if (r.firstScreen < 0 || r.firstScreen > r.shown)
        r.firstScreen = r.shown;
    r.visible = h.firstScreen().size();
    while (wholeFolder && !h.delegate.finished)
        pump();
    r.all = since(t0);
    return r;
}

void printFirstScreen(const Run& cold, const Run& warm, int workers, double baseCold, double baseWarm)
{
    std::printf("  cold: %.3f s decoded (drawn and seen %.3f s)   baseline (make + store alone, %d workers): %.3f s   "
                "ratio %.2f (target 1.2)\n",
                cold.firstScreen, cold.shown, workers, baseCold, cold.firstScreen / std::max(1e-9, baseCold));
    std::printf("  warm: %.3f s decoded (drawn and seen %.3f s)   baseline (read cache files alone, %d workers): %.3f s   "
                "ratio %.2f (target 1.5)\n",
                warm.firstScreen, warm.shown, workers, baseWarm, warm.firstScreen / std::max(1e-9, baseWarm));
}

} // namespace

int main(int argc, char** argv)
{
    std::size_t count = 10000;
    int width = 4000, height = 3000, distinct = 48;
    std::string keepFolder, screenshot, skinName = "tsb";
    bool firstScreenOnly = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--size" && i + 1 < argc)
            std::sscanf(argv[++i], "%dx%d", &width, &height);
        else if (a == "--distinct" && i + 1 < argc)
            distinct = std::max(1, std::atoi(argv[++i]));
        else if (a == "--folder" && i + 1 < argc)
            keepFolder = argv[++i];
        else if (a == "--screenshot" && i + 1 < argc)
            screenshot = argv[++i];
        else if (a == "--skin" && i + 1 < argc)
            skinName = argv[++i];
        else if (a == "--first-screen-only")
            firstScreenOnly = true;
        else if (!a.empty() && std::isdigit(static_cast<unsigned char>(a[0])))
            count = std::max<std::size_t>(1, std::strtoul(a.c_str(), nullptr, 10));
    }
    if (!std::getenv("QT_QPA_PLATFORM") && screenshot.empty())
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    pf::Application::sharedApplication();
    auto skin = std::make_shared<ZRSkin>();
    if (auto loaded = skin->loadDesign(skinName); !loaded) {
        std::fprintf(stderr, "skin %s: %s\n", skinName.c_str(), loaded.errorMessage().c_str());
        return 1;
    }

    std::string tmpl = (fs::temp_directory_path() / "bench-thumbview-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string work = tmpl;
    const std::string folder = keepFolder.empty() ? work + "/photos" : keepFolder;
    const std::string cache = work + "/cache";
    fs::create_directories(folder);
    const int workers = TevKV3ThumbnailView::loaderThreadCount();

    // The folder.
    std::size_t present = 0;
    for (auto& e : fs::directory_iterator(folder))
        if (e.path().extension() == ".jpg")
            ++present;
    if (present < count) {
        const auto g0 = Clock::now();
        const int d = int(std::min<std::size_t>(distinct, count));
        parallel(std::size_t(d), int(std::max(1u, std::thread::hardware_concurrency() / 2)), [&](std::size_t i) {
            char name[64];
            std::snprintf(name, sizeof name, "/IMG_%05zu.jpg", i);
            if (fs::exists(folder + name))
                return;
            FileSave saver;
            saver.saveAsJPEG_atPath_quality_atomically(makePicture(width, height, unsigned(i + 1)), folder + name,
                                                      0.85f, false);
        });
        for (std::size_t i = std::size_t(d); i < count; ++i) {
            char name[64], src[64];
            std::snprintf(name, sizeof name, "/IMG_%05zu.jpg", i);
            std::snprintf(src, sizeof src, "/IMG_%05zu.jpg", i % std::size_t(d));
            if (!fs::exists(folder + name))
                fs::create_hard_link(folder + src, folder + name);
        }
        std::printf("generated %zu JPEGs of %dx%d (%d distinct) in %.1f s\n", count, width, height, d, since(g0));
    }
    std::printf("workers: %d, view 1280x800, thumbnail size 160\n", workers);

    TevThumbnailCacheService::setSharedService(std::make_shared<TevDefaultThumbnailCacheService>(cache));
    if (std::getenv("BENCH_TRACE")) {
        for (int round = 0; round < 2; ++round) {
            auto probe = std::make_shared<TevKV3ThumbnailDataSourceDirectory>(folder);
            probe->setWatchDirectory(false);
            auto l0 = Clock::now();
            auto items = probe->loadThumbnails();
            const double listing = since(l0);
            l0 = Clock::now();
            probe->setPreparedThumbnails(std::move(items));
            std::printf("  listing alone %.3f s, arranging %.3f s\n", listing, since(l0));
        }
    }
    Host host(1280, 800);

    // The first pictures a process makes cost more (its memory is new): both the view
    // and the baselines below run after the same warm-up on other files.
    {
        std::vector<std::string> warmFiles;
        for (std::size_t i = 0; i < std::size_t(2 * workers); ++i) {
            char name[64];
            std::snprintf(name, sizeof name, "/IMG_%05zu.jpg", count - 1 - (i % count));
            warmFiles.push_back(folder + name);
        }
        TevDefaultThumbnailCacheService warmService(work + "/warmcache");
        parallel(warmFiles.size(), workers, [&](std::size_t i) {
            warmService.makeAndStoreThumbnailForPath(warmFiles[i], 160);
            warmService.cachedThumbnailForPath(warmFiles[i], 160);
        });
    }

    // Cold.
    const long rssBefore = residentKiB();
    Run cold = loadOnce(host, folder, !firstScreenOnly);
    // Baseline: making the first screen's pictures alone on the same worker count.
    std::vector<std::string> firstFiles;
    for (auto i : host.firstScreen())
        firstFiles.push_back(host.view->thumbnailAtIndex(i)->fullPath());
    if (firstScreenOnly)
        host.view->stopBackgroundProcessing();
    const std::string baseCache = work + "/basecache";
    auto cleanUp = [&] {
        std::error_code ec;
        for (const auto& made : {cache, baseCache, work + "/warmcache"})
            fs::remove_all(made, ec);
        if (keepFolder.empty())
            fs::remove_all(work, ec);
    };
    TevDefaultThumbnailCacheService baseService(baseCache);
    const auto b0 = Clock::now();
    parallel(firstFiles.size(), workers, [&](std::size_t i) { baseService.makeAndStoreThumbnailForPath(firstFiles[i], 160); });
    const double baseCold = since(b0);
    const auto b1 = Clock::now();
    parallel(firstFiles.size(), workers, [&](std::size_t i) { baseService.cachedThumbnailForPath(firstFiles[i], 160); });
    const double baseWarm = since(b1);

    // Warm: a new data source over the filled cache.
    host.view->setDataSource(nullptr);
    Run warm = loadOnce(host, folder, !firstScreenOnly);
    const long rssLoaded = residentKiB();
    if (firstScreenOnly) {
        host.view->stopBackgroundProcessing();
        std::printf("\nfirst screen (%zu cells)\n", cold.visible);
        printFirstScreen(cold, warm, workers, baseCold, baseWarm);
        cleanUp();
        return 0;
    }

    // Scrolling top to bottom, one screen per pass, measuring each pass of the main loop.
    const double total = host.view->frame().size.height;
    const double screen = host.scroll->documentVisibleRect().size.height;
    double worst = 0;
    std::vector<double> passTimes;
    std::size_t passes = 0;
    const auto s0 = Clock::now();
    for (double y = 0; y < total; y += screen) {
        const auto p0 = Clock::now();
        host.scroll->scrollToPoint(pf::Point{0, y});
        pf::Application::processEvents();
        pf::RunLoop::currentRunLoop().runForTimeInterval(0);
        worst = std::max(worst, since(p0));
        passTimes.push_back(since(p0));
        ++passes;
    }
    const double scrollTime = since(s0);
    const long rssScrolled = residentKiB();
    // Let the last screen fill in, then idle.
    while (host.view->isThumbThreadRunning())
        pump();

    std::printf("\nfirst screen (%zu cells)\n", cold.visible);
    printFirstScreen(cold, warm, workers, baseCold, baseWarm);
    std::printf("whole folder (%zu thumbnails)\n", host.view->numberOfThumbnails());
    std::printf("  cold: %.2f s (%.2f ms per file)   warm: %.2f s\n", cold.all, 1000 * cold.all / double(count), warm.all);
    std::sort(passTimes.begin(), passTimes.end());
    const auto pct = [&](double q) { return passTimes.empty() ? 0.0 : passTimes[std::size_t(q * double(passTimes.size() - 1))]; };
    std::printf("scrolling %zu screens top to bottom in %.2f s: longest main-thread pass %.1f ms (target 50), "
                "median %.1f ms, 99th percentile %.1f ms\n",
                passes, scrollTime, 1000 * worst, 1000 * pct(0.5), 1000 * pct(0.99));
    std::printf("resident memory: %.0f MB before loading, %.0f MB with the folder loaded, %.0f MB after scrolling "
                "(target 400); decoded pictures kept: %zu\n",
                rssBefore / 1024.0, rssLoaded / 1024.0, rssScrolled / 1024.0, host.view->decodedImageCount());

    if (!screenshot.empty()) {
        host.scroll->scrollToPoint(pf::Point{0, 0});
        host.view->thumbnailAtIndex(1)->setSelected(true);
        host.view->thumbnailAtIndex(2)->setSelected(true);
        // The cell buttons and icons as the browse window shows them.
        host.view->setDisplayAttribute(kTevThumbDisplayBrowse);
        host.view->setNeedDisplayColorMarkRotateButton(true);
        host.view->thumbnailAtIndex(0)->setFavorite(true);
        host.view->thumbnailAtIndex(0)->setSelectionBoxFlags(1);
        host.view->thumbnailAtIndex(1)->setSNSUploadFlag(1);
        host.view->thumbnailAtIndex(1)->setSelectionBoxFlags(3);
        host.view->thumbnailAtIndex(2)->setLinkSoundPath("/sound.wav");
        host.view->thumbnailAtIndex(3)->setColorMark(2);
        host.view->reloadDataWithPrepareDataSource(false);
        host.relayout();
        host.view->setNeedsDisplay();
        const auto w0 = Clock::now();
        while (since(w0) < 2.0)
            pump();
        QImage img = pf::ui::widgetOf(host.window->contentView().get())->grab().toImage();
        img.save(QString::fromStdString(screenshot));
        std::printf("screenshot: %s\n", screenshot.c_str());
    }
    host.view->stopBackgroundProcessing();
    cleanUp();
    return 0;
}
