// KlfWorkingFolder: the one folder whose files a helper (Klf, Klr) may read and write.
//
// A path is accepted when its folder, with every link resolved, is the working
// folder or lies inside it, and its last component is a plain name that is not a
// symbolic link. Without a working folder nothing is accepted.
//
// The folder is held open from the start. readFile, writeFile and removeFile open
// an accepted path beneath that descriptor one component at a time, refusing any
// symbolic link on the way, and work on what they opened: a folder swapped for a
// link after the check leads nowhere outside.
#pragma once

#include "platform/FileBeneath.h"
#include "platform/Result.h"
#include "platform/Value.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

class KlfWorkingFolder {
public:
    KlfWorkingFolder() = default;
    explicit KlfWorkingFolder(const std::string& folder);

    bool isSet() const { return !root_.empty(); }
    const std::string& path() const { return root_; }
    // The resolved path when the file may be used; empty otherwise.
    std::string resolve(const std::string& path) const;

    // The whole regular file (at most maxBytes).
    pf::Result<pf::Data> readFile(const std::string& path, std::size_t maxBytes) const;
    // Replaces the file's contents in place (made 0600 when missing), unflushed, as
    // exchange files are written.
    pf::Status writeFile(const std::string& path, const pf::Data& bytes) const;
    void removeFile(const std::string& path) const;

private:
    // The path relative to the folder, when accepted.
    std::optional<std::string> relative(const std::string& path) const;

    std::string root_;
    std::shared_ptr<pf::OwnedDescriptor> rootFd_;
};
