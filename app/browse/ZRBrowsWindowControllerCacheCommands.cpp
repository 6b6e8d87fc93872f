// Cache clearing and file-record commands.
#include "app/browse/ZRBrowsWindowController.h"

#include "platform/ui/MenuItem.h"

std::optional<bool> ZRBrowsWindowController::validateCacheFamilyCommand(pf::MenuItem&) { return std::nullopt; }

bool ZRBrowsWindowController::performCacheFamilyCommand(ZRBrowseCommandTag, pf::Object*) { return false; }

bool ZRBrowsWindowController::performCacheFamilyAction(const std::string&, pf::Object*) { return false; }

bool ZRBrowsWindowController::respondsToCacheFamilyAction(const std::string&) const { return false; }
