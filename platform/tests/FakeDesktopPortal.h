// A stand-in desktop portal on a private session bus, for tests of what the
// platform asks the desktop (wallpaper, mail).
#pragma once

#include "SysTestSupport.h"

#include "platform/Task.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QDBusVirtualObject>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace systest {

const QString kPortal = QStringLiteral("org.freedesktop.portal.Desktop");

// Answers SetWallpaperURI and ComposeEmail with a request path at once and sends the
// request's Response (the given code) a little later, as a portal asking its user
// does; a silent portal never answers. The mail's attachments are read through the
// descriptors it was given.
class FakeDesktopPortal : public QDBusVirtualObject {
public:
    std::atomic<uint> responseCode {0};
    std::atomic<bool> silent {false};
    std::atomic<bool> hasEmail {true};
    std::mutex mutex;
    QStringList uris;
    std::vector<std::vector<std::string>> mails; // each mail's attachments' contents

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        const bool wallpaper = message.member() == QLatin1String("SetWallpaperURI") && message.arguments().size() == 3;
        const bool email = hasEmail && message.member() == QLatin1String("ComposeEmail") &&
                           message.interface() == QLatin1String("org.freedesktop.portal.Email") &&
                           message.arguments().size() == 2;
        if (!wallpaper && !email)
            return false;
        const QVariantMap options = qdbus_cast<QVariantMap>(message.arguments().back());
        {
            std::lock_guard lock(mutex);
            if (wallpaper) {
                uris << message.arguments().at(1).toString();
            } else {
                QList<QDBusUnixFileDescriptor> fds =
                    qdbus_cast<QList<QDBusUnixFileDescriptor>>(options.value("attachment_fds"));
                std::vector<std::string> contents;
                for (const QDBusUnixFileDescriptor& fd : fds) {
                    std::string text;
                    char buf[256];
                    ssize_t n;
                    off_t at = 0;
                    while ((n = ::pread(fd.fileDescriptor(), buf, sizeof buf, at)) > 0) {
                        text.append(buf, size_t(n));
                        at += n;
                    }
                    contents.push_back(text);
                }
                mails.push_back(contents);
            }
        }
        QString sender = message.service().mid(1);
        sender.replace('.', '_');
        const QString path = "/org/freedesktop/portal/desktop/request/" + sender + "/" +
                             options.value("handle_token", "t").toString();
        connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(path))));
        if (silent)
            return true;
        QDBusConnection bus = connection;
        const uint code = responseCode;
        QTimer::singleShot(100, this, [bus, path, code]() mutable {
            QDBusMessage response =
                QDBusMessage::createSignal(path, "org.freedesktop.portal.Request", "Response");
            response << code << QVariantMap();
            bus.send(response);
        });
        return true;
    }
    QString introspect(const QString&) const override { return {}; }
};

// The process's own session bus becomes a private one with the stand-in portal
// served from a thread of its own (each test runs in a process of its own).
class PortalOnPrivateBus {
public:
    FakeDesktopPortal* portal = nullptr;
    std::string address;

    // Empty when it runs; else why not.
    std::string start(const TempDir& tmp, ScopedEnv& env)
    {
        if (::access("/usr/bin/dbus-daemon", X_OK) != 0)
            return "no dbus-daemon";
        auto bus = startPrivateBus(daemon_, tmp);
        if (!bus)
            return bus.errorMessage();
        address = *bus;
        env.set("DBUS_SESSION_BUS_ADDRESS", address);
        ensureApplication();
        qDBusRegisterMetaType<QList<QDBusUnixFileDescriptor>>();
        QDBusConnection portalBus = QDBusConnection::connectToBus(QString::fromStdString(address), "fake-portal");
        if (!portalBus.isConnected())
            return "cannot connect the portal";
        thread_.start();
        portal = new FakeDesktopPortal;
        portal->moveToThread(&thread_);
        if (!portalBus.registerVirtualObject("/org/freedesktop/portal/desktop", portal) ||
            !portalBus.registerService(kPortal))
            return "cannot serve the portal";
        return {};
    }
    ~PortalOnPrivateBus()
    {
        QDBusConnection::disconnectFromBus("fake-portal");
        thread_.quit();
        thread_.wait();
        delete portal;
        if (daemon_.processIdentifier() > 0)
            daemon_.terminate(1.0);
    }

private:
    pf::Task daemon_;
    QThread thread_;
};

} // namespace systest
