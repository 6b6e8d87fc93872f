// PrivateKeyring: a session bus of the test's own with a real Secret Service on it
// (gnome-keyring-daemon, its "login" keyring unlocked with a test password), its
// files in a temporary folder. The process's DBUS_SESSION_BUS_ADDRESS points at the
// bus while the keyring lives; make it before the first key-store call of the
// process. withService NO leaves the bus without a key store. secret-tool reads
// and writes entries as an independent client.
#pragma once

#include "platform/Task.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>

extern char** environ;

namespace pf::testing {

// The constructor builds up in order: folder, bus, address in the environment, daemon, probe
// entry. A step that fails returns early with ready_ false, and the destructor takes down whatever
// exists by then, so a test has to check ready() before it relies on the service.
class PrivateKeyring {
public:
    explicit PrivateKeyring(bool withService = true)
    {
        char pattern[] = "/tmp/lumio-keyring-XXXXXX";
        // mkdtemp fills in the X's in place. On failure folder_ stays empty, which tells the
        // destructor that there is nothing to delete.
        if (!::mkdtemp(pattern))
            return;
        folder_ = pattern;
        std::filesystem::create_directories(folder_ + "/data");
        std::filesystem::create_directories(folder_ + "/run");
        // A runtime directory is meant to be open to its owner alone.
        std::filesystem::permissions(folder_ + "/run", std::filesystem::perms::owner_all);
        std::ofstream(folder_ + "/bus.conf")
            << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
               "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>session</type><listen>unix:path="
            << folder_ << "/bus</listen><auth>EXTERNAL</auth><policy context=\"default\">"
            << "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
            << "<allow own=\"*\"/></policy></busconfig>\n";
        // Read before setenv below overwrites it. The optional keeps "was not set" apart from "was
        // set to an empty text".
        const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        if (old)
            savedAddress_ = old;
        auto out = pf::Pipe::pipe();
        bus_.setLaunchPath("/usr/bin/dbus-daemon");
        // --nofork keeps the daemon the process that bus_ started, so terminating the task ends
        // it. --print-address=1 writes the address to descriptor 1, the pipe.
        bus_.setArguments({"--config-file=" + folder_ + "/bus.conf", "--nofork", "--print-address=1"});
        bus_.setStandardOutput(out);
        bus_.setStandardError(pf::Task::Stream::Null);
        if (!bus_.launch())
            return;
        // The daemon has its own copy of the writing end; with ours closed, the pipe can report
        // its end when the daemon goes.
        out->closeWriting();
        std::string address;
        // The address may come in pieces, so they are gathered until the newline that ends it, for
        // 100 reads at most.
        for (int i = 0; i < 100 && address.find('\n') == std::string::npos; ++i) {
            auto data = out->readAvailableData(100);
            if (data)
                address.append(data->begin(), data->end());
        }
        address = address.substr(0, address.find('\n'));
        if (address.empty())
            return;
        address_ = address;
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
        // Here ready means only that the bus has told its address.
        if (!withService) {
            ready_ = true;
            return;
        }
        auto in = pf::Pipe::pipe();
        keyring_.setLaunchPath("/usr/bin/gnome-keyring-daemon");
        keyring_.setArguments({"--foreground", "--unlock", "--components=secrets"});
        // Needs address_ and folder_ set: they send the daemon to the private bus and keep its
        // keyring files inside the folder.
        keyring_.setEnvironment(environment());
        keyring_.setStandardInput(in);
        keyring_.setStandardOutput(pf::Task::Stream::Null);
        keyring_.setStandardError(pf::Task::Stream::Null);
        if (!keyring_.launch())
            return;
        (void)in->writeString("lumio-test");
        // The end of input ends the password.
        in->closeWriting();
        // The unlocked login keyring is written first; an entry stored before it would wait on a prompt.
        for (int i = 0; i < 200 && !std::filesystem::exists(folder_ + "/data/keyrings/login.keyring"); ++i)
            ::usleep(25000);
        // Ready once an entry can be written and read back.
        for (int i = 0; i < 100 && !ready_; ++i) {
            // A full round trip shows that the service is on the bus and its keyring unlocked. The
            // pauses add up to 5 s at most (100 times 50 ms), and the calls themselves come on
            // top.
            if (store("lumio-probe", "probe") && lookup("lumio-probe") == std::optional<std::string>("probe"))
                ready_ = true;
            else
                ::usleep(50000);
        }
        // Removes the probe, so tests begin without an entry of ours.
        if (ready_)
            clear("lumio-probe");
    }
    ~PrivateKeyring()
    {
        // The keyring daemon goes first, as it is a client of the bus.
        if (keyring_.isRunning())
            keyring_.terminate(1);
        if (bus_.isRunning())
            bus_.terminate(1);
        // Later code in the process gets back the address it had, or none.
        if (savedAddress_)
            ::setenv("DBUS_SESSION_BUS_ADDRESS", savedAddress_->c_str(), 1);
        else
            ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        if (!folder_.empty()) {
            // With an error code remove_all reports a failure there and does not throw out of the
            // destructor.
            std::error_code ec;
            std::filesystem::remove_all(folder_, ec);
        }
    }
    PrivateKeyring(const PrivateKeyring&) = delete;
    PrivateKeyring& operator=(const PrivateKeyring&) = delete;

    bool ready() const { return ready_; }
    const std::string& folder() const { return folder_; }

    // The entry stored under the key by the application's store (user = key, server = service).
    std::optional<std::string> lookup(const std::string& key, const std::string& service = "TEVARNE Lumio 3")
    {
        auto out = pf::Pipe::pipe();
        pf::Task t;
        t.setLaunchPath("/usr/bin/secret-tool");
        // Names two of the three attributes that store() writes; a search matches entries that
        // have at least these.
        t.setArguments({"lookup", "user", key, "server", service});
        t.setEnvironment(environment());
        t.setStandardOutput(out);
        t.setStandardError(pf::Task::Stream::Null);
        if (!t.launch())
            return std::nullopt;
        out->closeWriting();
        // The output is read before the wait, since a tool blocked on a full pipe would not exit.
        auto data = out->readAvailableData(5000);
        // A tool still running after 5 s is ended and counts as no entry, so nullopt does not
        // prove that the key is absent.
        if (!t.waitUntilExitWithTimeout(5)) {
            t.terminate(1);
            return std::nullopt;
        }
        if (t.terminationStatus() != 0 || !data)
            return std::nullopt;
        // Taken byte for byte, so a stray newline would show in a comparison.
        return std::string(data->begin(), data->end());
    }
    bool store(const std::string& key, const std::string& value, const std::string& service = "TEVARNE Lumio 3")
    {
        auto in = pf::Pipe::pipe();
        pf::Task t;
        t.setLaunchPath("/usr/bin/secret-tool");
        // The user and server attributes identify the entry for lookup() and clear(); the label is
        // only its display name.
        t.setArguments({"store", "--label=" + key, "user", key, "server", service, "type", "plaintext"});
        t.setEnvironment(environment());
        t.setStandardInput(in);
        t.setStandardOutput(pf::Task::Stream::Null);
        t.setStandardError(pf::Task::Stream::Null);
        if (!t.launch())
            return false;
        (void)in->writeString(value);
        // secret-tool takes the secret from its input up to the end, so it waits until this side
        // is closed.
        in->closeWriting();
        if (!t.waitUntilExitWithTimeout(5)) {
            t.terminate(1);
            return false;
        }
        return t.terminationStatus() == 0;
    }
    // Tells no result; a caller that needs certainty looks the key up afterwards.
    void clear(const std::string& key, const std::string& service = "TEVARNE Lumio 3")
    {
        pf::Task t;
        t.setLaunchPath("/usr/bin/secret-tool");
        t.setArguments({"clear", "user", key, "server", service});
        t.setEnvironment(environment());
        t.setStandardOutput(pf::Task::Stream::Null);
        t.setStandardError(pf::Task::Stream::Null);
        if (t.launch() && !t.waitUntilExitWithTimeout(5))
            t.terminate(1);
    }

private:
    // The process's own environment with three entries replaced, so the children keep settings
    // such as PATH.
    std::map<std::string, std::string> environment() const
    {
        std::map<std::string, std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            // Splits at the first "=", since a value may contain more: "A=b=c" gives "A" and
            // "b=c".
            const auto eq = entry.find('=');
            if (eq != std::string::npos)
                env[entry.substr(0, eq)] = entry.substr(eq + 1);
        }
        env["DBUS_SESSION_BUS_ADDRESS"] = address_;
        env["XDG_DATA_HOME"] = folder_ + "/data";
        env["XDG_RUNTIME_DIR"] = folder_ + "/run";
        return env;
    }

    std::string folder_, address_;
    // Empty when the variable was not set before.
    std::optional<std::string> savedAddress_;
    pf::Task bus_, keyring_;
    bool ready_ = false;
};

} // namespace pf::testing
