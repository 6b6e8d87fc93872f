// Red-eye figures: the helper's real start (launch to its name on the bus and to
// its first answer), what a client waits with the launcher's look-up, and one correction of a 24-megapixel image end to end (files out, kit, files
// back), through the proxy and through the image filter. Run under a session bus.
#include "frameworks/redeye/CTevIPFilterRedEye.h"
#include "frameworks/redeye/TevKlrManager.h"
#include "frameworks/redeye/ZRIRISSWrapper.h"

#include "platform/RunLoop.h"
#include "platform/Task.h"
#include "sdk/imaging/ITevImage.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <unistd.h>
#include <vector>

namespace {

// Seconds of a clock that does not jump when the system time is changed. Its zero point means
// nothing by itself, so just differences between two calls are used.
double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A 6000 x 4000 BGR image with red discs of radius 20 every 500 pixels.
ITevImage* bigImage()
{
    ITevImage* img = nullptr;
    if (TevIP2_CreateImage(6000, 4000, kTevColorBGR, 8, &img) != kTevOK)
        return nullptr;
    void* px = nullptr;
    img->LockPixels(&px);
    for (int y = 0; y < 4000; ++y) {
        // Rows are reached through the image's own row length, which may be more than the 18000
        // bytes that 6000 pixels of three bytes need.
        auto* row = static_cast<std::uint8_t*>(px) + y * img->GetBytesPerRow();
        for (int x = 0; x < 6000; ++x) {
            // Each 500-pixel tile has its disc at its centre. With 12 tiles across and 8 down that
            // makes 96 discs, centred on the points that main corrects. At 20 pixels to the side
            // dx * dx is 400 and still red; at 21 it is 441 and background.
            const int dx = (x % 500) - 250, dy = (y % 500) - 250;
            const bool red = dx * dx + dy * dy <= 400;
            // The bytes are blue, green, red. The background varies blue from 60 to 99 and green
            // from 80 to 119 but keeps red at 110, well under the threshold of redPixels.
            row[3 * x] = red ? 35 : static_cast<std::uint8_t>(60 + x % 40);
            row[3 * x + 1] = red ? 30 : static_cast<std::uint8_t>(80 + y % 40);
            row[3 * x + 2] = red ? 215 : 110;
        }
    }
    img->UnlockPixels();
    return img;
}

// Counts pixels with red above 150 and blue below 80. A disc pixel (red 215, blue 35) passes; the
// background with its red of 110 does not. Comparing the count before and after a correction shows
// how much red went.
int redPixels(ITevImage* img)
{
    void* px = nullptr;
    img->LockPixels(&px);
    int n = 0;
    for (int y = 0; y < img->GetHeight(); ++y) {
        const auto* row = static_cast<const std::uint8_t*>(px) + y * img->GetBytesPerRow();
        for (int x = 0; x < img->GetWidth(); ++x)
            n += (row[3 * x + 2] > 150 && row[3 * x] < 80) ? 1 : 0;
    }
    img->UnlockPixels();
    return n;
}

} // namespace

int main()
{
    pf::RunLoop::ensureApplication();
    auto m = TevKlrManager::sharedManager();
    auto bundle = m->klrBundle();
    if (!bundle) {
        std::fprintf(stderr, "no red-eye helper bundle\n");
        return 1;
    }
    // The helper's real start: launch, its name on the bus (looked for every
    // millisecond), and its first answer (the kit set-up every client asks first).
    std::vector<double> named, answered;
    for (int i = 0; i < 5; ++i) {
        pf::Task task;
        // The run's number and this process's id make the bus name unique, so a helper from an
        // earlier run or from a second benchmark cannot answer in place of the new one.
        const std::string name = bundle->bundleIdentifier() + ".bench" + std::to_string(i) + ".p" +
                                 std::to_string(getpid());
        task.setLaunchPath(bundle->executablePath());
        task.setArguments({"--client", name});
        const double t0 = now();
        if (!task.launch())
            break;
        pf::Connection::LookUp how;
        // 5000 tries a millisecond apart bound the wait to about five seconds plus the time of the
        // look-ups themselves. The process id exists once the launch has succeeded, so this has to
        // come after it.
        how.tries = 5000;
        how.firstDelay = 0;
        how.delay = 0.001;
        how.expectedPid = task.processIdentifier();
        auto proxy = pf::Connection::lookUpRootProxy(name, how);
        const double tNamed = now() - t0;
        // Without a proxy its error is carried over into the result of the call, so a missing name
        // and a failed first call end in the same branch below.
        auto first = proxy ? (*proxy)->call("setupBundle", {}, 30) : pf::Result<pf::RemoteValue>(proxy.error());
        const double tAnswered = now() - t0;
        // The helper is ended before the answer is examined, so the early return on failure does
        // not leave one running.
        task.terminate(1.0);
        if (!first) {
            std::fprintf(stderr, "the red-eye helper did not answer: %s\n", first.errorMessage().c_str());
            return 1;
        }
        named.push_back(tNamed);
        answered.push_back(tAnswered);
    }
    // Reached with nothing measured when the very first launch failed. The figures below take the
    // front and back of the lists, which must not be empty. A later failed launch just leaves
    // fewer runs.
    if (named.empty()) {
        std::fprintf(stderr, "no red-eye helper (is a session bus running?)\n");
        return 1;
    }
    // The two lists are sorted separately, so the figures in one column may come from different
    // runs. With five runs the median is index 2.
    std::sort(named.begin(), named.end());
    std::sort(answered.begin(), answered.end());
    std::printf("red-eye helper start, %zu runs (min / median / max):\n", named.size());
    std::printf("  launch to name on the bus:  %.3f / %.3f / %.3f s\n", named.front(), named[named.size() / 2],
                named.back());
    std::printf("  launch to first answer:     %.3f / %.3f / %.3f s (kit set-up included)\n", answered.front(),
                answered[answered.size() / 2], answered.back());

    // What a client waits for with the launcher's bounded look-up polls.
    std::vector<double> starts;
    for (int i = 0; i < 5; ++i) {
        const double t0 = now();
        auto c = m->launchClient();
        if (!c)
            break;
        starts.push_back(now() - t0);
    }
    if (!starts.empty()) {
        std::sort(starts.begin(), starts.end());
        std::printf("  client launch to proxy (the launcher's look-up polls): %.3f / %.3f / %.3f s\n", starts.front(),
                    starts[starts.size() / 2], starts.back());
    }

    ITevImage* img = bigImage();
    if (!img)
        return 1;
    const int before = redPixels(img);
    {
        const double t0 = now();
        ZRIRISSWrapper w;
        const double tStart = now();
        // Zero means success, and each later step runs only while the code is still zero. After a
        // failure the remaining intervals are close to nothing, so the times have to be read
        // together with the printed code.
        std::uint32_t code = w.setupBundle();
        const double tSetup = now();
        if (code == 0)
            code = w.setITevImage(img);
        const double tSet = now();
        // The centres run from 250 to 3750 down and 250 to 5750 across, 8 times 12, which gives
        // the 96 corrections named in the output. The first failure ends both loops.
        for (int y = 250; code == 0 && y < 4000; y += 500)
            for (int x = 250; code == 0 && x < 6000; x += 500)
                code = w.correctSpecifiedRedEye_override({x, y, 22}, false);
        const double tCorrect = now();
        // The result is written back into the image that was sent, so the count of red pixels
        // taken for the printout is the count after correction.
        if (code == 0)
            code = w.getITevImage(img);
        const double tGet = now();
        std::printf("24 MP through the proxy (code %u): helper %.3f s, kit set-up %.3f s, image to helper %.3f s, "
                    "96 corrections %.3f s, image back %.3f s, total %.3f s; red pixels %d -> %d\n",
                    code, tStart - t0, tSetup - tStart, tSet - tSetup, tCorrect - tSet, tGet - tCorrect, tGet - t0,
                    before, redPixels(img));
    }
    img->Release();

    // A new image is needed, because the one before may have had its discs corrected.
    img = bigImage();
    TEVIP2::CTevIPFilterRedEye* f = TEVIP2::CTevIPFilterRedEye::Create();
    // The area just encloses the first disc: its centre is 250 and its radius 20, so it spans 230
    // to 270, which is 41 pixels each way. The other 95 discs are left unmarked.
    f->AddArea({230, 230, 41, 41}, 0);
    // Starts as null so that the check after the filter can tell whether there is a picture to
    // release.
    ITevImage* out = nullptr;
    const double t0 = now();
    const std::uint32_t code = f->DoFilter(&out, img, nullptr, nullptr, false, nullptr, 0);
    std::printf("24 MP through the filter, one marked eye (code 0x%X): %.3f s\n", code, now() - t0);
    if (out)
        out->Release();
    f->Release();
    img->Release();

    // The automatic correction of a 24 MP photograph-sized image through the filter.
    img = bigImage();
    // A fresh filter, so the area marked above does not carry over into the automatic run.
    f = TEVIP2::CTevIPFilterRedEye::Create();
    f->SetApplyAutoCorrection(true);
    // The pointer still holds the picture released above. Without the reset, a filter run that
    // sets nothing would lead to a second release.
    out = nullptr;
    const double a0 = now();
    const std::uint32_t autoCode = f->DoFilter(&out, img, nullptr, nullptr, false, nullptr, 0);
    std::printf("24 MP automatic correction through the filter (code 0x%X): %.3f s\n", autoCode, now() - a0);
    if (out)
        out->Release();
    f->Release();
    img->Release();
    TevKlrManager::releaseSharedManager();
    return 0;
}
