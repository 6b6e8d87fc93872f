#include "sdk/batch/KVBatchProcessFileSaver.h"

#include "platform/Bundle.h"
#include "platform/FileManager.h"
#include "platform/Folders.h"
#include "sdk/core/ZRInformation.h"
#include "sdk/helperipc/ZRUtilsKillAppProcess.h"

#include <fcntl.h>
#include <mutex>
#include <random>
#include <unistd.h>

namespace {
std::mutex gLock;
std::string gClientID;
std::string gRegistration;

std::string newClientID()
{
    std::random_device rd;
    static const char* hex = "0123456789ABCDEF";
    std::string id = std::to_string(::getpid()) + "-";
    for (int i = 0; i < 16; ++i)
        id += hex[rd() & 15];
    return id;
}
} // namespace

bool KVBatchProcessFileSaver::initializeClientID()
{
    std::lock_guard<std::mutex> g(gLock);
    if (!gClientID.empty())
        return true;
    const std::string folder =
        pf::folderPath(pf::FolderKind::Runtime) + "/" + TevVendorName + "/KVBatchProcess/clients";
    pf::FileManager fm;
    if (!fm.createDirectoryAtPath_withIntermediateDirectories(folder, true))
        return false;
    const std::string id = newClientID();
    const std::string path = folder + "/" + id;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const std::string pid = std::to_string(::getpid()) + "\n";
    const bool written = ::write(fd, pid.data(), pid.size()) == static_cast<ssize_t>(pid.size());
    ::close(fd);
    if (!written) {
        ::unlink(path.c_str());
        return false;
    }
    gClientID = id;
    gRegistration = path;
    return true;
}

void KVBatchProcessFileSaver::releaseClientID()
{
    std::lock_guard<std::mutex> g(gLock);
    if (!gRegistration.empty())
        ::unlink(gRegistration.c_str());
    gRegistration.clear();
    gClientID.clear();
}

std::string KVBatchProcessFileSaver::clientID()
{
    std::lock_guard<std::mutex> g(gLock);
    return gClientID;
}

std::string KVBatchProcessFileSaver::registrationFilePath()
{
    std::lock_guard<std::mutex> g(gLock);
    return gRegistration;
}

void KVBatchProcessFileSaver::quitKle()
{
    auto bundle = pf::Bundle::mainBundle();
    const std::string kle = bundle ? bundle->pathForAuxiliaryExecutable("Kle") : std::string();
    if (!kle.empty())
        ZRUtilsKillAppProcessAtPath(kle);
}

pf::Result<std::string> KVBatchProcessFileSaver::saveData_toFolder_name(const pf::Data& data, const std::string& folder,
                                                                        const std::string& name) const
{
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
        return pf::Error::withMessage("not a file name: \"" + name + "\"");
    const auto dot = name.find_last_of('.');
    const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    const std::string ext = dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
    for (int n = 0; n < 10000; ++n) {
        const std::string path = folder + "/" + (n == 0 ? name : stem + " " + std::to_string(n) + ext);
        // O_EXCL: a file that appeared meanwhile is never replaced.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return pf::Error::fromErrno("cannot create " + path);
        }
        std::size_t done = 0;
        while (done < data.size()) {
            const ssize_t w = ::write(fd, data.data() + done, data.size() - done);
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                const int err = errno;
                ::close(fd);
                ::unlink(path.c_str());
                return pf::Error::fromErrno("cannot write " + path, err);
            }
            done += static_cast<std::size_t>(w);
        }
        if (::close(fd) != 0) {
            const int err = errno;
            ::unlink(path.c_str());
            return pf::Error::fromErrno("cannot write " + path, err);
        }
        return path;
    }
    return pf::Error::withMessage("no free name for " + name + " in " + folder);
}
