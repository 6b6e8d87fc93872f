// JPEG and TIFF writing with metadata copied by Exiv2.
#include "sdk/imaging/FileSave.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>

#include "sdk/imaging/ZRExifInfo.h"

#include "sdk/imaging/ZRImagingInternal.h"

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

// Settings filled in by the setters and read by every later save on the same object. They persist
// from one save to the next; only lastError is cleared when a new one starts.
struct FileSave::Impl {
    bool buryIPTC = false;
    // Raw IPTC bytes, decoded only while metadata is written and only if buryIPTC is set.
    std::vector<uint8_t> iptc;
    bool setThumbOrientation = false;
    uint16_t thumbOrientation = 1;
    bool removeLocation = false;
    bool overwriteColorSpace = false;
    // 0 is written to the file as colour space 1 (sRGB), any other value as 0xFFFF (uncalibrated).
    int32_t colorSpaceValue = 0;
    double resolution = 72.0;
    // TIFF resolution unit: 2 is the inch, 3 the centimetre. It is used together with resolution,
    // and only when a TIFF is encoded.
    int32_t resolutionUnit = 2;
    bool flush = true;
    bool rewriteFaces = false, faceUseAspect = false;
    int32_t faceAngle = 0, faceDirection = -1;
    std::string lastError;

    // Keeps the message for lastError() and returns a code that cannot be 0, since callers take 0
    // as success. An error without a code of its own comes back as -1.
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

// Removes every entry with this key, as Exif data can hold the same key more than once. The search
// starts again after each erase because erasing invalidates the iterator.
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

// Reads all three kinds of metadata in one go. The result holds copies, so it stays usable after
// the source file has been closed or replaced. Exiv2 reports trouble by throwing; the exception
// ends here and becomes an ordinary error that names the file.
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

// Makes the small JPEG stored inside the Exif data, at most 160 x 120 pixels. An empty result
// means that no thumbnail could be made, and the caller then writes the file without one instead
// of failing. The colour profile is taken off the reduced copy so that it does not travel inside
// the thumbnail.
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
// Derives the colour space tag from the raw development: developed space 2 gives the value 1,
// which is written as 0xFFFF, and anything else gives 0, written as sRGB. This replaces an earlier
// setOverwriteColorSpaceTag_value. A null procedure leaves the settings as they were.
void FileSave::setRawProc(const ZRRawProcInfo* procedure)
{
    if (procedure)
        setOverwriteColorSpaceTag_value(true, procedure->developedColorSpace() == 2 ? 1 : 0);
}

// The two arguments are judged separately, and an unusable one leaves the earlier value standing.
// A call with 0 and 3, for example, keeps 72 but changes the unit to centimetres.
void FileSave::setResolution_unit(double resolution, int32_t unit)
{
    if (resolution > 0)
        d->resolution = resolution;
    if (unit == 2 || unit == 3)
        d->resolutionUnit = unit;
}
// Takes effect only in saves that are given a source file and keep the face tags, because the
// regions come from the source's XMP. The setting stays on for all later saves of this object.
void FileSave::setInfoForRewriteFaceTagOfAngle_direction_useAspectInfo(int32_t angle, int32_t direction,
                                                                       bool useAspectInfo)
{
    d->rewriteFaces = true;
    d->faceAngle = angle;
    d->faceDirection = direction;
    d->faceUseAspect = useAspectInfo;
}
const std::string& FileSave::lastError() const { return d->lastError; }

namespace {

enum class Kind { JPEG, TIFF, PNG };

// Face regions (MWG regions, centre and size relative to the picture they were
// found on) made to fit the saved picture: cut to the crop when one is given (in
// pixels of that picture), then turned by the orientation the source is seen in
// and by the writer's extra turn, and mirrored. Regions whose centre falls outside
// the crop are left out.
struct FaceRewrite {
    // TIFF orientation of the source, 1 to 8; other values leave the regions unturned.
    int orientation = 1;
    int angle = 0;      // clockwise, after the orientation
    int direction = -1; // 0 mirrors left-right, 1 top-bottom
    std::optional<pf::Rect> crop;
};

// (x, y) and (w, h) through a TIFF orientation, all relative to the picture.
void orient(int o, double& x, double& y, double& w, double& h)
{
    // The old centre is kept because the quarter turns need both of its coordinates after x has
    // been overwritten. Orientation 6 takes the centre (0.25, 0.1) to (1 - 0.1, 0.25) = (0.9,
    // 0.25).
    const double ox = x, oy = y;
    switch (o) {
    case 2: x = 1 - ox; break;
    case 3: x = 1 - ox; y = 1 - oy; break;
    case 4: y = 1 - oy; break;
    case 5: x = oy; y = ox; break;
    case 6: x = 1 - oy; y = ox; break;
    case 7: x = 1 - oy; y = 1 - ox; break;
    case 8: x = oy; y = 1 - ox; break;
    default: break;
    }
    // Orientations 5 to 8 exchange the axes, so the width of a region becomes its height.
    if (o >= 5 && o <= 8)
        std::swap(w, h);
}

// Works in two passes. The first computes a new index and area for each region; the second copies
// the metadata into a new set under the new indexes. The indexes must stay without gaps, because
// list items in XMP are numbered in sequence: if region 2 of three falls outside the crop, 1 stays
// 1 and 3 becomes 2.
void rewriteFaceRegions(Exiv2::XmpData& xmp, const FaceRewrite& f, const ZRBitmap& pixels)
{
    const std::string list = "Xmp.mwg-rs.Regions/mwg-rs:RegionList[";
    // Reads one numeric property, or nothing if it is absent or does not start with a number.
    // from_chars expects a decimal point whatever the locale is.
    auto number = [&](const std::string& key) -> std::optional<double> {
        auto it = xmp.findKey(Exiv2::XmpKey(key));
        if (it == xmp.end())
            return std::nullopt;
        double v = 0;
        const std::string s = it->toString();
        auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
        if (ec != std::errc())
            return std::nullopt;
        return v;
    };
    // If the dimensions are absent they become 0, and the crop below is then skipped, since
    // relative values cannot be turned into pixels without them.
    const double W = number("Xmp.mwg-rs.Regions/mwg-rs:AppliedToDimensions/stDim:w").value_or(0);
    const double H = number("Xmp.mwg-rs.Regions/mwg-rs:AppliedToDimensions/stDim:h").value_or(0);
    // New index of each region (0: left out) and its area.
    std::map<int, int> index;
    std::map<int, std::array<double, 4>> areas;
    int next = 0;
    // XMP lists count from 1. The loop ends at the first index that has neither an item entry nor
    // an x value; the upper bound only keeps it finite.
    for (int i = 1; i < 10000; ++i) {
        const std::string area = list + std::to_string(i) + "]/mwg-rs:Area/stArea:";
        auto x = number(area + "x"), y = number(area + "y"), w = number(area + "w"), h = number(area + "h");
        if (xmp.findKey(Exiv2::XmpKey(list + std::to_string(i) + "]")) == xmp.end() && !x)
            break;
        if (!x || !y) {
            index[i] = ++next; // no area: kept as it is
            continue;
        }
        double ax = *x, ay = *y, aw = w.value_or(0), ah = h.value_or(0);
        if (f.crop && W > 0 && H > 0 && !f.crop->isEmpty()) {
            // From relative to pixels, then relative to the crop. With W = 4000 and a crop
            // starting at 500 that is 3000 wide, a centre at 0.25 becomes (1000 - 500) / 3000 =
            // 0.167, and a width of 0.12 becomes 480 / 3000 = 0.16.
            ax = (ax * W - f.crop->origin.x) / f.crop->width();
            ay = (ay * H - f.crop->origin.y) / f.crop->height();
            aw = aw * W / f.crop->width();
            ah = ah * H / f.crop->height();
            // Only the centre decides. A region that reaches over the edge keeps its full size,
            // and a centre exactly on the edge still counts as inside.
            if (ax < 0 || ax > 1 || ay < 0 || ay > 1) {
                index[i] = 0;
                continue;
            }
        }
        // The order matters: the crop is given in the unturned pixels of the source and so comes
        // before this, and turning before mirroring gives another result than the reverse.
        orient(f.orientation, ax, ay, aw, ah);
        const int turns[4] = {1, 6, 3, 8};
        // Whole quarter turns are mapped to the orientations with the same effect. The double
        // modulo handles negative angles: -90 gives -1, then 3, which selects 8, and 450 gives 1,
        // which selects 6. An angle between quarter turns is cut toward zero, so 100 counts as 90.
        orient(turns[((f.angle / 90) % 4 + 4) % 4], ax, ay, aw, ah);
        orient(f.direction == 0 ? 2 : f.direction == 1 ? 4 : 1, ax, ay, aw, ah);
        index[i] = ++next;
        areas[i] = {ax, ay, aw, ah};
    }
    // Without any region the metadata stays exactly as it is, including the dimensions it refers
    // to.
    if (index.empty())
        return;
    Exiv2::XmpData out;
    for (const auto& datum : xmp) {
        std::string key = datum.key();
        if (key.rfind(list, 0) != 0) {
            // The areas are now relative to the saved picture, so the recorded dimensions have to
            // be those of the saved picture too.
            if (key == "Xmp.mwg-rs.Regions/mwg-rs:AppliedToDimensions/stDim:w")
                out[key] = std::to_string(pixels.width());
            else if (key == "Xmp.mwg-rs.Regions/mwg-rs:AppliedToDimensions/stDim:h")
                out[key] = std::to_string(pixels.height());
            else
                out.add(datum);
            continue;
        }
        // The old index is the number between the bracket that ends the list prefix and the next
        // closing bracket.
        const std::size_t close = key.find(']', list.size());
        int i = 0;
        std::from_chars(key.data() + list.size(), key.data() + close, i);
        auto it = index.find(i);
        // Every property of a region left out is skipped, such as its name, not only its area.
        if (it == index.end() || it->second == 0)
            continue;
        // The rest begins with the closing bracket, so only the number changes:
        // RegionList[3]/mwg-rs:Name turns into RegionList[2]/mwg-rs:Name when region 3 moves to 2.
        const std::string rest = key.substr(close);
        key = list + std::to_string(it->second) + rest;
        static const char* const fields[4] = {"]/mwg-rs:Area/stArea:x", "]/mwg-rs:Area/stArea:y",
                                              "]/mwg-rs:Area/stArea:w", "]/mwg-rs:Area/stArea:h"};
        bool replaced = false;
        // Areas are stored under the old index. A region kept without an area has no entry here,
        // so its properties are copied with only their index changed.
        if (auto a = areas.find(i); a != areas.end())
            for (int k = 0; k < 4; ++k)
                if (rest == fields[k]) {
                    char buf[32];
                    std::snprintf(buf, sizeof buf, "%.6f", a->second[std::size_t(k)]);
                    // snprintf follows the C locale setting and may write a decimal comma, which
                    // number() could not read back correctly.
                    for (char* p = buf; *p; ++p)
                        if (*p == ',')
                            *p = '.';
                    const Exiv2::XmpKey areaKey(key);
                    Exiv2::Xmpdatum area(areaKey);
                    area.setValue(std::string(buf));
                    out.add(area);
                    replaced = true;
                }
        if (!replaced) {
            const Exiv2::XmpKey movedKey(key);
            out.add(movedKey, &datum.value());
        }
    }
    xmp = out;
}

// Puts the source's metadata (adjusted as the writer is told) into the file at path.
pf::Status applyMeta(FileSave::Impl& d, const SourceMeta& meta, const std::string& path, const ZRBitmap& pixels,
    bool keepFaceTag, bool exifIFD, Kind kind, const std::optional<FaceRewrite>& faces = std::nullopt)
{
    return zrimaging::editMetadata(path, [&](Exiv2::Image& image) {
        // Works on copies, so the caller's metadata stays as read and the setters' choices touch
        // only the file being written.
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
                // The pointers to the Exif and GPS directories go together with their contents, as
                // they would otherwise refer to directories that are no longer there.
                it = (sub || it->key() == "Exif.Image.ExifTag" || it->key() == "Exif.Image.GPSTag") ? exif.erase(it)
                                                                                                     : ++it;
            }
        }
        // The pixels are saved as they should be seen, so a source value such as 6 would make
        // viewers turn them a second time. verifyWritten() insists on this 1;
        // insertExif_targetJpegPath() sets its own value afterwards.
        exif["Exif.Image.Orientation"] = uint16_t(1);
        if (exifIFD) {
            exif["Exif.Photo.PixelXDimension"] = uint32_t(pixels.width());
            exif["Exif.Photo.PixelYDimension"] = uint32_t(pixels.height());
        }
        if (d.removeLocation) {
            // The pointer tag is removed along with the GPS entries. The matching XMP properties
            // are dropped further down, so the location does not survive there.
            for (auto it = exif.begin(); it != exif.end();)
                it = (it->groupName() == "GPSInfo" || it->key() == "Exif.Image.GPSTag") ? exif.erase(it) : ++it;
        }
        if (d.overwriteColorSpace && exifIFD) {
            exif["Exif.Photo.ColorSpace"] = uint16_t(d.colorSpaceValue == 0 ? 1 : 0xFFFF);
            // The interoperability index also names a colour space, and one taken over from the
            // source could contradict the sRGB tag just written.
            if (d.colorSpaceValue == 0)
                eraseKey(exif, "Exif.Iop.InteroperabilityIndex");
        }
        // In a TIFF the Exif thumbnail directory would be a second page without the
        // fields every TIFF directory needs: TIFF copies carry no thumbnail.
        if (kind == Kind::TIFF)
            for (auto it = exif.begin(); it != exif.end();)
                it = it->groupName() == "Thumbnail" ? exif.erase(it) : ++it;
        // Only JPEG files get a new thumbnail. It is put into exif before setExifData, since later
        // changes to this copy would not reach the image.
        const std::vector<uint8_t> thumb = kind == Kind::JPEG ? thumbnailJPEG(pixels) : std::vector<uint8_t>{};
        if (!thumb.empty()) {
            Exiv2::ExifThumb t(exif);
            t.setJpegThumbnail(thumb.data(), long(thumb.size()));
            exif["Exif.Thumbnail.Orientation"] = uint16_t(d.setThumbOrientation ? d.thumbOrientation : 1);
        }
        image.setExifData(exif);

        Exiv2::IptcData iptc = meta.iptc;
        // The caller's IPTC block replaces the source's only if it decodes. If it is empty or
        // unreadable, the source's IPTC data is kept and the save goes on.
        if (d.buryIPTC && !d.iptc.empty()) {
            Exiv2::IptcData buried;
            if (Exiv2::IptcParser::decode(buried, d.iptc.data(), uint32_t(d.iptc.size())) == 0)
                iptc = buried;
        }
        image.setIptcData(iptc);

        Exiv2::XmpData xmp = meta.xmp;
        for (auto it = xmp.begin(); it != xmp.end();) {
            const std::string k = it->key();
            // Orientation and size from the source would contradict the new picture. The
            // comparisons with rfind at position 0 test for a prefix, so everything below such a
            // name goes as well.
            const bool drop = k == "Xmp.tiff.Orientation" || k.rfind("Xmp.tiff.ImageWidth", 0) == 0
                || k.rfind("Xmp.tiff.ImageLength", 0) == 0
                || ((d.removeLocation || !exifIFD) && k.rfind("Xmp.exif.GPS", 0) == 0)
                || (!keepFaceTag && k.rfind("Xmp.mwg-rs.", 0) == 0);
            it = drop ? xmp.erase(it) : ++it;
        }
        // Comes after the filter: when face tags are not kept, there are no regions left to
        // rewrite.
        if (keepFaceTag && faces)
            rewriteFaceRegions(xmp, *faces, pixels);
        image.setXmpData(xmp);
    });
}

pf::Status verifyWritten(const std::string& temp, Kind kind, const ZRBitmap& pixels, bool withMeta, bool noLocation,
    bool exifIFD)
{
    // Each kind is read back from disk and compared with the pixels that were meant to be written.
    // For PNG the size is taken from a decode of the file.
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
        // The size comes from the header alone; decoding as well shows that the image data behind
        // it can be read.
        auto dec = zrimaging::decodeJPEG(back->data(), back->size(), 1, true);
        if (!dec)
            return dec.error();
    } else {
        if (pf::Status c = zrimaging::checkTIFF(temp, pixels); !c)
            return c;
    }
    // Opens the file afresh and looks for the values applyMeta() sets, so metadata lost while
    // writing makes the save fail instead of going unnoticed.
    if (withMeta) {
        try {
            auto image = Exiv2::ImageFactory::open(temp);
            image->readMetadata();
            const Exiv2::ExifData& exif = image->exifData();
            auto o = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
            if (o == exif.end() || o->toLong() != 1)
                return pf::Error::withMessage("written file lost its Exif data");
            // GPS entries must be absent if the location was to be removed, and also if the Exif
            // directories were left out, since the GPS directory goes with them.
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
    // All the public save methods end up here. The order is: check the arguments, settle the
    // pixels, read the source's metadata, then write and verify a temporary file for the
    // destination.
    d.lastError.clear();
    if (!image || dst.empty())
        return d.fail(pf::Error{EINVAL, "no picture or no destination"});
    if (bitsPerSample != 0 && bitsPerSample != 8 && bitsPerSample != 16)
        return d.fail(pf::Error{EINVAL, "bits per sample must be 8 or 16"});
    // Shares the caller's bitmap as long as nothing has to change; the steps below put a new
    // bitmap in its place before altering anything.
    ZRBitmapRef pixels = image;
    if (bitsPerSample != 0 && image->bitsPerSample() != bitsPerSample) {
        pixels = zrimaging::convertDepth(*image, bitsPerSample);
        if (!pixels)
            return d.fail(pf::Error::withMessage("the picture cannot be converted to the depth asked for"));
    }
    if (!embedProfile && !pixels->iccProfile().empty()) {
        // The copy keeps the caller's bitmap from losing its profile. After a depth conversion
        // pixels is already a separate bitmap and can be changed directly.
        if (pixels == image)
            pixels = image->copy();
        pixels->setIccProfile({});
    }
    std::optional<SourceMeta> meta;
    if (src) {
        // The source is read completely before anything is written, so its metadata is in memory
        // even if source and destination are the same file. An unreadable source ends the save
        // with the destination untouched.
        auto m = readSourceMeta(*src);
        if (!m)
            return d.fail(m.error());
        meta = std::move(m.value());
    }
    std::optional<FaceRewrite> faces;
    if (meta && d.rewriteFaces) {
        FaceRewrite f;
        // The source's orientation has to be taken here, because applyMeta() writes 1 in its
        // place.
        auto o = meta->exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
        f.orientation = o != meta->exif.end() ? int(o->toLong()) : 1;
        f.angle = d.faceAngle;
        f.direction = d.faceDirection;
        // The crop is used only if the source names a trimming rectangle that is not empty;
        // otherwise the regions are just turned and mirrored.
        if (d.faceUseAspect)
            if (auto info = ZRExifInfo::initWithPath(*src); info && !info->multiAspectTrimmingRect().isEmpty())
                f.crop = info->multiAspectTrimmingRect();
        faces = f;
    }
    // Accepts a fraction or a percentage: 0.85 and 85 both give 85. Exactly 1 counts as a fraction
    // and means 100, and 0 is raised to 1, the lowest quality passed to the encoder.
    const int q = std::clamp(int(std::lround((quality > 1.0f ? quality / 100.0f : quality) * 100.0f)), 1, 100);
    pf::Status st = zrimaging::replaceFileVerified(
        dst,
        [&](const std::string& temp) -> pf::Status {
            // JPEG and PNG are encoded in memory and then written, whereas the TIFF encoder writes
            // the temporary file itself and takes the resolution along.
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
            // Metadata is added after the pixels, as it is edited into a finished file. Without a
            // source this step is left out, and so are the metadata checks of verifyWritten().
            if (meta)
                return applyMeta(d, *meta, temp, *pixels, keepFaceTag, exifIFD, kind, faces);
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

// Without a source path no metadata is written, so the settings for location, colour space tag,
// IPTC and faces have no effect. The file is built as a temporary one whatever the last argument
// says.
int32_t FileSave::saveAsJPEG_atPath_quality_atomically(const ZRBitmapRef& image, const std::string& path, float quality,
    bool)
{
    return save(*d, image, path, Kind::JPEG, quality, nullptr, true, true);
}

int32_t FileSave::saveAsTIFF_atPath_atomically(const ZRBitmapRef& image, const std::string& path, bool)
{
    return save(*d, image, path, Kind::TIFF, 1.0f, nullptr, true, true);
}

// The quality passed on has no influence on PNG or TIFF; only the JPEG encoder receives it.
int32_t FileSave::saveAsPNG_atPath_atomically(const ZRBitmapRef& image, const std::string& path, bool)
{
    return save(*d, image, path, Kind::PNG, 1.0f, nullptr, true, true);
}

// The metadata comes from srcPath and the pixels from image. If the source cannot be read the save
// fails; it does not fall back to a file without metadata.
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

// embedProfile false writes the pixels without their colour profile, and keepFaceTag false drops
// the face regions from the copied XMP, which also makes a requested rewrite of them pointless.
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

// The shorter form leaves the Exif and GPS directories out and keeps the picture tags, IPTC and
// XMP.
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
    // An empty source path is allowed here and means a TIFF without copied metadata. The Exif
    // methods above pass the path on as it is, so for them it has to name a readable file.
    const std::string* src = srcPath.empty() ? nullptr : &srcPath;
    return save(*d, bitmap, dstPath, Kind::TIFF, 1.0f, src, embedProfile, true, bitsPerSample, embedExifIFD);
}

// Gives an existing JPEG the metadata of another file without encoding its picture again. The
// target is copied, the metadata of the copy is edited, and the copy replaces the target after it
// has been checked.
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
    // The size is taken from the target's header, because the reduced decode has smaller
    // dimensions.
    zrimaging::jpegDimensions(data->data(), data->size(), w, h);
    // Keep the source's orientation: the caller decides what the target's tag says.
    auto origOrientation = meta->exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
    const long orientation = origOrientation != meta->exif.end() ? origOrientation->toLong() : 1;
    pf::Status st = zrimaging::replaceFileVerified(
        targetJpegPath,
        [&](const std::string& temp) -> pf::Status {
            // Starting from a byte copy keeps the compressed image data of the target, so its
            // picture loses no quality.
            if (pf::Status c = zrimaging::copyFile(targetJpegPath, temp); !c)
                return c;
            ZRBitmapRef sizeRef = small.value();
            // No face rewrite is passed, so the regions keep the source's values. The reduced
            // bitmap serves for the thumbnail, but its size also ends up in the pixel dimension
            // tags.
            if (pf::Status m = applyMeta(*d, *meta, temp, *sizeRef, true, true, Kind::JPEG); !m)
                return m;
            // A second edit puts right what applyMeta() has just set from the reduced bitmap: the
            // full dimensions, and the source's orientation instead of 1. A value outside 1 to 8,
            // such as 0, is written as 1.
            return zrimaging::editMetadata(temp, [&](Exiv2::Image& image) {
                image.exifData()["Exif.Image.Orientation"] = uint16_t(orientation >= 1 && orientation <= 8 ? orientation : 1);
                image.exifData()["Exif.Photo.PixelXDimension"] = uint32_t(w);
                image.exifData()["Exif.Photo.PixelYDimension"] = uint32_t(h);
            });
        },
        [&](const std::string& temp) -> pf::Status {
            // verifyWritten() does not suit this case, as it demands orientation 1. What counts
            // here is that the picture still has its former size and can be decoded.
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
