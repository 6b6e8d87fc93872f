#include "sdk/helperipc/ZRUtilsKillAppProcess.h"

#include "platform/Workspace.h"

#include <climits>
#include <cstdlib>

int ZRUtilsKillAppProcessAtPath(const std::string& executablePath)
{
    char want[PATH_MAX];
    if (executablePath.empty() || !::realpath(executablePath.c_str(), want))
        return 0;
    pf::Workspace& workspace = pf::Workspace::sharedWorkspace();
    int count = 0;
    for (const pf::RunningApplication& app : workspace.runningApplications())
        if (app.executablePath == want && workspace.terminateApplication(app))
            ++count;
    return count;
}
