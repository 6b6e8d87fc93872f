// The readers are used from many worker threads at once (thumbnail and import
// queues): the same files read in parallel give the same answers as read alone.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Fixtures.h"
#include "sdk/imaging/ZRExifInfo.h"
#include "sdk/imaging/ZRImageFilter.h"
#include "sdk/imaging/ZRMakeThumbnail.h"

using namespace fixtures;

TEST(Concurrency, ParallelReadersAgree)
{
    // Runs before the threads start, so that library setup is not itself part of the race.
    ZRImageFilter::initLibrary();
    TempDir dir;
    std::vector<std::string> files;
    for (int i = 0; i < 6; ++i) {
        const std::string p = dir.path("f" + std::to_string(i) + ".jpg");
        writeJPEG(p, *gradient(320 + i * 16, 240));
        // Each file gets its own model and orientation, from TV-0 with 1 to TV-5 with 6, so an
        // answer taken from another file shows up.
        ASSERT_TRUE(exiftoolWrite(p, {"-Model=TV-" + std::to_string(i), "-Orientation#=" + std::to_string(1 + i % 8),
                                         "-XMP:Rating=" + std::to_string(i % 5)}));
        files.push_back(p);
    }
    const std::string dng = dir.path("r.dng");
    writeDNG(dng, 64, 48, false);

    // The threads only count their failures; the test thread checks the total once, after the
    // joins.
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 6; ++round) {
                // Eight threads over six files make some share a file in the same round: threads 0
                // and 6 both begin with file 0.
                const int i = (t + round) % int(files.size());
                auto info = ZRExifInfo::initWithPath_readOnly(files[i], true);
                if (!info || info->stringOfModelname() != "TV-" + std::to_string(i) || info->orientation() != 1 + i % 8)
                    ++mismatches;
                auto thumb = ZRMakeThumbnail::makeRotateThumbnailBitmapRepFromImagePath_thumbSize_checkFileContents(
                    files[i], {160, 160}, false);
                if (!thumb || std::max(thumb->width(), thumb->height()) != 160)
                    ++mismatches;
                // Each thread reads the DNG in one round only, thread 7 in round 1.
                if (round == t % 6 && !ZRMakeThumbnail::makeThumbnailFromImagePath_thumbSize(dng, {32, 32}))
                    ++mismatches;
            }
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(mismatches.load(), 0);
}
