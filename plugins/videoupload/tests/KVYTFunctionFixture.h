// The video upload function's tests in the real browse window: a catalogue on disk, a
// folder of movies made by ffmpeg and the plug-in from its bundle.
#pragma once

#include "app/browse/tests/BrowseTestSupport.h"

#include "plugins/videoupload/KVYTPlugin.h"
#include "plugins/videoupload/KVYTSettings.h"

#include "platform/Bundle.h"
#include "platform/testing/ModalScript.h"
#include "platform/ui/Alert.h"
#include "sdk/browsefunction/ZRBrowseFunctionPlugin.h"
#include "sdk/catalogue/TevDatabase.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace kvyttest {

class FunctionFixture : public browsetest::BrowseFixture {
protected:
    // The settings registered and the notice before use off, then the browse fixture,
    // the catalogue, the movies' folder and the bundle.
    void SetUp() override
    {
        kvyt::registerSettings();
        pf::UserDefaults::standardUserDefaults().setObject_forKey(pf::Value(true), kZrYTPluginUserDefualtsHideStartupMessage);
        BrowseFixture::SetUp();
        pf::RunLoop::ensureApplication();
        ASSERT_TRUE(TevDatabase::initializeLibrary(tempDir() + "/catalogue").ok());
        folder_ = browsetest::makeCacheFolder("videoupload");
        ASSERT_FALSE(folder_.empty());
        bundle_ = pf::Bundle::bundleWithPath(std::string(LUMIO_PLUGINS_DIR) + "/KVYTPlugin.plugin");
        ASSERT_TRUE(bundle_ && bundle_->principalClass());
    }
    // Leaves the function (its question answered), closes the window, removes the folder.
    void TearDown() override
    {
        if (window_ && window_->getCurrentPluginType() != ZRPluginTypeBrowse) {
            pf::testing::ModalScript leaving;
            leaving.answer(pf::AlertFirstButtonReturn);
            leave();
        }
        window_.reset();
        TevDatabase::releaseLibrary();
        std::error_code ec;
        if (!folder_.empty())
            std::filesystem::remove_all(folder_, ec);
        BrowseFixture::TearDown();
        pf::UserDefaults::standardUserDefaults().removeObjectForKey(kZrYTPluginUserDefualtsHideStartupMessage);
    }
    // A movie of ffmpeg's test source (a lavfi source with its size) in the folder.
    std::string movie(const std::string& name, double seconds = 1, const std::string& source = "color=c=blue:s=64x48")
    {
        const std::string p = folder_ + "/" + name;
        const std::string cmd = "ffmpeg -loglevel quiet -y -f lavfi -i " + source + ":d=" + std::to_string(seconds) +
                                " -pix_fmt yuv420p -movflags +faststart '" + p + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
        return p;
    }
    // The browse window on the folder, listing `expected` files.
    void openWindow(std::size_t expected)
    {
        window_ = makeFunctionWindow(folder_, 38, bundle_, ZRBrowseFunctionPluginClass(), expected);
        ASSERT_TRUE(window_);
    }
    void leave() { leaveFunction(*window_); }
    KVYTPlugin* plugin() const { return dynamic_cast<KVYTPlugin*>(window_->currentPlugin().get()); }

    std::string folder_;
    std::shared_ptr<pf::Bundle> bundle_;
    std::shared_ptr<ZRBrowsWindowController> window_;
};

} // namespace kvyttest
