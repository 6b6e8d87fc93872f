// ZRBrowsWindowOwner: what the browse window asks of the application delegate
// that owns it. The browse library cannot see the shell, so the delegate
// implements this and the window keeps it, not retained.
#pragma once

#include "platform/Object.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pf {
class Menu;
}

class ZRBrowsWindowOwner {
public:
    virtual ~ZRBrowsWindowOwner() = default;
    // Returns once the catalogue provider is idle.
    virtual void setAsyncDBProvideThreadMustExit() {}
    virtual void browsWindowDidClose(bool /*isGoMenu*/) {}
    // A folder moved: the selection boxes' thumbnails inside it take the new path.
    virtual void replaceDirPathInSelectionBoxFrom_to(const std::string& /*from*/, const std::string& /*to*/) {}
    // The manual cache clearing: true when the user confirmed and it ran. The dead
    // paths it removed from the virtual folders go to clearedVirtualFolderFiles.
    virtual bool runManualCacheClear(std::vector<std::string>* /*clearedVirtualFolderFiles*/) { return false; }
    // Every picture, sound and movie of paths is in selection box A (B); the box's own rule unless
    // the owner knows better.
    virtual bool checkPathFromArrayInSelectionA(const std::vector<std::string>& paths);
    virtual bool checkPathFromArrayInSelectionB(const std::vector<std::string>& paths);
    // YES in the region where the online-service notices are left out.
    virtual bool checkOnlineServiceUsable() const { return false; }
    // The online photo service's sign-in (nullopt: none).
    // A function's menu (nil: none) for the main menu; false when the owner keeps no
    // main menu and the window shows the menu among its own.
    virtual bool setPluginMenuToMainMenu(const std::shared_ptr<pf::Menu>& /*menu*/) { return false; }
    // The application's preferences dialog.
    virtual void doOption(pf::Object* /*sender*/) {}
    // The firmware updater, the assisted-GPS utility and the camera-control program.
    virtual void doFirmUpdate(pf::Object* /*sender*/) {}
    virtual void launchAGPSUtility(pf::Object* /*sender*/) {}
    virtual void launchCameraControl() {}
    // Whether the utility and the camera-control program are installed (their commands stay off otherwise).
    virtual bool canLaunchAGPSUtility() const { return false; }
    virtual bool canLaunchCameraControl() const { return false; }
    // Installs a verified update image: 1 installed and a restart announced, 0 installed, -1 failed.
    virtual int installSoftwareUpdate(const std::string& /*imagePath*/, const std::string& /*volumeName*/,
                                      const std::string& /*packageName*/)
    {
        return -1;
    }
    virtual std::optional<std::string> zkLoginID() const { return std::nullopt; }
    virtual std::optional<std::string> zkUUID() const { return std::nullopt; }
    // The paths without the LZW-compressed TIFF files; isRemove tells whether one was left out.
    virtual std::vector<std::string> removeCompressTiffPathFromArray_isRemove(const std::vector<std::string>& paths,
                                                                              bool* isRemove)
    {
        if (isRemove)
            *isRemove = false;
        return paths;
    }
};
