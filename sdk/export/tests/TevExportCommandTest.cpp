// Export jobs on real files: the window answered by script, the job run on the
// shared queue, the copies read back and the originals compared byte for byte.
#include "sdk/export/TevExportCommand.h"

#include "platform/Task.h"
#include "platform/testing/ModalScript.h"
#include "platform/testing/TestHelpers.h"
#include "platform/testing/WindowPlacement.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/operations/TevOperationQueue.h"
#include "sdk/shellparts/TevExportJobProgressWindowController.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"

#include "ExportTestFiles.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <chrono>
#include <fstream>
#include <iterator>
#include <set>
#include <thread>

namespace fs = std::filesystem;
using pf::testing::ModalScript;
using pf::testing::isCentredAcrossTheScreen;
using namespace exporttest;

namespace {

// A camera picture of w x h with its shooting information.
std::string photo(const exporttest::Folder& f, const std::string& name, int w, int h)
{
    // The window test reads these values back from its copies, the model from the landscape one
    // and the capture time from the portrait one.
    return f.photo(name, w, h, {"-Model=TV-9", "-DateTimeOriginal=2022:03:04 05:06:07"});
}

// Call this after an export that was accepted: the operation is checked here, but job() is used as
// it comes. A failed ASSERT ends this helper and not the test that called it.
void waitForJob(const TevExportCommand& cmd)
{
    ASSERT_NE(cmd.operation(), nullptr);
    cmd.operation()->waitUntilFinished();
    // The job's runner marks it finished just after its operation returns.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Looks every 5 ms for up to ten seconds, so a job that is not marked finished becomes a
    // failed expectation instead of a hang. The steady clock keeps the limit right if the system
    // time is changed meanwhile.
    while (!cmd.job()->isFinished() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(cmd.job()->isFinished());
}

} // namespace

// Follows one job from the window's controls through the shared queue to the files, then shows the
// refusal path with a second command. The job window is checked on the way, so the order matters:
// its line must exist before the wait and show the finished text after it.
TEST(ExportCommand, TheWindowQueuesAJobThatWritesNumberedCopies)
{
    Folder f("export");
    const std::string a = photo(f, "a.jpg", 1200, 900), b = photo(f, "b.jpg", 900, 1200);
    const std::string beforeA = bytes(a), beforeB = bytes(b);
    // Takes the name that the second copy would get. The text proves later that the file was
    // stepped round and not overwritten.
    std::ofstream(f.dir + "/out/Trip002.tif") << "kept";
    auto cmd = std::make_shared<TevExportCommand>();
    std::vector<std::shared_ptr<TevKV3Thumbnail>> thumbs;
    for (const auto& p : {a, b}) {
        thumbs.push_back(std::make_shared<TevKV3Thumbnail>());
        thumbs.back()->setFullPath_thumbKind(p, 1);
    }
    cmd->setSrcThumbnailsArray(thumbs);
    cmd->setWorkingDirectory(f.dir + "/out");

    ModalScript script;
    // The answer is registered before mainProcess is called, because the window is run inside that
    // call. The handler then works the controls through cmd while the window is open.
    script.answer(TevExportCommand::kWindowIdentifier, pf::kModalResponseStop, [&](pf::ModalWindow& window) {
        EXPECT_TRUE(isCentredAcrossTheScreen(window));
        EXPECT_EQ(cmd->folderField()->stringValue(), f.dir + "/out");
        // Entry 1 is TIFF, as the copies read back below show. Quality has no use there, so its
        // menu must be off.
        cmd->formatPopUp()->userSelected(1);
        EXPECT_FALSE(cmd->qualityPopUp()->isEnabled());
        cmd->sizePopUp()->userSelected(2); // 1024 on the long side
        // The prefix belongs to the numbered naming, so the field is looked at on both sides of
        // the switch.
        EXPECT_FALSE(cmd->prefixField()->isEnabled());
        cmd->namingPopUp()->userSelected(1);
        EXPECT_TRUE(cmd->prefixField()->isEnabled());
        cmd->prefixField()->setStringValue("Trip");
        cmd->exportButton()->performClick();
    });
    EXPECT_TRUE(cmd->mainProcess());
    EXPECT_TRUE(cmd->saved());
    EXPECT_TRUE(script.problems().empty());
    // The job window shows the job and follows it to its end.
    ASSERT_TRUE(TevExportJobProgressWindowController::hasSharedController());
    auto progress = TevExportJobProgressWindowController::sharedController();
    ASSERT_TRUE(progress->window() && progress->window()->isVisible());
    // Finds the job's line by its start, the name and " - ", because the text after that changes
    // with the job's state. An empty string means that the job has no line.
    auto lineOfJob = [&] {
        for (const auto& l : progress->jobLines())
            if (l.rfind(cmd->job()->name() + " - ", 0) == 0) return l;
        return std::string();
    };
    // The wording is left open here: the job may be at any stage by now.
    EXPECT_FALSE(lineOfJob().empty());
    waitForJob(*cmd);
    // Built from the same localized string as the window's line, so the comparison does not depend
    // on the language in use.
    const std::string finished = cmd->job()->name() + " - " + ZRLocalize::getLocalizeObject()->getLocalizedString("IDGZ_KL3_EXPORT_JOB_DONE");
    // waitForJob blocks this thread, so the window may still show an older state. The main loop is
    // run until the line has caught up with the job.
    EXPECT_TRUE(pf::testing::runMainLoopUntil([&] { return lineOfJob() == finished; }, 90)) << lineOfJob();
    // Lets go of the shared window, so that a later test in this process does not begin with this
    // one's.
    TevExportJobProgressWindowController::releaseSharedController();
    // A finished job stays in the manager's list, which is why it can still be found after the
    // wait.
    const auto jobs = TevOperationQueue::sharedQueue()->exportJobManager()->jobs();
    EXPECT_NE(std::find(jobs.begin(), jobs.end(), cmd->job()), jobs.end()) << "the job is on the shared queue";
    EXPECT_EQ(cmd->job()->jobProgressValue(), 100) << "the job's progress, which the job views show";
    EXPECT_EQ(cmd->job()->failedItems()->count(), 0u);
    // Trip002.tif was taken: the second copy takes the next free name.
    EXPECT_EQ(namesIn(f.dir + "/out"), (std::set<std::string>{"Trip001.tif", "Trip002.tif", "Trip002-2.tif"}));
    EXPECT_EQ(bytes(f.dir + "/out/Trip002.tif"), "kept");
    // The long side goes from 1200 to 1024, and the short one follows: 900 * 1024 / 1200 = 768.
    // The portrait picture is held by its height instead and comes out as 768x1024.
    EXPECT_EQ(picture(f.dir + "/out/Trip001.tif"), "1024x768 TIFF");
    EXPECT_EQ(picture(f.dir + "/out/Trip002-2.tif"), "768x1024 TIFF");
    EXPECT_EQ(tag(f.dir + "/out/Trip001.tif", "Model"), "TV-9");
    EXPECT_EQ(tag(f.dir + "/out/Trip002-2.tif", "DateTimeOriginal"), "2022:03:04 05:06:07");
    EXPECT_EQ(bytes(a), beforeA);
    EXPECT_EQ(bytes(b), beforeB);

    // A folder that is not there keeps the window open with a message; Cancel then queues nothing.
    auto second = std::make_shared<TevExportCommand>();
    second->setSrcFilesArray({a});
    // Both clicks fall in one run of the window. The refused export leaves it open, so the message
    // can be read before Cancel ends it with no job made.
    script.answer(TevExportCommand::kWindowIdentifier, pf::kModalResponseStop, [&](pf::ModalWindow&) {
        second->folderField()->setStringValue(f.dir + "/missing");
        second->exportButton()->performClick();
        EXPECT_FALSE(second->messageField()->stringValue().empty());
        second->cancelButton()->performClick();
    });
    EXPECT_FALSE(second->mainProcess());
    EXPECT_EQ(second->job(), nullptr);
    // The refusal must not create the folder on the user's behalf either.
    EXPECT_FALSE(fs::exists(f.dir + "/missing"));
}

// The good picture stands between two bad ones, so the job has to carry on after a failure and
// list the failures in source order.
TEST(ExportCommand, BesideTheOriginalsWithFailuresListed)
{
    Folder f("export");
    const std::string a = photo(f, "sea.jpg", 640, 480);
    const std::string broken = f.dir + "/broken.jpg";
    std::ofstream(broken) << "not a picture";
    // Named but not created: this source fails because it is absent, whereas broken.jpg is present
    // and cannot be decoded.
    const std::string gone = f.dir + "/gone.jpg";
    TevExportCommand cmd;
    cmd.setSrcFilesArray({broken, a, gone});
    TevExportSettings s;
    s.location = TevExportSettings::BesideOriginal;
    s.image.longSide = 320;
    // An ASSERT, because waitForJob and the lines after it need the job that an accepted export
    // makes.
    ASSERT_TRUE(cmd.exportWithSettings(s));
    waitForJob(cmd);
    EXPECT_EQ(cmd.job()->failedSourcePaths(), (std::vector<std::string>{broken, gone}));
    // The copy goes to the folder where sea.jpg itself stands, so that name is taken and the next
    // free one is used.
    ASSERT_EQ(cmd.operation()->writtenFiles(), std::vector<std::string>{f.dir + "/sea-2.jpg"});
    // 640 is halved to 320, and 480 with it to 240.
    EXPECT_EQ(picture(f.dir + "/sea-2.jpg"), "320x240 JPEG");
    EXPECT_EQ(bytes(broken), "not a picture");
    // The full listing also rules out working files and a stray output for a failed source. "out"
    // comes from Folder and stays empty, since the copies go beside the originals.
    EXPECT_EQ(namesIn(f.dir), (std::set<std::string>{"out", "sea.jpg", "sea-2.jpg", "broken.jpg"}));
}

TEST(ExportCommand, NumberedNamesAndRefusedDestinations)
{
    TevExportSettings s;
    s.naming = TevExportSettings::PrefixAndNumber;
    // The number is first plus the zero-based index, padded with zeros to at least the given
    // digits: 1 + 11 = 12 becomes 012, while 998 + 3 = 1001 is wider than two digits and is kept
    // whole. In the last case the slash becomes an underscore, so the prefix cannot act as a path.
    struct Case {
        std::string prefix;
        int first, digits;
        std::size_t index;
        std::string stem;
    } cases[] = {
        {"Photo", 1, 3, 0, "Photo001"},
        {"Photo", 1, 3, 11, "Photo012"},
        {"x", 998, 2, 3, "x1001"},
        {"../up", 1, 1, 0, ".._up1"}, // a prefix never leaves the folder
    };
    for (const auto& c : cases) {
        s.prefix = c.prefix;
        s.firstNumber = c.first;
        s.digits = c.digits;
        // The operation is asked for names and not started, so /p/q.jpg need not exist. Twenty
        // items cover the highest index used, 11.
        TevExportOperation op(std::vector<std::string>(20, "/p/q.jpg"), s);
        EXPECT_EQ(op.stemForItem(c.index), c.stem) << c.prefix << " " << c.index;
    }
    TevExportCommand cmd;
    EXPECT_FALSE(cmd.exportWithSettings(TevExportSettings{})) << "nothing to export";
    // A source is set from here on, so the next refusal is not for want of one.
    cmd.setSrcFilesArray({"/tmp/x.jpg"});
    TevExportSettings to;
    // /proc is the kernel's own file system, where folders cannot be made even by root, so this
    // destination cannot be created.
    to.destinationFolder = "/proc/no-such-folder";
    EXPECT_FALSE(cmd.exportWithSettings(to));
    EXPECT_EQ(cmd.job(), nullptr);
}

TEST(ExportCommand, AFullDiskFailsTheItemsAndLeavesNothingBehind)
{
    Folder f("export");
    const std::string src = photo(f, "big.jpg", 1600, 1200);
    const std::string original = bytes(src);
    // An EXPECT that failed in the child would be lost with it, so the lambda puts its findings
    // into one bool that travels back as the exit status. The source is given twice to show that
    // the second item is still tried after the first has failed.
    EXPECT_TRUE(onAFullDisk([&] {
        TevExportSettings s;
        s.image.format = TevImageCopySettings::TIFF;
        s.destinationFolder = f.dir + "/out";
        TevExportOperation op({src, src}, s);
        // Runs the work directly and returns when it is done. A forked child has just the thread
        // that called fork, so a queue's worker threads would be missing there.
        op.start();
        return op.writtenFiles().empty() && op.failures().size() == 2;
    })) << "both items must fail";
    // Checked by the parent once the child has ended. namesIn lists dot files too, so a hidden
    // working file would also be caught.
    EXPECT_TRUE(namesIn(f.dir + "/out").empty());
    EXPECT_EQ(bytes(src), original);
}

TEST(ExportCommand, AnExportKilledMidwayLeavesNoPictureUnderAFinalName)
{
    Folder f("export-killed");
    // The size makes the write last long enough for the parent to catch it under way.
    const std::string src = photo(f, "big.jpg", 4000, 3000);
    const std::string out = f.dir + "/out";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit, so it neither returns into the test runner nor runs the
    // destructor of its copy of f, which would delete the folder under the parent.
    if (child == 0) {
        TevExportSettings s;
        s.image.format = TevImageCopySettings::TIFF;
        s.destinationFolder = out;
        TevExportOperation op({src}, s);
        op.start();
        ::_exit(op.writtenFiles().size() == 1 ? 0 : 1);
    }
    // Killed as soon as anything of the export shows in the folder.
    bool seen = false;
    // Gives up after 200000 rounds of 100 microseconds, at least 20 seconds of sleeping, so a
    // child that writes nothing cannot hold the test for ever.
    for (int i = 0; i < 200000 && !seen; ++i) {
        seen = !namesIn(out).empty();
        if (!seen)
            ::usleep(100);
    }
    ::kill(child, SIGKILL);
    // After the wait the child is gone and the folder stands still for the listing. The status is
    // not examined: if the export was done before the signal came, its whole picture passes as
    // well.
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(seen);
    // Names with a leading dot are passed over, as a killed export may leave its working file
    // there. Under another name there must be a whole picture, and having none at all is fine too.
    for (const auto& name : namesIn(out))
        if (name[0] != '.') {
            EXPECT_EQ(picture(out + "/" + name), "4000x3000 TIFF") << name << " stands half-written";
        }
    // A later export of the same picture is whole under its name.
    TevExportSettings s;
    // Writes into the same folder, beside whatever the killed run left. No format or size is set,
    // and the result shows the defaults: JPEG at full size.
    s.destinationFolder = out;
    TevExportOperation op({src}, s);
    op.start();
    ASSERT_EQ(op.writtenFiles().size(), 1u);
    EXPECT_EQ(picture(op.writtenFiles()[0]), "4000x3000 JPEG");
}
