// Writing the shooting date of a picture.
#include "sdk/imaging/ZRExifInfo.h"

#include <exiv2/exiv2.hpp>

#include <cstdio>

namespace {

// The fields are zero-padded to fixed widths with colons in the date as well, so 7 May 2024,
// 9:04:05 becomes "2024:05:07 09:04:05". The widths hold only for fields in range, so the caller
// runs valid() first.
std::string exifDateString(const ZRExifDateTime& d) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d:%02d:%02d %02d:%02d:%02d", d.year, d.month, d.day, d.hour, d.minute,
                  d.second);
    return buf;
}

// The sign is taken off before dividing, so hours and minutes both come from a non-negative
// number: -210 gives a = 210 and "-03:30", while 0 gives "+00:00".
std::string offsetString(int minutes) {
    char buf[16];
    const int a = minutes < 0 ? -minutes : minutes;
    std::snprintf(buf, sizeof buf, "%c%02d:%02d", minutes < 0 ? '-' : '+', a / 60, a % 60);
    return buf;
}

// Without a recorded offset the string ends at the seconds, so a time of unknown zone is not
// passed off as UTC.
std::string xmpDateString(const ZRExifDateTime& d) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", d.year, d.month, d.day, d.hour, d.minute,
                  d.second);
    std::string s = buf;
    if (d.utcOffsetMinutes) s += offsetString(*d.utcOffsetMinutes);
    return s;
}

bool valid(const ZRExifDateTime& d) {
    return d.year >= 1 && d.year <= 9999 && d.month >= 1 && d.month <= 12 && d.day >= 1 && d.day <= 31 &&
           d.hour >= 0 && d.hour <= 23 && d.minute >= 0 && d.minute <= 59 && d.second >= 0 && d.second <= 59;
}

} // namespace

// An out-of-range date is refused before the file is touched. Otherwise one rewrite() call changes
// Exif and XMP together, so they cannot end up half updated.
bool ZRExifInfo::writeDateTimeOriginal(const ZRExifDateTime& date) {
    if (!valid(date)) return false;
    const std::string exif = exifDateString(date);
    return rewrite(
        [&](void* p) {
            auto& image = *static_cast<Exiv2::Image*>(p);
            auto& data = image.exifData();
            data["Exif.Photo.DateTimeOriginal"] = exif;
            // An offset left from the old date would be applied to the new wall-clock time and
            // shift its UTC value, so it is erased when the new date has none.
            if (date.utcOffsetMinutes)
                data["Exif.Photo.OffsetTimeOriginal"] = offsetString(*date.utcOffsetMinutes);
            else if (auto it = data.findKey(Exiv2::ExifKey("Exif.Photo.OffsetTimeOriginal")); it != data.end())
                data.erase(it);
            if (data.findKey(Exiv2::ExifKey("Exif.Photo.DateTimeDigitized")) != data.end())
                data["Exif.Photo.DateTimeDigitized"] = exif;
            auto& xmp = image.xmpData();
            for (const char* key : {"Xmp.exif.DateTimeOriginal", "Xmp.photoshop.DateCreated"})
                if (xmp.findKey(Exiv2::XmpKey(key)) != xmp.end()) xmp[key] = xmpDateString(date);
        },
        [&](const ZRExifInfo& copy) {
            // The Exif-only getter is used because dateOriginal() could fall back on another date
            // and hide a missing tag. The six wall-clock fields are compared; the offset is not.
            auto back = copy.dateTimeOriginalExifOnly();
            return back && back->year == date.year && back->month == date.month && back->day == date.day &&
                   back->hour == date.hour && back->minute == date.minute && back->second == date.second;
        });
}
