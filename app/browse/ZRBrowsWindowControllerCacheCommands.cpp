// Cache clearing and file-record commands.
#include "app/browse/ZRBrowsWindowController.h"

#include "app/browse/ZRSelectionBoxController.h"

// Runs the owner's cache clearing and, once that succeeds, refreshes the window and takes the
// cleared paths out of both selection boxes if their controller already exists.
void ZRBrowsWindowController::manualCacheClear(pf::Object*)
{
    if (!owner_)
        return;
    std::vector<std::string> cleared;
    if (!owner_->runManualCacheClear(&cleared))
        return;
    doRefresh(nullptr);
    if (auto* boxes = existingSelectionBoxController(); boxes && !cleared.empty()) {
        boxes->unregistFilesByPath_fromWhich(cleared, 1);
        boxes->unregistFilesByPath_fromWhich(cleared, 2);
    }
}
