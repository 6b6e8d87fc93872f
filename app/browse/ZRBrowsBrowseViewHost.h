// ZRBrowsBrowseViewHost: the browse window as the library's browse views see it
// (TevBrowseViewHost), forwarding to ZRBrowsWindowController.
#pragma once

#include "app/navigation/TevBrowseViewHost.h"

// A window's host is ZRBrowsWindowController::browseViewHost(), kept by the window alone:
// the views it shows hold it weakly, so it never outlives the window.
