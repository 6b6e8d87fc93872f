// Shared helpers of the platform tests: a temporary folder removed at the end,
// environment overrides restored at the end, and a Qt application object for
// the tests that need an event loop.
#pragma once

#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "platform/Result.h"

namespace pf {
class Task;
}

namespace systest {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

class ScopedEnv {
public:
    ScopedEnv() = default;
    ~ScopedEnv();
    void set(const std::string& name, const std::string& value);
    void unset(const std::string& name);

private:
    std::map<std::string, std::optional<std::string>> saved_;
    void remember(const std::string& name);
};

void writeFile(const std::string& path, const std::string& content);
std::string readFile(const std::string& path);

// Makes sure a QCoreApplication exists (created once, never destroyed).
void ensureApplication();
// Runs the Qt event loop until done() answers true or the time (ms) is up; answers done().
bool spinUntil(const std::function<bool()>& done, int timeoutMs = 5000);

// The folder of the test helper programs built with the tests.
std::string helperPath(const std::string& name);

bool haveSessionBus();

// Starts a bus daemon of its own on a socket in folder (extraPolicy: more rules for
// its default policy, which lets every name be owned and every message be sent)
// and answers its address once it listens.
pf::Result<std::string> startPrivateBus(pf::Task& daemon, const TempDir& folder, const std::string& extraPolicy = {});

// Launches the task with its output on a pipe and no input, reads the output to
// its end and waits for the exit.
pf::Result<std::string> outputOf(pf::Task& task);

} // namespace systest
