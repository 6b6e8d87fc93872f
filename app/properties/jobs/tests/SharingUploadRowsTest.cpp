// A sharing upload as the upload list shows it: the photo sharing function from its
// bundle in the real browse window sends pictures to a local Graph API server (the key
// store on a private bus); "Check in Web Browser" on the task notice goes back and shows
// the upload tasks, whose rows follow the function's tasks to their ends. In both skin
// designs; with LUMIO_SHOT_DIR set the window is written there as a PNG.
#include "app/browse/tests/BrowseLabelLooks.h"
#include "app/browse/tests/BrowseTestPictures.h"
#include "app/browse/tests/BrowseTestSupport.h"
#include "app/navigation/TevSourceList.h"
#include "app/properties/jobs/TevBrowseExtensionUploadTask.h"
#include "app/properties/jobs/TevUploadTaskViewController.h"

#include "plugins/sharing/TevSNSPlugin.h"
#include "plugins/sharing/TevSNSSettingAreaFacebook.h"
#include "plugins/sharing/TevSNSUploadContext.h"
#include "plugins/sharing/tests/FakeFacebook.h"

#include "platform/Bundle.h"
#include "platform/testing/ModalScript.h"
#include "platform/testing/PrivateKeyring.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Button.h"
#include "platform/ui/Matrix.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "sdk/browsefunction/ZRBrowseFunctionPlugin.h"
#include "sdk/catalogue/TevDatabase.h"
#include "sdk/operations/TevOperationQueue.h"
#include "sdk/ui/TevSkinProgressIndicator.h"
#include "sdk/ui/ZRSkin.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;
using browsetest::spinUntil;

namespace {

// Fixture that holds the whole chain of an upload: key store, Graph API server, plug-in bundle and
// browse window. The tests reach the plug-in, its pane and the task list through the window, so
// each accessor reflects what the window shows at that moment.
class SharingUploadRows : public browsetest::BrowseFixture, public ::testing::WithParamInterface<const char*> {
protected:
    // The private key store is started before anything that might ask for a token. A failed ASSERT
    // here makes gtest skip the test body but still run TearDown, so TearDown has to cope with
    // members that were not made yet.
    void SetUp() override
    {
        keyring_ = std::make_unique<pf::testing::PrivateKeyring>();
        ASSERT_TRUE(keyring_->ready());
        BrowseFixture::SetUp();
        pf::RunLoop::ensureApplication();
        ASSERT_TRUE(TevDatabase::initializeLibrary(tempDir() + "/catalogue").ok());
        // The server has to run before the defaults are pointed at it, and both come before a
        // window can open the function.
        service_ = std::make_unique<sharingtest::FakeFacebook>();
        sharingtest::pointDefaultsAt(*service_);
        bundle_ = pf::Bundle::bundleWithPath(std::string(LUMIO_PLUGINS_DIR) + "/TevSNSPlugin.plugin");
        ASSERT_TRUE(bundle_ && bundle_->principalClass());
        // Without this registration the source list has no maker for the upload page, and
        // uploadList() would stay null.
        TevBrowseExtensionUploadTask::registerMaker();
    }
    // The window goes first, then running uploads are cancelled and waited for while their server
    // is still alive. The server is destroyed later, with the fixture's members, and the key store
    // is given up last.
    void TearDown() override
    {
        window_.reset();
        if (auto q = TevOperationQueue::sharedQueue())
            q->cancelUploadingWaitUntilDone(true);
        sharingtest::forgetDefaults();
        TevDatabase::releaseLibrary();
        BrowseFixture::TearDown();
        keyring_.reset();
    }
    // Null while no plug-in is open or another kind is current. The window must exist when this is
    // called.
    TevSNSPlugin* plugin() const { return dynamic_cast<TevSNSPlugin*>(window_->currentPlugin().get()); }
    // Null until the function is open and its setting area is the Facebook one, which lets a wait
    // poll it from the start.
    TevSNSSettingAreaFacebook* pane() const
    {
        return plugin() ? dynamic_cast<TevSNSSettingAreaFacebook*>(plugin()->settingArea().get()) : nullptr;
    }
    // Null while the window shows another page or none, so callers poll it after the notice is
    // answered.
    TevBrowseExtensionUploadTask* uploadList() const
    {
        return dynamic_cast<TevBrowseExtensionUploadTask*>(window_->browseExtension().get());
    }
    // Facebook from the Tools menu, the pictures into a new album, Upload, and
    // "Check in Web Browser" on the notice: answers the queued task.
    std::shared_ptr<TevSNSUploadOperation> uploadFromTheFunction(const std::vector<std::string>& pictures,
                                                                const std::string& album)
    {
        // Tag 2101 opens the Facebook service. The pane counts as ready when its album popup holds
        // three entries; a pane that is not there within 30 seconds gives a null result.
        window_->doPluginToolButton_tag(nullptr, 2101);
        if (!spinUntil([&] { return pane() && pane()->albumPopup()->numberOfItems() == 3; }, 30))
            return nullptr;
        // The choice and the name are set from code, so the enabled state of the controls is
        // brought up to date by hand before the Upload button is checked.
        pane()->albumTypeMatrix()->selectCellWithTag(0);
        pane()->albumNameField()->setStringValue(album);
        pane()->adjustEnableOfControls();
        plugin()->uploadListController()->addFilesFromArray(pictures);
        if (!plugin()->uploadButton()->isEnabled())
            return nullptr;
        // The count before the click proves afterwards that exactly one task was added.
        const auto before = TevOperationQueue::sharedQueue()->uploadOperations().size();
        // The answer has to be in place before the click, because the notice runs modally inside
        // performClick and would otherwise wait for a user.
        pf::testing::ModalScript script;
        script.answer(pf::AlertFirstButtonReturn);
        plugin()->uploadButton()->performClick();
        const auto ops = TevOperationQueue::sharedQueue()->uploadOperations();
        if (!script.isFullyConsumed() || ops.size() != before + 1)
            return nullptr;
        // The new task is the last in the queue's list. An operation of another kind makes the
        // cast, and so the result, null.
        return std::dynamic_pointer_cast<TevSNSUploadOperation>(ops.back());
    }

    std::unique_ptr<pf::testing::PrivateKeyring> keyring_;
    std::unique_ptr<sharingtest::FakeFacebook> service_;
    // Members are destroyed in reverse order, so a window that is still left goes before the
    // bundle its plug-in came from.
    std::shared_ptr<pf::Bundle> bundle_;
    std::shared_ptr<ZRBrowsWindowController> window_;
};

} // namespace

TEST_P(SharingUploadRows, TheFunctionsTasksShowInTheUploadListToTheirEnds)
{
    // The design name also goes into the messages and the picture's name, so a failure tells which
    // skin it belongs to.
    const std::string design = GetParam();
    auto skin = std::make_shared<ZRSkin>();
    ASSERT_TRUE(skin->loadDesign(design).ok());
    // Nothing in this test signs in, so the token is put into the key store before the function
    // opens.
    ASSERT_TRUE(keyring_->store("TevUDSNSToken", "EAAB-issued"));
    std::vector<std::string> pictures;
    // Two pictures, which is the thumbnail count awaited below.
    for (const char* name : {"harbour.jpg", "bridge.jpg"}) {
        pictures.push_back(tempDir() + "/" + name);
        ASSERT_TRUE(browsetest::writeTestJPEG(pictures.back(), 64, 48, 90));
    }
    window_ = makeWindow(pf::Rect(0, 0, 1200, 800));
    // Type 41 gets the sharing bundle and every other type gets none. The lambda holds its own
    // reference to the bundle.
    window_->setPluginBundleProvider([b = bundle_](std::int32_t type) { return type == 41 ? b : nullptr; });
    window_->setBrowseFunctionClass(ZRBrowseFunctionPluginClass());
    window_->showWindow(nullptr);
    window_->startBrowseFunction();
    ASSERT_TRUE(spinUntil([&] { return !window_->firstThumbnailView()->isLoading() &&
                                       window_->firstThumbnailView()->numberOfThumbnails() == 2; }, 30));

    // The first task completes: its row offers the album's page.
    auto done = uploadFromTheFunction(pictures, "Holiday");
    ASSERT_TRUE(done);
    ASSERT_TRUE(spinUntil([&] { return window_->getCurrentPluginType() == ZRPluginTypeBrowse && uploadList(); }, 10))
        << "the notice's first button shows the upload tasks";
    EXPECT_EQ(window_->sourceListController()->selectedItemTag(), kTevSourceListTagUploadTask);
    ASSERT_TRUE(spinUntil([&] { return done->isFinished(); }, 60));
    EXPECT_FALSE(done->hasFailed());
    ASSERT_FALSE(uploadList()->taskViewControllers().empty());
    auto row = uploadList()->taskViewControllers().front();
    EXPECT_EQ(row->uploadOperation(), done);
    EXPECT_EQ(row->serviceNameField()->stringValue(), "Facebook");
    // The row follows the task with a delay, so a finished task does not mean a finished text yet
    // and the text is polled.
    ASSERT_TRUE(spinUntil([&] { return row->progressValueField()->stringValue() == "Upload complete"; }, 10));
    EXPECT_EQ(row->progressIndicator()->doubleValue(), 100);
    EXPECT_EQ(row->cancelButton()->title(), "View in Browser");
    EXPECT_TRUE(row->cancelButton()->isEnabled());

    // The service refuses the next task's pictures: a new row above, failed, its button off.
    service_->photoStatus = 500;
    // One picture is enough here, since the service answers its upload with the status set above.
    auto refused = uploadFromTheFunction({pictures.front()}, "Refused");
    ASSERT_TRUE(refused);
    // The page is null while the function is open, so the page and its second row are awaited
    // together.
    ASSERT_TRUE(spinUntil([&] { return window_->getCurrentPluginType() == ZRPluginTypeBrowse && uploadList() &&
                                       uploadList()->taskViewControllers().size() >= 2; }, 10));
    ASSERT_TRUE(spinUntil([&] { return refused->isFinished(); }, 60));
    EXPECT_TRUE(refused->hasFailed());
    const auto rows = uploadList()->taskViewControllers();
    EXPECT_EQ(rows[0]->uploadOperation(), refused) << "newest first";
    EXPECT_EQ(rows[1]->uploadOperation(), done);
    ASSERT_TRUE(spinUntil([&] { return rows[0]->progressValueField()->stringValue() == "Could not communicate with the service."; }, 10));
    // A row that reached its end has dropped its timer and no longer polls its task.
    EXPECT_EQ(rows[0]->progressTimer(), nullptr);
    EXPECT_FALSE(rows[0]->cancelButton()->isEnabled());
    // The failure of the new task leaves the finished row as it was.
    EXPECT_EQ(rows[1]->progressValueField()->stringValue(), "Upload complete");
    for (const auto& r : rows)
        browsetest::expectReadable(*r->view(), design + " upload row " + r->progressValueField()->stringValue());
    browsetest::shoot(window_->window(), "jobs-" + design + "-sharing-uploads");
}

// Each design runs as a test of its own, with a fresh window, server and key store.
INSTANTIATE_TEST_SUITE_P(BothSkins, SharingUploadRows, ::testing::Values("tsb", "tsb2"));
