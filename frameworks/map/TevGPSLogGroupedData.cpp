/*
 * Loads GPS points from the catalogue and sorts them into groups of log files that belong
 * together. Loading by period, by path or of everything first collects a list of point records,
 * then hands it to one shared grouping routine that uses the records up. A period load may group a
 * second time, to show files joined by edits that are not saved yet. The resulting groups serve
 * the searches, the change check and the save, while removed groups are held apart so that their
 * edits are still saved.
 */
#include "frameworks/map/TevGPSLogGroupedData.h"

#include "frameworks/map/TevGPSLogCombinedLogFileCollection.h"
#include "frameworks/map/TevMapEditInfo.h"

#include "sdk/catalogue/ITevDB4GPSLogDBMgr.h"
#include "sdk/catalogue/TevKV3Date.h"

#include "platform/FileManager.h"
#include "platform/ui/Pasteboard.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace {

TevDB4Ref<ITevDB4GPSLogDBMgr> makeManager()
{
    TevDB4Ref<ITevDB4GPSLogDBMgr> mgr;
    // Emptying the reference on failure lets callers test the reference alone.
    if (TevDB4_CreateInstance(IID_ITevDB4GPSLogDBMgr, mgr.put()) != kTevDB4_OK)
        mgr.reset();
    return mgr;
}

bool contains(const TevGPSLogGroupRef& g, std::uint64_t t)
{
    // Both ends belong to the term: a group of 100 to 200 contains 200.
    return g && g->firstDateULL() <= t && t <= g->lastDateULL();
}

} // namespace

bool TevGPSLogGroupedData::checkOverwrapLogFileWithLogFileID_andLogFileID_withGPSLogDBMgr(std::uint64_t a,
                                                                                         std::uint64_t b,
                                                                                         ITevDB4GPSLogDBMgr* mgr)
{
    if (!mgr)
        return false;
    TevDB4Ref<ITevDB4GPSLogFileRecord> ra, rb;
    // A record that cannot be read counts as no overlap, which leaves the decision to the other
    // grouping rules.
    if (mgr->GetLogFileRecordByID(a, ra.put()) != kTevDB4_OK || !ra || mgr->GetLogFileRecordByID(b, rb.put()) != kTevDB4_OK ||
        !rb)
        return false;
    pf::Date s1, e1, s2, e2;
    if (ra->GetPeriod(&s1, &e1) != kTevDB4_OK || rb->GetPeriod(&s2, &e2) != kTevDB4_OK)
        return false;
    auto in = [](const pf::Date& x, const pf::Date& s, const pf::Date& e) { return s <= x && x <= e; };
    // Touching periods overlap, as 10 to 20 and 20 to 30 do. The last two tests are needed when
    // the second period encloses the first: for 12 to 15 inside 10 to 20, only they succeed.
    return in(s2, s1, e1) || in(e2, s1, e1) || in(s1, s2, e2) || in(e1, s2, e2);
}

// Walks the list once and compares each point only with the one before it, so the order of the
// list decides the groups. It takes the records out of the list and leaves the list empty.
std::vector<TevGPSLogGroupRef> TevGPSLogGroupedData::loadLogGroupWithLogRecordList_priorLogFileID_gpsLogDBMgr(
    CTevGeneralList<ITevDB4GPSLogDBRecord>& list, std::uint64_t prior, ITevDB4GPSLogDBMgr* mgr)
{
    std::vector<TevGPSLogGroupRef> groups;
    std::optional<pf::Date> previousDate;
    std::uint64_t previousFileID = 0;
    bool previousEnds = false;
    // Overlap answers per pair of files: the periods do not change while grouping.
    std::map<std::pair<std::uint64_t, std::uint64_t>, bool> overlaps;
    // The groups vector owns them; the loop works on plain pointers.
    auto newGroup = [&](std::uint64_t fileID) {
        groups.push_back(std::make_shared<TevGPSLogGroup>());
        groups.back()->setMainLogFileID(fileID);
        return groups.back().get();
    };
    for (auto* item = list.First(); item; item = item->next) {
        ITevDB4GPSLogDBRecord* rec = item->record;
        if (!rec)
            continue;
        // The loop takes over the record here, so the list no longer refers to it once it is
        // released below.
        item->record = nullptr;
        std::uint64_t fileID = 0, logID = 0;
        float lat = 0, lon = 0;
        pf::Date date;
        rec->GetLogFileID(&fileID);
        rec->GetPosition(&lat, &lon);
        rec->GetDate(&date);
        rec->GetLogID(&logID);
        rec->Release();

        bool overlap = false;
        // Checked only when the file changes and both IDs are known. Files whose periods overlap
        // are kept in separate groups.
        if (previousFileID != fileID && previousFileID && fileID) {
            // The smaller ID comes first, so going from file 7 to 3 finds the answer stored for 3
            // to 7 and the database is not asked again.
            const auto key = std::minmax(previousFileID, fileID);
            auto it = overlaps.find(key);
            if (it == overlaps.end())
                it = overlaps.emplace(key, checkOverwrapLogFileWithLogFileID_andLogFileID_withGPSLogDBMgr(
                                               previousFileID, fileID, mgr)).first;
            overlap = it->second;
        }
        bool startNew = groups.empty() || overlap;
        // A pause within one file does not split it, however long; the gap counts only on a change
        // of file.
        if (!startNew && fileID != previousFileID) {
            // The absolute value is taken because the next file may start before the previous
            // point.
            const double gap = previousDate ? std::fabs(date.secondsSinceReferenceDate - previousDate->secondsSinceReferenceDate)
                                            : 0;
            // The gap is cut to whole seconds and must exceed the interval. With an interval of
            // 600, a gap of 600.9 still joins the files and 601 splits them. An end marker on the
            // previous file splits them whatever the gap.
            startNew = std::int64_t(gap) > autoCatTimeInterval_ || previousEnds;
        }
        TevGPSLogGroup* group = startNew ? newGroup(fileID) : groups.back().get();
        previousDate = date;

        // Looked up in the current group only, so a file whose points fall into two groups is
        // loaded as a separate object for each.
        TevGPSLogFileRef file = group->logFileWithLogFileID(fileID);
        bool loaded = false;
        if (!file) {
            file = TevGPSLogFile::logFileWithLogFileID_gpsLogDBMgr(fileID, mgr);
            loaded = file != nullptr;
            // The start marker matters only when the group already has members; in a fresh group
            // the file is at the start anyway. It is looked at when the file is first loaded for
            // the group, not at each point.
            if (file && file->hasGroupStartMarker() && !group->memberLogFiles().empty())
                group = newGroup(fileID);
        }
        // The preferred file becomes the main one wherever it turns up in the group; otherwise the
        // file that opened the group stays the main one.
        if (prior && prior == fileID)
            group->setMainLogFileID(prior);
        const std::uint64_t t = TevKV3Date::ullValueWithDate_gmtCalendar(date);
        // The term runs from the first point to the latest one in list order, without comparing
        // times as updateTerm does, so it relies on the points of a group arriving in time order.
        if (group->firstDateULL() == 0)
            group->setFirstDateULL(t);
        group->setLastDateULL(t);
        auto log = std::make_shared<TevGPSLog>();
        log->setLogID(logID);
        log->setLatitude(lat);
        log->setLongitude(lon);
        log->setDateULL(t);
        log->setLogFileID(fileID);
        group->addLog(log);
        if (file) {
            // The file's span is widened to cover this point, with 0 taken as unset: 100 to 200
            // and a point at 250 give 100 to 250.
            if (file->firstDateULL() == 0 || file->firstDateULL() > t)
                file->setFirstDateULL(t);
            if (file->lastDateULL() == 0 || file->lastDateULL() < t)
                file->setLastDateULL(t);
            if (!file->startLog())
                file->setStartLog(log);
            // Overwritten at each point, so the file's last point in the group remains as the
            // goal.
            file->setGoalLog(log);
        }
        // Must come after the times are set, because adding sorts the members by first time, and
        // after the start marker check, which may have switched to a new group.
        if (loaded)
            group->addLogFile(file);
        previousEnds = file && file->hasGroupEndMarker();
        // A file that could not be loaded is remembered as 0. The next point then skips the
        // overlap test but still goes through the gap test, even if it has the same file ID.
        previousFileID = file ? fileID : 0;
    }
    list.FreeItems();
    return groups;
}

std::vector<TevGPSLogFileRef> TevGPSLogGroupedData::logFileArrayWithFilePathArray_gpsLogDBMgr(
    const std::vector<std::string>& paths, ITevDB4GPSLogDBMgr* mgr)
{
    std::vector<TevGPSLogFileRef> files;
    for (const auto& p : paths)
        if (auto f = TevGPSLogFile::logFileWithLogFilePath_gpsLogDBMgr(p, mgr))
            files.push_back(f);
    // Sorted by first time because the grouping depends on the order in which files are read;
    // unknown paths have simply dropped out.
    return TevGPSLogFile::sortedLogFileArray(files);
}

void TevGPSLogGroupedData::gpsLogRecordList_withLogFileArray_gpsLogDBMgr(CTevGeneralList<ITevDB4GPSLogDBRecord>& list,
                                                                        const std::vector<TevGPSLogFileRef>& files,
                                                                        ITevDB4GPSLogDBMgr* mgr)
{
    if (!mgr)
        return;
    for (const auto& f : files) {
        if (!f)
            continue;
        CTevGeneralList<ITevDB4GPSLogDBRecord> one;
        // A file whose points cannot be read is passed over and the others are still collected.
        if (mgr->GetLogRecordsOfLogFile(f->logFileID(), &one) != kTevDB4_OK) {
            one.ReleaseAll();
            continue;
        }
        for (auto* item = one.First(); item; item = item->next)
            list.AddTail(item->record);
        // FreeItems and not ReleaseAll, since the records are now in the caller's list.
        one.FreeItems();
    }
}

bool TevGPSLogGroupedData::loadWithFirstDate_lastDate_editInfo(const std::optional<pf::Date>& first,
                                                               const std::optional<pf::Date>& last,
                                                               const TevMapEditInfo* editInfo)
{
    // Cleared before anything can fail, so a failed load does not leave the groups of an earlier
    // one.
    groups_.reset();
    if (!first || !last)
        return false;
    auto mgr = makeManager();
    if (!mgr)
        return false;
    bool answer = false;
    CTevGeneralList<ITevDB4GPSLogDBRecord> list;
    if (mgr->GetLogRecordsInPeriod(*first, *last, &list) == kTevDB4_OK) {
        groups_ = loadLogGroupWithLogRecordList_priorLogFileID_gpsLogDBMgr(list, priorLogFileID_, mgr.get());
        // The period query alone decides the answer; the combining below does not change it.
        answer = true;
    } else {
        list.ReleaseAll();
    }
    if (editInfo && editInfo->hasCombine()) {
        TevGPSLogCombinedLogFileCollection combined;
        for (const auto& edit : editInfo->logEditInfoArray()) {
            if (!edit || edit->action() != 5)
                continue;
            // Edits with the same destination share one combined file: joining 8 into 3 and 9 into
            // 3 gives destination 3 with members 8 and 9.
            auto c = combined.combinedLogFileWithLogFileID(edit->dstLogFileID());
            if (!c) {
                c = TevGPSLogCombinedLogFile::combinedLogFileWithLogFileID_gpsLogDBMgr(edit->dstLogFileID(), mgr.get());
                combined.addCombinedLogFile(c);
            }
            // A destination that cannot be loaded is not stored, so its edits are left out and the
            // rest go on.
            if (c)
                c->addMemberLogFileWithLogFileID_gpsLogDBMgr(edit->logFileID(), mgr.get());
        }
        // Has to wait until all edits are in, because each member can widen the span: a
        // destination outside the period stays if a member reaches into it.
        combined.removeCombinedLogFileOuterDate_andDate(first, last);
        if (combined.count()) {
            // Each file once, though it may be both in a group and a combined file's member.
            std::vector<TevGPSLogFileRef> files;
            std::set<std::uint64_t> taken;
            auto take = [&](const TevGPSLogFileRef& f) {
                if (f && taken.insert(f->logFileID()).second)
                    files.push_back(f);
            };
            // The second grouping replaces the first completely, so the files already grouped must
            // be collected too, or they would vanish from the result.
            if (groups_)
                for (const auto& g : *groups_)
                    for (const auto& f : g->memberLogFilesArraySorted())
                        take(f);
            for (const auto& c : combined.allFiles())
                if (auto members = c->memberLogFilesWithGPSLogDBMgr(mgr.get()))
                    for (const auto& f : *members)
                        take(f);
            CTevGeneralList<ITevDB4GPSLogDBRecord> again;
            // Reads whole files, so the groups can now hold points outside the requested period.
            gpsLogRecordList_withLogFileArray_gpsLogDBMgr(again, TevGPSLogFile::sortedLogFileArray(files), mgr.get());
            groups_ = loadLogGroupWithLogRecordList_priorLogFileID_gpsLogDBMgr(again, priorLogFileID_, mgr.get());
        }
    }
    return answer;
}

bool TevGPSLogGroupedData::loadWithFirstDate_lastDate(const std::optional<pf::Date>& first,
                                                      const std::optional<pf::Date>& last)
{
    return loadWithFirstDate_lastDate_editInfo(first, last, nullptr);
}

void TevGPSLogGroupedData::loadWithFilePathArray(const std::vector<std::string>& paths)
{
    groups_.reset();
    auto mgr = makeManager();
    if (!mgr)
        return;
    CTevGeneralList<ITevDB4GPSLogDBRecord> list;
    gpsLogRecordList_withLogFileArray_gpsLogDBMgr(list, logFileArrayWithFilePathArray_gpsLogDBMgr(paths, mgr.get()),
                                                  mgr.get());
    groups_ = loadLogGroupWithLogRecordList_priorLogFileID_gpsLogDBMgr(list, priorLogFileID_, mgr.get());
}

bool TevGPSLogGroupedData::loadAllLogData()
{
    groups_.reset();
    auto mgr = makeManager();
    if (!mgr)
        return false;
    CTevGeneralList<ITevDB4GPSLogDBRecord> list;
    if (mgr->GetAllLogRecords(&list, 1) != kTevDB4_OK) {
        list.ReleaseAll();
        return false;
    }
    groups_ = loadLogGroupWithLogRecordList_priorLogFileID_gpsLogDBMgr(list, priorLogFileID_, mgr.get());
    return true;
}

TevGPSLogGroupRef TevGPSLogGroupedData::queryWithShootingDateTime_groupArray(std::uint64_t time,
                                                                             const std::vector<TevGPSLogGroupRef>& groups)
{
    // When terms overlap, the first match in the order of the array wins.
    for (const auto& g : groups)
        if (contains(g, time))
            return g;
    return nullptr;
}

// Needs the points in ascending time, since the search ends at the first one at or after the time.
// With points at 100, 200 and 300, time 250 gives 200 and 300, time 200 gives the same point
// twice, and 350 gives nothing because no point follows.
std::optional<std::pair<TevGPSLogRef, TevGPSLogRef>> TevGPSLogGroupedData::findNearLog_fromLogArray(
    std::uint64_t time, const std::vector<TevGPSLogRef>& logs)
{
    TevGPSLogRef before, after;
    for (const auto& l : logs) {
        // A point without a date cannot be placed in time and would otherwise pass as the
        // earliest.
        if (!l || l->dateULL() == 0)
            continue;
        if (l->dateULL() <= time && (!before || before->dateULL() < l->dateULL()))
            before = l;
        if (l->dateULL() >= time) {
            after = l;
            break;
        }
    }
    if (!before || !after)
        return std::nullopt;
    return std::make_pair(before, after);
}

std::int64_t TevGPSLogGroupedData::indexOfGroupDataWithID(std::uint64_t id) const
{
    if (groups_)
        for (std::size_t i = 0; i < groups_->size(); ++i)
            if ((*groups_)[i]->mainLogFileID() == id)
                return std::int64_t(i);
    return kNotFound;
}

TevGPSLogFileRef TevGPSLogGroupedData::logFileWithLogFileID(std::uint64_t id) const
{
    if (groups_)
        for (const auto& g : *groups_)
            if (auto f = g->logFileWithLogFileID(id))
                return f;
    return nullptr;
}

TevGPSLogGroupRef TevGPSLogGroupedData::findLogGroupContainsLogFileID(std::uint64_t id) const
{
    if (groups_)
        for (const auto& g : *groups_)
            if (g->logFileWithLogFileID(id))
                return g;
    return nullptr;
}

TevGPSLogGroupRef TevGPSLogGroupedData::findLogGroupContainsLogFilePath(const std::string& path) const
{
    if (groups_)
        for (const auto& g : *groups_)
            if (g->logFileWithLogFilePath(path))
                return g;
    return nullptr;
}

TevGPSLogGroupRef TevGPSLogGroupedData::findFirstVisibleGroup() const
{
    if (groups_)
        for (const auto& g : *groups_)
            if (g->visible())
                return g;
    return nullptr;
}

bool TevGPSLogGroupedData::changed() const
{
    // A removed group counts as a change by itself, whether or not its files are marked changed.
    if (!removed_.empty())
        return true;
    if (groups_)
        for (const auto& g : *groups_)
            if (g->changed())
                return true;
    return false;
}

void TevGPSLogGroupedData::addLogGroup(const TevGPSLogGroupRef& group)
{
    if (!group)
        return;
    // There may be no array yet, before a load or after a failed one.
    if (!groups_)
        groups_.emplace();
    groups_->push_back(group);
    // Keeps the groups in time order, with a new group placed after those of the same first time.
    std::stable_sort(groups_->begin(), groups_->end(), [](const TevGPSLogGroupRef& a, const TevGPSLogGroupRef& b) {
        return a->firstDateULL() < b->firstDateULL();
    });
}

void TevGPSLogGroupedData::removeLogGroup(const TevGPSLogGroupRef& group)
{
    if (!group)
        return;
    // Kept so that the save still reaches its files. Removing the group sets no marks on them, so
    // the caller must mark the files removed and changed for their points to be deleted.
    removed_.push_back(group);
    if (groups_)
        groups_->erase(std::remove(groups_->begin(), groups_->end(), group), groups_->end());
}

bool TevGPSLogGroupedData::saveEditInfoWithLogDBMgr(ITevDB4GPSLogDBMgr* mgr)
{
    if (!mgr)
        return false;
    // Stops at the first refusal, before the removed groups if a current one fails. Files already
    // saved are no longer marked changed, so calling again carries on with the rest.
    if (groups_)
        for (const auto& g : *groups_)
            if (!g->saveEditInfoWithLogDBMgr(mgr))
                return false;
    for (const auto& g : removed_)
        if (!g->saveEditInfoWithLogDBMgr(mgr))
            return false;
    return true;
}

std::optional<std::vector<TevGPSLogGroupRef>> TevGPSLogGroupedData::logGroupArrayWithPasteboard(pf::Pasteboard* pb) const
{
    if (!pb)
        return std::nullopt;
    auto plist = pb->propertyListForType(TevGPSLogGroup::kPboardType);
    // No list of this type gives nullopt, whereas a list that matches no loaded group gives an
    // empty array.
    if (!plist || !plist->isArray())
        return std::nullopt;
    std::vector<TevGPSLogGroupRef> out;
    for (const auto& entry : plist->arrayValue()) {
        const pf::Value& ids = entry[TevGPSLogGroup::kPBKeyGPSLogGroupArray];
        if (!ids.isArray())
            continue;
        for (const auto& id : ids.arrayValue()) {
            auto v = id.toUnsigned();
            if (!v)
                continue;
            // The first ID that belongs to a loaded group settles the entry. For 4, 7 and 9 with 4
            // not loaded, the group of 7 is taken and 9 is not looked up, so an entry adds at most
            // one group.
            if (auto g = findLogGroupContainsLogFileID(*v)) {
                out.push_back(g);
                break;
            }
        }
    }
    return out;
}
