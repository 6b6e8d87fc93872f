/*
 * Checks which observers a posted notice reaches, in what order and on which thread, and when a
 * registration stops counting. Most tests use a local center and plain posts, which deliver before
 * the post call returns, so results can be read straight after it. Posts aimed at the main thread
 * from a worker are delivered only while the main run loop runs, which is what runUntil is for.
 * That test uses the shared default center and must take its observer out again.
 */
#include "platform/NotificationCenter.h"

#include "platform/MainQueue.h"
#include "platform/RunLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

// Adds nothing to the base class; the tests need only distinct objects to filter by and a type to
// cast back to.
class Sender : public pf::Object {};
class Listener : public pf::Object {
public:
    std::vector<std::string> heard;
};

// Runs the main run loop until `done` or a generous limit.
bool runUntil(const std::function<bool()>& done, double limitSeconds = 5.0)
{
    // The limit keeps a notice that never arrives from hanging the test.
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(limitSeconds);
    while (!done() && std::chrono::steady_clock::now() < end)
        pf::RunLoop::mainRunLoop().runForTimeInterval(0.01);
    // Asks once more, so a condition met during the last slice still counts even if the limit has
    // passed.
    return done();
}

TEST(NotificationCenter, DeliversInRegistrationOrderWithNameAndSenderFilters)
{
    pf::NotificationCenter center;
    Sender a, b;
    std::vector<std::string> log;
    // An empty name matches every name and a null object every sender, so these four registrations
    // cover each combination of the two filters.
    center.addObserver_selector_name_object(nullptr, [&](const pf::Notification& n) { log.push_back("any:" + n.name()); }, "", nullptr);
    center.addObserver_selector_name_object(nullptr, [&](const pf::Notification& n) { log.push_back("x:" + n.name()); }, "x", nullptr);
    center.addObserver_selector_name_object(nullptr, [&](const pf::Notification& n) { log.push_back("xa:" + n.name()); }, "x", &a);
    center.addObserver_selector_name_object(nullptr, [&](const pf::Notification& n) { log.push_back("a:" + n.name()); }, "", &a);

    struct Case {
        std::string name;
        pf::Object* object;
        std::vector<std::string> expected;
    };
    // A post without a sender reaches only observers that don't filter by sender: "x" from null
    // gives "any" and "x", but not "xa" or "a".
    const std::vector<Case> cases = {
        {"x", &a, {"any:x", "x:x", "xa:x", "a:x"}},
        {"x", &b, {"any:x", "x:x"}},
        {"x", nullptr, {"any:x", "x:x"}},
        {"y", &a, {"any:y", "a:y"}},
        {"y", nullptr, {"any:y"}},
    };
    for (const auto& c : cases) {
        // The observers stay registered across cases, so the log must start empty each time.
        log.clear();
        center.postNotificationName_object(c.name, c.object);
        EXPECT_EQ(log, c.expected) << c.name;
    }
}

TEST(NotificationCenter, CarriesSenderAndUserInfo)
{
    pf::NotificationCenter center;
    auto sender = std::make_shared<Sender>();
    pf::Notification got;
    // Copies the notice out of the callback so it can be examined after delivery.
    center.addObserverForName_object_usingBlock("n", nullptr, [&](const pf::Notification& n) { got = n; });
    center.postNotificationName_object_userInfo("n", sender.get(), pf::Dictionary{{"k", pf::Value(7)}});
    EXPECT_EQ(got.name(), "n");
    EXPECT_EQ(got.objectAs<Sender>(), sender.get());
    EXPECT_EQ(got.userInfo().at("k").integerValue(), 7);

    // The notice retains a shared sender.
    std::weak_ptr<Sender> weak = sender;
    // Only a raw pointer was posted, yet the copied notice now keeps the sender alive by itself.
    // Replacing that copy drops the last hold.
    sender.reset();
    EXPECT_FALSE(weak.expired());
    got = pf::Notification();
    EXPECT_TRUE(weak.expired());
}

TEST(NotificationCenter, RemovalByTokenOwnerAndNameDuringAndOutsideDispatch)
{
    pf::NotificationCenter center;
    Listener owner;
    std::vector<std::string> log;
    // Declared ahead of the first observer, which captures it by reference, and filled in before
    // anything is posted.
    pf::ObserverToken second;
    // The first observer removes the second one while the notice is being delivered.
    center.addObserver_selector_name_object(nullptr, [&](const pf::Notification&) {
        log.push_back("first");
        center.removeObserver(second);
        // One added now first hears the next post.
        center.addObserver_selector_name_object(&owner, [&](const pf::Notification&) { log.push_back("late"); }, "n", nullptr);
    }, "n", nullptr);
    second = center.addObserver_selector_name_object(nullptr, [&](const pf::Notification&) { log.push_back("second"); }, "n", nullptr);
    // Same owner but another name, so removal by owner and name can be told apart from removal by
    // owner alone.
    center.addObserver_selector_name_object(&owner, [&](const pf::Notification&) { log.push_back("owner-m"); }, "m", nullptr);

    center.postNotificationName_object("n", nullptr);
    // The second observer was registered when the post began but removed before its turn, so it is
    // skipped.
    EXPECT_EQ(log, (std::vector<std::string>{"first"}));

    log.clear();
    center.postNotificationName_object("n", nullptr);
    // The first observer adds another "late" on each post. This one hears the copy from the first
    // post and leaves two registered.
    EXPECT_EQ(log, (std::vector<std::string>{"first", "late"}));

    // By owner and name: only the "m" registration of the owner goes.
    log.clear();
    center.removeObserver_name_object(&owner, "m", nullptr);
    center.postNotificationName_object("m", nullptr);
    EXPECT_TRUE(log.empty());

    // By owner: every registration of it (two "late" ones by now).
    center.removeObserver(&owner);
    log.clear();
    center.postNotificationName_object("n", nullptr);
    // The first observer has just added a fresh "late" again; it stays silent because it joined
    // during this post.
    EXPECT_EQ(log, (std::vector<std::string>{"first"}));
}

TEST(NotificationCenter, ObserverRemovingItselfAndOthersInOneDispatchDoesNotCrash)
{
    pf::NotificationCenter center;
    std::vector<pf::ObserverToken> tokens;
    int calls = 0;
    for (int i = 0; i < 5; ++i)
        tokens.push_back(center.addObserverForName_object_usingBlock("n", nullptr, [&](const pf::Notification&) {
            // The first block called removes all five registrations, so the other four are skipped
            // in the same post and the second post reaches nobody: one call in total.
            ++calls;
            // The block goes on using its captures after removing its own registration, so the
            // center has to keep a running block alive until it returns.
            for (auto t : tokens)
                center.removeObserver(t);
        }));
    center.postNotificationName_object("n", nullptr);
    center.postNotificationName_object("n", nullptr);
    EXPECT_EQ(calls, 1);
}

TEST(NotificationCenter, RegistrationEndsWhenObserverOrSenderIsRetired)
{
    pf::NotificationCenter center;
    int observerCalls = 0, senderCalls = 0;
    auto observer = std::make_shared<Listener>();
    // Accepts any sender, so its silence after the reset can only come from the observer being
    // gone. The block below has no owner and depends on its sender instead.
    center.addObserver_selector_name_object(observer.get(), [&](const pf::Notification&) { ++observerCalls; }, "n", nullptr);
    auto sender = std::make_shared<Sender>();
    center.addObserverForName_object_usingBlock("n", sender.get(), [&](const pf::Notification&) { ++senderCalls; });

    // Shows that both registrations work before anything is retired.
    center.postNotificationName_object("n", sender.get());
    EXPECT_EQ(observerCalls, 1);
    EXPECT_EQ(senderCalls, 1);

    observer.reset();
    sender.reset();
    // A new sender may reuse the retired one's address; it must not match.
    auto newcomer = std::make_shared<Sender>();
    center.postNotificationName_object("n", newcomer.get());
    EXPECT_EQ(observerCalls, 1);
    EXPECT_EQ(senderCalls, 1);
}

TEST(NotificationCenter, PostToMainThreadFromWorkerWithAndWithoutWaiting)
{
    auto& center = pf::NotificationCenter::defaultCenter();
    std::vector<std::string> order;
    // Starts true and is only ever cleared, so a single delivery off the main thread is enough to
    // fail the test.
    std::atomic<bool> onMain{true};
    auto token = center.addObserverForName_object_usingBlock("worker.notice", nullptr, [&](const pf::Notification& n) {
        if (!pf::isMainThread())
            onMain = false;
        // The vector has no lock: it is filled on the main thread, and the worker reads its size
        // only after the waiting post has returned.
        order.push_back(n.userInfo().at("i").stringValue());
    });

    std::atomic<bool> waitedDone{false};
    std::atomic<std::size_t> seenAfterWait{0};
    std::thread worker([&] {
        center.postNotificationOnMainThread_waitUntilDone(pf::Notification("worker.notice", nullptr, {{"i", "1"}}), false);
        center.postNotificationOnMainThread_waitUntilDone(pf::Notification("worker.notice", nullptr, {{"i", "2"}}), true);
        // The waiting post returns only once both notices were delivered.
        seenAfterWait = order.size();
        // Set last, so the main thread stops running its loop only once the size has been stored.
        waitedDone = true;
    });
    // The loop must run before the join. Joining first would block the thread that delivers the
    // notices, and the waiting post would never return.
    EXPECT_TRUE(runUntil([&] { return waitedDone.load(); }));
    worker.join();
    EXPECT_EQ(seenAfterWait.load(), 2u);
    EXPECT_TRUE(onMain);
    EXPECT_EQ(order, (std::vector<std::string>{"1", "2"}));

    // From the main thread a waiting post delivers at once; a non-waiting one later.
    order.clear();
    center.postNotificationOnMainThread_waitUntilDone(pf::Notification("worker.notice", nullptr, {{"i", "now"}}), true);
    EXPECT_EQ(order, (std::vector<std::string>{"now"}));
    center.postNotificationOnMainThread_waitUntilDone(pf::Notification("worker.notice", nullptr, {{"i", "later"}}), false);
    // Still only "now": the second notice waits until the loop runs again.
    EXPECT_EQ(order.size(), 1u);
    EXPECT_TRUE(runUntil([&] { return order.size() == 2; }));
    EXPECT_EQ(order.back(), "later");
    // The center outlives this test, while the block refers to local variables.
    center.removeObserver(token);
}

TEST(NotificationCenter, DeliversOnThePostingThread)
{
    pf::NotificationCenter center;
    std::thread::id heardOn;
    center.addObserverForName_object_usingBlock("n", nullptr, [&](const pf::Notification&) { heardOn = std::this_thread::get_id(); });
    std::thread::id workerId;
    std::thread t([&] {
        workerId = std::this_thread::get_id();
        // No run loop runs on this thread, so the block can only be called from within the post
        // itself.
        center.postNotificationName_object("n", nullptr);
    });
    t.join();
    // Both ids are plain variables written on the worker; the join makes them safe to read here.
    EXPECT_EQ(heardOn, workerId);
}

} // namespace
