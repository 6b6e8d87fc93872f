// Ending stray helpers by their program file, with real processes.
#include "sdk/helperipc/ZRUtilsKillAppProcess.h"

#include "platform/Task.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

TEST(ZRUtilsKillAppProcess, EndsOnlyProcessesOfTheGivenProgram)
{
    const std::string dir = testing::TempDir() + "/kill-app-" + std::to_string(getpid());
    fs::create_directories(dir);
    const std::string helper = dir + "/helper", other = dir + "/other";
    for (const std::string& copy : {helper, other})
        fs::copy_file("/bin/sleep", copy, fs::copy_options::overwrite_existing);
    auto start = [](const std::string& program) {
        auto t = std::make_unique<pf::Task>();
        t->setLaunchPath(program);
        t->setArguments({"30"});
        EXPECT_TRUE(t->launch());
        return t;
    };
    std::vector<std::unique_ptr<pf::Task>> helpers;
    helpers.push_back(start(helper));
    helpers.push_back(start(helper));
    auto bystander = start(other);
    // A process runs its program once its start has gone through exec.
    auto runs = [](const pf::Task& t, const std::string& program) {
        for (int i = 0; i < 500; ++i) {
            std::error_code ec;
            if (fs::read_symlink("/proc/" + std::to_string(t.processIdentifier()) + "/exe", ec) == fs::path(program))
                return true;
            ::usleep(10000);
        }
        return false;
    };
    for (const auto& t : helpers)
        ASSERT_TRUE(runs(*t, helper));
    ASSERT_TRUE(runs(*bystander, other));

    // A path through a link names the same program.
    fs::create_symlink(helper, dir + "/link");
    EXPECT_EQ(ZRUtilsKillAppProcessAtPath(dir + "/link"), 2);
    for (auto& t : helpers) {
        EXPECT_TRUE(t->waitUntilExitWithTimeout(5));
        EXPECT_FALSE(t->isRunning());
    }
    EXPECT_TRUE(bystander->isRunning());
    EXPECT_EQ(ZRUtilsKillAppProcessAtPath(helper), 0); // none left
    EXPECT_EQ(ZRUtilsKillAppProcessAtPath(dir + "/missing"), 0);
    EXPECT_EQ(ZRUtilsKillAppProcessAtPath(""), 0);
    EXPECT_TRUE(bystander->isRunning());
    bystander->terminate(1.0);
    fs::remove_all(dir);
}

// A helper names its client with "--client-pid": one serving another program that still
// runs is left to it; a leftover (its client gone), one of ours and one naming nobody end.
TEST(ZRUtilsKillAppProcess, SparesTheHelpersOfAnotherRunningClient)
{
    const std::string dir = testing::TempDir() + "/kill-client-" + std::to_string(getpid());
    fs::create_directories(dir);
    const std::string helper = dir + "/helper";
    // Perl sleeps in its own process: no child that could still be a copy of the helper.
    fs::copy_file("/usr/bin/perl", helper, fs::copy_options::overwrite_existing);
    pf::Task otherClient;
    otherClient.setLaunchPath("/bin/sleep");
    otherClient.setArguments({"30"});
    ASSERT_TRUE(otherClient.launch());
    pf::Task gone;
    gone.setLaunchPath("/bin/true");
    ASSERT_TRUE(gone.launch());
    gone.waitUntilExit(); // reaped: its pid names no process now
    struct Case {
        const char* name;
        std::vector<std::string> clientArgs;
        bool spared;
    } cases[] = {
        {"another client that runs", {"--client-pid", std::to_string(otherClient.processIdentifier())}, true},
        {"the last pair counts", {"--client-pid", std::to_string(gone.processIdentifier()), "--client-pid",
                                  std::to_string(otherClient.processIdentifier())}, true},
        {"a client that is gone", {"--client-pid", std::to_string(gone.processIdentifier())}, false},
        {"this process", {"--client-pid", std::to_string(getpid())}, false},
        {"no client named", {}, false},
        {"a client that is no number", {"--client-pid", "12x"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pf::Task t;
        t.setLaunchPath(helper);
        std::vector<std::string> args = {"-e", "sleep 30", "--"};
        args.insert(args.end(), c.clientArgs.begin(), c.clientArgs.end());
        t.setArguments(args);
        ASSERT_TRUE(t.launch());
        bool running = false;
        for (int i = 0; i < 500 && !running; ++i) {
            std::error_code ec;
            running = fs::read_symlink("/proc/" + std::to_string(t.processIdentifier()) + "/exe", ec) == fs::path(helper);
            if (!running)
                ::usleep(10000);
        }
        ASSERT_TRUE(running);
        EXPECT_EQ(ZRUtilsKillAppProcessAtPath(helper), c.spared ? 0 : 1);
        if (c.spared) {
            EXPECT_TRUE(t.isRunning());
            t.terminate(1.0);
        } else {
            EXPECT_TRUE(t.waitUntilExitWithTimeout(5));
        }
    }
    otherClient.terminate(1.0);
    fs::remove_all(dir);
}
