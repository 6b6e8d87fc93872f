// The file saver job on real DNG files: each format read back with exiftool, the
// progress object, failures, cancelling mid-decode and the job's status.
#include <gtest/gtest.h>

#include "platform/testing/TestHelpers.h"
#include "plugins/rawdevelop/KVRawDevPluginFileSaver.h"
#include "sdk/asyncprocess/KVAsyncProcessWindowController.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/imaging/ZRImageFilter.h"
#include "sdk/imaging/testing/ZRTestDNG.h"

#include <chrono>
#include <filesystem>
#include <thread>

namespace {

namespace fs = std::filesystem;

// Runs the file saver on DNG files made on the spot and judges the results by the files on disk,
// as exiftool reads them. Each test builds an array of items (source, destination, format and
// optional extras), hands it to a saver, starts it and waits for the end before it looks at files,
// errors or status. A recorder plugged in as the delegate notes the call-backs and decides whether
// the saver goes on after a failure. The last two tests let the job window start the saver
// instead.
pf::Value dict(pf::Dictionary d) { return pf::Value(std::move(d)); }

// A temporary folder that lives as long as the object. The tests declare it first, so it is
// destroyed last, after the savers that write into it.
struct Folder {
    fs::path dir;
    Folder()
    {
        // mkdtemp fills in the X's in place, which needs a writable array.
        char tmpl[] = "/tmp/filesaver-XXXXXX";
        dir = ::mkdtemp(tmpl);
    }
    ~Folder()
    {
        // The error_code overload matters in a destructor: the throwing form would end the program
        // if a file could not be removed.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string path(const std::string& n) const { return (dir / n).string(); }
    // Writes a DNG with a fixed capture time, so the formats that carry Exif data can be checked
    // against a known date.
    std::string dng(const std::string& n, int w = 120, int h = 80)
    {
        ZRTestDNG d;
        d.width = w;
        d.height = h;
        d.dateTime = "2026:05:04 10:11:12";
        d.scene = [w](int x, int) { return std::array<double, 3>{0.1 + 0.5 * x / w, 0.2, 0.3}; };
        d.write(path(n));
        return path(n);
    }
};

// Returns the bare value of one tag, or an empty string when the file lacks it. -s3 leaves out the
// tag name and -n asks for numbers instead of words, such as 2 for a resolution unit. The path
// stands in single quotes for the shell, so it must contain none.
std::string exif(const std::string& file, const std::string& tag)
{
    return pf::testing::commandOutput("exiftool -s3 -n -" + tag + " '" + file + "'");
}

// Builds one item. The extra entries are assigned last, so they can add keys or replace one of the
// three basic ones.
pf::Value item(const std::string& src, const std::string& dst, int format, pf::Dictionary extra = {})
{
    pf::Dictionary d{{KVRawDevPluginFileSaver::kSourceFilePath, src},
                     {KVRawDevPluginFileSaver::kDestFilePath, dst},
                     {KVRawDevPluginFileSaver::kFileFormat, format}};
    for (auto& [k, v] : extra)
        d[k] = v;
    return pf::Value(d);
}

// Notes what the saver tells its delegate. The call-backs hold a plain pointer to this object and
// take no lock, so it has to outlive the run, and its fields are read only after waitUntilDone.
struct Recorder {
    std::vector<std::string> events;
    std::vector<int> errors;
    bool answer = true;
    std::shared_ptr<KVRawDevPluginFileSaverDelegate> delegate()
    {
        auto d = std::make_shared<KVRawDevPluginFileSaverDelegate>();
        d->willProcessAllItems = [this](auto&, auto&) { events.push_back("all"); };
        d->didProcessItem = [this](auto&, const pf::Value& i) {
            events.push_back(i[KVRawDevPluginFileSaver::kDestFilePath].stringValue());
        };
        // The returned answer steers the saver: true goes on with the next item, false ends the
        // job.
        d->failedToProcessItem = [this](auto&, const pf::Value&, const pf::Error& e) {
            errors.push_back(e.code);
            return answer;
        };
        d->didProcessAllItems = [this](auto&, auto&) { events.push_back("done"); };
        return d;
    }
};

} // namespace

TEST(RawDevFileSaver, ItemsOfEveryFormatAreWrittenAndReadBack)
{
    Folder f;
    const std::string raw = f.dng("shot.dng");
    // Only a size is given, no corner. The 100 of 120 columns show in the width of the written
    // file, which proves that the item's own parameters were used.
    const pf::Value trimmed = dict({{"zrApplyTrimming", true},
                                    {"zrTrimming", dict({{"zrTrimmingApply", 1}, {"zrTrimmingType", 10},
                                                         {"zrTrimmingWidth", 100}, {"zrTrimmingHeight", 60}})}});
    // An empty exifDate or resolution means "not checked", not "must be absent".
    struct Case {
        const char* name;
        int format;
        pf::Dictionary extra;
        std::string type, bits, width, exifDate, resolution, unit;
    };
    // Formats 0 and 1 write JPEG, 2 and 3 write 8-bit TIFF and 8 writes 16-bit TIFF; of these, 0
    // and 2 are checked for the capture date. A resolution without a type is expected as unit 2,
    // inches in Exif; type 1 comes out as 3, centimetres.
    const std::vector<Case> cases = {
        {"exif.jpg", 0, {{KVRawDevPluginFileSaver::kDevelopParameter, trimmed}}, "JPEG", "8", "100",
         "2026:05:04 10:11:12", "", ""},
        {"plain.jpg", 1, {}, "JPEG", "8", "120", "", "", ""},
        {"exif.tif", 2, {}, "TIFF", "8 8 8", "120", "2026:05:04 10:11:12", "", ""},
        {"eight.tif", 3, {{KVRawDevPluginFileSaver::kResolution, 300}}, "TIFF", "8 8 8", "120", "", "300", "2"},
        {"sixteen.tif", 8,
         {{KVRawDevPluginFileSaver::kResolution, 120}, {KVRawDevPluginFileSaver::kResolutionType, 1}}, "TIFF",
         "16 16 16", "120", "", "120", "3"},
    };
    pf::Array items;
    for (const auto& c : cases)
        items.push_back(item(raw, f.path(c.name), c.format, c.extra));
    auto saver = std::make_shared<KVRawDevPluginFileSaver>();
    // Needed for the profile check further down, which applies to all five files.
    saver->setEmbedColorProfile(true);
    Recorder rec;
    // Items, delegate and flags are set before the start, and the setters report whether they were
    // accepted.
    ASSERT_TRUE(saver->setItemsArray(items));
    ASSERT_TRUE(saver->setDelegate(rec.delegate()));
    ASSERT_TRUE(saver->doSaveProcess());
    ASSERT_TRUE(saver->waitUntilDone(120));
    EXPECT_TRUE(rec.errors.empty());
    // The start and end call-backs frame the run; the destinations of the finished items lie
    // between them.
    EXPECT_EQ(rec.events.front(), "all");
    EXPECT_EQ(rec.events.back(), "done");
    EXPECT_EQ(saver->status(), 100);
    for (const auto& c : cases) {
        const std::string out = f.path(c.name);
        ASSERT_TRUE(fs::exists(out)) << c.name;
        EXPECT_EQ(exif(out, "FileType"), c.type) << c.name;
        EXPECT_EQ(exif(out, "BitsPerSample"), c.bits) << c.name;
        EXPECT_EQ(exif(out, "ImageWidth"), c.width) << c.name;
        EXPECT_EQ(exif(out, "ProfileDescription").empty(), false) << c.name << ": the profile is embedded";
        if (!c.exifDate.empty()) {
            // The date is taken from DateTimeOriginal, with ModifyDate as the fallback for a file
            // that lacks the first.
            EXPECT_EQ(exif(out, "DateTimeOriginal").empty() ? exif(out, "ModifyDate") : exif(out, "DateTimeOriginal"),
                      c.exifDate)
                << c.name;
        }
        if (!c.resolution.empty()) {
            EXPECT_EQ(exif(out, "XResolution"), c.resolution) << c.name;
            EXPECT_EQ(exif(out, "ResolutionUnit"), c.unit) << c.name;
        }
    }
}

TEST(RawDevFileSaver, FailuresAreCountedAndTheDelegateDecides)
{
    Folder f;
    const std::string raw = f.dng("shot.dng");
    struct Case {
        const char* what;
        bool answer;
        std::vector<std::string> written;
    };
    for (const Case& c : {Case{"goes on", true, {"b.jpg"}}, Case{"stops", false, {}}}) {
        // The item that fails comes first, so whether b.jpg exists depends only on the delegate's
        // answer.
        pf::Array items{item(raw, f.path("a.pict"), 4), item(raw, f.path("b.jpg"), 1)};
        auto saver = std::make_shared<KVRawDevPluginFileSaver>();
        Recorder rec;
        rec.answer = c.answer;
        saver->setItemsArray(items);
        saver->setDelegate(rec.delegate());
        saver->doSaveProcess();
        ASSERT_TRUE(saver->waitUntilDone(60));
        // One error in both runs: an item left out because the delegate stopped the job is not
        // reported as a failure of its own.
        EXPECT_EQ(rec.errors, std::vector<int>{KVRawDevPluginFileSaver::kParameterError}) << c.what;
        EXPECT_EQ(fs::exists(f.path("b.jpg")), !c.written.empty()) << c.what;
        EXPECT_FALSE(fs::exists(f.path("a.pict")));
        // Both runs use the same folder, so the first one's b.jpg is removed before the second
        // checks that none was written.
        fs::remove(f.path("b.jpg"));
    }
    // A missing source, a missing format and a damaged file, then status -3.
    const std::string broken = f.path("broken.dng");
    fs::copy_file(raw, broken);
    // Cut down to 300 bytes, the file still begins like the real DNG but has lost nearly all that
    // follows, so it exists and still can't be developed.
    fs::resize_file(broken, 300);
    pf::Dictionary noFormat{{KVRawDevPluginFileSaver::kSourceFilePath, raw},
                            {KVRawDevPluginFileSaver::kDestFilePath, f.path("x.jpg")}};
    pf::Array items{item("", f.path("y.jpg"), 1), pf::Value(noFormat), item(broken, f.path("z.jpg"), 1)};
    // No delegate is set, so nobody answers for the failures; the saver then goes on through all
    // three items and counts them.
    auto saver = std::make_shared<KVRawDevPluginFileSaver>();
    saver->setItemsArray(items);
    saver->doSaveProcess();
    ASSERT_TRUE(saver->waitUntilDone(60));
    EXPECT_EQ(saver->numberOfErrorFiles(), 3);
    // The final status is the negated number of failed files, here -3 for three, while a run
    // without failures ends at 100.
    EXPECT_EQ(saver->status(), -3);
    EXPECT_TRUE(fs::is_empty(f.dir) || !fs::exists(f.path("z.jpg")));
}

TEST(RawDevFileSaver, ACancelEndsTheDecodeAndTheJob)
{
    Folder f;
    // 4000 x 3000 pixels make the decode long enough to be cancelled while it runs.
    const std::string big = f.dng("big.dng", 4000, 3000);
    pf::Array items{item(big, f.path("1.tif"), 8), item(big, f.path("2.tif"), 8)};
    for (bool fromDialog : {false, true}) {
        auto saver = std::make_shared<KVRawDevPluginFileSaver>();
        Recorder rec;
        saver->setItemsArray(items);
        saver->setDelegate(rec.delegate());
        saver->setCancelFlagFromProgressDialog(fromDialog);
        saver->doSaveProcess();
        // Gives the saver time to get into the first decode, so that the cancel has work to
        // interrupt and doesn't just empty the list.
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_TRUE(saver->cancelRemainingItems());
        // The cancel has to reach into the running decode: the call returns within 5 seconds
        // instead of waiting for both files.
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 5.0);
        ASSERT_TRUE(saver->waitUntilDone(10));
        EXPECT_TRUE(saver->isCancel());
        EXPECT_FALSE(saver->isRunning());
        // The interrupted item must leave no partial file behind, and the second must not be
        // started.
        EXPECT_FALSE(fs::exists(f.path("1.tif")));
        EXPECT_FALSE(fs::exists(f.path("2.tif")));
        // The cancellation's failure is told unless the dialog asked for it.
        EXPECT_EQ(rec.errors.size(), fromDialog ? 0u : 1u);
        if (!fromDialog && !rec.errors.empty()) {
            // The recorder keeps codes as int; converting back to uint32_t compares the same bits
            // even if the code turned negative on the way.
            EXPECT_EQ(uint32_t(rec.errors[0]), kTevErrCancelled);
        }
        // Every progress call-back now answers stop.
        EXPECT_NE(saver->progressWithCount(1), 0u);
    }
}

TEST(RawDevFileSaver, TheProgressObjectAnswersItsOwnInterfaceOnly)
{
    auto saver = std::make_shared<KVRawDevPluginFileSaver>();
    // The object counts its references and starts with one, so it is given up with Release and not
    // with delete.
    auto* progress = new KVRawDevPluginFileSaverProgress(saver.get());
    KVRawDevPluginFileSaverProgress* out = nullptr;
    // A successful query hands out the same object and adds a reference, making two.
    EXPECT_EQ(progress->QueryInterface(KVRawDevPluginFileSaverProgress::kIID, &out), kTevOK);
    EXPECT_EQ(out, progress);
    // The well-known identifier of IUnknown is refused as well. The refused query also clears the
    // out pointer, so a caller can't go on using the old one.
    EXPECT_EQ(progress->QueryInterface("00000000-0000-0000-C000-000000000046", &out), kTevErrNoInterface);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(progress->QueryInterface(KVRawDevPluginFileSaverProgress::kIID, nullptr), kTevErrInvalidArg);
    // One reference is left of two, which also shows that the two failed queries added none.
    EXPECT_EQ(progress->Release(), 1u);
    // Idle: progress asks to stop.
    EXPECT_NE(progress->Progress(3), 0u);
    // Without a delegate there is nobody to ask, so progress answers 0, go on, where the idle
    // saver made it answer stop.
    progress->SetDelegate(nullptr);
    EXPECT_EQ(progress->Progress(3), 0u);
    EXPECT_EQ(progress->Release(), 0u);
    // With no string table loaded the key itself comes back; the job window test loads the table
    // and gets "RAW Development" from the same method.
    EXPECT_EQ(saver->detail(), "IDGZ_RAW_DEVELOP");
    EXPECT_EQ(saver->status(), 100);
    // Geometry changes that drop face tags.
    struct Case {
        pf::Value p;
        bool changes;
    };
    // A resize changes the geometry, and so does a trimming of type 11. Type 12 does not, although
    // it is applied, and neither do empty parameters.
    for (const Case& c : {Case{dict({}), false},
                          Case{dict({{"zrResize", dict({{"zrResizeApply", true}})}}), true},
                          Case{dict({{"zrTrimming", dict({{"zrTrimmingApply", 1}, {"zrTrimmingType", 12}})}}), false},
                          Case{dict({{"zrTrimming", dict({{"zrTrimmingApply", 1}, {"zrTrimmingType", 11}})}}), true}})
        EXPECT_EQ(KVRawDevPluginFileSaver::checkParamsForFaceTag(c.p), c.changes);
}

TEST(RawDevFileSaver, TheItemsIPTCRecordIsEmbeddedWhenAsked)
{
    Folder f;
    const std::string raw = f.dng("shot.dng");
    const std::string title = "Harbour at dawn";
    // The length goes into the last header byte with a zero before it, so the title must stay
    // below 256 bytes; this one has 15. The text has to follow directly.
    pf::Data iim{0x1C, 0x02, 0x05, 0x00, uint8_t(title.size())};
    iim.insert(iim.end(), title.begin(), title.end());
    pf::Array items{item(raw, f.path("titled.jpg"), 0, {{KVRawDevPluginFileSaver::kIPTCData, pf::Value(iim)}}),
                    item(raw, f.path("titled.tif"), 2, {{KVRawDevPluginFileSaver::kIPTCData, pf::Value(iim)}})};
    auto saver = std::make_shared<KVRawDevPluginFileSaver>();
    // The record in the item is embedded only on request, so the flag is set before the run.
    saver->setBuryIPTCInfoFlag(true);
    saver->setItemsArray(items);
    saver->doSaveProcess();
    ASSERT_TRUE(saver->waitUntilDone(60));
    EXPECT_EQ(saver->numberOfErrorFiles(), 0);
    for (const char* name : {"titled.jpg", "titled.tif"})
        EXPECT_EQ(exif(f.path(name), "IPTC:ObjectName"), title) << name;
}

// The saver as a job of the background job window: it runs when the window starts
// it, its failed file is counted by the window, and the files it writes carry the
// development's colour space and the face regions turned with the upright picture.
TEST(RawDevFileSaver, RunsAsAJobOfTheJobWindowAndWritesWhatItDeveloped)
{
    Folder f;
    ZRTestDNG d;
    d.width = 120;
    d.height = 80;
    d.orientation = 6;
    d.scene = [](int x, int) { return std::array<double, 3>{0.1 + 0.004 * x, 0.2, 0.3}; };
    const std::string src = f.path("faces.dng");
    d.write(src);
    // Puts a named face region into the source's XMP, in fractions of the stored 120 x 80 picture.
    // -overwrite_original keeps exiftool from leaving a backup copy in the folder.
    pf::testing::commandOutput("exiftool -q -overwrite_original '-XMP-mwg-rs:RegionInfo={AppliedToDimensions={W=120,"
                               "H=80,Unit=pixel},RegionList=[{Area={X=0.25,Y=0.4,W=0.1,H=0.2,Unit=normalized},"
                               "Name=Ann,Type=Face}]}' '"
                               + src + "'");
    // Stops here if the region was not written, as the face checks on the results would then say
    // nothing about the saver.
    ASSERT_EQ(exif(src, "RegionName"), "Ann");

    // Colour space 2 is expected to come out as Exif ColorSpace 65535, "uncalibrated", while the
    // items without this setting give 1, sRGB.
    const pf::Value adobe = dict({{"zrColorSpace", dict({{"zrSettingValue", 2}})}});
    const pf::Value resized = dict({{"zrResize", dict({{"zrResizeApply", true}, {"zrResizeImageWidth", 60}, {"zrResizeImageHeight", 40}})},
                                    {"zrApplyResize", true}});
    auto saver = std::make_shared<KVRawDevPluginFileSaver>();
    saver->setShowProgressWindow(false);
    // The second item has a format that fails, placed among good ones to show that the job carries
    // on past it.
    saver->setItemsArray(pf::Array{item(src, f.path("srgb.jpg"), 0), item(src, f.path("bad.jpg"), 5),
                          item(src, f.path("adobe.jpg"), 0, {{KVRawDevPluginFileSaver::kDevelopParameter, adobe}}),
                          item(src, f.path("resized.jpg"), 0, {{KVRawDevPluginFileSaver::kDevelopParameter, resized}})});
    KVAsyncProcessWindowController window;
    window.addJob(saver);
    EXPECT_EQ(saver->asyncProcessWindowController(), &window);
    // Both conditions are needed: the saver may have its final status before the window has let go
    // of the job, and the window's own count is read next.
    ASSERT_TRUE(pf::testing::runMainLoopUntil(
        [&] { return KVAsyncProcessJob::isFinishedStatus(saver->status()) && !window.runningJob(); }, 60));
    EXPECT_EQ(saver->status(), -1);
    EXPECT_EQ(window.failedTaskCount(), 1);
    // Counts the items given, including the failed one, so the message below also speaks of four
    // files.
    EXPECT_EQ(saver->numberOfFiles(), 4);
    // Loads the string table from the source tree; the next two texts depend on it.
    ASSERT_TRUE(ZRLocalize::localizeObject(std::string(LUMIO_SOURCE_DIR) + "/sdk/core/resources/localizeStrings.tlc").ok());
    EXPECT_EQ(saver->completeMessage(), "4 RAW files developed");
    EXPECT_EQ(saver->detail(), "RAW Development");

    struct Case {
        const char* file;
        int colorSpace;
        bool faces;
    };
    for (const Case& c : {Case{"srgb.jpg", 1, true}, Case{"adobe.jpg", 65535, true}, Case{"resized.jpg", 1, false}}) {
        const std::string out = f.path(c.file);
        ASSERT_TRUE(fs::exists(out)) << c.file;
        EXPECT_EQ(exif(out, "ColorSpace"), std::to_string(c.colorSpace)) << c.file;
        if (c.faces) {
            // Orientation 6 turns the region a quarter clockwise with the picture.
            EXPECT_EQ(exif(out, "RegionName"), "Ann") << c.file;
            // A quarter turn clockwise maps (x, y) to (1 - y, x): the centre (0.25, 0.4) moves to
            // (0.6, 0.25), and the stored height of 80 becomes the width.
            EXPECT_NEAR(std::stod(exif(out, "RegionAreaX")), 0.6, 1e-3) << c.file;
            EXPECT_NEAR(std::stod(exif(out, "RegionAreaY")), 0.25, 1e-3) << c.file;
            EXPECT_EQ(exif(out, "RegionAppliedToDimensionsW"), "80") << c.file;
        } else {
            // Resizing drops the regions, in line with checkParamsForFaceTag answering true for
            // it.
            EXPECT_EQ(exif(out, "RegionName"), "") << c.file;
        }
    }
    EXPECT_FALSE(fs::exists(f.path("bad.jpg")));
}

// A paused window stops the job between files; resuming goes on from the next one.
TEST(RawDevFileSaver, APausedJobWindowStopsBetweenFilesAndResumes)
{
    Folder f;
    const std::string src = f.dng("a.dng", 400, 300);
    pf::Array items;
    for (int i = 0; i < 6; ++i)
        items.push_back(item(src, f.path("out" + std::to_string(i) + ".jpg"), 1));
    auto saver = std::make_shared<KVRawDevPluginFileSaver>();
    saver->setItemsArray(items);
    KVAsyncProcessWindowController window;
    window.addJob(saver);
    // Paused right after the start, while files are still left to do; the file in progress may
    // still be finished.
    window.pause();
    // Waits for the saver's thread to end and for the window to let go of the job, so the count
    // below can't change while it is taken.
    ASSERT_TRUE(pf::testing::runMainLoopUntil([&] { return !saver->isRunning() && !window.runningJob(); }, 60));
    int written = 0;
    for (int i = 0; i < 6; ++i)
        written += fs::exists(f.path("out" + std::to_string(i) + ".jpg"));
    EXPECT_LT(written, 6);
    // A paused job must not look finished, or the window would have nothing to resume.
    EXPECT_FALSE(KVAsyncProcessJob::isFinishedStatus(saver->status()));
    window.resume();
    ASSERT_TRUE(pf::testing::runMainLoopUntil([&] { return saver->status() == 100; }, 60));
    // The files from before and after the pause together have to make up all six, so none is
    // skipped at the seam.
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(fs::exists(f.path("out" + std::to_string(i) + ".jpg"))) << i;
}
