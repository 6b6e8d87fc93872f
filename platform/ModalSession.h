// ModalSession: the application's modal state on the main run loop.
//
// runModalForWindow shows the window and runs a nested loop in the modal-panel
// mode until stopModal / stopModalWithCode / abortModal, answering the code
// (kModalResponseStop by default, kModalResponseAbort for abortModal). The
// window stays shown; the caller closes it.
//
// A modal session is the same state pumped by the caller:
// beginModalSessionForWindow shows the window and enters the state;
// runModalSession runs one pass of the loop in the modal-panel mode (pending
// events and due timers, no waiting) and answers kModalResponseContinue while
// the state goes on, or the stop code once stopped; endModalSession leaves it.
//
// Modal states stack: stopping acts on the innermost one. While any modal state
// is on, timers and delayed calls bound to the default mode wait; those in the
// common modes keep firing. Main thread only, except the stop calls: from
// another thread they take effect through the main queue.
//
// With a ModalAnswerSource installed (tests install a testing::ModalScript),
// modal runs take their answers from it instead of waiting for a user.
#pragma once

#include "platform/ModalWindow.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace pf {

using ModalResponse = long;

inline constexpr ModalResponse kModalResponseStop = -1000;
inline constexpr ModalResponse kModalResponseAbort = -1001;
inline constexpr ModalResponse kModalResponseContinue = -1002;

class ModalSession {
public:
    ModalWindow* window() const { return window_; }
    bool isStopped() const { return stopped_; }
    ModalResponse stopCode() const { return code_; }
    bool isEnded() const { return ended_; }

    ModalSession(ModalWindow* window, bool isLoop) : window_(window), isLoop_(isLoop) {}

private:
    friend struct ModalState;
    ModalWindow* window_;
    bool isLoop_;
    bool stopped_ = false;
    bool ended_ = false;
    ModalResponse code_ = kModalResponseContinue;
    std::uint64_t modeEntry_ = 0; // the modal-panel mode it holds on the main run loop
    std::uint64_t runId_      = 0;     // the nested run of runModalForWindow
};

using ModalSessionRef = std::shared_ptr<ModalSession>;

ModalSessionRef beginModalSessionForWindow(ModalWindow& window);
ModalResponse runModalSession(const ModalSessionRef& session);
// runModalSession, except that when no event is pending the pass waits up to
// maxWaitSeconds for one: a loop that polls a worker does not spin.
ModalResponse runModalSessionWaiting(const ModalSessionRef& session, double maxWaitSeconds);
void endModalSession(const ModalSessionRef& session);

ModalResponse runModalForWindow(ModalWindow& window);

void stopModal();
void stopModalWithCode(ModalResponse code);
void abortModal();

// A scripted answer to a modal run or session pass: the window it is meant for
// (any when empty), the code to answer and an action run on the window first.
struct ModalAnswer {
    std::optional<std::string> expectedWindowId;
    ModalResponse code = kModalResponseStop;
    std::function<void(ModalWindow&)> action;
};

// Where modal runs take scripted answers from; none is installed in the
// application. Main thread only.
class ModalAnswerSource {
public:
    virtual ~ModalAnswerSource() = default;
    virtual std::optional<ModalAnswer> takeAnswerForModalRun(ModalWindow& window) = 0;
    virtual std::optional<ModalAnswer> takeAnswerForSessionPass(ModalWindow& window) = 0;

    // The installed source, or null.
    static ModalAnswerSource* installed();
    // Installs source (null removes it) and answers the one it replaces.
    static ModalAnswerSource* install(ModalAnswerSource* source);
};

// The window of the innermost modal state, or null.
ModalWindow* modalWindow();
// True while any modal state is on.
bool isModal();

// Ends every modal state at once with kModalResponseAbort (the program is
// ending). While `refuse` is set, new modal runs and sessions answer
// kModalResponseAbort without waiting.
void abortAllModalRuns();
void setRefusesModalRuns(bool refuse);
bool refusesModalRuns();

} // namespace pf
