/*
 * Hands out one process-wide launcher and starts a helper on each request. A launch finds the
 * bundle, builds a name from the bundle identifier, the pid and a counter, and fills a client with
 * the task, proxy, name and folder it gets back. The launcher keeps nothing but the counter, so
 * the caller owns the running helper.
 */
#include "frameworks/redeye/TevKlrManager.h"

#include "sdk/helperipc/ZRHelperProcess.h"
#include "sdk/helperipc/ZRUtilsKillAppProcess.h"

#include <mutex>
#include <unistd.h>

namespace {

std::mutex gManagerMutex;
std::shared_ptr<TevKlrManager> gManager;
bool gReleased = false;

} // namespace

std::shared_ptr<TevKlrManager> TevKlrManager::sharedManager()
{
    std::lock_guard<std::mutex> lock(gManagerMutex);
    // Once released this stays null, so a late caller cannot bring the manager back.
    if (!gManager && !gReleased)
        gManager = std::shared_ptr<TevKlrManager>(new TevKlrManager);
    return gManager;
}

void TevKlrManager::releaseSharedManager()
{
    // Declared before the lock and so destroyed after it: if this was the last reference, the
    // manager dies with the mutex already free.
    std::shared_ptr<TevKlrManager> last;
    std::lock_guard<std::mutex> lock(gManagerMutex);
    last = std::move(gManager);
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
    // fetch_add answers the old value, 0 at first, so adding 1 makes the first name end in 1.
    const std::int64_t id = _nextClientID.fetch_add(1, std::memory_order_seq_cst) + 1;
    // The pid keeps the names of two processes apart (a counter is per process).
    const std::string name = bundle->bundleIdentifier() + ".p" + std::to_string(::getpid()) + ".client_" +
                             std::to_string(id);

    auto helper = ZRHelperProcess::launch(bundle->executablePath(), name, client->fileManager());
    if (!helper)
        return nullptr;
    client->setTask(helper->task);
    client->setKlr(helper->proxy);
    client->setClientName(name);
    client->setWorkingDirectory(helper->workingDirectory);
    return client;
}
