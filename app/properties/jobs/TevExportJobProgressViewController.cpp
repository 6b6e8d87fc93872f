/*
 * Drives one row of the export job list: thumbnail, job number, status line, progress bar, elapsed
 * time and buttons. The view is built on the first view() call, which also registers for job
 * notifications. When an item of this job is about to be processed, the row shows that item and
 * starts a timer that refreshes progress ten times a second while the job's status is Waiting; the
 * finish notification or a cancel then draws the end state. A single action button serves as
 * cancel, retry or open folder, with action_ naming its present role.
 */
#include "app/properties/jobs/TevExportJobProgressViewController.h"

#include "app/browse/ZRBrowsWindowController.h"
#include "app/properties/jobs/TevExportJobProgressViewLayoutManager.h"
#include "platform/MainQueue.h"
#include "platform/RunLoop.h"
#include "platform/Timer.h"
#include "platform/Workspace.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Menu.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "sdk/batch/KVBatchProcessFileSaver.h"
#include "sdk/batch/TevExportJobDetailWindowController.h"
#include "sdk/core/ZRFormatString.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/operations/TevOperationQueue.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/ui/TevKV3View.h"
#include "sdk/ui/TevSkinColorComposer.h"
#include "sdk/ui/TevSkinImageComposer.h"
#include "sdk/ui/TevSkinProgressIndicator.h"
#include "sdk/ui/ZRSkin.h"
#include "sdk/ui/ZRSkinStaticTextField.h"

#include <cmath>
#include <filesystem>

namespace {

std::string text(const char* id)
{
    auto* loc = ZRLocalize::getLocalizeObject();
    return loc ? loc->getLocalizedString(id) : std::string(id);
}

TevExportJobManager* jobManager()
{
    auto queue = TevOperationQueue::sharedQueue();
    return queue ? queue->exportJobManager() : nullptr;
}

// A value that is not a dictionary, or a missing key, gives an empty string, so callers need just
// one test.
std::string stringOf(const pf::Value& item, const char* key)
{
    if (item.type() != pf::Value::Type::Dictionary)
        return {};
    const auto& d = item.dictionaryValue();
    auto it = d.find(key);
    return it == d.end() ? std::string() : it->second.stringValue();
}

std::shared_ptr<pf::TextField> label(const pf::Rect& frame, unsigned mask)
{
    auto f = std::make_shared<ZRSkinStaticTextField>();
    f->setFrame(frame);
    f->setFont(ZRSkin::controlFont());
    f->setAutoresizingMask(mask);
    return f;
}

// The error_code form does not throw on a file system error; a path that cannot be examined counts
// as no folder.
bool isFolder(const std::string& path)
{
    std::error_code ec;
    return !path.empty() && std::filesystem::is_directory(path, ec);
}

} // namespace

TevExportJobProgressViewController::TevExportJobProgressViewController()
    : pastTimePrefix_(text("IDGZ_KL3_ELAPSED"))
    , progressPrefix_(text("IDGM_KV2_PROCESSING"))
{
}

// The menu and the run loop can outlive the row, so the delegate pointer is cleared and the timer
// is stopped along with the notifications.
TevExportJobProgressViewController::~TevExportJobProgressViewController()
{
    pf::NotificationCenter::defaultCenter().removeObserver(this);
    if (contextMenu_)
        contextMenu_->setDelegate(nullptr);
    stopTimer();
}

// Fractions are cut off and negative times count as zero: 3725.9 seconds becomes 3725, shown as
// 01:02:05. Hours are not wrapped into days, so 360000 seconds reads 100:00:00.
std::string TevExportJobProgressViewController::elapsedText(const std::string& prefix, double seconds)
{
    const auto t = std::int64_t(std::trunc(std::max(0.0, seconds)));
    return ZRFormatString("%@: %02lld:%02lld:%02lld", {prefix, t / 3600, (t % 3600) / 60, t % 60});
}

// Judged by the first item alone: a destination of /Out/a.jpg gives /Out. The initial items stand
// in when the current list is empty. The result is empty when neither list has an item or the
// first one has no destination.
std::string TevExportJobProgressViewController::destinationFolderOfJob(const TevExportJobInfo& job)
{
    pf::Array items = job.itemDictionaries();
    if (items.empty())
        items = job.initialItemDictionaries();
    if (items.empty())
        return {};
    const std::string dest = stringOf(items.front(), kTevExportDestFilePath);
    return dest.empty() ? std::string() : std::filesystem::path(dest).parent_path().string();
}

// observing_ prevents double registration. The null object means that notifications about other
// jobs arrive too, which is why the handlers check isOwnJob() first.
void TevExportJobProgressViewController::registerObservers()
{
    if (observing_)
        return;
    observing_ = true;
    auto onMain = [this](void (TevExportJobProgressViewController::*handler)(const pf::Notification&)) { return pf::onMainThread(this, handler); };
    auto& center = pf::NotificationCenter::defaultCenter();
    center.addObserver_selector_name_object(this, onMain(&TevExportJobProgressViewController::willProcessItemNotification),
                                            kTevExportWillProcessItem, nullptr);
    center.addObserver_selector_name_object(this, onMain(&TevExportJobProgressViewController::jobFinishedNotification),
                                            kTevExportJobFinishedNotification, nullptr);
}

std::shared_ptr<pf::View> TevExportJobProgressViewController::view()
{
    ExportJobProgressView();
    return view_;
}

// Builds the whole row once and then fills it from the job. Positions are laid out for a width of
// 600: the progress part takes 410 and the buttons 190. The time, status and bar fields all end at
// x 402, which leaves a margin of 8 before the buttons.
void TevExportJobProgressViewController::ExportJobProgressView()
{
    if (view_)
        return;
    registerObservers();
    const double width = 600, height = kRowHeight, buttonsWidth = 190;
    view_ = std::make_shared<TevKV3View>(pf::Rect(0, 0, width, height));
    view_->setAutoresizingMask(pf::ViewWidthSizable);

    progressContainer_ = std::make_shared<pf::View>(pf::Rect(0, 0, width - buttonsWidth, height));
    progressContainer_->setAutoresizingMask(pf::ViewWidthSizable);
    view_->addSubview(progressContainer_);
    thumbImageView_ = std::make_shared<pf::ImageView>(pf::Rect(8, 8, 56, 56));
    thumbImageView_->setImageScaling(pf::ImageScaling::ProportionallyUpOrDown);
    progressContainer_->addSubview(thumbImageView_);
    jobIDField_ = label(pf::Rect(74, 48, 160, 17), pf::ViewMaxXMargin);
    progressContainer_->addSubview(jobIDField_);
    pastTimeField_ = label(pf::Rect(240, 48, width - buttonsWidth - 248, 17), pf::ViewWidthSizable);
    pastTimeField_->setAlignment(pf::TextAlignment::Right);
    progressContainer_->addSubview(pastTimeField_);
    cautionIconView_ = std::make_shared<TevKV3View>(pf::Rect(74, 29, 14, 14));
    progressContainer_->addSubview(cautionIconView_);
    statusField_ = label(pf::Rect(92, 28, width - buttonsWidth - 100, 17), pf::ViewWidthSizable);
    progressContainer_->addSubview(statusField_);
    progressIndicator_ = std::make_shared<TevSkinProgressIndicator>(pf::Rect(74, 10, width - buttonsWidth - 82, 12));
    progressIndicator_->setAutoresizingMask(pf::ViewWidthSizable);
    progressIndicator_->setSkinKey("TEV_IDC_PROGRESS_BAR");
    progressContainer_->addSubview(progressIndicator_);

    buttonContainer_ = std::make_shared<pf::View>(pf::Rect(width - buttonsWidth, 0, buttonsWidth, height));
    buttonContainer_->setAutoresizingMask(pf::ViewMinXMargin);
    view_->addSubview(buttonContainer_);
    // Needs the controller to be owned by a shared_ptr already. The weak pointer avoids a cycle
    // through the buttons and the menu, which this controller owns.
    std::weak_ptr<pf::Object> weak = weak_from_this();
    auto self = [weak] { return std::static_pointer_cast<TevExportJobProgressViewController>(weak.lock()); };
    actionButton_ = std::make_shared<pf::Button>(pf::Rect(8, 36, 174, 28));
    actionButton_->setFont(ZRSkin::controlFont());
    actionButton_->setHandler([self](pf::Control& sender) {
        auto s = self();
        if (!s)
            return;
        // The role is read at the time of the click, so setAction() can change it without a new
        // handler. Whatever is neither retry nor reveal cancels the job.
        if (s->action_ == "retry:")
            s->retry(&sender);
        else if (s->action_ == "revealInFinder:")
            s->revealInFinder(&sender);
        else
            s->cancelJob(&sender);
    });
    buttonContainer_->addSubview(actionButton_);
    detailButton_ = std::make_shared<pf::Button>(pf::Rect(8, 6, 174, 28));
    detailButton_->setFont(ZRSkin::controlFont());
    detailButton_->setTitle(text("IDGZ_KL3_SHOW_DETAIL"));
    detailButton_->setHandler([self](pf::Control& sender) {
        if (auto s = self())
            s->showDetail(&sender);
    });
    // Shown only once a job has ended with failures; a successful retry hides it again.
    detailButton_->setHidden(true);
    buttonContainer_->addSubview(detailButton_);

    contextMenu_ = pf::Menu::menuWithTitle("exportJobRowMenu");
    auto pause = pf::MenuItem::itemWithTitle(text("IDGZ_KL3_PAUSE_EXPORT_JOB"), "pauseExportJob:");
    pause->setTag(kPauseMenuItemTag);
    pause->setHandler([self](pf::MenuItem& item) {
        if (auto s = self())
            s->pauseExportJob(&item);
    });
    contextMenu_->addItem(pause);
    contextMenu_->setDelegate(this);
    view_->setMenu(contextMenu_);
    // The two containers cover the row, so they get the same menu as the view beneath them.
    for (const auto& v : {progressContainer_, buttonContainer_})
        v->setMenu(contextMenu_);

    // The order matters: the item update sets the button to Cancel, and the status update then
    // replaces that for a job that has ended. Swapped, a finished job would offer Cancel.
    if (jobInfo_) {
        updateItemInfoWithJobInfo(jobInfo_.get());
        updateStatusWithJobInfo(jobInfo_.get());
        if (jobInfo_->status() == TevExportJobInfo::Waiting)
            startTimer();
    }
    view_->setColorComposer(TevSkinColorComposer::skinColorComposerWithSkinID(0x10000070));
    // The layout manager needs both containers, so it is set up after they exist.
    auto layout = std::make_shared<TevExportJobProgressViewLayoutManager>();
    layout->setProgressContainerView(progressContainer_);
    layout->setButtonContainerView(buttonContainer_);
    view_->addLayoutManager(layout);
    view_->layoutSubviewsWithLayoutManager();
}

// Does nothing while a valid timer exists, so a notification for each item does not pile up
// timers. The timer joins the run loop of the calling thread; the notification path gets here
// through a handler wrapped by onMainThread.
void TevExportJobProgressViewController::startTimer()
{
    if (progressTimer_ && progressTimer_->isValid())
        return;
    std::weak_ptr<pf::Object> weak = weak_from_this();
    progressTimer_ = pf::Timer::timerWithTimeInterval_target_repeats(
        0.1, this,
        [weak](pf::Timer& t) {
            // The callback holds the row weakly and ends the repeating timer itself once the row
            // is gone.
            if (auto s = std::static_pointer_cast<TevExportJobProgressViewController>(weak.lock()))
                s->progressTimerProc(&t);
            else
                t.invalidate();
        },
        true);
    pf::RunLoop::currentRunLoop().addTimer_forMode(progressTimer_, pf::kRunLoopCommonModes);
}

void TevExportJobProgressViewController::stopTimer()
{
    if (progressTimer_)
        progressTimer_->invalidate();
    progressTimer_.reset();
}

void TevExportJobProgressViewController::setAction(const std::string& action)
{
    action_ = action;
}

// An unchanged key returns at once, which spares the bar a new set-up and redraw.
void TevExportJobProgressViewController::setBarSkinKey(const std::string& key)
{
    if (progressIndicator_->skinKey() == key)
        return;
    progressIndicator_->setSkinKey(key);
    progressIndicator_->notifyControlIsCreated();
    progressIndicator_->setNeedsDisplay();
}

// Sets the job number, turns the action button into an enabled Cancel and loads a thumbnail. Job
// 42 is shown as 00042. Follow it with updateStatusWithJobInfo() if the job may have ended.
void TevExportJobProgressViewController::updateItemInfoWithJobInfo(TevExportJobInfo* job)
{
    if (!job || !view_)
        return;
    jobIDField_->setStringValue(
        ZRFormatString("%@: %05llu", {text("IDGM_KL3_BATCH_TASlK_JOBNUM"), (unsigned long long)job->jobID()}));
    actionButton_->setTitle(text("IDGZ_CANCEL"));
    setAction("cancelJob:");
    actionButton_->setEnabled(true);
    // The file being processed is preferred; before the first one, the head of the item list
    // stands in. If there is no path, thumbnail or image, the picture already shown stays.
    std::string path = job->currentSourceFile();
    if (path.empty()) {
        const pf::Array items = job->itemDictionaries();
        if (!items.empty())
            path = stringOf(items.front(), kTevExportSourceFilePath);
    }
    if (path.empty())
        return;
    auto thumb = TevKV3Thumbnail::thumbnailWithPath_isDirectory(path, false);
    if (!thumb)
        return;
    thumb->loadThumbnailImage();
    if (auto image = thumb->thumbnailImageForSize(thumbImageView_->frame().size))
        thumbImageView_->setImage(image);
}

// Picks the status line, bar and button from the job's state. A Waiting job returns early with the
// button untouched; the others stop the timer and get a full bar, even when cancelled.
void TevExportJobProgressViewController::updateStatusWithJobInfo(TevExportJobInfo* job)
{
    if (!job || !view_)
        return;
    const std::size_t I = job->initialItemCount(), R = job->itemCount(), F = job->failedItems()->count();
    const int status = job->status();
    // Used for cancelled and for fully successful jobs. The button is enabled only if the
    // destination folder exists at this moment.
    auto offerFolder = [&] {
        actionButton_->setTitle(text("IDGZ_KL3_OPEN_FOLDER"));
        setAction("revealInFinder:");
        actionButton_->setEnabled(isFolder(destinationFolderOfJob(*job)));
    };
    if (status == TevExportJobInfo::Waiting) {
        // A start time means that processing has begun. The shown position counts from 1 over the
        // initial items: index 3 with I = 10 and R = 10 gives 3 + 10 - 10 + 1 = 4. For a retry
        // with R = 2, index 0 gives 0 + 10 - 2 + 1 = 9, so the count carries on after the items
        // already done. The casts keep the arithmetic signed.
        if (job->startDateTime()) {
            statusField_->setStringValue(ZRFormatString(
                "%@ " + text("IDGZ_KL3_PROCESSING_FILES"),
                {progressPrefix_, std::int64_t(job->currentItemIndex()) + std::int64_t(I) - std::int64_t(R) + 1,
                 std::int64_t(I)}));
        } else if (job->isRetry()) {
            // Here the number is that of the items already done: I = 10 and R = 2 show 8 and 10.
            // The time and bar left from the earlier run are reset.
            statusField_->setStringValue(ZRFormatString("%@ " + text("IDGZ_KL3_PROCESSING_FILES"),
                                                        {text("IDGZ_KL3_WAITING_RETRY"), int(I - R), int(I)}));
            pastTimeField_->setStringValue("");
            progressIndicator_->setDoubleValue(0);
        } else {
            statusField_->setStringValue(ZRFormatString("%@ " + text("IDGZ_KL3_FILES_FORMAT_2"),
                                                        {text("IDGZ_KL3_WAITTING_EXPORT_IN_BACKGROUND"), int(I)}));
            pastTimeField_->setStringValue("");
        }
        return;
    }
    stopTimer();
    updateElapsedTimeWithJobInfo(job);
    progressIndicator_->setDoubleValue(100);
    // Tested before the failures, so a cancelled job offers its folder even if some items had
    // failed.
    if (status == TevExportJobInfo::Cancelled) {
        statusField_->setStringValue(text("IDGZ_KL3_CANCELD"));
        setBarSkinKey("TEV_IDC_PROGRESS_BAR_ERROR");
        offerFolder();
    } else if (F > 0) {
        // With I = 10 and F = 2 the line reports 8 successes and 2 errors. The localised text
        // supplies the number placeholders, which must follow the leading one in this order.
        statusField_->setStringValue(ZRFormatString("%@" + text("IDGZ_KL3_SUCCESS_ERROR_FILES"),
                                                    {text("IDGZ_KL3_ERROR_OCCURS"), int(I - F), int(F)}));
        setBarSkinKey("TEV_IDC_PROGRESS_BAR_ERROR");
        actionButton_->setTitle(text("IDGZ_ZR5_RETRY"));
        setAction("retry:");
        actionButton_->setEnabled(true);
        detailButton_->setHidden(false);
        // The icon is made only if none is set; a successful retry takes it away again.
        if (!cautionIconView_->imageComposer())
            cautionIconView_->setImageComposer(TevSkinImageComposer::skinImageComposerWithSkinKey("TEV_IDI_ERROR_ICON_BATCH"));
    } else {
        statusField_->setStringValue(ZRFormatString(
            "%@ %@", {text("IDGM_KL3_PROCESSING_IS_COMPLATE"), ZRFormatString(text("IDGZ_KL3_FILES_FORMAT_2"), {std::int64_t(I)})}));
        offerFolder();
    }
}

void TevExportJobProgressViewController::updateElapsedTimeWithJobInfo(TevExportJobInfo* job)
{
    if (job && pastTimeField_)
        pastTimeField_->setStringValue(elapsedText(pastTimePrefix_, job->jobElapsedTime()));
}

// Ends itself when the job is missing or no longer Waiting, without drawing the end state; that is
// left to the finish notification and to cancelJob().
void TevExportJobProgressViewController::progressTimerProc(pf::Timer* timer)
{
    if (!jobInfo_ || jobInfo_->status() != TevExportJobInfo::Waiting) {
        if (timer)
            timer->invalidate();
        progressTimer_.reset();
        return;
    }
    progressIndicator_->setDoubleValue(jobInfo_->jobProgressValue());
    if (jobInfo_->startDateTime())
        updateElapsedTimeWithJobInfo(jobInfo_.get());
    // Runs last on purpose: for a retry that has not started yet it sets the bar back to 0, over
    // the value set above.
    updateStatusWithJobInfo(jobInfo_.get());
}

// Compares the identity of the job object, not its number. A row without a job, or a notification
// without the key, gives false.
bool TevExportJobProgressViewController::isOwnJob(const pf::Notification& n) const
{
    auto it = n.userInfo().find(kTevExportJobInfoKey);
    return jobInfo_ && it != n.userInfo().end() && it->second.objectValue().get() == jobInfo_.get();
}

// Also restarts the timer after a retry, which does not start one itself.
void TevExportJobProgressViewController::willProcessItemNotification(const pf::Notification& n)
{
    if (!isOwnJob(n) || !view_)
        return;
    updateItemInfoWithJobInfo(jobInfo_.get());
    startTimer();
}

void TevExportJobProgressViewController::jobFinishedNotification(const pf::Notification& n)
{
    if (!isOwnJob(n) || !view_)
        return;
    updateStatusWithJobInfo(jobInfo_.get());
}

void TevExportJobProgressViewController::cancelJob(pf::Object*)
{
    if (!jobInfo_)
        return;
    // The operation and its saver are taken and held before the status changes, so both can still
    // be reached for the cancelling below. The saver stays null if the operation is missing or of
    // another type.
    pf::OperationRef operation = jobInfo_->operation();
    std::shared_ptr<KVBatchProcessFileSaver> saver;
    if (auto* op = dynamic_cast<TevBatchProcessSaverOperation*>(operation.get()))
        saver = op->saver();
    // Test and change are one call. If the job has left Waiting in the meantime, its result stands
    // and nothing is cancelled.
    if (!jobInfo_->setStatusIfWaiting(TevExportJobInfo::Cancelled))
        return;
    if (operation)
        operation->cancel();
    if (saver)
        saver->cancelRemainingItems();
    // The item update resets the button to Cancel, so the status update has to come second to turn
    // it into the folder button.
    updateItemInfoWithJobInfo(jobInfo_.get());
    updateStatusWithJobInfo(jobInfo_.get());
}

// Queues the failed items again under the same job, with a new saver and operation. It needs a job
// that has ended with at least one failure, and gives up without changes if no failure carries an
// item dictionary.
void TevExportJobProgressViewController::retry(pf::Object*)
{
    if (!jobInfo_ || jobInfo_->failedItems()->count() == 0 || jobInfo_->status() == TevExportJobInfo::Waiting)
        return;
    auto failed = jobInfo_->failedItems();
    pf::Array items;
    for (const auto& f : failed->beginDirectAccess())
        if (f && !f->batchItemDictionary().isNil())
            items.push_back(f->batchItemDictionary());
    failed->endDirectAccess();
    if (items.empty())
        return;
    std::shared_ptr<KVBatchProcessItemWriter> writer;
    // The writer of the previous saver is used again when there is one; otherwise the new saver
    // gets a null writer.
    if (auto* old = dynamic_cast<TevBatchProcessSaverOperation*>(jobInfo_->operation().get()); old && old->saver())
        writer = old->saver()->itemWriter();
    auto saver = std::make_shared<KVBatchProcessFileSaver>();
    saver->setItemsArray(items);
    // The saver is given the same failure list object that was just read, so that list is emptied
    // in place below and not replaced.
    saver->setFailedItems(failed);
    saver->setDelegate(nullptr);
    saver->setBuryIPTCInfoFlag(jobInfo_->buryIPTCInfoFlag());
    saver->setShowProgressWindow(false);
    saver->setItemWriter(writer);
    auto operation = std::make_shared<TevBatchProcessSaverOperation>();
    operation->setSaver(saver);
    const pf::Array previous = jobInfo_->itemDictionaries();
    // The failures stay until the job is queued again: a refused retry keeps them.
    const std::vector<TevExportFailedItemRef> kept = failed->items();
    // Emptied before the job is queued, so old failures do not mix with those of the new run. The
    // copy in kept makes this reversible.
    failed->removeAllObjects();
    jobInfo_->setItemDictionaries(items);
    TevExportJobManager* manager = jobManager();
    // On a missing manager or a refusal, the item list and the failures go back as they were, in
    // the same order. The row is not redrawn, so Retry remains on offer.
    if (!manager || !manager->retryOperation_withJobInfo(operation, jobInfo_)) {
        jobInfo_->setItemDictionaries(previous);
        for (const auto& f : kept)
            failed->addObject(f);
        return;
    }
    // Reached only after the job was accepted: the row loses its error look, and the status update
    // shows it as waiting again.
    detailButton_->setHidden(true);
    updateItemInfoWithJobInfo(jobInfo_.get());
    updateStatusWithJobInfo(jobInfo_.get());
    cautionIconView_->setImageComposer(nullptr);
    setBarSkinKey("TEV_IDC_PROGRESS_BAR");
}

// With source list tab 1 selected the browser window goes to the folder itself; otherwise the
// folder is handed to the system's file manager. An unknown destination does nothing.
void TevExportJobProgressViewController::revealInFinder(pf::Object*)
{
    if (!jobInfo_)
        return;
    const std::string folder = destinationFolderOfJob(*jobInfo_);
    if (folder.empty())
        return;
    if (browse_ && browse_->sourceListSelectedTab() == 1)
        browse_->goToDirectory(folder);
    else if (auto opened = pf::Workspace::sharedWorkspace().openFile(folder); !opened)
        return; // the file manager reports its own failure
}

void TevExportJobProgressViewController::showDetail(pf::Object*)
{
    if (!jobInfo_)
        return;
    auto detail = std::make_shared<TevExportJobDetailWindowController>();
    detail->setJobInfo(jobInfo_);
    detail->showWindow(nullptr);
    if (auto* w = detail->window()) {
        // The modal run blocks until the dialog ends; the local shared_ptr keeps its controller
        // alive until then, and the window is closed afterwards.
        pf::Application::sharedApplication().runModalForWindow(*w);
        w->close();
    }
}

// Pauses or resumes the manager shared by all jobs, not just the job of this row.
void TevExportJobProgressViewController::pauseExportJob(pf::Object*)
{
    if (auto* manager = jobManager())
        manager->setSuspended(!manager->suspended());
}

void TevExportJobProgressViewController::menuNeedsUpdate(pf::Menu& menu)
{
    for (const auto& item : menu.itemArray())
        item->setEnabled(validateMenuItem(*item));
}

// Besides answering, it sets the pause item's check mark: on while the manager is suspended, off
// when it runs or there is none. The answer is always true, so menuNeedsUpdate() leaves the items
// enabled.
bool TevExportJobProgressViewController::validateMenuItem(pf::MenuItem& item)
{
    if (item.tag() == kPauseMenuItemTag) {
        auto* manager = jobManager();
        item.setState(manager && manager->suspended() ? pf::OnState : pf::OffState);
    }
    return true;
}
