// The batch window writing real files: real JPEGs in, JPEG and TIFF out at a chosen
// size on the shared queue, failures listed, originals byte for byte unchanged.
#include "sdk/batch/KVBatchProcessWindowController.h"

#include "platform/NotificationCenter.h"
#include "platform/RunLoop.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/imaging/FileSave.h"
#include "sdk/imaging/ZRExifInfo.h"
#include "sdk/imaging/ZRJPEGLib.h"
#include "sdk/imaging/ZRUtilsImage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Binary mode, since the results are compared byte for byte.
std::string readAll(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Writes a colour gradient. A failed ASSERT in here marks the test as failed but returns only from
// this helper.
void writeJpeg(const fs::path& p, int w, int h, uint16_t orientation = 1)
{
    auto b = ZRBitmap::create(w, h, 3, 8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* px = b->row(y) + x * 3;
            px[0] = uint8_t(x * 255 / w);
            px[1] = uint8_t(y * 255 / h);
            px[2] = 90;
        }
    FileSave saver;
    ASSERT_EQ(saver.saveAsJPEG_atPath_quality_atomically(b, p.string(), 0.9f, true), 0);
    // Only the Exif tag changes; the pixels stay as stored. An orientation of 6 on a 400 by 200
    // file therefore describes an upright picture of 200 by 400.
    if (orientation != 1) {
        auto exif = ZRExifInfo::initWithPath(p.string());
        ASSERT_TRUE(exif && exif->WriteOrientation(orientation));
    }
}

// Runs the main loop in slices of 20 ms until the condition holds, because work queued for the
// main thread would never arrive if this merely slept. The limit is in seconds, and false means it
// ran out.
bool runUntil(const std::function<bool()>& done, double limit = 60)
{
    const pf::Date end = pf::dateWithTimeIntervalSinceNow(limit);
    while (!done()) {
        if (pf::Date::now() >= end)
            return false;
        pf::RunLoop::mainRunLoop().runMode_beforeDate(pf::kDefaultRunLoopMode, pf::dateWithTimeIntervalSinceNow(0.02));
    }
    return true;
}

class BatchWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pf::RunLoop::ensureApplication();
        // The tests compare texts the window shows, so the string table has to be loaded before a
        // window is used.
        ASSERT_TRUE(ZRLocalize::localizeObject(std::string(LUMIO_SOURCE_DIR) + "/sdk/core/resources/localizeStrings.tlc").ok());
        std::string templ = (fs::temp_directory_path() / "kvbatch-XXXXXX").string();
        // mkdtemp writes the final name into the string's own buffer, so dir_ is set from it only
        // afterwards.
        ASSERT_NE(::mkdtemp(templ.data()), nullptr);
        dir_ = templ;
    }
    void TearDown() override
    {
        std::error_code ec;
        // With an error code, a failed removal doesn't throw out of TearDown.
        fs::remove_all(dir_, ec);
    }
    // Starts the window's job and waits for its end notice.
    void runJob(KVBatchProcessWindowController& w)
    {
        bool finished = false;
        // Registered before start, so the end notice can't slip by; passing &w limits it to this
        // window's job.
        auto token = pf::NotificationCenter::defaultCenter().addObserverForName_object_usingBlock(
            KVBatchProcessWindowController::kDidFinishNotification, &w, [&](const pf::Notification&) { finished = true; });
        ASSERT_TRUE(w.start());
        // These two checks come before the main loop runs again, so the job can't yet have
        // delivered its end through it.
        EXPECT_TRUE(w.isRunning());
        EXPECT_FALSE(w.start()) << "a second start while one runs";
        ASSERT_TRUE(runUntil([&] { return finished; }));
        // The block refers to a local flag, so the observer has to go before the flag does.
        pf::NotificationCenter::defaultCenter().removeObserver(token);
    }
    fs::path dir_;
};

TEST_F(BatchWindowTest, SelectionWrittenAsJpegAtTheChosenSizeBesideUntouchedOriginals)
{
    writeJpeg(dir_ / "a.jpg", 800, 600);
    writeJpeg(dir_ / "b.jpg", 400, 200, 6); // stored sideways: written upright
    std::ofstream(dir_ / "notes.txt") << "not a picture";
    // Begins with the bytes of a JPEG file but holds no picture, so it passes as one at first
    // glance and fails on reading. That gives it another reason than notes.txt. The space after e0
    // also ends the hex escape.
    std::ofstream(dir_ / "broken.jpg") << "\xff\xd8\xff\xe0 cut short";
    const std::vector<std::string> inputs = {(dir_ / "a.jpg").string(), (dir_ / "b.jpg").string(),
                                             (dir_ / "notes.txt").string(), (dir_ / "missing.jpg").string(),
                                             (dir_ / "broken.jpg").string()};
    // Taken once the inputs exist and before the job starts. missing.jpg is never created, so it
    // has no entry.
    std::map<std::string, std::string> before;
    for (const auto& e : fs::directory_iterator(dir_))
        before[e.path().filename().string()] = readAll(e.path());

    auto w = std::make_shared<KVBatchProcessWindowController>();
    w->setSelectedPaths(inputs);
    w->setSelectedFolder(dir_.string());
    // Output and originals share a folder, so a.jpg is already taken and its result becomes "a
    // 1.jpg".
    w->setDefaultOutputFolder(dir_.string()); // the originals' own folder
    w->selectTabViewItemWithIdentifier("selection");
    w->setFormat(KVBatchProcessJob::Format::JPEG);
    w->setLongSide(640);
    ASSERT_EQ(w->inputPaths(), inputs);
    runJob(*w);

    for (const auto& [name, bytes] : before)
        EXPECT_EQ(readAll(dir_ / name), bytes) << name << " was changed";
    struct Out {
        const char* name;
        int width, height;
    };
    // 800 by 600 shrinks to a long side of 640, which gives 640 by 480. The sideways 400 by 200
    // turns into 200 by 400 and keeps its size, since 400 is below 640 and pictures aren't
    // enlarged.
    for (const Out& o : {Out{"a 1.jpg", 640, 480}, Out{"b 1.jpg", 200, 400}}) {
        auto info = ZRJPEGLib::jpegInfoOfFile((dir_ / o.name).string());
        ASSERT_TRUE(info) << o.name;
        EXPECT_EQ(info->width, o.width) << o.name;
        EXPECT_EQ(info->height, o.height) << o.name;
    }
    std::map<std::string, std::string> failed;
    for (const auto& f : w->shownFailures())
        failed[fs::path(f.path).filename().string()] = f.reason;
    // The whole map is compared, so a failure too many shows up as well as one that is absent.
    EXPECT_EQ(failed, (std::map<std::string, std::string>{
                          {"notes.txt", "not a picture"}, {"missing.jpg", "missing"}, {"broken.jpg", "cannot be read"}}));
    EXPECT_EQ(w->statusText(), "Done: 2 written, 3 failed");
    // No placeholder of a failed file is left behind.
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_))
        names.insert(e.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"a.jpg", "b.jpg", "notes.txt", "broken.jpg", "a 1.jpg", "b 1.jpg"}));
}

TEST_F(BatchWindowTest, FolderTabWithSubfoldersWritesFullSizeTiffs)
{
    fs::create_directories(dir_ / "in" / "sub");
    fs::create_directories(dir_ / "out");
    writeJpeg(dir_ / "in" / "top.jpg", 300, 200);
    writeJpeg(dir_ / "in" / "sub" / "deep.jpg", 120, 160);
    std::ofstream(dir_ / "in" / "readme.txt") << "skip";

    struct Case {
        bool subfolders;
        std::set<std::string> written;
    };
    // Both runs write into the same folder. The first leaves top.tif there, so the second, which
    // also descends into sub, has to call its copy "top 1.tif".
    const Case cases[] = {{false, {"top.tif"}}, {true, {"deep.tif", "top 1.tif"}}};
    auto w = std::make_shared<KVBatchProcessWindowController>();
    w->setSelectedFolder((dir_ / "in").string());
    w->setDefaultOutputFolder((dir_ / "out").string());
    w->selectTabViewItemWithIdentifier("folder");
    w->setFormat(KVBatchProcessJob::Format::TIFF);
    // Zero means no resizing; the 120 by 160 check at the end relies on it.
    w->setLongSide(0);
    for (const auto& c : cases) {
        w->setIncludeSubfolders(c.subfolders);
        runJob(*w);
        std::set<std::string> written;
        // Lists what the latest job wrote: top.tif of the first run must not turn up again in the
        // second.
        for (const auto& p : w->currentJob()->writtenFiles())
            written.insert(fs::path(p).filename().string());
        EXPECT_EQ(written, c.written) << "subfolders " << c.subfolders;
        // In the folder tab readme.txt is passed over silently, whereas a text file chosen in the
        // selection tab is reported as a failure.
        EXPECT_TRUE(w->shownFailures().empty());
    }
    auto deep = ZRUtilsReadImageWithoutCache((dir_ / "out" / "deep.tif").string(), 0);
    ASSERT_TRUE(deep);
    EXPECT_EQ(deep->width(), 120);
    EXPECT_EQ(deep->height(), 160);
}

TEST_F(BatchWindowTest, NothingToDoAndAMissingOutputFolder)
{
    auto w = std::make_shared<KVBatchProcessWindowController>();
    w->selectTabViewItemWithIdentifier("selection");
    w->setSelectedPaths({});
    // With no input no job begins, so there is no end notice to wait for and runJob can't be used.
    EXPECT_FALSE(w->start());
    EXPECT_EQ(w->statusText(), "There are no pictures to process.");

    writeJpeg(dir_ / "a.jpg", 64, 64);
    w->setSelectedPaths({(dir_ / "a.jpg").string()});
    w->setDefaultOutputFolder((dir_ / "gone").string());
    // A missing output folder doesn't stop the start: the job runs, and the picture is listed as
    // failed.
    runJob(*w);
    ASSERT_EQ(w->shownFailures().size(), 1u);
    EXPECT_EQ(w->shownFailures()[0].reason, "output folder missing");
    EXPECT_FALSE(fs::exists(dir_ / "gone"));
}

} // namespace
