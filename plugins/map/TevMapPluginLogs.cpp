// The map function's GPS logs: import, the log sets and their term, tracks, and matching.
#include "plugins/map/TevMapPlugin.h"

#include "plugins/map/TevGPSLogMatchingManualWindowController.h"
#include "plugins/map/TevMapPreviewWindowController.h"

#include "frameworks/map/TevGPSLog.h"
#include "frameworks/map/TevGPSLogFile.h"
#include "frameworks/map/TevGPSLogGroup.h"
#include "frameworks/map/TevGPSLogGroupedData.h"
#include "frameworks/map/TevMapEditInfo.h"
#include "frameworks/map/TevMapViewController.h"

#include "platform/MainQueue.h"
#include "platform/TimeZone.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Window.h"
#include "sdk/catalogue/ITevDB4GPSLogDBMgr.h"
#include "sdk/catalogue/TevDB4.h"
#include "sdk/catalogue/TevGPSLogData.h"
#include "sdk/catalogue/TevKV3Date.h"
#include "sdk/catalogue/TevKV3ImportOperation.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/mysetting/TevSelectGPSLogFileDialog.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"
#include "sdk/ui/ZRAlertDialogController.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <thread>

namespace fs = std::filesystem;

namespace {

pf::UserDefaults& defaults() { return pf::UserDefaults::standardUserDefaults(); }

// Replaces a leading tilde by the home folder: with HOME at /home/x, "~/logs" becomes
// "/home/x/logs". Forms such as "~other/logs" stay as they are, and so does everything when HOME
// is not set.
std::string expandTilde(const std::string& p)
{
    if (p.rfind("~/", 0) == 0 || p == "~")
        if (const char* home = std::getenv("HOME")) return std::string(home) + p.substr(1);
    return p;
}

// Hands out a copy, so the caller's list stays whole if the set changes meanwhile. A null set
// gives an empty list.
std::vector<std::shared_ptr<TevGPSLogGroup>> allGroups(const std::shared_ptr<TevGPSLogGroupedData>& set)
{
    if (!set || !set->groupArray()) return {};
    return *set->groupArray();
}

} // namespace

// --- Import ---

void TevMapPlugin::controlAreaViewControllerOpenLogFile(pf::Object*)
{
    if (!isVisibleGPSLogData()) return;
    TevSelectGPSLogFileDialog dialog;
    dialog.setWindowTitle(ZRAlertDialogController::localized("IDGZ_KV2_SELECT_FILES"));
    std::string folder = expandTilde(defaults().stringForKey(kLastSelectedLogDirectoryKey));
    std::error_code ec;
    // The overload with an error code reports a missing or unreadable folder as false and does not
    // throw. The folder may have gone since it was last used.
    if (folder.empty() || !fs::is_directory(folder, ec)) {
        const std::string db = expandTilde(defaults().stringForKey(kDBDirectoryKey));
        // The fallback is the GPSLogs folder inside the database directory, or the import
        // operation's own log directory if no database directory is set.
        folder = db.empty() ? TevKV3ImportOperation::gpsLogDirectory() : (fs::path(db) / "GPSLogs").string();
    }
    dialog.setSelectedDirPath(folder);
    if (dialog.doDialogFromWindow(pluginView_ ? pluginView_->window() : nullptr) != 1) return;
    importLogFiles(dialog.selectedPathArray());
}

void TevMapPlugin::importLogFiles(const std::vector<std::string>& paths)
{
    if (paths.empty()) return;
    std::vector<std::shared_ptr<TevGPSLogData>> logs;
    std::vector<std::string> kept;
    for (const auto& p : paths) {
        // A file whose deletion is still pending is not taken in again, since the replayed delete
        // edit would only remove it from the set.
        if (editInfo_->isDeletedLogFileWithFilePath(p)) continue;
        auto data = std::make_shared<TevGPSLogData>();
        data->setFilePath(p);
        logs.push_back(data);
        kept.push_back(p);
    }
    // Remembers the folder of the first chosen path, even when all the files turn out to be
    // skipped.
    defaults().setObject_forKey(pf::Value(fs::path(paths.front()).parent_path().string()), kLastSelectedLogDirectoryKey);
    if (logs.empty()) return;
    // While this flag is set, updateGPSLogDataWithThumbnailArray builds the term set without
    // putting it on the map. An import by the user ends that.
    skipInsertGPSLog_ = false;
    std::vector<std::string> failures;
    TevKV3ImportOperation::insertGPSLogDataFromLogDataArray_withGPSLogDBMgr(logs, nullptr, &failures);
    if (!failures.empty()) {
        std::string list;
        // Each entry is preceded by a line break, and substr(1) below drops the first one. That is
        // valid because the list is not empty here.
        for (const auto& f : failures) list += "\n" + f;
        ZRAlertDialogController alert;
        alert.setFromWindow(pluginView_->window());
        alert.setInformativeText(list.substr(1));
        alert.doAlert("IDGM_KL3_GPS_LOG_READ_FAILED");
    }
    addImportedLogFiles(kept);
    // The two vectors are filled together, so kept has a first element whenever logs has passed
    // the empty check above.
    importedFilesShown(kept.front());
}

// After an import: the manager shows the files opened now, the first one's track selected.
void TevMapPlugin::importedFilesShown(const std::string& firstPath)
{
    // The window is shown first; then the term set is rebuilt and the manager's list reloaded,
    // before the type is switched.
    if (manager_ && !manager_->isVisible()) manager_->showWindow(nullptr);
    updateGPSLogDataWithThumbnailArray(shownThumbnails());
    if (manager_) {
        manager_->reloadData();
        // Type 1 is the imported set. With a manager the switch is made through its selection;
        // without one, the branch below sets the type and reloads by itself.
        manager_->selectLogGroupType(1);
    } else if (logType_ != 1) {
        logType_ = 1;
        reloadGPSLogData();
    }
    if (auto set = mapViewController_->gpsLogData())
        if (auto group = set->findLogGroupContainsLogFilePath(firstPath)) {
            selectAndFitGroup(group);
            trackSelectedWithGPSLogFileID(group->mainLogFileID());
        }
}

void TevMapPlugin::addImportedLogFiles(const std::vector<std::string>& paths)
{
    // A path opened twice is kept once. The whole collection is then loaded again and not just the
    // new files, so that old and new logs are grouped together, and the pending edits are replayed
    // on the result.
    importedLogFiles_.insert(paths.begin(), paths.end());
    importedSet_->loadWithFilePathArray(std::vector<std::string>(importedLogFiles_.begin(), importedLogFiles_.end()));
    applyEditInfo_toGPSLogGroupedData(*editInfo_, *importedSet_);
    // The map is touched only while the imported logs are the type shown.
    if (logType_ == 1) selectGPSLogGroupedData_withGroupArray(importedSet_, allGroups(importedSet_));
}

// The logs found beside imported photos and not yet imported, offered when their period
// meets the photos'.
std::vector<std::shared_ptr<TevGPSLogData>> TevMapPlugin::findAutoImportGPSLogFileWithDataArray_thumbnailArray(
    const std::vector<std::shared_ptr<TevGPSLogData>>& logs, const std::vector<TevKV3ThumbnailRef>& thumbs)
{
    // The shooting dates are wall clocks: read in this computer's zone, as the logs' are UTC.
    auto utc = [](std::uint64_t v) -> std::uint64_t {
        const auto d = TevKV3Date::dateWithUllValue(v);
        if (!d) return 0;
        // Subtracts the zone's offset at that time: with an offset of nine hours, 18:00 on the
        // camera becomes 09:00 UTC. An unreadable date gives 0, which the loop below skips.
        return TevKV3Date::ullValueWithDate(pf::Date{d->secondsSinceReferenceDate - double(pf::TimeZone::system().offsetAt(*d))});
    };
    std::uint64_t first = 0, last = 0;
    for (const auto& t : thumbs) {
        if (!t) continue;
        const std::uint64_t d = utc(t->shootingDateTime());
        if (!d) continue;
        if (!first || d < first) first = d;
        if (!last || d > last) last = d;
    }
    std::vector<std::shared_ptr<TevGPSLogData>> out;
    // Without a single dated photo there is no period to compare, so no log is offered.
    if (!first) return out;
    for (const auto& log : logs) {
        if (!log || !log->firstDate() || !log->lastDate()) continue;
        const std::uint64_t a = TevKV3Date::ullValueWithDate(*log->firstDate());
        const std::uint64_t b = TevKV3Date::ullValueWithDate(*log->lastDate());
        // The periods meet when the log starts no later than the last photo and does not end
        // before the first. For photos from 10:00 to 12:00, a log from 09:00 to 10:30 is taken,
        // while one from 12:30 to 13:00 is not. Touching ends count as meeting.
        if (a <= last && (a >= first || b >= first)) out.push_back(log);
    }
    return out;
}

void TevMapPlugin::offerAutoImportGPSLogFiles()
{
    // Offered once the guide has been seen.
    if (!isVisibleGPSLogData() || autoImportOffered_ || !defaults().boolForKey(TevMapPluginGuideWindowController::kGuideDisplayedKey))
        return;
    // Set before the search, so an empty result or a NO counts as the offer too, and a later call
    // returns at once.
    autoImportOffered_ = true;
    const auto thumbs = shownThumbnails();
    auto candidates = findAutoImportGPSLogFileWithDataArray_thumbnailArray(TevKV3ImportOperation::notImportedGPSLogFileDataArray(),
                                                                           thumbs);
    // Logs with a pending delete are dropped before the question, so the user is not asked about
    // files just removed.
    candidates.erase(std::remove_if(candidates.begin(), candidates.end(),
                                    [this](const auto& c) { return editInfo_->isDeletedLogFileWithFilePath(c->filePath()); }),
                     candidates.end());
    if (candidates.empty()) return;
    ZRAlertDialogController alert;
    alert.setFromWindow(pluginView_->window());
    if (!alert.doAlertWithYESorNO("IDGM_KL3_GPS_LOG_FOUND_AND_READ")) return;
    std::vector<std::string> paths;
    for (const auto& c : candidates) paths.push_back(c->filePath());
    TevKV3ImportOperation::insertGPSLogDataFromLogDataArray_withGPSLogDBMgr(candidates, nullptr);
    // From here on the logs go the same way as files opened by hand: into the imported set, and
    // then onto the map with the first one selected.
    addImportedLogFiles(paths);
    importedFilesShown(paths.front());
}

// --- Term ---

std::uint64_t TevMapPlugin::prevDateUll(std::uint64_t value)
{
    auto c = TevKV3Date::dateComponentsWithUllValue_timeZone(value, TevKV3TimeZone::gmt()).value_or(TevKV3DateComponents{});
    c.day -= 1;
    c.hour = c.minute = c.second = c.nanosecond = 0;
    const auto d = TevKV3Date::dateWithDateComponents_timeZone(c, TevKV3TimeZone::gmt());
    return d ? TevKV3Date::ullValueWithDate_gmtCalendar(*d) : 0;
}

// Gives the last second of the day after, in GMT. For 31 May 08:00 the day becomes 32, which is
// carried on to 1 June at 23:59:59.
std::uint64_t TevMapPlugin::nextDateUll(std::uint64_t value)
{
    auto c = TevKV3Date::dateComponentsWithUllValue_timeZone(value, TevKV3TimeZone::gmt()).value_or(TevKV3DateComponents{});
    c.day += 1;
    c.hour = 23;
    c.minute = c.second = 59;
    c.nanosecond = 0;
    const auto d = TevKV3Date::dateWithDateComponents_timeZone(c, TevKV3TimeZone::gmt());
    return d ? TevKV3Date::ullValueWithDate_gmtCalendar(*d) : 0;
}

// Works out the term, builds a new term set for it, replays the pending edits and shows the set if
// its type is current. The photos passed in decide the term only when the manager has no specified
// term.
void TevMapPlugin::updateGPSLogDataWithThumbnailArray(const std::vector<TevKV3ThumbnailRef>& thumbs)
{
    std::uint64_t first = 0, last = 0;
    bool all = false;
    const bool specified = manager_ && manager_->enableSpecifiedTerm();
    // With a specified term the setting selects its source: 0 the whole months of the navigator or
    // photos, 1 the two stored dates, 2 every log. If no dates come out, first and last stay 0 and
    // the set is left empty.
    if (specified) {
        switch (defaults().integerForKey(kGPSLogTermTypeKey)) {
        case 0: {
            std::optional<pf::Date> a, b;
            if (gpsLogManagerWindowController_defaultLogTermStartDate_lastDate(manager_.get(), &a, &b) && a && b) {
                first = TevKV3Date::ullValueWithDate(*a);
                last = TevKV3Date::ullValueWithDate(*b);
            }
            break;
        }
        case 1:
            // Both stored dates are needed. Text that holds no number is read as 0, which the test
            // before loading treats as no term.
            if (!defaults().objectForKey(kTermStartDateKey).isNil() && !defaults().objectForKey(kTermLastDateKey).isNil()) {
                first = std::strtoull(defaults().stringForKey(kTermStartDateKey).c_str(), nullptr, 10);
                last = std::strtoull(defaults().stringForKey(kTermLastDateKey).c_str(), nullptr, 10);
            }
            break;
        case 2: all = true; break;
        default: break;
        }
    } else {
        for (const auto& t : thumbs) {
            // Only images and movies with a shooting date count towards the term; other kinds of
            // thumbnails are passed over.
            if (!t || (t->kind() != kTevThumbKindImage && t->kind() != kTevThumbKindMovie)) continue;
            const std::uint64_t d = t->shootingDateTime();
            if (!d) continue;
            if (!first || d < first) first = d;
            if (!last || d > last) last = d;
        }
    }
    auto set = std::make_shared<TevGPSLogGroupedData>();
    // The gap is set before loading, so that it already holds when the logs are brought into
    // groups.
    set->setAutoCatTimeInterval(defaults().integerForKey(kAutoCatTimeIntervalKey));
    if (all) {
        set->loadAllLogData();
        // With all logs loaded, the term is read from the groups themselves. The count check is
        // needed because front() and back() are not valid on an empty array.
        if (set->count()) {
            first = set->groupArray()->front()->firstDateULL();
            last = set->groupArray()->back()->lastDateULL();
        }
    } else if (first && last) {
        // One day is added on each side. Shooting dates are wall clocks and log times are UTC, so
        // a log that belongs to a photo can lie some hours outside the photos' own dates.
        const auto a = TevKV3Date::dateWithUllValue(prevDateUll(first)), b = TevKV3Date::dateWithUllValue(nextDateUll(last));
        // Only a specified term with a pending combine hands the edit record to the loading
        // itself. The replay below runs either way.
        if (specified && editInfo_->hasCombine()) set->loadWithFirstDate_lastDate_editInfo(a, b, editInfo_.get());
        else set->loadWithFirstDate_lastDate(a, b);
    }
    applyEditInfo_toGPSLogGroupedData(*editInfo_, *set);
    // The new set replaces the old one only after the edits are in it. Groups taken from the
    // former term set are not part of this one.
    termSet_ = set;
    if (!skipInsertGPSLog_ && (logType_ == 0 || logType_ == 2))
        selectGPSLogGroupedData_withGroupArray(termSet_, allGroups(termSet_));
    if (manager_) {
        // The manager gets the term without the extra days, so it shows the dates as chosen. Both
        // are 0 if no term was found.
        manager_->setTermStartDateULL(first);
        manager_->setTermEndDateULL(last);
        manager_->updateTermDate();
    }
}

void TevMapPlugin::reloadGPSLogData()
{
    // Type 1 stands for the imported logs, types 0 and 2 for the term. Another type, or a term set
    // not yet built, leaves the map as it is.
    auto set = logType_ == 1 ? importedSet_ : (logType_ == 0 || logType_ == 2 ? termSet_ : nullptr);
    if (set) selectGPSLogGroupedData_withGroupArray(set, allGroups(set));
}

void TevMapPlugin::selectGPSLogGroupedData_withGroupArray(const std::shared_ptr<TevGPSLogGroupedData>& set,
                                                         const std::vector<std::shared_ptr<TevGPSLogGroup>>& groups)
{
    // The old tracks go before the new set is put in place, and the manager reloads after that,
    // since the selection below needs its rows to exist.
    mapViewController_->clearGPSLogData();
    mapViewController_->setGpsLogData(set);
    mapViewController_->addTrackWithLogGroupArray(groups);
    if (manager_) manager_->reloadData();
    // The first visible group is selected on the map and in the manager, without fitting the map
    // to it here. If all groups are hidden, no track is selected.
    if (auto g = set ? set->findFirstVisibleGroup() : nullptr) {
        mapViewController_->selectTrackWithLogFileID(g->mainLogFileID());
        trackSelectedWithGPSLogFileID(g->mainLogFileID());
    }
}

void TevMapPlugin::selectAndFitGroup(const std::shared_ptr<TevGPSLogGroup>& group)
{
    // An ID of 0 names no track, so there is nothing to select or fit.
    if (!group || !group->mainLogFileID()) return;
    mapViewController_->selectTrackWithLogFileID(group->mainLogFileID());
    mapViewController_->fitToGPSLogDataWithLogFileID(group->mainLogFileID());
}

std::shared_ptr<TevGPSLogGroup> TevMapPlugin::groupOfTrack(std::uint64_t logFileID) const
{
    auto set = mapViewController_->gpsLogData();
    // With no set on the map or an ID of 0 the answer is null, which callers take as no track
    // chosen.
    if (!set || !logFileID) return nullptr;
    return set->findLogGroupContainsLogFileID(logFileID);
}

std::shared_ptr<TevGPSLogGroup> TevMapPlugin::groupOfSelectedTrack() const
{
    return groupOfTrack(mapViewController_->selectedTrackID());
}

void TevMapPlugin::mapViewController_trackSelected(TevMapViewController*, const std::string& message)
{
    std::uint64_t id = 0;
    // A message that does not parse as a track selection is dropped and the selection stays as it
    // was.
    if (!TevMapViewController::parseTrackSelectedMsg_logFileID(message, &id)) return;
    // groupOfSelectedTrack reads this ID, so it is stored before the manager is told.
    mapViewController_->setSelectedTrackID(id);
    trackSelectedWithGPSLogFileID(id);
}

// The manager follows a track selected on the map, without fitting the map again.
void TevMapPlugin::trackSelectedWithGPSLogFileID(std::uint64_t logFileID)
{
    auto set = mapViewController_->gpsLogData();
    if (!manager_ || !set || !set->groupArray()) return;
    for (const auto& g : *set->groupArray())
        if (g && g->mainLogFileID() == logFileID) {
            // Selecting a row could fit the map again, so automatic fitting is switched off around
            // the call and then put back to what the user had.
            const bool fit = manager_->autoFitSelectedLog();
            manager_->setAutoFitSelectedLog(false);
            manager_->selectGPSLogGroup(g);
            manager_->setAutoFitSelectedLog(fit);
            return;
        }
}

void TevMapPlugin::selectNextTrack(pf::Object*)
{
    auto set = mapViewController_->gpsLogData();
    if (!set || !lastRightClickedTrackID_) return;
    const std::int64_t i = set->indexOfGroupDataWithID(lastRightClickedTrackID_);
    // The last group has no next one: with three groups, index 2 gives 3 >= 3 and nothing happens.
    // An unknown track is ignored in the same way.
    if (i == TevGPSLogGroupedData::kNotFound || std::size_t(i) + 1 >= set->count()) return;
    const auto& g = (*set->groupArray())[std::size_t(i) + 1];
    selectAndFitGroup(g);
    trackSelectedWithGPSLogFileID(g->mainLogFileID());
}

void TevMapPlugin::selectPrevTrack(pf::Object*)
{
    auto set = mapViewController_->gpsLogData();
    if (!set || !lastRightClickedTrackID_) return;
    const std::int64_t i = set->indexOfGroupDataWithID(lastRightClickedTrackID_);
    // The first group has no previous one. The index is signed, so it is checked before the
    // subtraction and the cast.
    if (i == TevGPSLogGroupedData::kNotFound || i <= 0) return;
    const auto& g = (*set->groupArray())[std::size_t(i) - 1];
    selectAndFitGroup(g);
    trackSelectedWithGPSLogFileID(g->mainLogFileID());
}

// Deleting a track is a pending log edit: the log leaves the catalogue when the map is saved.
void TevMapPlugin::deleteTrack(pf::Object*)
{
    auto group = groupOfTrack(lastRightClickedTrackID_);
    if (!group || !confirmDeleteTrack()) return;
    deleteTrackWithLogGroup(group);
}

// --- Matching ---

void TevMapPlugin::controlAreaViewControllerGPSLogMatchingWithAllLog(pf::Object*)
{
    auto set = mapViewController_->gpsLogData();
    if (!set || !set->count()) return;
    // Visibility is not changed here, so logs the user has hidden stay hidden and are left out by
    // runMatching.
    logMatchingAutoWithGroupedData_logGroupArray_nomatchingMessageKey_changeVisibility(
        set, allGroups(set), "IDGM_KL3_ERR_LOGMATTING_BY_IMAGE", false);
}

void TevMapPlugin::controlAreaViewControllerGPSLogMatchingWithSelectedLogAuto(pf::Object*)
{
    // A single chosen log is made visible first, because a hidden one would be passed over and no
    // photo could match.
    if (auto group = groupOfSelectedTrack())
        logMatchingAutoWithGroupedData_logGroupArray_nomatchingMessageKey_changeVisibility(
            mapViewController_->gpsLogData(), {group}, "IDGM_KL3_ERR_LOGMATTING_BY_LOGTRACK", true);
}

void TevMapPlugin::controlAreaViewControllerGPSLogMatchingWithSelectedLogManual(pf::Object*)
{
    if (auto group = groupOfSelectedTrack()) logMatchingManualWithGroupedData_logGroupArray(mapViewController_->gpsLogData(), {group});
}

void TevMapPlugin::logMatchingWithLastClickedLogAuto(pf::Object*)
{
    if (auto group = groupOfTrack(lastRightClickedTrackID_))
        logMatchingAutoWithGroupedData_logGroupArray_nomatchingMessageKey_changeVisibility(
            mapViewController_->gpsLogData(), {group}, "IDGM_KL3_ERR_LOGMATTING_BY_LOGTRACK", true);
}

void TevMapPlugin::logMatchingWithLastClickedLogManual(pf::Object*)
{
    if (auto group = groupOfTrack(lastRightClickedTrackID_))
        logMatchingManualWithGroupedData_logGroupArray(mapViewController_->gpsLogData(), {group});
}

void TevMapPlugin::logMatchingAutoWithGroupedData_logGroupArray_nomatchingMessageKey_changeVisibility(
    const std::shared_ptr<TevGPSLogGroupedData>& set, const std::vector<std::shared_ptr<TevGPSLogGroup>>& groups,
    const std::string& messageKey, bool changeVisibility)
{
    // Only one automatic run goes on at a time. matching_ is set before the thread starts and
    // cleared on the main queue once the result has been handled.
    if (!set || groups.empty() || matching_) return;
    // Noted before the visibility changes, since that may move the selection to another group. It
    // is selected again below, unless a single group is being matched, which then takes its place.
    auto noted = groupOfSelectedTrack();
    if (changeVisibility) changeVisibilityOfLogGroups_withGroupedData_toVisible(groups, set, true);
    if (groups.size() == 1) noted = groups.front();
    if (noted) {
        selectAndFitGroup(noted);
        trackSelectedWithGPSLogFileID(noted->mainLogFileID());
    }

    // The place of each log: halfway between its start and goal; its zone is asked off the
    // main thread, one bounded request per file.
    struct Place {
        std::uint64_t id;
        double latitude, longitude;
        std::int64_t unixTime;
    };
    std::vector<Place> places;
    for (const auto& g : groups)
        for (const auto& f : g->memberLogFilesArraySorted()) {
            auto s = f->startLog(), e = f->goalLog();
            // A file without both end points has no place to ask about and ends up without an
            // entry in the zone map.
            if (!s || !e) continue;
            const auto when = TevKV3Date::dateWithUllValue(s->dateULL());
            // The halfway point of start and goal: latitudes 35.0 and 36.0 give 35.5. An
            // unreadable start time is passed on as 0.
            places.push_back({f->logFileID(), double(s->latitude() + (e->latitude() - s->latitude()) * 0.5f),
                              double(s->longitude() + (e->longitude() - s->longitude()) * 0.5f),
                              when ? std::int64_t(when->unixSeconds()) : 0});
        }
    matching_ = true;
    auto map = mapViewController_;
    // The plugin may be gone when the thread finishes. The thread works only on its own copies and
    // uses the plugin no sooner than on the main queue, after this flag has been checked.
    std::weak_ptr<std::atomic<bool>> alive = alive_;
    std::thread([this, alive, map, places, set, groups, messageKey] {
        std::map<std::uint64_t, pf::TimeZone> zones;
        for (const auto& p : places) {
            // Without a zone ID the file is skipped. An ID that this computer cannot resolve falls
            // through to the offset request below.
            auto id = map->timeZoneIDWithLatitude_longitude_atTime(p.latitude, p.longitude, p.unixTime);
            if (!id) continue;
            if (auto z = pf::TimeZone::named(*id)) {
                zones.emplace(p.id, *z);
                continue;
            }
            // A zone this computer's tzdata does not know: the offset in force at the log's time.
            std::int64_t offset = 0;
            // If this request fails too, the file gets no entry and runMatching leaves its zone
            // unset.
            if (map->getGMTOffsetSecond_withLatitude_longitude_atTime(&offset, p.latitude, p.longitude, p.unixTime))
                zones.emplace(p.id, pf::TimeZone::fixed(std::int32_t(offset)));
        }
        // The sets, edits and views are used on the main thread, so the result goes back there. A
        // plugin that is gone or retired drops it.
        pf::mainQueue().async([this, alive, zones, set, groups, messageKey] {
            auto a = alive.lock();
            if (!a || !*a || isRetired()) return;
            TevGPSLogMatchOptions options;
            finishMatching(groups, options, zones, messageKey);
            // Cleared only after finishMatching, so that a new run is refused while its result is
            // still being applied and reported.
            matching_ = false;
        });
    }).detach();
}

void TevMapPlugin::finishMatching(const std::vector<std::shared_ptr<TevGPSLogGroup>>& groups,
                                  const TevGPSLogMatchOptions& options, const std::map<std::uint64_t, pf::TimeZone>& zones,
                                  const std::string& messageKey)
{
    // The photos are read now and not when the run began, so those shown after the zone requests
    // are the ones matched.
    const auto matched = runMatching(groups, options, shownThumbnails(), zones, false);
    if (!matched.empty()) {
        const auto added = mapViewController_->addThumbnailsFromArray(matched);
        // Counts the pins the map actually added, which can differ from the number of matched
        // photos.
        accumulationPinCount_ += std::int64_t(added.size());
        checkAccumulationPinCount();
    }
    thumbnailView_->setNeedsDisplay();
    // The banner appears only if nothing matched and a message was given; otherwise the alert
    // reports completion.
    if (messageKey.empty() || !matched.empty()) {
        ZRAlertDialogController alert;
        alert.setFromWindow(pluginView_->window());
        alert.setAlertStyle(pf::AlertStyle::Informational);
        alert.doAlert("IDGM_KL3_COMPLETE_GPS_LOG_MATCHING");
    } else {
        notifyBanner(ZRAlertDialogController::localized(messageKey));
    }
}

// Turns visible logs and photos into the matcher's input and returns the photos that found a
// place. A simulation stops there; a real run also moves the photos and records pending edits.
std::vector<TevKV3ThumbnailRef> TevMapPlugin::runMatching(const std::vector<std::shared_ptr<TevGPSLogGroup>>& groups,
                                                          const TevGPSLogMatchOptions& options,
                                                          const std::vector<TevKV3ThumbnailRef>& thumbs,
                                                          const std::map<std::uint64_t, pf::TimeZone>& zones,
                                                          bool simulation)
{
    std::vector<TevGPSLogMatchFile> files;
    for (const auto& g : groups) {
        // Visibility is checked for the group and again for each file, so one hidden file in a
        // visible group is left out.
        if (!g || !g->visible()) continue;
        for (const auto& f : g->memberLogFilesArraySorted()) {
            if (!f || !f->visible()) continue;
            TevGPSLogMatchFile file;
            file.logFileID = f->logFileID();
            // Points are taken for this file alone, because each file is matched with its own
            // zone. Points whose date cannot be read are dropped.
            for (const auto& p : g->logArrayWithLogFileArray({f}))
                if (auto d = TevKV3Date::dateWithUllValue(p->dateULL()))
                    file.points.push_back({*d, double(p->latitude()), double(p->longitude())});
            if (auto z = zones.find(f->logFileID()); z != zones.end()) file.zone = z->second;
            files.push_back(std::move(file));
        }
    }
    std::vector<TevGPSLogMatchPhoto::Source> sources;
    sources.reserve(thumbs.size());
    // One source per photo, in the same order and with none left out: photoIndex in the result is
    // used to index thumbs.
    for (const auto& t : thumbs)
        sources.push_back({t->fullPath(), t->hasLocationData(), TevKV3Date::dateWithUllValue(t->shootingDateTime())});
    const auto photos = TevGPSLogMatchPhoto::photosWithFiles(sources);
    std::vector<TevKV3ThumbnailRef> out;
    for (const auto& m : TevGPSLogMatcher::match(files, photos, options)) {
        const auto& t = thumbs[m.photoIndex];
        out.push_back(t);
        // A trial must leave no trace, as it may run again whenever the options change.
        if (simulation) continue;
        // An earlier pending edit of the photo is dropped; the matched position is a pending
        // edit like a moved pin, written on saving.
        editInfo_->removeMarkerEditInfoWithFullPath(t->fullPath());
        t->setLocation(float(m.latitude), float(m.longitude));
        // The thumbnail and the edit receive the same rounded values, so the pin shown now and the
        // position written on saving agree.
        editInfo_->addMarkerPositionChangedInfoWithFullPath_latitude_longitude(t->fullPath(), float(m.latitude),
                                                                              float(m.longitude));
    }
    return out;
}

void TevMapPlugin::logMatchingManualWithGroupedData_logGroupArray(const std::shared_ptr<TevGPSLogGroupedData>& set,
                                                                  const std::vector<std::shared_ptr<TevGPSLogGroup>>& groups)
{
    if (!set || groups.empty()) return;
    // The logs must be visible for the trial runs as well, since those also skip hidden ones.
    changeVisibilityOfLogGroups_withGroupedData_toVisible(groups, set, true);
    selectAndFitGroup(groups.front());
    trackSelectedWithGPSLogFileID(groups.front()->mainLogFileID());
    auto dialog = std::make_shared<TevGPSLogMatchingManualWindowController>();
    const auto thumbs = shownThumbnails();
    dialog->setThumbArray(thumbs);
    auto optionsOf = [](const TevGPSLogMatchingManualWindowController& d) {
        TevGPSLogMatchOptions o;
        o.enableRematching = d.enableRematching();
        // Only type 1 carries an offset entered by hand. For the others manualOffsetSeconds keeps
        // its default.
        if (d.matchingType() == 1) o.manualOffsetSeconds = std::int32_t(d.gmtOffsetSecond());
        return o;
    };
    // A plain pointer for the callback: the dialog holds it, and capturing the shared pointer
    // there would make the dialog keep itself alive.
    TevGPSLogMatchingManualWindowController* d = dialog.get();
    // The trial runs use this computer's zone for the automatic type: no request per change.
    dialog->setFindTargetThumbnails([this, d, groups, thumbs, optionsOf] {
        return runMatching(groups, optionsOf(*d), thumbs, {}, true);
    });
    // Set only while the dialog runs, and cleared before it can be destroyed.
    manualDialog_ = dialog.get();
    const std::int64_t answer = dialog->runModal();
    manualDialog_ = nullptr;
    if (answer != 1) return;
    // The options are read again after the dialog closes, so the real run uses the final settings
    // and only the photos selected there.
    const TevGPSLogMatchOptions options = optionsOf(*dialog);
    const auto targets = dialog->selectedThumbnails();
    // This run goes on the calling thread with no zones, the same as the trials, so it follows the
    // same rules as the preview did.
    const auto matched = runMatching(groups, options, targets, {}, false);
    if (!matched.empty()) {
        const auto added = mapViewController_->addThumbnailsFromArray(matched);
        accumulationPinCount_ += std::int64_t(added.size());
        checkAccumulationPinCount();
    }
    thumbnailView_->setNeedsDisplay();
    if (!matched.empty()) {
        ZRAlertDialogController alert;
        alert.setFromWindow(pluginView_->window());
        alert.setAlertStyle(pf::AlertStyle::Informational);
        alert.doAlert("IDGM_KL3_COMPLETE_GPS_LOG_MATCHING");
    } else {
        notifyBanner(ZRAlertDialogController::localized("IDGM_KL3_ERR_LOGMATTING_BY_LOGTRACK"));
    }
}
