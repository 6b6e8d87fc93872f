// File-level helpers shared by several functions: the date a file is filed under,
// LZW-compressed TIFF files left out of lists, the pictures of multi-picture files
// and the older product's catalogue beside ours.
#include "app/shell/ZRAppController.h"

#include "platform/FileManager.h"
#include "sdk/catalogue/ZRDB.h"
#include "sdk/imaging/ZRExifInfo.h"
#include "sdk/imaging/ZRMovieInfo.h"
#include "sdk/imaging/ZRUtilsDate.h"
#include "sdk/imaging/ZRUtilsFileType.h"

#include <sys/stat.h>

#include <ctime>

// Answers questions about single picture files and about a folder beside the catalogue, keeping
// nothing between calls. The date, TIFF and multi-picture helpers open a read-only ZRExifInfo and
// give a neutral answer when that fails: no date, not compressed, no data. isCompressTiffPath and
// removeCompressTiffPathFromArray_isRemove apply the same test, one to a file and the other to a
// list, so a change to one belongs in both.
std::optional<ZRExifDateTime> ZRAppController::suitableDateFromPath(const std::string& path)
{
    auto info = ZRExifInfo::initWithPath_readOnly(path, true);
    if (!info)
        return std::nullopt;
    const uint32_t format = info->format();
    ZRExifDateTime chosen;
    if (format == 8 || format == 9 || format == 10) {
        // These formats are dated by the EXIF original date alone. A missing date or a year before
        // 1905 ends in no date, without falling back to the file's creation date.
        auto date = info->dateTimeOriginalExifOnly();
        if (!date || date->year < 1905)
            return std::nullopt;
        chosen = *date;
    } else if (format == 3 || format == 20) {
        const std::optional<int64_t> created = ZRUtilsGetMovieCreationDate(path);
        if (!IsValidMovieCreationDate(created))
            return std::nullopt;
        chosen = ZRUtilsConvDateToCalendarDate(*created);
    } else {
        // The current time is the start value and stands when the attributes cannot be read.
        int64_t seconds = int64_t(std::time(nullptr));
        if (auto attrs = pf::FileManager::defaultManager().attributesOfItemAtPath(path); attrs.ok())
            seconds = int64_t(attrs.value().creationDate.unixSeconds());
        chosen = ZRUtilsConvDateToCalendarDate(seconds);
        if (chosen.year <= 1904)
            chosen = ZRUtilsConvDateToCalendarDate(int64_t(std::time(nullptr)));
    }
    // The chosen fields, as a date of the local time zone.
    ZRExifDateTime local{chosen.year, chosen.month, chosen.day, chosen.hour, chosen.minute, chosen.second, {}};
    // The offset can differ between summer and winter, so the fields go to seconds and back to
    // learn the one in force on that date.
    if (auto seconds = ZRUtilsConvCalendarDateToDate(local))
        local.utcOffsetMinutes = ZRUtilsConvDateToCalendarDate(*seconds).utcOffsetMinutes;
    return local;
}

bool ZRAppController::isCompressTiffPath(const std::string& path)
{
    if (ZRUtilsGetFileType(path) != kZRFileTypeTIFF)
        return false;
    auto info = ZRExifInfo::initWithPath_readOnly(path, true);
    return info && info->compressionType() == 5;
}

std::vector<std::string> ZRAppController::removeCompressTiffPathFromArray_isRemove(const std::vector<std::string>& paths,
                                                                                   bool* isRemove)
{
    if (isRemove)
        *isRemove = false;
    std::vector<std::string> out;
    std::shared_ptr<ZRExifInfo> info;
    for (const auto& p : paths) {
        bool drop = false;
        if (ZRUtilsGetFileType(p) == kZRFileTypeTIFF) {
            // One reader for the whole list, aimed at each TIFF in turn.
            const bool aimed = info ? info->setPath(p) : bool(info = ZRExifInfo::initWithPath_readOnly(p, true));
            // A TIFF that cannot be opened stays in the list, and testing aimed first keeps a null
            // info from being dereferenced.
            drop = aimed && info->compressionType() == 5;
        }
        if (drop) {
            if (isRemove)
                *isRemove = true;
        } else
            out.push_back(p);
    }
    return out;
}

pf::Data ZRAppController::imageDataOfMPOFile_atIndex(const std::string& path, std::int32_t index)
{
    auto info = ZRExifInfo::initWithPath_readOnly(path, true);
    if (!info)
        return {};
    // The picture of the index; the first one for an index the file does not have.
    if (auto mp = info->MPProperty(); mp && !mp->entries.empty()) {
        // With 3 entries, index 2 is used as it is, while 3 and -1 both become 0. The sign is
        // tested before the cast, which would turn -1 into a huge number.
        const std::int32_t chosen = index >= 0 && std::size_t(index) < mp->entries.size() ? index : 0;
        if (auto picture = info->exifInfoAtIndex(chosen))
            return picture->imageData();
    }
    return info->imageData();
}

std::optional<std::string> ZRAppController::getKV1xDBPath()
{
    auto db = ZRDB::sharedDB();
    if (!db)
        return std::nullopt;
    const std::string parent = pf::FileManager::stringByDeletingLastPathComponent(db->getRootPath());
    const std::string older = pf::FileManager::stringByAppendingPathComponent(parent, "TEVARNEVistraDB");
    struct stat st {};
    const std::string marker = older + "/PATH_MANAGEMENT.txt";
    // The folder counts only with its marker file inside; a directory of that name does not pass.
    if (::stat(marker.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return older;
}
