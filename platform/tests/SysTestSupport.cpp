/*
 * Gives system tests their surroundings: a scratch folder and environment changes that are undone
 * on destruction, file helpers, an event pump, a private D-Bus daemon and captured output of child
 * processes. startPrivateBus writes its config into a TempDir and runs the daemon through a
 * caller's Task, so both must outlive the use of the bus.
 */
#include "SysTestSupport.h"

#include "platform/RunLoop.h"
#include "platform/Task.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QThread>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace systest {

TempDir::TempDir()
{
    // An empty TMPDIR counts as unset and falls back to /tmp.
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/pf-test-XXXXXX";
    std::string buf = tmpl;
    // mkdtemp replaces the X characters in place, so it needs a writable buffer, which then holds
    // the real path.
    if (!mkdtemp(buf.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = buf;
}

TempDir::~TempDir()
{
    // The error_code overloads report failures here instead of throwing, which a destructor must
    // not do.
    std::error_code ec;
    // Undo read-only folders a test may have left so the tree can go.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec); !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

void ScopedEnv::remember(const std::string& name)
{
    // Only the value before the first change is kept. Setting a variable to "1" and then "2" still
    // restores what was there before "1". A variable that was unset is stored as nullopt, distinct
    // from an empty one.
    if (saved_.count(name))
        return;
    const char* v = std::getenv(name.c_str());
    saved_[name] = v ? std::optional<std::string>(v) : std::nullopt;
}

void ScopedEnv::set(const std::string& name, const std::string& value)
{
    remember(name);
    setenv(name.c_str(), value.c_str(), 1);
}

void ScopedEnv::unset(const std::string& name)
{
    remember(name);
    unsetenv(name.c_str());
}

ScopedEnv::~ScopedEnv()
{
    for (const auto& [name, value] : saved_) {
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
}

void writeFile(const std::string& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary);
    out << content;
}

// A file that cannot be opened reads as an empty string, just like an empty file.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void ensureApplication()
{
    pf::RunLoop::ensureApplication();
}

bool spinUntil(const std::function<bool()>& done, int timeoutMs)
{
    ensureApplication();
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        // The condition gets a last check after the timeout, in case it came true since the loop
        // test.
        if (timer.elapsed() > timeoutMs)
            return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents returns at once when nothing is pending, so this pause keeps the wait from
        // spinning.
        QThread::msleep(2);
    }
    return true;
}

std::string helperPath(const std::string& name)
{
    return std::string(LUMIO_TEST_BIN_DIR) + "/" + name;
}

pf::Result<std::string> startPrivateBus(pf::Task& daemon, const TempDir& folder, const std::string& extraPolicy)
{
    writeFile(folder.file("bus.conf"),
              "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
              " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
              "<busconfig><type>session</type><listen>unix:path=" + folder.file("bus") + "</listen>"
              "<auth>EXTERNAL</auth><policy context=\"default\">" + extraPolicy +
              "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
              "<allow own=\"*\"/></policy></busconfig>\n");
    daemon.setLaunchPath("/usr/bin/dbus-daemon");
    // With --nofork the daemon stays the direct child that the Task controls, and
    // --print-address=1 writes the address to standard output, where the pipe picks it up.
    daemon.setArguments({"--config-file=" + folder.file("bus.conf"), "--nofork", "--print-address=1"});
    auto out = pf::Pipe::pipe();
    daemon.setStandardOutput(out);
    daemon.setStandardError(pf::Task::Stream::Null);
    if (pf::Status s = daemon.launch(); !s)
        return s.error();
    auto line = out->readAvailableData(10000);
    if (!line)
        return line.error();
    std::string address(line->begin(), line->end());
    // The address is printed with a line end, which must not become part of it.
    while (!address.empty() && address.back() == '\n')
        address.pop_back();
    if (address.empty())
        return pf::Error::withMessage("the bus daemon gave no address");
    return address;
}

bool haveSessionBus()
{
    ensureApplication();
    return QDBusConnection::sessionBus().isConnected();
}

pf::Result<std::string> outputOf(pf::Task& task)
{
    auto out = pf::Pipe::pipe();
    task.setStandardOutput(out);
    task.setStandardInput(pf::Task::Stream::Null);
    if (pf::Status s = task.launch(); !s)
        return s.error();
    // Reads to the end before waiting. A child that fills the pipe would block on writing and
    // never exit if the wait came first.
    auto data = out->readDataToEndOfFile();
    task.waitUntilExit();
    // Checked after the wait, so the child has ended even when reading failed. The exit status is
    // not looked at here.
    if (!data)
        return data.error();
    return std::string(data->begin(), data->end());
}

} // namespace systest
