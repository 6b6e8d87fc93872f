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
#include <utility>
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
    std::optional<int> utcOffsetMinutes{};
    // The fields read as UTC: seconds since 1970-01-01 00:00:00.
    int64_t wallClockSeconds() const;
    friend bool operator==(const ZRExifDateTime&, const ZRExifDateTime&) = default;
};

// One picture of a multi-picture (MPO) file, from its MP index: the individual
// image attribute (its low 24 bits are the MP type code: 0x030000 the primary
// picture, 0x020001/0x020002 large thumbnails, 0x020003 a panorama frame,
// 0x020004 a disparity (stereo) picture, 0x020005 a multi-angle picture), the
// picture's byte size and its offset from the start of the file.
struct ZRMPEntry {
    uint32_t attribute = 0;
    uint32_t size = 0;
    uint64_t offset = 0;
    uint32_t typeCode() const { return attribute & 0xFFFFFFu; }
};

struct ZRMPProperty {
    uint32_t numberOfImages = 0;
    std::vector<ZRMPEntry> entries;
};

struct ZRGPSProperty {
    double latitude = 0;  // degrees, north positive
    double longitude = 0; // degrees, east positive
    std::optional<double> altitude; // metres above sea level
    std::optional<double> direction; // degrees of the image direction (read only)
};

class ZRImgPropertyInfo;

class ZRExifInfo {
public:
    // nullptr when the file does not exist or is not a regular file. A file whose
    // metadata cannot be parsed still answers an object with what could be learnt.
    static std::shared_ptr<ZRExifInfo> initWithPath(const std::string& path);
    static std::shared_ptr<ZRExifInfo> initWithPath_readOnly(const std::string& path, bool readOnly);
    // The reader of an opened image property: its own reader, else one read
    // (read-only) from its file; nullptr without a property.
    static std::shared_ptr<ZRExifInfo> initWithImgProperty(const ZRImgPropertyInfo* property);
    ~ZRExifInfo();

    // A multi-aspect trimming rectangle of a picture of imageSize, scaled into the
    // rectangle target (a picture shown at another size); zero without a size.
    static pf::Rect calcResizedMultiAspectTrimmingRectWithImageSize_originalTrimmingRect_intoRect(
        const pf::Size& imageSize, const pf::Rect& trimming, const pf::Rect& target);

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
    // Writes the shooting date: Exif DateTimeOriginal (with its offset when the date
    // has one), and DateTimeDigitized and the XMP dates where the file has them.
    bool writeDateTimeOriginal(const ZRExifDateTime& date);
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
    // Writes the position into the file at path as writeGPSProperty does; a JPEG is read,
    // parsed and written once (no reader opened first). NO with the reason in error.
    static bool writeGPSPropertyToFile(const std::string& path, const ZRGPSProperty& gps, std::string* error = nullptr);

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
    // The art filter and the magic filter the camera applied, from its maker note
    // (Olympus camera settings); nullopt when the file records none, empty when off.
    std::optional<std::string> stringOfArtFilerMode() const;
    std::optional<std::string> stringOfMagicFilterMode() const;
    std::string stringOfArtFilerModeTitle() const;
    std::string stringOfMagicFilterModeTitle() const;
    // "sRGB", "Adobe RGB" or "Uncalibrated" from the Exif colour space; nullopt without.
    std::optional<std::string> stringOfColorSpace() const;
    // Every Exif, IPTC and XMP value the file carries, as key and readable value, in
    // that order (binary blocks such as the maker note and thumbnails left out).
    std::vector<std::pair<std::string, std::string>> allMetadataEntries() const;
    // "4000 x 3000"; nullopt without a size.
    std::optional<std::string> stringOfPixels() const;
    // The file's size: "512 bytes", "12.3 KB", "4.5 MB", "1.2 GB" (units of 1024).
    std::optional<std::string> stringOfFileSize() const;
    // "812 bytes", "1.5 KB", "2.3 MB", "1.1 GB".
    static std::string stringOfByteCount(std::uint64_t bytes);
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
    // Writes the trimming rectangle (stored pixel coordinates); an empty one removes it.
    bool writeMultiAspectTrimmingRect(const pf::Rect& r);

    // Embedded pictures as encoded bytes: 1 the Exif thumbnail, 2 the largest preview.
    std::vector<uint8_t> subImageDataByType(int32_t type) const;

    // The Exif colour space says Adobe RGB (uncalibrated with the R03 index).
    bool isAdobeRGB() const;

    // What a camera's maker notes would hold, from our XMP namespace:
    // RawEngineVersion ("0xDC090000" or decimal), FinishingMode, AspectRatio,
    // ApicalRaw and HighResRaw. A RAW file without them is of engine version
    // 0xDC070000, finishing mode 0; other files answer 0.
    uint32_t rawEngineVersion() const;
    int32_t finishingMode() const;
    int32_t aspectRatio() const;
    bool isApicalRaw() const;
    bool isHighResRaw() const;
    // A number of our XMP namespace by its name without prefix (decimal or 0x hex);
    // nullopt when absent or not a number.
    std::optional<int64_t> lumioXmpNumber(const std::string& name) const;
    // The DNG's OpcodeList3 (applied to the developed picture); empty without one.
    std::vector<uint8_t> dngOpcodeList3() const;
    // The file carries lens data: a WarpRectilinear or FixVignetteRadial opcode.
    bool isMFTSLensImage() const;

    // IPTC record of the file in IIM form; empty when none.
    std::vector<uint8_t> iptcData() const;
    // Replaces the file's IPTC record with one in IIM form (empty removes it).
    bool writeIPTCData(const std::vector<uint8_t>& iim);

    // The multi-picture index of an MPO file; nullopt when the file has none or it
    // is damaged (entries that would lie outside the file are dropped).
    std::optional<ZRMPProperty> MPProperty() const;
    // A read-only reader over the picture of that index of the MP index (nullptr
    // when there is none); its imageData() is that picture's bytes.
    std::shared_ptr<ZRExifInfo> exifInfoAtIndex(int32_t index) const;
    // The encoded bytes of the picture this reader reads: the whole file, or the
    // embedded picture of a reader made by exifInfoAtIndex. Empty when unreadable.
    std::vector<uint8_t> imageData() const;

    // Panorama and sequence (drive) shots, from the XMP properties PanoramaMode,
    // PanoramaNumber, DriveMode and DriveNumber of kZRLumioXmpNamespace; a drive shot
    // without DriveNumber takes the Exif ImageNumber. YES with both values when the
    // file records the mode; NO with the outputs untouched otherwise.
    bool isPanorama_panoNum(uint16_t* panoMode, uint16_t* panoNum) const;
    bool isDriveShot_driveNum(uint16_t* driveMode, uint16_t* driveNum) const;

    struct Impl;

private:
    ZRExifInfo();
    bool load(const std::string& path);
    bool loadData(std::vector<uint8_t> bytes, const std::string& sourcePath);
    // Writes through a verified temporary copy: modify gets the copy's Exiv2 image
    // (as void*), check reads the copy back.
    bool rewrite(const std::function<void(void* exiv2Image)>& modify,
        const std::function<bool(const ZRExifInfo& copy)>& check);
    // rewrite of a JPEG (or MPO): edited, written and checked in memory, then the checked
    // bytes replace the file; the object then reads the new file's metadata.
    bool rewriteInMemory(const std::function<void(void* exiv2Image)>& modify,
        const std::function<bool(const ZRExifInfo& copy)>& check);
    std::unique_ptr<Impl> d;
};

using ZRExifInfoRef = std::shared_ptr<ZRExifInfo>;
