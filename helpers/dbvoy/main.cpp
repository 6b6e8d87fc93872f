// Dbvoy: the catalogue mover. The program starts it with "--starter <its pid>" and
// hands it the move: setDbLocation (the new folder), setOldDBLocation (the folder
// left, nil to use the catalogue at the new place as it is), setApplicationPath,
// prepare (0 ready, -1 the folder cannot be made, -2 not enough space, else another
// failure) and run. Only the starter is served. The move happens once the starter
// has ended (a starter that goes on leaves the mover waiting); then the mover starts
// the program of its own installation again and ends.
//
// Exit codes: 0 done or nothing ordered, 1 the move failed (the old catalogue is
// kept), 2 no starter, 3 the service name could not be registered.
#include "sdk/catalogue/TevCatalogueMove.h"

#include "platform/Bundle.h"
#include "platform/DistributedObjects.h"
#include "platform/FileManager.h"
#include "platform/MainQueue.h"
#include "platform/RunLoop.h"
#include "platform/Workspace.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr const char* kServiceName = "com.tevarne.Dbvoy.ClientInterface";

struct Order {
    std::optional<std::string> newFolder, oldFolder;
    bool restart = false;
    bool ready = false; // prepare answered 0 for these folders
    bool run = false;
};

pf::Result<std::string> absoluteString(const pf::RemoteArguments& a, const char* what)
{
    if (a.size() != 1 || !a[0].toString() || a[0].toString()->empty() || (*a[0].toString())[0] != '/')
        return pf::Error::withMessage(std::string(what) + " must be an absolute folder");
    return *a[0].toString();
}

std::shared_ptr<pf::RemoteObject> makeRoot(Order& order, const std::string& ownBundle)
{
    auto root = std::make_shared<pf::RemoteObject>();
    root->addMethod("setDbLocation", [&order](const pf::RemoteArguments& a) -> pf::Result<pf::RemoteValue> {
        auto folder = absoluteString(a, "the new catalogue folder");
        if (!folder)
            return folder.error();
        order.newFolder = *folder;
        order.ready = false;
        return pf::RemoteValue();
    });
    root->addMethod("setOldDBLocation", [&order](const pf::RemoteArguments& a) -> pf::Result<pf::RemoteValue> {
        if (a.size() == 1 && a[0].isNil()) {
            order.oldFolder.reset();
        } else {
            auto folder = absoluteString(a, "the old catalogue folder");
            if (!folder)
                return folder.error();
            order.oldFolder = *folder;
        }
        order.ready = false;
        return pf::RemoteValue();
    });
    root->addMethod("setApplicationPath", [&order, ownBundle](const pf::RemoteArguments& a) -> pf::Result<pf::RemoteValue> {
        // Only the installation this mover belongs to is started again.
        const auto path = a.size() == 1 ? a[0].toString() : std::nullopt;
        if (!path || ownBundle.empty() || pf::FileManager::canonicalPath(*path) != ownBundle)
            return pf::Error::withMessage("only the program of this installation is started again");
        order.restart = true;
        return pf::RemoteValue();
    });
    root->addMethod("prepare", [&order](const pf::RemoteArguments&) -> pf::Result<pf::RemoteValue> {
        if (!order.newFolder)
            return pf::Error::withMessage("no new catalogue folder");
        std::string why;
        const int code = TevCatalogueMove::prepare(order.oldFolder, *order.newFolder, &why);
        order.ready = code == TevCatalogueMove::kReady;
        if (!order.ready) {
            std::fprintf(stderr, "Dbvoy: the move to %s is not possible: %s\n", order.newFolder->c_str(), why.c_str());
            // Nothing is left to do: end once the answer is out.
            pf::mainQueue().async([] { pf::RunLoop::quit(0); });
        }
        return pf::RemoteValue(static_cast<std::int32_t>(code));
    });
    root->addMethod("run", [&order](const pf::RemoteArguments&) -> pf::Result<pf::RemoteValue> {
        if (!order.ready)
            return pf::Error::withMessage("run before a successful prepare");
        order.run = true;
        return pf::RemoteValue();
    });
    return root;
}

// Moves (when ordered) and starts the program again; answers the exit code.
int finish(const Order& order, const std::shared_ptr<pf::Bundle>& bundle)
{
    if (!order.run || !order.newFolder)
        return 0;
    if (pf::Status s = TevCatalogueMove::run(order.oldFolder, *order.newFolder); !s) {
        std::fprintf(stderr, "Dbvoy: the catalogue stays in %s: %s\n",
                     order.oldFolder ? order.oldFolder->c_str() : "its folder", s.errorMessage().c_str());
        return 1;
    }
    std::fprintf(stderr, "Dbvoy: the catalogue is in %s\n", order.newFolder->c_str());
    if (order.restart && bundle) {
        const std::string program = bundle->executablePath();
        auto started = program.empty() ? pf::Result<pid_t>(pf::Error::withMessage("no program"))
                                       : pf::Workspace::sharedWorkspace().launchApplicationAtPath(program);
        if (started)
            std::fprintf(stderr, "Dbvoy: started %s again (pid %d)\n", program.c_str(), int(*started));
        else
            std::fprintf(stderr, "Dbvoy: cannot start the program again: %s\n", started.errorMessage().c_str());
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    pid_t starter = 0;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--starter")
            starter = static_cast<pid_t>(std::atol(argv[i + 1]));
    // The starter is held by a descriptor, so that a later process of the same pid is never taken for it.
    const int starterFd = starter > 0 ? static_cast<int>(::syscall(SYS_pidfd_open, starter, 0)) : -1;
    if (starterFd < 0) {
        std::fprintf(stderr, "Dbvoy: no starter (--starter <pid> of a running process)\n");
        return 2;
    }
    pf::RunLoop::ensureApplication();
    auto bundle = pf::Bundle::mainBundle();
    const std::string ownBundle = bundle ? pf::FileManager::canonicalPath(bundle->bundlePath()) : std::string();
    Order order;
    auto connection = std::make_shared<pf::Connection>();
    connection->setServedProcess(starter);
    connection->setRootObject(makeRoot(order, ownBundle));
    if (pf::Status s = connection->registerName(kServiceName); !s) {
        std::fprintf(stderr, "Dbvoy: cannot register %s: %s\n", kServiceName, s.errorMessage().c_str());
        return 3;
    }
    std::thread([starterFd] {
        pollfd p{starterFd, POLLIN, 0};
        while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
        }
        pf::mainQueue().async([] { pf::RunLoop::quit(-1); });
    }).detach();
    const int code = pf::RunLoop::runMain();
    connection->invalidate();
    if (code != -1)
        return code; // ended after a failed prepare
    return finish(order, bundle);
}
