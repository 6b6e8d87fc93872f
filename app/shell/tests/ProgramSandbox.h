// A private copy of the program's folder without helpers, in a private home, and a
// run of the program in it with its standard output on a pipe (tests and benchmarks).
#pragma once

#include "platform/PropertyList.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Builds a throwaway installation and runs the program in it as a child process. Sandbox lays out
// the folders and settings, and ProgramRun points the child's environment at them and reads its
// output. waitForLine and wait fill one shared buffer, so output drained while waiting for the
// exit can still be searched for lines. A Sandbox has to outlive its run, because its destructor
// deletes the folders the child uses.
extern char** environ;

namespace lumiotest {

namespace fs = std::filesystem;

struct Sandbox {
    std::string root, program;
    explicit Sandbox(const std::string& builtProgram)
    {
        // mkdtemp writes the unique name over the X's, so this must be a writable array.
        char tmpl[] = "/tmp/lumio3-run-XXXXXX";
        root = ::mkdtemp(tmpl);
        for (const char* sub : {"config/TEVARNE", "data", "cache", "tmp", "runtime", "share"})
            fs::create_directories(root + "/" + sub);
        // The XDG rules want a runtime folder that only its owner can enter.
        fs::permissions(root + "/runtime", fs::perms::owner_all, fs::perm_options::replace);
        const fs::path built = fs::path(builtProgram).parent_path();
        const fs::path bundle = fs::path(root) / "TEVARNE Lumio 3";
        fs::create_directories(bundle);
        for (const char* part : {"Frameworks", "Resources", "PlugIns"})
            fs::create_directory_symlink(built / part, bundle / part);
        if (fs::exists(built / "Info.plist"))
            fs::create_symlink(built / "Info.plist", bundle / "Info.plist");
        program = (bundle / "TEVARNE Lumio 3").string();
        // A copy, not a link: /proc/self/exe of a linked program would name the build folder.
        fs::copy_file(builtProgram, program);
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
        // The error code keeps the destructor from throwing. The linked folders lose only their
        // links, since remove_all does not follow them.
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

// One run of the program with its standard output on a pipe.
class ProgramRun {
public:
    explicit ProgramRun(const Sandbox& box) : ProgramRun(box.program, &box) {}
    // A program run with the environment of a sandbox (none: the caller's).
    ProgramRun(const std::string& programPath, const Sandbox* sandbox)
    {
        int fds[2];
        // Neither pipe end leaks into the child; the duplicate made on descriptor 1 does not carry
        // the close-on-exec flag.
        if (::pipe2(fds, O_CLOEXEC) != 0)
            std::abort();
        out_ = fds[0];
        std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen", "LUMIO_TRACE_STARTUP=1"};
        if (sandbox) {
            const std::string& r = sandbox->root;
            for (const std::string& e : {"HOME=" + r, "XDG_CONFIG_HOME=" + r + "/config", "XDG_DATA_HOME=" + r + "/data",
                                         "XDG_CACHE_HOME=" + r + "/cache", "XDG_RUNTIME_DIR=" + r + "/runtime",
                                         "TMPDIR=" + r + "/tmp", "XDG_DATA_DIRS=" + r + "/share"})
                env.push_back(e);
        }
        // The caller's variables fill in what is not set above. The "=" belongs to the comparison:
        // "TMP=/x" is compared as "TMP=" and so does not clash with "TMPDIR=".
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            const std::string name = entry.substr(0, entry.find('='));
            bool mine = false;
            for (const auto& m : env)
                mine = mine || m.compare(0, name.size() + 1, name + "=") == 0;
            if (!mine && name != "LUMIO_BUNDLE_PATH" && name != "LUMIO_QUIT_AFTER_LAUNCH")
                env.push_back(entry);
        }
        // These pointers lead into the strings of env, which must not change from here until the
        // spawn.
        std::vector<char*> envp;
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string program = programPath;
        std::vector<char*> argv {program.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        // posix_spawn returns an error number rather than -1; a failed start leaves pid_ at -1,
        // which the destructor passes over.
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
    }
    ~ProgramRun()
    {
        // A process already collected is not signalled, as its number may belong to another one by
        // now.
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
            // Lines already buffered come first. Searching "a" in "a\nb\nc" returns true and
            // leaves "b\nc" for the next call.
            for (std::size_t nl; (nl = buffer_.find('\n')) != std::string::npos;) {
                const std::string got = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                lines.push_back(got);
                if (got == line)
                    return true;
            }
            // Worked out anew each round, so steady output of other lines cannot stretch the
            // limit.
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
                // A child ended by SIGTERM (15) gives 143.
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            // Waiting for the child's end; the output pipe tells nothing of it.
            pollfd p {out_, POLLIN, 0};
            // This is the pause between two checks, and it empties the pipe: a child blocked on a
            // full pipe would never exit.
            if (::poll(&p, 1, 50) > 0) {
                char buf[512];
                const ssize_t n = ::read(out_, buf, sizeof buf);
                if (n > 0)
                    buffer_.append(buf, std::size_t(n));
            }
        }
        // The child is not collected here, so the destructor still kills it.
        return -1;
    }
    void terminate() { ::kill(pid_, SIGTERM); }
    // Complete lines taken by waitForLine, without their newline and including the one that
    // matched.
    std::vector<std::string> lines;
    // Output not yet split into lines, such as an unfinished last line or what wait has read.
    std::string rest() const { return buffer_; }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    bool reaped_ = false;
    std::string buffer_;
};


} // namespace lumiotest
