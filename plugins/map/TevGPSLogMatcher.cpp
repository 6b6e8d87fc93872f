/*
 * Places photos on recorded GPS tracks by time. Photo facts are first read from the image files on
 * several threads, and matching then works on those values alone. Each log file in turn is tried
 * against the photos still open: a photo gets a moment, the moment is looked up between track
 * points, and a hit is recorded under the photo's index. Points must be in ascending date order,
 * because the lookup is a binary search and takes the first and last points as the track's bounds.
 */
#include "plugins/map/TevGPSLogMatcher.h"

#include "sdk/imaging/ZRExifInfo.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

TevGPSLogMatchPhoto TevGPSLogMatchPhoto::photoWithFile(const std::string& path, bool located,
                                                       std::optional<pf::Date> catalogueMoment)
{
    TevGPSLogMatchPhoto photo;
    photo.path = path;
    photo.located = located;
    photo.catalogueMoment = catalogueMoment;
    const auto exif = ZRExifInfo::initWithPath_readOnly(path, true);
    if (!exif) return photo;
    ZRGPSProperty gps;
    photo.exifPosition = exif->gpsProperty(&gps);
    // Zero counts as no UTC time, leaving the wall clock or catalogue moment to decide.
    if (const std::int64_t utc = exif->dateTimeOriginalUTC64()) photo.exifMoment = pf::Date::fromUnix(double(utc));
    if (const auto date = exif->dateTimeOriginalExifOnly()) photo.wallClock = double(date->wallClockSeconds());
    return photo;
}

std::vector<TevGPSLogMatchPhoto> TevGPSLogMatchPhoto::photosWithFiles(const std::vector<Source>& sources)
{
    std::vector<TevGPSLogMatchPhoto> photos(sources.size());
    std::atomic<std::size_t> next{0};
    // The shared counter hands each index to one worker, so results keep the order of the sources
    // and need no lock.
    auto work = [&] {
        for (std::size_t i = next++; i < sources.size(); i = next++)
            photos[i] = photoWithFile(sources[i].path, sources[i].located, sources[i].catalogueMoment);
    };
    // The calling thread counts as a worker: 3 sources start at most two threads, and no sources
    // start none.
    const std::size_t workers =
        std::min<std::size_t>(sources.size(), std::clamp(std::thread::hardware_concurrency(), 2u, 8u));
    std::vector<std::thread> pool;
    for (std::size_t k = 1; k < workers; ++k) pool.emplace_back(work);
    work();
    for (auto& t : pool) t.join();
    return photos;
}

std::optional<pf::Date> TevGPSLogMatcher::momentOfPhoto(const TevGPSLogMatchPhoto& photo, const TevGPSLogMatchFile& file,
                                                        const TevGPSLogMatchOptions& options)
{
    // A manual offset overrides even an EXIF UTC time: wall clock 12:00:00 with offset 3600 gives
    // 11:00:00.
    if (options.manualOffsetSeconds) {
        if (photo.wallClock) return pf::Date::fromUnix(*photo.wallClock - *options.manualOffsetSeconds);
        return std::nullopt;
    }
    if (photo.exifMoment) return photo.exifMoment;
    if (photo.wallClock) {
        std::optional<pf::Date> first, last;
        if (!file.points.empty()) {
            first = file.points.front().date;
            last = file.points.back().date;
        }
        // The file's own zone comes first, so one photo can get different moments for different
        // files.
        const pf::TimeZone& zone = file.zone ? *file.zone : options.fallbackZone;
        return zone.momentOfWallClock(*photo.wallClock, first, last);
    }
    return photo.catalogueMoment;
}

std::optional<std::pair<double, double>> TevGPSLogMatcher::positionAt(const std::vector<TevGPSLogPoint>& points,
                                                                      const pf::Date& moment)
{
    if (points.empty() || moment < points.front().date || points.back().date < moment) return std::nullopt;
    // The first point at or after the moment, and the last at or before it.
    const auto after = std::lower_bound(points.begin(), points.end(), moment,
                                        [](const TevGPSLogPoint& p, const pf::Date& t) { return p.date < t; });
    if (after == points.end()) return std::nullopt;
    if (after->date == moment) return std::make_pair(after->latitude, after->longitude);
    const TevGPSLogPoint& p1 = *after;
    // A point before this one exists: the moment is later than the first point, or an exact hit
    // would have returned. So t1 > t0 as well.
    const TevGPSLogPoint& p0 = *(after - 1);
    const double t0 = p0.date.secondsSinceReferenceDate, t1 = p1.date.secondsSinceReferenceDate;
    const double f = (moment.secondsSinceReferenceDate - t0) / (t1 - t0);
    // Takes the short way across the 180° meridian: from 179 to -179, lon1 becomes 181, and f =
    // 0.75 gives 180.5, wrapped to -179.5.
    double lon1 = p1.longitude;
    if (lon1 - p0.longitude > 180) lon1 -= 360;
    else if (p0.longitude - lon1 > 180) lon1 += 360;
    double lon = p0.longitude + f * (lon1 - p0.longitude);
    if (lon > 180) lon -= 360;
    else if (lon < -180) lon += 360;
    return std::make_pair(p0.latitude + f * (p1.latitude - p0.latitude), lon);
}

std::vector<TevGPSLogMatch> TevGPSLogMatcher::match(const std::vector<TevGPSLogMatchFile>& files,
                                                    const std::vector<TevGPSLogMatchPhoto>& photos,
                                                    const TevGPSLogMatchOptions& options)
{
    std::vector<TevGPSLogMatch> out;
    std::vector<bool> matched(photos.size(), false);
    for (const auto& file : files) {
        if (file.points.empty()) continue;
        for (std::size_t i = 0; i < photos.size(); ++i) {
            const auto& photo = photos[i];
            // The first file that fits wins. Rematching reopens located photos, but not those with
            // an EXIF position.
            if (matched[i] || photo.exifPosition || (photo.located && !options.enableRematching)) continue;
            const auto moment = momentOfPhoto(photo, file, options);
            if (!moment) continue;
            const auto position = positionAt(file.points, *moment);
            if (!position) continue;
            matched[i] = true;
            out.push_back({i, file.logFileID, *moment, position->first, position->second});
        }
    }
    std::sort(out.begin(), out.end(), [](const TevGPSLogMatch& a, const TevGPSLogMatch& b) {
        return a.photoIndex < b.photoIndex;
    });
    return out;
}
