// The sharing function as it looks in both skin designs: the function signed in to a
// Facebook of the test's own with a filled list, the Facebook pane, the task row of
// an upload and the sign-in window; then the Flickr pane and its sign-in window; then
// Glimra's pane, the completed upload's progress and its sign-in window. Every label and
// button fits; screenshots go to
// $LUMIO_SHOT_DIR when it is set.
#include "app/browse/tests/BrowseLabelLooks.h"
#include "app/browse/tests/BrowseTestSupport.h"

#include "plugins/sharing/TevSNSFacebookLoginWindowController.h"
#include "plugins/sharing/TevSNSMgrFacebook.h"
#include "plugins/sharing/TevSNSPlugin.h"
#include "plugins/sharing/TevSNSSettingAreaFacebook.h"
#include "sdk/ui/TevImageEditWindowController.h"
#include "plugins/sharing/TevSNSFlickerLoginWindowController.h"
#include "plugins/sharing/TevSNSSettingAreaFlicker.h"
#include "plugins/sharing/tests/FakeFacebook.h"
#include "plugins/sharing/tests/FakeFlickr.h"
#include "plugins/sharing/tests/FakeGlimra.h"
#include "plugins/sharing/tests/ReadableText.h"
#include "plugins/sharing/tests/SharingFunctionFixture.h"
#include "plugins/sharing/TevSNSAddress.h"
#include "plugins/sharing/TevSNSGlimraLoginWindowController.h"
#include "plugins/sharing/TevSNSSettingAreaGlimra.h"
#include "platform/ModalSession.h"

#include "platform/Bundle.h"
#include "platform/testing/LayoutChecks.h"
#include "platform/testing/ModalScript.h"
#include "platform/testing/PrivateKeyring.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Matrix.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "sdk/browsefunction/ZRBrowseFunctionPlugin.h"
#include "sdk/catalogue/TevDatabase.h"
#include "sdk/operations/TevOperationQueue.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"
#include "sdk/ui/ZRSkin.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;
using browsetest::spinUntil;

namespace {

// The parameter is the design's name. It goes to loadDesign and into the check labels and
// screenshot names, so results from the two runs can be told apart.
class SharingLooks : public sharingtest::LooksFixture, public ::testing::WithParamInterface<const char*> {};

} // namespace

// One browse window serves three sections in turn, each going through the same steps: store the
// tokens, point the defaults at a fake service, press the tool button, wait for the pane to fill,
// then measure and shoot. The sections share the window, the keyring, the catalogue and the four
// pictures, so each must leave the sharing function before the next can start.
TEST_P(SharingLooks, TheFunctionItsPaneAndTheSignInWindowFitInTheDesign)
{
    const std::string design = GetParam();
    pf::testing::PrivateKeyring keyring;
    ASSERT_TRUE(keyring.ready());
    // The token has to be in the keyring before the tool button is pressed, because the pane is
    // expected to come up already signed in.
    ASSERT_TRUE(keyring.store(kTevUDSNSToken, "EAAB-issued"));
    sharingtest::FakeFacebook service;
    sharingtest::pointDefaultsAt(service);
    auto skin = std::make_shared<ZRSkin>();
    // The design is loaded before any window is built, so everything measured below is laid out
    // under it.
    ASSERT_TRUE(skin->loadDesign(design).ok());
    pf::RunLoop::ensureApplication();
    ASSERT_TRUE(TevDatabase::initializeLibrary(tempDir() + "/catalogue").ok());
    const std::string folder = browsetest::makeCacheFolder("sharinglooks");
    ASSERT_FALSE(folder.empty());
    // The order matters, as later steps pick by index: Facebook takes 0 to 2, Flickr 0 and 3,
    // Glimra 0 and 1. The count matches the 4 passed to openLooksWindow.
    const auto pictures = sharingtest::writeLooksPictures(folder, {"harbour.jpg", "bridge.jpg", "market.jpg", "tower.jpg"});
    auto window = openLooksWindow(folder, 4);
    ASSERT_TRUE(window);

    window->doPluginToolButton_tag(nullptr, 2101);
    // Looked up afresh on each call, because the window's current plugin changes between sections.
    // It gives null while some other plugin is current, which is why the pane lookups test it
    // first.
    auto plugin = [&] { return dynamic_cast<TevSNSPlugin*>(window->currentPlugin().get()); };
    auto pane = [&] { return plugin() ? dynamic_cast<TevSNSSettingAreaFacebook*>(plugin()->settingArea().get()) : nullptr; };
    // The pane may exist before its albums have arrived, so the wait covers both. Measuring
    // earlier would check a pane with an unfilled popup.
    ASSERT_TRUE(spinUntil([&] { return pane() && pane()->albumPopup()->numberOfItems() == 3; }, 30));
    plugin()->uploadListController()->addFilesFromArray({pictures[0], pictures[1], pictures[2]});
    ASSERT_TRUE(spinUntil([&] { return plugin()->uploadButton()->isEnabled(); }, 10));
    pf::testing::expectFits(*pane()->areaView(), design + " Facebook pane");
    sharingtest::expectTextReads(*window->window(), *pane()->areaView(), design + " Facebook pane");
    // The superview is measured rather than the field itself, so the whole bar around it is
    // checked. The two calls below do the same through a button.
    pf::testing::expectFits(*plugin()->funcNameHeaderField()->superview(), design + " header");
    pf::testing::expectFits(*plugin()->uploadButton()->superview(), design + " upload bar");
    pf::testing::expectFits(*plugin()->addFileButton()->superview(), design + " control area");
    browsetest::shoot(window->window(), "sharing-" + design + "-function");

    // The task row, once the upload went out.
    auto task = sharingtest::clickUpload(*plugin());
    ASSERT_TRUE(task);
    // The upload is run to its end here, while nothing else is going on. Its row is shown only at
    // the very end of the test, on the task page.
    ASSERT_TRUE(spinUntil([&] { return task->isFinished(); }, 60));

    // The sign-in window, as a new user sees it first.
    TevSNSMgrFacebook manager;
    auto login = manager.newLoginWindowController();
    login->window()->makeKeyAndOrderFront();
    pf::testing::expectFits(*login->window()->contentView(), design + " sign-in window");
    sharingtest::expectTextReads(*login->window(), *login->window()->contentView(), design + " sign-in window");
    browsetest::shoot(login->window().get(), "sharing-" + design + "-sign-in");
    login->close();

    // The next section waits for the browse plugin to be current before it presses another tool
    // button, and this call starts that change.
    sharingtest::leaveSharing(*window);

    // Flickr: the pane of a signed-in user and the sign-in window.
    {
        ASSERT_TRUE(keyring.store(kTevUDSNSToken2, "acc-token"));
        ASSERT_TRUE(keyring.store(kTevUDSNSToken3, "acc-secret"));
        sharingtest::FakeFlickr flickr;
        sharingtest::pointDefaultsAt(flickr);
        ASSERT_TRUE(spinUntil([&] { return window->getCurrentPluginType() == ZRPluginTypeBrowse; }, 10));
        window->doPluginToolButton_tag(nullptr, 2102);
        auto flickrPane = [&] { return plugin() ? dynamic_cast<TevSNSSettingAreaFlicker*>(plugin()->settingArea().get()) : nullptr; };
        // The user name appearing shows that the account has been read, so the pane is measured in
        // its signed-in state and not while still filling.
        ASSERT_TRUE(spinUntil([&] { return flickrPane() && flickrPane()->userNameField()->stringValue() == "Ann Example"; }, 30));
        flickrPane()->newSetNameField()->setStringValue("Harbour walk");
        flickrPane()->privacyTypeMatrix()->selectCellWithTag(0);
        // The name and the privacy choice were set from code rather than by a user, so the pane is
        // told of the edit explicitly.
        flickrPane()->didEdit();
        plugin()->uploadListController()->addFilesFromArray({pictures[0], pictures[3]});
        pf::testing::expectFits(*flickrPane()->areaView(), design + " Flickr pane");
        sharingtest::expectTextReads(*window->window(), *flickrPane()->areaView(), design + " Flickr pane");
        browsetest::shoot(window->window(), "sharing-" + design + "-flickr");
        // The edit dialog of a picture, cropped and titled.
        {
            // Index 0 is the harbour picture, the first of the two just added.
            auto first = plugin()->uploadListController()->workPaneThumbView()->thumbnailAtIndex(0);
            ASSERT_TRUE(first);
            first->setOptionalLine1(std::string("Harbour at dawn"));
            // Title and crop are put on the thumbnail before the dialog opens, so that the dialog
            // has both to show.
            first->setUserInfo(pf::Rect(80, 60, 400, 300));
            pf::testing::ModalScript script;
            // The answer must be registered before editThumbnail is called, since the handler runs
            // while that call has the dialog open. An ASSERT in here leaves only the handler, not
            // the test.
            script.answer("TevImageEditWindow", 0, [&](pf::ModalWindow&) {
                auto* dialog = plugin()->uploadListController()->editWindow();
                ASSERT_TRUE(dialog);
                dialog->setDescription("Boats leaving the harbour");
                pf::testing::expectFits(*dialog->window()->contentView(), design + " edit dialog");
                browsetest::shoot(dialog->window().get(), "sharing-" + design + "-edit-dialog");
                // Ends the dialog so that editThumbnail can return.
                dialog->cancel();
            });
            plugin()->uploadListController()->editThumbnail(first);
            // Fails if the dialog never came up, in which case none of the checks in the handler
            // would have run.
            EXPECT_TRUE(script.isFullyConsumed());
            browsetest::shoot(window->window(), "sharing-" + design + "-flickr-titled");
        }
        TevSNSMgrFlicker flickrManager;
        auto flickrLogin = flickrManager.newLoginWindowController();
        flickrLogin->window()->makeKeyAndOrderFront();
        pf::testing::expectFits(*flickrLogin->window()->contentView(), design + " Flickr sign-in window");
        browsetest::shoot(flickrLogin->window().get(), "sharing-" + design + "-flickr-sign-in");
        flickrLogin->close();
        // Done while the fake service is still in scope, as it is destroyed at the end of this
        // block.
        sharingtest::leaveSharing(*window);
        sharingtest::forgetFlickrDefaults();
    }

    // Glimra: the pane of a signed-in member, a set posted, the sign-in window.
    {
        ASSERT_TRUE(keyring.store(kTevUDSNSToken5, sharingtest::FakeGlimra::kToken));
        sharingtest::FakeGlimra glimra;
        sharingtest::pointDefaultsAt(glimra);
        ASSERT_TRUE(spinUntil([&] { return window->getCurrentPluginType() == ZRPluginTypeBrowse; }, 10));
        window->doPluginToolButton_tag(nullptr, 2207);
        auto glimraPane = [&] { return plugin() ? dynamic_cast<TevSNSSettingAreaGlimra*>(plugin()->settingArea().get()) : nullptr; };
        // The ampersand in the nickname also checks that it reaches the field as a plain character
        // and not in an escaped form.
        ASSERT_TRUE(spinUntil([&] { return glimraPane() && glimraPane()->nicknameField()->stringValue() == "Ann & Bo"; }, 30));
        plugin()->uploadListController()->addFilesFromArray({pictures[0], pictures[1]});
        pf::testing::expectFits(*glimraPane()->areaView(), design + " Glimra pane");
        sharingtest::expectTextReads(*window->window(), *glimraPane()->areaView(), design + " Glimra pane");
        pf::testing::expectFits(*plugin()->addFileButton()->superview(), design + " control area with the size slider");
        browsetest::shoot(window->window(), "sharing-" + design + "-glimra");
        // The progress once the pictures are posted: shot, then closed.
        bool shot = false;
        // Polls for the completion window by scheduling itself again every 0.05 until a close
        // button is found. It captures itself and the flag by reference, so both must outlive the
        // last scheduled call; they do, as the click below returns only after the window is
        // closed.
        std::function<void()> closeWhenDone = [&] {
            // With no modal window, or one that is not a pf::Window, this is null; no button is
            // then found and the poll goes round again.
            auto* w = dynamic_cast<pf::Window*>(pf::modalWindow());
            pf::Button* close = nullptr;
            // Only direct children of the content view are searched, by their localized title.
            // Until a button with that title is there, the posting counts as still running.
            if (w)
                for (const auto& v : w->contentView()->subviews())
                    if (auto* b = dynamic_cast<pf::Button*>(v.get()); b && b->title() == snsaddress::text("IDGZ_CLOSE"))
                        close = b;
            if (!close)
                return (void)pf::performAfterDelay(nullptr, 0.05, closeWhenDone, {}, {pf::kRunLoopCommonModes});
            pf::testing::expectFits(*w->contentView(), design + " Glimra completion");
            browsetest::shoot(w, "sharing-" + design + "-glimra-complete");
            shot = true;
            // Comes last, after the checks and the screenshot, because it closes the window they
            // look at.
            close->performClick();
        };
        // Scheduled before the upload click, which holds this thread in a modal session. The
        // common modes let the call fire inside that session's run loop.
        pf::performAfterDelay(nullptr, 0.05, closeWhenDone, {}, {pf::kRunLoopCommonModes});
        plugin()->uploadButton()->performClick();
        // Tells a completion window that was really seen and shot from an upload click that
        // returned without one.
        EXPECT_TRUE(shot);
        TevSNSMgrGlimra glimraManager;
        auto glimraLogin = glimraManager.newLoginWindowController();
        glimraLogin->window()->makeKeyAndOrderFront();
        pf::testing::expectFits(*glimraLogin->window()->contentView(), design + " Glimra sign-in window");
        browsetest::shoot(glimraLogin->window().get(), "sharing-" + design + "-glimra-sign-in");
        glimraLogin->close();
        ASSERT_TRUE(keyring.store(kTevUDSNSToken5, sharingtest::FakeGlimra::kToken));
        // Last, the Facebook task's row on the upload task page.
        EXPECT_TRUE(sharingtest::showTaskRows(*window)) << design;
        browsetest::shoot(window->window(), "sharing-" + design + "-task-row");
        sharingtest::forgetGlimraDefaults();
    }
    // Teardown runs in reverse of the setup: the window goes before the catalogue it was opened
    // on, and the picture folder goes last.
    window.reset();
    TevDatabase::releaseLibrary();
    sharingtest::forgetDefaults();
    // With an error code, a folder that cannot be removed does not throw and fail the test.
    std::error_code ec;
    fs::remove_all(folder, ec);
}

// Runs the whole test once per design; index 0 in the test name is tsb and index 1 is tsb2.
INSTANTIATE_TEST_SUITE_P(BothSkins, SharingLooks, ::testing::Values("tsb", "tsb2"));
