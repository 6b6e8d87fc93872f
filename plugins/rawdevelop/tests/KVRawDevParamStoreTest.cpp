// The per-file parameter store on a catalogue on disk with real DNG files: the
// records it writes, the trimming it adjusts, its change sets and its custom
// thumbnail worker.
#include <gtest/gtest.h>

#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"
#include "platform/testing/TestHelpers.h"
#include "plugins/rawdevelop/KVRawDevParamStore.h"
#include "sdk/catalogue/TevDatabase.h"
#include "sdk/catalogue/TevKV3ImportOperation.h"
#include "sdk/imaging/testing/ZRTestDNG.h"
#include "sdk/rawdevcontrol/KVRawDevControl.h"

#include <chrono>
#include <dirent.h>
#include <filesystem>
#include <thread>

namespace {

namespace fs = std::filesystem;

// Checks the parameter store against a real library. The fixture opens a catalogue in a new
// temporary folder for each test, and its helpers write DNG files there and insert them. The tests
// write parameters through the store and read them back either through it or straight from
// TevDatabase, so both the stored record and the store's view of it are covered. The last two
// tests drive the thumbnail worker, which runs on a thread of its own, so they run the main loop
// while they wait for it.
pf::Value dict(pf::Dictionary d) { return pf::Value(std::move(d)); }

// Counts the threads of this process: Linux keeps one numbered directory per thread under
// /proc/self/task, and skipping names that start with a dot leaves out "." and "..". The answer is
// 0 when the directory can't be opened, so callers compare two counts instead of trusting one.
int threadCount()
{
    int n = 0;
    if (DIR* d = ::opendir("/proc/self/task")) {
        while (dirent* e = ::readdir(d))
            n += e->d_name[0] != '.';
        ::closedir(d);
    }
    return n;
}

class ParamStore : public ::testing::Test {
protected:
    fs::path dir;
    // The catalogue gets a subfolder of its own, so the DNG files written into dir sit beside the
    // library and not inside it. A failed ASSERT here makes gtest skip the test body.
    void SetUp() override
    {
        // mkdtemp replaces the X's in place, so the template has to be a writable array and not a
        // string literal.
        char tmpl[] = "/tmp/paramstore-XXXXXX";
        dir = ::mkdtemp(tmpl);
        fs::create_directories(dir / "catalogue");
        ASSERT_TRUE(TevDatabase::initializeLibrary((dir / "catalogue").string()).ok());
    }
    // The library is released before its folder is deleted, as the database would otherwise still
    // be open on files that are gone. The error_code overload keeps a failed removal from
    // throwing.
    void TearDown() override
    {
        TevDatabase::releaseLibrary();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // Writes a DNG without cataloguing it and returns its full path. The orientation is only a
    // tag: w and h are the size as stored, before any turning.
    std::string dng(const std::string& name, int w = 96, int h = 64, int orientation = 1, const std::string& xmp = "")
    {
        ZRTestDNG d;
        d.width = w;
        d.height = h;
        d.orientation = orientation;
        d.xmp = xmp;
        // Red rises from left to right and the other channels are flat. At x = 48 of w = 96 red is
        // 0.1 + 0.6 * 48 / 96 = 0.4; the leading double keeps the division from being done in
        // integers.
        d.scene = [w](int x, int) { return std::array<double, 3>{0.1 + 0.6 * x / w, 0.3, 0.2}; };
        const std::string path = (dir / name).string();
        d.write(path);
        return path;
    }
    // Writes the file and inserts it directly, with commit on, so the record is there when the
    // test goes on. The checks are EXPECT and not ASSERT because gtest's fatal macros need a
    // function that returns void.
    std::string catalogued(const std::string& name, int w = 96, int h = 64, int orientation = 1,
                           const std::string& xmp = "")
    {
        const std::string path = dng(name, w, h, orientation, xmp);
        std::uint64_t id = 0;
        EXPECT_TRUE(TevKV3ImportOperation::
                        insertFileToDB_albumID_importDate_directInsert_withFileDBMgr_fileID_fileDBRecord_thumbData_recordType_commit(
                            path, 0, nullptr, true, nullptr, &id, nullptr, nullptr, 0, true));
        EXPECT_NE(id, 0u);
        return path;
    }
    // Builds an XMP packet that records a crop as "{{x, y}, {width, height}}". The text goes
    // unescaped into an attribute in single quotes, so rect must hold no apostrophe, "<" or "&".
    static std::string cropXmp(const std::string& rect)
    {
        return "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'>"
               "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description rdf:about='' "
               "xmlns:tevLumio='http://ns.tevarne.invalid/lumio/1.0/' tevLumio:MultiAspectTrimmingRect='"
            + rect + "'/></rdf:RDF></x:xmpmeta><?xpacket end='w'?>";
    }
};

// A frame that fits the default 96 x 64 picture, so the store has no reason to drop it: 8 + 48 =
// 56 across and 4 + 32 = 36 down.
const pf::Value kTrim = dict({{"zrApplyTrimming", true},
                              {"zrTrimming", dict({{"zrTrimmingApply", 1}, {"zrTrimmingType", 10}, {"zrTrimmingX", 8},
                                                   {"zrTrimmingY", 4}, {"zrTrimmingWidth", 48}, {"zrTrimmingHeight", 32}})}});

} // namespace

TEST_F(ParamStore, StoresParametersBesideTheImageEditsItKeeps)
{
    const std::string path = catalogued("a.dng");
    // Three kinds of entry are seeded: a tilt that must survive the store's write, inserted text
    // that must go, and a contrast that must be replaced.
    pf::Dictionary params{{"zrEditTilt", dict({{"value", 2}})},
                          {"zrEditInsertText", dict({{"zrEditInsertTextInfoArray", pf::Array{"hello"}}})},
                          {"zrContrast", dict({{"zrSettingValue", 1}})}};
    pf::Dictionary header{{"zrEditInsertText", dict({{"zrStateApply", true}})}};
    // The record is put in through the database, not the store, so the store meets edits that it
    // did not write itself.
    ASSERT_TRUE(TevDatabase::setEditCacheBatchParam_forFile_commit_fileDBMgr(
        dict({{"zrBatchParams", params}, {"zrBatchHeaderState", header}}), path, true, nullptr));
    KVRawDevParamStore store;
    store.setParameter_forPath(dict({{"zrContrast", dict({{"zrSettingValue", 3}})}, {"zrRotate", 90}}), path);
    // Read from the database because the record's layout is under test: the inserted text has to
    // leave the parameters and the header state together, or the header would apply a section that
    // is gone.
    const pf::Value record = TevDatabase::editCacheBatchParamForFile(path);
    EXPECT_FALSE(record["zrBatchParams"].contains("zrEditInsertText"));
    EXPECT_FALSE(record["zrBatchHeaderState"].contains("zrEditInsertText"));
    EXPECT_EQ(record["zrBatchParams"]["zrEditTilt"]["value"].integerValue(), 2);
    EXPECT_FALSE(record.contains(KVRawDevControl::kFileSaverMark));
    const pf::Value back = store.parameterForPath(path);
    EXPECT_EQ(back["zrContrast"]["zrSettingValue"].integerValue(), 3);
    EXPECT_EQ(back["zrRotate"].integerValue(), 90);
    EXPECT_TRUE(store.isFileEdited(path));
    EXPECT_TRUE(store.changedFileIDs().containsObject(TevDatabase::fileIDOfFile(path)));
    // A copy starts with empty change sets.
    KVRawDevParamStore copy(store);
    // The copy works on the same database, where the file does have parameters, so a false answer
    // shows that the edited state comes from the store object and not from the record.
    EXPECT_FALSE(copy.isFileEdited(path));

    // One key out of both dictionaries; nothing without a file manager.
    store.removeParameterForPath_withKey_fileDBMgr(path, "zrEditTilt", nullptr);
    EXPECT_TRUE(TevDatabase::editCacheBatchParamForFile(path)["zrBatchParams"].contains("zrEditTilt"));
}

TEST_F(ParamStore, FilesOutsideTheCatalogueAndRemovals)
{
    KVRawDevParamStore store;
    // A file not yet catalogued is inserted by its first write.
    const std::string loose = dng("loose.dng");
    // Establishes that the file is unknown; otherwise the nonzero ID after the write would prove
    // nothing about the insertion.
    ASSERT_EQ(TevDatabase::fileIDOfFile(loose), 0u);
    store.setParameter_forPath(kTrim, loose);
    EXPECT_NE(TevDatabase::fileIDOfFile(loose), 0u);
    EXPECT_EQ(store.parameterForPath(loose)["zrTrimming"]["zrTrimmingX"].integerValue(), 8);
    // A path that cannot be catalogued still counts as edited, by its path.
    const std::string missing = (dir / "missing.dng").string();
    // Nothing exists at this path, so the insertion fails and the ID stays 0. Edits therefore
    // can't be tracked by file ID alone.
    store.setParameter_forPath(kTrim, missing);
    EXPECT_EQ(TevDatabase::fileIDOfFile(missing), 0u);
    EXPECT_TRUE(store.isFileEdited(missing));
    EXPECT_FALSE(store.isFileEdited((dir / "other.dng").string()));
    // No parameters for three paths: their edit caches go.
    std::vector<std::string> three = {catalogued("1.dng"), catalogued("2.dng"), catalogued("3.dng")};
    store.setParameter_forPathArray(kTrim, three);
    // Makes sure the three records exist first, so that the nil answers further down mean they
    // were removed.
    for (const auto& p : three)
        ASSERT_TRUE(TevDatabase::editCacheBatchParamForFile(p).isDictionary());
    // A nil value stands for "no parameters" and removes the records instead of storing an empty
    // one.
    store.setParameter_forPathArray(pf::Value(), three);
    for (const auto& p : three)
        EXPECT_TRUE(TevDatabase::editCacheBatchParamForFile(p).isNil()) << p;
    // The invocation's answer is what is stored.
    store.setParameter_forPathArray_withInvocation(kTrim, {three[0]}, [](const pf::Value& p, const std::string&) {
        // The parameters arrive const, so the block changes a copy and returns it. The record of
        // three[0] was removed above, so the 180 read back can only come from this answer.
        pf::Value changed = p;
        changed.mutableDictionary()["zrRotate"] = 180;
        return changed;
    });
    EXPECT_EQ(store.parameterForPath(three[0])["zrRotate"].integerValue(), 180);
}

TEST_F(ParamStore, TrimmingIsAdjustedToTheFile)
{
    KVRawDevParamStore store;
    const std::string plain = catalogued("plain.dng");
    const std::string cropped = catalogued("crop.dng", 96, 64, 1, cropXmp("{{10, 6}, {60, 40}}"));
    const std::string origin = catalogued("origin.dng", 96, 64, 1, cropXmp("{{0, 0}, {60, 40}}"));
    // Builds an applied trimming that differs only in type, left edge and width. The height stays
    // 20, well inside the 64 rows, so only the horizontal values decide the outcome.
    auto trimming = [](int type, int x, int w) {
        return dict({{"zrApplyTrimming", true},
                     {"zrTrimming", dict({{"zrTrimmingApply", 1}, {"zrTrimmingType", type}, {"zrTrimmingX", x},
                                          {"zrTrimmingWidth", w}, {"zrTrimmingHeight", 20}})}});
    };
    // keepsTrimming is checked on what the store reads back, keepsFlag on the direct answer of the
    // adjusting method, and x only when the section is kept.
    struct Case {
        const char* what;
        std::string path;
        pf::Value params;
        bool keepsTrimming, keepsFlag;
        int x;
    };
    // In a 96 wide picture 10 + 40 = 50 fits, while 80 + 40 = 120 does not and loses both section
    // and flag. Type 12 takes its frame from the file's XMP, so x turns from 0 into 10; with a
    // crop at the origin, or none, the section goes but the flag stays. Trimming that is off is
    // left alone even at x = 500, and its flag is absent because the input had none.
    const std::vector<Case> cases = {
        {"a frame inside", plain, trimming(10, 10, 40), true, true, 10},
        {"a frame past the right edge", plain, trimming(10, 80, 40), false, false, 0},
        {"the camera's crop", cropped, trimming(12, 0, 0), true, true, 10},
        {"the camera's crop at the origin", origin, trimming(12, 0, 0), false, true, 0},
        {"no crop recorded", plain, trimming(12, 0, 0), false, true, 0},
        {"trimming off", plain, dict({{"zrTrimming", dict({{"zrTrimmingApply", 0}, {"zrTrimmingType", 10},
                                                            {"zrTrimmingX", 500}})}}),
         true, false, 500},
    };
    for (const auto& c : cases) {
        store.setParameter_forPathArray(c.params, {c.path});
        const pf::Value stored = store.parameterForPath(c.path);
        EXPECT_EQ(stored.contains("zrTrimming"), c.keepsTrimming) << c.what;
        // The adjusting method is also called directly, with empty current parameters, because its
        // answer shows the flag without going through the database.
        const pf::Value adjusted = store.adjustTrimmingParamIfNeeded_currentParam_currentPath(c.params, {}, c.path);
        EXPECT_EQ(adjusted.contains("zrApplyTrimming"), c.keepsFlag) << c.what;
        if (c.keepsTrimming) {
            EXPECT_EQ(stored["zrTrimming"]["zrTrimmingX"].integerValue(), c.x) << c.what;
        }
        // Several cases share plain.dng, so its record is removed to keep one case's result out of
        // the next.
        store.setParameter_forPathArray(pf::Value(), {c.path});
    }
    // The input width is 0, so 60 has to come from the recorded crop. The type stays 12, which
    // lets the same parameters be adjusted again for another file.
    const pf::Value camera = store.adjustTrimmingParamIfNeeded_currentParam_currentPath(trimming(12, 0, 0), {}, cropped);
    EXPECT_EQ(camera["zrTrimming"]["zrTrimmingWidth"].integerValue(), 60);
    EXPECT_EQ(camera["zrTrimming"]["zrTrimmingType"].integerValue(), 12);
    EXPECT_TRUE(camera["zrTrimming"]["zrTrimmingFixAspectRatio"].boolValue());
}

TEST_F(ParamStore, CustomThumbnailsAreDevelopedWithTheParametersAndAnnounced)
{
    const std::string path = catalogued("thumb.dng", 1200, 800);
    const std::string turned = catalogued("turned.dng", 1200, 800, 6);
    auto store = std::make_shared<KVRawDevParamStore>();
    store->setParameter_forPath(kTrim, path);
    std::vector<std::string> announced;
    // Passing the store as the object limits the observer to this store's notifications. The block
    // appends to a local vector without a lock, which works because it runs on the main thread,
    // inside the loop below.
    auto token = pf::NotificationCenter::defaultCenter().addObserverForName_object_usingBlock(
        KVRawDevParamStore::kUpdateThumbImageNotification, store.get(), [&](const pf::Notification& n) {
            EXPECT_TRUE(pf::isMainThread());
            announced.push_back(n.userInfo().at(KVRawDevParamStore::kFullPathKey).stringValue());
        });
    // The third file doesn't exist: it is accepted into the queue but must produce neither an
    // announcement nor a thumbnail. The expected list also fixes the order as that of the request.
    ASSERT_TRUE(store->runThumbnailImageCreatingThreadForPathArray({path, turned, (dir / "nothing.dng").string()}));
    ASSERT_TRUE(pf::testing::runMainLoopUntil([&] { return announced.size() >= 2; }, 60));
    // The block holds references to locals of this test, so it is removed as soon as the wait is
    // over.
    pf::NotificationCenter::defaultCenter().removeObserver(token);
    EXPECT_EQ(announced, (std::vector<std::string>{path, turned}));
    // The trimmed frame 48 x 32 of full size, at an eighth, fitted into 320 x 320.
    ZRBitmapRef thumb = store->customThumbImageForPath(path);
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->width(), 320);
    // The frame keeps its 48 : 32 shape, so a width of 320 gives 320 * 32 / 48 = 213.3 rows; the
    // tolerance covers the rounding.
    EXPECT_NEAR(thumb->height(), 213, 1);
    EXPECT_EQ(thumb->bitsPerSample(), 8);
    // Kept as stored, answered upright.
    ZRBitmapRef up = store->customThumbImageForPath(turned);
    ASSERT_TRUE(up);
    // The picture is stored as 1200 x 800 with orientation 6, a quarter turn, so upright it has to
    // be taller than wide.
    EXPECT_LT(up->width(), up->height());
    EXPECT_FALSE(store->customThumbImageForPath((dir / "nothing.dng").string()));
    EXPECT_TRUE(store->stopThumbnailImageCreatingThread());
    EXPECT_FALSE(store->isWorkerRunning());
}

TEST_F(ParamStore, TheWorkerQueueStartsOnceAndStopsInTime)
{
    KVRawDevParamStore idle;
    const auto t0 = std::chrono::steady_clock::now();
    // With no worker to wait for, stopping still answers true and must return at once instead of
    // sitting out a time limit.
    EXPECT_TRUE(idle.stopThumbnailImageCreatingThread());
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 0.5);
    EXPECT_FALSE(idle.runThumbnailImageCreatingThreadHighPriorityForPathArray({}));

    // Two quick requests from two threads start one worker.
    {
        KVRawDevParamStore store;
        // Counted after the store is built and before any request, so the difference of one
        // further down is the worker alone. The two requesting threads are joined by then and no
        // longer count.
        const int before = threadCount();
        std::thread a([&] { store.runThumbnailImageCreatingThreadForPathArray({"/nonexistent/a.dng"}); });
        std::thread b([&] { store.runThumbnailImageCreatingThreadForPathArray({"/nonexistent/b.dng"}); });
        a.join();
        b.join();
        // An empty queue means the paths were taken, not that the worker ended: it stays alive
        // waiting for more, which is why one extra thread is still expected.
        ASSERT_TRUE(pf::testing::runMainLoopUntil([&] { return store.developPathArray().empty(); }, 10));
        EXPECT_EQ(threadCount(), before + 1);
        EXPECT_TRUE(store.isWorkerRunning());
        EXPECT_TRUE(store.stopThumbnailImageCreatingThread());
        EXPECT_FALSE(store.isWorkerRunning());
        EXPECT_EQ(store.threadConditionValue(), 0);
        // A new request after the stop starts a worker again, and a sleeping one wakes.
        EXPECT_TRUE(store.runThumbnailImageCreatingThreadForPathArray({"/nonexistent/c.dng"}));
        EXPECT_TRUE(pf::testing::runMainLoopUntil([&] { return store.developPathArray().empty(); }, 10));
        // The worker started for c.dng is still there with an empty queue, so this request has to
        // wake it.
        EXPECT_TRUE(store.runThumbnailImageCreatingThreadForPathArray({"/nonexistent/d.dng"}));
        EXPECT_TRUE(pf::testing::runMainLoopUntil([&] { return store.developPathArray().empty(); }, 10));
        store.waitThreadDidStop();
        EXPECT_FALSE(store.isWorkerRunning());
    }

    // High priority jumps the queue while the worker decodes a big file; a stop then
    // ends that decode well within 5 seconds.
    const std::string big = catalogued("big.dng", 4000, 3000);
    KVRawDevParamStore store;
    ASSERT_TRUE(store.runThumbnailImageCreatingThreadForPathArray({big, "a", "b"}));
    // Two entries left means the worker has taken the big file and is decoding it. The
    // 12-megapixel frame keeps it busy while the queue is rearranged below.
    ASSERT_TRUE(pf::testing::runMainLoopUntil([&] { return store.developPathArray().size() == 2; }, 10));
    ASSERT_TRUE(store.runThumbnailImageCreatingThreadHighPriorityForPathArray({"c", "a"}));
    // "a" was already waiting and is moved, not queued twice: {a, b} with {c, a} in front becomes
    // {c, a, b}.
    EXPECT_EQ(store.developPathArray(), (std::vector<std::string>{"c", "a", "b"}));
    ASSERT_TRUE(store.runThumbnailImageCreatingThreadForPathArray({"b", "d"}));
    // At normal priority the queued "b" keeps its place and only "d" is added at the end.
    EXPECT_EQ(store.developPathArray(), (std::vector<std::string>{"c", "a", "b", "d"}));
    const auto t1 = std::chrono::steady_clock::now();
    EXPECT_TRUE(store.stopThumbnailImageCreatingThread());
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t1).count(), 5.0);
    EXPECT_FALSE(store.isWorkerRunning());
    EXPECT_FALSE(store.customThumbImageForPath(big)) << "the stopped decode made no thumbnail";
}
