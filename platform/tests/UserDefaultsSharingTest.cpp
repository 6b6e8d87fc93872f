// Settings files shared with other processes or replaced by something that is no
// file: writes of two processes all survive, and a named pipe never blocks.
#include "platform/PropertyList.h"
#include "platform/Task.h"
#include "platform/UserDefaults.h"
#include "SysTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using systest::TempDir;

namespace {

constexpr int kKeysPerProcess = 150;

// Runs fn on a thread; answers whether it finished within the time. A read stuck
// on the pipe is freed by opening the pipe's other end, so the test ends either way.
template <class Fn>
bool finishesWithoutBlocking(const std::string& fifo, Fn fn)
{
    auto done = std::async(std::launch::async, fn);
    if (done.wait_for(std::chrono::seconds(20)) == std::future_status::ready)
        return true;
    const int w = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (w >= 0)
        ::close(w);
    done.wait();
    return false;
}

TEST(NonRegularSettings, ANamedPipeIsRefusedWithoutBlocking)
{
    TempDir tmp;
    const std::string fifo = tmp.file("com.example.Pipe.plist");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    pf::Result<pf::Value> read = pf::Error{};
    ASSERT_TRUE(finishesWithoutBlocking(fifo, [&] { read = pf::PropertyList::readFromFile(fifo); }));
    EXPECT_FALSE(read.ok());
    EXPECT_NE(read.errorMessage().find("not a regular file"), std::string::npos) << read.errorMessage();

    // Settings on the pipe: the registered values answer, the pipe is set aside at
    // the next store and the settings are written to a file of their own.
    pf::UserDefaults defaults("com.example.Pipe", fifo);
    defaults.registerDefaults({{"colour", "blue"}});
    std::string colour;
    ASSERT_TRUE(finishesWithoutBlocking(fifo, [&] { colour = defaults.stringForKey("colour"); }));
    EXPECT_EQ(colour, "blue");
    EXPECT_FALSE(defaults.loadError().empty());
    defaults.setObject_forKey("red", "colour");
    bool stored = false;
    ASSERT_TRUE(finishesWithoutBlocking(fifo, [&] { stored = defaults.synchronize(); }));
    ASSERT_TRUE(stored) << defaults.storeError();
    struct stat st {};
    ASSERT_EQ(::stat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    ASSERT_EQ(::stat((fifo + ".damaged").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    auto back = pf::PropertyList::readFromFile(fifo);
    ASSERT_TRUE(back.ok()) << back.errorMessage();
    EXPECT_EQ((*back)["colour"], pf::Value("red"));
}

// The writer run by the test below in a process of its own: sets its keys one by
// one, storing each at once.
TEST(UserDefaultsWriterChild, SetsKeys)
{
    const char* file = std::getenv("PF_DEFAULTS_CHILD_FILE");
    const char* prefix = std::getenv("PF_DEFAULTS_CHILD_PREFIX");
    if (!file || !prefix)
        GTEST_SKIP() << "run by UserDefaultsSharing.KeysOfTwoProcessesAllSurvive";
    pf::UserDefaults defaults("com.example.Shared", file);
    for (int i = 0; i < kKeysPerProcess; ++i) {
        defaults.setInteger_forKey(i, std::string(prefix) + std::to_string(i));
        ASSERT_TRUE(defaults.synchronize()) << defaults.storeError();
    }
}

TEST(UserDefaultsSharing, KeysOfTwoProcessesAllSurvive)
{
    TempDir tmp;
    const std::string file = tmp.file("com.example.Shared.plist");
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = 0;
    std::vector<std::unique_ptr<pf::Task>> writers;
    for (const char* prefix : {"a", "b"}) {
        auto t = std::make_unique<pf::Task>();
        t->setLaunchPath(self);
        t->setArguments({"--gtest_filter=UserDefaultsWriterChild.SetsKeys"});
        std::map<std::string, std::string> env = {{"PF_DEFAULTS_CHILD_FILE", file},
                                                  {"PF_DEFAULTS_CHILD_PREFIX", prefix},
                                                  {"PATH", "/usr/bin:/bin"}};
        if (const char* home = std::getenv("HOME"))
            env["HOME"] = home;
        t->setEnvironment(env);
        t->setStandardOutput(pf::Task::Stream::Null);
        ASSERT_TRUE(t->launch());
        writers.push_back(std::move(t));
    }
    for (auto& t : writers) {
        t->waitUntilExit();
        EXPECT_EQ(t->terminationStatus(), 0);
    }
    auto doc = pf::PropertyList::readFromFile(file);
    ASSERT_TRUE(doc.ok()) << doc.errorMessage();
    int missing = 0;
    for (const char* prefix : {"a", "b"})
        for (int i = 0; i < kKeysPerProcess; ++i)
            missing += (*doc)[std::string(prefix) + std::to_string(i)] != pf::Value(i);
    EXPECT_EQ(missing, 0) << "keys lost between the two processes";
    // No lock or temporary file is left looking like settings.
    for (const auto& e : fs::directory_iterator(tmp.path()))
        EXPECT_TRUE(e.path().filename() == "com.example.Shared.plist" ||
                    e.path().filename() == "com.example.Shared.plist.lock")
            << e.path();
}

} // namespace
