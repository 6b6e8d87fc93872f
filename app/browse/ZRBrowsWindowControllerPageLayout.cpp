// The page set-up command: the print helper's page-layout dialog on the shared print manager.
#include "app/browse/ZRBrowsWindowController.h"

#include "libraries/printcommon/PrintManager.h"
#include "libraries/printcommon/ZRPrintCommon.h"

void ZRBrowsWindowController::runPageLayout(pf::Object*) {
    // The choice is kept for the prints that follow.
    ZRPrintCommon::runPageLayout(*PrintManager::sharedTemporaryPrintManager(), true);
}
