// testing::ModalScript: answers modal interactions by script in tests.
//
// While a script is installed (from construction to destruction; the newest
// one wins), runModalForWindow does not wait for a user: it shows the window,
// takes the next answer, runs its action on the window (typing into a field,
// pressing a button...) and answers the code the action stopped the modal with,
// else the answer's code.
//
// A modal session pass (runModalSession) takes the next answer only when that
// answer names the session's window; otherwise the pass runs for real and
// answers "continue" unless the session was stopped. An answer for a session
// with code kModalResponseContinue runs its action and lets the session go on.
//
// A modal run with no answer left, or with an answer naming another window,
// is recorded as a problem and answers kModalResponseStop.
#pragma once

#include "platform/ModalSession.h"
#include "platform/ModalWindow.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pf::testing {

using ModalAnswer = pf::ModalAnswer;

class ModalScript : public ModalAnswerSource {
public:
    ModalScript();
    ~ModalScript() override;
    ModalScript(const ModalScript&) = delete;
    ModalScript& operator=(const ModalScript&) = delete;

    // The installed script, or null.
    static ModalScript* current();

    void push(ModalAnswer answer);
    void answer(ModalResponse code);
    void answer(const std::string& windowId, ModalResponse code,
                std::function<void(ModalWindow&)> action = {});

    bool isFullyConsumed() const { return answers_.empty(); }
    std::size_t remaining() const { return answers_.size(); }
    // Unanswered runs and window mismatches, in the order they happened.
    const std::vector<std::string>& problems() const { return problems_; }
    // Identifiers of the windows whose modal runs took an answer, in order.
    const std::vector<std::string>& answeredWindows() const { return answered_; }

    // Used by the modal machinery.
    std::optional<ModalAnswer> takeAnswerForModalRun(ModalWindow& window) override;
    std::optional<ModalAnswer> takeAnswerForSessionPass(ModalWindow& window) override;

private:
    std::vector<ModalAnswer> answers_;
    std::vector<std::string> problems_;
    std::vector<std::string> answered_;
    ModalAnswerSource* previous_ = nullptr;
};

} // namespace pf::testing
