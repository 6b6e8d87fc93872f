// Rotation from the browse window on real files in a folder with a catalogue: the
// orientation tag read back with exiftool, lossless turns compared with jpegtran's,
// refused selections and a full disk leaving every file byte for byte.
#include "app/browse/tests/BrowseTestSupport.h"
#include "app/fileops/tests/FileOpsTestSupport.h"

#include "platform/FileManager.h"
#include "platform/NotificationCenter.h"
#include "platform/testing/ModalScript.h"
#include "platform/testing/TestHelpers.h"
#include "platform/testing/TestChild.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/Window.h"
#include "sdk/catalogue/TevDB4.h"
#include "sdk/catalogue/ITevDB4FileDBMgr.h"
#include "sdk/catalogue/TevDatabase.h"
#include "sdk/core/ZRFormatString.h"
#include "sdk/imaging/FileSave.h"
#include "sdk/imaging/ZRBitmap.h"
#include "sdk/imaging/ZRExifInfo.h"
#include "sdk/imaging/ZRUtilsImage.h"
#include "sdk/operations/TevOperationQueue.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "libraries/utilitiesdialog/ZRUtilitiesFileDialogs.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/thumbnails/ZRThumbImageBridge.h"
#include "sdk/ui/ZRAlertDialogController.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <atomic>
#include <csignal>
#include <functional>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

using browsetest::BrowseFixture;
using browsetest::spinUntil;
namespace fs = std::filesystem;

namespace {

// Whole-file bytes let a test tell a file that was left alone from one rewritten with the same
// picture; pixelsOf cannot tell the two apart.
std::string readAll(const std::string& path) { return pf::testing::readFileBytes(path); }
std::string run(const std::string& command) { return pf::testing::commandOutput(command); }

// Quotes a path as one word for the shell commands below. The text itself must hold no single
// quote, since nothing here escapes one.
std::string q(const std::string& s) { return "'" + s + "'"; }

// Alerts are compared by the same localized text the dialog looks up, so the expectations name
// message ids and hold in whatever language the tests run.
std::string zrbrowsText(const std::string& id) { return ZRAlertDialogController::localized(id); }

// A picture whose quadrants differ, so a turn shows in its pixels.
bool writePattern(const std::string& path, int w, int h) { return fileopstest::writePicture(path, w, h); }

using fileopstest::pixelsOf;
using fileopstest::tagOf;
using fileopstest::writeCameraJPEG;

// Only names beyond the expected ones are returned, from this folder alone and not its subfolders.
// An empty result therefore shows that no temporary file was left behind, not that the expected
// files exist.
std::vector<std::string> leftovers(const std::string& folder, const std::vector<std::string>& expected) {
    std::vector<std::string> extra;
    for (const auto& e : fs::directory_iterator(folder)) {
        const std::string n = e.path().filename().string();
        if (std::find(expected.begin(), expected.end(), n) == expected.end()) extra.push_back(n);
    }
    return extra;
}

// Edit parameters holding a trimming frame and a section that does not depend on geometry.
pf::Value editParams(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h) {
    // The gamma section acts as a control: comparing against another editParams result demands
    // that the frame has new numbers and that everything else came through the turn unchanged.
    return pf::Value(pf::Dictionary{
        {"zrBatchParams",
         pf::Dictionary{{"zrTrimming", pf::Dictionary{{"zrTrimmingApply", 1}, {"zrTrimmingX", x}, {"zrTrimmingY", y},
                                                      {"zrTrimmingWidth", w}, {"zrTrimmingHeight", h}}},
                        {"zrEditGamma", pf::Dictionary{{"value", 12}}}}},
        {"zrBatchHeaderState", pf::Dictionary{{"zrTrimming", pf::Dictionary{{"zrStateApply", true}}}}}});
}

// A catalogued file with an edited copy in the catalogue's edit cache.
std::string catalogueWithEditCopy(const std::string& original, const pf::Value& params,
                                  const std::function<bool(const std::string&)>& writeCopy) {
    // Returns the path of the edited copy, or an empty string as soon as one step fails, so
    // callers have to check for empty before they go on.
    TevDB4Ref<ITevDB4FileDBMgr> mgr;
    TevDB4Ref<ITevDB4FileDBRecord> rec;
    if (TevDB4_CreateInstance(IID_ITevDB4FileDBMgr, mgr.put()) != kTevDB4_OK ||
        TevDB4_CreateInstance(IID_ITevDB4FileDBRecord, rec.put()) != kTevDB4_OK)
        return {};
    rec->SetFilePath(original);
    // The record is inserted first because its id names the copy: id 7 gives 7.jpg in the
    // edit-cache folder. The commit comes before the edit-cache name and parameters are set for
    // that file.
    std::uint64_t id = 0;
    if (mgr->InsertFileRecord(rec.get(), &id) != kTevDB4_OK || mgr->Commit(kTevDB4CommitAll) != kTevDB4_OK) return {};
    fs::create_directories(TevDatabase::editCacheDirectory());
    const std::string copy = TevDatabase::editCacheDirectory() + "/" + std::to_string(id) + ".jpg";
    // The chain stops at the first failure, so the catalogue is told of the copy only after its
    // file has been written.
    if (!writeCopy(copy) ||
        !TevDatabase::setEditCacheFileName_forFile_commit_fileDBMgr(std::to_string(id) + ".jpg", original, true, nullptr) ||
        !TevDatabase::setEditCacheBatchParam_forFile_commit_fileDBMgr(params, original, true, nullptr))
        return {};
    return copy;
}

// Gives each test its own picture folder, an open catalogue and a browse window, and records the
// rotation notices that are posted while the test runs.
class BrowseRotate : public BrowseFixture {
protected:
    void SetUp() override {
        BrowseFixture::SetUp();
        folder_ = tempDir() + "/pictures";
        fs::create_directories(folder_);
        // The catalogue is opened before the window is made, and TearDown goes the other way
        // round, so the window lives only while the catalogue is open.
        ASSERT_TRUE(TevDatabase::initializeLibrary(tempDir() + "/catalogue").ok());
        window_ = makeWindow();
        // Each notice adds one entry to both lists, so the same index in notified_ and angles_
        // belongs to the same turn. The block captures the fixture, which is why TearDown has to
        // remove the observer.
        token_ = pf::NotificationCenter::defaultCenter().addObserverForName_object_usingBlock(
            "TevBrowsWindowControllerRotateImage", nullptr, [this](const pf::Notification& n) {
                notified_.push_back(n.userInfo().at("TevBrowsWindowControllerRotateImageFile").stringValue());
                angles_.push_back(n.userInfo().at("TevBrowsWindowControllerRotateImageAngle").integerValue());
            });
    }
    void TearDown() override {
        // The observer goes first, so that nothing posted while the window and the catalogue close
        // can reach the lists of a fixture that is being taken down.
        pf::NotificationCenter::defaultCenter().removeObserver(token_);
        window_.reset();
        TevDatabase::releaseLibrary();
        BrowseFixture::TearDown();
    }
    std::string path(const std::string& name) const { return folder_ + "/" + name; }
    std::vector<std::string> alerts(const pf::testing::ModalScript& s) const { return s.answeredWindows(); }

    std::string folder_;
    // TheCatalogueThumbnailAndTheShownThumbnailFollow replaces this window by one made after its
    // defaults are set.
    std::shared_ptr<ZRBrowsWindowController> window_;
    pf::ObserverToken token_;
    // Full paths in the order in which the files were turned. Tests on refused or skipped turns
    // expect this to stay empty.
    std::vector<std::string> notified_;
    std::vector<std::int64_t> angles_;
};

// Scenarios that run only as a child process of a test above.
class BrowseRotateChild : public BrowseRotate {};

} // namespace

TEST_F(BrowseRotate, TagRotationRewritesOnlyTheTagAsATable) {
    struct Case {
        int tag;
        std::uint32_t angle;
        int expected;
    };
    // The upright tags stand for turns: 1 is 0 degrees, 6 is 90, 3 is 180 and 8 is 270. The angle
    // is added and wrapped at 360, so 8 with 180 gives 270 + 180 = 450, which is 90 and tag 6,
    // while 6 with 270 comes back to 0 and tag 1.
    const Case cases[] = {{1, 90, 6}, {6, 90, 3}, {2, 90, 6}, {8, 180, 6}, {3, 270, 6}, {6, 270, 1}};
    int i = 0;
    for (const auto& c : cases) {
        const std::string p = path("cam" + std::to_string(i++) + ".jpg");
        ASSERT_TRUE(writeCameraJPEG(p, 64, 48, c.tag));
        // Taken before the turn, because the same file is rewritten. The comparison works only
        // because pixelsOf reports the stored pixels without applying the orientation tag.
        const std::string before = pixelsOf(p);
        pf::testing::ModalScript script;
        EXPECT_TRUE(window_->rotateThumbAngle_withPathArray(c.angle, {p})) << c.tag << " " << c.angle;
        EXPECT_EQ(tagOf(p), c.expected) << c.tag << " " << c.angle;
        EXPECT_EQ(pixelsOf(p), before) << "tag rotation leaves the picture data";
        // Other metadata has to survive the rewriting of the tag, and the keyword stands for it.
        EXPECT_EQ(run("exiftool -s3 -IPTC:Keywords " + q(p)), "kept");
        // No answer was put in the script, and the empty list shows that a plain tag turn asks
        // nothing and reports nothing.
        EXPECT_TRUE(script.answeredWindows().empty());
    }
    // One notice for each file turned. The first case turned by 90, so that is the angle at the
    // front of the list.
    EXPECT_EQ(notified_.size(), std::size(cases));
    EXPECT_EQ(angles_.front(), 90);
    EXPECT_EQ(leftovers(folder_, {"cam0.jpg", "cam1.jpg", "cam2.jpg", "cam3.jpg", "cam4.jpg", "cam5.jpg"}),
              std::vector<std::string>{});
}

TEST_F(BrowseRotate, DataRotationIsLosslessWhenTheMCUSizeAllowsElseReencoded) {
    // A JPEG without Exif (format 1) is rewritten: 64x48 is whole MCUs, 65x48 is not.
    ASSERT_TRUE(writePattern(path("whole.jpg"), 64, 48));
    // With MCUs of 8 or 16 pixels, 64 and 48 divide evenly, but 65 leaves one column over, which a
    // lossless turn cannot move.
    ASSERT_TRUE(writePattern(path("odd.jpg"), 65, 48));
    const std::string expected = tempDir() + "/jpegtran.jpg";
    // With -perfect jpegtran fails instead of trimming edge blocks, so the reference is a true
    // lossless turn. The echo runs only after success, which turns the exit status into text that
    // can be compared.
    ASSERT_EQ(run("jpegtran -perfect -rotate 90 -outfile " + q(expected) + " " + q(path("whole.jpg")) + " && echo ok"),
              "ok");
    ::chmod(path("whole.jpg").c_str(), 0640);
    pf::testing::ModalScript script;
    // Both files go in one call, so one batch has to choose the lossless way for the first and
    // re-encoding for the second.
    EXPECT_TRUE(window_->rotateThumbAngle_withPathArray(90, {path("whole.jpg"), path("odd.jpg")}));
    EXPECT_EQ(pixelsOf(path("whole.jpg")), pixelsOf(expected)) << "the same pixels as jpegtran's lossless turn";
    const std::string odd = pixelsOf(path("odd.jpg"));
    // pixelsOf puts the size before the colon. 48x65 shows that the odd column was kept; trimming
    // to whole blocks would have given 48x64.
    EXPECT_EQ(odd.substr(0, odd.find(':')), "48x65");
    struct stat st {};
    ASSERT_EQ(::stat(path("whole.jpg").c_str(), &st), 0);
    // Mode 0640 differs from the 0644 that a new file gets under the common umask 022, so a
    // replacement that did not copy the permissions would show here.
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "the rewritten file keeps its permissions";
    EXPECT_EQ(notified_, (std::vector<std::string>{path("whole.jpg"), path("odd.jpg")}));
    EXPECT_EQ(leftovers(folder_, {"whole.jpg", "odd.jpg"}), std::vector<std::string>{});
}

TEST_F(BrowseRotate, WithDataRotationChosenATaggedCameraFileIsTurnedUprightAndTaggedOne) {
    // The option is read from the defaults. With the value 1 a file that has an orientation tag
    // gets its pixels turned, where the first test saw only the tag change.
    defaults().setObject_forKey(pf::Value(std::int64_t(1)), "zrUDOptionImageRotateTypeKey");
    ASSERT_TRUE(writeCameraJPEG(path("cam.jpg"), 64, 48, 6));
    const std::string expected = tempDir() + "/half.jpg";
    // The reference is made from the file as it is before the turn, since the turn overwrites it.
    // jpegtran works on the stored pixels and ignores the tag, so the 180 degrees have to be given
    // in full.
    ASSERT_EQ(run("jpegtran -perfect -rotate 180 -outfile " + q(expected) + " " + q(path("cam.jpg")) + " && echo ok"), "ok");
    pf::testing::ModalScript script;
    EXPECT_TRUE(window_->rotateThumbAngle_withPathArray(90, {path("cam.jpg")}));
    EXPECT_EQ(pixelsOf(path("cam.jpg")), pixelsOf(expected)) << "tag 6 plus 90 turns the pixels by 180";
    EXPECT_EQ(tagOf(path("cam.jpg")), 1);
    // A rewrite of the pixels has to carry the camera data along. exiftool prints the two values
    // one to a line in the order asked for.
    EXPECT_EQ(run("exiftool -s3 -Make -IPTC:Keywords " + q(path("cam.jpg"))), "TestCam\nkept");
}

TEST_F(BrowseRotate, RefusedSelectionsRotateNothing) {
    ASSERT_TRUE(writeCameraJPEG(path("a.jpg"), 64, 48, 1));
    ASSERT_TRUE(writeCameraJPEG(path("b.jpg"), 64, 48, 1));
    ASSERT_EQ(run("convert -size 32x32 xc:red " + q(path("c.png")) + " && echo ok"), "ok");
    ASSERT_EQ(run("convert -size 32x32 xc:blue -compress LZW " + q(path("lzw.tif")) + " && echo ok"), "ok");
    ASSERT_EQ(run("convert -size 32x32 xc:blue -compress LZW " + q(path("lzw2.tif")) + " && echo ok"), "ok");
    std::ofstream(path("movie.mov")) << "not really a movie";
    // The bytes are read once before the first case. No case may change them, so the same copies
    // serve for the whole table.
    const std::string a = readAll(path("a.jpg")), b = readAll(path("b.jpg"));
    const std::string lzw = readAll(path("lzw.tif"));
    auto untouched = [&] {
        EXPECT_EQ(readAll(path("a.jpg")), a);
        EXPECT_EQ(readAll(path("b.jpg")), b);
        EXPECT_EQ(readAll(path("lzw.tif")), lzw);
    };
    struct Case {
        std::vector<std::string> names;
        std::string alert;
    };
    // Three stages of refusal. A selection with nothing that can be turned gets the first message,
    // a mixed one is refused as a whole, and the LZW files pass both checks but fail when they are
    // turned. Two failing files still bring one alert, not two.
    const Case cases[] = {
        {{"c.png"}, "IDGM_KV2_SELECT_NOT_ROTATE_FILES"},
        {{"movie.mov"}, "IDGM_KV2_SELECT_NOT_ROTATE_FILES"},
        {{"gone.jpg"}, "IDGM_KV2_SELECT_NOT_ROTATE_FILES"},
        {{"a.jpg", "movie.mov", "b.jpg"}, "IDGM_INVALID_ROTATE_ALL"},
        {{"a.jpg", "c.png"}, "IDGM_INVALID_ROTATE_ALL"},
        {{"lzw.tif", "lzw2.tif"}, "IDGM_FAILED_TO_ROTATE"},
        {{"lzw.tif"}, "IDGM_FAILED_TO_ROTATE"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> paths;
        for (const auto& n : c.names) paths.push_back(path(n));
        // A new script for each case, so that answeredWindows lists the windows of this case
        // alone.
        pf::testing::ModalScript script;
        script.answer(1);
        EXPECT_FALSE(window_->rotateThumbAngle_withPathArray(90, paths)) << c.names.front();
        ASSERT_EQ(script.answeredWindows().size(), 1u) << c.names.front();
        EXPECT_EQ(script.answeredWindows().front(), "alert:" + zrbrowsText(c.alert)) << c.names.front();
        untouched();
    }
    // A read-only file among several: nothing is rotated.
    ::chmod(path("b.jpg").c_str(), 0444);
    // Root may write to a file of mode 0444. Under such a user the file is not read-only in
    // practice, so the check is left out instead of failing.
    if (::access(path("b.jpg").c_str(), W_OK) != 0) {
        pf::testing::ModalScript script;
        script.answer(1);
        // The writable a.jpg comes first in the list, so its unchanged bytes show that the whole
        // selection is checked before the first file is turned.
        EXPECT_FALSE(window_->rotateThumbAngle_withPathArray(90, {path("a.jpg"), path("b.jpg")}));
        EXPECT_EQ(script.answeredWindows(), std::vector<std::string>{"alert:" + zrbrowsText("IDGM_INVALID_ROTATE_ALL")});
        untouched();
    }
    // Covers all the cases above at once: a refused selection posts no notice, not even for those
    // of its files that could have been turned.
    EXPECT_TRUE(notified_.empty());
}

TEST_F(BrowseRotate, TheCatalogueThumbnailAndTheShownThumbnailFollow) {
    ASSERT_TRUE(writeCameraJPEG(path("cat.jpg"), 64, 48, 1));
    TevDB4Ref<ITevDB4FileDBMgr> mgr;
    ASSERT_EQ(TevDB4_CreateInstance(IID_ITevDB4FileDBMgr, mgr.put()), kTevDB4_OK);
    TevDB4Ref<ITevDB4FileDBRecord> rec;
    ASSERT_EQ(TevDB4_CreateInstance(IID_ITevDB4FileDBRecord, rec.put()), kTevDB4_OK);
    rec->SetFilePath(path("cat.jpg"));
    std::uint64_t id = 0;
    ASSERT_EQ(mgr->InsertFileRecord(rec.get(), &id), kTevDB4_OK);
    // The stored thumbnail: a 40x30 picture.
    ASSERT_TRUE(writePattern(tempDir() + "/thumb.jpg", 40, 30));
    const std::string thumb = readAll(tempDir() + "/thumb.jpg");
    // The picture is stored under the same id and kind, 2, that are read back after the turn. At
    // 40x30 it is landscape, so a quarter turn shows in its size alone.
    ASSERT_EQ(mgr->SetThumbnailData(id, 2, pf::Data(thumb.begin(), thumb.end())), kTevDB4_OK);
    ASSERT_EQ(mgr->Commit(kTevDB4CommitAll), kTevDB4_OK);

    // The folder is put in the defaults before the new window is made and starts browsing, so that
    // the window opens on it.
    defaults().setObject_forKey(pf::Value(folder_), "zrBWOpenDirPathKey");
    window_ = makeWindow();
    window_->showWindow(nullptr);
    window_->startBrowseFunction();
    auto view = window_->firstThumbnailView();
    ASSERT_TRUE(view);
    // Loading runs in the background. Waiting both for its end and for the one expected file keeps
    // the lookup by path from running on an unfinished list.
    ASSERT_TRUE(spinUntil([&] { return !view->isLoading() && view->numberOfThumbnailsIgnoreFilter(true) == 1; }));
    auto t = view->thumbnailWithPath_ignoreFilter(path("cat.jpg"), true);
    view->selectThumbnail_expandSelection_postNotification(t, false, false);
    pf::MenuItem item("x", "doPluginToolButton:");
    // The same tag goes to the menu check here and to the tool-button call below, so the command
    // that is enabled is the one that runs. The file going from tag 1 to 6 shows it to be a
    // quarter turn clockwise.
    item.setTag(120);
    EXPECT_TRUE(window_->validateMenuItem(item).value_or(false));
    // The landscape picture has to be loaded before the turn. Otherwise the wait for a portrait
    // one further down would not prove that a picture already shown was replaced.
    ASSERT_TRUE(spinUntil([&] { return t->isCompleteLoadImage(); }));
    EXPECT_GT(t->thumbImage()->pixelSize().width, t->thumbImage()->pixelSize().height);

    pf::testing::ModalScript script;
    window_->doPluginToolButton_tag(nullptr, 120);
    EXPECT_EQ(tagOf(path("cat.jpg")), 6);
    pf::Data stored;
    // Read straight after the command, without spinning the event loop: the catalogue picture is
    // already turned when the call returns, while the shown one is waited for.
    ASSERT_EQ(mgr->GetThumbnailData(id, 2, &stored), kTevDB4_OK);
    auto turned = ZRUtilsImageFromDataWithoutCache(std::vector<std::uint8_t>(stored.begin(), stored.end()), 0);
    ASSERT_TRUE(turned);
    EXPECT_EQ(turned->width(), 30);
    EXPECT_EQ(turned->height(), 40);
    // The shown thumbnail turns with the file.
    ASSERT_TRUE(spinUntil([&] {
        // The thumbnail taken before the turn is asked again, so the same object has to take on
        // the new picture. The null check matters because the wait may look while no picture is
        // there.
        auto img = t->thumbImage();
        return t->isCompleteLoadImage() && img && img->pixelSize().height > img->pixelSize().width;
    })) << t->isCompleteLoadImage() << " " << (t->thumbImage() ? t->thumbImage()->pixelSize().width : -1) << "x"
        << (t->thumbImage() ? t->thumbImage()->pixelSize().height : -1) << " failed " << t->isImageLoadFailed();
    EXPECT_EQ(notified_, std::vector<std::string>{path("cat.jpg")});
}

// The child: rotation with every file write limited to 4 KiB, as on a full disk.
TEST_F(BrowseRotateChild, FullDisk) {
    // The parent test sets this variable. In an ordinary run of the whole suite it is missing and
    // the scenario is skipped, so the size limit never touches the other tests.
    const char* target = std::getenv("ROTATE_FULL_DISK_FILE");
    if (!target) GTEST_SKIP() << "runs as a child";
    defaults().setObject_forKey(pf::Value(std::int64_t(1)), "zrUDOptionImageRotateTypeKey");
    // Passing the file size limit raises SIGXFSZ, which ends the process by default. Once it is
    // ignored, the write fails with an error instead, as it does on a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
    // Soft and hard limit are both lowered for the whole process, and an ordinary user cannot
    // raise the hard one again. This is why the scenario needs a child of its own.
    struct rlimit rl {4096, 4096};
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &rl), 0);
    pf::testing::ModalScript script;
    script.answer(1);
    EXPECT_FALSE(window_->rotateThumbAngle_withPathArray(90, {target}));
    // The message says which file could not be turned.
    const auto answered = script.answeredWindows();
    ASSERT_EQ(answered.size(), 1u);
    // rfind with position 0 tests for a prefix: the localized headline has to come first and the
    // details on the line after it.
    EXPECT_EQ(answered[0].rfind("alert:" + zrbrowsText("IDGM_FAILED_TO_ROTATE") + "\n", 0), 0u) << answered[0];
    EXPECT_NE(answered[0].find(std::string("\n") + "cannot "), std::string::npos) << answered[0];
    EXPECT_NE(answered[0].find(target), std::string::npos) << answered[0];
    // Exit code 3 tells the parent that an expectation failed. _Exit leaves at once, without
    // TearDown or the destructors of static objects.
    if (::testing::Test::HasFailure()) std::_Exit(3);
}

TEST_F(BrowseRotate, AFullDiskLeavesTheOriginalByteForByte) {
    ASSERT_TRUE(writePattern(path("big.jpg"), 512, 384));
    // Checks the premise. The child may write 4096 bytes to a file, so a picture of more than
    // twice that size cannot be written out again in full.
    ASSERT_GT(fs::file_size(path("big.jpg")), 8192u);
    const std::string before = readAll(path("big.jpg"));
    // The filter has to name the child test exactly and the variable has to be the one it reads,
    // as a child without it skips its scenario.
    EXPECT_EQ(runTestChild("BrowseRotateChild.FullDisk", {{"ROTATE_FULL_DISK_FILE", path("big.jpg")}}), 0);
    // The bytes are compared in the parent, which has no size limit, after the child has ended.
    EXPECT_EQ(readAll(path("big.jpg")), before);
    EXPECT_EQ(leftovers(folder_, {"big.jpg"}), std::vector<std::string>{});
}

TEST_F(BrowseRotate, TheMultiAspectQuestionIsAskedOnceABatch) {
    const std::string config = tempDir() + "/exiftool.config";
    // exiftool does not know this tag by itself and would refuse to write it. The configuration
    // defines the namespace and the one tag that the test needs.
    std::ofstream(config) << "%Image::ExifTool::UserDefined = ('Image::ExifTool::XMP::Main' => { tevLumio => { "
                             "SubDirectory => { TagTable => 'Image::ExifTool::UserDefined::tevLumio' } } });\n"
                             "%Image::ExifTool::UserDefined::tevLumio = (GROUPS => { 0 => 'XMP', 1 => 'XMP-tevLumio', "
                             "2 => 'Image' }, NAMESPACE => { 'tevLumio' => 'http://ns.tevarne.invalid/lumio/1.0/' }, "
                             "WRITABLE => 'string', MultiAspectTrimmingRect => { });\n1;\n";
    std::vector<std::string> paths;
    for (const char* n : {"m1.jpg", "m2.jpg", "m3.jpg"}) {
        ASSERT_TRUE(writePattern(path(n), 64, 48));
        ASSERT_EQ(run("exiftool -config " + q(config) + " -q -overwrite_original '-XMP-tevLumio:MultiAspectTrimmingRect={{4, 8}, {48, 32}}' " +
                      q(path(n)) + " && echo ok"),
                  "ok");
        paths.push_back(path(n));
    }
    // Makes sure that the program's own reader finds the rectangle. Without this, a tag it could
    // not read would look like a picture that needs no question.
    ASSERT_EQ(ZRExifInfo::initWithPath(paths[0])->multiAspectTrimmingRect().size.width, 48);
    std::vector<std::string> before;
    for (const auto& p : paths) before.push_back(readAll(p));
    auto unchanged = [&] {
        for (std::size_t i = 0; i < paths.size(); ++i) EXPECT_EQ(readAll(paths[i]), before[i]) << paths[i];
    };
    struct Case {
        // Index 2 skips the files and still counts as success. Index 1, the whole picture, is
        // tried after the loop because it changes the files.
        long choice; // pop-up index; -1 cancels
        bool result;
    };
    // Skipping leaves every file and shows no failure; cancelling stops the batch quietly.
    for (const Case c : {Case{2, true}, Case{-1, false}}) {
        pf::testing::ModalScript script;
        // The block runs while the dialog is up and sets the pop-up before the answer, 1 to accept
        // or 0 to cancel, closes it. On cancelling the pop-up is left alone.
        script.answer("KVRotateTypeSelectDialog", c.choice < 0 ? 0 : 1, [&](pf::ModalWindow& w) {
            if (c.choice < 0) return;
            for (const auto& v : dynamic_cast<pf::Window&>(w).contentView()->subviews())
                if (auto* pop = dynamic_cast<pf::PopUpButton*>(v.get())) pop->selectItemAtIndex(c.choice);
        });
        EXPECT_EQ(window_->rotateThumbAngle_withPathArray(90, paths), c.result) << c.choice;
        // Exactly one entry for three files shows that the first answer holds for the rest of the
        // batch.
        EXPECT_EQ(script.answeredWindows(), std::vector<std::string>{"KVRotateTypeSelectDialog"}) << c.choice;
        unchanged();
    }
    EXPECT_TRUE(notified_.empty());
    // The whole picture: all three are rewritten turned after one question.
    pf::testing::ModalScript script;
    script.answer("KVRotateTypeSelectDialog", 1, [&](pf::ModalWindow& w) {
        for (const auto& v : dynamic_cast<pf::Window&>(w).contentView()->subviews())
            if (auto* pop = dynamic_cast<pf::PopUpButton*>(v.get())) pop->selectItemAtIndex(1);
    });
    EXPECT_TRUE(window_->rotateThumbAngle_withPathArray(90, paths));
    EXPECT_EQ(script.answeredWindows(), std::vector<std::string>{"KVRotateTypeSelectDialog"});
    for (const auto& p : paths) {
        const std::string px = pixelsOf(p);
        // A turned 64x48 picture is 48 wide and 64 high, so the size alone tells the turned files
        // from the skipped ones.
        EXPECT_EQ(px.substr(0, px.find(':')), "48x64") << p;
        // The trimming turns with the pixels: {{4, 8}, {48, 32}} of 64x48 lies at {{8, 4}, {32, 48}} of 48x64.
        EXPECT_EQ(ZRExifInfo::initWithPath(p)->multiAspectTrimmingRect(), pf::Rect(8, 4, 32, 48)) << p;
    }
    EXPECT_EQ(notified_, paths);
}

TEST_F(BrowseRotate, AnEditedCopyTurnsByItsTagAndTheEditFrameTurns) {
    // 64x48 with a frame at (10, 20) of 30 x 16: after a quarter turn it lies at (12, 10) of 16 x 30.
    ASSERT_TRUE(writeCameraJPEG(path("cam.jpg"), 64, 48, 1));
    // The copy is a plain pattern without a camera's tag, while the original has tag 1. Both have
    // to end at 6.
    const std::string copy = catalogueWithEditCopy(path("cam.jpg"), editParams(10, 20, 30, 16),
                                                   [](const std::string& p) { return writePattern(p, 64, 48); });
    ASSERT_FALSE(copy.empty());
    const std::string copyPixels = pixelsOf(copy);
    pf::testing::ModalScript script;
    EXPECT_TRUE(window_->rotateThumbAngle_withPathArray(90, {path("cam.jpg")}));
    EXPECT_EQ(tagOf(path("cam.jpg")), 6);
    EXPECT_EQ(tagOf(copy), 6);
    // The same pixels with a new tag: the copy was not encoded again, so the edit loses no
    // quality.
    EXPECT_EQ(pixelsOf(copy), copyPixels);
    EXPECT_EQ(TevDatabase::editCacheFileForFile(path("cam.jpg")), std::optional<std::string>(copy));
    // A clockwise quarter turn in a picture of height 48 puts the new x at 48 - 20 - 16 = 12 and
    // the new y at the old x, 10, and swaps 30 x 16 to 16 x 30.
    EXPECT_EQ(TevDatabase::editCacheBatchParamForFile(path("cam.jpg")), editParams(12, 10, 16, 30));
    // The tag could be written, so no rebuild may be waiting. The children below cover the case
    // where it could not.
    EXPECT_EQ(TevOperationQueue::sharedQueue()->operationForAsyncUpdateCacheOfFile(path("cam.jpg")), nullptr);
}

// For the children: a catalogued camera JPEG whose edited copy is too large to be
// written while files are limited to a size (the limit is set, the queue suspended).
std::string editCopyOnAFullDisk(const std::string& original, const std::string& scratch) {
    // Returns the path of the copy, or an empty string if the scene could not be set up.
    // Everything large has to be written before the limit falls at the end.
    if (!writeCameraJPEG(original, 64, 48, 1)) return {};
    const std::string copy = catalogueWithEditCopy(original, editParams(10, 20, 30, 16),
                                                   [](const std::string& p) { return writePattern(p, 2048, 1536); });
    if (copy.empty()) return {};
    // Half the size of the copy makes any full rewrite of it fail, even one that only changes the
    // tag.
    const auto limit = rlim_t(fs::file_size(copy) / 2);
    std::error_code ec;
    // The other catalogue files have to stay below half the limit, so that the database can still
    // be written and only the copy fails. With a copy of 400000 bytes the limit is 200000 and each
    // other file must be under 100000.
    for (const auto& e : fs::recursive_directory_iterator(scratch, ec))
        if (e.is_regular_file() && e.path() != copy && fs::file_size(e.path()) * 2 >= limit) return {};
    // A rebuild asked for during the turn then stays in the queue, where the test can look at it
    // and choose when it runs.
    TevOperationQueue::sharedQueue()->generalQueue().setSuspended(true);
    std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered. The hard one stays unlimited, so spaceIsBack can raise the
    // soft one again in the same process.
    struct rlimit rl {limit, RLIM_INFINITY};
    return ::setrlimit(RLIMIT_FSIZE, &rl) == 0 ? copy : std::string();
}

// Works only after a limit that left the hard value unlimited, as editCopyOnAFullDisk does; after
// the limits of the FullDisk child an ordinary user would be refused.
bool spaceIsBack() {
    struct rlimit rl {RLIM_INFINITY, RLIM_INFINITY};
    return ::setrlimit(RLIMIT_FSIZE, &rl) == 0;
}

// Once space is back, the queued rebuild turns the copy by its pixels.
TEST_F(BrowseRotateChild, EditedCopyOnAFullDisk) {
    const char* target = std::getenv("ROTATE_EDIT_COPY_FILE");
    if (!target) GTEST_SKIP() << "runs as a child";
    const std::string original = target;
    // The probe is the same pattern in the same size as the edited copy. It and its turned
    // reference are made before the limit is set, as they would be too large to write afterwards.
    ASSERT_TRUE(writePattern(tempDir() + "/probe.jpg", 2048, 1536));
    const std::string expected = tempDir() + "/expected.jpg";
    ASSERT_EQ(run("jpegtran -perfect -rotate 90 -outfile " + q(expected) + " " + q(tempDir() + "/probe.jpg") + " && echo ok"), "ok");
    const std::string copy = editCopyOnAFullDisk(original, tempDir() + "/catalogue");
    ASSERT_FALSE(copy.empty());
    auto queue = TevOperationQueue::sharedQueue();
    pf::testing::ModalScript script;
    // The turn counts as a success although the copy could not follow: the original is turned, and
    // the copy is left to the queue.
    EXPECT_TRUE(window_->rotateThumbAngle_withPathArray(90, {original}));
    EXPECT_TRUE(queue->generalQueue().isSuspended()) << "the batch leaves the queue as it found it";
    EXPECT_EQ(tagOf(original), 6);
    EXPECT_NE(tagOf(copy), 6) << "the copy could not take its tag";
    // The queue is still suspended, so the waiting operation can be found by the original's path.
    auto rebuild = queue->operationForAsyncUpdateCacheOfFile(original);
    ASSERT_TRUE(rebuild);
    // Space has to be back before the queue resumes, or the rebuild would run into the same limit.
    ASSERT_TRUE(spaceIsBack());
    queue->generalQueue().setSuspended(false);
    rebuild->waitUntilFinished();
    EXPECT_TRUE(rebuild->didUpdate());
    // Equal to a lossless turn of the old copy. A copy made anew from the small 64x48 original
    // could not match this 2048x1536 picture.
    EXPECT_EQ(pixelsOf(copy), pixelsOf(expected)) << "the edited pixels turned, not made again";
    EXPECT_EQ(TevDatabase::editCacheFileForFile(original), std::optional<std::string>(copy));
    EXPECT_EQ(TevDatabase::editCacheBatchParamForFile(original), editParams(12, 10, 16, 30));
    // Neither the failed attempt nor the rebuild may leave a second file beside the copy.
    EXPECT_EQ(leftovers(TevDatabase::editCacheDirectory(), {pf::FileManager::lastPathComponent(copy)}),
              std::vector<std::string>{});
    if (::testing::Test::HasFailure()) std::_Exit(3);
}

// Turned again before the rebuild ran: the next turn of the copy takes the undone one on.
TEST_F(BrowseRotateChild, EditedCopyTurnedTwiceBeforeItsRebuild) {
    const char* target = std::getenv("ROTATE_EDIT_COPY_TWICE_FILE");
    if (!target) GTEST_SKIP() << "runs as a child";
    const std::string original = target;
    const std::string copy = editCopyOnAFullDisk(original, tempDir() + "/catalogue");
    ASSERT_FALSE(copy.empty());
    // Taken before the first turn. Both quarter turns are to reach the copy through its tag, so
    // these pixels have to stay the same to the end.
    const std::string copyPixels = pixelsOf(copy);
    auto queue = TevOperationQueue::sharedQueue();
    pf::testing::ModalScript script;
    EXPECT_TRUE(window_->rotateThumbAngle_withPathArray(90, {original}));
    // Held from here on, so that its state can still be asked after the second turn has cancelled
    // it.
    auto rebuild = queue->operationForAsyncUpdateCacheOfFile(original);
    ASSERT_TRUE(rebuild);
    ASSERT_TRUE(spaceIsBack());
    // The queue is still suspended, so this turn meets a copy one quarter turn behind its
    // original. It has to bring the copy from no turn to 180 degrees in one step, which is tag 3.
    EXPECT_TRUE(window_->rotateThumbAngle_withPathArray(90, {original}));
    EXPECT_TRUE(rebuild->isCancelled());
    EXPECT_EQ(tagOf(original), 3);
    EXPECT_EQ(tagOf(copy), 3) << "both quarter turns reach the copy";
    EXPECT_EQ(pixelsOf(copy), copyPixels);
    // The queue is let go to show that the cancelled rebuild does nothing. If it ran after all,
    // the copy would be turned a third time.
    queue->generalQueue().setSuspended(false);
    rebuild->waitUntilFinished();
    EXPECT_FALSE(rebuild->didUpdate());
    EXPECT_EQ(tagOf(copy), 3);
    // The first turn gives (12, 10) of 16 x 30 in a 48x64 picture. The second gives x = 64 - 10 -
    // 30 = 24 and y = 12 with 30 x 16 again. The frame is counted in the original's 64x48, not in
    // the larger size of the copy.
    EXPECT_EQ(TevDatabase::editCacheBatchParamForFile(original), editParams(24, 12, 30, 16));
    if (::testing::Test::HasFailure()) std::_Exit(3);
}

TEST_F(BrowseRotate, AnEditedCopyThatCannotTakeItsTagIsTurnedInTheBackgroundNotRemoved) {
    // Each scenario gets its own process, because the size limit and the ignored signal hold for a
    // whole process. The picture lies in this test's folder, while the child makes its own
    // catalogue.
    EXPECT_EQ(runTestChild("BrowseRotateChild.EditedCopyOnAFullDisk", {{"ROTATE_EDIT_COPY_FILE", path("cam.jpg")}}), 0);
    EXPECT_EQ(runTestChild("BrowseRotateChild.EditedCopyTurnedTwiceBeforeItsRebuild",
                           {{"ROTATE_EDIT_COPY_TWICE_FILE", path("twice.jpg")}}),
              0);
}

TEST_F(BrowseRotate, PendingRebuildsOfTheTurnedFilesNeverRunOnTheOldPixels) {
    ASSERT_TRUE(writeCameraJPEG(path("a.jpg"), 64, 48, 1));
    ASSERT_TRUE(writeCameraJPEG(path("b.jpg"), 64, 48, 1));
    auto queue = TevOperationQueue::sharedQueue();
    // The requests below have to be still waiting when the turn comes. In a running queue they
    // could finish before it and prove nothing.
    queue->generalQueue().setSuspended(true);
    // Pending work that would write the pictures as they were before the turn.
    std::atomic<int> ran{0};
    std::vector<std::shared_ptr<TevAsyncUpdateCacheOperation>> pending;
    for (const char* n : {"a.jpg", "b.jpg", "other.jpg"}) {
        // other.jpg is never made, so its text is empty and its work only counts. For the two real
        // files the old bytes are kept, to be written back if the work should run.
        const std::string p = path(n), before = fs::exists(p) ? readAll(p) : std::string();
        // The counter is captured by reference, so the test has to wait for every operation before
        // it returns. It is atomic because the work may run on another thread.
        pending.push_back(queue->requestAsyncUpdateCacheOfFile_work(p, [&ran, p, before](const TevAsyncUpdateCacheOperation&) {
            ++ran;
            if (!before.empty()) std::ofstream(p, std::ios::binary) << before;
            return true;
        }));
        ASSERT_TRUE(pending.back());
    }
    pf::testing::ModalScript script;
    EXPECT_TRUE(window_->rotateThumbAngle_withPathArray(90, {path("a.jpg"), path("b.jpg")}));
    EXPECT_TRUE(queue->generalQueue().isSuspended());
    queue->generalQueue().setSuspended(false);
    // Cancelled operations are waited for as well, so that none can still write when the tags are
    // read below.
    for (const auto& op : pending) op->waitUntilFinished();
    EXPECT_TRUE(pending[0]->isCancelled());
    EXPECT_TRUE(pending[1]->isCancelled());
    EXPECT_FALSE(pending[2]->isCancelled()) << "other files' rebuilds go on";
    // Only the work for other.jpg ran. Had one of the others run too, its file would be back at
    // tag 1.
    EXPECT_EQ(ran.load(), 1);
    EXPECT_EQ(tagOf(path("a.jpg")), 6);
    EXPECT_EQ(tagOf(path("b.jpg")), 6);
}

TEST_F(BrowseRotate, AFileWithoutTagIsTurnedInPlaceOrIntoANewNameAskedByTheRenameDialog) {
    ASSERT_TRUE(writePattern(path("plain.jpg"), 64, 48));
    ASSERT_TRUE(writePattern(path("taken.jpg"), 32, 32));
    const std::string expected = tempDir() + "/expected.jpg";
    ASSERT_EQ(run("jpegtran -perfect -rotate 90 -outfile " + q(expected) + " " + q(path("plain.jpg")) + " && echo ok"), "ok");
    const std::string plain = readAll(path("plain.jpg")), taken = readAll(path("taken.jpg"));
    const std::string question = "alert:" + zrbrowsText("IDGM_SAVE_ROTATE_IMAGE");
    struct Case {
        pf::ModalResponse button; // of the question
        std::string typed;        // empty: the rename dialog is cancelled
        // 2 means written under a new name, 1 that the file itself was turned, and 0 that nothing
        // was written.
        std::int32_t result;
        std::string written;      // the file that holds the turned picture
        std::vector<std::string> windows;
    };
    const std::vector<std::string> asked{question, "ZRRenameFileDialog"};
    // A name typed without an extension gets the original's, so turned becomes turned.jpg, while
    // again.jpg is taken as it stands. A name already in use brings one more alert, a name with a
    // slash is refused without one, and the third button ends at the question.
    const Case cases[] = {
        {pf::AlertSecondButtonReturn, "turned", 2, "turned.jpg", asked},
        {pf::AlertSecondButtonReturn, "again.jpg", 2, "again.jpg", asked},
        {pf::AlertSecondButtonReturn, "", 0, "", asked},
        {pf::AlertSecondButtonReturn, "taken.jpg", 0, "",
         {question, "ZRRenameFileDialog", "alert:" + ZRFormatString(zrbrowsText("IDGM_ALREADY_EXIST"), {"taken.jpg"})}},
        {pf::AlertSecondButtonReturn, "sub/x.jpg", 0, "", asked},
        {pf::AlertThirdButtonReturn, "", 0, "", {question}},
    };
    for (const auto& c : cases) {
        pf::testing::ModalScript script;
        script.answer(question, c.button);
        // The rename dialog is scripted only in the cases that should reach it.
        if (c.windows.size() > 1) {
            // An empty name returns at once, so the dialog closes with the answer 0, a cancel.
            // Otherwise the name has to be in the editable field before the OK button is pressed,
            // since the press ends the dialog.
            script.answer("ZRRenameFileDialog", 0, [&](pf::ModalWindow& w) {
                if (c.typed.empty()) return;
                for (const auto& v : dynamic_cast<pf::Window&>(w).contentView()->subviews()) {
                    if (auto* f = dynamic_cast<pf::TextField*>(v.get()); f && f->isEditable()) f->setStringValue(c.typed);
                }
                for (const auto& v : dynamic_cast<pf::Window&>(w).contentView()->subviews())
                    if (auto* b = dynamic_cast<pf::Button*>(v.get()); b && b->title() == zrbrowsText("IDGZ_OK")) b->performClick();
            });
        }
        // Answers the extra alert about the name in use, whose text is then checked through the
        // list of windows.
        if (c.windows.size() > 2) script.answer(1);
        EXPECT_EQ(window_->rotateOriginalImageAtPaths_angle({path("plain.jpg")}, 90), c.result) << c.typed;
        EXPECT_EQ(script.answeredWindows(), c.windows) << c.typed;
        // The unchanged original is also what lets every case compare with the same reference
        // picture.
        EXPECT_EQ(readAll(path("plain.jpg")), plain) << "the original stays as it was";
        EXPECT_EQ(readAll(path("taken.jpg")), taken);
        if (!c.written.empty()) { EXPECT_EQ(pixelsOf(path(c.written)), pixelsOf(expected)) << c.written; }
    }
    // The cancelled and refused cases left no file, so only the two new names have joined the
    // first two.
    EXPECT_EQ(leftovers(folder_, {"plain.jpg", "taken.jpg", "turned.jpg", "again.jpg"}), std::vector<std::string>{});
    // Overwriting turns the file itself.
    pf::testing::ModalScript script;
    // Overwriting comes last because it changes plain.jpg, on which all the cases above rely.
    script.answer(question, pf::AlertFirstButtonReturn);
    EXPECT_EQ(window_->rotateOriginalImageAtPaths_angle({path("plain.jpg")}, 90), 1);
    EXPECT_EQ(pixelsOf(path("plain.jpg")), pixelsOf(expected));
}

TEST_F(BrowseRotate, AnImmutableFileIsRefusedAloneAndAmongOthers) {
    ASSERT_TRUE(writeCameraJPEG(path("a.jpg"), 64, 48, 1));
    ASSERT_TRUE(writeCameraJPEG(path("locked.jpg"), 64, 48, 1));
    // The immutable flag needs a file system that supports it and a privileged user. The program's
    // own check has to see the lock as well, or the test is skipped.
    if (run("chattr +i " + q(path("locked.jpg")) + " 2>/dev/null && echo ok") != "ok" ||
        !pf::FileManager::defaultManager().isLockedAtPath(path("locked.jpg")))
        GTEST_SKIP() << "this file system or user cannot lock files";
    const std::string a = readAll(path("a.jpg")), locked = readAll(path("locked.jpg"));
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"locked.jpg"}, "IDGM_KV2_SELECT_NOT_ROTATE_FILES"},
        {{"a.jpg", "locked.jpg"}, "IDGM_INVALID_ROTATE_ALL"},
    };
    for (const auto& [names, alert] : cases) {
        std::vector<std::string> paths;
        for (const auto& n : names) paths.push_back(path(n));
        pf::testing::ModalScript script;
        script.answer(1);
        // Alone, the locked file counts as nothing to turn; beside a good file it makes the whole
        // selection refused, the same two messages as for files of the wrong kind.
        EXPECT_FALSE(window_->rotateThumbAngle_withPathArray(90, paths)) << names.size();
        EXPECT_EQ(script.answeredWindows(), std::vector<std::string>{"alert:" + zrbrowsText(alert)}) << names.size();
        EXPECT_EQ(readAll(path("a.jpg")), a);
        EXPECT_EQ(readAll(path("locked.jpg")), locked);
    }
    // An immutable file cannot be deleted even by root, so the flag has to come off before the
    // temporary folder is cleared away.
    run("chattr -i " + q(path("locked.jpg")));
    EXPECT_TRUE(notified_.empty());
}

TEST(BrowseRotateImages, AShownPictureTurnsInMemoryByRightAnglesOnly) {
    // Corners of distinct colours: top-left red, top-right green, bottom-left blue, bottom-right white.
    auto bmp = ZRBitmap::create(40, 20, 3, 8);
    ASSERT_TRUE(bmp);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x) {
            std::uint8_t* px = bmp->row(y) + x * 3;
            const bool right = x >= 20, bottom = y >= 10;
            // Red is set in the top-left and bottom-right quadrants, green in the right half and
            // blue in the bottom half. At the bottom right all three meet and give white.
            px[0] = (!bottom && !right) || (bottom && right) ? 255 : 0;
            px[1] = (!bottom && right) || (bottom && right) ? 255 : 0;
            px[2] = bottom ? 255 : 0;
        }
    auto image = ZRImageFromBitmap(bmp);
    ASSERT_TRUE(image);
    // Reads the first pixel of the top row as one letter for each channel above 128, so pure red
    // is r-- and white is rgb.
    auto corner = [](const ZRBitmapRef& b) {
        const std::uint8_t* px = b->row(0);
        return (px[0] > 128 ? 'r' : '-') + std::string(1, px[1] > 128 ? 'g' : '-') + (px[2] > 128 ? 'b' : '-');
    };
    struct Case {
        std::int32_t angle;
        int width, height;
        std::string topLeft;
    };
    // The top-left corner shows which way the picture went. A clockwise quarter turn brings the
    // bottom-left blue there, 180 brings the white and 270 the top-right green. -90 has to give
    // the same as 270, and 0 changes nothing.
    const Case cases[] = {{90, 20, 40, "--b"}, {180, 40, 20, "rgb"}, {270, 20, 40, "-g-"}, {-90, 20, 40, "-g-"}, {0, 40, 20, "r--"}};
    for (const auto& c : cases)
        for (auto turn : {&ZRBrowsWindowController::rotateByImage_angle, &ZRBrowsWindowController::rotateImage_angle}) {
            // Both functions run through the same table, so they have to agree in direction, in
            // size and on negative angles.
            auto turned = ZRBitmapFromImage(turn(image, c.angle));
            ASSERT_TRUE(turned) << c.angle;
            EXPECT_EQ(turned->width(), c.width) << c.angle;
            EXPECT_EQ(turned->height(), c.height) << c.angle;
            EXPECT_EQ(corner(turned), c.topLeft) << c.angle;
        }
    // An angle that is not a multiple of 90 gives no picture at all, not one rounded to the
    // nearest turn, and a null picture gives null back.
    EXPECT_EQ(ZRBrowsWindowController::rotateByImage_angle(image, 45), nullptr);
    EXPECT_EQ(ZRBrowsWindowController::rotateByImage_angle(nullptr, 90), nullptr);
}
