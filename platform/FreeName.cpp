/*
 * Finds or claims an unused name in a folder, trying the plain name first and then numbered
 * variants of it. freeNameInFolder only looks, so its answer can be out of date by the time it is
 * used. claimFreeName instead has a callback make the item and takes EEXIST as the signal to try
 * the next number, and claimFreeFile gives it a callback that creates an empty file.
 */
#include "platform/FreeName.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pf {

namespace {

std::string inFolder(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

bool taken(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

} // namespace

std::string numberedName(const std::string& name, long n, const FreeNameRule& rule)
{
    const auto dot = rule.numberBeforeExtension ? name.rfind('.') : std::string::npos;
    const std::string number = rule.separator + std::to_string(n);
    // A leading dot does not start an extension: ".profile" becomes ".profile_1", while "a.tar.gz"
    // becomes "a.tar_1.gz" because only the last dot counts.
    if (dot == std::string::npos || dot == 0)
        return name + number;
    return name.substr(0, dot) + number + name.substr(dot);
}

std::string freeNameInFolder(const std::string& folder, const std::string& name, const FreeNameRule& rule)
{
    if (!taken(inFolder(folder, name)))
        return name;
    for (long i = 0; i < rule.attempts; ++i) {
        std::string candidate = numberedName(name, rule.firstNumber + i, rule);
        if (!taken(inFolder(folder, candidate)))
            return candidate;
    }
    return {};
}

Result<std::string> claimFreeName(const std::string& folder, const std::string& name, const FreeNameRule& rule,
                                  const std::function<Status(const std::string& path)>& claim)
{
    // Index -1 stands for the unnumbered name, so claim runs at most attempts + 1 times.
    for (long i = -1; i < rule.attempts; ++i) {
        std::string path = inFolder(folder, i < 0 ? name : numberedName(name, rule.firstNumber + i, rule));
        Status s = claim(path);
        if (s)
            return path;
        if (s.error().code != EEXIST)
            return s.error();
    }
    return Error{EEXIST, "no free name for " + name + " in " + folder};
}

Result<std::string> claimFreeFile(const std::string& folder, const std::string& name, const FreeNameRule& rule,
                                  unsigned mode)
{
    return claimFreeName(folder, name, rule, [mode](const std::string& path) -> Status {
        // O_EXCL: a file that appeared meanwhile is never replaced.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0)
            return Error::fromErrno("cannot create " + path);
        ::close(fd);
        return {};
    });
}

} // namespace pf
