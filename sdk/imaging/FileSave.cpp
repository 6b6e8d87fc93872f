// JPEG and TIFF writing with metadata copied by Exiv2.
#include "sdk/imaging/FileSave.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "sdk/imaging/ZRImagingInternal.h"

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

struct FileSave::Impl {
    bool buryIPTC = false;
    std::vector<uint8_t> iptc;
    bool setThumbOrientation = false;
    uint16_t thumbOrientation = 1;
    bool removeLocation = false;
    bool overwriteColorSpace = false;
    int32_t colorSpaceValue = 0;
    double resolution = 72.0;
    int32_t resolutionUnit = 2;
    bool flush = true;
    std::string lastError;

    int32_t fail(const pf::Error& e)
    {
        lastError = e.message;
        return e.code != 0 ? e.code : -1;
    }
};

namespace {

// Tags that describe the layout of the source's own image data; they must not be
// carried into another file.
const char* const kStructuralTags[] = {"Exif.Image.NewSubfileType", "Exif.Image.SubfileType", "Exif.Image.ImageWidth",
    "Exif.Image.ImageLength", "Exif.Image.BitsPerSample", "Exif.Image.Compression",
    "Exif.Image.PhotometricInterpretation", "Exif.Image.StripOffsets", "Exif.Image.SamplesPerPixel",
    "Exif.Image.RowsPerStrip", "Exif.Image.StripByteCounts", "Exif.Image.PlanarConfiguration",
    "Exif.Image.TileWidth", "Exif.Image.TileLength", "Exif.Image.TileOffsets", "Exif.Image.TileByteCounts",
    "Exif.Image.SubIFDs", "Exif.Image.ExtraSamples", "Exif.Image.SampleFormat", "Exif.Image.InterColorProfile",
    "Exif.Image.JPEGInterchangeFormat", "Exif.Image.JPEGInterchangeFormatLength", "Exif.Image.Predictor",
    "Exif.Image.FillOrder", "Exif.Image.DNGVersion", "Exif.Image.DNGBackwardVersion", "Exif.Image.ImageResources",
    "Exif.Image.XMLPacket", "Exif.Image.IPTCNAA"};

void eraseKey(Exiv2::ExifData& exif, const char* key)
{
    auto it = exif.findKey(Exiv2::ExifKey(key));
    while (it != exif.end()) {
        exif.erase(it);
        it = exif.findKey(Exiv2::ExifKey(key));
    }
}

struct SourceMeta {
    Exiv2::ExifData exif;
    Exiv2::IptcData iptc;
    Exiv2::XmpData xmp;
};

pf::Result<SourceMeta> readSourceMeta(const std::string& src)
{
    zrimaging::ensureExiv2();
    try {
        auto image = Exiv2::ImageFactory::open(src);
        image->readMetadata();
        return SourceMeta{image->exifData(), image->iptcData(), image->xmpData()};
    } catch (const std::exception& e) {
        return pf::Error::withMessage(std::string("cannot read the metadata of ") + src + ": " + e.what());
    }
}

std::vector<uint8_t> thumbnailJPEG(const ZRBitmap& bmp)
{
    int w = 0, h = 0;
    zrimaging::fitInto(bmp.width(), bmp.height(), 160, 120, w, h);
    ZRBitmapRef small = zrimaging::resize(bmp, w, h, 2);
    if (!small)
        return {};
    small->setIccProfile({});
    auto j = zrimaging::encodeJPEG(*small, 80);
    return j ? j.value() : std::vector<uint8_t>();
}

} // namespace

FileSave::FileSave() : d(std::make_unique<Impl>()) {}
FileSave::~FileSave() = default;

void FileSave::setBuryIPTCInfoFlag(bool flag) { d->buryIPTC = flag; }
void FileSave::setIPTCData(const std::vector<uint8_t>& iptc) { d->iptc = iptc; }
void FileSave::setShouldSetThumbnailOrientation(bool flag) { d->setThumbOrientation = flag; }
void FileSave::setNewThumbnailOrientation(uint16_t o) { d->thumbOrientation = o; }
void FileSave::setRemoveLocationInfo(bool flag) { d->removeLocation = flag; }
void FileSave::setOverwriteColorSpaceTag_value(bool overwrite, int32_t value)
{
    d->overwriteColorSpace = overwrite;
    d->colorSpaceValue = value;
}
void FileSave::setFlushesToDisk(bool flag) { d->flush = flag; }

void FileSave::setResolution_unit(double resolution, int32_t unit)
{
    if (resolution > 0)
        d->resolution = resolution;
    if (unit == 2 || unit == 3)
        d->resolutionUnit = unit;
}
const std::string& FileSave::lastError() const { return d->lastError; }

namespace {

enum class Kind { JPEG, TIFF, PNG };

// Puts the source's metadata (adjusted as the writer is told) into the file at path.
pf::Status applyMeta(FileSave::Impl& d, const SourceMeta& meta, const std::string& path, const ZRBitmap& pixels,
    bool keepFaceTag, bool exifIFD, Kind kind)
{
    return zrimaging::editMetadata(path, [&](Exiv2::Image& image) {
        Exiv2::ExifData exif = meta.exif;
        for (const char* k : kStructuralTags)
            eraseKey(exif, k);
        // Drop the old thumbnail; a new one is made from the pixels.
        {
            Exiv2::ExifThumb old(exif);
            old.erase();
        }
        if (!exifIFD) {
            // Only the picture's own tags: no Exif, GPS or interoperability sub-IFD.
            for (auto it = exif.begin(); it != exif.end();) {
                const std::string g = it->groupName();
                const bool sub = g != "Image" && g != "Thumbnail";
                it = (sub || it->key() == "Exif.Image.ExifTag" || it->key() == "Exif.Image.GPSTag") ? exif.erase(it)
                                                                                                     : ++it;
            }
        }
        exif["Exif.Image.Orientation"] = uint16_t(1);
        if (exifIFD) {
            exif["Exif.Photo.PixelXDimension"] = uint32_t(pixels.width());
            exif["Exif.Photo.PixelYDimension"] = uint32_t(pixels.height());
        }
        if (d.removeLocation) {
            for (auto it = exif.begin(); it != exif.end();)
                it = (it->groupName() == "GPSInfo" || it->key() == "Exif.Image.GPSTag") ? exif.erase(it) : ++it;
        }
        if (d.overwriteColorSpace && exifIFD) {
            exif["Exif.Photo.ColorSpace"] = uint16_t(d.colorSpaceValue == 0 ? 1 : 0xFFFF);
            if (d.colorSpaceValue == 0)
                eraseKey(exif, "Exif.Iop.InteroperabilityIndex");
        }
        // In a TIFF the Exif thumbnail directory would be a second page without the
        // fields every TIFF directory needs: TIFF copies carry no thumbnail.
        if (kind == Kind::TIFF)
            for (auto it = exif.begin(); it != exif.end();)
                it = it->groupName() == "Thumbnail" ? exif.erase(it) : ++it;
        const std::vector<uint8_t> thumb = kind == Kind::JPEG ? thumbnailJPEG(pixels) : std::vector<uint8_t>{};
        if (!thumb.empty()) {
            Exiv2::ExifThumb t(exif);
            t.setJpegThumbnail(thumb.data(), long(thumb.size()));
            exif["Exif.Thumbnail.Orientation"] = uint16_t(d.setThumbOrientation ? d.thumbOrientation : 1);
        }
        image.setExifData(exif);

        Exiv2::IptcData iptc = meta.iptc;
        if (d.buryIPTC && !d.iptc.empty()) {
            Exiv2::IptcData buried;
            if (Exiv2::IptcParser::decode(buried, d.iptc.data(), uint32_t(d.iptc.size())) == 0)
                iptc = buried;
        }
        image.setIptcData(iptc);

        Exiv2::XmpData xmp = meta.xmp;
        for (auto it = xmp.begin(); it != xmp.end();) {
            const std::string k = it->key();
            const bool drop = k == "Xmp.tiff.Orientation" || k.rfind("Xmp.tiff.ImageWidth", 0) == 0
                || k.rfind("Xmp.tiff.ImageLength", 0) == 0
                || ((d.removeLocation || !exifIFD) && k.rfind("Xmp.exif.GPS", 0) == 0)
                || (!keepFaceTag && k.rfind("Xmp.mwg-rs.", 0) == 0);
            it = drop ? xmp.erase(it) : ++it;
        }
        image.setXmpData(xmp);
    });
}

pf::Status verifyWritten(const std::string& temp, Kind kind, const ZRBitmap& pixels, bool withMeta, bool noLocation,
    bool exifIFD)
{
    if (kind == Kind::PNG) {
        auto back = zrimaging::readFile(temp);
        if (!back)
            return back.error();
        auto dec = zrimaging::decodePNGData(back.value());
        if (!dec)
            return dec.error();
        if (dec.value()->width() != pixels.width() || dec.value()->height() != pixels.height())
            return pf::Error::withMessage("written PNG has the wrong size");
    } else if (kind == Kind::JPEG) {
        auto back = zrimaging::readFile(temp);
        if (!back)
            return back.error();
        int w = 0, h = 0;
        if (!zrimaging::jpegDimensions(back->data(), back->size(), w, h) || w != pixels.width() || h != pixels.height())
            return pf::Error::withMessage("written JPEG has the wrong size");
        auto dec = zrimaging::decodeJPEG(back->data(), back->size(), 1, true);
        if (!dec)
            return dec.error();
    } else {
        auto dec = zrimaging::decodeTIFF(temp);
        if (!dec)
            return dec.error();
        if (dec.value()->width() != pixels.width() || dec.value()->height() != pixels.height()
            || dec.value()->bitsPerSample() != pixels.bitsPerSample())
            return pf::Error::withMessage("written TIFF differs from the picture");
    }
    if (withMeta) {
        try {
            auto image = Exiv2::ImageFactory::open(temp);
            image->readMetadata();
            const Exiv2::ExifData& exif = image->exifData();
            auto o = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
            if (o == exif.end() || o->toLong() != 1)
                return pf::Error::withMessage("written file lost its Exif data");
            if (noLocation || !exifIFD) {
                for (const auto& x : exif)
                    if (x.groupName() == "GPSInfo")
                        return pf::Error::withMessage("written file still holds location data");
            }
            if (exifIFD && pixels.width() > 0) {
                auto w = exif.findKey(Exiv2::ExifKey("Exif.Photo.PixelXDimension"));
                if (w == exif.end() || w->toLong(0) != pixels.width())
                    return pf::Error::withMessage("written file lost its Exif IFD");
            }
        } catch (const std::exception& e) {
            return pf::Error::withMessage(std::string("written file unreadable: ") + e.what());
        }
    }
    return {};
}

// bitsPerSample 0 keeps the bitmap's depth; exifIFD false writes the source's
// picture tags (IFD0), IPTC and XMP without its Exif and GPS data.
int32_t save(FileSave::Impl& d, const ZRBitmapRef& image, const std::string& dst, Kind kind, float quality,
    const std::string* src, bool embedProfile, bool keepFaceTag, int bitsPerSample = 0, bool exifIFD = true)
{
    d.lastError.clear();
    if (!image || dst.empty())
        return d.fail(pf::Error{EINVAL, "no picture or no destination"});
    if (bitsPerSample != 0 && bitsPerSample != 8 && bitsPerSample != 16)
        return d.fail(pf::Error{EINVAL, "bits per sample must be 8 or 16"});
    ZRBitmapRef pixels = image;
    if (bitsPerSample != 0 && image->bitsPerSample() != bitsPerSample) {
        pixels = zrimaging::convertDepth(*image, bitsPerSample);
        if (!pixels)
            return d.fail(pf::Error::withMessage("the picture cannot be converted to the depth asked for"));
    }
    if (!embedProfile && !pixels->iccProfile().empty()) {
        if (pixels == image)
            pixels = image->copy();
        pixels->setIccProfile({});
    }
    std::optional<SourceMeta> meta;
    if (src) {
        auto m = readSourceMeta(*src);
        if (!m)
            return d.fail(m.error());
        meta = std::move(m.value());
    }
    const int q = std::clamp(int(std::lround((quality > 1.0f ? quality / 100.0f : quality) * 100.0f)), 1, 100);
    pf::Status st = zrimaging::replaceFileVerified(
        dst,
        [&](const std::string& temp) -> pf::Status {
            if (kind == Kind::JPEG || kind == Kind::PNG) {
                auto bytes = kind == Kind::JPEG ? zrimaging::encodeJPEG(*pixels, q) : zrimaging::encodePNG(*pixels);
                if (!bytes)
                    return bytes.error();
                if (pf::Status w = zrimaging::writeFile(temp, bytes.value()); !w)
                    return w;
            } else {
                if (pf::Status w = zrimaging::encodeTIFF(*pixels, temp, d.resolution, d.resolutionUnit); !w)
                    return w;
            }
            if (meta)
                return applyMeta(d, *meta, temp, *pixels, keepFaceTag, exifIFD, kind);
            return {};
        },
        [&](const std::string& temp) {
            return verifyWritten(temp, kind, *pixels, meta.has_value(), d.removeLocation, exifIFD);
        },
        d.flush);
    if (!st)
        return d.fail(st.error());
    return 0;
}

} // namespace

int32_t FileSave::saveAsJPEG_atPath_quality_atomically(const ZRBitmapRef& image, const std::string& path, float quality,
    bool)
{
    return save(*d, image, path, Kind::JPEG, quality, nullptr, true, true);
}

int32_t FileSave::saveAsTIFF_atPath_atomically(const ZRBitmapRef& image, const std::string& path, bool)
{
    return save(*d, image, path, Kind::TIFF, 1.0f, nullptr, true, true);
}

int32_t FileSave::saveAsPNG_atPath_atomically(const ZRBitmapRef& image, const std::string& path, bool)
{
    return save(*d, image, path, Kind::PNG, 1.0f, nullptr, true, true);
}

int32_t FileSave::saveAsExifJpeg_atSrcPath_atDstPath_quality_atomically(const ZRBitmapRef& image,
    const std::string& srcPath, const std::string& dstPath, float quality, bool)
{
    return save(*d, image, dstPath, Kind::JPEG, quality, &srcPath, true, true);
}

int32_t FileSave::saveAsExifTIFF_atSrcPath_atDstPath_atomically(const ZRBitmapRef& image, const std::string& srcPath,
    const std::string& dstPath, bool)
{
    return save(*d, image, dstPath, Kind::TIFF, 1.0f, &srcPath, true, true);
}

int32_t FileSave::saveAsExifJpegFromBitmapRep_atSrcPath_atDstPath_quality_atomically_embedProfile_keepFaceTag(
    const ZRBitmapRef& bitmap, const std::string& srcPath, const std::string& dstPath, float quality, bool,
    bool embedProfile, bool keepFaceTag)
{
    return save(*d, bitmap, dstPath, Kind::JPEG, quality, &srcPath, embedProfile, keepFaceTag);
}

int32_t FileSave::saveAsJPEGFromBitmapRep_atPath_quality_atomically_embedProfile(const ZRBitmapRef& bitmap,
    const std::string& path, float quality, bool, bool embedProfile)
{
    return save(*d, bitmap, path, Kind::JPEG, quality, nullptr, embedProfile, true);
}

int32_t FileSave::saveAsExifTIFFFromBitmapRep_atSrcPath_atDstPath_atomically_embedProfile_keepFaceTag(
    const ZRBitmapRef& bitmap, const std::string& srcPath, const std::string& dstPath, bool, bool embedProfile,
    bool keepFaceTag)
{
    return save(*d, bitmap, dstPath, Kind::TIFF, 1.0f, &srcPath, embedProfile, keepFaceTag);
}

int32_t FileSave::saveAsTIFFFromBitmapRep_atSrcPath_atDstPath_atomically_embedProfile_bitsPerSample(
    const ZRBitmapRef& bitmap, const std::string& srcPath, const std::string& dstPath, bool atomically,
    bool embedProfile, int32_t bitsPerSample)
{
    return saveAsTIFFFromBitmapRep_atSrcPath_atDstPath_atomically_embedProfile_bitsPerSample_embedExifIFD(
        bitmap, srcPath, dstPath, atomically, embedProfile, bitsPerSample, false);
}

int32_t FileSave::saveAsTIFFFromBitmapRep_atSrcPath_atDstPath_atomically_embedProfile_bitsPerSample_embedExifIFD(
    const ZRBitmapRef& bitmap, const std::string& srcPath, const std::string& dstPath, bool, bool embedProfile,
    int32_t bitsPerSample, bool embedExifIFD)
{
    const std::string* src = srcPath.empty() ? nullptr : &srcPath;
    return save(*d, bitmap, dstPath, Kind::TIFF, 1.0f, src, embedProfile, true, bitsPerSample, embedExifIFD);
}

int32_t FileSave::insertExif_targetJpegPath(const std::string& srcPath, const std::string& targetJpegPath)
{
    d->lastError.clear();
    auto meta = readSourceMeta(srcPath);
    if (!meta)
        return d->fail(meta.error());
    auto data = zrimaging::readFile(targetJpegPath);
    if (!data)
        return d->fail(data.error());
    // The thumbnail is made from a reduced decode of the target itself.
    auto small = zrimaging::decodeJPEG(data->data(), data->size(), 160, true);
    if (!small)
        return d->fail(small.error());
    int w = 0, h = 0;
    zrimaging::jpegDimensions(data->data(), data->size(), w, h);
    // Keep the source's orientation: the caller decides what the target's tag says.
    auto origOrientation = meta->exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
    const long orientation = origOrientation != meta->exif.end() ? origOrientation->toLong() : 1;
    pf::Status st = zrimaging::replaceFileVerified(
        targetJpegPath,
        [&](const std::string& temp) -> pf::Status {
            if (pf::Status c = zrimaging::copyFile(targetJpegPath, temp); !c)
                return c;
            ZRBitmapRef sizeRef = small.value();
            if (pf::Status m = applyMeta(*d, *meta, temp, *sizeRef, true, true, Kind::JPEG); !m)
                return m;
            return zrimaging::editMetadata(temp, [&](Exiv2::Image& image) {
                image.exifData()["Exif.Image.Orientation"] = uint16_t(orientation >= 1 && orientation <= 8 ? orientation : 1);
                image.exifData()["Exif.Photo.PixelXDimension"] = uint32_t(w);
                image.exifData()["Exif.Photo.PixelYDimension"] = uint32_t(h);
            });
        },
        [&](const std::string& temp) -> pf::Status {
            auto back = zrimaging::readFile(temp);
            if (!back)
                return back.error();
            int bw = 0, bh = 0;
            if (!zrimaging::jpegDimensions(back->data(), back->size(), bw, bh) || bw != w || bh != h)
                return pf::Error::withMessage("target changed its picture");
            auto dec = zrimaging::decodeJPEG(back->data(), back->size(), 1, true);
            return dec ? pf::Status() : pf::Status(dec.error());
        });
    return st ? 0 : d->fail(st.error());
}
