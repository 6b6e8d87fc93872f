// The criteria of a file search: one dictionary with fixed keys that the search
// panel fills, stores under "zrUDBrowsSearchInfoKey" and hands to the search engine.
// Readers take a value only when it has the key's type; any other value is ignored.
#pragma once

#include "platform/Value.h"

#include <optional>
#include <string>

namespace ZRSearchKey {
inline constexpr const char* defaultsKey = "zrUDBrowsSearchInfoKey";
inline constexpr const char* fileNameText = "zrSearchFolFileNameText";
inline constexpr const char* dateTimeCheck = "zrSearchCalDateTimeCheck";
inline constexpr const char* dateCheck = "zrSearchCalDateCheck";
inline constexpr const char* timeCheck = "zrSearchCalTimeCheck";
inline constexpr const char* dateFromOrig = "zrSearchCalDateFromOrig";
inline constexpr const char* timeFromOrig = "zrSearchCalTimeFromOrig";
inline constexpr const char* dateFrom = "zrSearchCalDateFrom";
inline constexpr const char* dateToOrig = "zrSearchCalDateToOrig";
inline constexpr const char* timeToOrig = "zrSearchCalTimeToOrig";
inline constexpr const char* dateTo = "zrSearchCalDateTo";
inline constexpr const char* commentText = "zrSearchCalCommentText";
inline constexpr const char* kindCheck = "zrSearchCalKindCheck";
inline constexpr const char* fileKindArrayOrig = "zrSearchFileKindArrayOrig";
inline constexpr const char* kindExtensions = "zrSearchCalKindExtensions";
inline constexpr const char* inKind = "zrSearchInKind";
inline constexpr const char* colorMark = "zrSearchColorMark";
inline constexpr const char* snsUploadFlag = "zrSearchSNSUploadFlag";
inline constexpr const char* fromWhereText = "zrSearchFolFromWhereText";
inline constexpr const char* brokenLinkCheck = "zrSearchBrokenLinkCheck";
// Written by the older search dialog only.
inline constexpr const char* fromCalendar = "zrSearchFromCalendar";
inline constexpr const char* keywordCheck = "zrSearchCalKeywordCheck";
inline constexpr const char* keyword1 = "zrSearchCalKeyword1";
inline constexpr const char* keyword2 = "zrSearchCalKeyword2";
inline constexpr const char* keyword3 = "zrSearchCalKeyword3";
inline constexpr const char* calKindImage = "zrSearchCalKindImage";
inline constexpr const char* calKindMovie = "zrSearchCalKindMovie";
inline constexpr const char* calKindSound = "zrSearchCalKindSound";
inline constexpr const char* calKindPrint = "zrSearchCalKindPrint";
inline constexpr const char* calCommentCheck = "zrSearchCalCommentCheck";
inline constexpr const char* folFileNameCheck = "zrSearchFolFileNameCheck";
inline constexpr const char* folDateCheck = "zrSearchFolDateCheck";
inline constexpr const char* folDateFrom = "zrSearchFolDateFrom";
inline constexpr const char* folDateTo = "zrSearchFolDateTo";
inline constexpr const char* folCommentCheck = "zrSearchFolCommentCheck";
inline constexpr const char* folCommentText = "zrSearchFolCommentText";
inline constexpr const char* folKindCheck = "zrSearchFolKindCheck";
inline constexpr const char* folKindImage = "zrSearchFolKindImage";
inline constexpr const char* folKindMovie = "zrSearchFolKindMovie";
inline constexpr const char* folKindSound = "zrSearchFolKindSound";
inline constexpr const char* folKindPrint = "zrSearchFolKindPrint";
inline constexpr const char* fromTopCheck = "zrSearchFolFromTopCheck";
} // namespace ZRSearchKey

namespace ZRSearchCriteria {

// Where to search ("zrSearchInKind").
inline constexpr long kInEveryVolume = 1, kInFolder = 3;
// Colour-mark flags.
inline constexpr long kMark1 = 1, kMark2 = 2, kMark3 = 4, kNoMark = 64;

std::optional<std::string> string(const pf::Dictionary& d, const char* key);
std::optional<bool> boolean(const pf::Dictionary& d, const char* key);
std::optional<long> integer(const pf::Dictionary& d, const char* key);
std::optional<pf::Date> date(const pf::Dictionary& d, const char* key);

// A local calendar date and time of day as an instant (days past a month's end
// are clamped to its last day).
pf::Date localDate(int year, int month, int day, int hour, int minute, int second);
struct LocalFields {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};
LocalFields localFields(pf::Date d);
// Seconds since 1970 of the fields read as UTC (the wall clock of a shooting date).
long long wallClockSeconds(const LocalFields& f);

// "hh:mm:ss": hours before the first colon, minutes between the first and the last,
// seconds after the last, each read as an integer (0 where nothing is).
struct TimeOfDay {
    int hour = 0, minute = 0, second = 0;
};
TimeOfDay parseTime(const std::string& text);
std::string timeText(const TimeOfDay& t); // two digits each, joined by ":"

// Test accessors: called only by tests.
// Colour-mark pop-up item tags 6500..6508 and the flags.
long colorMarkTagForFlags(long flags);
long colorMarkFlagsForTag(long tag);

} // namespace ZRSearchCriteria
