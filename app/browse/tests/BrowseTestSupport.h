// A private settings file, the English table and a browse window made as the
// application delegate makes it.
#pragma once

#include "app/browse/ZRBrowsWindowController.h"
#include "platform/RunLoop.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Application.h"
#include "sdk/catalogue/TevDatabase.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/plugin/ZRPlugin.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <memory>
#include <string>

namespace browsetest {

// Runs the main loop until the condition holds or the time is up.
inline bool spinUntil(const std::function<bool()>& done, double seconds = 90) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        pf::RunLoop::currentRunLoop().runForTimeInterval(0.01);
        pf::Application::processEvents();
    }
    return true;
}

// A fresh folder named prefix-XXXXXX under the test's cache folder (XDG_CACHE_HOME,
// else /var/tmp); empty when it cannot be made.
inline std::string makeCacheFolder(const std::string& prefix) {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    std::string pattern = std::string(cache && *cache ? cache : "/var/tmp") + "/" + prefix + "-XXXXXX";
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(pattern).parent_path(), ec);
    return ::mkdtemp(pattern.data()) ? pattern : std::string();
}

// The class questions of a browse function (type 3) made by a test: any thumbnails, offline.
class TestBrowseFunction : public ZRPlugin {
public:
    static ZRPluginInfo getPluginInfo() { return {ZRPluginTypeBrowse, ZRPluginFormInBrowseLayout1, 0, 0}; }
    static bool pluginCheckUsableThumbnailsAvailable(const ZRThumbnailViewArray&) { return true; }
    static bool checkPluginNeedsInternet() { return false; }
};

class BrowseFixture : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/browsetest-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        // The settings file stays out of the folder the windows show: a store of the
        // settings must not change the listing a test waits for.
        std::filesystem::create_directory(dir_ + "/.settings");
        ASSERT_TRUE(ZRLocalize::localizeObject(std::string(LUMIO_SOURCE_DIR) + "/sdk/core/resources/localizeStrings.tlc").ok());
        reloadDefaults();
    }
    void TearDown() override {
        defaults_.reset();
        std::filesystem::remove_all(dir_);
    }

    pf::UserDefaults& defaults() { return *defaults_; }
    const std::string& tempDir() const { return dir_; }
    std::string settingsFile() const { return dir_ + "/.settings/settings.plist"; }
    // Reads the settings file anew, as the next start does. The window opens on the
    // test's own folder unless a test names another.
    void reloadDefaults() {
        if (defaults_) defaults_->synchronize();
        defaults_ = std::make_unique<pf::UserDefaults>("browsetest", settingsFile());
        if (defaults_->objectForKey("zrBWOpenDirPathKey").isNil())
            defaults_->setObject_forKey(pf::Value(dir_), "zrBWOpenDirPathKey");
    }
    void resetDefaults() {
        defaults_.reset();
        std::filesystem::remove(settingsFile());
        reloadDefaults();
    }
    // A shown window on folder whose function of the type comes from bundle, with the
    // browse function (browseFunction) current and listing `expected` thumbnails;
    // nullptr when they do not come.
    std::shared_ptr<ZRBrowsWindowController> makeFunctionWindow(const std::string& folder, std::int32_t type,
                                                                std::shared_ptr<pf::Bundle> bundle,
                                                                ZRPluginClass* browseFunction, std::size_t expected) {
        defaults().setObject_forKey(pf::Value(folder), "zrBWOpenDirPathKey");
        auto w = makeWindow();
        w->setPluginBundleProvider([type, b = std::move(bundle)](std::int32_t t) { return t == type ? b : nullptr; });
        w->setBrowseFunctionClass(browseFunction);
        w->showWindow(nullptr);
        w->startBrowseFunction();
        auto first = w->firstThumbnailView();
        if (!first || !spinUntil([&] { return !first->isLoading() && first->numberOfThumbnails() == expected; }, 30))
            return nullptr;
        return w;
    }
    // The function's command as the menu sends it; the hand-over comes on the next
    // passes. True once the function of the type is current and its thumbnails loaded.
    static bool openFunction(ZRBrowsWindowController& w, int tag, std::int32_t type) {
        w.doPluginToolButton_tag(nullptr, tag);
        if (!spinUntil([&] { return w.currentPlugin() && w.getCurrentPluginType() == type; }, 30))
            return false;
        for (int i = 0; i < 5; ++i)
            pf::RunLoop::currentRunLoop().runForTimeInterval(0.02);
        return spinUntil([&] {
            auto view = w.currentPlugin() ? w.currentPlugin()->pluginThumbnailView() : nullptr;
            return !view || !view->isLoading();
        }, 60);
    }
    // Back to the browse function, as the go-back button does.
    static void leaveFunction(ZRBrowsWindowController& w) {
        w.doPluginToolButton_tag(nullptr, 310);
        for (int i = 0; i < 3; ++i)
            pf::RunLoop::currentRunLoop().runForTimeInterval(0.02);
    }
    std::shared_ptr<ZRBrowsWindowController> makeWindow(const pf::Rect& frame = pf::Rect(0, 0, 1200, 800)) {
        auto c = ZRBrowsWindowController::controllerWithWindowNibName("ZRBrowsWindow", defaults_.get());
        c->initWindowWithFrame(frame);
        c->setupBrowseWindow();
        return c;
    }

private:
    std::string dir_;
    std::unique_ptr<pf::UserDefaults> defaults_;
};

// A browse fixture with its own data folder (XDG_DATA_HOME), a pictures folder
// and an open catalogue; the data folder setting is put back afterwards.
class CatalogueFolderFixture : public BrowseFixture {
protected:
    void SetUp() override {
        BrowseFixture::SetUp();
        if (HasFatalFailure()) return;
        const char* old = std::getenv("XDG_DATA_HOME");
        oldData_ = old ? old : "";
        ::setenv("XDG_DATA_HOME", (tempDir() + "/data").c_str(), 1);
        folder_ = tempDir() + "/pictures";
        std::filesystem::create_directories(folder_);
        ASSERT_TRUE(TevDatabase::initializeLibrary(tempDir() + "/catalogue").ok());
    }
    void TearDown() override {
        TevDatabase::releaseLibrary();
        if (oldData_.empty()) ::unsetenv("XDG_DATA_HOME");
        else ::setenv("XDG_DATA_HOME", oldData_.c_str(), 1);
        BrowseFixture::TearDown();
    }
    std::string path(const std::string& n) const { return folder_ + "/" + n; }

    std::string folder_;

private:
    std::string oldData_;
};

} // namespace browsetest
