/*
 * Keeps undo and redo steps on two stacks and turns each step that runs into its counterpart on
 * the other. A registration joins the open group if there is one, else it becomes a step of its
 * own. runStep opens a group around the actions it runs, so what they register gathers in open_
 * and lands on the opposite stack as one step.
 */
#include "platform/ui/UndoManager.h"

#include <algorithm>

namespace pf {

std::vector<UndoManager::Step>& UndoManager::recordingStack() { return undoing_ ? redoStack_ : undoStack_; }

void UndoManager::registerUndoWithTarget(Object* target, std::function<void()> action)
{
    if (!action)
        return;
    if (groupingLevel_ > 0) {
        open_.actions.push_back({target, std::move(action)});
        return;
    }
    if (!undoing_ && !redoing_)
        redoStack_.clear();
    recordingStack().push_back({{}, {{target, std::move(action)}}});
    trim();
}

void UndoManager::setActionName(const std::string& name)
{
    if (groupingLevel_ > 0)
        open_.name = name;
    else if (!recordingStack().empty())
        recordingStack().back().name = name;
}

void UndoManager::beginUndoGrouping()
{
    if (groupingLevel_++ == 0)
        open_ = {};
}

void UndoManager::endUndoGrouping()
{
    // Only the outermost end closes the step, and an end without a begin is ignored.
    if (groupingLevel_ == 0 || --groupingLevel_ > 0)
        return;
    if (open_.actions.empty())
        return;
    if (!undoing_ && !redoing_)
        redoStack_.clear();
    recordingStack().push_back(std::move(open_));
    open_ = {};
    trim();
}

void UndoManager::runStep(std::vector<Step>& from, bool undoing)
{
    // This also refuses an undo or redo called from a running action, since the step's own group
    // is open then.
    if (from.empty() || groupingLevel_ > 0)
        return;
    Step step = std::move(from.back());
    from.pop_back();
    (undoing ? undoing_ : redoing_) = true;
    beginUndoGrouping();
    // The opposite step inherits the name unless an action sets another.
    open_.name = step.name;
    for (auto it = step.actions.rbegin(); it != step.actions.rend(); ++it)
        it->run();
    // What the step registered belongs to the other stack.
    --groupingLevel_;
    if (!open_.actions.empty())
        (undoing ? redoStack_ : undoStack_).push_back(std::move(open_));
    open_ = {};
    (undoing ? undoing_ : redoing_) = false;
}

void UndoManager::undo() { runStep(undoStack_, true); }

void UndoManager::redo() { runStep(redoStack_, false); }

void UndoManager::setLevelsOfUndo(std::size_t levels)
{
    levels_ = levels;
    trim();
}

void UndoManager::trim()
{
    if (levels_ == 0)
        return;
    // The oldest steps go first: with levels_ 3 and 5 steps, the first 2 are erased.
    for (auto* s : {&undoStack_, &redoStack_})
        if (s->size() > levels_)
            s->erase(s->begin(), s->begin() + static_cast<long>(s->size() - levels_));
}

void UndoManager::removeAllActions()
{
    undoStack_.clear();
    redoStack_.clear();
    // groupingLevel_ stays, so a group open now still needs its endUndoGrouping.
    open_ = {};
}

void UndoManager::removeAllActionsWithTarget(Object* target)
{
    for (auto* s : {&undoStack_, &redoStack_}) {
        for (Step& st : *s)
            st.actions.erase(std::remove_if(st.actions.begin(), st.actions.end(),
                                            [&](const Action& a) { return a.target == target; }),
                             st.actions.end());
        // Emptied steps go too, or canUndo would announce a step that does nothing.
        s->erase(std::remove_if(s->begin(), s->end(), [](const Step& st) { return st.actions.empty(); }), s->end());
    }
    open_.actions.erase(std::remove_if(open_.actions.begin(), open_.actions.end(),
                                       [&](const Action& a) { return a.target == target; }),
                        open_.actions.end());
}

} // namespace pf
