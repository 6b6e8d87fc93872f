// TevGPSLogMatcher: places photos on GPS logs by the time they were taken.
//
// A photo's moment: in manual matching its Exif wall clock less the offset the user gave;
// otherwise the universal time the file records (Exif OffsetTimeOriginal or the GPS time
// stamp), else its Exif wall clock read in the zone of the log's place, else in the fallback
// zone (this computer's), each at the photo's own date. A wall clock repeated when the clocks
// go back takes the moment inside the log's period; one skipped when they go forward is read
// past the gap. A photo without an Exif date takes its catalogue moment.
//
// A photo matches a log file when its moment lies within the file's first and last point; its
// position is interpolated between the points around the moment (the short way across the
// 180th meridian). Photos whose file holds a GPS position never take part; photos already
// located only with rematching. Each photo takes its first match in the order of the files.
#pragma once

#include "sdk/catalogue/TevGPSLogReader.h"

#include "platform/TimeZone.h"
#include "platform/Value.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct TevGPSLogMatchFile {
    std::uint64_t logFileID = 0;
    std::vector<TevGPSLogPoint> points; // in time order
    std::optional<pf::TimeZone> zone;   // the zone of the log's place, when known
};

struct TevGPSLogMatchPhoto {
    std::string path;
    bool located = false;               // has a position already (loaded or pending)
    bool exifPosition = false;          // the file itself holds a GPS position
    std::optional<pf::Date> exifMoment; // universal time recorded in the file
    std::optional<double> wallClock;    // Exif shooting date, seconds as if UTC
    std::optional<pf::Date> catalogueMoment;

    // What the file's Exif data says (located as given).
    static TevGPSLogMatchPhoto photoWithFile(const std::string& path, bool located,
                                             std::optional<pf::Date> catalogueMoment = std::nullopt);
    // photoWithFile of each path (located, catalogue moment), several files read at a time.
    struct Source {
        std::string path;
        bool located = false;
        std::optional<pf::Date> catalogueMoment;
    };
    static std::vector<TevGPSLogMatchPhoto> photosWithFiles(const std::vector<Source>& sources);
};

struct TevGPSLogMatchOptions {
    bool enableRematching = false;
    std::optional<std::int32_t> manualOffsetSeconds;
    pf::TimeZone fallbackZone = pf::TimeZone::system();
};

struct TevGPSLogMatch {
    std::size_t photoIndex = 0;
    std::uint64_t logFileID = 0;
    pf::Date moment;
    double latitude = 0, longitude = 0;
};

class TevGPSLogMatcher {
public:
    static std::optional<pf::Date> momentOfPhoto(const TevGPSLogMatchPhoto& photo, const TevGPSLogMatchFile& file,
                                                 const TevGPSLogMatchOptions& options);
    // The position at a moment inside the points' period; nullopt outside it.
    static std::optional<std::pair<double, double>> positionAt(const std::vector<TevGPSLogPoint>& points,
                                                               const pf::Date& moment);
    static std::vector<TevGPSLogMatch> match(const std::vector<TevGPSLogMatchFile>& files,
                                             const std::vector<TevGPSLogMatchPhoto>& photos,
                                             const TevGPSLogMatchOptions& options);
};
