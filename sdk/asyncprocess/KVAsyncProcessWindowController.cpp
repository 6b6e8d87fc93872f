/*
 * Keeps an ordered list of background jobs, runs at most one of them through running_, and shows
 * the list in a floating panel. addJob queues a job and starts the poll timer; poll notices that
 * the running job has ended or been paused, frees the slot and lets startNext pick the next one.
 * Pause and cancel act through state_, which jobs read from their own threads. lock_ guards jobs_
 * and running_, while the timer and the widgets belong to the main thread; reloadData is the way
 * for a worker to ask for a redraw.
 */
#include "sdk/asyncprocess/KVAsyncProcessWindowController.h"

#include "platform/MainQueue.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"
#include "sdk/core/ZRLocalize.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

std::string text(const char* id) { return ZRLocalize::getLocalizeObject()->getLocalizedString(id); }

// Fills the "%d" of a localized text without using that text as a printf format. A text lacking
// the placeholder comes back unchanged.
std::string replaceFirst(std::string s, const std::string& what, const std::string& with)
{
    if (auto at = s.find(what); at != std::string::npos)
        s.replace(at, what.size(), with);
    return s;
}

} // namespace

std::shared_ptr<KVAsyncProcessWindowController> KVAsyncProcessWindowController::sharedController()
{
    // Lives as long as the application: never torn down after the window system.
    static auto* shared = new std::shared_ptr<KVAsyncProcessWindowController>(
        std::make_shared<KVAsyncProcessWindowController>());
    return *shared;
}

KVAsyncProcessWindowController::KVAsyncProcessWindowController()
{
    build();
    // The null object accepts the notification from any sender. Jobs may post from their worker
    // threads, hence the atomic counter and a reload that goes through the main queue.
    failedToken_ = pf::NotificationCenter::defaultCenter().addObserverForName_object_usingBlock(
        kKVAsyncProcessJobFailedTaskNotification, nullptr, [this](const pf::Notification&) {
            failed_++;
            reloadData();
        });
}

KVAsyncProcessWindowController::~KVAsyncProcessWindowController()
{
    // The observer, the window delegate and the timer each hold a raw pointer to this controller,
    // so they are detached before the members go.
    pf::NotificationCenter::defaultCenter().removeObserver(failedToken_);
    window_->setDelegate(nullptr);
    if (timer_)
        timer_->invalidate();
}

void KVAsyncProcessWindowController::build()
{
    // A panel over the main window: shown as a function starts, it is not buried under it.
    auto panel = std::make_shared<pf::Panel>(pf::Rect(0, 0, 560, 260), pf::TitledWindowMask | pf::ClosableWindowMask
                                                                          | pf::ResizableWindowMask);
    panel->setFloatingPanel(true);
    window_ = panel;
    window_->center();
    window_->setTitle(text("IDGZ_ASYNC_WINDOW_TITLE"));
    window_->setDelegate(this);
    auto& content = *window_->contentView();
    auto scroll = std::make_shared<pf::ScrollView>(pf::Rect(10, 44, 540, 206));
    scroll->setHasVerticalScroller(true);
    scroll->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewHeightSizable);
    table_ = std::make_shared<pf::TableView>(pf::Rect(0, 0, 540, 206));
    // The identifiers are the keys that tableView_objectValueForTableColumn_row compares; "state"
    // has no test of its own there and is the fall-through case.
    for (const auto& [id, title, width] :
         std::vector<std::tuple<const char*, const char*, double>>{{"date", "IDGZ_ASYNC_DATE", 140},
                                                                   {"detail", "IDGZ_ASYNC_DETAIL", 170},
                                                                   {"files", "IDGZ_ASYNC_FILES", 60},
                                                                   {"state", "IDGZ_ASYNC_STATE", 150}}) {
        auto c = std::make_shared<pf::TableColumn>(id);
        c->setTitle(text(title));
        c->setWidth(width);
        table_->addTableColumn(c);
    }
    scroll->setDocumentView(table_);
    content.addSubview(scroll);
    table_->setDataSource(this);
    auto button = [&](const char* title, double x, std::function<void()> act) {
        auto b = std::make_shared<pf::Button>(pf::Rect(x, 8, 120, 28));
        b->setTitle(text(title));
        b->setAutoresizingMask(pf::ViewMinXMargin | pf::ViewMaxYMargin);
        b->setHandler([act = std::move(act)](pf::Control&) { act(); });
        content.addSubview(b);
        return b;
    };
    clearButton_ = button("IDGZ_ASYNC_CLEAR", 170, [this] { removeFinishedJobs(); });
    pauseButton_ = button("IDGZ_ASYNC_PAUSE", 300, [this] { state_ == 1 ? resume() : pause(); });
    cancelButton_ = button("IDGZ_CANCEL", 430, [this] { cancelSelectedJob(); });
    updateButtons();
}

void KVAsyncProcessWindowController::showWindow()
{
    window_->makeKeyAndOrderFront();
    pf::UserDefaults::standardUserDefaults().setBool_forKey(true, kVisibleKey);
}

void KVAsyncProcessWindowController::closeWindow()
{
    window_->orderOut();
    pf::UserDefaults::standardUserDefaults().setBool_forKey(false, kVisibleKey);
}

// Hides the window through closeWindow so that the stored visibility flag is cleared too, then
// answers false to stop the window from closing itself.
std::optional<bool> KVAsyncProcessWindowController::windowShouldClose(pf::Window&)
{
    closeWindow();
    return false;
}

void KVAsyncProcessWindowController::addJob(const KVAsyncProcessJobRef& job)
{
    if (!job)
        return;
    // The job gets its controller before it enters the list, because startNext may run it at once
    // and its thread may then read procState.
    job->setAsyncProcessWindowController(this);
    {
        std::lock_guard g(lock_);
        jobs_.push_back(job);
    }
    // The timer exists only while there is work: poll drops it when nothing is pending, and the
    // next added job creates it again.
    if (!timer_) {
        std::weak_ptr<bool> alive = alive_;
        timer_ = pf::Timer::scheduledTimerWithTimeInterval_target_repeats(
            kPollInterval, this,
            [this, alive](pf::Timer&) {
                if (alive.lock())
                    poll();
            },
            true);
    }
    startNext();
    table_->reloadData();
}

std::vector<KVAsyncProcessJobRef> KVAsyncProcessWindowController::jobs() const
{
    std::lock_guard g(lock_);
    return jobs_;
}

KVAsyncProcessJobRef KVAsyncProcessWindowController::runningJob() const
{
    std::lock_guard g(lock_);
    return running_;
}

// Takes the first job in list order that is neither cancelled nor finished, and does nothing while
// a job runs or state_ is not 0. A paused job keeps its place, so one stopped at 40 percent is
// chosen before a later one at 0. running_ is set under the lock, so a second call cannot start
// another job, but runJob is called after the lock is released: a job asking for jobs() or
// runningJob() would otherwise deadlock on the non-recursive mutex.
void KVAsyncProcessWindowController::startNext()
{
    KVAsyncProcessJobRef next;
    {
        std::lock_guard g(lock_);
        if (running_ || state_ != 0)
            return;
        for (const auto& j : jobs_)
            if (!j->isCancel() && !KVAsyncProcessJob::isFinishedStatus(j->status())) {
                next = j;
                break;
            }
        running_ = next;
    }
    if (next)
        next->runJob();
    updateButtons();
}

void KVAsyncProcessWindowController::poll()
{
    KVAsyncProcessJobRef running = runningJob();
    if (running && (running->isCancel() || KVAsyncProcessJob::isFinishedStatus(running->status()))) {
        std::lock_guard g(lock_);
        running_.reset();
    } else if (running && state_ == 1) {
        // A paused job stops at its next file and is run again on Resume.
        std::lock_guard g(lock_);
        running_.reset();
    }
    startNext();
    table_->reloadData();
    // A paused job still has an unfinished status and counts as pending, so the timer keeps
    // ticking through a pause. It ends only when each listed job is cancelled or finished.
    if (!runningJob() && timer_) {
        bool pending = false;
        for (const auto& j : jobs())
            pending = pending || (!j->isCancel() && !KVAsyncProcessJob::isFinishedStatus(j->status()));
        if (!pending) {
            timer_->invalidate();
            timer_.reset();
        }
    }
}

void KVAsyncProcessWindowController::pause()
{
    state_ = 1;
    updateButtons();
}

void KVAsyncProcessWindowController::resume()
{
    state_ = 0;
    startNext();
    updateButtons();
}

bool KVAsyncProcessWindowController::cancelSelectedJob()
{
    KVAsyncProcessJobRef job;
    const long row = table_->selectedRow();
    {
        std::lock_guard g(lock_);
        // A row of -1, or one past the end, means no usable selection and falls back to the
        // running job, which may be null.
        if (row >= 0 && row < long(jobs_.size()))
            job = jobs_[std::size_t(row)];
        else
            job = running_;
    }
    if (!job || KVAsyncProcessJob::isFinishedStatus(job->status()))
        return false;
    const bool wasRunning = job == runningJob();
    // State 2 makes a job that watches procState leave its loop between files, before cancelJob
    // possibly waits for its thread.
    if (wasRunning)
        state_ = 2;
    const bool ok = job->cancelJob();
    if (wasRunning) {
        std::lock_guard g(lock_);
        running_.reset();
    }
    state_ = 0;
    // Starting the next job here saves waiting up to a quarter of a second for the next poll.
    startNext();
    table_->reloadData();
    return ok;
}

void KVAsyncProcessWindowController::removeFinishedJobs()
{
    {
        std::lock_guard g(lock_);
        std::erase_if(jobs_, [this](const KVAsyncProcessJobRef& j) {
            // The job in running_ is kept even if its status already reads 100; it can be removed
            // once poll has released it.
            return j != running_ && (j->isCancel() || KVAsyncProcessJob::isFinishedStatus(j->status()));
        });
    }
    table_->reloadData();
}

void KVAsyncProcessWindowController::reloadData()
{
    // The block may reach the main queue after the controller is gone. alive_ dies with the
    // controller, so the weak pointer then fails to lock and the raw this is not touched.
    std::weak_ptr<bool> alive = alive_;
    pf::mainQueue().async([this, alive] {
        if (alive.lock())
            table_->reloadData();
    });
}

void KVAsyncProcessWindowController::updateButtons()
{
    pauseButton_->setTitle(text(state_ == 1 ? "IDGZ_ASYNC_RESUME" : "IDGZ_ASYNC_PAUSE"));
}

std::string KVAsyncProcessWindowController::stateText(const KVAsyncProcessJob& job, bool running)
{
    // The status is read once because a worker may change it between the tests below. Cancellation
    // wins over the number, so a job cancelled at 40 shows as cancelled; -2 reports 2 failed
    // files, and 40 shows "40%" only for the running job and the waiting text otherwise.
    const int s = job.status();
    if (job.isCancel())
        return text("IDGZ_ASYNC_CANCELLED");
    if (s >= 100)
        return job.completeMessage();
    if (s < 0)
        return replaceFirst(text("IDGZ_ASYNC_FAILED_FILES"), "%d", std::to_string(-s));
    if (!running)
        return text("IDGZ_ASYNC_WAITING");
    return std::to_string(std::clamp(s, 0, 99)) + "%";
}

long KVAsyncProcessWindowController::numberOfRowsInTableView(pf::TableView&)
{
    std::lock_guard g(lock_);
    return long(jobs_.size());
}

pf::Value KVAsyncProcessWindowController::tableView_objectValueForTableColumn_row(pf::TableView&,
                                                                                  pf::TableColumn* column, long row)
{
    KVAsyncProcessJobRef job;
    bool running = false;
    {
        std::lock_guard g(lock_);
        // The list can shrink between the table's row count and this request, so the row is
        // checked again under the lock. The job reference is copied out, which keeps the job alive
        // for the unlocked calls below.
        if (row < 0 || row >= long(jobs_.size()) || !column)
            return pf::Value();
        job = jobs_[std::size_t(row)];
        running = job == running_;
    }
    const std::string& id = column->identifier();
    if (id == "date") {
        const std::time_t t = std::time_t(job->shootingDateAndTime().unixSeconds());
        std::tm tm{};
        localtime_r(&t, &tm);
        char buf[32];
        // This format takes 19 characters for a four-digit year, so it fits the buffer with its
        // terminator.
        std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
        return pf::Value(std::string(buf));
    }
    if (id == "detail")
        return pf::Value(job->detail());
    if (id == "files")
        return pf::Value(int64_t(job->numberOfFiles()));
    return pf::Value(stateText(*job, running));
}
