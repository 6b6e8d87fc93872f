// The application's life: launch, terminate requests, the last window, signals.
#include "platform/ui/Application.h"

#include "platform/MainQueue.h"
#include "platform/ModalSession.h"
#include "platform/NotificationCenter.h"
#include "platform/RunLoop.h"
#include "platform/ui/Window.h"

#include <QApplication>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace pf {

namespace {

// Read end and write end; -1 means no pipe is open. Global because a signal handler receives no
// context pointer.
int gSignalPipe[2] = {-1, -1};

// Runs in signal context, where only async-signal-safe calls such as write are allowed; the real
// work waits for the main loop. If the pipe is full the byte is lost, but those already in it wake
// the loop just the same.
void onTerminationSignal(int sig)
{
    const unsigned char b = static_cast<unsigned char>(sig);
    if (gSignalPipe[1] >= 0)
        (void)!::write(gSignalPipe[1], &b, 1);
}

// SIGTERM and SIGINT reach the main loop through a pipe and become terminate requests.
class SignalWatch {
public:
    SignalWatch()
    {
        // O_NONBLOCK lets the draining loop below end when the pipe is empty and keeps the handler
        // from blocking; O_CLOEXEC keeps the pipe out of programs started by exec. On failure no
        // handler is installed.
        if (::pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        notifier_ = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read);
        // Empties the pipe first, so several signals arriving together make one terminate request.
        // The byte's value is not used: both signals mean the same here.
        QObject::connect(notifier_, &QSocketNotifier::activated, [] {
            unsigned char b[16];
            while (::read(gSignalPipe[0], b, sizeof b) > 0) {
            }
            Application::sharedApplication().terminate(nullptr);
        });
        // The handlers go in last, when the pipe and its notifier are ready to receive.
        struct sigaction sa {};
        sa.sa_handler = &onTerminationSignal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        sigaction(SIGTERM, &sa, &oldTerm_);
        sigaction(SIGINT, &sa, &oldInt_);
    }
    ~SignalWatch()
    {
        // Without a pipe the constructor saved no old handlers, so there is nothing to restore.
        if (gSignalPipe[0] < 0)
            return;
        // The old handlers come back before the pipe closes, so that no signal writes to a closed
        // descriptor.
        sigaction(SIGTERM, &oldTerm_, nullptr);
        sigaction(SIGINT, &oldInt_, nullptr);
        delete notifier_;
        ::close(gSignalPipe[0]);
        ::close(gSignalPipe[1]);
        gSignalPipe[0] = gSignalPipe[1] = -1;
    }
    SignalWatch(const SignalWatch&) = delete;
    SignalWatch& operator=(const SignalWatch&) = delete;

private:
    QSocketNotifier* notifier_ = nullptr;
    struct sigaction oldTerm_ {};
    struct sigaction oldInt_ {};
};

} // namespace

// launched_ turns true between the two notifications: hasFinishedLaunching() is still false for
// the first on an initial launch and already true for whoever hears the second.
void Application::finishLaunching()
{
    auto& center = NotificationCenter::defaultCenter();
    Notification will(kApplicationWillFinishLaunchingNotification, this);
    if (appDelegate_)
        appDelegate_->applicationWillFinishLaunching(will);
    center.postNotification(will);
    launched_ = true;
    Notification did(kApplicationDidFinishLaunchingNotification, this);
    if (appDelegate_)
        appDelegate_->applicationDidFinishLaunching(did);
    center.postNotification(did);
}

int Application::run()
{
    // A nested call returns 0 at once and leaves the running loop alone.
    if (running_)
        return 0;
    // The rule of the last window is ours, not Qt's.
    QApplication::setQuitOnLastWindowClosed(false);
    running_ = true;
    terminating_ = false;
    setRefusesModalRuns(false);
    // Lives until run returns, when its destructor puts the earlier signal handlers back.
    std::unique_ptr<SignalWatch> signalWatch;
    if (terminatesOnSignals_)
        signalWatch = std::make_unique<SignalWatch>();
    // Queued, so launching happens inside the running loop. A terminate request granted before
    // that pass skips launching altogether.
    mainQueue().async([this] {
        if (!terminating_)
            finishLaunching();
    });
    const int code = RunLoop::runMain();
    running_ = false;
    // Left for the next run (tests run the application more than once).
    setRefusesModalRuns(false);
    pendingReply_ = false;
    asking_ = false;
    return code;
}

void Application::terminate(Object* /*sender*/)
{
    if (terminating_ || pendingReply_ || asking_)
        return;
    TerminateReply reply = TerminateReply::TerminateNow;
    if (appDelegate_) {
        // The delegate may run a loop of its own while it decides, for instance to show an alert;
        // the flag makes a second request arriving meanwhile a no-op.
        asking_ = true;
        reply = appDelegate_->applicationShouldTerminate(*this);
        asking_ = false;
    }
    switch (reply) {
    case TerminateReply::TerminateNow:
        terminateNow();
        break;
    case TerminateReply::TerminateLater:
        pendingReply_ = true;
        break;
    case TerminateReply::TerminateCancel:
        break;
    }
}

// A reply counts only while a request is pending, so a second or stray one does nothing. After a
// refusal, terminate can ask again.
void Application::replyToApplicationShouldTerminate(bool shouldTerminate)
{
    if (!pendingReply_)
        return;
    pendingReply_ = false;
    if (shouldTerminate)
        terminateNow();
}

// The order matters: new modal runs are refused before the current ones are aborted, so code that
// unwinds from one cannot open another. The loop is told to quit last, after the delegate and the
// observers have heard. Outside run there is no main loop to quit, so only the flags and
// notifications apply.
void Application::terminateNow()
{
    if (terminating_)
        return;
    terminating_ = true;
    setRefusesModalRuns(true);
    abortAllModalRuns();
    Notification will(kApplicationWillTerminateNotification, this);
    if (appDelegate_)
        appDelegate_->applicationWillTerminate(will);
    NotificationCenter::defaultCenter().postNotification(will);
    if (running_)
        RunLoop::quit(0);
}

void Application::windowDidClose(Window* /*w*/)
{
    // Several windows closing in one pass share a single queued check.
    if (!running_ || terminating_ || lastWindowCheckQueued_)
        return;
    lastWindowCheckQueued_ = true;
    // Decided on the next pass, once the closing window is gone from the screen.
    mainQueue().async([this] {
        // Cleared first, so a window closing during the check can queue a new one.
        lastWindowCheckQueued_ = false;
        if (terminating_ || !appDelegate_)
            return;
        for (Window* w : windows_)
            if (w->isVisible())
                return;
        if (appDelegate_->applicationShouldTerminateAfterLastWindowClosed(*this).value_or(false))
            terminate(this);
    });
}

} // namespace pf
