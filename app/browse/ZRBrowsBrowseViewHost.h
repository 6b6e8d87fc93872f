// ZRBrowsBrowseViewHost: the browse window as the library's browse views see it
// (TevBrowseViewHost), forwarding to ZRBrowsWindowController.
#pragma once

#include "app/navigation/TevBrowseViewHost.h"

#include <memory>

class ZRBrowsWindowController;

// The host of a window (not retained: the window outlives the views it shows).
std::shared_ptr<TevBrowseViewHost> ZRBrowsMakeBrowseViewHost(ZRBrowsWindowController& window);
