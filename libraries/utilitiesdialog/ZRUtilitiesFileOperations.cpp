/*
 * Computes new file names from a pattern, puts paths in numbering order and moves dates, without
 * changing a file. The functions share no state: names come out one per path in the order given,
 * so a caller who wants them numbered by a sort kind must sort the paths first. Sorting reads the
 * disk for the shooting date and update date kinds only.
 */
#include "libraries/utilitiesdialog/ZRUtilitiesFileOperations.h"

#include "platform/Path.h"
#include "platform/CivilDate.h"

#include "platform/FileManager.h"
#include "sdk/imaging/ZRUtilsFileType.h"

#include <sys/stat.h>

#include <algorithm>

namespace {

// The dot is put back only when there is an extension, so a name without one gains no trailing
// dot.
std::string extensionOf(const std::string& name) {
    const std::string ext = pf::path::extension(name);
    return ext.empty() ? ext : "." + ext;
}

} // namespace

std::vector<std::string> ZRUtilitiesPatternNames(const std::vector<std::string>& paths,
                                                 const ZRUtilitiesRenamePattern& pattern) {
    std::vector<std::string> names;
    long n = pattern.startNumber;
    const int digits = std::clamp(pattern.digits, 1, 9);
    for (const auto& p : paths) {
        std::string number = std::to_string(n < 0 ? -n : n);
        // Digits is a minimum width: with 3, 7 becomes 007, while 1234 stays whole.
        if (int(number.size()) < digits) number.insert(0, std::size_t(digits) - number.size(), '0');
        // The sign goes on after the padding and is not counted in the width, so -2 with 3 digits
        // gives -002.
        if (n < 0) number.insert(0, "-");
        names.push_back(pattern.baseName + number + extensionOf(pf::FileManager::lastPathComponent(p)));
        ++n;
    }
    return names;
}

std::vector<std::string> ZRUtilitiesSortPaths(const std::vector<std::string>& paths, int sortType) {
    struct Item {
        std::string path;
        std::string name, format;
        int64_t shot = 0;
        int64_t updated = 0;
        std::size_t index = 0;
    };
    std::vector<Item> items;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        Item it;
        it.path = paths[i];
        it.name = pf::FileManager::lastPathComponent(paths[i]);
        it.format = extensionOf(it.name);
        // Upper case makes jpg and JPG one format; names are still compared case-sensitively.
        std::transform(it.format.begin(), it.format.end(), it.format.begin(), [](unsigned char c) { return char(std::toupper(c)); });
        it.index = i;
        if (sortType == 1002 || sortType == 1003) it.shot = ZRExifInfo::dateOriginal64OfFile(paths[i]);
        if (sortType == 1006 || sortType == 1007) {
            struct stat st {};
            // A file that cannot be read keeps time 0 and sorts as if last changed in 1970.
            if (::stat(paths[i].c_str(), &st) == 0) it.updated = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        }
        items.push_back(std::move(it));
    }
    auto key = [&](const Item& a, const Item& b) -> int {
        switch (sortType) {
        case 1000:
        case 1001: return a.name.compare(b.name);
        case 1002:
        case 1003: return a.shot < b.shot ? -1 : a.shot > b.shot;
        case 1004:
        case 1005: return a.format.compare(b.format);
        case 1006:
        case 1007: return a.updated < b.updated ? -1 : a.updated > b.updated;
        default: return 0;
        }
    };
    // In each pair of kinds the odd one is descending.
    const bool descending = sortType >= 1000 && sortType <= 1007 && (sortType % 2) == 1;
    std::stable_sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
        int c = key(a, b);
        // Equal keys fall back to the name, which also runs backwards in a descending sort; equal
        // names keep their given order either way.
        if (c == 0) c = a.name.compare(b.name);
        if (c == 0) return a.index < b.index;
        return descending ? c > 0 : c < 0;
    });
    std::vector<std::string> out;
    for (auto& it : items) out.push_back(std::move(it.path));
    // 1008 and unknown kinds drop the sorted list, since the name fallback has reordered it even
    // with a constant key.
    if (sortType == 1008 || sortType < 1000 || sortType > 1008) return paths;
    return out;
}

ZRExifDateTime ZRUtilitiesShiftDate(const ZRExifDateTime& date, long long seconds) {
    const int64_t days = pf::daysFromCivil(date.year, unsigned(date.month), unsigned(date.day));
    int64_t total = days * 86400 + date.hour * 3600 + date.minute * 60 + date.second + seconds;
    // Rounds down, not toward zero, so the rest stays within 0 to 86399: a total of -1 gives day
    // -1 and 23:59:59.
    int64_t newDays = total >= 0 ? total / 86400 : -((-total + 86399) / 86400);
    int64_t rest = total - newDays * 86400;
    // Starting from a copy keeps any field not set below.
    ZRExifDateTime out = date;
    const pf::CivilDate civil = pf::civilFromDays(newDays);
    out.year = int(civil.year);
    out.month = int(civil.month);
    out.day = int(civil.day);
    out.hour = int(rest / 3600);
    out.minute = int(rest / 60 % 60);
    out.second = int(rest % 60);
    return out;
}
