/*
 * Starts child processes with posix_spawn, connects their standard streams and follows them until
 * they are reaped. The setters fill a shared Impl, launch() turns it into arguments, file actions
 * and signal settings and records the pid, and from then on waiting, signalling and status all
 * rest on Impl::poll(), which stores the raw wait status under the mutex. A termination handler
 * adds a detached watcher thread that holds the same Impl and so may outlive the Task. Pipe
 * carries the data; reading one to its end works only once each writing end is closed, which is
 * why launch() closes the parent's copies of the child's ends.
 */
#include "platform/Task.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace pf {

namespace {
std::mutex runnerMutex;
// Guarded by runnerMutex. While it is empty, termination handlers run on their watcher thread.
std::function<void(std::function<void()>)> mainThreadRunner;
} // namespace

void setTaskMainThreadRunner(std::function<void(std::function<void()>)> runner)
{
    std::lock_guard lock(runnerMutex);
    mainThreadRunner = std::move(runner);
}

std::shared_ptr<Pipe> Pipe::pipe()
{
    int fds[2];
    // Close-on-exec keeps both ends out of programs started elsewhere in this process; the copies
    // that launch() makes with dup2 do not carry the flag.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return nullptr;
    return std::shared_ptr<Pipe>(new Pipe(fds[0], fds[1]));
}

Pipe::~Pipe()
{
    closeReading();
    closeWriting();
}

void Pipe::closeReading()
{
    if (read_ >= 0)
        ::close(read_);
    // The -1 marks the end as closed, so launch(), the owner and the destructor may each call this
    // without closing a descriptor number that has since been given to something else.
    read_ = -1;
}

void Pipe::closeWriting()
{
    if (write_ >= 0)
        ::close(write_);
    write_ = -1;
}

// Blocks until read() answers 0, which happens once no process holds the writing end any more. If
// this process still has its own writing end open, that moment does not come. An error discards
// what was gathered so far.
Result<Data> Pipe::readDataToEndOfFile()
{
    if (read_ < 0)
        return Error{EBADF, "read pipe: closed"};
    Data out;
    std::uint8_t buf[65536];
    for (;;) {
        ssize_t n = ::read(read_, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return Error::fromErrno("read pipe");
        }
        if (n == 0)
            return out;
        out.insert(out.end(), buf, buf + n);
    }
}

Result<Data> Pipe::readAvailableData(int timeoutMs)
{
    if (read_ < 0)
        return Error{EBADF, "read pipe: closed"};
    // At end of file poll() also wakes up, and the read below then gives 0 bytes: an empty result
    // means the end, while a timeout is the error ETIMEDOUT. A negative timeout waits without
    // limit.
    pollfd p{read_, POLLIN, 0};
    int r = ::poll(&p, 1, timeoutMs);
    if (r < 0)
        return Error::fromErrno("poll pipe");
    if (r == 0)
        return Error{ETIMEDOUT, "read pipe: nothing arrived in time"};
    std::uint8_t buf[65536];
    ssize_t n = ::read(read_, buf, sizeof buf);
    if (n < 0)
        return Error::fromErrno("read pipe");
    return Data(buf, buf + n);
}

Status Pipe::writeData(const Data& data)
{
    if (write_ < 0)
        return Error{EBADF, "write pipe: closed"};
    // A reader that went away must answer EPIPE, not kill this process with SIGPIPE.
    sigset_t pipeSet, oldMask, pending;
    sigemptyset(&pipeSet);
    sigaddset(&pipeSet, SIGPIPE);
    // Looked up before SIGPIPE is blocked: one that was already pending belongs to someone else
    // and must not be consumed below.
    sigpending(&pending);
    bool wasPending = sigismember(&pending, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSet, &oldMask);
    Status result;
    size_t done = 0;
    while (done < data.size()) {
        // A write may take only part of the data: if 60 of 100 bytes went through, the next round
        // starts at offset 60 with 40 left.
        ssize_t n = ::write(write_, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            result = Error::fromErrno("write pipe");
            if (result.error().code == EPIPE && !wasPending) {
                // The failed write left a SIGPIPE pending on this thread. It is taken off here
                // without waiting, since restoring the old mask would otherwise deliver it.
                timespec zero{0, 0};
                sigtimedwait(&pipeSet, nullptr, &zero);
            }
            break;
        }
        done += static_cast<size_t>(n);
    }
    pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
    return result;
}

Status Pipe::writeString(const std::string& text)
{
    return writeData(Data(text.begin(), text.end()));
}

// One standard stream's source. A pipe, when set, takes precedence over the mode.
struct StreamSetting {
    std::shared_ptr<Pipe> pipe;
    Task::Stream mode = Task::Stream::Inherit;
};

// State shared by the Task and its watcher thread. The mutex guards pid, reaped and status; the
// settings above it are meant to be complete before launch().
struct Task::Impl {
    std::string launchPath;
    std::vector<std::string> arguments;
    std::optional<std::map<std::string, std::string>> environment;
    std::string currentDirectory;
    StreamSetting in, out, err;
    TerminationHandler onTermination;

    std::mutex mutex;
    // 0 until launched. It keeps its value after the child is reaped, so a Task launches
    // successfully only once.
    pid_t pid = 0;
    bool reaped = false;
    int status = 0;

    // Reaps the child when it has ended; caller holds the mutex.
    bool poll(bool block)
    {
        // Once the child is reaped its pid may belong to another process, so waitpid is not called
        // again. Before launch this answers false.
        if (pid <= 0 || reaped)
            return reaped;
        int st = 0;
        pid_t r;
        do {
            // Without blocking, waitpid answers 0 while the child still runs, and reaped stays
            // false.
            r = ::waitpid(pid, &st, block ? 0 : WNOHANG);
        } while (r < 0 && errno == EINTR);
        if (r == pid) {
            reaped = true;
            status = st;
        } else if (r < 0 && errno == ECHILD) {
            reaped = true; // reaped elsewhere; no status known
            status = 0;
        }
        return reaped;
    }

    void signal(int sig)
    {
        // Held across both the check and the kill, so that no other thread can reap the child
        // between them.
        std::lock_guard lock(mutex);
        if (pid > 0 && !poll(false))
            ::kill(pid, sig); // still our unreaped child: the pid cannot have been reused
    }
};

namespace {

// The number alone is ambiguous: an exit with code 9 and a death by SIGKILL both give 9, and only
// reasonOf() tells them apart.
int statusOf(int raw) { return WIFSIGNALED(raw) ? WTERMSIG(raw) : WEXITSTATUS(raw); }
Task::TerminationReason reasonOf(int raw)
{
    return WIFSIGNALED(raw) ? Task::TerminationReason::UncaughtSignal : Task::TerminationReason::Exit;
}

} // namespace

Task::Task() : d_(std::make_shared<Impl>()) {}
Task::~Task() = default;

void Task::setLaunchPath(std::string path) { d_->launchPath = std::move(path); }
const std::string& Task::launchPath() const { return d_->launchPath; }
void Task::setArguments(std::vector<std::string> arguments) { d_->arguments = std::move(arguments); }
void Task::setEnvironment(std::map<std::string, std::string> environment) { d_->environment = std::move(environment); }
void Task::setCurrentDirectoryPath(std::string path) { d_->currentDirectory = std::move(path); }
// Each stream setter replaces the whole setting, so of a pipe and a mode set for the same stream
// the later call wins.
void Task::setStandardInput(std::shared_ptr<Pipe> pipe) { d_->in = {std::move(pipe), Stream::Inherit}; }
void Task::setStandardOutput(std::shared_ptr<Pipe> pipe) { d_->out = {std::move(pipe), Stream::Inherit}; }
void Task::setStandardError(std::shared_ptr<Pipe> pipe) { d_->err = {std::move(pipe), Stream::Inherit}; }
void Task::setStandardInput(Stream s) { d_->in = {nullptr, s}; }
void Task::setStandardOutput(Stream s) { d_->out = {nullptr, s}; }
void Task::setStandardError(Stream s) { d_->err = {nullptr, s}; }
void Task::setTerminationHandler(TerminationHandler handler) { d_->onTermination = std::move(handler); }


Status Task::launch()
{
    std::lock_guard lock(d_->mutex);
    if (d_->pid > 0)
        return Error{EBUSY, "launch " + d_->launchPath + ": already launched"};
    if (d_->launchPath.empty())
        return Error{ENOENT, "launch: no launch path"};
    // Checked ahead of the spawn so that the error can tell a bad program from a bad working
    // folder. For a folder, X_OK means permission to enter it.
    if (::access(d_->launchPath.c_str(), X_OK) != 0)
        return Error::fromErrno("launch " + d_->launchPath);
    if (!d_->currentDirectory.empty() && ::access(d_->currentDirectory.c_str(), X_OK) != 0)
        return Error::fromErrno("launch " + d_->launchPath + ": working folder " + d_->currentDirectory);

    // argv points into these strings, so the vector must be complete before the pointers are
    // taken; growing it later would move them. "/bin/ls" with "-l" becomes "/bin/ls", "-l", null,
    // the path serving as argv[0].
    std::vector<std::string> argStore;
    argStore.push_back(d_->launchPath);
    argStore.insert(argStore.end(), d_->arguments.begin(), d_->arguments.end());
    std::vector<char*> argv;
    for (auto& a : argStore)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> envStore;
    std::vector<char*> envp;
    char** envArray = environ;
    // A given environment replaces the inherited one instead of adding to it; an empty map starts
    // the child with no variables. As above, the strings are all stored before pointers to them
    // are taken.
    if (d_->environment) {
        for (const auto& [k, v] : *d_->environment)
            envStore.push_back(k + "=" + v);
        for (auto& e : envStore)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        envArray = envp.data();
    }

    // The child carries these out in the order they are added. Closing everything from 3 up has to
    // come last, or the pipe ends would be gone before they were copied onto 0, 1 and 2.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Adds nothing for an inherited stream, which leaves the parent's descriptor in place. The
    // child reads from standard input and writes to the other two, which decides the pipe end and
    // the open mode.
    auto wire = [&](const StreamSetting& s, int target, bool childReads) {
        if (s.pipe) {
            int fd = childReads ? s.pipe->readFileDescriptor() : s.pipe->writeFileDescriptor();
            if (fd >= 0)
                posix_spawn_file_actions_adddup2(&actions, fd, target);
        } else if (s.mode == Stream::Null) {
            posix_spawn_file_actions_addopen(&actions, target, "/dev/null", childReads ? O_RDONLY : O_WRONLY, 0);
        }
    };
    wire(d_->in, 0, true);
    wire(d_->out, 1, false);
    wire(d_->err, 2, false);
    if (!d_->currentDirectory.empty())
        posix_spawn_file_actions_addchdir_np(&actions, d_->currentDirectory.c_str());
    // The child gets its three streams and nothing else of ours: an inherited pipe end
    // would keep a reader of ours from ever seeing the end of its data.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Ignored signals and the signal mask survive exec. Without this reset, a parent that ignores
    // SIGPIPE or blocks SIGTERM would pass that on to the child.
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGQUIT, SIGHUP, SIGCHLD, SIGXFSZ})
        sigaddset(&defaults, sig);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    pid_t pid = 0;
    // posix_spawn returns its error number instead of setting errno, so rc is handed on below.
    // After a failure pid stays 0 and launch() may be tried again.
    int rc = posix_spawn(&pid, d_->launchPath.c_str(), &actions, &attr, argv.data(), envArray);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0)
        return Error::fromErrno("launch " + d_->launchPath, rc);
    d_->pid = pid;
    // The child holds its ends now; ours go so that end of file can be seen.
    if (d_->in.pipe)
        d_->in.pipe->closeReading();
    if (d_->out.pipe)
        d_->out.pipe->closeWriting();
    if (d_->err.pipe)
        d_->err.pipe->closeWriting();
    if (d_->onTermination) {
        // Waits for the end without reaping (the task reaps it), then hands the handler
        // to the main thread; the watcher keeps the task's state alive.
        std::thread([impl = d_, pid, handler = d_->onTermination] {
            siginfo_t info {};
            int r;
            do {
                // WNOWAIT leaves the ended child unreaped, so its pid stays taken and signal() can
                // still rely on it. If the task has reaped it already, waitid fails with ECHILD
                // and the loop ends as well.
                r = ::waitid(P_PID, id_t(pid), &info, WEXITED | WNOWAIT);
            } while (r != 0 && errno == EINTR);
            auto finish = [impl, handler] {
                int raw;
                {
                    // The lock ends with this block, before the handler runs: the mutex is not
                    // recursive, and a handler that calls isRunning() would otherwise deadlock.
                    std::lock_guard lock(impl->mutex);
                    impl->poll(true);
                    raw = impl->status;
                }
                handler(statusOf(raw), reasonOf(raw));
            };
            std::function<void(std::function<void()>)> runner;
            {
                std::lock_guard lock(runnerMutex);
                // Copied so that the runner is called without the lock; it may take its time or
                // install another runner.
                runner = mainThreadRunner;
            }
            if (runner)
                runner(std::move(finish));
            else
                finish();
        }).detach();
    }
    return {};
}

pid_t Task::processIdentifier() const { return d_->pid; }

bool Task::isRunning()
{
    std::lock_guard lock(d_->mutex);
    // Asking also reaps a child that has ended, which makes its status available.
    return d_->pid > 0 && !d_->poll(false);
}

void Task::waitUntilExit()
{
    std::lock_guard lock(d_->mutex);
    d_->poll(true);
}

// Polls with growing pauses of 1, 2, 4, 8, 16 and then 20 ms, taking the lock anew for each check
// so that other threads can use the task in between. The child is checked before the deadline, so
// 0 seconds still gives one look. A task not launched answers false at once.
bool Task::waitUntilExitWithTimeout(double seconds)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    auto step = std::chrono::milliseconds(1);
    for (;;) {
        {
            std::lock_guard lock(d_->mutex);
            if (d_->pid <= 0)
                return false;
            if (d_->poll(false))
                return true;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(step);
        step = std::min(step * 2, std::chrono::milliseconds(20));
    }
}

// Decodes what poll() stored. Until a wait or isRunning() has reaped the child, the stored 0 reads
// as a normal exit with code 0.
int Task::terminationStatus() const { return statusOf(d_->status); }

Task::TerminationReason Task::terminationReason() const { return reasonOf(d_->status); }

// Returns with the child reaped: SIGKILL cannot be caught or ignored, so the last wait has an end
// to wait for. Before launch each step does nothing.
void Task::terminate(double graceSeconds)
{
    d_->signal(SIGTERM);
    if (!waitUntilExitWithTimeout(graceSeconds)) {
        d_->signal(SIGKILL);
        waitUntilExit();
    }
}

void Task::interrupt() { d_->signal(SIGINT); }

// A child that fails still gives a successful result carrying its status; an error means that the
// pipes or the launch failed.
Result<Task::Output> Task::run(const std::string& path, const std::vector<std::string>& arguments, const std::string& input)
{
    Task task;
    task.setLaunchPath(path);
    task.setArguments(arguments);
    auto in = Pipe::pipe(), out = Pipe::pipe(), err = Pipe::pipe();
    if (!in || !out || !err)
        return Error::fromErrno("pipe");
    task.setStandardInput(in);
    task.setStandardOutput(out);
    task.setStandardError(err);
    if (Status s = task.launch(); !s)
        return s.error();
    // Feed and drain on threads so a large output cannot block the child.
    std::thread writer([&] {
        (void)in->writeString(input);
        // Tells the child that its input is complete; a program that reads to end of file would
        // wait forever without it. The result of the write is dropped because a child may rightly
        // end without reading everything.
        in->closeWriting();
    });
    // Written by the reader thread and looked at only after its join.
    Result<Data> errData = Data{};
    std::thread errReader([&] { errData = err->readDataToEndOfFile(); });
    // Standard output is drained on the calling thread at the same time as standard error, so the
    // child cannot stall on one full pipe while the other is being read.
    auto outData = out->readDataToEndOfFile();
    errReader.join();
    writer.join();
    // Comes after the draining: waiting first could hang on a child that is blocked writing to a
    // full pipe.
    task.waitUntilExit();
    Output o;
    o.status = task.terminationStatus();
    o.reason = task.terminationReason();
    // A stream that could not be read leaves its string empty and does not fail the run.
    if (outData)
        o.standardOutput.assign(outData->begin(), outData->end());
    if (errData)
        o.standardError.assign(errData->begin(), errData->end());
    return o;
}

} // namespace pf
