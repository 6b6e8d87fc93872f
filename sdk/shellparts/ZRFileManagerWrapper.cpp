#include "sdk/shellparts/ZRFileManagerWrapper.h"

std::shared_ptr<ZRFileManagerWrapper> ZRFileManagerWrapper::createInstance()
{
    return std::make_shared<ZRFileManagerWrapper>();
}

#define ZR_LOCKED(expr)                                                                                                \
    std::lock_guard<std::mutex> g(lock_);                                                                              \
    return expr

bool ZRFileManagerWrapper::fileExistsAtPath(const std::string& path) const { ZR_LOCKED(fm_.fileExistsAtPath(path)); }

bool ZRFileManagerWrapper::isDirectoryAtPath(const std::string& path) const { ZR_LOCKED(fm_.isDirectoryAtPath(path)); }

pf::Status ZRFileManagerWrapper::createDirectoryAtPath(const std::string& path) const
{
    ZR_LOCKED(fm_.createDirectoryAtPath_withIntermediateDirectories(path, true));
}

pf::Status ZRFileManagerWrapper::copyItemAtPath_toPath(const std::string& src, const std::string& dst) const
{
    ZR_LOCKED(fm_.copyItemAtPath_toPath(src, dst));
}

pf::Status ZRFileManagerWrapper::moveItemAtPath_toPath(const std::string& src, const std::string& dst) const
{
    ZR_LOCKED(fm_.moveItemAtPath_toPath(src, dst));
}

pf::Status ZRFileManagerWrapper::removeItemAtPath(const std::string& path) const { ZR_LOCKED(fm_.removeItemAtPath(path)); }

pf::Result<std::vector<std::string>> ZRFileManagerWrapper::contentsOfDirectoryAtPath(const std::string& path) const
{
    ZR_LOCKED(fm_.contentsOfDirectoryAtPath(path));
}

pf::Result<std::uint64_t> ZRFileManagerWrapper::totalSizeOfItemAtPath(const std::string& path) const
{
    ZR_LOCKED(fm_.totalSizeOfItemAtPath(path));
}
