// Real files for the export tests: a private folder, the tools that read the
// copies back, and byte comparisons.
#pragma once

#include "platform/Task.h"
#include "platform/ui/Application.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace exporttest {

inline std::string run(const std::string& tool, const std::vector<std::string>& args)
{
    auto r = pf::Task::run(tool, args);
    EXPECT_TRUE(r && r->status == 0) << tool << " " << (args.empty() ? "" : args.back()) << ": "
                                     << (r ? r->standardError : r.errorMessage());
    if (!r)
        return {};
    std::string out = r->standardOutput;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

inline std::string bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// "WxH FORMAT" of a picture file; a file of more than one picture or a malformed one fails.
inline std::string picture(const std::string& path)
{
    return run("/usr/bin/identify", {"-regard-warnings", "-format", "%wx%h %m\\n", path});
}

inline std::string tag(const std::string& path, const std::string& name)
{
    return run("/usr/bin/exiftool", {"-s3", "-" + name, path});
}

inline std::set<std::string> namesIn(const std::string& dir)
{
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.insert(e.path().filename().string());
    return names;
}

// A private folder with an empty "out" folder inside; photo makes a w x h
// picture in it and gives it the exiftool assignments.
struct Folder {
    std::string dir;
    explicit Folder(const std::string& prefix)
    {
        pf::Application::sharedApplication();
        std::string t = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        dir = ::mkdtemp(t.data()) ? t : std::string();
        std::filesystem::create_directories(dir + "/out");
    }
    ~Folder() { std::filesystem::remove_all(dir); }
    std::string photo(const std::string& name, int w, int h, const std::vector<std::string>& tags) const
    {
        const std::string path = dir + "/" + name;
        run("/usr/bin/convert", {"-size", std::to_string(w) + "x" + std::to_string(h), "gradient:red-blue", path});
        std::vector<std::string> args = {"-q", "-overwrite_original"};
        args.insert(args.end(), tags.begin(), tags.end());
        args.push_back(path);
        run("/usr/bin/exiftool", args);
        return path;
    }
};

// Runs work in a child process whose files may not grow beyond 4 KiB (a full
// disk); true when the child ran to its end and work answered true.
inline bool onAFullDisk(const std::function<bool()>& work)
{
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::_exit(work() ? 0 : 1);
    }
    int status = 0;
    return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace exporttest
