/*
 * Turns catalogue records into log file objects and writes their edits back. Loading by ID and by
 * path both end in logFileWithLogFileRecord, which copies the values out so that the object does
 * not depend on the record. Saving an edit either writes the flags or deletes the points,
 * depending on the removed mark. The addresses have a save of their own, which neither reads nor
 * clears the changed mark.
 */
#include "frameworks/map/TevGPSLogFile.h"

#include "sdk/catalogue/ITevDB4GPSLogDBMgr.h"
#include "sdk/catalogue/TevKV3Date.h"

#include "platform/PropertyList.h"

#include <algorithm>

namespace {

// The given manager with a reference held for the call, or a new one.
TevDB4Ref<ITevDB4GPSLogDBMgr> managerOr(ITevDB4GPSLogDBMgr* given)
{
    if (given)
        return TevDB4Ref<ITevDB4GPSLogDBMgr>::retain(given);
    TevDB4Ref<ITevDB4GPSLogDBMgr> mgr;
    TevDB4_CreateInstance(IID_ITevDB4GPSLogDBMgr, mgr.put());
    return mgr;
}

void setBit(std::uint32_t& flags, std::uint32_t bit, bool on)
{
    // Touches the one bit only: flags 5 with bit 4 switched off become 1.
    flags = on ? (flags | bit) : (flags & ~bit);
}

std::optional<std::string> stringAt(const pf::Value& dict, const char* key)
{
    const pf::Value& v = dict[key];
    // A value of another type reads as not set instead of being converted.
    if (!v.isString())
        return std::nullopt;
    return v.stringValue();
}

} // namespace

TevGPSLogFileRef TevGPSLogFile::logFileWithLogFileID_gpsLogDBMgr(std::uint64_t logFileID, ITevDB4GPSLogDBMgr* mgr)
{
    auto m = managerOr(mgr);
    if (!m)
        return nullptr;
    TevDB4Ref<ITevDB4GPSLogFileRecord> rec;
    if (m->GetLogFileRecordByID(logFileID, rec.put()) != kTevDB4_OK)
        return nullptr;
    return logFileWithLogFileRecord(rec.get());
}

TevGPSLogFileRef TevGPSLogFile::logFileWithLogFilePath_gpsLogDBMgr(const std::optional<std::string>& path,
                                                                  ITevDB4GPSLogDBMgr* mgr)
{
    if (!path || !mgr)
        return nullptr;
    CTevGeneralList<ITevDB4GPSLogFileRecord> list;
    TevGPSLogFileRef file;
    if (mgr->GetLogFileRecordsByPath(*path, &list) == kTevDB4_OK && list.First())
        file = logFileWithLogFileRecord(list.First()->record);
    // The list is given up only now because the file was built from a record in it.
    list.ReleaseAll();
    return file;
}

TevGPSLogFileRef TevGPSLogFile::logFileWithLogFileRecord(ITevDB4GPSLogFileRecord* record)
{
    if (!record)
        return nullptr;
    auto file = std::make_shared<TevGPSLogFile>();
    std::uint64_t id = 0;
    record->GetLogFileID(&id);
    file->logFileID_ = id;
    std::uint32_t flags = 0;
    // Unreadable flags count as 0, which gives a hidden file without group markers.
    if (record->GetFlags(&flags) != kTevDB4_OK)
        flags = 0;
    // A word of 3, for example, means visible and group start, without group end.
    file->visible_ = flags & kFlagVisible;
    file->hasGroupStartMarker_ = flags & kFlagGroupStart;
    file->hasGroupEndMarker_ = flags & kFlagGroupEnd;
    std::string s;
    // The string s is reused by the three reads below, so it is copied only after a successful
    // read; otherwise the text of an earlier field could end up in a later one.
    if (record->GetFileName(&s) == kTevDB4_OK)
        file->fileName_ = s;
    if (record->GetFilePath(&s) == kTevDB4_OK)
        file->filePath_ = s;
    if (record->GetLocationInfo(&s) == kTevDB4_OK) {
        auto plist = pf::PropertyList::read(std::string_view(s));
        // Text that is not a dictionary leaves all the address fields unset, and the file still
        // loads.
        if (plist && plist->isDictionary()) {
            file->addressLang_ = stringAt(*plist, "lang");
            file->startAddressSummary_ = stringAt(*plist, "s_summary");
            file->startAddressDetail_ = stringAt(*plist, "s_detail");
            file->goalAddressSummary_ = stringAt(*plist, "g_summary");
            file->goalAddressDetail_ = stringAt(*plist, "g_detail");
        }
    }
    pf::Date start, end;
    // Without a period both times stay 0, which the grouping code takes as unset and fills from
    // the points.
    if (record->GetPeriod(&start, &end) == kTevDB4_OK) {
        file->firstDateULL_ = TevKV3Date::ullValueWithDate(start);
        file->lastDateULL_ = TevKV3Date::ullValueWithDate(end);
    }
    return file;
}

std::vector<TevGPSLogFileRef> TevGPSLogFile::sortedLogFileArray(const std::vector<TevGPSLogFileRef>& files)
{
    std::vector<TevGPSLogFileRef> out;
    // Nulls are dropped first because the comparison below dereferences both sides.
    for (const auto& f : files)
        if (f)
            out.push_back(f);
    std::stable_sort(out.begin(), out.end(),
                     [](const TevGPSLogFileRef& a, const TevGPSLogFileRef& b) { return a->firstDateULL() < b->firstDateULL(); });
    return out;
}

bool TevGPSLogFile::writeFlags(ITevDB4GPSLogDBMgr* mgr)
{
    TevDB4Ref<ITevDB4GPSLogFileRecord> rec;
    // The record is read anew so that the update starts from what the database holds now.
    if (mgr->GetLogFileRecordByID(logFileID_, rec.put()) != kTevDB4_OK)
        return false;
    std::uint32_t flags = 0;
    if (rec->GetFlags(&flags) != kTevDB4_OK)
        return false;
    // Only the three known bits are replaced. A stored word of 9 becomes 8 when the file is hidden
    // and has no markers, so bit 8 survives.
    setBit(flags, kFlagVisible, visible_);
    setBit(flags, kFlagGroupStart, hasGroupStartMarker_);
    setBit(flags, kFlagGroupEnd, hasGroupEndMarker_);
    return rec->SetFlags(flags) == kTevDB4_OK && mgr->UpdateLogFileRecord(logFileID_, rec.get()) == kTevDB4_OK;
}

bool TevGPSLogFile::saveEditInfoWithLogDBMgr(ITevDB4GPSLogDBMgr* mgr)
{
    if (!mgr)
        return false;
    // The setters for visible, removed and the markers do not set changed_, so a caller has to
    // call setChanged(true) as well, or the save ends here and writes nothing.
    if (!changed_)
        return true;
    // The removed mark wins: the flags of a removed file are not written.
    const bool ok = removed_ ? deleteLogDataWithLogDBMgr(mgr) : writeFlags(mgr);
    // A refused save keeps the edit pending so that it is neither lost nor taken for saved.
    if (ok)
        changed_ = false;
    return ok;
}

std::string TevGPSLogFile::locationInfoPropertyListString() const
{
    pf::Dictionary dict;
    auto add = [&](const char* key, const std::optional<std::string>& v) {
        // An unset address leaves its key out, so it reads back as unset and not as empty text.
        if (v)
            dict[key] = *v;
    };
    add("lang", addressLang_);
    add("s_summary", startAddressSummary_);
    add("s_detail", startAddressDetail_);
    add("g_summary", goalAddressSummary_);
    add("g_detail", goalAddressDetail_);
    auto data = pf::PropertyList::writeXML(pf::Value(std::move(dict)));
    if (!data)
        return {};
    return std::string(data->begin(), data->end());
}

bool TevGPSLogFile::saveLocationInfoWithDBMgr(ITevDB4GPSLogDBMgr* mgr)
{
    if (!mgr)
        return false;
    const std::string text = locationInfoPropertyListString();
    if (text.empty())
        return false; // an address that is not valid text cannot be stored
    TevDB4Ref<ITevDB4GPSLogFileRecord> rec;
    if (mgr->GetLogFileRecordByID(logFileID_, rec.put()) != kTevDB4_OK)
        return false;
    rec->SetLocationInfo(text);
    return mgr->UpdateLogFileRecord(logFileID_, rec.get()) == kTevDB4_OK;
}

// Deletes the points one by one and leaves the file's own record alone.
bool TevGPSLogFile::deleteLogDataWithLogDBMgr(ITevDB4GPSLogDBMgr* mgr)
{
    if (!mgr)
        return false;
    CTevGeneralList<ITevDB4GPSLogDBRecord> list;
    if (mgr->GetLogRecordsOfLogFile(logFileID_, &list) != kTevDB4_OK) {
        list.ReleaseAll();
        return false;
    }
    bool ok = true;
    for (auto* item = list.First(); item; item = item->next) {
        if (!item->record)
            continue;
        std::uint64_t id = 0;
        // After the first failure no more deletes are tried, but the loop goes on to release the
        // remaining records. If the third of five deletes fails, the first two points are gone and
        // the last two were not touched.
        if (ok)
            ok = item->record->GetLogID(&id) == kTevDB4_OK && mgr->DeleteLogRecord(id) == kTevDB4_OK;
        item->record->Release();
        item->record = nullptr;
    }
    list.FreeItems();
    return ok;
}
