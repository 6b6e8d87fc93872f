/*
 * Drives two layers of folder watching against real changes in a temporary folder: a watcher with
 * one callback, and a shared one that hands out a subscription per caller. Changes reach the
 * callbacks in batches while spinUntil runs the main loop, so waiting and checking alternate. A
 * spin whose predicate is never true runs to its limit, which is how a test shows that no further
 * call comes.
 */
#include "platform/DirectoryWatcher.h"

#include "platform/MainQueue.h"
#include "platform/RunLoop.h"
#include "SysTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

using namespace pf;
using systest::TempDir;
using systest::writeFile;

TEST(DirectoryWatcher, ChangesArriveCoalescedOnTheMainThread)
{
    systest::ensureApplication();
    TempDir tmp;
    std::vector<std::vector<std::string>> batches;
    bool onMain = true;
    DirectoryWatcher watcher([&](const std::vector<std::string>& paths) {
        batches.push_back(paths);
        // One call off the main thread makes the flag false for good.
        onMain = onMain && pf::isMainThread();
    }, 0.15);
    ASSERT_TRUE(watcher.watchDirectory(tmp.path()));
    EXPECT_EQ(watcher.watchedDirectories(), std::vector<std::string>{tmp.path()});

    // A burst of changes: one batch, each path once.
    for (int i = 0; i < 5; ++i)
        writeFile(tmp.file("a.jpg"), std::to_string(i));
    writeFile(tmp.file("b.jpg"), "b");
    std::rename(tmp.file("b.jpg").c_str(), tmp.file("c.jpg").c_str());
    ASSERT_TRUE(systest::spinUntil([&] { return !batches.empty(); }));
    // Gives a second batch from the same burst time to arrive before the count is checked.
    systest::spinUntil([] { return false; }, 300);
    ASSERT_EQ(batches.size(), 1u);
    // Five writes to a.jpg give one entry, and the rename gives both the old and the new name. The
    // comparison also fixes the order of the paths.
    EXPECT_EQ(batches[0], (std::vector<std::string>{tmp.file("a.jpg"), tmp.file("b.jpg"), tmp.file("c.jpg")}));
    EXPECT_TRUE(onMain);

    ::unlink(tmp.file("a.jpg").c_str());
    ASSERT_TRUE(systest::spinUntil([&] { return batches.size() == 2; }));
    EXPECT_EQ(batches[1], std::vector<std::string>{tmp.file("a.jpg")});

    // Nothing after the watch is stopped.
    watcher.stopWatchingDirectory(tmp.path());
    EXPECT_TRUE(watcher.watchedDirectories().empty());
    writeFile(tmp.file("d.jpg"), "d");
    systest::spinUntil([] { return false; }, 400);
    EXPECT_EQ(batches.size(), 2u);
}

TEST(DirectoryWatcher, ErrorsAndNoCallsAfterDestruction)
{
    systest::ensureApplication();
    TempDir tmp;
    int calls = 0;
    {
        DirectoryWatcher watcher([&](const std::vector<std::string>&) { ++calls; }, 0.0);
        auto missing = watcher.watchDirectory(tmp.file("none"));
        ASSERT_FALSE(missing);
        EXPECT_EQ(missing.error().code, ENOENT);
        writeFile(tmp.file("file"), "");
        EXPECT_FALSE(watcher.watchDirectory(tmp.file("file"))); // folders only
        ASSERT_TRUE(watcher.watchDirectory(tmp.path()));
        // The loop below sleeps up to 50 * 2 ms without running the main loop, so a batch for x
        // can be waiting, not yet delivered, when the scope destroys the watcher. The counter
        // lives outside that scope and can still be checked.
        writeFile(tmp.file("x"), "x");
        // Gone before the main thread got to the queued batch.
        for (int i = 0; i < 50 && calls == 0; ++i)
            usleep(2000);
    }
    // Runs the main loop at last: a batch left in the queue must now be dropped instead of
    // reaching the destroyed watcher's callback.
    systest::spinUntil([] { return false; }, 200);
    EXPECT_EQ(calls, 0);

    // The watched folder itself going away is a change of that folder.
    std::vector<std::string> seen;
    DirectoryWatcher watcher([&](const std::vector<std::string>& p) { seen.insert(seen.end(), p.begin(), p.end()); }, 0.05);
    ::mkdir(tmp.file("sub").c_str(), 0755);
    ASSERT_TRUE(watcher.watchDirectory(tmp.file("sub")));
    ::rmdir(tmp.file("sub").c_str());
    ASSERT_TRUE(systest::spinUntil([&] { return !seen.empty(); }));
    EXPECT_NE(std::find(seen.begin(), seen.end(), tmp.file("sub")), seen.end());
}

TEST(DirectoryWatching, SubscribersShareOneWatchAndHearOnlyTheirFolder)
{
    systest::ensureApplication();
    TempDir tmp;
    ::mkdir(tmp.file("a").c_str(), 0755);
    ::mkdir(tmp.file("b").c_str(), 0755);
    DirectoryWatching watching(0.05);
    std::vector<std::string> first, second, other;
    auto add = [](std::vector<std::string>& into) {
        // The callback keeps a reference to the caller's vector, so the vectors are declared
        // before the subscriptions and outlive them.
        return [&into](const std::vector<std::string>& p) { into.insert(into.end(), p.begin(), p.end()); };
    };
    auto s1 = watching.watchDirectory_callback(tmp.file("a"), add(first));
    // The trailing slash names the same folder: the list below still shows it once, and the
    // reported paths have no doubled slash.
    auto s2 = watching.watchDirectory_callback(tmp.file("a") + "/", add(second));
    auto s3 = watching.watchDirectory_callback(tmp.file("b"), add(other));
    ASSERT_TRUE(s1 && s2 && s3);
    EXPECT_EQ(watching.watchedDirectories(), (std::vector<std::string>{tmp.file("a"), tmp.file("b")}));

    writeFile(tmp.file("a/x.jpg"), "x");
    ASSERT_TRUE(systest::spinUntil([&] { return !first.empty() && !second.empty(); }));
    EXPECT_EQ(first, std::vector<std::string>{tmp.file("a/x.jpg")});
    EXPECT_EQ(second, first);
    systest::spinUntil([] { return false; }, 200);
    EXPECT_TRUE(other.empty());

    // The folder stays watched for the one still holding it.
    s1 = Error::withMessage("dropped");
    // Overwriting s1 with an error released the subscription it held, and that alone ends it. Both
    // vectors are emptied so that the next checks see y.jpg alone.
    first.clear();
    second.clear();
    EXPECT_EQ(watching.watchedDirectories(), (std::vector<std::string>{tmp.file("a"), tmp.file("b")}));
    writeFile(tmp.file("a/y.jpg"), "y");
    ASSERT_TRUE(systest::spinUntil([&] { return !second.empty(); }));
    EXPECT_EQ(second, std::vector<std::string>{tmp.file("a/y.jpg")});
    EXPECT_TRUE(first.empty());

    // The last one gone ends the watch; a missing folder is refused with its reason.
    s2 = Error::withMessage("dropped");
    EXPECT_EQ(watching.watchedDirectories(), std::vector<std::string>{tmp.file("b")});
    auto missing = watching.watchDirectory_callback(tmp.file("none"), add(other));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, ENOENT);
    EXPECT_EQ(watching.watchedDirectories(), std::vector<std::string>{tmp.file("b")});

    // Ending every watch silences the subscriptions still held.
    watching.stopAll();
    EXPECT_TRUE(watching.watchedDirectories().empty());
    writeFile(tmp.file("b/z.jpg"), "z");
    systest::spinUntil([] { return false; }, 300);
    EXPECT_TRUE(other.empty());
}

TEST(DirectoryWatching, ACallbackMayEndAnotherSubscription)
{
    systest::ensureApplication();
    TempDir tmp;
    DirectoryWatching watching(0.05);
    // Starts as an error because the first callback has to name this variable before the second
    // subscription exists.
    Result<std::shared_ptr<DirectoryWatching::Subscription>> later = Error::withMessage("not yet");
    int firstCalls = 0, laterCalls = 0;
    // Subscriptions are heard in the order they were made: the first ends the second.
    auto first = watching.watchDirectory_callback(tmp.path(), [&](const std::vector<std::string>&) {
        ++firstCalls;
        // Releases the second subscription while the batch for x is being handed round, so that
        // round must skip a callback it was still to reach.
        later = Error::withMessage("ended");
    });
    later = watching.watchDirectory_callback(tmp.path(), [&](const std::vector<std::string>&) { ++laterCalls; });
    ASSERT_TRUE(first && later);
    writeFile(tmp.file("x"), "x");
    ASSERT_TRUE(systest::spinUntil([&] { return firstCalls > 0; }));
    systest::spinUntil([] { return false; }, 200);
    EXPECT_EQ(laterCalls, 0);
    // The first subscription still holds the folder, so ending the other leaves the watch in
    // place.
    EXPECT_EQ(watching.watchedDirectories(), std::vector<std::string>{tmp.path()});
}
