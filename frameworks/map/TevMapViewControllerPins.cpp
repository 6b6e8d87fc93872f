// Pins and tracks of the map controller.
#include "frameworks/map/TevGPSLogGroup.h"
#include "frameworks/map/TevMapViewController.h"

#include "sdk/catalogue/TevKV3Date.h"
#include "sdk/core/TevJSON.h"
#include "sdk/imaging/FileSave.h"
#include "sdk/thumbnails/ZRThumbImageBridge.h"
#include "sdk/ui/TevKV3Geometry.h"
#include "sdk/ui/ZRAlertDialogController.h"

#include "platform/Bundle.h"
#include "platform/ui/GraphicsContext.h"

#include <atomic>
#include <cctype>
#include <cmath>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

void alert(const char* id)
{
    ZRAlertDialogController a;
    a.doAlert(ZRAlertDialogController::localized(id));
}

// The extension keeps its dot and comes back in lower case, or empty when the name has none, so
// ".JPG" and ".jpg" compare equal in picturePath.
std::string lowerExtension(const fs::path& p)
{
    std::string e = p.extension().string();
    for (char& c : e)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return e;
}

// A fresh file in the picture folder named after the photo, with the extension
// appended unless the name already has it.
std::string picturePath(const std::string& folder, const std::string& photoPath, const char* extension)
{
    // The counter is shared by both picture kinds and grows on each call, so two photos of the
    // same name from different folders never share a file within one run. If the next number is 3,
    // "/a/IMG.JPG" becomes "<folder>/3/IMG.JPG" for "jpg" and "<folder>/3/IMG.JPG.png" for "png".
    static std::atomic<std::uint64_t> serial{0};
    fs::path name = fs::path(photoPath).filename();
    if (name.empty())
        name = "photo";
    std::string file = name.string();
    if (lowerExtension(name) != std::string(".") + extension)
        file += std::string(".") + extension;
    const fs::path dir = fs::path(folder) / std::to_string(++serial);
    std::error_code ec;
    // Only the last folder level is made, so the picture folder must already exist. An error is
    // not reported from here; the callers go by the result of their save.
    fs::create_directory(dir, ec);
    return (dir / file).string();
}

// Gives a picture fitted into a square of the given side, or null when the thumbnail has no valid
// one. The large picture is preferred, and the 160-point one stands in when there is none.
pf::ImageRef pictureOfThumbnail(const TevKV3ThumbnailRef& thumb, double side)
{
    if (!thumb->isCompleteLoadImage())
        thumb->loadThumbnailImage();
    pf::ImageRef image = thumb->largeThumbImage();
    if (!image)
        image = thumb->thumbnailImageForSize(pf::Size(160, 160));
    if (!image || !image->isValid())
        return nullptr;
    const pf::Size size = image->size();
    const pf::Size fitted = TevKV3Geometry::changeSizeWithKeepingAspectRatio_containerSize(size, pf::Size(side, side));
    // A side below 1 could round to 0 (0.3 would), so such a picture keeps its original size
    // instead of being scaled to nothing.
    if (fitted != size && fitted.width >= 1 && fitted.height >= 1)
        image = image->scaledToSize(pf::Size(std::round(fitted.width), std::round(fitted.height)));
    return image;
}

} // namespace

// Null when the bundle or the graphic is missing; createPinImageWithThumb_pinImage then gives
// nullopt and the pin is made without a pin picture.
pf::ImageRef TevMapViewController::pinGraphic() const
{
    auto bundle = pf::Bundle::mainBundle();
    const std::string path = bundle ? bundle->pathForResource_ofType_inDirectory("pin", "png", "map") : std::string();
    return path.empty() ? nullptr : pf::Image::imageWithContentsOfFile(path);
}

// Writes the photo as a JPEG of at most 160 points a side, as a rule, and returns its path. Any
// step that fails gives nullopt, which makePin stores as it is, so a missing picture does not stop
// the pin.
std::optional<std::string> TevMapViewController::createThumbnailImageWithThumb(const TevKV3ThumbnailRef& thumb)
{
    if (!thumb)
        return std::nullopt;
    pf::ImageRef image = pictureOfThumbnail(thumb, 160);
    const std::string folder = imageFolder();
    if (!image || folder.empty())
        return std::nullopt;
    auto bitmap = ZRBitmapFromImage(image);
    if (!bitmap)
        return std::nullopt;
    const std::string path = picturePath(folder, thumb->fullPath(), "jpg");
    FileSave save;
    // These are temporary pictures, so they need not be forced to disk one by one.
    save.setFlushesToDisk(false);
    if (save.saveAsJPEG_atPath_quality_atomically(bitmap, path, 0.7f, true) != 0)
        return std::nullopt;
    return path;
}

std::optional<std::string> TevMapViewController::createPinImageWithThumb_pinImage(const TevKV3ThumbnailRef& thumb,
                                                                                  const pf::ImageRef& pin)
{
    if (!thumb || !pin || !pin->isValid())
        return std::nullopt;
    pf::ImageRef image = pictureOfThumbnail(thumb, 60);
    const std::string folder = imageFolder();
    if (!image || folder.empty())
        return std::nullopt;
    const pf::Size pinSize = pin->size();
    const pf::Size picSize = image->size();
    // Drawn at one pixel a point whatever the screen, so the file is the point size.
    auto canvas = pf::Image::imageWithSize(pf::Size(60, 60 + pinSize.height), 1.0);
    canvas->lockFocus();
    // The pin graphic takes the strip that starts at 0 and the photo starts where it ends, both
    // centred across the 60 points. With a 20 x 30 pin and a 40 x 60 photo the canvas is 60 x 90,
    // the pin is drawn at (20, 0) and the photo at (10, 30). The floor keeps the left edges on
    // whole pixels.
    pin->drawInRect(pf::Rect(std::floor((60 - pinSize.width) * 0.5), 0, pinSize.width, pinSize.height));
    image->drawInRect(pf::Rect(std::floor((60 - picSize.width) * 0.5), pinSize.height, picSize.width, picSize.height));
    canvas->unlockFocus();
    auto bitmap = ZRBitmapFromImage(canvas);
    if (!bitmap)
        return std::nullopt;
    const std::string path = picturePath(folder, thumb->fullPath(), "png");
    FileSave save;
    save.setFlushesToDisk(false);
    if (save.saveAsPNG_atPath_atomically(bitmap, path, true) != 0)
        return std::nullopt;
    return path;
}

// Null pins and pins without a filled dictionary are left out, so the list can be shorter than the
// input. No pins at all still gives {"photos": []}, which removeAllMarkers depends on.
pf::Dictionary TevMapViewController::markerListWithPins(const std::vector<TevMapPinInfoRef>& pins)
{
    pf::Array photos;
    photos.reserve(pins.size());
    for (const auto& pin : pins) {
        if (!pin)
            continue;
        auto d = pin->jsonDictionary();
        if (d && !d->empty())
            photos.emplace_back(std::move(*d));
    }
    return pf::Dictionary{{"photos", std::move(photos)}};
}

void TevMapViewController::sendMarkers(const std::string& function, const std::vector<TevMapPinInfoRef>& pins,
                                       bool withZero)
{
    auto json = TevJSON::jsonRepresentationWithDictionary(markerListWithPins(pins));
    if (!json.ok())
        return;
    // The JSON text is encoded a second time, as a string, because the page function takes one
    // string argument: {"photos":[]} is sent as "{\"photos\":[]}", followed by ", 0" when withZero
    // is set. If either encoding fails, nothing is sent.
    auto quoted = TevJSON::jsonRepresentationWithString(json.value());
    if (!quoted.ok())
        return;
    callPage(function, quoted.value() + (withZero ? ", 0" : ""));
}

TevMapPinInfoRef TevMapViewController::makePin(const TevKV3ThumbnailRef& thumb, bool withPinPicture,
                                               const pf::ImageRef& pin)
{
    auto info = std::make_shared<TevMapPinInfo>();
    info->setThumbnail(thumb);
    if (withPinPicture)
        info->setPinImageFilePath(createPinImageWithThumb_pinImage(thumb, pin));
    info->setThumbnailImagePath(createThumbnailImageWithThumb(thumb));
    return info;
}

// Pins are gathered in the loop and go to the page in at most two calls afterwards, one for
// removals and one for additions. The result holds the thumbnails that got a pin, in input order;
// skipped and refused ones are absent.
std::vector<TevKV3ThumbnailRef> TevMapViewController::addPins(const std::vector<TevKV3ThumbnailRef>& thumbs,
                                                              const std::function<bool()>& before,
                                                              const std::optional<pf::Point>& dropPoint)
{
    // A drop places every thumbnail at the point with its pin picture; otherwise only
    // located ones, with pin pictures in map mode.
    const bool dropped = dropPoint.has_value();
    const bool withPinPicture = dropped || !propertyMode_;
    const pf::ImageRef pin = withPinPicture ? pinGraphic() : nullptr;
    std::vector<TevMapPinInfoRef> replaced, added;
    std::vector<TevKV3ThumbnailRef> result;
    bool tooMany = false;
    for (const auto& thumb : thumbs) {
        // Runs even for thumbnails that are skipped below. A false ends the loop only: pins
        // gathered so far are still sent.
        if (before && !before())
            break;
        if (!thumb || thumb->fullPath().empty() || (!dropped && !thumb->hasLocationData()))
            continue;
        const std::string path = thumb->fullPath();
        // A photo has one entry per path, so its old pin leaves the dictionary before the limit is
        // tested. With 10000 pins on the map, replacing one brings the size to 9999 and passes,
        // while a new path is refused.
        if (auto it = pinInfoDict_.find(path); it != pinInfoDict_.end()) {
            replaced.push_back(it->second);
            pinInfoDict_.erase(it);
        }
        if (pinInfoDict_.size() > kMaxPinCount - 1 || !checkAccumulationPinAndTrack()) {
            tooMany = true;
            // The loop goes on after a refusal, since a later thumbnail may replace its own pin
            // and need no extra place. The user gets one message after the loop, however many were
            // refused.
            continue;
        }
        // Matters for drops: a thumbnail without a position counts as located from here on, so a
        // later call without a drop point accepts it too.
        thumb->setHasLocationData(true);
        auto info = makePin(thumb, withPinPicture, pin);
        if (dropped)
            info->setViewPoint(*dropPoint);
        added.push_back(info);
        pinInfoDict_[path] = info;
        // Counts additions, not pins on the map: replacing a pin raises it again and nothing here
        // lowers it.
        ++accumulationPinCount_;
        result.push_back(thumb);
    }
    // Old pins go before the new ones are sent, because both carry the same paths and a later
    // removal could take the new ones away.
    if (!replaced.empty())
        sendMarkers("removeMarkers", replaced, true);
    if (!added.empty()) {
        sendMarkers(shouldAdjustViewAreaWithThumbnail_ ? "insertMarkers" : "addMarkers", added, false);
        // A drop leaves the flag for the pins that follow it.
        if (!dropped)
            shouldAdjustViewAreaWithThumbnail_ = false;
    }
    if (tooMany)
        alert("IDGM_KL3_ERR_ADD_TO_MAP_TO_MANY");
    if (propertyMode_)
        setMarkerModeBeforeMakeMarkers("Property");
    return result;
}

std::vector<TevKV3ThumbnailRef> TevMapViewController::addThumbnailsFromArray_withInvocation(
    const std::vector<TevKV3ThumbnailRef>& thumbs, const std::function<bool()>& before)
{
    return addPins(thumbs, before, std::nullopt);
}

std::vector<TevKV3ThumbnailRef> TevMapViewController::addThumbnailsFromArray(const std::vector<TevKV3ThumbnailRef>& thumbs)
{
    return addThumbnailsFromArray_withInvocation(thumbs, {});
}

std::vector<TevKV3ThumbnailRef> TevMapViewController::addThumbnailsFromArray_withPoint(
    const std::vector<TevKV3ThumbnailRef>& thumbs, pf::Point point)
{
    return addPins(thumbs, {}, point);
}

// Sends an empty photo list. Only the page is told; pinInfoDict_ and the accumulated counts stay
// as they are.
void TevMapViewController::removeAllMarkers() { sendMarkers("insertMarkers", {}, false); }

void TevMapViewController::clear()
{
    callPage("insertMarkers", "\"\"");
    clearGPSLogData();
}

bool TevMapViewController::checkAccumulationPinAndTrack()
{
    // A track point weighs 1.2 pins, in whole numbers. 100000 pins and 250000 points give 100000 +
    // 300000 = 400000, which passes; one more pin reaches 400001 and is refused.
    if (accumulationPinCount_ + (accumulationTrackCount_ * 12) / 10 < kAccumulationLimit)
        return true;
    // The warning is shown once, then stays silent until
    // setHideAccumulationPinAndTrackCountError(false) is called. The refusal itself does not
    // depend on this flag.
    if (!hideAccumulationError_) {
        alert("IDGM_KL3_WARNING_MAP_MEMORY_LEAK");
        hideAccumulationError_ = true;
    }
    return false;
}

// Building the list also marks every visible group as added to the view, so it is not a pure
// conversion. Hidden and null groups are neither listed nor counted.
pf::Dictionary TevMapViewController::trackListWithGroups(const std::vector<std::shared_ptr<TevGPSLogGroup>>& groups,
                                                         std::size_t* pointCount)
{
    pf::Array positions;
    std::size_t points = 0;
    for (const auto& group : groups) {
        if (!group || !group->visible())
            continue;
        group->setAddedToView(true);
        pf::Dictionary track{{"fileId", pf::Value(group->mainLogFileID())}};
        if (auto d = TevKV3Date::dateWithUllValue(group->firstDateULL()))
            track["d1"] = d->unixSeconds();
        if (auto d = TevKV3Date::dateWithUllValue(group->lastDateULL()))
            track["d2"] = d->unixSeconds();
        pf::Array logs;
        // Remembers each file's visibility, so the group is searched once per file and not once
        // per point. A file that the group does not know counts as hidden and its points are left
        // out.
        std::map<std::uint64_t, bool> visibleFile;
        for (const auto& log : group->logArray()) {
            if (!log)
                continue;
            auto [it, fresh] = visibleFile.try_emplace(log->logFileID(), false);
            if (fresh) {
                auto file = group->logFileWithLogFileID(log->logFileID());
                it->second = file && file->visible();
            }
            if (!it->second)
                continue;
            logs.emplace_back(pf::Dictionary{{"latitude", double(log->latitude())},
                                             {"longitude", double(log->longitude())},
                                             {"datetime", pf::Value(log->dateULL())}});
        }
        track["logs"] = std::move(logs);
        // Takes the group's whole log array, points of hidden files included: with 1000 points,
        // 400 of them in a hidden file, 600 are sent and 1000 counted.
        points += group->logArray().size();
        positions.emplace_back(std::move(track));
    }
    if (pointCount)
        *pointCount = points;
    return pf::Dictionary{{"positions", std::move(positions)}};
}

void TevMapViewController::addTrackWithLogGroupArray(const std::vector<std::shared_ptr<TevGPSLogGroup>>& groups)
{
    std::size_t points = 0;
    auto json = TevJSON::jsonRepresentationWithDictionary(trackListWithGroups(groups, &points));
    if (json.ok())
        callPage("addTrack", TevJSON::jsonRepresentationWithString(json.value()).value());
    // Counted after the call, so the limits below only warn and never hold a track back. Exactly
    // 50000 points still go to the accumulation check; 50001 bring the per-call message instead.
    accumulationTrackCount_ += std::int64_t(points);
    if (points <= kMaxTrackPointsPerCall)
        checkAccumulationPinAndTrack();
    else
        alert("IDGM_KL3_MAP_LIMIT_PIN_AND_LOG");
}

// An empty position list is sent to the page and the controller's log data is released;
// accumulationTrackCount_ and selectedTrackID_ keep their values.
void TevMapViewController::clearGPSLogData()
{
    callPage("addTrack", TevJSON::jsonRepresentationWithString("{\"positions\":[]}").value());
    setGpsLogData(nullptr);
}

void TevMapViewController::fitToGPSLogDataWithLogFileID(std::uint64_t id)
{
    callPage("fitToTrack", TevJSON::jsonRepresentationWithNumber(id));
}

void TevMapViewController::selectTrackWithLogFileID(std::uint64_t id)
{
    callPage("selectTrack", TevJSON::jsonRepresentationWithNumber(id));
    setSelectedTrackID(id);
}

// Only the page is told: gpsLogData_, selectedTrackID_ and the accumulated count do not change.
void TevMapViewController::removeTrackWithLogFileID(std::uint64_t id)
{
    callPage("deleteTrack", TevJSON::jsonRepresentationWithNumber(id));
}

