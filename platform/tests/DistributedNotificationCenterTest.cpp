/*
 * Sends notices over the session bus, from helper processes and from a thread of this one, and
 * checks which observers hear them. An observer can be limited to a name and an object, and is
 * removed by the token it was given. Callbacks run when spinUntil turns the main loop, so posting
 * and receiving are separate steps.
 */
#include "platform/DistributedNotificationCenter.h"

#include "platform/MainQueue.h"
#include "platform/RunLoop.h"
#include "platform/Task.h"
#include "SysTestSupport.h"

#include <gtest/gtest.h>

#include <thread>
#include <unistd.h>

using namespace pf;

// GTEST_SKIP returns from the function it stands in, so this belongs in a test's own body, ahead
// of the first use of the bus.
#define REQUIRE_BUS()                                                                                  \
    if (!systest::haveSessionBus())                                                                    \
    GTEST_SKIP() << "no session bus: run the tests under dbus-run-session (scripts/test.sh does)"

namespace {
// A posting helper; it stays connected until it is released.
struct Poster {
    Task task;
    std::shared_ptr<Pipe> in = Pipe::pipe();
    explicit Poster(const std::vector<std::string>& args)
    {
        task.setLaunchPath(systest::helperPath("pf_test_peer"));
        task.setArguments(args);
        task.setStandardInput(in);
        started = task.launch().ok();
    }
    int finish()
    {
        // The helper stays until its input is released, so this closing is what lets it exit. One
        // that has not ended within the limit is terminated before its status is read.
        in->closeWriting();
        if (!task.waitUntilExitWithTimeout(10))
            task.terminate();
        return task.terminationStatus();
    }
    ~Poster()
    {
        // Covers a test that returned early from a failed assertion, which would otherwise leave
        // the helper waiting for its input to close.
        if (task.isRunning())
            finish();
    }
    bool started = false;
};

std::string uniqueName(const std::string& tag)
{
    // The process id keeps test processes on the same bus from taking each other's notices for
    // their own.
    return "PfTest" + tag + std::to_string(getpid());
}
} // namespace

TEST(DistributedNotificationCenter, NoticeFromAnotherProcessArrivesOnTheMainThread)
{
    REQUIRE_BUS();
    auto& center = DistributedNotificationCenter::defaultCenter();
    std::string name = uniqueName("Defaults");
    std::vector<DistributedNotification> got;
    bool onMain = false;
    auto token = center.addObserverForName_object(name, "Lumio2", [&](const DistributedNotification& n) {
        got.push_back(n);
        onMain = pf::isMainThread();
    });
    ASSERT_NE(token, 0u);
    int anyCount = 0;
    auto anyToken = center.addObserverForName_object("", "", [&](const DistributedNotification& n) {
        if (n.name == name) // other test processes post on the same bus
            ++anyCount;
    });
    // A notice for another object does not reach the filtered observer.
    Poster other({"post", name, "SomeoneElse"});
    Poster poster({"post", name, "Lumio2", "key", "välue", "path", "/a b"});
    ASSERT_TRUE(other.started && poster.started);
    // Both posters count in anyCount, but only the second belongs in got. Waiting for both means
    // the other object's notice has been delivered before got is checked for a single entry.
    ASSERT_TRUE(systest::spinUntil([&] { return !got.empty() && anyCount >= 2; }));
    systest::spinUntil([] { return false; }, 200); // nothing more arrives
    EXPECT_EQ(other.finish(), 0);
    EXPECT_EQ(poster.finish(), 0);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(onMain);
    EXPECT_EQ(got[0].name, name);
    EXPECT_EQ(got[0].object, "Lumio2");
    EXPECT_EQ(got[0].userInfo, (Dictionary{{"key", Value("välue")}, {"path", Value("/a b")}}));
    EXPECT_EQ(anyCount, 2);
    // The callbacks refer to locals of this test, so both observers are removed before it returns.
    center.removeObserver(token);
    center.removeObserver(anyToken);
}

TEST(DistributedNotificationCenter, OwnNoticesPostedFromAThreadAndRemovedObservers)
{
    REQUIRE_BUS();
    auto& center = DistributedNotificationCenter::defaultCenter();
    std::string name = uniqueName("Toolbar");
    int calls = 0;
    auto token = center.addObserverForName_object(name, "", [&](const DistributedNotification& n) {
        ++calls;
        EXPECT_TRUE(n.userInfo.empty());
    });
    Status posted;
    // The join comes before posted is read, so the result is complete; the notice itself is heard
    // in the spin below.
    std::thread([&] { posted = center.postNotificationName_object(name, "Lumio2"); }).join();
    ASSERT_TRUE(posted) << posted.errorMessage();
    ASSERT_TRUE(systest::spinUntil([&] { return calls == 1; }));
    center.removeObserver(token);
    // Posting still succeeds after the observer is gone; the count staying at 1 shows that the
    // removal took effect.
    ASSERT_TRUE(center.postNotificationName_object(name, "Lumio2"));
    systest::spinUntil([] { return false; }, 300);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(center.postNotificationName_object("", "x"));
    // User info that is no property list is refused before anything is sent.
    EXPECT_FALSE(center.postNotificationName_object_userInfo(name, "x", {{"nil", Value()}}));
}
