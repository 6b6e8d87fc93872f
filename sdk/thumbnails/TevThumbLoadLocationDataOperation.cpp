#include "sdk/thumbnails/TevThumbLoadLocationDataOperation.h"

#include "sdk/imaging/ZRExifInfo.h"

#include "platform/NotificationCenter.h"

bool TevThumbLoadLocationDataOperation::readLocationOfFile(const std::string& path, float* latitude, float* longitude)
{
    auto exif = ZRExifInfo::initWithPath_readOnly(path, true);
    if (!exif)
        return false;
    ZRGPSProperty gps{};
    if (!exif->gpsProperty(&gps))
        return false;
    float lat = 0, lon = 0;
    if (!ZRExifInfo::latitude_withGPSProperty(&lat, &gps) || !ZRExifInfo::longitude_withGPSProperty(&lon, &gps))
        return false;
    *latitude = lat;
    *longitude = lon;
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
        if (t->hasLocationData()) {
            ++located_;
            continue;
        }
        float lat = 0, lon = 0;
        if (!t->fullPath().empty() && readLocationOfFile(t->fullPath(), &lat, &lon)) {
            t->setLocation(lat, lon);
            ++located_;
        }
    }
    pf::NotificationCenter::defaultCenter().postNotificationOnMainThread_waitUntilDone(
        pf::Notification(kTevThumbLoadLocationDataFinished, this), false);
}
