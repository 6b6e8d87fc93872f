// ApplicationDelegate: what the application asks and tells its delegate over
// the life of the program.
//
// Application::run() posts "NSApplicationWillFinishLaunchingNotification" and
// "NSApplicationDidFinishLaunchingNotification" on the first pass of the main
// loop (the delegate hears each before the observers), then runs until a
// terminate request is answered TerminateNow. Application::terminate asks
// applicationShouldTerminate: TerminateNow ends the program, TerminateCancel
// keeps it running, TerminateLater leaves the request pending until
// replyToApplicationShouldTerminate. When the program ends, every modal run is
// aborted, "NSApplicationWillTerminateNotification" is posted (delegate first)
// and run() returns 0 once the loops have unwound.
//
// Menu validation asks shouldDisableMenuItem of every item before its target.
//
// When the last visible window closes, applicationShouldTerminateAfterLastWindowClosed
// decides (a delegate that does not answer keeps the program running) and a
// yes sends a terminate request on the next pass.
#pragma once

#include "platform/NotificationCenter.h"

#include <optional>

namespace pf {

class Application;
class MenuItem;

enum class TerminateReply { TerminateCancel = 0, TerminateNow = 1, TerminateLater = 2 };

inline constexpr const char* kApplicationWillFinishLaunchingNotification = "NSApplicationWillFinishLaunchingNotification";
inline constexpr const char* kApplicationDidFinishLaunchingNotification = "NSApplicationDidFinishLaunchingNotification";
inline constexpr const char* kApplicationWillTerminateNotification = "NSApplicationWillTerminateNotification";

class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    virtual void applicationWillFinishLaunching(const Notification&) {}
    virtual void applicationDidFinishLaunching(const Notification&) {}
    virtual TerminateReply applicationShouldTerminate(Application&) { return TerminateReply::TerminateNow; }
    // std::nullopt: the delegate does not answer (the program keeps running).
    virtual std::optional<bool> applicationShouldTerminateAfterLastWindowClosed(Application&) { return std::nullopt; }
    virtual void applicationWillTerminate(const Notification&) {}
    // True disables the item whatever its target answers (menus validate with it first).
    virtual bool shouldDisableMenuItem(const MenuItem&) { return false; }
};

} // namespace pf
