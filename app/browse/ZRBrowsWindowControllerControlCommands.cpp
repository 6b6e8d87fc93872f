// Controls of the window: tool bar, status bar, queries, selection boxes, window services, context menus and keys.
#include "app/browse/ZRBrowsWindowController.h"

// What the window's set-up adds for this family: the size steps in the View menu and the
// window's own keys.
void ZRBrowsWindowController::installControls() {
    installThumbSizeStepItems();
    installKeyHandling();
}
