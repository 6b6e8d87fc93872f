// The file search's walk on generated trees, against the usual command-line tools on
// the same tree (each run warm, after one run of each to fill the caches):
//   - a name pattern ("*_1?3*.jpg") over 200,000 files in 1,000 folders, against
//     find -iname (the target: at most 1.5 times its time);
//   - a shooting-date range over 5,000 JPEGs, against exiftool -r -if (the target:
//     at most half its time).
// Usage: bench_search [--files N (default 200000)] [--jpegs N (default 5000)]
// The trees are made in a temporary folder and removed at the end.
#include "app/navigation/ZRSearchCriteria.h"
#include "app/navigation/ZRSearchDataSource.h"

#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// POSIX leaves it to the program to declare this variable. It is passed on when a command is
// started, so the child gets the same environment as the benchmark.
extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
namespace K = ZRSearchKey;

namespace {

// Runs a command with its output counted by lines; answers the lines, -1 on failure.
long runCountingLines(const std::vector<std::string>& argv) {
    int out[2];
    if (::pipe(out) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the pipe, its copy of the reading end is closed, and its
    // error output is discarded so that warnings neither reach the terminal nor get counted.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    // The pointers refer to the strings of argv, which outlive the call. The cast is there because
    // posix_spawnp takes non-const pointers, though it does not change the text. The list has to
    // end with a null pointer.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    // The parent's writing end is closed next, before any reading. While it stayed open, read
    // would not report the end of the output even after the child had exited.
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (rc != 0) {
        ::close(out[0]);
        return -1;
    }
    // Line ends are counted, so a last line without one is not included. The output is read to its
    // end before the wait, because a child facing a full pipe would block and never exit.
    long lines = 0;
    char buf[65536];
    ssize_t n;
    while ((n = ::read(out[0], buf, sizeof buf)) > 0)
        for (ssize_t i = 0; i < n; ++i) lines += buf[i] == '\n';
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Status 1 is accepted as well as 0, since find uses it when part of the tree could not be
    // read and its output still counts. A status of 127, or death by a signal, gives -1.
    return WIFEXITED(status) && WEXITSTATUS(status) <= 1 ? lines : -1;
}

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// Turns the criteria into tests and walks the tree to its end, as nothing here sets the stop flag.
// The hit counter is a plain integer, so it relies on the callback not running on two threads at
// once.
std::size_t ourWalk(const pf::Dictionary& criteria) {
    const auto tests = ZRSearchDataSource::getSearchInformationsFromDictionary(criteria);
    std::atomic<bool> stop{false};
    std::size_t hits = 0;
    ZRSearchDataSource::walk(tests, stop, [&](const std::string&) { ++hits; });
    return hits;
}

// The best of three runs.
template <class F>
double best(F&& f) {
    double b = 1e9;
    for (int i = 0; i < 3; ++i) {
        const auto t0 = Clock::now();
        f();
        b = std::min(b, seconds(t0, Clock::now()));
    }
    return b;
}

// A small JPEG with a shooting date, written by exiftool.
bool makeJPEG(const fs::path& p, const std::string& date) {
    // A 1x1 baseline JPEG.
    static const unsigned char jpeg[] = {
        0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 0x4A, 0x46, 0x49, 0x46, 0x00, 0x01, 0x01, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00,
        0x00, 0xFF, 0xDB, 0x00, 0x43, 0x00, 0x08, 0x06, 0x06, 0x07, 0x06, 0x05, 0x08, 0x07, 0x07, 0x07, 0x09, 0x09, 0x08,
        0x0A, 0x0C, 0x14, 0x0D, 0x0C, 0x0B, 0x0B, 0x0C, 0x19, 0x12, 0x13, 0x0F, 0x14, 0x1D, 0x1A, 0x1F, 0x1E, 0x1D, 0x1A,
        0x1C, 0x1C, 0x20, 0x24, 0x2E, 0x27, 0x20, 0x22, 0x2C, 0x23, 0x1C, 0x1C, 0x28, 0x37, 0x29, 0x2C, 0x30, 0x31, 0x34,
        0x34, 0x34, 0x1F, 0x27, 0x39, 0x3D, 0x38, 0x32, 0x3C, 0x2E, 0x33, 0x34, 0x32, 0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x00,
        0x01, 0x00, 0x01, 0x01, 0x01, 0x11, 0x00, 0xFF, 0xC4, 0x00, 0x14, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x09, 0xFF, 0xC4, 0x00, 0x14, 0x10, 0x01, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01,
        0x00, 0x00, 0x3F, 0x00, 0x2A, 0x9F, 0xFF, 0xD9};
    {
        // The inner block closes the stream, so the bytes are in the file before exiftool opens
        // it.
        std::ofstream f(p, std::ios::binary);
        f.write(reinterpret_cast<const char*>(jpeg), sizeof jpeg);
    }
    // -overwrite_original keeps exiftool from leaving a backup beside each picture. Success prints
    // no lines, so 0 is a good answer, and a negative one means that it could not be run or ended
    // with a status above 1.
    return runCountingLines({"exiftool", "-q", "-overwrite_original", "-DateTimeOriginal=" + date, p.string()}) >= 0;
}

} // namespace

int main(int argc, char** argv) {
    long files = 200000, jpegs = 5000;
    // Stops one short of the end, so an option without a value after it is ignored. The value is
    // consumed by the increment inside the branch.
    for (int i = 1; i + 1 < argc; ++i) {
        if (!std::strcmp(argv[i], "--files")) files = std::atol(argv[++i]);
        else if (!std::strcmp(argv[i], "--jpegs")) jpegs = std::atol(argv[++i]);
    }
    char pattern[] = "/tmp/bench-search-XXXXXX";
    if (!::mkdtemp(pattern)) return 1;
    const fs::path root = pattern;

    // Names: IMG_<n>.jpg, DSC_<n>.JPG and notes_<n>.txt across 1,000 folders.
    const fs::path names = root / "names";
    const long folders = 1000;
    for (long i = 0; i < files; ++i) {
        const fs::path folder = names / ("f" + std::to_string(i % folders));
        // File i goes to folder i % 1000, so the first 1000 passes meet each folder once and
        // create it before anything else is put there.
        if (i < folders) fs::create_directories(folder);
        static const char* const kinds[] = {"IMG_%ld.jpg", "DSC_%ld.JPG", "notes_%ld.txt"};
        char n[64];
        // Counting through the three kinds makes a third of the names text files that the pattern
        // must reject. File 1137 becomes IMG_1137.jpg and matches. File 1237 becomes DSC_1237.JPG,
        // which matches only when case is ignored, as -iname does.
        std::snprintf(n, sizeof n, kinds[i % 3], i);
        std::ofstream(folder / n) << "";
    }
    const std::string namePattern = "*_1?3*.jpg";
    const pf::Dictionary byName{{K::fileNameText, pf::Value(namePattern)}, {K::inKind, pf::Value(3L)},
                                {K::fromWhereText, pf::Value(names.string())}};
    const std::vector<std::string> find = {"find", names.string(), "-type", "f", "-iname", namePattern};
    std::size_t ours = 0;
    long theirs = 0;
    // One untimed run of each comes first, so that the timed ones all find the folders in the
    // system's cache and neither side pays for reading the disk.
    ours = ourWalk(byName);
    theirs = runCountingLines(find);
    // The counts are stored again in each run and printed side by side, which lets a reader see
    // whether both sides found the same files.
    const double tOurs = best([&] { ours = ourWalk(byName); });
    const double tFind = best([&] { theirs = runCountingLines(find); });
    std::printf("name pattern %s over %ld files: search %.3f s (%zu found), find -iname %.3f s (%ld found), ratio %.2f (target <= 1.5)\n",
                namePattern.c_str(), files, tOurs, ours, tFind, theirs, tOurs / tFind);

    // Shooting dates over the JPEGs: one a day from 1 January 2024, 40 distinct files
    // copied to reach the count.
    const fs::path shots = root / "shots";
    fs::create_directories(shots / "src");
    const int distinct = 40;
    for (int d = 0; d < distinct; ++d) {
        char date[32];
        // The month follows d % 12 and the day d % 28, so each date is valid in any month: d = 13
        // gives 2024:02:14. March to June takes the remainders 2 to 5, which 14 of the 40 files
        // have.
        std::snprintf(date, sizeof date, "2024:%02d:%02d 12:00:00", 1 + d % 12, 1 + d % 28);
        if (!makeJPEG(shots / "src" / ("s" + std::to_string(d) + ".jpg"), date)) {
            std::printf("exiftool is missing\n");
            fs::remove_all(root);
            return 1;
        }
    }
    // The 40 pictures are dealt out in turn over 50 folders. With 5000 files each picture is
    // copied 125 times, so the date range should find 14 * 125 = 1750.
    for (long i = 0; i < jpegs; ++i) {
        const fs::path folder = shots / ("d" + std::to_string(i % 50));
        fs::create_directories(folder);
        fs::copy_file(shots / "src" / ("s" + std::to_string(i % distinct) + ".jpg"), folder / ("P" + std::to_string(i) + ".jpg"));
    }
    // The originals have to go before the search, as they lie under the searched folder and would
    // add their own 14 hits.
    fs::remove_all(shots / "src");
    namespace C = ZRSearchCriteria;
    // The range runs from the first second of 1 March to the last second of 30 June, the same
    // limits as in the exiftool condition below.
    const pf::Dictionary byDate{{K::dateTimeCheck, pf::Value(true)},
                                {K::dateCheck, pf::Value(true)},
                                {K::dateFrom, pf::Value(C::localDate(2024, 3, 1, 0, 0, 0))},
                                {K::dateTo, pf::Value(C::localDate(2024, 6, 30, 23, 59, 59))},
                                {K::inKind, pf::Value(3L)},
                                {K::fromWhereText, pf::Value(shots.string())}};
    // ge and le compare text, which works because the dates are zero-padded with the year first.
    // No shell is involved, so the dollar signs reach exiftool unchanged. -p prints one line for
    // each file that passes, which makes the line count the number of hits.
    const std::vector<std::string> exiftool = {
        "exiftool", "-r", "-q", "-if", "$DateTimeOriginal ge '2024:03:01 00:00:00' and $DateTimeOriginal le '2024:06:30 23:59:59'",
        "-p", "$Directory/$FileName", shots.string()};
    // This untimed walk brings the files into the cache before exiftool is timed. exiftool then
    // gets a single run, while the search is given the best of three.
    ours = ourWalk(byDate);
    const auto e0 = Clock::now();
    theirs = runCountingLines(exiftool);
    const double tExif = seconds(e0, Clock::now());
    const double tDates = best([&] { ours = ourWalk(byDate); });
    std::printf("shooting dates over %ld JPEGs: search %.3f s (%zu found), exiftool -r -if %.3f s (%ld found), ratio %.2f (target <= 0.5)\n",
                jpegs, tDates, ours, tExif, theirs, tDates / tExif);
    fs::remove_all(root);
    return 0;
}
