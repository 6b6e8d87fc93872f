// Save as on real files: the panel answered by script, the copies read back
// with identify and exiftool, the originals compared byte for byte.
#include "sdk/export/TevSaveFileAsCommand.h"

#include "platform/Task.h"
#include "platform/testing/ModalScript.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/SavePanel.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/ui/ZRAlertDialogController.h"

#include "ExportTestFiles.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

namespace fs = std::filesystem;
using pf::testing::ModalScript;
using namespace exporttest;

namespace {

// A camera picture of w x h with its shooting information.
std::string photo(const exporttest::Folder& f, const std::string& name, int w, int h)
{
    // The keyword is IPTC data, which a JPEG stores apart from the EXIF block with the make and
    // time. A copy that carried over just one of the two would be found out.
    return f.photo(name, w, h, {"-Make=Tevarne", "-DateTimeOriginal=2021:05:06 07:08:09", "-IPTC:Keywords=harbour"});
}

} // namespace

// Uses one command for three runs of the panel: a smaller JPEG with metadata, a full-size TIFF
// without it, and a cancelled one.
TEST(SaveFileAs, OneCopyThroughThePanelWithSizeAndMetadata)
{
    Folder f("saveas");
    const std::string src = photo(f, "harbour.jpg", 800, 600);
    const std::string before = bytes(src);
    auto cmd = std::make_shared<TevSaveFileAsCommand>();
    auto thumb = std::make_shared<TevKV3Thumbnail>();
    thumb->setFullPath_thumbKind(src, 1);
    cmd->setTargetThumbnails({thumb});

    ModalScript script;
    script.answer("savePanel", pf::kModalResponseStop, [&](pf::ModalWindow& w) {
        auto* panel = pf::SavePanel::forWindow(w);
        // An ASSERT inside a handler leaves the handler and not the test; the checks after
        // mainProcess still run.
        ASSERT_NE(panel, nullptr);
        // The panel opens on the original's own folder and name, so accepting it unchanged would
        // point at the original. The clash test below covers that choice.
        EXPECT_EQ(panel->directory(), f.dir);
        EXPECT_EQ(panel->nameFieldStringValue(), "harbour.jpg");
        // Being the same view object means that the controls reached through cmd are the ones
        // shown in this panel.
        ASSERT_EQ(panel->accessoryView(), cmd->accessoryView());
        cmd->sizePopUp()->selectItemAtIndex(1); // 640 on the long side
        // One entry per quality choice lets a menu index stand for the choice at the same place:
        // index 2 gives 0.75 in the settings.
        ASSERT_EQ(cmd->qualityPopUp()->numberOfItems(), long(TevSaveFileAsCommand::qualityChoices().size()));
        cmd->qualityPopUp()->selectItemAtIndex(2);
        EXPECT_FLOAT_EQ(cmd->settings().quality, 0.75f);
        EXPECT_TRUE(panel->choosePaths({f.dir + "/out/copy.jpg"}));
    });
    EXPECT_TRUE(cmd->mainProcess());
    EXPECT_TRUE(script.problems().empty());
    ASSERT_EQ(cmd->savedFiles(), std::vector<std::string>{f.dir + "/out/copy.jpg"});
    // The long side goes from 800 to 640, and the short one follows: 600 * 640 / 800 = 480.
    EXPECT_EQ(picture(f.dir + "/out/copy.jpg"), "640x480 JPEG");
    EXPECT_EQ(tag(f.dir + "/out/copy.jpg", "Make"), "Tevarne");
    EXPECT_EQ(tag(f.dir + "/out/copy.jpg", "DateTimeOriginal"), "2021:05:06 07:08:09");
    EXPECT_EQ(tag(f.dir + "/out/copy.jpg", "Keywords"), "harbour");
    EXPECT_EQ(bytes(src), before);

    // Metadata off and TIFF: the copy carries none of the camera's data.
    script.answer("savePanel", pf::kModalResponseStop, [&](pf::ModalWindow& w) {
        cmd->formatPopUp()->userSelected(1);
        EXPECT_FALSE(cmd->qualityPopUp()->isEnabled());
        // Entry 0 keeps the original size, as the 800x600 result shows.
        cmd->sizePopUp()->selectItemAtIndex(0);
        // The click turns the check off. It was on to begin with, since the first copy kept its
        // tags without the check being touched.
        cmd->keepMetadataCheck()->performClick();
        EXPECT_TRUE(pf::SavePanel::forWindow(w)->choosePaths({f.dir + "/out/plain.tif"}));
    });
    EXPECT_TRUE(cmd->mainProcess());
    EXPECT_EQ(picture(f.dir + "/out/plain.tif"), "800x600 TIFF");
    // exiftool prints nothing for a tag that is absent and still ends with status 0, so tag gives
    // an empty string here.
    EXPECT_EQ(tag(f.dir + "/out/plain.tif", "Make"), "");

    // Cancelled: nothing written.
    const auto names = namesIn(f.dir + "/out");
    // The listing taken just before already holds the two earlier copies, so it is compared as a
    // whole instead of being expected empty.
    script.answer("savePanel", pf::kModalResponseStop, [](pf::ModalWindow& w) { pf::SavePanel::forWindow(w)->cancel(); });
    EXPECT_FALSE(cmd->mainProcess());
    EXPECT_EQ(namesIn(f.dir + "/out"), names);
    // Three answers were registered for three runs; one left over would mean that a panel did not
    // open.
    EXPECT_TRUE(script.isFullyConsumed());
}

// Calls saveCopies directly, without the panel, so the names are settled by the command alone.
TEST(SaveFileAs, NameClashesNeverReplaceAFile)
{
    Folder f("saveas");
    const std::string src = photo(f, "boat.jpg", 300, 200);
    const std::string original = bytes(src);
    std::ofstream(f.dir + "/out/boat.jpg") << "someone else's file";
    std::ofstream(f.dir + "/out/boat-2.jpg") << "and another";
    auto cmd = std::make_shared<TevSaveFileAsCommand>();
    // The order of the cases matters, because the files they write stay. In "out", boat.jpg and
    // boat-2.jpg are taken at the start, so the first case gets boat-3.jpg and the last
    // boat-4.jpg. That one asks for boat.jpeg, which is free, but the extension becomes .jpg and
    // meets the taken name. The middle case writes beside the original, where boat-2.jpg is still
    // free.
    struct Case {
        std::string chosen, written;
    } cases[] = {
        {f.dir + "/out/boat.jpg", f.dir + "/out/boat-3.jpg"}, // two names taken
        {src, f.dir + "/boat-2.jpg"},                         // the original itself
        {f.dir + "/out/boat.jpeg", f.dir + "/out/boat-4.jpg"}, // the format names the extension
    };
    cmd->setTargetFiles({src});
    for (const auto& c : cases) {
        cmd->saveCopies(c.chosen, TevImageCopySettings{});
        EXPECT_TRUE(cmd->failedFiles().empty()) << c.chosen;
        // The list holds just this call's copy, so each saveCopies starts its results afresh.
        EXPECT_EQ(cmd->savedFiles(), std::vector<std::string>{c.written}) << c.chosen;
        EXPECT_EQ(picture(c.written), "300x200 JPEG");
    }
    EXPECT_EQ(bytes(src), original);
    EXPECT_EQ(bytes(f.dir + "/out/boat.jpg"), "someone else's file");
    EXPECT_EQ(bytes(f.dir + "/out/boat-2.jpg"), "and another");
}

TEST(SaveFileAs, SeveralPicturesKeepTheirNamesAndFailuresAreListed)
{
    Folder f("saveas");
    const std::string a = photo(f, "a.jpg", 800, 600);
    const std::string b = photo(f, "b.jpg", 600, 800);
    const std::string broken = f.dir + "/broken.jpg";
    // ff d8 is how a JPEG begins, so the file looks like one at first and fails when it is
    // decoded.
    std::ofstream(broken) << "\xff\xd8 not a picture";
    const std::string brokenBytes = bytes(broken);
    auto cmd = std::make_shared<TevSaveFileAsCommand>();
    // The broken file is in the middle, so b.tif shows that the run went on after the failure.
    cmd->setTargetFiles({a, broken, b});

    ModalScript script;
    script.answer("savePanel", pf::kModalResponseStop, [&](pf::ModalWindow& w) {
        cmd->formatPopUp()->selectItemAtIndex(1);
        cmd->sizePopUp()->selectItemAtIndex(1);
        // With several pictures just the folder of the chosen path counts. The listing below holds
        // a.tif and b.tif, and no whatever.tif.
        EXPECT_TRUE(pf::SavePanel::forWindow(w)->choosePaths({f.dir + "/out/whatever.tif"}));
    });
    bool alerted = false;
    // The alert is matched by its localized title and comes up within the same mainProcess call as
    // the panel, so its answer too is registered beforehand.
    script.answer("alert:" + ZRAlertDialogController::localized("IDGM_KL3_SAVEAS_FAILED"), pf::kModalResponseStop,
                  [&](pf::ModalWindow& w) {
                      auto* alert = pf::Alert::forWindow(w);
                      ASSERT_NE(alert, nullptr);
                      EXPECT_NE(alert->informativeText().find("broken.jpg"), std::string::npos);
                      // Set after the checks on the alert, so it stays false if the handler did
                      // not run or left early at the ASSERT.
                      alerted = true;
                      alert->pressButtonAtIndex(0);
                  });
    EXPECT_TRUE(cmd->mainProcess());
    EXPECT_TRUE(alerted);
    EXPECT_TRUE(script.problems().empty()) << (script.problems().empty() ? "" : script.problems()[0]);
    EXPECT_EQ(namesIn(f.dir + "/out"), (std::set<std::string>{"a.tif", "b.tif"}));
    EXPECT_EQ(picture(f.dir + "/out/a.tif"), "640x480 TIFF");
    // In the portrait picture the height is the long side: 800 becomes 640, and 600 * 640 / 800 =
    // 480.
    EXPECT_EQ(picture(f.dir + "/out/b.tif"), "480x640 TIFF");
    EXPECT_EQ(tag(f.dir + "/out/b.tif", "Make"), "Tevarne");
    // Guards the index in the next line. The first half of an entry is the path of the source that
    // failed.
    ASSERT_EQ(cmd->failedFiles().size(), 1u);
    EXPECT_EQ(cmd->failedFiles()[0].first, broken);
    EXPECT_EQ(bytes(broken), brokenBytes);
}

TEST(SaveFileAs, AFullDiskLeavesNoPartialCopyAndTheOriginalUnchanged)
{
    Folder f("saveas");
    const std::string src = photo(f, "wide.jpg", 1600, 1200);
    const std::string original = bytes(src);
    // The command lives in the child, and its lists are gone when the child ends. They are judged
    // inside the lambda and sent back as one bool, while the files on disk are checked by the
    // parent afterwards.
    EXPECT_TRUE(onAFullDisk([&] {
        TevSaveFileAsCommand cmd;
        cmd.setTargetFiles({src});
        TevImageCopySettings tiff;
        tiff.format = TevImageCopySettings::TIFF;
        cmd.saveCopies(f.dir + "/out/wide.tif", tiff);
        return cmd.savedFiles().empty() && cmd.failedFiles().size() == 1;
    })) << "the save must report the failure";
    // Dot files are listed too, so a hidden working file left by the failed save would show here.
    EXPECT_TRUE(namesIn(f.dir + "/out").empty());
    EXPECT_EQ(bytes(src), original);
}
