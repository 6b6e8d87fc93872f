// The job lists on the real browse window:
//   - the export job view shown with N finished jobs (default 2,000): the time of its
//     show (target: under 0.5 s), of scrolling through it a screen at a time, and of
//     its reload after one more job;
//   - 100 upload rows ticking every 0.01 s while their operations update counts and
//     progress: the main thread's CPU time over the run, against a floor of the same
//     100 bars and texts updated by one 0.01 s timer without reading any operation
//     (target: within 1.5x).
// Usage: bench_jobviews [jobs (default 2000)] [--seconds S (default 3)]
#include "app/browse/ZRBrowsWindowController.h"
#include "app/navigation/TevSourceList.h"
#include "app/properties/jobs/TevBrowseExtensionExportJob.h"
#include "app/properties/jobs/TevBrowseExtensionUploadTask.h"
#include "app/properties/jobs/TevUploadTaskViewController.h"
#include "platform/RunLoop.h"
#include "platform/Timer.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/TextField.h"
#include "sdk/core/ZRFormatString.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/operations/TevOperationQueue.h"
#include "sdk/thumbnails/TevKV3DocumentView.h"
#include "sdk/ui/TevSkinProgressIndicator.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Counts CPU time of the calling thread alone, so the busy upload threads add nothing to it. Only
// the difference between two readings on the same thread means anything.
double threadCPUSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Keeps the main thread serving its run loop and the application's events for the given time, in
// slices of 5 ms. The deadline is tested only between slices, so a slow callback can carry a spin
// past its end.
void spin(double seconds)
{
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
        pf::RunLoop::currentRunLoop().runForTimeInterval(0.005);
        pf::Application::processEvents();
    }
}

// An upload that keeps changing its counts and progress until cancelled.
class BusyUpload : public TevUploadOperation {
public:
    // Runs until cancelled, stepping about once a millisecond at most. Progress changes at each
    // step and wraps after 99, while the count moves once per 100 steps and wraps at 1000: step
    // 250 sets count 2 and progress 50. Nothing else ends the loop, so each upload has to be
    // cancelled before it is waited for.
    void main() override
    {
        setTotalCount(1000);
        std::int64_t i = 0;
        while (!isCancelled()) {
            setCurrentCount((i / 100) % 1000);
            setProgressValue(i % 100);
            ++i;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
};

} // namespace

int main(int argc, char** argv)
{
    int jobs = 2000;
    double seconds = 3;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc)
            seconds = std::atof(argv[++i]);
        else
            jobs = std::atoi(argv[i]);
    }
    // Has to come before the application object is made, since Qt picks its platform then. A
    // platform already set in the environment is kept, so the bench can also be run on a real
    // display.
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    pf::Application::sharedApplication();
    char pattern[] = "/tmp/bench-jobviews-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const std::string dir = pattern;
    if (!ZRLocalize::localizeObject(std::string(LUMIO_SOURCE_DIR) + "/sdk/core/resources/localizeStrings.tlc").ok())
        return 1;
    // The settings file lies in the temporary folder, and the window is pointed at that same
    // folder as the one to open. The object is declared before the window, which holds a pointer
    // to it, and so outlives it.
    pf::UserDefaults defaults("benchjobviews", dir + "/settings.plist");
    defaults.setObject_forKey(pf::Value(dir), "zrBWOpenDirPathKey");
    auto window = ZRBrowsWindowController::controllerWithWindowNibName("ZRBrowsWindow", &defaults);
    window->initWindowWithFrame(pf::Rect(0, 0, 1200, 800));
    window->setupBrowseWindow();
    window->showWindow(nullptr);
    TevBrowseExtensionExportJob::registerMaker();
    TevBrowseExtensionUploadTask::registerMaker();

    // Export job view with the jobs shown.
    auto* manager = TevOperationQueue::sharedQueue()->exportJobManager();
    // The source picture is never created in the temporary folder, so the jobs have no image to
    // process; they serve to fill the list with rows.
    for (int i = 0; i < jobs; ++i) {
        pf::Array items{pf::Dictionary{{kTevExportSourceFilePath, dir + "/missing.jpg"},
                                       {kTevExportDestFilePath, dir + "/out/missing.jpg"}}};
        manager->addJob(std::make_shared<TevExportJobInfo>("job", nullptr, items));
    }
    // The jobs must be over before the clock starts, or their work would mix with the time of the
    // show. The short spin then lets the main thread handle what they left pending.
    manager->queue().waitUntilAllOperationsAreFinished();
    spin(0.2);
    auto list = std::make_shared<TevBrowseExtensionExportJob>();
    list->setBrowse(window.get());
    // Only the call itself is timed. No events are processed before the second reading, so work
    // that the show leaves to the run loop is not in the figure.
    const auto t0 = Clock::now();
    list->show();
    const double showSeconds = std::chrono::duration<double>(Clock::now() - t0).count();
    std::printf("export job view: %d jobs shown in %.3f s (target under 0.5 s), %zu rows\n", jobs, showSeconds,
                list->jobViewControllers().size());

    auto dv = window->documentView();
    // The lower bound of 1 keeps the scroll step positive, so the loop below ends even if the
    // visible height is zero.
    const double screen = std::max(1.0, dv->visibleRect().height());
    int screens = 0;
    double slowest = 0;
    const auto s0 = Clock::now();
    // Starts one screen down because the first screen is already in view. With a 2000-high view
    // and 600-high screens it visits 600, 1200 and 1800, which makes three screens. The height is
    // read again on each pass, so a view that changes size while scrolling is still followed to
    // its end.
    for (double y = screen; y < dv->frame().height(); y += screen) {
        const auto a = Clock::now();
        dv->scrollPoint(pf::Point(0, y));
        slowest = std::max(slowest, std::chrono::duration<double>(Clock::now() - a).count());
        ++screens;
    }
    std::printf("export job view: scrolled through in %d screens in %.3f s, slowest screen %.1f ms\n", screens,
                std::chrono::duration<double>(Clock::now() - s0).count(), slowest * 1000);
    manager->addJob(std::make_shared<TevExportJobInfo>(
        "job", nullptr,
        pf::Array{pf::Dictionary{{kTevExportSourceFilePath, dir + "/missing.jpg"}, {kTevExportDestFilePath, dir + "/out/missing.jpg"}}}));
    // Waiting here keeps the extra job's own run out of the reload time.
    manager->queue().waitUntilAllOperationsAreFinished();
    const auto r0 = Clock::now();
    // The handler is called directly rather than through a posted notification, so the time holds
    // the reload without any delivery delay.
    list->exportJobReloadStatus(pf::Notification(kTevExportReloadJobStatus));
    std::printf("export job view: reload after one more job in %.3f s, %zu rows\n",
                std::chrono::duration<double>(Clock::now() - r0).count(), list->jobViewControllers().size());
    list->hide();

    // Upload rows against the floor.
    const int kRows = 100;
    std::vector<std::shared_ptr<BusyUpload>> uploads;
    for (int i = 0; i < kRows; ++i) {
        uploads.push_back(std::make_shared<BusyUpload>());
        // The thread is detached, so the lambda takes its own shared pointer to keep the operation
        // alive. The wait at the end of main takes the place of a join.
        std::thread([op = uploads.back()] { op->start(); }).detach();
    }
    std::vector<std::shared_ptr<TevUploadTaskViewController>> rows;
    for (int i = 0; i < kRows; ++i) {
        auto row = std::make_shared<TevUploadTaskViewController>();
        row->setUploadOperation(uploads[std::size_t(i)]);
        dv->addSubview(row->view());
        row->view()->setFrame(pf::Rect(0, i * TevUploadTaskViewController::kRowHeight, 1000, TevUploadTaskViewController::kRowHeight));
        rows.push_back(row);
    }
    // Lets the new rows settle, so that their first layout and ticks fall outside the CPU reading.
    spin(0.3);
    double c0 = threadCPUSeconds();
    spin(seconds);
    const double rowsCPU = threadCPUSeconds() - c0;
    // Stops the rows' own timers, or their ticks would be charged to the floor as well. The rows
    // themselves stay, since the floor writes to the same bars and texts.
    for (auto& r : rows)
        if (r->progressTimer())
            r->progressTimer()->invalidate();

    // The floor: the same bars and texts set by one timer from a counter.
    std::int64_t tick = 0;
    // The callback holds references to the counter and the rows in main, so the timer has to be
    // invalidated while both still exist.
    auto floorTimer = pf::Timer::timerWithTimeInterval_target_repeats(
        0.01, nullptr,
        [&](pf::Timer&) {
            ++tick;
            for (auto& r : rows) {
                // Tick 250 sets the bar to 50 and the text to file 3 of 1000. The values come from
                // the counter alone, so the floor has the cost of setting and formatting but not
                // of asking an operation.
                r->progressIndicator()->setDoubleValue(double(tick % 100));
                r->progressValueField()->setStringValue(
                    ZRFormatString(ZRLocalize::getLocalizeObject()->getLocalizedString("IDGM_KV2_UPLOADING_FILES_FORMAT"),
                                   {std::int64_t(tick / 100 + 1), std::int64_t(1000)}));
            }
        },
        true);
    pf::RunLoop::currentRunLoop().addTimer_forMode(floorTimer, pf::kRunLoopCommonModes);
    c0 = threadCPUSeconds();
    // Same length as the run of the rows, and the uploads are still working in the background, so
    // both readings are taken under the same load.
    spin(seconds);
    const double floorCPU = threadCPUSeconds() - c0;
    floorTimer->invalidate();
    // All are cancelled before the first wait below, so they wind down together instead of one
    // after another.
    for (auto& u : uploads)
        u->cancel();
    std::printf("upload rows: %d rows ticking, main-thread CPU %.3f s over %.1f s; floor %.3f s; ratio %.2f (target within 1.5x)\n",
                kRows, rowsCPU, seconds, floorCPU, floorCPU > 0 ? rowsCPU / floorCPU : 0.0);
    for (auto& u : uploads)
        u->waitUntilFinished();
    // The window goes first because the folder removed next holds its settings file and is the one
    // it was opened on.
    window.reset();
    fs::remove_all(dir);
    return 0;
}
