// The upload engine's throughput and memory on a large movie, each against its floor.
//
// 1. A movie of N bytes (default 2 GiB, a file with holes: reading it costs no disk)
//    sent by the engine to the local upload server (plugins/videoupload/testdata), and
//    the same file sent by `curl -T` to the same server; the engine should stay within
//    1.2 times curl's time.
// 2. The resident memory the engine adds while it sends (the movie never sits in memory).
// 3. A connection dropped halfway: the time from the drop to the bytes flowing again.
//
// Usage: bench_videoupload [bytes (default 2147483648)]
// Prints seconds of each contender in two turns and the better of each, the ratio, the
// engine's CPU time, the memory growth in MB and the resume pause in seconds. Runs in a
// temporary folder of its own.
#include "plugins/videoupload/KVYTPramStore.h"
#include "plugins/videoupload/KVYTSettings.h"
#include "plugins/videoupload/KVYTUploadController.h"
#include "plugins/videoupload/tests/KVYTUploadTestService.h"

#include "platform/RunLoop.h"
#include "sdk/core/ZRLocalize.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double cpuSeconds()
{
    rusage u {};
    ::getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

long residentKB()
{
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}

struct Watch : KVYTUploadControllerDelegate {
    bool done = false;
    double end = 0;
    std::string error;
    long peakKB = 0;
    double lastProgress = 0, longestPause = 0, firstProgress = 0;
    void connectionError_successPath(const std::string& m, const std::vector<std::string>&) override
    {
        error = m;
        done = true;
    }
    void uploadFinish(const std::vector<std::string>&) override { done = true; }
    void updateProgressValue(std::int64_t) override
    {
        const double t = now();
        if (firstProgress == 0)
            firstProgress = t;
        if (lastProgress > 0 && t - lastProgress > longestPause)
            longestPause = t - lastProgress;
        lastProgress = t;
        peakKB = std::max(peakKB, residentKB());
    }
};

// One engine run of the file; answers seconds, or a negative number on a failure.
double sendWithEngine(const std::string& file, Watch& watch)
{
    auto store = std::make_shared<KVYTPramStore>();
    store->setTitle_forPath(std::string("bench"), file);
    store->setUploadPathArray({file});
    KVYTUploadController engine;
    engine.setParamStore(store);
    engine.setAccessToken("tok");
    engine.setRefreshToken("ref");
    engine.setRetryBaseDelay(0.05);
    engine.setDelegate(&watch);
    const double start = now();
    engine.upload();
    while (!watch.done)
        pf::RunLoop::currentRunLoop().runForTimeInterval(0.05);
    watch.end = now();
    return watch.error.empty() ? watch.end - start : -1;
}

} // namespace

int main(int argc, char** argv)
{
    const long long size = argc > 1 ? std::atoll(argv[1]) : 2147483648LL;
    pf::RunLoop::ensureApplication();
    (void)ZRLocalize::localizeObject(std::string(LUMIO_SOURCE_DIR) + "/sdk/core/resources/localizeStrings.tlc");
    kvyt::registerSettings();
    kvyttest::UploadService service;
    if (!service.ready()) {
        std::fprintf(stderr, "the local upload server did not start\n");
        return 1;
    }
    service.pointSettingsHere();
    const std::string file = service.folder() + "/movie.mp4";
    {
        std::ofstream(file, std::ios::binary).put('M');
        fs::resize_file(file, std::uintmax_t(size));
    }

    // Both contenders read the movie from the page cache: the first reader of a file with
    // holes would pay for filling it.
    {
        std::ifstream in(file, std::ios::binary);
        std::vector<char> block(1 << 20);
        while (in.read(block.data(), std::streamsize(block.size())) || in.gcount() > 0)
            ;
    }

    // 1 and 2: the engine, then curl, on the same server, in turns; the better of two each
    // (the machine is shared).
    const long before = residentKB();
    long peakKB = before;
    double engineSeconds = 1e9, curlSeconds = 1e9, engineCPU = 0, setupSeconds = 0;
    bool curlFailed = false;
    for (int round = 1; round <= 2; ++round) {
        Watch watch;
        service.setScenario("{}");
        const double cpuBefore = cpuSeconds();
        const double seconds = sendWithEngine(file, watch);
        if (seconds < 0) {
            std::fprintf(stderr, "the engine failed: %s\n", watch.error.c_str());
            return 1;
        }
        peakKB = std::max(peakKB, watch.peakKB);
        if (seconds < engineSeconds) {
            engineSeconds = seconds;
            engineCPU = cpuSeconds() - cpuBefore;
            setupSeconds = seconds - (watch.end - watch.firstProgress);
        }
        // curl sends the whole file with one PUT to a session of its own.
        const std::string sessionCmd =
            "curl -s -o /dev/null -D - -X POST -H 'Authorization: Bearer tok' -H 'X-Upload-Content-Length: " +
            std::to_string(size) + "' -H 'Content-Type: application/json' --data '{}' '" + service.origin() +
            "/upload/youtube/v3/videos?uploadType=resumable' | sed -n 's/^Location: //p' | tr -d '\\r'";
        std::string location;
        if (FILE* p = ::popen(sessionCmd.c_str(), "r")) {
            char buf[512];
            while (std::fgets(buf, sizeof buf, p))
                location += buf;
            ::pclose(p);
        }
        while (!location.empty() && (location.back() == '\n' || location.back() == '\r'))
            location.pop_back();
        const double curlStart = now();
        const std::string putCmd = "curl -s -o /dev/null -H 'Authorization: Bearer tok' -H 'Content-Type: video/*' -T '" +
                                   file + "' '" + location + "'";
        curlFailed = curlFailed || std::system(putCmd.c_str()) != 0;
        const double curl = now() - curlStart;
        curlSeconds = std::min(curlSeconds, curl);
        std::printf("round %d: engine %.2f s, curl -T %.2f s\n", round, seconds, curl);
    }

    // 3: a connection dropped halfway.
    service.setScenario(R"({"drop_at":[0.5]})");
    Watch resumed;
    const double resumedSeconds = sendWithEngine(file, resumed);

    std::printf("movie: %lld bytes\n", size);
    std::printf("engine: %.2f s (%.0f MB/s), of which the network check and the session %.2f s\n", engineSeconds,
                double(size) / engineSeconds / 1e6, setupSeconds);
    std::printf("engine CPU: %.2f s\n", engineCPU);
    std::printf("curl -T: %.2f s%s\n", curlSeconds, curlFailed ? " (curl failed)" : "");
    std::printf("engine / curl: %.2f (target at most 1.20)\n", engineSeconds / curlSeconds);
    std::printf("resident memory growth while sending: %.1f MB (target under 32)\n", double(peakKB - before) / 1024.0);
    std::printf("dropped at half: whole run %.2f s, drop to bytes flowing again %.2f s\n", resumedSeconds,
                resumed.longestPause);
    return 0;
}
