/*
 * Starts a helper program from its bundle with a list of files as arguments and reports through a
 * callback when it ends; a bundle without an executable gives an error before anything starts.
 */
#include "plugins/email/ZREmailLaunchService.h"

#include "platform/Bundle.h"
#include "platform/Task.h"

#include <memory>

pf::Status ZREmailLaunchService::launchApplication_withFiles(const std::string& applicationPath,
                                                           const std::vector<std::string>& files,
                                                           std::function<void(int exitCode)> ended)
{
    auto bundle = pf::Bundle::bundleWithPath(applicationPath);
    const std::string executable = bundle ? bundle->executablePath() : std::string();
    if (executable.empty())
        return pf::Error::withMessage("no mail helper at " + applicationPath);
    // By convention "--" ends the options, so a file name beginning with a dash is still taken as
    // a file.
    std::vector<std::string> arguments{"--"};
    arguments.insert(arguments.end(), files.begin(), files.end());
    pf::Task task;
    task.setLaunchPath(executable);
    task.setArguments(arguments);
    task.setStandardInput(pf::Task::Stream::Null);
    // The caller may pass an empty ended, and calling an empty std::function throws, hence the
    // test.
    task.setTerminationHandler([ended = std::move(ended)](int status, pf::Task::TerminationReason reason) {
        if (ended)
            ended(reason == pf::Task::TerminationReason::Exit ? status : 2);
    });
    return task.launch();
}
