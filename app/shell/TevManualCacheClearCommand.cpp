/*
 * Runs a confirmed cache clearing from the choice window to the completion message. main copies
 * the window's options and estimate into the command, then starts a detached worker and keeps a
 * modal progress dialog alive until the worker sets the completed flag. The worker first collects
 * what is still unknown (face data IDs, dead links), fixes the total, and only then deletes files,
 * folders and database records and compacts the database. Path and ID lists pass between the two
 * threads under one mutex, the counts as atomics. Notifications go out from main after the worker
 * is done.
 */
#include "app/shell/TevManualCacheClearCommand.h"

#include "app/shell/TevCacheClearProgress.h"
#include "app/shell/TevCacheFolder.h"
#include "platform/ModalSession.h"
#include "platform/NotificationCenter.h"
#include "sdk/catalogue/ITevDB4DBUtility.h"
#include "sdk/catalogue/ITevDB4FaceDBMgr.h"
#include "sdk/catalogue/ITevDB4FileDBMgr.h"
#include "sdk/catalogue/ZRDBColorMark.h"
#include "sdk/catalogue/ZRDBVirtualFolder.h"
#include "sdk/ui/ZRAlertDialogController.h"
#include "sdk/ui/ZRProgress2DlgController.h"

#include <set>
#include <thread>

namespace {

pf::Array pathArray(const std::vector<std::string>& paths)
{
    pf::Array a;
    for (const auto& p : paths)
        a.push_back(pf::Value(p));
    return a;
}

// Dead paths of a list that are really gone (not on an unplugged volume).
std::vector<std::string> reallyMissing(const std::vector<std::string>& dead)
{
    // A dead link alone is not enough to drop an entry: each path is checked again, so that one
    // whose volume is merely absent stays in its folder or colour mark.
    std::vector<std::string> out;
    for (const auto& p : dead)
        if (TevCacheFolder::isMissingFile(p))
            out.push_back(p);
    return out;
}

// Appends the paths not yet in out (a path dead in several folders is listed once).
void appendOnce(std::vector<std::string>& out, std::set<std::string>& seen, std::vector<std::string> paths)
{
    // The set stores its own copy of the path, so the string can be moved into the list after the
    // insert. With /a and /b already seen, adding /b and /c appends just /c.
    for (auto& p : paths)
        if (seen.insert(p).second)
            out.push_back(std::move(p));
}
} // namespace

TevManualCacheClearCommand::TevManualCacheClearCommand() : TevManualCacheClearCommand(TevCacheClearFolders::current())
{
}

TevManualCacheClearCommand::TevManualCacheClearCommand(TevCacheClearFolders folders) : folders_(std::move(folders)) {}

TevManualCacheClearCommand::~TevManualCacheClearCommand() = default;

bool TevManualCacheClearCommand::main()
{
    window_ = std::make_shared<TevManualCacheClearWindowController>(folders_);
    // Code 1 is what the window's ok handler passes to the modal loop; any other result counts as
    // a cancel, and nothing has been deleted by then.
    if (window_->runModal() != 1) {
        window_->close();
        return false;
    }
    // The choices and the estimate are copied before the worker starts. The four flags are plain
    // bools without a lock, so they must not change while it runs.
    deleteEditCache = window_->editCacheCheck()->state() == pf::OnState;
    deleteFeaturePoint = window_->featurePointCheck()->state() == pf::OnState;
    deleteThumbnail = window_->thumbnailCheck()->state() == pf::OnState;
    deleteMissLink = window_->missLinkCheck()->state() == pf::OnState;
    setClearFiles(window_->clearFiles());
    setClearFileIDs(window_->fileIDs());
    // The window is hidden, not closed, so the progress dialog can take over; it is closed at the
    // end of main.
    window_->hide();

    auto userInfo = TevCacheClearShowProgressDialog(false);
    auto dialog = userInfo->progressDialog;
    dialog->setMessage3(TevCacheClearPercentText(0));
    dialog->setMessage1(TevCacheClearLocalized("IDGZ_KL3_DELETING"));

    // All three are reset before the thread exists. A completed flag left over from an earlier run
    // would end the loop below at once, while the new worker was still deleting.
    setCompleted(false);
    processed_ = 0;
    total_ = 0;
    // The worker holds a shared reference to the command and to the progress info, because a
    // detached thread cannot be joined and must keep alive what it uses. shared_from_this needs
    // the command to be owned by a shared_ptr already.
    auto self = std::static_pointer_cast<TevManualCacheClearCommand>(shared_from_this());
    std::thread([self, userInfo] { self->deleteThreadProc(userInfo); }).detach();

    const pf::ModalSessionRef& session = userInfo->modalSession;
    // The total stays 0 until the worker has finished collecting, so the first rounds report 0 of
    // 0. The flag is tested after the wait, which means the dialog is updated at least once even
    // for a very short run.
    for (;;) {
        TevCacheClearShowProgress(*dialog, *userInfo, totalItemCount(), processedItemCount(), true);
        // Waits briefly for an event instead of spinning while the worker runs.
        pf::runModalSessionWaiting(session, 0.01);
        if (completed())
            break;
    }

    auto& center = pf::NotificationCenter::defaultCenter();
    // Posts one notification for each list, from the thread that called main. The cache file list
    // is posted even when empty; the folder and colour mark lists only when they have been set.
    auto post = [&](const std::vector<std::string>& files) {
        center.postNotificationName_object_userInfo("zrFilesHadBeenRemovedFromHDNotification", this,
                                                    {{"files", pf::Value(pathArray(files))}});
    };
    post(clearFiles());
    if (auto v = clearVirtualFolderFiles())
        post(*v);
    if (auto c = clearColorMarkFiles())
        post(*c);
    pf::endModalSession(session);
    dialog->CloseProgress();
    showCompleted();
    window_->close();
    return true;
}

void TevManualCacheClearCommand::showCompleted()
{
    ZRAlertDialogController alert;
    alert.doAlert(TevCacheClearLocalized("IDGM_KV2_CACHE_CLEAR_IS_COMPLATE"));
}

void TevManualCacheClearCommand::deleteThreadProc(const std::shared_ptr<TevGeneralProgressUserInfo>& userInfo)
{
    // Collecting comes before the total is computed, because the IDs and dead links found here are
    // part of it.
    if (deleteFeaturePoint)
        searchFeaturePointDataWithUserInfo(userInfo);
    if (deleteMissLink) {
        // The lists are built in locals and the mutex is taken just to store them, so the slow
        // checks of the disk do not block a getter on the other thread.
        std::vector<std::string> folderFiles, markFiles;
        std::set<std::string> inFolders, inMarks;
        for (const auto& folder : ZRDBVirtualFolder::allVirtualFolders())
            appendOnce(folderFiles, inFolders, reallyMissing(folder->deadLinkFiles()));
        for (const auto& mark : ZRDBColorMark::colorMarks())
            appendOnce(markFiles, inMarks, reallyMissing(mark->deadLinkFiles()));
        std::lock_guard lock(mutex_);
        virtualFolderFiles_ = std::move(folderFiles);
        colorMarkFiles_ = std::move(markFiles);
    }
    const std::vector<std::string> files = clearFiles();
    const std::vector<std::uint64_t> ids = clearFileIDs();
    {
        std::lock_guard lock(mutex_);
        // The members are read directly because the getters lock the same non-recursive mutex and
        // would deadlock here. The final 1 stands for the compaction step: 3 groups, 2 records, 10
        // files, 1 folder link, no mark links and 4 faces give 21.
        total_ = long((groupIDs_ ? groupIDs_->size() : 0) + ids.size() + files.size()
                      + (virtualFolderFiles_ ? virtualFolderFiles_->size() : 0)
                      + (colorMarkFiles_ ? colorMarkFiles_->size() : 0) + (faceIDs_ ? faceIDs_->size() : 0) + 1);
    }
    // Both cache folders are passed as the permitted roots whichever options were chosen, since
    // dead links can lead to files in either one.
    const std::vector<std::string> cacheRoots = roots();
    for (const auto& path : files) {
        // Each path counts as processed whether or not its file could be removed, so the progress
        // goes on past a failure.
        TevCacheFolder::removeCacheFile(path, cacheRoots);
        ++processed_;
    }
    // The folder removals below are not counted in the total; the progress stands still while they
    // run.
    if (deleteEditCache)
        TevCacheFolder::removeCacheFolder(folders_.editCache);
    if (deleteThumbnail)
        TevCacheFolder::removeCacheFolder(folders_.largeThumbnail);
    if (deleteFeaturePoint)
        deleteFeaturePointWithUserInfo(userInfo);
    if (deleteMissLink) {
        TevDB4Ref<ITevDB4FileDBMgr> mgr;
        if (TevDB4_CreateInstance(IID_ITevDB4FileDBMgr, mgr.put()) == kTevDB4_OK) {
            for (auto id : ids) {
                mgr->DeleteFileRecord(id);
                ++processed_;
            }
            // A single commit follows the whole loop instead of one for each record.
            mgr->Commit(3);
        }
        const auto folderFiles = clearVirtualFolderFiles().value_or(std::vector<std::string>());
        // Every folder is given the merged list, and paths it does not hold are simply part of
        // that list. The count rises by the length of the list, not once per folder: 5 paths and 3
        // folders add 5, as in the total.
        for (const auto& folder : ZRDBVirtualFolder::allVirtualFolders())
            folder->removePathsInArray(folderFiles);
        processed_ += long(folderFiles.size());
        const auto markFiles = clearColorMarkFiles().value_or(std::vector<std::string>());
        for (const auto& mark : ZRDBColorMark::colorMarks())
            mark->removePaths(markFiles);
        processed_ += long(markFiles.size());
    }
    {
        // Compaction runs whatever was chosen, and after all deletions, so that it works on the
        // database as they left it. Its one step is counted even when the utility cannot be
        // created.
        TevDB4Ref<ITevDB4DBUtility> utility;
        if (TevDB4_CreateInstance(IID_ITevDB4DBUtility, utility.put()) == kTevDB4_OK)
            utility->CompactDatabase(1);
        ++processed_;
    }
    // This must stay the last step: once the flag is set, main leaves its loop, reads the lists
    // and takes down the dialog.
    setCompleted(true);
}

void TevManualCacheClearCommand::searchFeaturePointDataWithUserInfo(const std::shared_ptr<TevGeneralProgressUserInfo>&)
{
    TevDB4Ref<ITevDB4FaceDBMgr> faces;
    if (TevDB4_CreateInstance(IID_ITevDB4FaceDBMgr, faces.put()) != kTevDB4_OK)
        return;
    TevDB4RecordArray<ITevDB4FaceFeatureGroupRecord> groups;
    if (faces->GetFaceFeatureGroupList(1, &groups) == kTevDB4_OK) {
        std::vector<std::uint64_t> ids;
        for (std::uint32_t i = 0; i < groups.count; ++i) {
            std::uint64_t id = 0;
            // A null record, or one that does not give its ID, is left out and so never reaches
            // the total or the deletion.
            if (groups.records[i] && groups.records[i]->GetGroupID(&id) == kTevDB4_OK)
                ids.push_back(id);
        }
        // The records are released before the lock is taken; by now only the plain IDs are needed.
        // If the list call fails, the member stays unset and adds 0 to the total.
        TevDB4ClearRecordArray(&groups);
        std::lock_guard lock(mutex_);
        groupIDs_ = std::move(ids);
    }
    TevDB4RecordArray<ITevDB4FaceDBRecord> list;
    if (faces->GetFaceList(1, &list) == kTevDB4_OK) {
        std::vector<std::uint64_t> ids;
        for (std::uint32_t i = 0; i < list.count; ++i) {
            std::uint64_t id = 0;
            if (list.records[i] && list.records[i]->GetFaceID(&id) == kTevDB4_OK)
                ids.push_back(id);
        }
        TevDB4ClearRecordArray(&list);
        std::lock_guard lock(mutex_);
        faceIDs_ = std::move(ids);
    }
}

void TevManualCacheClearCommand::deleteFeaturePointWithUserInfo(const std::shared_ptr<TevGeneralProgressUserInfo>&)
{
    TevDB4Ref<ITevDB4FaceDBMgr> faces;
    if (TevDB4_CreateInstance(IID_ITevDB4FaceDBMgr, faces.put()) != kTevDB4_OK)
        return;
    // Works from the IDs stored by searchFeaturePointDataWithUserInfo, which has to run first; an
    // unset list is treated as empty. Iterating over the getter's copy keeps the mutex free during
    // the database calls.
    for (auto id : groupIDs().value_or(std::vector<std::uint64_t>())) {
        faces->DeleteFaceFeatureGroupData(id, 1);
        ++processed_;
    }
    for (auto id : faceIDs().value_or(std::vector<std::uint64_t>())) {
        faces->DeleteFaceFeatureData(id, 1);
        ++processed_;
    }
    faces->Commit();
}

std::vector<std::string> TevManualCacheClearCommand::clearFiles() const
{
    std::lock_guard lock(mutex_);
    return clearFiles_;
}
void TevManualCacheClearCommand::setClearFiles(std::vector<std::string> v)
{
    std::lock_guard lock(mutex_);
    clearFiles_ = std::move(v);
}
std::vector<std::uint64_t> TevManualCacheClearCommand::clearFileIDs() const
{
    std::lock_guard lock(mutex_);
    return clearFileIDs_;
}
void TevManualCacheClearCommand::setClearFileIDs(std::vector<std::uint64_t> v)
{
    std::lock_guard lock(mutex_);
    clearFileIDs_ = std::move(v);
}
// Returns a copy taken under the lock. An unset value means that nothing was collected, while an
// empty list means that a search ran and found nothing.
std::optional<std::vector<std::string>> TevManualCacheClearCommand::clearVirtualFolderFiles() const
{
    std::lock_guard lock(mutex_);
    return virtualFolderFiles_;
}
std::optional<std::vector<std::string>> TevManualCacheClearCommand::clearColorMarkFiles() const
{
    std::lock_guard lock(mutex_);
    return colorMarkFiles_;
}
std::optional<std::vector<std::uint64_t>> TevManualCacheClearCommand::faceIDs() const
{
    std::lock_guard lock(mutex_);
    return faceIDs_;
}
std::optional<std::vector<std::uint64_t>> TevManualCacheClearCommand::groupIDs() const
{
    std::lock_guard lock(mutex_);
    return groupIDs_;
}
