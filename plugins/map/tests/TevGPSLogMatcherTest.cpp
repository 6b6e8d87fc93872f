/*
 * Tests the placing of photos on GPS logs by time. Four tests work in memory and compare moments,
 * positions and the choice of log with values worked out by hand. The last writes real JPEGs and a
 * GPX log, saves the matched positions into the files and compares them with what gpscorrelate
 * writes into copies. A photo's wall clock is the camera's reading encoded as unix seconds as if
 * it were UTC; the matcher turns it into a moment by a zone or an offset. The last test needs
 * convert, exiftool and gpscorrelate on the machine.
 */
#include "plugins/map/TevGPSLogMatcher.h"

#include "sdk/catalogue/TevDatabase.h"
#include "sdk/catalogue/TevKV3ImportOperation.h"

#include "platform/testing/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <stdlib.h>

namespace fs = std::filesystem;

namespace {

using pf::testing::utcSeconds;

// A straight log from (lat0, lon0) to (lat1, lon1), one point a minute over [start, end].
TevGPSLogMatchFile straightLog(std::uint64_t id, double start, double end, double lat0, double lon0, double lat1,
                               double lon1, const char* zone)
{
    TevGPSLogMatchFile f;
    f.logFileID = id;
    // The point at end is included when the span is a whole number of minutes, as the whole-hour
    // logs here are. end must lie after start, because k divides by their distance.
    for (double t = start; t <= end; t += 60) {
        // k runs from 0 to 1 along the log: two minutes into an hour it is 120 / 3600 = 1/30 of
        // the way.
        const double k = (t - start) / (end - start);
        f.points.push_back({pf::Date::fromUnix(t), lat0 + k * (lat1 - lat0), lon0 + k * (lon1 - lon0)});
    }
    // A null zone leaves f.zone unset, which makes the matcher fall back on options.fallbackZone.
    if (zone) f.zone = pf::TimeZone::named(zone);
    return f;
}

// Single quotes keep the shell from expanding or splitting the path; s itself must not contain
// one.
std::string quoted(const std::string& s) { return "'" + s + "'"; }

// The positions exiftool reads from a folder's JPEGs, by file name.
std::map<std::string, std::pair<double, double>> exifPositions(const std::string& folder)
{
    std::map<std::string, std::pair<double, double>> out;
    // -n gives signed decimal degrees and -T one tab-separated row per file, with "-" for a tag
    // the file lacks.
    std::istringstream in(pf::testing::commandOutput("exiftool -q -n -T -FileName -GPSLatitude -GPSLongitude " + quoted(folder)));
    std::string name, la, lo;
    // Extraction splits on any white space, so file names must have no spaces or the columns would
    // shift. A photo without a position gets no entry, which lets callers test for one with
    // count().
    while (in >> name >> la >> lo)
        if (la != "-" && lo != "-") out[name] = {std::stod(la), std::stod(lo)};
    return out;
}

// A temporary folder that lives as long as the object. path stays empty when the folder could not
// be made, so callers check it before use.
struct Folder {
    std::string path;
    Folder()
    {
        std::string pattern = (fs::temp_directory_path() / "gpsmatch-XXXXXX").string();
        // mkdtemp replaces the X's inside pattern itself, so pattern holds the real name
        // afterwards.
        if (::mkdtemp(pattern.data())) path = pattern;
    }
    ~Folder()
    {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        if (!path.empty()) fs::remove_all(path, ec);
    }
};

// A photo that knows nothing but its camera's clock. The path is the same for each one, so tests
// tell results apart by photoIndex.
TevGPSLogMatchPhoto shotAt(double wallClock)
{
    TevGPSLogMatchPhoto p;
    p.path = "/photos/p.jpg";
    p.wallClock = wallClock;
    return p;
}

// The moment each photo is placed at, by the zone of its log's place.
TEST(TevGPSLogMatcher, MomentsFollowTheZoneOfTheLogAtThePhotosOwnDate)
{
    // Two kinds of case need care. 02:30 on 10 March 2024 does not exist in New York; it is read
    // with the offset before the change, -5 h, giving 07:30 UTC, the same moment as 03:30 summer
    // time. 01:30 on 3 November happens twice, at 05:30 and 06:30 UTC, and the reading that falls
    // inside the log is the one expected.
    const struct {
        const char* what;
        const char* zone;
        // The camera's local reading, not a UTC moment: Lord Howe in winter is at +10:30, so 12:00
        // here means 01:30 UTC.
        double wallClock;
        double logStart, logEnd; // UTC
        // nullopt where no match is expected: 14:00 in Berlin's summer is 12:00 UTC, an hour after
        // that log ends.
        std::optional<double> moment;
    } cases[] = {
        {"Berlin winter", "Europe/Berlin", utcSeconds(2024, 1, 15, 12, 0), utcSeconds(2024, 1, 15, 10, 0), utcSeconds(2024, 1, 15, 12, 0), utcSeconds(2024, 1, 15, 11, 0)},
        {"Berlin summer", "Europe/Berlin", utcSeconds(2024, 7, 15, 12, 0), utcSeconds(2024, 7, 15, 9, 0), utcSeconds(2024, 7, 15, 11, 0), utcSeconds(2024, 7, 15, 10, 0)},
        {"New York before the change", "America/New_York", utcSeconds(2024, 3, 10, 1, 30), utcSeconds(2024, 3, 10, 5, 0), utcSeconds(2024, 3, 10, 9, 0), utcSeconds(2024, 3, 10, 6, 30)},
        {"New York after the change", "America/New_York", utcSeconds(2024, 3, 10, 3, 30), utcSeconds(2024, 3, 10, 5, 0), utcSeconds(2024, 3, 10, 9, 0), utcSeconds(2024, 3, 10, 7, 30)},
        {"New York skipped hour", "America/New_York", utcSeconds(2024, 3, 10, 2, 30), utcSeconds(2024, 3, 10, 5, 0), utcSeconds(2024, 3, 10, 9, 0), utcSeconds(2024, 3, 10, 7, 30)},
        {"New York repeated hour, log in the first", "America/New_York", utcSeconds(2024, 11, 3, 1, 30), utcSeconds(2024, 11, 3, 5, 0), utcSeconds(2024, 11, 3, 6, 0), utcSeconds(2024, 11, 3, 5, 30)},
        {"New York repeated hour, log in the second", "America/New_York", utcSeconds(2024, 11, 3, 1, 30), utcSeconds(2024, 11, 3, 6, 0), utcSeconds(2024, 11, 3, 7, 0), utcSeconds(2024, 11, 3, 6, 30)},
        {"Kolkata", "Asia/Kolkata", utcSeconds(2024, 5, 1, 9, 0), utcSeconds(2024, 5, 1, 3, 0), utcSeconds(2024, 5, 1, 4, 0), utcSeconds(2024, 5, 1, 3, 30)},
        {"Kathmandu", "Asia/Kathmandu", utcSeconds(2024, 5, 1, 9, 0), utcSeconds(2024, 5, 1, 3, 0), utcSeconds(2024, 5, 1, 4, 0), utcSeconds(2024, 5, 1, 3, 15)},
        {"Lord Howe summer", "Australia/Lord_Howe", utcSeconds(2024, 1, 10, 12, 0), utcSeconds(2024, 1, 10, 0, 0), utcSeconds(2024, 1, 10, 2, 0), utcSeconds(2024, 1, 10, 1, 0)},
        {"Lord Howe winter", "Australia/Lord_Howe", utcSeconds(2024, 6, 10, 12, 0), utcSeconds(2024, 6, 10, 0, 0), utcSeconds(2024, 6, 10, 2, 0), utcSeconds(2024, 6, 10, 1, 30)},
        {"outside the log", "Europe/Berlin", utcSeconds(2024, 7, 15, 14, 0), utcSeconds(2024, 7, 15, 9, 0), utcSeconds(2024, 7, 15, 11, 0), std::nullopt},
    };
    TevGPSLogMatchOptions options;
    // UTC as fallback exposes a matcher that ignores the log's zone: Berlin winter's 12:00 would
    // become 12:00 UTC, still on the log's last point, but an hour off the expected moment.
    options.fallbackZone = pf::TimeZone::fixed(0);
    for (const auto& c : cases) {
        const auto log = straightLog(7, c.logStart, c.logEnd, 10, 20, 11, 21, c.zone);
        // An unknown zone name would leave the zone unset, and the case would then test the
        // fallback instead.
        ASSERT_TRUE(log.zone) << c.what;
        const auto matches = TevGPSLogMatcher::match({log}, {shotAt(c.wallClock)}, options);
        if (!c.moment) {
            EXPECT_TRUE(matches.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(matches.size(), 1u) << c.what;
        EXPECT_DOUBLE_EQ(matches[0].moment.unixSeconds(), *c.moment) << c.what;
        // Each log climbs one degree both ways, so the fraction of its span is also the degrees
        // gained. Berlin winter: 11:00 in a log from 10:00 to 12:00 gives k = 0.5, hence 10.5 and
        // 20.5.
        const double k = (*c.moment - c.logStart) / (c.logEnd - c.logStart);
        EXPECT_NEAR(matches[0].latitude, 10 + k, 1e-9) << c.what;
        EXPECT_NEAR(matches[0].longitude, 20 + k, 1e-9) << c.what;
        EXPECT_EQ(matches[0].logFileID, 7u);
    }
}

TEST(TevGPSLogMatcher, RecordedTimesOffsetsAndFallbacks)
{
    // Five hours, wide enough to hold the right answers and also some wrong ones, so the checks
    // below compare moments and not just the number of matches.
    const double start = utcSeconds(2024, 7, 15, 8, 0), end = utcSeconds(2024, 7, 15, 13, 0);
    const auto berlinLog = straightLog(1, start, end, 48, 11, 49, 12, "Europe/Berlin");
    auto unzoned = berlinLog;
    unzoned.zone.reset();

    TevGPSLogMatchOptions options;
    options.fallbackZone = *pf::TimeZone::named("America/New_York");

    // OffsetTimeOriginal (or the GPS time stamp) wins over the log's zone.
    auto recorded = shotAt(utcSeconds(2024, 7, 15, 18, 0));
    // The wall clock of 18:00 would be 16:00 UTC by Berlin's zone, after the log's end at 13:00; a
    // match at 09:00 has to come from exifMoment.
    recorded.exifMoment = pf::Date::fromUnix(utcSeconds(2024, 7, 15, 9, 0));
    // Without a zone of the log's place, this computer's zone at the photo's date.
    const auto local = shotAt(utcSeconds(2024, 7, 15, 5, 0)); // New York summer: 09:00 UTC
    // Without an Exif date, the catalogue's moment.
    TevGPSLogMatchPhoto noExif;
    noExif.catalogueMoment = pf::Date::fromUnix(utcSeconds(2024, 7, 15, 10, 0));

    auto m = TevGPSLogMatcher::match({berlinLog}, {recorded, noExif}, options);
    ASSERT_EQ(m.size(), 2u);
    EXPECT_DOUBLE_EQ(m[0].moment.unixSeconds(), utcSeconds(2024, 7, 15, 9, 0));
    EXPECT_DOUBLE_EQ(m[1].moment.unixSeconds(), utcSeconds(2024, 7, 15, 10, 0));
    // 05:00 would be 03:00 UTC in Berlin's zone and 05:00 if read as UTC, both before the log
    // starts at 08:00. New York's zone puts it inside.
    m = TevGPSLogMatcher::match({unzoned}, {local}, options);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_DOUBLE_EQ(m[0].moment.unixSeconds(), utcSeconds(2024, 7, 15, 9, 0));

    // Manual +05:30: the wall clock less the offset, whatever the zones say.
    options.manualOffsetSeconds = 5 * 3600 + 1800;
    // 14:30 less 5:30 is 09:00. By Berlin's zone it would be 12:30 UTC, which is on the log too,
    // so the moment shows which rule was applied. The recorded photo's 18:00 becomes 12:30.
    m = TevGPSLogMatcher::match({berlinLog}, {shotAt(utcSeconds(2024, 7, 15, 14, 30)), recorded}, options);
    ASSERT_EQ(m.size(), 2u);
    EXPECT_DOUBLE_EQ(m[0].moment.unixSeconds(), utcSeconds(2024, 7, 15, 9, 0));
    EXPECT_DOUBLE_EQ(m[1].moment.unixSeconds(), utcSeconds(2024, 7, 15, 12, 30)); // the recorded time is not used
}

TEST(TevGPSLogMatcher, WhoTakesPartAndWhere)
{
    const double start = utcSeconds(2024, 7, 15, 8, 0), end = utcSeconds(2024, 7, 15, 9, 0);
    TevGPSLogMatchOptions options;
    // The logs below have no zone, so a fallback of UTC makes wall clock and moment equal and
    // photo times can be written relative to start.
    options.fallbackZone = pf::TimeZone::fixed(0);
    // Both logs cover the same hour in places far apart, so each photo in that hour fits either
    // and the order of the files has to decide.
    const auto first = straightLog(1, start, end, 0, 0, 1, 1, nullptr);
    const auto second = straightLog(2, start, end, 50, 50, 51, 51, nullptr);

    auto exifGPS = shotAt(start + 600);
    exifGPS.exifPosition = true;
    auto located = shotAt(start + 600);
    located.located = true;
    const auto atPoint = shotAt(start + 120);
    // One second before the first point is already outside: there is no tolerance at the ends,
    // while a photo exactly at end still matches.
    const auto secondEarly = shotAt(start - 1);
    const auto atEnd = shotAt(end);
    const auto halfway = shotAt(start + 90);

    // The checks on photoIndex rely on this order: 0 and 1 already have a position, 3 is too
    // early, which leaves 2, 4 and 5.
    const std::vector<TevGPSLogMatchPhoto> photos{exifGPS, located, atPoint, secondEarly, atEnd, halfway};
    auto m = TevGPSLogMatcher::match({first, second}, photos, options);
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0].photoIndex, 2u);
    EXPECT_EQ(m[0].logFileID, 1u); // the first file of the order wins
    // Points are a minute apart, so start + 120 falls exactly on points[2].
    EXPECT_DOUBLE_EQ(m[0].latitude, first.points[2].latitude);
    EXPECT_DOUBLE_EQ(m[0].longitude, first.points[2].longitude);
    EXPECT_EQ(m[1].photoIndex, 4u);
    EXPECT_DOUBLE_EQ(m[1].latitude, first.points.back().latitude);
    EXPECT_EQ(m[2].photoIndex, 5u);
    // start + 90 is midway between points[1] at 60 s and points[2] at 120 s.
    EXPECT_NEAR(m[2].latitude, (first.points[1].latitude + first.points[2].latitude) / 2, 1e-12);

    options.enableRematching = true;
    // With the files swapped the second log comes first and wins. The located photo joins the
    // three from before, making four.
    m = TevGPSLogMatcher::match({second, first}, photos, options);
    ASSERT_EQ(m.size(), 4u);
    EXPECT_EQ(m[0].photoIndex, 1u); // located: rematched; the Exif GPS photo never moves
    EXPECT_EQ(m[0].logFileID, 2u);
}

TEST(TevGPSLogMatcher, InterpolationTakesTheShortWayAcrossTheAntimeridian)
{
    // One degree apart across the 180th meridian. Plain averaging of 179.5 and -179.5 would put
    // the middle at longitude 0, on the other side of the globe.
    const std::vector<TevGPSLogPoint> points{{pf::Date::fromUnix(0), 10, 179.5}, {pf::Date::fromUnix(100), 12, -179.5}};
    const struct {
        double t, lat, lon;
    } cases[] = {{0, 10, 179.5}, {25, 10.5, 179.75}, {50, 11, 180}, {75, 11.5, -179.75}, {100, 12, -179.5}};
    for (const auto& c : cases) {
        const auto p = TevGPSLogMatcher::positionAt(points, pf::Date::fromUnix(c.t));
        ASSERT_TRUE(p) << c.t;
        EXPECT_NEAR(p->first, c.lat, 1e-9) << c.t;
        // Compares longitudes modulo 360, so 180.25 and -179.75 count as equal: their difference
        // 360 + 540 = 900 leaves 180, less 180 is 0. The 540 keeps the argument of fmod positive.
        EXPECT_NEAR(std::fmod(p->second - c.lon + 540.0, 360.0) - 180.0, 0.0, 1e-9) << c.t << " " << p->second;
    }
    // Times beyond either end give no position; nothing is extrapolated.
    EXPECT_FALSE(TevGPSLogMatcher::positionAt(points, pf::Date::fromUnix(-1)));
    EXPECT_FALSE(TevGPSLogMatcher::positionAt(points, pf::Date::fromUnix(101)));
}

// The same JPEGs (Exif dates by exiftool) matched to the same GPX log by us and, on copies,
// by gpscorrelate with the zone's offset of the day: exiftool reads the same positions back
// (1e-5 degrees), a photo outside the log and one with a position of its own keep theirs.
TEST(TevGPSLogMatcher, PositionsAgreeWithGpscorrelatesOnCopiesOfTheSameFiles)
{
    // The echo turns the command's exit status into text that can be compared. Without the tool
    // the test fails rather than being skipped.
    ASSERT_EQ(pf::testing::commandOutput("gpscorrelate -V > /dev/null 2>&1 && echo ok"), "ok") << "gpscorrelate is needed";
    const struct {
        const char* what;
        const char* zone;      // the zone of the log's place
        std::optional<std::int32_t> manual;
        // Must state the same offset as the zone has at start, or as manual when that is set;
        // otherwise the two programs would place the photos at different moments.
        const char* timeAdd;   // gpscorrelate's offset of the log's times
        double start;          // the log's first point, UTC
    } cases[] = {
        {"Berlin summer", "Europe/Berlin", std::nullopt, "+02:00", utcSeconds(2024, 7, 15, 8, 0)},
        {"Berlin winter", "Europe/Berlin", std::nullopt, "+01:00", utcSeconds(2024, 1, 15, 8, 0)},
        {"New York, the day before clocks go forward", "America/New_York", std::nullopt, "-05:00", utcSeconds(2024, 3, 9, 14, 0)},
        {"New York, the day after", "America/New_York", std::nullopt, "-04:00", utcSeconds(2024, 3, 11, 14, 0)},
        {"Kolkata", "Asia/Kolkata", std::nullopt, "+05:30", utcSeconds(2024, 5, 1, 3, 0)},
        {"Kathmandu", "Asia/Kathmandu", std::nullopt, "+05:45", utcSeconds(2024, 5, 1, 3, 0)},
        {"Lord Howe summer", "Australia/Lord_Howe", std::nullopt, "+11:00", utcSeconds(2024, 1, 10, 0, 0)},
        {"manual +05:30 over a Berlin log", "Europe/Berlin", 5 * 3600 + 1800, "+05:30", utcSeconds(2024, 7, 15, 8, 0)},
    };
    Folder dir;
    ASSERT_FALSE(dir.path.empty());
    ASSERT_TRUE(TevDatabase::initializeLibrary(dir.path + "/catalogue").ok());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string ours = dir.path + "/ours", theirs = dir.path + "/theirs", log = dir.path + "/log.gpx";
        // The file names repeat from case to case, so photos left by the previous case would
        // already carry positions.
        fs::remove_all(ours);
        fs::remove_all(theirs);
        fs::create_directories(ours);
        fs::create_directories(theirs);
        // An hour, a point every 7 seconds, bending north-east.
        std::ofstream gpx(log);
        gpx << "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"t\" xmlns=\"http://www.topografix.com/GPX/1/1\"><trk><trkseg>\n";
        // 7 does not divide 3600, so the last point is at 514 * 7 = 3598 s, the time of last.jpg
        // below.
        for (int s = 0; s <= 3600; s += 7) {
            char line[200];
            const std::time_t t = std::time_t(c.start) + s;
            std::tm tm{};
            gmtime_r(&t, &tm);
            // Latitude grows by 0.001 degrees a second, so an error of a single second shows as a
            // hundred times the 1e-5 tolerance used at the end.
            std::snprintf(line, sizeof line, "<trkpt lat=\"%.7f\" lon=\"%.7f\"><time>%04d-%02d-%02dT%02d:%02d:%02dZ</time></trkpt>\n",
                          10 + 0.001 * s, 20 + 0.0000003 * double(s) * s, tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                          tm.tm_hour, tm.tm_min, tm.tm_sec);
            gpx << line;
        }
        gpx << "</trkseg></trk></gpx>\n";
        // Closing flushes the log to disk before the reader and gpscorrelate open it.
        gpx.close();
        // Seconds after the log's start: on a point, between points, the last point, a second
        // early; and a photo with a position of its own.
        const struct {
            const char* name;
            // With points every 7 s, 700 is the point number 100, while 1003 lies 2 s after the
            // point at 1001 and needs interpolating.
            int after;
            bool own;
        } photos[] = {{"point.jpg", 700, false}, {"between.jpg", 1003, false}, {"last.jpg", 3598, false},
                      {"early.jpg", -1, false}, {"own.jpg", 1500, true}};
        // One offset serves all the photos of a case, so no clock change may fall within the log's
        // hour.
        const std::int32_t offset = c.manual ? *c.manual
                                             : pf::TimeZone::named(c.zone)->offsetAt(pf::Date::fromUnix(c.start));
        for (const auto& p : photos) {
            const std::string path = ours + "/" + p.name;
            // Adding the offset and formatting with gmtime_r gives local time without touching
            // this computer's zone. Berlin summer: 08:00 UTC + 700 s + 2 h is written as 10:11:40.
            const std::time_t wall = std::time_t(c.start) + p.after + offset;
            std::tm tm{};
            gmtime_r(&wall, &tm);
            char date[32];
            std::strftime(date, sizeof date, "%Y:%m:%d %H:%M:%S", &tm);
            // South and west references, so the position reads back as -1.5 and -2.5.
            const std::string own = p.own ? " -GPSLatitude=1.5 -GPSLatitudeRef=S -GPSLongitude=2.5 -GPSLongitudeRef=W" : "";
            ASSERT_EQ(pf::testing::commandOutput("convert -size 32x24 xc:'#5080a0' " + quoted(path) + " && exiftool -q -overwrite_original "
                                                 "-DateTimeOriginal='" + std::string(date) + "'" + own + " " + quoted(path) + " && echo ok"),
                      "ok");
            // Copied before either program has written a position, so both start from identical
            // files.
            fs::copy_file(path, theirs + "/" + p.name);
        }

        auto read = TevGPSLogReader::readFile(log);
        ASSERT_TRUE(read) << read.errorMessage();
        TevGPSLogMatchFile file;
        file.logFileID = 1;
        file.points = read->points;
        // Set in the manual case as well: there Berlin's +02:00 must lose to the manual +05:30.
        file.zone = pf::TimeZone::named(c.zone);
        std::vector<TevGPSLogMatchPhoto> list;
        for (const auto& p : photos) list.push_back(TevGPSLogMatchPhoto::photoWithFile(ours + "/" + p.name, false));
        TevGPSLogMatchOptions options;
        options.fallbackZone = pf::TimeZone::fixed(0);
        options.manualOffsetSeconds = c.manual;
        std::vector<TevKV3ImportOperation::LocationChange> changes;
        // photoIndex refers to list, which follows the order of photos. Narrowing to float costs
        // about 2e-6 degrees at most for these values, below the 1e-5 tolerance.
        for (const auto& m : TevGPSLogMatcher::match({file}, list, options))
            changes.push_back({list[m.photoIndex].path, std::make_pair(float(m.latitude), float(m.longitude))});
        std::vector<std::string> problems;
        const auto saved =
            TevKV3ImportOperation::changeLocationInfoWithLocationChanges_insertIfNot_fileDBMgr(changes, false, nullptr, &problems);
        EXPECT_EQ(std::count(saved.begin(), saved.end(), true), std::ptrdiff_t(changes.size()));
        // The message is evaluated only on failure, so front() is not called on an empty list.
        EXPECT_TRUE(problems.empty()) << problems.front();
        // The cd lets the shell expand *.jpg among the copies. The tool's output is ignored; the
        // positions read back decide.
        pf::testing::commandOutput("cd " + quoted(theirs) + " && gpscorrelate -z " + c.timeAdd + " -g " + quoted(log) +
                                   " *.jpg 2>&1");
        const auto a = exifPositions(ours), b = exifPositions(theirs);
        for (const auto& p : photos) {
            // early.jpg is the one photo expected to end without a position in both folders;
            // own.jpg has one, but not from the log.
            const bool placed = p.after >= 0 && !p.own;
            ASSERT_EQ(a.count(p.name), placed || p.own ? 1u : 0u) << p.name;
            ASSERT_EQ(b.count(p.name), placed || p.own ? 1u : 0u) << p.name;
            // at() would throw for early.jpg, which has no entry.
            if (!a.count(p.name)) continue;
            EXPECT_NEAR(a.at(p.name).first, b.at(p.name).first, 1e-5) << p.name;
            EXPECT_NEAR(a.at(p.name).second, b.at(p.name).second, 1e-5) << p.name;
            if (p.own) {
                EXPECT_NEAR(a.at(p.name).first, -1.5, 1e-6) << p.name;
            }
        }
    }
    // Released while the library's folder still exists; dir deletes it when the test returns.
    TevDatabase::releaseLibrary();
}

} // namespace
