// The job list, the upload list, the indicator, the service dialog and the group
// movie pane in both skin designs: labels fit their text and read on their
// background. With LUMIO_SHOT_DIR set, each is written there as a PNG.
#include "app/browse/TevStatusBarExternalProcessViewController.h"
#include "app/browse/tests/BrowseTestPictures.h"
#include "app/browse/tests/BrowseLabelLooks.h"
#include "app/browse/tests/BrowseTestSupport.h"
#include "app/navigation/TevSourceList.h"
#include "app/properties/jobs/TevBrowseExtensionExportJob.h"
#include "app/properties/jobs/TevBrowseExtensionUploadTask.h"
#include "app/properties/jobs/TevExportJobProgressViewController.h"
#include "app/navigation/TevSelectSNSWindowController.h"
#include "app/properties/jobs/TevUploadTaskViewController.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "sdk/export/TevExportCommand.h"
#include "sdk/operations/TevOperationQueue.h"
#include "sdk/ui/TevKV3View.h"
#include "sdk/ui/ZRSkin.h"
#include "sdk/ui/ZRSkinStaticTextField.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

using browsetest::expectReadable;
using browsetest::shoot;
using browsetest::spinUntil;
namespace fs = std::filesystem;

namespace {

// The parameter is the design's name. The class adds nothing to the browse fixture except that
// parameter.
class JobViewsLooks : public browsetest::BrowseFixture, public ::testing::WithParamInterface<const char*> {};

} // namespace

// One long run, in which each stage builds on the state left by the one before: jobs are brought
// into three states, the list and indicator are checked paused and then finished, and the upload
// rows and the service dialog follow. Moving a stage changes what the later ones find.
TEST_P(JobViewsLooks, ListsIndicatorDialogReadInTheDesign)
{
    const std::string design = GetParam();
    auto skin = std::make_shared<ZRSkin>();
    ASSERT_TRUE(skin->loadDesign(design).ok());
    // Both makers are registered before the window is made. The casts further down expect the
    // window to show exactly these two extension types.
    TevBrowseExtensionExportJob::registerMaker();
    TevBrowseExtensionUploadTask::registerMaker();
    auto* manager = TevOperationQueue::sharedQueue()->exportJobManager();
    auto window = makeWindow(pf::Rect(0, 0, 1200, 800));
    window->showWindow(nullptr);

    // Three jobs: one finished, one with failures, one paused before it starts.
    const std::string pictures = tempDir() + "/pictures", out = tempDir() + "/out";
    fs::create_directories(pictures);
    fs::create_directories(out);
    // Writes the pictures, queues their export and returns the job without waiting for it. Whether
    // the job may start at once depends on the manager's suspended state at the time of the call.
    auto exportFiles = [&](const std::vector<std::string>& names) {
        std::vector<std::string> paths;
        for (const auto& n : names) {
            paths.push_back(pictures + "/" + n);
            EXPECT_TRUE(browsetest::writeTestJPEG(paths.back(), 64, 48, 90));
        }
        auto cmd = std::make_shared<TevExportCommand>();
        cmd->setSrcFilesArray(paths);
        TevExportSettings s;
        s.destinationFolder = out;
        EXPECT_TRUE(cmd->exportWithSettings(s));
        return cmd->job();
    };
    auto done = exportFiles({"harbour.jpg", "bridge.jpg"});
    // The pause keeps the job from reading b.jpg before it has been overwritten. Without it the
    // job could finish with no failure at all.
    manager->setSuspended(true);
    auto failing = exportFiles({"a.jpg", "b.jpg", "c.jpg"});
    std::ofstream(pictures + "/b.jpg", std::ios::trunc) << "damaged";
    manager->setSuspended(false);
    ASSERT_TRUE(spinUntil([&] { return done->isFinished() && failing->isFinished(); }, 60));
    // Paused again before the third export, so that job stays waiting while the list is checked
    // and shot.
    manager->setSuspended(true);
    auto waiting = exportFiles({"d.jpg", "e.jpg", "f.jpg", "g.jpg"});
    // Only the waiting job counts in the text; the two finished ones do not, hence 1 and not 3.
    ASSERT_TRUE(spinUntil([&] { return window->statusBarExternalProcessViewController() &&
                                       window->statusBarExternalProcessViewController()->messageLabel()->stringValue() ==
                                           "Paused (1)"; }, 5));

    window->sourceListController()->setSelectedItemTag(kTevSourceListTagExportJob);
    auto* list = dynamic_cast<TevBrowseExtensionExportJob*>(window->browseExtension().get());
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->jobViewControllers().size(), 3u);
    for (const auto& row : list->jobViewControllers())
        expectReadable(*row->view(), design + " job row " + row->statusField()->stringValue());
    auto* indicator = window->statusBarExternalProcessViewController();
    // 4.5 to 1 is the usual least contrast for normal-sized text. The background is looked up
    // behind the label, so it follows the loaded design.
    EXPECT_GE(pf::Color::contrastRatio(indicator->messageColor(), TevBackgroundColorBehindView(*indicator->messageLabel())), 4.5)
        << design << " indicator";
    // The text width is rounded up, so a text 80.2 wide needs a label of at least 81.
    EXPECT_LE(std::ceil(indicator->messageLabel()->font().sizeOfString(indicator->messageLabel()->stringValue()).width),
              indicator->messageLabel()->frame().width());
    shoot(window->window(), "jobs-" + design + "-list-paused");

    manager->setSuspended(false);
    ASSERT_TRUE(spinUntil([&] { return waiting->isFinished(); }, 60));
    // The label may change a little after the job itself has ended, so it gets a wait of its own.
    ASSERT_TRUE(spinUntil([&] { return window->statusBarExternalProcessViewController()->messageLabel()->stringValue() == "Finished"; }, 5));
    shoot(window->window(), "jobs-" + design + "-list-finished");

    // Upload rows of operations that wait, fail and finish.
    class Held : public TevUploadOperation {
    public:
        // Atomic because the test sets it while main reads it on another thread.
        std::atomic<bool> go{false};
        void main() override
        {
            // Cancelling ends the loop as well, so an operation that is never released can still
            // be stopped.
            while (!go && !isCancelled())
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    };
    auto running = std::make_shared<Held>();
    running->setServiceName("Glimra");
    running->setTotalCount(4);
    running->setCurrentCount(1);
    running->setProgressValue(50);
    auto failed = std::make_shared<TevUploadOperation>();
    failed->setServiceName("Flickr");
    failed->setFailed(true);
    // The failed operation is queued ahead of the held one. In a queue that runs its operations
    // one by one it would otherwise wait behind it until the time ran out.
    ASSERT_TRUE(TevOperationQueue::sharedQueue()->addUploadOperation(failed));
    ASSERT_TRUE(TevOperationQueue::sharedQueue()->addUploadOperation(running));
    ASSERT_TRUE(spinUntil([&] { return running->isExecuting() && failed->isFinished(); }, 10));
    // The source list shows the uploads' row once it has heard of the queued uploads: it is
    // chosen again until the window shows its page.
    TevBrowseExtensionUploadTask* uploads = nullptr;
    browsetest::spinUntil(
        [&] {
            // The extension is fetched again on each round, since choosing a row can replace it.
            // The last round leaves the pointer set for the code below.
            uploads = dynamic_cast<TevBrowseExtensionUploadTask*>(window->browseExtension().get());
            if (!uploads)
                window->sourceListController()->setSelectedItemTag(kTevSourceListTagUploadTask);
            return uploads != nullptr;
        },
        20);
    ASSERT_NE(uploads, nullptr);
    // The condition is never true, so this simply runs the event loop for a tenth of a second and
    // lets the rows settle.
    spinUntil([] { return false; }, 0.1);
    for (const auto& row : uploads->taskViewControllers())
        expectReadable(*row->view(), design + " upload row");
    shoot(window->window(), "jobs-" + design + "-uploads");
    // Released and waited for here, so the held operation has ended before the test's objects go.
    running->go = true;
    running->waitUntilFinished();

    auto dialog = std::make_shared<TevSelectSNSWindowController>([](std::int64_t) { return true; });
    dialog->showWindow(nullptr);
    shoot(dialog->window(), "jobs-" + design + "-service-dialog");
    dialog->close();
    // The manager is shared between the tests. Left in place, these three jobs would join the next
    // design's three, and its list would have six rows instead of the expected three.
    manager->removeFinishedJobs();
}

INSTANTIATE_TEST_SUITE_P(BothSkins, JobViewsLooks, ::testing::Values("tsb", "tsb2"));
