// Prints how long the program takes from exec to its browse window shown, with an
// empty catalogue and with one of 100,000 files, against a program that only shows
// an empty window of the same toolkit; and from the quit request (SIGTERM, as the
// session sends it) to its exit with an idle queue. Beside the times, the shared
// objects each program has mapped when its window is shown (each counts its own
// /proc/self/maps and prints the figure before it says the window is shown). Each
// figure is the median of several runs, offscreen, in a private home (a copy of the
// program's folder without helpers, so that nothing of another run is touched).
#include "app/shell/tests/ProgramSandbox.h"
#include "sdk/catalogue/ITevDB4FileDBMgr.h"
#include "sdk/catalogue/TevDB4.h"
#include "sdk/catalogue/TevDatabase.h"

#include <algorithm>

using Clock = std::chrono::steady_clock;
using lumiotest::ProgramRun;
using lumiotest::Sandbox;

namespace {

double ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "bench_startup: %s\n", what);
    std::exit(3);
}

// The count the program printed before its window line.
double sharedObjects(const ProgramRun& run)
{
    const std::string prefix = "shared objects mapped: ";
    for (const auto& line : run.lines)
        if (line.compare(0, prefix.size(), prefix) == 0)
            return std::atof(line.c_str() + prefix.size());
    fail("the program did not count its shared objects");
}

struct Start {
    double shownMs, quitMs, sharedObjects;
};

Start bareWindow()
{
    const auto t0 = Clock::now();
    ProgramRun run(BARE_WINDOW_PATH, nullptr);
    if (!run.waitForLine("window shown"))
        fail("the empty window was not shown");
    const auto t1 = Clock::now();
    run.wait();
    return {ms(t0, t1), 0, sharedObjects(run)};
}

// One start to the browse window and one quit.
Start startAndQuit(const Sandbox& box)
{
    const auto t0 = Clock::now();
    ProgramRun run(box);
    if (!run.waitForLine("launch complete: browse window shown"))
        fail("the program did not show its browse window");
    const auto t1 = Clock::now();
    run.terminate();
    const int code = run.wait();
    const auto t2 = Clock::now();
    if (code != 0)
        fail("the program did not quit cleanly");
    return {ms(t0, t1), ms(t1, t2), sharedObjects(run)};
}

struct Medians {
    double shownMs, quitMs, sharedObjects;
};

template <class F>
Medians medianOf(int runs, F start)
{
    std::vector<double> shown, quit, objects;
    for (int i = 0; i < runs; ++i) {
        const Start s = start();
        shown.push_back(s.shownMs);
        quit.push_back(s.quitMs);
        objects.push_back(s.sharedObjects);
    }
    return {median(shown), median(quit), median(objects)};
}

void fillCatalogue(const Sandbox& box, int files)
{
    const std::string folder = box.root + "/data/TEVARNE/TEVARNE Lumio 3";
    std::filesystem::create_directories(folder);
    if (!TevDatabase::initializeLibrary(folder))
        fail("the catalogue cannot be made");
    TevDB4Ref<ITevDB4FileDBMgr> mgr;
    if (TevDB4_CreateInstance(IID_ITevDB4FileDBMgr, mgr.put()) != kTevDB4_OK)
        fail("the catalogue cannot be made");
    for (int i = 0; i < files; ++i) {
        TevDB4Ref<ITevDB4FileDBRecord> rec;
        TevDB4_CreateInstance(IID_ITevDB4FileDBRecord, rec.put());
        const std::string name = "IMG_" + std::to_string(100000 + i) + ".JPG";
        rec->SetFilePath("/photos/" + std::to_string(i / 500) + "/" + name);
        rec->SetFileName(name);
        rec->SetShootingDateTime(std::uint64_t(1600000000) + std::uint64_t(i) * 60);
        rec->SetFlags(1);
        if (mgr->InsertFileRecord(rec.get(), nullptr) != kTevDB4_OK)
            fail("a record cannot be stored");
    }
    if (mgr->Commit(1) != kTevDB4_OK)
        fail("the records cannot be stored");
    mgr = TevDB4Ref<ITevDB4FileDBMgr>();
    TevDatabase::releaseLibrary();
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const Medians bare = medianOf(runs, [] { return bareWindow(); });

    Sandbox empty(LUMIO_PROGRAM_PATH);
    startAndQuit(empty); // the first start makes the catalogue
    const Medians emptyStart = medianOf(runs, [&] { return startAndQuit(empty); });

    Sandbox big(LUMIO_PROGRAM_PATH);
    const auto f0 = Clock::now();
    fillCatalogue(big, 100000);
    const double fillMs = ms(f0, Clock::now());
    const Medians bigStart = medianOf(runs, [&] { return startAndQuit(big); });

    const double b = bare.shownMs;
    std::printf("bench_startup (median of %d runs, offscreen)\n", runs);
    std::printf("  empty Qt window shown (baseline):        %8.1f ms  %4.0f shared objects\n", b, bare.sharedObjects);
    for (const auto& [what, m] : {std::pair{"empty catalogue: ", emptyStart}, std::pair{"100,000 files:   ", bigStart}})
        std::printf("  browse window shown, %s   %8.1f ms  (%.2fx the baseline; target 3x)  %4.0f shared objects "
                    "(%.2fx; target 1.5x)\n",
                    what, m.shownMs, m.shownMs / b, m.sharedObjects, m.sharedObjects / bare.sharedObjects);
    std::printf("  quit request to exit, empty catalogue:   %8.1f ms\n", emptyStart.quitMs);
    std::printf("  quit request to exit, 100,000 files:     %8.1f ms\n", bigStart.quitMs);
    std::printf("  (catalogue of 100,000 files made in %.0f ms)\n", fillMs);
    return 0;
}
