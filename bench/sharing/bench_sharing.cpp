// bench_sharing: N camera-size JPEGs (200 of 4000 x 3000 unless told) prepared for
// Flickr at size code 4 (1024 pixels on the longer side) against vipsthumbnail -s 1024
// over the same files; the prepared files uploaded by the Flickr manager to a server on
// 127.0.0.1 against curl -F posting them to the same server; the longest stall of the
// main thread's run loop while the upload runs on a thread of its own. Then a photo
// storage task of M pictures (1,000 of 800 x 600 unless told) to its server on 127.0.0.1
// against curl -F posting the same two parts of each picture to the same server. And the
// work pane's previews of the N JPEGs with correction on, as the function writes them,
// against vipsthumbnail making the same size (640 pixels on the longer side).
// Usage: bench_sharing [count] [width] [height] [storage count]
#include "plugins/sharing/TevSNSCustomThumbOperation.h"
#include "plugins/sharing/TevSNSMgrFlicker.h"
#include "plugins/sharing/TevSNSMgrZK.h"
#include "plugins/sharing/TevSNSUploadContext.h"
#include "plugins/sharing/tests/FakeFlickr.h"
#include "plugins/sharing/tests/FakeZK.h"

#include "platform/RunLoop.h"
#include "platform/Task.h"
#include "platform/Timer.h"
#include "platform/testing/PrivateKeyring.h"
#include "sdk/imaging/FileSave.h"
#include "sdk/imaging/ZRBitmap.h"
#include "sdk/imaging/ZRImageFilter.h"

#include <QApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// A camera-like picture: soft colour fields with sensor-like noise, so that it
// compresses as a photograph does.
std::string writePicture(const std::string& dir, int index, int w, int h)
{
    auto bitmap = ZRBitmap::create(w, h, 3, 8);
    // The seed depends on the index alone, so a picture has the same pixels on each run while its
    // neighbours differ: index 0 starts from 2463534242, index 1 from 2463542161. The three shifts
    // below are a xorshift step, which would stay at zero if it ever started there.
    std::uint32_t noise = 2463534242u + std::uint32_t(index) * 7919u;
    for (int y = 0; y < h; ++y) {
        std::uint8_t* px = bitmap->row(y);
        for (int x = 0; x < w; ++x, px += 3) {
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            // The low four bits are 0 to 15, so the grain runs from -8 to 7. One value serves all
            // three channels, which makes the noise one of brightness, not of colour.
            const int grain = int(noise & 15) - 8;
            const double u = double(x) / w, v = double(y) / h;
            // Clamping comes before the narrowing: at the top left corner the field is 0, and a
            // grain of -8 would otherwise wrap round to 248, a bright speck in a dark area.
            px[0] = std::uint8_t(std::clamp(int(200 * u + 30 * v) + grain, 0, 255));
            px[1] = std::uint8_t(std::clamp(int(90 + 120 * v * (1 - u)) + grain, 0, 255));
            // The index moves the blue level by 0 to 39. At its highest the sum is 60 + 150 + 7 +
            // 39 = 256, one more than a byte holds, so the clamp matters here too.
            px[2] = std::uint8_t(std::clamp(int(60 + 150 * (1 - v)) + grain + index % 40, 0, 255));
        }
    }
    const std::string path = dir + "/camera-" + std::to_string(index) + ".jpg";
    FileSave writer;
    writer.saveAsJPEG_atPath_quality_atomically(bitmap, path, 0.9f, false);
    return path;
}

// Blocks until the program has ended, so a clock read before and after covers its start, work and
// exit. Returns the exit status, or -1 when it could not be launched; the callers print that
// number beside the ratio.
int run(const std::string& program, const std::vector<std::string>& arguments)
{
    pf::Task task;
    task.setLaunchPath(program);
    task.setArguments(arguments);
    // The tool's own output would otherwise mix with the printed figures.
    task.setStandardOutput(pf::Task::Stream::Null);
    if (!task.launch())
        return -1;
    task.waitUntilExit();
    return task.terminationStatus();
}

} // namespace

int main(int argc, char** argv)
{
    // The arguments go by position, so a storage count needs the three before it: "50 2000 1500
    // 100" prepares 50 pictures of 2000 x 1500 and later stores 100 small ones.
    const int n = argc > 1 ? std::atoi(argv[1]) : 200, w = argc > 2 ? std::atoi(argv[2]) : 4000,
              h = argc > 3 ? std::atoi(argv[3]) : 3000;
    // The token stored here is the one the curl configuration puts in its Authorization header
    // further down.
    pf::testing::PrivateKeyring keyring;
    if (!keyring.ready() || !keyring.store(kTevUDSNSToken2, "acc-token") || !keyring.store(kTevUDSNSToken3, "acc-secret")) {
        std::fprintf(stderr, "no key store\n");
        return 1;
    }
    QApplication app(argc, argv);
    pf::RunLoop::ensureApplication();
    ZRImageFilter::initLibrary();
    char pattern[] = "/tmp/bench-sharing-XXXXXX";
    // mkdtemp writes the final name over the six X's, so the pattern has to be a writable array,
    // and it is copied to dir only afterwards.
    if (!::mkdtemp(pattern))
        return 1;
    const std::string dir = pattern;
    // vipsthumbnail replaces %s with the source's base name, so camera-0.jpg gives camera-0.jpg
    // again; written to dir itself it would replace the source.
    fs::create_directories(dir + "/vips");
    std::vector<std::string> sources;
    for (int i = 0; i < n; ++i)
        sources.push_back(writePicture(dir, i, w, h));
    std::printf("%d JPEGs of %d x %d\n", n, w, h);

    // Preparation at 1024 pixels, as the upload prepares them, one after the other.
    auto manager = std::make_shared<TevSNSMgrFlicker>();
    // Done before the clock starts; the loop then asks this same manager for the destination of
    // each source.
    manager->makeTemporarySubDirectory();
    std::vector<std::string> prepared;
    auto start = Clock::now();
    for (const auto& s : sources) {
        const std::string dst = manager->temporaryFileForFile(s);
        // No correction, a default crop rectangle and no rotation, to stay close to the plain
        // resize asked of vipsthumbnail.
        if (!TevSNSMgrFlicker::exportForFlickrWithSrcFilePath_tmpFilePath_autoImageCorrection_cropArea_rotationAngle_flickrImageSize(s, dst, false, pf::Rect(),
                                                                                                           0, 4, false))
            std::fprintf(stderr, "failed: %s\n", s.c_str());
        prepared.push_back(dst);
    }
    const double ours = seconds(Clock::now() - start);
    // All the sources go into one command, so the tool pays for its start once, as our loop in
    // this process does. The brackets carry libvips save options, here the JPEG quality.
    std::vector<std::string> vipsArgs = {"-s", "1024", "-o", dir + "/vips/%s.jpg[Q=99]"};
    vipsArgs.insert(vipsArgs.end(), sources.begin(), sources.end());
    start = Clock::now();
    const int vipsStatus = run("/usr/bin/vipsthumbnail", vipsArgs);
    const double vips = seconds(Clock::now() - start);
    // Ratios here are our time over the other's, so 12 s against 10 s prints 1.20 and less than 1
    // means we are faster. A time of zero prints 0.00 instead of dividing by it.
    std::printf("preparation at 1024 px:   %8.2f s   vipsthumbnail -s 1024 %8.2f s (status %d)   ratio %.2f\n", ours, vips,
                vipsStatus, vips > 0 ? ours / vips : 0.0);

    // The work pane's previews, corrected, one after the other as the function's queue writes them.
    fs::create_directories(dir + "/previews");
    // A second folder, because the base names are the same as in the 1024-pixel run.
    fs::create_directories(dir + "/vips640");
    int previewsWritten = 0;
    start = Clock::now();
    for (const auto& s : sources)
        if (TevSNSCustomThumbOperation::createCustomThumbnailFileWithFilePath_dstDir_applyAutoImageCorrection_cropArea(
                s, dir + "/previews", true, pf::Rect()))
            ++previewsWritten;
    const double previews = seconds(Clock::now() - start);
    // The size comes from the same constant the previews use, so the two sides stay comparable if
    // it changes.
    std::vector<std::string> vipsPreviewArgs = {"-s", std::to_string(TevSNSCustomThumbOperation::kPreviewLongSide), "-o",
                                                dir + "/vips640/%s.jpg[Q=80]"};
    vipsPreviewArgs.insert(vipsPreviewArgs.end(), sources.begin(), sources.end());
    start = Clock::now();
    const int vipsPreviewStatus = run("/usr/bin/vipsthumbnail", vipsPreviewArgs);
    const double vipsPreviews = seconds(Clock::now() - start);
    std::printf("previews, corrected, of %d: %8.2f s   vipsthumbnail -s %d %8.2f s (status %d)   ratio %.2f   %d written\n",
                n, previews, TevSNSCustomThumbOperation::kPreviewLongSide, vipsPreviews, vipsPreviewStatus,
                vipsPreviews > 0 ? previews / vipsPreviews : 0.0, previewsWritten);

    // The upload on a thread of its own; the main run loop meanwhile fires every 5 ms.
    sharingtest::FakeFlickr service;
    sharingtest::pointDefaultsAt(service);
    auto setting = std::make_shared<TevSNSSetting>();
    manager->setSetting(setting);
    auto context = std::make_shared<TevSNSUploadContext>();
    context->setUploadFileArray(prepared);
    // Set by the upload thread and polled by the main thread, hence atomic. The stall figures
    // below need no such care: the timer's block runs in the main run loop, on the thread that
    // reads them.
    std::atomic<bool> done{false};
    double longest = 0;
    auto last = Clock::now();
    // Keeps the widest gap between two firings, in milliseconds. The interval itself is part of
    // it, so an undisturbed loop shows about 5 ms, not 0.
    auto timer = pf::Timer::scheduledTimerWithTimeInterval_target_repeats(0.005, nullptr, [&](pf::Timer&) {
        const auto now = Clock::now();
        longest = std::max(longest, seconds(now - last) * 1000.0);
        last = now;
    }, true);
    start = Clock::now();
    // The thread works on main's locals by reference, so they must stay alive and untouched until
    // the join.
    std::thread uploader([&] {
        manager->setInUploadTask(true);
        manager->uploadWithSetting_uploadListController_uploadContext(*setting, nullptr, *context);
        done = true;
    });
    // Restarts the gap, so that the time since the timer was made, thread creation included, does
    // not count as a stall.
    last = Clock::now();
    // Each pass runs the loop for at most about 10 ms before looking at the flag again, so the
    // measured upload time can include that much waiting after the last file.
    while (!done)
        pf::RunLoop::currentRunLoop().runMode_beforeDate(pf::kDefaultRunLoopMode, pf::dateWithTimeIntervalSinceNow(0.01));
    // After the join the context belongs to this thread alone, and its status and count can be
    // read.
    uploader.join();
    const double upload = seconds(Clock::now() - start);
    // Stopped here, or it would go on firing in the run loop that waits for the storage task.
    timer->invalidate();
    std::ofstream config(dir + "/curl.cfg");
    const std::string url = service.origin() + "/services/upload";
    // Writes one block a file. The word "next" closes a block and resets its options, so url,
    // form, header and output are given again each time; the first block has none before it. The
    // doubled escapes leave oauth_token="acc-token" in the header curl sends.
    for (std::size_t i = 0; i < prepared.size(); ++i)
        config << (i ? "next\n" : "") << "url = \"" << url << "\"\nform = \"photo=@" << prepared[i] << "\"\n"
               << "header = \"Authorization: OAuth oauth_token=\\\"acc-token\\\"\"\noutput = \"/dev/null\"\n";
    // Closing flushes the file, which curl opens by name on the next run.
    config.close();
    start = Clock::now();
    const int curlStatus = run("/usr/bin/curl", {"-s", "-K", dir + "/curl.cfg"});
    const double curl = seconds(Clock::now() - start);
    std::printf("upload of %zu files:      %8.2f s   curl -F %8.2f s (status %d)   ratio %.2f   status %d, %lld stored\n",
                prepared.size(), upload, curl, curlStatus, curl > 0 ? upload / curl : 0.0, int(context->status()),
                static_cast<long long>(context->uploadedFileCount()));
    std::printf("longest main-thread stall during the upload: %.1f ms\n", longest);
    // Has to follow the curl run, which still posts the prepared files.
    manager->cleanupForUploadWithSetting_uploadListController_uploadContext(*setting, nullptr, *context);

    // The photo storage task: signed in, into an existing album, one two-part request a picture.
    const int storageCount = argc > 4 ? std::atoi(argv[4]) : 1000;
    // writePicture names files by index alone, so the small pictures need their own folder to
    // leave the large ones in place.
    fs::create_directories(dir + "/zk");
    std::vector<std::string> pictures;
    for (int i = 0; i < storageCount; ++i)
        pictures.push_back(writePicture(dir + "/zk", i, 800, 600));
    sharingtest::FakeZK storage;
    sharingtest::pointDefaultsAt(storage);
    auto zk = std::make_shared<TevSNSMgrZK>();
    zk->setEmail(storage.mail);
    zk->setPassword(storage.password);
    // The login flag is on only around the call that signs in and is cleared before the upload.
    // The server's own mail and password are used.
    zk->setIsLoginProcess(true);
    zk->beginCollectInformation();
    zk->setIsLoginProcess(false);
    // The sign-in is judged by the identifier the manager holds afterwards, the same one that goes
    // into the curl address below.
    if (zk->loginID() != storage.loginID) {
        std::fprintf(stderr, "the photo storage sign-in failed\n");
        return 1;
    }
    auto zkSetting = std::make_shared<TevSNSSetting>();
    zkSetting->setZKCreateNewAlbum(false);
    // The same album identifier is used for the description that curl posts.
    zkSetting->setZKSelectedAlbumID(std::string("ev-100"));
    zk->setSetting(zkSetting);
    auto zkContext = std::make_shared<TevSNSUploadContext>();
    zkContext->setUploadFileArray(pictures);
    // The flag is still true from the first upload, and the wait would end at once. It must be
    // cleared before the thread starts: cleared later, it could wipe out the thread's own signal
    // and the loop would never end.
    done = false;
    start = Clock::now();
    std::thread task([&] {
        zk->setInUploadTask(true);
        zk->uploadWithSetting_uploadListController_uploadContext(*zkSetting, nullptr, *zkContext);
        done = true;
    });
    while (!done)
        pf::RunLoop::currentRunLoop().runMode_beforeDate(pf::kDefaultRunLoopMode, pf::dateWithTimeIntervalSinceNow(0.01));
    task.join();
    const double zkUpload = seconds(Clock::now() - start);
    const std::string description = dir + "/zk/description.xml";
    {
        // The manager builds the description once, for the first picture, and curl posts that file
        // with every picture. The stream is a temporary, closed at the end of the statement, so
        // the file is complete before curl reads it.
        const auto xml = zk->requestUploadFileDataWithFile_albumID_setting(pictures[0], "ev-100", *zkSetting);
        std::ofstream(description, std::ios::binary).write(reinterpret_cast<const char*>(xml.data()), std::streamsize(xml.size()));
    }
    std::ofstream zkConfig(dir + "/zk.cfg");
    const std::string images = storage.origin() + "/m/api/" + storage.loginID + "/images/";
    // The same block layout as before, with two form parts a picture. The authorization value is
    // taken straight from the server object, so curl needs no sign-in and its time covers the
    // posts alone.
    for (std::size_t i = 0; i < pictures.size(); ++i)
        zkConfig << (i ? "next\n" : "") << "url = \"" << images << "\"\n"
                 << "form = \"lsParam01=@" << description << ";type=text/xml; charset=UTF-8\"\n"
                 << "form = \"lsParam02=@" << pictures[i] << ";type=application/octet-stream\"\n"
                 << "header = \"Authorization: auth=" << storage.uuid << "\"\nheader = \"ApiVersion: 01\"\n"
                 << "header = \"ApiPlatform: 0\"\noutput = \"/dev/null\"\n";
    zkConfig.close();
    start = Clock::now();
    const int zkCurlStatus = run("/usr/bin/curl", {"-s", "-K", dir + "/zk.cfg"});
    const double zkCurl = seconds(Clock::now() - start);
    std::printf("photo storage task of %zu files (800 x 600): %8.2f s   curl -F %8.2f s (status %d)   ratio %.2f   status %d, %lld stored\n",
                pictures.size(), zkUpload, zkCurl, zkCurlStatus, zkCurl > 0 ? zkUpload / zkCurl : 0.0,
                int(zkContext->status()), static_cast<long long>(zkContext->uploadedFileCount()));
    std::error_code ec;
    // With an error code the call does not throw if something cannot be removed, and the program
    // still ends normally after printing its figures.
    fs::remove_all(dir, ec);
    return 0;
}
