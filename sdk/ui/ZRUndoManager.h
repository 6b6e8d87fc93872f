// ZRUndoManager: the undo stack of a window: actions registered with a name,
// undone in reverse order and then redoable. Registering while undoing fills the
// redo stack; a new action clears it. levelsOfUndo (0 = unlimited) drops the oldest.
#pragma once

#include "platform/Object.h"

#include <deque>
#include <functional>
#include <string>

class ZRUndoManager : public pf::Object {
public:
    std::string className() const override { return "ZRUndoManager"; }

    void registerUndoWithName(const std::string& actionName, std::function<void()> undo);
    bool canUndo() const { return !undo_.empty(); }
    bool canRedo() const { return !redo_.empty(); }
    std::string undoActionName() const { return undo_.empty() ? std::string() : undo_.back().name; }
    std::string redoActionName() const { return redo_.empty() ? std::string() : redo_.back().name; }
    void undo();
    void redo();
    void removeAllActions();
    bool isUndoing() const { return undoing_; }
    bool isRedoing() const { return redoing_; }
    std::size_t levelsOfUndo() const { return levels_; }
    void setLevelsOfUndo(std::size_t n);

private:
    struct Action {
        std::string name;
        std::function<void()> work;
    };
    void trim(std::deque<Action>& d);
    std::deque<Action> undo_, redo_;
    std::size_t levels_ = 0;
    bool undoing_ = false, redoing_ = false;
};
