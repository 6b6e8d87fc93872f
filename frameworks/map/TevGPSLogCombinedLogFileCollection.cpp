/*
 * Keeps one combined file per destination in an ordered map, so lookups go by destination ID and
 * allFiles lists them by ascending ID.
 */
#include "frameworks/map/TevGPSLogCombinedLogFileCollection.h"

#include "sdk/catalogue/TevKV3Date.h"

TevGPSLogCombinedLogFileRef TevGPSLogCombinedLogFileCollection::combinedLogFileWithLogFileID(std::uint64_t id) const
{
    auto it = files_.find(id);
    return it == files_.end() ? nullptr : it->second;
}

void TevGPSLogCombinedLogFileCollection::addCombinedLogFile(const TevGPSLogCombinedLogFileRef& file)
{
    if (file)
        files_[file->logFileID()] = file;
}

void TevGPSLogCombinedLogFileCollection::removeCombinedLogFileOuterDate_andDate(const std::optional<pf::Date>& first,
                                                                                const std::optional<pf::Date>& last)
{
    if (!first || !last)
        return;
    const std::uint64_t a = TevKV3Date::ullValueWithDate_gmtCalendar(*first);
    const std::uint64_t b = TevKV3Date::ullValueWithDate_gmtCalendar(*last);
    std::erase_if(files_, [&](const auto& entry) {
        const auto& f = entry.second;
        // With a period of 100 to 200, a file of 50 to 90 goes, while 50 to 100 and 200 to 300
        // stay. Testing the first time too keeps a file of first time 150 whose last time is still
        // 0.
        return (f->firstDateULL() < a && f->lastDateULL() < a) || f->firstDateULL() > b;
    });
}

std::vector<TevGPSLogCombinedLogFileRef> TevGPSLogCombinedLogFileCollection::allFiles() const
{
    std::vector<TevGPSLogCombinedLogFileRef> out;
    for (const auto& [id, f] : files_)
        out.push_back(f);
    return out;
}
