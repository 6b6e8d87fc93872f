// The desktop picture through a desktop portal, served on a private bus by a
// stand-in portal that answers the request first and approves or refuses later.
#include "platform/FileManager.h"
#include "platform/Task.h"
#include "platform/Workspace.h"
#include "SysTestSupport.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

using namespace pf;
using systest::readFile;
using systest::TempDir;
using systest::writeFile;

namespace {

const QString kPortal = QStringLiteral("org.freedesktop.portal.Desktop");

// Answers SetWallpaperURI with a request path at once and sends the request's
// Response (the given code) a little later, as a portal asking its user does.
class FakeWallpaperPortal : public QDBusVirtualObject {
public:
    std::atomic<uint> responseCode {0};
    std::mutex mutex;
    QStringList uris;

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.member() != QLatin1String("SetWallpaperURI") || message.arguments().size() != 3)
            return false;
        {
            std::lock_guard lock(mutex);
            uris << message.arguments().at(1).toString();
        }
        const QVariantMap options = qdbus_cast<QVariantMap>(message.arguments().at(2));
        QString sender = message.service().mid(1);
        sender.replace('.', '_');
        const QString path = "/org/freedesktop/portal/desktop/request/" + sender + "/" +
                             options.value("handle_token", "t").toString();
        connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(path))));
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

struct PortalBus : ::testing::Test {
    TempDir tmp;
    Task daemon;
    systest::ScopedEnv env;
    QThread portalThread;
    FakeWallpaperPortal* portal = nullptr;

    void SetUp() override
    {
        if (::access("/usr/bin/dbus-daemon", X_OK) != 0)
            GTEST_SKIP() << "no dbus-daemon";
        auto bus = systest::startPrivateBus(daemon, tmp);
        ASSERT_TRUE(bus) << bus.errorMessage();
        const std::string address = *bus;
        // The process's own session bus becomes the private one (each test runs in a process of its own).
        env.set("DBUS_SESSION_BUS_ADDRESS", address);
        systest::ensureApplication();

        QDBusConnection portalBus = QDBusConnection::connectToBus(QString::fromStdString(address), "fake-portal");
        ASSERT_TRUE(portalBus.isConnected());
        portalThread.start();
        portal = new FakeWallpaperPortal;
        portal->moveToThread(&portalThread);
        ASSERT_TRUE(portalBus.registerVirtualObject("/org/freedesktop/portal/desktop", portal));
        ASSERT_TRUE(portalBus.registerService(kPortal));
        if (!QDBusConnection::sessionBus().interface()->isServiceRegistered(kPortal).value())
            GTEST_SKIP() << "this process was connected to another session bus already";
    }
    void TearDown() override
    {
        QDBusConnection::disconnectFromBus("fake-portal");
        portalThread.quit();
        portalThread.wait();
        delete portal;
        if (daemon.processIdentifier() > 0)
            daemon.terminate(1.0);
    }
};

TEST_F(PortalBus, DesktopPictureWaitsForThePortalsAnswer)
{
    auto& ws = Workspace::sharedWorkspace();
    const std::string record = tmp.file("record.txt");
    writeFile(tmp.file("set.sh"), "#!/bin/sh\necho ran >> '" + record + "'\n");
    ::chmod(tmp.file("set.sh").c_str(), 0755);
    ws.setDesktopImageCommands({{tmp.file("set.sh"), "%u"}});
    writeFile(tmp.file("Wall Paper.jpg"), "jpeg");
    const QString uri =
        QUrl::fromLocalFile(QString::fromStdString(FileManager::canonicalPath(tmp.file("Wall Paper.jpg"))))
            .toString(QUrl::FullyEncoded);

    struct Case {
        uint response;
        bool succeeds;
        int code;
    };
    const Case cases[] = {{0, true, 0}, {1, false, ECANCELED}, {2, false, EIO}};
    for (const Case& c : cases) {
        portal->responseCode = c.response;
        Status s = ws.setDesktopImageFile(tmp.file("Wall Paper.jpg"));
        EXPECT_EQ(s.ok(), c.succeeds) << "portal response " << c.response << ": " << s.errorMessage();
        if (!c.succeeds) {
            EXPECT_EQ(s.error().code, c.code) << s.errorMessage();
        }
    }
    {
        std::lock_guard lock(portal->mutex);
        EXPECT_EQ(portal->uris, QStringList({uri, uri, uri}));
    }
    // The portal answered each time, so the fallback command never ran.
    EXPECT_EQ(readFile(record), "");
    ws.setDesktopImageCommands({});
}

} // namespace
