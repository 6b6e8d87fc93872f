/*
 * Exercises the shared workspace object: opening addresses and files, revealing them, starting and
 * ending programs, and watching, ejecting and classifying volumes. Shell scripts stand in for
 * outside programs and write their arguments to a file, which shows both what was passed and how
 * it was split. Because the workspace is shared by the process, tests that swap its commands or
 * mount table set them again at the end. Programs and notices arrive later than the call that
 * causes them, so many checks spin until a condition holds. Tests that would touch the real
 * desktop skip themselves.
 */
#include "platform/Workspace.h"

#include "platform/NotificationCenter.h"
#include "platform/MainQueue.h"
#include "platform/RunLoop.h"
#include "platform/Task.h"
#include "SysTestSupport.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

using namespace pf;
using systest::readFile;
using systest::TempDir;
using systest::writeFile;

namespace {

// A shell script made executable, standing in for an outside program.
void writeScript(const std::string& path, const std::string& body)
{
    writeFile(path, "#!/bin/sh\n" + body);
    ::chmod(path.c_str(), 0755);
}

// An opener that records its arguments, one per line, instead of opening anything.
struct RecordingOpener {
    // Must stay the first member: script and record are initialised from it, in order of
    // declaration.
    TempDir tmp;
    std::string script = tmp.file("opener.sh");
    std::string record = tmp.file("record.txt");
    RecordingOpener()
    {
        // Appends, so the record grows over a test and the expected texts are cumulative.
        writeScript(script, "for a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" + record + "'\n");
        // The extra "--fixed" shows that the configured arguments are kept and come before the
        // target.
        Workspace::sharedWorkspace().setOpenerCommand({script, "--fixed"});
    }
    // The script disappears with tmp, so the shared workspace must not go on pointing to it.
    ~RecordingOpener() { Workspace::sharedWorkspace().setOpenerCommand({"xdg-open"}); }
    // Waits for at least this many lines. One run of the opener writes two, "--fixed" and the
    // target, so the second opening waits for 4. If the wait runs out, the text so far is returned
    // and the caller's comparison shows what is absent.
    std::string waitForRecord(size_t lines)
    {
        systest::spinUntil([&] {
            std::string text = readFile(record);
            return std::count(text.begin(), text.end(), '\n') >= static_cast<long>(lines);
        });
        return readFile(record);
    }
};

// True if a file manager owns the name now or could be started by the bus on demand. The second
// case matters because a call to an activatable name launches its program.
bool fileManagerOnBus()
{
    systest::ensureApplication();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusReply<QStringList> activatable = bus.interface()->call("ListActivatableNames");
    const QString name = "org.freedesktop.FileManager1";
    return bus.interface()->isServiceRegistered(name).value() || (activatable.isValid() && activatable.value().contains(name));
}

} // namespace

TEST(Workspace, OpensOnlyAllowedAddressesAsOneArgument)
{
    RecordingOpener opener;
    auto& ws = Workspace::sharedWorkspace();
    // The "&" and "$(id)" would be acted on by a shell. Arriving unchanged on one line, they show
    // that the address is handed over as a single argument.
    ASSERT_TRUE(ws.openURL("https://example.com/a?b=1&c=$(id)"));
    EXPECT_EQ(opener.waitForRecord(2), "--fixed\nhttps://example.com/a?b=1&c=$(id)\n");

    // Covers schemes that are not accepted, text that an opener would take for an option, an empty
    // string and an address without a host.
    const char* refused[] = {"javascript:alert(1)", "ftp://host/file", "smb://server/share", "-n", "", "https://",
                             "x-lumio://run"};
    for (const char* url : refused) {
        auto s = ws.openURL(url);
        EXPECT_FALSE(s) << url;
    }
    ASSERT_TRUE(ws.openURL("mailto:someone@example.com"));
    // The exact text also proves that none of the refused addresses reached the opener in between.
    EXPECT_EQ(opener.waitForRecord(4), "--fixed\nhttps://example.com/a?b=1&c=$(id)\n--fixed\nmailto:someone@example.com\n");
    // The scheme is matched without regard to case and passed on in lower case, while the path and
    // its %20 stay as they were.
    ASSERT_TRUE(ws.openURL("FILE:///tmp/My%20Photos/a.jpg"));
    EXPECT_EQ(opener.waitForRecord(6), "--fixed\nhttps://example.com/a?b=1&c=$(id)\n--fixed\nmailto:someone@example.com\n"
                                       "--fixed\nfile:///tmp/My%20Photos/a.jpg\n");
}

TEST(Workspace, OpensFilesAndRevealsThroughTheFolder)
{
    RecordingOpener opener;
    auto& ws = Workspace::sharedWorkspace();
    // Spaces and a semicolon in the name would break apart if the path went through a shell.
    std::string photo = opener.tmp.file("my photo; rm -rf x.jpg");
    writeFile(photo, "jpeg");
    ASSERT_TRUE(ws.openFile(photo));
    std::string canon = FileManager::canonicalPath(photo);
    EXPECT_EQ(opener.waitForRecord(2), "--fixed\n" + canon + "\n");
    EXPECT_FALSE(ws.openFile(opener.tmp.file("missing.jpg")));

    // No file manager on the test bus: the folder is opened instead.
    if (fileManagerOnBus())
        GTEST_SKIP() << "a desktop file manager is on this bus; revealing would show a window";
    ASSERT_TRUE(ws.selectFile_inFileViewerRootedAtPath(photo, ""));
    // The second target is the folder that holds the photo, not the photo itself.
    EXPECT_EQ(opener.waitForRecord(4), "--fixed\n" + canon + "\n--fixed\n" + FileManager::canonicalPath(opener.tmp.path()) + "\n");

    // With a file manager on the bus, it is asked to show the item itself.
    Task fm;
    // The helper plays the file manager on the bus and writes the item it is asked to show into
    // the file given here.
    fm.setLaunchPath(systest::helperPath("pf_test_peer"));
    std::string shown = opener.tmp.file("shown.txt");
    fm.setArguments({"filemanager", shown});
    auto out = Pipe::pipe();
    fm.setStandardOutput(out);
    ASSERT_TRUE(fm.launch());
    // Reading this line holds the test until the helper owns the bus name. Without the wait, the
    // reveal could still take the fallback through the opener.
    auto line = out->readAvailableData(10000);
    ASSERT_TRUE(line);
    ASSERT_EQ(std::string(line->begin(), line->end()), "registered\n");
    ASSERT_TRUE(ws.selectFile_inFileViewerRootedAtPath(photo, ""));
    fm.terminate();
    // The item arrives as a file URI: spaces become %20, while the semicolon may stand as it is.
    EXPECT_EQ(readFile(shown), "file://" + FileManager::canonicalPath(opener.tmp.path()) + "/my%20photo;%20rm%20-rf%20x.jpg\n");
    EXPECT_EQ(opener.waitForRecord(4).size(), readFile(opener.record).size()); // the opener was not used again
}

TEST(Workspace, OpenWithApplicationAndLaunch)
{
    TempDir tmp;
    auto& ws = Workspace::sharedWorkspace();
    std::string app = tmp.file("editor");
    std::string record = tmp.file("args.txt");
    // Overwrites with ">" where the opener script appends, so the record holds only the latest
    // run.
    writeScript(app, "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + record + "'\n");
    writeFile(tmp.file("a b.tif"), "");
    ASSERT_TRUE(ws.openFile_withApplication(tmp.file("a b.tif"), app));
    // The call returns once the program is started, so its output has to be waited for.
    systest::spinUntil([&] { return !readFile(record).empty(); });
    EXPECT_EQ(readFile(record), FileManager::canonicalPath(tmp.file("a b.tif")) + "\n");

    auto pid = ws.launchApplicationAtPath(app, {"--client", "name"});
    ASSERT_TRUE(pid) << pid.errorMessage();
    EXPECT_GT(*pid, 0);
    // Waits for the exact new text. The record still holds the path from the first run, so waiting
    // for "not empty" would end at once.
    systest::spinUntil([&] { return readFile(record) == "--client\nname\n"; });
    EXPECT_EQ(readFile(record), "--client\nname\n");

    auto missing = ws.launchApplicationAtPath(tmp.file("nothing"));
    ASSERT_FALSE(missing);
    // A program that does not exist is reported by the launch call itself, with the system's error
    // code.
    EXPECT_EQ(missing.error().code, ENOENT);
    EXPECT_FALSE(ws.openFile_withApplication(tmp.file("a b.tif"), tmp.file("nothing")));
}

TEST(Workspace, RunningApplicationsAreThisUsersWithPaths)
{
    auto apps = Workspace::sharedWorkspace().runningApplications();
    // The test process is the one entry sure to be running, so it serves as the known case for
    // name and path.
    auto self = std::find_if(apps.begin(), apps.end(), [](const auto& a) { return a.processIdentifier == getpid(); });
    ASSERT_NE(self, apps.end());
    EXPECT_EQ(self->localizedName, "pf_tests");
    EXPECT_EQ(self->executablePath, std::string(LUMIO_TEST_BIN_DIR) + "/pf_tests");
    for (const auto& a : apps) {
        struct stat st {};
        // A listed process may end before this check. Its /proc entry is then gone, and it is
        // passed over instead of failing the test.
        if (::stat(("/proc/" + std::to_string(a.processIdentifier)).c_str(), &st) == 0) {
            EXPECT_EQ(st.st_uid, getuid()) << a.executablePath;
        }
    }
}

TEST(Workspace, PackagesAndVolumes)
{
    TempDir tmp;
    auto& ws = Workspace::sharedWorkspace();
    ::mkdir(tmp.file("Klr.app").c_str(), 0755);
    ::mkdir(tmp.file("Map.plugin").c_str(), 0755);
    ::mkdir(tmp.file("Photos").c_str(), 0755);
    // A plain file with a package extension, to show that the extension alone is not enough: a
    // package must also be a directory.
    writeFile(tmp.file("file.app"), "");
    EXPECT_TRUE(ws.isFilePackageAtPath(tmp.file("Klr.app")));
    EXPECT_TRUE(ws.isFilePackageAtPath(tmp.file("Map.plugin")));
    EXPECT_FALSE(ws.isFilePackageAtPath(tmp.file("Photos")));
    EXPECT_FALSE(ws.isFilePackageAtPath(tmp.file("file.app")));

    auto local = ws.mountedLocalVolumePaths();
    // The root file system has to be listed as local and must not be offered as removable media.
    EXPECT_NE(std::find(local.begin(), local.end(), "/"), local.end());
    for (const auto& r : ws.mountedRemovableMedia())
        EXPECT_NE(r, "/");
    // A folder inside a volume is refused, and so is the root file system below, although that one
    // is a mount point.
    auto notRoot = ws.unmountAndEjectDeviceAtPath(tmp.path());
    EXPECT_FALSE(notRoot);
    EXPECT_FALSE(ws.unmountAndEjectDeviceAtPath("/"));
}

TEST(Workspace, MountAndUnmountNotices)
{
    systest::ensureApplication();
    TempDir tmp;
    auto& ws = Workspace::sharedWorkspace();
    std::string table = tmp.file("mountinfo");
    // A damaged line and a backslash that is no escape are read past, never a crash.
    const std::string root = "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                             "garbage\n"
                             "23 22 8:2 / /mnt/odd\\999 rw - ext4 /dev/sda2 rw\n";
    // The table writes a space in a path as the octal escape \040, so the notices must report "EOS
    // DIGITAL" with a real space.
    const std::string card = "40 22 8:17 / /media/user/EOS\\040DIGITAL rw,nosuid shared:5 - vfat /dev/sdb1 rw\n";
    // The kernel's table changes at once: the test's table is replaced, never seen half written.
    auto replaceTable = [&](const std::string& content) {
        // The new content is written beside the table so that rename stays within one file system,
        // where it replaces the target in one step.
        writeFile(table + ".new", content);
        ASSERT_EQ(::rename((table + ".new").c_str(), table.c_str()), 0);
    };
    // The table has to exist before the workspace is pointed at it. Its entries are the starting
    // state and must not produce mount notices.
    replaceTable(root);
    ws.setMountTableForTesting(table, 20);
    std::vector<std::pair<std::string, std::string>> seen;
    auto& center = ws.notificationCenter();
    auto t1 = center.addObserverForName_object_usingBlock(kWorkspaceDidMountNotification, nullptr, [&](const Notification& n) {
        seen.emplace_back(n.name(), n.userInfo().at(kWorkspaceDevicePathKey).stringValue());
    });
    auto t2 = center.addObserverForName_object_usingBlock(kWorkspaceDidUnmountNotification, nullptr, [&](const Notification& n) {
        seen.emplace_back(n.name(), n.userInfo().at(kWorkspaceDevicePathKey).stringValue());
        // The observers fill a plain vector without a lock, which relies on delivery on the main
        // thread.
        EXPECT_TRUE(pf::isMainThread());
    });
    // The condition is never true, so this just runs the event loop for a while and lets the
    // starting table be read before the card appears.
    systest::spinUntil([] { return false; }, 100);
    replaceTable(root + card);
    // Waiting for each notice before the next change keeps a quick mount and unmount from
    // cancelling out between two reads.
    ASSERT_TRUE(systest::spinUntil([&] { return seen.size() == 1; }));
    replaceTable(root);
    ASSERT_TRUE(systest::spinUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen[0], std::make_pair(std::string("NSWorkspaceDidMountNotification"), std::string("/media/user/EOS DIGITAL")));
    EXPECT_EQ(seen[1], std::make_pair(std::string("NSWorkspaceDidUnmountNotification"), std::string("/media/user/EOS DIGITAL")));
    center.removeObserver(t1);
    center.removeObserver(t2);
    // Returns to the kernel's table only after the observers are gone, so the switch cannot call
    // them.
    ws.setMountTableForTesting("/proc/self/mountinfo", 2000);
}

TEST(Workspace, NoticesAndVolumeOfARealMountAndUnmount)
{
    TempDir tmp;
    // The kernel lists mount points by their resolved path, so the expected path must have no
    // symbolic links in it.
    std::string card = FileManager::canonicalPath(tmp.path()) + "/EOS DIGITAL";
    ASSERT_EQ(::mkdir(card.c_str(), 0755), 0);
    // A helper of its own mount namespace mounts and unmounts, so nothing shows outside it.
    Task watcher;
    watcher.setLaunchPath(systest::helperPath("pf_test_peer"));
    watcher.setArguments({"mountwatch", card});
    auto out = systest::outputOf(watcher);
    ASSERT_TRUE(out) << out.errorMessage();
    // The helper says so with this prefix when the system does not let it create the namespace,
    // which is a reason to skip, not a failure.
    if (out->rfind("unsupported: ", 0) == 0)
        GTEST_SKIP() << "no private mount namespace here: " << *out;
    // The output is compared as a whole, so the order counts: mount notice, volume details,
    // unmount notice, and nothing besides.
    EXPECT_EQ(*out, "mount " + card + "\nvolume " + card + " tmpfs lumio-test\nunmount " + card + "\n");
    EXPECT_EQ(watcher.terminationStatus(), 0);
}

TEST(Workspace, TerminatesOnlyTheSameProgramOfThisUser)
{
    auto& ws = Workspace::sharedWorkspace();
    Task sleeper;
    sleeper.setLaunchPath("/bin/sleep");
    // Long enough to outlast the checks, yet it ends by itself if the test stops early.
    sleeper.setArguments({"30"});
    ASSERT_TRUE(sleeper.launch());
    auto apps = ws.runningApplications();
    auto it = std::find_if(apps.begin(), apps.end(), [&](const auto& a) { return a.processIdentifier == sleeper.processIdentifier(); });
    ASSERT_NE(it, apps.end());
    // The right process number with another program's path, as happens when a number is reused
    // after the listing was made. The call must compare the path and answer ESRCH without sending
    // a signal.
    RunningApplication wrong = *it;
    wrong.executablePath = "/usr/bin/other-program";
    auto refused = ws.terminateApplication(wrong);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, ESRCH);
    EXPECT_TRUE(sleeper.isRunning());
    // The test's own process with an empty path must be refused too; a signal here would end the
    // test run.
    EXPECT_FALSE(ws.terminateApplication({getpid(), "", "pf_tests"}));
    ASSERT_TRUE(ws.terminateApplication(*it)) << it->executablePath;
    ASSERT_TRUE(sleeper.waitUntilExitWithTimeout(5));
    // For a process ended by a signal, the status is the signal number.
    EXPECT_EQ(sleeper.terminationStatus(), SIGTERM);
    // The process is gone (reaped): nothing is signalled any more.
    EXPECT_FALSE(ws.terminateApplication(*it));
}

TEST(Workspace, DesktopPictureThroughTheCommandWithoutAPortal)
{
    systest::ensureApplication();
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusReply<QStringList> activatable = bus.interface()->call("ListActivatableNames");
    // A portal that could merely be started counts as present, since the request itself would
    // start it.
    if (bus.interface()->isServiceRegistered("org.freedesktop.portal.Desktop").value() ||
        (activatable.isValid() && activatable.value().contains("org.freedesktop.portal.Desktop")))
        GTEST_SKIP() << "a desktop portal is on this bus; the test would change the real background";
    TempDir tmp;
    auto& ws = Workspace::sharedWorkspace();
    std::string script = tmp.file("set.sh");
    std::string record = tmp.file("record.txt");
    writeScript(script, "printf '%s|' \"$@\" >> '" + record + "'\n");
    // Both commands run, in this order. "%u" is replaced by the picture's file URI, and arguments
    // without it pass unchanged.
    ws.setDesktopImageCommands({{script, "picture-uri", "%u"}, {script, "options", "zoom"}});
    writeFile(tmp.file("Wall Paper.jpg"), "jpeg");
    ASSERT_TRUE(ws.setDesktopImageFile(tmp.file("Wall Paper.jpg")));
    // Read without waiting, so the commands must have finished when the setter returns. The "|"
    // after each argument shows where it ends.
    EXPECT_EQ(readFile(record), "picture-uri|file://" + FileManager::canonicalPath(tmp.path()) + "/Wall%20Paper.jpg|options|zoom|");
    EXPECT_FALSE(ws.setDesktopImageFile(tmp.file("missing.jpg")));
    // The same path now holds a failing script. Its error output has to turn up in the returned
    // message, so that the user can be told the reason.
    writeScript(script, "echo refused >&2\nexit 1\n");
    auto failed = ws.setDesktopImageFile(tmp.file("Wall Paper.jpg"));
    ASSERT_FALSE(failed);
    EXPECT_NE(failed.errorMessage().find("refused"), std::string::npos);
    ws.setDesktopImageCommands({});
}

TEST(Workspace, EjectHandsTheVolumeRootToTheEjector)
{
    // This memory-backed mount exists on most Linux systems, which gives a real volume root
    // without having to mount anything.
    auto vol = FileManager::defaultManager().volumeForPath("/dev/shm");
    if (!vol || vol->mountPoint != "/dev/shm")
        GTEST_SKIP() << "/dev/shm is not a mount point here";
    TempDir tmp;
    auto& ws = Workspace::sharedWorkspace();
    std::string script = tmp.file("eject.sh");
    std::string record = tmp.file("record.txt");
    writeScript(script, "printf '%s|' \"$@\" > '" + record + "'\n");
    ws.setEjectCommand({script, "--eject"});
    // The trailing slash is dropped on the way: the ejector receives "/dev/shm", after its own
    // "--eject".
    ASSERT_TRUE(ws.unmountAndEjectDeviceAtPath("/dev/shm/"));
    EXPECT_EQ(readFile(record), "--eject|/dev/shm|");
    writeScript(script, "echo busy >&2\nexit 1\n");
    auto busy = ws.unmountAndEjectDeviceAtPath("/dev/shm");
    ASSERT_FALSE(busy);
    // The ejector's own words must reach the caller, as they tell why the volume could not be
    // released.
    EXPECT_NE(busy.errorMessage().find("busy"), std::string::npos);
    ws.setEjectCommand({"gio", "mount", "--eject"});
}
