// Library navigation commands: browse history, folders, virtual folders.
#include "app/browse/ZRBrowsWindowController.h"

#include "platform/ui/MenuItem.h"

std::optional<bool> ZRBrowsWindowController::validateLibraryFamilyCommand(pf::MenuItem&) { return std::nullopt; }

bool ZRBrowsWindowController::performLibraryFamilyCommand(ZRBrowseCommandTag, pf::Object*) { return false; }

bool ZRBrowsWindowController::performLibraryFamilyAction(const std::string&, pf::Object*) { return false; }

bool ZRBrowsWindowController::respondsToLibraryFamilyAction(const std::string&) const { return false; }
