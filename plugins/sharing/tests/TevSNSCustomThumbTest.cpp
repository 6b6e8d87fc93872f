// The work pane's previews in the real function: a real photograph, a dulled copy of
// it and a cropped picture in the upload list of the bundle opened in the browse
// window (signed in to a Facebook of the test's own); the correction box, the edit
// dialog, the redraw timer and the private folder, read back with ImageMagick.
#include "app/browse/tests/BrowseTestPictures.h"
#include "app/browse/tests/BrowseTestSupport.h"

#include "plugins/sharing/TevSNSCustomThumbOperation.h"
#include "plugins/sharing/TevSNSMgrFacebook.h"
#include "plugins/sharing/TevSNSMgrFlicker.h"
#include "plugins/sharing/TevSNSMgrGlimra.h"
#include "plugins/sharing/TevSNSMgrZK.h"
#include "plugins/sharing/TevSNSSetting.h"
#include "plugins/sharing/TevSNSUploadContext.h"
#include "plugins/sharing/TevSNSPlugin.h"
#include "plugins/sharing/TevSNSUploadListController.h"
#include "plugins/sharing/tests/FakeFacebook.h"
#include "plugins/sharing/tests/SharingFunctionFixture.h"

#include "platform/testing/ModalScript.h"
#include "platform/testing/TestHelpers.h"
#include "platform/ui/Alert.h"
#include "platform/testing/LayoutChecks.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewPrivate.h"
#include "sdk/ui/ZRSkin.h"
#include "sdk/imaging/testing/ZRTestDNG.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"
#include "sdk/ui/TevImageEditWindowController.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>

namespace fs = std::filesystem;
using browsetest::spinUntil;
using pf::testing::commandOutput;

namespace {

// The photograph is 1162 x 580, the size a corrected upload keeps. Fitted to 640 wide it gives the
// previews' expected size: 580 * 640 / 1162 = 319.4, so 640x319.
const std::string kPhoto = std::string(LUMIO_SOURCE_DIR) + "/sdk/helperipc/testing/testdata/faces3.jpg";

// Quotes a path for the shell, so that spaces and special characters stay literal. The path itself
// must hold no single quote, which would end the quoting early.
std::string q(const std::string& s) { return "'" + s + "'"; }
std::string sizeOf(const std::string& f) { return commandOutput("identify -format %wx%h " + q(f)); }
// The spread of the picture's tones on a scale of 0 to 1, used as the measure of contrast. When
// identify prints no number, std::stod throws and the test fails there instead of comparing a
// made-up value.
double deviationOf(const std::string& f) { return std::stod(commandOutput("identify -format %[fx:standard_deviation] " + q(f))); }

// Each test gets its own key store, service, catalogue and folder of three pictures. SetUp() opens
// no window: a test that needs one calls openWithList() first, since thumbs(), box(), settled()
// and crop() all go through the open plug-in.
class CustomThumbs : public sharingtest::FunctionFixture {
protected:
    void SetUp() override
    {
        setUpFunction("pictures");
        // The key store exists once setUpFunction() has run, and the token has to be in it before
        // openWithList() opens the sharing function, which is to find the user signed in.
        ASSERT_TRUE(keyring_->store(kTevUDSNSToken, "EAAB-issued"));
        service_ = std::make_unique<sharingtest::FakeFacebook>();
        sharingtest::pointDefaultsAt(*service_);
        good_ = folder_ + "/good.jpg";
        dull_ = folder_ + "/dull.jpg";
        fs::copy_file(kPhoto, good_);
        // +level squeezes the full range of tones into 25% to 60%, about 0.35 of its width. The
        // deviation falls by about the same factor, so a correction has up to 1 / 0.35 = 2.9 times
        // to win back; the tests ask for 1.8.
        ASSERT_EQ(std::system(("convert " + q(kPhoto) + " +level 25%,60% -quality 95 " + q(dull_)).c_str()), 0);
        // A 4 : 3 picture, so that a 200 x 50 crop of it shows in the shape as well as in the
        // size; the upper-case ending is checked in the preview's name.
        cropped_ = picture("cropped.JPG", 400, 300);
    }
    void TearDown() override
    {
        // The window closes and the uploads end while the service and the key store still exist.
        // tearDownFunction() comes last because it releases the catalogue and deletes the
        // pictures' folder.
        leaveFunction();
        sharingtest::forgetDefaults();
        service_.reset();
        tearDownFunction();
    }
    // Upload to Facebook with every picture of the folder listed.
    void openWithList()
    {
        // The three pictures SetUp() put in the folder; the window counts as open when its first
        // view lists that many.
        openWindow(3);
        window_->doPluginToolButton_tag(nullptr, 2101);
        // plugin() casts the window's current plug-in and gives null while that is still the
        // browse function, so the wait has to come before any other use of it.
        ASSERT_TRUE(spinUntil([&] { return plugin() != nullptr; }, 30));
        ASSERT_TRUE(spinUntil([&] { return !plugin()->pluginThumbnailView()->isLoading(); }, 60));
        plugin()->addObjectPaths_originalPaths_sender({}, {good_, dull_, cropped_}, nullptr);
        ASSERT_EQ(thumbs().size(), 3u);
    }
    // Asks the pane anew at each call, so entries added since the last call are included; the
    // filter is ignored so that it cannot hide one.
    std::vector<TevKV3ThumbnailRef> thumbs() const
    {
        return plugin()->uploadListController()->workPaneThumbView()->thumbnailsIgnoreFilter(true);
    }
    // The entry whose full path is exactly this string, or null. Most callers use the result at
    // once, so the path must be one already listed.
    TevKV3ThumbnailRef thumb(const std::string& path) const
    {
        for (const auto& t : thumbs())
            if (t->fullPath() == path)
                return t;
        return nullptr;
    }
    pf::Button& box() const { return *plugin()->settingArea()->doAutoImageCorrectionCheck(); }
    // Until the previews are written and the redraw timer has stopped itself.
    bool settled() const
    {
        // An empty queue alone is not enough, as the timer may still have to notice it and stop.
        // Gives false after 60 seconds, so callers assert the result before they read any preview.
        return spinUntil([&] { return plugin()->customThumbQueue()->operationCount() == 0 && !plugin()->drawTimer(); }, 60);
    }
    // The crop of an entry drawn in the edit dialog and taken with OK.
    void crop(const TevKV3ThumbnailRef& t, const pf::Rect& area)
    {
        // The answer is queued before editThumbnail() is called: the dialog is modal, and the code
        // that follows the call runs after it has closed. The callback is therefore the place
        // where the edit window can be reached.
        pf::testing::ModalScript script;
        script.answer("TevImageEditWindow", 0, [&](pf::ModalWindow&) {
            auto* dialog = plugin()->uploadListController()->editWindow();
            ASSERT_TRUE(dialog);
            dialog->setCropRect(area);
            dialog->ok();
        });
        plugin()->uploadListController()->editThumbnail(t);
        // An unused answer would mean that the dialog did not open and that no crop was made.
        EXPECT_TRUE(script.isFullyConsumed());
    }

    std::unique_ptr<sharingtest::FakeFacebook> service_;
    std::string good_, dull_, cropped_;
};

} // namespace

// Starts with the box off and one cropped entry, then turns the box on and off again. A preview is
// expected wherever an entry has a crop or the box is on, and the file of each replaced or dropped
// preview must be gone from the disk.
TEST_F(CustomThumbs, TheCorrectionBoxWritesAPreviewPerEntryAndTakesThemAwayAgain)
{
    openWithList();
    ASSERT_TRUE(box().isEnabled()) << "the box acts";
    // Kept as a string because the plug-in is gone when the end of the test checks that the folder
    // went with it.
    const std::string folder = plugin()->thumbTempDir();
    EXPECT_EQ(fs::path(folder).filename(), "kl_thumb");
    struct stat st {};
    ASSERT_EQ(::stat(fs::path(folder).parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << "the previews live in a private folder";

    // A crop taken in the edit dialog: a preview of the edited version, cropped.
    crop(thumb(cropped_), pf::Rect(0, 0, 200, 50));
    ASSERT_TRUE(settled());
    // With the box still off, an edit of one entry gives no preview to the others.
    EXPECT_EQ(thumb(good_)->customThumbnailFile(), "");
    const std::string croppedPreview = thumb(cropped_)->customThumbnailFile();
    ASSERT_FALSE(croppedPreview.empty());
    EXPECT_EQ(fs::path(croppedPreview).filename(), "cropped.JPG") << "an upper-case JPG keeps its name";
    // The crop is smaller than the 640 preview width and is not enlarged.
    EXPECT_EQ(sizeOf(croppedPreview), "200x50");

    struct Case {
        bool on;
        std::map<std::string, std::string> sizes; // entry -> its preview's size, "" for none
    };
    // The order matters: each case is one click on the box, which starts off. The cropped entry
    // has a preview in both cases, as its crop has to be shown with or without the correction.
    const Case cases[] = {
        {true, {{"good", "640x319"}, {"dull", "640x319"}, {"cropped", "200x50"}}},
        {false, {{"good", ""}, {"dull", ""}, {"cropped", "200x50"}}},
    };
    std::vector<std::string> dropped;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.on ? "on" : "off");
        // The paths before the click, by file stem. They have to be noted now, since the click
        // replaces them in the entries and the old files are looked for afterwards.
        std::map<std::string, std::string> before;
        for (const auto& t : thumbs())
            before[fs::path(t->fullPath()).stem()] = t->customThumbnailFile();
        box().performClick();
        ASSERT_EQ(box().state() == 1, c.on);
        // Looked at before settled() runs the event loop, so the timer has had no chance to stop
        // itself.
        ASSERT_TRUE(plugin()->drawTimer()) << "the pane redraws while the previews are made";
        EXPECT_DOUBLE_EQ(plugin()->drawTimer()->timeInterval(), 0.1);
        ASSERT_TRUE(settled());
        for (const auto& t : thumbs()) {
            const std::string stem = fs::path(t->fullPath()).stem();
            const std::string file = t->customThumbnailFile();
            EXPECT_EQ(file.empty() ? "" : sizeOf(file), c.sizes.at(stem)) << stem;
            if (!file.empty()) {
                EXPECT_EQ(fs::path(file).parent_path(), folder);
                // In the first case this tells something about the cropped entry alone: the other
                // two had no preview, so their old path is empty.
                EXPECT_NE(file, before[stem]) << stem << ": written anew";
                if (!before[stem].empty()) {
                    EXPECT_FALSE(fs::exists(before[stem])) << stem << ": the preview it replaces is deleted";
                }
            } else if (!before[stem].empty()) {
                // Reached in the second case, by the good and the dull entry; the count of dropped
                // files after the loop makes sure that both came this way.
                EXPECT_FALSE(fs::exists(before[stem])) << stem << ": an unneeded preview is deleted";
                dropped.push_back(before[stem]);
            }
        }
        if (c.on) {
            // The dull photograph is shown with its range back; the good one as it was.
            const std::string dullPreview = thumb(dull_)->customThumbnailFile();
            EXPECT_GT(deviationOf(dullPreview), deviationOf(dull_) * 1.8);
            // The tolerance leaves room for the scaling to 640 and for the JPEG coding, which
            // shift the deviation a little even where the correction has nothing to do.
            EXPECT_NEAR(deviationOf(thumb(good_)->customThumbnailFile()), deviationOf(good_), 0.02);
            EXPECT_EQ(fs::path(dullPreview).filename(), "dull.jpg");
        }
    }
    EXPECT_EQ(dropped.size(), 2u);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1) << "only the cropped entry's preview";

    // The work pane draws the preview: the cropped entry's picture is the preview's.
    const auto t = thumb(cropped_);
    // Waits for the loaded flag and for the image itself, because the next step reads the image's
    // size through the pointer.
    ASSERT_TRUE(spinUntil([&] {
        plugin()->redraw(nullptr);
        return t->isCompleteLoadImage() && t->thumbImage();
    }, 30));
    const auto px = t->thumbImage()->pixelSize();
    // 200 / 50 is 4.0 while the uncropped 400 / 300 is 1.33, so the tolerance covers rounding in a
    // small thumbnail and still tells the two apart.
    EXPECT_NEAR(px.width / px.height, 4.0, 0.1) << "200 x 50, not the picture's 4 : 3";

    // Leaving the function takes the folder with it.
    leaveFunction();
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_FALSE(fs::exists(fs::path(folder).parent_path()));
}

// Clicks faster than the previews can be made: no event loop runs between the five clicks, so the
// work of the earlier states is still under way when the next state asks for its own.
TEST_F(CustomThumbs, QuickTogglesLeaveOneTimerAndTheLastStatesWork)
{
    openWithList();
    // Holding a reference to each timer lets the test ask an old one whether it is still valid
    // after the plug-in has replaced it.
    std::vector<pf::TimerRef> timers;
    for (int i = 0; i < 5; ++i) {
        box().performClick();
        timers.push_back(plugin()->drawTimer());
    }
    // Five clicks from off go on, off, on, off, on.
    ASSERT_EQ(box().state(), 1);
    for (std::size_t i = 0; i + 1 < timers.size(); ++i)
        EXPECT_FALSE(timers[i]->isValid()) << "timer " << i << " was stopped by the next";
    EXPECT_TRUE(timers.back()->isValid());
    ASSERT_TRUE(settled());
    EXPECT_FALSE(timers.back()->isValid()) << "the last one stops itself";
    for (const auto& t : thumbs())
        EXPECT_FALSE(t->customThumbnailFile().empty()) << t->fullPath() << ": the last state is on";
    EXPECT_EQ(std::distance(fs::directory_iterator(plugin()->thumbTempDir()), fs::directory_iterator()), 3)
        << "a preview an entry, none left from the earlier states";

    // An edit adds the one picture's work behind the rest and redraws every 0.01 s.
    box().performClick();
    // The box has just been turned off without waiting, so the good entry ends with its crop, 300
    // x 200 and uncorrected, and the dull one with no preview.
    crop(thumb(good_), pf::Rect(100, 100, 300, 200));
    ASSERT_TRUE(plugin()->drawTimer());
    // The interval tells the two timers apart: a click on the box starts one of 0.1 s.
    EXPECT_DOUBLE_EQ(plugin()->drawTimer()->timeInterval(), 0.01);
    ASSERT_TRUE(settled());
    EXPECT_EQ(sizeOf(thumb(good_)->customThumbnailFile()), "300x200");
    EXPECT_EQ(thumb(dull_)->customThumbnailFile(), "");

    // Pictures added while the box is on are shown corrected too.
    box().performClick();
    // The box's own work is finished first, so the next wait is for the added picture.
    ASSERT_TRUE(settled());
    // 900 x 600 fitted to 640 wide: 600 * 640 / 900 = 426.7, rounded to 427.
    const std::string late = picture("late.jpg", 900, 600);
    plugin()->addObjectPaths_originalPaths_sender({}, {late}, nullptr);
    ASSERT_TRUE(settled());
    ASSERT_TRUE(thumb(late));
    EXPECT_EQ(sizeOf(thumb(late)->customThumbnailFile()), "640x427");
}

// What each service sends: the edited version as it is, or with the box on the camera's
// original, corrected.
TEST_F(CustomThumbs, EveryServiceSendsTheCorrectedOriginalOrTheEditedVersion)
{
    // Much smaller than the original, so the size of the file to be sent tells which of the two
    // was taken.
    const std::string edited = picture("edited.jpg", 90, 60);
    const double dullDeviation = deviationOf(dull_);
    struct Case {
        const char* service;
        // Makes a new manager for each service and each state of the box, so that nothing prepared
        // in one round reaches the next.
        std::function<std::shared_ptr<TevSNSMgr>()> make;
    };
    const Case services[] = {
        {"Facebook", [] { return std::make_shared<TevSNSMgrFacebook>(); }},
        {"Flickr", [] { return std::make_shared<TevSNSMgrFlicker>(); }},
        {"photo storage", [] { return std::make_shared<TevSNSMgrZK>(); }},
    };
    for (const Case& c : services)
        for (const bool correction : {false, true}) {
            SCOPED_TRACE(std::string(c.service) + (correction ? " corrected" : " plain"));
            auto manager = c.make();
            manager->setInUploadTask(true);
            ASSERT_TRUE(manager->makeTemporarySubDirectory());
            auto scroll = std::make_shared<pf::ScrollView>(pf::Rect(0, 0, 300, 200));
            TevSNSUploadListController list;
            list.addThumbnailViewIntoScrollView(*scroll);
            list.addFilesFromArray({dull_});
            ASSERT_EQ(list.count(), 1u);
            // The entry keeps dull_ as its full path, the original, and gets the small picture as
            // its edited version. The two sources now differ in size and in tones.
            list.workPaneThumbView()->thumbnailsIgnoreFilter(true).front()->setCacheFullPath(edited);
            TevSNSSetting setting;
            setting.setShouldDoAutoImageCorrection(correction);
            setting.setFlickrImageSize(5); // the size kept
            TevSNSUploadContext context;
            ASSERT_TRUE(manager->prepareForUploadWithSetting_uploadListController_uploadContext(setting, &list, context));
            ASSERT_EQ(context.uploadFileArray().size(), 1u);
            const std::string copy = context.uploadFileArray()[0];
            // 1162x580 is the original's full size, 90x60 that of the edited version.
            EXPECT_EQ(sizeOf(copy), correction ? "1162x580" : "90x60");
            if (correction) {
                EXPECT_GT(deviationOf(copy), dullDeviation * 1.8) << "the dull photo gains its range";
                // The work pane's preview is the sent picture at the preview's size, but for rounding.
                char previews[] = "/tmp/snspreview-XXXXXX";
                // mkdtemp writes the folder's name over the X's, so the template has to be a
                // writable array.
                ASSERT_TRUE(::mkdtemp(previews));
                // The empty rectangle stands for no crop, so the whole picture is compared.
                const auto preview = TevSNSCustomThumbOperation::createCustomThumbnailFileWithFilePath_dstDir_applyAutoImageCorrection_cropArea(
                    dull_, previews, true, pf::Rect());
                ASSERT_TRUE(preview);
                EXPECT_EQ(sizeOf(*preview), "640x319");
                // Both brought to one small size by pixel averaging, so that only the pictures'
                // tones and not the two scalings or JPEG qualities tell them apart.
                const std::string small = " -scale 160x80! ";
                // Subtracts the two pictures pixel by pixel and gives the mean or the largest
                // difference in grey levels of 0 to 255. The "!" forces exactly 160 x 80 on both:
                // 1162 x 580 and 640 x 319 differ slightly in shape and would otherwise not quite
                // cover each other.
                auto difference = [&](const std::string& a, const std::string& what) {
                    return std::stod(commandOutput("/usr/bin/convert " + q(a) + small + "\\( " + q(*preview) + small +
                                                   "\\) -compose difference -composite -colorspace gray -format %[fx:" +
                                                   what + "*255] info:"));
                };
                EXPECT_LT(difference(copy, "mean"), 1.0) << "on average";
                EXPECT_LT(difference(copy, "maxima"), 20) << "at the worst pixel (the two scalings meet different edges)";
                // The counter-check: without it, a measure that calls any two pictures alike would
                // pass the two limits above.
                EXPECT_GT(difference(dull_, "mean"), 10) << "the uncorrected picture is far from it";
                fs::remove_all(previews);
            }
            manager->cleanupForUploadWithSetting_uploadListController_uploadContext(setting, &list, context);
        }

    // Glimra's export (its preparation first checks in with the service).
    char tmpl[] = "/tmp/glimraexport-XXXXXX";
    const std::string dir = ::mkdtemp(tmpl);
    for (const bool correction : {false, true}) {
        const std::string copy = dir + (correction ? "/on.jpg" : "/off.jpg");
        // Called directly with an empty session and no manager. The source is dull_ in both
        // rounds, so the box's state alone accounts for a change in the deviation.
        ASSERT_TRUE(TevSNSMgrGlimra::
                        exportForGlimraWithSrcFilePath_tmpFilePath_session_autoImageCorrection_applyMultiAspectTrimming_cropArea_rotateAngle_embedProfile_glimraImageSize(
                            dull_, copy, {}, correction, false, pf::Rect(), 0, false, 4));
        if (correction) {
            EXPECT_GT(deviationOf(copy), dullDeviation * 1.8);
        } else {
            EXPECT_NEAR(deviationOf(copy), dullDeviation, 0.01);
        }
    }
    fs::remove_all(dir);
}

// All cases write into one folder and nothing is deleted between them, so each expected name
// depends on the files the cases before it left.
TEST(TevSNSCustomThumbOperation, EachFileIsWrittenUnderAFreeNameAndAFailureWritesNothing)
{
    char tmpl[] = "/tmp/customthumb-XXXXXX";
    const std::string dir = ::mkdtemp(tmpl);
    // Two levels that the test does not create: the first successful write shows that the
    // operation makes them itself.
    const std::string folder = dir + "/kl_thumb/deeper";
    const std::string raw = dir + "/shot.dng", broken = dir + "/broken.jpg";
    {
        ZRTestDNG dng;
        dng.width = 96;
        dng.height = 64;
        // Red rises across the picture from 0.1 to 0.1 + 0.005 * 95 = 0.575 and green downwards
        // from 0.2 to 0.326, so the picture has tones to correct and no channel reaches 1.
        dng.scene = [](int x, int y) { return std::array<double, 3>{0.1 + 0.005 * x, 0.2 + 0.002 * y, 0.3}; };
        dng.write(raw);
        // The name ends like a picture's, so the failure has to come from reading the content and
        // not from the ending.
        std::FILE* f = std::fopen(broken.c_str(), "wb");
        std::fputs("not a picture", f);
        std::fclose(f);
    }
    struct Case {
        std::string source;
        bool correction;
        pf::Rect crop;
        std::string name, size; // "" name: nothing written
    };
    // The first file takes the plain name and the next ones _0, _1 and _2. The raw file keeps its
    // ending and gets .jpg behind it. Pictures and crops narrower than 640 keep their size.
    const Case cases[] = {
        {kPhoto, false, pf::Rect(0, 0, 0, 0), "faces3.jpg", "640x319"},
        {kPhoto, true, pf::Rect(0, 0, 0, 0), "faces3_0.jpg", "640x319"},
        {kPhoto, false, pf::Rect(10, 20, 100, 60), "faces3_1.jpg", "100x60"},
        {kPhoto, false, pf::Rect(0, 0, 0, 60), "faces3_2.jpg", "640x319"}, // no width: not cropped
        {raw, true, pf::Rect(0, 0, 0, 0), "shot.dng.jpg", "96x64"},
        {broken, true, pf::Rect(0, 0, 0, 0), "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source + " " + c.name);
        auto written = TevSNSCustomThumbOperation::createCustomThumbnailFileWithFilePath_dstDir_applyAutoImageCorrection_cropArea(
            c.source, folder, c.correction, c.crop);
        // A failure is reported by an empty result, which must not be dereferenced, hence the jump
        // to the next case.
        if (c.name.empty()) {
            EXPECT_FALSE(written);
            continue;
        }
        ASSERT_TRUE(written);
        EXPECT_EQ(*written, folder + "/" + c.name);
        EXPECT_EQ(sizeOf(*written), c.size);
        // Prints the bare number; 1 means that the pixels are stored upright. A missing tag would
        // print nothing and fail too.
        EXPECT_EQ(commandOutput("exiftool -s3 -n -Orientation " + q(*written)), "1");
    }
    std::size_t files = 0;
    for (const auto& e : fs::directory_iterator(folder))
        files += e.is_regular_file() ? 1 : 0;
    // Six cases less the broken one.
    EXPECT_EQ(files, 5u) << "no half-written file is left";
    fs::remove_all(dir);
}

namespace {
// Adds the design's name as a parameter to the same fixture, so each design runs with a window, a
// service and pictures of its own.
class CustomThumbLooks : public CustomThumbs, public ::testing::WithParamInterface<const char*> {};
} // namespace

// The work pane before and after the box, in both skin designs; screenshots go to
// $LUMIO_SHOT_DIR when it is set.
TEST_P(CustomThumbLooks, TheWorkPaneShowsTheCorrectedPictures)
{
    const std::string design = GetParam();
    auto skin = std::make_shared<ZRSkin>();
    ASSERT_TRUE(skin->loadDesign(design).ok());
    openWithList();
    // The crop is finished before the first shot, so it is in both shots and the difference
    // between them comes from the box.
    crop(thumb(cropped_), pf::Rect(0, 0, 200, 50));
    ASSERT_TRUE(settled());
    auto* work = plugin()->uploadListController()->workPaneThumbView().get();
    // Waits until each entry's image is loaded, as a half-loaded pane would differ from the other
    // shot for the wrong reason. The whole window goes to the screenshot, but the returned image
    // is of the pane alone, so the changed check box cannot make the two differ.
    auto shotOfPane = [&](const std::string& name) {
        EXPECT_TRUE(spinUntil([&] {
            for (const auto& t : thumbs())
                if (!t->isCompleteLoadImage())
                    return false;
            return true;
        }, 30));
        for (int i = 0; i < 5; ++i)
            pf::Application::processEvents();
        (void)browsetest::grabWindow(window_->window(), "sharing-" + design + "-" + name);
        return pf::ui::widgetOf(work)->grab().toImage();
    };
    const QImage plain = shotOfPane("work-pane");
    box().performClick();
    ASSERT_TRUE(settled());
    const QImage corrected = shotOfPane("work-pane-corrected");
    pf::testing::expectFits(*plugin()->settingArea()->areaView(), design + " pane with the box on");
    // Images of different sizes count as unequal, so without this check a mere change of layout
    // would satisfy the next one.
    ASSERT_EQ(plain.size(), corrected.size());
    EXPECT_NE(plain, corrected) << "the pane draws the corrected previews";
}

// A TEST_P runs only for the values given here; each is passed to loadDesign() and becomes part of
// the screenshots' names, which keeps the two designs' files apart.
INSTANTIATE_TEST_SUITE_P(BothSkins, CustomThumbLooks, ::testing::Values("tsb", "tsb2"));
