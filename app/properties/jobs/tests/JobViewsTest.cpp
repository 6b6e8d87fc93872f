// The export job list and the status-bar indicator on the real browse window, with
// export jobs of the real export command writing real files.
#include "app/browse/TevStatusBarExternalProcessViewController.h"
#include "app/browse/tests/BrowseTestPictures.h"
#include "app/browse/tests/BrowseTestSupport.h"
#include "app/navigation/TevSourceList.h"
#include "app/properties/jobs/TevBrowseExtensionExportJob.h"
#include "app/properties/jobs/TevExportJobProgressViewController.h"
#include "app/properties/jobs/TevExportJobProgressViewLayoutManager.h"
#include "platform/testing/ModalScript.h"
#include "platform/ui/Button.h"
#include "platform/ui/Menu.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "sdk/batch/TevExportJobDetailWindowController.h"
#include "sdk/export/TevExportCommand.h"
#include "sdk/operations/TevOperationQueue.h"
#include "sdk/shellparts/TevExportJobProgressWindowController.h"
#include "sdk/thumbnails/TevKV3DocumentView.h"
#include "sdk/ui/TevKV3View.h"
#include "sdk/ui/TevSkinProgressIndicator.h"
#include "sdk/ui/ZRSkin.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

using browsetest::spinUntil;
namespace fs = std::filesystem;

namespace {

// The manager belongs to the shared queue and keeps its jobs and its pause from one test to the
// next, which is why the fixture resets both.
TevExportJobManager& manager() { return *TevOperationQueue::sharedQueue()->exportJobManager(); }

pf::Array itemsFor(int n, const std::string& folder)
{
    pf::Array items;
    for (int i = 0; i < n; ++i)
        items.emplace_back(pf::Dictionary{{kTevExportSourceFilePath, folder + "/src" + std::to_string(i) + ".jpg"},
                                          {kTevExportDestFilePath, folder + "/out/p" + std::to_string(i) + ".jpg"}});
    return items;
}

// Tests queue real exports with exportPictures, open the list with showJobList and compare rows,
// records and files in out_. Jobs run in the background, so a test that needs one in a waiting
// state suspends the manager before queueing it.
class JobViewsFixture : public browsetest::BrowseFixture {
protected:
    void SetUp() override
    {
        BrowseFixture::SetUp();
        if (HasFatalFailure())
            return;
        TevBrowseExtensionExportJob::registerMaker();
        // Clears what an earlier test in the same process may have left, before a window exists
        // that would show it.
        manager().setSuspended(false);
        manager().removeFinishedJobs();
        window_ = makeWindow();
        window_->showWindow(nullptr);
        folder_ = tempDir() + "/pictures";
        out_ = tempDir() + "/exported";
        fs::create_directories(folder_);
        fs::create_directories(out_);
    }
    void TearDown() override
    {
        // The pause is lifted first, because the wait below needs the remaining operations to run
        // to their end. Cancelling keeps that wait short.
        manager().setSuspended(false);
        manager().cancelAllJobs();
        manager().queue().waitUntilAllOperationsAreFinished();
        // Gives work queued for the main thread a moment to run while the window still exists.
        spinUntil([] { return false; }, 0.05);
        manager().removeFinishedJobs();
        TevExportJobProgressWindowController::releaseSharedController();
        window_.reset();
        BrowseFixture::TearDown();
    }
    // Queues an export job of n real pictures into out_ through the export command.
    std::shared_ptr<TevExportJobInfo> exportPictures(int n, const std::string& stem)
    {
        // Returns as soon as the job is queued. The copies keep their source names, so stem "a"
        // gives a0.jpg, a1.jpg and so on in out_; two calls in one test need different stems to
        // keep their files apart.
        std::vector<std::string> paths;
        for (int i = 0; i < n; ++i) {
            paths.push_back(folder_ + "/" + stem + std::to_string(i) + ".jpg");
            // The shade starts at 40 and rises by one for each picture, so the byte would wrap
            // only from the 217th picture on.
            EXPECT_TRUE(browsetest::writeTestJPEG(paths.back(), 64, 48, std::uint8_t(40 + i)));
        }
        auto cmd = std::make_shared<TevExportCommand>();
        cmd->setSrcFilesArray(paths);
        TevExportSettings s;
        s.destinationFolder = out_;
        EXPECT_TRUE(cmd->exportWithSettings(s));
        return cmd->job();
    }
    TevBrowseExtensionExportJob* showJobList()
    {
        // The returned pointer belongs to the window's current extension and is good only while
        // that extension is kept. It is null when the window shows something other than the job
        // list.
        window_->sourceListController()->setSelectedItemTag(kTevSourceListTagExportJob);
        return dynamic_cast<TevBrowseExtensionExportJob*>(window_->browseExtension().get());
    }
    std::shared_ptr<ZRBrowsWindowController> window_;
    std::string folder_, out_;
};

// The first group of values is put into the job record, from the status to the number of failures;
// the text, action, detail flag and bar key are what the row must then show.
struct StatusCase {
    const char* name;
    int status;
    bool started, retry;
    int remaining, index, failed;
    const char* statusText;
    const char* action;
    bool detailShown;
    const char* barKey;
};

// The row's texts follow the record: a job of 10 files in each of its states.
TEST_F(JobViewsFixture, RowTextsFollowTheRecordState)
{
    // Running with 4 of 10 items left means 6 are done and the seventh is in work. Waiting for a
    // retry with 3 left also reads as file 7, which is 10 - 3. In the failures case 2 of the 10
    // failed, which leaves 8 done.
    const StatusCase cases[] = {
        {"running", 0, true, false, 4, 0, 0, "Processing file 7 of 10", "cancelJob:", false, "TEV_IDC_PROGRESS_BAR"},
        {"waiting for retry", 0, false, true, 3, 0, 0, "Waiting to retry: file 7 of 10", "cancelJob:", false,
         "TEV_IDC_PROGRESS_BAR"},
        {"waiting", 0, false, false, 10, 0, 0, "Waiting to export 10 files", "cancelJob:", false, "TEV_IDC_PROGRESS_BAR"},
        {"failures", 1, true, false, 10, 9, 2, "Some files could not be exported: 8 done, 2 failed", "retry:", true,
         "TEV_IDC_PROGRESS_BAR_ERROR"},
        {"cancelled", 2, true, false, 10, 3, 0, "Cancelled", "revealInFinder:", false, "TEV_IDC_PROGRESS_BAR_ERROR"},
        {"finished", 1, true, false, 10, 9, 0, "Finished: 10 files", "revealInFinder:", false, "TEV_IDC_PROGRESS_BAR"},
    };
    for (const auto& c : cases) {
        // The job is created with all 10 items, and the shorter list is set afterwards. The row
        // can therefore still say "of 10" when fewer items remain.
        auto job = std::make_shared<TevExportJobInfo>("ten", nullptr, itemsFor(10, tempDir()));
        pf::Array remaining = itemsFor(10, tempDir());
        // Drops the items already dealt with from the front: with 4 remaining, 6 are erased and
        // src6 to src9 stay.
        remaining.erase(remaining.begin(), remaining.begin() + (10 - c.remaining));
        job->setItemDictionaries(remaining);
        job->setCurrentItemIndex(c.index);
        job->setRetry(c.retry);
        // The start time is what separates running from waiting, as both have status 0.
        if (c.started)
            job->setStartDateTime(pf::Date::now());
        // Failed items are taken from the front of the remaining ones, so a case must not ask for
        // more failures than it has items left.
        for (int i = 0; i < c.failed; ++i)
            job->failedItems()->addObject(std::make_shared<TevExportFailedItem>(remaining[std::size_t(i)], "unreadable"));
        job->setJobID(7);
        job->setStatus(c.status);
        auto row = std::make_shared<TevExportJobProgressViewController>();
        // The record is complete before the row receives it, so the texts come from the row's
        // first fill and not from a later change.
        row->setJobInfo(job);
        // Called for its effect: the fields checked below are there once the view has been made.
        row->view();
        EXPECT_EQ(row->statusField()->stringValue(), c.statusText) << c.name;
        // The number is padded with zeros to five digits.
        EXPECT_EQ(row->jobIDField()->stringValue(), "Job: 00007") << c.name;
        EXPECT_EQ(row->actionButtonAction(), c.action) << c.name;
        EXPECT_EQ(!row->detailButton()->isHidden(), c.detailShown) << c.name;
        EXPECT_EQ(row->progressIndicator()->skinKey(), c.barKey) << c.name;
        // Only a job with status 0 can still change by itself, so a finished or cancelled row
        // keeps no timer.
        EXPECT_EQ(row->progressTimer() != nullptr, c.status == 0) << c.name;
        // While a retry waits, the elapsed time is blank and the bar is at 0, even though files
        // have been dealt with before.
        if (c.retry) {
            EXPECT_EQ(row->pastTimeField()->stringValue(), "") << c.name;
            EXPECT_EQ(row->progressIndicator()->doubleValue(), 0) << c.name;
        }
        // A job that has ended shows a full bar in each case, even the one cancelled at index 3.
        if (c.status != 0) {
            EXPECT_EQ(row->progressIndicator()->doubleValue(), 100) << c.name;
        }
        EXPECT_EQ(row->cautionIconView()->imageComposer() != nullptr, c.failed > 0) << c.name;
    }
}

TEST(ExportJobRow, ElapsedTimesAndTheButtonsByWidth)
{
    // Seconds are cut, not rounded: 59.99 shows 59. 3725.9 is 1 hour, 2 minutes and 5 seconds, and
    // 360000 shows that hours go past two digits instead of turning into days.
    const std::pair<double, const char*> times[] = {
        {0, "Elapsed: 00:00:00"}, {59.99, "Elapsed: 00:00:59"}, {3725.9, "Elapsed: 01:02:05"}, {360000, "Elapsed: 100:00:00"}};
    for (const auto& [seconds, shown] : times)
        EXPECT_EQ(TevExportJobProgressViewController::elapsedText("Elapsed", seconds), shown) << seconds;

    // 499 and 500 lie on either side of the width from which the buttons are shown.
    const std::pair<double, bool> widths[] = {{499, false}, {500, true}, {800, true}};
    for (const auto& [width, buttons] : widths) {
        auto row = std::make_shared<TevExportJobProgressViewController>();
        auto view = row->view();
        view->setFrameSize(pf::Size(width, view->frame().height()));
        // The row is in no window here, so its layout is run by hand after the resize.
        std::static_pointer_cast<TevKV3View>(view)->layoutSubviewsWithLayoutManager();
        pf::View* buttonsView = row->actionButton()->superview();
        pf::View* progress = row->progressIndicator()->superview();
        EXPECT_EQ(!buttonsView->isHidden(), buttons) << width;
        // With the buttons shown, the progress part gets what they leave; hidden, they take no
        // room and it gets the full width, 499 in the first case.
        EXPECT_DOUBLE_EQ(progress->frame().width(), buttons ? width - buttonsView->frame().width() : width) << width;
        EXPECT_DOUBLE_EQ(progress->frame().minX(), 0) << width;
    }
    // Without a row view to measure, the layout acts as for a row of width 0: the buttons hide and
    // the progress part shrinks to nothing, whatever sizes they had.
    TevExportJobProgressViewLayoutManager lonely;
    auto p = std::make_shared<pf::View>(pf::Rect(0, 0, 300, 10));
    auto b = std::make_shared<pf::View>(pf::Rect(300, 0, 100, 10));
    lonely.setProgressContainerView(p);
    lonely.setButtonContainerView(b);
    lonely.layoutWithoutView();
    EXPECT_TRUE(b->isHidden());
    EXPECT_EQ(p->frame().width(), 0);
}

// Exports started through the export command show in row 13's list, newest first,
// and the list's pause, the row menu's pause and cancel act on the real jobs.
TEST_F(JobViewsFixture, RealJobsListPauseAndCancel)
{
    // Paused before queueing, so both jobs are sure to be waiting when the list opens.
    manager().setSuspended(true);
    auto first = exportPictures(2, "a");
    auto second = exportPictures(2, "b");
    auto* list = showJobList();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->jobViewControllers().size(), 2u);
    EXPECT_EQ(list->jobViewControllers()[0]->jobInfo(), second);
    EXPECT_EQ(list->jobViewControllers()[1]->jobInfo(), first);
    auto dv = window_->documentView();
    EXPECT_EQ(list->jobViewControllers()[0]->view()->superview(), list->listView().get());
    EXPECT_EQ(list->listView()->superview(), dv.get());
    EXPECT_EQ(list->pauseButton()->title(), "Resume Export Jobs");
    EXPECT_FALSE(first->checked()) << "a waiting job is not marked seen";

    // The row menu's pause item is checked while paused; choosing it resumes.
    auto row = list->jobViewControllers()[1];
    auto item = row->contextMenu()->itemWithTag(TevExportJobProgressViewController::kPauseMenuItemTag);
    ASSERT_NE(item, nullptr);
    // No menu is opened in the test, so the update that normally comes just before is called by
    // hand; the item's state is current only after it.
    row->menuNeedsUpdate(*row->contextMenu());
    EXPECT_EQ(item->state(), pf::OnState);
    // The item sits in one row's menu but acts on the whole manager, so both jobs go on.
    row->pauseExportJob(item.get());
    EXPECT_FALSE(manager().suspended());
    ASSERT_TRUE(spinUntil([&] { return list->pauseButton()->title() == "Pause Export Jobs"; }, 5));
    row->menuNeedsUpdate(*row->contextMenu());
    EXPECT_EQ(item->state(), pf::OffState);
    ASSERT_TRUE(spinUntil([&] { return first->isFinished() && second->isFinished(); }, 60));
    // The record finishes first and the row follows, so the text is waited for separately.
    ASSERT_TRUE(spinUntil([&] { return list->jobViewControllers()[0]->statusField()->stringValue() == "Finished: 2 files"; }, 5));
    EXPECT_TRUE(fs::exists(out_ + "/a0.jpg") && fs::exists(out_ + "/b1.jpg"));
    EXPECT_EQ(list->jobViewControllers()[0]->actionButtonAction(), "revealInFinder:");
    EXPECT_TRUE(list->jobViewControllers()[0]->actionButton()->isEnabled());

    // The pause button pauses the next job before its first file; cancel stops it.
    list->pauseButton()->performClick();
    EXPECT_TRUE(manager().suspended());
    auto third = exportPictures(3, "c");
    // The list is told to reload directly, so the new job's row can be read on the next line
    // without waiting for a notification.
    list->exportJobReloadStatus(pf::Notification(kTevExportReloadJobStatus));
    auto thirdRow = list->jobViewControllers()[0];
    ASSERT_EQ(thirdRow->jobInfo(), third);
    // For a waiting job the action button is the cancel button. The status changes at once,
    // although the queue is still paused.
    thirdRow->actionButton()->performClick();
    EXPECT_EQ(third->status(), TevExportJobInfo::Cancelled);
    EXPECT_EQ(thirdRow->statusField()->stringValue(), "Cancelled");
    manager().setSuspended(false);
    // The cancelled operation only comes to its end after the pause is lifted. The checks after it
    // show that passing through the queue neither wrote a file nor replaced the cancelled status.
    ASSERT_TRUE(spinUntil([&] { return third->operation()->isFinished(); }, 30));
    EXPECT_FALSE(fs::exists(out_ + "/c0.jpg"));
    EXPECT_EQ(third->status(), TevExportJobInfo::Cancelled) << "a cancelled job stays cancelled";

    // Leaving the list marks the jobs past status 0 as seen.
    window_->sourceListController()->setSelectedItemTag(kTevSourceListTagPhotos);
    EXPECT_TRUE(first->checked() && second->checked() && third->checked());
}

// A long list makes and places only the rows near the scrolled-to part; scrolling
// brings the others in at their places, and a reload keeps the rows it had.
TEST_F(JobViewsFixture, LongListPlacesOnlyTheRowsInView)
{
    const int kJobs = 80;
    // The source file does not exist, so each job ends quickly with a failure and no pictures have
    // to be made for 80 jobs.
    for (int i = 0; i < kJobs; ++i)
        manager().addJob(std::make_shared<TevExportJobInfo>(
            "job", nullptr, pf::Array{pf::Dictionary{{kTevExportSourceFilePath, folder_ + "/missing.jpg"},
                                                     {kTevExportDestFilePath, out_ + "/missing.jpg"}}}));
    // The jobs have ended before the list opens, so no row changes its state during the checks on
    // placing.
    manager().queue().waitUntilAllOperationsAreFinished();
    auto* list = showJobList();
    ASSERT_NE(list, nullptr);
    // A reference to the list's own rows, so after a reload it shows the new state without being
    // fetched again.
    const auto& rows = list->jobViewControllers();
    ASSERT_EQ(rows.size(), std::size_t(kJobs));
    const double rowHeight = TevExportJobProgressViewController::kRowHeight;
    EXPECT_DOUBLE_EQ(list->listView()->frame().height(), kJobs * rowHeight);
    auto dv = window_->documentView();
    EXPECT_GE(dv->frame().height(), kJobs * rowHeight) << "the document scrolls over every row";

    // Which rows sit in the list, and where, for the part the scroll view shows.
    auto checkPlaced = [&](const char* where) {
        // The visible part is known in the document's coordinates, while rows are placed in the
        // list view's, so it is converted before comparing. A failed ASSERT in this lambda leaves
        // the lambda only.
        const pf::Rect visible = list->listView()->convertRect_fromView(dv->visibleRect(), dv.get());
        ASSERT_GT(visible.height(), rowHeight) << where;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const double top = double(i) * rowHeight;
            // The strict comparisons leave out a row that merely touches an edge of the visible
            // part.
            const bool inView = top < visible.maxY() && top + rowHeight > visible.minY();
            // Rows within four row heights of the visible part may be placed or not. With 1000 to
            // 1600 visible and rows 50 high, only rows ending before 800 or starting after 1800
            // must be absent.
            const bool farOff = top + rowHeight < visible.minY() - 4 * rowHeight || top > visible.maxY() + 4 * rowHeight;
            // Whether the view is loaded is asked first, because asking for the view would make it
            // and spoil the check.
            const bool placed = rows[i]->isViewLoaded() && rows[i]->view()->superview() == list->listView().get();
            if (inView) {
                ASSERT_TRUE(placed) << where << " row " << i;
                EXPECT_DOUBLE_EQ(rows[i]->view()->frame().minY(), top) << where << " row " << i;
                EXPECT_DOUBLE_EQ(rows[i]->view()->frame().width(), list->listView()->bounds().width());
            }
            if (farOff) {
                EXPECT_FALSE(placed) << where << " row " << i;
            }
        }
    };
    checkPlaced("top");
    EXPECT_FALSE(rows.back()->isViewLoaded()) << "a row far below is not made";
    dv->scrollPoint(pf::Point(0, dv->frame().height()));
    checkPlaced("bottom");
    ASSERT_TRUE(rows.back()->isViewLoaded());
    // Row 1 was made at the top of the list, and all 80 jobs failed in the same way, so both texts
    // must agree.
    EXPECT_EQ(rows.back()->statusField()->stringValue(), rows[1]->statusField()->stringValue())
        << "a row made late shows its job's state";
    dv->scrollPoint(pf::Point(0, 30 * rowHeight + 10));
    checkPlaced("middle");

    // A new job comes first; the other rows are the same controllers, one further down.
    const std::vector<std::shared_ptr<TevExportJobProgressViewController>> before(rows.begin(), rows.end());
    // The pause keeps the new job waiting, so the list does not change again while it is compared.
    manager().setSuspended(true);
    auto extra = exportPictures(1, "z");
    list->exportJobReloadStatus(pf::Notification(kTevExportReloadJobStatus));
    ASSERT_EQ(rows.size(), std::size_t(kJobs + 1));
    EXPECT_EQ(rows[0]->jobInfo(), extra);
    for (std::size_t i = 0; i < before.size(); ++i)
        ASSERT_EQ(rows[i + 1], before[i]) << i;
    EXPECT_DOUBLE_EQ(list->listView()->frame().height(), (kJobs + 1) * rowHeight);
    checkPlaced("after the reload");
    manager().setSuspended(false);
}

// A job whose files cannot be read shows its failures, the detail window lists them,
// and Retry once the files are there writes the missing copies.
TEST_F(JobViewsFixture, FailuresDetailsAndRetry)
{
    auto job = exportPictures(4, "d");
    // Two sources are damaged before the job runs.
    manager().setSuspended(true);
    auto broken = exportPictures(3, "e");
    // The first and last files are damaged and the middle one is left whole, so the job has to
    // carry on after a failure to reach the one it can export.
    for (int i : {0, 2}) {
        std::ofstream(folder_ + "/e" + std::to_string(i) + ".jpg", std::ios::trunc) << "not a picture";
    }
    manager().setSuspended(false);
    ASSERT_TRUE(spinUntil([&] { return job->isFinished() && broken->isFinished(); }, 60));
    EXPECT_EQ(broken->failedItems()->count(), 2u);
    auto* list = showJobList();
    ASSERT_NE(list, nullptr);
    // The damaged job was queued last, so it has the top row.
    auto row = list->jobViewControllers()[0];
    ASSERT_EQ(row->jobInfo(), broken);
    EXPECT_EQ(row->statusField()->stringValue(), "Some files could not be exported: 1 done, 2 failed");
    EXPECT_FALSE(row->detailButton()->isHidden());

    pf::testing::ModalScript script;
    std::vector<std::string> lines;
    // The answer must be in place before showDetail, which runs a modal window and would otherwise
    // wait for a user. That the script is used up proves the window did open.
    script.answer(TevExportJobDetailWindowController::kWindowIdentifier, 0, [&](pf::ModalWindow&) {});
    row->showDetail(nullptr);
    EXPECT_TRUE(script.isFullyConsumed());

    for (int i : {0, 2})
        ASSERT_TRUE(browsetest::writeTestJPEG(folder_ + "/e" + std::to_string(i) + ".jpg"));
    // The button's action depends on the job's state, so it is asserted before the click;
    // otherwise the click could do something other than retry.
    ASSERT_EQ(row->actionButtonAction(), "retry:");
    row->actionButton()->performClick();
    // The click resets record and row at once, before the job has run again: the failure marks go
    // and the normal bar returns.
    EXPECT_EQ(broken->status(), TevExportJobInfo::Waiting);
    EXPECT_TRUE(broken->isRetry());
    EXPECT_TRUE(row->detailButton()->isHidden());
    EXPECT_EQ(row->cautionIconView()->imageComposer(), nullptr);
    EXPECT_EQ(row->progressIndicator()->skinKey(), "TEV_IDC_PROGRESS_BAR");
    ASSERT_TRUE(spinUntil([&] { return broken->isFinished(); }, 60));
    EXPECT_EQ(broken->failedItems()->count(), 0u);
    EXPECT_TRUE(fs::exists(out_ + "/e0.jpg") && fs::exists(out_ + "/e2.jpg"));
    EXPECT_TRUE(fs::exists(out_ + "/e1.jpg"));
    EXPECT_FALSE(fs::exists(out_ + "/e1-2.jpg")) << "only the failed files are written again";
    // The total is the whole job's 3 files, not just the 2 that were retried.
    ASSERT_TRUE(spinUntil([&] { return row->statusField()->stringValue() == "Finished: 3 files"; }, 5));
}

// Export into a real, small file system that fills up on the way: the files that do
// not fit fail with the system's reason and leave nothing behind, the ones written are
// whole, and Retry after making room writes exactly the missing ones.
class FullDiskJobViews : public JobViewsFixture {
protected:
    // Mounts the small file system over out_ after the base class has created that folder. Where
    // the system does not allow it, the test is skipped; a skip in SetUp leaves out the test body
    // but still runs TearDown.
    void SetUp() override
    {
        JobViewsFixture::SetUp();
        if (HasFatalFailure())
            return;
        // A mount namespace of its own, with all mounts made private, keeps the new mount from
        // showing up in the rest of the system.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            GTEST_SKIP() << "no private mount namespace here: " << std::strerror(errno);
        if (::mount("lumio-fullexport", out_.c_str(), "tmpfs", 0, "size=512k") != 0)
            GTEST_SKIP() << "no tmpfs here: " << std::strerror(errno);
        // Set only after the mount succeeded, so TearDown does not try to unmount after a skip.
        mounted_ = true;
    }
    void TearDown() override
    {
        // The jobs end before their destination goes.
        manager().setSuspended(false);
        manager().cancelAllJobs();
        manager().queue().waitUntilAllOperationsAreFinished();
        // Unmounted before the base class clears up, as out_ lies inside the test's temporary
        // folder. MNT_DETACH takes the mount away even if something in it is still open.
        if (mounted_)
            ::umount2(out_.c_str(), MNT_DETACH);
        JobViewsFixture::TearDown();
    }
    // Fills the file system, then frees about `room` bytes of it again.
    void fillLeaving(off_t room)
    {
        // The leading dot sets this file apart from the exported copies, and the test skips it by
        // name when it counts them.
        const std::string filler = out_ + "/.filler";
        const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        std::vector<char> block(4096, 'x');
        off_t size = 0;
        // A write may take only part of a block, so the size adds up what was really written. The
        // loop ends at the first write that takes nothing.
        for (ssize_t w; (w = ::write(fd, block.data(), block.size())) > 0;)
            size += w;
        // Read straight after the loop, before another call can change errno; it shows that the
        // disk was full and nothing else went wrong.
        EXPECT_EQ(errno, ENOSPC);
        // Cutting the end off gives the room back: 520192 bytes written less 81920 leaves a filler
        // of 438272. The lower bound of 0 avoids a negative length when less than the room was
        // written.
        ASSERT_EQ(::ftruncate(fd, std::max<off_t>(0, size - room)), 0);
        ::close(fd);
    }
    bool mounted_ = false;
};

TEST_F(FullDiskJobViews, FilesThatDoNotFitFailWholeAndRetryWritesThemOnceThereIsRoom)
{
    // Pictures of a few tens of kilobytes (noise does not compress) against 80 KiB of room.
    std::vector<std::string> paths;
    // Each picture gets its own seed, 7 to 12. The sources lie in folder_, outside the small file
    // system, so only the exported copies compete for the room.
    for (int i = 0; i < 6; ++i) {
        paths.push_back(folder_ + "/f" + std::to_string(i) + ".jpg");
        ASSERT_TRUE(browsetest::writeNoiseJPEG(paths.back(), 160, 120, std::uint32_t(7 + i)));
    }
    fillLeaving(80 * 1024);
    auto cmd = std::make_shared<TevExportCommand>();
    cmd->setSrcFilesArray(paths);
    TevExportSettings settings;
    settings.destinationFolder = out_;
    ASSERT_TRUE(cmd->exportWithSettings(settings));
    auto job = cmd->job();
    ASSERT_TRUE(spinUntil([&] { return job->isFinished(); }, 60));

    const std::size_t failed = job->failedItems()->count();
    // These two checks guard the test's own premise that some copies fit and some do not. If the
    // sizes of the written files change, the room left above has to change with them.
    ASSERT_GT(failed, 0u) << "the file system had room for all of them";
    ASSERT_LT(failed, paths.size()) << "not one file fitted";
    // Every failure gives a reason; the first file that did not fit says why.
    bool noSpaceNamed = false;
    // Only one failure has to name the full disk; the others need a reason, but it may be a
    // different one.
    for (const auto& item : job->failedItems()->items()) {
        EXPECT_FALSE(item->reason().empty()) << item->sourceFilePath();
        noSpaceNamed = noSpaceNamed || item->reason().find(std::strerror(ENOSPC)) != std::string::npos;
    }
    EXPECT_TRUE(noSpaceNamed);
    // What is there is whole: each written copy reads as the picture it came from.
    std::size_t written = 0;
    for (const auto& entry : fs::directory_iterator(out_)) {
        const std::string name = entry.path().filename().string();
        if (name == ".filler")
            continue;
        ++written;
        // Tests for a name starting with "f". A leftover under another name fails here, and a
        // cut-off copy fails the check that follows.
        ASSERT_EQ(name.rfind("f", 0), 0u) << "left behind: " << name;
        EXPECT_TRUE(browsetest::isWholeJPEG(entry.path().string())) << name;
    }
    // Each of the 6 files is either written or failed, so a failed file that still left a copy
    // behind would make the sum too large.
    EXPECT_EQ(written + failed, paths.size());

    auto* list = showJobList();
    ASSERT_NE(list, nullptr);
    auto row = list->jobViewControllers()[0];
    ASSERT_EQ(row->jobInfo(), job);
    EXPECT_EQ(row->statusField()->stringValue(), "Some files could not be exported: " + std::to_string(written) +
                                                     " done, " + std::to_string(failed) + " failed");

    // Room is made only after the row's text has been checked, and before the retry, which would
    // otherwise run into the full disk again.
    fs::remove(out_ + "/.filler");
    ASSERT_EQ(row->actionButtonAction(), "retry:");
    row->actionButton()->performClick();
    EXPECT_EQ(job->status(), TevExportJobInfo::Waiting);
    ASSERT_TRUE(spinUntil([&] { return job->isFinished(); }, 60));
    // Reports the reason of each file that still fails, which tells more than a wrong count would.
    for (const auto& item : job->failedItems()->items())
        ADD_FAILURE() << "still failed: " << item->reason();
    for (int i = 0; i < 6; ++i) {
        const std::string copy = out_ + "/f" + std::to_string(i) + ".jpg";
        EXPECT_TRUE(browsetest::isWholeJPEG(copy)) << copy;
        EXPECT_FALSE(fs::exists(out_ + "/f" + std::to_string(i) + " 2.jpg")) << "only the failed files are written again";
    }
}

// The status-bar indicator follows real jobs: one timer, the stop text and icon
// while paused, 0 without a current job, and the view widens with its label.
TEST_F(JobViewsFixture, StatusBarIndicatorFollowsTheJobs)
{
    // Paused before the first export, so neither job starts and both are counted in the text
    // below.
    manager().setSuspended(true);
    exportPictures(1, "f");
    auto* indicator = window_->statusBarExternalProcessViewController();
    ASSERT_NE(indicator, nullptr);
    auto timer = indicator->progressTimer();
    ASSERT_NE(timer, nullptr);
    exportPictures(1, "g");
    EXPECT_EQ(indicator->progressTimer(), timer) << "a second job keeps the one timer";
    ASSERT_TRUE(spinUntil([&] { return indicator->messageLabel()->stringValue() == "Paused (2)"; }, 0.5));
    EXPECT_FALSE(indicator->stopIconView()->isHidden());
    EXPECT_EQ(indicator->progressIndicator()->doubleValue(), 0) << "no current job while paused before the first";

    // Measured while the label shows the paused text, to be compared with the widths after it has
    // changed to the finished text.
    const double labelBefore = indicator->messageLabel()->frame().width();
    const double viewBefore = indicator->view()->frame().width();
    manager().setSuspended(false);
    ASSERT_TRUE(spinUntil([&] { return indicator->messageLabel()->stringValue() == "Finished"; }, 60));
    EXPECT_TRUE(indicator->stopIconView()->isHidden());
    EXPECT_EQ(indicator->progressIndicator()->doubleValue(), 100);
    EXPECT_EQ(indicator->progressTimer(), nullptr);
    // Compares changes, not widths: if the label becomes 14 narrower, the whole view must become
    // 14 narrower too, whatever room its other parts take.
    EXPECT_DOUBLE_EQ(indicator->view()->frame().width() - viewBefore,
                     indicator->messageLabel()->frame().width() - labelBefore);

    // A click shows the progress window with its corner at the indicator, the next closes it.
    indicator->showProgressWindow(nullptr);
    ASSERT_TRUE(TevStatusBarExternalProcessViewController::isProgressWindowVisible());
    // The location is optional, so it is checked before it is read. Of the window's corner only
    // the right edge is then compared.
    auto corner = TevExportJobProgressWindowController::sharedController()->bottomRightLocation();
    ASSERT_TRUE(corner.has_value());
    const pf::Rect f = TevExportJobProgressWindowController::sharedController()->window()->frame();
    EXPECT_DOUBLE_EQ(f.maxX(), corner->x);
    indicator->showProgressWindow(nullptr);
    EXPECT_FALSE(TevStatusBarExternalProcessViewController::isProgressWindowVisible());
}

} // namespace
