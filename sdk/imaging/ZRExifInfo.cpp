// ZRExifInfo on Exiv2 (the RAW support for the sizes of RAW files).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include "sdk/imaging/ZRImgPropertyInfo.h"

#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstring>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <numeric>

#include "sdk/imaging/ZRExifInfo.h"
#include "sdk/imaging/TevIPFilter.h"
#include "sdk/imaging/ZRImagingInternal.h"
#include "sdk/imaging/ZRMovieInfo.h"
#include "sdk/imaging/ZRRawSupport.h"
#include "sdk/imaging/ZRUtilsFileType.h"

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace zrimaging {

namespace {

// The XMP toolkit inside Exiv2 is not thread-safe by itself; it calls this around
// its work.
void xmpLock(void* data, bool lock)
{
    auto* m = static_cast<std::recursive_mutex*>(data);
    if (lock)
        m->lock();
    else
        m->unlock();
}

} // namespace

// One-time setup that has to run before metadata is read or written: Exiv2's log output is muted,
// the XMP parser gets its lock, and the custom XMP namespace is registered. load, loadData and
// writeGPSPropertyToFile call it before they use Exiv2.
void ensureExiv2()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Static, because the parser keeps the address for its later calls to xmpLock; recursive,
        // so that a nested lock on the same thread does not deadlock.
        static std::recursive_mutex xmpMutex;
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::XmpParser::initialize(xmpLock, &xmpMutex);
        // The exception is swallowed so that the setup counts as done. If it left call_once, the
        // next caller would run the whole block again.
        try {
            Exiv2::XmpProperties::registerNs(kZRLumioXmpNamespace, kZRLumioXmpPrefix);
        } catch (const std::exception&) {
        }
    });
}

// Edits the metadata of a file in place. Reading before edit matters, because writeMetadata stores
// the set held in memory, and tags that were not read would be lost. Exceptions, including those
// thrown by edit, become an error text that starts with failure.
pf::Status editMetadata(const std::string& path, const std::function<void(Exiv2::Image&)>& edit, const char* failure)
{
    try {
        auto image = Exiv2::ImageFactory::open(path);
        image->readMetadata();
        edit(*image);
        image->writeMetadata();
    } catch (const std::exception& e) {
        return pf::Error::withMessage(std::string(failure) + ": " + e.what());
    }
    return {};
}

} // namespace zrimaging

namespace {

const char* const kUploadFlagKey = "Xmp.tevLumio.SNSUploadFlag";
const char* const kTrimmingKey = "Xmp.tevLumio.MultiAspectTrimmingRect";

// stat follows symbolic links, so a link to a regular file passes, while a directory or a missing
// path does not.
bool isRegularFile(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Needs at least a full date; time and zone are optional. Separators are read as arbitrary
// characters, which lets one pattern serve both forms. Each field is tested against its own range,
// the day against 31 whatever the month.
std::optional<ZRExifDateTime> parseExifDate(const std::string& s)
{
    ZRExifDateTime d;
    // "YYYY:MM:DD HH:MM:SS" (Exif) or "YYYY-MM-DDTHH:MM:SS[+hh:mm]" (XMP).
    char sep1 = 0, sep2 = 0, t = 0;
    // n counts converted items, separators included: 5 is a bare date, 8 a time without seconds
    // and 9 the full form.
    int n = std::sscanf(s.c_str(), "%4d%c%2d%c%2d%c%2d:%2d:%2d", &d.year, &sep1, &d.month, &sep2, &d.day, &t,
        &d.hour, &d.minute, &d.second);
    if (n < 5 || d.year <= 0 || d.month < 1 || d.month > 12 || d.day < 1 || d.day > 31)
        return std::nullopt;
    // With 8 items hours and minutes stand and the seconds become 0. With fewer there is no usable
    // time, so a lone hour is dropped as well: "2021-06-05T10" becomes midnight.
    if (n < 9) {
        if (n >= 8)
            d.second = 0;
        else
            d.hour = d.minute = d.second = 0;
    }
    // Second 60 is accepted, as it occurs in a leap second.
    if (d.hour > 23 || d.minute > 59 || d.second > 60)
        return std::nullopt;
    // The search begins at index 19, just behind the seconds, so the hyphens of an XMP date are
    // not taken for a zone sign. Fractions of a second in front of the sign are passed over.
    const auto tz = s.find_first_of("+-Z", 19);
    if (s.size() > 19 && tz != std::string::npos && tz >= 19) {
        if (s[tz] == 'Z') {
            d.utcOffsetMinutes = 0;
        } else {
            int hh = 0, mm = 0;
            // One converted item is enough, so "+09" gives 540 minutes; "-05:30" gives -(5 * 60 +
            // 30) = -330.
            if (std::sscanf(s.c_str() + tz + 1, "%2d:%2d", &hh, &mm) >= 1)
                d.utcOffsetMinutes = (s[tz] == '-' ? -1 : 1) * (hh * 60 + mm);
        }
    }
    return d;
}

// Adds the zone that Exif keeps in a tag of its own, such as "+09:00", to a date already parsed. A
// missing date, or an offset that is too short or malformed, returns d as it came; a good offset
// replaces one found in the date text.
std::optional<ZRExifDateTime> parseOffset(std::optional<ZRExifDateTime> d, const std::string& offset)
{
    if (!d || offset.size() < 6)
        return d;
    int hh = 0, mm = 0;
    if ((offset[0] == '+' || offset[0] == '-') && std::sscanf(offset.c_str() + 1, "%2d:%2d", &hh, &mm) == 2)
        d->utcOffsetMinutes = (offset[0] == '-' ? -1 : 1) * (hh * 60 + mm);
    return d;
}

// A text of nothing but blanks becomes empty, which exifString then reports as no value.
std::string trimmed(std::string s)
{
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return {};
    const auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// Fixed-point text independent of the user's locale ("2.8", never "2,8").
std::string formatNumber(const char* fmt, double v)
{
    // Only two things are taken from fmt: whether it has a plus sign, and the single digit after
    // the dot. "%+.1f" with 0.7 gives "+0.7"; a format without a dot prints no decimals. Other
    // printf features have no effect here.
    const bool plus = std::strchr(fmt, '+') != nullptr;
    const char* dot = std::strchr(fmt, '.');
    const int precision = dot ? dot[1] - '0' : 0;
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, precision);
    // A number too long for the buffer gives an empty text.
    if (ec != std::errc())
        return {};
    std::string out(buf, end);
    if (plus && v >= 0)
        out.insert(out.begin(), '+');
    return out;
}

// Reads "{{x, y}, {w, h}}" independent of the user's locale.
bool parseRect(const std::string& text, double v[4])
{
    const char* p = text.c_str();
    const char* end = p + text.size();
    // Steps over blanks and then takes exactly the wanted character; on a mismatch that character
    // stays unread.
    auto skip = [&](char want) {
        while (p < end && std::isspace((unsigned char)*p))
            ++p;
        if (p < end && *p == want) {
            ++p;
            return true;
        }
        return false;
    };
    auto number = [&](double& out) {
        // from_chars does not skip leading blanks by itself, so this loop does.
        while (p < end && std::isspace((unsigned char)*p))
            ++p;
        auto [q, ec] = std::from_chars(p, end, out);
        if (ec != std::errc())
            return false;
        p = q;
        return true;
    };
    // The chain follows the text from left to right and stops at the first mismatch, so v can be
    // partly filled when false is returned and must not be used then.
    if (!(skip('{') && skip('{') && number(v[0]) && skip(',') && number(v[1]) && skip('}') && skip(',') && skip('{')
            && number(v[2]) && skip(',') && number(v[3]) && skip('}') && skip('}')))
        return false;
    while (p < end && std::isspace((unsigned char)*p))
        ++p;
    // Only blanks may follow the closing braces; other trailing text makes the rect invalid.
    return p == end;
}

} // namespace

// Seconds from the start of 1970 to the time as written, with no zone applied. A caller that wants
// UTC subtracts the offset itself, as dateTimeOriginalUTC64 does. 1970-01-02 01:00:00 gives 86400
// + 3600 = 90000.
int64_t ZRExifDateTime::wallClockSeconds() const
{
    using namespace std::chrono;
    // parseExifDate lets a day such as 31 June through; this conversion counts it on into the next
    // month, as 1 July.
    const sys_days days = year_month_day{std::chrono::year(year), std::chrono::month(unsigned(month)),
        std::chrono::day(unsigned(day))};
    return int64_t(days.time_since_epoch().count()) * 86400 + hour * 3600 + minute * 60 + second;
}

// The state behind ZRExifInfo: a snapshot of the metadata, taken when a file or a block of bytes
// was loaded. The tag getters answer from it without going back to the disk, and a successful
// write replaces it with one that holds the new values.
struct ZRExifInfo::Impl {
    std::string path;
    bool readOnly = false;
    std::string lastError;
    int32_t fileType = kZRFileTypeUnknown;
    // Set when readMetadata got through without an exception. rewrite refuses to edit a file other
    // than JPEG or MPO without it.
    bool parsed = false;
    Exiv2::ExifData exif;
    Exiv2::IptcData iptc;
    Exiv2::XmpData xmp;
    std::string comment;
    // Stays 0 by 0 while no size is known, which stringOfPixels and stringOfAspectRatio answer
    // with nullopt.
    int pixelW = 0, pixelH = 0;
    int rawBits = 0;
    // The RAW support's flip code, or -1 when it gave none; orientation falls back on it.
    int rawFlip = -1;
    // The picture's own bytes when the reader reads an embedded picture.
    std::vector<uint8_t> memory;
    // When set, imageData answers from memory, and path only names the file that the bytes came
    // from.
    bool fromMemory = false;

    // Returns a pointer into exif, valid until that data changes, or nullptr for a missing tag. A
    // tag without components counts as missing too, so callers can read component 0 without
    // testing the count.
    const Exiv2::Exifdatum* exifAt(const char* key) const
    {
        auto it = exif.findKey(Exiv2::ExifKey(key));
        return it == exif.end() || it->count() == 0 ? nullptr : &*it;
    }
    const Exiv2::Xmpdatum* xmpAt(const char* key) const
    {
        // XmpKey throws for a prefix that is not registered. Catching it here makes such a key
        // look like a missing value, so the getters need no handling of their own.
        try {
            auto it = xmp.findKey(Exiv2::XmpKey(key));
            return it == xmp.end() ? nullptr : &*it;
        } catch (const std::exception&) {
            return nullptr;
        }
    }
    // Missing and blank tags give the same nullopt, so callers test one condition.
    std::optional<std::string> exifString(const char* key) const
    {
        const Exiv2::Exifdatum* d = exifAt(key);
        if (!d)
            return std::nullopt;
        std::string s = trimmed(d->toString());
        if (s.empty())
            return std::nullopt;
        return s;
    }
    // Component n as a number. Rationals are divided here and a zero denominator counts as no
    // value; other types are read as integers.
    std::optional<double> exifReal(const char* key, long n = 0) const
    {
        const Exiv2::Exifdatum* d = exifAt(key);
        if (!d || d->count() <= n)
            return std::nullopt;
        const Exiv2::Rational r = d->toRational(n);
        if (d->typeId() == Exiv2::unsignedRational || d->typeId() == Exiv2::signedRational) {
            if (r.second == 0)
                return std::nullopt;
            return double(r.first) / double(r.second);
        }
        return double(d->toLong(n));
    }
    std::optional<long> exifLong(const char* key) const
    {
        const Exiv2::Exifdatum* d = exifAt(key);
        if (!d)
            return std::nullopt;
        return d->toLong(0);
    }
    // Takes the metadata of the image the opener answers. Damaged or unsupported
    // metadata leaves the object answering what the file type says.
    template <class Opener>
    void readMetadata(const Opener& open)
    {
        try {
            auto image = open();
            image->readMetadata();
            exif = image->exifData();
            iptc = image->iptcData();
            xmp = image->xmpData();
            comment = image->comment();
            pixelW = image->pixelWidth();
            pixelH = image->pixelHeight();
            // Set last, so an exception midway leaves it false even though some members may
            // already be filled.
            parsed = true;
        } catch (const std::exception&) {
        }
    }
    // Exiv2 lists basic image tags for a plain TIFF as well, so a non-empty exif proves nothing.
    // What counts is a tag of the photo or GPS group, a maker or model, or the pointer to the Exif
    // directory. format picks its codes by this.
    bool hasExif() const
    {
        for (const auto& d : exif) {
            const std::string g = d.groupName();
            if (g == "Photo" || g == "GPSInfo" || d.key() == "Exif.Image.Make" || d.key() == "Exif.Image.Model"
                || d.key() == "Exif.Image.ExifTag")
                return true;
        }
        return false;
    }
};

ZRExifInfo::ZRExifInfo() : d(std::make_unique<Impl>()) {}
ZRExifInfo::~ZRExifInfo() = default;

std::shared_ptr<ZRExifInfo> ZRExifInfo::initWithPath(const std::string& path)
{
    return initWithPath_readOnly(path, false);
}

// readOnly is set before load, which rebuilds the state and carries this flag over. The result is
// nullptr when path is not a regular file; a file with unreadable metadata still gives an object.
std::shared_ptr<ZRExifInfo> ZRExifInfo::initWithPath_readOnly(const std::string& path, bool readOnly)
{
    std::shared_ptr<ZRExifInfo> info(new ZRExifInfo());
    info->d->readOnly = readOnly;
    if (!info->load(path))
        return nullptr;
    return info;
}

// Shares the property's own reader if it has one, along with whatever read-only setting that has,
// and otherwise opens the path read-only.
std::shared_ptr<ZRExifInfo> ZRExifInfo::initWithImgProperty(const ZRImgPropertyInfo* property)
{
    if (!property)
        return nullptr;
    if (property->exif())
        return property->exif();
    return initWithPath_readOnly(property->path(), true);
}

// On failure the object keeps its former file, because load tests the path before it replaces the
// state.
bool ZRExifInfo::setPath(const std::string& path) { return load(path); }

// Scales a trimming rect from image coordinates into target, each axis by its own factor. With a
// 4000 x 3000 image and a 400 x 300 target at (10, 20), the trimming (1000, 600, 2000, 1500)
// becomes (110, 80, 200, 150). A non-positive image side gives a default rect rather than a
// division by zero.
pf::Rect ZRExifInfo::calcResizedMultiAspectTrimmingRectWithImageSize_originalTrimmingRect_intoRect(
    const pf::Size& imageSize, const pf::Rect& trimming, const pf::Rect& target)
{
    if (imageSize.width <= 0 || imageSize.height <= 0)
        return pf::Rect();
    const double sx = target.width() / imageSize.width, sy = target.height() / imageSize.height;
    return pf::Rect(target.origin.x + trimming.origin.x * sx, target.origin.y + trimming.origin.y * sy,
                    trimming.size.width * sx, trimming.size.height * sy);
}
const std::string& ZRExifInfo::path() const { return d->path; }
bool ZRExifInfo::isReadOnly() const { return d->readOnly; }
const std::string& ZRExifInfo::lastError() const { return d->lastError; }

// Fails only when path is not a regular file. The file type comes first because it decides the
// rest: image kinds are read by Exiv2, and a RAW file then gets its sizes from the RAW support,
// which replace those of Exiv2.
bool ZRExifInfo::load(const std::string& path)
{
    if (!isRegularFile(path))
        return false;
    zrimaging::ensureExiv2();
    // A fresh Impl drops every value of the file loaded before; the read-only flag is the one
    // setting that has to survive.
    const bool readOnly = d->readOnly;
    d = std::make_unique<Impl>();
    d->readOnly = readOnly;
    d->path = path;
    d->fileType = ZRUtilsGetFileType(path);
    const int32_t kind = ZRUtilsGetFileKindWithType(d->fileType);
    if (kind == kZRFileKindImage) {
        d->readMetadata([&] { return Exiv2::ImageFactory::open(path); });
    }
    if (d->fileType == kZRFileTypeRAW) {
        auto rawSupport = ZRRawSupport::shared();
        if (auto sizes = rawSupport ? (*rawSupport)->sizes(path) : std::nullopt) {
            d->pixelW = sizes->width;
            d->pixelH = sizes->height;
            d->rawFlip = sizes->flip;
            d->rawBits = sizes->bits;
        }
    }
    return true;
}

// The code depends on the metadata as well as the type: a JPEG gives 1 without Exif, 9 with a
// maker or model and 11 with other Exif, and a TIFF gives 10 or 2. stringOfFormat and
// rawEngineVersion test these numbers, so a change here must be carried over there.
uint32_t ZRExifInfo::format() const
{
    switch (d->fileType) {
    case kZRFileTypeJPEG:
        if (!d->hasExif())
            return 1;
        return (d->exifAt("Exif.Image.Make") || d->exifAt("Exif.Image.Model")) ? 9 : 11;
    case kZRFileTypeTIFF: return d->hasExif() ? 10 : 2;
    case kZRFileTypeRAW: return 8;
    case kZRFileTypeMOV: return 3;
    case kZRFileTypeAVI: return 18;
    case kZRFileTypeMP4: return 20;
    case kZRFileTypeMPO: return 27;
    default: return 0;
    }
}

std::string ZRExifInfo::stringOfFormat() const
{
    switch (format()) {
    case 1: case 9: case 11: return "JPEG";
    case 2: case 10: return "TIFF";
    case 3: return "MOV";
    case 8: return "RAW";
    case 18: return "AVI";
    case 20: return "MP4";
    case 27: return "MPO";
    default: return "";
    }
}

// An Exif value from 1 to 8 wins; a RAW file without one falls back on the flip code. 0xFFFF means
// unknown, which convertOrientationToAngle turns into 0 degrees, so such a picture is handled as
// upright.
uint16_t ZRExifInfo::orientation() const
{
    if (auto v = d->exifLong("Exif.Image.Orientation"); v && *v >= 1 && *v <= 8)
        return uint16_t(*v);
    if (d->fileType == kZRFileTypeRAW && d->rawFlip >= 0) {
        // Translates flip codes to Exif values; 5 becomes 8, the 270-degree case of
        // convertOrientationToAngle. A code not listed leaves the orientation unknown.
        switch (d->rawFlip) {
        case 0: return 1;
        case 3: return 3;
        case 5: return 8;
        case 6: return 6;
        default: break;
        }
    }
    return 0xFFFF;
}

uint16_t ZRExifInfo::thumbnailOrientation() const
{
    if (auto v = d->exifLong("Exif.Thumbnail.Orientation"); v && *v >= 1 && *v <= 8)
        return uint16_t(*v);
    return 0xFFFF;
}

// The clockwise turn that shows the picture upright. The mirrored orientations 2, 4, 5 and 7 are
// no pure rotation and give 0, like 1 and the unknown 0xFFFF.
int32_t ZRExifInfo::convertOrientationToAngle(uint16_t o)
{
    switch (o) {
    case 3: return 180;
    case 6: return 90;
    case 8: return 270;
    default: return 0;
    }
}

uint16_t ZRExifInfo::orientationForAngle(int32_t angle)
{
    // C++ keeps the sign of the dividend in %, so 360 is added and the remainder taken again: -90
    // becomes 270 and gives 8. An angle that is not a quarter turn gives 1.
    switch (((angle % 360) + 360) % 360) {
    case 90: return 6;
    case 180: return 3;
    case 270: return 8;
    default: return 1;
    }
}

// Joins two tags, the time text and the separate zone offset. A missing offset is passed on as an
// empty text, which parseOffset ignores, so the date survives without a zone.
std::optional<ZRExifDateTime> ZRExifInfo::dateTimeOriginalExifOnly() const
{
    auto s = d->exifString("Exif.Photo.DateTimeOriginal");
    if (!s)
        return std::nullopt;
    auto off = d->exifString("Exif.Photo.OffsetTimeOriginal");
    return parseOffset(parseExifDate(*s), off.value_or(""));
}

// Tries the sources in falling order of preference: the Exif shooting time, two XMP dates, then
// the Exif digitising time. A text that does not parse counts as missing and lets the next source
// have its turn.
std::optional<ZRExifDateTime> ZRExifInfo::dateOriginal() const
{
    if (auto dt = dateTimeOriginalExifOnly())
        return dt;
    for (const char* key : {"Xmp.exif.DateTimeOriginal", "Xmp.photoshop.DateCreated"}) {
        if (const Exiv2::Xmpdatum* x = d->xmpAt(key))
            if (auto dt = parseExifDate(x->toString()))
                return dt;
    }
    if (auto s = d->exifString("Exif.Photo.DateTimeDigitized"))
        return parseExifDate(*s);
    return std::nullopt;
}

// Movies are answered from their own creation date and do not open an Exif reader. For pictures
// the result is wall-clock time without a zone; 0 means that no date was found or the file could
// not be opened.
int64_t ZRExifInfo::dateOriginal64OfFile(const std::string& path)
{
    if (ZRUtilsGetFileKind(path) == kZRFileKindMovie) {
        auto t = ZRUtilsGetMovieCreationDate(path);
        return t ? *t : 0;
    }
    auto info = initWithPath_readOnly(path, true);
    if (!info)
        return 0;
    auto dt = info->dateOriginal();
    return dt ? dt->wallClockSeconds() : 0;
}

// Uses the Exif time when its zone is known, and otherwise the GPS date and time, which Exif
// defines as UTC. 10:00 at +09:00 loses 540 * 60 seconds and gives 01:00. 0 means that neither
// source was usable.
int64_t ZRExifInfo::dateTimeOriginalUTC64() const
{
    if (auto dt = dateTimeOriginalExifOnly(); dt && dt->utcOffsetMinutes)
        return dt->wallClockSeconds() - int64_t(*dt->utcOffsetMinutes) * 60;
    auto date = d->exifString("Exif.GPSInfo.GPSDateStamp");
    const Exiv2::Exifdatum* time = d->exifAt("Exif.GPSInfo.GPSTimeStamp");
    if (!date || !time || time->count() < 3)
        return 0;
    // Gives the midnight that starts the GPS day; the three time values are added to it below.
    auto day = parseExifDate(*date + " 00:00:00");
    if (!day)
        return 0;
    double hms[3];
    for (long i = 0; i < 3; ++i) {
        const Exiv2::Rational r = time->toRational(i);
        if (r.second == 0)
            return 0;
        hms[i] = double(r.first) / r.second;
    }
    return day->wallClockSeconds() + int64_t(hms[0]) * 3600 + int64_t(hms[1]) * 60 + int64_t(hms[2]);
}

// bySystemOrder changes nothing but the separator: 2021/06/05 against 2021:06:05. The short year
// is the remainder by 100 with a leading zero, so 2005 prints as 05.
std::optional<std::string> ZRExifInfo::stringOfDateOriginalBySystemOrder_withTime_yearIsFourDigit_includeDB(
    bool bySystemOrder, bool withTime, bool yearIsFourDigit, bool /*includeDB*/) const
{
    auto dt = dateOriginal();
    if (!dt)
        return std::nullopt;
    char buf[64];
    const char sep = bySystemOrder ? '/' : ':';
    if (yearIsFourDigit)
        std::snprintf(buf, sizeof buf, "%04d%c%02d%c%02d", dt->year, sep, dt->month, sep, dt->day);
    else
        std::snprintf(buf, sizeof buf, "%02d%c%02d%c%02d", dt->year % 100, sep, dt->month, sep, dt->day);
    std::string s = buf;
    if (withTime) {
        std::snprintf(buf, sizeof buf, " %02d:%02d:%02d", dt->hour, dt->minute, dt->second);
        s += buf;
    }
    return s;
}

// ---- writing ----

namespace {

// Offset of the first start-of-scan marker of a JPEG stream; 0 when there is none.
std::size_t scanStart(const std::vector<uint8_t>& j)
{
    // Starts behind the two bytes of the start-of-image marker and hops from segment to segment.
    // The walk ends without a result at a byte that is not 0xFF or when fewer than 4 bytes are
    // left.
    std::size_t pos = 2;
    while (pos + 4 <= j.size() && j[pos] == 0xFF) {
        const uint8_t marker = j[pos + 1];
        if (marker == 0xDA)
            return pos;
        const std::size_t len = (std::size_t(j[pos + 2]) << 8) | j[pos + 3];
        // The length counts its own two bytes, so less than 2 is malformed.
        if (len < 2)
            return 0;
        // The marker's two bytes are not part of the length: a segment at 2 with length 16 ends at
        // 2 + 2 + 16 = 20.
        pos += 2 + len;
    }
    return 0;
}

// A JPEG's compressed data must be the original's byte for byte, and still decode.
pf::Status verifyJPEGData(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    // A metadata edit changes the segments ahead of the first scan, so the scans may begin at
    // different offsets, but the rest must agree in length and content. That rest runs to the end
    // of the data, so further pictures behind the first are compared too.
    const std::size_t sa = scanStart(a), sb = scanStart(b);
    if (sa == 0 || sb == 0 || a.size() - sa != b.size() - sb
        || !std::equal(a.begin() + std::ptrdiff_t(sa), a.end(), b.begin() + std::ptrdiff_t(sb)))
        return pf::Error::withMessage("the picture data changed");
    // The comparison says nothing about the tables ahead of the scan, so the edited bytes are
    // decoded as well.
    auto dec = zrimaging::decodeJPEG(b.data(), b.size(), 1, true);
    if (!dec)
        return pf::Error::withMessage("the picture does not decode: " + dec.errorMessage());
    return {};
}

// The copy's picture must still decode, and a JPEG's compressed data must be the
// original's byte for byte: a metadata write never touches the picture.
pf::Status verifyPictureData(const std::string& original, const std::string& copy, int32_t type)
{
    if (type == kZRFileTypeJPEG || type == kZRFileTypeMPO) {
        auto a = zrimaging::readFile(original);
        auto b = zrimaging::readFile(copy);
        if (!a || !b)
            return pf::Error::withMessage("cannot read back the written copy");
        return verifyJPEGData(a.value(), b.value());
    } else if (type == kZRFileTypeTIFF) {
        // A TIFF is decoded but not compared byte for byte, because writing its metadata can lay
        // the file out anew.
        auto dec = zrimaging::decodeTIFF(copy);
        if (!dec)
            return pf::Error::withMessage("the picture does not decode: " + dec.errorMessage());
    } else if (type == kZRFileTypeRAW) {
        auto rawSupport = ZRRawSupport::shared();
        if (!rawSupport)
            return rawSupport.error();
        if (!(*rawSupport)->readsBack(copy))
            return pf::Error::withMessage("the RAW data does not read back");
    }
    return {};
}

} // namespace

// The common route of the write methods. modify gets the Exiv2::Image as a void pointer, which
// keeps Exiv2 types out of the signature; check gets a reader on the result and says whether the
// new value is there. JPEG and MPO are edited in memory, other types in a temporary copy. On
// failure the reason is in lastError and the loaded metadata stays as it was.
bool ZRExifInfo::rewrite(const std::function<void(void*)>& modify, const std::function<bool(const ZRExifInfo&)>& check)
{
    d->lastError.clear();
    if (d->readOnly) {
        d->lastError = "opened read-only";
        return false;
    }
    if (d->fileType == kZRFileTypeJPEG || d->fileType == kZRFileTypeMPO)
        return rewriteInMemory(modify, check);
    // Without a complete read the edit would start from missing tags, and writing would put that
    // reduced set in the place of the file's own.
    if (!d->parsed) {
        d->lastError = "the file's metadata cannot be written";
        return false;
    }
    // A copy and not a reference: load at the end replaces d, and the string inside it would be
    // gone while load still uses it.
    const std::string path = d->path;
    const int32_t type = d->fileType;
    const int w = d->pixelW, h = d->pixelH;
    pf::Status st = zrimaging::replaceFileVerified(
        path,
        [&](const std::string& temp) -> pf::Status {
            if (pf::Status c = zrimaging::copyFile(path, temp); !c)
                return c;
            return zrimaging::editMetadata(temp, [&](Exiv2::Image& image) { modify(&image); });
        },
        [&](const std::string& temp) -> pf::Status {
            // Reads the copy back from disk, so the tests see what was written rather than what
            // Exiv2 holds in memory. The quick tests come first and decoding the picture last.
            auto copy = initWithPath_readOnly(temp, true);
            if (!copy || !copy->d->parsed)
                return pf::Error::withMessage("the written copy cannot be read back");
            if (copy->d->fileType != type || copy->d->pixelW != w || copy->d->pixelH != h)
                return pf::Error::withMessage("the written copy is not the same picture");
            if (!check(*copy))
                return pf::Error::withMessage("the written copy does not hold the new value");
            return verifyPictureData(path, temp, type);
        });
    if (!st) {
        d->lastError = st.errorMessage();
        return false;
    }
    // Reads the replaced file again so that the getters answer with the new values.
    load(path);
    return true;
}

// The JPEG and MPO form of rewrite: the edited bytes are checked in memory, and the disk is
// touched only if they pass. It reads and parses the file itself and so needs no earlier load,
// which writeGPSPropertyToFile relies on.
bool ZRExifInfo::rewriteInMemory(const std::function<void(void*)>& modify,
    const std::function<bool(const ZRExifInfo&)>& check)
{
    const std::string path = d->path;
    const int32_t type = d->fileType;
    auto original = zrimaging::readFile(path);
    if (!original) {
        d->lastError = original.errorMessage();
        return false;
    }
    std::vector<uint8_t> edited;
    int w = 0, h = 0;
    try {
        // Exiv2 copies a memory buffer before its first write to it, so original keeps the old
        // bytes that verifyJPEGData compares with.
        auto image = Exiv2::ImageFactory::open(original->data(), long(original->size()));
        image->readMetadata();
        w = image->pixelWidth();
        h = image->pixelHeight();
        modify(image.get());
        image->writeMetadata();
        // After writeMetadata the finished file lies in the image's io object, from where it is
        // measured and read whole. A short read throws, so truncated data ends in the catch below.
        Exiv2::BasicIo& io = image->io();
        if (io.open() != 0)
            throw std::runtime_error("the edited data cannot be read");
        edited.resize(std::size_t(io.size()));
        io.seek(0, Exiv2::BasicIo::beg);
        const long n = io.read(edited.data(), long(edited.size()));
        io.close();
        if (n != long(edited.size()))
            throw std::runtime_error("the edited data cannot be read");
    } catch (const std::exception& e) {
        d->lastError = std::string(d->parsed ? "metadata write failed: " : "the file's metadata cannot be written: ")
            + e.what();
        return false;
    }
    // The edited bytes read back before they go to the disk.
    std::unique_ptr<ZRExifInfo> copy(new ZRExifInfo());
    // load does not run on this copy, so path and type are set by hand; check may call getters
    // that depend on the type.
    copy->d->path = path;
    copy->d->fileType = type;
    copy->d->readMetadata([&] { return Exiv2::ImageFactory::open(edited.data(), long(edited.size())); });
    pf::Status st;
    if (!copy->d->parsed)
        st = pf::Error::withMessage("the written copy cannot be read back");
    else if (copy->d->pixelW != w || copy->d->pixelH != h)
        st = pf::Error::withMessage("the written copy is not the same picture");
    else if (!check(*copy))
        st = pf::Error::withMessage("the written copy does not hold the new value");
    else
        st = verifyJPEGData(original.value(), edited);
    // Reached with success only if all the tests above passed. The last argument is empty because
    // the bytes have already been verified in memory.
    if (st)
        st = zrimaging::replaceFileVerified(path, [&](const std::string& temp) { return zrimaging::writeFile(temp, edited); },
            {});
    if (!st) {
        d->lastError = st.errorMessage();
        return false;
    }
    // The checked copy becomes this object's state, which spares a reload from disk. Its read-only
    // flag is still the default, so it must be carried over before the move.
    copy->d->readOnly = d->readOnly;
    d = std::move(copy->d);
    return true;
}

// Writes a location without a reader prepared by the caller. For JPEG and MPO the load is left
// out, since rewriteInMemory parses the file itself and loading would read it twice; other types
// need it, because rewrite insists on parsed metadata. error may be null.
bool ZRExifInfo::writeGPSPropertyToFile(const std::string& path, const ZRGPSProperty& gps, std::string* error)
{
    if (!isRegularFile(path)) {
        if (error)
            *error = "the file cannot be read";
        return false;
    }
    zrimaging::ensureExiv2();
    ZRExifInfo info;
    info.d->path = path;
    info.d->fileType = ZRUtilsGetFileType(path);
    const bool inMemory = info.d->fileType == kZRFileTypeJPEG || info.d->fileType == kZRFileTypeMPO;
    if (!inMemory && !info.load(path)) {
        if (error)
            *error = "the file cannot be read";
        return false;
    }
    const bool written = info.writeGPSProperty(gps);
    if (!written && error)
        *error = info.lastError();
    return written;
}

namespace {

// Undoes the void pointer of rewrite's modify callback; both places that call modify pass an
// Exiv2::Image.
Exiv2::Image& img(void* p) { return *static_cast<Exiv2::Image*>(p); }

// A missing key is left alone, because erasing the end iterator is not allowed.
void eraseExif(Exiv2::ExifData& exif, const char* key)
{
    auto it = exif.findKey(Exiv2::ExifKey(key));
    if (it != exif.end())
        exif.erase(it);
}

void eraseXmp(Exiv2::XmpData& xmp, const char* key)
{
    auto it = xmp.findKey(Exiv2::XmpKey(key));
    if (it != xmp.end())
        xmp.erase(it);
}

// Takes out the whole GPS group, the tag that points to it and the XMP location keys. It serves to
// strip a location and also to clear the ground before a new one is written, so that no old
// altitude stays beside new coordinates.
void removeLocation(Exiv2::Image& image)
{
    Exiv2::ExifData& exif = image.exifData();
    // erase returns the element after the removed one, so the iterator is advanced only when
    // nothing was erased; doing both would skip an entry.
    for (auto it = exif.begin(); it != exif.end();) {
        if (it->groupName() == "GPSInfo" || it->key() == "Exif.Image.GPSTag")
            it = exif.erase(it);
        else
            ++it;
    }
    Exiv2::XmpData& xmp = image.xmpData();
    for (auto it = xmp.begin(); it != xmp.end();) {
        const std::string k = it->key();
        // rfind with start 0 can match only at the front of the key, which makes it a prefix test.
        if (k.rfind("Xmp.exif.GPS", 0) == 0 || k.rfind("Xmp.iptcExt.LocationCreated", 0) == 0)
            it = xmp.erase(it);
        else
            ++it;
    }
}

std::string dmsString(double v)
{
    v = std::fabs(v);
    const int deg = int(v);
    const double minutes = (v - deg) * 60.0;
    const int min = int(minutes);
    // Rounding can yield 600000, which is 60 seconds; the sum that gpsProperty forms from the
    // three parts is still right.
    const long sec = std::lround((minutes - min) * 60.0 * 10000.0);
    return std::to_string(deg) + "/1 " + std::to_string(min) + "/1 " + std::to_string(sec) + "/10000";
}

} // namespace

// Accepts the eight Exif orientations only. The written value is read back through orientation
// before the file is replaced.
bool ZRExifInfo::WriteOrientation(uint16_t o)
{
    if (o < 1 || o > 8) {
        d->lastError = "orientation out of range";
        return false;
    }
    return rewrite([&](void* p) { img(p).exifData()["Exif.Image.Orientation"] = uint16_t(o); },
        [&](const ZRExifInfo& c) { return c.orientation() == o; });
}

bool ZRExifInfo::writeThumbnailOrientation(uint16_t o)
{
    if (o < 1 || o > 8) {
        d->lastError = "orientation out of range";
        return false;
    }
    // Works like WriteOrientation, but on the tag of the thumbnail's directory, so the two values
    // can differ.
    return rewrite([&](void* p) { img(p).exifData()["Exif.Thumbnail.Orientation"] = uint16_t(o); },
        [&](const ZRExifInfo& c) { return c.thumbnailOrientation() == o; });
}

// ---- GPS ----

bool ZRExifInfo::gpsProperty(ZRGPSProperty* out) const
{
    if (!out)
        return false;
    // Turns three rationals and a reference letter into signed degrees: 35/1, 41/1 and
    // 222000/10000 with N give 35 + 41/60 + 22.2/3600 = 35.6895, and S makes it negative. Without
    // the reference the sign is unknown, and with a zero denominator the number is, so both give
    // no value.
    auto coord = [&](const char* key, const char* refKey, char negative) -> std::optional<double> {
        const Exiv2::Exifdatum* v = d->exifAt(key);
        auto ref = d->exifString(refKey);
        if (!v || v->count() < 3 || !ref)
            return std::nullopt;
        double parts[3];
        for (long i = 0; i < 3; ++i) {
            const Exiv2::Rational r = v->toRational(i);
            if (r.second == 0)
                return std::nullopt;
            parts[i] = double(r.first) / double(r.second);
        }
        double deg = parts[0] + parts[1] / 60.0 + parts[2] / 3600.0;
        if (!ref->empty() && std::toupper((unsigned char)(*ref)[0]) == negative)
            deg = -deg;
        return deg;
    };
    auto lat = coord("Exif.GPSInfo.GPSLatitude", "Exif.GPSInfo.GPSLatitudeRef", 'S');
    auto lon = coord("Exif.GPSInfo.GPSLongitude", "Exif.GPSInfo.GPSLongitudeRef", 'W');
    // A location needs both coordinates within range. out has not been written up to here, so a
    // false result leaves the caller's struct as it was.
    if (!lat || !lon || std::fabs(*lat) > 90 || std::fabs(*lon) > 180)
        return false;
    out->latitude = *lat;
    out->longitude = *lon;
    out->altitude.reset();
    if (auto alt = d->exifReal("Exif.GPSInfo.GPSAltitude")) {
        // Reference 1 means below sea level. The altitude tag itself is unsigned, so its sign is
        // restored here.
        const bool below = d->exifLong("Exif.GPSInfo.GPSAltitudeRef").value_or(0) == 1;
        out->altitude = below ? -*alt : *alt;
    }
    out->direction.reset();
    // A direction counts only from 0 up to but not including 360; otherwise the member stays empty
    // while the location is still reported.
    if (auto dir = d->exifReal("Exif.GPSInfo.GPSImgDirection"); dir && std::isfinite(*dir) && *dir >= 0 && *dir < 360.0)
        out->direction = *dir;
    return true;
}

// The value is narrowed to float, which holds about seven significant digits, fewer than the
// property's own number.
bool ZRExifInfo::latitude_withGPSProperty(float* out, const ZRGPSProperty* gps)
{
    if (!out || !gps)
        return false;
    *out = float(gps->latitude);
    return true;
}

bool ZRExifInfo::longitude_withGPSProperty(float* out, const ZRGPSProperty* gps)
{
    if (!out || !gps)
        return false;
    *out = float(gps->longitude);
    return true;
}

bool ZRExifInfo::writeGPSProperty(const ZRGPSProperty& gps)
{
    // The negated form also refuses NaN, because each comparison with NaN is false.
    if (!(std::fabs(gps.latitude) <= 90) || !(std::fabs(gps.longitude) <= 180)) {
        d->lastError = "coordinates out of range";
        return false;
    }
    return rewrite(
        [&](void* p) {
            Exiv2::Image& image = img(p);
            // Must come before the new tags: exif.add appends without looking for an existing
            // entry, so old and new coordinates would otherwise stand side by side.
            removeLocation(image);
            Exiv2::ExifData& exif = image.exifData();
            Exiv2::Value::AutoPtr ver = Exiv2::Value::create(Exiv2::unsignedByte);
            // The four version bytes. removeLocationInfo looks for this tag, so a group with
            // unusable coordinates is still recognised.
            ver->read("2 3 0 0");
            exif.add(Exiv2::ExifKey("Exif.GPSInfo.GPSVersionID"), ver.get());
            exif["Exif.GPSInfo.GPSLatitudeRef"] = gps.latitude < 0 ? "S" : "N";
            Exiv2::URationalValue lat;
            lat.read(dmsString(gps.latitude));
            exif.add(Exiv2::ExifKey("Exif.GPSInfo.GPSLatitude"), &lat);
            exif["Exif.GPSInfo.GPSLongitudeRef"] = gps.longitude < 0 ? "W" : "E";
            Exiv2::URationalValue lon;
            lon.read(dmsString(gps.longitude));
            exif.add(Exiv2::ExifKey("Exif.GPSInfo.GPSLongitude"), &lon);
            if (gps.altitude) {
                Exiv2::Value::AutoPtr ref = Exiv2::Value::create(Exiv2::unsignedByte);
                ref->read(*gps.altitude < 0 ? "1" : "0");
                exif.add(Exiv2::ExifKey("Exif.GPSInfo.GPSAltitudeRef"), ref.get());
                Exiv2::URationalValue alt;
                // Stored in hundredths of a metre without a sign: -12.5 gives reference 1 and
                // "1250/100".
                alt.read(std::to_string(std::lround(std::fabs(*gps.altitude) * 100)) + "/100");
                exif.add(Exiv2::ExifKey("Exif.GPSInfo.GPSAltitude"), &alt);
            }
        },
        [&](const ZRExifInfo& c) {
            // The tolerance has to exceed the rounding in dmsString, whose smallest step is
            // 1/36,000,000 of a degree, or about 3e-8.
            ZRGPSProperty back;
            return c.gpsProperty(&back) && std::fabs(back.latitude - gps.latitude) < 1e-6
                && std::fabs(back.longitude - gps.longitude) < 1e-6;
        });
}

// Does not touch the file if it has no usable coordinates, no GPS version tag and no XMP GPS key,
// and reports success, even for a reader opened read-only. If one of them is present the file is
// rewritten, and the copy must show neither coordinates nor version tag.
bool ZRExifInfo::removeLocationInfo()
{
    ZRGPSProperty g;
    if (!gpsProperty(&g) && !d->exifAt("Exif.GPSInfo.GPSVersionID")) {
        bool any = false;
        for (const auto& x : d->xmp)
            any = any || x.key().rfind("Xmp.exif.GPS", 0) == 0;
        if (!any)
            return true; // nothing to remove
    }
    return rewrite([&](void* p) { removeLocation(img(p)); },
        [&](const ZRExifInfo& c) {
            ZRGPSProperty back;
            return !c.gpsProperty(&back) && !c.d->exifAt("Exif.GPSInfo.GPSVersionID");
        });
}

// The reader is opened writable, since rewrite refuses a read-only one. A path that is not a
// regular file gives false.
bool ZRExifInfo::removeLocationInfoFromFile(const std::string& path)
{
    auto info = initWithPath_readOnly(path, false);
    return info && info->removeLocationInfo();
}

// ---- comment and upload flag ----

std::optional<std::string> ZRExifInfo::stringOfComment() const
{
    if (const Exiv2::Exifdatum* c = d->exifAt("Exif.Photo.UserComment")) {
        std::string s;
        // comment() gives the bare text, whereas toString would leave the charset prefix in it.
        if (auto cv = dynamic_cast<const Exiv2::CommentValue*>(&c->value()))
            s = cv->comment();
        else
            s = c->toString();
        // The field may be padded with NULs or blanks. A tag that holds nothing else counts as
        // empty, and the file's own comment is tried next.
        while (!s.empty() && (s.back() == '\0' || s.back() == ' '))
            s.pop_back();
        if (!s.empty())
            return s;
    }
    if (!d->comment.empty())
        return d->comment;
    return std::nullopt;
}

bool ZRExifInfo::writeComment(const std::string& comment)
{
    // Exiv2 takes the character set from a prefix of the text. One byte of 0x80 or more, as in
    // UTF-8 for an accented letter, selects Unicode for the whole comment.
    bool ascii = true;
    for (unsigned char ch : comment)
        ascii = ascii && ch < 0x80;
    return rewrite(
        [&](void* p) {
            Exiv2::Image& image = img(p);
            // An empty comment clears both places that stringOfComment reads; if one were left,
            // the check would still find a comment.
            if (comment.empty()) {
                eraseExif(image.exifData(), "Exif.Photo.UserComment");
                image.clearComment();
            } else {
                image.exifData()["Exif.Photo.UserComment"] =
                    std::string(ascii ? "charset=Ascii " : "charset=Unicode ") + comment;
            }
        },
        [&](const ZRExifInfo& c) {
            auto back = c.stringOfComment();
            return comment.empty() ? !back.has_value() : back == comment;
        });
}

uint32_t ZRExifInfo::snsUploadFlag() const
{
    const Exiv2::Xmpdatum* x = d->xmpAt(kUploadFlagKey);
    if (!x)
        return 0;
    // A negative number in the file is read as 0, the same as a missing flag.
    const long v = x->toLong(0);
    return v < 0 ? 0 : uint32_t(v);
}

bool ZRExifInfo::writeSNSUploadFlag(uint32_t flag)
{
    // Absent and 0 mean the same to snsUploadFlag, so clearing a flag that is not there succeeds
    // without a write. For the same reason the edit erases the key instead of storing 0.
    if (flag == 0 && !d->xmpAt(kUploadFlagKey))
        return true;
    return rewrite(
        [&](void* p) {
            Exiv2::XmpData& xmp = img(p).xmpData();
            if (flag == 0)
                eraseXmp(xmp, kUploadFlagKey);
            else
                xmp[kUploadFlagKey] = std::to_string(flag);
        },
        [&](const ZRExifInfo& c) { return c.snsUploadFlag() == flag; });
}

// ---- shooting values ----

std::optional<std::string> ZRExifInfo::stringOfModelname() const { return d->exifString("Exif.Image.Model"); }

// Prefers the lens name and otherwise composes a text from the specification: shortest and longest
// focal length, then the lowest F number at each. 12, 60, 2.8 and 4 become "12-60mm F2.8-4.0"; 25,
// 25, 1.4 and 1.4 become "25mm F1.4".
std::optional<std::string> ZRExifInfo::stringOfLensInfo() const
{
    if (auto s = d->exifString("Exif.Photo.LensModel"))
        return s;
    const Exiv2::Exifdatum* lensInfo = d->exifAt("Exif.Photo.LensSpecification");
    if (!lensInfo || lensInfo->count() < 4)
        return std::nullopt;
    auto val = [&](long i) -> double {
        const Exiv2::Rational r = lensInfo->toRational(i);
        // Exif marks an unknown F number with a zero denominator; it is read as 0 here and so left
        // out of the text.
        return r.second ? double(r.first) / r.second : 0;
    };
    const double f1 = val(0), f2 = val(1), a1 = val(2), a2 = val(3);
    if (f1 <= 0)
        return std::nullopt;
    std::string s = formatNumber("%.0f", f1);
    if (f2 > f1)
        s += "-" + formatNumber("%.0f", f2);
    s += "mm";
    if (a1 > 0) {
        s += " F" + formatNumber("%.1f", a1);
        if (a2 > a1)
            s += "-" + formatNumber("%.1f", a2);
    }
    return s;
}

std::optional<std::string> ZRExifInfo::stringOfExposureMode() const
{
    auto v = d->exifLong("Exif.Photo.ExposureProgram");
    if (!v)
        return std::nullopt;
    // Exif programs from 1 to 8 have a text; 0, which means not defined, and higher codes give
    // none.
    switch (*v) {
    case 1: return "M";
    case 2: return "P";
    case 3: return "A";
    case 4: return "S";
    case 5: return "Creative";
    case 6: return "Action";
    case 7: return "Portrait";
    case 8: return "Landscape";
    default: return std::nullopt;
    }
}

std::optional<std::string> ZRExifInfo::stringOfApertureValue() const
{
    if (auto f = d->exifReal("Exif.Photo.FNumber"); f && *f > 0)
        return "F" + formatNumber("%.1f", *f);
    // ApertureValue is in APEX units, where F is 2 to the power of half the value: 4 gives F4.0.
    if (auto av = d->exifReal("Exif.Photo.ApertureValue"))
        return "F" + formatNumber("%.1f", std::pow(2.0, *av / 2.0));
    return std::nullopt;
}

std::optional<std::string> ZRExifInfo::stringOfShutterSpeed() const
{
    auto t = d->exifReal("Exif.Photo.ExposureTime");
    if (!t) {
        // The APEX shutter value is a negative power of two: 7 gives 2^-7, that is 1/128 of a
        // second.
        if (auto tv = d->exifReal("Exif.Photo.ShutterSpeedValue"))
            t = std::pow(2.0, -*tv);
    }
    if (!t || *t <= 0)
        return std::nullopt;
    // Below one second the time is shown as a rounded fraction, so 0.004 gives 1/250.
    if (*t < 1.0)
        return "1/" + std::to_string(std::lround(1.0 / *t));
    // From one second up the time is rounded to tenths, and the decimal is shown only when it is
    // not zero: 2.04 prints as 2 and 2.5 as 2.5, each with the seconds mark.
    const double r = std::round(*t * 10) / 10;
    return (std::fabs(r - std::round(r)) < 1e-9 ? formatNumber("%.0f", r) : formatNumber("%.1f", r)) + "\"";
}

std::optional<std::string> ZRExifInfo::stringOfWhiteBalance() const
{
    auto v = d->exifLong("Exif.Photo.WhiteBalance");
    if (!v)
        return std::nullopt;
    if (*v == 0)
        return "Auto";
    if (*v == 1)
        return "Manual";
    return std::nullopt;
}

std::optional<std::string> ZRExifInfo::stringOfFucusDistance() const
{
    const Exiv2::Exifdatum* sd = d->exifAt("Exif.Photo.SubjectDistance");
    if (!sd)
        return std::nullopt;
    const Exiv2::Rational r = sd->toRational(0);
    // Exif uses a numerator of 0 for an unknown distance.
    if (r.second == 0 || r.first == 0)
        return std::nullopt;
    // All bits set in the numerator means infinity. Rational holds signed numbers, in which that
    // reads as -1, hence the cast before the comparison.
    if (uint32_t(r.first) == 0xFFFFFFFFu)
        return "Infinity";
    return formatNumber("%.2f", double(r.first) / r.second) + "m";
}

std::optional<std::string> ZRExifInfo::stringOfExposureCorrection() const
{
    auto v = d->exifReal("Exif.Photo.ExposureBiasValue");
    if (!v)
        return std::nullopt;
    // Rounded before the test for zero, so that -0.04 prints as "0.0" and not with a minus sign.
    const double r = std::round(*v * 10) / 10;
    return r == 0 ? std::string("0.0") : formatNumber("%+.1f", r);
}

std::optional<std::string> ZRExifInfo::stringOfISOSetting() const
{
    auto v = d->exifLong("Exif.Photo.ISOSpeedRatings");
    if (!v || *v <= 0)
        return std::nullopt;
    return std::to_string(*v);
}

std::string ZRExifInfo::stringOfModelnameTitle() const { return "Camera Model"; }
std::string ZRExifInfo::stringOfLensInfoTitle() const { return "Lens"; }
std::string ZRExifInfo::stringOfExposureModeTitle() const { return "Shooting Mode"; }
std::string ZRExifInfo::stringOfApertureValueTitle() const { return "Aperture Value"; }
std::string ZRExifInfo::stringOfShutterSpeedTitle() const { return "Shutter Speed"; }
std::string ZRExifInfo::stringOfWhiteBalanceTitle() const { return "White Balance"; }
std::string ZRExifInfo::stringOfFucusDistanceTitle() const { return "Focus Distance"; }
std::string ZRExifInfo::stringOfExposureCorrectionTitle() const { return "Exposure Compensation"; }
std::string ZRExifInfo::stringOfISOSettingTitle() const { return "ISO Sensitivity"; }
std::string ZRExifInfo::stringOfArtFilerModeTitle() const { return "Art Filter"; }
std::string ZRExifInfo::stringOfMagicFilterModeTitle() const { return "Magic Filter"; }

namespace {
// Olympus filter codes (the first of the tag's four values) as the camera names them.
std::optional<std::string> olympusFilterName(long code)
{
    switch (code) {
    case 0: return std::string(); // recorded, and off
    case 1: return "Soft Focus";
    case 2: return "Pop Art";
    case 3: return "Pale & Light Color";
    case 4: return "Light Tone";
    case 5: return "Pin Hole";
    case 6: return "Grainy Film";
    case 9: return "Diorama";
    case 10: return "Cross Process";
    case 12: return "Fish Eye";
    case 13: return "Drawing";
    case 14: return "Gentle Sepia";
    case 15: return "Pale & Light Color II";
    case 16: return "Pop Art II";
    case 17: return "Pin Hole II";
    case 18: return "Pin Hole III";
    case 19: return "Grainy Film II";
    case 20: return "Dramatic Tone";
    case 21: return "Punk";
    case 22: return "Soft Focus 2";
    case 23: return "Sparkle";
    case 24: return "Watercolor";
    case 25: return "Key Line";
    case 26: return "Key Line II";
    case 27: return "Miniature";
    case 28: return "Reflection";
    case 29: return "Fragmented";
    case 31: return "Cross Process II";
    case 32: return "Dramatic Tone II";
    case 33: return "Watercolor I";
    case 34: return "Watercolor II";
    case 35: return "Diorama II";
    case 36: return "Vintage";
    case 37: return "Vintage II";
    case 38: return "Vintage III";
    case 39: return "Partial Color";
    case 40: return "Partial Color II";
    case 41: return "Partial Color III";
    default: return std::nullopt;
    }
}
} // namespace

// nullopt means that the tag is absent, and an empty text that it is there with the filter off. A
// code without a name is shown as its number.
std::optional<std::string> ZRExifInfo::stringOfArtFilerMode() const
{
    auto v = d->exifLong("Exif.OlympusCs.ArtFilter");
    if (!v)
        return std::nullopt;
    if (auto name = olympusFilterName(*v))
        return name;
    return std::to_string(*v);
}

// Uses the same code table as the art filter, with the same answers for off and unnamed codes.
std::optional<std::string> ZRExifInfo::stringOfMagicFilterMode() const
{
    auto v = d->exifLong("Exif.OlympusCs.MagicFilter");
    if (!v)
        return std::nullopt;
    if (auto name = olympusFilterName(*v))
        return name;
    return std::to_string(*v);
}

std::optional<std::string> ZRExifInfo::stringOfColorSpace() const
{
    auto v = d->exifLong("Exif.Photo.ColorSpace");
    if (!v)
        return std::nullopt;
    // Only codes with a name here become words; others are shown as numbers so that they are not
    // lost.
    switch (*v) {
    case 1: return "sRGB";
    case 2: return "Adobe RGB";
    case 0xFFFF: return "Uncalibrated";
    default: return std::to_string(*v);
    }
}

// Lists Exif, IPTC and XMP entries in that order as key and printable text. Large binary blocks,
// thumbnail tags and values that come out empty are left out.
std::vector<std::pair<std::string, std::string>> ZRExifInfo::allMetadataEntries() const
{
    std::vector<std::pair<std::string, std::string>> out;
    // Control characters become blanks, so an entry stays on one line. A text of more than 200
    // bytes is cut to 197 plus three dots, which makes 200 again.
    auto readable = [](std::string s) {
        for (auto& c : s)
            if (static_cast<unsigned char>(c) < 0x20)
                c = ' ';
        if (s.size() > 200)
            s = s.substr(0, 197) + "...";
        return trimmed(s);
    };
    try {
        for (const auto& e : d->exif) {
            const std::string key = e.key();
            if (e.typeId() == Exiv2::undefined && e.size() > 64)
                continue; // maker notes, embedded pictures and other blocks
            if (key.find("Thumbnail") != std::string::npos || e.groupName().rfind("SubThumb", 0) == 0)
                continue;
            // print gets the whole set because some tags can be explained only with the help of
            // others.
            std::string v = readable(e.print(&d->exif));
            if (!v.empty())
                out.emplace_back(key, v);
        }
        for (const auto& e : d->iptc) {
            std::string v = readable(e.print());
            if (!v.empty())
                out.emplace_back(e.key(), v);
        }
        for (const auto& e : d->xmp) {
            std::string v = readable(e.print());
            if (!v.empty())
                out.emplace_back(e.key(), v);
        }
    } catch (const std::exception&) {
        // A value Exiv2 cannot print ends the list where it stands.
    }
    return out;
}

std::optional<std::string> ZRExifInfo::stringOfPixels() const
{
    const pf::Size s = pixelsSize();
    if (s.width <= 0 || s.height <= 0)
        return std::nullopt;
    return std::to_string(long(s.width)) + " x " + std::to_string(long(s.height));
}

std::optional<std::string> ZRExifInfo::stringOfFileSize() const
{
    // Asks the disk at each call rather than the snapshot, so a file removed since it was loaded
    // gives nullopt.
    struct stat st {};
    if (::stat(d->path.c_str(), &st) != 0)
        return std::nullopt;
    return stringOfByteCount(std::uint64_t(st.st_size));
}

// The units step by 1024, not 1000: 1023 is shown in bytes, and 1536 becomes "1.5 KB".
std::string ZRExifInfo::stringOfByteCount(std::uint64_t bytes)
{
    const double b = double(bytes);
    if (b < 1024)
        return std::to_string(bytes) + " bytes";
    if (b < 1024.0 * 1024)
        return formatNumber("%.1f", b / 1024) + " KB";
    if (b < 1024.0 * 1024 * 1024)
        return formatNumber("%.1f", b / (1024.0 * 1024)) + " MB";
    return formatNumber("%.1f", b / (1024.0 * 1024 * 1024)) + " GB";
}

// Describes the trimmed frame if the file records a usable one, and otherwise the whole picture.
std::optional<std::string> ZRExifInfo::stringOfAspectRatio() const
{
    pf::Rect t = multiAspectTrimmingRect();
    pf::Size s = t.isEmpty() ? outputImageSize() : t.size;
    long w = std::lround(s.width), h = std::lround(s.height);
    if (w <= 0 || h <= 0)
        return std::nullopt;
    // Reduces the sides to lowest terms: 4000 x 3000 has the divisor 1000 and gives 4:3.
    const long g = std::gcd(w, h);
    w /= g;
    h /= g;
    // Sizes that are a pixel off a common ratio still name it.
    const std::pair<int, int> common[] = {{4, 3}, {3, 2}, {16, 9}, {1, 1}, {6, 6}, {3, 4}, {2, 3}, {9, 16}};
    // The first ratio within 0.004 replaces the exact one: 4592 x 3448 reduces to 574:431, but its
    // quotient of 1.3318 is about 0.0015 from 4/3, so it is named 4:3.
    for (auto [a, b] : common) {
        if (std::fabs(s.width / s.height - double(a) / b) < 0.004) {
            w = a;
            h = b;
            break;
        }
    }
    return std::to_string(w) + ":" + std::to_string(h);
}

// ---- sizes ----

pf::Size ZRExifInfo::pixelsSize() const { return pf::Size{double(d->pixelW), double(d->pixelH)}; }

// Prefers the dimensions that Exif states, provided both are positive. RAW files use the sizes
// found on loading instead.
pf::Size ZRExifInfo::imageSize() const
{
    auto w = d->exifLong("Exif.Photo.PixelXDimension");
    auto h = d->exifLong("Exif.Photo.PixelYDimension");
    if (d->fileType != kZRFileTypeRAW && w && h && *w > 0 && *h > 0)
        return pf::Size{double(*w), double(*h)};
    return pixelsSize();
}

pf::Size ZRExifInfo::outputImageSize() const { return pixelsSize(); }

// 0 stands for a file that is not a TIFF. A TIFF without the tag gives 1, uncompressed, which is
// also the TIFF default.
uint32_t ZRExifInfo::compressionType() const
{
    if (d->fileType != kZRFileTypeTIFF)
        return 0;
    auto v = d->exifLong("Exif.Image.Compression");
    return v ? uint32_t(*v) : 1;
}

uint32_t ZRExifInfo::bitDepth() const
{
    switch (d->fileType) {
    case kZRFileTypeJPEG:
    case kZRFileTypeMPO: return 8;
    case kZRFileTypeTIFF: {
        // All samples of a pixel: 24 for 8-bit RGB, 48 for 16-bit RGB.
        auto v = d->exifLong("Exif.Image.BitsPerSample");
        auto n = d->exifLong("Exif.Image.SamplesPerPixel");
        // Only the first BitsPerSample component is read and taken to hold for all samples. A
        // missing tag counts as 1 bit, and a sample count outside 1 to 16 as one sample.
        const uint32_t bits = v && *v > 0 ? uint32_t(*v) : 1;
        return bits * (n && *n > 0 && *n <= 16 ? uint32_t(*n) : 1);
    }
    // 16 is the answer when the RAW support gave no depth.
    case kZRFileTypeRAW: return d->rawBits > 0 ? uint32_t(d->rawBits) : 16;
    default: return 0;
    }
}

std::vector<uint32_t> ZRExifInfo::compositeInfo() const
{
    std::vector<uint32_t> out;
    const Exiv2::Exifdatum* v = d->exifAt("Exif.Photo.SourceImageNumberOfCompositeImage");
    if (!v)
        return out;
    for (long i = 0; i < long(v->count()); ++i) {
        const long n = v->toLong(i);
        // One number outside 16 bits discards the whole list, so callers get a complete answer or
        // an empty one.
        if (n < 0 || n > 0xFFFF)
            return {};
        out.push_back(uint32_t(n));
    }
    return out;
}

// ---- focus frames ----

std::vector<pf::Rect> ZRExifInfo::focusFrameRect() const
{
    const Exiv2::Exifdatum* v = d->exifAt("Exif.Photo.SubjectArea");
    if (!v || (v->count() != 3 && v->count() != 4))
        return {};
    const double x = double(v->toLong(0)), y = double(v->toLong(1));
    const double w = double(v->toLong(2));
    // Three values describe a circle, whose diameter serves for both sides; four give the width
    // and the height.
    const double h = v->count() == 4 ? double(v->toLong(3)) : w;
    if (x < 0 || y < 0 || w <= 0 || h <= 0)
        return {};
    // SubjectArea states the centre, so half the size is taken off: a 41 x 20 area centred on
    // (100, 50) starts at (80, 40). Near the top or left edge the origin is held at 0 and the size
    // is kept.
    return {pf::Rect(std::max(0.0, x - std::floor(w / 2)), std::max(0.0, y - std::floor(h / 2)), w, h)};
}

// The first number says that the tag is present, the second how many frames focusFrameRect makes
// of it, 0 or 1. An area of two values is a mere point and gives 1 and 0.
std::vector<uint16_t> ZRExifInfo::focusFrameFlag() const
{
    const Exiv2::Exifdatum* v = d->exifAt("Exif.Photo.SubjectArea");
    if (!v || v->count() < 2 || v->count() > 4)
        return {};
    return {1, uint16_t(focusFrameRect().size())};
}

// ---- multi-aspect trimming ----

pf::Rect ZRExifInfo::multiAspectTrimmingRect() const
{
    // A missing key, malformed text and a rect that does not fit the picture all give an empty
    // rect, so callers have a single case to test. While the picture size is unknown, the upper
    // limits are not applied.
    const Exiv2::Xmpdatum* x = d->xmpAt(kTrimmingKey);
    if (!x)
        return {};
    // "{{x, y}, {w, h}}"
    double v[4];
    if (!parseRect(x->toString(), v))
        return {};
    const pf::Rect r(v[0], v[1], v[2], v[3]);
    if (r.isEmpty() || r.origin.x < 0 || r.origin.y < 0)
        return {};
    const pf::Size out = outputImageSize();
    if (out.width > 0 && (r.origin.x + r.size.width > out.width || r.origin.y + r.size.height > out.height))
        return {};
    return r;
}

bool ZRExifInfo::writeMultiAspectTrimmingRect(const pf::Rect& r)
{
    // An empty rect asks for removal, which needs no write when the key is absent.
    if (r.isEmpty() && !d->xmpAt(kTrimmingKey))
        return true;
    auto num = [](double v) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%g", v);
        return std::string(buf);
    };
    // Produces the form that parseRect reads back, for example "{{100, 0}, {3000, 3000}}".
    const std::string text = "{{" + num(r.origin.x) + ", " + num(r.origin.y) + "}, {" + num(r.size.width) + ", " +
                             num(r.size.height) + "}}";
    // The check goes through multiAspectTrimmingRect, which refuses a rect reaching outside a
    // picture of known size. Such a rect therefore fails here, and the file keeps its old value.
    return rewrite(
        [&](void* p) {
            Exiv2::XmpData& xmp = img(p).xmpData();
            if (r.isEmpty())
                eraseXmp(xmp, kTrimmingKey);
            else
                xmp[kTrimmingKey] = text;
        },
        [&](const ZRExifInfo& c) { return r.isEmpty() ? c.multiAspectTrimmingRect().isEmpty() : c.multiAspectTrimmingRect() == r; });
}

pf::Rect ZRExifInfo::multiAspectTrimmingRectApplyOrientation(bool applyOrientation) const
{
    const pf::Rect r = multiAspectTrimmingRect();
    if (!applyOrientation || r.isEmpty())
        return r;
    const pf::Size s = outputImageSize();
    const double x = r.origin.x, y = r.origin.y, w = r.size.width, h = r.size.height;
    // Turns the rect along with the picture. At 90 degrees clockwise the bottom edge becomes the
    // left one: in a 4000 x 3000 picture (100, 200, 1000, 500) becomes (3000 - 700, 100, 500,
    // 1000), or (2300, 100, 500, 1000). Quarter turns swap width and height.
    switch (convertOrientationToAngle(orientation())) {
    case 90: return pf::Rect(s.height - (y + h), x, h, w);
    case 180: return pf::Rect(s.width - (x + w), s.height - (y + h), w, h);
    case 270: return pf::Rect(y, s.width - (x + w), h, w);
    default: return r;
    }
}

// Type 1 is the Exif thumbnail, taken from the metadata already loaded; type 2 is a preview
// fetched from the file at each call. Other types, missing pictures and read errors in a preview
// give an empty vector.
std::vector<uint8_t> ZRExifInfo::subImageDataByType(int32_t type) const
{
    if (type == 1) {
        Exiv2::ExifThumbC thumb(d->exif);
        Exiv2::DataBuf tb = thumb.copy();
        return tb.size_ > 0 ? std::vector<uint8_t>(tb.pData_, tb.pData_ + tb.size_) : std::vector<uint8_t>();
    }
    if (type != 2 || !d->parsed)
        return {};
    // Previews are read only when asked for: they can be megabytes.
    try {
        auto image = Exiv2::ImageFactory::open(d->path);
        image->readMetadata();
        Exiv2::PreviewManager pm(*image);
        auto props = pm.getPreviewProperties();
        if (props.empty())
            return {};
        // Exiv2 sorts the previews from the smallest to the largest, so the last one has the most
        // pixels.
        Exiv2::PreviewImage p = pm.getPreviewImage(props.back());
        return std::vector<uint8_t>(p.pData(), p.pData() + p.size());
    } catch (const std::exception&) {
        return {};
    }
}

// Encodes the parsed data afresh, so the bytes need not equal the block stored in the file;
// writeIPTCData allows for that.
std::vector<uint8_t> ZRExifInfo::iptcData() const
{
    if (d->iptc.empty())
        return {};
    Exiv2::DataBuf b = Exiv2::IptcParser::encode(d->iptc);
    return std::vector<uint8_t>(b.pData_, b.pData_ + b.size_);
}

// Replaces the whole IPTC set, and empty input clears it. Input that Exiv2 cannot decode is
// refused before the file is touched.
bool ZRExifInfo::writeIPTCData(const std::vector<uint8_t>& iim)
{
    Exiv2::IptcData iptc;
    if (!iim.empty() && Exiv2::IptcParser::decode(iptc, iim.data(), uint32_t(iim.size())) != 0)
        return false;
    // The check compares with iptcData, which encodes parsed data. The input is passed through the
    // same decoding and encoding, since the caller's own bytes could differ in form with equal
    // content.
    const std::vector<uint8_t> wanted = [&] {
        if (iptc.empty())
            return std::vector<uint8_t>{};
        Exiv2::DataBuf b = Exiv2::IptcParser::encode(iptc);
        return std::vector<uint8_t>(b.pData_, b.pData_ + b.size_);
    }();
    return rewrite([&](void* p) { img(p).setIptcData(iptc); },
        [&](const ZRExifInfo& c) { return c.iptcData() == wanted; });
}

// Exif marks Adobe RGB with two tags together: an uncalibrated colour space and the
// interoperability index R03. The first alone can mean another space.
bool ZRExifInfo::isAdobeRGB() const
{
    const auto cs = d->exifLong("Exif.Photo.ColorSpace");
    const auto idx = d->exifString("Exif.Iop.InteroperabilityIndex");
    return cs && *cs == 0xFFFF && idx && *idx == "R03";
}

std::optional<int64_t> ZRExifInfo::lumioXmpNumber(const std::string& name) const
{
    const Exiv2::Xmpdatum* x = d->xmpAt(("Xmp.tevLumio." + name).c_str());
    if (!x)
        return std::nullopt;
    const std::string s = trimmed(x->toString());
    int64_t v = 0;
    // from_chars does not accept the 0x prefix, so it is skipped here: "0x1F" gives 31. The size
    // test keeps a bare "0x" out of this branch, and it then fails as a decimal number because of
    // the x left over.
    const bool hex = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
    const char* begin = s.data() + (hex ? 2 : 0);
    auto [end, ec] = std::from_chars(begin, s.data() + s.size(), v, hex ? 16 : 10);
    // The whole text must be a number, so "12a" gives no value rather than 12.
    if (ec != std::errc() || end != s.data() + s.size() || begin == end)
        return std::nullopt;
    return v;
}

// The recorded number wins if it fits 32 bits. Without one a RAW file, format 8, gets a fixed
// number and other files get 0.
uint32_t ZRExifInfo::rawEngineVersion() const
{
    if (auto v = lumioXmpNumber("RawEngineVersion"); v && *v >= 0 && *v <= int64_t(UINT32_MAX))
        return uint32_t(*v);
    return format() == 8 ? 0xDC070000u : 0u;
}

// Missing, malformed and out-of-range numbers all become 0, so callers cannot tell them from a
// recorded 0.
int32_t ZRExifInfo::finishingMode() const
{
    auto v = lumioXmpNumber("FinishingMode");
    return v && *v >= 0 && *v <= 0xFFFF ? int32_t(*v) : 0;
}

// The code recorded in XMP; stringOfAspectRatio ignores it and calculates its text from the
// picture's sides.
int32_t ZRExifInfo::aspectRatio() const
{
    auto v = lumioXmpNumber("AspectRatio");
    return v && *v >= 0 && *v <= 0xFFFF ? int32_t(*v) : 0;
}

bool ZRExifInfo::isApicalRaw() const { return lumioXmpNumber("ApicalRaw").value_or(0) != 0; }
bool ZRExifInfo::isHighResRaw() const { return lumioXmpNumber("HighResRaw").value_or(0) != 0; }

// Searches by tag number rather than by key, so the list is found in whichever group the file
// keeps it. The first entry that is not empty is returned.
std::vector<uint8_t> ZRExifInfo::dngOpcodeList3() const
{
    for (const auto& datum : d->exif) {
        if (datum.tag() != 0xc74e || datum.size() == 0)
            continue;
        std::vector<uint8_t> bytes(datum.size());
        datum.copy(bytes.data(), Exiv2::bigEndian);
        return bytes;
    }
    return {};
}

// Judges by the lens corrections in the opcode list, where a warp or a vignette is enough; a list
// that does not parse gives false.
bool ZRExifInfo::isMFTSLensImage() const
{
    const std::vector<uint8_t> ops = dngOpcodeList3();
    auto lens = TevParseDNGOpcodeList(ops.data(), ops.size());
    return lens && (lens->hasWarp || lens->hasVignette);
}

// Multi-picture files, embedded pictures and shot numbering.

bool ZRExifInfo::loadData(std::vector<uint8_t> bytes, const std::string& sourcePath)
{
    zrimaging::ensureExiv2();
    // Starts from an empty state, so nothing of a picture loaded before remains, even when the
    // bytes are refused below.
    d = std::make_unique<Impl>();
    // Must stay set: path names the file that the bytes were taken from, so a write would edit
    // that file and not this picture.
    d->readOnly = true;
    d->path = sourcePath;
    d->fromMemory = true;
    d->memory = std::move(bytes);
    // Accepts only data that begins with FF D8, the start-of-image marker of a JPEG.
    if (d->memory.size() < 4 || d->memory[0] != 0xFF || d->memory[1] != 0xD8)
        return false;
    ZRMPProperty mp;
    // The type follows from the content, as there is no file name for the embedded picture: with a
    // readable multi-picture index it is an MPO, otherwise a JPEG.
    d->fileType = zrimaging::parseMPIndex(d->memory.data(), d->memory.size(), mp) ? kZRFileTypeMPO : kZRFileTypeJPEG;
    d->readMetadata([&] { return Exiv2::ImageFactory::open(d->memory.data(), d->memory.size()); });
    return true;
}

// Returns a copy of the bytes in memory, or reads the file anew at each call. A failed read gives
// an empty vector.
std::vector<uint8_t> ZRExifInfo::imageData() const
{
    if (d->fromMemory)
        return d->memory;
    auto bytes = zrimaging::readFile(d->path);
    return bytes.ok() ? std::move(bytes.value()) : std::vector<uint8_t>();
}

std::optional<ZRMPProperty> ZRExifInfo::MPProperty() const
{
    const std::vector<uint8_t> bytes = imageData();
    ZRMPProperty mp;
    if (!zrimaging::parseMPIndex(bytes.data(), bytes.size(), mp))
        return std::nullopt;
    return mp;
}

// index counts from 0 through the entries of the multi-picture index. The new reader gets its own
// copy of the entry's bytes and does not depend on this object afterwards; being loaded from
// memory, it is read-only.
std::shared_ptr<ZRExifInfo> ZRExifInfo::exifInfoAtIndex(int32_t index) const
{
    const std::vector<uint8_t> bytes = imageData();
    ZRMPProperty mp;
    if (index < 0 || !zrimaging::parseMPIndex(bytes.data(), bytes.size(), mp) || std::size_t(index) >= mp.entries.size())
        return nullptr;
    const ZRMPEntry& e = mp.entries[std::size_t(index)];
    std::shared_ptr<ZRExifInfo> info(new ZRExifInfo());
    if (!info->loadData(std::vector<uint8_t>(bytes.begin() + long(e.offset), bytes.begin() + long(e.offset + e.size)),
                        d->path))
        return nullptr;
    return info;
}

namespace {
// Stricter than lumioXmpNumber: only an unsigned decimal number up to 65535 that fills the whole
// text. "-1", "0x10" and "70000" give no value.
std::optional<uint16_t> xmpNumber(const ZRExifInfo::Impl& d, const char* key)
{
    const Exiv2::Xmpdatum* x = d.xmpAt(key);
    if (!x)
        return std::nullopt;
    const std::string s = trimmed(x->toString());
    unsigned long v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size() || v > 0xFFFF)
        return std::nullopt;
    return uint16_t(v);
}
} // namespace

// The mode alone decides whether this is a panorama shot; a missing number is reported as 0.
// Either pointer may be null, and neither target is written when the answer is false.
bool ZRExifInfo::isPanorama_panoNum(uint16_t* panoMode, uint16_t* panoNum) const
{
    const auto mode = xmpNumber(*d, "Xmp.tevLumio.PanoramaMode");
    if (!mode)
        return false;
    const auto num = xmpNumber(*d, "Xmp.tevLumio.PanoramaNumber");
    if (panoMode)
        *panoMode = *mode;
    if (panoNum)
        *panoNum = num.value_or(0);
    return true;
}

bool ZRExifInfo::isDriveShot_driveNum(uint16_t* driveMode, uint16_t* driveNum) const
{
    const auto mode = xmpNumber(*d, "Xmp.tevLumio.DriveMode");
    if (!mode)
        return false;
    std::optional<uint16_t> num = xmpNumber(*d, "Xmp.tevLumio.DriveNumber");
    // Without the XMP number the Exif image number stands in. The test of num inside the loop lets
    // the first usable key win, and numbers beyond 16 bits are passed over.
    if (!num) {
        // Exiv2 names the Exif ImageNumber by its tag number inside the Exif IFD.
        for (const char* key : {"Exif.Image.ImageNumber", "Exif.Photo.0x9211"})
            if (auto n = d->exifLong(key); !num && n && *n >= 0 && *n <= 0xFFFF)
                num = uint16_t(*n);
    }
    if (driveMode)
        *driveMode = *mode;
    // 0 stands for a drive shot without a usable number in any of the three places.
    if (driveNum)
        *driveNum = num.value_or(0);
    return true;
}
