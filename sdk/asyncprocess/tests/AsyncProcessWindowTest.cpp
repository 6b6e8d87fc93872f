// The background-job window with jobs that write real files on threads of their
// own, and the progress dialog over a view, in offscreen windows.
#include <gtest/gtest.h>

#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/testing/TestHelpers.h"
#include "platform/ui/Window.h"
#include "sdk/asyncprocess/KVAsyncProcessWindowController.h"
#include "sdk/asyncprocess/KVAsyncProgressDialog.h"
#include "sdk/core/ZRLocalize.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A job that writes numbered files into a folder, one every few milliseconds, and
// fails the names it is told to; it stops between files when the window pauses or
// cancels, and continues from where it stopped when run again.
class FileWritingJob final : public KVAsyncProcessJob, public pf::Object {
public:
    // The failing set holds zero-based file indexes: {1, 4} with a count of 6 skips file1.txt and
    // file4.txt.
    FileWritingJob(fs::path folder, int count, std::set<int> failing = {})
        : folder_(std::move(folder)), count_(count), failing_(std::move(failing)), made_(pf::Date::now())
    {
    }
    // Destroying a std::thread that is still joinable ends the program, so the worker is awaited
    // first.
    ~FileWritingJob() override
    {
        if (thread_.joinable())
            thread_.join();
    }
    pf::Date shootingDateAndTime() const override { return made_; }
    std::string detail() const override { return "write " + folder_.filename().string(); }
    // Failures stay hidden until the last file, because a negative status already means finished:
    // 5 of 12 gives 41 even if one failed. At the end, two failures give -2 and none gives 100.
    // The worker raises failed_ before done_, so the final count is complete when done_ reaches
    // the total.
    int status() const override
    {
        const int done = done_.load();
        if (done < count_)
            return count_ ? done * 100 / count_ : 100;
        return failed_ ? -failed_.load() : 100;
    }
    int numberOfFiles() const override { return count_; }
    void setAsyncProcessWindowController(KVAsyncProcessWindowController* c) override { window_ = c; }
    KVAsyncProcessWindowController* asyncProcessWindowController() const override { return window_; }
    // Sets the flag before joining, so the wait lasts about one file at most and nothing more is
    // written after the return. The join does not block on the main thread's queue, since the
    // worker's reloadData call only posts to it.
    bool cancelJob() override
    {
        cancel_ = true;
        if (thread_.joinable())
            thread_.join();
        return true;
    }
    bool runJob() override
    {
        // A job stopped by a pause leaves a finished but joinable thread, and assigning over it
        // would end the program. done_ is not reset, so the new thread goes on at the next index.
        if (thread_.joinable())
            thread_.join();
        thread_ = std::thread([this] {
            // Pause (1) and cancel (2) both end the loop here, between files. A job without a
            // controller runs on until it is done or cancelled.
            while (done_ < count_ && !cancel_ && (!window_ || window_->procState() == 0)) {
                const int i = done_;
                if (failing_.count(i)) {
                    failed_++;
                    pf::NotificationCenter::defaultCenter().postNotificationName_object(
                        kKVAsyncProcessJobFailedTaskNotification, this);
                } else {
                    std::ofstream(folder_ / ("file" + std::to_string(i) + ".txt")) << i;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(15));
                done_++;
                if (window_)
                    window_->reloadData();
            }
        });
        return true;
    }
    bool isCancel() const override { return cancel_; }
    std::string completeMessage() const override { return std::to_string(count_) + " files written"; }
    // Counts the files on disk instead of trusting the job's counters, so failed indexes do not
    // show up in it.
    int written() const
    {
        int n = 0;
        for (auto& e : fs::directory_iterator(folder_))
            n += e.is_regular_file();
        return n;
    }

private:
    fs::path folder_;
    int count_;
    std::set<int> failing_;
    pf::Date made_;
    KVAsyncProcessWindowController* window_ = nullptr;
    std::thread thread_;
    std::atomic<int> done_{0}, failed_{0};
    std::atomic<bool> cancel_{false};
};

struct Folder {
    fs::path dir;
    explicit Folder(const std::string& name)
    {
        char tmpl[] = "/tmp/asyncjobs-XXXXXX";
        // The random part is in the parent folder, so the last component stays predictable and
        // detail() can be compared with "write a". The destructor removes that parent.
        dir = fs::path(::mkdtemp(tmpl)) / name;
        fs::create_directories(dir);
    }
    ~Folder() { fs::remove_all(dir.parent_path()); }
};

// A cell of the window's list as the table asks for it.
pf::Value cell(KVAsyncProcessWindowController& w, const char* column, long row)
{
    // A temporary column is enough, as the controller looks only at its identifier.
    pf::TableColumn c(column);
    return w.tableView_objectValueForTableColumn_row(*w.tableView(), &c, row);
}

void loadTexts()
{
    // ASSERT_TRUE needs a function returning void, and the literal texts expected by the tests
    // come from this table.
    ASSERT_TRUE(ZRLocalize::localizeObject(std::string(LUMIO_SOURCE_DIR) + "/sdk/core/resources/localizeStrings.tlc").ok());
}

} // namespace

TEST(AsyncProcessWindow, JobsRunOneAfterAnotherAndEachShowsItsState)
{
    loadTexts();
    KVAsyncProcessWindowController window;
    Folder a("a"), b("b");
    auto first = std::make_shared<FileWritingJob>(a.dir, 12);
    auto second = std::make_shared<FileWritingJob>(b.dir, 6, std::set<int>{1, 4});
    window.addJob(first);
    window.addJob(second);
    // addJob starts the first job directly, so this holds before the main loop has run. Moving on
    // to the second job needs the poll timer and therefore runMainLoopUntil.
    EXPECT_EQ(window.runningJob(), first);
    EXPECT_EQ(first->asyncProcessWindowController(), &window);
    EXPECT_EQ(window.numberOfRowsInTableView(*window.tableView()), 2);
    EXPECT_EQ(cell(window, "detail", 0).stringValue(), "write a");
    EXPECT_EQ(cell(window, "files", 1).integerValue(), 6);
    EXPECT_EQ(cell(window, "state", 1).stringValue(), "Waiting");
    ASSERT_TRUE(pf::testing::runMainLoopUntil([&] { return window.runningJob() == second; }, 20));
    EXPECT_EQ(first->written(), 12) << "the second job starts when the first has finished";
    ASSERT_TRUE(pf::testing::runMainLoopUntil([&] { return !window.runningJob(); }, 20));
    // Six files less the two told to fail leaves four.
    EXPECT_EQ(second->written(), 4);
    EXPECT_EQ(second->status(), -2);
    EXPECT_EQ(window.failedTaskCount(), 2);
    EXPECT_EQ(KVAsyncProcessWindowController::stateText(*first, false), "12 files written");
    EXPECT_EQ(KVAsyncProcessWindowController::stateText(*second, false), "Done, 2 files failed");
    // A job that ended with failures counts as finished too, so both jobs leave the list.
    window.removeFinishedJobs();
    EXPECT_TRUE(window.jobs().empty());
}

TEST(AsyncProcessWindow, PauseHoldsTheJobAndCancelStopsIt)
{
    loadTexts();
    KVAsyncProcessWindowController window;
    Folder a("a"), b("b");
    // At 15 ms or more per file, 400 files take at least 6 seconds, which leaves time to pause and
    // cancel midway.
    auto job = std::make_shared<FileWritingJob>(a.dir, 400);
    auto next = std::make_shared<FileWritingJob>(b.dir, 3);
    window.addJob(job);
    window.addJob(next);
    ASSERT_TRUE(pf::testing::runMainLoopUntil([&] { return job->written() >= 3; }, 10));
    window.pause();
    EXPECT_EQ(window.procState(), 1);
    // pause only sets the state; the slot empties when a later poll sees it.
    ASSERT_TRUE(pf::testing::runMainLoopUntil([&] { return !window.runningJob(); }, 10));
    const int held = job->written();
    // The predicate is never true, so this simply runs the main loop for 0.2 seconds.
    pf::testing::runMainLoopUntil([] { return false; }, 0.2);
    // The extra one allows for a file in progress while held was being counted.
    EXPECT_LE(job->written(), held + 1) << "a paused job writes no more";
    EXPECT_EQ(next->written(), 0) << "and the next one waits";
    window.resume();
    EXPECT_EQ(window.runningJob(), job) << "the paused job goes on first";
    // More than two files past held is beyond that allowance, so the job must really have
    // continued.
    ASSERT_TRUE(pf::testing::runMainLoopUntil([&] { return job->written() > held + 2; }, 10));
    EXPECT_TRUE(window.cancelSelectedJob()) << "without a selection the running job is cancelled";
    EXPECT_TRUE(job->isCancel());
    EXPECT_EQ(KVAsyncProcessWindowController::stateText(*job, false), "Cancelled");
    EXPECT_LT(job->written(), 400);
    // The status reaches 100 on the worker thread before poll clears the running slot, so both are
    // awaited.
    ASSERT_TRUE(pf::testing::runMainLoopUntil([&] { return next->status() == 100 && !window.runningJob(); }, 10))
        << "the next job runs";
    EXPECT_EQ(next->written(), 3);
    EXPECT_FALSE(window.cancelSelectedJob()) << "nothing left to cancel";

    window.showWindow();
    EXPECT_TRUE(pf::UserDefaults::standardUserDefaults().boolForKey(KVAsyncProcessWindowController::kVisibleKey));
    window.closeWindow();
    EXPECT_FALSE(pf::UserDefaults::standardUserDefaults().boolForKey(KVAsyncProcessWindowController::kVisibleKey));

    // The title bar's close box hides the window the same way; it can be shown again.
    window.showWindow();
    // performClose goes through windowShouldClose, unlike the direct closeWindow call above.
    window.window()->performClose();
    EXPECT_FALSE(window.window()->isVisible());
    EXPECT_FALSE(pf::UserDefaults::standardUserDefaults().boolForKey(KVAsyncProcessWindowController::kVisibleKey));
    window.showWindow();
    EXPECT_TRUE(window.window()->isVisible()) << "a closed box does not end the window";
    window.closeWindow();
}

TEST(AsyncProgressDialog, ShownCentredOverTheViewAndClosedFromAnyThread)
{
    loadTexts();
    auto host = pf::Window::windowWithContentRect(pf::Rect(100, 100, 600, 400), pf::TitledWindowMask);
    auto view = std::make_shared<pf::View>(pf::Rect(200, 100, 400, 300));
    host->contentView()->addSubview(view);
    host->makeKeyAndOrderFront();
    KVAsyncProgressDialog* dialog = KVAsyncProgressDialog::sharedDialog();
    EXPECT_EQ(dialog, KVAsyncProgressDialog::sharedDialog());
    dialog->showWindowForView(view.get());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->message(), "Developing the RAW file...");
    const pf::Rect frame = dialog->window()->frame();
    // The view starts at (200, 100) and measures 400 by 300, so its centre in the window is (400,
    // 250).
    const pf::Point centre = host->convertBaseToScreen(pf::Point(400, 250));
    EXPECT_NEAR(frame.midX(), centre.x, 1.0);
    EXPECT_NEAR(frame.midY(), centre.y, 1.0);
    // Joining shows only that the call returned; the panel is hidden once the main loop runs the
    // queued close.
    std::thread([dialog] { dialog->closeWindow(); }).join();
    ASSERT_TRUE(pf::testing::runMainLoopUntil([&] { return !dialog->isVisible(); }, 5));
}
