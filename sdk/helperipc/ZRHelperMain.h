// ZRHelperMain: the main function of a helper program (Klf, Klr).
//
// A helper is started by ZRHelperProcess with "--client <service name>",
// "--working-folder <folder>" and "--client-pid <pid>" (a later pair overrides
// an earlier one; an empty or missing value changes nothing). It vends the root
// object that makeRoot builds for its working folder under the service name and
// serves requests on the main run loop until it is terminated or its client
// process (the given pid, else its parent at start) is no longer its parent; a
// helper whose client is gone before it starts serving exits with 0 at once.
// Exit codes: 2 no service name and
// no default, or no usable working folder (it exits before registering its
// name), 3 the name could not be registered, else the run loop's.
#pragma once

#include "sdk/helperipc/KlfWorkingFolder.h"

#include "platform/DistributedObjects.h"

#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>

struct ZRHelperArguments {
    std::string serviceName;
    std::string workingFolder;
    pid_t clientPid = 0;

    static ZRHelperArguments parse(int argc, char** argv, const std::string& defaultServiceName = {});
};

// makeRoot answers the vended object; it may keep what it needs alive in `keep`.
int ZRHelperMain(int argc, char** argv, const char* programName, const std::string& defaultServiceName,
                 const std::function<std::shared_ptr<pf::RemoteObject>(const KlfWorkingFolder& folder,
                                                                       std::shared_ptr<void>& keep)>& makeRoot);
