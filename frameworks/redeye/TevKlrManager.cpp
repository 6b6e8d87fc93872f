#include "frameworks/redeye/TevKlrManager.h"

#include "sdk/core/TevTemporaryFileManager.h"
#include "sdk/faceclient/ZRUtilsKillAppProcess.h"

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
