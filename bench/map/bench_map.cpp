// The map's two heavy loads, each against its floor in the same run.
//
// 1. Pins: N located photos (small JPEGs on disk) put on the map in map mode, which
//    makes two pictures a photo (the balloon thumbnail and the pin picture), against
//    making those 2N pictures alone with the same calls. Also the resident memory
//    the pins leave behind (the pictures are files; the pins must not hold images).
// 2. Groups: P GPS points of a catalogue on disk grouped into tracks, against only
//    reading the same points (every field) from the catalogue.
//
// Usage: bench_map [photos (default 5000)] [points (default 100000)]
// Prints seconds of each contender (best of three rounds), the ratios and the
// memory growth in MB. Runs offscreen in a temporary folder of its own.
#include "frameworks/map/TevGPSLogGroupedData.h"
#include "frameworks/map/TevMapViewController.h"

#include "sdk/catalogue/ITevDB4GPSLogDBMgr.h"
#include "sdk/catalogue/TevDB4Store.h"
#include "sdk/catalogue/TevDatabase.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"

#include "platform/Bundle.h"
#include "platform/ui/Application.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double residentMB()
{
    std::ifstream f("/proc/self/statm");
    long pages = 0, resident = 0;
    f >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

[[noreturn]] void die(const char* what)
{
    std::fprintf(stderr, "bench_map: %s\n", what);
    std::exit(1);
}

std::vector<std::string> makePhotos(const std::string& dir, int count)
{
    fs::create_directories(dir);
    auto image = pf::Image::imageWithSize(pf::Size(200, 150), 1.0);
    image->lockFocus();
    pf::GraphicsContext::current()->setFillColor(pf::Color::colorWithSRGBRed(0.3, 0.6, 0.4, 1));
    pf::GraphicsContext::current()->fillRect(pf::Rect(0, 0, 200, 150));
    image->unlockFocus();
    const pf::Data jpeg = image->JPEGRepresentation(0.85);
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
        paths.push_back(dir + "/p" + std::to_string(i) + ".jpg");
        std::ofstream(paths.back(), std::ios::binary).write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
    }
    return paths;
}

std::vector<TevKV3ThumbnailRef> located(const std::vector<std::string>& paths)
{
    std::vector<TevKV3ThumbnailRef> out;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        auto t = TevKV3Thumbnail::thumbnailWithPath(paths[i]);
        t->setLocation(35.0f + float(i % 100) * 0.01f, 139.0f + float(i / 100) * 0.01f);
        t->setCompleteLoadData(true);
        out.push_back(t);
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    const int photos = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5000;
    const int points = argc > 2 ? std::max(2, std::atoi(argv[2])) : 100000;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    char tmpl[] = "/tmp/bench-map-XXXXXX";
    const char* made = mkdtemp(tmpl);
    if (!made)
        die("no temporary folder");
    const std::string root = made;
    setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
    setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    pf::Application::sharedApplication();

    // ---- pins ----
    const auto paths = makePhotos(root + "/photos", photos);
    double floorBest = 1e9, pinsBest = 1e9, growth = 0;
    for (int round = 0; round < 3; ++round) {
        {
            TevMapViewController map;
            map.setPropertyMode(false);
            auto thumbs = located(paths);
            auto pin = pf::Image::imageWithContentsOfFile(pf::Bundle::mainBundle()->pathForResource_ofType_inDirectory("pin", "png", "map"));
            if (!pin)
                die("no pin picture in the application's resources");
            const double t0 = now();
            for (const auto& t : thumbs) {
                if (!map.createThumbnailImageWithThumb(t) || !map.createPinImageWithThumb_pinImage(t, pin))
                    die("a picture could not be made");
            }
            floorBest = std::min(floorBest, now() - t0);
        }
        {
            TevMapViewController map;
            map.setPropertyMode(false);
            auto thumbs = located(paths);
            const double before = residentMB();
            const double t0 = now();
            if (map.addThumbnailsFromArray(thumbs).size() != thumbs.size())
                die("not every photo got a pin");
            pinsBest = std::min(pinsBest, now() - t0);
            for (auto& t : thumbs)
                t->unloadImage();
            growth = std::max(growth, residentMB() - before);
        }
    }
    std::printf("pins: %d photos: pins %.3f s, pictures alone %.3f s, ratio %.2f (target within 1.50)\n", photos,
                pinsBest, floorBest, pinsBest / floorBest);
    std::printf("pins: resident memory growth %.1f MB (target under 150)\n", growth);

    // ---- groups ----
    if (!TevDatabase::initializeLibrary(root + "/TEVARNE Lumio 3").ok())
        die("no catalogue");
    TevDB4Ref<ITevDB4GPSLogDBMgr> mgr;
    if (TevDB4_CreateInstance(IID_ITevDB4GPSLogDBMgr, mgr.put()) != kTevDB4_OK)
        die("no GPS-log manager");
    const int files = 50;
    // One transaction for the whole import, as an import writes it.
    auto store = TevDB4Store::shared();
    if (!store || store->write([](TevDB4Connection&) { return TevDB4Result(kTevDB4_OK); }) != kTevDB4_OK)
        die("no pending work on the catalogue");
    for (int f = 0; f < files; ++f) {
        std::uint64_t id = 0;
        mgr->InsertLogFileRecord(root + "/log" + std::to_string(f) + ".log", "log" + std::to_string(f), 1, &id);
        for (int i = 0; i < points / files; ++i)
            mgr->InsertLogRecord(id, pf::Date{double(f) * 40000.0 + i}, 35.0f + float(i) * 1e-5f, 139.0f, nullptr);
    }
    if (mgr->Commit(kTevDB4CommitAll) != kTevDB4_OK)
        die("the points cannot be stored");
    double readBest = 1e9, groupBest = 1e9;
    std::size_t groups = 0, read = 0;
    for (int round = 0; round < 3; ++round) {
        const double t0 = now();
        CTevGeneralList<ITevDB4GPSLogDBRecord> list;
        if (mgr->GetAllLogRecords(&list, 1) != kTevDB4_OK)
            die("the points cannot be read");
        read = 0;
        for (auto* item = list.First(); item; item = item->next) {
            std::uint64_t a = 0, b = 0;
            float lat = 0, lon = 0;
            pf::Date d;
            item->record->GetLogID(&a);
            item->record->GetLogFileID(&b);
            item->record->GetDate(&d);
            item->record->GetPosition(&lat, &lon);
            read += a ? 1 : 0;
        }
        list.ReleaseAll();
        readBest = std::min(readBest, now() - t0);
        const double t1 = now();
        TevGPSLogGroupedData data;
        if (!data.loadAllLogData())
            die("the points cannot be grouped");
        groupBest = std::min(groupBest, now() - t1);
        groups = data.count();
    }
    std::printf("groups: %zu points in %zu groups: grouping %.3f s, reading alone %.3f s, ratio %.2f (target within 1.50)\n",
                read, groups, groupBest, readBest, groupBest / readBest);
    mgr.reset();
    TevDatabase::releaseLibrary();
    std::error_code ec;
    fs::remove_all(root, ec);
    return 0;
}
