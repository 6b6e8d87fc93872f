// UndoManager: stacks of undo and redo actions.
//
// registerUndo records an action for a target; actions registered between
// beginUndoGrouping and endUndoGrouping (or in one registration outside a
// group) form one step. undo() runs the last step's actions in reverse order;
// what they register meanwhile becomes a redo step, and redo() the reverse.
// Registering outside undo and redo clears the redo stack. Actions of a target
// that is retired are removed with removeAllActionsWithTarget.
#pragma once

#include "platform/Object.h"

#include <functional>
#include <string>
#include <vector>

namespace pf {

class UndoManager : public Object {
public:
    std::string className() const override { return "UndoManager"; }

    void registerUndoWithTarget(Object* target, std::function<void()> action);
    void setActionName(const std::string& name);
    void beginUndoGrouping();
    void endUndoGrouping();
    long groupingLevel() const { return groupingLevel_; }

    bool canUndo() const { return !undoStack_.empty(); }
    bool canRedo() const { return !redoStack_.empty(); }
    void undo();
    void redo();
    bool isUndoing() const { return undoing_; }
    bool isRedoing() const { return redoing_; }
    std::string undoActionName() const { return undoStack_.empty() ? std::string() : undoStack_.back().name; }
    std::string redoActionName() const { return redoStack_.empty() ? std::string() : redoStack_.back().name; }

    // At most this many steps are kept (0: no limit).
    void setLevelsOfUndo(std::size_t levels);
    std::size_t levelsOfUndo() const { return levels_; }

    void removeAllActions();
    void removeAllActionsWithTarget(Object* target);

private:
    struct Action {
        Object* target;
        std::function<void()> run;
    };
    struct Step {
        std::string name;
        std::vector<Action> actions;
    };
    std::vector<Step>& recordingStack();
    void runStep(std::vector<Step>& from, bool undoing);
    void trim();

    std::vector<Step> undoStack_, redoStack_;
    Step open_;
    long groupingLevel_ = 0;
    bool undoing_ = false, redoing_ = false;
    std::size_t levels_ = 0;
};

} // namespace pf
