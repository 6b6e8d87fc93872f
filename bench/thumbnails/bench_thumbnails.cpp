// 640-pixel thumbnails of generated 24-megapixel JPEGs on all cores: our thumbnail
// maker and JPEG writer against vipsthumbnail and ImageMagick on the same files in the
// same run, and against the floor of TurboJPEG's scaled decoding plus encoding alone.
// Each contender runs as its users run it: ours and the floor on one thread per core
// in this process, vipsthumbnail and convert as one process per core, each given its
// share of the files in one command. Ours writes as the thumbnail cache does: a
// temporary file renamed into place, not flushed to disk (nor are the others').
//
// Usage: bench_thumbnails [files-per-core (default 2)] [rounds (default 3)]
// Prints images per second of each contender (best round) with that round's wall
// time and CPU seconds (user + system, this process and its children), and the ratios.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/common/BenchThreads.h"
#include "sdk/imaging/FileSave.h"
#include "sdk/imaging/ZRImageFilter.h"
#include "sdk/imaging/ZRMakeThumbnail.h"

// Handed to posix_spawn so that the tools inherit this process's environment; POSIX leaves the
// declaration to the program.
extern char** environ;
namespace fs = std::filesystem;

namespace {

// Quality is on the 0 to 100 scale of TurboJPEG and the two tools; our writer takes a fraction and
// gets 85 / 100 = 0.85.
constexpr int kWidth = 6000, kHeight = 4000, kThumb = 640, kQuality = 85;

using bench::cores;
using bench::parallel;

// True only for a normal exit with status 0; a tool killed by a signal counts as failed. The first
// argument must be a full path, since posix_spawn does not search PATH. Waiting for the child is
// also what brings its CPU time into cpuSeconds().
bool runProcess(const std::vector<std::string>& argv)
{
    // Holds bare pointers into the caller's strings, which outlive the call, and ends with the
    // null that marks the end of an argument list.
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // These openings happen in the child alone, so this process keeps its own output for the
    // table.
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, args[0], &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    // posix_spawn returns the error number itself. A failure to execute may instead show up as a
    // child that exits with 127, which the check of the status below catches.
    if (rc != 0)
        return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The first path that can be executed wins, so plain convert is taken before convert-im6.q16. An
// empty string means none was found, and main then marks that contender unavailable.
std::string findProgram(const char* name, const std::vector<std::string>& preferred)
{
    for (const auto& p : preferred)
        if (access(p.c_str(), X_OK) == 0)
            return p;
    (void)name;
    return {};
}

// Encodes RGB pixels as a 4:2:0 JPEG file; false when encoding fails.
bool writeJpeg(const std::string& path, const std::vector<uint8_t>& px, int width, int height, int quality)
{
    tjhandle c = tjInitCompress();
    // A null pointer with size 0 lets TurboJPEG allocate the output itself, so it has to be
    // released with tjFree, whether or not the compression worked.
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // The 0 after the width is the row pitch and means tightly packed rows, so px must hold width
    // * height * 3 bytes.
    const bool enc = tjCompress2(c, px.data(), width, 0, height, TJPF_RGB, &out, &size, TJSAMP_420, quality, 0) == 0;
    if (enc) {
        FILE* o = std::fopen(path.c_str(), "wb");
        std::fwrite(out, 1, size, o);
        std::fclose(o);
    }
    tjFree(out);
    tjDestroy(c);
    return enc;
}

// A photograph-like 24 MP picture: smooth gradients, texture and noise.
void generate(const std::string& path, unsigned seed)
{
    std::vector<uint8_t> px(std::size_t(kWidth) * kHeight * 3);
    // The generator is local and seeded by the caller, so pictures can be made on several threads
    // at once and come out the same on every run.
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> noise(-12, 12);
    for (int y = 0; y < kHeight; ++y) {
        uint8_t* row = px.data() + std::size_t(y) * kWidth * 3;
        for (int x = 0; x < kWidth; ++x) {
            // A wave between -40 and 40, moved sideways by 37 pixels for each step of the seed, so
            // that no two neighbouring files share a texture.
            const int tex = int(40 * std::sin((x + seed * 37) * 0.013) * std::cos(y * 0.021));
            // The ramp ends at 5999 * 255 / 6000 = 254; with texture and noise the sum can reach
            // 306 or fall to -52, so it is clamped before it becomes a byte.
            row[x * 3] = uint8_t(std::clamp(x * 255 / kWidth + tex + noise(rng), 0, 255));
            row[x * 3 + 1] = uint8_t(std::clamp(y * 255 / kHeight - tex + noise(rng), 0, 255));
            row[x * 3 + 2] = uint8_t(std::clamp(128 + tex + noise(rng), 0, 255));
        }
    }
    writeJpeg(path, px, kWidth, kHeight, 90);
}

// The floor: read, decode at the DCT scale that still covers 640, encode, write.
bool floorThumbnail(const std::string& in, const std::string& outPath)
{
    FILE* f = std::fopen(in.c_str(), "rb");
    if (!f)
        return false;
    // The whole file is read first, because TurboJPEG decodes from memory; a short read counts as
    // failure.
    std::vector<uint8_t> data(fs::file_size(in));
    const bool read = std::fread(data.data(), 1, data.size(), f) == data.size();
    std::fclose(f);
    if (!read)
        return false;
    tjhandle d = tjInitDecompress();
    int w = 0, h = 0, ss = 0, cs = 0;
    tjDecompressHeader3(d, data.data(), data.size(), &w, &h, &ss, &cs);
    // TJSCALED rounds up: 6000 x 4000 becomes 750 x 500, which still covers 640. That picture is
    // encoded as it is, without a resize to 640, so the floor holds decoding and encoding only.
    tjscalingfactor sf{1, 8};
    const int sw = TJSCALED(w, sf), sh = TJSCALED(h, sf);
    std::vector<uint8_t> px(std::size_t(sw) * sh * 3);
    // Both flags trade accuracy for speed, which suits a lower bound.
    const bool ok = tjDecompress2(d, data.data(), data.size(), px.data(), sw, 0, sh, TJPF_RGB,
                        TJFLAG_FASTDCT | TJFLAG_FASTUPSAMPLE) == 0;
    // Released before the result is looked at, so the failing path frees it too.
    tjDestroy(d);
    if (!ok)
        return false;
    return writeJpeg(outPath, px, sw, sh, kQuality);
}

// The files of process c of cores(): every cores()-th file from c on.
std::vector<std::string> shareOf(const std::vector<std::string>& files, std::size_t c)
{
    // With 8 files and 4 cores, process 1 gets files 1 and 5. The shares never overlap, and one is
    // empty when c is not below the number of files.
    std::vector<std::string> share;
    for (std::size_t i = c; i < files.size(); i += cores())
        share.push_back(files[i]);
    return share;
}

// CPU seconds (user + system) of this process and of its waited-for children.
double cpuSeconds()
{
    double total = 0;
    // The totals run from the start of the process, so a caller takes the difference of two
    // readings; that also leaves out the cost of generating the pictures.
    for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage u {};
        getrusage(who, &u);
        total += double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    }
    return total;
}

// Looks at the folder itself, not at folders inside it; each regular file adds 1.
std::size_t filesIn(const fs::path& dir)
{
    std::size_t n = 0;
    for (const auto& e : fs::directory_iterator(dir))
        n += e.is_regular_file();
    return n;
}

// run gets the inputs and an existing, empty folder, and must leave exactly one file there for
// each input besides returning true. available is false from the start when the tool is not
// installed and becomes false after a failed round; it is never set back.
struct Contender {
    std::string name;
    std::function<bool(const std::vector<std::string>& files, const std::string& outDir)> run;
    double best = 0; // images per second
    double bestWall = 0, bestCpu = 0; // of the best round
    bool available = true;
};

} // namespace

int main(int argc, char** argv)
{
    // At least 1, so an argument that is not a number, which atoi reads as 0, still gives a usable
    // run.
    const int perCore = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    // A multiple of the core count, so each process gets exactly perCore files: 2 a core on 8
    // cores makes 16.
    const std::size_t count = std::size_t(perCore) * cores();
    ZRImageFilter::initLibrary();

    char tmpl[] = "/tmp/bench-thumbnails-XXXXXX";
    if (!mkdtemp(tmpl)) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path root(tmpl);
    fs::create_directory(root / "in");
    // Sized beforehand so that each thread fills its own element; appending from several threads
    // would need a lock.
    std::vector<std::string> files(count);
    std::printf("generating %zu JPEGs of %dx%d (4:2:0, q90) on %u cores...\n", count, kWidth, kHeight, cores());
    parallel(count, [&](std::size_t i) {
        files[i] = (root / "in" / ("img" + std::to_string(i) + ".jpg")).string();
        generate(files[i], unsigned(i) + 1);
    });

    const std::string vips = findProgram("vipsthumbnail", {"/usr/bin/vipsthumbnail"});
    const std::string magick = findProgram("convert", {"/usr/bin/convert", "/usr/bin/convert-im6.q16"});

    std::vector<Contender> contenders;
    contenders.push_back({"ours (ZRMakeThumbnail + FileSave)", [](const std::vector<std::string>& in, const std::string& out) {
        // Any thread may clear it. The other images still go on, so a failure does not cut the
        // round short.
        std::atomic<bool> ok{true};
        parallel(in.size(), [&](std::size_t i) {
            // One writer an image, so the threads share no state of it.
            FileSave saver;
            saver.setFlushesToDisk(false);
            auto thumb = ZRMakeThumbnail::makeThumbnailFromImagePath_thumbSize(in[i], pf::Size{double(kThumb), double(kThumb)});
            if (!thumb || saver.saveAsJPEG_atPath_quality_atomically(thumb, out + "/" + std::to_string(i) + ".jpg",
                              kQuality / 100.0f, true) != 0)
                ok = false;
        });
        return ok.load();
    }});
    contenders.push_back({"vipsthumbnail (a process per core)", [&](const std::vector<std::string>& in, const std::string& out) {
        std::atomic<bool> ok{true};
        parallel(cores(), [&](std::size_t c) {
            std::vector<std::string> argv{vips};
            const auto share = shareOf(in, c);
            // Without files there is nothing for a process to do, so none is started.
            if (share.empty())
                return;
            argv.insert(argv.end(), share.begin(), share.end());
            argv.insert(argv.end(), {"--size", std::to_string(kThumb), "-o",
                                     out + "/%s.jpg[Q=" + std::to_string(kQuality) + "]"});
            if (!runProcess(argv))
                ok = false;
        });
        return ok.load();
    }});
    contenders.back().available = !vips.empty();
    contenders.push_back({"ImageMagick convert (a process per core)", [&](const std::vector<std::string>& in, const std::string& out) {
        std::atomic<bool> ok{true};
        // The hint of 1280 x 1280 lets the JPEG decoder deliver a reduced picture that is still
        // larger than the target, leaving the final resize some pixels to work with. The box of
        // 640 x 640 keeps the proportions: 6000 x 4000 becomes 640 x 427.
        const std::string hint = std::to_string(kThumb * 2) + "x" + std::to_string(kThumb * 2);
        const std::string box = std::to_string(kThumb) + "x" + std::to_string(kThumb);
        parallel(cores(), [&](std::size_t c) {
            const auto share = shareOf(in, c);
            if (share.empty())
                return;
            // The define is a setting for reading, so it has to stand before the input files.
            std::vector<std::string> argv{magick, "-define", "jpeg:size=" + hint};
            argv.insert(argv.end(), share.begin(), share.end());
            // %d counts from 0 in every process, so the process number in front keeps the names
            // apart: process 1 writes 1-0.jpg and 1-1.jpg for two files.
            argv.insert(argv.end(), {"-thumbnail", box, "-quality", std::to_string(kQuality),
                                     out + "/" + std::to_string(c) + "-%d.jpg"});
            if (!runProcess(argv))
                ok = false;
        });
        return ok.load();
    }});
    contenders.back().available = !magick.empty();
    contenders.push_back({"floor (TurboJPEG 1/8 decode + encode)", [](const std::vector<std::string>& in, const std::string& out) {
        std::atomic<bool> ok{true};
        parallel(in.size(), [&](std::size_t i) {
            if (!floorThumbnail(in[i], out + "/" + std::to_string(i) + ".jpg"))
                ok = false;
        });
        return ok.load();
    }});

    // Rounds interleave the contenders so that they meet the same machine state.
    for (int r = 0; r < rounds; ++r) {
        for (std::size_t c = 0; c < contenders.size(); ++c) {
            Contender& k = contenders[c];
            if (!k.available)
                continue;
            const fs::path out = root / ("out" + std::to_string(c));
            // Emptied before each round, outside the timing, so that the count afterwards sees
            // this round's files only.
            fs::remove_all(out);
            fs::create_directory(out);
            const double c0 = cpuSeconds();
            const auto t0 = std::chrono::steady_clock::now();
            const bool ok = k.run(files, out.string());
            const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            const double cpu = cpuSeconds() - c0;
            // The count catches a tool that reports success but left a file out. One failure takes
            // the contender out of the remaining rounds and the table, whatever it reached before.
            if (!ok || filesIn(out) != files.size()) {
                std::printf("  %s failed in round %d\n", k.name.c_str(), r + 1);
                k.available = false;
                continue;
            }
            // 16 files in 2 s are 8 images a second. Wall and CPU time are kept from this same
            // round, not as minima of their own, so a table row describes one real run.
            if (double(files.size()) / secs > k.best) {
                k.best = double(files.size()) / secs;
                k.bestWall = secs;
                k.bestCpu = cpu;
            }
        }
    }

    std::printf("\n%-44s %10s %9s %9s %12s\n", "contender", "images/s", "wall s", "CPU s", "CPU s/image");
    for (const auto& k : contenders) {
        if (!k.available)
            std::printf("%-44s %10s\n", k.name.c_str(), "unavailable");
        else
            std::printf("%-44s %10.2f %9.2f %9.2f %12.3f\n", k.name.c_str(), k.best, k.bestWall, k.bestCpu,
                        k.bestCpu / double(files.size()));
    }
    // These positions follow the order of the push_back calls above; adding or moving a contender
    // means changing them as well.
    const double ours = contenders[0].best, vipsRate = contenders[1].best, magickRate = contenders[2].best,
                 floorRate = contenders[3].best;
    std::printf("\nratios (throughput):\n");
    if (contenders[1].available && vipsRate > 0)
        std::printf("  ours / vipsthumbnail       = %.2f  (target >= 1.20)\n", ours / vipsRate);
    if (contenders[2].available && magickRate > 0)
        std::printf("  ours / ImageMagick         = %.2f\n", ours / magickRate);
    // A floor of 60 images a second against our 50 prints 1.20; the closer to 1, the less our own
    // resizing costs on top of the codec.
    if (ours > 0)
        std::printf("  floor / ours               = %.2f  (target <= 1.20)\n", floorRate / ours);
    std::printf("ratios (CPU seconds per image, theirs / ours):\n");
    // All contenders handle the same number of files, so the totals give the same ratio as the
    // figures per image. Above 1 means the other one spent more CPU time than ours.
    for (std::size_t c = 1; c < contenders.size(); ++c)
        if (contenders[c].available && contenders[0].bestCpu > 0)
            std::printf("  %-40s = %.2f\n", contenders[c].name.c_str(), contenders[c].bestCpu / contenders[0].bestCpu);
    fs::remove_all(root);
    return 0;
}
