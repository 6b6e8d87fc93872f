// Prints how long the program takes from exec to its browse window shown, with an
// empty catalogue and with one of 100,000 files, against a program that only shows
// an empty window of the same toolkit; and from the quit request (SIGTERM, as the
// session sends it) to its exit with an idle queue. Each figure is the median of
// several runs, offscreen, in a private home (a copy of the program's folder
// without helpers, so that nothing of another run is touched).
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

double bareWindow()
{
    const auto t0 = Clock::now();
    ProgramRun run(BARE_WINDOW_PATH, nullptr);
    if (!run.waitForLine("window shown"))
        fail("the empty window was not shown");
    const auto t1 = Clock::now();
    run.wait();
    return ms(t0, t1);
}

// One start to the browse window and one quit; answers both times.
std::pair<double, double> startAndQuit(const Sandbox& box)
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
    return {ms(t0, t1), ms(t1, t2)};
}

void fillCatalogue(const Sandbox& box, int files)
{
    const std::string folder = box.root + "/data/Application Support/TEVARNE/TEVARNE Lumio 3";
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
    std::vector<double> bare;
    for (int i = 0; i < runs; ++i)
        bare.push_back(bareWindow());

    Sandbox empty(LUMIO_PROGRAM_PATH);
    startAndQuit(empty); // the first start makes the catalogue
    std::vector<double> emptyStart, emptyQuit;
    for (int i = 0; i < runs; ++i) {
        auto [s, q] = startAndQuit(empty);
        emptyStart.push_back(s);
        emptyQuit.push_back(q);
    }

    Sandbox big(LUMIO_PROGRAM_PATH);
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
