// File commands that hand files on: external editor, save and export, paste and drop, desktop picture, linked sound, IPTC and comment, backup and print.
#include "app/browse/ZRBrowsWindowController.h"

#include "platform/ui/MenuItem.h"

std::optional<bool> ZRBrowsWindowController::validateTransferFamilyCommand(pf::MenuItem&) { return std::nullopt; }

bool ZRBrowsWindowController::performTransferFamilyCommand(ZRBrowseCommandTag, pf::Object*) { return false; }

bool ZRBrowsWindowController::performTransferFamilyAction(const std::string&, pf::Object*) { return false; }

bool ZRBrowsWindowController::respondsToTransferFamilyAction(const std::string&) const { return false; }
