// Function switching, browse and view modes, function launchers, slideshow and batch hand-off.
#include "app/browse/ZRBrowsWindowController.h"

#include "platform/ui/MenuItem.h"

std::optional<bool> ZRBrowsWindowController::validatePluginFamilyCommand(pf::MenuItem&) { return std::nullopt; }

bool ZRBrowsWindowController::performPluginFamilyCommand(ZRBrowseCommandTag, pf::Object*) { return false; }

bool ZRBrowsWindowController::performPluginFamilyAction(const std::string&, pf::Object*) { return false; }

bool ZRBrowsWindowController::respondsToPluginFamilyAction(const std::string&) const { return false; }
