// The window's properties that other threads may read: the hand-over selection and
// the picture saved when the browse function was left from image view. Every access
// takes the property lock; the getters answer copies.
#include "app/browse/ZRBrowsWindowController.h"

namespace {

// Guards the path properties with one mutex, propertyLock_. The setters and getters below go
// through two small templates, which hold the lock just for one assignment or one copy. Callers
// therefore never get a reference to a guarded field.
template <class T>
T copyUnder(std::mutex& m, const T& value) {
    // The return value is built before the lock object is destroyed, so the copy is finished while
    // the mutex is still held.
    std::lock_guard<std::mutex> lock(m);
    return value;
}

// The field and the new value must have the same type, since T is deduced from both.
template <class T>
void storeUnder(std::mutex& m, T& field, const T& value) {
    std::lock_guard<std::mutex> lock(m);
    field = value;
}

} // namespace

// Each call locks for its own field. The three selection lists are set by three calls, not in one
// step.
void ZRBrowsWindowController::setSelectedPaths(const std::vector<std::string>& paths) { storeUnder(propertyLock_, selectedPaths_, paths); }
void ZRBrowsWindowController::setSelectedOriginalPaths(const std::vector<std::string>& paths) {
    storeUnder(propertyLock_, selectedOriginalPaths_, paths);
}
void ZRBrowsWindowController::setSelectedPairedPaths(const std::vector<std::string>& paths) {
    storeUnder(propertyLock_, selectedPairedPaths_, paths);
}
// The caller owns the list it gets; changing it does not touch the window's own.
std::vector<std::string> ZRBrowsWindowController::selectedPaths() const { return copyUnder(propertyLock_, selectedPaths_); }
std::vector<std::string> ZRBrowsWindowController::selectedOriginalPaths() const {
    return copyUnder(propertyLock_, selectedOriginalPaths_);
}
std::vector<std::string> ZRBrowsWindowController::selectedPairedPaths() const {
    return copyUnder(propertyLock_, selectedPairedPaths_);
}
void ZRBrowsWindowController::setSavedEditPath(const std::string& path) { storeUnder(propertyLock_, savedEditPath_, path); }
void ZRBrowsWindowController::setSavedEditOriginalPath(const std::string& path) {
    storeUnder(propertyLock_, savedEditOriginalPath_, path);
}
void ZRBrowsWindowController::setSavedEditPairedPath(const std::string& path) {
    storeUnder(propertyLock_, savedEditPairedPath_, path);
}
std::string ZRBrowsWindowController::savedEditPath() const { return copyUnder(propertyLock_, savedEditPath_); }
std::string ZRBrowsWindowController::savedEditOriginalPath() const { return copyUnder(propertyLock_, savedEditOriginalPath_); }
std::string ZRBrowsWindowController::savedEditPairedPath() const { return copyUnder(propertyLock_, savedEditPairedPath_); }
