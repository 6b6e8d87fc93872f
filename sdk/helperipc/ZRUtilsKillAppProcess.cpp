#include "sdk/helperipc/ZRUtilsKillAppProcess.h"

#include "platform/Workspace.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace {

// The client a helper serves, from its "--client-pid" argument (the last one counts, as
// the helper reads them); 0 when it names none.
pid_t clientOfProcess(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    pid_t client = 0;
    std::string previous;
    for (std::size_t at = 0; at < all.size();) {
        std::size_t end = all.find('\0', at);
        if (end == std::string::npos)
            end = all.size();
        std::string arg = all.substr(at, end - at);
        if (previous == "--client-pid") {
            char* rest = nullptr;
            const long n = std::strtol(arg.c_str(), &rest, 10);
            client = (rest && *rest == '\0' && n > 0 && n <= INT_MAX) ? static_cast<pid_t>(n) : 0;
        }
        previous = std::move(arg);
        at = end + 1;
    }
    return client;
}

// A helper of another program that is still running is that program's, not a leftover.
bool servesAnotherLiveClient(pid_t pid)
{
    const pid_t client = clientOfProcess(pid);
    if (client <= 0 || client == ::getpid())
        return false;
    return ::kill(client, 0) == 0 || errno == EPERM;
}

} // namespace

int ZRUtilsKillAppProcessAtPath(const std::string& executablePath)
{
    char want[PATH_MAX];
    if (executablePath.empty() || !::realpath(executablePath.c_str(), want))
        return 0;
    pf::Workspace& workspace = pf::Workspace::sharedWorkspace();
    int count = 0;
    for (const pf::RunningApplication& app : workspace.runningApplications())
        if (app.executablePath == want && !servesAnotherLiveClient(app.processIdentifier) &&
            workspace.terminateApplication(app))
            ++count;
    return count;
}
