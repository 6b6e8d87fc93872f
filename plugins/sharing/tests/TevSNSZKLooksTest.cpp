// The photo storage service and Glimra's upload as they look in both skin designs:
// the photo storage sign-in window, its pane with the member's albums, the finished
// task's row; Glimra's progress while a picture goes out. Every label and button fits;
// screenshots go to $LUMIO_SHOT_DIR when it is set.
#include "app/browse/tests/BrowseLabelLooks.h"
#include "app/browse/tests/BrowseTestPictures.h"
#include "app/browse/tests/BrowseTestSupport.h"

#include "plugins/sharing/TevSNSAddress.h"
#include "plugins/sharing/TevSNSMgrGlimra.h"
#include "plugins/sharing/TevSNSMgrZK.h"
#include "plugins/sharing/TevSNSPlugin.h"
#include "plugins/sharing/TevSNSSettingAreaGlimra.h"
#include "plugins/sharing/TevSNSSettingAreaZK.h"
#include "plugins/sharing/TevSNSUploadContext.h"
#include "plugins/sharing/TevSNSZKLoginWindowController.h"
#include "plugins/sharing/tests/FakeGlimra.h"
#include "plugins/sharing/tests/FakeZK.h"
#include "plugins/sharing/tests/ReadableText.h"
#include "plugins/sharing/tests/SharingFunctionFixture.h"

#include "platform/Bundle.h"
#include "platform/ModalSession.h"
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
#include <functional>

namespace fs = std::filesystem;
using browsetest::spinUntil;

namespace {

using browsetest::shoot;
using sharingtest::buttonTitled;

// The parameter is the name of a skin design. It goes to the skin loader, into the failure
// messages and into the names of the screenshots, so the pictures of the two runs do not overwrite
// each other.
class ServiceLooks : public sharingtest::LooksFixture, public ::testing::WithParamInterface<const char*> {};

} // namespace

TEST_P(ServiceLooks, PhotoStorageAndGlimrasProgressFitInTheDesign)
{
    const std::string design = GetParam();
    pf::testing::PrivateKeyring keyring;
    ASSERT_TRUE(keyring.ready());
    auto skin = std::make_shared<ZRSkin>();
    // The design is loaded before any window is made, so everything checked below is laid out in
    // it.
    ASSERT_TRUE(skin->loadDesign(design).ok());
    pf::RunLoop::ensureApplication();
    ASSERT_TRUE(TevDatabase::initializeLibrary(tempDir() + "/catalogue").ok());
    const std::string folder = tempDir() + "/pictures";
    fs::create_directories(folder);
    const auto pictures = sharingtest::writeLooksPictures(folder, {"harbour.jpg", "bridge.jpg", "market.jpg"});
    auto window = openLooksWindow(folder, 3);
    ASSERT_TRUE(window);
    // Asks the window each time, because the current plugin changes as services are opened and
    // left. The result is null while another function is shown.
    auto plugin = [&] { return dynamic_cast<TevSNSPlugin*>(window->currentPlugin().get()); };
    auto leave = [&] {
        sharingtest::leaveSharing(*window);
        // An ASSERT inside a lambda returns from the lambda only, so a failure here is recorded
        // but does not stop the test.
        ASSERT_TRUE(spinUntil([&] { return window->getCurrentPluginType() == ZRPluginTypeBrowse; }, 10));
    };

    // The photo storage: the sign-in window as a new user sees it first.
    sharingtest::FakeZK zk;
    sharingtest::pointDefaultsAt(zk);
    {
        TevSNSMgrZK manager;
        auto login = manager.newLoginWindowController();
        login->window()->makeKeyAndOrderFront();
        // The layout is checked while the fields are still empty; the mail address is typed
        // afterwards, for a second screenshot.
        pf::testing::expectFits(*login->window()->contentView(), design + " photo storage sign-in window");
        sharingtest::expectTextReads(*login->window(), *login->window()->contentView(), design + " photo storage sign-in window");
        shoot(login->window().get(), "sharing-" + design + "-zk-sign-in");
        login->emailField()->setStringValue(zk.mail);
        shoot(login->window().get(), "sharing-" + design + "-zk-sign-in-typed");
        login->close();
    }
    // The pane of a member signed in automatically, a new album named, the task's row.
    {
        // The address, the password and the automatic sign-in flag must all be stored before the
        // service is opened, so that the pane comes up signed in, with no window asking for them.
        ASSERT_TRUE(keyring.store(kTevUDSNSToken6, zk.mail));
        ASSERT_TRUE(keyring.store(kTevUDSNSToken7, zk.password));
        pf::UserDefaults::standardUserDefaults().setBool_forKey(true, kUDZKAutoLogin);
        window->doPluginToolButton_tag(nullptr, 2103);
        auto pane = [&] { return plugin() ? dynamic_cast<TevSNSSettingAreaZK*>(plugin()->settingArea().get()) : nullptr; };
        // The albums come from the service through the run loop; two entries in the pop-up show
        // that they have arrived.
        ASSERT_TRUE(spinUntil([&] { return pane() && pane()->albumPopupButton()->numberOfItems() == 2; }, 30));
        plugin()->uploadListController()->addFilesFromArray(pictures);
        // The user picks an existing album, then a new one, with the radio buttons.
        auto choose = [&](long tag) {
            // The cell is selected in code and not by a click, so the action is called by hand to
            // make the pane follow. Tag 1 enables the pop-up of existing albums, tag 0 the field
            // for a new name.
            pane()->albumActionMatrix()->selectCellWithTag(tag);
            pane()->albumActionDidChange(pane()->albumActionMatrix().get());
        };
        choose(1);
        EXPECT_TRUE(pane()->albumPopupButton()->isEnabled());
        EXPECT_FALSE(pane()->newAlbumNameField()->isEnabled());
        pf::testing::expectFits(*pane()->areaView(), design + " photo storage pane");
        sharingtest::expectTextReads(*window->window(), *pane()->areaView(), design + " photo storage pane");
        pf::testing::expectFits(*plugin()->uploadButton()->superview(), design + " photo storage upload bar");
        shoot(window->window(), "sharing-" + design + "-zk-pane");
        choose(0);
        EXPECT_FALSE(pane()->albumPopupButton()->isEnabled());
        // Selecting the text first makes the insertion replace whatever the field holds, as it
        // does for a user who types over it.
        pane()->newAlbumNameField()->selectText();
        pane()->newAlbumNameField()->insertText("Harbour walk");
        ASSERT_TRUE(plugin()->uploadButton()->isEnabled());
        shoot(window->window(), "sharing-" + design + "-zk-new-album");
        auto task = sharingtest::clickUpload(*plugin());
        ASSERT_TRUE(task);
        ASSERT_TRUE(spinUntil([&] { return task->isFinished(); }, 60));
        EXPECT_FALSE(task->hasFailed());
        // The pane catches up with the new album only after the task has finished, so its
        // selection is waited for separately. The entry shows the name with a number in brackets.
        ASSERT_TRUE(spinUntil([&] { return pane()->selectedAlbum() && pane()->albumPopupButton()->titleOfSelectedItem() ==
                                                                      "Harbour walk (0)"; }, 10));
        shoot(window->window(), "sharing-" + design + "-zk-album-selected");
        leave();
        sharingtest::forgetZKDefaults();
    }

    // Glimra: the progress while the second picture goes out, then the completion closed.
    {
        ASSERT_TRUE(keyring.store(kTevUDSNSToken5, sharingtest::FakeGlimra::kToken));
        sharingtest::FakeGlimra glimra;
        sharingtest::pointDefaultsAt(glimra);
        // Each upload is held for 600 ms while the watcher looks every 20 ms, which leaves it some
        // thirty chances to see the second picture on its way.
        glimra.uploadDelayMs = 600;
        window->doPluginToolButton_tag(nullptr, 2207);
        auto pane = [&] { return plugin() ? dynamic_cast<TevSNSSettingAreaGlimra*>(plugin()->settingArea().get()) : nullptr; };
        ASSERT_TRUE(spinUntil([&] { return pane() && pane()->nicknameField()->stringValue() == "Ann & Bo"; }, 30));
        plugin()->uploadListController()->addFilesFromArray(pictures);
        // "Uploading 1 of 3" while the second picture goes out.
        std::string counted = snsaddress::text("IDGM_KV2_UPLOADING_FILES_FORMAT");
        // Each pass fills the first placeholder still left, so the order of the values matters: 1
        // for the picture done, then 3 for the total.
        for (const std::string& value : {std::string("1"), std::to_string(pictures.size())})
            if (auto at = counted.find("%d"); at != std::string::npos)
                counted.replace(at, 2, value);
        std::string midway;
        bool closed = false;
        // The click on the upload button does not return until the progress window is closed, so
        // the window can only be examined from a timer that runs inside the modal loop. This
        // function does one look and sets itself up for the next.
        std::function<void()> watch = [&] {
            auto* w = dynamic_cast<pf::Window*>(pf::modalWindow());
            // Two requests mean that the first picture is through and the second is on its way.
            // Once text has been collected, midway is no longer empty and the look is not
            // repeated.
            if (w && midway.empty() && glimra.requestsTo("/photopost/services/upl/").size() == 2) {
                pf::testing::expectFits(*w->contentView(), design + " Glimra progress mid-upload");
                shoot(w, "sharing-" + design + "-glimra-uploading");
                // Walks the whole view tree and gathers the text fields that are not empty, each
                // closed by a bar.
                std::function<void(pf::View&)> read = [&](pf::View& v) {
                    if (auto* f = dynamic_cast<pf::TextField*>(&v); f && !f->stringValue().empty())
                        midway += f->stringValue() + "|";
                    for (const auto& sub : v.subviews())
                        read(*sub);
                };
                read(*w->contentView());
            }
            if (auto* close = w ? buttonTitled(*w->contentView(), snsaddress::text("IDGZ_CLOSE")) : nullptr) {
                closed = true;
                // Returns without scheduling another look, which ends the chain; no timer is left
                // to call a function whose captured variables are gone.
                return close->performClick();
            }
            // The common modes include the modal one; a timer for the default mode alone would not
            // fire while the progress window is up.
            pf::performAfterDelay(nullptr, 0.02, watch, {}, {pf::kRunLoopCommonModes});
        };
        pf::performAfterDelay(nullptr, 0.02, watch, {}, {pf::kRunLoopCommonModes});
        plugin()->uploadButton()->performClick();
        EXPECT_TRUE(closed);
        // The bar after the text ties the match to the end of a field, so "1 of 3" is not found
        // inside "1 of 30".
        EXPECT_NE(midway.find(counted + "|"), std::string::npos) << "the progress counts the picture that went out: " << midway;
        EXPECT_EQ(glimra.requestsTo("/photopost/services/upl/").size(), pictures.size());
        // Last, the photo storage task's row on the upload task page.
        EXPECT_TRUE(sharingtest::showTaskRows(*window)) << design;
        shoot(window->window(), "sharing-" + design + "-zk-task-row");
        sharingtest::forgetGlimraDefaults();
    }
    // The window goes before the library it shows pictures from. The shared queue outlives this
    // run, so its uploads are ended here and not carried into the next design.
    window.reset();
    TevDatabase::releaseLibrary();
    if (auto q = TevOperationQueue::sharedQueue())
        q->cancelUploadingWaitUntilDone(true);
}

INSTANTIATE_TEST_SUITE_P(BothSkins, ServiceLooks, ::testing::Values("tsb", "tsb2"));
