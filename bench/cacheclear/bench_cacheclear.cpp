// The size estimate of the manual cache clearing over a cache of many files,
// against `du -sb` of the same folders, the size test of the quit's trimming, and
// the free-space check's clearing of the caches with its progress dialog running,
// against `rm -rf` of the same cache.
// Beside the wall-clock medians it prints the processor time (user and system) of
// both sides, which a busy machine disturbs less.
//
// Usage: bench_cacheclear [files] [folder]. The cache (edit cache and large
// thumbnails, files of 1 to 64 KiB in nested folders) is made under the folder
// (the system's temporary folder by default) and removed at the end.
#include "app/shell/TevAutoCacheClearCommand.h"
#include "app/shell/TevFreeSpaceCheckCommand.h"
#include "app/shell/TevManualCacheClearWindowController.h"
#include "sdk/catalogue/TevCacheClearStore.h"
#include "sdk/core/TevDebugParam.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Application.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

double cpuSeconds(const rusage& r)
{
    return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) + double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

double ownCpuSeconds()
{
    rusage r{};
    ::getrusage(RUSAGE_SELF, &r);
    return cpuSeconds(r);
}

struct DuRun {
    long long bytes = -1;
    double wall = 0, cpu = 0;
};

struct Spawned {
    bool ran = false;
    std::string out; // standard output
    double wall = 0, cpu = 0;
};

// Runs a program found on the PATH with its standard output read; answers it and
// the time taken, wall-clock and processor.
Spawned runTimed(std::vector<std::string> argv)
{
    Spawned r;
    int pipefd[2];
    if (::pipe(pipefd) != 0)
        return r;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, pipefd[1], 1);
    posix_spawn_file_actions_addclose(&fa, pipefd[0]);
    std::vector<char*> args;
    for (auto& a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid = 0;
    const auto t0 = Clock::now();
    const int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    ::close(pipefd[1]);
    char buf[4096];
    for (ssize_t n; (n = ::read(pipefd[0], buf, sizeof buf)) > 0;)
        r.out.append(buf, std::size_t(n));
    ::close(pipefd[0]);
    int status = 0;
    rusage usage{};
    if (rc == 0)
        ::wait4(pid, &status, 0, &usage);
    r.ran = rc == 0;
    r.wall = seconds(t0, Clock::now());
    r.cpu = cpuSeconds(usage);
    return r;
}

// Runs du -sb on the folders; answers the total bytes and the time taken.
DuRun du(const std::vector<std::string>& folders)
{
    std::vector<std::string> argv{"du", "-sb"};
    argv.insert(argv.end(), folders.begin(), folders.end());
    const Spawned run = runTimed(argv);
    long long total = 0;
    std::size_t pos = 0;
    while (pos < run.out.size()) {
        total += std::atoll(run.out.c_str() + pos);
        pos = run.out.find('\n', pos);
        if (pos == std::string::npos)
            break;
        ++pos;
    }
    return {run.ran ? total : -1, run.wall, run.cpu};
}

// Makes the cache: 100 files a folder, edit cache and thumbnails half each, sparse
// files of 1 to 64 KiB (the scan sees their sizes, the disk holds no data for
// them). Answers the bytes written, or -1.
long long makeCache(const TevCacheClearFolders& folders, long files)
{
    long long written = 0;
    for (long i = 0; i < files; ++i) {
        const std::string top = i % 2 ? folders.editCache : folders.largeThumbnail;
        const std::string dir = top + "/d" + std::to_string(i / 2000) + "/e" + std::to_string((i / 100) % 20);
        if (i % 100 < 2)
            fs::create_directories(dir);
        const std::size_t size = 1024 + std::size_t((i * 7919) % (63 * 1024));
        const std::string path = dir + "/f" + std::to_string(i) + ".jpg";
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || ::ftruncate(fd, off_t(size)) != 0) {
            std::perror(path.c_str());
            return -1;
        }
        ::close(fd);
        written += (long long)size;
    }
    return written;
}

// rm -rf of the folders; answers the wall-clock time.
double removeWithRm(const std::vector<std::string>& folders)
{
    std::vector<std::string> argv{"rm", "-rf"};
    argv.insert(argv.end(), folders.begin(), folders.end());
    const Spawned run = runTimed(argv);
    return run.ran ? run.wall : -1;
}

} // namespace

int main(int argc, char** argv)
{
    const long files = argc > 1 ? std::atol(argv[1]) : 100000;
    const std::string base = argc > 2 ? argv[2] : fs::temp_directory_path().string();
    std::string tmpl = base + "/bench-cacheclear-XXXXXX";
    if (!::mkdtemp(tmpl.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string root = tmpl;
    TevCacheClearFolders folders{root + "/Photos", root + "/LargeThumbnails"};

    const auto m0 = Clock::now();
    const long long written = makeCache(folders, files);
    if (written < 0)
        return 1;
    const auto m1 = Clock::now();
    std::printf("cache: %ld files, %lld bytes, made in %.2f s\n", files, written, seconds(m0, m1));

    // Warm both sides equally: one du run first.
    du({folders.editCache, folders.largeThumbnail});

    const int runs = 5;
    std::vector<double> ours, theirs, oursCpu, theirsCpu;
    long long estimate = 0, duTotal = 0;
    for (int r = 0; r < runs; ++r) {
        const auto t0 = Clock::now();
        const double c0 = ownCpuSeconds();
        TevManualCacheClearSizeCalcOperation op;
        op.setFolders(folders);
        TevCacheClearStore context;
        op.searchEditCacheSizeWithContext(context);
        op.searchThumbnailSizeWithContext(context);
        context.save();
        const auto ts = Clock::now();
        op.removeDuplicatedItemWithContext(context);
        const auto td = Clock::now();
        estimate = op.sumFileSizeWithContext(context);
        const auto listed = context.fetchAllItems().size();
        const auto t1 = Clock::now();
        oursCpu.push_back(ownCpuSeconds() - c0);
        std::printf("  run %d: scan and rows %.3f s, duplicates %.3f s, sum and list %.3f s\n", r + 1,
                    seconds(t0, ts), seconds(ts, td), seconds(td, t1));
        ours.push_back(seconds(t0, t1));
        const DuRun d = du({folders.editCache, folders.largeThumbnail});
        duTotal = d.bytes;
        theirs.push_back(d.wall);
        theirsCpu.push_back(d.cpu);
        if (listed != std::size_t(files))
            std::printf("listed %zu files, expected %ld\n", listed, files);
    }
    for (auto* v : {&ours, &theirs, &oursCpu, &theirsCpu})
        std::sort(v->begin(), v->end());
    const double oursMedian = ours[runs / 2], duMedian = theirs[runs / 2];
    const double oursCpuMedian = oursCpu[runs / 2], duCpuMedian = theirsCpu[runs / 2];
    std::printf("estimate: %lld bytes (written %lld)\n", estimate, written);
    std::printf("du -sb:   %lld bytes (files and folders)\n", duTotal);
    std::printf("size estimate with list: median %.3f s over %d runs\n", oursMedian, runs);
    std::printf("du -sb of the same folders: median %.3f s\n", duMedian);
    std::printf("ratio estimate / du: %.2f (target at most 2)\n", duMedian > 0 ? oursMedian / duMedian : 0.0);
    std::printf("processor time: estimate %.3f s, du %.3f s, ratio %.2f\n", oursCpuMedian, duCpuMedian,
                duCpuMedian > 0 ? oursCpuMedian / duCpuMedian : 0.0);

    // The quit's size test scans everything when the cache is within the limit.
    auto command = std::make_shared<TevAutoCacheClearCommand>(folders.editCache,
                                                              std::make_shared<TevDebugParam>(root + "/none.plist"));
    const auto c0 = Clock::now();
    const bool within = command->checkCacheTotalSize(TevAutoCacheClearCommand::kDefaultSizeLimit);
    const auto c1 = Clock::now();
    std::printf("quit size test over the edit cache (%ld files): %.3f s, within the limit: %s\n", files / 2,
                seconds(c0, c1), within ? "yes" : "no");

    // The free-space check's clearing, its progress dialog running (offscreen), against rm -rf.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    pf::Application::sharedApplication();
    pf::UserDefaults defaults("com.tevarne.bench.cacheclear", root + "/defaults.plist");
    std::vector<double> clears, rms;
    bool cleared = true;
    for (int r = 0; r < 3; ++r) {
        if (makeCache(folders, files) < 0)
            return 1;
        auto check = std::make_shared<TevFreeSpaceCheckCommand>(root, folders, defaults, std::make_shared<TevDebugParam>(root + "/none.plist"));
        const auto t0 = Clock::now();
        check->clearCache();
        clears.push_back(seconds(t0, Clock::now()));
        cleared = cleared && !fs::exists(folders.editCache) && !fs::exists(folders.largeThumbnail);
        if (makeCache(folders, files) < 0)
            return 1;
        rms.push_back(removeWithRm({folders.editCache, folders.largeThumbnail}));
    }
    std::sort(clears.begin(), clears.end());
    std::sort(rms.begin(), rms.end());
    std::printf("free-space clearing of %ld cache files, dialog running: median %.3f s over 3 runs%s\n", files, clears[1],
                cleared ? "" : " (folders left behind)");
    std::printf("rm -rf of the same cache: median %.3f s\n", rms[1]);
    std::printf("ratio clearing / rm -rf: %.2f (target at most 1.5)\n", rms[1] > 0 ? clears[1] / rms[1] : 0.0);

    std::error_code ec;
    fs::remove_all(root, ec);
    return estimate == written && cleared ? 0 : 2;
}
