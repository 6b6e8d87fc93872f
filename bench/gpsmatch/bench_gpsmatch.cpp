// Matching photos to GPS logs, each against its yardstick in the same run.
//
// 1. Reading: a log of P points (GPX, a point a second) read by our reader against
//    gpsbabel reading the same file (-i gpx -o unicsv).
// 2. Matching and writing back: N JPEGs (Exif dates by exiftool) matched to that log and
//    their positions written into the files (checked copies flushed and renamed over them,
//    several files at a time), against gpscorrelate on copies of the same files; the
//    positions of both are compared.
// 3. Memory: the resident growth over 30 openings of the function's GPS-log parts (the
//    log set loaded from the catalogue, the manager window listing it, the navigator, the
//    manual dialog), each made and let go as an opening of the map does.
//
// Usage: bench_gpsmatch [photos (default 10000)] [points (default 100000)]
// Prints seconds (best of three rounds for reading), the ratios and the memory growth in MB.
// Runs offscreen in a temporary folder of its own; needs gpsbabel, gpscorrelate and exiftool.
#include "frameworks/map/TevGPSLogGroupedData.h"
#include "frameworks/map/TevMapViewController.h"
#include "plugins/map/TevGPSLogManagerWindowController.h"
#include "plugins/map/TevGPSLogMatcher.h"
#include "plugins/map/TevGPSLogMatchingManualWindowController.h"
#include "plugins/map/TevMapNavigatorWindowController.h"

#include "sdk/catalogue/ITevDB4GPSLogDBMgr.h"
#include "sdk/catalogue/TevDatabase.h"
#include "sdk/catalogue/TevGPSLogData.h"
#include "sdk/catalogue/TevGPSLogReader.h"
#include "sdk/catalogue/TevKV3ImportOperation.h"

#include "platform/ui/Application.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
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

[[noreturn]] void die(const std::string& what)
{
    std::fprintf(stderr, "bench_gpsmatch: %s\n", what.c_str());
    std::exit(1);
}

std::string quoted(const std::string& s) { return "'" + s + "'"; }

// Seconds a shell command takes; dies when it fails.
double timed(const std::string& command)
{
    const double t0 = now();
    if (std::system(command.c_str()) != 0) die("failed: " + command);
    return now() - t0;
}

constexpr std::time_t kStart = 1721001600; // 2024-07-15 00:00:00 UTC

double latitudeAt(int i) { return 48.0 + 0.00001 * i; }
double longitudeAt(int i) { return 11.0 + 0.00002 * i; }

void writeGPX(const std::string& path, int points)
{
    std::ofstream out(path);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.1\" creator=\"bench\" "
           "xmlns=\"http://www.topografix.com/GPX/1/1\">\n<trk><trkseg>\n";
    char line[160];
    for (int i = 0; i < points; ++i) {
        const std::time_t t = kStart + i;
        std::tm tm{};
        gmtime_r(&t, &tm);
        std::snprintf(line, sizeof line, "<trkpt lat=\"%.6f\" lon=\"%.6f\"><time>%04d-%02d-%02dT%02d:%02d:%02dZ</time></trkpt>\n",
                      latitudeAt(i), longitudeAt(i), tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                      tm.tm_sec);
        out << line;
    }
    out << "</trkseg></trk>\n</gpx>\n";
}

// N small JPEGs, the k-th shot (UTC wall clock) k * step seconds after the log's start.
std::vector<std::string> makePhotos(const std::string& dir, int count, int step)
{
    fs::create_directories(dir);
    auto image = pf::Image::imageWithSize(pf::Size(64, 48), 1.0);
    image->lockFocus();
    pf::GraphicsContext::current()->setFillColor(pf::Color::colorWithSRGBRed(0.3, 0.6, 0.4, 1));
    pf::GraphicsContext::current()->fillRect(pf::Rect(0, 0, 64, 48));
    image->unlockFocus();
    const pf::Data jpeg = image->JPEGRepresentation(0.85);
    std::vector<std::string> paths;
    std::ofstream args(dir + "/../exif.args");
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/p%05d.jpg", i);
        paths.push_back(dir + name);
        std::ofstream(paths.back(), std::ios::binary).write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
        const std::time_t t = kStart + 30 + std::time_t(i) * step;
        std::tm tm{};
        gmtime_r(&t, &tm);
        char date[64];
        std::snprintf(date, sizeof date, "%04d:%02d:%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                      tm.tm_hour, tm.tm_min, tm.tm_sec);
        args << "-q\n-overwrite_original\n-DateTimeOriginal=" << date << "\n" << paths.back() << "\n-execute\n";
    }
    args.close();
    if (std::system(("exiftool -@ " + quoted(dir + "/../exif.args") + " > /dev/null").c_str()) != 0)
        die("exiftool could not date the photos");
    return paths;
}

// Positions exiftool reads from the files, by file name.
std::map<std::string, std::pair<double, double>> positions(const std::string& dir)
{
    const std::string out = dir + "/../positions.txt";
    std::system(("exiftool -q -n -T -FileName -GPSLatitude -GPSLongitude " + quoted(dir) + " > " + quoted(out)).c_str());
    std::map<std::string, std::pair<double, double>> m;
    std::ifstream in(out);
    std::string name, la, lo;
    while (in >> name >> la >> lo)
        if (la != "-" && lo != "-") m[name] = {std::atof(la.c_str()), std::atof(lo.c_str())};
    return m;
}

} // namespace

int main(int argc, char** argv)
{
    const int photos = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10000;
    const int points = argc > 2 ? std::max(2, std::atoi(argv[2])) : 100000;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("TZ", "UTC", 1); // the photos' wall clocks are UTC, for gpscorrelate too
    tzset();
    char tmpl[] = "/var/tmp/bench-gpsmatch-XXXXXX";
    const char* made = mkdtemp(tmpl);
    if (!made) die("no temporary folder");
    const std::string root = made;
    setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
    setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    pf::Application::sharedApplication();

    // ---- reading ----
    const std::string log = root + "/track.gpx";
    writeGPX(log, points);
    double oursBest = 1e9, babelBest = 1e9;
    std::size_t read = 0;
    for (int round = 0; round < 3; ++round) {
        const double t0 = now();
        auto r = TevGPSLogReader::readFile(log);
        oursBest = std::min(oursBest, now() - t0);
        if (!r.ok()) die("our reader refused the log");
        read = r.value().points.size();
        babelBest = std::min(babelBest, timed("gpsbabel -i gpx -f " + quoted(log) + " -o unicsv -F /dev/null"));
    }
    if (read != std::size_t(points)) die("our reader lost points");
    std::printf("reading: %d points: ours %.3f s, gpsbabel %.3f s, ratio %.2f (target within 1.50)\n", points, oursBest,
                babelBest, oursBest / babelBest);

    // ---- matching and writing back ----
    if (!TevDatabase::initializeLibrary(root + "/TEVARNE Lumio 3").ok()) die("no catalogue");
    const int step = std::max(1, (points - 60) / photos);
    const auto paths = makePhotos(root + "/ours", photos, step);
    fs::create_directories(root + "/theirs");
    for (const auto& p : paths) fs::copy_file(p, root + "/theirs/" + fs::path(p).filename().string());

    const double m0 = now();
    auto r = TevGPSLogReader::readFile(log);
    if (!r.ok()) die("our reader refused the log");
    TevGPSLogMatchFile file;
    file.logFileID = 1;
    file.points = r.value().points;
    std::vector<TevGPSLogMatchPhoto::Source> sources;
    sources.reserve(paths.size());
    for (const auto& p : paths) sources.push_back({p, false, std::nullopt});
    const auto list = TevGPSLogMatchPhoto::photosWithFiles(sources);
    TevGPSLogMatchOptions options;
    if (auto utc = pf::TimeZone::named("UTC")) options.fallbackZone = *utc;
    const auto matches = TevGPSLogMatcher::match({file}, list, options);
    std::vector<TevKV3ImportOperation::LocationChange> changes;
    changes.reserve(matches.size());
    for (const auto& m : matches) changes.push_back({paths[m.photoIndex], std::make_pair(float(m.latitude), float(m.longitude))});
    const double w0 = now();
    const auto saved = TevKV3ImportOperation::changeLocationInfoWithLocationChanges_insertIfNot_fileDBMgr(changes, false, nullptr);
    const double writing = now() - w0;
    const std::size_t written = std::size_t(std::count(saved.begin(), saved.end(), true));
    const double ours = now() - m0;
    const double theirs = timed("cd " + quoted(root + "/theirs") + " && gpscorrelate -z +0 -M -g " + quoted(log) +
                                " *.jpg > /dev/null 2>&1");
    const auto a = positions(root + "/ours"), b = positions(root + "/theirs");
    double worst = 0;
    std::size_t compared = 0;
    for (const auto& [name, pos] : a)
        if (auto it = b.find(name); it != b.end()) {
            worst = std::max({worst, std::fabs(pos.first - it->second.first), std::fabs(pos.second - it->second.second)});
            ++compared;
        }
    std::printf("matching: %d photos, %zu matched, %zu written: ours %.3f s, gpscorrelate %.3f s, ratio %.2f (target at most 1.00)\n",
                photos, matches.size(), written, ours, theirs, ours / theirs);
    std::printf("matching: of ours, %.3f s writing the files (%.2f ms a file) and the catalogue\n", writing,
                written ? 1000.0 * writing / double(written) : 0.0);
    std::printf("matching: %zu positions compared with gpscorrelate's, largest difference %.2e degrees (target 1e-5)\n",
                compared, worst);

    // ---- memory over 30 openings ----
    {
        TevDB4Ref<ITevDB4GPSLogDBMgr> mgr;
        if (TevDB4_CreateInstance(IID_ITevDB4GPSLogDBMgr, mgr.put()) != kTevDB4_OK) die("no GPS-log manager");
        auto data = std::make_shared<TevGPSLogData>();
        data->setFilePath(log);
        TevKV3ImportOperation::insertGPSLogDataFromLogDataArray_withGPSLogDBMgr({data}, mgr.get());
    }
    auto map = std::make_shared<TevMapViewController>();
    double first = 0, last = 0;
    for (int opening = 0; opening < 30; ++opening) {
        {
            auto set = std::make_shared<TevGPSLogGroupedData>();
            if (!set->loadAllLogData() || !set->count()) die("the log cannot be loaded");
            map->setGpsLogData(set);
            TevGPSLogManagerWindowController manager;
            manager.setMapViewController(map);
            manager.windowDidLoad();
            manager.reloadData();
            TevMapNavigatorWindowController navigator;
            navigator.window();
            TevGPSLogMatchingManualWindowController dialog;
            dialog.setThumbArray({});
            map->setGpsLogData(nullptr);
        }
        const double rss = residentMB();
        if (opening == 0) first = rss;
        last = rss;
    }
    std::printf("memory: resident %.1f MB after the first opening, %.1f MB after 30, growth %.1f MB (target under 30)\n",
                first, last, last - first);

    TevDatabase::releaseLibrary();
    std::error_code ec;
    fs::remove_all(root, ec);
    return 0;
}
