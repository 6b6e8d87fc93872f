#include "frameworks/redeye/TevKlrManager.h"

#include "sdk/core/TevTemporaryFileManager.h"

#include <climits>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::mutex gManagerMutex;
TevKlrManager* gManager = nullptr;
bool gReleased = false;

} // namespace

TevKlrManager* TevKlrManager::sharedManager()
{
    std::lock_guard<std::mutex> lock(gManagerMutex);
    if (!gManager && !gReleased)
        gManager = new TevKlrManager;
    return gManager;
}

void TevKlrManager::releaseSharedManager()
{
    std::lock_guard<std::mutex> lock(gManagerMutex);
    delete gManager;
    gManager = nullptr;
    gReleased = true;
}

std::shared_ptr<pf::Bundle> TevKlrManager::klrBundle() const
{
    auto main = pf::Bundle::mainBundle();
    if (!main)
        return nullptr;
    auto b = pf::Bundle::bundleWithPath(main->helpersPath() + "/" + kHelperBundleName);
    if (!b || b->executablePath().empty())
        return nullptr;
    return b;
}

void TevKlrManager::terminateAllClients() const
{
    auto b = klrBundle();
    if (!b)
        return;
    ZRUtilsKillAppProcessAtPath(b->executablePath());
}

std::unique_ptr<TevKlrClient> TevKlrManager::launchClient()
{
    auto client = std::make_unique<TevKlrClient>();
    auto bundle = klrBundle();
    if (!bundle)
        return nullptr;
    const std::int64_t id = _nextClientID.fetch_add(1, std::memory_order_seq_cst) + 1;
    // The pid keeps the names of two processes apart (a counter is per process).
    const std::string name = bundle->bundleIdentifier() + ".p" + std::to_string(::getpid()) + ".client_" +
                             std::to_string(id);

    // The working folder exists before the helper starts, so the helper knows it.
    const std::string dir =
        TevTemporaryFileManager::sharedTemporaryFileManager().temporaryFilePath_withFileManager(name, client->fileManager());
    if (dir.empty() || ::mkdir(dir.c_str(), 0700) != 0)
        return nullptr;
    client->setWorkingDirectory(dir);
    client->setClientName(name);

    auto task = std::make_shared<pf::Task>();
    task->setLaunchPath(bundle->executablePath());
    task->setArguments({"--client", name, "--working-folder", dir});
    task->setStandardInput(pf::Task::Stream::Null);
    client->setTask(task);
    if (!task->launch())
        return nullptr;

    pf::Connection::LookUp how;
    how.tries = 10;
    how.firstDelay = 0.05;
    how.delay = 0.2;
    how.expectedPid = task->processIdentifier();
    auto proxy = pf::Connection::lookUpRootProxy(name, how);
    if (!proxy)
        return nullptr; // the client goes, and with it the process and the folder
    client->setKlr(*proxy);
    return client;
}

int ZRUtilsKillAppProcessAtPath(const std::string& executablePath)
{
    char want[PATH_MAX];
    if (executablePath.empty() || !::realpath(executablePath.c_str(), want))
        return 0;
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return 0;
    const uid_t me = ::getuid();
    const pid_t self = ::getpid();
    int count = 0;
    while (dirent* e = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(e->d_name, &end, 10);
        if (!end || *end != '\0' || pid <= 0 || pid == self)
            continue;
        const std::string base = std::string("/proc/") + e->d_name;
        struct stat st {};
        if (::stat(base.c_str(), &st) != 0 || st.st_uid != me)
            continue;
        char exe[PATH_MAX];
        const ssize_t n = ::readlink((base + "/exe").c_str(), exe, sizeof exe - 1);
        if (n <= 0)
            continue;
        exe[n] = '\0';
        if (std::string(exe) == want && ::kill(static_cast<pid_t>(pid), SIGTERM) == 0)
            ++count;
    }
    ::closedir(proc);
    return count;
}
