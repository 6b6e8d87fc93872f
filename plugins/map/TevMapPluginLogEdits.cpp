// The map function's GPS-log manager window and the pending log edits: show or hide, delete,
// split before a file, combine two groups. Edits wait in the edit record until the save
// prompt; meanwhile they shape every log set the function loads.
#include "plugins/map/TevMapPlugin.h"

#include "frameworks/map/TevGPSLog.h"
#include "frameworks/map/TevGPSLogFile.h"
#include "frameworks/map/TevGPSLogGroup.h"
#include "frameworks/map/TevGPSLogGroupedData.h"
#include "frameworks/map/TevMapEditInfo.h"
#include "frameworks/map/TevMapViewController.h"

#include "platform/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/Window.h"
#include "sdk/catalogue/ITevDB4GPSLogDBMgr.h"
#include "sdk/catalogue/TevDB4.h"
#include "sdk/catalogue/TevKV3Date.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/ui/ZRAlertDialogController.h"

#include <algorithm>
#include <set>

namespace {

pf::UserDefaults& defaults() { return pf::UserDefaults::standardUserDefaults(); }

// Returns a copy of the vector, so callers may walk it while groups are removed from the set. A
// null set or one without an array gives an empty vector.
std::vector<std::shared_ptr<TevGPSLogGroup>> allGroups(const std::shared_ptr<TevGPSLogGroupedData>& set)
{
    if (!set || !set->groupArray()) return {};
    return *set->groupArray();
}

// Blocks until the user answers. An empty informative text is not set on the alert at all, so the
// id alone decides what is shown.
bool askYesNo(pf::Window* window, const std::string& id, const std::string& informative = {})
{
    ZRAlertDialogController alert;
    alert.setFromWindow(window);
    if (!informative.empty()) alert.setInformativeText(informative);
    return alert.doAlertWithYESorNO(id);
}

} // namespace

// --- The manager window ---

void TevMapPlugin::initGPSLogManagerWindowController()
{
    manager_ = std::make_shared<TevGPSLogManagerWindowController>();
    // The corner is taken in the control area's own coordinates and then carried through the
    // window to the screen. While the view has no window it stays unconverted.
    pf::Point corner{0, controlAreaView_->bounds().height()};
    if (auto* w = controlAreaView_->window()) corner = w->convertBaseToScreen(controlAreaView_->convertPoint_toView(corner, nullptr));
    manager_->setDefaultWindowLocation(corner);
    manager_->setDelegate(this);
    // From the photos page the term can be specified and the log type starts as 2, which
    // reloadGPSLogData serves from the term set just like type 0.
    if (openedFromPhotosPage()) {
        manager_->setEnableSpecifiedTerm(true);
        logType_ = 2;
    }
    manager_->setMapViewController(mapViewController_);
    // The button follows the window's own notifications, so it stays right when the window is
    // shown or closed without going through showGPSLogManager.
    observeNotification(TevGPSLogManagerWindowController::kWillVisibleNotification, manager_.get(),
                        [this](const pf::Notification&) { gpsLogButton_->setState(1); });
    observeNotification(TevGPSLogManagerWindowController::kWillCloseNotification, manager_.get(),
                        [this](const pf::Notification&) { gpsLogButton_->setState(0); });
    // The window comes back if it was visible when the function was last left. Otherwise
    // windowDidLoad is called directly, so the manager goes through its loading step without
    // appearing.
    if (defaults().boolForKey(kLogManagerIsVisibleKey) && isVisibleGPSLogData()) manager_->showWindow(nullptr);
    else manager_->windowDidLoad();
}

void TevMapPlugin::exitGPSLogManagerWindowController()
{
    if (!manager_) return;
    // Visibility is saved before close(), because afterwards isVisible() would no longer tell what
    // the user had left open.
    if (isVisibleGPSLogData()) defaults().setBool_forKey(manager_->isVisible(), kLogManagerIsVisibleKey);
    manager_->close();
    manager_->setDelegate(nullptr);
    // The other methods test manager_ for null, so after this reset they carry on without a
    // manager window.
    manager_.reset();
}

// The GPS-log button and the manager's menu item show or hide the window.
void TevMapPlugin::showGPSLogManager(pf::Object*)
{
    if (!manager_) return;
    if (manager_->isVisible()) manager_->close();
    else manager_->showWindow(nullptr);
    // The state is read back from the window rather than assumed from the branch taken.
    gpsLogButton_->setState(manager_->isVisible() ? 1 : 0);
}

// Gives the date range that the default log term is built from. On false the outputs are left
// untouched, so callers must check the result before using them.
bool TevMapPlugin::navigatorRange(TevKV3DateComponents* from, TevKV3DateComponents* to) const
{
    if (mapNavigator_) {
        auto* view = mapNavigator_->navigatorView();
        // A navigator without an active range ends the search here; the photos' dates are not
        // tried in its place.
        if (!view || !view->activeRangeStart() || !view->activeRangeLast()) return false;
        *from = *view->activeRangeStart();
        *to = *view->activeRangeLast();
        return true;
    }
    // Without a navigator: the months of the shown photos.
    std::uint64_t first = 0, last = 0;
    for (const auto& t : shownThumbnails()) {
        const std::uint64_t d = t->shootingDateTime();
        // Zero means no shooting date. Skipping it matters because zero also marks first and last
        // as not yet set.
        if (!d) continue;
        if (!first || d < first) first = d;
        if (!last || d > last) last = d;
    }
    const auto a = TevKV3Date::dateComponentsWithUllValue(first), b = TevKV3Date::dateComponentsWithUllValue(last);
    if (!a || !b) return false;
    *from = *a;
    *to = *b;
    return true;
}

// Widens the navigator's range to whole months in the local time zone. Either output pointer may
// be null.
bool TevMapPlugin::gpsLogManagerWindowController_defaultLogTermStartDate_lastDate(TevGPSLogManagerWindowController*,
                                                                                std::optional<pf::Date>* start,
                                                                                std::optional<pf::Date>* last)
{
    TevKV3DateComponents from, to;
    if (!navigatorRange(&from, &to)) return false;
    from.day = 1;
    // Day 0 of the following month stands for the last day of the wanted one, which relies on the
    // conversion carrying out-of-range fields. A range from 14 March to 20 April becomes 1 March
    // to month 5, day 0, that is 30 April.
    to.month += 1;
    to.day = 0;
    // Both ends are set to midnight, so the last date marks the start of its day. The loading code
    // adds the rest through nextDateUll.
    from.hour = from.minute = from.second = to.hour = to.minute = to.second = 0;
    if (start) *start = TevKV3Date::dateWithDateComponents_timeZone(from, TevKV3TimeZone::localTimeZone());
    if (last) *last = TevKV3Date::dateWithDateComponents_timeZone(to, TevKV3TimeZone::localTimeZone());
    return true;
}

void TevMapPlugin::gpsLogManagerWindowControllerChangeType(TevGPSLogManagerWindowController* manager)
{
    if (!manager || manager->selectedLogType() == logType_) return;
    // Stored before the reload, because reloadGPSLogData picks the set to show from logType_. An
    // unchanged type has already returned above, which saves a needless redraw.
    logType_ = manager->selectedLogType();
    reloadGPSLogData();
}

// Regrouping rebuilds both sets for the new term, and the reload then shows whichever belongs to
// the current type, the imported one included.
void TevMapPlugin::gpsLogManagerWindowControllerChangeTerm(TevGPSLogManagerWindowController*)
{
    regroupingGPSLogData();
    reloadGPSLogData();
}

void TevMapPlugin::gpsLogManagerWindowController_logMatchingWithLogGroup_isAuto(TevGPSLogManagerWindowController*,
                                                                              const TevGPSLogGroupRef& group, bool isAuto)
{
    if (!group) return;
    // For one chosen log the automatic run is told to make it visible first, since runMatching
    // passes over hidden groups. The key names the message used when no photo matches.
    if (isAuto)
        logMatchingAutoWithGroupedData_logGroupArray_nomatchingMessageKey_changeVisibility(
            mapViewController_->gpsLogData(), {group}, "IDGM_KL3_ERR_LOGMATTING_BY_LOGTRACK", true);
    else
        logMatchingManualWithGroupedData_logGroupArray(mapViewController_->gpsLogData(), {group});
}

// --- Sets ---

std::shared_ptr<TevGPSLogGroupedData> TevMapPlugin::otherSetOf(const std::shared_ptr<TevGPSLogGroupedData>& set) const
{
    // A file can be in both sets as separate objects, and this finds the set where the second
    // object would be. The test for a null argument keeps it from matching a termSet_ that has not
    // been built yet.
    if (set && set == termSet_) return importedSet_;
    if (set && set == importedSet_) return termSet_;
    return nullptr;
}

// Loads both sets again and replays the pending edits on them, since a fresh load knows nothing of
// edits that are not saved. The term set becomes a new object while the imported set is reloaded
// in place, so groups held from before must be looked up again by log file ID.
void TevMapPlugin::regroupingGPSLogData()
{
    updateGPSLogDataWithThumbnailArray(shownThumbnails());
    importedSet_->loadWithFilePathArray(std::vector<std::string>(importedLogFiles_.begin(), importedLogFiles_.end()));
    applyEditInfo_toGPSLogGroupedData(*editInfo_, *importedSet_);
}

// The gap must be in place before regrouping, as the imported set is reloaded with it. The new
// term set reads the same setting for itself.
void TevMapPlugin::gpsLogAutoCatTimeIntervalChanged()
{
    const std::int64_t gap = defaults().integerForKey(kAutoCatTimeIntervalKey);
    if (termSet_) termSet_->setAutoCatTimeInterval(gap);
    importedSet_->setAutoCatTimeInterval(gap);
    regroupingGPSLogData();
    reloadGPSLogData();
}

// --- Visibility ---

void TevMapPlugin::gpsLogManagerWindowController_changeVisibility_withLogItem(TevGPSLogManagerWindowController* manager,
                                                                             bool visible, const pf::ObjectRef& item)
{
    auto set = mapViewController_->gpsLogData();
    if (!set) return;
    // The same log may also be in the set that is not on the map. Its flags are changed too, so
    // that switching the type shows the same visibility without a reload.
    auto other = otherSetOf(set);
    // The item is either a group, whose files all take the new visibility, or a single file.
    // Anything else is ignored.
    if (auto group = std::dynamic_pointer_cast<TevGPSLogGroup>(item)) {
        for (const auto& f : group->memberLogFilesArraySorted()) {
            f->setVisible(visible);
            f->setChanged(true);
            // The edit is recorded per file and not per group, because groups are formed anew at
            // each load while file IDs remain.
            editInfo_->addGPSLogShowHideInfoWithLogFileID_visibility(f->logFileID(), visible);
        }
        // The tracks are drawn again from the whole set after the flags have changed. Selecting
        // and fitting come later, since they need the track to be on the map.
        mapViewController_->addTrackWithLogGroupArray(allGroups(set));
        if (visible && set->count()) {
            selectAndFitGroup(group);
            trackSelectedWithGPSLogFileID(group->mainLogFileID());
        }
        if (other)
            if (auto twin = other->findLogGroupContainsLogFileID(group->mainLogFileID()))
                for (const auto& f : twin->memberLogFilesArraySorted()) {
                    f->setVisible(visible);
                    f->setChanged(true);
                }
        if (manager) manager->outlineView()->reloadItem_reloadChildren(group, true);
        return;
    }
    auto file = std::dynamic_pointer_cast<TevGPSLogFile>(item);
    if (!file) return;
    file->setVisible(visible);
    file->setChanged(true);
    // The parent is needed because the map and the outline work by group: its row is refreshed
    // with its children, and its main file ID names the track to select.
    auto parent = set->findLogGroupContainsLogFileID(file->logFileID());
    if (manager && parent) manager->outlineView()->reloadItem_reloadChildren(parent, true);
    mapViewController_->addTrackWithLogGroupArray(allGroups(set));
    if (set->count() && visible && parent) {
        selectAndFitGroup(parent);
        trackSelectedWithGPSLogFileID(parent->mainLogFileID());
    }
    if (other)
        if (auto twin = other->logFileWithLogFileID(file->logFileID())) {
            twin->setVisible(visible);
            twin->setChanged(true);
        }
    editInfo_->addGPSLogShowHideInfoWithLogFileID_visibility(file->logFileID(), visible);
}

void TevMapPlugin::changeVisibilityOfLogGroups_withGroupedData_toVisible(
    const std::vector<std::shared_ptr<TevGPSLogGroup>>& groups, const std::shared_ptr<TevGPSLogGroupedData>& set, bool visible)
{
    if (!set) return;
    // The selection's visibility is read before the loop, since the selected group may be among
    // those about to change.
    const auto selected = groupOfSelectedTrack();
    const bool selectedVisible = selected && selected->visible();
    std::vector<std::shared_ptr<TevGPSLogGroup>> changed;
    for (const auto& g : groups) {
        // Groups already in the wanted state are left out, so no edit is recorded for them and the
        // map is not redrawn when nothing changes.
        if (!g || g->visible() == visible) continue;
        for (const auto& f : g->memberLogFilesArraySorted()) {
            f->setVisible(visible);
            f->setChanged(true);
            editInfo_->addGPSLogShowHideInfoWithLogFileID_visibility(f->logFileID(), visible);
        }
        changed.push_back(g);
    }
    if (changed.empty()) return;
    mapViewController_->addTrackWithLogGroupArray(allGroups(set));
    if (manager_)
        for (const auto& g : changed) manager_->outlineView()->reloadItem_reloadChildren(g, true);
    // The selection moves only when logs were shown and no visible track was selected before. It
    // goes to the first visible group of the set, which need not be one of the changed groups.
    if (visible && !selectedVisible)
        if (auto first = set->findFirstVisibleGroup()) {
            selectAndFitGroup(first);
            if (manager_) manager_->selectGPSLogGroup(first);
        }
}

// --- Delete, split, combine ---

bool TevMapPlugin::confirmDeleteTrack()
{
    return askYesNo(pluginView_->window(), "IDGM_KL3_GPSLOG_DELETE", ZRAlertDialogController::localized("IDGM_KL3_MSG_DELETE_LOG"));
}

void TevMapPlugin::gpsLogManagerWindowController_deleteLogGroup(TevGPSLogManagerWindowController*, const TevGPSLogGroupRef& group)
{
    if (!group || !confirmDeleteTrack()) return;
    deleteTrackWithLogGroup(group);
}

// Marks each file as removed, records a delete edit for it and takes its group out of the loaded
// sets. Nothing is written to the database here; applyLogEditInfo does that on saving. Callers ask
// for confirmation first.
void TevMapPlugin::deleteTrackWithLogGroup(const std::shared_ptr<TevGPSLogGroup>& group)
{
    if (!group) return;
    // A copy of the member list, because the loops below take groups out of the sets while it is
    // being walked.
    const auto files = group->memberLogFilesArraySorted();
    for (const auto& f : files) {
        f->setChanged(true);
        f->setRemoved(true);
        editInfo_->addGPSLogDeleteInfoWithLogFileID_logFilePath(f->logFileID(), f->filePath());
    }
    for (const auto& f : files) {
        // The set on the map is usually one of the first two, and then the last lookup simply
        // finds nothing.
        for (const auto& set : {termSet_, importedSet_, mapViewController_->gpsLogData()})
            if (set)
                if (auto g = set->findLogGroupContainsLogFileID(f->logFileID())) set->removeLogGroup(g);
        // Without this the next regrouping would load the path into the imported set again.
        if (f->filePath()) importedLogFiles_.erase(*f->filePath());
    }
    mapViewController_->removeTrackWithLogFileID(group->mainLogFileID());
    if (manager_) manager_->reloadData();
}

void TevMapPlugin::gpsLogManagerWindowController_splitGPSLogGroup_withLogFile(TevGPSLogManagerWindowController* manager,
                                                                             const TevGPSLogGroupRef& group,
                                                                             const TevGPSLogFileRef& file)
{
    if (!group || !file || !askYesNo(pluginView_->window(), "IDGM_KL3_GPSLOG_SEPARATE")) return;
    const auto& files = group->memberLogFilesArraySorted();
    const auto pos = std::find(files.begin(), files.end(), file);
    // A split before the first file would leave an empty front part, so it is ignored, as is a
    // file that is not in the group.
    if (pos == files.end() || pos == files.begin()) return;
    // The edit names both sides of the cut. With members A, B and C and a split before C, B
    // becomes the end of its group and C the start of the next.
    editInfo_->addGPSLogSplitInfoWithGroupEndLogFileID_groupStartLogFileID((*(pos - 1))->logFileID(), file->logFileID());
    // The split itself is made by replaying the edits on newly loaded sets. From here on only the
    // file's ID is used, as the old group objects are no longer those on the map.
    regroupingGPSLogData();
    reloadGPSLogData();
    mapViewController_->selectTrackWithLogFileID(file->logFileID());
    mapViewController_->fitToGPSLogDataWithLogFileID(file->logFileID());
    if (auto set = mapViewController_->gpsLogData(); set && manager)
        if (auto g = set->findLogGroupContainsLogFileID(file->logFileID())) manager->selectGPSLogGroup(g);
}

void TevMapPlugin::gpsLogManagerWindowController_combineGPSLogGroup_toGPSLogGroup(TevGPSLogManagerWindowController* manager,
                                                                                 const TevGPSLogGroupRef& src,
                                                                                 const TevGPSLogGroupRef& dst)
{
    if (!src || !dst || src == dst || !askYesNo(pluginView_->window(), "IDGM_KL3_GPSLOG_COMBINE")) return;
    // Taken before the regrouping, which replaces the group that dst refers to.
    const std::uint64_t main = dst->mainLogFileID();
    // The target's other files are merged into its main file as well, so that one file remains.
    // With 10 and 11 in dst, 20 and 21 in src and 10 as main, the edits are 11 to 10, 20 to 10 and
    // 21 to 10.
    if (dst->memberLogFilesArraySorted().size() >= 2)
        for (const auto& f : dst->memberLogFilesArraySorted())
            if (f->logFileID() != main) editInfo_->addGPSLogCombineInfoWithSrcLogFileID_dstLogFileID(f->logFileID(), main);
    for (const auto& f : src->memberLogFilesArraySorted())
        editInfo_->addGPSLogCombineInfoWithSrcLogFileID_dstLogFileID(f->logFileID(), main);
    regroupingGPSLogData();
    reloadGPSLogData();
    mapViewController_->selectTrackWithLogFileID(main);
    mapViewController_->fitToGPSLogDataWithLogFileID(main);
    if (auto set = mapViewController_->gpsLogData(); set && manager)
        if (auto g = set->findLogGroupContainsLogFileID(main)) manager->selectGPSLogGroup(g);
}

// --- Pending edits on a loaded set ---

void TevMapPlugin::applyEditInfo_toGPSLogGroupedData(const TevMapEditInfo& edits, TevGPSLogGroupedData& set)
{
    // Edits are replayed in the order they are stored, and each one sees the result of those
    // before it. Group and file are therefore looked up afresh every time, and an edit whose file
    // is not in this set has no effect.
    for (const auto& edit : edits.logEditInfoArray()) {
        if (!edit) continue;
        const std::uint64_t id = edit->logFileID();
        auto group = set.findLogGroupContainsLogFileID(id);
        auto file = group ? group->logFileWithLogFileID(id) : nullptr;
        switch (edit->action()) {
        case TevMapEditInfoLog::kActionShowHide:
            if (file) file->setVisible(edit->visible());
            break;
        case TevMapEditInfoLog::kActionDelete:
            if (!file) break;
            group->removeLogFileInArray({file});
            // A group that has lost its last file is taken out, so that no empty group remains in
            // the set.
            if (group->memberLogFilesArraySorted().empty()) set.removeLogGroup(group);
            break;
        case TevMapEditInfoLog::kActionGroupStart:
        case TevMapEditInfoLog::kActionGroupEnd: {
            if (!file) break;
            const auto members = group->memberLogFilesArraySorted();
            auto pos = std::find(members.begin(), members.end(), file);
            const bool start = edit->action() == TevMapEditInfoLog::kActionGroupStart;
            // A start at the first file or an end at the last needs no cut. This also makes the
            // second edit of a pair harmless once the first has made the split.
            if (start ? pos == members.begin() : pos + 1 == members.end()) break;
            // An end edit names the last file that stays, so the cut falls one place further on.
            // For A, B and C, a start at C and an end at B both move only C.
            if (!start) ++pos;
            const std::vector<TevGPSLogFileRef> moved(pos, members.end());
            // The points are collected while the group still holds them; they go to the new group
            // and are then removed from the old one.
            const auto points = group->logArrayWithLogFileArray(moved);
            auto split = TevGPSLogGroup::groupWithLogFileArray_logArray(moved, points);
            // Checked before anything is removed, so a failed split leaves the group whole.
            if (!split) break;
            group->removeLogFileInArray(moved);
            group->removeLogInArray(points);
            if (start) group->updateTerm();
            set.addLogGroup(split);
            break;
        }
        case TevMapEditInfoLog::kActionCombine: {
            auto target = set.findLogGroupContainsLogFileID(edit->dstLogFileID());
            auto targetFile = target ? target->logFileWithLogFileID(edit->dstLogFileID()) : nullptr;
            // Both files must be in this set and must differ; a file cannot be merged into itself.
            if (!file || !target || !targetFile || file == targetFile) break;
            auto points = group->logArrayWithLogFileArray({file});
            group->removeLogFileInArray({file});
            // Within one group the points are already in the right place and only the file entry
            // goes. Between groups they are moved, and a source left empty is removed.
            if (target != group) {
                group->removeLogInArray(points);
                if (group->memberLogFilesArraySorted().empty()) set.removeLogGroup(group);
                target->addLogFromArray(points);
            }
            // The moved points take the target file's ID, so that they are found as its points
            // from now on.
            for (auto& p : points) p->setLogFileID(targetFile->logFileID());
            // Sorting must come before the lines below, which take the first and last point as
            // start and goal.
            target->sortLog();
            target->updateTerm();
            if (!target->logArray().empty()) {
                targetFile->setStartLog(target->logArray().front());
                targetFile->setGoalLog(target->logArray().back());
                targetFile->setFirstDateULL(target->logArray().front()->dateULL());
                targetFile->setLastDateULL(target->logArray().back()->dateULL());
            }
            // The offset and the addresses described the file's former start and goal, so they are
            // cleared along with the group's display strings.
            targetFile->setGmtOffsetSecond(0);
            targetFile->setGmtOffsetSecondIsValid(false);
            targetFile->setStartAddressSummary(std::nullopt);
            targetFile->setStartAddressDetail(std::nullopt);
            targetFile->setGoalAddressSummary(std::nullopt);
            targetFile->setGoalAddressDetail(std::nullopt);
            targetFile->setDisallowSaveLocationInfo(true);
            target->setDisplayString(std::nullopt);
            target->setStartLocationDisplayString(std::nullopt);
            break;
        }
        default: break;
        }
    }
}

// --- Pending edits into the database (YES to the save prompt) ---

void TevMapPlugin::applyLogEditInfo()
{
    // Without a database manager nothing is written and the method returns quietly.
    TevDB4Ref<ITevDB4GPSLogDBMgr> mgr;
    if (TevDB4_CreateInstance(IID_ITevDB4GPSLogDBMgr, mgr.put()) != kTevDB4_OK) return;
    // Reads the record's flags, changes the one bit and writes them back, so the other flags
    // survive. A failure at any step leaves the record as it was.
    auto setFlag = [&](std::uint64_t id, std::uint32_t bit, bool on) {
        TevDB4Ref<ITevDB4GPSLogFileRecord> rec;
        std::uint32_t flags = 0;
        if (mgr->GetLogFileRecordByID(id, rec.put()) != kTevDB4_OK || !rec || rec->GetFlags(&flags) != kTevDB4_OK) return;
        flags = on ? (flags | bit) : (flags & ~bit);
        if (rec->SetFlags(flags) == kTevDB4_OK) mgr->UpdateLogFileRecord(id, rec.get());
    };
    // The edits are written in the order they were stored, and one that fails does not stop the
    // next. Those without a log file ID have no record to change and are skipped.
    for (const auto& edit : editInfo_->logEditInfoArray()) {
        if (!edit || !edit->logFileID()) continue;
        const std::uint64_t id = edit->logFileID();
        switch (edit->action()) {
        case TevMapEditInfoLog::kActionShowHide: setFlag(id, TevGPSLogFile::kFlagVisible, edit->visible()); break;
        case TevMapEditInfoLog::kActionGroupStart: setFlag(id, TevGPSLogFile::kFlagGroupStart, true); break;
        case TevMapEditInfoLog::kActionGroupEnd: setFlag(id, TevGPSLogFile::kFlagGroupEnd, true); break;
        case TevMapEditInfoLog::kActionDelete: {
            // The points go; the file's record stays, so the file is not offered again.
            TevGPSLogFile file;
            // A temporary object is enough here: only the ID is set, and it tells which log's
            // points to delete.
            file.setLogFileID(id);
            file.deleteLogDataWithLogDBMgr(mgr.get());
            break;
        }
        case TevMapEditInfoLog::kActionCombine: {
            const std::uint64_t dst = edit->dstLogFileID();
            // If the points could not be moved, the target's record is left alone.
            if (mgr->MoveLogRecordsOfLogFile(id, dst) != kTevDB4_OK) break;
            TevDB4Ref<ITevDB4GPSLogFileRecord> rec;
            if (mgr->GetLogFileRecordByID(dst, rec.put()) != kTevDB4_OK || !rec) break;
            // The stored location text belonged to the file before the merge. This matches the
            // clearing of the addresses in applyEditInfo_toGPSLogGroupedData.
            rec->SetLocationInfo("");
            mgr->UpdateLogFileRecord(dst, rec.get());
            break;
        }
        default: break;
        }
    }
    // One commit closes the whole run of edits, after the last has been tried.
    mgr->Commit(kTevDB4CommitAll);
}
