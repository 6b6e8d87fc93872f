// ZREmailLaunchService: opens the mail helper with the files to send.
#pragma once

#include "platform/Result.h"

#include <functional>
#include <string>
#include <vector>

class ZREmailLaunchService {
public:
    // Starts the helper bundle at applicationPath (its executable named by its
    // Info.plist) with "--" and the files, from an argument vector; does not wait.
    // ended runs on the main thread with the helper's exit code (a signal counts as 2).
    static pf::Status launchApplication_withFiles(const std::string& applicationPath, const std::vector<std::string>& files,
                                                  std::function<void(int exitCode)> ended);
};
