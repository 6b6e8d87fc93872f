// A second process for the platform tests:
//   vend <name> [delayMs]       vends a root object under <name> (after a delay)
//   post <name> <object> [key value]...   posts a distributed notification, stays until stdin closes
//   post-as <uid> <name> <object>          the same, after switching to another user (root only)
//   lock <name>                 holds the single-instance lock until stdin closes
//   rawcall-as <uid> <name>     as that user, calls "echo" on the name without any client check;
//                               prints "reply" or the error name
//   observe <name>              prints the object of every notice of that name until stdin closes
//   mainbundle                  prints the main bundle's path
//   filemanager <record>        a desktop file manager on the bus that records ShowItems
//   mountwatch <folder>         in a private mount namespace, mounts a tmpfs on the folder and
//                               unmounts it, printing the workspace's notices ("unsupported: ..."
//                               where this process may not make the namespace)
#include "platform/Bundle.h"
#include "platform/DistributedNotificationCenter.h"
#include "platform/DistributedObjects.h"
#include "platform/RunLoop.h"
#include "platform/SingleInstanceLock.h"
#include "platform/FileManager.h"
#include "platform/Workspace.h"
#include "platform/NotificationCenter.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>
#include <fstream>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>

using namespace pf;

namespace {

int vend(const std::string& name, int delayMs)
{
    RunLoop::ensureApplication();
    if (delayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    auto root = std::make_shared<RemoteObject>();
    auto counter = std::make_shared<std::uint32_t>(0);
    root->addMethod("echo", [](const RemoteArguments& a) -> Result<RemoteValue> {
        return a.empty() ? RemoteValue() : a[0];
    });
    root->addMethod("add_to", [](const RemoteArguments& a) -> Result<RemoteValue> {
        if (a.size() != 2 || !a[0].toInteger() || !a[1].toInteger())
            return Error::withMessage("add_to needs two integers");
        return RemoteValue(static_cast<std::int32_t>(*a[0].toInteger() + *a[1].toInteger()));
    });
    root->addMethod("half", [](const RemoteArguments& a) -> Result<RemoteValue> {
        return RemoteValue(a.at(0).toDouble().value_or(0) / 2);
    });
    root->addMethod("isPositive", [](const RemoteArguments& a) -> Result<RemoteValue> {
        return RemoteValue(a.at(0).toDouble().value_or(0) > 0);
    });
    root->addMethod("reverseData", [](const RemoteArguments& a) -> Result<RemoteValue> {
        auto d = a.at(0).toData().value_or(Data{});
        std::reverse(d.begin(), d.end());
        return RemoteValue(d);
    });
    root->addMethod("describe", [](const RemoteArguments& a) -> Result<RemoteValue> {
        return RemoteValue(a.at(0).isNil() ? std::string("nil") : a.at(0).toString().value_or("?"));
    });
    root->addMethod("countUp", [counter](const RemoteArguments&) -> Result<RemoteValue> {
        return RemoteValue(++*counter);
    });
    root->addMethod("pid", [](const RemoteArguments&) -> Result<RemoteValue> {
        return RemoteValue(static_cast<std::int64_t>(getpid()));
    });
    root->addMethod("fail", [](const RemoteArguments&) -> Result<RemoteValue> {
        return Error::withMessage("asked to fail");
    });
    auto connection = std::make_shared<Connection>();
    connection->setRootObject(root);
    if (Status s = connection->registerName(name); !s) {
        std::printf("failed: %s\n", s.errorMessage().c_str());
        std::fflush(stdout);
        return 3;
    }
    std::printf("registered\n");
    std::fflush(stdout);
    return RunLoop::runMain();
}

// Runs the main loop until stdin closes, so the test decides how long the peer lives.
int runUntilInputCloses()
{
    std::thread([] {
        char c;
        while (::read(0, &c, 1) > 0) {
        }
        RunLoop::quit(0);
    }).detach();
    return RunLoop::runMain();
}

int post(int argc, char** argv, int first)
{
    RunLoop::ensureApplication();
    Dictionary info;
    for (int i = first + 2; i + 1 < argc; i += 2)
        info[argv[i]] = Value(std::string(argv[i + 1]));
    Status s = DistributedNotificationCenter::defaultCenter().postNotificationName_object_userInfo(argv[first], argv[first + 1], info);
    if (!s) {
        std::fprintf(stderr, "%s\n", s.errorMessage().c_str());
        return 4;
    }
    // Stays on the bus until stdin closes, so receivers can check who sent the notice.
    return runUntilInputCloses();
}

int lock(const std::string& name)
{
    SingleInstanceLock l(name);
    Status s = l.tryLock();
    std::printf("%s\n", s ? "locked" : ("busy: " + s.errorMessage()).c_str());
    std::fflush(stdout);
    char c;
    while (::read(0, &c, 1) > 0) {
    }
    return s ? 0 : 5;
}

// Answers ShowItems on the file manager's well-known path and writes the URIs to a file.
class FakeFileManager : public QDBusVirtualObject {
public:
    std::string record;
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& m, const QDBusConnection& c) override
    {
        if (m.member() != "ShowItems" || m.arguments().size() != 2)
            return false;
        std::ofstream out(record, std::ios::app);
        for (const QString& uri : m.arguments().at(0).toStringList())
            out << uri.toStdString() << "\n";
        out.close();
        c.send(m.createReply());
        return true;
    }
};

int fileManager(const std::string& record)
{
    RunLoop::ensureApplication();
    QDBusConnection bus = QDBusConnection::sessionBus();
    static FakeFileManager fm;
    fm.record = record;
    if (!bus.registerVirtualObject("/org/freedesktop/FileManager1", &fm) ||
        !bus.registerService("org.freedesktop.FileManager1")) {
        std::printf("failed\n");
        std::fflush(stdout);
        return 3;
    }
    std::printf("registered\n");
    std::fflush(stdout);
    return RunLoop::runMain();
}

int rawCall(const std::string& name)
{
    RunLoop::ensureApplication();
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusMessage m = QDBusMessage::createMethodCall(QString::fromStdString(name), "/pf/RootObject",
                                                    "pf.DistributedObject", "echo");
    m << QString("hello");
    QDBusMessage reply = bus.call(m, QDBus::Block, 5000);
    std::printf("%s\n", reply.type() == QDBusMessage::ReplyMessage ? "reply" : reply.errorName().toStdString().c_str());
    return 0;
}

int observe(const std::string& name)
{
    RunLoop::ensureApplication();
    DistributedNotificationCenter::defaultCenter().addObserverForName_object(name, "", [](const DistributedNotification& n) {
        std::printf("%s\n", n.object.c_str());
        std::fflush(stdout);
    });
    std::printf("ready\n");
    std::fflush(stdout);
    return runUntilInputCloses();
}

// The workspace's mount watcher on the real mount table: the watcher looks at the
// table only every 5 s, so notices within the 4 s limit came from its change events.
int mountWatch(const std::string& folder)
{
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        std::printf("unsupported: %s\n", std::strerror(errno));
        return 7;
    }
    RunLoop::ensureApplication();
    auto& ws = Workspace::sharedWorkspace();
    ws.setMountTableForTesting("/proc/self/mountinfo", 5000);
    auto& center = ws.notificationCenter();
    auto print = [](const char* what, const Notification& n) {
        std::printf("%s %s\n", what, n.userInfo().at(kWorkspaceDevicePathKey).stringValue().c_str());
        std::fflush(stdout);
    };
    center.addObserverForName_object_usingBlock(kWorkspaceDidMountNotification, nullptr, [=](const Notification& n) {
        print("mount", n);
        // The new volume as the file manager sees it, from a path inside it.
        auto volume = FileManager::defaultManager().volumeForPath(folder + "/.");
        std::printf("volume %s %s %s\n", volume ? volume->mountPoint.c_str() : volume.errorMessage().c_str(),
                    volume ? volume->fileSystemType.c_str() : "-", volume ? volume->device.c_str() : "-");
        if (::umount2(folder.c_str(), 0) != 0) {
            std::printf("umount failed: %s\n", std::strerror(errno));
            RunLoop::quit(8);
        }
    });
    center.addObserverForName_object_usingBlock(kWorkspaceDidUnmountNotification, nullptr, [=](const Notification& n) {
        print("unmount", n);
        RunLoop::quit(0);
    });
    performAfterDelay(nullptr, 0.2, [folder] {
        if (::mount("lumio-test", folder.c_str(), "tmpfs", 0, "size=1m") != 0) {
            std::printf("mount failed: %s\n", std::strerror(errno));
            RunLoop::quit(8);
        }
    });
    performAfterDelay(nullptr, 4.0, [] {
        std::printf("timeout\n");
        RunLoop::quit(9);
    });
    return RunLoop::runMain();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    std::string mode = argv[1];
    if (mode == "vend" && argc >= 3)
        return vend(argv[2], argc >= 4 ? std::atoi(argv[3]) : 0);
    if (mode == "post" && argc >= 4)
        return post(argc, argv, 2);
    if (mode == "post-as" && argc >= 5) {
        uid_t uid = static_cast<uid_t>(std::atoi(argv[2]));
        if (setgid(uid) != 0 || setuid(uid) != 0)
            return 6;
        return post(argc, argv, 3);
    }
    if (mode == "lock" && argc >= 3)
        return lock(argv[2]);
    if (mode == "rawcall-as" && argc >= 4) {
        uid_t uid = static_cast<uid_t>(std::atoi(argv[2]));
        if (setgid(uid) != 0 || setuid(uid) != 0)
            return 6;
        return rawCall(argv[3]);
    }
    if (mode == "observe" && argc >= 3)
        return observe(argv[2]);
    if (mode == "mainbundle") {
        std::printf("%s\n", Bundle::mainBundle()->bundlePath().c_str());
        return 0;
    }
    if (mode == "filemanager" && argc >= 3)
        return fileManager(argv[2]);
    if (mode == "mountwatch" && argc >= 3)
        return mountWatch(argv[2]);
    return 2;
}
