// What the browse window does for the function it hosts, with the backup function
// of the build and the recording function of the test plug-ins folder: the window
// dressing of a switch, the thumbnail strip beside a function, what a function may
// ask of the host, and the add commands.
#include "app/browse/tests/BrowsePluginTestSupport.h"
#include "app/browse/tests/BrowseTestPictures.h"

#include "platform/Bundle.h"
#include "platform/testing/ModalScript.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/Slider.h"
#include "platform/ui/SplitView.h"
#include "platform/ui/TextField.h"
#include "app/browse/ZRThumbToolViewFolderView.h"
#include "platform/ui/Window.h"
#include "sdk/browsefunction/ZRBrowseFunctionPlugin.h"
#include "sdk/plugin/ZRPlugin.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSourceIndividual.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

using browsetest::runPasses;
using browsetest::spinUntil;
namespace fs = std::filesystem;

namespace {

// Opens a browse window on a temporary folder with three JPEGs and one sub-folder, then switches
// it between the browse function, type 3, and hosted functions. The window's provider gives the
// build's backup bundle for type 37 and leaves other types to the base fixture's provider.
// Thumbnails arrive while events are processed, so the tests spin until a view has settled before
// they use its indexes. Results are read back from the view, the window's controls, the stored
// defaults and the log that the recording function shares through rec_.
class BrowseFunctionHost : public browsetest::PluginFunctionsFixture {
protected:
    void SetUp() override {
        // A fatal assertion only returns from the function it stands in, so without this wrapper a
        // failed base SetUp would be followed by the rest of this one.
        ASSERT_NO_FATAL_FAILURE(PluginFunctionsFixture::SetUp());
        folder_ = fs::canonical(tempDir()).string();
        for (const char* n : {"a.jpg", "b.jpg", "c.jpg"}) ASSERT_TRUE(browsetest::writeTestJPEG(folder_ + "/" + n)) << n;
        fs::create_directory(folder_ + "/sub");
        // These three settings are the opposite of what a hosted function gets: sub-folders shown,
        // kind icons off, mark and rotate buttons on. A switch therefore shows in each of them,
        // and so does the way back.
        defaults().setBool_forKey(true, "zrUDOptionDispSubFInThumbViewKey");
        defaults().setBool_forKey(false, "zrUDOptionDispFileTypeIconInThumbViewKey");
        defaults().setInteger_forKey(1, "zrUDOptionDispColorMarkAndRotateButtonKey");
        backup_ = pf::Bundle::bundleWithPath(std::string(LUMIO_BUILD_BUNDLE_DIR) + "/PlugIns/TevBackup.plugin");
        ASSERT_NE(backup_, nullptr);
        window_ = makeWindow();
        auto functions = provider_;
        // The lambda holds its own copies of the provider and of the bundle pointer, so it does
        // not depend on the fixture's fields after this call.
        window_->setPluginBundleProvider([functions, backup = backup_](std::int32_t type) {
            return type == 37 ? backup : functions(type);
        });
        window_->setBrowseFunctionClass(ZRBrowseFunctionPluginClass());
        window_->showWindow(nullptr);
        window_->startBrowseFunction();
        ASSERT_TRUE(loaded());
    }
    // TearDown also runs when SetUp stopped at a failed assertion, so window_ may still be null
    // here. A function left running by a test is ended first, with willFinish set before the
    // switch, and the base fixture is torn down last.
    void TearDown() override {
        if (window_ && window_->currentPluginInfo().pluginType != 3) {
            rec_.set("willFinish", 1);
            window_->setPluginObj(nullptr);
        }
        PluginFunctionsFixture::TearDown();
    }
    // Four thumbnails are the three pictures and "sub", which counts because sub-folders are
    // switched on in SetUp. The count alone is not enough, since the thumbnail thread may still be
    // at work when it is reached. The view is fetched again on each try, and a null one counts as
    // not loaded.
    bool loaded() {
        return spinUntil([&] {
            auto v = window_->firstThumbnailView();
            return v && v->numberOfThumbnails() == 4 && !v->isThumbThreadRunning();
        }, 30);
    }
    std::vector<std::string> log() { return *rec_.log; }
    // The whole entry has to match, so the order of the file names inside it matters too.
    bool logged(const std::string& entry) {
        auto l = log();
        return std::find(l.begin(), l.end(), entry) != l.end();
    }
    // Collects indexes in the view's order, so the order of names has no effect, and a name the
    // view does not hold is passed over silently. The new selection replaces the old one and is
    // announced, as a user's would be.
    void selectNamed(TevKV3ThumbnailView& v, const std::vector<std::string>& names) {
        std::vector<std::size_t> indexes;
        for (std::size_t i = 0; i < v.numberOfThumbnails(); ++i)
            if (std::count(names.begin(), names.end(), fs::path(v.thumbnailAtIndex(i)->fullPath()).filename()))
                indexes.push_back(i);
        v.selectThumbnailsAtIndexes_expandSelection_postNotification(indexes, false, true);
    }

    std::string folder_;
    std::shared_ptr<pf::Bundle> backup_;
};

} // namespace

TEST_F(BrowseFunctionHost, ASwitchDressesTheWindowForTheFunctionAndBack) {
    // The view is fetched once and kept, so the checks after both switches read the same object.
    auto first = window_->firstThumbnailView();
    ASSERT_TRUE(first->isShowSubFolder());
    ASSERT_TRUE(window_->setPluginObjWithPluginType_triggerTag(41, 2103));
    // The title names the product, the split view keeps its least pane widths, and the
    // views show no folders but every icon, without the mark and rotate buttons.
    EXPECT_EQ(window_->getWindow()->title(), "TEVARNE Lumio 3");
    // Comparing the whole vector makes a missing or extra pane fail as well as a wrong width.
    EXPECT_EQ(window_->getSplitView()->minimumSubviewExtents(), (std::vector<double>{260, 100, 155, 155}));
    EXPECT_FALSE(first->isShowSubFolder());
    EXPECT_TRUE(first->needDisplayKindIcon());
    EXPECT_FALSE(first->needDisplayColorMarkRotateButton());

    // The way back goes through a tool button's tag, not through setPluginObj(nullptr) as in other
    // tests. The three view checks that follow expect the values stored in SetUp.
    window_->doPluginToolButton_tag(nullptr, 310);
    ASSERT_EQ(window_->currentPluginInfo().pluginType, 3);
    EXPECT_TRUE(first->isShowSubFolder());
    EXPECT_FALSE(first->needDisplayKindIcon()) << "the browse function follows the settings";
    EXPECT_TRUE(first->needDisplayColorMarkRotateButton());
}

TEST_F(BrowseFunctionHost, BesideAFunctionTheThumbnailsAreAStripOfSmallOnes) {
    auto first = window_->firstThumbnailView();
    auto* slider = window_->thumbnailSizeSlider();
    // Setting the value in code does not stand for a user's drag, so the slider's action is called
    // by hand. 240 is far from the strip's 60, which makes both the change and the return visible.
    slider->setDoubleValue(240);
    window_->doThumbSizeChange(slider);
    ASSERT_EQ(first->thumbnailSize(), pf::Size(240, 240));
    ASSERT_TRUE(window_->setPluginObjWithPluginType_triggerTag(37, 373));
    ASSERT_EQ(window_->currentPluginInfo().pluginType, 37);
    EXPECT_TRUE(first->widthSpread());
    EXPECT_EQ(first->thumbnailSize(), pf::Size(60, 60));
    EXPECT_FALSE(first->isShowSubFolder());
    // Back in the browse function the slider's size and the layout come back.
    ASSERT_TRUE(window_->setPluginObj(nullptr));
    EXPECT_FALSE(first->widthSpread());
    EXPECT_EQ(first->thumbnailSize(), pf::Size(240, 240));
    EXPECT_TRUE(first->isShowSubFolder());
}

TEST_F(BrowseFunctionHost, AFunctionReachesTheHostsSelectionStatusBarAndControlArea) {
    auto first = window_->firstThumbnailView();
    selectNamed(*first, {"b.jpg"});
    // The calls go through the interface a hosted function is given, not through the window's own
    // type.
    ZRPluginHost& host = *window_;
    auto selected = host.selectedThumbnailsSetIgnoreFilter(false);
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(fs::path(selected[0]->fullPath()).filename(), "b.jpg");

    const auto items = host.statusBarItemsWithFileInfoOfThumb(selected[0].get());
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0], "b.jpg");
    EXPECT_EQ(items[2], "64 x 48 pixels");
    EXPECT_FALSE(items[4].empty());
    // With no thumbnail the answer is an empty list, not five empty items.
    EXPECT_EQ(host.statusBarItemsWithFileInfoOfThumb(nullptr), std::vector<std::string>());

    // The gathered refresh fills the bar with the file's items.
    window_->updateStatusBar();
    // The refresh does not have to happen within the call above, so wait for it. More than one
    // item is needed because index 1 is written next.
    ASSERT_TRUE(spinUntil([&] { return host.statusBarItemCount() > 1; }));
    const int count = host.statusBarItemCount();
    host.setStatusBarItemWithString_atIndex("shown by the function", 1);
    // count is one past the last index: with five items the valid ones are 0 to 4, and 5 must be
    // ignored without adding a field.
    host.setStatusBarItemWithString_atIndex("nowhere", count);
    int found = 0;
    for (const auto& v : window_->statusBarView()->subviews())
        if (auto* t = dynamic_cast<pf::TextField*>(v.get())) {
            EXPECT_NE(t->stringValue(), "nowhere");
            // The comparison adds 1 for a match and 0 otherwise, so found ends at 1 only if the
            // text stands in exactly one field.
            found += t->stringValue() == "shown by the function";
        }
    EXPECT_EQ(found, 1);

    // A function that took the control area gets the standard bar back.
    auto* bar = window_->thumbnailToolViewFolder();
    bar->removeFromSuperview();
    host.setThumbnailToolViewType_withParentView_andSubview(1, nullptr, nullptr);
    EXPECT_NE(bar->superview(), nullptr);
}

TEST_F(BrowseFunctionHost, AddCommandsHandTheTargetViewsSelectionOrEveryFile) {
    rec_.set("ownView", 1);
    ASSERT_TRUE(window_->setPluginObjWithPluginType_triggerTag(41, 2103));
    runPasses();
    auto own = window_->currentPlugin()->pluginThumbnailView();
    ASSERT_NE(own, nullptr);
    ASSERT_TRUE(spinUntil([&] { return own->numberOfThumbnails() == 4 && !own->isThumbThreadRunning(); }, 30));
    selectNamed(*own, {"a.jpg", "c.jpg"});
    // Emptied so that only entries made by the command below can satisfy the checks.
    rec_.log->clear();
    window_->performAction("doThumbAdd:", nullptr);
    // One command is logged in two forms: the plural entry carries two lists of names, the
    // singular one below a single list.
    EXPECT_TRUE(logged("addObjectPaths:a.jpg,c.jpg:a.jpg,c.jpg:sender")) << testing::PrintToString(log());
    EXPECT_TRUE(logged("addObjectPath:a.jpg,c.jpg:sender"));
    rec_.log->clear();
    // a.jpg and c.jpg are still selected, yet b.jpg and the sub-folder must be handed over as
    // well.
    window_->performAction("doThumbAllAdd:", nullptr);
    EXPECT_TRUE(logged("addObjectPaths:sub,a.jpg,b.jpg,c.jpg:sub,a.jpg,b.jpg,c.jpg:sender")) << testing::PrintToString(log());

    // Nothing selected: the user is told, and nothing reaches the function.
    own->selectThumbnailsAtIndexes_expandSelection_postNotification({}, false, true);
    rec_.log->clear();
    // The answer is queued before the command because the alert is modal and asks for it while
    // performAction is still running. A consumed script proves that the alert came up.
    pf::testing::ModalScript script;
    script.answer(0);
    window_->performAction("doThumbAdd:", nullptr);
    EXPECT_TRUE(script.isFullyConsumed()) << "an alert was shown";
    EXPECT_FALSE(std::any_of(log().begin(), log().end(), [](const std::string& e) { return e.rfind("add", 0) == 0; }));
}

TEST_F(BrowseFunctionHost, TheFunctionsOwnViewSelectsWhatTheFunctionKeptOnceLoaded) {
    rec_.set("ownView", 1);
    rec_.set("selectOnLoad", 1);
    ASSERT_TRUE(window_->setPluginObjWithPluginType_triggerTag(41, 2103));
    auto own = window_->currentPlugin()->pluginThumbnailView();
    ASSERT_NE(own, nullptr);
    // Waits for the selection itself, since it is made only once the view has loaded.
    ASSERT_TRUE(spinUntil([&] { return !own->selectedThumbnailsSetIgnoreFilter(false).empty(); }, 30));
    auto selected = own->selectedThumbnailsSetIgnoreFilter(false);
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected[0]->fullPath(), window_->firstThumbnailView()->thumbnailAtIndex(0)->fullPath());
    // The kept paths are cleared after use, so a later load has nothing to select again.
    EXPECT_TRUE(window_->currentPlugin()->selThumbPathArray().empty()) << "selected once";
}

TEST_F(BrowseFunctionHost, AFunctionThatCannotStartLeavesTheBrowseFunctionShowingEveryFile) {
    auto first = window_->firstThumbnailView();
    // Starting from the backup function makes the result telling: after the failed switch the
    // window must be at type 3, not back at 37.
    ASSERT_TRUE(window_->setPluginObjWithPluginType_triggerTag(37, 373));
    rec_.set("initFails", 1);
    // A function that shows RAW files only fails to start: every file shows again.
    first->setDisplayFileType(4);
    EXPECT_FALSE(window_->setPluginObjWithPluginType_triggerTag(41, 2103));
    EXPECT_EQ(window_->currentPluginInfo().pluginType, 3);
    EXPECT_EQ(first->displayFileType(), -1);
}

TEST_F(BrowseFunctionHost, SizePresetsBesideAFunctionSizeItsThumbnailsAndStoreNothing) {
    auto first = window_->firstThumbnailView();
    auto* slider = window_->thumbnailSizeSlider();
    // Taken before the switch, so the comparisons at the end cover everything the presets do
    // beside the function.
    const double before = slider->doubleValue();
    const pf::Value stored = defaults().objectForKey("zrUDBrowsThumbSize20Key");
    ASSERT_TRUE(window_->setPluginObjWithPluginType_triggerTag(37, 373));
    struct Case {
        long tag;
        double size;
    } cases[] = {{231, 80}, {232, 160}, {233, 240}, {234, 640}};
    for (const auto& c : cases) {
        window_->doPluginToolButton_tag(nullptr, ZRBrowseCommandTag(c.tag));
        EXPECT_EQ(first->thumbnailSize(), pf::Size(c.size, c.size)) << c.tag;
        // Exactly one preset may be ticked. After tag 232, for example, the thumbnails are 160
        // wide, item 232 is on and 231, 233 and 234 are off, though all four stay enabled. A
        // missing answer from validateMenuItem counts as disabled.
        for (const auto& other : cases) {
            pf::MenuItem item("", "doPluginToolButton:");
            item.setTag(other.tag);
            EXPECT_TRUE(window_->validateMenuItem(item).value_or(false)) << other.tag;
            EXPECT_EQ(item.state() == pf::OnState, other.tag == c.tag) << c.tag << " " << other.tag;
        }
    }
    EXPECT_EQ(slider->doubleValue(), before);
    EXPECT_EQ(defaults().objectForKey("zrUDBrowsThumbSize20Key"), stored);
}

TEST_F(BrowseFunctionHost, EachKindOfListingKeepsItsOwnThumbnailSize) {
    auto* slider = window_->thumbnailSizeSlider();
    slider->setDoubleValue(240);
    window_->doThumbSizeChange(slider);
    EXPECT_EQ(defaults().integerForKey("zrUDBrowsThumbSize20Key"), 240);
    // From here the slider's size belongs to the pushed listing and goes to another key, so 320
    // must leave the folder's 240 alone.
    window_->pushThumbnailDataSource(std::make_shared<TevKV3ThumbnailDataSourceIndividual>());
    slider->setDoubleValue(320);
    window_->doThumbSizeChange(slider);
    EXPECT_EQ(defaults().integerForKey("zrUDBrowsThumbSizeIndividual"), 320);
    EXPECT_EQ(defaults().integerForKey("zrUDBrowsThumbSize20Key"), 240);
    // Back to the folder: its size comes back; the people's size when they are shown again.
    window_->popThumbnailDataSource();
    EXPECT_EQ(slider->doubleValue(), 240);
    EXPECT_EQ(window_->firstThumbnailView()->thumbnailSize(), pf::Size(240, 240));
    // This is a new data source object, so the 320 cannot have been kept in the one popped above.
    window_->pushThumbnailDataSource(std::make_shared<TevKV3ThumbnailDataSourceIndividual>());
    EXPECT_EQ(slider->doubleValue(), 320);
}
