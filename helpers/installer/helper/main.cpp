// com.tevarne.Elevon2.helper: the installer's root helper. The service manager
// starts it on a connection to its socket (socket activation); "--listen <path>"
// makes it listen on a socket of its own instead, "--config <file>" reads
// another configuration than the system's, "--idle-timeout <seconds>" ends it
// sooner than after 120 idle seconds.
#include "helpers/installer/BASHelperToolMain.h"
#include "helpers/installer/ElevonAuthority.h"
#include "helpers/installer/ElevonCommands.h"
#include "helpers/installer/ElevonInstaller.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// Returns the exit status, so that main can print and leave in one statement.
int usage(const char* program)
{
    std::fprintf(stderr, "usage: %s [--listen <socket>] [--config <file>] [--idle-timeout <seconds>]\n", program);
    return 64;
}

} // namespace

int main(int argc, char** argv)
{
    std::string listenPath;
    std::string configPath = kElevonHelperConfigurationPath;
    double idle = 120;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Each option takes a value, so a last argument standing alone is a usage error. This also
        // keeps argv[++i] below within bounds.
        if (i + 1 >= argc)
            return usage(argv[0]);
        if (a == "--listen")
            listenPath = argv[++i];
        else if (a == "--config")
            configPath = argv[++i];
        else if (a == "--idle-timeout")
            idle = std::atof(argv[++i]);
        else
            return usage(argv[0]);
    }

    // Read before a socket is made, so a refused configuration ends the helper without leaving a
    // socket file.
    auto configuration = ElevonReadHelperConfiguration(configPath);
    if (!configuration) {
        std::fprintf(stderr, "%s: %s\n", argv[0], configuration.errorMessage().c_str());
        return 78;
    }

    int fd = BASListenFdFromServiceManager();
    // A path given with "--listen" wins over a descriptor from the service manager.
    if (!listenPath.empty()) {
        auto own = BASListenAtPath(listenPath);
        if (!own) {
            std::fprintf(stderr, "%s: %s\n", argv[0], own.errorMessage().c_str());
            return 71;
        }
        fd = *own;
    }
    if (fd < 0) {
        std::fprintf(stderr, "%s: no socket: start it through its socket unit or with --listen\n", argv[0]);
        return 71;
    }

    // Main keeps ownership: the options carry a bare pointer to the authority and the installer
    // procedure a reference to the settings, so both must outlive the command loop.
    auto authority = ElevonAuthority::fromConfiguration(*configuration);
    const ElevonInstallerSettings settings = ElevonInstallerSettings::fromConfiguration(*configuration);

    // The entries carry no command names; their order must match kElevonCommandSet, the version
    // command first and the installer second.
    std::vector<BASCommandProc> procs = {
        [](const BASPeerCredentials&, const void*, const pf::Dictionary&, pf::Dictionary& response) {
            response[kElevonVersionKey] = pf::Value(kElevonHelperVersion);
            return kBASNoErr;
        },
        [&settings](const BASPeerCredentials&, const void*, const pf::Dictionary& request, pf::Dictionary& response) {
            return ElevonInstallerProcedure(settings, request, response);
        },
    };
    BASHelperOptions options;
    options.listenFd = fd;
    // atof gives 0 for text that is no number, so "abc", 0 and negative values all fall back to
    // 120 seconds.
    options.idleTimeoutSeconds = idle > 0 ? idle : 120;
    options.authority = authority.get();
    options.logToStandardError = !listenPath.empty();
    const int status = BASHelperToolMain(kElevonCommandSet, procs, options);
    // Only the socket file made here is removed; one from the service manager stays for the next
    // start.
    if (!listenPath.empty())
        ::unlink(listenPath.c_str());
    return status;
}
