// The sharing function's tests in the real browse window: the key store on a private
// bus, a catalogue on disk, a folder of pictures and the plug-in from its bundle.
#pragma once

#include "app/browse/tests/BrowseTestPictures.h"
#include "app/browse/tests/BrowseTestSupport.h"

#include "app/navigation/TevSourceList.h"
#include "app/properties/jobs/TevBrowseExtensionUploadTask.h"
#include "plugins/sharing/TevSNSPlugin.h"
#include "plugins/sharing/TevSNSUploadContext.h"

#include "platform/Bundle.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "platform/testing/ModalScript.h"
#include "platform/testing/PrivateKeyring.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Button.h"
#include "platform/ui/View.h"
#include "sdk/browsefunction/ZRBrowseFunctionPlugin.h"
#include "sdk/catalogue/TevAccessLogDB.h"
#include "sdk/catalogue/ITevDB4FileDBMgr.h"
#include "sdk/catalogue/TevDB4.h"
#include "sdk/catalogue/TevDatabase.h"
#include "sdk/operations/TevOperationQueue.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace sharingtest {

// The button of the title in v or below it.
inline pf::Button* buttonTitled(pf::View& v, const std::string& title)
{
    if (auto* b = dynamic_cast<pf::Button*>(&v); b && b->title() == title)
        return b;
    for (const auto& s : v.subviews())
        if (auto* found = buttonTitled(*s, title))
            return found;
    return nullptr;
}

// Back to the browse function from the sharing function, its question answered.
inline void leaveSharing(ZRBrowsWindowController& window)
{
    pf::testing::ModalScript script;
    script.answer(pf::AlertFirstButtonReturn);
    window.doPluginToolButton_tag(nullptr, 310);
    pf::RunLoop::currentRunLoop().runForTimeInterval(0.05);
}

// Back in the browse function with the upload tasks shown, as a user sees them after
// an upload: false when the task page does not come.
inline bool showTaskRows(ZRBrowsWindowController& window)
{
    leaveSharing(window);
    if (!browsetest::spinUntil([&] { return window.getCurrentPluginType() == ZRPluginTypeBrowse; }, 10))
        return false;
    auto list = std::dynamic_pointer_cast<TevSourceList>(window.sourceList());
    if (!list)
        return false;
    list->showUploadTask();
    if (!browsetest::spinUntil([&] { return dynamic_cast<TevBrowseExtensionUploadTask*>(window.browseExtension().get()); },
                               10))
        return false;
    browsetest::spinUntil([] { return false; }, 1.0);
    return true;
}

// A 640 by 480 JPEG of a grey of its own for each name in folder; their paths.
inline std::vector<std::string> writeLooksPictures(const std::string& folder, const std::vector<std::string>& names)
{
    std::vector<std::string> pictures;
    for (const auto& n : names) {
        pictures.push_back(folder + "/" + n);
        EXPECT_TRUE(browsetest::writeTestJPEG(pictures.back(), 640, 480, std::uint8_t(60 + 40 * pictures.size())));
    }
    return pictures;
}

// Clicks Upload, answers "Close" on the task notice and gives the task the click
// queued (null when there is none).
inline std::shared_ptr<TevSNSUploadOperation> clickUpload(TevSNSPlugin& plugin)
{
    {
        pf::testing::ModalScript script;
        script.answer(pf::AlertSecondButtonReturn);
        plugin.uploadButton()->performClick();
        EXPECT_TRUE(script.isFullyConsumed());
    }
    auto queue = TevOperationQueue::sharedQueue();
    if (!queue || queue->uploadOperations().empty())
        return nullptr;
    return std::dynamic_pointer_cast<TevSNSUploadOperation>(queue->uploadOperations().back());
}

// The looks tests' fixture: a wide browse window with the sharing plug-in from its bundle.
class LooksFixture : public browsetest::BrowseFixture {
protected:
    // The window on folder, its first view listing `expected` pictures; null when they do not come.
    std::shared_ptr<ZRBrowsWindowController> openLooksWindow(const std::string& folder, std::size_t expected)
    {
        auto bundle = pf::Bundle::bundleWithPath(std::string(LUMIO_PLUGINS_DIR) + "/TevSNSPlugin.plugin");
        if (!bundle)
            return nullptr;
        defaults().setObject_forKey(pf::Value(folder), "zrBWOpenDirPathKey");
        TevBrowseExtensionUploadTask::registerMaker();
        auto window = makeWindow(pf::Rect(0, 0, 1280, 800));
        window->setPluginBundleProvider([bundle](std::int32_t type) { return type == 41 ? bundle : nullptr; });
        window->setBrowseFunctionClass(ZRBrowseFunctionPluginClass());
        window->showWindow(nullptr);
        window->startBrowseFunction();
        auto first = window->firstThumbnailView();
        if (!first || !browsetest::spinUntil([&] { return !first->isLoading() && first->numberOfThumbnails() == expected; }, 30))
            return nullptr;
        return window;
    }
};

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
        if (window_ && window_->getCurrentPluginType() != ZRPluginTypeBrowse)
            leaveSharing(*window_);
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
    // A catalogue record of the file at another place than its own (the user moved its pin).
    static void recordWithLocation(const std::string& path, float latitude, float longitude)
    {
        TevDB4Ref<ITevDB4FileDBMgr> mgr;
        TevDB4Ref<ITevDB4FileDBRecord> rec;
        ASSERT_EQ(TevDB4_CreateInstance(IID_ITevDB4FileDBMgr, mgr.put()), kTevDB4_OK);
        ASSERT_EQ(TevDB4_CreateInstance(IID_ITevDB4FileDBRecord, rec.put()), kTevDB4_OK);
        rec->SetFilePath(path);
        rec->SetFileName(std::filesystem::path(path).filename().string());
        rec->SetLocation(latitude, longitude);
        std::uint64_t id = 0;
        ASSERT_EQ(mgr->InsertFileRecord(rec.get(), &id), kTevDB4_OK);
        ASSERT_EQ(mgr->Commit(kTevDB4CommitFileChanges), kTevDB4_OK);
    }
    void openWindow(std::size_t expected)
    {
        window_ = makeFunctionWindow(folder_, 41, bundle_, ZRBrowseFunctionPluginClass(), expected);
        ASSERT_TRUE(window_);
    }
    std::shared_ptr<TevSNSUploadOperation> clickUpload() { return sharingtest::clickUpload(*plugin()); }
    // The usage log on, as after the user's agreement; usageCounts() turns it off again.
    static void countUsage()
    {
        TevAccessLogDB::setAccessLogIsReady(true);
        pf::UserDefaults::standardUserDefaults().setObject_forKey(pf::Value(true), TevAccessLogDB::kAgreementDefaultsKey);
    }
    // The usage log's counts by log type, read from its export; the log is off afterwards.
    static std::map<std::int64_t, std::int64_t> usageCounts()
    {
        std::map<std::int64_t, std::int64_t> counts;
        const bool written = TevAccessLogDB(true).exportLogToDebugFile();
        EXPECT_TRUE(written);
        if (written) {
            auto exported = pf::PropertyList::readFromFile(TevAccessLogDB::debugFilePath());
            EXPECT_TRUE(exported.ok());
            if (exported.ok())
                for (const auto& e : (*exported)["counts"].arrayValue())
                    counts[e["logType"].integerValue()] = e["count"].integerValue();
        }
        TevAccessLogDB::setAccessLogIsReady(false);
        pf::UserDefaults::standardUserDefaults().removeObjectForKey(TevAccessLogDB::kAgreementDefaultsKey);
        return counts;
    }
    TevSNSPlugin* plugin() const { return dynamic_cast<TevSNSPlugin*>(window_->currentPlugin().get()); }
    static pf::Button* buttonTitled(pf::View& v, const std::string& title) { return sharingtest::buttonTitled(v, title); }

    std::unique_ptr<pf::testing::PrivateKeyring> keyring_;
    std::string folder_;
    std::shared_ptr<pf::Bundle> bundle_;
    std::shared_ptr<ZRBrowsWindowController> window_;
};

} // namespace sharingtest
