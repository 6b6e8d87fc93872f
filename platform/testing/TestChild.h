// TestChild: running one scenario of a test program in a child process (a fresh
// counter, a released manager or another main bundle need a process of their
// own), and whether a session bus is there for tests that run helpers on it.
//
// A scenario that only runs as such a child lives in a test suite whose name ends
// in "Child" (FaceClientChild.Scenario): CTest does not list those as tests of
// their own.
#pragma once

#include "platform/Bundle.h"
#include "platform/Task.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

inline bool haveBus()
{
    const char* a = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    return a && *a;
}

// This process's environment with `extra` set over it.
inline std::map<std::string, std::string> environmentWith(const std::map<std::string, std::string>& extra)
{
    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string kv = *e;
        if (const auto eq = kv.find('='); eq != std::string::npos)
            env[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    for (const auto& [k, v] : extra)
        env[k] = v;
    return env;
}

// Launches the task with its output into a pipe and reads it until it ends; answers
// its exit status (-1 not started, -2 not ended within `seconds`) and its output.
inline int runTaskCollectingOutput(pf::Task& t, std::string& output, int seconds)
{
    auto out = pf::Pipe::pipe();
    t.setStandardOutput(out);
    if (!t.launch())
        return -1;
    out->closeWriting();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        auto got = out->readAvailableData(200);
        if (got && got->empty())
            break;
        if (got)
            output.append(got->begin(), got->end());
    }
    if (!t.waitUntilExitWithTimeout(5)) {
        t.terminate(1.0);
        return -2;
    }
    return t.terminationStatus();
}

// Runs this test program with only the test `filter` and this environment plus
// `extraEnvironment`; answers its exit status, -1 when it could not start and -2
// when it did not end within 60 s.
inline int runTestChild(const std::string& filter, const std::map<std::string, std::string>& extraEnvironment)
{
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return -1;
    self[n] = 0;
    pf::Task t;
    t.setLaunchPath(self);
    t.setArguments({"--gtest_filter=" + filter});
    t.setEnvironment(environmentWith(extraEnvironment));
    t.setStandardOutput(pf::Task::Stream::Null);
    if (!t.launch())
        return -1;
    if (!t.waitUntilExitWithTimeout(60)) {
        t.terminate(1.0);
        return -2;
    }
    return t.terminationStatus();
}

// A private application folder made of links to the built one's parts, whose
// Frameworks/ lacks the library files named in `replaced` or holds the given bytes
// under their names instead (a library that is missing or broken). Its path goes to
// a child as LUMIO_BUNDLE_PATH. Removed with the object.
class ApplicationFolderCopy {
public:
    explicit ApplicationFolderCopy(const std::map<std::string, std::string>& replaced)
    {
        namespace fs = std::filesystem;
        std::string t = (fs::temp_directory_path() / "lumio-app-XXXXXX").string();
        if (!::mkdtemp(t.data()))
            return;
        root_ = t;
        path_ = root_ + "/" + pf::kApplicationFolderName;
        const fs::path built = pf::Bundle::mainBundle()->bundlePath();
        fs::create_directories(path_ + "/Frameworks");
        for (const char* part : {"Resources", "PlugIns", "Helpers"})
            if (fs::exists(built / part))
                fs::create_directory_symlink(built / part, path_ + "/" + part);
        for (const auto& entry : fs::directory_iterator(built / "Frameworks")) {
            const std::string name = entry.path().filename().string();
            if (!replaced.count(name))
                fs::create_symlink(entry.path(), path_ + "/Frameworks/" + name);
        }
        for (const auto& [name, bytes] : replaced)
            if (!bytes.empty())
                std::ofstream(path_ + "/Frameworks/" + name, std::ios::binary) << bytes;
    }
    ~ApplicationFolderCopy()
    {
        std::error_code ec;
        if (!root_.empty())
            std::filesystem::remove_all(root_, ec);
    }
    const std::string& path() const { return path_; }

private:
    std::string root_, path_;
};

// Runs the child `filter` in an application folder whose Frameworks/<library> is
// missing, then in one where it holds bytes that are no library; answers each
// case's name with the child's exit status.
inline std::vector<std::pair<std::string, int>> runTestChildWithoutLibrary(const std::string& filter, const std::string& library,
                                                                           std::map<std::string, std::string> environment = {})
{
    std::vector<std::pair<std::string, int>> statuses;
    const std::pair<const char*, const char*> cases[] = {{"missing", ""}, {"not a library", "this is not a shared object\n"}};
    for (const auto& [what, bytes] : cases) {
        ApplicationFolderCopy app(std::map<std::string, std::string>{{library, bytes}});
        environment["LUMIO_BUNDLE_PATH"] = app.path();
        statuses.emplace_back(what, runTestChild(filter, environment));
    }
    return statuses;
}
