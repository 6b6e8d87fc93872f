// DistributedNotificationCenter: notices between processes of this user, over
// session-bus signals.
//
// A notice has a name, an object string (the sender's name for itself, e.g.
// "Lumio2") and a user-info dictionary of plain values (carried as an XML
// property list). Observers register for a name and an object string (empty =
// any) and are called on the main thread. Notices from processes of another
// user are ignored, and so are notices whose sender left the bus before its
// user could be checked. A process also hears its own notices.
#pragma once

#include "platform/Result.h"
#include "platform/Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace pf {

struct DistributedNotification {
    std::string name;
    std::string object;
    Dictionary userInfo;
};

class DistributedNotificationCenter {
public:
    using Callback = std::function<void(const DistributedNotification&)>;
    using Token = std::uint64_t; // 0 is none

    static DistributedNotificationCenter& defaultCenter();

    Status postNotificationName_object(const std::string& name, const std::string& object);
    Status postNotificationName_object_userInfo(const std::string& name, const std::string& object,
                                                const Dictionary& userInfo);

    // Answers 0 when there is no session bus.
    Token addObserverForName_object(const std::string& name, const std::string& object, Callback callback);

    class Impl;

private:
    DistributedNotificationCenter();
    std::shared_ptr<Impl> d;

public:
    // Test accessors: called only by tests.
    void removeObserver(Token token);
};

} // namespace pf
