/*
 * Hands out paths inside one lazily made folder per manager and removes that folder on request or
 * on destruction. Public calls take the mutex and then rely on ensureFolder, which makes the
 * folder or returns the present one. Named paths get a further unique subfolder each.
 */
#include "sdk/core/TevTemporaryFileManager.h"

#include "platform/Path.h"
#include "platform/Folders.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <vector>

struct TevTemporaryFileManager::Private {
    std::mutex mutex;
    std::string folder; // empty until made

    static pf::Result<std::string> makeUniqueFolder(const std::string& parent, const std::string& prefix)
    {
        std::string pattern = parent + "/" + prefix + "XXXXXX";
        // mkdtemp writes the final name over the X characters, so it needs a writable buffer that
        // ends in NUL.
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (!mkdtemp(buffer.data()))
            return pf::Error::fromErrno("mkdtemp " + pattern);
        return std::string(buffer.data());
    }

    // The caller must hold the mutex, as folder is read and written here without locking.
    pf::Result<std::string> ensureFolder()
    {
        // The disk is checked too, so a folder removed from outside is replaced by a new one.
        if (!folder.empty() && pf::FileManager::defaultManager().isDirectoryAtPath(folder))
            return folder;
        std::string parent = pf::folderPath(pf::FolderKind::Temporary);
        if (parent.empty())
            parent = "/tmp";
        auto made = makeUniqueFolder(parent, "lumio3-");
        if (!made)
            return made.error();
        folder = *made;
        return folder;
    }
};

namespace {

std::string safeName(const std::string& name)
{
    const std::string last = pf::path::lastComponent(name);
    // These names would point at a folder, not at a file in it; ".." would even climb out of the
    // subfolder.
    if (last.empty() || last == "/" || last == "." || last == "..")
        return "untitled";
    return last;
}

} // namespace

TevTemporaryFileManager::TevTemporaryFileManager() : d_(std::make_unique<Private>()) {}

// A destructor has no caller to tell, so a failed removal is ignored.
TevTemporaryFileManager::~TevTemporaryFileManager()
{
    (void)deleteTemporaryFiles();
}

TevTemporaryFileManager& TevTemporaryFileManager::sharedTemporaryFileManager()
{
    static TevTemporaryFileManager shared;
    return shared;
}

pf::Result<std::string> TevTemporaryFileManager::makeTemporaryDirectory()
{
    std::lock_guard lock(d_->mutex);
    return d_->ensureFolder();
}

std::string TevTemporaryFileManager::temporaryDirectoryPath()
{
    // makeTemporaryDirectory takes the mutex, which is not recursive, so it must not be held here.
    return makeTemporaryDirectory().valueOr(std::string());
}

std::string TevTemporaryFileManager::temporaryDirectoryPathWithFileManager(const pf::FileManager&)
{
    return temporaryDirectoryPath();
}

std::string TevTemporaryFileManager::temporaryFilePathWithName(const std::string& name)
{
    std::lock_guard lock(d_->mutex);
    // Calls ensureFolder directly, since makeTemporaryDirectory would lock the held mutex again.
    auto folder = d_->ensureFolder();
    if (!folder)
        return {};
    auto sub = Private::makeUniqueFolder(*folder, "t");
    if (!sub)
        return {};
    return *sub + "/" + safeName(name);
}

std::string TevTemporaryFileManager::temporaryFilePath_withFileManager(const std::string& name,
                                                                       const pf::FileManager&)
{
    return temporaryFilePathWithName(name);
}

pf::Status TevTemporaryFileManager::deleteTemporaryFiles()
{
    std::lock_guard lock(d_->mutex);
    if (d_->folder.empty())
        return {};
    auto st = pf::FileManager::defaultManager().removeItemAtPath(d_->folder);
    // A failure counts only while something is still there; a folder already gone is a success. On
    // a real failure the path is kept, so a later call can try again.
    if (!st && pf::FileManager::defaultManager().fileExistsAtPath(d_->folder))
        return st;
    d_->folder.clear();
    return {};
}
