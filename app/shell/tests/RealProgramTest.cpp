// Runs the real program offscreen: to its browse window, a second start while it
// runs, and the quit asked by the session (SIGTERM).
//
// The program runs from a private copy of its folder without helpers, so its
// clean-up of helpers left from earlier runs cannot touch the helpers of tests
// running at the same time.
#include "platform/PropertyList.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;
namespace fs = std::filesystem;

namespace {

struct Sandbox {
    std::string root, program;
    Sandbox()
    {
        char tmpl[] = "/tmp/lumio3-real-XXXXXX";
        root = ::mkdtemp(tmpl);
        for (const char* sub : {"config/TEVARNE", "data", "cache", "tmp", "runtime", "share"})
            fs::create_directories(root + "/" + sub);
        fs::permissions(root + "/runtime", fs::perms::owner_all, fs::perm_options::replace);
        const fs::path built = fs::path(LUMIO_PROGRAM_PATH).parent_path();
        const fs::path bundle = fs::path(root) / "TEVARNE Lumio 3";
        fs::create_directories(bundle);
        for (const char* part : {"Frameworks", "Resources", "PlugIns"})
            fs::create_directory_symlink(built / part, bundle / part);
        if (fs::exists(built / "Info.plist"))
            fs::create_symlink(built / "Info.plist", bundle / "Info.plist");
        program = (bundle / "TEVARNE Lumio 3").string();
        fs::copy_file(LUMIO_PROGRAM_PATH, program);
        // Launched before: no first-run guide, no consent window.
        pf::Dictionary d {{"TevUDDidShowFirstLaunchGuide", pf::Value(true)},
                          {"TevUDLastAppVersion", pf::Value("3.0.0")},
                          {"TevUDAgreeSendInfo", pf::Value(true)}};
        auto bytes = pf::PropertyList::writeXML(pf::Value(d));
        FILE* f = std::fopen((root + "/config/TEVARNE/com.tevarne.TEVARNELumio3.plist").c_str(), "wb");
        std::fwrite(bytes.value().data(), 1, bytes.value().size(), f);
        std::fclose(f);
    }
    ~Sandbox()
    {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

// One run of the program with its standard output on a pipe.
class ProgramRun {
public:
    ProgramRun(const Sandbox& box)
    {
        int fds[2];
        EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        out_ = fds[0];
        std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen", "LUMIO_TRACE_STARTUP=1",
                                        "HOME=" + box.root, "XDG_CONFIG_HOME=" + box.root + "/config",
                                        "XDG_DATA_HOME=" + box.root + "/data", "XDG_CACHE_HOME=" + box.root + "/cache",
                                        "XDG_RUNTIME_DIR=" + box.root + "/runtime", "TMPDIR=" + box.root + "/tmp",
                                        "XDG_DATA_DIRS=" + box.root + "/share"};
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            const std::string name = entry.substr(0, entry.find('='));
            bool mine = false;
            for (const auto& m : env)
                mine = mine || m.compare(0, name.size() + 1, name + "=") == 0;
            if (!mine && name != "LUMIO_BUNDLE_PATH" && name != "LUMIO_QUIT_AFTER_LAUNCH")
                env.push_back(entry);
        }
        std::vector<char*> envp;
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string program = box.program;
        std::vector<char*> argv {program.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        EXPECT_EQ(posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
    }
    ~ProgramRun()
    {
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(out_);
    }
    // Waits (at most `seconds`) for a line of the standard output; false at its end or on time-out.
    bool waitForLine(const std::string& line, int seconds = 120)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        for (;;) {
            for (std::size_t nl; (nl = buffer_.find('\n')) != std::string::npos;) {
                const std::string got = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                lines.push_back(got);
                if (got == line)
                    return true;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            pollfd p {out_, POLLIN, 0};
            if (::poll(&p, 1, int(left.count())) <= 0)
                continue;
            char buf[512];
            const ssize_t n = ::read(out_, buf, sizeof buf);
            if (n <= 0)
                return false;
            buffer_.append(buf, std::size_t(n));
        }
    }
    // The exit status (-1 when it did not end within `seconds`, 128+signal when killed).
    int wait(int seconds = 120)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        int status = 0;
        while (std::chrono::steady_clock::now() < end) {
            const pid_t r = ::waitpid(pid_, &status, WNOHANG);
            if (r == pid_) {
                reaped_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            // Waiting for the child's end; the output pipe tells nothing of it.
            pollfd p {out_, POLLIN, 0};
            if (::poll(&p, 1, 50) > 0) {
                char buf[512];
                const ssize_t n = ::read(out_, buf, sizeof buf);
                if (n > 0)
                    buffer_.append(buf, std::size_t(n));
            }
        }
        return -1;
    }
    void terminate() { ::kill(pid_, SIGTERM); }
    std::vector<std::string> lines;
    std::string rest() const { return buffer_; }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    bool reaped_ = false;
    std::string buffer_;
};

} // namespace

TEST(RealProgram, StartsToItsBrowseWindowRefusesASecondStartAndQuitsInOrder)
{
    Sandbox box;
    ProgramRun first(box);
    ASSERT_TRUE(first.waitForLine("launch complete: browse window shown")) << first.rest();

    // A second start while the first runs ends quietly, without a window.
    ProgramRun second(box);
    EXPECT_EQ(second.wait(), 0);
    EXPECT_FALSE(second.waitForLine("launch complete: browse window shown", 1));

    first.terminate();
    EXPECT_TRUE(first.waitForLine("quit complete")) << first.rest();
    EXPECT_EQ(first.wait(), 0);

    auto saved = pf::PropertyList::readFromFile(box.root + "/config/TEVARNE/com.tevarne.TEVARNELumio3.plist");
    ASSERT_TRUE(saved.ok());
    const pf::Dictionary& d = saved.value().dictionaryValue();
    EXPECT_EQ(d.at("TevUDLastAppVersion").stringValue(), "3.0.0");
    EXPECT_TRUE(fs::exists(box.root + "/data/Application Support/TEVARNE/TEVARNE Lumio 3/TevDB4.sqlite"));
    // The registration of the batch saver is gone with the quit.
    EXPECT_TRUE(fs::is_empty(box.root + "/runtime/TEVARNE/KVBatchProcess/clients"));
}

TEST(RealProgram, AFirstStartWaitsInItsGuideAndStillQuitsInOrder)
{
    Sandbox box;
    fs::remove(box.root + "/config/TEVARNE/com.tevarne.TEVARNELumio3.plist");
    ProgramRun run(box);
    // The guide is modal and waits for the user; the session's quit reaches it.
    ASSERT_TRUE(run.waitForLine("first-run guide shown")) << run.rest();
    run.terminate();
    EXPECT_TRUE(run.waitForLine("quit complete")) << run.rest();
    EXPECT_EQ(run.wait(), 0);
    EXPECT_EQ(std::count(run.lines.begin(), run.lines.end(), "launch complete: browse window shown"), 0);
    // The guide was not finished: it comes again at the next start.
    auto saved = pf::PropertyList::readFromFile(box.root + "/config/TEVARNE/com.tevarne.TEVARNELumio3.plist");
    ASSERT_TRUE(saved.ok());
    EXPECT_EQ(saved.value().dictionaryValue().count("TevUDDidShowFirstLaunchGuide"), 0u);
}
