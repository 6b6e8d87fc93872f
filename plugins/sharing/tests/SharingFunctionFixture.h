// The sharing function's tests in the real browse window: the key store on a private
// bus, a catalogue on disk, a folder of pictures and the plug-in from its bundle.
#pragma once

#include "app/browse/tests/BrowseTestPictures.h"
#include "app/browse/tests/BrowseTestSupport.h"

#include "plugins/sharing/TevSNSPlugin.h"

#include "platform/Bundle.h"
#include "platform/testing/ModalScript.h"
#include "platform/testing/PrivateKeyring.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Button.h"
#include "platform/ui/View.h"
#include "sdk/browsefunction/ZRBrowseFunctionPlugin.h"
#include "sdk/catalogue/TevDatabase.h"
#include "sdk/operations/TevOperationQueue.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

namespace sharingtest {

class FunctionFixture : public browsetest::BrowseFixture {
protected:
    // The key store first (the fixture's bus), then the fixture, the catalogue, the
    // pictures' folder and the bundle. The folder is folderName in the test's folder,
    // or a fresh folder of that name's prefix inside parent when one is given.
    void setUpFunction(const std::string& folderName, const std::string& parent = {})
    {
        keyring_ = std::make_unique<pf::testing::PrivateKeyring>();
        ASSERT_TRUE(keyring_->ready());
        BrowseFixture::SetUp();
        pf::RunLoop::ensureApplication();
        ASSERT_TRUE(TevDatabase::initializeLibrary(tempDir() + "/catalogue").ok());
        if (parent.empty()) {
            folder_ = tempDir() + "/" + folderName;
            std::filesystem::create_directories(folder_);
        } else {
            std::string pattern = parent + "/" + folderName + "-XXXXXX";
            std::filesystem::create_directories(parent);
            ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
            folder_ = pattern;
        }
        bundle_ = pf::Bundle::bundleWithPath(std::string(LUMIO_PLUGINS_DIR) + "/TevSNSPlugin.plugin");
        ASSERT_TRUE(bundle_ && bundle_->principalClass());
    }
    // Leaves the function (its question answered), closes the window, ends the uploads.
    void leaveFunction()
    {
        if (window_ && window_->getCurrentPluginType() != ZRPluginTypeBrowse) {
            pf::testing::ModalScript script;
            script.answer(pf::AlertFirstButtonReturn);
            window_->doPluginToolButton_tag(nullptr, 310);
            pf::RunLoop::currentRunLoop().runForTimeInterval(0.05);
        }
        window_.reset();
        if (auto q = TevOperationQueue::sharedQueue())
            q->cancelUploadingWaitUntilDone(true);
    }
    void tearDownFunction()
    {
        TevDatabase::releaseLibrary();
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
        BrowseFixture::TearDown();
        keyring_.reset();
    }
    std::string picture(const std::string& name, int w, int h)
    {
        const std::string p = folder_ + "/" + name;
        EXPECT_TRUE(browsetest::writeTestJPEG(p, w, h, 90));
        return p;
    }
    void openWindow(std::size_t expected)
    {
        defaults().setObject_forKey(pf::Value(folder_), "zrBWOpenDirPathKey");
        window_ = makeWindow();
        window_->setPluginBundleProvider([b = bundle_](std::int32_t type) { return type == 41 ? b : nullptr; });
        window_->setBrowseFunctionClass(ZRBrowseFunctionPluginClass());
        window_->showWindow(nullptr);
        window_->startBrowseFunction();
        auto first = window_->firstThumbnailView();
        ASSERT_TRUE(first);
        ASSERT_TRUE(browsetest::spinUntil([&] { return !first->isLoading() && first->numberOfThumbnails() == expected; }, 30));
    }
    TevSNSPlugin* plugin() const { return dynamic_cast<TevSNSPlugin*>(window_->currentPlugin().get()); }
    static pf::Button* buttonTitled(pf::View& v, const std::string& title)
    {
        if (auto* b = dynamic_cast<pf::Button*>(&v); b && b->title() == title)
            return b;
        for (const auto& s : v.subviews())
            if (auto* found = buttonTitled(*s, title))
                return found;
        return nullptr;
    }

    std::unique_ptr<pf::testing::PrivateKeyring> keyring_;
    std::string folder_;
    std::shared_ptr<pf::Bundle> bundle_;
    std::shared_ptr<ZRBrowsWindowController> window_;
};

} // namespace sharingtest
