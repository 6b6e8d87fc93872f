// The browse window as start-up makes it: the browse function current from the first
// moment, functions found through the delegate's registry, and the slideshow leaving out
// what the delegate cannot show (LZW-compressed TIFF files).
#include "app/browse/ZRBrowsWindowController.h"
#include "app/shell/ZRAppController.h"
#include "app/shell/ZRPluginModel.h"
#include "app/shell/ZRShellBrowseWindow.h"
#include "Fixtures.h"

#include "platform/RunLoop.h"
#include "platform/UserDefaults.h"
#include "platform/testing/ModalScript.h"
#include "platform/ui/Application.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

const fs::path kBuiltTestPlugins = fs::path(LUMIO_TEST_BIN_DIR) / "PlugIns";

bool spinUntil(const std::function<bool()>& done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        pf::RunLoop::currentRunLoop().runForTimeInterval(0.01);
        pf::Application::processEvents();
    }
    return true;
}

class ShellBrowseFunctionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pf::RunLoop::ensureApplication();
        std::string templ = (fs::temp_directory_path() / "shellbrowse-XXXXXX").string();
        ASSERT_NE(::mkdtemp(templ.data()), nullptr);
        dir_ = templ;
        fs::create_directories(dir_ / "PlugIns");
        fs::copy(kBuiltTestPlugins / "ZRTestSilent.plugin", dir_ / "PlugIns" / "ZRTestSilent.plugin",
                 fs::copy_options::recursive);
        fs::create_directories(dir_ / "pictures");
        defaults_ = std::make_unique<pf::UserDefaults>("test", (dir_ / "defaults.plist").string());
        defaults_->setObject_forKey(pf::Value((dir_ / "pictures").string()), "zrBWOpenDirPathKey");
        app_ = std::make_unique<ZRAppController>(*defaults_);
        app_->setZRPluginModel(std::make_shared<ZRPluginModel>((dir_ / "PlugIns").string()));
    }
    void TearDown() override
    {
        browse_.reset();
        app_.reset();
        defaults_.reset();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    ZRBrowsWindowController* start()
    {
        browse_ = ZRShellMakeBrowseWindow(*app_, pf::Rect(0, 0, 1000, 700));
        if (!browse_)
            return nullptr;
        browse_->setPluginObj_browse();
        return ZRBrowsWindowController::sharedController();
    }
    fs::path dir_;
    std::unique_ptr<pf::UserDefaults> defaults_;
    std::unique_ptr<ZRAppController> app_;
    std::shared_ptr<ZRShellBrowseWindow> browse_;
};

TEST_F(ShellBrowseFunctionTest, StartsInTheBrowseFunctionAndOpensRegisteredFunctions)
{
    ZRBrowsWindowController* window = start();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->currentPluginInfo().pluginType, 3);
    ASSERT_NE(window->currentPlugin(), nullptr);
    EXPECT_EQ(window->currentPlugin()->className(), "ZRBrowseFunctionPlugin");

    // The e-mail command finds its function in the registry; back returns.
    pf::MenuItem mail("E-mail", "doPluginToolButton:");
    mail.setTag(840);
    EXPECT_TRUE(window->validateMenuItem(mail).value_or(false));
    window->doPluginToolButton_tag(nullptr, 840);
    EXPECT_EQ(window->currentPluginInfo().pluginType, 10);
    EXPECT_EQ(window->currentPluginInfo().triggerTag, 840);
    window->doPluginToolButton_tag(nullptr, 310);
    EXPECT_EQ(window->currentPluginInfo().pluginType, 3);
    EXPECT_EQ(window->currentPlugin()->className(), "ZRBrowseFunctionPlugin");
    // A function the registry does not hold stays disabled.
    pf::MenuItem raw("RAW", "doPluginToolButton:");
    raw.setTag(370);
    EXPECT_FALSE(window->validateMenuItem(raw).value_or(true));
}

TEST_F(ShellBrowseFunctionTest, ASlideshowOfCompressedTiffFilesOnlyGivesTheAlert)
{
    fixtures::writeTIFF((dir_ / "pictures" / "lzw.tif").string(), *fixtures::quadrants(16, 16), true);
    ZRBrowsWindowController* window = start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(spinUntil([&] {
        auto v = window->firstThumbnailView();
        return v && v->numberOfThumbnails() == 1 && !v->isThumbThreadRunning();
    }));
    pf::testing::ModalScript script;
    script.answer(1000);
    window->doPluginToolButton_tag(nullptr, 343);
    EXPECT_TRUE(script.isFullyConsumed());
    EXPECT_EQ(window->slideshowController(), nullptr);
}

} // namespace
