/*
 * Holds the data of one map pin behind a single mutex and turns it into the dictionary the page is
 * sent. Each getter returns a copy made under lock_, so a caller never keeps a reference into the
 * object. jsonDictionary reads the pin only through those getters and uses pictureAddress to turn
 * picture paths into addresses.
 */
#include "frameworks/map/TevMapPinInfo.h"

#include "sdk/catalogue/TevKV3Date.h"
#include "sdk/imaging/ZRUtilsDate.h"

#include "platform/web/WebResourceScheme.h"

#include <cmath>
#include <filesystem>

TevKV3ThumbnailRef TevMapPinInfo::thumbnail() const
{
    std::lock_guard<std::mutex> g(lock_);
    return thumbnail_;
}

void TevMapPinInfo::setThumbnail(TevKV3ThumbnailRef thumbnail)
{
    std::lock_guard<std::mutex> g(lock_);
    thumbnail_ = std::move(thumbnail);
}

std::optional<std::string> TevMapPinInfo::pinImageFilePath() const
{
    std::lock_guard<std::mutex> g(lock_);
    return pinImageFilePath_;
}

void TevMapPinInfo::setPinImageFilePath(std::optional<std::string> path)
{
    std::lock_guard<std::mutex> g(lock_);
    pinImageFilePath_ = std::move(path);
}

std::optional<std::string> TevMapPinInfo::thumbnailImagePath() const
{
    std::lock_guard<std::mutex> g(lock_);
    return thumbnailImagePath_;
}

void TevMapPinInfo::setThumbnailImagePath(std::optional<std::string> path)
{
    std::lock_guard<std::mutex> g(lock_);
    thumbnailImagePath_ = std::move(path);
}

pf::Point TevMapPinInfo::viewPoint() const
{
    std::lock_guard<std::mutex> g(lock_);
    return viewPoint_;
}

void TevMapPinInfo::setViewPoint(pf::Point p)
{
    std::lock_guard<std::mutex> g(lock_);
    viewPoint_ = p;
}

namespace {

// The address of a picture in the folder the picture host serves; nullopt outside it.
std::optional<std::string> pictureAddress(const std::string& path)
{
    const std::string folder = pf::WebResourceScheme::folderForHost(TevMapPinInfo::kImageHost);
    if (folder.empty())
        return std::nullopt;
    // The comparison is purely textual and resolves no links. With the folder "/t/a", "/t/a/x.png"
    // gives "x.png", while "/t/b/x.png" gives "../b/x.png" and is refused.
    const auto rel = std::filesystem::path(path).lexically_relative(folder);
    if (rel.empty() || rel.native().rfind("..", 0) == 0)
        return std::nullopt;
    return pf::WebResourceScheme::urlForHost_path(TevMapPinInfo::kImageHost, rel.generic_string());
}

double asFloat(float f) { return double(f); }

} // namespace

// lock_ is not recursive, so it must not be held here while the getters run; the fields are
// therefore read one by one.
std::optional<pf::Dictionary> TevMapPinInfo::jsonDictionary() const
{
    const auto thumb = thumbnail();
    if (!thumb || thumb->fullPath().empty())
        return std::nullopt;
    pf::Dictionary d;
    d["original_path"] = thumb->fullPath();
    if (const auto pin = pinImageFilePath())
        if (auto address = pictureAddress(*pin))
            d["pin_path"] = *address;
    const pf::Point p = viewPoint();
    // A point of exactly (0, 0) counts as no drop point, and the photo's own position is sent
    // instead. A point of (12.9, 40.2) is sent as 12 and 40.
    if (p.x != 0 || p.y != 0) {
        d["point_x"] = std::int64_t(std::trunc(p.x));
        d["point_y"] = std::int64_t(std::trunc(p.y));
    } else {
        d["latitude"] = asFloat(thumb->latitude());
        d["longitude"] = asFloat(thumb->longitude());
    }
    std::uint64_t when = thumb->shootingDateTime();
    // A zero date may only mean that the photo's data is not loaded yet, so it is loaded once and
    // read again. A date that is still zero gives an empty string below.
    if (when == 0 && !thumb->isCompleteLoadData()) {
        thumb->loadThumbnailData();
        when = thumb->shootingDateTime();
    }
    std::string shot;
    if (auto c = TevKV3Date::dateComponentsWithUllValue_timeZone(when, TevKV3TimeZone::localTimeZone()); c && when)
        shot = ZRUtilsGetLocalizedShortDateTimeString(c->year, c->month, c->day, c->hour, c->minute, c->second);
    d["shooting_datetime"] = shot;
    if (thumb->hasAltitude())
        d["altitude"] = asFloat(thumb->altitude());
    if (thumb->hasDirection())
        d["direction"] = asFloat(thumb->direction());
    if (const auto image = thumbnailImagePath())
        if (auto address = pictureAddress(*image))
            d["image_path"] = *address;
    return d;
}
