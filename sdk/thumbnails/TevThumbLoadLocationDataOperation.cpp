/*
 * Fills in GPS positions for a batch of thumbnails by opening the Exif data of their files. The
 * operation walks its array in order, hands each path that needs reading to the static reader, and
 * copies a found position onto the thumbnail. The static reader uses no operation state, so it
 * also works without an operation. The count of located thumbnails is settled before the closing
 * notice is posted.
 */
#include "sdk/thumbnails/TevThumbLoadLocationDataOperation.h"

#include "sdk/imaging/ZRExifInfo.h"

#include "platform/NotificationCenter.h"

bool TevThumbLoadLocationDataOperation::readLocationOfFile(const std::string& path, float* latitude, float* longitude)
{
    return readLocationOfFile(path, latitude, longitude, nullptr, nullptr);
}

bool TevThumbLoadLocationDataOperation::readLocationOfFile(const std::string& path, float* latitude, float* longitude,
                                                           std::optional<float>* altitude,
                                                           std::optional<float>* direction)
{
    auto exif = ZRExifInfo::initWithPath_readOnly(path, true);
    if (!exif)
        return false;
    ZRGPSProperty gps{};
    if (!exif->gpsProperty(&gps))
        return false;
    // Both coordinates go into locals first, so a file with only one of them leaves the caller's
    // values untouched.
    float lat = 0, lon = 0;
    if (!ZRExifInfo::latitude_withGPSProperty(&lat, &gps) || !ZRExifInfo::longitude_withGPSProperty(&lon, &gps))
        return false;
    *latitude = lat;
    *longitude = lon;
    if (altitude)
        *altitude = gps.altitude ? std::optional<float>(float(*gps.altitude)) : std::nullopt;
    if (direction)
        *direction = gps.direction ? std::optional<float>(float(*gps.direction)) : std::nullopt;
    return true;
}

void TevThumbLoadLocationDataOperation::main()
{
    located_ = 0;
    for (const auto& t : thumbs_) {
        if (isCancelled())
            break;
        if (!t)
            continue;
        // A thumbnail that already has a position counts as located without its file being opened
        // again.
        if (t->hasLocationData()) {
            ++located_;
            continue;
        }
        float lat = 0, lon = 0;
        std::optional<float> alt, dir;
        if (!t->fullPath().empty() && readLocationOfFile(t->fullPath(), &lat, &lon, &alt, &dir)) {
            t->setLocation(lat, lon);
            if (alt)
                t->setAltitude(*alt);
            if (dir)
                t->setDirection(*dir);
            ++located_;
        }
    }
    // Reached after a cancelled loop too; the worker does not wait for the observers to run.
    pf::NotificationCenter::defaultCenter().postNotificationOnMainThread_waitUntilDone(
        pf::Notification(kTevThumbLoadLocationDataFinished, this), false);
}
