/*
 * Exercises remote calls between processes: a helper registers a root object under a bus name, the
 * test looks the name up, and calls through the proxy it gets back return a value or an error.
 * Peer owns one helper process and the pipe its output comes through; the first line tells whether
 * registration worked, so a test that has read it knows a lookup can succeed. A lookup can also
 * demand that the name's owner is a given process.
 */
#include "platform/DistributedObjects.h"

#include "platform/Task.h"
#include "SysTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <unistd.h>

using namespace pf;

namespace {

std::string uniqueName(const std::string& tag)
{
    // The p matters: a part of a bus name between dots may not begin with a digit, and the process
    // id would.
    return "com.tevarne.test." + tag + ".p" + std::to_string(getpid());
}

// A vending helper process; answers its first line of output.
struct Peer {
    Task task;
    std::shared_ptr<Pipe> out = Pipe::pipe();

    bool launch(const std::string& name, int delayMs = 0)
    {
        task.setLaunchPath(systest::helperPath("pf_test_peer"));
        task.setArguments({"vend", name, std::to_string(delayMs)});
        task.setStandardOutput(out);
        task.setStandardInput(Task::Stream::Null);
        return static_cast<bool>(task.launch());
    }
    std::string start(const std::string& name, int delayMs = 0)
    {
        if (!launch(name, delayMs))
            return "launch failed";
        // With a delay the call returns at once and leaves the line in the pipe, so that a test
        // can look for the name before it is registered.
        return delayMs > 0 ? std::string() : readLine();
    }
    // The root object of this very peer, looked up as a client that started it does.
    Result<std::shared_ptr<DistantObject>> rootProxy(const std::string& name)
    {
        // The helper's pid makes the lookup refuse a name that another process owns.
        return Connection::lookUpRootProxy(name, {5, 0, 0.1, task.processIdentifier()});
    }
    std::string readLine()
    {
        std::string line;
        // Output arrives in chunks, so they are joined until a newline shows up. The result may
        // hold more than one line, and after a failed or empty read it is whatever came so far,
        // perhaps nothing.
        while (line.find('\n') == std::string::npos) {
            auto d = out->readAvailableData(10000);
            if (!d || d->empty())
                break;
            line.append(d->begin(), d->end());
        }
        return line;
    }
    ~Peer()
    {
        // Ends a helper that might otherwise go on serving after the test; the check passes over
        // one that was never launched.
        if (task.processIdentifier() > 0)
            task.terminate(1.0);
    }
};

#define REQUIRE_BUS()                                                                                  \
    if (!systest::haveSessionBus())                                                                    \
    GTEST_SKIP() << "no session bus: run the tests under dbus-run-session (scripts/test.sh does)"

} // namespace

TEST(RemoteValue, ConversionsAcrossWidths)
{
    EXPECT_EQ(RemoteValue(std::int32_t(-5)).toInteger(), -5);
    EXPECT_EQ(RemoteValue(std::uint32_t(7)).toUnsigned(), 7u);
    // A conversion that cannot keep the value gives no result: -1 has no unsigned form, and 2^63
    // is one more than the largest signed 64-bit integer. Kinds are not mixed either, so the
    // integer 1 is no bool.
    EXPECT_FALSE(RemoteValue(std::int32_t(-1)).toUnsigned());
    EXPECT_FALSE(RemoteValue(std::uint64_t(1) << 63).toInteger());
    EXPECT_EQ(RemoteValue(std::int64_t(3)).toDouble(), 3.0);
    EXPECT_FALSE(RemoteValue("x").toInteger());
    EXPECT_FALSE(RemoteValue(std::int32_t(1)).toBool());
    EXPECT_TRUE(RemoteValue().isNil());
    EXPECT_TRUE(RemoteValue::stringOrNil(std::nullopt).isNil());
}

TEST(DistributedObjects, VendLookUpAndCallEveryValueKind)
{
    REQUIRE_BUS();
    std::string name = uniqueName("Vend");
    Peer peer;
    ASSERT_EQ(peer.start(name), "registered\n");
    auto proxy = peer.rootProxy(name);
    ASSERT_TRUE(proxy) << proxy.errorMessage();
    EXPECT_EQ((*proxy)->ownerProcessIdentifier(), peer.task.processIdentifier());

    // The numbers sit where a narrower type would lose them: 4000000000 exceeds a signed 32-bit
    // integer, -1 shifted by 40 needs 64 bits, and ~0 is the largest unsigned 64-bit value.
    const RemoteValue values[] = {
        RemoteValue(), RemoteValue(true), RemoteValue(false), RemoteValue(std::int32_t(-7)),
        RemoteValue(std::uint32_t(4000000000u)), RemoteValue(std::int64_t(-1) << 40), RemoteValue(~std::uint64_t(0)),
        RemoteValue(2.5), RemoteValue(std::string("päth with spaces/ü.jpg")), RemoteValue(std::string()),
        RemoteValue(Data{0, 1, 2, 255}), RemoteValue(Data{}),
    };
    for (const auto& v : values) {
        auto r = (*proxy)->call("echo", {v});
        ASSERT_TRUE(r) << v.description() << ": " << r.errorMessage();
        EXPECT_EQ(*r, v) << v.description() << " came back as " << r->description();
    }
    EXPECT_EQ((*proxy)->call("add_to", {std::int32_t(40), std::int32_t(2)})->toInteger(), 42);
    EXPECT_EQ((*proxy)->call("half", {5.0})->toDouble(), 2.5);
    EXPECT_EQ((*proxy)->call("isPositive", {-1.0})->toBool(), false);
    EXPECT_EQ((*proxy)->call("reverseData", {Data{1, 2, 3}})->toData(), (Data{3, 2, 1}));
    EXPECT_EQ((*proxy)->call("describe", {RemoteValue()})->toString(), "nil");
    EXPECT_EQ((*proxy)->call("describe", {"x"})->toString(), "x");
    EXPECT_EQ((*proxy)->call("countUp")->toUnsigned(), 1u);
    EXPECT_EQ((*proxy)->call("countUp")->toUnsigned(), 2u); // the root object keeps its state
    EXPECT_EQ((*proxy)->call("pid")->toInteger(), peer.task.processIdentifier());

    auto failed = (*proxy)->call("fail");
    ASSERT_FALSE(failed);
    EXPECT_NE(failed.errorMessage().find("asked to fail"), std::string::npos);
    auto unknown = (*proxy)->call("noSuchMethod");
    ASSERT_FALSE(unknown);
    EXPECT_NE(unknown.errorMessage().find("UnknownMethod"), std::string::npos);
    auto badArgs = (*proxy)->call("add_to", {"one"});
    EXPECT_FALSE(badArgs);
}

TEST(DistributedObjects, OneProxyServesSeveralThreads)
{
    REQUIRE_BUS();
    std::string name = uniqueName("Threads");
    Peer peer;
    ASSERT_EQ(peer.start(name), "registered\n");
    auto proxy = peer.rootProxy(name);
    ASSERT_TRUE(proxy) << proxy.errorMessage();
    // Atomic because four threads add to it; 4 * 25 right answers make 100.
    std::atomic<int> right{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i)
                if ((*proxy)->call("add_to", {std::int32_t(t), std::int32_t(i)})->toInteger() == t + i)
                    ++right;
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(right, 100);
    EXPECT_EQ((*proxy)->call("countUp")->toUnsigned(), 1u);
}

TEST(DistributedObjects, BoundedPollsFindALateHelperAndGiveUpInTime)
{
    REQUIRE_BUS();
    std::string name = uniqueName("Late");
    Peer peer;
    peer.start(name, 600);
    // Gives up while the helper is still waiting out its delay, and reports ENOENT because nobody
    // holds the name yet.
    auto early = Connection::lookUpRootProxy(name, {2, 0.05, 0.05, 0});
    ASSERT_FALSE(early);
    EXPECT_EQ(early.error().code, ENOENT);
    // The clock starts after the failed lookup, so it measures only the second one, which polls
    // until the name appears.
    auto start = std::chrono::steady_clock::now();
    auto found = Connection::lookUpRootProxy(name, {10, 0.05, 0.2, peer.task.processIdentifier()});
    ASSERT_TRUE(found) << found.errorMessage();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1900));
    EXPECT_EQ((*found)->call("add_to", {std::int32_t(1), std::int32_t(1)})->toInteger(), 2);

    auto remote = Connection::rootProxyForConnectionWithRegisteredName_host(name, "otherhost", 0);
    EXPECT_FALSE(remote);
}

TEST(DistributedObjects, LookAlikeOwnerIsRefusedAndTakenNameIsReported)
{
    REQUIRE_BUS();
    std::string name = uniqueName("Taken");
    Peer impostor;
    ASSERT_EQ(impostor.start(name), "registered\n");
    // The helper we started ourselves comes second and cannot take the name.
    Peer ours;
    ASSERT_TRUE(ours.launch(name));
    // rfind from position 0 can match only at the start, so 0 means the line begins with the
    // failure text.
    EXPECT_EQ(ours.readLine().rfind("failed: ", 0), 0u);
    ASSERT_TRUE(ours.task.waitUntilExitWithTimeout(10));
    EXPECT_EQ(ours.task.terminationStatus(), 3);

    // The name exists but belongs to the impostor, whose pid is not the one demanded, hence EPERM
    // and not ENOENT.
    auto refused = Connection::lookUpRootProxy(name, {5, 0, 0.05, ours.task.processIdentifier()});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, EPERM);
    EXPECT_NE(refused.errorMessage().find(std::to_string(impostor.task.processIdentifier())), std::string::npos);
    // Without an expected pid the owner of this user is accepted.
    EXPECT_TRUE(Connection::lookUpRootProxy(name, {1, 0, 0, 0}));
}

TEST(DistributedObjects, RegistrationInThisProcessAndRelease)
{
    REQUIRE_BUS();
    std::string name = uniqueName("Local");
    auto conn = std::make_shared<Connection>();
    conn->setRootObject(std::make_shared<RemoteObject>());
    ASSERT_TRUE(conn->registerName(name));
    auto second = std::make_shared<Connection>();
    // Two connections of one process compete for a name as two processes would. The loser gets
    // EADDRINUSE and stays usable, as its registration at the end shows.
    auto taken = second->registerName(name);
    ASSERT_FALSE(taken);
    EXPECT_EQ(taken.error().code, EADDRINUSE);
    EXPECT_FALSE(second->registerName("not a valid bus name"));
    auto own = Connection::rootProxyForConnectionWithRegisteredName_host(name, "", getpid());
    ASSERT_TRUE(own) << own.errorMessage();
    // Gives the name up while conn itself still exists, so the lookup that follows finds no owner.
    conn->invalidate();
    EXPECT_FALSE(Connection::rootProxyForConnectionWithRegisteredName_host(name, "", 0));
    EXPECT_TRUE(second->registerName(name)); // free again
}
