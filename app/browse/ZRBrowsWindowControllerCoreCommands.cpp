// Core rows of the window: time line, search, keyword alert, data-source stack levels.
#include "app/browse/ZRBrowsWindowController.h"

#include "platform/ui/MenuItem.h"

std::optional<bool> ZRBrowsWindowController::validateCoreFamilyCommand(pf::MenuItem&) { return std::nullopt; }

bool ZRBrowsWindowController::performCoreFamilyCommand(ZRBrowseCommandTag, pf::Object*) { return false; }

bool ZRBrowsWindowController::performCoreFamilyAction(const std::string&, pf::Object*) { return false; }

bool ZRBrowsWindowController::respondsToCoreFamilyAction(const std::string&) const { return false; }
