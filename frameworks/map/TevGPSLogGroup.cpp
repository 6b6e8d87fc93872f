/*
 * Keeps the files of one group and their points side by side. The files live in a map by ID, with
 * a list sorted by time derived from it, and every change of members goes through rebuildSorted to
 * keep the two in step. The points are a separate array that does not follow changes of the
 * members, and the group's term is worked out from the points only when updateTerm is called.
 * Saving and the state queries are passed on to the member files.
 */
#include "frameworks/map/TevGPSLogGroup.h"

#include "platform/FileManager.h"
#include "platform/ui/Pasteboard.h"

#include <algorithm>
#include <set>

TevGPSLogGroupRef TevGPSLogGroup::groupWithLogFileArray_logArray(const std::vector<TevGPSLogFileRef>& files,
                                                                 const std::vector<TevGPSLogRef>& logs)
{
    // The first file must exist because it gives the main ID; nulls further on are merely skipped.
    if (files.empty() || logs.empty() || !files.front())
        return nullptr;
    auto group = std::make_shared<TevGPSLogGroup>();
    group->mainLogFileID_ = files.front()->logFileID();
    group->addLogFileFromArray(files);
    group->addLogFromArray(logs);
    // Has to follow the adding of the points, since the term comes from them and not from the
    // files' own times.
    group->updateTerm();
    return group;
}

pf::Value TevGPSLogGroup::pasteboardPropertyListWithGroupArray(const std::vector<TevGPSLogGroupRef>& groups)
{
    pf::Array list;
    for (const auto& g : groups) {
        if (!g)
            continue;
        pf::Array ids;
        // The IDs are written as unsigned numbers, the form in which logGroupArrayWithPasteboard
        // reads them back.
        for (const auto& f : g->memberLogFilesArraySorted())
            ids.push_back(pf::Value(static_cast<unsigned long long>(f->logFileID())));
        list.push_back(pf::Dictionary {{kPBKeyGPSLogGroupArray, std::move(ids)}});
    }
    return pf::Value(std::move(list));
}

void TevGPSLogGroup::writeGroupArray_toPasteboard(const std::vector<TevGPSLogGroupRef>& groups,
                                                  pf::Pasteboard* pasteboard)
{
    if (!pasteboard)
        return;
    pasteboard->declareTypes({kPboardType});
    pasteboard->setPropertyList_forType(pasteboardPropertyListWithGroupArray(groups), kPboardType);
}

void TevGPSLogGroup::addLog(const TevGPSLogRef& log)
{
    // This is the one way into logArray_, so the loops over it can dereference its entries without
    // a null check.
    if (log)
        logArray_.push_back(log);
}

void TevGPSLogGroup::addLogFromArray(const std::vector<TevGPSLogRef>& logs)
{
    for (const auto& l : logs)
        addLog(l);
}

void TevGPSLogGroup::removeLogInArray(const std::vector<TevGPSLogRef>& logs)
{
    const std::set<TevGPSLog*> gone = [&] {
        std::set<TevGPSLog*> s;
        for (const auto& l : logs)
            s.insert(l.get());
        return s;
    }();
    // Points are matched by object, not by log ID, so another object for the same point stays. The
    // term is left as it was until updateTerm is called.
    std::erase_if(logArray_, [&](const TevGPSLogRef& l) { return gone.count(l.get()) != 0; });
}

void TevGPSLogGroup::sortLog()
{
    // Adding points does not sort them; code that needs them in time order has to call this
    // afterwards.
    std::stable_sort(logArray_.begin(), logArray_.end(),
                     [](const TevGPSLogRef& a, const TevGPSLogRef& b) { return a->dateULL() < b->dateULL(); });
}

std::vector<TevGPSLogRef> TevGPSLogGroup::logArrayWithLogFileArray(const std::vector<TevGPSLogFileRef>& files) const
{
    std::set<std::uint64_t> ids;
    for (const auto& f : files)
        if (f)
            ids.insert(f->logFileID());
    std::vector<TevGPSLogRef> out;
    // Walks the group's own array, so the result keeps its order whatever the order of the files
    // passed in.
    for (const auto& l : logArray_)
        if (ids.count(l->logFileID()))
            out.push_back(l);
    return out;
}

TevGPSLogFileRef TevGPSLogGroup::logFileWithLogFileID(std::uint64_t logFileID) const
{
    auto it = memberLogFiles_.find(logFileID);
    return it == memberLogFiles_.end() ? nullptr : it->second;
}

TevGPSLogFileRef TevGPSLogGroup::logFileWithLogFilePath(const std::string& path) const
{
    for (const auto& f : sorted_)
        if (f->filePath() && pf::FileManager::samePath(*f->filePath(), path))
            return f;
    return nullptr;
}

void TevGPSLogGroup::addLogFile(const TevGPSLogFileRef& file)
{
    if (!file)
        return;
    // A file with an ID already present replaces the earlier object.
    memberLogFiles_[file->logFileID()] = file;
    rebuildSorted();
}

void TevGPSLogGroup::addLogFileFromArray(const std::vector<TevGPSLogFileRef>& files)
{
    // The map is filled first and the list rebuilt once, which saves a sort per file. For a
    // repeated ID the last file wins.
    for (const auto& f : files)
        if (f)
            memberLogFiles_[f->logFileID()] = f;
    rebuildSorted();
}

void TevGPSLogGroup::removeLogFileInArray(const std::vector<TevGPSLogFileRef>& files)
{
    for (const auto& f : files)
        if (f)
            memberLogFiles_.erase(f->logFileID());
    rebuildSorted();
}

void TevGPSLogGroup::rebuildSorted()
{
    // The order is fixed at this moment: changing a member's first time later does not move it
    // until the next change of members.
    sorted_.clear();
    for (const auto& [id, f] : memberLogFiles_)
        if (f)
            sorted_.push_back(f);
    // Members come out of the map in ID order, so equal times stay in ID order.
    std::stable_sort(sorted_.begin(), sorted_.end(),
                     [](const TevGPSLogFileRef& a, const TevGPSLogFileRef& b) { return a->firstDateULL() < b->firstDateULL(); });
}

void TevGPSLogGroup::updateTerm()
{
    firstDateULL_ = lastDateULL_ = 0;
    // Marks whether a point has been seen, because the starting 0 would otherwise never be beaten
    // as the smallest time. Points of 300, 100 and 200 give 100 to 300, so no sorting is needed
    // beforehand.
    bool any = false;
    for (const auto& l : logArray_) {
        if (!any || l->dateULL() < firstDateULL_)
            firstDateULL_ = l->dateULL();
        if (!any || l->dateULL() > lastDateULL_)
            lastDateULL_ = l->dateULL();
        any = true;
    }
}

bool TevGPSLogGroup::saveEditInfoWithLogDBMgr(ITevDB4GPSLogDBMgr* mgr)
{
    // Loops over a copy, so the loop does not depend on sorted_ staying unchanged during the
    // saves. Members saved before a refusal have lost their changed mark, so a second try goes on
    // to the unsaved ones.
    for (const auto& f : std::vector<TevGPSLogFileRef>(sorted_))
        if (!f->saveEditInfoWithLogDBMgr(mgr))
            return false;
    return true;
}

bool TevGPSLogGroup::visible() const
{
    return std::any_of(sorted_.begin(), sorted_.end(), [](const TevGPSLogFileRef& f) { return f->visible(); });
}

bool TevGPSLogGroup::changed() const
{
    return std::any_of(sorted_.begin(), sorted_.end(), [](const TevGPSLogFileRef& f) { return f->changed(); });
}

bool TevGPSLogGroup::addedToView() const
{
    // The empty case needs its own test because all_of answers true for no elements.
    return !sorted_.empty()
        && std::all_of(sorted_.begin(), sorted_.end(), [](const TevGPSLogFileRef& f) { return f->addedToView(); });
}

void TevGPSLogGroup::setAddedToView(bool v)
{
    for (const auto& f : sorted_)
        f->setAddedToView(v);
}
