// KlfWorkingFolder: the one folder whose files a helper (Klf, Klr) may read and write.
//
// A path is accepted when its folder, with every link resolved, is the working
// folder or lies inside it, and its last component is a plain name that is not a
// symbolic link. Without a working folder nothing is accepted.
#pragma once

#include <string>

class KlfWorkingFolder {
public:
    KlfWorkingFolder() = default;
    explicit KlfWorkingFolder(const std::string& folder);

    bool isSet() const { return !root_.empty(); }
    const std::string& path() const { return root_; }
    // The resolved path when the file may be used; empty otherwise.
    std::string resolve(const std::string& path) const;

private:
    std::string root_;
};
