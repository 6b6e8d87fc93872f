// The helper asks polkit over D-Bus: a stand-in authority on a private bus
// answers CheckAuthorization as the real one does and records what it was asked.
#include "ElevonTestSupport.h"

#include "helpers/installer/ElevonCommands.h"

#include "platform/RunLoop.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>

#include <atomic>
#include <mutex>

using namespace elevon_test;

namespace {

// Takes the D-Bus messages raw and answers from two switches the test sets before each request.
// What it was asked collects in questions, which the test reads once the requests are over.
class FakeAuthority : public QDBusVirtualObject {
public:
    bool authorize = false;
    bool dismissed = false;
    struct Question {
        QString kind;
        quint32 pid = 0;
        quint64 startTime = 0;
        qint32 uid = -1;
        QString action;
        quint32 flags = 0;
    };
    std::vector<Question> questions;

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        // Returning false makes Qt answer with a D-Bus error, so a call of another shape fails
        // visibly. Of the five arguments the subject, the action and the flags are kept.
        if (message.member() != QLatin1String("CheckAuthorization") || message.arguments().size() != 5)
            return false;
        Question q;
        const QDBusArgument subject = message.arguments().at(0).value<QDBusArgument>();
        QVariantMap details;
        // The subject is a structure of a kind and a map of variants. QDBusArgument reads in
        // sequence, so the fields must be taken in this order between begin and end.
        subject.beginStructure();
        subject >> q.kind >> details;
        subject.endStructure();
        // A missing pid or start-time converts to 0, which the checks at the end of the test do
        // not accept.
        q.pid = details.value("pid").toUInt();
        q.startTime = details.value("start-time").toULongLong();
        q.uid = details.value("uid").toInt();
        q.action = message.arguments().at(1).toString();
        q.flags = message.arguments().at(3).toUInt();
        questions.push_back(q);

        QDBusArgument result;
        result.beginStructure();
        QMap<QString, QString> extra;
        if (dismissed)
            extra.insert("polkit.dismissed", "true");
        // The reply's structure holds two booleans and a map of strings, written in this order. A
        // dismissed dialog is told apart from a plain refusal only by the map entry.
        result << authorize << false << extra;
        result.endStructure();
        connection.send(message.createReply(QVariant::fromValue(result)));
        return true;
    }
};

// Runs a message bus of its own for as long as the object lives. With --nofork the daemon stays
// the launched process, so the destructor can end it. The address stays empty when the launch
// fails or nothing is printed, and the test checks for that.
class PrivateBus {
public:
    PrivateBus()
    {
        auto out = pf::Pipe::pipe();
        task_.setLaunchPath("/usr/bin/dbus-daemon");
        task_.setArguments({"--session", "--nofork", "--print-address=1"});
        task_.setStandardOutput(out);
        if (!task_.launch())
            return;
        std::string line;
        // The address may come in pieces, so reading goes on until its closing newline. An error
        // or an empty chunk ends the loop early.
        while (line.find('\n') == std::string::npos) {
            auto chunk = out->readAvailableData(20000);
            if (!chunk || chunk->empty())
                break;
            line.append(chunk->begin(), chunk->end());
        }
        address = line.substr(0, line.find('\n'));
    }
    ~PrivateBus()
    {
        if (task_.isRunning())
            task_.terminate(2);
    }
    std::string address;

private:
    pf::Task task_;
};

} // namespace

TEST(ElevonPolkit, TheHelperAsksForItsPeerAndFollowsTheAnswer)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "the helper's configuration must belong to root";
    pf::RunLoop::ensureApplication();
    PrivateBus bus;
    ASSERT_FALSE(bus.address.empty());
    QDBusConnection connection = QDBusConnection::connectToBus(QString::fromStdString(bus.address), "fake-polkit");
    ASSERT_TRUE(connection.isConnected());
    FakeAuthority authority;
    ASSERT_TRUE(connection.registerService("org.freedesktop.PolicyKit1"));
    ASSERT_TRUE(connection.registerVirtualObject("/org/freedesktop/PolicyKit1/Authority", &authority));

    const std::string dir = makeTempDir();
    const std::string marker = dir + "/installer-ran";
    // This installer does nothing but leave the marker, so the marker would show that a request
    // got as far as running it.
    writeFile(dir + "/dpkg", "#!/bin/sh\ntouch '" + marker + "'\n", 0755);
    writeConfiguration(dir + "/helper.plist", {{"Authority", pf::Value("polkit")},
                                               {"PolkitBusAddress", pf::Value(bus.address)},
                                               {"DpkgPath", pf::Value(dir + "/dpkg")}});
    HelperProcess helper(dir + "/helper.socket", dir + "/helper.plist");
    ASSERT_TRUE(helper.ok());

    // The request blocks until the helper answers, and the helper waits for the authority, which
    // is served by this thread. Sending it from here would leave both waiting, hence the second
    // thread. The atomic flag ends the loop; status and response are plain and are read only after
    // join.
    auto ask = [&](pf::Dictionary* response) {
        std::atomic<bool> done{false};
        std::int32_t status = 0;
        std::thread client([&] {
            status = BASExecuteRequestInHelperTool(
                BASAuthorization::current(), kElevonCommandSet, kElevonHelperIdentifier,
                {{kBASCommandKey, pf::Value(kElevonInstallerCommand)}, {"PkgPath", pf::Value(dir + "/x.deb")}},
                response, dir + "/helper.socket", 60);
            done = true;
        });
        // The authority answers from this thread's event loop.
        while (!done)
            pf::RunLoop::currentRunLoop().runForTimeInterval(0.02);
        client.join();
        return status;
    };

    struct Case {
        bool authorize, dismissed;
        std::int32_t status;
    };
    // Refused, dismissed and allowed. The allowed request gets past the authority and fails on the
    // package itself, since x.deb is never created and the folder is no disk image.
    const Case cases[] = {{false, false, -60005}, {false, true, -128}, {true, false, kElevonPackageRefused}};
    for (const auto& c : cases) {
        authority.authorize = c.authorize;
        authority.dismissed = c.dismissed;
        pf::Dictionary response;
        // 0 means only that the exchange with the helper worked; its verdict is inside the
        // response.
        ASSERT_EQ(ask(&response), 0);
        EXPECT_EQ(BASGetErrorFromResponse(response), c.status) << c.authorize << c.dismissed;
    }
    EXPECT_FALSE(std::filesystem::exists(marker)) << "refused, then a package that is not on a disk image";

    // Three requests and three questions: an earlier answer is not reused, and the allowed request
    // asks again after two refusals.
    ASSERT_EQ(authority.questions.size(), 3u);
    for (const auto& q : authority.questions) {
        EXPECT_EQ(q.kind, "unix-process");
        // The client thread belongs to this process, so the peer of the socket is the test itself.
        EXPECT_EQ(q.pid, static_cast<quint32>(::getpid())) << "the socket's peer is asked about";
        EXPECT_EQ(q.uid, static_cast<qint32>(::getuid()));
        EXPECT_GT(q.startTime, 0u);
        EXPECT_EQ(q.action, "com.tevarne.Elevon2.Installer");
        EXPECT_EQ(q.flags, 1u) << "interaction allowed";
    }
    // The authority is a local object, so it is taken off the bus before it goes out of scope.
    connection.unregisterObject("/org/freedesktop/PolicyKit1/Authority");
    QDBusConnection::disconnectFromBus("fake-polkit");
    std::filesystem::remove_all(dir);
}
