// Task: a child process started from an argument vector, never a shell string.
//
// Set the launch path, arguments, environment (inherited when not set),
// working folder and the three standard streams (inherited, /dev/null or a
// Pipe), then launch. The child receives those three and no other descriptor. The task records its pid and only ever signals that
// process while it has not been reaped, so a signal can never reach a
// process that took over the pid. terminate() sends SIGTERM and, when the
// process has not ended within the grace time, SIGKILL.
#pragma once

#include "platform/Result.h"
#include "platform/Value.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace pf {

// A one-way channel; the task gives the child one end and keeps the other.
class Pipe {
public:
    static std::shared_ptr<Pipe> pipe();
    ~Pipe();
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    int readFileDescriptor() const { return read_; }
    int writeFileDescriptor() const { return write_; }
    // Reads until the writing ends are closed.
    Result<Data> readDataToEndOfFile();
    // Reads what is there, waiting at most timeoutMs for the first bytes; empty at end of file.
    Result<Data> readAvailableData(int timeoutMs);
    Status writeData(const Data& data);
    Status writeString(const std::string& text);
    void closeReading();
    void closeWriting();

private:
    Pipe(int r, int w) : read_(r), write_(w) {}
    int read_ = -1;
    int write_ = -1;
};

class Task {
public:
    enum class TerminationReason { Exit, UncaughtSignal };
    enum class Stream { Inherit, Null };

    Task();
    ~Task(); // does not stop a running process
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;

    void setLaunchPath(std::string path);
    const std::string& launchPath() const;
    void setArguments(std::vector<std::string> arguments);
    void setEnvironment(std::map<std::string, std::string> environment);
    void setCurrentDirectoryPath(std::string path);
    void setStandardInput(std::shared_ptr<Pipe> pipe);
    void setStandardOutput(std::shared_ptr<Pipe> pipe);
    void setStandardError(std::shared_ptr<Pipe> pipe);
    void setStandardInput(Stream s);
    void setStandardOutput(Stream s);
    void setStandardError(Stream s);

    // Runs once the process has ended, with terminationStatus() and terminationReason(),
    // on the main thread (on a thread of its own in a program without a main run loop).
    // It runs even when the task object is gone by then; set it before launch().
    using TerminationHandler = std::function<void(int status, TerminationReason reason)>;
    void setTerminationHandler(TerminationHandler handler);
    // Starts the process; fails with the reason when it cannot be started (missing or not executable).
    Status launch();

    pid_t processIdentifier() const; // 0 before launch
    bool isRunning();
    void waitUntilExit();
    // Answers true when the process ended within the time.
    bool waitUntilExitWithTimeout(double seconds);
    // The exit code, or the signal number for an uncaught signal; valid once the process ended.
    int terminationStatus() const;
    TerminationReason terminationReason() const;

    // SIGTERM, then SIGKILL after graceSeconds; waits for the end.
    void terminate(double graceSeconds = 2.0);
    void interrupt(); // SIGINT

    // Convenience: launches, feeds input, gathers output and waits.
    struct Output {
        int status = -1;
        TerminationReason reason = TerminationReason::Exit;
        std::string standardOutput;
        std::string standardError;
    };
    static Result<Output> run(const std::string& path, const std::vector<std::string>& arguments,
                              const std::string& input = {});

private:
    struct Impl;
    std::shared_ptr<Impl> d_;
};

// How a termination handler reaches the main thread; the run-loop library sets it.
void setTaskMainThreadRunner(std::function<void(std::function<void()>)> runner);

} // namespace pf
