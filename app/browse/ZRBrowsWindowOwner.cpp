/*
 * Answers whether selection box A or B holds the given files by handing box number 1 or 2 to
 * ZRSelectionBoxController's rule.
 */
#include "app/browse/ZRBrowsWindowOwner.h"

#include "app/browse/ZRSelectionBoxController.h"

bool ZRBrowsWindowOwner::checkPathFromArrayInSelectionA(const std::vector<std::string>& paths) {
    return ZRSelectionBoxController::boxHoldsEveryFile(1, paths);
}

bool ZRBrowsWindowOwner::checkPathFromArrayInSelectionB(const std::vector<std::string>& paths) {
    return ZRSelectionBoxController::boxHoldsEveryFile(2, paths);
}
