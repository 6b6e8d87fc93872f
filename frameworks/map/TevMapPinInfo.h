// TevMapPinInfo: one photo's pin on the map: the photo, its two temporary pictures
// (the pin picture of map mode and the balloon thumbnail) and, for a dropped photo,
// the point of the page where it was dropped.
//
// jsonDictionary is what the page gets for the pin: "original_path", the place
// ("point_x"/"point_y" for a drop point, else "latitude"/"longitude"),
// "shooting_datetime" as a short local date and time, "altitude" and "direction"
// when the photo has them, and the pictures as addresses of the controller's
// picture host ("pin_path", "image_path"); nullopt when the photo has no path.
// The pictures' host is "lumio-resource://<imageHost>/<file name>".
#pragma once

#include "sdk/thumbnails/TevKV3Thumbnail.h"

#include "platform/Geometry.h"
#include "platform/Object.h"
#include "platform/Value.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>

class TevMapPinInfo : public pf::Object {
public:
    std::string className() const override { return "TevMapPinInfo"; }

    TevKV3ThumbnailRef thumbnail() const;
    void setThumbnail(TevKV3ThumbnailRef thumbnail);
    std::optional<std::string> pinImageFilePath() const;
    void setPinImageFilePath(std::optional<std::string> path);
    std::optional<std::string> thumbnailImagePath() const;
    void setThumbnailImagePath(std::optional<std::string> path);
    pf::Point viewPoint() const;
    void setViewPoint(pf::Point p);

    // The lumio-resource host that serves the pictures' folder.
    static constexpr const char* kImageHost = "mapimages";
    std::optional<pf::Dictionary> jsonDictionary() const;

private:
    mutable std::mutex lock_;
    TevKV3ThumbnailRef thumbnail_;
    std::optional<std::string> pinImageFilePath_, thumbnailImagePath_;
    pf::Point viewPoint_;
};

using TevMapPinInfoRef = std::shared_ptr<TevMapPinInfo>;
