// The shell's edit-cache updater on the shared queue, with a catalogue on disk and
// real DNG files: a RAW file with a record gets its developed JPEG in "Photos",
// named in the catalogue; an export of the same file has the same pixels.
#include <gtest/gtest.h>

#include "app/shell/TevEditCacheUpdater.h"
#include "app/shell/ZRShellOutside.h"
#include "platform/testing/TestHelpers.h"
#include "sdk/catalogue/TevDatabase.h"
#include "sdk/catalogue/TevKV3ImportOperation.h"
#include "sdk/export/TevExportCommand.h"
#include "sdk/imaging/ZRImageFilter.h"
#include "sdk/imaging/ZRRawDevelopEngine.h"
#include "sdk/imaging/testing/ZRTestDNG.h"
#include "sdk/operations/TevOperationQueue.h"

#include <cmath>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

pf::Value dict(pf::Dictionary d) { return pf::Value(std::move(d)); }

// A record as the development function writes it: a quarter turn, trimmed, sepia.
pf::Value editRecord()
{
    // The values go under zrBatchParams and the apply flags under zrBatchHeaderState. The trimming
    // rectangle is meant for the turned picture: the 200 by 140 file becomes 140 by 200, where 20
    // + 100 = 120 columns and 10 + 150 = 160 rows both fit.
    pf::Dictionary params{
        {"zrTrimming", dict({{"zrTrimmingApply", 1}, {"zrTrimmingType", 10}, {"zrTrimmingX", 20}, {"zrTrimmingY", 10},
                             {"zrTrimmingWidth", 100}, {"zrTrimmingHeight", 150}})},
        {"zrExposureBias", dict({{"zrSettingValue", 0.5}})},
        {"zrRawDevPluginInfo", dict({{"zrRotate", 90}})},
        {"zrEditMonochromeSepia", dict({{"zrEditMonochromeSepiaMode", 2}})}};
    pf::Dictionary header{{"zrTrimming", dict({{"zrStateApply", true}})},
                          {"zrExposureBias", dict({{"zrStateApply", true}})}};
    return dict({{"zrBatchParams", params}, {"zrBatchHeaderState", header}});
}

// Each test gets its own folder with a catalogue and one imported DNG file that has no record yet.
// A test stores editRecord() when it needs one, then compares what was written with saverPixels().
class EditCache : public ::testing::Test {
protected:
    fs::path dir;
    std::string raw;
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/editcache-XXXXXX";
        dir = ::mkdtemp(tmpl);
        fs::create_directories(dir / "catalogue");
        // The library must be open before the file can be inserted below.
        ASSERT_TRUE(TevDatabase::initializeLibrary((dir / "catalogue").string()).ok());
        ZRTestDNG dng;
        dng.width = 200;
        dng.height = 140;
        // Red grows with x and green with y, so a picture that is turned or trimmed wrongly
        // differs clearly from the right one. The largest values, about 0.85 and 0.66, stay below
        // 1.
        dng.scene = [](int x, int y) { return std::array<double, 3>{0.05 + 0.004 * x, 0.1 + 0.004 * y, 0.3}; };
        raw = (dir / "shot.dng").string();
        dng.write(raw);
        // Puts the file into the catalogue at once, which gives it the ID that the test by file ID
        // looks up.
        ASSERT_TRUE(TevKV3ImportOperation::
                        insertFileToDB_albumID_importDate_directInsert_withFileDBMgr_fileID_fileDBRecord_thumbData_recordType_commit(
                            raw, 0, nullptr, true, nullptr, nullptr, nullptr, nullptr, 0, true));
    }
    void TearDown() override
    {
        // The library is let go before its folder is deleted.
        TevDatabase::releaseLibrary();
        // With an error code a failed removal does not throw out of TearDown.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // The saver's development, as 8-bit RGB.
    ZRBitmapRef saverPixels()
    {
        // Develops the file directly, without queue or JPEG, using the record stored at this
        // moment. It therefore has to be called while the record a test wants to compare with is
        // still in the catalogue.
        auto engine = ZRRawDevelopEngine::shared();
        EXPECT_TRUE(engine.ok()) << engine.errorMessage();
        auto r = (*engine)->developFileWithRecord(raw, TevDatabase::editCacheBatchParamForFile(raw), 1, {});
        EXPECT_TRUE(r.ok()) << r.errorMessage();
        ZRBitmapRef b = r.value();
        // Brings the result to the three bytes per pixel that difference() reads.
        EXPECT_TRUE(ZRImageFilter::normalizePixels(b));
        return b;
    }
    static ZRBitmapRef decoded(const std::string& path)
    {
        // The picture is read with its orientation applied and without multi-aspect trimming. A
        // null result means it could not be read, so callers check before using it.
        auto img = ZRImageFilter::imageWithContentsOfFile_applyOrientation_useScreennail_doDevelopIfNoScreennail_applyMultiAspectTrimming(
            path, true, false, true, false);
        return img ? ZRImageFilter::bitmapImageRepWithITevImage(img->object()) : nullptr;
    }
    // Mean absolute difference of two 8-bit RGB pictures of one size, in levels.
    static double difference(const ZRBitmap& a, const ZRBitmap& b)
    {
        EXPECT_EQ(a.width(), b.width());
        EXPECT_EQ(a.height(), b.height());
        // The expectations above report a mismatch but do not stop the function. Returning here
        // keeps the loop from reading past the smaller picture, and 1e9 fails any comparison with
        // a limit of 2.
        if (a.width() != b.width() || a.height() != b.height())
            return 1e9;
        double sum = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width() * 3; ++x)
                sum += std::abs(int(a.row(y)[x]) - int(b.row(y)[x]));
        // Averaged over all samples, three per pixel: if every sample were off by one level, the
        // result would be 1.0.
        return sum / (a.width() * a.height() * 3.0);
    }
};

} // namespace

TEST_F(EditCache, TheQueueRebuildsARawFilesEditedCopyWithItsRecord)
{
    ASSERT_TRUE(TevDatabase::setEditCacheBatchParam_forFile_commit_fileDBMgr(editRecord(), raw, true, nullptr));
    // The shell's queue carries the updater.
    ZRShellOutside outside;
    auto queue = outside.createOperationQueue();
    auto op = queue->requestAsyncUpdateCacheOfFile(raw);
    ASSERT_TRUE(op);
    // The main loop is turned while the operation runs, for at most 60 seconds.
    ASSERT_TRUE(pf::testing::runMainLoopUntil([&] { return op->isFinished(); }, 60));
    ASSERT_TRUE(op->didUpdate());
    auto cache = TevDatabase::editCacheFileForFile(raw);
    ASSERT_TRUE(cache);
    EXPECT_EQ(fs::path(*cache).parent_path(), fs::path(TevDatabase::editCacheDirectory()));
    EXPECT_EQ(fs::path(*cache).extension(), ".jpg");
    ZRBitmapRef copy = decoded(*cache);
    ASSERT_TRUE(copy);
    // Turned a quarter, then trimmed in the turned picture (unturned, 150 rows would not fit).
    EXPECT_EQ(copy->width(), 100);
    EXPECT_EQ(copy->height(), 150);
    // JPEG loses a little, so the copy is held to a mean of under two levels and not to equality.
    EXPECT_LT(difference(*copy, *saverPixels()), 2.0);
    // Kept for the second rebuild, whose time may be equal on a coarse clock but not earlier.
    const auto written = fs::last_write_time(*cache);

    // A second rebuild writes over the same file; a file without a record or not a
    // RAW file rebuilds nothing.
    auto again = queue->requestAsyncUpdateCacheOfFile(raw);
    ASSERT_TRUE(pf::testing::runMainLoopUntil([&] { return again->isFinished(); }, 60));
    EXPECT_TRUE(again->didUpdate());
    EXPECT_EQ(TevDatabase::editCacheFileForFile(raw), cache);
    EXPECT_GE(fs::last_write_time(*cache), written);
    // Removing the record also takes away the catalogue's name for the copy. The next request
    // still finishes, but reports that it updated nothing.
    TevDatabase::removeEditCacheForFile_commit(raw, true);
    auto none = queue->requestAsyncUpdateCacheOfFile(raw);
    ASSERT_TRUE(pf::testing::runMainLoopUntil([&] { return none->isFinished(); }, 60));
    EXPECT_FALSE(none->didUpdate());
    EXPECT_FALSE(TevDatabase::editCacheFileForFile(raw));
}

TEST_F(EditCache, ACancelledRebuildWritesNothing)
{
    ASSERT_TRUE(TevDatabase::setEditCacheBatchParam_forFile_commit_fileDBMgr(editRecord(), raw, true, nullptr));
    TevEditCacheUpdater updater;
    // Made by hand and never queued: it only carries the cancelled state to the updater, which is
    // called directly.
    TevAsyncUpdateCacheOperation op(raw, 0, 0, {});
    op.cancel();
    EXPECT_FALSE(updater.updateCacheOfFile(raw, 0, op));
    EXPECT_FALSE(TevDatabase::editCacheFileForFile(raw));
}

TEST_F(EditCache, AnExportOfTheFileHasTheSaversPixels)
{
    ASSERT_TRUE(TevDatabase::setEditCacheBatchParam_forFile_commit_fileDBMgr(editRecord(), raw, true, nullptr));
    fs::create_directories(dir / "out");
    TevExportCommand cmd;
    cmd.setSrcFilesArray({raw});
    TevExportSettings s;
    s.location = TevExportSettings::ChosenFolder;
    s.destinationFolder = (dir / "out").string();
    // The best JPEG quality keeps the loss small enough for the two-level limit below.
    s.image.quality = 1.0f;
    ASSERT_TRUE(cmd.exportWithSettings(s));
    // The list of written files is read only after the operation has finished.
    cmd.operation()->waitUntilFinished();
    ASSERT_EQ(cmd.operation()->writtenFiles().size(), 1u);
    ZRBitmapRef exported = decoded(cmd.operation()->writtenFiles()[0]);
    ASSERT_TRUE(exported);
    EXPECT_LT(difference(*exported, *saverPixels()), 2.0);
    // Without its record the file exports as LibRaw develops it, untrimmed.
    TevDatabase::removeEditCacheForFile_commit(raw, true);
    TevExportCommand plain;
    plain.setSrcFilesArray({raw});
    ASSERT_TRUE(plain.exportWithSettings(s));
    plain.operation()->waitUntilFinished();
    ASSERT_EQ(plain.operation()->writtenFiles().size(), 1u);
    ZRBitmapRef untouched = decoded(plain.operation()->writtenFiles()[0]);
    ASSERT_TRUE(untouched);
    // The full width of the source: trimmed it would be 100, and turned it would be 140.
    EXPECT_EQ(untouched->width(), 200);
}

TEST_F(EditCache, RebuildsByCatalogueFileIDAndAtOnceWhileTheGeneralQueueIsHeld)
{
    ASSERT_TRUE(TevDatabase::setEditCacheBatchParam_forFile_commit_fileDBMgr(editRecord(), raw, true, nullptr));
    ZRShellOutside outside;
    auto queue = outside.createOperationQueue();
    const std::uint64_t id = TevDatabase::fileIDOfFile(raw);
    // 0 means no ID, and with it the request below would prove nothing.
    ASSERT_NE(id, 0u);

    // By ID: an ID the catalogue does not know and 0 are passed over.
    ASSERT_TRUE(queue->requestAsyncUpdateCacheWithFileIDArray({id + 1000, 0, id}));
    ASSERT_TRUE(pf::testing::runMainLoopUntil([&] { return TevDatabase::editCacheFileForFile(raw).has_value(); }, 60));
    // The catalogue can name the copy before the queue has let go of the operation. Waiting for
    // both gives the rounds below a queue with no work left for this file.
    ASSERT_TRUE(pf::testing::runMainLoopUntil([&] { return !queue->operationForAsyncUpdateCacheOfFile(raw); }, 60));
    const auto cache = TevDatabase::editCacheFileForFile(raw);
    ASSERT_TRUE(cache && fs::exists(*cache));
    ZRBitmapRef copy = decoded(*cache);
    ASSERT_TRUE(copy);
    EXPECT_LT(difference(*copy, *saverPixels()), 2.0);

    // With the general queue held, only the immediate form runs.
    struct Case {
        bool immediately;
        bool runsWhileHeld;
    };
    for (const Case c : {Case{false, false}, Case{true, true}}) {
        // The file goes but the catalogue still names it, so finding it again at the end of the
        // round shows that this round wrote it.
        fs::remove(*cache);
        queue->generalQueue().setSuspended(true);
        auto op = queue->requestAsyncUpdateCacheOfFile_withFileID_priority_immediately(raw, id, 0, c.immediately);
        ASSERT_TRUE(op);
        // Where the operation must not run, 1.5 seconds of waiting are enough to see that it stays
        // put. Where it must, the wait ends as soon as it is done.
        const bool ran = pf::testing::runMainLoopUntil([&] { return op->isFinished(); }, c.runsWhileHeld ? 60 : 1.5);
        EXPECT_EQ(ran, c.runsWhileHeld) << "immediately " << c.immediately;
        // Releases the held operation, so that in both rounds the update can be checked once it
        // has finished.
        queue->generalQueue().setSuspended(false);
        ASSERT_TRUE(pf::testing::runMainLoopUntil([&] { return op->isFinished(); }, 60));
        EXPECT_TRUE(op->didUpdate()) << "immediately " << c.immediately;
        EXPECT_TRUE(fs::exists(*cache)) << "immediately " << c.immediately;
    }
    // Nothing may still be working on the catalogue when TearDown releases it.
    queue->cancel();
    queue->waitUntilDone();
}
