// The photos view of a catalogue of many files (every file of the catalogue in shooting
// order, jumping to the first file of the newest day as the page does) to its first
// screen, against the same files shown by a folder view (its first screen at the top).
// "First screen": every cell on screen holds its decoded picture. Both runs start with
// an empty thumbnail cache of their own, in a window of 1280 x 800 at size 160.
// Usage: bench_photosview [count (default 100000)] [--distinct N (default 48)]
//                         [--size WxH (default 1600x1200)]
// N distinct pictures are encoded; the other files are hard links to them, so each file
// is decoded for real while the folder stays small on disk. Prints its figures; it is
// not a test.
#include "app/navigation/TevBrowseExtensionPhotos.h"
#include "bench/common/BenchThumbnailHost.h"
#include "sdk/catalogue/ITevDB4FileDBMgr.h"
#include "sdk/catalogue/TevDatabase.h"
#include "sdk/catalogue/TevKV3Date.h"
#include "sdk/imaging/FileSave.h"
#include "sdk/imaging/ZRBitmap.h"
#include "sdk/thumbnails/TevKV3DocumentView.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSourceDBFileRecord.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSourceDirectory.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"
#include "sdk/thumbnails/TevThumbnailCacheService.h"
#include "sdk/ui/TevKV3LayoutManager.h"

#include "platform/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "bench_photosview: %s\n", what.c_str());
    std::exit(1);
}

// A picture with gradients and a little noise, so it compresses as photos do.
ZRBitmapRef makePicture(int w, int h, unsigned seed) {
    auto b = ZRBitmap::create(w, h, 3, 8);
    unsigned r = seed * 2654435761u;
    for (int y = 0; y < h; ++y) {
        std::uint8_t* row = b->row(y);
        for (int x = 0; x < w; ++x) {
            r = r * 1103515245u + 12345u;
            const int n = int((r >> 16) % 13) - 6;
            row[x * 3] = std::uint8_t(std::clamp(int(128 + 100 * std::sin(6.28 * x / w + seed)) + n, 0, 255));
            row[x * 3 + 1] = std::uint8_t(std::clamp(int(128 + 90 * std::cos(6.28 * y / h + seed)) + n, 0, 255));
            row[x * 3 + 2] = std::uint8_t(std::clamp(int(128 + 80 * std::sin(6.28 * (x + y) / (w + h))) + n, 0, 255));
        }
    }
    return b;
}

// The grid, with the check of its first screen.
struct Host : bench::ThumbnailHost {
    using ThumbnailHost::ThumbnailHost;
    // Every cell on screen holds its picture (and there is at least one).
    bool firstScreenDecoded() const {
        const pf::Rect vis = view->visibleRectInView();
        std::size_t seen = 0;
        for (std::size_t i = 0; i < view->numberOfThumbnails(); ++i) {
            const pf::Rect f = view->thumbFrameWithThumbnailIndex(i);
            if (!f.intersects(vis)) {
                if (seen) break;
                continue;
            }
            ++seen;
            if (!view->thumbnailAtIndex(i)->isCompleteLoadImage()) return false;
        }
        return seen > 0;
    }
};

using bench::pump;

// From making the data source to its first screen decoded; after the listing, `arrived`
// does what the page does on its first reload.
double firstScreen(Host& h, const std::string& cache, const std::function<std::shared_ptr<TevKV3ThumbnailDataSource>()>& make,
                   const std::function<void(TevKV3ThumbnailView&)>& arrived) {
    TevThumbnailCacheService::setSharedService(std::make_shared<TevDefaultThumbnailCacheService>(cache));
    const auto t0 = Clock::now();
    auto ds = make();
    if (!ds) die("no data source");
    h.view->setDataSource(ds);
    h.view->reloadData();
    while (h.view->isLoading()) pump();
    h.relayout();
    arrived(*h.view);
    while (!h.firstScreenDecoded()) pump();
    const double t = since(t0);
    h.view->setDataSource(nullptr);
    return t;
}

} // namespace

int main(int argc, char** argv) {
    std::size_t count = 100000;
    int width = 1600, height = 1200, distinct = 48;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--size" && i + 1 < argc) std::sscanf(argv[++i], "%dx%d", &width, &height);
        else if (a == "--distinct" && i + 1 < argc) distinct = std::max(1, std::atoi(argv[++i]));
        else if (!a.empty() && std::isdigit(static_cast<unsigned char>(a[0])))
            count = std::max<std::size_t>(1, std::strtoul(a.c_str(), nullptr, 10));
    }
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    pf::Application::sharedApplication();

    char pattern[] = "/tmp/bench-photosview-XXXXXX";
    if (!::mkdtemp(pattern)) die("no temporary folder");
    const std::string work = pattern, folder = work + "/photos";
    fs::create_directories(folder);

    // The files: N pictures, the rest hard links to them; one catalogue record each,
    // 40 files a day, oldest first.
    const auto g0 = Clock::now();
    const std::size_t d = std::min<std::size_t>(std::size_t(distinct), count);
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < count; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "/IMG_%06zu.jpg", i);
        paths.push_back(folder + name);
        if (i < d) {
            FileSave saver;
            if (saver.saveAsJPEG_atPath_quality_atomically(makePicture(width, height, unsigned(i + 1)), paths.back(), 0.85f,
                                                          false) != 0)
                die("cannot write " + paths.back());
        } else {
            fs::create_hard_link(paths[i % d], paths.back());
        }
    }
    if (!TevDatabase::initializeLibrary(work + "/catalogue").ok()) die("no catalogue");
    {
        TevDB4Ref<ITevDB4FileDBMgr> files;
        if (TevDB4_CreateInstance(IID_ITevDB4FileDBMgr, files.put()) != kTevDB4_OK) die("no file manager");
        TevKV3DateComponents c;
        c.year = 2000, c.month = 1, c.day = 1, c.hour = 9;
        const auto start = TevKV3Date::dateWithDateComponents_timeZone(c, TevKV3TimeZone::gmt());
        if (!start) die("no start date");
        for (std::size_t i = 0; i < count; ++i) {
            TevDB4Ref<ITevDB4FileDBRecord> rec;
            TevDB4_CreateInstance(IID_ITevDB4FileDBRecord, rec.put());
            rec->SetFilePath(paths[i]);
            rec->SetFileName(fs::path(paths[i]).filename().string());
            const pf::Date shot{start->secondsSinceReferenceDate + double(i / 40) * 86400 + double(i % 40) * 60};
            rec->SetShootingDateTime(TevKV3Date::ullValueWithDate(shot));
            std::uint64_t id = 0;
            if (files->InsertFileRecord(rec.get(), &id) != kTevDB4_OK) die("insert: " + TevDB4_LastErrorMessage());
        }
        if (files->Commit(kTevDB4CommitAll) != kTevDB4_OK) die("commit");
    }
    std::printf("%zu files (%zu distinct %dx%d JPEGs) and their records made in %.1f s\n", count, d, width, height,
                since(g0));

    Host host(1280, 800);
    auto page = std::make_shared<TevBrowseExtensionPhotos>(std::weak_ptr<TevBrowseViewHost>());
    // One run of each before the figures (the first pictures a process makes cost more).
    const auto photos = [&] { return std::static_pointer_cast<TevKV3ThumbnailDataSource>(page->thumbDataSourceAll()); };
    const auto newestDay = [](TevKV3ThumbnailView& v) {
        if (auto newest = TevBrowseExtensionPhotos::findFirstThumbInLatestDate(v)) {
            v.selectThumbnail_expandSelection_postNotification(newest, false, true);
            v.scrollToThumbnail(newest);
        }
    };
    const auto directory = [&] {
        auto ds = std::make_shared<TevKV3ThumbnailDataSourceDirectory>(folder);
        ds->setWatchDirectory(false);
        return std::static_pointer_cast<TevKV3ThumbnailDataSource>(ds);
    };
    const auto top = [](TevKV3ThumbnailView&) {};
    firstScreen(host, work + "/cache-warmup-1", photos, newestDay);
    firstScreen(host, work + "/cache-warmup-2", directory, top);
    std::vector<double> ours, folderView;
    for (int round = 0; round < 3; ++round) {
        ours.push_back(firstScreen(host, work + "/cache-p" + std::to_string(round), photos, newestDay));
        folderView.push_back(firstScreen(host, work + "/cache-f" + std::to_string(round), directory, top));
    }
    std::sort(ours.begin(), ours.end());
    std::sort(folderView.begin(), folderView.end());
    std::printf("photos view of %zu catalogued files to its first screen (newest day): %.3f s; folder view of them: %.3f s; "
                "ratio %.2f (target 1.5; medians of 3, empty caches)\n",
                count, ours[1], folderView[1], ours[1] / std::max(1e-9, folderView[1]));
    page.reset();
    TevDatabase::releaseLibrary();
    fs::remove_all(work);
    return 0;
}
