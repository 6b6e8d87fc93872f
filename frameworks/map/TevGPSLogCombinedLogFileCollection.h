// TevGPSLogCombinedLogFileCollection: combined log files by destination ID.
#pragma once

#include "frameworks/map/TevGPSLogCombinedLogFile.h"

#include "platform/Value.h"

#include <map>
#include <optional>

class TevGPSLogCombinedLogFileCollection : public pf::Object {
public:
    std::string className() const override { return "TevGPSLogCombinedLogFileCollection"; }

    TevGPSLogCombinedLogFileRef combinedLogFileWithLogFileID(std::uint64_t logFileID) const;
    // Stores the file under its ID, replacing an earlier one; null is ignored.
    void addCombinedLogFile(const TevGPSLogCombinedLogFileRef& file);
    // Drops the files wholly before the first date or wholly after the second
    // (a file touching the period stays); nothing happens when a date is missing.
    void removeCombinedLogFileOuterDate_andDate(const std::optional<pf::Date>& first,
                                                const std::optional<pf::Date>& last);
    std::size_t count() const { return files_.size(); }
    std::vector<TevGPSLogCombinedLogFileRef> allFiles() const;

private:
    std::map<std::uint64_t, TevGPSLogCombinedLogFileRef> files_;
};
