// Run loops and delayed calls on Qt's event loop.
#include "platform/RunLoop.h"

#include "platform/MainQueue.h"
#include "platform/RunLoop_p.h"
#include "platform/Timer.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <map>
#include <optional>

namespace pf {

namespace {

// Set during static initialization, so it names the thread that loaded the program. It stands in
// for the main thread until an application object exists.
const std::thread::id gLoadThread = std::this_thread::get_id();
void (*gApplicationFactory)() = nullptr;
// One rising sequence serves mode entries, runs, timer order and perform tokens. It starts at 1,
// which leaves 0 free to mean "no token".
std::atomic<std::uint64_t> gNextId{1};
std::atomic<int> gExitCode{0};

std::uint64_t nextId() { return gNextId.fetch_add(1); }

// Every live run loop, for cancelling delayed calls by token or target.
std::mutex& registryMutex()
{
    static std::mutex m;
    return m;
}
std::set<RunLoop::Impl*>& registry()
{
    static std::set<RunLoop::Impl*> loops;
    return loops;
}

// A timer in the common modes also fires in the default, modal panel and event tracking modes. Any
// other mode needs the timer to be added under that exact name.
bool modeMatches(const std::set<RunLoopMode>& timerModes, const RunLoopMode& mode)
{
    if (timerModes.count(mode))
        return true;
    if (timerModes.count(kRunLoopCommonModes))
        return mode == kDefaultRunLoopMode || mode == kModalPanelRunLoopMode || mode == kEventTrackingRunLoopMode
               || mode == kRunLoopCommonModes;
    return false;
}

// Ten years ahead rather than the clock's maximum, so that subtracting the current time from it
// stays in range.
SteadyTime farFuture() { return SteadyClock::now() + std::chrono::hours(24 * 365 * 10); }

} // namespace

// Recursive because holders call functions that lock again: stop() calls quitRun(), and
// rescheduleHere() reaches effectiveMode() through isEligible(). One mutex covers the timers,
// modes and runs of all loops.
std::recursive_mutex& runLoopMutex()
{
    static std::recursive_mutex m;
    return m;
}

SteadyTime steadyTimeForDate(Date date)
{
    // The distance is measured once on the wall clock and then applied to the steady clock, so a
    // later change of the system time does not move the result.
    double delta = date.secondsSinceReferenceDate - Date::now().secondsSinceReferenceDate;
    // The clamp to about 31.7 years either way keeps the cast in range: 1e9 seconds are 1e18
    // nanoseconds, below the 64-bit limit of about 9.2e18.
    delta = std::clamp(delta, -1.0e9, 1.0e9);
    return SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(delta));
}

Date dateForSteadyTime(SteadyTime time)
{
    double delta = std::chrono::duration<double>(time - SteadyClock::now()).count();
    return Date{Date::now().secondsSinceReferenceDate + delta};
}

Date dateWithTimeIntervalSinceNow(TimeInterval seconds)
{
    return Date{Date::now().secondsSinceReferenceDate + seconds};
}

// ---- RunLoop::Impl

RunLoop::Impl::Impl(RunLoop* o, bool mainLoop)
    : owner(o)
    , isMain(mainLoop)
{
    if (isMain) {
        thread = gLoadThread;
    } else {
        // An adopted thread gets its event dispatcher from its first event loop.
        { QEventLoop ensureDispatcher; }
        thread = std::this_thread::get_id();
    }
    context = new QObject;
    // As a child of context, the timer moves to another thread with it and is deleted with it.
    wake = new QTimer(context);
    wake->setSingleShot(true);
    wake->setTimerType(Qt::PreciseTimer);
    QObject::connect(wake, &QTimer::timeout, context, [this] { fireDue(); });
    if (isMain) {
        // Made from a worker: hand the objects to the main thread.
        QThread* mainThread = QCoreApplication::instance()->thread();
        // A QTimer can only be started and stopped in the thread it belongs to, and
        // rescheduleHere() does both on the loop's thread.
        if (QThread::currentThread() != mainThread)
            context->moveToThread(mainThread);
    }
    std::lock_guard<std::mutex> g(registryMutex());
    registry().insert(this);
}

RunLoop::Impl::~Impl()
{
    {
        // Leaving the registry first means cancelMatching() can no longer reach this loop. The
        // lock is released before runLoopMutex is taken, so the two are not nested here.
        std::lock_guard<std::mutex> g(registryMutex());
        registry().erase(this);
    }
    std::vector<TimerRef> left;
    {
        // Under the lock: a timer call from another thread never meets a half-gone loop.
        std::lock_guard<std::recursive_mutex> g(runLoopMutex());
        // The references move to a vector declared outside the locked block, so the last release
        // of a timer, and of whatever its action holds, happens after the unlock.
        left.swap(timers);
        for (auto& t : left) {
            t->impl().valid = false;
            t->impl().loop = nullptr;
        }
        delete context;
        // reschedule() tests this pointer under the same lock, so a late call from another thread
        // posts nothing.
        context = nullptr;
        wake = nullptr;
    }
}

RunLoopMode RunLoop::Impl::effectiveMode() const
{
    std::lock_guard<std::recursive_mutex> g(runLoopMutex());
    // The most recently entered mode that is still open decides; with none open the loop counts as
    // being in the default mode.
    return modes.empty() ? kDefaultRunLoopMode : modes.back().mode;
}

bool RunLoop::Impl::isEligible(const Timer::Impl& t) const
{
    return t.valid && modeMatches(t.modes, effectiveMode());
}

std::uint64_t RunLoop::Impl::pushMode(const RunLoopMode& mode)
{
    std::uint64_t id = nextId();
    {
        std::lock_guard<std::recursive_mutex> g(runLoopMutex());
        modes.push_back({mode, id});
    }
    // A new mode changes which timers are eligible, so the wake timer must be set again.
    reschedule();
    return id;
}

void RunLoop::Impl::popMode(std::uint64_t id)
{
    {
        std::lock_guard<std::recursive_mutex> g(runLoopMutex());
        // The entry is found by id, not taken from the top, so scopes may end out of order. With A
        // then B open, popping A leaves B in effect; an unknown id changes nothing.
        auto it = std::find_if(modes.begin(), modes.end(), [&](const ModeEntry& e) { return e.id == id; });
        if (it != modes.end())
            modes.erase(it);
    }
    reschedule();
}

// Runs a nested event loop until done() answers true, the deadline passes or quitRun() ends it.
// done() is asked only before each exec(), not after each event.
void RunLoop::Impl::runInMode(const RunLoopMode& mode, SteadyTime deadline, const std::function<bool()>& done,
                              std::uint64_t* runIdOut)
{
    std::uint64_t modeId = pushMode(mode);
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    limit.setTimerType(Qt::PreciseTimer);
    // Code 0 means that the wait ran out, and the loop below checks done() and the deadline again.
    // Code 1 comes from quitRun() and ends the run.
    QObject::connect(&limit, &QTimer::timeout, &loop, [&loop] { loop.exit(0); });
    std::uint64_t runId = nextId();
    // Written before any event is handled, so code called from within this run can already pass
    // the id to quitRun().
    if (runIdOut)
        *runIdOut = runId;
    {
        std::lock_guard<std::recursive_mutex> g(runLoopMutex());
        runs.push_back({runId, &loop, false});
    }
    bool ran = false;
    while (!(done && done())) {
        auto now = SteadyClock::now();
        if (now >= deadline) {
            // A run whose limit has passed already still handles what is pending once.
            if (!ran)
                runOnePass(mode);
            break;
        }
        ran = true;
        // Rounding up avoids a busy loop just before the deadline: 0.4 ms left waits 1 ms, not 0.
        // The one-day cap, 86,400,000 ms, fits an int, so a longer run is made of several waits.
        auto ms = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
        limit.start(static_cast<int>(std::min<long long>(ms, 24LL * 3600 * 1000)));
        if (loop.exec() == 1)
            break; // stop() or quitRun
    }
    limit.stop();
    {
        std::lock_guard<std::recursive_mutex> g(runLoopMutex());
        // The entry holds a pointer to the local event loop, so it must be gone before this
        // function returns; quitRun() would otherwise call into a destroyed object.
        runs.erase(std::remove_if(runs.begin(), runs.end(), [&](const RunEntry& r) { return r.id == runId; }),
                   runs.end());
    }
    popMode(modeId);
}

void RunLoop::Impl::runOnePass(const RunLoopMode& mode)
{
    std::uint64_t modeId = pushMode(mode);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // Called directly because the wake timer's event may not have been among those just processed;
    // timers that are due still get their turn in this pass.
    fireDue();
    popMode(modeId);
}

void RunLoop::Impl::runOnePassWaiting(const RunLoopMode& mode, int maxWaitMs)
{
    std::uint64_t modeId = pushMode(mode);
    // The timer bounds the wait: it is an event of its own.
    QTimer wake;
    // This local timer hides the member of the same name, which goes on serving the loop's own
    // timers. Without it, WaitForMoreEvents could block past maxWaitMs when nothing else happens.
    wake.setSingleShot(true);
    wake.start(std::max(0, maxWaitMs));
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    fireDue();
    popMode(modeId);
}

void RunLoop::Impl::quitRun(std::uint64_t runId)
{
    std::lock_guard<std::recursive_mutex> g(runLoopMutex());
    for (auto& r : runs) {
        if (r.id == runId) {
            // The entry made by runMain() has no QEventLoop of its own, its loop pointer is null,
            // so it ends through the application. An id whose run is over matches nothing.
            if (r.quitApp)
                QCoreApplication::exit(gExitCode);
            else
                r.loop->exit(1);
        }
    }
}

void RunLoop::Impl::add(const TimerRef& timer, const RunLoopMode& mode)
{
    {
        std::lock_guard<std::recursive_mutex> g(runLoopMutex());
        Timer::Impl& t = timer->impl();
        // A timer belongs to one loop at a time: an invalid one, or one held by another loop, is
        // ignored.
        if (!t.valid || (t.loop && t.loop != this))
            return;
        t.modes.insert(mode);
        // Only the first add stores the timer; further adds just widen its set of modes. seq keeps
        // the order of adding, which fireDue() uses to break ties.
        if (!t.loop) {
            t.loop = this;
            t.seq = nextId();
            timers.push_back(timer);
        }
        reschedule();
    }
}

void RunLoop::Impl::removeInvalid()
{
    std::vector<TimerRef> dropped; // released outside the lock
    std::lock_guard<std::recursive_mutex> g(runLoopMutex());
    // The valid timers keep their order at the front. dropped is declared before the guard and so
    // destroyed after it, which lets destructors of captured objects run unlocked.
    auto it = std::stable_partition(timers.begin(), timers.end(), [](const TimerRef& t) { return t->impl().valid.load(); });
    dropped.assign(std::make_move_iterator(it), std::make_move_iterator(timers.end()));
    timers.erase(it, timers.end());
    for (auto& t : dropped)
        t->impl().loop = nullptr;
}

void RunLoop::Impl::reschedule()
{
    // Only the loop's own thread may touch the wake timer. Other threads post the work to context,
    // holding the lock so that the destructor cannot delete it between the test and the post.
    if (std::this_thread::get_id() == thread) {
        rescheduleHere();
        return;
    }
    std::lock_guard<std::recursive_mutex> g(runLoopMutex());
    if (context)
        QMetaObject::invokeMethod(context, [this] { rescheduleHere(); }, Qt::QueuedConnection);
}

// Arms the single wake timer for the earliest timer eligible in the current mode, or stops it if
// there is none. Must run on the loop's thread.
void RunLoop::Impl::rescheduleHere()
{
    std::optional<SteadyTime> next;
    {
        std::lock_guard<std::recursive_mutex> g(runLoopMutex());
        for (auto& t : timers) {
            const Timer::Impl& ti = t->impl();
            if (isEligible(ti) && (!next || ti.fire < *next))
                next = ti.fire;
        }
    }
    if (!next) {
        wake->stop();
        return;
    }
    auto delta = *next - SteadyClock::now();
    // Rounded up so that the wake does not come before the fire time: 2.3 ms becomes 3 ms. An
    // overdue timer gives 0 and fires on the next turn of the event loop.
    long long ms = delta.count() <= 0 ? 0 : std::chrono::ceil<std::chrono::milliseconds>(delta).count();
    // A timer more than a day away causes an early wake; fireDue() then finds nothing due and arms
    // the next stretch.
    wake->start(static_cast<int>(std::min<long long>(ms, 24LL * 3600 * 1000)));
}

// Works in two steps: it collects the due timers under the lock, then runs their actions one by
// one without it, so an action may add or cancel timers or run a nested loop.
void RunLoop::Impl::fireDue()
{
    std::vector<TimerRef> due;
    auto now = SteadyClock::now();
    {
        std::lock_guard<std::recursive_mutex> g(runLoopMutex());
        for (auto& t : timers)
            if (isEligible(t->impl()) && t->impl().fire <= now)
                due.push_back(t);
        // Earliest fire time first; equal times go in the order in which the timers were added.
        std::sort(due.begin(), due.end(), [](const TimerRef& a, const TimerRef& b) {
            return a->impl().fire != b->impl().fire ? a->impl().fire < b->impl().fire : a->impl().seq < b->impl().seq;
        });
    }
    for (auto& timer : due) {
        Timer::Impl& t = timer->impl();
        ObjectRef keep;
        Timer::Action action;
        {
            std::lock_guard<std::recursive_mutex> g(runLoopMutex());
            // An earlier action may have invalidated it, moved its date or changed the mode.
            if (!isEligible(t) || t.fire > SteadyClock::now())
                continue;
            if (t.targetTracked) {
                // The strong reference keeps the target alive until its action has returned. If
                // the target is already gone, the timer is retired without running.
                keep = t.targetWeak.lock();
                if (!keep) {
                    t.valid = false;
                    continue;
                }
            }
            // Copied so that the call below needs neither the lock nor the timer's own copy.
            action = t.action;
            if (t.repeats) {
                auto step = std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(t.interval));
                // The date moves on before the action runs, so a nested run inside it does not see
                // the same firing as still due.
                t.fire += step;
                auto after = SteadyClock::now();
                // With interval 1 s and fire time 10.0, a firing at 10.2 sets 11.0 and keeps the
                // rhythm. At 13.4, 11.0 is already past, so the next is 14.4: one late firing, and
                // a rhythm counted from now.
                if (t.fire <= after)
                    t.fire = after + step; // skip missed firings
            } else {
                // Retired before its action runs, so a nested run cannot fire it a second time.
                t.valid = false;
            }
        }
        if (action)
            action(*timer);
    }
    removeInvalid();
    // The wake timer is single-shot and has to be armed again after each round, also when nothing
    // was due.
    rescheduleHere();
}

// ---- RunLoop

namespace {

// The main loop lives as long as the process: late posts during exit find it.
std::atomic<RunLoop*>& mainLoopSlot()
{
    static std::atomic<RunLoop*> loop{nullptr};
    return loop;
}

// Made on first use by currentRunLoop() and destroyed when its thread ends, which invalidates the
// timers still in it.
thread_local std::unique_ptr<RunLoop> tThreadLoop;

} // namespace

RunLoop::RunLoop() = default;
RunLoop::~RunLoop() = default;

void RunLoop::setApplicationFactory(void (*factory)()) { gApplicationFactory = factory; }

void RunLoop::ensureApplication()
{
    static std::mutex m;
    std::lock_guard<std::mutex> g(m);
    if (QCoreApplication::instance())
        return;
    // The application object belongs to the main thread; another thread never makes it.
    if (std::this_thread::get_id() != gLoadThread)
        return;
    if (gApplicationFactory) {
        gApplicationFactory();
        // The factory may return without having made an application; the plain QCoreApplication
        // below then fills in.
        if (QCoreApplication::instance())
            return;
    }
    // Static because QCoreApplication keeps referring to argc and argv for as long as it exists.
    static int argc = 1;
    static char name[] = "lumio";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
}

bool isMainThread()
{
    // Once an application exists, its thread is the main one, even if another thread loaded the
    // program.
    if (QCoreApplication* app = QCoreApplication::instance())
        return QThread::currentThread() == app->thread();
    return std::this_thread::get_id() == gLoadThread;
}

RunLoop& RunLoop::mainRunLoop()
{
    static std::once_flag once;
    // Only the main thread makes the application object; a worker that comes first waits for it.
    if (!mainLoopSlot().load() && std::this_thread::get_id() != gLoadThread)
        while (!QCoreApplication::instance())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::call_once(once, [] {
        ensureApplication();
        auto* loop = new RunLoop();
        loop->d_ = std::make_unique<Impl>(loop, true);
        // Impl assumed the load thread. If the application lives on this one instead, the id must
        // follow, or reschedule() would take the wrong path.
        if (QThread::currentThread() == QCoreApplication::instance()->thread())
            loop->d_->thread = std::this_thread::get_id();
        mainLoopSlot() = loop;
        attachMainQueue(loop->d_->context);
    });
    return *mainLoopSlot().load();
}

RunLoop& RunLoop::currentRunLoop()
{
    if (isMainThread())
        return mainRunLoop();
    if (!tThreadLoop) {
        ensureApplication();
        auto* loop = new RunLoop();
        loop->d_ = std::make_unique<Impl>(loop, false);
        tThreadLoop.reset(loop);
    }
    return *tThreadLoop;
}

RunLoopMode RunLoop::currentMode() const { return d_->effectiveMode(); }

bool RunLoop::isRunning() const
{
    std::lock_guard<std::recursive_mutex> g(runLoopMutex());
    return !d_->runs.empty();
}

bool RunLoop::runMode_beforeDate(const RunLoopMode& mode, Date limitDate)
{
    // False means only that the mode was empty; true does not tell whether anything fired or why
    // the run ended.
    if (mode.empty())
        return false;
    d_->runInMode(mode, steadyTimeForDate(limitDate), {});
    return true;
}

void RunLoop::acceptInputForMode_beforeDate(const RunLoopMode& mode, Date limitDate)
{
    if (mode.empty())
        return;
    // A limit in the past becomes 0, which still gives one pass. Unlike runMode_beforeDate(), this
    // returns after a single pass, even if the limit is not reached.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(steadyTimeForDate(limitDate) - SteadyClock::now());
    d_->runOnePassWaiting(mode, int(std::clamp<long long>(left.count(), 0, 24LL * 3600 * 1000)));
}

void RunLoop::runUntilDate(Date limitDate) { runMode_beforeDate(kDefaultRunLoopMode, limitDate); }

// Zero or a negative interval gives a deadline already reached, so pending work is handled once
// and the call returns.
void RunLoop::runForTimeInterval(TimeInterval seconds)
{
    d_->runInMode(kDefaultRunLoopMode,
                     SteadyClock::now()
                         + std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(seconds)),
                     {});
}

void RunLoop::run() { d_->runInMode(kDefaultRunLoopMode, farFuture(), {}); }

void RunLoop::stop()
{
    std::lock_guard<std::recursive_mutex> g(runLoopMutex());
    // Ends only the innermost run. With none active the request is not remembered, so a run
    // started later is unaffected.
    if (!d_->runs.empty())
        d_->quitRun(d_->runs.back().id);
}

void RunLoop::performBlock_inModes(std::function<void()> block, const std::vector<RunLoopMode>& modes,
                                   Object* target)
{
    if (!block || modes.empty())
        return;
    // Even with no delay the block waits for the loop to fire timers and is not called from here.
    // All modes share one single-shot timer, so the block runs once, in whichever of them comes
    // first.
    auto timer = Timer::timerWithTimeInterval_target_repeats(
        0, target, [block = std::move(block)](Timer&) { block(); }, false);
    for (const auto& mode : modes)
        d_->add(timer, mode);
}

void RunLoop::addTimer_forMode(const std::shared_ptr<Timer>& timer, const RunLoopMode& mode)
{
    if (timer && !mode.empty())
        d_->add(timer, mode);
}

int RunLoop::runMain()
{
    RunLoop& loop = mainRunLoop();
    std::uint64_t modeId = loop.d_->pushMode(kDefaultRunLoopMode);
    std::uint64_t runId = nextId();
    {
        std::lock_guard<std::recursive_mutex> g(runLoopMutex());
        // A null loop with quitApp set tells quitRun() to end the application, so stop() works
        // here too when no nested run is active.
        loop.d_->runs.push_back({runId, nullptr, true});
    }
    int code = QCoreApplication::exec();
    {
        std::lock_guard<std::recursive_mutex> g(runLoopMutex());
        auto& runs = loop.d_->runs;
        runs.erase(std::remove_if(runs.begin(), runs.end(), [&](const Impl::RunEntry& r) { return r.id == runId; }),
                   runs.end());
    }
    loop.d_->popMode(modeId);
    return code;
}

void RunLoop::quit(int exitCode)
{
    // Stored as well as captured, so that a stop() which ends the main run first gives the same
    // exit code.
    gExitCode = exitCode;
    // Posted to the main queue, so the caller may be on any thread and returns before the
    // application exits.
    mainQueue().async([exitCode] { QCoreApplication::exit(exitCode); });
}

// Changes the mode of the calling thread's loop without starting a run; timers of that mode become
// eligible while events are handled by whatever loop is running.
RunLoop::ModeScope::ModeScope(const RunLoopMode& mode)
    : loop_(RunLoop::currentRunLoop())
    , id_(loop_.impl().pushMode(mode))
{
}

RunLoop::ModeScope::~ModeScope() { loop_.impl().popMode(id_); }

// ---- Delayed calls

PerformToken performAfterDelay(Object* target, TimeInterval delay, std::function<void()> block,
                               const std::string& selector, const std::vector<RunLoopMode>& modes)
{
    if (!block || modes.empty())
        return 0;
    auto timer = Timer::timerWithTimeInterval_target_repeats(
        delay, target, [block = std::move(block)](Timer&) { block(); }, false);
    PerformToken token = nextId();
    // Set before the timer joins the loop, so a cancel from another thread can find it from the
    // start. The nonzero token also marks it as a delayed call; cancelMatching() passes over
    // timers without one.
    timer->impl().token = token;
    timer->impl().selector = selector;
    // The call lands on the calling thread's own loop, so it fires only while that thread handles
    // events.
    RunLoop& loop = RunLoop::currentRunLoop();
    for (const auto& mode : modes)
        loop.addTimer_forMode(timer, mode);
    return token;
}

namespace {

// Searches the loops of all threads. The registry lock is taken before runLoopMutex; code that
// needs both must keep this order to avoid a deadlock.
void cancelMatching(const std::function<bool(const Timer::Impl&)>& matches)
{
    std::vector<TimerRef> hit;
    {
        std::lock_guard<std::mutex> r(registryMutex()); // keeps the loops alive while read
        std::lock_guard<std::recursive_mutex> g(runLoopMutex());
        for (auto* loop : registry())
            for (auto& t : loop->timers)
                if (t->impl().token != 0 && t->impl().valid && matches(t->impl()))
                    hit.push_back(t);
    }
    // The matches are invalidated after both locks are released; the collected references keep the
    // timers alive until then.
    for (auto& t : hit)
        t->invalidate();
}

} // namespace

void cancelPerformRequest(PerformToken token)
{
    if (token == 0)
        return;
    // A call that has already fired is no longer valid, so its old token matches nothing.
    cancelMatching([&](const Timer::Impl& t) { return t.token == token; });
}

void cancelPreviousPerformRequestsWithTarget(Object* target)
{
    if (!target)
        return;
    cancelMatching([&](const Timer::Impl& t) { return t.target == target; });
}

void cancelPreviousPerformRequestsWithTarget_selector(Object* target, const std::string& selector)
{
    if (!target)
        return;
    // Both must match, and the selector is compared as exact text.
    cancelMatching([&](const Timer::Impl& t) { return t.target == target && t.selector == selector; });
}

// Only looks, whereas mainRunLoop() would make the loop or, on a worker, wait for the application.
bool mainRunLoopMade() { return mainLoopSlot().load() != nullptr; }

} // namespace pf
