// The video upload function as it looks in both skin designs: the list and the pane, the
// consent window, the user's videos, the movie preview and the task row of an upload.
// Every label and button fits; screenshots go to $LUMIO_SHOT_DIR when it is set.
#include "app/browse/tests/BrowseLabelLooks.h"
#include "app/browse/tests/BrowseTestSupport.h"
#include "app/navigation/TevSourceList.h"
#include "app/properties/jobs/TevBrowseExtensionUploadTask.h"

#include "plugins/videoupload/KVYTPlugin.h"
#include "plugins/videoupload/KVYTSettings.h"
#include "plugins/videoupload/KVYTWebController.h"
#include "plugins/videoupload/TevYTAuthWindowController.h"
#include "plugins/videoupload/tests/KVYTFunctionFixture.h"
#include "plugins/videoupload/tests/KVYTUploadTestService.h"

#include "platform/Bundle.h"
#include "platform/testing/LayoutChecks.h"
#include "platform/testing/ModalScript.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewPrivate.h"
#include "platform/ui/Window.h"
#include "platform/web/WebView.h"
#include "sdk/browsefunction/ZRBrowseFunctionPlugin.h"
#include "sdk/catalogue/TevDatabase.h"
#include "sdk/operations/TevOperationQueue.h"
#include "sdk/shellparts/TevMoviePreviewWindowController.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"
#include "sdk/ui/ZRSkin.h"

#include <gtest/gtest.h>

#include <QImage>

#include <chrono>
#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;
using browsetest::spinUntil;

namespace {

class VideoUploadLooks : public kvyttest::FunctionFixture, public ::testing::WithParamInterface<const char*> {};

// A web view draws its page a while after the page loaded: true once the page's dark
// text shows in the view.
bool pageTextShows(const pf::WebView& view)
{
    // Each try grabs the view afresh and samples every second pixel of every second row. A grey
    // value under 96 of 255 counts as text, so a blank white page keeps the wait going until its
    // 30 seconds are over.
    return spinUntil([&] {
        const QImage shot = pf::ui::widgetOf(&view)->grab().toImage();
        for (int y = 0; y < shot.height(); y += 2)
            for (int x = 0; x < shot.width(); x += 2)
                if (qGray(shot.pixel(x, y)) < 96)
                    return true;
        return false;
    }, 30);
}

} // namespace

TEST_P(VideoUploadLooks, TheFunctionThePaneTheConsentWindowAndTheVideosPageFitInTheDesign)
{
    const std::string design = GetParam();
    kvyttest::UploadService service;
    ASSERT_TRUE(service.ready());
    // Changes settings that outlive the window; forgetSettings at the end of the test takes this
    // back.
    service.pointSettingsHere();
    auto skin = std::make_shared<ZRSkin>();
    ASSERT_TRUE(skin->loadDesign(design).ok());
    std::vector<std::string> movies;
    // The name uses the size before the push, giving holiday-1.mp4 to holiday-3.mp4. movie()
    // appends the duration, so the first source reads "testsrc=s=320x240:d=2.000000".
    for (const char* source : {"testsrc", "smptebars", "testsrc2"})
        movies.push_back(movie("holiday-" + std::to_string(movies.size() + 1) + ".mp4", 2, source + std::string("=s=320x240")));
    defaults().setObject_forKey(pf::Value(folder_), "zrBWOpenDirPathKey");
    TevBrowseExtensionUploadTask::registerMaker();
    window_ = makeWindow(pf::Rect(0, 0, 1280, 800));
    auto window = window_;
    // 38 is the function type that the fixture's openWindow passes too; other types get no bundle.
    window->setPluginBundleProvider([b = bundle_](std::int32_t type) { return type == 38 ? b : nullptr; });
    window->setBrowseFunctionClass(ZRBrowseFunctionPluginClass());
    window->showWindow(nullptr);
    window->startBrowseFunction();
    ASSERT_TRUE(spinUntil([&] { return window->firstThumbnailView() && window->firstThumbnailView()->numberOfThumbnails() == 3; }, 30));
    window->doPluginToolButton_tag(nullptr, 2100);
    // Looked up anew at each use, because the window's current plug-in changes during the test. It
    // gives null while the window is not in this function.
    auto plugin = [&] { return dynamic_cast<KVYTPlugin*>(window->currentPlugin().get()); };
    // Waiting for both categories keeps the pane from being measured and shot before its popup is
    // filled.
    ASSERT_TRUE(spinUntil([&] { return plugin() && plugin()->settingAreaController()->categoryPopup()->numberOfItems() == 2; }, 30));
    plugin()->addThumbnailWithPathArray(movies);
    auto list = plugin()->uploadThumbnailView();
    // With one movie selected, the pane is measured with that movie's values in its fields.
    list->selectThumbnailsInArray_hitThumbnail_expandSelection_postNotification(
        {list->thumbnailWithPath_ignoreFilter(movies[0], false)}, nullptr, false, true);
    // The condition is never true, so this simply turns the loop for a full second and lets the
    // window settle before it is measured.
    spinUntil([] { return false; }, 1.0);
    auto pane = plugin()->settingAreaController();
    pf::testing::expectFits(*pane->view(), design + " settings pane");
    pf::testing::expectFits(*plugin()->funcNameHeaderField()->superview(), design + " header");
    pf::testing::expectFits(*plugin()->addButton()->superview(), design + " control area");
    pf::testing::expectFits(*plugin()->uploadButton()->superview(), design + " upload bar");
    browsetest::shoot(window->window(), "videoupload-" + design + "-function");

    // The consent window with the service's page.
    {
        // A window made just for the screenshot. The one that the upload itself opens is answered
        // by the script further down.
        TevYTAuthWindowController consent;
        consent.window()->makeKeyAndOrderFront();
        consent.webView()->loadURL(service.origin() + "/consent");
        // The result of this wait is not checked; a page that never came fails at the text check
        // that follows.
        spinUntil([&] { return consent.webView()->mainFrameTitle() == "Consent"; }, 30);
        EXPECT_TRUE(pageTextShows(*consent.webView())) << design << " consent page";
        browsetest::shoot(consent.window().get(), "videoupload-" + design + "-consent");
        consent.window()->close();
    }

    // The user's videos inside the function.
    plugin()->showMyVideos(nullptr);
    spinUntil([&] { return plugin()->webController()->webView()->mainFrameTitle() == "My videos"; }, 30);
    EXPECT_TRUE(pageTextShows(*plugin()->webController()->webView())) << design << " my-videos page";
    browsetest::shoot(window->window(), "videoupload-" + design + "-my-videos");
    // The second call leaves the page again, as the steps below need the function's own buttons.
    plugin()->showMyVideos(nullptr);

    // The movie preview, playing.
    {
        pf::testing::ModalScript script;
        // The answer has to be in place before the click below, because the click does not return
        // until the modal preview has closed. The handler runs while the preview is open.
        script.answer(TevMoviePreviewWindowController::kWindowIdentifier, pf::kModalResponseStop, [&](pf::ModalWindow& w) {
            auto* previewWindow = dynamic_cast<pf::Window*>(&w);
            ASSERT_TRUE(previewWindow);
            auto* preview = dynamic_cast<TevMoviePreviewWindowController*>(previewWindow->delegate());
            ASSERT_TRUE(preview);
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            // The preview is modal, so the loop is turned in the modal mode to keep it being
            // served. The wait ends one second into the two-second movie, which puts a moving
            // picture in the shot, or after 20 seconds if playback never gets there.
            while (preview->movieController()->currentTime() < 1.0 && std::chrono::steady_clock::now() < end)
                pf::RunLoop::currentRunLoop().runMode_beforeDate(pf::kModalPanelRunLoopMode,
                                                                 pf::dateWithTimeIntervalSinceNow(0.01));
            pf::testing::expectFits(*preview->playButton()->superview(), design + " movie preview");
            browsetest::shoot(previewWindow, "videoupload-" + design + "-preview");
            previewWindow->performClose();
        });
        plugin()->previewButton()->performClick();
        // Shows that the preview really opened; without it a click that did nothing would pass.
        EXPECT_TRUE(script.isFullyConsumed());
    }

    // The task row once the upload went out.
    {
        pf::testing::ModalScript script;
        // Entries are used in the order they come up: first the consent window, held open for two
        // seconds so its page can do its work, then the question answered with the first button.
        script.push({std::string("TevYTAuthWindow"), 0, [&](pf::ModalWindow&) {
                         spinUntil([] { return false; }, 2.0);
                     }});
        script.answer(pf::AlertFirstButtonReturn); // back, and the upload tasks are shown
        plugin()->uploadButton()->performClick();
    }
    auto ops = TevOperationQueue::sharedQueue()->uploadOperations();
    ASSERT_FALSE(ops.empty());
    // The queue is shared by the whole process and may still hold the task of the other design's
    // run, so the last one is taken.
    auto task = ops.back();
    // The failed mark means something only once the task has finished, hence the wait before it is
    // read.
    ASSERT_TRUE(spinUntil([&] { return task->isFinished(); }, 60));
    EXPECT_FALSE(task->hasFailed());
    // Going back to browsing and showing the tasks are separate steps, so each gets its own wait.
    ASSERT_TRUE(spinUntil([&] { return window->getCurrentPluginType() == ZRPluginTypeBrowse; }, 10));
    EXPECT_TRUE(spinUntil([&] { return dynamic_cast<TevBrowseExtensionUploadTask*>(window->browseExtension().get()); }, 10))
        << design << ": the upload tasks are shown once back";
    spinUntil([] { return false; }, 1.0);
    browsetest::shoot(window->window(), "videoupload-" + design + "-task-row");

    // Both pointers own the window, and it goes away only when both are reset. It must be gone
    // before the settings it was using are forgotten. With window_ empty, the fixture's TearDown
    // also skips leaving the function.
    window.reset();
    window_.reset();
    kvyttest::UploadService::forgetSettings();
}

INSTANTIATE_TEST_SUITE_P(BothSkins, VideoUploadLooks, ::testing::Values("tsb", "tsb2"));
