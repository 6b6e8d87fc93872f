#include "sdk/helperipc/ZRHelperMain.h"

#include "platform/RunLoop.h"
#include "platform/Timer.h"

#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <unistd.h>

ZRHelperArguments ZRHelperArguments::parse(int argc, char** argv, const std::string& defaultServiceName)
{
    ZRHelperArguments a;
    a.serviceName = defaultServiceName;
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--client" || arg == "--working-folder") && argv[i + 1][0] != '\0') {
            (arg == "--client" ? a.serviceName : a.workingFolder) = argv[i + 1];
            ++i;
        } else if (arg == "--client-pid") {
            char* end = nullptr;
            const long pid = std::strtol(argv[i + 1], &end, 10);
            if (end != argv[i + 1] && *end == '\0' && pid > 1)
                a.clientPid = pid_t(pid);
            ++i;
        }
    }
    return a;
}

int ZRHelperMain(int argc, char** argv, const char* programName, const std::string& defaultServiceName,
                 const std::function<std::shared_ptr<pf::RemoteObject>(const KlfWorkingFolder& folder,
                                                                       std::shared_ptr<void>& keep)>& makeRoot)
{
    // Each request brings buffers of a megabyte or more: keep what they free for
    // the next request rather than handing it back and faulting it in again.
    ::mallopt(M_MMAP_THRESHOLD, 64 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 128 << 20);
    const ZRHelperArguments args = ZRHelperArguments::parse(argc, argv, defaultServiceName);
    // A client that ended without ending its helper (it crashed, was killed, or quit
    // mid-request) leaves it to another parent: then nobody will ask it anything
    // again. The client names itself, since it may be gone before we first look.
    const pid_t client = args.clientPid > 0 ? args.clientPid : ::getppid();
    auto clientGone = [client] { return ::getppid() != client; };
    if (clientGone())
        return 0;
    pf::RunLoop::ensureApplication();
    if (args.serviceName.empty()) {
        std::fprintf(stderr, "%s: no service name (--client <name>)\n", programName);
        return 2;
    }
    // Every request names files in the working folder: without one the helper
    // could only refuse them, so it does not start serving.
    KlfWorkingFolder folder(args.workingFolder);
    if (!folder.isSet()) {
        std::fprintf(stderr, "%s: no usable working folder (--working-folder <folder>)%s%s\n", programName,
                     args.workingFolder.empty() ? "" : ": ", args.workingFolder.c_str());
        return 2;
    }
    std::shared_ptr<void> keep;
    auto root = makeRoot(folder, keep);
    auto connection = std::make_shared<pf::Connection>();
    connection->setRootObject(root);
    if (pf::Status s = connection->registerName(args.serviceName); !s) {
        // Unreachable under its name, the helper would only hold memory.
        std::fprintf(stderr, "%s: cannot register %s: %s\n", programName, args.serviceName.c_str(),
                     s.errorMessage().c_str());
        return 3;
    }
    if (clientGone())
        return 0;
    auto watch = pf::Timer::scheduledTimerWithTimeInterval_target_repeats(
        0.5, nullptr,
        [clientGone](pf::Timer&) {
            if (clientGone())
                pf::RunLoop::quit(0);
        },
        true);
    const int code = pf::RunLoop::runMain();
    watch->invalidate();
    connection.reset();
    root.reset();
    keep.reset();
    return code;
}
