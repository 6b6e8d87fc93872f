/*
 * Connects the application with the desktop: it opens addresses, files and programs, reports
 * mounts, lists and ends processes, sets the desktop picture, hands files to a mail composer and
 * ejects volumes. Most of this runs external commands kept in Impl, which are copied under its
 * mutex and run after it is released. The desktop picture and e-mail first ask the desktop portal
 * over D-Bus through askPortal and turn to commands only when no portal took the request. The
 * first call of notificationCenter() starts a thread that compares mount tables and posts the
 * differences on the main queue. Programs are either started detached, where success means only
 * that they started, or run to their end and judged by exit status.
 */
#include "platform/Workspace.h"

#include "platform/DBusSupport_p.h"
#include "platform/FileBeneath.h"
#include "platform/Path.h"
#include "platform/FileManager_p.h"
#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"
#include "platform/Task.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusMetaType>
#include <QDBusUnixFileDescriptor>
#include <QEventLoop>
#include <QTimer>
#include <QDBusVariant>
#include <QVariantMap>
#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <functional>
#include <optional>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <set>
#include <sstream>
#include <csignal>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace pf {

// Held by shared_ptr so that the watcher thread and the blocks it queues can outlive the
// Workspace. The mutex guards the commands, the answer time, the table path and the interval; the
// two atomics are read without it.
struct Workspace::Impl {
    std::mutex mutex;
    std::vector<std::string> opener{"xdg-open"};
    std::vector<std::string> ejector{"gio", "mount", "--eject"};
    // Run in this order when no portal answers; an argument that is exactly "%u" becomes the
    // picture's file URI.
    std::vector<std::vector<std::string>> desktopImage{
        {"gsettings", "set", "org.gnome.desktop.background", "picture-uri", "%u"},
        {"gsettings", "set", "org.gnome.desktop.background", "picture-uri-dark", "%u"},
        {"gsettings", "set", "org.gnome.desktop.background", "picture-options", "zoom"},
    };
    std::vector<std::string> emailCommand{"xdg-email"};
    std::chrono::milliseconds emailAnswerTime{std::chrono::seconds(120)};
    NotificationCenter center;
    std::string mountTable = "/proc/self/mountinfo";
    int intervalMs = 2000;
    // True once a watcher has been started for the present mount table; it makes
    // notificationCenter() start only one.
    std::atomic<bool> watching{false};
    // A watcher remembers the number it started with and ends when this one differs. Raising it is
    // the way to stop the thread.
    std::atomic<std::uint64_t> generation{0};

    // Hands one argument to the opener command.
    Status open(const std::string& argument);
};

namespace {

constexpr const char* kSystemProgramFolders = "/usr/local/bin:/usr/bin:/bin";

// A name with a slash is a path and stays as it is; a bare name is looked up in
// the folders (colon-separated); empty when none holds such a program.
std::string findProgram(const std::string& program, const std::string& folders)
{
    // Nothing is checked here for a path; a missing or non-executable file shows up only when it
    // is started.
    if (program.find('/') != std::string::npos)
        return program;
    std::stringstream dirs(folders);
    std::string dir;
    // Empty entries are skipped, so a PATH such as "/usr/bin::/bin" never leads to a search in the
    // current folder.
    while (std::getline(dirs, dir, ':'))
        if (!dir.empty() && ::access((dir + "/" + program).c_str(), X_OK) == 0)
            return dir + "/" + program;
    return {};
}

// Runs a command to its end; when it does not exit 0 the failure reads
// what + its error output (or fallback when it wrote none).
Status runToEnd(const std::vector<std::string>& cmd, const std::string& what, const std::string& fallback)
{
    // The command must not be empty; both callers test that. The search uses the fixed system
    // folders, not PATH, and a name not found there goes to Task::run as it is.
    std::string program = findProgram(cmd.front(), kSystemProgramFolders);
    auto r = Task::run(program.empty() ? cmd.front() : program, std::vector<std::string>(cmd.begin() + 1, cmd.end()));
    if (!r)
        return r.error();
    // A program ended by a signal counts as failed too, whatever its status number says.
    if (r->status != 0 || r->reason != Task::TerminationReason::Exit)
        return Error::withMessage(what + (r->standardError.empty() ? fallback : r->standardError));
    return {};
}

// Starts a program detached from us: its output goes nowhere and a thread reaps it.
Result<pid_t> spawnDetached(const std::vector<std::string>& argv)
{
    if (argv.empty())
        return Error{EINVAL, "launch: empty command"};
    // Unlike runToEnd, this follows the user's PATH and uses the fixed folders only when PATH is
    // unset.
    const char* path = std::getenv("PATH");
    std::string program = findProgram(argv.front(), path ? path : kSystemProgramFolders);
    if (program.empty())
        return Error{ENOENT, "launch " + argv.front() + ": not found on PATH"};
    auto task = std::make_shared<Task>();
    task->setLaunchPath(program);
    task->setArguments(std::vector<std::string>(argv.begin() + 1, argv.end()));
    task->setStandardInput(Task::Stream::Null);
    task->setStandardOutput(Task::Stream::Null);
    if (Status s = task->launch(); !s)
        return s.error();
    pid_t pid = task->processIdentifier();
    // The captured shared_ptr keeps the task alive until the program ends. Without this wait an
    // ended child would remain as a zombie process.
    std::thread([task] { task->waitUntilExit(); }).detach();
    return pid;
}

// Drops the process id; success says that the program started, not that it did its work.
Status statusOf(const Result<pid_t>& r)
{
    if (!r)
        return r.error();
    return {};
}

std::set<std::string> readMountPoints(const std::string& table)
{
    // As a set, it holds a mount point once even when several file systems are stacked on it, so a
    // further mount on the same point makes no difference to the watcher.
    std::set<std::string> out;
    for (const auto& e : mounts::readMountTable(table))
        out.insert(e.mountPoint);
    return out;
}

} // namespace

Status Workspace::Impl::open(const std::string& argument)
{
    std::vector<std::string> cmd;
    {
        // Only the copy is made under the lock, so starting the program does not hold up the
        // setters.
        std::lock_guard lock(mutex);
        cmd = opener;
    }
    cmd.push_back(argument);
    return statusOf(spawnDetached(cmd));
}

Workspace::Workspace() : d(std::make_shared<Impl>()) {}
// Tells a running watcher to end. The destructor does not wait for it; the thread notices after
// its current wait, and its own reference keeps Impl alive until then.
Workspace::~Workspace() { d->generation++; }

Workspace& Workspace::sharedWorkspace()
{
    static Workspace* ws = new Workspace; // lives to the end; its watcher thread uses it
    return *ws;
}

NotificationCenter& Workspace::notificationCenter()
{
    bool expected = false;
    // Of several threads calling at once, just one changes false to true and starts the watcher;
    // the others go straight to the return.
    if (d->watching.compare_exchange_strong(expected, true)) {
        std::uint64_t gen = d->generation;
        std::shared_ptr<Impl> impl = d;
        Workspace* self = this;
        std::string table;
        int interval;
        {
            std::lock_guard lock(impl->mutex);
            table = impl->mountTable;
            interval = impl->intervalMs;
        }
        // The state the notices are measured against is taken now, not when the thread
        // first runs: a mount made meanwhile is then told, not taken as already known.
        std::set<std::string> initial = readMountPoints(table);
        // If the table cannot be opened, fd is -1 and the thread sleeps for the interval between
        // rounds instead of polling. The thread owns the descriptor and closes it at its end.
        int fd = ::open(table.c_str(), O_RDONLY | O_CLOEXEC);
        std::thread([impl, gen, self, table, interval, fd, known = std::move(initial)]() mutable {
            while (impl->generation == gen) {
                if (fd >= 0) {
                    pollfd p{fd, POLLPRI, 0};
                    ::poll(&p, 1, interval); // the kernel flags a changed mount table with POLLPRI|POLLERR
                } else {
                    std::this_thread::sleep_for(std::chrono::milliseconds(interval));
                }
                // Checked again after the wait, so that a watcher stopped meanwhile posts nothing
                // more from its old table.
                if (impl->generation != gen)
                    break;
                if (fd >= 0) {
                    // Re-arm the change event by reading the table through this descriptor.
                    ::lseek(fd, 0, SEEK_SET);
                    char buf[4096];
                    while (::read(fd, buf, sizeof buf) > 0) {
                    }
                }
                // The table is read after every wake-up, whether by event or by timeout, so a
                // change that raised no event is found after one interval at the latest.
                std::set<std::string> now = readMountPoints(table);
                if (now == known)
                    continue;
                // New points are told first, then vanished ones. With known {/, /media/a} and now
                // {/, /media/b}, the notices are a mount of /media/b and then an unmount of
                // /media/a.
                std::vector<std::pair<std::string, std::string>> notices;
                for (const auto& m : now)
                    if (!known.count(m))
                        notices.emplace_back(kWorkspaceDidMountNotification, m);
                for (const auto& m : known)
                    if (!now.count(m))
                        notices.emplace_back(kWorkspaceDidUnmountNotification, m);
                // Must come after both loops, which still need the old set.
                known = std::move(now);
                // Observers thus run on the main queue, not on this thread. Name and path are
                // copied into the block because the list of notices is gone by the time it runs.
                for (const auto& [name, path] : notices)
                    mainQueue().async([impl, self, name = name, path = path] {
                        impl->center.postNotificationName_object_userInfo(name, self,
                                                                          Dictionary{{kWorkspaceDevicePathKey, Value(path)}});
                    });
            }
            if (fd >= 0)
                ::close(fd);
        }).detach();
    }
    return d->center;
}

void Workspace::setMountTableForTesting(const std::string& path, int intervalMs)
{
    std::lock_guard lock(d->mutex);
    d->mountTable = path;
    d->intervalMs = intervalMs;
    d->generation++; // a running watcher ends; the next notificationCenter() starts anew
    // Cleared after the generation is raised: notificationCenter() tests this without the mutex,
    // and a watcher started in between would take the old number and end at once.
    d->watching = false;
}

void Workspace::setOpenerCommand(std::vector<std::string> command)
{
    // Replaces the whole command, program first; the address or file is appended as the last
    // argument. Calls that have already copied the old command go on with it.
    std::lock_guard lock(d->mutex);
    d->opener = std::move(command);
}

void Workspace::setEjectCommand(std::vector<std::string> command)
{
    std::lock_guard lock(d->mutex);
    d->ejector = std::move(command);
}

Status Workspace::openURL(const std::string& url)
{
    QUrl u(QString::fromStdString(url), QUrl::StrictMode);
    QString scheme = u.scheme().toLower();
    // Text without a scheme, such as "example.com", is refused here as well, since its scheme is
    // empty.
    if (!u.isValid() || !(scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "file"))
        return Error{EPERM, "open " + url + ": only http, https, mailto and file addresses are opened"};
    // Only web addresses need a host; mailto addresses and local file addresses have none.
    if ((scheme == "http" || scheme == "https") && u.host().isEmpty())
        return Error{EINVAL, "open " + url + ": no host"};
    // A leading "-" could be taken for an option of the opener; a valid URL never starts so.
    return d->open(u.toString(QUrl::FullyEncoded).toStdString());
}

Status Workspace::openFile(const std::string& path)
{
    if (!FileManager::defaultManager().fileExistsAtPath(path))
        return Error{ENOENT, "open " + path + ": no such file"};
    return d->open(FileManager::canonicalPath(path));
}

// The application decides the way: an empty name leaves the choice to the opener, a ".desktop"
// file is started through "gio launch", and anything else is run as a program with the file as its
// only argument. A bare program name is looked up on PATH.
Status Workspace::openFile_withApplication(const std::string& path, const std::string& application)
{
    if (!FileManager::defaultManager().fileExistsAtPath(path))
        return Error{ENOENT, "open " + path + ": no such file"};
    if (application.empty())
        return openFile(path);
    std::string file = FileManager::canonicalPath(path);
    std::vector<std::string> cmd;
    if (FileManager::hasExtension(application, "desktop"))
        cmd = {"gio", "launch", application, file};
    else
        cmd = {application, file};
    return statusOf(spawnDetached(cmd));
}

Result<pid_t> Workspace::launchApplicationAtPath(const std::string& path, const std::vector<std::string>& arguments)
{
    // For a folder such as "/opt/Foo.app" the program becomes "/opt/Foo.app/Foo".
    std::string exe = path;
    // An application folder: the program of the same name inside it.
    if (FileManager::defaultManager().isDirectoryAtPath(path))
        exe = path + "/" + FileManager::stringByDeletingPathExtension(FileManager::lastPathComponent(path));
    if (exe.find('/') == std::string::npos)
        exe = "./" + exe; // a path, never a PATH search
    std::vector<std::string> argv{exe};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return spawnDetached(argv);
}

Status Workspace::selectFile_inFileViewerRootedAtPath(const std::string& path, const std::string& root)
{
    if (!FileManager::defaultManager().fileExistsAtPath(path))
        return Error{ENOENT, "reveal " + path + ": no such file"};
    std::string file = FileManager::canonicalPath(path);
    // The file manager is asked over D-Bus first because it can select the file itself. Without a
    // bus, or when the call fails or takes longer than 5 seconds, the folder is merely opened.
    QDBusConnection bus = dbus::sessionBus();
    if (bus.isConnected()) {
        QDBusMessage m = QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                                        "org.freedesktop.FileManager1", "ShowItems");
        m << QStringList{QUrl::fromLocalFile(QString::fromStdString(file)).toString(QUrl::FullyEncoded)} << QString();
        QDBusMessage reply = bus.call(m, QDBus::Block, 5000);
        if (reply.type() == QDBusMessage::ReplyMessage)
            return {};
    }
    // The given root counts only when it is an existing folder; otherwise the folder that holds
    // the file is opened.
    std::string folder = root.empty() || !FileManager::defaultManager().isDirectoryAtPath(root)
                             ? FileManager::stringByDeletingLastPathComponent(file)
                             : root;
    return openFile(folder);
}

bool Workspace::isFilePackageAtPath(const std::string& path) const
{
    // The folder test comes first, so a plain file named "x.app" is no package.
    if (!FileManager::defaultManager().isDirectoryAtPath(path))
        return false;
    for (const char* ext : {"app", "plugin", "bundle", "framework"})
        if (FileManager::hasExtension(path, ext))
            return true;
    return false;
}

std::vector<RunningApplication> Workspace::runningApplications() const
{
    std::vector<RunningApplication> out;
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return out;
    // Only processes of this user are listed.
    uid_t me = ::getuid();
    while (dirent* e = ::readdir(proc)) {
        const char* name = e->d_name;
        // Processes are the entries of /proc whose names are all digits; this also passes over "."
        // and "..".
        if (!std::all_of(name, name + std::strlen(name), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
            continue;
        std::string dir = std::string("/proc/") + name;
        struct stat st {};
        // A process may end between the listing and this call; it is then left out rather than
        // reported as an error.
        if (::stat(dir.c_str(), &st) != 0 || st.st_uid != me)
            continue;
        char buf[4096];
        // readlink writes no terminating zero, so one byte is kept free for the one set below.
        ssize_t n = ::readlink((dir + "/exe").c_str(), buf, sizeof buf - 1);
        if (n <= 0)
            continue; // kernel threads and processes we may not look at
        buf[n] = 0;
        std::string exe = buf;
        const std::string deleted = " (deleted)";
        // Linux adds this ending when the program's file was removed or replaced while it runs. It
        // is cut off so that the path stays the usual one; terminateApplication accepts both
        // forms.
        if (exe.size() > deleted.size() && exe.compare(exe.size() - deleted.size(), deleted.size(), deleted) == 0)
            exe.resize(exe.size() - deleted.size());
        out.push_back({static_cast<pid_t>(std::atoi(name)), exe, FileManager::lastPathComponent(exe)});
    }
    ::closedir(proc);
    // readdir promises no order, so the list is sorted by process id.
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.processIdentifier < b.processIdentifier; });
    return out;
}

// Success means that the signal was sent, not that the process has ended: SIGTERM may be handled
// or ignored, and force sends SIGKILL instead.
Status Workspace::terminateApplication(const RunningApplication& application, bool force)
{
    pid_t pid = application.processIdentifier;
    // Zero and negative numbers would not name a single process, and the application does not end
    // itself this way.
    if (pid <= 0 || pid == ::getpid())
        return Error{EINVAL, "terminate: not a process to end"};
    // The signal later goes to this descriptor and not to the number. If the process ends
    // meanwhile and its number is given to another one, sending fails instead of reaching the
    // newcomer.
    int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0)
        return Error::fromErrno("terminate " + std::to_string(pid));
    // With the pidfd held, /proc/<pid> is this very process: check owner and program.
    std::string dir = "/proc/" + std::to_string(pid);
    struct stat st {};
    char buf[4096];
    ssize_t n = ::readlink((dir + "/exe").c_str(), buf, sizeof buf - 1);
    // The checks below set this instead of returning, so that the descriptor is closed on every
    // path.
    Status result;
    if (::stat(dir.c_str(), &st) != 0 || st.st_uid != ::getuid())
        result = Error{EPERM, "terminate " + std::to_string(pid) + ": not a process of this user"};
    else if (n <= 0 || (std::string(buf, static_cast<size_t>(n)) != application.executablePath &&
                        std::string(buf, static_cast<size_t>(n)) != application.executablePath + " (deleted)"))
        result = Error{ESRCH, "terminate " + std::to_string(pid) + ": runs another program now"};
    else if (::syscall(SYS_pidfd_send_signal, pidfd, force ? SIGKILL : SIGTERM, nullptr, 0) != 0)
        result = Error::fromErrno("terminate " + std::to_string(pid));
    ::close(pidfd);
    return result;
}

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalRequest = QStringLiteral("org.freedesktop.portal.Request");
constexpr std::chrono::seconds kPortalAnswerTime {120}; // the user may be asked first

} // namespace

// Collects the portal's Response signals, delivered on the waiting thread.
class PortalResponseReceiver : public QObject {
    Q_OBJECT
public:
    // All responses are kept with their path, because the path to wait for is certain only after
    // the portal's reply.
    std::vector<std::pair<QString, uint>> responses; // request path, response code
    // Set only while askPortal runs its loop; at other times a response is just recorded.
    std::function<void()> onResponse;

public Q_SLOTS:
    // Connected by name through SLOT(received(QDBusMessage)), so a change of name or parameter
    // must be made there too; the compiler does not notice a mismatch.
    void received(const QDBusMessage& message)
    {
        const QVariantList args = message.arguments();
        if (args.isEmpty())
            return;
        // The first argument is the response code; the results that follow it are not used.
        responses.emplace_back(message.path(), args.front().toUInt());
        if (onResponse)
            onResponse();
    }
};

namespace {

// The desktop portal's answer to one request.
struct PortalAnswer {
    // NoPortal covers a missing bus and a failed request, and is the only kind after which callers
    // try their commands. Lost means that the request was made but its signal could not be
    // subscribed to; NoAnswer means that the time ran out.
    enum Kind { NoPortal, Lost, NoAnswer, Answered } kind = NoPortal;
    uint code = 0; // the Response's code when answered: 0 done, 1 cancelled, 2 other
};

// Asks the desktop portal and waits for its answer: the method's reply only names
// the request, whose Response signal says later what became of it. The wait runs a
// local event loop without user input, as a blocking call with a user interface
// does. The options get the request's handle token; arguments go before them.
PortalAnswer askPortal(const QString& interface, const QString& method, const QVariantList& arguments,
                       QVariantMap options, std::chrono::milliseconds answerTime)
{
    QDBusConnection bus = dbus::sessionBus();
    if (!bus.isConnected())
        return {};
    // The process id tells processes apart and the counter tells requests apart: the second
    // request of process 4711 gets the token "lumio4711_2". Being atomic, the counter serves
    // several threads.
    static std::atomic<unsigned> counter {0};
    const QString token = QStringLiteral("lumio%1_%2").arg(::getpid()).arg(++counter);
    // The request's path follows from our unique name and the token; subscribing
    // before asking keeps an early answer from being missed.
    QString sender = bus.baseService().mid(1);
    // The unique name ":1.42" has lost its colon and now becomes "1_42", the form used in request
    // paths.
    sender.replace('.', '_');
    const QString expected = "/org/freedesktop/portal/desktop/request/" + sender + "/" + token;
    PortalResponseReceiver receiver;
    auto subscribe = [&](const QString& path) {
        return bus.connect(kPortalService, path, kPortalRequest, QStringLiteral("Response"), &receiver,
                           SLOT(received(QDBusMessage)));
    };
    auto unsubscribe = [&](const QString& path) {
        bus.disconnect(kPortalService, path, kPortalRequest, QStringLiteral("Response"), &receiver,
                       SLOT(received(QDBusMessage)));
    };
    const bool subscribed = subscribe(expected);

    QDBusMessage m =
        QDBusMessage::createMethodCall(kPortalService, QStringLiteral("/org/freedesktop/portal/desktop"), interface, method);
    options.insert(QStringLiteral("handle_token"), token);
    QVariantList all = arguments;
    all << options;
    m.setArguments(all);
    // The 5 seconds limit only the reply that names the request. The user's answer has its own
    // limit, answerTime.
    QDBusMessage reply = bus.call(m, QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        if (subscribed)
            unsubscribe(expected);
        return {};
    }
    // An older portal may answer another path than the one asked for.
    const QString handle = qvariant_cast<QDBusObjectPath>(reply.arguments().front()).path();
    const bool other = handle != expected;
    const bool following = other ? subscribe(handle) : subscribed;
    std::optional<uint> code;
    // Looks for a response to the returned handle; those for another path are ignored.
    auto find = [&] {
        for (const auto& [path, c] : receiver.responses)
            if (path == handle)
                code = c;
        return code.has_value();
    };
    // With a response already recorded no loop is entered, since nothing more would arrive to end
    // it before the timeout.
    if (following && !find()) {
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        receiver.onResponse = [&] {
            if (find())
                loop.quit();
        };
        timer.start(answerTime);
        // Other events of this thread, such as timers and queued blocks, are still handled here,
        // so callers can be re-entered before they return. They must not hold the Impl mutex at
        // this point, and neither caller does.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        // The handler refers to the loop, which ends with this block, while the receiver lives on.
        receiver.onResponse = nullptr;
    }
    if (subscribed)
        unsubscribe(expected);
    if (other && following)
        unsubscribe(handle);
    if (!following)
        return {PortalAnswer::Lost, 0};
    if (!code)
        return {PortalAnswer::NoAnswer, 0};
    return {PortalAnswer::Answered, *code};
}

// nullopt when there is no portal to ask.
std::optional<Status> setDesktopImageThroughPortal(const QString& uri)
{
    // The empty first argument is the parent window: none is named.
    const PortalAnswer a = askPortal(QStringLiteral("org.freedesktop.portal.Wallpaper"), QStringLiteral("SetWallpaperURI"),
                                     {QString(), uri}, {{"show-preview", false}, {"set-on", QStringLiteral("background")}},
                                     kPortalAnswerTime);
    // A lost or late answer becomes an error and not nullopt, which keeps the caller from running
    // its commands on top of a request the portal has already taken.
    switch (a.kind) {
    case PortalAnswer::NoPortal:
        return std::nullopt;
    case PortalAnswer::Lost:
        return Status(Error{EIO, "desktop picture: cannot follow the desktop portal's answer"});
    case PortalAnswer::NoAnswer:
        return Status(Error{ETIMEDOUT, "desktop picture: the desktop portal did not answer"});
    case PortalAnswer::Answered:
        break;
    }
    switch (a.code) {
    case 0:
        return Status();
    case 1:
        return Status(Error{ECANCELED, "desktop picture: cancelled"});
    default:
        return Status(Error{EIO, "desktop picture: the desktop portal refused the picture"});
    }
}

} // namespace

Status Workspace::setDesktopImageFile(const std::string& path)
{
    if (!FileManager::defaultManager().fileExistsAtPath(path))
        return Error{ENOENT, "desktop picture " + path + ": no such file"};
    QString uri = QUrl::fromLocalFile(QString::fromStdString(FileManager::canonicalPath(path))).toString(QUrl::FullyEncoded);
    // Any answer from the portal is final, also a refusal or the user's cancelling; the commands
    // run only when there was no portal.
    if (std::optional<Status> answer = setDesktopImageThroughPortal(uri))
        return *answer;
    std::vector<std::vector<std::string>> commands;
    {
        std::lock_guard lock(d->mutex);
        commands = d->desktopImage;
    }
    // Each command is copied, so putting in the URI leaves the list itself unchanged.
    for (auto cmd : commands) {
        if (cmd.empty())
            continue;
        // Only a whole argument "%u" is replaced; one such as "file=%u" stays as written.
        for (auto& a : cmd)
            if (a == "%u")
                a = uri.toStdString();
        // The first failure ends the run, and what earlier commands have set stays set.
        if (Status s = runToEnd(cmd, "desktop picture: " + cmd.front() + " failed: ", ""); !s)
            return s;
    }
    return {};
}

void Workspace::setDesktopImageCommands(std::vector<std::vector<std::string>> commands)
{
    std::lock_guard lock(d->mutex);
    d->desktopImage = std::move(commands);
}

// Answers an error only for a folder or file that cannot be opened; a missing or failing composer
// is an ordinary result, NoComposer. All files are opened before anything is sent, so one bad name
// stops the whole hand-over.
Result<EmailHandOver> Workspace::composeEmail_attachments(const std::string& folder, const std::vector<std::string>& names)
{
    auto dir = openFolder(folder);
    if (!dir)
        return Error{dir.error().code, "e-mail: the folder " + folder + ": " + dir.error().message};
    // Keeps the descriptors open until the portal has been asked; the paths beside it serve the
    // mail command, which takes names instead of descriptors.
    std::vector<OwnedDescriptor> files;
    std::vector<std::string> paths;
    for (const std::string& name : names) {
        auto f = openRegularFileBeneath(dir->get(), name);
        if (!f)
            return Error{f.error().code, "e-mail: " + name + ": " + f.error().message};
        files.push_back(std::move(*f));
        paths.push_back(pf::path::join(folder, name));
    }
    std::chrono::milliseconds answerTime;
    std::vector<std::string> command;
    {
        std::lock_guard lock(d->mutex);
        answerTime = d->emailAnswerTime;
        command = d->emailCommand;
    }
    {
        // Qt must know this list type before it can put it into a D-Bus message. The static makes
        // the registration happen once.
        static const QMetaType listType = qDBusRegisterMetaType<QList<QDBusUnixFileDescriptor>>();
        (void)listType;
        QList<QDBusUnixFileDescriptor> fds;
        for (const OwnedDescriptor& f : files)
            fds << QDBusUnixFileDescriptor(f.get()); // the message holds its own duplicates
        QVariantMap options;
        options.insert(QStringLiteral("attachment_fds"), QVariant::fromValue(fds));
        const PortalAnswer a = askPortal(QStringLiteral("org.freedesktop.portal.Email"), QStringLiteral("ComposeEmail"),
                                         {QString()}, options, answerTime);
        // Code 0 means the composer was opened and 1 that the user cancelled; every other code
        // counts as no composer.
        if (a.kind == PortalAnswer::Answered)
            return a.code == 0 ? EmailHandOver::ComposerOpened
                               : a.code == 1 ? EmailHandOver::Cancelled : EmailHandOver::NoComposer;
        // The portal took the request but its outcome is unknown. Going on to the mail command
        // could open a second composer.
        if (a.kind != PortalAnswer::NoPortal)
            return EmailHandOver::NoComposer;
    }
    // No portal: the mail command, one "--attach <path>" per file.
    if (command.empty())
        return EmailHandOver::NoComposer;
    // With "xdg-email", the folder /tmp/out and the name a.pdf, the call becomes: xdg-email
    // --attach /tmp/out/a.pdf.
    std::vector<std::string> args(command.begin() + 1, command.end());
    for (const std::string& p : paths) {
        args.push_back("--attach");
        args.push_back(p);
    }
    const char* pathVar = std::getenv("PATH");
    const std::string program = findProgram(command.front(), pathVar ? pathVar : kSystemProgramFolders);
    if (program.empty())
        return EmailHandOver::NoComposer;
    // Waits until the command ends, and only exit status 0 counts as an opened composer.
    auto r = Task::run(program, args);
    if (!r || r->reason != Task::TerminationReason::Exit || r->status != 0)
        return EmailHandOver::NoComposer;
    return EmailHandOver::ComposerOpened;
}

void Workspace::setEmailCommand(std::vector<std::string> command)
{
    std::lock_guard lock(d->mutex);
    d->emailCommand = std::move(command);
}

// Applies to e-mail only; setting the desktop picture keeps the fixed kPortalAnswerTime.
void Workspace::setPortalAnswerTime(std::chrono::milliseconds time)
{
    std::lock_guard lock(d->mutex);
    d->emailAnswerTime = time;
}

namespace {

// The mount points of the volumes that have the flag.
std::vector<std::string> mountPointsOfVolumesWith(bool Volume::*flag)
{
    std::vector<std::string> out;
    // The pointer to member chooses which bool of the volume is tested, so one loop serves both
    // the local and the removable list.
    for (const auto& v : FileManager::defaultManager().mountedVolumes())
        if (v.*flag)
            out.push_back(v.mountPoint);
    return out;
}

} // namespace

std::vector<std::string> Workspace::mountedLocalVolumePaths() const
{
    return mountPointsOfVolumesWith(&Volume::local);
}

std::vector<std::string> Workspace::mountedRemovableMedia() const
{
    return mountPointsOfVolumesWith(&Volume::removable);
}

Status Workspace::unmountAndEjectDeviceAtPath(const std::string& path)
{
    auto vol = FileManager::defaultManager().volumeForPath(path);
    if (!vol)
        return vol.error();
    // Only the mount point itself is accepted: for a volume on /media/usb, the path
    // /media/usb/photos is refused, so naming a subfolder does not eject the whole volume.
    if (!FileManager::samePath(vol->mountPoint, path))
        return Error{EINVAL, "eject " + path + ": not the root of a volume"};
    if (vol->mountPoint == "/")
        return Error{EBUSY, "eject /: the system volume is not ejected"};
    std::vector<std::string> cmd;
    {
        std::lock_guard lock(d->mutex);
        cmd = d->ejector;
    }
    if (cmd.empty())
        return Error{EINVAL, "eject " + path + ": no ejector"};
    // The volume's own mount point is handed over, not the caller's spelling. With the default
    // command this runs: gio mount --eject /media/usb.
    cmd.push_back(vol->mountPoint);
    // Blocks until the ejector ends; its error output, if it wrote any, becomes the message.
    return runToEnd(cmd, "eject " + path + ": ", "the ejector failed");
}

} // namespace pf

#include "Workspace.moc"
