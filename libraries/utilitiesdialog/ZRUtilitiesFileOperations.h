// The name and date arithmetic of the utility dialogs, which needs no file to change:
// the names of several files from a pattern, their order for numbering, and dates
// moved by an offset. The work on the files themselves is the dialogs' ZRUtilitiesFileWork.
#pragma once

#include "sdk/imaging/ZRExifInfo.h"

#include <string>
#include <vector>

// The names of several files from a pattern: base, then the number (zero padded to
// digits), then the file's own extension.
struct ZRUtilitiesRenamePattern {
    std::string baseName;
    long startNumber = 1;
    int digits = 3;
};
std::vector<std::string> ZRUtilitiesPatternNames(const std::vector<std::string>& paths,
                                                 const ZRUtilitiesRenamePattern& pattern);

// Files ordered for numbering by a sort kind (1000 to 1008: name, shooting date,
// format, update date, each ascending or descending; 1008 keeps the given order).
std::vector<std::string> ZRUtilitiesSortPaths(const std::vector<std::string>& paths, int sortType);

// The date moved by seconds (calendar arithmetic on the wall-clock fields).
ZRExifDateTime ZRUtilitiesShiftDate(const ZRExifDateTime& date, long long seconds);
