// The time-lapse export window and its preview, answered by script offscreen.
#include "sdk/export/TevExportTimeLapseMovieCommand.h"

#include "platform/RunLoop.h"
#include "platform/Task.h"
#include "platform/testing/ModalScript.h"
#include "platform/testing/TestChild.h"
#include "platform/testing/WindowPlacement.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using pf::testing::ModalScript;
using pf::testing::isCentredAcrossTheScreen;

namespace {

// Three plain pictures of 320x240 in a folder of their own, wrapped as thumbnails in the order
// red, green, blue. The folder goes with the fixture, so movies have to be read before it leaves
// scope.
struct Fixture {
    std::string dir;
    std::vector<std::shared_ptr<TevKV3Thumbnail>> thumbs;
    Fixture()
    {
        pf::Application::sharedApplication();
        std::string t = (fs::temp_directory_path() / "timelapse-cmd-XXXXXX").string();
        // mkdtemp fills in the six X in place, so t holds the real name after the call.
        dir = ::mkdtemp(t.data()) ? t : std::string();
        const char* colours[] = {"red", "green", "blue"};
        for (int i = 0; i < 3; ++i) {
            // The names matter outside the fixture: the child test below opens p0.jpg and p1.jpg
            // by name.
            const std::string path = dir + "/p" + std::to_string(i) + ".jpg";
            auto r = pf::Task::run("/usr/bin/convert", {"-size", "320x240", std::string("xc:") + colours[i], path});
            // ASSERT returns from its function and cannot be used in a constructor, so a failed
            // convert is recorded and the loop goes on.
            EXPECT_TRUE(r && r->status == 0);
            auto t = std::make_shared<TevKV3Thumbnail>();
            t->setFullPath_thumbKind(path, 1);
            thumbs.push_back(t);
        }
    }
    ~Fixture() { fs::remove_all(dir); }
};

// Gives width, height, frame rate and frame count on one line, such as "640,360,5/1,3" and a
// newline. That is ffprobe's own order, not the one asked for. With -count_frames the stream is
// decoded, so the count is of frames that can be read and not a figure from the header.
std::string probeSize(const std::string& movie)
{
    auto r = pf::Task::run("/usr/bin/ffprobe", {"-v", "error", "-count_frames", "-select_streams", "v:0",
                                                 "-show_entries", "stream=width,height,nb_read_frames,r_frame_rate",
                                                 "-of", "csv=p=0", movie});
    // If ffprobe cannot be started the result is empty, which fails the comparison in the calling
    // test.
    return r ? r->standardOutput : std::string();
}

} // namespace

// Runs the shared command through its window twice in the same folder: once to a finished movie,
// once with names that must be refused.
TEST(TimeLapseCommand, ExportWritesTheMovieIntoTheWorkingFolder)
{
    Fixture f;
    auto cmd = TevExportTimeLapseMovieCommand::sharedCommand();
    EXPECT_EQ(cmd, TevExportTimeLapseMovieCommand::sharedCommand()) << "one shared command";
    cmd->setSourceThumbnails(f.thumbs);
    // The fixture does not make this folder, so the export has to create it.
    cmd->setWorkingDirectory(f.dir + "/Timelapse");
    ModalScript script;
    script.answer(TevExportTimeLapseMovieCommand::kExportWindowIdentifier, 0, [&](pf::ModalWindow& window) {
        EXPECT_TRUE(isCentredAcrossTheScreen(window));
        EXPECT_EQ(cmd->fileNameField()->stringValue(), "Timelapse.mp4");
        // Typed without an extension; the destination below shows that .mp4 is added.
        cmd->fileNameField()->setStringValue("Garden");
        cmd->frameRatePopUp()->selectItemAtIndex(2); // 5 fps
        cmd->sizePopUp()->selectItemAtIndex(0);      // 640 x 360
        cmd->exportButton()->performClick();
    });
    EXPECT_TRUE(cmd->runExportWindow());
    EXPECT_EQ(cmd->destinationFile(), f.dir + "/Timelapse/Garden.mp4");
    // Three pictures give three frames, one each, so at 5 frames a second the movie lasts 0.6
    // seconds.
    EXPECT_EQ(probeSize(cmd->destinationFile()), "640,360,5/1,3\n");
    // A finished export leaves no window to return to; the preview test shows the case where one
    // is kept.
    EXPECT_EQ(cmd->savedWindowController(), nullptr);

    // A name that is taken is refused in the window; the file stays as it was.
    std::ofstream(f.dir + "/Timelapse/Taken.mp4") << "mine";
    // Tries both bad names in one run of the window. Neither click exports, so the run answers
    // false.
    script.answer(TevExportTimeLapseMovieCommand::kExportWindowIdentifier, 0, [&](pf::ModalWindow&) {
        cmd->fileNameField()->setStringValue("Taken.mp4");
        cmd->exportButton()->performClick();
        EXPECT_FALSE(cmd->messageField()->stringValue().empty());
        // Taken as a path, this would land one level up as escape.mp4 in f.dir, which is where the
        // check below looks.
        cmd->fileNameField()->setStringValue("../escape");
        cmd->exportButton()->performClick();
    });
    EXPECT_FALSE(cmd->runExportWindow());
    std::ifstream in(f.dir + "/Timelapse/Taken.mp4");
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), "mine");
    EXPECT_FALSE(fs::exists(f.dir + "/escape.mp4"));
    EXPECT_TRUE(script.problems().empty());
    // The shared command outlives the test unless it is let go, and it was set up with thumbnails
    // and a folder that the fixture is about to delete.
    TevExportTimeLapseMovieCommand::releaseSharedCommand();
}

// Goes from the window to the preview and back on one command, which carries the window's state
// between the three steps: choose and preview, watch, then return and export.
TEST(TimeLapseCommand, PreviewKeepsTheWindowAndReturnsToIt)
{
    Fixture f;
    auto cmd = std::make_shared<TevExportTimeLapseMovieCommand>();
    cmd->setSourceThumbnails(f.thumbs);
    cmd->setWorkingDirectory(f.dir);
    ModalScript script;
    script.answer(TevExportTimeLapseMovieCommand::kExportWindowIdentifier, 0, [&](pf::ModalWindow&) {
        cmd->fileNameField()->setStringValue("Kept name");
        cmd->frameRatePopUp()->selectItemAtIndex(4); // 15 fps
        cmd->previewButton()->performClick();
    });
    // Preview also ends the run with false, since no movie was written. What sets it apart from
    // Cancel is the window controller that is kept.
    EXPECT_FALSE(cmd->runExportWindow());
    ASSERT_NE(cmd->savedWindowController(), nullptr);
    // Answers false before a preview has been shown and true after it, so the same call is made on
    // both sides.
    EXPECT_FALSE(cmd->cancelPreview());

    script.answer(TevExportTimeLapseMovieCommand::kPreviewWindowIdentifier, 0, [&](pf::ModalWindow&) {
        // Frames advance while the run loop runs. At 15 a second, half a second is time for about
        // seven, well above the three that are compared.
        pf::RunLoop::currentRunLoop().runForTimeInterval(0.5);
    });
    cmd->showFullScreenPreview();
    EXPECT_TRUE(cmd->cancelPreview());
    // Has to be an ASSERT, as the loop below indexes the first three entries. They must follow the
    // order of the thumbnails.
    ASSERT_GE(cmd->previewedFrames().size(), 3u) << "frames advance at the chosen rate";
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(cmd->previewedFrames()[i], f.thumbs[i]->fullPath());

    // Back in the window: the same pictures and the name the user typed.
    script.answer(TevExportTimeLapseMovieCommand::kExportWindowIdentifier, 0, [&](pf::ModalWindow&) {
        EXPECT_EQ(cmd->fileNameField()->stringValue(), "Kept name");
        // The size is chosen here but the frame rate is not, so the 15/1 in the finished movie
        // shows that the rate picked before the preview was kept as well.
        cmd->sizePopUp()->selectItemAtIndex(0);
        cmd->exportButton()->performClick();
    });
    EXPECT_TRUE(cmd->runExportWindow());
    EXPECT_EQ(cmd->destinationFile(), f.dir + "/Kept name.mp4");
    EXPECT_EQ(probeSize(cmd->destinationFile()), "640,360,15/1,3\n");

    // Cancel forgets the window.
    script.answer(TevExportTimeLapseMovieCommand::kExportWindowIdentifier, 0,
                  [&](pf::ModalWindow&) { cmd->cancelButton()->performClick(); });
    EXPECT_FALSE(cmd->runExportWindow());
    EXPECT_EQ(cmd->savedWindowController(), nullptr);
    EXPECT_TRUE(script.problems().empty());
}

// Made to be run by the test below in a process of its own. It needs TIMELAPSE_TEST_DIR to name a
// folder that holds p0.jpg and p1.jpg.
TEST(TimeLapseCommandChild, ExportWithoutTheMovieSupport)
{
    const std::string dir = std::getenv("TIMELAPSE_TEST_DIR");
    std::vector<std::shared_ptr<TevKV3Thumbnail>> thumbs;
    for (const char* name : {"/p0.jpg", "/p1.jpg"}) {
        auto t = std::make_shared<TevKV3Thumbnail>();
        t->setFullPath_thumbKind(dir + name, 1);
        thumbs.push_back(t);
    }
    pf::Application::sharedApplication();
    auto cmd = std::make_shared<TevExportTimeLapseMovieCommand>();
    cmd->setSourceThumbnails(thumbs);
    cmd->setWorkingDirectory(dir + "/Timelapse");
    ModalScript script;
    script.answer(TevExportTimeLapseMovieCommand::kExportWindowIdentifier, 0, [&](pf::ModalWindow&) {
        cmd->exportButton()->performClick();
        // The window stays and says why.
        const std::string message = cmd->messageField()->stringValue();
        // The fixed text is looked for inside a longer message: something stands before it, and
        // details follow in brackets.
        EXPECT_NE(message.find(std::string(" ") + ZRMovieSupport::kNotInstalledMessage + " ("), std::string::npos)
            << message;
        // The button stays usable, so the user can try again from the same window.
        EXPECT_TRUE(cmd->exportButton()->isEnabled());
    });
    EXPECT_FALSE(cmd->runExportWindow());
    EXPECT_TRUE(cmd->destinationFile().empty());
    // is_empty throws for a path that does not exist, so this also shows that the folder was made
    // before the export failed. Hidden files would count as content.
    EXPECT_TRUE(fs::is_empty(dir + "/Timelapse")) << "no movie and no partial file";
    EXPECT_TRUE(script.problems().empty());
}

TEST(TimeLapseCommand, WithoutTheMovieSupportTheWindowSaysSoAndWritesNothing)
{
    Fixture f;
    // This copy must last until the child has ended, because the child is given its path in
    // LUMIO_BUNDLE_PATH.
    ApplicationFolderCopy app(std::map<std::string, std::string>{{std::string("lib") + ZRMovieSupport::kLibraryName + ".so", ""}});
    // Runs the one named test in a child process with these two variables set. Expectations that
    // fail there reach this test as an exit status other than 0.
    EXPECT_EQ(runTestChild("TimeLapseCommandChild.ExportWithoutTheMovieSupport",
                           {{"TIMELAPSE_TEST_DIR", f.dir}, {"LUMIO_BUNDLE_PATH", app.path()}}),
              0);
}
