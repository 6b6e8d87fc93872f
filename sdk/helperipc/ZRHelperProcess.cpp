/*
 * Starts a helper process with its own folder and connects to its root object; later failures go
 * through end, which undoes the earlier steps.
 */
#include "sdk/helperipc/ZRHelperProcess.h"

#include "sdk/core/TevTemporaryFileManager.h"

#include <sys/stat.h>
#include <unistd.h>

std::optional<ZRHelperProcess> ZRHelperProcess::launch(const std::string& program, const std::string& name,
                                                       const pf::FileManager& fileManager)
{
    ZRHelperProcess helper;
    const std::string dir =
        TevTemporaryFileManager::sharedTemporaryFileManager().temporaryFilePath_withFileManager(name, fileManager);
    // mkdir also fails when the path exists, so a folder made by someone else is never adopted.
    if (dir.empty() || ::mkdir(dir.c_str(), 0700) != 0)
        return std::nullopt;
    helper.workingDirectory = dir;
    helper.task = std::make_shared<pf::Task>();
    helper.task->setLaunchPath(program);
    helper.task->setArguments({"--client", name, "--working-folder", dir, "--client-pid", std::to_string(::getpid())});
    helper.task->setStandardInput(pf::Task::Stream::Null);
    if (!helper.task->launch()) {
        end(helper.task, helper.workingDirectory, fileManager);
        return std::nullopt;
    }
    pf::Connection::LookUp how;
    // The waits add up to at most 0.05 + 29 * 0.2 = 5.85 s.
    how.tries = 30;
    how.firstDelay = 0.05;
    how.delay = 0.2;
    how.expectedPid = helper.task->processIdentifier();
    auto proxy = pf::Connection::lookUpRootProxy(name, how);
    if (!proxy) {
        end(helper.task, helper.workingDirectory, fileManager);
        return std::nullopt;
    }
    helper.proxy = *proxy;
    return helper;
}

void ZRHelperProcess::end(const std::shared_ptr<pf::Task>& task, const std::string& workingDirectory,
                          const pf::FileManager& fileManager)
{
    // The process is ended before its folder is removed, since it may still be using files there.
    // The pid check skips a task that never started.
    if (task && task->processIdentifier() > 0 && task->isRunning())
        task->terminate(2.0);
    if (!workingDirectory.empty())
        (void)fileManager.removeItemAtPath(workingDirectory);
}
