// KVAsyncProcessWindowController: the shared window of background jobs. Jobs added
// run one at a time in the order they came; the window lists each with its date,
// detail, files and state, polled while a job runs. Pause holds the next job and
// sets procState 1 (jobs check it between files and stop early; a paused job is run
// again from where it stopped on Resume); Cancel cancels the selected job, or the
// running one. procState: 0 running, 1 paused, 2 cancelled. The window's visibility
// is kept under "zrUDAsyncWindowIsVisible"; the close box hides the window through
// closeWindow, so the controller and its jobs live on. The window is a floating panel,
// centred when made.
#pragma once

#include "platform/NotificationCenter.h"
#include "platform/Timer.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "sdk/asyncprocess/KVAsyncProcessJob.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace pf {
class Button;
class TextField;
} // namespace pf

class KVAsyncProcessWindowController : public pf::Object, public pf::TableViewDataSource, public pf::WindowDelegate {
public:
    static constexpr const char* kVisibleKey = "zrUDAsyncWindowIsVisible";
    static constexpr double kPollInterval = 0.25;

    static std::shared_ptr<KVAsyncProcessWindowController> sharedController();
    KVAsyncProcessWindowController();
    ~KVAsyncProcessWindowController() override;
    std::string className() const override { return "KVAsyncProcessWindowController"; }

    const std::shared_ptr<pf::Window>& window() const { return window_; }
    const std::shared_ptr<pf::TableView>& tableView() const { return table_; }
    void showWindow();
    void closeWindow();

    void addJob(const KVAsyncProcessJobRef& job);
    std::vector<KVAsyncProcessJobRef> jobs() const;
    KVAsyncProcessJobRef runningJob() const;
    int procState() const { return state_.load(); }
    void pause();
    void resume();
    // Cancels the selected job, else the running one; finished jobs stay listed.
    bool cancelSelectedJob();
    void removeFinishedJobs();
    // Safe from any thread: the list is redrawn on the main thread.
    void reloadData();
    int failedTaskCount() const { return failed_.load(); }
    // The text the state column shows for a job.
    static std::string stateText(const KVAsyncProcessJob& job, bool running);

    long numberOfRowsInTableView(pf::TableView&) override;
    pf::Value tableView_objectValueForTableColumn_row(pf::TableView&, pf::TableColumn* column, long row) override;
    std::optional<bool> windowShouldClose(pf::Window&) override;

private:
    void build();
    void poll();
    void startNext();
    void updateButtons();

    std::shared_ptr<pf::Window> window_;
    std::shared_ptr<pf::TableView> table_;
    std::shared_ptr<pf::Button> pauseButton_, cancelButton_, clearButton_;
    mutable std::mutex lock_;
    std::vector<KVAsyncProcessJobRef> jobs_;
    KVAsyncProcessJobRef running_;
    std::atomic<int> state_{0};
    std::atomic<int> failed_{0};
    pf::TimerRef timer_;
    pf::ObserverToken failedToken_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
