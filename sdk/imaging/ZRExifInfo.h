// ZRExifInfo: the metadata of one picture or movie file (Exif, IPTC, XMP, sizes),
// read once when the object is made and refreshed after each write.
//
// Format codes (format()): 1 JPEG without Exif, 2 TIFF without Exif, 3 QuickTime
// movie, 8 RAW, 9 JPEG with a camera's Exif (Make or Model present), 10 TIFF with
// Exif, 11 JPEG whose Exif names no camera (written by another program),
// 18 AVI, 20 MP4, 27 multi-picture JPEG; 0 for anything else.
//
// Every write goes to a temporary copy in the file's folder, is read back and
// checked, and only then replaces the file; a failed write leaves the file as it was.
// An object opened read-only refuses writes.
//
// Where values live: the upload flag is the XMP property tevLumio:SNSUploadFlag and
// the multi-aspect trimming rectangle tevLumio:MultiAspectTrimmingRect ("{{x, y},
// {w, h}}" in stored pixel coordinates, top-left origin) of the namespace
// kZRLumioXmpNamespace; the comment is the Exif user comment.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Geometry.h"

inline constexpr const char* kZRLumioXmpNamespace = "http://ns.tevarne.invalid/lumio/1.0/";
inline constexpr const char* kZRLumioXmpPrefix = "tevLumio";

// A shooting date as the file records it: wall-clock fields, with the offset from
// UTC when the file gives one.
struct ZRExifDateTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    std::optional<int> utcOffsetMinutes;
    // The fields read as UTC: seconds since 1970-01-01 00:00:00.
    int64_t wallClockSeconds() const;
    friend bool operator==(const ZRExifDateTime&, const ZRExifDateTime&) = default;
};

struct ZRGPSProperty {
    double latitude = 0;  // degrees, north positive
    double longitude = 0; // degrees, east positive
    std::optional<double> altitude; // metres above sea level
};

class ZRExifInfo {
public:
    // nullptr when the file does not exist or is not a regular file. A file whose
    // metadata cannot be parsed still answers an object with what could be learnt.
    static std::shared_ptr<ZRExifInfo> initWithPath(const std::string& path);
    static std::shared_ptr<ZRExifInfo> initWithPath_readOnly(const std::string& path, bool readOnly);
    ~ZRExifInfo();

    // Re-reads from another file; false when it cannot be opened.
    bool setPath(const std::string& path);
    const std::string& path() const;
    bool isReadOnly() const;
    // The reason of the last failed write.
    const std::string& lastError() const;

    uint32_t format() const;
    std::string stringOfFormat() const;

    // 1..8, or 0xFFFF when the tag is missing.
    uint16_t orientation() const;
    uint16_t thumbnailOrientation() const;
    static int32_t convertOrientationToAngle(uint16_t orientation);
    static uint16_t orientationForAngle(int32_t angle);
    bool WriteOrientation(uint16_t orientation);
    bool writeOrientation2(uint16_t orientation) { return WriteOrientation(orientation); }
    bool writeThumbnailOrientation(uint16_t orientation);

    // DateTimeOriginal, else the XMP creation date, else DateTimeDigitized.
    std::optional<ZRExifDateTime> dateOriginal() const;
    std::optional<ZRExifDateTime> dateTimeOriginalExifOnly() const;
    // The shooting date of a file in wall-clock seconds (movies: their creation
    // time); 0 when unknown.
    static int64_t dateOriginal64OfFile(const std::string& path);
    // The universal shooting time in seconds since 1970: the original date with its
    // recorded offset, else the GPS time stamp; 0 when neither is known.
    int64_t dateTimeOriginalUTC64() const;
    // bySystemOrder: "2024/05/17 13:04:05" (year, month, day), else the Exif form
    // "2024:05:17 13:04:05"; a two-digit year unless yearIsFourDigit. includeDB is
    // accepted for the callers' sake: this reader knows no catalogue. nullopt without
    // a date.
    std::optional<std::string> stringOfDateOriginalBySystemOrder_withTime_yearIsFourDigit_includeDB(
        bool bySystemOrder, bool withTime, bool yearIsFourDigit, bool includeDB) const;

    bool gpsProperty(ZRGPSProperty* out) const;
    static bool latitude_withGPSProperty(float* out, const ZRGPSProperty* gps);
    static bool longitude_withGPSProperty(float* out, const ZRGPSProperty* gps);
    bool writeGPSProperty(const ZRGPSProperty& gps);
    bool removeLocationInfo();
    static bool removeLocationInfoFromFile(const std::string& path);

    // nullopt when the file has no comment.
    std::optional<std::string> stringOfComment() const;
    bool writeComment(const std::string& comment);

    uint32_t snsUploadFlag() const;
    bool writeSNSUploadFlag(uint32_t flag);

    std::optional<std::string> stringOfModelname() const;
    std::optional<std::string> stringOfLensInfo() const;
    std::optional<std::string> stringOfExposureMode() const;
    std::optional<std::string> stringOfApertureValue() const;
    std::optional<std::string> stringOfShutterSpeed() const;
    std::optional<std::string> stringOfWhiteBalance() const;
    std::optional<std::string> stringOfFucusDistance() const;
    std::optional<std::string> stringOfExposureCorrection() const;
    std::optional<std::string> stringOfISOSetting() const;
    std::string stringOfModelnameTitle() const;
    std::string stringOfLensInfoTitle() const;
    std::string stringOfExposureModeTitle() const;
    std::string stringOfApertureValueTitle() const;
    std::string stringOfShutterSpeedTitle() const;
    std::string stringOfWhiteBalanceTitle() const;
    std::string stringOfFucusDistanceTitle() const;
    std::string stringOfExposureCorrectionTitle() const;
    std::string stringOfISOSettingTitle() const;
    // "4000 x 3000"; nullopt without a size.
    std::optional<std::string> stringOfPixels() const;
    // The file's size: "512 bytes", "12.3 KB", "4.5 MB", "1.2 GB" (units of 1024).
    std::optional<std::string> stringOfFileSize() const;
    // Reduced width:height of the output picture with the trimming applied ("4:3").
    std::optional<std::string> stringOfAspectRatio() const;

    // Pixel size of the stored picture (for RAW files the developed size).
    pf::Size pixelsSize() const;
    // The size the Exif data declares, else the pixel size.
    pf::Size imageSize() const;
    // The size of the picture as developed or decoded, before orientation.
    pf::Size outputImageSize() const;
    // TIFF compression code of a TIFF file (1 none, 5 LZW, ...); 0 otherwise.
    uint32_t compressionType() const;
    // Bits of one pixel of a TIFF file (all its samples: 48 for 16-bit RGB), 8 for
    // JPEG, the sensor's bits per sample for RAW files; 0 otherwise.
    uint32_t bitDepth() const;

    // The file's composite-picture counts (Exif source image numbers: the pictures
    // taken, the pictures used); 8 first for an eight-shot high-resolution composite.
    // Empty when the file records none.
    std::vector<uint32_t> compositeInfo() const;

    // The focus frames the camera recorded, from the Exif subject area: the flag is
    // {1, number of frames} when the file names one (a rectangle or a circle, one
    // frame; a bare point, no frame), empty when it names none. Frames are in stored
    // pixel coordinates, top-left origin.
    std::vector<uint16_t> focusFrameFlag() const;
    std::vector<pf::Rect> focusFrameRect() const;

    // The zero rectangle when the file records none.
    pf::Rect multiAspectTrimmingRect() const;
    pf::Rect multiAspectTrimmingRectApplyOrientation(bool applyOrientation) const;

    // Embedded pictures as encoded bytes: 1 the Exif thumbnail, 2 the largest preview.
    std::vector<uint8_t> subImageDataByType(int32_t type) const;

    // The Exif colour space says Adobe RGB (uncalibrated with the R03 index).
    bool isAdobeRGB() const;

    // IPTC record of the file in IIM form; empty when none.
    std::vector<uint8_t> iptcData() const;

    struct Impl;

private:
    ZRExifInfo();
    bool load(const std::string& path);
    // Writes through a verified temporary copy: modify gets the copy's Exiv2 image
    // (as void*), check reads the copy back.
    bool rewrite(const std::function<void(void* exiv2Image)>& modify,
        const std::function<bool(const ZRExifInfo& copy)>& check);
    std::unique_ptr<Impl> d;
};

using ZRExifInfoRef = std::shared_ptr<ZRExifInfo>;
