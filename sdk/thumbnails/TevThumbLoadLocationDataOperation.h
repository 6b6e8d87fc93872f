// TevThumbLoadLocationDataOperation: reads the GPS position of each given thumbnail
// from its file's Exif data on a worker thread (setHasLocationData, latitude,
// longitude, altitude and image direction when the file has them), then posts "TevThumbLoadLocationDataFinished" (object: the
// operation) on the main thread. A cancelled operation stops between files and
// still posts its notice.
#pragma once

#include "sdk/thumbnails/TevKV3Thumbnail.h"

#include "platform/OperationQueue.h"

#include <optional>
#include <vector>

class TevThumbLoadLocationDataOperation : public pf::Operation {
public:
    std::string className() const override { return "TevThumbLoadLocationDataOperation"; }
    const std::vector<TevKV3ThumbnailRef>& thumbnailArray() const { return thumbs_; }
    void setThumbnailArray(std::vector<TevKV3ThumbnailRef> thumbs) { thumbs_ = std::move(thumbs); }
    // Thumbnails whose position was found.
    std::size_t locatedCount() const { return located_; }
    void main() override;

    // Reads the position of one file; NO when it has none.
    static bool readLocationOfFile(const std::string& path, float* latitude, float* longitude);
    // The same, with the altitude and direction when the file records them.
    static bool readLocationOfFile(const std::string& path, float* latitude, float* longitude,
                                   std::optional<float>* altitude, std::optional<float>* direction);

private:
    std::vector<TevKV3ThumbnailRef> thumbs_;
    std::size_t located_ = 0;
};
