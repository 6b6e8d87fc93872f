// Temporary folders of tests that go away also after a failed assertion: one that
// goes with its owner (TempFolder), and one that goes when the process ends (only a
// crash leaves it behind).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

namespace pf::testing {

// A new folder parent/prefix-XXXXXX, removed with everything in it when this goes.
// Declared before the objects that write into it, it goes after them.
class TempFolder {
public:
    explicit TempFolder(const std::string& prefix,
                        const std::string& parent = std::filesystem::temp_directory_path().string())
        : path_(parent + "/" + prefix + "-XXXXXX")
    {
        if (!::mkdtemp(path_.data()))
            path_.clear();
    }
    ~TempFolder()
    {
        std::error_code ec;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    // Empty when the folder could not be made.
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

class FoldersRemovedAtExit {
public:
    static FoldersRemovedAtExit& shared()
    {
        static FoldersRemovedAtExit folders;
        return folders;
    }
    void add(const std::string& path) { paths_.push_back(path); }
    ~FoldersRemovedAtExit()
    {
        // A forked child that exits leaves its parent's folders alone.
        if (::getpid() != owner_)
            return;
        std::error_code ec;
        for (const auto& p : paths_)
            std::filesystem::remove_all(p, ec);
    }
    FoldersRemovedAtExit(const FoldersRemovedAtExit&) = delete;
    FoldersRemovedAtExit& operator=(const FoldersRemovedAtExit&) = delete;

private:
    FoldersRemovedAtExit() = default;
    pid_t owner_ = ::getpid();
    std::vector<std::string> paths_;
};

// A new folder parent/prefix-XXXXXX that goes when this process ends; "" when it cannot be made.
inline std::string makeFolderRemovedAtExit(const std::string& prefix,
                                           const std::string& parent = std::filesystem::temp_directory_path().string())
{
    std::string pattern = parent + "/" + prefix + "-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        return {};
    FoldersRemovedAtExit::shared().add(pattern);
    return pattern;
}

} // namespace pf::testing
