// Internal: the session bus as the platform layer uses it, with the peer
// checks of distributed objects and notifications.
#pragma once

#include <QDBusConnection>
#include <QString>

#include <optional>
#include <sys/types.h>

namespace pf::dbus {

// The process's shared session-bus connection (the Qt application is made first).
QDBusConnection sessionBus();
// The uid and pid of a bus name's owner, as the bus daemon reports them.
std::optional<uid_t> ownerUid(const QDBusConnection& bus, const QString& name);
std::optional<pid_t> ownerPid(const QDBusConnection& bus, const QString& name);
// Whether a sender (unique name) runs as this user; answers are cached per sender.
bool senderIsOwnUser(const QDBusConnection& bus, const QString& sender);

} // namespace pf::dbus
