// Workspace: the desktop's services for files, addresses and programs.
//
// Opening goes through an opener program (xdg-open by default) started from
// an argument vector, never a shell string; only http, https, mailto and file
// addresses are opened. Revealing a file asks the desktop's file manager over
// the bus (org.freedesktop.FileManager1 ShowItems) and otherwise opens the
// folder. Programs started here are reaped in the background.
//
// The workspace's own notification centre carries "NSWorkspaceDidMountNotification"
// and "NSWorkspaceDidUnmountNotification" (user info "NSDevicePath": the mount
// point), posted on the main thread when the mount table changes; watching
// starts with the first call of notificationCenter().
#pragma once

#include "platform/FileManager.h"
#include "platform/Object.h"
#include "platform/Result.h"

#include <chrono>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace pf {

class NotificationCenter;

inline constexpr const char* kWorkspaceDidMountNotification = "NSWorkspaceDidMountNotification";
inline constexpr const char* kWorkspaceDidUnmountNotification = "NSWorkspaceDidUnmountNotification";
inline constexpr const char* kWorkspaceDevicePathKey = "NSDevicePath";

// What became of files handed to the desktop's mail composer.
enum class EmailHandOver { ComposerOpened = 0, Cancelled = 1, NoComposer = 2 };

struct RunningApplication {
    pid_t processIdentifier = 0;
    std::string executablePath;
    std::string localizedName; // the program file's name
};

class Workspace : public Object {
public:
    std::string className() const override { return "Workspace"; }
    static Workspace& sharedWorkspace();

    NotificationCenter& notificationCenter();

    Status openURL(const std::string& url);
    Status openFile(const std::string& path);
    // application: a program path, a .desktop file, or a program name found on PATH.
    Status openFile_withApplication(const std::string& path, const std::string& application);
    Result<pid_t> launchApplicationAtPath(const std::string& path, const std::vector<std::string>& arguments = {});
    // Shows the item selected in the file manager; root (may be empty) is ignored when
    // the file manager shows the item itself.
    Status selectFile_inFileViewerRootedAtPath(const std::string& path, const std::string& root);
    bool isFilePackageAtPath(const std::string& path) const;

    // This user's processes.
    std::vector<RunningApplication> runningApplications() const;
    // Signals a process of this user only while it still runs the same program file
    // (checked through a pidfd, so a reused pid is never hit). force: SIGKILL, else SIGTERM.
    Status terminateApplication(const RunningApplication& application, bool force = false);

    // Makes a picture the desktop background: through the desktop portal
    // (org.freedesktop.portal.Wallpaper) when there is one, else through the
    // desktop-picture command (default: GNOME's gsettings).
    Status setDesktopImageFile(const std::string& path);
    // The command and its arguments; "%u" in an argument becomes the picture's file URI.
    void setDesktopImageCommands(std::vector<std::vector<std::string>> commands);

    // Opens the desktop's mail composer with files as attachments. The names are
    // relative to the folder; each must be a regular file beneath it (no link is
    // followed). The desktop portal (org.freedesktop.portal.Email) gets them as open
    // descriptors; where the bus has no such portal the mail command runs with
    // "--attach <path>" per file. Fails only when a file cannot be opened.
    Result<EmailHandOver> composeEmail_attachments(const std::string& folder, const std::vector<std::string>& names);
    // The mail command without a portal (default {"xdg-email"}); empty: none.
    void setEmailCommand(std::vector<std::string> command);
    // How long the portal's answer to a mail is awaited (default 120 s).
    void setPortalAnswerTime(std::chrono::milliseconds time);

    std::vector<std::string> mountedLocalVolumePaths() const;
    std::vector<std::string> mountedRemovableMedia() const;
    Status unmountAndEjectDeviceAtPath(const std::string& path);

    // The opener (default {"xdg-open"}): the address or path is appended as one argument.
    void setOpenerCommand(std::vector<std::string> command);
    // The ejector (default {"gio", "mount", "--eject"}): the volume path is appended.
    void setEjectCommand(std::vector<std::string> command);
    // The mount table to watch and how often to look at it besides its change events.
    void setMountTableForTesting(const std::string& path, int intervalMs);

    ~Workspace() override;

private:
    Workspace();
    struct Impl;
    std::shared_ptr<Impl> d;
};

} // namespace pf
