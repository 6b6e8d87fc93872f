// The catalogue mover Dbvoy, run for real: a starter process hands it a move of a
// real catalogue, ends, and the mover moves (onto the same file system or a small
// tmpfs in a private mount namespace) or refuses.
#include "DbvoyTest.h"

#include "sdk/catalogue/TevCatalogueMove.h"

#include "platform/Bundle.h"
#include "platform/DistributedObjects.h"
#include "platform/PropertyList.h"
#include "platform/RunLoop.h"
#include "platform/Task.h"
#include "platform/Workspace.h"
#include "platform/testing/TestChild.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

using namespace dbvoytest;

namespace {

constexpr const char* kService = "com.tevarne.Dbvoy.ClientInterface";

std::string env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? v : "";
}

struct Handover {
    int status = -1;
    pid_t mover = 0;
    long prepare = 99;
    std::string report, errors;
};

// Runs the starter scenario in a child whose standard error is read to its end (the
// mover's and a restarted program's too); `app` empty: no application path is sent.
Handover handOver(const std::string& dir, const std::string& target, const std::optional<std::string>& old,
                  const std::string& app = {}, std::map<std::string, std::string> extra = {})
{
    const std::string report = dir + "/report.txt";
    fs::remove(report);
    extra["LUMIO_DBVOY_REPORT"] = report;
    extra["LUMIO_DBVOY_NEW"] = target;
    extra["LUMIO_DBVOY_APP"] = app;
    if (old)
        extra["LUMIO_DBVOY_OLD"] = *old;
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    self[n > 0 ? n : 0] = 0;
    pf::Task t;
    t.setLaunchPath(self);
    t.setArguments({"--gtest_filter=DbvoyStarterChild.HandsOverAMove"});
    auto all = environmentWith(extra);
    all.erase("LUMIO_DBVOY_OLD");
    if (old)
        all["LUMIO_DBVOY_OLD"] = *old;
    t.setEnvironment(all);
    t.setStandardOutput(pf::Task::Stream::Null);
    auto errors = pf::Pipe::pipe();
    t.setStandardError(errors);
    Handover h;
    const bool launched = t.launch().ok();
    errors->closeWriting();
    if (!launched)
        return h;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    // The end of the stream: the starter, the mover and a program it started again have all ended.
    while (std::chrono::steady_clock::now() < end) {
        auto got = errors->readAvailableData(200);
        if (got && got->empty())
            break;
        if (got)
            h.errors.append(got->begin(), got->end());
    }
    t.waitUntilExitWithTimeout(5);
    h.status = t.isRunning() ? -2 : t.terminationStatus();
    h.report = readAll(report);
    std::istringstream in(h.report);
    for (std::string key; in >> key;) {
        if (key == "mover")
            in >> h.mover;
        else if (key == "prepare")
            in >> h.prepare;
    }
    if (h.mover > 0) {
        EXPECT_TRUE(waitGone(h.mover, 60)) << "the mover did not end";
    }
    return h;
}

struct TempDir {
    std::string path;
    TempDir()
    {
        char pattern[] = "/tmp/dbvoy-XXXXXX";
        path = ::mkdtemp(pattern);
    }
    ~TempDir()
    {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// This test's process (and its children) in a mount namespace of its own with a tmpfs
// of the size at `folder`; false where the namespace cannot be made.
bool mountSmallDisk(const std::string& folder, const std::string& size, std::string& why)
{
    static bool unshared = false;
    fs::create_directories(folder);
    if (!unshared && (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)) {
        why = std::strerror(errno);
        return false;
    }
    unshared = true;
    if (::mount("dbvoy-small", folder.c_str(), "tmpfs", 0, ("size=" + size).c_str()) != 0) {
        why = std::strerror(errno);
        return false;
    }
    return true;
}

class DbvoyMover : public ::testing::Test {
protected:
    PrivateBus bus;
    void SetUp() override { ASSERT_TRUE(bus.ok()) << "no private session bus"; }
};

} // namespace

// The starter: starts the mover as the program does, hands it the move and ends.
TEST(DbvoyStarterChild, HandsOverAMove)
{
    const std::string reportPath = env("LUMIO_DBVOY_REPORT");
    if (reportPath.empty())
        GTEST_SKIP() << "entry point of the mover tests' starter";
    std::ofstream report(reportPath);
    pf::RunLoop::ensureApplication();
    const std::string mover = pf::Bundle::mainBundle()->pathForAuxiliaryExecutable("Dbvoy");
    ASSERT_FALSE(mover.empty());
    auto pid = pf::Workspace::sharedWorkspace().launchApplicationAtPath(mover, {"--starter", std::to_string(::getpid())});
    ASSERT_TRUE(pid);
    report << "mover " << *pid << "\n" << std::flush;
    pf::Connection::LookUp how;
    how.tries = 50;
    how.expectedPid = *pid;
    auto proxy = pf::Connection::lookUpRootProxy(kService, how);
    ASSERT_TRUE(proxy) << proxy.errorMessage();
    const char* old = std::getenv("LUMIO_DBVOY_OLD");
    report << "new " << (*proxy)->call("setDbLocation", {pf::RemoteValue(env("LUMIO_DBVOY_NEW"))}).ok() << "\n";
    report << "old " << (*proxy)->call("setOldDBLocation", {old ? pf::RemoteValue(old) : pf::RemoteValue()}).ok() << "\n";
    if (!env("LUMIO_DBVOY_APP").empty())
        report << "app " << (*proxy)->call("setApplicationPath", {pf::RemoteValue(env("LUMIO_DBVOY_APP"))}).ok() << "\n";
    auto prepared = (*proxy)->call("prepare");
    report << "prepare " << (prepared ? prepared->toInteger().value_or(99) : 98) << "\n";
    if (prepared && prepared->toInteger() == 0)
        report << "run " << (*proxy)->call("run").ok() << "\n";
}

// A move onto the same file system renames; the tree is the same byte for byte, the
// database opens with its records, and what is not the catalogue's stays.
TEST_F(DbvoyMover, MovesOnOneFileSystem)
{
    TempDir dir;
    const std::string old = dir.path + "/old", target = dir.path + "/Pictures/Moved Catalogue";
    ASSERT_TRUE(makeCatalogue(old));
    const auto before = catalogueTree(old);
    ASSERT_GT(before.size(), 5u);
    const Handover h = handOver(dir.path, target, old);
    EXPECT_EQ(h.prepare, 0) << h.report << h.errors;
    EXPECT_NE(h.report.find("run 1"), std::string::npos) << h.report;
    EXPECT_EQ(catalogueTree(target), before) << h.errors;
    EXPECT_TRUE(catalogueTree(old).empty());
    EXPECT_EQ(readAll(old + "/shortcut.plist"), "not the catalogue's");
    EXPECT_FALSE(fs::exists(target + "/shortcut.plist"));
    EXPECT_EQ(recordCount(target), 3);
}

// Onto a small tmpfs: a checked copy that replaces what the target held; too small a
// disk is refused with -2; a copy that fills the disk keeps the old catalogue.
TEST_F(DbvoyMover, MovesOntoAnotherFileSystemOrKeepsTheOld)
{
    TempDir dir;
    std::string why;
    const std::string disk = dir.path + "/disk", tiny = dir.path + "/tiny";
    if (!mountSmallDisk(disk, "4m", why) || !mountSmallDisk(tiny, "64k", why))
        GTEST_SKIP() << "no private mount namespace here: " << why;
    const std::string old = dir.path + "/old", target = disk + "/catalogue";
    ASSERT_TRUE(makeCatalogue(old, 5, 100000));
    // The target holds an older catalogue the move overwrites.
    ASSERT_TRUE(makeCatalogue(target, 1, 10));
    const auto before = catalogueTree(old);

    Handover tooSmall = handOver(dir.path, tiny + "/catalogue", old);
    EXPECT_EQ(tooSmall.prepare, -2) << tooSmall.report << tooSmall.errors;
    EXPECT_EQ(tooSmall.report.find("run"), std::string::npos);
    EXPECT_EQ(catalogueTree(old), before);

    const Handover h = handOver(dir.path, target, old);
    EXPECT_EQ(h.prepare, 0) << h.report << h.errors;
    EXPECT_EQ(catalogueTree(target), before) << h.errors;
    EXPECT_EQ(recordCount(target), 5);
    EXPECT_TRUE(catalogueTree(old).empty());
    EXPECT_EQ(readAll(old + "/shortcut.plist"), "not the catalogue's");
    for (const char* leftover : {".Dbvoy-moving", ".Dbvoy-replaced"})
        EXPECT_FALSE(fs::exists(target + "/" + leftover)) << leftover;

    // The disk fills between the check and the copy: nothing of the old is lost.
    const std::string again = dir.path + "/again", full = disk + "/second";
    ASSERT_TRUE(makeCatalogue(again, 5, 100000));
    const auto kept = catalogueTree(again);
    ASSERT_EQ(TevCatalogueMove::prepare(again, full), TevCatalogueMove::kReady);
    {
        std::ofstream filler(disk + "/filler", std::ios::binary);
        const std::string block(4096, 'x');
        while (filler.write(block.data(), std::streamsize(block.size()))) {
        }
    }
    EXPECT_FALSE(TevCatalogueMove::run(again, full).ok());
    EXPECT_EQ(catalogueTree(again), kept);
    EXPECT_FALSE(fs::exists(full + "/.Dbvoy-moving"));
    EXPECT_TRUE(catalogueTree(full).empty());
    ::umount(tiny.c_str());
    ::umount(disk.c_str());
}

// Targets the mover refuses keep the old catalogue as it was; the mover then ends.
TEST_F(DbvoyMover, RefusedTargetsKeepTheCatalogue)
{
    TempDir dir;
    const std::string old = dir.path + "/old";
    ASSERT_TRUE(makeCatalogue(old));
    writeFile(dir.path + "/a file", "in the way");
    const auto before = catalogueTree(old);
    struct Case {
        const char* name;
        std::string target;
        long prepare;
    };
    const Case cases[] = {
        {"inside the old folder", old + "/inner", TevCatalogueMove::kRefused},
        {"around the old folder", dir.path, TevCatalogueMove::kRefused},
        {"the old folder written otherwise", old + "/./", TevCatalogueMove::kRefused},
        {"a file where a folder belongs", dir.path + "/a file/catalogue", TevCatalogueMove::kCannotCreateFolder},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Handover h = handOver(dir.path, c.target, old);
        EXPECT_EQ(h.prepare, c.prepare) << h.report << h.errors;
        EXPECT_EQ(catalogueTree(old), before);
    }
    // A relative folder is not taken at all.
    const Handover relative = handOver(dir.path, "relative/catalogue", old);
    EXPECT_NE(relative.report.find("new 0"), std::string::npos) << relative.report;
    EXPECT_EQ(catalogueTree(old), before);
    // Another installation's program is never started; the move itself goes on.
    const Handover foreign = handOver(dir.path, dir.path + "/moved", old, dir.path);
    EXPECT_NE(foreign.report.find("app 0"), std::string::npos) << foreign.report;
    EXPECT_EQ(foreign.errors.find("started"), std::string::npos) << foreign.errors;
    EXPECT_EQ(catalogueTree(dir.path + "/moved"), before);
}

// Only the starter is served; without a run order its end ends the mover, and nothing moves.
TEST_F(DbvoyMover, ServesOnlyItsStarter)
{
    TempDir dir;
    const std::string old = dir.path + "/old";
    ASSERT_TRUE(makeCatalogue(old));
    const auto before = catalogueTree(old);
    pf::RunLoop::ensureApplication();
    pf::Task starter;
    starter.setLaunchPath("/bin/sleep");
    starter.setArguments({"30"});
    ASSERT_TRUE(starter.launch());
    pf::Task mover;
    mover.setLaunchPath(pf::Bundle::mainBundle()->pathForAuxiliaryExecutable("Dbvoy"));
    mover.setArguments({"--starter", std::to_string(starter.processIdentifier())});
    ASSERT_TRUE(mover.launch());
    pf::Connection::LookUp how;
    how.tries = 50;
    how.expectedPid = mover.processIdentifier();
    auto proxy = pf::Connection::lookUpRootProxy(kService, how);
    ASSERT_TRUE(proxy) << proxy.errorMessage();
    auto told = (*proxy)->call("setDbLocation", {pf::RemoteValue(dir.path + "/new")});
    EXPECT_FALSE(told.ok());
    EXPECT_NE(told.errorMessage().find("AccessDenied"), std::string::npos) << told.errorMessage();
    EXPECT_FALSE((*proxy)->call("run").ok());
    starter.terminate(1.0);
    starter.waitUntilExit();
    EXPECT_TRUE(mover.waitUntilExitWithTimeout(10));
    EXPECT_EQ(mover.terminationStatus(), 0);
    EXPECT_EQ(catalogueTree(old), before);
    EXPECT_FALSE(fs::exists(dir.path + "/new"));
    // Without a living starter it does not start at all.
    pf::Task orphan;
    orphan.setLaunchPath(pf::Bundle::mainBundle()->pathForAuxiliaryExecutable("Dbvoy"));
    orphan.setArguments({"--starter", std::to_string(starter.processIdentifier())});
    ASSERT_TRUE(orphan.launch());
    EXPECT_TRUE(orphan.waitUntilExitWithTimeout(10));
    EXPECT_EQ(orphan.terminationStatus(), 2);
}

// After the move the program of the mover's own installation starts again, in the
// moved catalogue.
TEST_F(DbvoyMover, StartsItsProgramAgainInTheMovedCatalogue)
{
    TempDir dir;
    const std::string home = dir.path + "/home", old = dir.path + "/old", target = dir.path + "/moved";
    for (const char* sub : {"config/TEVARNE", "data", "cache", "tmp", "runtime", "share"})
        fs::create_directories(home + "/" + sub);
    fs::permissions(home + "/runtime", fs::perms::owner_all, fs::perm_options::replace);
    ASSERT_TRUE(makeCatalogue(old));
    const auto before = catalogueTree(old);
    pf::Dictionary d{{"TevUDDidShowFirstLaunchGuide", pf::Value(true)},
                     {"TevUDLastAppVersion", pf::Value("3.0.0")},
                     {"TevUDAgreeSendInfo", pf::Value(true)},
                     {"TevUDDBDirectory", pf::Value(target)}};
    writeFile(home + "/config/TEVARNE/com.tevarne.TEVARNELumio3.plist",
              [&] { auto b = pf::PropertyList::writeXML(pf::Value(d)); return std::string(b->begin(), b->end()); }());
    const std::string bundle = pf::Bundle::mainBundle()->bundlePath();
    const Handover h = handOver(dir.path, target, old, bundle,
                                {{"HOME", home}, {"XDG_CONFIG_HOME", home + "/config"}, {"XDG_DATA_HOME", home + "/data"},
                                 {"XDG_CACHE_HOME", home + "/cache"}, {"XDG_RUNTIME_DIR", home + "/runtime"},
                                 {"TMPDIR", home + "/tmp"}, {"LUMIO_QUIT_AFTER_LAUNCH", "1"}});
    EXPECT_EQ(h.prepare, 0) << h.report << h.errors;
    EXPECT_NE(h.report.find("app 1"), std::string::npos) << h.report;
    EXPECT_NE(h.errors.find("started " + pf::Bundle::mainBundle()->executablePath() + " again"), std::string::npos)
        << h.errors;
    // The restarted program opened the moved catalogue, not a new one in its factory folder.
    EXPECT_FALSE(fs::exists(home + "/data/TEVARNE/TEVARNE Lumio 3/TevDB4.sqlite"));
    EXPECT_EQ(recordCount(target), 3);
    EXPECT_TRUE(catalogueTree(old).empty());
}
