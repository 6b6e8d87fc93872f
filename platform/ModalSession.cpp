// Modal state of the main run loop: a stack of sessions and modal runs.
#include "platform/ModalSession.h"

#include "platform/MainQueue.h"
#include "platform/RunLoop_p.h"

#include <algorithm>
#include <vector>

namespace pf {

namespace {
// Keeps a stack of modal states on the main run loop and answers the code that ended each.
// Beginning a state pushes a session and a mode entry; a stop marks the top session with its code
// and quits its nested run if it has one; ending takes session and mode entry away again. Stopped
// and ended are separate steps, so a stopped session stays on the stack until its runner or its
// caller ends it.
bool gRefusesModalRuns = false; // the program is ending
}

// Friend of ModalSession: the free functions below reach a session's private state through these
// static members.
struct ModalState {
    static std::vector<ModalSessionRef>& stack()
    {
        static std::vector<ModalSessionRef> sessions;
        return sessions;
    }

    static RunLoop::Impl& loop() { return RunLoop::mainRunLoop().impl(); }

    static ModalSessionRef begin(ModalWindow& window, bool isLoop)
    {
        auto session = std::make_shared<ModalSession>(&window, isLoop);
        // The entry's id is kept in the session so that end() can pop this very entry.
        session->modeEntry_ = loop().pushMode(kModalPanelRunLoopMode);
        stack().push_back(session);
        return session;
    }

    static void end(const ModalSessionRef& session)
    {
        // The ended_ flag makes a second end a no-op, so the mode entry is popped once.
        if (!session || session->ended_)
            return;
        session->ended_ = true;
        auto& s = stack();
        // Erased by identity, not popped from the back, since a caller may end a session that is
        // not innermost: ending B in A, B, C leaves A, C.
        s.erase(std::remove(s.begin(), s.end(), session), s.end());
        loop().popMode(session->modeEntry_);
    }

    static void stop(ModalResponse code)
    {
        // The queued block picks its target when it runs, so it stops whichever state is innermost
        // by then.
        if (!pf::isMainThread()) {
            // A worker ends the modal state through the main thread.
            mainQueue().async([code] { stop(code); });
            return;
        }
        auto& s = stack();
        if (s.empty())
            return;
        ModalSessionRef top = s.back();
        // The first stop wins. After stopModalWithCode(5), an abortModal() before the session ends
        // leaves 5 in place and does not pass on to the state beneath.
        if (top->stopped_)
            return;
        top->stopped_ = true;
        top->code_ = code;
        // A session pumped by its caller has no run to quit; its next pass sees stopped_ instead.
        if (top->isLoop_ && top->runId_)
            loop().quitRun(top->runId_);
    }

    static ModalResponse codeOf(const ModalSession& s) { return s.code_; }
    static bool stopped(const ModalSession& s) { return s.stopped_; }
    static bool ended(const ModalSession& s) { return s.ended_; }
    static void markStopped(ModalSession& s, ModalResponse code)
    {
        s.stopped_ = true;
        s.code_ = code;
    }
    static std::uint64_t* runIdSlot(ModalSession& s) { return &s.runId_; }
};

namespace {
ModalAnswerSource* gAnswerSource = nullptr;
} // namespace

ModalAnswerSource* ModalAnswerSource::installed() { return gAnswerSource; }

ModalAnswerSource* ModalAnswerSource::install(ModalAnswerSource* source)
{
    ModalAnswerSource* previous = gAnswerSource;
    gAnswerSource = source;
    return previous;
}

ModalSessionRef beginModalSessionForWindow(ModalWindow& window)
{
    window.makeKeyAndShow();
    return ModalState::begin(window, false);
}

ModalResponse runModalSession(const ModalSessionRef& session) { return runModalSessionWaiting(session, 0); }

ModalResponse runModalSessionWaiting(const ModalSessionRef& session, double maxWaitSeconds)
{
    if (!session)
        return kModalResponseStop;
    // Refusal does not overwrite the code of a session stopped earlier. The stopped test comes
    // before the ended one, so an ended session still answers its stop code.
    if (gRefusesModalRuns && !ModalState::stopped(*session))
        ModalState::markStopped(*session, kModalResponseAbort);
    if (ModalState::stopped(*session))
        return ModalState::codeOf(*session);
    if (ModalState::ended(*session))
        return kModalResponseStop;

    if (auto* script = ModalAnswerSource::installed()) {
        if (auto answer = script->takeAnswerForSessionPass(*session->window())) {
            // The action may itself stop the session; that code then takes precedence over the
            // scripted one.
            if (answer->action)
                answer->action(*session->window());
            if (ModalState::stopped(*session))
                return ModalState::codeOf(*session);
            // Marking the session stopped makes later passes answer the same code without asking
            // the script again.
            if (answer->code != kModalResponseContinue) {
                ModalState::markStopped(*session, answer->code);
                return answer->code;
            }
            return kModalResponseContinue;
        }
    }

    // Seconds become whole milliseconds, cut down: 0.25 gives 250.
    if (maxWaitSeconds > 0)
        ModalState::loop().runOnePassWaiting(kModalPanelRunLoopMode, int(maxWaitSeconds * 1000));
    else
        ModalState::loop().runOnePass(kModalPanelRunLoopMode);
    if (ModalState::stopped(*session))
        return ModalState::codeOf(*session);
    return kModalResponseContinue;
}

void endModalSession(const ModalSessionRef& session) { ModalState::end(session); }

ModalResponse runModalForWindow(ModalWindow& window)
{
    // Tested before the window is shown or a session pushed, so a refused run leaves nothing to
    // undo.
    if (gRefusesModalRuns)
        return kModalResponseAbort;
    window.makeKeyAndShow();
    ModalSessionRef session = ModalState::begin(window, true);

    ModalResponse result;
    // With a source installed the nested loop is not entered: a run without an answer ends with
    // kModalResponseStop unless something has stopped it.
    if (auto* script = ModalAnswerSource::installed()) {
        auto answer = script->takeAnswerForModalRun(window);
        if (answer && answer->action)
            answer->action(window);
        if (ModalState::stopped(*session))
            result = ModalState::codeOf(*session);
        else
            result = answer ? answer->code : kModalResponseStop;
    } else {
        // A plain stop() of the run loop does not end the modal run; only the stop calls do.
        while (!ModalState::stopped(*session))
            ModalState::loop().runInMode(kModalPanelRunLoopMode,
                                         SteadyClock::now() + std::chrono::hours(24 * 365 * 10),
                                         [&] { return ModalState::stopped(*session); },
                                         ModalState::runIdSlot(*session));
        // The loop above leaves only once stopped_ is set, so code_ has been given by a stop or an
        // abort.
        result = ModalState::codeOf(*session);
    }
    ModalState::end(session);
    return result;
}

void stopModal() { ModalState::stop(kModalResponseStop); }

void stopModalWithCode(ModalResponse code) { ModalState::stop(code); }

void abortModal() { ModalState::stop(kModalResponseAbort); }

ModalWindow* modalWindow()
{
    auto& s = ModalState::stack();
    return s.empty() ? nullptr : s.back()->window();
}

bool isModal() { return !ModalState::stack().empty(); }

void abortAllModalRuns()
{
    // Works on a copy, whose references keep the sessions alive and whose iteration is unaffected
    // if the stack changes meanwhile.
    auto sessions = ModalState::stack();
    for (auto it = sessions.rbegin(); it != sessions.rend(); ++it) {
        ModalSession& s = **it;
        if (ModalState::stopped(s))
            continue;
        // Marked before its run is quit, because runModalForWindow would start the loop again for
        // a session not yet stopped.
        ModalState::markStopped(s, kModalResponseAbort);
        if (*ModalState::runIdSlot(s))
            ModalState::loop().quitRun(*ModalState::runIdSlot(s));
    }
}

void setRefusesModalRuns(bool refuse) { gRefusesModalRuns = refuse; }

bool refusesModalRuns() { return gRefusesModalRuns; }

} // namespace pf
