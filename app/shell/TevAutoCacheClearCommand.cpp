/*
 * Trims a cache folder in two passes. main first adds up file sizes on the calling thread and
 * returns without a dialog while they are within the limit. Otherwise it starts a detached worker
 * that scans the folder into a table, reads it back by access time and deletes from the front.
 * Meanwhile main runs the dialog's modal session, polling the worker's atomic counts. Both ways
 * out of that loop wait for the completed flag before the session ends, so the worker is done with
 * the folder when main returns.
 */
#include "app/shell/TevAutoCacheClearCommand.h"

#include "app/shell/TevCacheClearProgress.h"
#include "app/shell/TevCacheFolder.h"
#include "platform/Folders.h"
#include "platform/ModalSession.h"
#include "platform/RunLoop.h"
#include "platform/UserDefaults.h"
#include "sdk/catalogue/TevCacheClearStore.h"
#include "sdk/core/TevDebugParam.h"
#include "sdk/ui/ZRProgress2DlgController.h"

#include <cmath>
#include <thread>

namespace {

std::string defaultEditCacheFolder() { return TevCacheFolder::editCacheFolderOfCatalogue(); }
} // namespace

TevAutoCacheClearCommand::TevAutoCacheClearCommand()
    : TevAutoCacheClearCommand(defaultEditCacheFolder(), std::make_shared<TevDebugParam>())
{
}

TevAutoCacheClearCommand::TevAutoCacheClearCommand(std::string editCacheFolder,
                                                   std::shared_ptr<const TevDebugParam> debugParam)
    : folder_(std::move(editCacheFolder)), debug_(std::move(debugParam))
{
}

TevAutoCacheClearCommand::~TevAutoCacheClearCommand() = default;

std::int64_t TevAutoCacheClearCommand::sizeLimit() const
{
    // A key that is present but yields no value falls through to the default.
    if (debug_ && debug_->hasParameter(TevDebugDBAutoCacheClearSize))
        if (auto v = debug_->integerForKey(TevDebugDBAutoCacheClearSize))
            return *v;
    return kDefaultSizeLimit;
}

double TevAutoCacheClearCommand::targetFraction() const
{
    if (debug_ && debug_->hasParameter(TevDebugDBAutoCacheClearTarget))
        if (auto v = debug_->doubleForKey(TevDebugDBAutoCacheClearTarget))
            return *v;
    return kDefaultTargetFraction;
}

std::int64_t TevAutoCacheClearCommand::threshold() const
{
    // With the defaults, 5368709120 x 0.7 gives 3758096384 bytes, which is 3.5 GiB.
    return std::int64_t(std::trunc(double(sizeLimit()) * targetFraction()));
}

bool TevAutoCacheClearCommand::checkCacheTotalSize(std::int64_t limit) const
{
    std::int64_t total = 0;
    bool within = true;
    // Returning false stops the walk, so a cache over the limit is not scanned to its end. A total
    // equal to the limit still counts as within, and so does a folder that can't be walked,
    // because the visitor never runs.
    TevCacheFolder::enumerateFiles(folder_, [&](const TevCacheFileEntry& e) {
        total += e.size;
        if (total > limit) {
            within = false;
            return false;
        }
        return true;
    });
    return within;
}

void TevAutoCacheClearCommand::main()
{
    if (checkCacheTotalSize(sizeLimit()))
        return;
    auto userInfo = TevCacheClearShowProgressDialog(true);
    auto dialog = userInfo->progressDialog;
    dialog->setMessage3(TevCacheClearPercentText(0));
    dialog->setMessage1(TevCacheClearLocalized("IDGM_KL3_DELETING_OLD_CACHE_FILE"));

    // The flags and counts are reset before the thread starts; a completed flag left from an
    // earlier run would end the loop below at once.
    setCompleted(false);
    setCancelled(false);
    processed_ = 0;
    total_ = 0;
    // The worker holds its own reference, so the detached thread can't outlive the command. This
    // requires the command to be owned by a shared_ptr.
    auto self = std::static_pointer_cast<TevAutoCacheClearCommand>(shared_from_this());
    std::thread([self, userInfo] { self->clearCacheProc(userInfo); }).detach();

    const pf::ModalSessionRef& session = userInfo->modalSession;
    for (;;) {
        // Waits briefly for an event instead of spinning while the worker runs.
        if (pf::runModalSessionWaiting(session, 0.01) != pf::kModalResponseContinue)
            break;
        TevCacheClearShowProgress(*dialog, *userInfo, totalItemCount(), processedItemCount(), false);
        if (completed()) {
            dialog->setDoubleValue(100);
            dialog->setMessage3(TevCacheClearPercentText(100));
            pf::runModalSession(session);
            pf::endModalSession(session);
            dialog->CloseProgress();
            return;
        }
    }
    // Reached when the modal session stops answering "continue". The worker checks the flag
    // between files, so it may still finish one deletion before it reports completion.
    setCancelled(true);
    waitForCompleteThread();
    pf::endModalSession(session);
    dialog->CloseProgress();
}

void TevAutoCacheClearCommand::waitForCompleteThread()
{
    // Runs the loop in the modal panel mode for up to 0.05 seconds at a time, so events are still
    // handled during the wait.
    while (!completed())
        pf::RunLoop::currentRunLoop().runMode_beforeDate(pf::kModalPanelRunLoopMode,
                                                         pf::Date::fromUnix(pf::Date::now().unixSeconds() + 0.05));
}

void TevAutoCacheClearCommand::clearCacheProc(const std::shared_ptr<TevGeneralProgressUserInfo>&)
{
    TevCacheClearStore table;
    std::int64_t total = 0;
    TevCacheFolder::enumerateFiles(folder_, [&](const TevCacheFileEntry& e) {
        if (cancelled())
            return false;
        total += e.size;
        table.insertItem(TevCacheClearItem{e.path, e.size, e.accessTime, e.modificationTime});
        return true;
    });
    table.save();
    const std::vector<TevCacheClearItem> items = cancelled() ? std::vector<TevCacheClearItem>()
                                                             : table.fetchItemsSortedByAccessTime();
    // The total stays 0 until the scan is over, and no item counts as processed before that.
    total_ = long(items.size());
    const std::int64_t limit = threshold();
    const std::vector<std::string> roots{folder_};
    for (const auto& item : items) {
        // Deleting goes on while the total equals the threshold. With limit 100, fraction 0.7 and
        // files of 40, 40 and 30 (oldest first), the total goes 110, 70, 30: two files are deleted
        // and the third stays.
        if (total < limit || cancelled())
            break;
        if (TevCacheFolder::removeCacheFile(item.filePath, roots))
            total -= item.fileSize;
        // Counts files that could not be deleted too, so the progress moves on; only real
        // deletions reduce the total.
        ++processed_;
    }
    // Stored before the completed flag, so whoever sees completion also reads the final size.
    remaining_ = total;
    setCompleted(true);
}
