// Importing a card and a camera into a catalogue, against the programs that only copy.
//
// Card: camera-size JPEGs in a DCF tree ("DCIM/100LUMIO") are imported by the import
// operation (copy under a temporary name, flush, read back and compare, final name,
// catalogue record, last-import folder) against `cp -r` of the same tree plus the cost
// of making their 640-pixel thumbnails on all cores (what bench/thumbnails measures),
// which a user waits for after any copy. Target: within 1.3 times that.
// Camera: the same tree as a camera through libgphoto2's directory driver, imported by
// links through the camera's thread, against `gphoto2 --get-all-files`. Target: within
// 1.2 times.
//
// Both also print the ratio against the program followed by `sync` of its copies: the
// import flushes each copy to the disk before it checks it, which `cp` and gphoto2 do not.
// The camera's figures end with what this disk takes to flush one copy: the camera hands
// over one file at a time, so those flushes are most of what the import adds to gphoto2.
//
// Usage: bench_import [files (default 1000)] [width (default 3000)] [height (default 2000)]
// Prints seconds of each contender (best of two rounds) and the ratios.
#include "bench/common/BenchProcess.h"
#include "bench/common/BenchThreads.h"
#include "sdk/catalogue/TevDatabase.h"
#include "sdk/catalogue/TevKV3ImportOperation.h"
#include "sdk/devicecom/TevDCCom.h"
#include "sdk/imaging/FileSave.h"
#include "sdk/imaging/ZRImageFilter.h"
#include "sdk/imaging/ZRMakeThumbnail.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

[[noreturn]] void die(const std::string& why)
{
    std::fprintf(stderr, "bench_import: %s\n", why.c_str());
    std::exit(1);
}

using bench::cores;
using bench::parallel;

// A photograph-like picture: smooth light with fine noise, so the JPEG has a camera's size.
ZRBitmapRef makePicture(int width, int height)
{
    auto bitmap = ZRBitmap::create(width, height, 3, 8);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> noise(-12, 12);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = bitmap->bitmapData() + std::size_t(y) * bitmap->bytesPerRow();
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                row[x * 3 + c] = std::uint8_t(std::clamp(64 + (x * 128) / width + (y * 64) / height + c * 8 + noise(random), 0, 255));
    }
    return bitmap;
}

std::size_t filesIn(const std::string& folder)
{
    std::size_t n = 0;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(folder, ec))
        n += e.is_regular_file() ? 1 : 0;
    return n;
}

// The regular files below a folder, for `sync` to flush.
std::vector<std::string> fileList(const std::string& folder)
{
    std::vector<std::string> files;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(folder, ec))
        if (e.is_regular_file())
            files.push_back(e.path().string());
    return files;
}

// `sync` of the files: what a copy that keeps them on the disk adds to a program that does not.
double syncFiles(const std::string& folder)
{
    std::vector<std::string> argv{"sync"};
    for (auto& f : fileList(folder))
        argv.push_back(std::move(f));
    return bench::runProgram(std::move(argv));
}

// Seconds this disk takes to write and flush one file of `bytes`, over `files` of them in turn.
double flushPerFile(const std::string& folder, std::size_t bytes, std::size_t files)
{
    fs::create_directories(folder);
    const std::string data(bytes, 'x');
    const auto t = Clock::now();
    for (std::size_t i = 0; i < files; ++i) {
        const std::string path = folder + "/" + std::to_string(i);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0)
            die("cannot write " + path);
        const bool written = ::write(fd, data.data(), data.size()) == ssize_t(data.size()) && ::fsync(fd) == 0;
        ::close(fd);
        if (!written)
            die("cannot flush " + path);
    }
    const double took = since(t) / double(files);
    std::error_code ec;
    fs::remove_all(folder, ec);
    return took;
}

} // namespace

int main(int argc, char** argv)
{
    const std::size_t count = argc > 1 ? std::size_t(std::atol(argv[1])) : 1000;
    const int width = argc > 2 ? std::atoi(argv[2]) : 3000, height = argc > 3 ? std::atoi(argv[3]) : 2000;
    char tmpl[] = "/tmp/bench-import-XXXXXX";
    if (!mkdtemp(tmpl))
        die("no temporary folder");
    const std::string root = tmpl;
    struct Cleanup {
        std::string path;
        ~Cleanup()
        {
            std::error_code ec;
            fs::remove_all(path, ec);
        }
    } cleanup{root};

    // The card.
    const std::string card = root + "/card", dcf = card + "/DCIM/100LUMIO";
    fs::create_directories(dcf);
    const std::string first = dcf + "/IMG_0001.JPG";
    FileSave saver;
    if (saver.saveAsJPEG_atPath_quality_atomically(makePicture(width, height), first, 0.92f, true) != 0 || !fs::exists(first))
        die("cannot write the pictures: " + saver.lastError());
    for (std::size_t i = 2; i <= count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/IMG_%04zu.JPG", i);
        fs::copy_file(first, dcf + name);
    }
    const double megabytes = double(fs::file_size(first)) * double(count) / 1e6;
    std::printf("bench_import: %zu JPEGs of %dx%d (%.0f MB) on %u cores\n", count, width, height, megabytes, cores());

    if (!TevDatabase::initializeLibrary(root + "/catalogue").ok())
        die("cannot make the catalogue");
    std::vector<std::string> sources;
    for (const auto& e : fs::directory_iterator(dcf))
        sources.push_back(e.path().string());
    std::sort(sources.begin(), sources.end());

    auto importInto = [&](const std::string& dest, std::vector<std::string> items,
                          std::shared_ptr<TevKV3ImportPTPDevice> camera) {
        auto item = std::make_shared<TevKV3ImportItem>();
        item->setSrcFileArray(std::move(items));
        auto op = std::make_shared<TevKV3ImportOperation>();
        op->setImportItemArray({item});
        op->setDstDirectory(dest);
        op->setPtpDevice(std::move(camera));
        const auto t = Clock::now();
        op->start();
        const double took = since(t);
        if (op->firstError() || op->operationResultCount() != count)
            die("the import failed: " + (op->firstError() ? op->firstError()->message : std::string("files missing")));
        return took;
    };

    double ours = 1e9, copy = 1e9, thumbs = 1e9, copySync = 1e9;
    for (int round = 0; round < 2; ++round) {
        const std::string dest = root + "/ours" + std::to_string(round), copied = root + "/cp" + std::to_string(round);
        ours = std::min(ours, importInto(dest, sources, nullptr));
        std::error_code ec;
        fs::remove_all(dest, ec); // the disk holds one copy at a time
        const double c = bench::runProgram({"cp", "-r", card, copied});
        copy = std::min(copy, c);
        copySync = std::min(copySync, c + syncFiles(copied));
        fs::remove_all(copied, ec);
        std::atomic<std::size_t> made{0};
        const auto t = Clock::now();
        parallel(count, [&](std::size_t i) {
            if (ZRMakeThumbnail::makeThumbnailFromImagePath_thumbSize(sources[i], pf::Size{640, 640}))
                ++made;
        });
        thumbs = std::min(thumbs, since(t));
        if (made != count)
            die("thumbnails failed");
    }
    if (copy < 0)
        die("cp did not run");
    std::printf("card:   import %.2f s (%.0f files/s)   cp -r %.2f s + thumbnails %.2f s = %.2f s   ratio %.2f (target <= 1.30)\n",
                ours, double(count) / ours, copy, thumbs, copy + thumbs, ours / (copy + thumbs));
    std::printf("        cp -r then sync of its copies %.2f s + thumbnails = %.2f s   ratio %.2f\n", copySync,
                copySync + thumbs, ours / (copySync + thumbs));

    // The camera: the same tree through the directory driver.
    auto handler = std::make_shared<TevDCComPTPHandler>();
    handler->setFolderCameras({card});
    if (handler->scanDevicesWithPIDs({}) < 1)
        die("no folder camera");
    auto camera = handler->ptpDeviceWithCameraNo(handler->scanDevicesWithPIDs({}) - 1);
    auto listed = camera->objectInfoArray();
    if (!listed)
        die("the camera cannot be listed: " + listed.errorMessage());
    std::vector<std::string> links;
    for (const auto& o : listed.value())
        if (o.folder.find("100LUMIO") != std::string::npos)
            links.push_back(camera->permanentLinkString(o));
    double viaCamera = 1e9, gphoto = 1e9, gphotoSync = 1e9;
    for (int round = 0; round < 2; ++round) {
        const std::string dest = root + "/ptp" + std::to_string(round), theirs = root + "/gphoto" + std::to_string(round);
        viaCamera = std::min(viaCamera, importInto(dest, links, camera));
        std::error_code ec;
        fs::remove_all(dest, ec);
        fs::create_directories(theirs);
        const double g = bench::runProgram({"gphoto2", "--camera", "Directory Browse", "--port", "disk:" + card, "--folder",
                                            "/DCIM/100LUMIO", "--get-all-files", "--skip-existing",
                                            "--filename", theirs + "/%f.%C"});
        if (g < 0 || filesIn(theirs) != count) {
            std::printf("camera: import %.2f s; gphoto2 did not run (install gphoto2)\n", viaCamera);
            gphoto = -1;
            break;
        }
        gphoto = std::min(gphoto, g);
        gphotoSync = std::min(gphotoSync, g + syncFiles(theirs));
        fs::remove_all(theirs, ec);
    }
    if (gphoto > 0)
        std::printf("camera: import %.2f s (%.0f files/s)   gphoto2 --get-all-files %.2f s   ratio %.2f (target <= 1.20)\n",
                    viaCamera, double(count) / viaCamera, gphoto, viaCamera / gphoto);
    if (gphoto > 0) {
        std::printf("        gphoto2 then sync of its copies %.2f s   ratio %.2f\n", gphotoSync, viaCamera / gphotoSync);
        const double flush = flushPerFile(root + "/flush", std::size_t(fs::file_size(first)), std::min<std::size_t>(count, 100));
        std::printf("        this disk flushes one copy in %.1f ms: the %zu copies, flushed and read back before they\n"
                    "        are recorded, take %.2f s one after another, which gphoto2 leaves in the page cache\n",
                    flush * 1e3, count, flush * double(count));
    }
    TevDatabase::releaseLibrary();
    return 0;
}
