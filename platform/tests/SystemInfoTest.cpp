/*
 * Checks what SystemInfo reports about the running machine against uname, its support rule and
 * parsers against fixed inputs, and SingleInstanceLock between objects and between processes. The
 * first test needs a supported Linux host, while the rule and os-release tests work on given
 * strings and a temporary file. The lock test hands one lock from this process to a helper program
 * and back, so each step relies on the state the step before it left.
 */
#include "platform/SingleInstanceLock.h"
#include "platform/SystemInfo.h"
#include "platform/Task.h"

#include "SysTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/utsname.h>
#include <unistd.h>

using namespace pf;
using systest::ScopedEnv;
using systest::TempDir;

TEST(SystemInfo, MachineKernelAndDistribution)
{
    utsname u {};
    ASSERT_EQ(uname(&u), 0);
    EXPECT_EQ(SystemInfo::machineType(), u.machine);
    EXPECT_EQ(SystemInfo::systemName(), "Linux");
    KernelVersion k = SystemInfo::kernelVersion();
    EXPECT_EQ(k.release, u.release);
    EXPECT_GE(k.major, 3);
    std::string why;
    EXPECT_TRUE(SystemInfo::isSupportedSystem(&why)) << why;
}

TEST(SystemInfo, SupportRuleAndParsing)
{
    struct Case { std::string sys, release; bool supported; };
    const Case cases[] = {
        {"Linux", "6.1.0-18-amd64", true}, {"Linux", "5.8.0", true}, {"Linux", "5.10.0-28-amd64", true},
        // The installer needs openat2 (5.6) and statx's mount identifier (5.8).
        {"Linux", "5.7.19", false}, {"Linux", "5.6.0", false}, {"Linux", "5.3.0", false}, {"Linux", "5.2.21", false}, {"Linux", "5.0.0", false}, {"Linux", "4.19.0-27-amd64", false},
        {"Linux", "4.11.0", false}, {"Linux", "3.16", false}, {"Darwin", "22.1.0", false}, {"Linux", "garbage", false},
    };
    for (const auto& c : cases) {
        std::string why;
        EXPECT_EQ(SystemInfo::isSupportedSystem(c.sys, SystemInfo::parseKernelRelease(c.release), &why), c.supported)
            << c.sys << " " << c.release;
        // The reason must be filled exactly when the system is refused, so the string is new for
        // each case.
        EXPECT_EQ(why.empty(), c.supported);
    }
    KernelVersion k = SystemInfo::parseKernelRelease("5.15.3-arch1");
    EXPECT_EQ(k.major, 5);
    EXPECT_EQ(k.minor, 15);
    EXPECT_EQ(k.patch, 3);

    TempDir tmp;
    // The entries cover three quoting forms: double quotes, none, and single quotes around
    // backslash-escaped double quotes.
    systest::writeFile(tmp.file("os-release"), "NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\nID=debian\n"
                                               "PRETTY_NAME='Debian \\\"twelve\\\"'\n");
    EXPECT_EQ(SystemInfo::osReleaseValue("VERSION_ID", tmp.file("os-release")), "12");
    EXPECT_EQ(SystemInfo::osReleaseValue("ID", tmp.file("os-release")), "debian");
    EXPECT_EQ(SystemInfo::osReleaseValue("PRETTY_NAME", tmp.file("os-release")), "Debian \"twelve\"");
    EXPECT_EQ(SystemInfo::osReleaseValue("MISSING", tmp.file("os-release")), "");
}

TEST(SingleInstanceLock, SecondHolderFailsInThisAndAnotherProcess)
{
    TempDir tmp;
    ScopedEnv env;
    // Set before the locks are made, so that the lock file lands in the temporary folder.
    env.set("XDG_RUNTIME_DIR", tmp.path());
    SingleInstanceLock first("lumio-test");
    ASSERT_TRUE(first.tryLock());
    EXPECT_EQ(first.lockFilePath(), tmp.file("lumio-test.lock"));
    SingleInstanceLock second("lumio-test");
    auto refused = second.tryLock();
    ASSERT_FALSE(refused);
    // The lock must also shut out a second object in the same process, which a classic fcntl
    // record lock would not do.
    EXPECT_EQ(refused.error().code, EWOULDBLOCK);

    auto other = Task::run(systest::helperPath("pf_test_peer"), {"lock", "lumio-test"});
    ASSERT_TRUE(other) << other.errorMessage();
    EXPECT_EQ(other->standardOutput.rfind("busy", 0), 0u) << other->standardOutput;
    EXPECT_EQ(other->status, 5);

    // The helper can lock only after this, and its lock must end with its process, or the holder
    // started below would be refused.
    first.unlock();
    auto now = Task::run(systest::helperPath("pf_test_peer"), {"lock", "lumio-test"});
    ASSERT_TRUE(now);
    EXPECT_EQ(now->standardOutput, "locked\n");
    EXPECT_EQ(now->status, 0);

    // While another process holds it, this one is refused; when that process ends, the lock is free.
    Task holder;
    holder.setLaunchPath(systest::helperPath("pf_test_peer"));
    holder.setArguments({"lock", "lumio-test"});
    auto in = Pipe::pipe(), out = Pipe::pipe();
    holder.setStandardInput(in);
    holder.setStandardOutput(out);
    ASSERT_TRUE(holder.launch());
    // Waiting for this line proves that the helper has the lock; without it, second could get
    // there first.
    auto line = out->readAvailableData(5000);
    ASSERT_TRUE(line);
    EXPECT_EQ(std::string(line->begin(), line->end()), "locked\n");
    EXPECT_FALSE(second.tryLock());
    EXPECT_GE(SingleInstanceLock::numberOfRunningInstances("pf_test_peer"), 1);
    auto pids = SingleInstanceLock::processesOfProgram("pf_test_peer");
    EXPECT_NE(std::find(pids.begin(), pids.end(), holder.processIdentifier()), pids.end());
    holder.terminate();
    // The same object was refused twice before, so a failed tryLock must leave it fit for another
    // attempt.
    EXPECT_TRUE(second.tryLock());
    // A name that would lead out of the lock folder is refused.
    EXPECT_FALSE(SingleInstanceLock("../escape").tryLock());
}
