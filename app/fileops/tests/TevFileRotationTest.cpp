// Turning files without a window, on real pictures with a catalogue on disk: the
// orientation tag read back with exiftool, rewritten pictures compared with jpegtran's
// lossless turn, the catalogue's stored thumbnail turned, the trimming question's
// answers, and a new name that never replaces a file.
#include "app/fileops/TevFileRotation.h"

#include "FileOpsTestSupport.h"

#include "platform/RunLoop.h"
#include "platform/testing/TestHelpers.h"
#include "sdk/catalogue/ITevDB4FileDBMgr.h"
#include "sdk/catalogue/TevDB4.h"
#include "sdk/catalogue/TevDatabase.h"
#include "sdk/imaging/ZRExifInfo.h"
#include "sdk/imaging/ZRUtilsImage.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

std::string run(const std::string& command) { return pf::testing::commandOutput(command); }
// Single quotes keep the shell from splitting or expanding a path. A path holding a single quote
// itself would end the quoting early, so this works for the fixture's folder and the plain names
// used here.
std::string q(const std::string& s) { return "'" + s + "'"; }

using fileopstest::pixelsOf;
using fileopstest::tagOf;
using fileopstest::writeCameraJPEG;

bool writePattern(const std::string& path, int w, int h) { return fileopstest::writePicture(path, w, h); }

// The text of pixelsOf begins with the size, as in "64x48:", so the part before the first colon
// can be compared alone. Without a colon, find returns npos and the whole text comes back, which
// then shows up in the failure message.
std::string sizeOf(const std::string& pixels) { return pixels.substr(0, pixels.find(':')); }

// Gives each test a fresh folder with its own catalogue in it, so that records and thumbnails of
// one test cannot be found by the next.
class FileRotation : public ::testing::Test {
protected:
    void SetUp() override {
        pf::RunLoop::ensureApplication();
        // mkdtemp writes the chosen name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/tevrotation-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        ASSERT_TRUE(TevDatabase::initializeLibrary(dir_ + "/catalogue").ok());
    }
    void TearDown() override {
        // The catalogue lies inside dir_, so the library lets go of it before the folder is
        // removed.
        TevDatabase::releaseLibrary();
        fs::remove_all(dir_);
    }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    std::string dir_;
};

} // namespace

TEST(FileRotationTags, OrientationTagsAndAnglesConvertBothWays) {
    // The index is the tag: 3 stands for 180, 6 for 90 and 8 for 270 degrees. The mirrored
    // orientations 2, 4, 5 and 7 give 0, as do 0, 9 and 10, which are no valid tags.
    const std::uint32_t angles[] = {0, 0, 0, 180, 0, 0, 90, 0, 270, 0, 0};
    for (std::uint32_t tag = 0; tag <= 10; ++tag) EXPECT_EQ(TevFileRotation::angleForOrientationTag(tag), angles[tag]) << tag;
    EXPECT_EQ(TevFileRotation::angleForOrientationTag(0xFFFF), 0u);
    // Whole turns are taken off first: 450 - 360 = 90 gives tag 6, and -90 + 360 = 270 gives tag
    // 8. An angle that is no quarter turn, such as 45, falls back to tag 1, upright.
    const std::pair<std::int64_t, int> back[] = {{90, 6}, {180, 3}, {270, 8}, {0, 1}, {360, 1}, {450, 6}, {-90, 8}, {45, 1}};
    for (auto [angle, tag] : back) EXPECT_EQ(TevFileRotation::orientationTagForAngle(angle), tag) << angle;
}

TEST_F(FileRotation, TheSettingChoosesTagOrPixelsAndTheCatalogueThumbnailTurns) {
    ASSERT_TRUE(writeCameraJPEG(path("cam.jpg"), 64, 48, 1));
    ASSERT_TRUE(writePattern(path("plain.jpg"), 64, 48));
    ASSERT_TRUE(writeCameraJPEG(path("cam6.jpg"), 64, 48, 6));
    const std::string lossless = path("lossless.jpg"), half = path("half.jpg");
    // With -perfect, jpegtran fails rather than leave edge blocks unturned. 64 and 48 are both
    // multiples of 16, so whole blocks fill the picture and the turn is exact. The echo makes the
    // exit status visible in the output.
    ASSERT_EQ(run("jpegtran -perfect -rotate 90 -outfile " + q(lossless) + " " + q(path("plain.jpg")) + " && echo ok"), "ok");
    // Tag 6 already asks for 90 degrees when shown, and the test turns by another 90, so the
    // pixels of cam6.jpg must end up turned by 180.
    ASSERT_EQ(run("jpegtran -perfect -rotate 180 -outfile " + q(half) + " " + q(path("cam6.jpg")) + " && echo ok"), "ok");
    // The stored thumbnail of cam.jpg: 40x30.
    const std::uint64_t id = fileopstest::catalogueFile(path("cam.jpg"));
    TevDB4Ref<ITevDB4FileDBMgr> mgr;
    ASSERT_EQ(TevDB4_CreateInstance(IID_ITevDB4FileDBMgr, mgr.put()), kTevDB4_OK);
    ASSERT_TRUE(writePattern(path("thumb.jpg"), 40, 30));
    const std::string thumb = pf::testing::readFileBytes(path("thumb.jpg"));
    ASSERT_EQ(mgr->SetThumbnailData(id, 2, pf::Data(thumb.begin(), thumb.end())), kTevDB4_OK);
    ASSERT_EQ(mgr->Commit(kTevDB4CommitAll), kTevDB4_OK);
    // Read before the turn: a turn by tag has to leave exactly these pixels in the file.
    const std::string camPixels = pixelsOf(path("cam.jpg"));

    struct Case {
        const char* name;
        // With 0 a file that has Exif turns by its tag and one without is rewritten. With 1 the
        // pixels are rewritten even though a tag could be changed.
        std::int64_t setting;
        bool byPixels;
        // The tag expected after the turn; 0 means that the file has none.
        int tag;
        std::string pixels;
    };
    const Case cases[] = {
        {"cam.jpg", 0, false, 6, camPixels},          // a camera file turns by its tag, its picture as it was
        {"plain.jpg", 0, true, 0, pixelsOf(lossless)}, // no Exif: rewritten, losslessly
        {"cam6.jpg", 1, true, 1, pixelsOf(half)},      // pixels chosen: turned upright and by 90, tagged 1
    };
    for (const auto& c : cases) {
        TevRotationSettings settings;
        settings.rotateType = c.setting;
        const TevRotation r = TevFileRotation::rotateFile(path(c.name), 90, settings);
        EXPECT_EQ(r.outcome, TevFileOutcome::Done) << c.name << " " << r.reason;
        EXPECT_EQ(r.byPixels, c.byPixels) << c.name;
        // The changed list names the file itself and nothing else, whichever way it was turned.
        EXPECT_EQ(r.changed, std::vector<std::string>{path(c.name)}) << c.name;
        EXPECT_EQ(tagOf(path(c.name)), c.tag) << c.name;
        EXPECT_EQ(pixelsOf(path(c.name)), c.pixels) << c.name;
    }
    pf::Data stored;
    // Read back under the same id and the same size number as it was stored, so this is the
    // thumbnail written above and not a newly made one.
    ASSERT_EQ(mgr->GetThumbnailData(id, 2, &stored), kTevDB4_OK);
    auto turned = ZRUtilsImageFromDataWithoutCache(std::vector<std::uint8_t>(stored.begin(), stored.end()), 0);
    ASSERT_TRUE(turned);
    // 40x30 turned by 90 is 30x40. The stored thumbnail turns although cam.jpg kept its own pixels
    // and changed its tag alone.
    EXPECT_EQ(turned->width(), 30);
    EXPECT_EQ(turned->height(), 40);
}

TEST_F(FileRotation, AnswersOfTheTrimmingQuestion) {
    struct Case {
        // 0 cancels, 4 skips the file, 1 turns by the tag and 2 rewrites the pixels. The first two
        // leave the file alone and differ in the reason they report.
        int answer;
        TevFileOutcome outcome;
        std::string reason;
        std::string size; // of the picture afterwards
        int tag;          // its orientation tag afterwards (-1: rewritten, any)
    };
    const Case cases[] = {
        {0, TevFileOutcome::Skipped, "IDGZ_CANCEL", "64x48", 0},
        {4, TevFileOutcome::Skipped, "IDGZ_ROTATE_TYPE_SKIP", "64x48", 0},
        {1, TevFileOutcome::Done, "", "64x48", 6},
        {2, TevFileOutcome::Done, "", "48x64", -1},
    };
    int i = 0;
    for (const auto& c : cases) {
        // A new file for each answer, m0.jpg to m3.jpg, since a turned picture would spoil the
        // next case.
        const std::string p = path("m" + std::to_string(i++) + ".jpg");
        // A JPEG without Exif: the question comes with either setting.
        ASSERT_TRUE(writePattern(p, 64, 48));
        auto info = ZRExifInfo::initWithPath(p);
        // The rectangle lies inside the picture: it ends at 4 + 48 = 52 of 64 across and 8 + 32 =
        // 40 of 48 down.
        ASSERT_TRUE(info && info->writeMultiAspectTrimmingRect(pf::Rect(4, 8, 48, 32)));
        // Taken after the rectangle was written, because writing it changes the file; the
        // comparison below is about the turn alone.
        const std::string before = pf::testing::readFileBytes(p);
        int asked = 0;
        TevRotationSettings settings;
        // The answer comes from the table instead of a dialog. Counting the calls catches both a
        // question that is left out and one that is put twice.
        settings.askTrimming = [&] {
            ++asked;
            return c.answer;
        };
        const TevRotation r = TevFileRotation::rotateFile(p, 90, settings);
        EXPECT_EQ(asked, 1) << c.answer;
        EXPECT_EQ(r.outcome, c.outcome) << c.answer;
        EXPECT_EQ(r.reason, c.reason) << c.answer;
        EXPECT_EQ(sizeOf(pixelsOf(p)), c.size) << c.answer;
        if (c.tag >= 0) {
            EXPECT_EQ(tagOf(p), c.tag) << c.answer;
        }
        // A refused turn must leave the file the same byte for byte, not merely with the same
        // picture.
        if (c.outcome == TevFileOutcome::Skipped) {
            EXPECT_EQ(pf::testing::readFileBytes(p), before) << c.answer;
        }
    }
}

TEST_F(FileRotation, ATurnIntoANewNameNeverReplacesAFile) {
    ASSERT_TRUE(writePattern(path("plain.jpg"), 64, 48));
    ASSERT_TRUE(writePattern(path("taken.jpg"), 16, 16));
    const std::string taken = pf::testing::readFileBytes(path("taken.jpg"));
    const pf::Status refused = TevFileRotation::rotatePixelsIntoNewFile(path("plain.jpg"), 90, path("taken.jpg"));
    // Stops here if the call succeeded, since there would be no error to read in the next lines.
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, EEXIST) << refused.errorMessage();
    EXPECT_EQ(pf::testing::readFileBytes(path("taken.jpg")), taken);
    ASSERT_TRUE(TevFileRotation::rotatePixelsIntoNewFile(path("plain.jpg"), 90, path("turned.jpg")));
    // The new file is 48x64 while the source keeps 64x48: this call writes a turned copy and
    // leaves its source unturned.
    EXPECT_EQ(sizeOf(pixelsOf(path("turned.jpg"))), "48x64");
    EXPECT_EQ(sizeOf(pixelsOf(path("plain.jpg"))), "64x48");
    // A picture that cannot be decoded leaves no file behind under the new name.
    std::ofstream(path("broken.jpg")) << "not a picture";
    const pf::Status broken = TevFileRotation::rotatePixelsIntoNewFile(path("broken.jpg"), 90, path("nothing.jpg"));
    ASSERT_FALSE(broken);
    // The message has to name the source that could not be read, so that a user can tell which
    // picture it was.
    EXPECT_NE(broken.errorMessage().find("broken.jpg"), std::string::npos) << broken.errorMessage();
    EXPECT_FALSE(fs::exists(path("nothing.jpg")));
}
