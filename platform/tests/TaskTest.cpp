#include "platform/MainQueue.h"
#include "platform/Task.h"

#include "SysTestSupport.h"

#include <gtest/gtest.h>

#include <future>

#include <chrono>
#include <csignal>
#include <sys/wait.h>
#include <thread>

using namespace pf;
using systest::outputOf;
using systest::TempDir;

TEST(Task, ExitCodesAndArgumentsAreNotInterpretedByAShell)
{
    struct Case { std::vector<std::string> args; int status; };
    const Case cases[] = {
        {{"-c", "exit 0"}, 0},
        {{"-c", "exit 3"}, 3},
        {{"-c", "exit 255"}, 255},
    };
    for (const auto& c : cases) {
        auto r = Task::run("/bin/sh", c.args);
        ASSERT_TRUE(r) << r.errorMessage();
        EXPECT_EQ(r->status, c.status);
        EXPECT_EQ(r->reason, Task::TerminationReason::Exit);
    }
    // Shell metacharacters reach the program as one plain argument.
    auto echo = Task::run("/bin/echo", {"a; touch /nonexistent-dir/x && echo $HOME", "`id`"});
    ASSERT_TRUE(echo);
    EXPECT_EQ(echo->standardOutput, "a; touch /nonexistent-dir/x && echo $HOME `id`\n");
}

TEST(Task, PipesCarryInputOutputAndErrors)
{
    auto r = Task::run("/bin/sh", {"-c", "tr a-z A-Z; echo oops >&2"}, "hello pipes\n");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->standardOutput, "HELLO PIPES\n");
    EXPECT_EQ(r->standardError, "oops\n");

    // A large output does not dead-lock.
    auto big = Task::run("/bin/sh", {"-c", "head -c 1000000 /dev/zero"});
    ASSERT_TRUE(big);
    EXPECT_EQ(big->standardOutput.size(), 1000000u);

    // Writing to a child that closed its input answers EPIPE rather than killing us.
    Task t;
    t.setLaunchPath("/bin/true");
    auto in = Pipe::pipe();
    t.setStandardInput(in);
    ASSERT_TRUE(t.launch());
    t.waitUntilExit();
    auto w = in->writeString(std::string(1 << 20, 'x'));
    ASSERT_FALSE(w);
    EXPECT_EQ(w.error().code, EPIPE);
}

TEST(Task, EnvironmentAndWorkingFolder)
{
    TempDir tmp;
    Task t;
    t.setLaunchPath("/bin/sh");
    t.setArguments({"-c", "printf '%s|%s|%s' \"$LUMIO_X\" \"$(pwd)\" \"${HOME-unset}\""});
    t.setEnvironment({{"LUMIO_X", "value with spaces"}, {"PATH", "/usr/bin:/bin"}});
    t.setCurrentDirectoryPath(tmp.path());
    auto text = outputOf(t);
    ASSERT_TRUE(text) << text.errorMessage();
    char real[4096];
    ASSERT_TRUE(realpath(tmp.path().c_str(), real));
    EXPECT_EQ(*text, std::string("value with spaces|") + real + "|unset");
    EXPECT_EQ(t.terminationStatus(), 0);
}

TEST(Task, LaunchFailuresCarryTheReason)
{
    TempDir tmp;
    Task missing;
    missing.setLaunchPath(tmp.file("nothing"));
    auto s = missing.launch();
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().code, ENOENT);
    EXPECT_NE(s.errorMessage().find(tmp.file("nothing")), std::string::npos);
    EXPECT_EQ(missing.processIdentifier(), 0);
    EXPECT_FALSE(missing.isRunning());
    EXPECT_FALSE(missing.waitUntilExitWithTimeout(0.01));

    systest::writeFile(tmp.file("plain"), "#!/bin/sh\n");
    Task notExecutable;
    notExecutable.setLaunchPath(tmp.file("plain"));
    EXPECT_FALSE(notExecutable.launch());

    Task badDir;
    badDir.setLaunchPath("/bin/true");
    badDir.setCurrentDirectoryPath(tmp.file("nodir"));
    EXPECT_FALSE(badDir.launch());
}

TEST(Task, WaitWithTimeoutTerminateAndInterrupt)
{
    Task sleeper;
    sleeper.setLaunchPath("/bin/sleep");
    sleeper.setArguments({"30"});
    ASSERT_TRUE(sleeper.launch());
    EXPECT_GT(sleeper.processIdentifier(), 0);
    EXPECT_TRUE(sleeper.isRunning());
    EXPECT_FALSE(sleeper.waitUntilExitWithTimeout(0.05));
    sleeper.terminate();
    EXPECT_FALSE(sleeper.isRunning());
    EXPECT_EQ(sleeper.terminationReason(), Task::TerminationReason::UncaughtSignal);
    EXPECT_EQ(sleeper.terminationStatus(), SIGTERM);
    sleeper.terminate(); // already reaped: sends nothing

    // A child that ignores SIGTERM is killed after the grace time.
    Task stubborn;
    stubborn.setLaunchPath("/bin/sh");
    stubborn.setArguments({"-c", "trap '' TERM; echo ready; while :; do sleep 0.05; done"});
    auto out = Pipe::pipe();
    stubborn.setStandardOutput(out);
    ASSERT_TRUE(stubborn.launch());
    ASSERT_TRUE(out->readAvailableData(5000)); // the trap is set
    // terminate() runs beside the test so that a missing SIGKILL fails within a
    // limit instead of hanging; the test then kills the child itself.
    const pid_t stubbornPid = stubborn.processIdentifier();
    auto start = std::chrono::steady_clock::now();
    auto ending = std::async(std::launch::async, [&] { stubborn.terminate(0.3); });
    const bool ended = ending.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    EXPECT_TRUE(ended) << "terminate() did not end a child that ignores SIGTERM";
    if (!ended)
        ::kill(stubbornPid, SIGKILL);
    ending.get();
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
    EXPECT_EQ(stubborn.terminationStatus(), SIGKILL);

    Task interrupted;
    interrupted.setLaunchPath("/bin/sleep");
    interrupted.setArguments({"30"});
    ASSERT_TRUE(interrupted.launch());
    interrupted.interrupt();
    ASSERT_TRUE(interrupted.waitUntilExitWithTimeout(5));
    EXPECT_EQ(interrupted.terminationStatus(), SIGINT);
}

TEST(Task, ChildInheritsNoOtherDescriptor)
{
    // A pipe without close-on-exec, as other code may leave one.
    int raw[2];
    ASSERT_EQ(::pipe(raw), 0);
    int fds[2] = {::dup2(raw[0], 200), ::dup2(raw[1], 201)}; // well above what ls opens itself
    ::close(raw[0]);
    ::close(raw[1]);
    ASSERT_EQ(fds[0], 200);
    Task t;
    t.setLaunchPath("/bin/sh");
    t.setArguments({"-c", "ls /proc/self/fd"});
    auto data = outputOf(t);
    ::close(fds[0]);
    ::close(fds[1]);
    ASSERT_TRUE(data) << data.errorMessage();
    const std::string& listing = *data;
    EXPECT_EQ(listing.find(std::to_string(fds[0]) + "\n"), std::string::npos) << listing;
    EXPECT_EQ(listing.find(std::to_string(fds[1]) + "\n"), std::string::npos) << listing;
    EXPECT_NE(listing.find("2\n"), std::string::npos);
}

namespace {
volatile sig_atomic_t signalsToUs = 0;
void countSignal(int) { signalsToUs = signalsToUs + 1; }
} // namespace

TEST(Task, SignalsOnlyItsOwnUnreapedChild)
{
    // Catch what would reach this process: a kill of pid 0 or -1 hits our own group.
    struct sigaction count {}, oldInt {}, oldTerm {};
    count.sa_handler = countSignal;
    sigemptyset(&count.sa_mask);
    ASSERT_EQ(::sigaction(SIGINT, &count, &oldInt), 0);
    ASSERT_EQ(::sigaction(SIGTERM, &count, &oldTerm), 0);
    signalsToUs = 0;

    TempDir tmp;
    Task never;
    never.interrupt();
    never.terminate(0.1);
    Task failed;
    failed.setLaunchPath(tmp.file("nothing"));
    EXPECT_FALSE(failed.launch());
    failed.interrupt();
    failed.terminate(0.1);

    // A child reaped by someone else: its pid is free and may be reused, so nothing is sent
    // and terminate does not wait out the grace time.
    Task sleeper;
    sleeper.setLaunchPath("/bin/sleep");
    sleeper.setArguments({"30"});
    ASSERT_TRUE(sleeper.launch());
    pid_t pid = sleeper.processIdentifier();
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    auto start = std::chrono::steady_clock::now();
    sleeper.terminate(5.0);
    sleeper.interrupt();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_FALSE(sleeper.isRunning());

    ::sigaction(SIGINT, &oldInt, nullptr);
    ::sigaction(SIGTERM, &oldTerm, nullptr);
    EXPECT_EQ(signalsToUs, 0);
}

// The termination handler runs on the main thread with the end's status, also for a
// task object that is gone by then, and never for a task that could not start.
TEST(Task, TheTerminationHandlerRunsOnTheMainThreadOnce)
{
    systest::ensureApplication();
    struct Ending {
        int status = -1;
        Task::TerminationReason reason = Task::TerminationReason::Exit;
        bool onMain = false;
        int calls = 0;
    };
    struct Case {
        const char* script;
        int status;
        Task::TerminationReason reason;
    };
    const Case cases[] = {
        {"exit 0", 0, Task::TerminationReason::Exit},
        {"sleep 0.2; exit 7", 7, Task::TerminationReason::Exit},
        {"kill -TERM $$", SIGTERM, Task::TerminationReason::UncaughtSignal},
    };
    for (const Case& c : cases) {
        auto ending = std::make_shared<Ending>();
        {
            Task task; // gone before the process ends
            task.setLaunchPath("/bin/sh");
            task.setArguments({"-c", c.script});
            task.setTerminationHandler([ending](int status, Task::TerminationReason reason) {
                ending->status = status;
                ending->reason = reason;
                ending->onMain = isMainThread();
                ++ending->calls;
            });
            ASSERT_TRUE(task.launch());
        }
        ASSERT_TRUE(systest::spinUntil([&] { return ending->calls > 0; }, 10000)) << c.script;
        systest::spinUntil([] { return false; }, 100); // a second call would come now
        EXPECT_EQ(ending->calls, 1) << c.script;
        EXPECT_EQ(ending->status, c.status) << c.script;
        EXPECT_EQ(ending->reason, c.reason) << c.script;
        EXPECT_TRUE(ending->onMain) << c.script;
    }

    // A task the owner waits for itself still tells its handler, with the same status.
    auto ending = std::make_shared<Ending>();
    Task waited;
    waited.setLaunchPath("/bin/sh");
    waited.setArguments({"-c", "exit 4"});
    waited.setTerminationHandler([ending](int status, Task::TerminationReason) {
        ending->status = status;
        ++ending->calls;
    });
    ASSERT_TRUE(waited.launch());
    waited.waitUntilExit();
    EXPECT_EQ(waited.terminationStatus(), 4);
    ASSERT_TRUE(systest::spinUntil([&] { return ending->calls > 0; }, 10000));
    EXPECT_EQ(ending->status, 4);

    Task missing;
    bool called = false;
    missing.setLaunchPath("/nonexistent/program");
    missing.setTerminationHandler([&](int, Task::TerminationReason) { called = true; });
    EXPECT_FALSE(missing.launch());
    systest::spinUntil([] { return false; }, 100);
    EXPECT_FALSE(called);
}
