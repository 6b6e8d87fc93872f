// FileSave: writes bitmaps as JPEG, TIFF or PNG files, optionally with the Exif, IPTC
// and XMP data of a source file.
//
// Every save writes a temporary file in the destination's folder, decodes it back
// to check it, and only then renames it over the destination, whatever the
// atomically argument says; a failed save leaves the destination as it was.
// Results: 0 on success, otherwise the errno of the failing system call or -1.
// The Exif data of the source is copied with the new pixel size, orientation 1 (the
// pixels are written as they are to be seen) and a new embedded thumbnail; location
// data is dropped when setRemoveLocationInfo(true); the source's IPTC record is kept,
// or replaced by setIPTCData when setBuryIPTCInfoFlag(true).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sdk/imaging/ZRBitmap.h"
#include "sdk/imaging/ZRImgPropertyInfo.h"

class FileSave {
public:
    FileSave();
    ~FileSave();

    void setBuryIPTCInfoFlag(bool flag);
    // An IPTC record in IIM form (as ZRExifInfo::iptcData answers it).
    void setIPTCData(const std::vector<uint8_t>& iptc);
    void setShouldSetThumbnailOrientation(bool flag);
    void setNewThumbnailOrientation(uint16_t orientation);
    void setRemoveLocationInfo(bool flag);
    // value 0 writes the sRGB colour space tag, any other value "uncalibrated".
    void setOverwriteColorSpaceTag_value(bool overwrite, int32_t value);
    // TIFF resolution (pixels per unit; unit 2 inch, 3 centimetre).
    void setResolution_unit(double resolution, int32_t unit);
    // Whether a saved file is flushed to disk before it replaces the destination
    // (default yes). Files that can be made again, such as cached thumbnails,
    // are only renamed into place: readers still never see a part of one.
    void setFlushesToDisk(bool flag);
    // The procedure a RAW file was developed with: the written Exif colour space
    // is that of the development (sRGB 1, the second profile "uncalibrated"),
    // not the source's. Null: the source's tag is kept.
    void setRawProc(const ZRRawProcInfo* procedure);
    // Face regions kept in a copy (keepFaceTag) are made to fit the saved picture: cut
    // to the source's multi-aspect frame (useAspectInfo), turned by the source's
    // orientation and then by angle (clockwise, a multiple of 90) and mirrored
    // (direction 0 left-right, 1 top-bottom, -1 not); a region whose centre falls
    // outside the frame is left out.
    void setInfoForRewriteFaceTagOfAngle_direction_useAspectInfo(int32_t angle, int32_t direction, bool useAspectInfo);
    const std::string& lastError() const;

    // quality 0..1
    int32_t saveAsJPEG_atPath_quality_atomically(const ZRBitmapRef& image, const std::string& path, float quality,
        bool atomically);
    int32_t saveAsTIFF_atPath_atomically(const ZRBitmapRef& image, const std::string& path, bool atomically);
    // Without metadata; alpha is kept.
    int32_t saveAsPNG_atPath_atomically(const ZRBitmapRef& image, const std::string& path, bool atomically);
    int32_t saveAsExifJpeg_atSrcPath_atDstPath_quality_atomically(const ZRBitmapRef& image, const std::string& srcPath,
        const std::string& dstPath, float quality, bool atomically);
    int32_t saveAsExifTIFF_atSrcPath_atDstPath_atomically(const ZRBitmapRef& image, const std::string& srcPath,
        const std::string& dstPath, bool atomically);
    // embedProfile NO drops the bitmap's ICC profile; keepFaceTag NO drops the face
    // regions of the source's XMP.
    int32_t saveAsExifJpegFromBitmapRep_atSrcPath_atDstPath_quality_atomically_embedProfile_keepFaceTag(
        const ZRBitmapRef& bitmap, const std::string& srcPath, const std::string& dstPath, float quality,
        bool atomically, bool embedProfile, bool keepFaceTag);
    int32_t saveAsJPEGFromBitmapRep_atPath_quality_atomically_embedProfile(const ZRBitmapRef& bitmap,
        const std::string& path, float quality, bool atomically, bool embedProfile);
    int32_t saveAsExifTIFFFromBitmapRep_atSrcPath_atDstPath_atomically_embedProfile_keepFaceTag(
        const ZRBitmapRef& bitmap, const std::string& srcPath, const std::string& dstPath, bool atomically,
        bool embedProfile, bool keepFaceTag);
    // A TIFF of 8 or 16 bits per sample (the bitmap converted when it has the other
    // depth) carrying the source's picture tags, IPTC and XMP; its Exif and GPS data
    // only with embedExifIFD (the plain variant leaves them out). An empty srcPath
    // writes no metadata.
    int32_t saveAsTIFFFromBitmapRep_atSrcPath_atDstPath_atomically_embedProfile_bitsPerSample(
        const ZRBitmapRef& bitmap, const std::string& srcPath, const std::string& dstPath, bool atomically,
        bool embedProfile, int32_t bitsPerSample);
    int32_t saveAsTIFFFromBitmapRep_atSrcPath_atDstPath_atomically_embedProfile_bitsPerSample_embedExifIFD(
        const ZRBitmapRef& bitmap, const std::string& srcPath, const std::string& dstPath, bool atomically,
        bool embedProfile, int32_t bitsPerSample, bool embedExifIFD);
    // Copies the source's metadata into an existing JPEG (pixel size and thumbnail
    // taken from the target's own picture).
    int32_t insertExif_targetJpegPath(const std::string& srcPath, const std::string& targetJpegPath);

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};
