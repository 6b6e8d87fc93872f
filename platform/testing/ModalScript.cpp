// The installed modal test script and how modal runs take its answers.
#include "platform/testing/ModalScript.h"

namespace pf::testing {

namespace {
// Takes the next answer, noting the window it went to.
ModalAnswer takeFront(std::vector<ModalAnswer>& answers, std::vector<std::string>& answered, const std::string& id)
{
    // Needs a non-empty list; both callers check that first.
    ModalAnswer a = std::move(answers.front());
    answers.erase(answers.begin());
    answered.push_back(id);
    return a;
}
} // namespace

// Keeps the source that was installed before, so that nested scripts can hand back to it.
ModalScript::ModalScript()
    : previous_(ModalAnswerSource::install(this))
{
}

ModalScript::~ModalScript()
{
    // A script that is no longer the installed one leaves the newer one in place.
    if (ModalAnswerSource::installed() == this)
        ModalAnswerSource::install(previous_);
}

// Null also when the installed source is of another type.
ModalScript* ModalScript::current() { return dynamic_cast<ModalScript*>(ModalAnswerSource::installed()); }

void ModalScript::push(ModalAnswer answer) { answers_.push_back(std::move(answer)); }

// Without a window identifier the answer fits any modal run, but no session pass takes it.
void ModalScript::answer(ModalResponse code) { push(ModalAnswer{std::nullopt, code, {}}); }

void ModalScript::answer(const std::string& windowId, ModalResponse code, std::function<void(ModalWindow&)> action)
{
    push(ModalAnswer{windowId, code, std::move(action)});
}

std::optional<ModalAnswer> ModalScript::takeAnswerForModalRun(ModalWindow& window)
{
    const std::string id = window.windowIdentifier();
    if (answers_.empty()) {
        problems_.push_back("no answer for modal window \"" + id + "\"");
        return std::nullopt;
    }
    // The mismatched answer stays at the front, so the next run is compared with it again.
    if (answers_.front().expectedWindowId && *answers_.front().expectedWindowId != id) {
        problems_.push_back("modal window \"" + id + "\" while the next answer is for \""
                            + *answers_.front().expectedWindowId + "\"");
        return std::nullopt;
    }
    return takeFront(answers_, answered_, id);
}

std::optional<ModalAnswer> ModalScript::takeAnswerForSessionPass(ModalWindow& window)
{
    const std::string id = window.windowIdentifier();
    // A pass without a matching answer is ordinary, so unlike a modal run it records no problem.
    if (answers_.empty() || !answers_.front().expectedWindowId || *answers_.front().expectedWindowId != id)
        return std::nullopt;
    return takeFront(answers_, answered_, id);
}

} // namespace pf::testing
