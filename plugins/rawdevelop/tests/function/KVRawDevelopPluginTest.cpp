// The RAW development function as the user reaches it: the real bundle opened by
// its command in the browse window, on a folder of DNG files (Exif set by the
// writer and by exiftool), pairs and JPEGs; the strip, the preview, the control
// area, the menus, keys, rotation and develop-and-save through the export job.
#include "app/browse/tests/BrowseTestPictures.h"
#include "app/browse/tests/BrowseTestSupport.h"

#include "platform/Bundle.h"
#include "platform/FileManager.h"
#include "platform/NotificationCenter.h"
#include "platform/testing/ContrastRatio.h"
#include "platform/testing/ModalScript.h"
#include "platform/testing/TestHelpers.h"
#include "platform/testingevents/Events.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Button.h"
#include "platform/ui/Event.h"
#include "platform/ui/Matrix.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "plugins/rawdevelop/KVRawDevPluginView.h"
#include "plugins/rawdevelop/KVRawDevelopPlugin.h"
#include "plugins/rawdevelop/KVRawDevelopPluginHelper.h"
#include "plugins/rawdevelop/KVMySettingsNameWindowController.h"
#include "plugins/rawdevelop/KVRawDevPaletteSettings.h"
#include "plugins/rawdevelop/KVRawDevParamStore.h"
#include "plugins/rawdevelop/TevRawDevImportProfileWindowController.h"
#include "sdk/mysetting/KVMySetting.h"
#include "platform/PropertyList.h"
#include "platform/ui/SavePanel.h"
#include "sdk/navigator/KVNavigator.h"
#include "sdk/rawdevcontrol/KVRawDevControl.h"
#include "sdk/rawdevcontrol/KVRawDevEngine.h"
#include "sdk/rawdevcontrol/KVRawDevSectionView.h"
#include "sdk/rawdevcontrol/TevImgProperty.h"
#include "sdk/ui/ZRExtendedOutlineView.h"
#include "sdk/ui/ZRHistogramView.h"
#include "sdk/imaging/TevIPFilter.h"
#include "sdk/ui/ZRToneCurveView.h"
#include "sdk/ui/ZRAlertDialogController.h"
#include "sdk/ui/ZRSkin.h"
#include "platform/ui/TabView.h"
#include "platform/ui/ScrollView.h"
#include "sdk/ui/TevCustomizePalette.h"
#include "sdk/rawdevcontrol/TevRawProcedure.h"
#include "sdk/asyncprocess/KVAsyncProcessWindowController.h"
#include "sdk/asyncprocess/KVAsyncProgressDialog.h"
#include "sdk/browsefunction/ZRBrowseFunctionPlugin.h"
#include "sdk/catalogue/ZRDBVirtualFolder.h"
#include "sdk/export/TevExportCommand.h"
#include "sdk/imaging/ZRExifInfo.h"
#include "sdk/imaging/testing/ZRTestDNG.h"
#include "sdk/operations/TevOperationQueue.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSource.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"
#include "sdk/thumbnails/TevKV3ThumbnailViewOption.h"

#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QTimer>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace fs = std::filesystem;
using browsetest::spinUntil;
using pf::testing::commandOutput;

namespace {

// Puts a path in single quotes so that the shell run by commandOutput() takes it as one word,
// spaces included. Nothing inside is escaped, so the argument must hold no single quote itself.
std::string quoted(const std::string& s)
{
    return "'" + s + "'";
}

// A data source that lists the thumbnails it is given.
class ListSource : public TevKV3ThumbnailDataSource {
public:
    // Takes the list by value and moves it in, so a caller can hand over a temporary. The order
    // given is the order the view gets.
    explicit ListSource(std::vector<TevKV3ThumbnailRef> items) : items_(std::move(items)) {}
    // Hands out a copy of the list, so a view may load again and again and get the same thumbnail
    // objects each time.
    std::vector<TevKV3ThumbnailRef> loadThumbnails() override { return items_; }

private:
    // Shared references: the thumbnails live at least as long as the source, even when the test
    // drops its own handles.
    std::vector<TevKV3ThumbnailRef> items_;
};

// Every test gets its own settings, data folder, catalogue and picture folder, and opens the
// function only when its body asks for it. The usual order in a body is to write the pictures,
// open the window with the number of thumbnails to wait for, select, open the function and wait
// for the development. Pictures written later are not in the count that the window waited for.
class RawFunction : public browsetest::BrowseFixture {
protected:
    // The old environment values are kept first and the new ones set before the user defaults are
    // touched below, so the start-up key written at the end goes to this test's settings and not
    // to the user's. A failed ASSERT in here makes googletest skip the body but still run
    // TearDown(), which therefore has to cope with a half-built fixture.
    void SetUp() override
    {
        BrowseFixture::SetUp();
        // The function's settings are this test's own: tests running at the same time change
        // theirs, and the settings file of a shared folder follows every process's writes.
        if (const char* old = std::getenv("XDG_CONFIG_HOME"))
            oldConfig_ = old;
        ::setenv("XDG_CONFIG_HOME", (tempDir() + "/config").c_str(), 1);
        // The application object is needed before any window or run loop is used; the call can be
        // repeated, since each test's set-up makes it.
        pf::RunLoop::ensureApplication();
        // The function's data (its MySettings folder) stays inside this test's folder.
        if (const char* old = std::getenv("XDG_DATA_HOME"))
            oldData_ = old;
        ::setenv("XDG_DATA_HOME", (tempDir() + "/data").c_str(), 1);
        // The catalogue gets a folder of its own under the test's temporary directory; TearDown()
        // releases it after the window that works on it is gone.
        ASSERT_TRUE(TevDatabase::initializeLibrary(tempDir() + "/catalogue").ok());
        ZRDBVirtualFolder::removeTemporaryFiles();
        // The pictures live away from /tmp: the folder tree lists every folder above them.
        const char* cache = std::getenv("XDG_CACHE_HOME");
        // An XDG_CACHE_HOME that is set but empty counts as not set, so the pictures then go below
        // /var/tmp. The six X characters are the part that mkdtemp() replaces.
        std::string pattern = std::string(cache && *cache ? cache : "/var/tmp") + "/rawfunction-XXXXXX";
        // mkdtemp() creates only the last folder of the path, so the folder above it has to exist
        // first.
        fs::create_directories(fs::path(pattern).parent_path());
        // mkdtemp() writes the chosen name into the string's own buffer, hence data() on a
        // non-const string. After this line the pattern is the real folder name.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        // Set only after the folder exists: an empty folder_ tells TearDown() that there is
        // nothing to remove.
        folder_ = pattern;
        bundle_ = pf::Bundle::bundleWithPath(std::string(LUMIO_PLUGINS_DIR) + "/KVRawDevelopPlugin.plugin");
        // Both are needed: the tests cast the principal class to the plug-in class and hand the
        // bundle to the browse window, so a bundle without its class would only fail later and
        // less clearly.
        ASSERT_TRUE(bundle_ && bundle_->principalClass());
        // The start-up warning was answered in an earlier run.
        pf::UserDefaults::standardUserDefaults().setBool_forKey(true, KVRawDevelopPlugin::kHideStartupWarningKey);
    }
    // Undoes SetUp() from the inside out: the function is left, then the window goes, then the
    // catalogue it used is released, and only then are the picture files deleted. The environment
    // comes back after that, so whatever leaving the function stores still lands in this test's
    // settings.
    void TearDown() override
    {
        // 3 is the type the window reports when no function is open over the browser, as it does
        // after leave(). A body that stopped at a failed ASSERT with the function open is brought
        // back here; one that left by itself is not made to leave twice.
        if (window_ && window_->getCurrentPluginType() != 3)
            leave();
        window_.reset();
        TevDatabase::releaseLibrary();
        // With an error code remove_all() reports instead of throwing, so a file that cannot be
        // deleted does not keep the lines below from restoring the environment.
        std::error_code ec;
        if (!folder_.empty())
            fs::remove_all(folder_, ec);
        // An empty string stands for a variable that was not set. One that was set but empty is
        // therefore unset afterwards, which comes to the same for the XDG folders.
        if (oldData_.empty())
            ::unsetenv("XDG_DATA_HOME");
        else
            ::setenv("XDG_DATA_HOME", oldData_.c_str(), 1);
        if (oldConfig_.empty())
            ::unsetenv("XDG_CONFIG_HOME");
        else
            ::setenv("XDG_CONFIG_HOME", oldConfig_.c_str(), 1);
        BrowseFixture::TearDown();
    }
    // Writes a DNG of the given size and Exif orientation into the picture folder and answers its
    // full path. The default is landscape, 96 x 64, so a quarter turn shows in the shape of the
    // picture as well as in its angle.
    std::string dng(const std::string& name, int w = 96, int h = 64, int orientation = 1)
    {
        ZRTestDNG d;
        d.width = w;
        d.height = h;
        d.orientation = orientation;
        // Red rises along the row, green slowly down the column and blue is constant, so no two
        // columns look alike. For w = 96 and x = 48 red is 0.1 + 0.6 * 48 / 96 = 0.4. The width is
        // captured by value because the scene is kept in d and called later by write().
        d.scene = [w](int x, int y) { return std::array<double, 3>{0.1 + 0.6 * x / w, 0.2 + 0.002 * y, 0.3}; };
        const std::string p = folder_ + "/" + name;
        d.write(p);
        return p;
    }
    std::string jpeg(const std::string& name)
    {
        const std::string p = folder_ + "/" + name;
        // EXPECT rather than ASSERT, because googletest's ASSERT macros return without a value and
        // cannot stand in a function that returns a string.
        EXPECT_TRUE(browsetest::writeTestJPEG(p, 64, 48, 90));
        return p;
    }
    // Opens the browse window on the picture folder and waits for the given number of thumbnails.
    // The number has to match what the body wrote, JPEG files included, as in the test with three
    // DNG files and one JPEG that waits for four. 23 is the plug-in type of the RAW function.
    void openWindow(std::size_t expected)
    {
        window_ = makeFunctionWindow(folder_, 23, bundle_, ZRBrowseFunctionPluginClass(), expected);
        ASSERT_TRUE(window_) << "the folder's thumbnails did not come";
    }
    // Replaces the selection, since nothing is expanded, and posts the notification. The indexes
    // follow the thumbnails' order, which for these names is alphabetical: index 0 is a.dng. Test
    // files are named so that this order picks the one wanted.
    void select(const std::vector<std::size_t>& indexes)
    {
        window_->firstThumbnailView()->selectThumbnailsAtIndexes_expandSelection_postNotification(indexes, false, true);
    }
    // Null when no function is open or another kind is. The pointer does not own the plug-in:
    // after leave() a body has to ask again, as the tests that visit the function twice do.
    KVRawDevelopPlugin* plugin() const { return dynamic_cast<KVRawDevelopPlugin*>(window_->currentPlugin().get()); }
    // 370 as the menu sends it; the hand-over comes on the next pass.
    bool open() { return openFunction(*window_, 370, 23); }
    void leave() { leaveFunction(*window_); }
    // Waits at most 60 seconds for the current file's development. It answers false instead of
    // crashing when no RAW function is open, so it can be asserted straight after open().
    bool developed() { return plugin() && plugin()->waitForDevelopment(60); }
    // The window on the folder's files with the first selected, the function open on it
    // and its picture developed; nullptr when any step fails.
    KVRawDevelopPlugin* openDevelopedOnFirst(std::size_t files)
    {
        // Unlike openWindow() this records no failure of its own: each step that fails comes back
        // as nullptr, and the caller must assert the pointer before it uses it.
        window_ = makeFunctionWindow(folder_, 23, bundle_, ZRBrowseFunctionPluginClass(), files);
        if (!window_)
            return nullptr;
        select({0});
        return open() && developed() ? plugin() : nullptr;
    }
    // One 128 x 64 DNG developed, its left half black and its right half far above white.
    KVRawDevelopPlugin* openClipped()
    {
        ZRTestDNG d;
        d.width = 128;
        d.height = 64;
        // The edge lies at x = 64, the middle of the width. Points at a quarter and at three
        // quarters of the picture therefore lie well inside the black and the white half, whatever
        // the sub-sampling is.
        d.scene = [](int x, int) { return x < 64 ? std::array<double, 3>{0, 0, 0} : std::array<double, 3>{4, 4, 4}; };
        d.write(folder_ + "/clip.dng");
        return openDevelopedOnFirst(1);
    }
    // One 960 x 640 DNG developed with the grid hidden, in its first state and place.
    KVRawDevelopPlugin* openWithANewGrid()
    {
        // The stored state and place are cleared before the function opens, because a stored place
        // is taken up on opening. Without this the numbers a test computes from the default grid
        // would depend on what was stored before.
        auto& ud = pf::UserDefaults::standardUserDefaults();
        ud.removeObjectForKey(KVRawDevelopPlugin::kGridStateKey);
        ud.removeObjectForKey(KVRawDevelopPlugin::kGridPositionKey);
        ud.setBool_forKey(false, KVRawDevelopPlugin::kGridVisibleKey);
        dng("a.dng", 960, 640);
        return openDevelopedOnFirst(1);
    }
    // A menu item that carries nothing but its tag. The plug-in's actions and its
    // validateMenuItem() go by the tag, so no real menu has to be opened. Validation may rewrite
    // the title and the state, which some tests then read from the same item.
    std::shared_ptr<pf::MenuItem> probe(long tag)
    {
        auto item = pf::MenuItem::itemWithTitle("probe");
        item->setTag(tag);
        return item;
    }

    // The picture folder without a trailing slash, and the two environment values from before the
    // test, empty when there were none.
    std::string folder_, oldData_, oldConfig_;
    std::shared_ptr<pf::Bundle> bundle_;
    // Declared after the bundle, so even without the reset in TearDown() it would be destroyed
    // first, while the bundle is still held.
    std::shared_ptr<ZRBrowsWindowController> window_;
};

} // namespace

// Checks the test for usable files twice, on single thumbnails and on whole views. No file is
// written here: the paths are names only, and the answer rests on the thumbnail's format number,
// its pair and its group.
TEST_F(RawFunction, TheClassIsTheRawFunctionAndTestsForRawFilesAmongTheShownOnes)
{
    auto* cls = dynamic_cast<ZRPluginClass*>(bundle_->principalClass());
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(cls->getPluginInfo().pluginType, 23);
    EXPECT_EQ(cls->getPluginInfo().pluginForm, 3);

    // In these cases format 8 is a RAW file and format 1 a JPEG. The kind has to be an image, as a
    // group thumbnail is built separately below.
    auto make = [](const std::string& path, int format) {
        auto t = std::make_shared<TevKV3Thumbnail>();
        t->setFullPath_thumbKind(path, kTevThumbKindImage);
        t->setFormat(format);
        return t;
    };
    // The first thumbnail is tested; the others keep its pair and group alive.
    struct Case {
        const char* what;
        std::vector<TevKV3ThumbnailRef> thumbs;
        bool usable;
    };
    auto paired = [&] {
        auto jpg = make("/p.jpg", 1), raw = make("/p.dng", 8);
        jpg->setPairedThumbnail(raw);
        return std::vector<TevKV3ThumbnailRef>{jpg, raw};
    };
    // Builds a group of a JPEG and one other file and answers the JPEG, with the group behind it.
    // Only the other file's format differs between the two uses, so 8 and 1 show that the group's
    // other member decides.
    auto member = [&](int otherFormat) {
        auto group = std::make_shared<TevKV3Thumbnail>();
        group->setKind(kTevThumbKindGroup);
        auto jpg = make("/g.jpg", 1), other = make("/g.other", otherFormat);
        group->setMemberThumbnails({jpg, other});
        jpg->setGroup(group);
        return std::vector<TevKV3ThumbnailRef>{jpg, group};
    };
    const Case cases[] = {
        {"a RAW file", {make("/b.dng", 8)}, true},
        {"a JPEG paired with a RAW file", paired(), true},
        {"a member of a group holding a RAW file", member(8), true},
        {"a member of a group of JPEG files", member(1), false},
        {"a JPEG file", {make("/x.jpg", 1)}, false},
    };
    // The thumbnail tested is the front one: for the pair and for the groups that is the JPEG,
    // which would not count on its own.
    for (const auto& c : cases)
        EXPECT_EQ(KVRawDevelopPlugin::isUsableThumbnail(*c.thumbs.front()), c.usable) << c.what;
    // Over views: YES at the first shown RAW file of any view, NO without one.
    auto viewOf = [](std::vector<TevKV3ThumbnailRef> thumbs) {
        auto view = std::make_shared<TevKV3ThumbnailView>(pf::Rect(0, 0, 400, 100));
        view->setDataSource(std::make_shared<ListSource>(std::move(thumbs)));
        // Loads synchronously, so the thumbnails are in the view when the check below looks at
        // them; no run loop turns in this test.
        view->reloadDataWithPrepareDataSource_skipEmptyItem_performSync(true, false, true);
        return view;
    };
    auto jpegs = viewOf({make("/x.jpg", 1), make("/y.jpg", 1)});
    auto raw = viewOf({make("/z.jpg", 1), make("/z.dng", 8)});
    EXPECT_FALSE(cls->pluginCheckUsableThumbnailsAvailable({jpegs}));
    // The view without a RAW file comes first, which shows that the search goes on to the next
    // view instead of answering after the first.
    EXPECT_TRUE(cls->pluginCheckUsableThumbnailsAvailable({jpegs, raw}));
    EXPECT_FALSE(cls->pluginCheckUsableThumbnailsAvailable({})) << "no view";
}

// Follows one visit from the menu command to the way back: what is selected in the browser becomes
// checked in the strip, a hand-over of paths moves the current file, and leaving takes the marks
// and the check style away again.
TEST_F(RawFunction, OpensFromTheMenuWithTheSelectionCheckedAndLeavingUnchecksAll)
{
    dng("a.dng");
    dng("b.dng");
    dng("c.dng");
    jpeg("d.jpg");
    openWindow(4);
    // The JPEG at index 3 stays out of the selection, so that a check mark on it would show up as
    // a fourth name in the list below.
    select({0, 1, 2});
    ASSERT_TRUE(open());
    auto* p = plugin();
    ASSERT_EQ(window_->getCurrentPluginType(), 23);
    auto strip = p->pluginThumbnailView();
    ASSERT_TRUE(strip->window()) << "the strip is on screen";
    // The strip and the browser share one data source. The check style set for the strip is
    // therefore seen by the browser too, which is why the end of this test looks for it to be 0
    // again.
    EXPECT_EQ(strip->dataSource(), window_->firstThumbnailView()->dataSource());
    ASSERT_TRUE(strip->dataSource()->thumbViewOption());
    EXPECT_EQ(strip->dataSource()->thumbViewOption()->checkStyle(), 1);
    // The first selected file is current; the selected ones are checked.
    ASSERT_TRUE(p->filePath());
    EXPECT_EQ(*p->filePath(), folder_ + "/a.dng");
    std::vector<std::string> checked;
    // Collected with the filter ignored, so a thumbnail hidden by a filter but still checked would
    // not slip through.
    for (const auto& t : strip->thumbnailsIgnoreFilter(true))
        if (t->isChecked())
            checked.push_back(fs::path(t->fullPath()).filename().string());
    EXPECT_EQ(checked, (std::vector<std::string>{"a.dng", "b.dng", "c.dng"}));
    ASSERT_TRUE(developed());
    EXPECT_TRUE(p->previewView()->hasImage());

    // Hand-over of 0, 1 and 3 paths.
    p->setObjectPath_sender({}, nullptr);
    EXPECT_EQ(*p->filePath(), folder_ + "/a.dng");
    p->setObjectPath_sender({folder_ + "/b.dng"}, nullptr);
    EXPECT_EQ(*p->filePath(), folder_ + "/b.dng");
    // Of several paths the last one becomes the current file, so a, b, c ends on c.dng. The empty
    // list further up left a.dng in place.
    p->setObjectPath_sender({folder_ + "/a.dng", folder_ + "/b.dng", folder_ + "/c.dng"}, nullptr);
    EXPECT_EQ(*p->filePath(), folder_ + "/c.dng");

    // Held before leaving, so the option object can still be read when the function and its strip
    // are closed.
    auto ds = strip->dataSource();
    leave();
    EXPECT_EQ(window_->getCurrentPluginType(), 3);
    for (const auto& t : window_->firstThumbnailView()->thumbnailsIgnoreFilter(true))
        EXPECT_FALSE(t->isChecked()) << t->fullPath();
    EXPECT_EQ(ds->thumbViewOption()->checkStyle(), 0);
}

// Takes one file per Exif orientation through the function and compares the preview's angle, the
// static mapping and the shape of the shown picture. Then it hands over the current path a second
// time and listens for a development that must not come.
TEST_F(RawFunction, OrientationGivesThePreviewAngleAndTheSamePathDevelopsNothingAgain)
{
    // Exif orientations 3, 6 and 8 are the plain turns by 180, 90 and 270 degrees. 5 includes a
    // mirroring and gets no turn: its angle is 0, like that of 1.
    const std::pair<int, int> table[] = {{1, 0}, {3, 180}, {5, 0}, {6, 90}, {8, 270}};
    for (const auto& [orientation, angle] : table)
        dng("o" + std::to_string(orientation) + ".dng", 96, 64, orientation);
    openWindow(5);
    select({0});
    ASSERT_TRUE(open());
    auto* p = plugin();
    for (const auto& [orientation, angle] : table) {
        const std::string path = folder_ + "/o" + std::to_string(orientation) + ".dng";
        p->setObjectPath_sender({path}, nullptr);
        ASSERT_TRUE(developed()) << path;
        EXPECT_EQ(p->previewView()->angle(), angle) << "orientation " << orientation;
        EXPECT_EQ(KVRawDevelopPlugin::angleForOrientation(orientation), angle);
        // All files are 96 x 64, so the displayed size has to be wider than high exactly when the
        // angle is a multiple of 180. At 90 degrees 90 % 180 is not 0, and the picture has to
        // stand upright.
        const pf::Size shown = p->previewView()->displayedOriginalSize();
        EXPECT_EQ(shown.width > shown.height, angle % 180 == 0) << "orientation " << orientation;
    }
    // The current path again: no development, the same picture.
    int developments = 0;
    // No sender is given, so a development ended by any object would be counted.
    auto token = pf::NotificationCenter::defaultCenter().addObserverForName_object_usingBlock(
        KVRawDevelopPlugin::kDevelopmentEndNotification, nullptr, [&](const pf::Notification&) { ++developments; });
    const auto picture = p->previewView()->image();
    p->setFilePath(*p->filePath());
    // Notifications and hand-overs need the run loop. 20 turns of 0.01 s give about a fifth of a
    // second in which a development started by mistake can show itself.
    for (int i = 0; i < 20; ++i)
        pf::RunLoop::currentRunLoop().runForTimeInterval(0.01);
    EXPECT_EQ(developments, 0);
    EXPECT_EQ(p->previewView()->image(), picture);
    // The block refers to a local counter, and the default centre outlives this body, so the
    // observer has to go before the function returns.
    pf::NotificationCenter::defaultCenter().removeObserver(token);
}

// The first half opens b.dng after a.dng was set to 200 %, once with the option off and once with
// it on. The second half drives the tool matrix by hand: selecting a cell only changes the cell,
// and onSelectTool() is the action the user's click would send.
TEST_F(RawFunction, MagnificationIsKeptOnlyWhenTheOptionSaysSoAndASecondToolClickZoomsOnce)
{
    dng("a.dng", 400, 300);
    dng("b.dng", 400, 300);
    openWindow(2);
    select({0});
    ASSERT_TRUE(open());
    auto* p = plugin();
    ASSERT_TRUE(developed());
    for (int retain : {0, 1}) {
        pf::UserDefaults::standardUserDefaults().setObject_forKey(pf::Value(std::int64_t(retain)),
                                                                   KVRawDevelopPlugin::kRetainMagnificationKey);
        // Each round goes back to a.dng first, so that opening b.dng below is a real change of
        // file in the second round too.
        p->setObjectPath_sender({folder_ + "/a.dng"}, nullptr);
        ASSERT_TRUE(developed());
        // Tag 10005 is the 200 % command. It puts the view into mode 0, a set magnification; mode
        // 2 is the fitted view that a newly opened file gets when the option is off.
        auto item = probe(10005);
        p->onSetMagnification(item.get());
        EXPECT_EQ(p->previewView()->viewMode(), 0);
        p->setObjectPath_sender({folder_ + "/b.dng"}, nullptr);
        ASSERT_TRUE(developed());
        if (retain) {
            EXPECT_EQ(p->previewView()->viewMode(), 0);
            EXPECT_DOUBLE_EQ(p->previewView()->magnification(), 2.0);
        } else {
            EXPECT_EQ(p->previewView()->viewMode(), 2);
        }
    }
    pf::UserDefaults::standardUserDefaults().removeObjectForKey(KVRawDevelopPlugin::kRetainMagnificationKey);

    // The tool matrix: switching to zoom-in does not zoom; clicking it again zooms once.
    auto matrix = p->controlAreaViewController()->toolMatrix();
    ASSERT_TRUE(matrix);
    // Brings the magnification to exactly 1.0, the base for the comparisons below. The tool before
    // the first click is 2, so choosing 0 is a change of tool.
    p->setViewModeToActualSize(nullptr);
    ASSERT_EQ(p->prevTool(), 2);
    matrix->selectCellWithTag(0);
    p->onSelectTool(matrix.get());
    EXPECT_DOUBLE_EQ(p->previewView()->magnification(), 1.0);
    // The same action again: the previous tool is now 0 already, and only that repetition zooms.
    p->onSelectTool(matrix.get());
    const auto steps = p->previewView()->magnificationArray();
    // upper_bound finds the first step strictly greater than 1.0 and relies on the steps being
    // sorted upwards. Taking the expected value from the view's own list keeps the test right when
    // the steps are changed.
    const auto next = std::upper_bound(steps.begin(), steps.end(), 1.0);
    ASSERT_NE(next, steps.end());
    EXPECT_DOUBLE_EQ(p->previewView()->magnification(), *next) << "one step in";
    EXPECT_EQ(p->previewView()->multiTool()[0], KVRawDevPluginView::ToolZoomIn);
}

// Shows that the view develops a small version while fitted and the full one when 100 % needs it,
// and sends real mouse events for each tool with and without the modifier. The pass counter tells
// a new development from a picture that was merely scaled.
TEST_F(RawFunction, ThePreviewDevelopsOnItsOwnThreadAndItsToolSlotsAct)
{
    // Much larger than the preview, so that the fitted view needs only a sub-sampled development.
    dng("a.dng", 1600, 1200);
    auto* p = openDevelopedOnFirst(1);
    ASSERT_TRUE(p);
    auto* preview = p->previewView().get();
    const int fittedPasses = preview->developmentCount();
    EXPECT_GE(fittedPasses, 1) << "the view's own thread developed the file";
    EXPECT_GT(preview->subSampling(), 1) << "fitted, a smaller development does";
    // A sub-sampling of n develops one n-th of the width: 1600 at 4 gives 400. The tolerance of
    // one pixel is for sizes that do not divide evenly.
    EXPECT_NEAR(preview->tevImage()->width(), 1600.0 / preview->subSampling(), 1.0);

    // Clicks at the preview's centre, as the window hands them over.
    const pf::Rect b = preview->bounds();
    // Events carry window coordinates; converting to a null view gives those.
    const pf::Point centre = preview->convertPoint_toView(pf::Point(b.midX(), b.midY()), nullptr);
    // Sends the press and the release as a pair, so it does not matter here which of the two the
    // tool acts on.
    auto click = [&](std::uint64_t flags) {
        pf::Event down = pf::Event::mouseEvent(pf::Event::Type::LeftMouseDown, centre, flags, preview->window());
        preview->mouseDown(down);
        pf::Event up = pf::Event::mouseEvent(pf::Event::Type::LeftMouseUp, centre, flags, preview->window());
        preview->mouseUp(up);
    };
    // Tag, modifier flags, and whether the click zooms in (1), out (-1) or not (0).
    struct Case {
        int tag;
        std::uint64_t flags;
        int zoom;
    };
    // Tag 0 zooms in and tag 1 zooms out, and the Alternate key turns either round. Tag 2 does
    // nothing on a plain click but zooms out with the key.
    const Case cases[] = {
        {0, 0, 1}, {0, pf::AlternateKeyMask, -1}, {1, 0, -1}, {1, pf::AlternateKeyMask, 1},
        {2, 0, 0}, {2, pf::AlternateKeyMask, -1},
    };
    for (const Case& c : cases) {
        // The tool is chosen first and the size set to 100 % after it, so every case starts from
        // 1.0 whatever the case before did.
        p->selectToolWithMatrixTag(c.tag);
        p->setViewModeToActualSize(nullptr);
        ASSERT_DOUBLE_EQ(preview->magnification(), 1.0);
        click(c.flags);
        const double m = preview->magnification();
        if (c.zoom > 0)
            EXPECT_GT(m, 1.0) << "tag " << c.tag << " flags " << c.flags;
        else if (c.zoom < 0)
            EXPECT_LT(m, 1.0) << "tag " << c.tag << " flags " << c.flags;
        else
            EXPECT_DOUBLE_EQ(m, 1.0) << "tag " << c.tag;
    }
    // At 100 % the view develops the file again at full size.
    p->setViewModeToActualSize(nullptr);
    ASSERT_TRUE(pf::testing::runMainLoopUntil(
        [&] { return preview->developmentCount() > fittedPasses && preview->subSampling() == 1; }, 30));
    // The wait above asks for both a new pass and a sub-sampling of 1: the clicks have already
    // caused passes of their own, so the count alone would not prove the full-size one.
    EXPECT_EQ(preview->tevImage()->width(), 1600);
}

// Drives the grid's settings window through scripted answers and compares three places after each:
// the grid that draws, the stored value and what the window shows when it opens again. The end
// feeds odd stored values to a state object directly.
TEST_F(RawFunction, TheGridLiesOnThePictureAndItsSettingsWindowStoresAndAppliesOnOK)
{
    auto& ud = pf::UserDefaults::standardUserDefaults();
    auto* p = openWithANewGrid();
    ASSERT_TRUE(p);
    auto grid = p->gridLineView();
    ASSERT_EQ(grid->superview(), p->previewView().get()) << "clicks on the grid reach the preview";
    // The grid covers the visible part of the picture only: the picture's rectangle in the view,
    // cut off at the view's edges.
    EXPECT_EQ(grid->frame(), p->previewView()->imageRectInView().intersection(p->previewView()->bounds()));

    // The settings are offered only while the grid shows.
    auto settings = probe(2277);
    // The answer is optional. The fallback is chosen against the expectation, here true where
    // false is expected, so that no answer at all fails the test as well. The other menu checks do
    // the same.
    EXPECT_FALSE(p->validateMenuItem(*settings).value_or(true));
    p->toggleVisibleGridLine(nullptr);
    EXPECT_TRUE(p->validateMenuItem(*settings).value_or(false));

    // Finds the n-th pop-up among the window's direct subviews, or null when there are fewer.
    // Index 0 holds the divisions and index 1 the colour, so this depends on the order in which
    // the window adds them.
    auto popUp = [](pf::ModalWindow& w, std::size_t n) {
        std::vector<pf::PopUpButton*> found;
        for (const auto& v : dynamic_cast<pf::Window&>(w).contentView()->subviews())
            if (auto* b = dynamic_cast<pf::PopUpButton*>(v.get()))
                found.push_back(b);
        return n < found.size() ? found[n] : nullptr;
    };
    // Answers are queued before the call that opens a window, because that call runs the window
    // modally and returns only after it has closed. The lambda runs while it is open; the number
    // is the result it closes with, 1 for OK and 0 for Cancel.
    pf::testing::ModalScript script;
    // OK stores the choice and the grid draws with it.
    script.answer(TevKV3LiveGridLineStateWindowController::kWindowIdentifier, 1, [&](pf::ModalWindow& w) {
        ASSERT_TRUE(popUp(w, 0) && popUp(w, 1));
        EXPECT_TRUE(popUp(w, 0)->selectItemWithTag(4));
        EXPECT_TRUE(popUp(w, 1)->selectItemWithTag(2));
    });
    p->changeGridLineColor(settings.get());
    EXPECT_EQ(grid->lineManagerNormal().divisions, 4);
    EXPECT_EQ(grid->lineManagerNormal().colorIndex, 2);
    // Read back from the defaults instead of the grid, to show that the choice was stored and not
    // just drawn.
    const pf::Value stored = ud.objectForKey(KVRawDevelopPlugin::kGridStateKey);
    EXPECT_EQ(stored["divisions"].integerValue(), 4);
    EXPECT_EQ(stored["colorIndex"].integerValue(), 2);
    // The window opens on the stored state; Cancel keeps it.
    script.answer(TevKV3LiveGridLineStateWindowController::kWindowIdentifier, 0, [&](pf::ModalWindow& w) {
        ASSERT_TRUE(popUp(w, 0));
        EXPECT_EQ(popUp(w, 0)->selectedItem()->tag(), 4);
        popUp(w, 0)->selectItemWithTag(8);
    });
    // The script picks 8 and cancels, so both checks below must still find the 4 stored before.
    p->changeGridLineColor(settings.get());
    EXPECT_TRUE(script.isFullyConsumed());
    EXPECT_EQ(grid->lineManagerNormal().divisions, 4);
    EXPECT_EQ(ud.objectForKey(KVRawDevelopPlugin::kGridStateKey)["divisions"].integerValue(), 4);

    // Stored states of the wrong type or out of range read as defaults or clamped.
    struct Case {
        pf::Value stored;
        bool loads;
        int divisions, colorIndex;
        double opacity;
    };
    // A string instead of a dictionary is not loaded and leaves the defaults of 3 divisions,
    // colour 0 and opacity 0.7. Inside a dictionary each field is judged alone: "4" is no number
    // and gives 3, 99 is cut to 8 and 1 raised to 2, a colour of -4 becomes 0, and the opacity is
    // held between 0.1 and 1.0.
    const Case cases[] = {
        {pf::Value("grid"), false, 3, 0, 0.7},
        {pf::Value(pf::Dictionary{{"divisions", pf::Value("4")}, {"colorIndex", pf::Value("red")}}), true, 3, 0, 0.7},
        {pf::Value(pf::Dictionary{{"divisions", pf::Value(int64_t(99))}, {"colorIndex", pf::Value(int64_t(-4))},
                                  {"opacity", pf::Value(7.0)}}),
         true, 8, 0, 1.0},
        {pf::Value(pf::Dictionary{{"divisions", pf::Value(int64_t(1))}, {"colorIndex", pf::Value(int64_t(5))},
                                  {"opacity", pf::Value(0.0)}}),
         true, 2, 5, 0.1},
    };
    for (const Case& c : cases) {
        // A key used by this test alone, so the function's own stored state is not disturbed while
        // the cases run.
        ud.setObject_forKey(c.stored, "TevUDGridStateTest");
        TevKV3LiveGridLineState state;
        EXPECT_EQ(state.loadFromUserDefaults_withKey(ud, "TevUDGridStateTest"), c.loads);
        EXPECT_EQ(state.values.divisions, c.divisions);
        EXPECT_EQ(state.values.colorIndex, c.colorIndex);
        EXPECT_DOUBLE_EQ(state.values.opacity, c.opacity);
    }
    ud.removeObjectForKey("TevUDGridStateTest");
    p->toggleVisibleGridLine(nullptr);
    ud.removeObjectForKey(KVRawDevelopPlugin::kGridStateKey);
}

// Works with zoom-in as the tool, so a press that goes through to the preview changes the
// magnification and a press the grid keeps does not. That one number tells the two apart in every
// step.
TEST_F(RawFunction, TheGridIsDraggedByItsLinesAndKeepsItsPlaceForTheNextVisit)
{
    auto& ud = pf::UserDefaults::standardUserDefaults();
    auto* p = openWithANewGrid();
    ASSERT_TRUE(p);
    auto grid = p->gridLineView();
    auto* preview = p->previewView().get();
    p->selectToolWithMatrixTag(0);
    const pf::Rect b = grid->bounds();
    // With 3 divisions this makes a cell wider than 30 points, so the drag by 24 stays within one
    // cell and the position does not wrap round.
    ASSERT_GT(b.width(), 90);
    const int n = grid->lineManagerNormal().divisions;
    // The first inner vertical line. At a width of 600 and 3 divisions it lies at 200.
    const double firstLine = std::floor(b.width() / n);
    // Halfway down the first row: on a vertical line, clear of the horizontal ones.
    const pf::Point onLine(firstLine, b.height() / (2 * n));

    // Hidden, the grid takes no press: the preview's zoom tool does.
    const double fitted = preview->magnification();
    // A hidden grid has no lines to grab, although the view is still there and still receives the
    // click.
    EXPECT_FALSE(grid->isPointOnLine(onLine));
    pf::testing::click(*grid, onLine);
    EXPECT_GT(preview->magnification(), fitted) << "the click went on to the preview";
    p->setViewModeToFit(nullptr);
    ASSERT_DOUBLE_EQ(preview->magnification(), fitted);

    p->toggleVisibleGridLine(nullptr);
    ASSERT_TRUE(grid->isPointOnLine(onLine));
    pf::testing::drag(*grid, onLine, pf::Point(onLine.x + 24, onLine.y + 10));
    EXPECT_DOUBLE_EQ(preview->magnification(), fitted) << "the drag moved the grid, not the picture";
    const pf::Point moved = grid->lineManagerNormal().position;
    // The position is a fraction of a cell, not a number of points: 24 points divided by a cell of
    // width / n. At a width of 600 and n = 3 that is 24 / 200 = 0.12.
    EXPECT_NEAR(moved.x, 24.0 * n / b.width(), 1e-9);
    EXPECT_DOUBLE_EQ(moved.y, 0) << "a vertical line moves sideways only";
    // Translates the fraction back into drawn lines: 600 * (1 + 0.12) / 3 = 224, the old line at
    // 200 plus the 24 points of the drag.
    const std::vector<double> xs = grid->lineManagerNormal().linePositions(b.minX(), b.width(), moved.x);
    EXPECT_NE(std::find(xs.begin(), xs.end(), std::floor(b.width() * (1 + moved.x) / n)), xs.end());
    // The drag itself stores the place; nothing has been closed or confirmed at this point.
    const pf::Value stored = ud.objectForKey(KVRawDevelopPlugin::kGridPositionKey);
    EXPECT_NEAR(stored["x"].realValue(), moved.x, 1e-9);
    EXPECT_DOUBLE_EQ(stored["y"].realValue(), 0);

    // A press inside a cell still reaches the preview.
    pf::testing::click(*grid, pf::Point(b.width() / (2 * n) + 2, b.height() / 2 + 3));
    EXPECT_GT(preview->magnification(), fitted);
    // The press inside the cell has zoomed the picture but must not have moved the grid.
    EXPECT_EQ(grid->lineManagerNormal().position, moved);
    p->setViewModeToFit(nullptr);

    // New settings keep the place; so does the next visit.
    pf::testing::ModalScript script;
    // OK without a change: storing the state again must not reset the position, which is kept
    // under a key of its own.
    script.answer(TevKV3LiveGridLineStateWindowController::kWindowIdentifier, 1, [](pf::ModalWindow&) {});
    p->changeGridLineColor(nullptr);
    EXPECT_TRUE(script.isFullyConsumed());
    EXPECT_EQ(grid->lineManagerNormal().position, moved);
    leave();
    select({0});
    ASSERT_TRUE(open() && developed());
    // Asks plugin() again, because p belongs to the visit that was left. The place now comes from
    // the stored value.
    EXPECT_NEAR(plugin()->gridLineView()->lineManagerNormal().position.x, moved.x, 1e-9);
    EXPECT_EQ(plugin()->gridLineView()->positionSaveKey(), KVRawDevelopPlugin::kGridPositionKey);

    // Stored positions: fractions wrap into a cell, wrong types read as 0.
    struct Case {
        pf::Value stored;
        bool loads;
        double x, y;
    };
    // A bare number is no dictionary, so the load fails and the position stays as it was. 1.25
    // wraps to 0.25 and -0.25 to 0.75, always upwards into 0..1. The string gives 0, and the whole
    // number 2 is a shift by full cells, which is 0 again.
    const Case cases[] = {
        {pf::Value(int64_t(3)), false, 0.5, 0.5},
        {pf::Value(pf::Dictionary{{"x", pf::Value(1.25)}, {"y", pf::Value(-0.25)}}), true, 0.25, 0.75},
        {pf::Value(pf::Dictionary{{"x", pf::Value("0.5")}, {"y", pf::Value(int64_t(2))}}), true, 0, 0},
    };
    for (const Case& c : cases) {
        ud.setObject_forKey(c.stored, "TevUDGridPositionTest");
        TevKV3LiveGridLineManager manager;
        // Starts from a value that no successful case results in, so a position that was left
        // alone can be told from one that was read as 0.
        manager.position = pf::Point(0.5, 0.5);
        EXPECT_EQ(manager.loadPositionFromUserDefaults_withKey(ud, "TevUDGridPositionTest"), c.loads);
        EXPECT_DOUBLE_EQ(manager.position.x, c.x);
        EXPECT_DOUBLE_EQ(manager.position.y, c.y);
    }
    ud.removeObjectForKey("TevUDGridPositionTest");
    plugin()->toggleVisibleGridLine(nullptr);
    ud.removeObjectForKey(KVRawDevelopPlugin::kGridPositionKey);
    ud.removeObjectForKey(KVRawDevelopPlugin::kGridStateKey);
}

// Uses the number of finished developments to tell where a picture came from: one that appears
// while the count is unchanged can only be the embedded preview. The file without such a preview
// has to wait for its development.
TEST_F(RawFunction, TheEmbeddedPreviewShowsFirstUntilTheDevelopmentEnds)
{
    ZRTestDNG d;
    d.width = 960;
    d.height = 640;
    d.withPreview = true;
    d.scene = [](int x, int) { return std::array<double, 3>{0.1 + 0.5 * x / 960.0, 0.3, 0.2}; };
    d.write(folder_ + "/p.dng");
    dng("q.dng", 960, 640);
    openWindow(2);
    // Opens on q.dng, so that the first hand-over in the loop, p.dng, is a change of file.
    select({1});
    ASSERT_TRUE(open());
    auto* p = plugin();
    ASSERT_TRUE(developed());
    auto* preview = p->previewView().get();
    struct Case {
        const char* name;
        bool firstPicture;
    };
    for (const Case& c : {Case{"p.dng", true}, Case{"q.dng", false}}) {
        // Taken before the hand-over; the checks below compare against this number and not against
        // a total, which earlier files have raised.
        const int passes = preview->developmentCount();
        // The camera's preview is read away from the main thread: the hand-over shows nothing yet.
        p->setObjectPath_sender({folder_ + "/" + c.name}, nullptr);
        EXPECT_FALSE(preview->hasImage()) << c.name;
        // The first picture: the camera's preview before any development ends, or the
        // development itself without one.
        ASSERT_TRUE(pf::testing::runMainLoopUntil([&] { return preview->hasImage(); }, 30)) << c.name;
        // For p.dng the count must be unchanged when the first picture shows, for q.dng it must
        // have risen. Comparing the two booleans covers both.
        EXPECT_EQ(preview->developmentCount() == passes, c.firstPicture) << c.name;
        if (c.firstPicture) {
            // 960 / 4 = 240, the width expected on the next line. The view records the ratio, so
            // coordinates can still be counted in pixels of the full picture.
            EXPECT_EQ(preview->subSampling(), 4) << "the preview is a quarter of the picture";
            EXPECT_EQ(preview->image()->width(), 240);
        }
        ASSERT_TRUE(developed()) << c.name;
        EXPECT_GT(preview->developmentCount(), passes);
        EXPECT_EQ(preview->image()->width(), 960 / preview->subSampling()) << "the development replaced it";
    }
}

// Runs the import twice from the real button, first with a setting that has no picture mode and
// then with one that has. The order matters: the mode is still 0 after the first file, so the 1
// after the second can only come from the profile.
TEST_F(RawFunction, APictureProfileIsImportedFromThePictureModesButton)
{
    const std::string a = dng("a.dng", 400, 300);
    auto* p = openDevelopedOnFirst(1);
    ASSERT_TRUE(p);
    auto* control = p->rawDevControl();
    auto* button = dynamic_cast<pf::Button*>(control->importProfileButton());
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->superview(), control->pictureModeView());
    // A profile sets the picture mode; a setting without one is no profile.
    const std::string profile = folder_ + "/vivid.xml", other = folder_ + "/exposure.xml";
    // Writes the two setting files in the form the import reads, so the test keeps no file format
    // of its own.
    KVMySettingWriteXMLForRawDevPlugin writer;
    ASSERT_TRUE(writer.writeToFile_withParameters(
        profile, pf::Value(pf::Dictionary{{"kKVRawDevPluginParameters",
                                           pf::Value(pf::Dictionary{{"zrPictureMode", pf::Value(pf::Dictionary{
                                                                                          {"zrSettingValue", pf::Value(int64_t(1))}})}})}})));
    ASSERT_TRUE(writer.writeToFile_withParameters(
        other, pf::Value(pf::Dictionary{{"kKVRawDevPluginParameters",
                                         pf::Value(pf::Dictionary{{"zrExposureBias", pf::Value(pf::Dictionary{
                                                                                         {"zrSettingValue", pf::Value(1.0)}})}})}})));
    struct Case {
        std::string file;
        bool okEnabled;
        double pictureMode;
    };
    const Case cases[] = {{other, false, 0}, {profile, true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        pf::testing::ModalScript script;
        // Starts as the opposite of what is expected; if the window's script never ran or found no
        // OK button, the comparison below fails.
        bool okEnabled = !c.okEnabled;
        // Presses the choose button inside the open window, which opens the file panel answered by
        // the second script entry, and only then looks at OK. The two loops stay separate because
        // OK's state depends on the file that has been chosen.
        script.answer(TevRawDevImportProfileWindowController::kWindowIdentifier, 1, [&](pf::ModalWindow& w) {
            for (const auto& v : dynamic_cast<pf::Window&>(w).contentView()->subviews())
                if (auto* b = dynamic_cast<pf::Button*>(v.get()); b && b->title() == "Choose…")
                    b->performClick();
            for (const auto& v : dynamic_cast<pf::Window&>(w).contentView()->subviews())
                if (auto* b = dynamic_cast<pf::Button*>(v.get()); b && b->title() == "OK")
                    okEnabled = b->isEnabled();
        });
        script.answer("openPanel", 1, [&](pf::ModalWindow& w) { pf::SavePanel::forWindow(w)->choosePaths({c.file}); });
        button->performClick();
        EXPECT_TRUE(script.isFullyConsumed());
        EXPECT_EQ(okEnabled, c.okEnabled);
        // The fallback -9 is no value of this field, so a field that cannot be read does not pass
        // for a 0.
        EXPECT_DOUBLE_EQ(control->pictureModeView()->fieldValue("zrSettingValue").value_or(-9), c.pictureMode);
        EXPECT_DOUBLE_EQ(control->exposureBiasView()->fieldValue("zrSettingValue").value_or(-9), 0.0)
            << "only a profile's picture mode is taken";
    }
    EXPECT_EQ(p->parametersForFile(a)["zrPictureMode"]["zrSettingValue"].integerValue(), 1) << "stored for the file";
}

// Checks the conversion from a point in the original picture to the point as displayed, used for
// the position in the status bar. It needs no window: the function is static and takes the angle
// and the size.
TEST_F(RawFunction, StatusBarPositionFollowsTheAngle)
{
    struct Case {
        int angle;
        pf::Point original;
        pf::Size size;
        pf::Point shown;
    };
    // Points are pixel indexes, so mirrored values count from size - 1. At 90 degrees x is 3000 -
    // 1 - 20 = 2979 and y is the old x, 10. At 180 degrees x is 4000 - 1 - 10 = 3989. -90 has to
    // give the same as 270.
    const Case cases[] = {
        {90, {10, 20}, {4000, 3000}, {2979, 10}},
        {180, {10, 20}, {4000, 3000}, {3989, 2979}},
        {270, {10, 20}, {4000, 3000}, {20, 3989}},
        {0, {10, 20}, {4000, 3000}, {10, 20}},
        {-90, {10, 20}, {4000, 3000}, {20, 3989}},
    };
    for (const auto& c : cases) {
        const pf::Point p = KVRawDevPluginView::displayedPointForOriginalPoint_angle_originalSize(c.original, c.angle, c.size);
        EXPECT_EQ(p.x, c.shown.x) << c.angle;
        EXPECT_EQ(p.y, c.shown.y) << c.angle;
    }
}

// Asks the strip's delegate method for a menu as a right click would and compares the menu objects
// themselves. Then it performs items by tag and looks at the strip, which proves that the items
// are wired to it.
TEST_F(RawFunction, ContextMenusOfTheStripHaveTheirItemsAndEachActs)
{
    dng("a.dng");
    dng("b.dng");
    dng("c.dng");
    openWindow(3);
    select({0});
    ASSERT_TRUE(open());
    auto* p = plugin();
    EXPECT_EQ(p->contextMenuThumbNone()->numberOfItems(), 10);
    EXPECT_EQ(p->contextMenuThumbOne()->numberOfItems(), 21);
    EXPECT_EQ(p->contextMenuThumbMulti()->numberOfItems(), 20);
    auto strip = p->pluginThumbnailView();
    const pf::Event e = pf::Event::mouseEvent(pf::Event::Type::RightMouseDown, pf::Point(10, 10));
    struct Case {
        std::vector<std::size_t> selection;
        std::shared_ptr<pf::Menu> expected;
    };
    // The size of the selection picks the menu: none, exactly one, or several.
    const Case cases[] = {{{}, p->contextMenuThumbNone()}, {{1}, p->contextMenuThumbOne()}, {{0, 2}, p->contextMenuThumbMulti()}};
    for (const auto& c : cases) {
        strip->unselectAll();
        if (!c.selection.empty())
            strip->selectThumbnailsAtIndexes_expandSelection_postNotification(c.selection, false, false);
        auto menu = p->thumbnailView_needMenuForEvent(strip.get(), e);
        // Two levels: the method may give no answer, and the answer may hold no menu. Both have to
        // be ruled out before the comparison.
        ASSERT_TRUE(menu && *menu);
        EXPECT_EQ(*menu, c.expected) << c.selection.size();
    }
    // Check and uncheck all, select the checked: each acts on the strip.
    strip->unselectAll();
    auto multi = p->contextMenuThumbMulti();
    ASSERT_TRUE(multi->itemWithTag(2248)->performAction());
    for (const auto& t : strip->thumbnailsIgnoreFilter(true))
        EXPECT_TRUE(t->isChecked());
    ASSERT_TRUE(multi->itemWithTag(2249)->performAction());
    for (const auto& t : strip->thumbnailsIgnoreFilter(true))
        EXPECT_FALSE(t->isChecked());
    // One thumbnail is checked by hand, and the command must replace the selection with it alone.
    // Index 2 was part of no selection left over from the loop, as everything was unselected in
    // between.
    strip->thumbnailAtIndex(2)->setChecked(true);
    ASSERT_TRUE(multi->itemWithTag(2253)->performAction());
    const auto selected = strip->selectedThumbnailsSetIgnoreFilter(true);
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected.front(), strip->thumbnailAtIndex(2));
    // Tag 297 of the menus does nothing.
    const auto before = p->filePath();
    ASSERT_TRUE(multi->itemWithTag(297)->performAction());
    EXPECT_EQ(p->filePath(), before);
}

// First the function is opened on a JPEG, which leaves it without a current file, and everything
// that needs a picture must be off. Then a RAW file is opened under three settings of the quality
// option to see which controls come on.
TEST_F(RawFunction, ControlAreaFollowsTheOpenImageAndTheQualityOption)
{
    dng("a.dng");
    jpeg("b.jpg");
    openWindow(2);
    select({1});
    {
        // The JPEG is not taken, and the window says so.
        pf::testing::ModalScript script;
        // Opening on the JPEG brings up an alert and waits for it, so the answer is queued first.
        // The command still opens the function.
        script.answer(pf::AlertFirstButtonReturn);
        ASSERT_TRUE(open());
        EXPECT_TRUE(script.isFullyConsumed());
    }
    auto* p = plugin();
    auto* c = p->controlAreaViewController();
    // The JPEG alone is not taken: no file is current.
    if (p->filePath())
        p->setFilePath(std::nullopt);
    // Called directly so that the controls are settled for the state without a file, whichever way
    // it came about.
    p->setControllAriaEnableOrDisableWhetherFileSelected();
    for (auto* b : {c->fitButton().get(), c->actualSizeButton().get(), c->rotateCWButton().get(),
                    c->rotateCCWButton().get(), c->iSystemButton().get(), c->hiliteButton().get()})
        EXPECT_FALSE(b->isEnabled()) << b->toolTip();
    EXPECT_FALSE(c->toolMatrix()->isEnabled());
    EXPECT_FALSE(window_->validateMenuItem(*probe(830)).value_or(true)) << "830 follows the function";

    struct Case {
        const char* quality;
        bool iSystem;
    };
    // A quality that was never stored counts like 1: the last button and its menu command are
    // offered. Only a stored 0 turns them off.
    for (const Case& q : {Case{"unset", true}, Case{"0", false}, Case{"1", true}}) {
        auto& d = pf::UserDefaults::standardUserDefaults();
        if (std::string(q.quality) == "unset")
            d.removeObjectForKey(KVRawDevelopPlugin::kPreviewQualityKey);
        else
            d.setObject_forKey(pf::Value(std::int64_t(std::stoi(q.quality))), KVRawDevelopPlugin::kPreviewQualityKey);
        // Clears the current file first, because handing over the path that is already open does
        // nothing, and the new option would not be looked at.
        p->setFilePath(std::nullopt);
        p->setObjectPath_sender({folder_ + "/a.dng"}, nullptr);
        ASSERT_TRUE(developed());
        EXPECT_TRUE(c->fitButton()->isEnabled()) << q.quality;
        EXPECT_TRUE(c->toolMatrix()->isEnabled()) << q.quality;
        EXPECT_EQ(c->iSystemButton()->isEnabled(), q.iSystem) << q.quality;
        EXPECT_EQ(window_->validateMenuItem(*probe(830)).value_or(false), q.iSystem) << q.quality;
    }
    pf::UserDefaults::standardUserDefaults().removeObjectForKey(KVRawDevelopPlugin::kPreviewQualityKey);
}

// Sends key events to the method the preview asks before it handles a key. The result matters as
// well as the effect: page up and page down answer NO, the letters answer YES.
TEST_F(RawFunction, KeysMoveDeleteAndToggleTheSelectionBoxes)
{
    dng("a.dng");
    dng("b.dng");
    dng("c.dng");
    openWindow(3);
    select({0});
    ASSERT_TRUE(open());
    auto* p = plugin();
    ASSERT_TRUE(developed());
    // Builds a key press with both the key code and the characters, as a and A share one code and
    // differ only in the characters.
    auto key = [](int code, const std::string& chars) {
        return pf::Event::keyEvent(pf::Event::Type::KeyDown, code, chars);
    };
    ASSERT_TRUE(p->filePath());
    // Page down shows the next picture and answers NO; page up goes back.
    EXPECT_FALSE(p->editView_willKeyDown(key(pf::KeyCode::PageDown, "")));
    EXPECT_EQ(*p->filePath(), folder_ + "/b.dng");
    EXPECT_FALSE(p->editView_willKeyDown(key(pf::KeyCode::PageUp, "")));
    EXPECT_EQ(*p->filePath(), folder_ + "/a.dng");
    // a and A toggle box A for the selection, through the real selection boxes.
    const std::string a = folder_ + "/a.dng";
    EXPECT_TRUE(p->editView_willKeyDown(key(pf::KeyCode::A, "a")));
    EXPECT_TRUE(ZRDBVirtualFolder::selectionA()->containsPath(a));
    // The second press takes the file out again, so the box is used as a switch and not only
    // filled.
    EXPECT_TRUE(p->editView_willKeyDown(key(pf::KeyCode::A, "A")));
    EXPECT_FALSE(ZRDBVirtualFolder::selectionA()->containsPath(a));
    EXPECT_TRUE(p->editView_willKeyDown(key(pf::KeyCode::B, "b")));
    EXPECT_TRUE(ZRDBVirtualFolder::selectionB()->containsPath(a));
    // Any other key answers YES and changes nothing.
    EXPECT_TRUE(p->editView_willKeyDown(key(pf::KeyCode::X, "x")));
    EXPECT_EQ(*p->filePath(), a);
}

// Turns the file four times and reads the orientation back with exiftool after each turn, so the
// file itself is checked and not just the preview. The last part takes the write permission away
// to see a turn that does not happen.
TEST_F(RawFunction, FourClockwiseTurnsRotateTheFileFourTimes)
{
    const std::string file = dng("a.dng", 96, 64, 1);
    openWindow(1);
    select({0});
    ASSERT_TRUE(open());
    auto* p = plugin();
    ASSERT_TRUE(developed());
    // Clockwise from orientation 1 the Exif values run 6, 3, 8 and back to 1, for 90, 180, 270 and
    // 0 degrees.
    const std::pair<int, std::string> steps[] = {{90, "6"}, {180, "3"}, {270, "8"}, {0, "1"}};
    for (const auto& [angle, orientation] : steps) {
        p->rotateCW(nullptr);
        EXPECT_EQ(p->previewView()->angle(), angle);
        // With -n and -s3 exiftool prints the bare number, 6 and not a description, which is what
        // the table holds.
        EXPECT_EQ(commandOutput("exiftool -n -s3 -Orientation " + quoted(file)), orientation) << angle;
        // The parameters turn a saved file as the new orientation alone would.
        const pf::Value params = p->rawDevControl()->collectParametersFromControls();
        ASSERT_TRUE(params["zrRotate"].isNumber());
        // Both sides are brought into 0..359 before they are compared, since they may differ by
        // full turns or in sign: -90 becomes (-90 + 360) % 360 = 270, and 360 becomes 0.
        EXPECT_EQ((params["zrRotate"].integerValue() % 360 + 360) % 360,
                  (KVRawDevEngine::angleForParameters_orientation(pf::Value(pf::Dictionary{}),
                                                                   uint16_t(std::stoi(orientation))) % 360 + 360) % 360)
            << angle;
    }
    // A file the host does not turn keeps its preview as it was.
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    // File permissions do not stop root, so as root the turn would succeed and the check is left
    // out.
    if (::geteuid() != 0) {
        p->rotateCW(nullptr);
        EXPECT_EQ(p->previewView()->angle(), 0);
        EXPECT_EQ(commandOutput("exiftool -n -s3 -Orientation " + quoted(file)), "1");
    }
    ::chmod(file.c_str(), 0644);
}

// Places a frame and a digital shift, then turns the picture four times by a quarter. After each
// turn the frame in the control, the frame on the preview and the angle inside the shift filter
// must agree; after four turns the frame has to be exactly the first one again.
TEST_F(RawFunction, ATurnTakesTheTrimmingFrameAndTheDigitalShiftAlongAndALoadedSettingDropsTheFrame)
{
    auto& d = pf::UserDefaults::standardUserDefaults();
    // Without this the first digital-shift change would open its warning, and this test has no
    // script that answers it.
    d.setBool_forKey(true, KVRawDevelopPlugin::kDigitalShiftHideWarningKey);
    dng("a.dng", 96, 64, 1);
    auto* p = openDevelopedOnFirst(1);
    ASSERT_TRUE(p);
    auto* control = p->rawDevControl();
    auto* preview = p->previewView().get();
    // The area is given first and then shown: adding the frame object takes the rectangle that the
    // control holds.
    control->setArea(pf::Rect(10, 5, 40, 30));
    control->addTrimmingFrameObject();
    ASSERT_EQ(preview->trimmingFrameRect(), pf::Rect(10, 5, 40, 30));
    ASSERT_TRUE(control->digitalShiftView()->userSetFieldValue("zrDigitalShiftApply", 1));
    ASSERT_TRUE(control->digitalShiftView()->userSetFieldValue("zrDigitalShiftAngle", 8));
    ASSERT_TRUE(developed());
    // Fetches the filter from the list afresh each time, because a change may put a new object in
    // its place; a pointer kept from before the turn could show an old angle.
    auto shiftFilter = [&] {
        return std::dynamic_pointer_cast<CTevIPFilterDigitalShift>(
            preview->filterImage()->filterList()->filterWithID(kTevFilterDigitalShift));
    };
    ASSERT_TRUE(shiftFilter());
    EXPECT_EQ(shiftFilter()->imageAngle(), 0);

    // The frame is in the turned picture's points: each quarter turn moves it with the picture.
    struct Step {
        int angle;
        pf::Rect frame;
    };
    // In a 96 x 64 picture the frame (10, 5, 40, 30) turned by 90 degrees starts at x = 64 - 5 -
    // 30 = 29 and y = 10, with its sides swapped. At 180 degrees it starts at 96 - 10 - 40 = 46
    // and 29, at 270 degrees at 5 and 46.
    const Step steps[] = {{90, pf::Rect(29, 10, 30, 40)}, {180, pf::Rect(46, 29, 40, 30)},
                          {270, pf::Rect(5, 46, 30, 40)}, {0, pf::Rect(10, 5, 40, 30)}};
    for (const Step& s : steps) {
        // Read before the turn, so the wait at the end of the step can ask for one more pass than
        // this.
        const int passes = preview->developmentCount();
        p->rotateCW(nullptr);
        EXPECT_EQ(preview->angle(), s.angle);
        EXPECT_EQ(control->area(), s.frame) << s.angle;
        EXPECT_EQ(preview->trimmingFrameRect(), s.frame) << s.angle;
        ASSERT_TRUE(shiftFilter());
        EXPECT_EQ(shiftFilter()->imageAngle(), s.angle) << "the correction turns with the picture";
        EXPECT_TRUE(pf::testing::runMainLoopUntil([&] { return preview->developmentCount() > passes; }, 30))
            << "the shifted file develops again at " << s.angle;
    }

    // A setting loaded with no frame due takes the frame away.
    p->applyMySetting(pf::Value(pf::Dictionary{
        {KVRawDevPaletteSettings::kParametersKey,
         pf::Value(pf::Dictionary{{"zrExposureBias", pf::Value(pf::Dictionary{{"zrSettingValue", pf::Value(0.5)}})}})}}));
    // The setting holds only an exposure and says nothing of a crop, and that alone must remove
    // the frame from the control and from the preview.
    EXPECT_FALSE(control->hasTrimmingFrameObject());
    EXPECT_TRUE(preview->trimmingFrameRect().isEmpty());
    d.removeObjectForKey(KVRawDevelopPlugin::kDigitalShiftHideWarningKey);
}

// Looks at the dialog at the moment each development begins, through the notification the view
// posts, because by the time the test regains control it has closed again. The last part calls the
// show and hide methods directly.
TEST_F(RawFunction, TheProgressDialogShowsWhileALargeOrSlowPictureDevelops)
{
    dng("a.dng", 2400, 1800);
    auto* p = openDevelopedOnFirst(1);
    ASSERT_TRUE(p);
    auto* preview = p->previewView().get();
    auto* dialog = KVAsyncProgressDialog::sharedDialog();
    // Whether the dialog showed as each pass began.
    std::vector<bool> shownAtBegin;
    // Only this preview's notifications are heard. The block writes to a local list, so it is
    // removed at the end of the test.
    auto token = pf::NotificationCenter::defaultCenter().addObserverForName_object_usingBlock(
        kZRRawDevViewBeginDevelopmentThread, preview,
        [&](const pf::Notification&) { shownAtBegin.push_back(dialog->isVisible()); });
    // Runs one change and waits until a pass has ended and the development thread is idle. It
    // answers whether the dialog was visible when the last pass began. The last one counts because
    // a single change may start several passes.
    auto passWith = [&](const std::function<void()>& change) {
        shownAtBegin.clear();
        const int passes = preview->developmentCount();
        change();
        EXPECT_TRUE(pf::testing::runMainLoopUntil(
            [&] { return preview->developmentCount() > passes && !preview->isDevelopmentThreadRunning(); }, 60));
        EXPECT_TRUE(p->waitForDevelopment(60));
        EXPECT_FALSE(dialog->isVisible()) << "the dialog closes when the pass ends";
        return !shownAtBegin.empty() && shownAtBegin.back();
    };
    // Fitted, the picture is small: no dialog.
    EXPECT_FALSE(passWith([&] { p->rawDevControl()->exposureBiasView()->userSetFieldValue("zrSettingValue", 0.3); }));
    // At full size (4.3 megapixels) with a geometric filter, the next pass shows it.
    passWith([&] { p->setViewModeToActualSize(nullptr); });
    // The larger development is a condition for the dialog, so the test makes sure of it before it
    // switches the filter on.
    ASSERT_EQ(preview->subSampling(), 1);
    pf::UserDefaults::standardUserDefaults().setBool_forKey(true, KVRawDevelopPlugin::kDigitalShiftHideWarningKey);
    // Digital shift is the geometric filter of this case; the next line makes sure that it really
    // is in the preview's list.
    ASSERT_TRUE(p->rawDevControl()->digitalShiftView()->userSetFieldValue("zrDigitalShiftApply", 1));
    ASSERT_TRUE(preview->filterImage()->filterList()->filterWithID(kTevFilterDigitalShift));
    EXPECT_TRUE(passWith([&] { p->rawDevControl()->exposureBiasView()->userSetFieldValue("zrSettingValue", 0.6); }));
    // Over the edit cache, never.
    preview->setIsEditCache(true);
    p->showAsyncProgress(nullptr);
    EXPECT_FALSE(dialog->isVisible());
    preview->setIsEditCache(false);
    // The same call with the cache mark taken away does show the dialog, so it was the mark that
    // held it back above.
    p->showAsyncProgress(nullptr);
    EXPECT_TRUE(dialog->isVisible());
    p->hideAsyncProgress(nullptr);
    EXPECT_FALSE(dialog->isVisible());
    pf::NotificationCenter::defaultCenter().removeObserver(token);
    pf::UserDefaults::standardUserDefaults().removeObjectForKey(KVRawDevelopPlugin::kDigitalShiftHideWarningKey);
}

// Goes the user's way through the export: the tool button, the export window with its folder
// field, and its own export button. The job then runs on its own, so the test waits for its end
// and for the marks on the strip separately.
TEST_F(RawFunction, DevelopAndSaveRunsTheExportJobAndUnchecksEachSavedFile)
{
    dng("a.dng", 128, 96);
    dng("b.dng", 128, 96);
    dng("c.dng", 128, 96);
    openWindow(3);
    select({0, 1});
    ASSERT_TRUE(open());
    auto* p = plugin();
    ASSERT_TRUE(developed());
    const std::string out = tempDir() + "/out";
    fs::create_directories(out);

    // Nothing checked: the message, and no export.
    for (const auto& t : p->pluginThumbnailView()->thumbnailsIgnoreFilter(true))
        t->setChecked(false);
    {
        pf::testing::ModalScript script;
        script.answer(pf::AlertFirstButtonReturn);
        p->doPluginToolButton(p->developAndSaveButton().get());
        EXPECT_TRUE(script.isFullyConsumed());
        // No export command was made at all, rather than one that was made and cancelled.
        EXPECT_FALSE(p->exportCommand());
    }
    // a and c are checked while a and b were selected in the browser. Two files written, with c
    // among those unchecked, shows that the marks decide what is exported and not the selection.
    p->pluginThumbnailView()->thumbnailAtIndex(0)->setChecked(true);
    p->pluginThumbnailView()->thumbnailAtIndex(2)->setChecked(true);
    {
        pf::testing::ModalScript script;
        // While the export window is open the callback fills in the folder, takes the second entry
        // of the post-process pop-up and presses the window's own button, so the command's normal
        // checks run.
        script.answer(TevExportCommand::kWindowIdentifier, 1, [&](pf::ModalWindow&) {
            auto cmd = p->exportCommand();
            cmd->folderField()->setStringValue(out);
            ASSERT_TRUE(cmd->postProcessPopUp());
            cmd->postProcessPopUp()->selectItemAtIndex(1);
            cmd->exportButton()->performClick();
        });
        p->doPluginToolButton(p->developAndSaveButton().get());
        EXPECT_TRUE(script.isFullyConsumed()) << (script.problems().empty() ? "" : script.problems().front());
    }
    ASSERT_TRUE(p->exportCommand() && p->exportCommand()->saved());
    auto op = p->exportCommand()->operation();
    ASSERT_TRUE(op);
    // The end of the operation and the removal of the marks are two events: the strip is updated
    // through the main loop and may lag behind, hence a second wait below.
    ASSERT_TRUE(spinUntil([&] { return op->isFinished(); }, 60));
    ASSERT_TRUE(spinUntil([&] { return !p->pluginThumbnailView()->thumbnailAtIndex(2)->isChecked(); }, 10));
    EXPECT_FALSE(p->pluginThumbnailView()->thumbnailAtIndex(0)->isChecked());
    EXPECT_EQ(op->writtenFiles().size(), 2u);
    for (const auto& f : op->writtenFiles()) {
        EXPECT_EQ(fs::path(f).parent_path(), fs::path(out));
        // exiftool tells the type from the content, so this is more than a check of the file
        // name's ending.
        EXPECT_EQ(commandOutput("exiftool -s3 -FileType " + quoted(f)), "JPEG") << f;
    }
    EXPECT_FALSE(p->isParameterChanged());
}

// First the parser alone on plain strings, then the series test on real files whose model name is
// written into the DNG. A null property and a path without a file must be answered and not crash.
TEST_F(RawFunction, ModelNamesAreParsedAndTheSeriesIsToldFromTheFile)
{
    struct Parse {
        const char* text;
        std::optional<std::string> prefix;
        std::optional<std::int64_t> number;
        std::optional<std::string> suffix;
    };
    // The prefix is what stands before the dash, and the number must follow the dash at once:
    // "E-M1MarkII" has none and therefore no suffix either. Without a dash the whole text is the
    // prefix. Twenty digits do not fit into 64 bits and give no number, and an empty prefix gives
    // none of the three.
    const Parse parses[] = {
        {"V-5", "V", 5, std::nullopt},
        {"E-M1MarkII", "E", std::nullopt, std::nullopt},
        {"X-100 Pro", "X", 100, " Pro"},
        {"NoDash", "NoDash", std::nullopt, std::nullopt},
        {"V-99999999999999999999", "V", std::nullopt, std::nullopt},
        {"-5", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : parses) {
        const auto d = KVRawDevelopPluginHelper::parseModelName(c.text);
        // Null stands for a key that is not in the dictionary, which the checks turn into nullopt.
        // An absent suffix is thus told from an empty one.
        auto get = [&](const char* key) -> const pf::Value* {
            auto it = d.find(key);
            return it == d.end() ? nullptr : &it->second;
        };
        // The full name is present for every input, also where nothing else could be parsed.
        ASSERT_TRUE(get(kKVRawDevelopPluginKeyModelName)) << c.text;
        EXPECT_EQ(get(kKVRawDevelopPluginKeyModelName)->stringValue(), c.text);
        EXPECT_EQ(get(kKVRawDevelopPluginKeyModelPrefix) ? std::optional<std::string>(get(kKVRawDevelopPluginKeyModelPrefix)->stringValue()) : std::nullopt, c.prefix) << c.text;
        EXPECT_EQ(get(kKVRawDevelopPluginKeyModelNumber) ? std::optional<std::int64_t>(get(kKVRawDevelopPluginKeyModelNumber)->integerValue()) : std::nullopt, c.number) << c.text;
        EXPECT_EQ(get(kKVRawDevelopPluginKeyModelSuffix) ? std::optional<std::string>(get(kKVRawDevelopPluginKeyModelSuffix)->stringValue()) : std::nullopt, c.suffix) << c.text;
    }
    // The prefix is compared with its case, so "v-20" is not of the series, while the number does
    // not matter for V: 5, 30 and 300 all count.
    const std::pair<const char*, bool> series[] = {{"V-5", true}, {"v-20", false}, {"V-300", true}, {"X-5", false}, {"V-30", true}};
    for (const auto& [model, isSeries] : series) {
        ZRTestDNG d;
        d.model = model;
        // One path is written over for each model and opened anew, so a result remembered by path
        // would show up as the previous model's answer.
        const std::string path = folder_ + "/model.dng";
        d.write(path);
        auto property = TevImgProperty::openFile(path);
        ASSERT_TRUE(property) << model;
        EXPECT_EQ(KVRawDevelopPluginHelper::isVaskSeriesWithImageProperty(property.get()), isSeries) << model;
        EXPECT_EQ(KVRawDevelopPluginHelper::modelNameWithFile(path), std::optional<std::string>(model));
    }
    EXPECT_FALSE(KVRawDevelopPluginHelper::isVaskSeriesWithImageProperty(nullptr));
    EXPECT_FALSE(KVRawDevelopPluginHelper::modelNameWithFile(folder_ + "/missing.dng"));
}

// Switches straight from the RAW function to another one and back to the browser. Both bundles are
// the built ones, and the window gets them from a provider set by this test.
TEST_F(RawFunction, AnotherFunctionOpensFromTheRawFunction)
{
    dng("a.dng");
    auto backup = pf::Bundle::bundleWithPath(std::string(LUMIO_PLUGINS_DIR) + "/TevBackup.plugin");
    ASSERT_TRUE(backup && backup->principalClass());
    openWindow(1);
    // Answers the two types this test uses and null for all others. The bundles are captured by
    // value, so they stay alive as long as the window keeps the provider.
    window_->setPluginBundleProvider([raw = bundle_, backup](std::int32_t type) {
        return type == 23 ? raw : (type == 37 ? backup : nullptr);
    });
    select({0});
    ASSERT_TRUE(open());
    ASSERT_TRUE(developed());
    window_->doPluginToolButton_tag(nullptr, 373);
    // The switch happens on a later turn of the run loop, so the type is waited for and not read
    // at once. 37 is the type the provider links to the other bundle.
    ASSERT_TRUE(spinUntil([&] { return window_->getCurrentPluginType() == 37; }, 10));
    window_->doPluginToolButton_tag(nullptr, 311);
    // Ends on type 3, so TearDown() finds no open function and does not leave again.
    ASSERT_TRUE(spinUntil([&] { return window_->getCurrentPluginType() == 3; }, 10));
}

// Writes a subject area into one file and none into the other, and compares the frames the plug-in
// reads. Then it clicks beside the frame in view coordinates, just inside and just outside the
// widened area.
TEST_F(RawFunction, FocusFramesComeFromTheFileAndAThinFrameIsHitTenPointsWide)
{
    const std::string file = dng("f.dng", 960, 640);
    // The Exif subject area of four numbers is centre x, centre y, width and height. The echo runs
    // only when exiftool succeeded, so "ok" is the whole output of a good run.
    ASSERT_EQ(commandOutput("exiftool -q -overwrite_original -SubjectArea='480 320 2 40' " + quoted(file) + " && echo ok"), "ok");
    dng("plain.dng", 960, 640);
    openWindow(2);
    select({0});
    ASSERT_TRUE(open());
    auto* p = plugin();
    ASSERT_TRUE(developed());
    EXPECT_EQ(p->focusFrameType(), 1);
    ASSERT_EQ(p->focusFrameRects().size(), 1u);
    // From the centre to the corner: 480 - 2 / 2 = 479 and 320 - 40 / 2 = 300.
    EXPECT_EQ(p->focusFrameRects().front(), pf::Rect(479, 300, 2, 40));
    p->setVisibleFocusFrame(true);
    EXPECT_TRUE(p->previewView()->focusFramesVisible());
    // The frame is kept in pixels of the original, and clicks come in points of the view. Fitted,
    // its 2 pixels shrink further, which is why the hit area is widened.
    const pf::Rect v = p->previewView()->viewRectForOriginalRect(p->focusFrameRects().front());
    ASSERT_LT(v.width(), 9.0) << "fitted, the frame is thin on screen";
    // Five points left of the frame's left edge is inside; six is not.
    EXPECT_FALSE(p->editView_clickedFocusFrameAtPoint(pf::Point(v.minX() - 6, v.midY())));
    // The click that missed leaves the view fitted (mode 2). The one that hits switches to a set
    // magnification of 100 %.
    EXPECT_EQ(p->previewView()->viewMode(), 2);
    EXPECT_TRUE(p->editView_clickedFocusFrameAtPoint(pf::Point(v.minX() - 4, v.midY())));
    EXPECT_EQ(p->previewView()->viewMode(), 0);
    EXPECT_DOUBLE_EQ(p->previewView()->magnification(), 1.0);
    // A file without a subject area has none.
    p->setObjectPath_sender({folder_ + "/plain.dng"}, nullptr);
    ASSERT_TRUE(developed());
    EXPECT_EQ(p->focusFrameType(), 0);
    EXPECT_FALSE(p->previewView()->focusFramesVisible());
    // Switches the frames off again, as the choice was made in this test.
    p->setVisibleFocusFrame(false);
}

// Uses a picture that is half black and half far above white, so each warning should mark about
// half of all pixels and nothing when it is off. The counts come from the preview, the states from
// the menu item and the button.
TEST_F(RawFunction, HighlightAndShadowWarningsMarkClippedAndBlockedPixels)
{
    auto* p = openClipped();
    ASSERT_TRUE(p);
    auto* preview = p->previewView().get();
    EXPECT_EQ(preview->hilitePixelCount(), 0u);
    auto hilite = probe(10009), shadow = probe(10010);
    ASSERT_TRUE(p->validateMenuItem(*hilite).value_or(false));
    p->onShowHideHilite(hilite.get());
    EXPECT_TRUE(preview->showHilite());
    // The area of the picture as shown, which may be sub-sampled, so the counts are compared with
    // this and not with 128 x 64.
    const std::size_t area = std::size_t(preview->image()->width()) * std::size_t(preview->image()->height());
    // Half of the pixels are expected; a third leaves room for those along the edge between the
    // halves.
    EXPECT_GT(preview->hilitePixelCount(), area / 3);
    // The black half is there already, but its warning is still off, and so it counts nothing.
    EXPECT_EQ(preview->shadowPixelCount(), 0u);
    p->onShowHideShadow(shadow.get());
    EXPECT_GT(preview->shadowPixelCount(), area / 3);
    // Validation is what sets the check mark on a menu item, so it has to run before the state is
    // read.
    p->validateMenuItem(*shadow);
    EXPECT_EQ(shadow->state(), pf::OnState);
    EXPECT_EQ(p->controlAreaViewController()->shadowButton()->state(), pf::OnState);
    p->onShowHideHilite(hilite.get());
    EXPECT_FALSE(preview->showHilite());
    EXPECT_EQ(preview->hilitePixelCount(), 0u);
}

// The picture clips in red only. The number of marked pixels therefore tells which channel the
// warning looks at, while the histogram's channel is changed from case to case.
TEST_F(RawFunction, TheWarningsFollowTheHistogramsChannel)
{
    ZRTestDNG d;
    d.width = 128;
    d.height = 64;
    // Left half: red far above white, green and blue low; right half mid grey.
    d.scene = [](int x, int) {
        // The left half has red at four times white and the other two channels near black. The
        // right half is the same mid grey in all channels and never clips.
        return x < 64 ? std::array<double, 3>{4, 0.05, 0.05} : std::array<double, 3>{0.2, 0.2, 0.2};
    };
    d.write(folder_ + "/red.dng");
    openWindow(1);
    select({0});
    ASSERT_TRUE(open());
    auto* p = plugin();
    ASSERT_TRUE(developed());
    auto* preview = p->previewView().get();
    EXPECT_EQ(preview->visibleHiliteShadowChannel(), 5) << "the histogram starts on all channels";
    p->onShowHideHilite(nullptr);
    ASSERT_TRUE(preview->showHilite());
    const std::size_t area = std::size_t(preview->image()->width()) * std::size_t(preview->image()->height());
    struct Case {
        int histogramChannel;
        int code;
        bool redClipped;
    };
    // All channels, red, green, blue, luminance; an unknown channel keeps the last code.
    const Case cases[] = {{1, 1, true}, {2, 2, false}, {3, 3, false}, {0, 5, true}, {4, 4, false}, {7, 4, false}};
    // With all channels or red chosen, the left half counts as clipped. Green, blue and luminance
    // stay below white, because two of the three channels are low there. The last case asks for
    // channel 7 and must keep code 4 from the case before, so the order of the cases matters.
    for (const Case& c : cases) {
        p->histogramView()->selectVisibleChannel(c.histogramChannel);
        EXPECT_EQ(preview->visibleHiliteShadowChannel(), c.code) << "histogram channel " << c.histogramChannel;
        if (c.redClipped)
            EXPECT_GT(preview->hilitePixelCount(), area / 3) << "histogram channel " << c.histogramChannel;
        else
            EXPECT_LT(preview->hilitePixelCount(), area / 20) << "histogram channel " << c.histogramChannel;
        EXPECT_EQ(p->controlAreaViewController()->hiliteButton()->state(), pf::OnState)
            << "the shown warning keeps its button";
    }
    // A button left on without its warning is switched off by the next channel change.
    p->controlAreaViewController()->shadowButton()->setState(pf::OnState);
    // Any change of channel brings both buttons in line with the warnings that are really shown:
    // the shadow button goes off, the highlight button stays on.
    p->histogramView()->selectVisibleChannel(1);
    EXPECT_EQ(p->controlAreaViewController()->shadowButton()->state(), pf::OffState);
    EXPECT_EQ(p->controlAreaViewController()->hiliteButton()->state(), pf::OnState);
}

// Opens and leaves the function with the stored visibility off and then on, and looks at the job
// window each time. The controller is shared by the whole process, so the window stays on after
// the function is left and the last part can close it by hand.
TEST_F(RawFunction, TheBackgroundJobWindowOpensWithTheFunctionWhenItWasLeftOpen)
{
    dng("a.dng");
    openWindow(1);
    select({0});
    auto& ud = pf::UserDefaults::standardUserDefaults();
    auto jobs = KVAsyncProcessWindowController::sharedController();
    // The window may be open from elsewhere in the same process; closing it first gives the round
    // that expects no window a known start.
    jobs->closeWindow();
    for (const bool wasOpen : {false, true}) {
        // Written after the window was closed and before the function opens, because opening is
        // the moment when the value is looked at.
        ud.setBool_forKey(wasOpen, KVAsyncProcessWindowController::kVisibleKey);
        ASSERT_TRUE(open());
        EXPECT_EQ(jobs->window()->isVisible(), wasOpen) << "left open: " << wasOpen;
        if (wasOpen) {
            // A higher level keeps a window in front of those with a lower one, also when the main
            // window is clicked.
            EXPECT_GT(jobs->window()->level(), window_->getWindow()->level()) << "it stays over the main window";
        }
        leave();
    }
    // Its close box hides it and records that; the next visit leaves it closed.
    ASSERT_TRUE(jobs->window()->isVisible());
    // Goes through the close box, which also records the choice, instead of just ordering the
    // window out.
    jobs->window()->performClose();
    EXPECT_FALSE(jobs->window()->isVisible());
    EXPECT_FALSE(ud.boolForKey(KVAsyncProcessWindowController::kVisibleKey));
    ASSERT_TRUE(open());
    EXPECT_FALSE(jobs->window()->isVisible());
}

// Builds a crop field by field, cuts its width to zero and gives it width again. It compares the
// bitmap object before and after the zero step, which shows that nothing was computed for a frame
// without area.
TEST_F(RawFunction, ATrimmingFrameWithoutAreaLeavesThePreviewAsItWas)
{
    dng("a.dng", 400, 240);
    auto* p = openDevelopedOnFirst(1);
    ASSERT_TRUE(p);
    auto* preview = p->previewView().get();
    auto* trim = p->rawDevControl()->trimmingView();
    // The preview may hold a sub-sampled picture, so a crop of 200 pixels is 200 / s wide there.
    const int s = preview->subSampling();
    struct Step {
        const char* field;
        double value;
        int width; // of the preview's picture afterwards, in full-size pixels (0: not looked at)
    };
    // The frame on and placed, then cut to nothing (the last cropped picture stays), then
    // given area again.
    const Step steps[] = {{"zrTrimmingApply", 1, 0},     {"zrTrimmingX", 0, 0},        {"zrTrimmingY", 0, 0},
                          {"zrTrimmingHeight", 120, 0},  {"zrTrimmingWidth", 200, 200}, {"zrTrimmingWidth", 0, 200},
                          {"zrTrimmingWidth", 100, 100}};
    for (const Step& st : steps) {
        // Taken anew before each step, so the comparison below is with the picture the step
        // started from.
        const ZRBitmapRef before = preview->image();
        ASSERT_TRUE(trim->userSetFieldValue(st.field, st.value)) << st.field;
        ASSERT_TRUE(p->waitForDevelopment(60));
        if (st.width) {
            EXPECT_EQ(preview->image()->width(), st.width / s) << st.field << " " << st.value;
        }
        if (std::string(st.field) == "zrTrimmingWidth" && st.value == 0) {
            // The same object and not just an equal picture: the last good crop stays on screen.
            EXPECT_EQ(preview->image(), before) << "a frame of no area filters nothing again";
        }
    }
}

// A crop switched on shows its frame over the preview and follows its fields; switched
// off, the frame goes. Another file hides it; back on the edited file, its stored crop
// shows again, turned back from the angle it was stored at.
TEST_F(RawFunction, ACropShowsItsFrameOverThePreview)
{
    dng("a.dng", 400, 240);
    dng("b.dng", 400, 240);
    auto* p = openDevelopedOnFirst(2);
    ASSERT_TRUE(p);
    auto* preview = p->previewView().get();
    auto* control = p->rawDevControl();
    auto* trim = control->trimmingView();
    // The path as the function itself holds it, used to come back to the file and to look up its
    // parameters.
    const std::string a = *p->filePath();
    EXPECT_FALSE(control->hasTrimmingFrameObject());
    EXPECT_TRUE(preview->trimmingFrameRect().isEmpty());
    // Asked for before any edit, the flag is not taken: opening the file shows no frame.
    p->setAddTrimmingFrameFlag(true);
    p->setObjectPath_sender({a}, nullptr);
    ASSERT_TRUE(developed());
    EXPECT_FALSE(control->hasTrimmingFrameObject()) << "a file without stored parameters";
    struct Step {
        const char* field;
        double value;
        pf::Rect frame; // empty: no frame
    };
    const Step steps[] = {
        {"zrTrimmingApply", 1, pf::Rect(0, 0, 400, 240)}, {"zrTrimmingX", 20, pf::Rect(20, 0, 380, 240)},
        {"zrTrimmingY", 10, pf::Rect(20, 10, 380, 230)},  {"zrTrimmingWidth", 200, pf::Rect(20, 10, 200, 230)},
        {"zrTrimmingHeight", 120, pf::Rect(20, 10, 200, 120)}, {"zrTrimmingApply", 0, pf::Rect()},
        {"zrTrimmingApply", 1, pf::Rect(20, 10, 200, 120)},
    };
    for (const Step& st : steps) {
        ASSERT_TRUE(trim->userSetFieldValue(st.field, st.value)) << st.field;
        ASSERT_TRUE(p->waitForDevelopment(60));
        // The expected rectangle is read from the control's own fields after each step. The
        // rectangle in the table only tells whether a frame is due at all, empty meaning none.
        const auto t = control->collectParametersFromTrimmingControls()["zrTrimming"];
        const pf::Rect fields(double(t["zrTrimmingX"].integerValue()), double(t["zrTrimmingY"].integerValue()),
                              double(t["zrTrimmingWidth"].integerValue()), double(t["zrTrimmingHeight"].integerValue()));
        const pf::Rect expected = st.frame.isEmpty() ? pf::Rect() : fields;
        EXPECT_EQ(control->hasTrimmingFrameObject(), !st.frame.isEmpty()) << st.field << " " << st.value;
        EXPECT_EQ(preview->trimmingFrameRect(), expected) << st.field << " " << st.value;
    }
    // The frame after the last step, which switched the crop on again. It is what the return to
    // this file is compared with below.
    const pf::Rect shown = preview->trimmingFrameRect();
    ASSERT_FALSE(shown.isEmpty());
    // Another file, never edited: no frame.
    p->setObjectPath_sender({folder_ + "/b.dng"}, nullptr);
    ASSERT_TRUE(developed());
    EXPECT_FALSE(control->hasTrimmingFrameObject());
    EXPECT_TRUE(preview->trimmingFrameRect().isEmpty());
    // Back on the edited file, its crop's frame again.
    p->setObjectPath_sender({a}, nullptr);
    ASSERT_TRUE(developed());
    EXPECT_TRUE(control->hasTrimmingFrameObject());
    EXPECT_EQ(preview->trimmingFrameRect(), shown);
    // Stored at 90 degrees, the crop (in the turned picture's pixels) is turned back by -90.
    pf::Value stored = p->parametersForFile(a);
    ASSERT_TRUE(stored.isDictionary());
    // Pretends the crop was stored while the preview stood at 90 degrees, by changing only the
    // angle in the parameters and writing them back to the store.
    stored.mutableDictionary()[KVRawDevelopPlugin::kPreviewAngleKey] = pf::Value(int64_t(90));
    p->paramStore()->setParameter_forPath(stored, a);
    // The changed parameters are read when the file is opened, and opening the current file again
    // does nothing. The way over b.dng makes the return a real opening.
    p->setObjectPath_sender({folder_ + "/b.dng"}, nullptr);
    ASSERT_TRUE(developed());
    p->setObjectPath_sender({a}, nullptr);
    ASSERT_TRUE(developed());
    // A quarter turn swaps the sides of the 400 x 240 picture, so the rectangle is turned back
    // within 240 x 400.
    EXPECT_EQ(preview->trimmingFrameRect(),
              KVRawDevControl::rotateRect_angle_imageSize(shown, -90, pf::Size(240, 400)));
}

// Moves the pointer over the picture and catches the text that the plug-in posts for the status
// bar. Black and white halves make the expected colours exact, and the highlight warning's red
// shows that the colour comes from what is displayed.
TEST_F(RawFunction, TheStatusBarShowsTheColourThePreviewShowsUnderThePointer)
{
    auto* p = openClipped();
    ASSERT_TRUE(p);
    auto* preview = p->previewView().get();
    std::string shown;
    auto token = pf::NotificationCenter::defaultCenter().addObserverForName_object_usingBlock(
        "zrStatusBarSetCurrentColorNotification", p, [&](const pf::Notification& n) {
            // A notification without a string gives "?", and moveTo() sets "none" beforehand. The
            // two kinds of failure and the empty text expected outside the picture can then be
            // told apart.
            auto it = n.userInfo().find("string");
            shown = it != n.userInfo().end() && it->second.isString() ? it->second.stringValue() : "?";
        });
    // The pointer over a fraction of the picture's width, in the middle of its height.
    auto moveTo = [&](double fraction) {
        // Measured from the rectangle in which the picture is drawn, not from the view, so a
        // fraction means the same place in the picture at any window size. 1.5 lies beyond its
        // right edge.
        const pf::Rect r = preview->imageRectInView();
        const pf::Point at(r.minX() + fraction * r.width(), r.minY() + r.height() / 2);
        pf::Event e = pf::Event::mouseEvent(pf::Event::Type::MouseMoved, preview->convertPoint_toView(at, nullptr), 0,
                                            preview->window());
        shown = "none";
        preview->mouseMoved(e);
        return shown;
    };
    struct Case {
        bool warning;
        double fraction;
        const char* colour;
    };
    // With the highlight warning the clipped half is painted red, and red is what it shows.
    const Case cases[] = {{false, 0.25, "R:0, G:0, B:0"}, {false, 0.75, "R:255, G:255, B:255"},
                          {true, 0.75, "R:255, G:0, B:0"}, {true, 0.25, "R:0, G:0, B:0"}, {true, 1.5, ""}};
    for (const Case& c : cases) {
        // The command is a switch, so it is sent only when the present state differs from the one
        // the case wants.
        if (preview->showHilite() != c.warning)
            p->onShowHideHilite(nullptr);
        EXPECT_EQ(moveTo(c.fraction), c.colour) << "warning " << c.warning << " at " << c.fraction;
    }
    // Turned, the point under the pointer is still the one shown there.
    if (preview->showHilite())
        p->onShowHideHilite(nullptr);
    // Half a turn exchanges the sides: the quarter point that was black before now has to read
    // white.
    p->rotate180(nullptr);
    ASSERT_TRUE(developed());
    EXPECT_EQ(moveTo(0.25), "R:255, G:255, B:255");
    EXPECT_EQ(moveTo(0.75), "R:0, G:0, B:0");
    pf::NotificationCenter::defaultCenter().removeObserver(token);
}

// The bar's texts as the user reads them: every text field of the status bar.
static std::vector<std::string> statusBarTexts(ZRBrowsWindowController& w)
{
    std::vector<std::string> out;
    // Looks only at the bar's direct subviews that are text fields with some text, so empty items
    // do not appear in the list.
    for (const auto& v : w.statusBarView()->subviews())
        if (auto* t = dynamic_cast<pf::TextField*>(v.get()); t && !t->stringValue().empty())
            out.push_back(t->stringValue());
    return out;
}

// Counts how often the text occurs across all strings, several times in one string included. The
// search goes on behind each hit, so hits do not overlap; the text looked for must not be empty,
// or it would never move on.
static std::size_t occurrences(const std::vector<std::string>& texts, const std::string& what)
{
    std::size_t n = 0;
    for (const auto& t : texts)
        for (auto at = t.find(what); at != std::string::npos; at = t.find(what, at + what.size()))
            ++n;
    return n;
}

// Looks at the bar's real text fields and counts percent signs, so a second magnification shown by
// the window beside the function's own would be noticed. Each size is checked right after the
// command and once more after a refresh.
TEST_F(RawFunction, TheStatusBarShowsTheMagnificationOnceInTheFunctionsOwnItem)
{
    dng("a.dng", 400, 300);
    auto* p = openDevelopedOnFirst(1);
    ASSERT_TRUE(p);
    // A refresh may take some turns of the run loop, so this waits until the function's current
    // magnification text stands in the bar. It answers false when that does not happen.
    auto refreshed = [&] {
        window_->updateStatusBar();
        return spinUntil([&] { return window_->statusBarShownText().find(p->magnificationStatusBarString()) != std::string::npos; });
    };
    ASSERT_TRUE(refreshed()) << window_->statusBarShownText();
    struct Case {
        long tag;
        const char* shown;
    };
    const Case cases[] = {{10003, "50.0%"}, {10004, "100.0%"}, {10005, "200.0%"}};
    for (const auto& c : cases) {
        auto item = probe(c.tag);
        p->onSetMagnification(item.get());
        // Rewritten in place at once, and the same after the next refresh.
        for (int pass = 0; pass < 2; ++pass) {
            // Read again in each pass: pass 0 sees what the command itself rewrote, pass 1 what
            // the refresh made of it.
            const auto texts = statusBarTexts(*window_);
            EXPECT_EQ(occurrences(texts, "%"), 1u) << c.tag << " pass " << pass << ": " << window_->statusBarShownText();
            EXPECT_EQ(occurrences(texts, c.shown), 1u) << c.tag << " pass " << pass;
            // The name without its extension, followed by two spaces. Position 0 means that
            // nothing stands before it.
            const auto name = window_->statusBarShownText().find("a  ");
            EXPECT_EQ(name, 0u) << "the file's name leads the function's items: " << window_->statusBarShownText();
            if (pass == 0) {
                ASSERT_TRUE(refreshed());
            }
        }
    }
    // The position under the pointer takes its own item, after the magnification.
    auto* preview = p->previewView().get();
    const pf::Rect r = preview->imageRectInView();
    const pf::Point at(r.minX() + r.width() / 2, r.minY() + r.height() / 2);
    pf::Event e =
        pf::Event::mouseEvent(pf::Event::Type::MouseMoved, preview->convertPoint_toView(at, nullptr), 0, preview->window());
    preview->mouseMoved(e);
    const auto texts = statusBarTexts(*window_);
    EXPECT_EQ(occurrences(texts, "X:"), 1u) << window_->statusBarShownText();
    EXPECT_EQ(occurrences(texts, "%"), 1u) << window_->statusBarShownText();
    const std::string shown = window_->statusBarShownText();
    // The magnification is still 200 % from the last case, so its place in the text can be
    // compared with that of the position.
    EXPECT_LT(shown.find("200.0%"), shown.find("X:")) << shown;
}

// Compares the editor's histogram with the histogram pane bin by bin, for the first picture and
// after a change of exposure. Both must have been fed from the same development.
TEST_F(RawFunction, TheToneCurveEditorShowsTheHistogramOfThePreview)
{
    dng("a.dng", 256, 128);
    auto* p = openDevelopedOnFirst(1);
    ASSERT_TRUE(p);
    ZRToneCurveView* editor = p->rawDevControl()->toneCurveEditor();
    ASSERT_TRUE(editor);
    ASSERT_TRUE(p->histogramView()->hasHistogram());
    ASSERT_TRUE(editor->hasHistogram());
    EXPECT_EQ(editor->sampleCount(), p->histogramView()->sampleCount());
    // Five bins with both ends among them, for each of the three colours, stand for the whole
    // histogram.
    for (int bin : {0, 40, 128, 200, 255})
        for (auto c : {ZRHistogramView::Red, ZRHistogramView::Green, ZRHistogramView::Blue})
            EXPECT_EQ(editor->countOfBin(c, bin), p->histogramView()->countOfBin(c, bin)) << "bin " << bin;
    // A change of the picture reaches both.
    const std::uint64_t before = editor->countOfBin(ZRHistogramView::Red, 255);
    ASSERT_TRUE(p->rawDevControl()->exposureBiasView()->userSetFieldValue("zrSettingValue", 2.0));
    // Waits for the editor's last bin to change and then for the development to finish. Two stops
    // more exposure push further red pixels into bin 255, which makes that bin a good sign of the
    // new picture.
    ASSERT_TRUE(pf::testing::runMainLoopUntil(
        [&] { return editor->countOfBin(ZRHistogramView::Red, 255) != before && p->waitForDevelopment(0.05); }, 60));
    EXPECT_EQ(editor->countOfBin(ZRHistogramView::Red, 255), p->histogramView()->countOfBin(ZRHistogramView::Red, 255));
}

// Puts a tone curve table of the wrong size into the preview's filter list and tells the view that
// the list has changed. The view has to replace it, and a second call must leave the new one
// alone.
TEST_F(RawFunction, AToneCurveTableOfAnotherDepthIsMadeAgainWhenThePreviewsPictureChanges)
{
    dng("a.dng");
    auto* p = openDevelopedOnFirst(1);
    ASSERT_TRUE(p);
    // Each inner array holds x and y in turn on a scale of 0 to 65535, so the first curve runs
    // from (0, 0) to (65535, 40000). The other three are empty.
    const pf::Value curve = pf::Dictionary{
        {"zrToneCurveEdit", true},
        {"zrToneCurveNormalizedPoints16", pf::Array{pf::Array{0, 0, 65535, 40000}, pf::Array{}, pf::Array{}, pf::Array{}}}};
    p->rawDevControl()->setValueOfControlsWithParameters(pf::Dictionary{{"zrToneCurve", curve}});
    ASSERT_TRUE(p->collectParameters()["zrToneCurve"]["zrToneCurveEdit"].boolValue());
    // An 8-bit table stands in the preview's list over the 12-bit picture.
    auto list = p->previewView()->filterImage()->filterList();
    auto stale = std::make_shared<TevIPFilterLUT>();
    // 256 entries, one for each 8-bit value, where the picture needs 2^12 = 4096.
    const std::vector<uint16_t> small(256);
    stale->setTables(small, small, small, small);
    // The list is searched by ID and both tables have the same one, so the good table is taken out
    // before the stale one goes in.
    list->removeFilterWithID(kTevFilterLUT);
    list->addFilter(stale);
    p->previewView()->filterListIsChanged();
    auto now = std::dynamic_pointer_cast<TevIPFilterLUT>(list->filterWithID(kTevFilterLUT));
    ASSERT_TRUE(now);
    EXPECT_EQ(now->tableSize(), 4096u) << "made again at the depth of the file's 12-bit white level";
    // A table of the right size is left as it is.
    p->previewView()->filterListIsChanged();
    // The same object as before, so the table was not made a second time.
    EXPECT_EQ(list->filterWithID(kTevFilterLUT), now);
}

// Asks the same method about eight combinations of art filter, picture mode and file, and compares
// its answer with whether an alert really came up. Two files that differ only in their finishing
// mode show what the file adds to the decision.
TEST_F(RawFunction, TheExclusiveQuestionIsAskedOnlyForAnArtFilterOverAConflictingFile)
{
    // An XMP packet with the finishing mode as its only property, ready to be embedded in the DNG.
    auto finishing = [](int mode) {
        return "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'>"
               "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description rdf:about='' "
               "xmlns:tevLumio='http://ns.tevarne.invalid/lumio/1.0/' tevLumio:FinishingMode='" +
               std::to_string(mode) + "'/></rdf:RDF></x:xmpmeta><?xpacket end='w'?>";
    };
    for (int mode : {0, 5}) {
        ZRTestDNG d;
        d.xmp = finishing(mode);
        d.write(folder_ + "/fin" + std::to_string(mode) + ".dng");
    }
    // Makes sure that the mode is read back from the file; otherwise every case expecting no
    // question would pass for the wrong reason.
    ASSERT_EQ(TevImgProperty::openFile(folder_ + "/fin5.dng")->finishingMode(), 5);
    openWindow(2);
    select({0});
    ASSERT_TRUE(open());
    auto* p = plugin();
    auto procedure = TevRawProcedure::newProcedure();
    ASSERT_TRUE(procedure->setupProcWithImgProperty_loadBayer(TevImgProperty::openFile(folder_ + "/fin5.dng"), false));
    // Whether mode 8 conflicts is asked of the procedure itself, set up with the file but without
    // loading its sensor data. The expected value in the table follows from that and is not
    // written down here.
    const bool mode8Conflicts = !procedure->isSupportedFinishingMode(8);
    struct Case {
        int art, picture;
        const char* file;
        bool asked;
    };
    // Without an art filter there is no question, nor is there one over fin0. With one, picture
    // modes 0 and 7 ask over fin5 and mode 3 does not.
    const Case cases[] = {
        {0, 8, "fin5", false}, {1, 3, "fin5", false}, {1, 0, "fin5", true},  {1, 0, "fin0", false},
        {1, 7, "fin5", true},  {1, 7, "fin0", false}, {1, 8, "fin5", mode8Conflicts}, {1, 8, "fin0", false},
    };
    for (const auto& c : cases) {
        const pf::Value params(pf::Dictionary{
            {"zrArtFilter", pf::Value(pf::Dictionary{{"zrSettingType", pf::Value(std::int64_t(c.art))}})},
            {"zrPictureMode", pf::Value(pf::Dictionary{{"zrSettingValue", pf::Value(std::int64_t(c.picture))}})}});
        pf::testing::ModalScript script;
        // Queued for every case, needed or not. Whether it was used up is the second proof of the
        // question, beside the returned value.
        script.answer(pf::AlertSecondButtonReturn);
        const bool asked =
            p->showExclusiveMessageIfNeededWithNewParameters_filesInArray(params, {folder_ + "/" + c.file + ".dng"});
        EXPECT_EQ(asked, c.asked) << c.art << " " << c.picture << " " << c.file;
        EXPECT_EQ(script.isFullyConsumed(), c.asked) << c.art << " " << c.picture << " " << c.file;
        if (c.asked) {
            // The second button means no, and the plug-in keeps that answer as its policy.
            EXPECT_EQ(p->exclusivePolicy(), std::optional<bool>(false));
        }
    }
}

namespace {

// The mean of every sample of a picture, 0..1.
double meanLevel(const ZRBitmapRef& b)
{
    // Without a picture the answer is -1, below any real mean, so the waits that look for a
    // brighter picture go on waiting.
    if (!b)
        return -1;
    double sum = 0;
    std::size_t n = 0;
    const int spp = b->samplesPerPixel();
    // Runs over the colour samples only: x / 3 is the pixel and x % 3 its channel. With four
    // samples per pixel, x = 7 is pixel 2, channel 1, and so sample 2 * 4 + 1 = 9; the fourth
    // sample is never added in.
    for (int y = 0; y < b->height(); ++y)
        for (int x = 0; x < b->width() * std::min(spp, 3); ++x) {
            const int i = (x / 3) * spp + x % 3;
            // Either depth is scaled to 0..1 by its greatest value, so pictures of 8 and 16 bits
            // can be compared.
            sum += b->bitsPerSample() == 16 ? reinterpret_cast<const std::uint16_t*>(b->row(y))[i] / 65535.0
                                            : b->row(y)[i] / 255.0;
            ++n;
        }
    return n ? sum / double(n) : -1;
}

} // namespace

// Checks first that the sections are spread over the three palettes, then follows one exposure
// change: the picture gets brighter, the value is stored for that file, another file does not see
// it, and coming back restores it.
TEST_F(RawFunction, PaletteControlsDevelopTheCurrentFileAndAreKeptPerFile)
{
    const std::string a = dng("a.dng"), b = dng("b.dng");
    openWindow(2);
    select({0});
    ASSERT_TRUE(open());
    auto* p = plugin();
    ASSERT_TRUE(developed());
    auto* control = p->rawDevControl();
    ASSERT_NE(control, nullptr);

    // Three tabs; every section view of the control stands once, in one palette.
    auto tabs = p->controlContainerTabView();
    ASSERT_EQ(tabs->numberOfTabViewItems(), 3);
    EXPECT_EQ(tabs->tabViewItemAtIndex(2)->identifier(), pf::Value(std::string("Advanced")));
    // Counts how often each section view is met, by its address. A section that stands in no
    // palette reads as 0 below, and one that stands in two as 2.
    std::map<const pf::View*, int> seen;
    long tab = 0;
    for (const auto& palette : {p->basic1OutlineView(), p->basic2OutlineView(), p->advancedOutlineView()}) {
        ASSERT_TRUE(palette);
        // A view has a window only while its tab is the selected one, so the tab is changed before
        // the next line looks.
        tabs->selectTabViewItemAtIndex(tab++);
        EXPECT_TRUE(palette->window()) << "each palette shows in its tab";
        for (const auto& v : palette->sectionViews())
            ++seen[v.get()];
    }
    for (const char* key : KVRawDevControl::sectionKeys())
        EXPECT_EQ(seen[control->viewWithParameterKey(key)], 1) << key;
    std::vector<std::string> advanced;
    for (const auto& h : p->advancedOutlineView()->expandColumnHeaders())
        advanced.push_back(h->title());
    EXPECT_EQ(advanced, (std::vector<std::string>{"Crop", "Tone Curve", "Unsharp Mask"}));
    EXPECT_TRUE(p->histogramView()->hasHistogram()) << "the histogram shows the developed picture";

    // An exposure change develops the file again, brighter, and is stored for it.
    const double before = meanLevel(p->previewView()->image());
    ASSERT_GT(before, 0);
    ASSERT_TRUE(control->exposureBiasView()->userSetFieldValue("zrSettingValue", 1.5));
    // The development runs on its own, so the test waits for a brighter picture. The margin of
    // 0.05 is more than the rounding of the samples can make up.
    ASSERT_TRUE(spinUntil([&] { return meanLevel(p->previewView()->image()) > before + 0.05; }, 60));
    EXPECT_TRUE(p->paramStore()->isFileEdited(a));
    // The parameters are stored by the change itself and do not depend on the development's end.
    EXPECT_DOUBLE_EQ(p->parametersForFile(a)["zrExposureBias"]["zrSettingValue"].realValue(), 1.5);

    // Another file shows its own (shooting) settings; coming back shows the stored ones.
    p->setObjectPath_sender({b}, nullptr);
    ASSERT_TRUE(developed());
    EXPECT_DOUBLE_EQ(control->exposureBiasView()->fieldValue("zrSettingValue").value_or(-9), 0.0);
    EXPECT_FALSE(p->paramStore()->isFileEdited(b)) << "showing a file's values is no edit";
    p->setObjectPath_sender({a}, nullptr);
    ASSERT_TRUE(developed());
    EXPECT_DOUBLE_EQ(control->exposureBiasView()->fieldValue("zrSettingValue").value_or(-9), 1.5);
    EXPECT_GT(meanLevel(p->previewView()->image()), before + 0.05) << "the stored exposure is developed";
}

// Gives three files an exposure of their own, resets, and looks at which stored values are gone.
// The reset reaches the selected files and the current one; with nothing selected it is the
// current file alone.
TEST_F(RawFunction, ResetDropsWhatIsStoredForTheSelectedAndTheCurrentFileAndDevelopsAgain)
{
    const std::string a = dng("a.dng"), b = dng("b.dng"), c = dng("c.dng");
    openWindow(3);
    select({0});
    ASSERT_TRUE(open());
    auto* p = plugin();
    ASSERT_TRUE(developed());
    auto strip = p->pluginThumbnailView();
    auto* control = p->rawDevControl();
    // The brightness as shot. Every round has to come back to it.
    const double plain = meanLevel(p->previewView()->image());
    ASSERT_GT(plain, 0);
    // Nil when the file has no stored exposure, which differs from a stored 0.
    auto exposure = [&](const std::string& path) { return p->parametersForFile(path)["zrExposureBias"]["zrSettingValue"]; };
    struct Case {
        const char* what;
        bool selectB; // a and b selected, else nothing
        double value;
        std::vector<std::string> reset, kept;
    };
    const Case cases[] = {{"a and b selected", true, 1.5, {a, b}, {c}}, {"nothing selected", false, 1.0, {a}, {b, c}}};
    for (const auto& k : cases) {
        // Each file gets an exposure of its own, a last.
        for (const auto& path : {c, b, a}) {
            // The files are taken in the order c, b, a, so a.dng is the current one when the reset
            // is sent.
            p->setObjectPath_sender({path}, nullptr);
            ASSERT_TRUE(developed()) << k.what;
            ASSERT_TRUE(control->exposureBiasView()->userSetFieldValue("zrSettingValue", k.value)) << k.what;
            ASSERT_DOUBLE_EQ(exposure(path).realValue(), k.value) << k.what;
        }
        // Waits until the raised exposure is really on screen; without that the comparison at the
        // end could pass on a picture that had not changed yet.
        ASSERT_TRUE(spinUntil([&] { return meanLevel(p->previewView()->image()) > plain + 0.05; }, 60)) << k.what;
        if (k.selectB)
            strip->selectThumbnailsInArray_hitThumbnail_expandSelection_postNotification(
                {strip->thumbnailWithPath_ignoreFilter(a, true), strip->thumbnailWithPath_ignoreFilter(b, true)},
                strip->thumbnailWithPath_ignoreFilter(a, true), false, false);
        else
            strip->unselectAll();
        auto menu = p->makeContextualMenu();
        // The command is performed from the menu as the plug-in builds it, so the tag and its
        // connection are tested along with the reset.
        ASSERT_TRUE(menu->itemWithTag(2223)->performAction()) << k.what;
        for (const auto& path : k.reset)
            EXPECT_TRUE(exposure(path).isNil()) << k.what << ": " << path;
        for (const auto& path : k.kept)
            EXPECT_DOUBLE_EQ(exposure(path).realValue(), k.value) << k.what << ": " << path;
        EXPECT_EQ(*p->filePath(), a);
        EXPECT_DOUBLE_EQ(control->exposureBiasView()->fieldValue("zrSettingValue").value_or(-9), 0.0) << k.what;
        // The settings pop-up goes back to its not-set entry, since no named setting applies to
        // the file any more.
        EXPECT_EQ(p->paletteSettings().popup()->selectedTag(), KVRawDevPaletteSettings::kNotSetTag) << k.what;
        // The file develops again as shot.
        EXPECT_TRUE(spinUntil([&] { return std::abs(meanLevel(p->previewView()->image()) - plain) < 0.02; }, 60))
            << k.what << ": " << meanLevel(p->previewView()->image()) << " against " << plain;
    }
}

// Runs the first edit of a file with a camera crop twice, with the option on and off. With it on,
// the crop is stored as the file's trimming together with the edit; with it off, only the mark
// that such a file was edited is set.
TEST_F(RawFunction, AMultiAspectFilesFirstEditTakesTheCameraCropWhenTheOptionSaysSo)
{
    auto& ud = pf::UserDefaults::standardUserDefaults();
    const pf::Rect crop(40, 30, 320, 180);
    for (bool cropOption : {true, false}) {
        SCOPED_TRACE(cropOption ? "crop on first edit" : "no crop");
        ud.setBool_forKey(cropOption, KVRawDevelopPlugin::kCropMultiAspectKey);
        // The mark from an earlier round or test is removed, so that the first edit below sets it
        // itself.
        ud.removeObjectForKey(KVRawDevelopPlugin::kMultiAspectAlreadyEditKey);
        const std::string name = cropOption ? "crop.dng" : "keep.dng";
        const std::string file = dng(name, 400, 240);
        {
            // Writes the crop into the DNG before the window reads it. The block ends the writer's
            // life first.
            auto exif = ZRExifInfo::initWithPath_readOnly(file, false);
            ASSERT_TRUE(exif && exif->writeMultiAspectTrimmingRect(crop));
        }
        const std::string plain = dng("plain-" + name, 400, 240);
        // The files of the first round stay in the folder, so the second round finds two more: 2,
        // then 4.
        openWindow(cropOption ? 2 : 4);
        select({0});
        ASSERT_TRUE(open());
        auto* p = plugin();
        p->setObjectPath_sender({file}, nullptr);
        ASSERT_TRUE(developed());
        // Not yet edited: the camera's crop is framed on the preview.
        EXPECT_EQ(p->previewView()->multiAspectViewMode(), 1);
        EXPECT_EQ(p->previewView()->multiAspectTrimmingRect(), crop);

        ASSERT_TRUE(p->rawDevControl()->exposureBiasView()->userSetFieldValue("zrSettingValue", 0.5));
        EXPECT_TRUE(ud.boolForKey(KVRawDevelopPlugin::kMultiAspectAlreadyEditKey));
        EXPECT_TRUE(p->isEditedFile(file));
        EXPECT_EQ(p->previewView()->multiAspectViewMode(), 0);
        const pf::Value trimming = p->parametersForFile(file)["zrTrimming"];
        if (cropOption) {
            EXPECT_TRUE(trimming["zrTrimmingApply"].boolValue());
            // Type 12 is the trimming that comes from the camera's crop; the tests of the user's
            // own frame use 10.
            EXPECT_EQ(trimming["zrTrimmingType"].integerValue(), 12);
            EXPECT_EQ(pf::Rect(double(trimming["zrTrimmingX"].integerValue()), double(trimming["zrTrimmingY"].integerValue()),
                               double(trimming["zrTrimmingWidth"].integerValue()),
                               double(trimming["zrTrimmingHeight"].integerValue())),
                      crop);
            EXPECT_EQ(p->rawDevControl()->trimmingView()->fieldValue("zrTrimmingApply").value_or(0), 1);
            EXPECT_DOUBLE_EQ(p->parametersForFile(file)["zrExposureBias"]["zrSettingValue"].realValue(), 0.5)
                << "the edit itself is kept";
        } else {
            EXPECT_FALSE(trimming["zrTrimmingApply"].boolValue()) << "only the notice key is set";
        }
        // A second edit changes no trimming the user set meanwhile.
        const pf::Value before = p->parametersForFile(file)["zrTrimming"];
        ASSERT_TRUE(p->rawDevControl()->exposureBiasView()->userSetFieldValue("zrSettingValue", 0.7));
        // Compares the switch before and after the second edit, which holds in both rounds: on
        // stays on and off stays off.
        EXPECT_EQ(p->parametersForFile(file)["zrTrimming"]["zrTrimmingApply"].boolValue(),
                  before["zrTrimmingApply"].boolValue());
        // A file without a camera crop shows no frame and gets no trimming.
        p->setObjectPath_sender({plain}, nullptr);
        ASSERT_TRUE(developed());
        EXPECT_TRUE(p->previewView()->multiAspectTrimmingRect().isEmpty());
        ASSERT_TRUE(p->rawDevControl()->exposureBiasView()->userSetFieldValue("zrSettingValue", 0.5));
        EXPECT_FALSE(p->parametersForFile(plain)["zrTrimming"]["zrTrimmingApply"].boolValue());
        // The window is closed as well, so the next round opens a new one that counts the added
        // files.
        leave();
        window_.reset();
    }
    ud.removeObjectForKey(KVRawDevelopPlugin::kCropMultiAspectKey);
    ud.removeObjectForKey(KVRawDevelopPlugin::kMultiAspectAlreadyEditKey);
}

// Works through the choices of the aspect pop-up and the sides of the frame in a 400 x 240
// picture. Then it loads stored selections in several forms, and at the end it releases the aspect
// and changes one side alone.
TEST_F(RawFunction, TheTrimmingKeepsThePopUpsAspectInsideThePicture)
{
    dng("plain.dng", 400, 240);
    auto* p = openDevelopedOnFirst(1);
    ASSERT_TRUE(p);
    auto* control = p->rawDevControl();
    auto* trim = control->trimmingView();
    auto* aspect = dynamic_cast<pf::PopUpButton*>(trim->viewWithTag(KVRawDevControl::kAspectPopUpTag));
    ASSERT_TRUE(aspect);
    EXPECT_EQ(aspect->itemTitles(), control->aspectTitles());
    EXPECT_EQ(aspect->itemTitles(), (std::vector<std::string>{"4:3", "3:2", "16:9", "1:1", "3:4", "2:3", "9:16"}));
    // Offered only for the user's frame whose aspect is kept.
    EXPECT_FALSE(aspect->isEnabled());
    // Two switches are needed for the pop-up: the trimming itself and the kept aspect. With only
    // the first it stays disabled.
    ASSERT_TRUE(trim->userSetFieldValue("zrTrimmingApply", 1));
    EXPECT_FALSE(aspect->isEnabled());
    ASSERT_TRUE(trim->userSetFieldValue("zrTrimmingFixAspectRatio", 1));
    EXPECT_TRUE(aspect->isEnabled());

    // A choice, or a side the user sets (0 for none), and the frame that follows in 400 x 240.
    struct Case {
        const char* aspect;
        const char* side;
        double value, width, height;
    };
    // Each case starts from the frame the one before left. 16:9 at width 300 gives 168.75, rounded
    // to 169. Height 240 would need a width of 427, so the frame stops at 400 x 225. 3:4 from 240
    // x 240 would be 320 high and becomes 180 x 240. A width of 5000 ends at 320 x 240, as high as
    // the picture.
    const Case cases[] = {
        {"3:2", "zrTrimmingWidth", 300, 300, 200},  {"16:9", nullptr, 0, 300, 169},
        {"16:9", "zrTrimmingHeight", 240, 400, 225}, {"1:1", nullptr, 0, 240, 240},
        {"3:4", nullptr, 0, 180, 240},              {"4:3", "zrTrimmingWidth", 5000, 320, 240},
    };
    for (const Case& c : cases) {
        // Chosen as the user would, but only when it is not the current entry; a case that keeps
        // the aspect goes straight to changing a side.
        if (aspect->titleOfSelectedItem() != c.aspect)
            aspect->userSelected(aspect->indexOfItemWithTitle(c.aspect));
        if (c.side) {
            ASSERT_TRUE(trim->userSetFieldValue(c.side, c.value));
        }
        EXPECT_EQ(trim->fieldValue("zrTrimmingWidth").value_or(-1), c.width) << c.aspect;
        EXPECT_EQ(trim->fieldValue("zrTrimmingHeight").value_or(-1), c.height) << c.aspect;
    }
    // The choice is stored with the frame and shown again with it.
    const pf::Value stored = p->parametersForFile(folder_ + "/plain.dng")["zrTrimming"];
    EXPECT_EQ(stored["zrAspectSelection"].stringValue(), "4:3");
    // The list of titles is stored with the choice, so a reader can make sense of the selection.
    EXPECT_EQ(stored["zrAspectArray"].arrayValue().size(), 7u);
    struct Shown {
        pf::Value selection;
        double width, height;
        const char* title;
    };
    // A selection may be a title or an index: 2 is the third title, 16:9. When it fits neither, as
    // "5:4" and 99 do, the frame's own shape decides: 90 x 160 is 9:16 and 160 x 160 is 1:1.
    const Shown shown[] = {{pf::Value("2:3"), 100, 100, "2:3"}, {pf::Value(int64_t(2)), 100, 100, "16:9"},
                           {pf::Value("5:4"), 90, 160, "9:16"}, {pf::Value(int64_t(99)), 160, 160, "1:1"}};
    for (const Shown& s : shown) {
        control->setValueOfControlsWithParameters(pf::Value(pf::Dictionary{
            {"zrTrimming", pf::Value(pf::Dictionary{{"zrTrimmingApply", pf::Value(true)},
                                                    {"zrTrimmingType", pf::Value(int64_t(10))},
                                                    {"zrTrimmingWidth", pf::Value(int64_t(s.width))},
                                                    {"zrTrimmingHeight", pf::Value(int64_t(s.height))},
                                                    {"zrAspectSelection", s.selection}})}}));
        EXPECT_EQ(aspect->titleOfSelectedItem(), s.title);
    }
    // Turning the aspect off leaves the frame free.
    ASSERT_TRUE(trim->userSetFieldValue("zrTrimmingFixAspectRatio", 0));
    EXPECT_FALSE(aspect->isEnabled());
    ASSERT_TRUE(trim->userSetFieldValue("zrTrimmingHeight", 50));
    // The width is still 160 from the last frame loaded above, although the height went to 50.
    EXPECT_EQ(trim->fieldValue("zrTrimmingWidth").value_or(-1), 160);
}

// Edits one of three selected files and looks at what the others get. Each file with a camera crop
// receives its own crop and not the edited file's, and the plain one receives the exposure alone.
TEST_F(RawFunction, AMultiAspectFilesFirstEditCarriesTheCropSwitchedOffAndTheChangeToTheSelection)
{
    auto& ud = pf::UserDefaults::standardUserDefaults();
    ud.setBool_forKey(true, KVRawDevelopPlugin::kCropMultiAspectKey);
    ud.removeObjectForKey(KVRawDevelopPlugin::kMultiAspectAlreadyEditKey);
    ZRTestDNG d;
    d.width = 400;
    d.height = 240;
    d.xmp = "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'>"
            "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description rdf:about='' "
            "xmlns:tevLumio='http://ns.tevarne.invalid/lumio/1.0/' tevLumio:AspectRatio='3'/></rdf:RDF>"
            "</x:xmpmeta><?xpacket end='w'?>";
    // The names begin with a, b and c, so the thumbnails stand in the order the indexes below
    // assume, with this file as the current one.
    const std::string crop = folder_ + "/a-crop.dng";
    d.write(crop);
    {
        auto exif = ZRExifInfo::initWithPath_readOnly(crop, false);
        ASSERT_TRUE(exif && exif->writeMultiAspectTrimmingRect(pf::Rect(40, 30, 320, 180)));
    }
    // A second multi-aspect file, with its own crop, and a plain one.
    const std::string other = folder_ + "/b-crop.dng";
    d.write(other);
    {
        auto exif = ZRExifInfo::initWithPath_readOnly(other, false);
        // Deliberately another rectangle than the first file's: a height of 239 instead of 180
        // proves below that the crop was taken from this file.
        ASSERT_TRUE(exif && exif->writeMultiAspectTrimmingRect(pf::Rect(40, 1, 320, 239)));
    }
    const std::string plain = dng("c-plain.dng", 400, 240);
    openWindow(3);
    select({0, 1, 2});
    ASSERT_TRUE(open());
    auto* p = plugin();
    ASSERT_TRUE(developed());
    ASSERT_EQ(p->getSelectedPath().value_or(""), crop);
    auto* control = p->rawDevControl();
    const std::vector<std::string> titles = control->aspectTitles();
    // Unpacks a stored array into strings, so that it can be compared with the control's titles in
    // one step.
    auto titlesOf = [](const pf::Value& v) {
        std::vector<std::string> out;
        for (const auto& t : v.arrayValue())
            out.push_back(t.stringValue());
        return out;
    };

    ASSERT_TRUE(control->exposureBiasView()->userSetFieldValue("zrSettingValue", 0.5));
    const pf::Value mine = p->parametersForFile(crop);
    EXPECT_EQ(mine["zrTrimming"]["zrTrimmingType"].integerValue(), 12);
    EXPECT_EQ(titlesOf(mine["zrTrimming"]["zrAspectArray"]), titles);
    // The crop of 320 x 180 is exactly 16:9.
    EXPECT_EQ(mine["zrTrimming"]["zrAspectSelection"].stringValue(), "16:9");
    auto* aspect = dynamic_cast<pf::PopUpButton*>(control->trimmingView()->viewWithTag(KVRawDevControl::kAspectPopUpTag));
    ASSERT_TRUE(aspect);
    EXPECT_EQ(aspect->titleOfSelectedItem(), "16:9");
    EXPECT_FALSE(aspect->isEnabled()) << "the camera's crop keeps its own frame";
    // The other selected files take the change; the multi-aspect one its own crop, switched off.
    const pf::Value theirs = p->parametersForFile(other);
    EXPECT_DOUBLE_EQ(theirs["zrExposureBias"]["zrSettingValue"].realValue(), 0.5);
    // A value that is not there would read as false too, so the test first makes sure that a
    // boolean was stored.
    EXPECT_TRUE(theirs["zrApplyTrimming"].isBool());
    EXPECT_FALSE(theirs["zrApplyTrimming"].boolValue());
    EXPECT_EQ(theirs["zrTrimming"]["zrTrimmingType"].integerValue(), 12);
    EXPECT_EQ(theirs["zrTrimming"]["zrTrimmingWidth"].integerValue(), 320);
    EXPECT_EQ(theirs["zrTrimming"]["zrTrimmingHeight"].integerValue(), 239);
    const pf::Value plains = p->parametersForFile(plain);
    EXPECT_DOUBLE_EQ(plains["zrExposureBias"]["zrSettingValue"].realValue(), 0.5);
    EXPECT_FALSE(plains["zrTrimming"].isDictionary()) << "no camera crop, no trimming";
    // A later change still carries it; another file's controls forget it.
    ASSERT_TRUE(control->contrastView()->userSetFieldValue(control->contrastView()->fields().front().key, 1));
    // The next change, of another section, still has the trimming among what it sends.
    EXPECT_TRUE(control->lastChangedParams()["zrTrimming"].isDictionary());
    p->setObjectPath_sender({other}, nullptr);
    ASSERT_TRUE(developed());
    // Changing the file must empty this, or the first file's crop would be sent along with edits
    // of the new one.
    EXPECT_TRUE(control->lastChangedMultiAspectTrimmingParams().isNil());
    ud.removeObjectForKey(KVRawDevelopPlugin::kCropMultiAspectKey);
    ud.removeObjectForKey(KVRawDevelopPlugin::kMultiAspectAlreadyEditKey);
}

// Opens the navigator from its menu item, follows a development and the visible part of the
// picture, and moves the preview from the navigator's side. Leaving the function must close the
// window and take the target away, since the navigator is shared and outlives the preview.
TEST_F(RawFunction, TheNavigatorFollowsThePreviewAndClosesWhenLeaving)
{
    dng("a.dng", 960, 640);
    openWindow(1);
    select({0});
    ASSERT_TRUE(open());
    auto* p = plugin();
    ASSERT_TRUE(developed());
    // One item is used for both validations: its title is rewritten each time to name what the
    // command would do next.
    auto item = probe(10001);
    ASSERT_TRUE(p->validateMenuItem(*item).value_or(false));
    EXPECT_EQ(item->title(), "Show Navigator");
    p->toggleNavigator(item.get());
    auto* nav = KVNavigator::sharedNavigator();
    ASSERT_TRUE(nav->isWindowVisible());
    // The cast gives the address of the view's navigator part, which need not be the address of
    // the view itself.
    EXPECT_EQ(nav->targetView(), static_cast<KVNavigatorTarget*>(p->previewView().get()));
    p->validateMenuItem(*item);
    EXPECT_EQ(item->title(), "Hide Navigator");
    // At 100 % the navigator's frame is the part of the picture the preview shows.
    // The next development is kept by the navigator too.
    EXPECT_FALSE(nav->imageView()->image()) << "opened after the picture was shown";
    ASSERT_TRUE(p->rawDevControl()->exposureBiasView()->userSetFieldValue("zrSettingValue", 0.3));
    ASSERT_TRUE(pf::testing::runMainLoopUntil([&] { return nav->imageView()->image() != nullptr; }, 30));
    ASSERT_TRUE(p->waitForDevelopment(60));
    // The navigator gets the developed bitmap, which may be smaller than the file, so its size is
    // compared with that and not with 960 x 640.
    const ZRBitmapRef developed = p->previewView()->tevImage();
    ASSERT_TRUE(developed);
    EXPECT_EQ(nav->imageView()->image()->pixelSize(), pf::Size(developed->width(), developed->height()));
    p->setViewModeToActualSize(nullptr);
    // In pixels of the full picture. At 100 % the preview cannot show all 960 columns, which the
    // navigation below depends on.
    const pf::Rect shown = p->previewView()->navigatorVisibleImageRect();
    EXPECT_GT(shown.width(), 0);
    EXPECT_LT(shown.width(), 960);
    // A click in the navigator centres the preview there.
    p->previewView()->navigatorCenterOnImagePoint(pf::Point(100, 100));
    const pf::Rect moved = p->previewView()->navigatorVisibleImageRect();
    EXPECT_NEAR(moved.minX(), 0, 1) << "clamped at the picture's left edge";
    p->previewView()->navigatorCenterOnImagePoint(pf::Point(480, 320));
    const pf::Rect centred = p->previewView()->navigatorVisibleImageRect();
    // (480, 320) is the middle of the picture and far from every edge, so nothing is clamped and
    // the point has to become the centre, within a pixel.
    EXPECT_NEAR(centred.midX(), 480, 1);
    EXPECT_NEAR(centred.midY(), 320, 1);
    leave();
    EXPECT_FALSE(nav->isWindowVisible());
    EXPECT_EQ(nav->targetView(), nullptr);
}

namespace {

// The same fixture run once for each design name. A test opens the function through
// openInDesign(), which loads the skin before any view is made.
class RawFunctionLooks : public RawFunction, public ::testing::WithParamInterface<const char*> {
protected:
    // The design of the test's parameter, then the function open and developed on the
    // first of these 960 x 640 DNGs; nullptr when a step fails.
    KVRawDevelopPlugin* openInDesign(const std::vector<std::string>& names)
    {
        // Kept in the fixture and not in this function, so the skin is still there when the
        // windows are drawn later.
        skin_ = std::make_shared<ZRSkin>();
        if (!skin_->loadDesign(GetParam()).ok())
            return nullptr;
        defaults().setObject_forKey(pf::Value(std::string(GetParam())), "TevUDSkinDesign");
        for (const auto& n : names)
            dng(n, 960, 640);
        return openDevelopedOnFirst(names.size());
    }
    // The skin the window draws with, for the test's life.
    std::shared_ptr<ZRSkin> skin_;
};

// The part of a window grab a view covers (top-left origin).
QRect grabRectOf(pf::View& v, double contentHeight)
{
    // Views count upwards from the bottom and images downwards from the top, so the top edge is
    // the content height minus the view's upper edge. At a height of 700, a view from 100 to 150
    // starts at row 550.
    const pf::Rect r = v.convertRect_toView(v.bounds(), nullptr);
    return QRect(int(r.minX()), int(contentHeight - r.maxY()), int(r.width()), int(r.height()));
}

// The highest contrast of any pixel in the rectangle against its most common colour.
double inkContrast(const QImage& img, const QRect& r)
{
    // Counting every colour finds the background without knowing the design: it is the colour that
    // most pixels have. The rectangle must lie inside the image.
    std::map<QRgb, int> counts;
    // QRect's bottom() and right() are the last row and column inside the rectangle, hence the
    // comparison with <=.
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            ++counts[img.pixel(x, y)];
    QRgb background = 0;
    int most = -1;
    for (const auto& [c, n] : counts)
        if (n > most) {
            most = n;
            background = c;
        }
    // 1 is the contrast of a colour with itself, the lowest there is, so an empty or one-coloured
    // area stays below every limit used here. One strong pixel is enough for a high value.
    double best = 1;
    for (const auto& [c, n] : counts)
        best = std::max(best, pf::testing::contrastRatio(QColor(c), QColor(background)));
    return best;
}

} // namespace

// With LUMIO_SHOT_DIR set, the function is written there as rawdev-<design>.png.
TEST_P(RawFunctionLooks, PalettesAndHistogramReadInBothDesigns)
{
    const std::string design = GetParam();
    auto* p = openInDesign({"a.dng", "b.dng"});
    ASSERT_TRUE(p);
    auto palette = p->basic1OutlineView();
    palette->expandColumnHeaders()[0]->expand();
    palette->expandColumnHeaders()[1]->expand();
    // A few turns of the run loop let the opened sections be laid out and drawn before the window
    // is grabbed.
    for (int i = 0; i < 5; ++i)
        pf::RunLoop::currentRunLoop().runForTimeInterval(0.02);
    auto* window = p->pluginView()->window();
    ASSERT_TRUE(window);
    const QImage shot = browsetest::grabWindow(window, "rawdev-" + design);
    // The height that grabRectOf() needs to turn the views' coordinates round; it is used for both
    // grabs of this window.
    const double h = window->contentView()->bounds().height();
    // Header titles and the section's labels read on their backgrounds.
    auto& header = *palette->expandColumnHeaders()[2];
    EXPECT_GE(inkContrast(shot, grabRectOf(header, h).adjusted(20, 2, -2, -2)), 3.0) << "a closed header's title";
    auto* wb = p->rawDevControl()->whiteBalanceView();
    EXPECT_GE(inkContrast(shot, grabRectOf(*wb, h).adjusted(2, 2, -2, -2)), 3.0) << "an open section's labels";
    EXPECT_GE(inkContrast(shot, grabRectOf(*p->histogramView(), h).adjusted(2, 2, -2, -2)), 2.0) << "the histogram";

    // The advanced palette's trimming with its aspect row, over the preview with the grid moved.
    auto tabs = p->controlContainerTabView();
    auto advanced = p->advancedOutlineView();
    // Goes through the tabs until the advanced palette has a window, so the test does not depend
    // on its place among them.
    for (long i = 0; i < tabs->numberOfTabViewItems() && !advanced->window(); ++i)
        tabs->selectTabViewItemAtIndex(i);
    ASSERT_TRUE(advanced->window());
    for (const auto& header : advanced->expandColumnHeaders())
        header->expand();
    auto* trim = p->rawDevControl()->trimmingView();
    ASSERT_TRUE(trim->userSetFieldValue("zrTrimmingApply", 1));
    ASSERT_TRUE(trim->userSetFieldValue("zrTrimmingFixAspectRatio", 1));
    for (const auto& [field, value] : {std::pair<const char*, double>{"zrTrimmingX", 120}, {"zrTrimmingY", 80},
                                       {"zrTrimmingWidth", 600}, {"zrTrimmingHeight", 400}})
        ASSERT_TRUE(trim->userSetFieldValue(field, value)) << field;
    ASSERT_TRUE(p->waitForDevelopment(60));
    auto grid = p->gridLineView();
    if (!grid->visibleGridLine())
        p->toggleVisibleGridLine(nullptr);
    // Set directly on the line manager, in fractions of a cell, so the redraw has to be asked for
    // as well.
    grid->lineManagerNormal().position = pf::Point(0.3, 0.5);
    grid->setNeedsDisplay();
    for (int i = 0; i < 5; ++i)
        pf::RunLoop::currentRunLoop().runForTimeInterval(0.02);
    const QImage advancedShot = browsetest::grabWindow(window, "rawdev-advanced-" + design);
    auto* aspect = trim->viewWithTag(KVRawDevControl::kAspectPopUpTag);
    ASSERT_TRUE(aspect && aspect->window());
    EXPECT_TRUE(trim->bounds().contains(aspect->frame())) << "the aspect row lies inside its section";
    EXPECT_GE(inkContrast(advancedShot, grabRectOf(*trim, h).adjusted(2, 2, -2, -2)), 3.0) << "the trimming's labels";
    EXPECT_GE(inkContrast(advancedShot, grabRectOf(*aspect, h).adjusted(2, 2, -2, -2)), 3.0) << "the aspect pop-up";
    // The crop's frame is drawn over the preview, in its own colour, around the crop.
    ASSERT_TRUE(p->rawDevControl()->hasTrimmingFrameObject());
    auto* preview = p->previewView().get();
    // Three steps lead from the stored frame to the window: original pixels to the pixels of the
    // shown picture, those to the view, and the view to the window.
    const pf::Rect frame = preview->convertRect_toView(
        preview->convertImageRect_toViewRect_calcWithScreenImage(
            preview->convertOriginalRect_toImageRect_ignoreResize(preview->trimmingFrameRect(), false), false),
        nullptr);
    // Two pixels larger on every side, so a line drawn just outside the crop still falls into the
    // rectangle. The rows are turned round as in grabRectOf().
    const QRect edges(int(frame.minX()) - 2, int(h - frame.maxY()) - 2, int(frame.width()) + 4, int(frame.height()) + 4);
    int framePixels = 0, inside = 0;
    for (int y = edges.top(); y <= edges.bottom(); ++y)
        for (int x = edges.left(); x <= edges.right(); ++x) {
            // The margin may reach over the edge of the grab, and pixels there cannot be read.
            if (!advancedShot.rect().contains(x, y))
                continue;
            const QColor c = advancedShot.pixelColor(x, y);
            // Strong red, a fairly strong green and little blue: a range instead of one value,
            // since smoothing changes the colour at the edges of a line.
            const bool gold = c.red() > 220 && c.green() > 170 && c.green() < 240 && c.blue() < 110;
            const bool onEdge = x < edges.left() + 5 || x > edges.right() - 5 || y < edges.top() + 5 || y > edges.bottom() - 5;
            // Each pixel adds 0 or 1, so the same walk counts those in the outer band of 5 pixels
            // and those further in.
            framePixels += gold && onEdge;
            inside += gold && !onEdge;
        }
    // Width plus height is half of the frame's outline, so gaps and smoothed pixels are allowed
    // but a frame that is barely there is not.
    EXPECT_GT(framePixels, int(frame.width() + frame.height())) << "the crop frame";
    EXPECT_LT(inside, framePixels / 10) << "only the frame's edges are drawn";
    p->toggleVisibleGridLine(nullptr);
    defaults().removeObjectForKey(KVRawDevelopPlugin::kGridPositionKey);

    // The dialogs as they open: customisation, save and name.
    auto grab = [&](const std::string& name) {
        // Makes a callback that grabs an open dialog and measures its contrast. The name is copied
        // into it because the callback runs later, after the argument is gone.
        return [&, name](pf::ModalWindow& w) {
            for (int i = 0; i < 3; ++i)
                pf::RunLoop::currentRunLoop().runForTimeInterval(0.02);
            auto& win = dynamic_cast<pf::Window&>(w);
            const QImage dialog = browsetest::grabWindow(&win, name + "-" + design);
            EXPECT_GE(inkContrast(dialog, QRect(10, 10, dialog.width() - 20, dialog.height() - 20)), 4.5) << name;
        };
    };
    pf::testing::ModalScript script;
    script.answer(TevCustomizePaletteWindowController::kWindowIdentifier, 0, grab("rawdev-customize"));
    p->customizePalette(nullptr);
    // OK in the save dialog leads on to the name window, which is then cancelled. Both are
    // grabbed, and no setting is saved.
    script.answer(KVRawDevPluginMySettingSaveDialog::kWindowIdentifier, 1, grab("rawdev-save"));
    script.answer(KVMySettingsNameWindowController::kWindowIdentifier, 0, grab("rawdev-name"));
    p->saveMySettings(nullptr);
    script.answer(TevKV3LiveGridLineStateWindowController::kWindowIdentifier, 0, grab("rawdev-grid"));
    p->changeGridLineColor(nullptr);
    script.answer(TevRawDevImportProfileWindowController::kWindowIdentifier, 0, grab("rawdev-import"));
    dynamic_cast<pf::Button&>(*p->rawDevControl()->importProfileButton()).performClick();
    EXPECT_TRUE(script.isFullyConsumed());
}

// Opens the real menu of the settings pop-up with one named setting and the automatic one in it.
// The menu holds the click until it closes, so a timer started beforehand grabs and closes it from
// inside.
TEST_P(RawFunctionLooks, TheMySettingsPopUpOpensWithEveryEntryReadable)
{
    const std::string design = GetParam();
    auto* p = openInDesign({"a.dng"});
    ASSERT_TRUE(p);
    auto& settings = p->paletteSettings();
    ASSERT_TRUE(settings.saveMySettingsWithName_isAutoSave(std::string("Bright"), false));
    ASSERT_TRUE(settings.saveMySettingsWithName_isAutoSave(std::nullopt, true));
    // The two settings were written to the folder after the pop-up was built, so its entries have
    // to be made again.
    settings.initMySettingsPopupItems();
    auto* popup = settings.popup();
    ASSERT_TRUE(popup && popup->window());
    auto* window = p->pluginView()->window();
    // The real menu opens under the pointer's click; it is grabbed over the window, then closed.
    QImage menuShot, composite;
    // Stays -1 when the timer finds no menu, and the null grab then fails the test with a clear
    // message.
    int menuEntries = -1;
    // performClick() does not return while the menu is open; the timer fires inside the menu's own
    // loop. The locals captured by reference are still alive then, because this function is
    // waiting in that click.
    QTimer::singleShot(300, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        menuEntries = int(menu->actions().size());
        menuShot = menu->grab().toImage();
        QWidget* content = pf::ui::contentWidgetOf(window);
        composite = content->grab().toImage();
        QPainter painter(&composite);
        // Both origins are taken to screen coordinates, and their difference is the menu's place
        // over the window's content.
        painter.drawImage(menu->mapToGlobal(QPoint(0, 0)) - content->mapToGlobal(QPoint(0, 0)), menuShot);
        painter.end();
        if (const char* out = std::getenv("LUMIO_SHOT_DIR"))
            composite.save(QString::fromStdString(std::string(out) + "/rawdev-mysettings-open-" + design + ".png"));
        // Closing the menu is what lets performClick() return.
        menu->close();
    });
    popup->performClick();
    ASSERT_FALSE(menuShot.isNull()) << "the pop-up's menu did not open";
    // The real menu has to show as many entries as the pop-up holds.
    EXPECT_EQ(menuEntries, int(popup->numberOfItems()));
    EXPECT_NE(popup->indexOfItemWithTitle("Bright"), -1);
    EXPECT_GE(inkContrast(menuShot, QRect(4, 4, menuShot.width() - 8, menuShot.height() - 8)), 4.5);
    EXPECT_EQ(popup->selectedTag(), KVRawDevPaletteSettings::kNotSetTag) << "closing the menu chooses nothing";
}

// Each TEST_P above runs once per name, and the name is what openInDesign() loads as the design.
INSTANTIATE_TEST_SUITE_P(Designs, RawFunctionLooks, ::testing::Values("tsb", "tsb2"));

namespace {

// The MySettings folder of this test's data folder.
std::string settingsFolder() { return KVRawDevPaletteSettings::filePathToMySettingsDirectory(); }

// Runs a short Python program over a file and answers what it printed.
std::string python(const std::string& program, const std::string& file)
{
    // The program is written beside the file it reads, so quoting it for the shell is no concern.
    // It is removed again after the run.
    const std::string script = file + ".py";
    if (!pf::FileManager::defaultManager().writeString_toFile_atomically(program, script))
        return "cannot write the program";
    // Error output goes into the same text, so a Python failure shows up in the comparison that
    // fails instead of being lost.
    const std::string out = commandOutput("python3 " + quoted(script) + " " + quoted(file) + " 2>&1");
    std::error_code ec;
    fs::remove(script, ec);
    return out;
}

// Labels are text fields as well; only the one the user can type into is wanted. The search covers
// the window's direct subviews and answers null when there is none.
pf::TextField* firstEditableField(pf::ModalWindow& w)
{
    for (const auto& v : dynamic_cast<pf::Window&>(w).contentView()->subviews())
        if (auto* f = dynamic_cast<pf::TextField*>(v.get()); f && f->isEditable())
            return f;
    return nullptr;
}

} // namespace

// Takes one named setting through its life: saved through both dialogs, applied to another file,
// selected again when that file comes back, and deleted after a question. The file on disk, the
// pop-up and each file's parameters are compared at every stage.
TEST_F(RawFunction, MySettingsAreSavedListedChosenAndDeleted)
{
    const std::string a = dng("a.dng"), b = dng("b.dng");
    openWindow(2);
    select({0});
    ASSERT_TRUE(open());
    auto* p = plugin();
    ASSERT_TRUE(developed());
    auto& settings = p->paletteSettings();
    auto* popup = settings.popup();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->selectedTag(), KVRawDevPaletteSettings::kNotSetTag);
    EXPECT_FALSE(settings.deleteButton()->isEnabled()) << "nothing to delete on the not-set entry";
    // One item serves for validation and as the sender of the deletion. Without a named setting
    // selected the command is off.
    auto del = probe(KVRawDevPaletteSettings::kDeleteMenuTag);
    EXPECT_FALSE(p->validateMenuItem(*del).value_or(true));

    // Save the current controls as "Bright": the save dialog, then the name step.
    ASSERT_TRUE(p->rawDevControl()->exposureBiasView()->userSetFieldValue("zrSettingValue", 1.0));
    {
        pf::testing::ModalScript script;
        script.answer(KVRawDevPluginMySettingSaveDialog::kWindowIdentifier, 1);
        // The name step runs in a second window, opened after the save dialog has closed with OK;
        // the callback types the name there.
        script.answer(KVMySettingsNameWindowController::kWindowIdentifier, 1, [](pf::ModalWindow& w) {
            EXPECT_EQ(dynamic_cast<pf::Window&>(w).title(), ZRAlertDialogController::localized("IDGZ_KV2_SAVE_MY_SETTING"));
            ASSERT_NE(firstEditableField(w), nullptr);
            firstEditableField(w)->setStringValue("Bright");
        });
        settings.saveButton()->performClick();
        EXPECT_TRUE(script.isFullyConsumed());
        EXPECT_TRUE(script.problems().empty());
    }
    const std::string file = settingsFolder() + "/Bright.myst";
    ASSERT_TRUE(fs::exists(file));
    // Reads the file with Python's own plist reader. The rotation belongs to a file and not to a
    // look, so it is not among the saved parameters; the exposure is, and its section is marked as
    // one to apply.
    EXPECT_EQ(python("import plistlib,sys\nd=plistlib.load(open(sys.argv[1],'rb'))\np=d['kKVRawDevPluginParameters']\n"
                     "print('zrRotate' in p, p['zrExposureBias']['zrSettingValue'],"
                     " d['kKVRawDevPluginColumnHeaderStatus2']['zrExposureBias']['zrStateApply'])",
                     file),
              "False 1.0 True");
    EXPECT_EQ(popup->titleOfSelectedItem(), "Bright");
    EXPECT_EQ(popup->selectedTag(), 0);
    EXPECT_TRUE(settings.deleteButton()->isEnabled());

    // On another file the entry loads the setting, checks the file and stores its name.
    p->setObjectPath_sender({b}, nullptr);
    ASSERT_TRUE(developed());
    // The pop-up follows the current file: b.dng has no setting name stored, so the entry chosen
    // on a.dng does not stay.
    EXPECT_EQ(popup->selectedTag(), KVRawDevPaletteSettings::kNotSetTag) << "b has no stored setting";
    // Chosen as the user does, in the popup.
    popup->userSelected(popup->indexOfItemWithTitle("Bright"));
    EXPECT_EQ(popup->titleOfSelectedItem(), "Bright");
    EXPECT_DOUBLE_EQ(p->rawDevControl()->exposureBiasView()->fieldValue("zrSettingValue").value_or(-9), 1.0);
    EXPECT_DOUBLE_EQ(p->parametersForFile(b)["zrExposureBias"]["zrSettingValue"].realValue(), 1.0);
    // The name is stored among the file's parameters. That is how the pop-up finds its entry again
    // when the file is reopened.
    EXPECT_EQ(p->parametersForFile(b)[KVRawDevelopPlugin::kMySettingsNameKey].stringValue(), "Bright");
    EXPECT_TRUE(p->pluginThumbnailView()->thumbnailWithPath_ignoreFilter(b, true)->isChecked());
    // Coming back to b selects its setting again, without loading anything.
    p->setObjectPath_sender({a}, nullptr);
    ASSERT_TRUE(developed());
    p->setObjectPath_sender({b}, nullptr);
    EXPECT_EQ(popup->titleOfSelectedItem(), "Bright");
    // A control change returns the popup to the not-set entry.
    ASSERT_TRUE(developed());
    // After a change by hand the controls no longer equal the saved setting, so the pop-up gives
    // up its name.
    ASSERT_TRUE(p->rawDevControl()->exposureBiasView()->userSetFieldValue("zrSettingValue", 0.5));
    EXPECT_EQ(popup->selectedTag(), KVRawDevPaletteSettings::kNotSetTag);
    // Selects the entry without loading it, so the controls stay at 0.5. The check after the
    // deletion relies on that value.
    settings.selectMySettingsWithName_doAction("Bright", false);

    // Delete: asked first; cancel keeps the file, OK removes it and applies to the selection.
    ASSERT_TRUE(p->validateMenuItem(*del).value_or(false));
    {
        pf::testing::ModalScript script;
        script.answer(pf::AlertSecondButtonReturn);
        p->removeSelectedMySettings(del.get());
        EXPECT_TRUE(script.isFullyConsumed());
    }
    EXPECT_TRUE(fs::exists(file));
    {
        pf::testing::ModalScript script;
        script.answer(pf::AlertFirstButtonReturn);
        p->removeSelectedMySettings(del.get());
        EXPECT_TRUE(script.isFullyConsumed());
    }
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(popup->indexOfItemWithTitle("Bright"), -1);
    EXPECT_EQ(popup->selectedTag(), KVRawDevPaletteSettings::kNotSetTag);
    // After the deletion the file's stored name is the title of the not-set entry, so it does not
    // point at a setting that is gone.
    EXPECT_EQ(p->parametersForFile(b)[KVRawDevelopPlugin::kMySettingsNameKey].stringValue(),
              popup->titleOfSelectedItem());
    EXPECT_DOUBLE_EQ(p->parametersForFile(b)["zrExposureBias"]["zrSettingValue"].realValue(), 0.5)
        << "the controls stay and are stored";
}

// Tries names on the name window's check and on the path builder, which must agree. Then it fills
// the folder to its limit and lists a folder with files of different endings. The function is
// opened only for the parts that need the pop-up.
TEST_F(RawFunction, SettingNamesFolderLimitsAndListing)
{
    struct Name {
        std::string name;
        std::optional<std::string> refusal;
    };
    // Null means accepted, otherwise the key of the message. 250 characters pass and 251 do not:
    // with the five of ".myst" the longest name makes 255, the usual limit of a file name. "000"
    // is kept for the automatically saved setting.
    const Name names[] = {
        {"Portrait", std::nullopt},
        {"", "IDGM_TYPE_TITLE"},
        {".x", "IDGM_KV2_ERR_DOT_START_FILE_NAME"},
        {"..", "IDGM_KV2_ERR_DOT_START_FILE_NAME"},
        {"a/b", "IDGM_ZR5_PROHIBITION_STR"},
        {"a:b", "IDGM_ZR5_PROHIBITION_STR"},
        {std::string("tab\there"), "IDGM_ZR5_PROHIBITION_STR"},
        {std::string(251, 'n'), "IDGM_KV2_ERR_LONG_SETTING_NAME"},
        {std::string(250, 'n'), std::nullopt},
        {"000", "IDGM_KV2_ERR_RESERVED_SETTING_NAME"},
        {"a.myst", std::nullopt},
    };
    for (const auto& n : names) {
        EXPECT_EQ(KVMySettingsNameWindowController::checkName(n.name), n.refusal) << n.name;
        EXPECT_EQ(KVRawDevPaletteSettings::filePathToMySettingsWithName_isAutoSave_createDirectory(n.name, false, false)
                      .has_value(),
                  !n.refusal)
            << n.name;
    }
    EXPECT_FALSE(KVMySettingsNameWindowController::checkConsistOfValidCharacters("a|b"));
    // The empty text has no forbidden character, so this check lets it through; the empty name is
    // refused by checkName() with a message of its own.
    EXPECT_TRUE(KVMySettingsNameWindowController::checkConsistOfValidCharacters(""));

    dng("a.dng");
    openWindow(1);
    select({0});
    ASSERT_TRUE(open());
    auto* p = plugin();
    ASSERT_TRUE(developed());
    auto& settings = p->paletteSettings();
    const std::string folder = settingsFolder();
    fs::create_directories(folder);
    // 99 named settings and the previous one fill the folder.
    for (int i = 0; i < 99; ++i)
        ASSERT_TRUE(pf::PropertyList::writeToFile(pf::Value(pf::Dictionary{}), folder + "/n" + std::to_string(i) + ".myst"));
    ASSERT_TRUE(pf::PropertyList::writeToFile(pf::Value(pf::Dictionary{}), folder + "/000.myst"));
    // With false the automatic file 000.myst is counted too, 99 + 1 = 100; with true it is left
    // out and 99 remain.
    EXPECT_EQ(KVRawDevPaletteSettings::countMySettingsIncludingAutoSave(false), 100);
    EXPECT_EQ(KVRawDevPaletteSettings::countMySettingsIncludingAutoSave(true), 99);
    {
        pf::testing::ModalScript script;
        script.answer(pf::AlertFirstButtonReturn);
        // The folder is full, so a name that is not in it yet is refused with a message. The saves
        // below go to files that already exist.
        EXPECT_FALSE(settings.saveMySettingsWithName_isAutoSave(std::string("new"), false)) << "a new name is refused";
        EXPECT_TRUE(script.isFullyConsumed()) << "with a message";
    }
    EXPECT_FALSE(fs::exists(folder + "/new.myst"));
    EXPECT_TRUE(settings.saveMySettingsWithName_isAutoSave(std::string("n5"), false)) << "an overwrite is allowed";
    EXPECT_TRUE(settings.saveMySettingsWithName_isAutoSave(std::nullopt, true)) << "the previous setting always";
    EXPECT_GT(fs::file_size(folder + "/n5.myst"), 100u);
    // The not-set title in any case writes nothing and says nothing.
    EXPECT_FALSE(settings.saveMySettingsWithName_isAutoSave(std::string("NOT SET"), false));
    // The not-set title is no usable name, as the pop-up could not tell such a setting from its
    // own first entry.
    EXPECT_FALSE(fs::exists(folder + "/NOT SET.myst"));

    // Listing: the extension without case, not the previous setting, not other files.
    fs::remove_all(folder);
    fs::create_directories(folder);
    for (const char* f : {"X.MYST", "000.MYST", "y.txt", "z.myst"})
        ASSERT_TRUE(pf::PropertyList::writeToFile(pf::Value(pf::Dictionary{}), folder + "/" + f));
    // X.MYST counts in spite of its capitals and is listed without the ending. 000.MYST is left
    // out of the names, and y.txt is no setting.
    EXPECT_EQ(KVRawDevPaletteSettings::mySettingNames(), (std::vector<std::string>{"X", "z"}));
    settings.initMySettingsPopupItems();
    EXPECT_EQ(settings.popup()->indexOfItemWithTag(KVRawDevPaletteSettings::kPreviousTag), -1)
        << "000.MYST is not the previous setting's file";
    EXPECT_GE(settings.popup()->indexOfItemWithTitle("X"), 0);
    ASSERT_TRUE(pf::PropertyList::writeToFile(pf::Value(pf::Dictionary{}), folder + "/000.myst"));
    settings.initMySettingsPopupItems();
    // Only the exact name 000.myst brings the entry for the previous setting, directly after the
    // not-set one.
    EXPECT_EQ(settings.popup()->indexOfItemWithTag(KVRawDevPaletteSettings::kPreviousTag), 1);
    settings.selectMySettingsWithTag_doAction(KVRawDevPaletteSettings::kPreviousTag, false);
    EXPECT_FALSE(settings.deleteButton()->isEnabled()) << "the previous setting cannot be deleted";
}

// First the files alone: written, read back and compared, then a row of contents the reader has to
// turn down. After that the list of recent files on its own, and at last both together in the
// function, with a file that was moved away.
TEST_F(RawFunction, SettingsFilesRoundTripAndRecentFilesKeepFive)
{
    const std::string dir = tempDir() + "/files";
    fs::create_directories(dir);
    const pf::Value setting(pf::Dictionary{
        {KVRawDevPaletteSettings::kParametersKey,
         pf::Value(pf::Dictionary{{"zrExposureBias", pf::Value(pf::Dictionary{{"zrSettingValue", pf::Value(0.7)}})}})},
        {KVRawDevPaletteSettings::kStatesKey,
         pf::Value(pf::Dictionary{{"zrLevels", pf::Value(pf::Dictionary{{"zrStateOpen", pf::Value(true)},
                                                                          {"zrStateApply", pf::Value(true)}})}})}});
    KVMySettingWriteXMLForRawDevPlugin writer;
    const std::string x = dir + "/x.xml";
    ASSERT_TRUE(writer.writeToFile_withParameters(x, setting));
    EXPECT_EQ(python("import xml.etree.ElementTree as E,sys\nr=E.parse(sys.argv[1]).getroot()\nprint(r.tag)", x), "plist");
    // The whole value has to come back equal, so numbers, booleans and nesting survive the trip
    // through XML.
    EXPECT_EQ(KVMySettingReadXMLForRawDevPlugin::readFromFile(x), setting);
    // What the reader refuses: entities, a folder, a file over 4 MiB, other content.
    struct Bad {
        const char* what;
        std::string content;
    };
    // The first entry would be a valid setting if it had no entity, so it can fail for that reason
    // only. The last one is a single byte over the limit.
    const Bad bad[] = {
        {"an entity declaration",
         "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY a \"b\">]><plist><dict><key>KVMySettingFormat</key>"
         "<integer>1</integer><key>KVMySettingContent</key><dict/></dict></plist>"},
        {"a plain property list without the format", "<?xml version=\"1.0\"?><plist><dict/></plist>"},
        {"not XML", "garbage"},
        {"too large", std::string(KVMySettingReadXMLForRawDevPlugin::kMaxSettingFileSize + 1, ' ')},
    };
    for (const auto& c : bad) {
        const std::string f = dir + "/bad.xml";
        ASSERT_TRUE(pf::FileManager::defaultManager().writeString_toFile_atomically(c.content, f));
        // Refusal is a nil value, not an exception and not an empty dictionary.
        EXPECT_TRUE(KVMySettingReadXMLForRawDevPlugin::readFromFile(f).isNil()) << c.what;
    }
    EXPECT_TRUE(KVMySettingReadXMLForRawDevPlugin::readFromFile(dir).isNil()) << "a folder";

    // Six recent files keep the five newest, most recent first, by tag.
    pf::UserDefaults::standardUserDefaults().removeObjectForKey(KVRawDevPaletteSettings::kRecentKey);
    // Keeps at most five paths under the given key.
    KVMySettingRecentItem recent(KVRawDevPaletteSettings::kRecentKey, 5);
    for (int i = 0; i < 6; ++i)
        recent.addPath(dir + "/r" + std::to_string(i) + ".xml");
    ASSERT_EQ(recent.paths().size(), 5u);
    EXPECT_EQ(recent.paths().front(), dir + "/r5.xml");
    // After r0 to r5 the list reads r5, r4, r3, r2, r1: r0 has dropped out, and r1, the fifth, has
    // the tag 20104.
    EXPECT_EQ(*recent.pathForTag(20104), dir + "/r1.xml");
    // A second object on the same key reads the same list, so the paths are in the defaults and
    // not just in the first object.
    EXPECT_EQ(KVMySettingRecentItem(KVRawDevPaletteSettings::kRecentKey, 5).paths(), recent.paths()) << "kept";

    // In the function: a loaded file applies; a moved one says so once and leaves the list.
    pf::UserDefaults::standardUserDefaults().removeObjectForKey(KVRawDevPaletteSettings::kRecentKey);
    dng("a.dng");
    openWindow(1);
    select({0});
    ASSERT_TRUE(open());
    auto* p = plugin();
    ASSERT_TRUE(developed());
    auto& settings = p->paletteSettings();
    {
        pf::testing::ModalScript script;
        // The file panel is answered by choosing x, the file written and read back at the start of
        // this test.
        script.answer("openPanel", 1, [&](pf::ModalWindow& w) { pf::SavePanel::forWindow(w)->choosePaths({x}); });
        settings.selectMySettingsWithTag_doAction(KVRawDevPaletteSettings::kLoadFromFileTag, true);
        EXPECT_TRUE(script.isFullyConsumed());
    }
    EXPECT_EQ(settings.popup()->selectedTag(), KVRawDevPaletteSettings::kFirstRecentTag);
    EXPECT_DOUBLE_EQ(p->rawDevControl()->exposureBiasView()->fieldValue("zrSettingValue").value_or(-9), 0.7);
    // Moves the file behind the function's back; the entry in the pop-up still points at the old
    // path.
    fs::rename(x, dir + "/moved.xml");
    {
        pf::testing::ModalScript script;
        script.answer(pf::AlertFirstButtonReturn);
        settings.selectMySettingsWithTag_doAction(KVRawDevPaletteSettings::kFirstRecentTag, true);
        EXPECT_TRUE(script.isFullyConsumed()) << "IDGM_FILE_NOT_FOUND once";
    }
    EXPECT_EQ(settings.popup()->indexOfItemWithTag(KVRawDevPaletteSettings::kFirstRecentTag), -1);
    // Both the entry and the stored path have gone, so the message does not come again.
    EXPECT_TRUE(settings.recentItem().paths().empty());
}

// Applies open and closed states in the two stored forms, by old code number and by section key,
// and looks at the headers. Then it leaves and comes back to see the states restored, and once
// more with a stored value of the wrong type.
TEST_F(RawFunction, SectionStatesAreAppliedAndKeptAcrossVisits)
{
    pf::UserDefaults::standardUserDefaults().removeObjectForKey(KVRawDevPaletteSettings::kPaletteStateKey);
    dng("a.dng");
    openWindow(1);
    select({0});
    ASSERT_TRUE(open());
    auto* p = plugin();
    ASSERT_TRUE(developed());
    auto& settings = p->paletteSettings();
    // Finds a section's header by the place of its view in its palette, as headers and section
    // views stand in the same order. It refers to p itself, so after p is set to the plug-in of
    // the next visit the same lambda looks at the new palettes.
    auto header = [&](const char* key) -> ZRExtendedColumnHeader* {
        for (const auto& palette : p->palettes()) {
            const auto& views = palette->sectionViews();
            for (std::size_t i = 0; i < views.size(); ++i)
                if (views[i].get() == p->rawDevControl()->viewWithParameterKey(key))
                    return palette->expandColumnHeaders()[i].get();
        }
        return nullptr;
    };
    for (const char* key : KVRawDevControl::sectionKeys())
        header(key)->expand();
    // Old codes: "0" closes exposure and the three sections without a code.
    settings.setColumnHeaderStatusWithDictionary1(pf::Value(pf::Dictionary{{"0", pf::Value(false)}, {"x", pf::Value(false)}}));
    for (const char* key : KVRawDevControl::sectionKeys()) {
        const std::string k = key;
        // Only exposure has the code "0"; the other three have no code and follow it. The unknown
        // code "x" changes nothing.
        const bool closed = k == "zrExposureBias" || k == "zrTrimming" || k == "zrArtFilter" || k == "zrToneCurve";
        EXPECT_EQ(header(key)->isExpand(), !closed) << key;
    }
    // Old code 19 is the highlight and shadow section; the new form is by key.
    settings.setColumnHeaderStatusWithDictionary1(pf::Value(pf::Dictionary{{"19", pf::Value(false)}}));
    EXPECT_FALSE(header("zrHilightShadowControl")->isExpand());
    settings.setColumnHeaderStatusWithDictionary2(pf::Value(pf::Dictionary{
        {"zrLevels", pf::Value(pf::Dictionary{{"zrStateOpen", pf::Value(false)}})},
        {"zrTrimming", pf::Value(pf::Dictionary{{"zrStateOpen", pf::Value(true)}})},
        {"zrNoSuchSection", pf::Value(pf::Dictionary{{"zrStateOpen", pf::Value(false)}})}}));
    // Only the sections named in the dictionary change, and the key that belongs to no section is
    // passed over.
    EXPECT_FALSE(header("zrLevels")->isExpand());
    EXPECT_TRUE(header("zrTrimming")->isExpand());
    const pf::Value collected = settings.collectColumnHeaderStatus();
    // Collecting gives an entry for every section, also for those that were never touched.
    EXPECT_EQ(collected.dictionaryValue().size(), KVRawDevControl::kSectionCount);
    EXPECT_EQ(collected["zrLevels"], pf::Value(pf::Dictionary{{"zrStateOpen", pf::Value(false)}, {"zrStateApply", pf::Value(true)}}));

    // Leaving stores the states; the next visit opens the palettes so.
    leave();
    ASSERT_TRUE(pf::UserDefaults::standardUserDefaults().objectForKey(KVRawDevPaletteSettings::kPaletteStateKey).isDictionary());
    select({0});
    ASSERT_TRUE(open());
    // The plug-in of the first visit is gone, and header() reads this variable.
    p = plugin();
    EXPECT_FALSE(header("zrLevels")->isExpand());
    EXPECT_TRUE(header("zrTrimming")->isExpand());
    EXPECT_FALSE(header("zrExposureBias")->isExpand());
    // A stored value that is not a dictionary is ignored.
    leave();
    pf::UserDefaults::standardUserDefaults().setObject_forKey(pf::Value(std::string("open")), KVRawDevPaletteSettings::kPaletteStateKey);
    select({0});
    ASSERT_TRUE(open());
    p = plugin();
    // With nothing usable stored the palettes keep the state they are built with; the open crop of
    // the visit before must not come back.
    EXPECT_FALSE(header("zrTrimming")->isExpand()) << "built closed, as without states";
}

// Leaves the function twice after an edit, with the option off and then on, and looks for the file
// of the previous setting. The file from the second round is then loaded on a third visit.
TEST_F(RawFunction, LeavingWritesThePreviousSettingOnlyWhenTheOptionAsks)
{
    dng("a.dng");
    openWindow(1);
    const std::string previous = settingsFolder() + "/000.myst";
    for (int keep : {0, 1}) {
        SCOPED_TRACE(keep);
        std::error_code ec;
        // Removes the file before each round, so its presence afterwards can only come from this
        // leave().
        fs::remove(previous, ec);
        // Stored before the function opens, so the value holds for the whole visit and for the
        // leaving at its end.
        pf::UserDefaults::standardUserDefaults().setInteger_forKey(keep, KVRawDevelopPlugin::kKeepSettingKey);
        select({0});
        ASSERT_TRUE(open());
        ASSERT_TRUE(developed());
        ASSERT_TRUE(plugin()->rawDevControl()->exposureBiasView()->userSetFieldValue("zrSettingValue", -0.5));
        leave();
        EXPECT_EQ(fs::exists(previous), keep != 0);
    }
    // Checks the edited value inside the file and not just that a file exists.
    EXPECT_EQ(python("import plistlib,sys\nprint(plistlib.load(open(sys.argv[1],'rb'))['kKVRawDevPluginParameters']"
                     "['zrExposureBias']['zrSettingValue'])",
                     previous),
              "-0.5");
    // The next visit offers it, and choosing it loads it.
    select({0});
    ASSERT_TRUE(open());
    ASSERT_TRUE(developed());
    auto& settings = plugin()->paletteSettings();
    ASSERT_GE(settings.popup()->indexOfItemWithTag(KVRawDevPaletteSettings::kPreviousTag), 0);
    // With the action, so the entry is not only selected but its parameters go into the controls.
    settings.selectMySettingsWithTag_doAction(KVRawDevPaletteSettings::kPreviousTag, true);
    EXPECT_DOUBLE_EQ(plugin()->rawDevControl()->exposureBiasView()->fieldValue("zrSettingValue").value_or(-9), -0.5);
    pf::UserDefaults::standardUserDefaults().removeObjectForKey(KVRawDevelopPlugin::kKeepSettingKey);
}

// Changes the layout of the palettes through the dialog as a user would, then through hand-made
// stored values that a dialog would not write. After each, the palettes are compared by the keys
// of their sections.
TEST_F(RawFunction, CustomisingThePalettesSavesBothStoresAndRebuildsThem)
{
    auto& d = pf::UserDefaults::standardUserDefaults();
    d.removeObjectForKey(KVRawDevelopPlugin::kPaletteInfoKey1);
    d.removeObjectForKey(KVRawDevelopPlugin::kPaletteInfoKey2);
    dng("a.dng");
    openWindow(1);
    select({0});
    ASSERT_TRUE(open());
    auto* p = plugin();
    ASSERT_TRUE(developed());
    // Lists the keys of a palette's sections from top to bottom. The cast relies on every section
    // view in these palettes being a KVRawDevSectionView.
    auto keysOf = [&](const std::shared_ptr<ZRExtendedOutlineView>& palette) {
        std::vector<std::string> keys;
        for (const auto& v : palette->sectionViews())
            keys.push_back(static_cast<KVRawDevSectionView&>(*v).sectionKey());
        return keys;
    };
    const auto before1 = keysOf(p->basic1OutlineView()), before2 = keysOf(p->basic2OutlineView());
    ASSERT_EQ(before1.size() + before2.size(), 20u) << "each basic section in one basic palette";
    EXPECT_TRUE(p->basic1OutlineView()->footerAccessoryView()) << "the customise button below the palette";

    // Cancel: nothing changes.
    {
        pf::testing::ModalScript script;
        script.answer(TevCustomizePaletteWindowController::kWindowIdentifier, 0);
        p->customizePalette(nullptr);
        EXPECT_TRUE(script.isFullyConsumed());
    }
    // Cancelling stores nothing at all; a nil value means that the built-in layout still applies.
    EXPECT_TRUE(d.objectForKey(KVRawDevelopPlugin::kPaletteInfoKey1).isNil());
    EXPECT_EQ(keysOf(p->basic1OutlineView()), before1);

    // OK after ticking exposure in the second tab, as the user does: it leaves the first.
    p->basic1OutlineView()->expandColumnHeaders()[1]->expand();
    {
        pf::testing::ModalScript script;
        // Finds the row by its label: the text field's tag is the row number, and the tick box
        // with the same tag belongs to it. The test thus does not depend on the order of the rows.
        script.answer(TevCustomizePaletteWindowController::kWindowIdentifier, 1, [&](pf::ModalWindow& w) {
            pf::TabView* tabs = nullptr;
            for (const auto& v : dynamic_cast<pf::Window&>(w).contentView()->subviews())
                if (auto* t = dynamic_cast<pf::TabView*>(v.get()))
                    tabs = t;
            ASSERT_NE(tabs, nullptr);
            EXPECT_EQ(tabs->tabViewItemAtIndex(0)->label(), "RAW1");
            // Index 1 is the list of the second basic palette.
            auto* scroll = dynamic_cast<pf::ScrollView*>(tabs->tabViewItemAtIndex(1)->view().get());
            ASSERT_NE(scroll, nullptr);
            const auto& rows = scroll->documentView()->subviews();
            long row = -1;
            for (const auto& v : rows)
                if (auto* f = dynamic_cast<pf::TextField*>(v.get()); f && f->stringValue() == "Exposure Compensation")
                    row = f->tag();
            ASSERT_GE(row, 0);
            for (const auto& v : rows)
                if (auto* b = dynamic_cast<pf::Button*>(v.get()); b && b->buttonType() == pf::ButtonType::Switch && b->tag() == row) {
                    EXPECT_EQ(b->state(), pf::OffState);
                    b->performClick();
                }
        });
        p->customizePalette(nullptr);
        EXPECT_TRUE(script.isFullyConsumed());
    }
    ASSERT_TRUE(d.objectForKey(KVRawDevelopPlugin::kPaletteInfoKey1).isArray());
    ASSERT_TRUE(d.objectForKey(KVRawDevelopPlugin::kPaletteInfoKey2).isArray());
    const auto after1 = keysOf(p->basic1OutlineView()), after2 = keysOf(p->basic2OutlineView());
    EXPECT_EQ(std::count(after1.begin(), after1.end(), "zrExposureBias"), 0);
    EXPECT_EQ(std::count(after2.begin(), after2.end(), "zrExposureBias"), 1);
    // Still 20 in all: the section moved from one palette to the other and was neither lost nor
    // doubled.
    EXPECT_EQ(after1.size() + after2.size(), 20u);
    // The white balance section was open and stays so in its rebuilt palette.
    EXPECT_TRUE(p->basic1OutlineView()->expandColumnHeaders()[0]->isExpand());
    EXPECT_EQ(after1.front(), "zrWhiteBalance");

    // Stores from the defaults file: every row hidden, a key twice, a key in both, an unknown key.
    pf::Array hidden;
    // One invisible row for each known key, which makes a first palette without any section.
    for (const auto& k : TevCustomizePaletteParamInfoStore::rawDevParamKeys())
        hidden.push_back(pf::Value(pf::Dictionary{{"paramKey", pf::Value(k)}, {"visible", pf::Value(false)}}));
    d.setObject_forKey(pf::Value(hidden), KVRawDevelopPlugin::kPaletteInfoKey1);
    // Five rows of which one is usable. For zrLevels the first, visible row counts and the second
    // is ignored; zrTrimming belongs to the advanced palette; zrNoSuch is no section; and the
    // plain string is not a row.
    d.setObject_forKey(pf::Value(pf::Array{
                           pf::Value(pf::Dictionary{{"paramKey", pf::Value(std::string("zrLevels"))}, {"visible", pf::Value(true)}}),
                           pf::Value(pf::Dictionary{{"paramKey", pf::Value(std::string("zrLevels"))}, {"visible", pf::Value(false)}}),
                           pf::Value(pf::Dictionary{{"paramKey", pf::Value(std::string("zrTrimming"))}, {"visible", pf::Value(true)}}),
                           pf::Value(pf::Dictionary{{"paramKey", pf::Value(std::string("zrNoSuch"))}, {"visible", pf::Value(true)}}),
                           pf::Value(std::string("not a row"))}),
                       KVRawDevelopPlugin::kPaletteInfoKey2);
    // Rebuilds from the stored values without opening the dialog.
    p->updatePaletteWithCustomizeInfo();
    EXPECT_TRUE(p->basic1OutlineView()->sectionViews().empty());
    EXPECT_TRUE(p->basic1OutlineView()->footerAccessoryView()) << "an empty palette keeps its customise button";
    EXPECT_EQ(keysOf(p->basic2OutlineView()), (std::vector<std::string>{"zrLevels"}))
        << "the first row of a key; never an advanced section; nil title";
    EXPECT_EQ(p->basic2OutlineView()->expandColumnHeaders()[0]->title(), "");
    // The advanced palette is not part of the customising and keeps its three sections.
    EXPECT_EQ(p->advancedOutlineView()->sectionViews().size(), 3u);
    d.removeObjectForKey(KVRawDevelopPlugin::kPaletteInfoKey1);
    d.removeObjectForKey(KVRawDevelopPlugin::kPaletteInfoKey2);
}

// Looks at two additions to the sections: the small field in a header with the camera's setting,
// and the row of step buttons below three of the levels. At the end the palettes are rebuilt to
// see that neither is added twice.
TEST_F(RawFunction, HeadersShowTheShootingSettingsAndTheLevelsHaveStepRows)
{
    dng("a.dng", 400, 300);
    auto* p = openDevelopedOnFirst(1);
    ASSERT_TRUE(p);
    auto* control = p->rawDevControl();
    const auto& fields = control->shootingSettingFields();
    // Basic palette 1: every row but exposure and art filter; palette 2: noise and colour space only.
    struct Palette {
        std::shared_ptr<ZRExtendedOutlineView> view;
        std::function<bool(const std::string&)> hasField;
    };
    // Each palette has its own rule for which headers carry a field. In the advanced palette none
    // does.
    const Palette palettes[] = {
        {p->basic1OutlineView(), [](const std::string& k) { return k != "zrArtFilter" && k != "zrExposureBias"; }},
        {p->basic2OutlineView(), [](const std::string& k) { return k == "zrNoiseFilter" || k == "zrColorSpace"; }},
        {p->advancedOutlineView(), [](const std::string&) { return false; }},
    };
    for (const Palette& palette : palettes) {
        const auto& headers = palette.view->expandColumnHeaders();
        const auto& sections = palette.view->sectionViews();
        ASSERT_EQ(headers.size(), sections.size());
        for (std::size_t i = 0; i < headers.size(); ++i) {
            const std::string key = dynamic_cast<KVRawDevSectionView&>(*sections[i]).sectionKey();
            auto it = fields.find(key);
            // It is not enough that a field exists for the key: it has to sit in this very header.
            const bool shown = it != fields.end() && it->second->superview() == headers[i].get();
            EXPECT_EQ(shown, palette.hasField(key)) << key;
        }
    }
    // The fields tell the camera's settings, not the user's edits.
    ASSERT_TRUE(fields.count("zrColorSpace") && fields.count("zrContrast"));
    EXPECT_EQ(fields.at("zrColorSpace")->stringValue(), "sRGB");
    EXPECT_EQ(fields.at("zrContrast")->stringValue(), "0");
    EXPECT_EQ(fields.at("zrWhiteBalance")->stringValue(), "As Shot");
    ASSERT_TRUE(control->contrastView()->userSetFieldValue("zrSettingValue", 2));
    // The user's contrast is 2 now, but the header still tells the 0 of the shot.
    EXPECT_EQ(fields.at("zrContrast")->stringValue(), "0");

    // The step row under each level: one step up, down, and back to the shooting setting.
    auto buttonsOf = [](const std::shared_ptr<pf::View>& row) {
        // The row's buttons in the order they were added: down, back, up.
        std::vector<pf::Button*> out;
        for (const auto& v : row->subviews())
            if (auto* b = dynamic_cast<pf::Button*>(v.get()))
                out.push_back(b);
        return out;
    };
    for (auto [section, row] : {std::pair{control->contrastView(), control->contrastAdjustView()},
                                std::pair{control->sharpnessView(), control->sharpnessAdjustView()},
                                std::pair{control->saturationView(), control->saturationAdjustView()}}) {
        ASSERT_EQ(row->superview(), section) << section->sectionKey();
        const auto buttons = buttonsOf(row);
        ASSERT_EQ(buttons.size(), 3u);
        // Starts from 0, so the clicks can be followed: up gives 1, twice down gives -1, and the
        // middle button returns to the shooting setting, 0.
        section->userSetFieldValue("zrSettingValue", 0);
        buttons[2]->performClick();
        EXPECT_EQ(section->fieldValue("zrSettingValue").value_or(-9), 1) << section->sectionKey();
        buttons[0]->performClick();
        buttons[0]->performClick();
        EXPECT_EQ(section->fieldValue("zrSettingValue").value_or(-9), -1) << section->sectionKey();
        buttons[1]->performClick();
        EXPECT_EQ(section->fieldValue("zrSettingValue").value_or(-9), 0) << section->sectionKey();
    }
    EXPECT_TRUE(p->paramStore()->isFileEdited(folder_ + "/a.dng")) << "the steps are edits";
    // Building the palettes again keeps one step row in each level.
    const double height = control->contrastView()->frame().height();
    p->updatePaletteWithCustomizeInfo();
    // A second step row would make the section higher, so an equal height is the first sign that
    // none was added; the count below is the second.
    EXPECT_DOUBLE_EQ(control->contrastView()->frame().height(), height);
    EXPECT_EQ(buttonsOf(control->contrastAdjustView()).size(), 3u);
    int rows = 0;
    for (const auto& v : control->contrastView()->subviews())
        rows += v == control->contrastAdjustView();
    EXPECT_EQ(rows, 1);
}

// Folds the histogram pane away and back and compares frames, not just flags. The palettes and the
// settings bar must end where they started, to the point.
TEST_F(RawFunction, TheHistogramFlippedTwiceRestoresThePalettes)
{
    dng("a.dng");
    openWindow(1);
    select({0});
    ASSERT_TRUE(open());
    auto* p = plugin();
    ASSERT_TRUE(developed());
    auto tabs = p->controlContainerTabView();
    // Both frames are taken before the first flip and serve as the reference for the whole test.
    const double height = tabs->frame().height();
    const pf::Rect bar = p->paletteSettings().mySettingsView()->frame();
    ASSERT_TRUE(p->histogramView()->window());
    p->flipExpColumn(0);
    EXPECT_FALSE(p->isHistogramExpanded());
    EXPECT_FALSE(p->histogramView()->window()) << "the pane leaves";
    EXPECT_GT(tabs->frame().height(), height) << "the palettes take its place";
    // The bar's upper edge moves by just as much as the palettes grow, so the two stay together.
    EXPECT_DOUBLE_EQ(p->paletteSettings().mySettingsView()->frame().maxY() - bar.maxY(), tabs->frame().height() - height);
    p->flipExpColumn(0);
    EXPECT_TRUE(p->histogramView()->window());
    EXPECT_DOUBLE_EQ(tabs->frame().height(), height);
    EXPECT_EQ(p->paletteSettings().mySettingsView()->frame(), bar);
}

// Uses two stored marks: one that says the warning was shown in this run, the other that the user
// never wants it again. Clearing the first stands for a new start of the program; the second is
// set by the tick box in the alert.
TEST_F(RawFunction, DigitalShiftWarnsOncePerRunAndSwitchesDistortionOnKeepingTheRest)
{
    auto& d = pf::UserDefaults::standardUserDefaults();
    d.removeObjectForKey(KVRawDevelopPlugin::kDigitalShiftHideWarningKey);
    d.setBool_forKey(false, KVRawDevelopPlugin::kDigitalShiftNotifyWarningKey);
    const std::string a = dng("a.dng");
    openWindow(1);
    select({0});
    ASSERT_TRUE(open());
    auto* p = plugin();
    ASSERT_TRUE(developed());
    auto* control = p->rawDevControl();
    ASSERT_TRUE(control->exposureBiasView()->userSetFieldValue("zrSettingValue", 1.0));
    // Makes a callback that ticks the box for not showing the alert again when asked to, and then
    // presses the first button. The box has to be ticked first, as pressing the button ends the
    // alert.
    auto warning = [](bool tick) {
        return [tick](pf::ModalWindow& w) {
            pf::Alert* alert = pf::Alert::forWindow(w);
            ASSERT_NE(alert, nullptr);
            if (tick)
                alert->suppressionButton()->performClick();
            alert->pressButtonAtIndex(0);
        };
    };
    // The alert is named by its message, so no other alert can use up this answer.
    const std::string id = "alert:" + ZRAlertDialogController::localized("IDGM_KL3_MSG_EDIT_IMAGE_TO_DIGITAL_SHIFT");
    {
        pf::testing::ModalScript script;
        script.answer(id, pf::kModalResponseStop, warning(false));
        ASSERT_TRUE(control->digitalShiftView()->userSetFieldValue("zrDigitalShiftApply", 1));
        EXPECT_TRUE(script.isFullyConsumed()) << "the first digital-shift change warns";
        // A second change in the same run does not.
        ASSERT_TRUE(control->digitalShiftView()->userSetFieldValue("zrDigitalShiftAngle", 5));
        // No answer is left in the script, so a second warning would be recorded here as a
        // problem.
        EXPECT_TRUE(script.problems().empty());
    }
    // Distortion correction is on (lens data), and the file keeps its other sections.
    EXPECT_EQ(control->distortionCancelView()->fieldValue("zrDistortionApply").value_or(-1), 1);
    // The correction is switched on with its type as well, not only with its apply flag.
    EXPECT_EQ(control->distortionCancelView()->fieldValue("zrDistortionType").value_or(-1), 1411);
    const pf::Value stored = p->parametersForFile(a);
    EXPECT_TRUE(stored["zrDistortion"]["zrDistortionApply"].boolValue());
    EXPECT_TRUE(stored["zrApplyDistortionCancel"].boolValue());
    // The exposure set before the shift is still stored: switching the correction on adds its
    // section and leaves the rest.
    EXPECT_DOUBLE_EQ(stored["zrExposureBias"]["zrSettingValue"].realValue(), 1.0);
    EXPECT_EQ(stored["zrDigitalShift"]["zrDigitalShiftAngle"].integerValue(), 5);

    // A new run (the shell clears the run's mark at launch) warns again; ticked, never more.
    d.setBool_forKey(false, KVRawDevelopPlugin::kDigitalShiftNotifyWarningKey);
    {
        pf::testing::ModalScript script;
        script.answer(id, pf::kModalResponseStop, warning(true));
        ASSERT_TRUE(control->digitalShiftView()->userSetFieldValue("zrDigitalShiftAngle", 6));
        EXPECT_TRUE(script.isFullyConsumed());
    }
    EXPECT_TRUE(d.boolForKey(KVRawDevelopPlugin::kDigitalShiftHideWarningKey));
    // Cleared once more, so that in the last part only the user's tick can hold the warning back.
    d.setBool_forKey(false, KVRawDevelopPlugin::kDigitalShiftNotifyWarningKey);
    {
        pf::testing::ModalScript script;
        ASSERT_TRUE(control->digitalShiftView()->userSetFieldValue("zrDigitalShiftAngle", 7));
        EXPECT_TRUE(script.problems().empty()) << "the user asked never to see it again";
    }
    d.removeObjectForKey(KVRawDevelopPlugin::kDigitalShiftHideWarningKey);
}

// Changes two sections one after the other with two files selected. The marks and the stored
// values of all three files show who received what.
TEST_F(RawFunction, AControlChangeChecksTheFileAndGoesToTheOtherSelectedFiles)
{
    const std::string a = dng("a.dng"), b = dng("b.dng"), c = dng("c.dng");
    openWindow(3);
    select({0, 1});
    ASSERT_TRUE(open());
    auto* p = plugin();
    ASSERT_TRUE(developed());
    ASSERT_EQ(*p->filePath(), a);
    auto strip = p->pluginThumbnailView();
    // Opening has checked the selected files already, so all marks are removed; those found below
    // then come from the control change.
    for (const auto& t : strip->thumbnailsIgnoreFilter(true))
        t->setChecked(false);
    // Selects a and b in the strip with a as the one that was hit, without a notification, so
    // a.dng stays the current file.
    strip->selectThumbnailsInArray_hitThumbnail_expandSelection_postNotification(
        {strip->thumbnailWithPath_ignoreFilter(a, true), strip->thumbnailWithPath_ignoreFilter(b, true)},
        strip->thumbnailWithPath_ignoreFilter(a, true), false, false);
    ASSERT_TRUE(p->rawDevControl()->exposureBiasView()->userSetFieldValue("zrSettingValue", 0.8));
    auto checked = [&](const std::string& path) { return strip->thumbnailWithPath_ignoreFilter(path, true)->isChecked(); };
    EXPECT_TRUE(checked(a));
    EXPECT_TRUE(checked(b));
    EXPECT_FALSE(checked(c));
    EXPECT_DOUBLE_EQ(p->parametersForFile(b)["zrExposureBias"]["zrSettingValue"].realValue(), 0.8);
    // A file outside the selection is neither checked nor given any parameters.
    EXPECT_FALSE(p->paramStore()->isFileEdited(c));
    // The next change sends only its own section: b keeps its exposure.
    ASSERT_TRUE(p->rawDevControl()->contrastView()->userSetFieldValue("zrSettingValue", 2));
    EXPECT_EQ(p->parametersForFile(b)["zrContrast"]["zrSettingValue"].integerValue(), 2);
    EXPECT_DOUBLE_EQ(p->parametersForFile(b)["zrExposureBias"]["zrSettingValue"].realValue(), 0.8);
}
