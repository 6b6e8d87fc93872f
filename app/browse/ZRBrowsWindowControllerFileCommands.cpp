// File commands that change the user's files in place: rotate, delete, rename, shooting date.
#include "app/browse/ZRBrowsWindowController.h"

#include "platform/ui/MenuItem.h"

std::optional<bool> ZRBrowsWindowController::validateFileFamilyCommand(pf::MenuItem&) { return std::nullopt; }

bool ZRBrowsWindowController::performFileFamilyCommand(ZRBrowseCommandTag, pf::Object*) { return false; }

bool ZRBrowsWindowController::performFileFamilyAction(const std::string&, pf::Object*) { return false; }

bool ZRBrowsWindowController::respondsToFileFamilyAction(const std::string&) const { return false; }
