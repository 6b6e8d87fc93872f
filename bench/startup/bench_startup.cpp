// Prints how long the program takes from exec to its browse window shown, with an
// empty catalogue and with one of 100,000 files, against a program that only shows
// an empty window of the same toolkit; and from the quit request (SIGTERM, as the
// session sends it) to its exit with an idle queue. Each figure is the median of
// several runs, offscreen, in a private home.
#include "sdk/catalogue/ITevDB4FileDBMgr.h"
#include "sdk/catalogue/TevDB4.h"
#include "sdk/catalogue/TevDatabase.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

struct Home {
    std::string root, program;
    explicit Home(const std::string& name)
    {
        root = (fs::temp_directory_path() / ("lumio-bench-" + name + "-" + std::to_string(::getpid()))).string();
        fs::remove_all(root);
        for (const char* sub : {"config/TEVARNE", "data", "cache", "tmp", "runtime", "share"})
            fs::create_directories(root + "/" + sub);
        fs::permissions(root + "/runtime", fs::perms::owner_all, fs::perm_options::replace);
        const fs::path built = fs::path(LUMIO_PROGRAM_PATH).parent_path();
        const fs::path bundle = fs::path(root) / "TEVARNE Lumio 3";
        fs::create_directories(bundle);
        // No helpers in the copy: its clean-up of stray helpers has nothing to find.
        for (const char* part : {"Frameworks", "Resources", "PlugIns"})
            fs::create_directory_symlink(built / part, bundle / part);
        program = (bundle / "TEVARNE Lumio 3").string();
        fs::copy_file(LUMIO_PROGRAM_PATH, program);
        std::ofstream(root + "/config/TEVARNE/com.tevarne.TEVARNELumio3.plist")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
               "<key>TevUDDidShowFirstLaunchGuide</key><true/>\n"
               "<key>TevUDLastAppVersion</key><string>3.0.0</string>\n"
               "<key>TevUDAgreeSendInfo</key><true/>\n</dict>\n</plist>\n";
    }
    ~Home() { fs::remove_all(root); }
    std::string catalogueFolder() const { return root + "/data/Application Support/TEVARNE/TEVARNE Lumio 3"; }
};

struct Child {
    pid_t pid = -1;
    int out = -1;
};

Child spawn(const std::string& program, const Home* home)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        std::exit(2);
    std::vector<std::string> env {"QT_QPA_PLATFORM=offscreen", "LUMIO_TRACE_STARTUP=1"};
    if (home)
        for (const std::string& e : {"HOME=" + home->root, "XDG_CONFIG_HOME=" + home->root + "/config",
                                     "XDG_DATA_HOME=" + home->root + "/data", "XDG_CACHE_HOME=" + home->root + "/cache",
                                     "XDG_RUNTIME_DIR=" + home->root + "/runtime", "TMPDIR=" + home->root + "/tmp",
                                     "XDG_DATA_DIRS=" + home->root + "/share"})
            env.push_back(e);
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e, name = entry.substr(0, entry.find('='));
        bool mine = name == "LUMIO_BUNDLE_PATH";
        for (const auto& m : env)
            mine = mine || m.compare(0, name.size() + 1, name + "=") == 0;
        if (!mine)
            env.push_back(entry);
    }
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string p = program;
    std::vector<char*> argv {p.data(), nullptr};
    posix_spawn_file_actions_t a;
    posix_spawn_file_actions_init(&a);
    posix_spawn_file_actions_adddup2(&a, fds[1], 1);
    Child c;
    if (posix_spawn(&c.pid, p.c_str(), &a, nullptr, argv.data(), envp.data()) != 0)
        std::exit(2);
    posix_spawn_file_actions_destroy(&a);
    ::close(fds[1]);
    c.out = fds[0];
    return c;
}

bool waitLine(const Child& c, const std::string& line, std::string& buffer)
{
    for (;;) {
        for (std::size_t nl; (nl = buffer.find('\n')) != std::string::npos;) {
            const std::string got = buffer.substr(0, nl);
            buffer.erase(0, nl + 1);
            if (got == line)
                return true;
        }
        pollfd p {c.out, POLLIN, 0};
        if (::poll(&p, 1, 120000) <= 0)
            return false;
        char b[512];
        const ssize_t n = ::read(c.out, b, sizeof b);
        if (n <= 0)
            return false;
        buffer.append(b, std::size_t(n));
    }
}

double ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double bareWindow()
{
    const auto t0 = Clock::now();
    Child c = spawn(BARE_WINDOW_PATH, nullptr);
    std::string buf;
    if (!waitLine(c, "window shown", buf))
        std::exit(3);
    const auto t1 = Clock::now();
    ::waitpid(c.pid, nullptr, 0);
    ::close(c.out);
    return ms(t0, t1);
}

// One start to the browse window and one quit; answers both times.
std::pair<double, double> startAndQuit(const Home& home)
{
    const auto t0 = Clock::now();
    Child c = spawn(home.program, &home);
    std::string buf;
    if (!waitLine(c, "launch complete: browse window shown", buf)) {
        std::fprintf(stderr, "the program did not show its browse window\n");
        std::exit(3);
    }
    const auto t1 = Clock::now();
    ::kill(c.pid, SIGTERM);
    int status = 0;
    ::waitpid(c.pid, &status, 0);
    const auto t2 = Clock::now();
    ::close(c.out);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "the program did not quit cleanly\n");
        std::exit(3);
    }
    return {ms(t0, t1), ms(t1, t2)};
}

void fillCatalogue(const Home& home, int files)
{
    fs::create_directories(home.catalogueFolder());
    if (!TevDatabase::initializeLibrary(home.catalogueFolder()))
        std::exit(4);
    TevDB4Ref<ITevDB4FileDBMgr> mgr;
    if (TevDB4_CreateInstance(IID_ITevDB4FileDBMgr, mgr.put()) != kTevDB4_OK)
        std::exit(4);
    for (int i = 0; i < files; ++i) {
        TevDB4Ref<ITevDB4FileDBRecord> rec;
        TevDB4_CreateInstance(IID_ITevDB4FileDBRecord, rec.put());
        const std::string name = "IMG_" + std::to_string(100000 + i) + ".JPG";
        rec->SetFilePath("/photos/" + std::to_string(i / 500) + "/" + name);
        rec->SetFileName(name);
        rec->SetShootingDateTime(std::uint64_t(1600000000) + std::uint64_t(i) * 60);
        rec->SetFlags(1);
        if (mgr->InsertFileRecord(rec.get(), nullptr) != kTevDB4_OK)
            std::exit(4);
    }
    if (mgr->Commit(1) != kTevDB4_OK)
        std::exit(4);
    mgr = TevDB4Ref<ITevDB4FileDBMgr>();
    TevDatabase::releaseLibrary();
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::vector<double> bare;
    for (int i = 0; i < runs; ++i)
        bare.push_back(bareWindow());

    Home empty("empty");
    startAndQuit(empty); // the first start makes the catalogue
    std::vector<double> emptyStart, emptyQuit;
    for (int i = 0; i < runs; ++i) {
        auto [s, q] = startAndQuit(empty);
        emptyStart.push_back(s);
        emptyQuit.push_back(q);
    }

    Home big("100k");
    const auto f0 = Clock::now();
    fillCatalogue(big, 100000);
    const double fillMs = ms(f0, Clock::now());
    std::vector<double> bigStart, bigQuit;
    for (int i = 0; i < runs; ++i) {
        auto [s, q] = startAndQuit(big);
        bigStart.push_back(s);
        bigQuit.push_back(q);
    }

    const double b = median(bare);
    std::printf("bench_startup (median of %d runs, offscreen)\n", runs);
    std::printf("  empty Qt window shown (baseline):        %8.1f ms\n", b);
    std::printf("  browse window shown, empty catalogue:    %8.1f ms  (%.2fx the baseline)\n", median(emptyStart),
                median(emptyStart) / b);
    std::printf("  browse window shown, 100,000 files:      %8.1f ms  (%.2fx the baseline; target 3x)\n",
                median(bigStart), median(bigStart) / b);
    std::printf("  quit request to exit, empty catalogue:   %8.1f ms\n", median(emptyQuit));
    std::printf("  quit request to exit, 100,000 files:     %8.1f ms\n", median(bigQuit));
    std::printf("  (catalogue of 100,000 files made in %.0f ms)\n", fillMs);
    return 0;
}
