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
