// Quitting the running program while its background work runs: an export started
// from the File menu and a backup started in the backup function go to the one
// queue the quit asks about, cancels and waits for.
#include "InProcessProgram.h"

#include "platform/ui/Alert.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "platform/ui/SavePanel.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/export/TevExportCommand.h"
#include "sdk/operations/TevOperationQueue.h"

#include <gtest/gtest.h>
#include "sdk/folderview/FolderView.h"

#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;
using lumiotest::InProcessProgram;
using lumiotest::findViewInWindows;

namespace {

std::string text(const char* id) { return ZRLocalize::getLocalizeObject()->getLocalizedString(id); }

pf::Button* buttonTitled(const std::string& title)
{
    return findViewInWindows<pf::Button>([&](pf::Button& b) { return b.title() == title; });
}

// A sparse file of that many bytes: long to copy, nothing on the disk.
void makeSparseFile(const std::string& path, off_t size)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, size), 0);
    ::close(fd);
}

std::size_t filesIn(const std::string& folder)
{
    std::size_t n = 0;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        n += e.is_regular_file() ? 1 : 0;
    return n;
}

} // namespace

TEST(ProgramQuit, AsksAboutTheRunningExportThenCancelsAndWaitsForItAndTheBackup)
{
    constexpr int kPictures = 12;
    InProcessProgram program({.pictures = 0});
    for (int i = 1; i <= kPictures; ++i)
        ASSERT_TRUE(lumiotest::writeProgramTestJPEG(program.picturePath(i), 2400, 1600, std::uint8_t(10 * i)));
    const std::string archive = program.picturesFolder() + "-archive";
    const std::string backup = program.picturesFolder() + "-backup";
    fs::create_directories(archive);
    fs::create_directories(backup);
    makeSparseFile(archive + "/big.bin", off_t(256) << 20);

    std::shared_ptr<TevExportJobInfo> job;
    pf::OperationRef backupRun;
    std::size_t questionsBeforeQuit = 0;
    program.run([&](InProcessProgram& p) {
        ASSERT_TRUE(p.waitForThumbnails(kPictures));
        p.thumbnailView()->selectAll();
        InProcessProgram::spin(0.05);

        // File > Export As: the copies go beside the originals.
        p.modal().answer(TevExportCommand::kWindowIdentifier, pf::kModalResponseStop, [](pf::ModalWindow& w) {
            auto* window = dynamic_cast<pf::Window*>(&w);
            ASSERT_NE(window, nullptr);
            auto* start = lumiotest::findView<pf::Button>(window->contentView().get(), [](pf::Button& b) {
                return b.title() == text("IDS_KL3_EXPORT_START");
            });
            ASSERT_NE(start, nullptr);
            start->performClick();
        });
        ASSERT_TRUE(p.performMenuItem(2213));
        auto jobs = TevOperationQueue::sharedQueue()->exportJobManager()->jobs();
        ASSERT_FALSE(jobs.empty());
        job = jobs.back();

        // Tools > Backup, the archive folder ticked, the destination chosen, Back Up.
        ASSERT_TRUE(p.performMenuItem(373));
        ASSERT_TRUE(p.spinUntil([&] { return p.window()->curPluginInfo().pluginType == 37; }, 20));
        p.window()->backupTreeCheckedPathsDidChange({archive});
        p.modal().answer("openPanel", pf::kModalResponseStop,
                         [&](pf::ModalWindow& w) { pf::SavePanel::forWindow(w)->choosePaths({backup}); });
        pf::Button* choose = buttonTitled(text("IDGZ_BACKUP_CHOOSE"));
        ASSERT_NE(choose, nullptr);
        choose->performClick();
        pf::Button* start = buttonTitled(text("IDGZ_BACKUP_START"));
        ASSERT_NE(start, nullptr);
        ASSERT_TRUE(start->isEnabled());
        start->performClick();
        ASSERT_FALSE(job->isFinished()) << "the export must still run when the quit comes";
        questionsBeforeQuit = p.modal().answeredWindows().size();

        // Yes to each question of the quit (the window's own close check asks again).
        for (int i = 0; i < 4; ++i)
            p.modal().answer(pf::AlertFirstButtonReturn);
        EXPECT_TRUE(p.quit());
    });
    ASSERT_TRUE(job);
    EXPECT_TRUE(program.quitCompleted());
    const auto& asked = program.modal().answeredWindows();
    ASSERT_GT(asked.size(), questionsBeforeQuit);
    EXPECT_EQ(asked[questionsBeforeQuit], "alert:" + text("IDGM_KL3_MSG_EXIT_BATCH_TASK"));
    // The export was cancelled between two pictures.
    job->operation()->waitUntilFinished();
    EXPECT_TRUE(job->operation()->isCancelled());
    auto op = std::dynamic_pointer_cast<TevExportOperation>(job->operation());
    ASSERT_TRUE(op);
    EXPECT_LT(op->processedCount(), std::size_t(kPictures));
    // The backup stopped before the quit ended: nothing is being written any more.
    const std::size_t copied = filesIn(backup);
    InProcessProgram::spin(0.5);
    EXPECT_EQ(filesIn(backup), copied);
    EXPECT_FALSE(fs::exists(backup + "/" + fs::path(archive).filename().string() + "/big.bin"));
}
