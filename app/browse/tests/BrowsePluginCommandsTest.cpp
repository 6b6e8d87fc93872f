// The function commands of the browse window with the real browse function and real
// plug-in bundles: routing by tag, their validation, the image view opened from the
// thumbnails of a folder, the file-type masks of a function and its usage count.
#include "app/browse/tests/BrowsePluginTestSupport.h"
#include "app/browse/ZRBrowsFunctionHost.h"
#include "app/browse/tests/BrowseTestSupport.h"

#include "app/navigation/TevBrowseExtension.h"
#include "platform/Bundle.h"
#include "platform/PropertyList.h"
#include "platform/RunLoop.h"
#include "platform/ui/MenuItem.h"
#include "sdk/browsefunction/ZRBrowseFunctionPlugin.h"
#include "sdk/browsefunction/ZRBrowseImageView.h"
#include "sdk/catalogue/ITevDB4FileDBMgr.h"
#include "sdk/catalogue/TevAccessLogDB.h"
#include "sdk/catalogue/TevDB4.h"
#include "sdk/catalogue/TevDatabase.h"
#include "sdk/imaging/FileSave.h"
#include "sdk/plugin/ZRPlugin.h"
#include "sdk/plugin/ZRToolbarPlaceholderView.h"
#include "sdk/plugin/ZRUtilsCheckURL.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using browsetest::spinUntil;

namespace {

using browsetest::TestBundle;
using browsetest::testBundle;
using browsetest::runPasses;

// A catalogue page that refuses every function.
class RefusingPage : public TevBrowseExtension {
public:
    bool show() override { return true; }
    bool hide() override { return true; }
    std::optional<bool> isAllowOpenPlugin(long tag) override
    {
        asked.push_back(tag);
        return false;
    }
    std::optional<bool> isAllowOpenEdit() override { return false; }
    std::vector<long> asked;
};

class BrowsePluginCommands : public browsetest::PluginFunctionsFixture {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(PluginFunctionsFixture::SetUp());
        // No address to try: the network test gives no verdict and never leaves the machine.
        defaults().setObject_forKey("not an address", kTevUDInternetCheckURL);
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
            auto bmp = ZRBitmap::create(64, 48, 3, 8);
            FileSave saver;
            ASSERT_EQ(saver.saveAsJPEG_atPath_quality_atomically(bmp, tempDir() + "/" + name, 0.8f, true), 0);
        }
        fs::create_directory(tempDir() + "/sub");
        defaults().setBool_forKey(true, "zrUDOptionDispSubFInThumbViewKey");
        window_ = makeWindow();
        window_->setPluginBundleProvider(provider_);
        window_->setBrowseFunctionClass(ZRBrowseFunctionPluginClass());
        window_->startBrowseFunction();
        ASSERT_TRUE(spinUntil([&] {
            auto v = window_->firstThumbnailView();
            return v && v->numberOfThumbnails() == 4 && !v->isThumbThreadRunning();
        }, 30));
    }
    void TearDown() override
    {
        if (window_ && window_->currentPlugin() && window_->currentPluginInfo().pluginType != 3) {
            rec_.set("willFinish", 1);
            window_->setPluginObj(nullptr);
        }
        PluginFunctionsFixture::TearDown();
    }
    void selectNamed(const std::vector<std::string>& names)
    {
        auto v = window_->firstThumbnailView();
        std::vector<std::size_t> indexes;
        for (std::size_t i = 0; i < v->numberOfThumbnails(); ++i)
            for (const auto& n : names)
                if (fs::path(v->thumbnailAtIndex(i)->fullPath()).filename() == n)
                    indexes.push_back(i);
        v->selectThumbnailsAtIndexes_expandSelection_postNotification(indexes, false, true);
    }
    // Return on the browse thumbnails, as the keyboard gives it: the selection opens.
    void pressReturnOnThumbnails()
    {
        auto e = pf::Event::keyEvent(pf::Event::Type::KeyDown, pf::KeyCode::Return, "\r");
        window_->firstThumbnailView()->keyDown(e);
    }
    bool validate(long tag, int* state = nullptr)
    {
        pf::MenuItem item("", "doPluginToolButton:");
        item.setTag(tag);
        const bool enabled = window_->validateMenuItem(item).value_or(true);
        if (state)
            *state = int(item.state());
        return enabled;
    }
    void command(long tag) { window_->doPluginToolButton_tag(nullptr, ZRBrowseCommandTag(tag)); }
    std::vector<std::string> takeLog()
    {
        auto l = *rec_.log;
        rec_.log->clear();
        return l;
    }
};

TEST_F(BrowsePluginCommands, TheProgramStartsInTheBrowseFunction)
{
    EXPECT_EQ(window_->currentPluginInfo(), (ZRPluginInfo{3, 1, 0, 0}));
    ASSERT_NE(window_->currentPlugin(), nullptr);
    EXPECT_EQ(window_->currentPlugin()->className(), "ZRBrowseFunctionPlugin");
    EXPECT_EQ(window_->getBrowsMode(), 1);
    // Its tool view holds the window's commands in place of the window's own buttons.
    auto* bar = dynamic_cast<ZRToolbarPlaceholderView*>(window_->functionHost().toolView().get());
    ASSERT_NE(bar, nullptr);
    for (int tag : {210, 211, 343, 820, 840})
        EXPECT_TRUE(bar->hasItemWithTag(tag)) << tag;
    for (const auto& b : window_->toolStripButtons())
        EXPECT_TRUE(b->isHidden()) << b->tag();
}

TEST_F(BrowsePluginCommands, FunctionCommandsSwitchByTagAndBackReturns)
{
    selectNamed({"a.jpg", "b.jpg"});
    struct Row {
        long tag;
        std::int32_t type, trigger;
    };
    // 370's function is not installed: the window stays where it is.
    const Row rows[] = {{840, 10, 840}, {2101, 41, 2101}, {2207, 41, 2207}, {2214, 43, 0}, {370, 3, 0}};
    for (const auto& r : rows) {
        rec_.set("willFinish", 1);
        const auto historyBefore = window_->pluginHistory();
        command(r.tag);
        EXPECT_EQ(window_->currentPluginInfo().pluginType, r.type) << r.tag;
        EXPECT_EQ(window_->currentPluginInfo().triggerTag, r.trigger) << r.tag;
        if (r.type == 3) {
            EXPECT_EQ(window_->pluginHistory(), historyBefore) << r.tag; // nothing happened
            continue;
        }
        // Tag 311: the history is emptied and the browse function comes back.
        command(311);
        EXPECT_EQ(window_->currentPluginInfo().pluginType, 3) << r.tag;
        EXPECT_EQ(window_->pluginHistory(), std::vector<std::int32_t>{r.type}) << r.tag;
        runPasses();
    }
    // The selection of the thumbnails is handed to the function on the next pass.
    takeLog();
    command(2101);
    runPasses();
    const auto log = takeLog();
    EXPECT_NE(std::find(log.begin(), log.end(), "addObjectPaths:a.jpg,b.jpg:a.jpg,b.jpg:sender"), log.end());
    // Back (310) returns to the browse function and empties the history.
    rec_.set("willFinish", 1);
    command(310);
    EXPECT_EQ(window_->currentPluginInfo().pluginType, 3);
    EXPECT_TRUE(window_->pluginHistory().empty());
}

TEST_F(BrowsePluginCommands, ValidationFollowsTheFunctionTheModeAndThePage)
{
    struct Row {
        const char* under;
        long tag;
        bool enabled;
        int state; // -1: not looked at
    };
    const Row rows[] = {
        {"browse", 840, true, -1},  {"browse", 2101, true, -1}, {"browse", 370, false, -1},
        {"browse", 347, false, -1}, {"browse", 310, true, -1},  {"browse", 820, true, -1},
        {"browse", 311, false, -1}, {"browse", 210, false, 1},  {"browse", 211, true, 0},
        {"browse", 130, false, -1}, {"mail", 840, false, -1},   {"mail", 2101, true, -1},
        // The two modes are the browse function's own: off under another function.
        {"mail", 311, true, -1},    {"mail", 210, false, 0},    {"mail", 211, false, 1},
        {"mail", 130, false, -1},
    };
    for (const auto& r : rows) {
        const bool mail = std::string(r.under) == "mail";
        if (mail != (window_->currentPluginInfo().pluginType == 10))
            command(mail ? 840 : 311);
        int state = -1;
        EXPECT_EQ(validate(r.tag, &state), r.enabled) << r.under << " " << r.tag;
        if (r.state >= 0) {
            EXPECT_EQ(state, r.state) << r.under << " " << r.tag;
        }
    }
    command(311);

    // Edit (130) under browse: the browse function has no edit mode, so a folder alone
    // and a file alike leave it disabled.
    selectNamed({"sub"});
    EXPECT_FALSE(validate(130));
    selectNamed({"sub", "c.jpg"});
    EXPECT_FALSE(validate(130));

    // A page that refuses functions disables their commands and keeps the window.
    auto page = std::make_shared<RefusingPage>();
    window_->setBrowseExtension(page);
    EXPECT_FALSE(validate(840));
    command(840);
    EXPECT_EQ(window_->currentPluginInfo().pluginType, 3);
    EXPECT_EQ(page->asked.back(), 840);
    // It refuses the image view as well.
    window_->doBrowsChangeToViewMode(nullptr);
    EXPECT_EQ(window_->getBrowsMode(), 1);
    window_->setBrowseExtension(nullptr);
}

TEST_F(BrowsePluginCommands, ADoubleClickedPictureOpensTheImageViewAndTheCommandsGoBack)
{
    selectNamed({"b.jpg"});
    pressReturnOnThumbnails();
    ASSERT_EQ(window_->getBrowsMode(), 2);
    auto plugin = window_->currentPlugin();
    EXPECT_EQ(plugin->imageOriginalPath().value_or(""), tempDir() + "/b.jpg");
    // The image view's own tool view is current, its buttons validated by the function.
    auto* bar = dynamic_cast<ZRToolbarPlaceholderView*>(window_->functionHost().toolView().get());
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->hasItemWithTag(ZRBrowseFunctionTagFit));
    EXPECT_FALSE(bar->hasItemWithTag(840));
    auto* view = dynamic_cast<ZRBrowseFunctionPlugin*>(plugin.get())->imageView();
    ASSERT_TRUE(spinUntil([&] { return view->image() != nullptr; }));
    ASSERT_NE(bar->buttonWithTag(ZRBrowseFunctionTagFit), nullptr);
    EXPECT_TRUE(bar->buttonWithTag(ZRBrowseFunctionTagFit)->isEnabled());
    // One picture chosen: the view walks the folder, where a.jpg comes before b.jpg.
    EXPECT_TRUE(bar->buttonWithTag(ZRBrowseFunctionTagPrevious)->isEnabled());

    // 210 back to the thumbnails, 211 and 130 into the image view again.
    struct Step {
        long tag;
        int mode;
    };
    for (const Step s : {Step{210, 1}, Step{211, 2}, Step{130, 1}, Step{130, 2}, Step{210, 1}}) {
        command(s.tag);
        EXPECT_EQ(window_->getBrowsMode(), s.mode) << s.tag;
        auto* tool = dynamic_cast<ZRToolbarPlaceholderView*>(window_->functionHost().toolView().get());
        ASSERT_NE(tool, nullptr);
        EXPECT_EQ(tool->hasItemWithTag(840), s.mode == 1) << s.tag;
    }
    // Edit from another function: the browse function's image view.
    command(840);
    ASSERT_EQ(window_->currentPluginInfo().pluginType, 10);
    command(130);
    EXPECT_EQ(window_->currentPluginInfo().pluginType, 3);
    EXPECT_EQ(window_->getBrowsMode(), 2);
}

TEST_F(BrowsePluginCommands, AFunctionsFileTypesAreShownAndItsUseIsCounted)
{
    EXPECT_EQ(window_->firstThumbnailView()->displayFileType(), -1);
    struct Row {
        long tag;
        long mask;
    };
    // The photo-storage service's command is disabled until it is built; the host opens its
    // trigger all the same.
    auto open = [&](long tag) {
        if (tag == 2103)
            window_->setPluginObjWithPluginType_triggerTag(41, 2103);
        else
            command(tag);
    };
    for (const Row r : {Row{840, 6}, Row{2103, 1024}, Row{2101, 6}, Row{311, -1}}) {
        rec_.set("willFinish", 1);
        open(r.tag);
        for (const auto& v : window_->thumbsViewArray())
            EXPECT_EQ(v->displayFileType(), r.mask) << r.tag;
    }

    // Usage: photo sharing by 2103 has history code 109, by 2101 code 106; e-mail 105.
    const std::string library = tempDir() + "/TEVARNE Lumio 3";
    ASSERT_TRUE(TevDatabase::initializeLibrary(library).ok());
    TevAccessLogDB::setAccessLogIsReady(true);
    // Without the user's agreement nothing is stored; with it the uses are.
    defaults().setBool_forKey(false, TevAccessLogDB::kAgreementDefaultsKey);
    rec_.set("willFinish", 1);
    open(2103L);
    TevAccessLogDB none;
    ASSERT_TRUE(none.exportLogToDebugFile());
    {
        auto plist = pf::PropertyList::readFromFile(TevAccessLogDB::debugFilePath());
        ASSERT_TRUE(plist.ok());
        EXPECT_TRUE((*plist)["history"].arrayValue().empty());
    }
    defaults().setBool_forKey(true, TevAccessLogDB::kAgreementDefaultsKey);
    for (long tag : {2103L, 311L, 2101L, 311L, 840L, 311L}) {
        rec_.set("willFinish", 1);
        open(tag);
    }
    TevAccessLogDB out;
    ASSERT_TRUE(out.exportLogToDebugFile());
    std::ifstream in(TevAccessLogDB::debugFilePath(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto plist = pf::PropertyList::read(bytes);
    ASSERT_TRUE(plist.ok());
    std::vector<std::int64_t> history;
    for (const auto& h : plist.value().dictionaryValue().at("history").arrayValue())
        history.push_back(h.dictionaryValue().at("historyID").integerValue());
    EXPECT_EQ(history, (std::vector<std::int64_t>{109, 106, 105}));
    TevAccessLogDB::setAccessLogIsReady(false);
    TevDatabase::releaseLibrary();
}

TEST_F(BrowsePluginCommands, BackToTheImageViewShowsTheEditedVersionTheCatalogueKeeps)
{
    const std::string library = tempDir() + "/TEVARNE Lumio 3";
    ASSERT_TRUE(TevDatabase::initializeLibrary(library).ok());
    const std::string original = tempDir() + "/b.jpg";
    {
        TevDB4Ref<ITevDB4FileDBMgr> mgr;
        ASSERT_EQ(TevDB4_CreateInstance(IID_ITevDB4FileDBMgr, mgr.put()), kTevDB4_OK);
        TevDB4Ref<ITevDB4FileDBRecord> rec;
        ASSERT_EQ(TevDB4_CreateInstance(IID_ITevDB4FileDBRecord, rec.put()), kTevDB4_OK);
        rec->SetFilePath(original);
        std::uint64_t id = 0;
        ASSERT_EQ(mgr->InsertFileRecord(rec.get(), &id), kTevDB4_OK);
        ASSERT_EQ(mgr->Commit(kTevDB4CommitFileChanges), kTevDB4_OK);
    }
    ASSERT_TRUE(TevDatabase::setEditCacheFileName_forFile_commit_fileDBMgr("b-edited.jpg", original, true, nullptr));
    fs::create_directories(TevDatabase::editCacheDirectory());
    const std::string edited = TevDatabase::editCacheDirectory() + "/b-edited.jpg";
    fs::copy_file(original, edited);

    selectNamed({"b.jpg"});
    pressReturnOnThumbnails();
    ASSERT_EQ(window_->getBrowsMode(), 2);
    // Another function from the image view: the history records the image view (50).
    command(840);
    ASSERT_EQ(window_->currentPluginInfo().pluginType, 10);
    EXPECT_EQ(window_->pluginHistory(), std::vector<std::int32_t>{50});
    command(310);
    runPasses();
    ASSERT_EQ(window_->currentPluginInfo().pluginType, 3);
    EXPECT_EQ(window_->getBrowsMode(), 2);
    auto plugin = window_->currentPlugin();
    EXPECT_EQ(plugin->imagePath().value_or(""), edited);
    EXPECT_EQ(plugin->imageOriginalPath().value_or(""), original);
    TevDatabase::releaseLibrary();
}

} // namespace
