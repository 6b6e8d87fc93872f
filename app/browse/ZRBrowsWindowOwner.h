// ZRBrowsWindowOwner: what the browse window asks of the application delegate
// that owns it. The browse library cannot see the shell, so the delegate
// implements this and the window keeps it, not retained.
#pragma once

#include <string>
#include <vector>

class ZRBrowsWindowOwner {
public:
    virtual ~ZRBrowsWindowOwner() = default;
    // Returns once the catalogue provider is idle.
    virtual void setAsyncDBProvideThreadMustExit() {}
    virtual void browsWindowDidClose(bool /*isGoMenu*/) {}
    // The manual cache clearing: true when the user confirmed and it ran. The dead
    // paths it removed from the virtual folders go to clearedVirtualFolderFiles.
    virtual bool runManualCacheClear(std::vector<std::string>* /*clearedVirtualFolderFiles*/) { return false; }
};
