/*
 * Opens the session bus and asks the bus daemon who owns a name. Both owner lookups run through
 * askAboutOwner, and senderIsOwnUser builds on ownerUid, comparing its answer with the process's
 * own uid. A failed lookup travels as an empty optional, which keeps it distinct from uid 0.
 */
#include "platform/DBusSupport_p.h"

#include "platform/RunLoop.h"

#include <QDBusConnectionInterface>
#include <QDBusReply>

#include <map>
#include <mutex>
#include <unistd.h>

namespace pf::dbus {

QDBusConnection sessionBus()
{
    RunLoop::ensureApplication();
    return QDBusConnection::sessionBus();
}

namespace {

// One fact the bus daemon keeps about a name's owner (its uid or pid).
std::optional<uint> askAboutOwner(const QDBusConnection& bus, const QString& name,
                                  QDBusReply<uint> (QDBusConnectionInterface::*ask)(const QString&) const)
{
    if (!bus.isConnected() || !bus.interface())
        return std::nullopt;
    QDBusReply<uint> r = (bus.interface()->*ask)(name);
    if (!r.isValid())
        return std::nullopt;
    return r.value();
}

} // namespace

std::optional<uid_t> ownerUid(const QDBusConnection& bus, const QString& name)
{
    auto uid = askAboutOwner(bus, name, &QDBusConnectionInterface::serviceUid);
    return uid ? std::optional<uid_t>(static_cast<uid_t>(*uid)) : std::nullopt;
}

std::optional<pid_t> ownerPid(const QDBusConnection& bus, const QString& name)
{
    auto pid = askAboutOwner(bus, name, &QDBusConnectionInterface::servicePid);
    return pid ? std::optional<pid_t>(static_cast<pid_t>(*pid)) : std::nullopt;
}

bool senderIsOwnUser(const QDBusConnection& bus, const QString& sender)
{
    // Unique names (":1.42") are never reused within a bus daemon's life, so a cache is safe.
    static std::mutex mutex;
    static std::map<QString, bool> cache;
    {
        // The lock is dropped before the daemon is asked, so a slow reply does not hold up other
        // threads; two may then ask about one sender and store the same answer.
        std::lock_guard lock(mutex);
        auto it = cache.find(sender);
        if (it != cache.end())
            return it->second;
    }
    auto uid = ownerUid(bus, sender);
    bool ok = uid && *uid == getuid();
    // A well-known name can pass to another owner, and a failed lookup may succeed later, so
    // neither is cached.
    if (uid && sender.startsWith(':')) {
        std::lock_guard lock(mutex);
        cache[sender] = ok;
    }
    return ok;
}

} // namespace pf::dbus
