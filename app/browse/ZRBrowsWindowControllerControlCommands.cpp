// Controls of the window: tool bar, status bar, queries, selection boxes, window services, context menus and keys.
#include "app/browse/ZRBrowsWindowController.h"

#include "platform/ui/MenuItem.h"

std::optional<bool> ZRBrowsWindowController::validateControlFamilyCommand(pf::MenuItem&) { return std::nullopt; }

bool ZRBrowsWindowController::performControlFamilyCommand(ZRBrowseCommandTag, pf::Object*) { return false; }

bool ZRBrowsWindowController::performControlFamilyAction(const std::string&, pf::Object*) { return false; }

bool ZRBrowsWindowController::respondsToControlFamilyAction(const std::string&) const { return false; }
