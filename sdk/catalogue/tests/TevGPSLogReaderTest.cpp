/*
 * Checks how NMEA and GPX logs become dated positions, first from text in memory, then from files,
 * and last through the import into the log database. One table of sample logs with their expected
 * points feeds the direct reading test, the comparison with gpsbabel, the random damage test and
 * the import test. Small builders make sentences with valid checksums, so a sample fails only for
 * the field it sets wrong. Other tests cover refusals, identified by a part of the error message,
 * and the limits on points and bytes. The import test writes samples into the log folder, imports
 * what is offered and reads the stored points back from the database.
 */
#include "sdk/catalogue/TevGPSLogReader.h"

#include "sdk/catalogue/ITevDB4GPSLogDBMgr.h"
#include "sdk/catalogue/TevDB4.h"
#include "sdk/catalogue/TevGPSLogData.h"
#include "sdk/catalogue/TevKV3ImportOperation.h"

#include "CatalogueTestSupport.h"

#include "platform/testing/TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <sstream>

namespace fs = std::filesystem;
using namespace catalogue_test;

namespace {

// A sentence with its checksum.
std::string nmea(const std::string& body)
{
    // An NMEA checksum is the XOR of the characters between "$" and "*", written as two hex
    // digits. The body must therefore be passed without either mark.
    unsigned sum = 0;
    for (char c : body) sum ^= static_cast<unsigned char>(c);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X", sum);
    return "$" + body + tail;
}

// Ends each sentence with CR LF, as NMEA 0183 prescribes.
std::string lines(std::initializer_list<std::string> ls)
{
    std::string out;
    for (const auto& l : ls) out += l + "\r\n";
    return out;
}

using pf::testing::utcSeconds;

// Latitude is ddmm.mmm, longitude dddmm.mmm and the date ddmmyy, so "230324" is 23 March 2024.
// Status "A" marks a valid fix and "V" a void one. Speed and course are constant because no
// expected value depends on them.
std::string rmc(const char* time, const char* lat, const char* ns, const char* lon, const char* ew, const char* date,
                const char* status = "A")
{
    return nmea(std::string("GPRMC,") + time + "," + status + "," + lat + "," + ns + "," + lon + "," + ew +
                ",1.0,84.4," + date + ",,");
}

// A GGA sentence carries a time of day but no date, so the reader has to take the day from a
// neighbouring RMC or ZDA. Quality "0" means there was no fix.
std::string gga(const char* time, const char* lat, const char* ns, const char* lon, const char* ew,
                const char* quality = "1")
{
    return nmea(std::string("GPGGA,") + time + "," + lat + "," + ns + "," + lon + "," + ew + "," + quality +
                ",08,0.9,545.4,M,46.9,M,,");
}

// Serves for the table's expectations, for the points gpsbabel reports and for those read back
// from the database, so all three compare field by field.
struct Expected {
    double unixTime;
    double latitude, longitude;
};

// Removes the folder even when an ASSERT leaves the test early. The error_code form of remove_all
// reports failure without throwing, which matters inside a destructor.
struct TempFolder {
    std::string path = makeTempDir();
    ~TempFolder()
    {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// The points gpsbabel reads from a file: unix time, latitude, longitude.
std::vector<Expected> gpsbabelPoints(const std::string& format, const std::string& file)
{
    // Both the environment and the unicsv option ask for UTC, so the times don't shift with the
    // machine's zone. The file name stands in single quotes and so must not contain one itself. If
    // gpsbabel is not installed, the output is empty, no points come back and the caller's size
    // comparison fails.
    const std::string cmd = "TZ=UTC gpsbabel -t -i " + format + " -f '" + file + "' -o unicsv,utc=0 -F - 2>/dev/null";
    std::string text;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
        pclose(p);
    }
    // Carriage returns go first, since one left on the header's last name would keep that column
    // from being found.
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    std::istringstream in(text);
    std::string header;
    std::getline(in, header);
    std::vector<std::string> names;
    {
        std::istringstream h(header);
        for (std::string f; std::getline(h, f, ',');) names.push_back(f);
    }
    // Columns are found by name, so their order in the output doesn't matter. A name that is
    // absent yields names.size(), one past the last column.
    auto column = [&](const char* n) { return size_t(std::find(names.begin(), names.end(), n) - names.begin()); };
    const size_t la = column("Latitude"), lo = column("Longitude"), da = column("Date"), ti = column("Time");
    std::vector<Expected> out;
    for (std::string row; std::getline(in, row);) {
        std::vector<std::string> f;
        std::istringstream r(row);
        for (std::string x; std::getline(r, x, ',');) f.push_back(x);
        // Skips rows too short to hold all four fields, which also keeps the indexing below in
        // range. For a header without "Time", ti equals the number of columns, so a row of that
        // length is skipped too.
        if (f.size() <= std::max({la, lo, da, ti})) continue;
        int y = 0, mo = 0, d = 0, h = 0, mi = 0;
        double s = 0;
        std::sscanf(f[da].c_str(), "%d/%d/%d", &y, &mo, &d);
        std::sscanf(f[ti].c_str(), "%d:%d:%lf", &h, &mi, &s);
        out.push_back({utcSeconds(y, mo, d, h, mi, s), std::stod(f[la]), std::stod(f[lo])});
    }
    return out;
}

// One sample log: its text, the points it must give in order, and how many entries the reader must
// count as dropped. The last field is false where gpsbabel is not to be compared.
struct ReadCase {
    const char* what;
    std::string contents;
    std::vector<Expected> points;
    std::size_t dropped;
    bool gpsbabelAgrees; // gpsbabel reads the same points
};

// The import test picks samples by position, 4 for the four hemispheres and 11 for GPX 1.1, so a
// new case belongs at the end unless those indices are changed as well.
std::vector<ReadCase> readCases()
{
    // "4807.038" is 48 degrees and 7.038 minutes, which makes 48.1173; "01131.000" is 11 degrees
    // and 31 minutes, about 11.51667.
    const double lat48 = 48 + 7.038 / 60, lon11 = 11 + 31.0 / 60;
    // A GGA and an RMC of the same second make one point: the hemisphere case has eight sentences,
    // four points and no drops. In the midnight case the RMC at 00:00:01 carries 1 January 2025,
    // so the GGA sentences before it, at 23:59:58 and 23:59:59.5, belong to 31 December 2024. The
    // range case breaks one thing per line (hour 25, latitude 91, longitude 181, 60 minutes,
    // swapped hemisphere letters, 30 February), which gives six drops and one point. The binary
    // line passes its length of 14 because it contains a NUL.
    return {
        {"good checksum", lines({rmc("123519", "4807.038", "N", "01131.000", "E", "230324")}),
         {{utcSeconds(2024, 3, 23, 12, 35, 19), lat48, lon11}}, 0, true},
        {"bad checksum", lines({rmc("123519", "4807.038", "N", "01131.000", "E", "230324"),
                                "$GPRMC,123520,A,4807.038,N,01131.000,E,1.0,84.4,230324,,*00"}),
         {{utcSeconds(2024, 3, 23, 12, 35, 19), lat48, lon11}}, 1, true},
        {"missing checksum (cut line)",
         lines({rmc("123519", "4807.038", "N", "01131.000", "E", "230324"), "$GPRMC,123520,A,4807.038,N,011"}),
         {{utcSeconds(2024, 3, 23, 12, 35, 19), lat48, lon11}}, 1, false},
        {"void fix and GGA without fix",
         lines({rmc("123519", "4807.038", "N", "01131.000", "E", "230324", "V"),
                gga("123520", "4807.038", "N", "01131.000", "E", "0"),
                rmc("123521", "4807.038", "N", "01131.000", "E", "230324")}),
         {{utcSeconds(2024, 3, 23, 12, 35, 21), lat48, lon11}}, 2, false},
        {"four hemispheres",
         lines({gga("000001", "1000.0000", "N", "10000.0000", "E"), rmc("000001", "1000.0000", "N", "10000.0000", "E", "150624"),
                gga("000002", "1030.0000", "N", "10030.0000", "W"), rmc("000002", "1030.0000", "N", "10030.0000", "W", "150624"),
                gga("000003", "3352.0000", "S", "15112.0000", "E"), rmc("000003", "3352.0000", "S", "15112.0000", "E", "150624"),
                gga("000004", "3400.0000", "S", "05830.0000", "W"), rmc("000004", "3400.0000", "S", "05830.0000", "W", "150624")}),
         {{utcSeconds(2024, 6, 15, 0, 0, 1), 10, 100},
          {utcSeconds(2024, 6, 15, 0, 0, 2), 10.5, -100.5},
          {utcSeconds(2024, 6, 15, 0, 0, 3), -(33 + 52.0 / 60), 151.2},
          {utcSeconds(2024, 6, 15, 0, 0, 4), -34, -58.5}},
         0, true},
        {"GGA dated by a later RMC, over midnight",
         lines({gga("235958", "4807.038", "N", "01131.000", "E"), gga("235959.5", "4807.038", "N", "01131.000", "E"),
                gga("000001", "4807.038", "N", "01131.000", "E"), rmc("000001", "4807.038", "N", "01131.000", "E", "010125"),
                gga("000002", "4807.038", "N", "01131.000", "E")}),
         {{utcSeconds(2024, 12, 31, 23, 59, 58), lat48, lon11},
          {utcSeconds(2024, 12, 31, 23, 59, 59.5), lat48, lon11},
          {utcSeconds(2025, 1, 1, 0, 0, 1), lat48, lon11},
          {utcSeconds(2025, 1, 1, 0, 0, 2), lat48, lon11}},
         0, false},
        {"GGA after RMC rolls over midnight",
         lines({rmc("235959", "4807.038", "N", "01131.000", "E", "310324"), gga("000000.25", "4807.038", "N", "01131.000", "E")}),
         {{utcSeconds(2024, 3, 31, 23, 59, 59), lat48, lon11}, {utcSeconds(2024, 4, 1, 0, 0, 0.25), lat48, lon11}}, 0, false},
        {"ZDA dates GGA",
         lines({nmea("GPZDA,101500,29,02,2024,00,00"), gga("101501", "4807.038", "N", "01131.000", "E")}),
         {{utcSeconds(2024, 2, 29, 10, 15, 1), lat48, lon11}}, 0, false},
        {"years 99 and 00",
         lines({rmc("120000", "4807.038", "N", "01131.000", "E", "311299"),
                rmc("120000", "4807.038", "N", "01131.000", "E", "010100")}),
         {{utcSeconds(1999, 12, 31, 12, 0, 0), lat48, lon11}, {utcSeconds(2000, 1, 1, 12, 0, 0), lat48, lon11}}, 0, false},
        {"ranges checked",
         lines({rmc("250000", "4807.038", "N", "01131.000", "E", "230324"),
                rmc("120000", "9107.038", "N", "01131.000", "E", "230324"),
                rmc("120000", "4807.038", "N", "18131.000", "E", "230324"),
                rmc("120000", "4860.000", "N", "01131.000", "E", "230324"),
                rmc("120000", "4807.038", "E", "01131.000", "N", "230324"),
                rmc("120000", "4807.038", "N", "01131.000", "E", "300224"),
                rmc("120001", "4807.038", "N", "01131.000", "E", "230324")}),
         {{utcSeconds(2024, 3, 23, 12, 0, 1), lat48, lon11}}, 6, false},
        {"over-long, binary and maker lines",
         lines({"$GPRMC," + std::string(90, '1') + "*00", std::string("\x01\xFF\x7F$GPRMC\x00junk", 14),
                nmea("PGRMZ,246,f,3" + std::string(100, ',')), nmea("GPGSV,3,1,11,03,03,111,00,04,15,270,00"),
                rmc("123519", "4807.038", "N", "01131.000", "E", "230324")}),
         {{utcSeconds(2024, 3, 23, 12, 35, 19), lat48, lon11}}, 2, true},
        {"GPX 1.1 with offsets and fractions",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<gpx version=\"1.1\" creator=\"t\" xmlns=\"http://www.topografix.com/GPX/1/1\"><trk><name>a</name><trkseg>\n"
         "<trkpt lat=\"48.1\" lon=\"11.5\"><ele>500</ele><time>2024-03-31T02:30:00.250+02:00</time></trkpt>\n"
         "<trkpt lat=\"-33.8688\" lon=\"151.2093\"><time>2024-03-31T01:30:00Z</time></trkpt>\n"
         "<trkpt lat=\"40.7\" lon=\"-74.0\"><time>2024-03-30T21:31:00.5-05:00</time></trkpt>\n"
         "</trkseg></trk></gpx>\n",
         {{utcSeconds(2024, 3, 31, 0, 30, 0.25), 48.1, 11.5},
          {utcSeconds(2024, 3, 31, 1, 30, 0), -33.8688, 151.2093},
          {utcSeconds(2024, 3, 31, 2, 31, 0.5), 40.7, -74.0}},
         0, true},
        {"GPX 1.0, no time and bad position dropped",
         "<gpx version=\"1.0\" creator=\"t\" xmlns=\"http://www.topografix.com/GPX/1/0\"><trk><trkseg>"
         "<trkpt lat=\"1.5\" lon=\"2.5\"><time>2023-07-01T08:00:00Z</time></trkpt>"
         "<trkpt lat=\"1.6\" lon=\"2.6\"></trkpt>"
         "<trkpt lat=\"91\" lon=\"2.6\"><time>2023-07-01T08:00:05Z</time></trkpt>"
         "<trkpt lat=\"1.7\" lon=\"2.7\"><time>2023-07-01T08:00:10Z</time></trkpt>"
         "</trkseg></trk></gpx>",
         {{utcSeconds(2023, 7, 1, 8, 0, 0), 1.5, 2.5}, {utcSeconds(2023, 7, 1, 8, 0, 10), 1.7, 2.7}}, 2, false},
    };
}

// Each sample must give exactly its expected points, in order, and the expected drop count. The
// size is asserted before the loop, so the indexing below stays in range.
TEST(TevGPSLogReader, ReadsNMEAAndGPXAsTheirContentsSay)
{
    for (const auto& c : readCases()) {
        auto r = TevGPSLogReader::readContents(c.contents);
        ASSERT_TRUE(r) << c.what << ": " << r.errorMessage();
        EXPECT_EQ(r->droppedCount, c.dropped) << c.what;
        ASSERT_EQ(r->points.size(), c.points.size()) << c.what;
        for (size_t k = 0; k < c.points.size(); ++k) {
            // A millisecond is tight enough to prove that fractions such as the 0.25 s in the GPX
            // sample survive.
            EXPECT_NEAR(r->points[k].date.unixSeconds(), c.points[k].unixTime, 1e-3) << c.what << " #" << k;
            EXPECT_NEAR(r->points[k].latitude, c.points[k].latitude, 1e-9) << c.what << " #" << k;
            EXPECT_NEAR(r->points[k].longitude, c.points[k].longitude, 1e-9) << c.what << " #" << k;
        }
    }
}

// Holds the reader against an independent program, and goes through readFile, where the table test
// passes text directly.
TEST(TevGPSLogReader, AgreesWithGpsbabel)
{
    TempFolder dir;
    for (const auto& c : readCases()) {
        if (!c.gpsbabelAgrees) continue;
        // The content decides both the file's extension and the format name given to gpsbabel.
        const bool gpx = c.contents.find("<gpx") != std::string::npos;
        const std::string file = dir.path + "/log." + (gpx ? "gpx" : "nmea");
        writeFileBytes(file, c.contents);
        auto ours = TevGPSLogReader::readFile(file);
        ASSERT_TRUE(ours) << c.what << ": " << ours.errorMessage();
        const auto theirs = gpsbabelPoints(gpx ? "gpx" : "nmea", file);
        ASSERT_EQ(ours->points.size(), theirs.size()) << c.what;
        for (size_t k = 0; k < theirs.size(); ++k) {
            // A whole second is allowed here, so a fraction lost on the way through the CSV text
            // does not fail the test. Fractions are checked closely against the table instead.
            EXPECT_NEAR(ours->points[k].date.unixSeconds(), theirs[k].unixTime, 1.0) << c.what << " #" << k;
            EXPECT_NEAR(ours->points[k].latitude, theirs[k].latitude, 1e-6) << c.what << " #" << k;
            EXPECT_NEAR(ours->points[k].longitude, theirs[k].longitude, 1e-6) << c.what << " #" << k;
        }
    }
}

// Each case names a part of the expected message, so an input refused for some other reason still
// fails the test.
TEST(TevGPSLogReader, RefusesWhatIsNoLogOrCannotBePlacedInTime)
{
    // The 40 nested elements are all closed again, which leaves the depth as the only thing to
    // object to.
    std::string deep = "<gpx version=\"1.1\">";
    for (int k = 0; k < 40; ++k) deep += "<extensions>";
    for (int k = 0; k < 40; ++k) deep += "</extensions>";
    deep += "</gpx>";
    const struct {
        const char* what;
        std::string contents;
        const char* reason;
    } cases[] = {
        {"empty", "", "not a GPS log"},
        {"text", "hello world\nthis is not a log\n", "not a GPS log"},
        {"GGA only", lines({gga("101501", "4807.038", "N", "01131.000", "E")}), "without a date"},
        {"entity bomb", "<?xml version=\"1.0\"?><!DOCTYPE gpx [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>"
                        "<gpx version=\"1.1\"><trk><name>&b;</name></trk></gpx>",
         "DOCTYPE"},
        {"deep nesting", deep, "nested deeper"},
        {"other root", "<kml><Document/></kml>", "not <gpx>"},
        {"GPX 2.0", "<gpx version=\"2.0\"/>", "version 2.0"},
        {"cut GPX", "<gpx version=\"1.1\"><trk><trkseg><trkpt lat=\"1\" lon=\"2\"><time>2024-01-01T00:00:00Z</time>",
         "unterminated"},
    };
    // The GGA-only case has a valid fix and checksum and is refused solely because nothing in it
    // supplies a date.
    for (const auto& c : cases) {
        auto r = TevGPSLogReader::readContents(c.contents);
        ASSERT_FALSE(r) << c.what;
        EXPECT_NE(r.errorMessage().find(c.reason), std::string::npos) << c.what << ": " << r.errorMessage();
    }
}

// Going over a limit refuses the whole log; it does not cut it down to the points that fit.
TEST(TevGPSLogReader, KeepsToItsLimits)
{
    TevGPSLogReadLimits limits;
    limits.maxPoints = 2;
    const std::string three = lines({rmc("120000", "4807.038", "N", "01131.000", "E", "230324"),
                                     rmc("120001", "4807.038", "N", "01131.000", "E", "230324"),
                                     rmc("120002", "4807.038", "N", "01131.000", "E", "230324")});
    auto r = TevGPSLogReader::readContents(three, limits);
    ASSERT_FALSE(r);
    EXPECT_NE(r.errorMessage().find("more than 2 points"), std::string::npos);
    // The point limit is raised above three so that only the byte limit can refuse. Each line is
    // 61 bytes with its ending, 183 in all against 100.
    limits.maxPoints = 10;
    limits.maxBytes = 100;
    auto big = TevGPSLogReader::readContents(three, limits);
    ASSERT_FALSE(big);
    EXPECT_NE(big.errorMessage().find("larger than 100"), std::string::npos);
}

// Damages valid samples at random instead of starting from pure noise, so much of the structure
// stays intact and the parsers are reached beyond their first checks.
TEST(TevGPSLogReader, JunkNeverCrashes)
{
    const auto cases = readCases();
    std::uint32_t seed = 12345;
    // A linear congruential generator: the unsigned arithmetic wraps modulo 2^32 by definition,
    // and the fixed seed lets the same build repeat a failing run.
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    for (int round = 0; round < 3000; ++round) {
        std::string s = cases[next() % cases.size()].contents;
        const int edits = 1 + int(next() % 8);
        // An erase can leave the string empty, and the modulo by s.size() below would then divide
        // by zero.
        for (int e = 0; e < edits && !s.empty(); ++e) {
            const size_t at = next() % s.size();
            // An edit overwrites one byte, removes up to 15, or copies up to 31 bytes from
            // elsewhere in the text. Both erase and substr stop at the end of the string, so the
            // counts need no check.
            switch (next() % 3) {
            case 0: s[at] = char(next()); break;
            case 1: s.erase(at, next() % 16); break;
            default: s.insert(at, s.substr(next() % s.size(), next() % 32)); break;
            }
        }
        auto r = TevGPSLogReader::readContents(s);
        // Either outcome is accepted, but points that are returned must lie within the valid
        // ranges and a refusal must say why.
        if (r) {
            for (const auto& p : r->points) {
                EXPECT_LE(std::fabs(p.latitude), 90.0);
                EXPECT_LE(std::fabs(p.longitude), 180.0);
            }
        } else {
            EXPECT_FALSE(r.errorMessage().empty());
        }
    }
}

class TevGPSLogImport : public CatalogueTest {};

// Follows logs from the folder through offer, import and database. The steps build on each other:
// what is offered depends on what was imported before.
TEST_F(TevGPSLogImport, LogsInTheLogFolderAreOfferedImportedOnceAndReadBack)
{
    const std::string logs = TevKV3ImportOperation::gpsLogDirectory();
    ASSERT_EQ(logs, folder + "/GPSLogs");
    EXPECT_TRUE(TevKV3ImportOperation::notImportedGPSLogFileDataArray().empty()); // no folder yet
    fs::create_directories(logs);
    writeFileBytes(logs + "/a.nmea", readCases()[4].contents);
    writeFileBytes(logs + "/b.gpx", readCases()[11].contents);
    writeFileBytes(logs + "/notes.txt", "not a log\n");
    writeFileBytes(logs + "/gga.log", lines({gga("101501", "4807.038", "N", "01131.000", "E")}));

    auto offered = TevKV3ImportOperation::notImportedGPSLogFileDataArray();
    ASSERT_EQ(offered.size(), 2u); // gga.log cannot be placed in time; notes.txt is no log
    EXPECT_EQ(offered[0]->filePath(), logs + "/a.nmea");
    EXPECT_EQ(offered[1]->filePath(), logs + "/b.gpx");
    ASSERT_TRUE(offered[0]->firstDate() && offered[0]->lastDate());
    EXPECT_NEAR(offered[0]->firstDate()->unixSeconds(), utcSeconds(2024, 6, 15, 0, 0, 1), 1e-3);
    EXPECT_NEAR(offered[0]->lastDate()->unixSeconds(), utcSeconds(2024, 6, 15, 0, 0, 4), 1e-3);

    // A record with just a path to an undatable log, added behind the two good ones to make a
    // batch that partly fails.
    auto broken = std::make_shared<TevGPSLogData>();
    broken->setFilePath(logs + "/gga.log");
    offered.push_back(broken);
    std::vector<std::string> failures;
    // The call answers false as soon as one log fails, yet the others are still imported: one
    // failure is listed, and afterwards nothing is left to offer.
    EXPECT_FALSE(TevKV3ImportOperation::insertGPSLogDataFromLogDataArray_withGPSLogDBMgr(offered, nullptr, &failures));
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures[0].find("gga.log"), std::string::npos) << failures[0];
    EXPECT_TRUE(TevKV3ImportOperation::notImportedGPSLogFileDataArray().empty());

    // Importing again adds nothing.
    failures.clear();
    EXPECT_TRUE(TevKV3ImportOperation::insertGPSLogDataFromLogDataArray_withGPSLogDBMgr({offered[0]}, nullptr, &failures));

    TevDB4Ref<ITevDB4GPSLogDBMgr> mgr;
    ASSERT_EQ(TevDB4_CreateInstance(IID_ITevDB4GPSLogDBMgr, mgr.put()), kTevDB4_OK);
    CTevGeneralList<ITevDB4GPSLogFileRecord> files;
    ASSERT_EQ(mgr->GetLogFileRecordsByPath(logs + "/a.nmea", &files), kTevDB4_OK);
    ASSERT_NE(files.First(), nullptr);
    // With no second entry in the list, the repeated import above has not made another record for
    // the same path.
    EXPECT_EQ(files.First()->next, nullptr);
    std::uint64_t id = 0;
    std::uint32_t flags = 0;
    pf::Date start, end;
    files.First()->record->GetLogFileID(&id);
    files.First()->record->GetFlags(&flags);
    files.First()->record->GetPeriod(&start, &end);
    // The id, flags and period are copied out before the list releases its records.
    files.ReleaseAll();
    EXPECT_EQ(flags & 1u, 1u);
    EXPECT_NEAR(start.unixSeconds(), utcSeconds(2024, 6, 15, 0, 0, 1), 1e-3);
    EXPECT_NEAR(end.unixSeconds(), utcSeconds(2024, 6, 15, 0, 0, 4), 1e-3);
    CTevGeneralList<ITevDB4GPSLogDBRecord> points;
    ASSERT_EQ(mgr->GetLogRecordsOfLogFile(id, &points), kTevDB4_OK);
    std::vector<Expected> read;
    for (auto* p = points.First(); p; p = p->next) {
        pf::Date d;
        // The database hands positions out as 32-bit floats, hence the wider tolerance below. Near
        // 151.2 neighbouring floats are about 0.000015 apart, so rounding alone can shift a value
        // by nearly 0.000008.
        float la = 0, lo = 0;
        p->record->GetDate(&d);
        p->record->GetPosition(&la, &lo);
        read.push_back({d.unixSeconds(), la, lo});
    }
    points.ReleaseAll();
    // The table is kept in a local because expected refers into it; a reference into the temporary
    // result would dangle.
    const auto cases = readCases();
    const auto& expected = cases[4].points;
    ASSERT_EQ(read.size(), expected.size());
    for (size_t k = 0; k < read.size(); ++k) {
        EXPECT_NEAR(read[k].unixTime, expected[k].unixTime, 1e-3);
        EXPECT_NEAR(read[k].latitude, expected[k].latitude, 1e-5);
        EXPECT_NEAR(read[k].longitude, expected[k].longitude, 1e-5);
    }
}

} // namespace
