/*
 * Lists a PTP camera's objects as thumbnails and keeps the images and movies; without a device or
 * an object list the result is empty, and a cancelled run returns what it has gathered so far.
 */
#include "sdk/thumbnails/TevKV3ThumbnailDataSourcePTP.h"

#include "sdk/thumbnails/TevKV3PTPThumbnail.h"

TevKV3ThumbnailDataSourcePTP::TevKV3ThumbnailDataSourcePTP() { arrangement_.sortKind = kTevSortNameAscending; }

void TevKV3ThumbnailDataSourcePTP::setPtpDevice(TevDCComPTPDeviceRef device)
{
    device_ = std::move(device);
    // The list read from the previous device no longer counts as prepared.
    prepared_ = false;
}

std::vector<TevKV3ThumbnailRef> TevKV3ThumbnailDataSourcePTP::loadThumbnails()
{
    std::vector<TevKV3ThumbnailRef> out;
    if (!device_)
        return out;
    auto objects = device_->objectInfoArray();
    if (!objects)
        return out;
    for (const auto& info : objects.value()) {
        if (cancelled_.load())
            return out;
        auto t = TevKV3PTPThumbnail::thumbnailWithDevice_objectInfo(device_, info);
        if (t->kind() == kTevThumbKindImage || t->kind() == kTevThumbKindMovie)
            out.push_back(t);
    }
    if (needsFileDates_.load())
        for (const auto& t : out)
            t->loadThumbnailData();
    return out;
}
