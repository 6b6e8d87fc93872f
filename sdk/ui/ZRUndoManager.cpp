/*
 * Keeps two stacks of named actions and decides by the running operation where a new registration
 * goes. The work of an undo is expected to register its own reverse, which lands on the redo
 * stack; during a redo it lands on the undo stack.
 */
#include "sdk/ui/ZRUndoManager.h"

void ZRUndoManager::registerUndoWithName(const std::string& actionName, std::function<void()> undo) {
    if (!undo) return;
    if (undoing_) {
        redo_.push_back({actionName, std::move(undo)});
        trim(redo_);
        return;
    }
    undo_.push_back({actionName, std::move(undo)});
    // A fresh action makes the redo steps obsolete, but one registered by a redo must leave the
    // remaining steps in place.
    if (!redoing_) redo_.clear();
    trim(undo_);
}

void ZRUndoManager::undo() {
    if (undo_.empty() || undoing_) return;
    // The action is moved out and popped before it runs, so its work may change the stacks freely.
    Action a = std::move(undo_.back());
    undo_.pop_back();
    undoing_ = true;
    a.work();
    undoing_ = false;
}

void ZRUndoManager::redo() {
    if (redo_.empty() || redoing_) return;
    Action a = std::move(redo_.back());
    redo_.pop_back();
    redoing_ = true;
    a.work();
    redoing_ = false;
}

void ZRUndoManager::removeAllActions() {
    undo_.clear();
    redo_.clear();
}

void ZRUndoManager::setLevelsOfUndo(std::size_t n) {
    levels_ = n;
    trim(undo_);
    trim(redo_);
}

// Drops the oldest actions first; with a limit of 3, five actions lose the first two. A limit of 0
// means no limit.
void ZRUndoManager::trim(std::deque<Action>& d) {
    while (levels_ && d.size() > levels_) d.pop_front();
}
