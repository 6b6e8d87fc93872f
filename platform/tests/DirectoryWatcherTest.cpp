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
    systest::spinUntil([] { return false; }, 300);
    ASSERT_EQ(batches.size(), 1u);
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
        writeFile(tmp.file("x"), "x");
        // Gone before the main thread got to the queued batch.
        for (int i = 0; i < 50 && calls == 0; ++i)
            usleep(2000);
    }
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
