// Klf: the face analysis helper. Started with "--client <service name>" and
// "--working-folder <folder>", it vends its KlfInterfaceImp under the name and
// serves requests on the main run loop until it is terminated.
#include "helpers/face/KlfInterfaceImp.h"

#include "platform/DistributedObjects.h"
#include "platform/RunLoop.h"

#include <cstdio>
#include <string>

namespace {

struct Arguments {
    std::string serviceName = std::string(KlfInterfaceImp::kBundleIdentifier) + ".client";
    std::string workingFolder;
};

// A later pair overrides an earlier one; an empty or missing value changes nothing.
Arguments parse(int argc, char** argv)
{
    Arguments a;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--client" || arg == "--working-folder") && i + 1 < argc && argv[i + 1][0] != '\0') {
            (arg == "--client" ? a.serviceName : a.workingFolder) = argv[i + 1];
            ++i;
        }
    }
    return a;
}

} // namespace

int main(int argc, char** argv)
{
    pf::RunLoop::ensureApplication();
    const Arguments args = parse(argc, argv);
    auto klf = std::make_shared<KlfInterfaceImp>(KlfWorkingFolder(args.workingFolder));
    auto connection = std::make_shared<pf::Connection>();
    connection->setRootObject(klf->remoteObject());
    if (pf::Status s = connection->registerName(args.serviceName); !s) {
        // Unreachable under its name, the helper would only hold memory.
        std::fprintf(stderr, "Klf: cannot register %s: %s\n", args.serviceName.c_str(), s.errorMessage().c_str());
        return 3;
    }
    const int code = pf::RunLoop::runMain();
    connection.reset();
    klf.reset();
    return code;
}
