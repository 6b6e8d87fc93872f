// The light box as the user reaches it: the real bundle opened by its command in the
// browse window on a folder of JPEG files (Exif by exiftool) and a DNG; layouts,
// focus keys, placing with locks, the screen link, the vanished-file check and
// moved folders.
#include "app/browse/tests/BrowseEvents.h"
#include "app/browse/tests/BrowseTestPictures.h"
#include "app/browse/tests/BrowseTestSupport.h"
#include "app/browse/ZRBrowsStatusBar.h"
#include "app/shell/ZRShellOutside.h"
#include "sdk/catalogue/TevDatabase.h"
#include "sdk/catalogue/TevKV3ImportOperation.h"
#include "sdk/operations/TevOperationQueue.h"

#include "platform/Bundle.h"
#include "platform/testing/ModalScript.h"
#include "platform/testing/TestHelpers.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Button.h"
#include "platform/ui/Event.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"
#include "plugins/lightbox/CTevIVImageFileDragTool.h"
#include "plugins/lightbox/ZRLightBoxAdditionalSettingDialog.h"
#include "plugins/lightbox/ZRLightBoxContainerView.h"
#include "plugins/lightbox/ZRLightBoxFullScreenWindow.h"
#include "platform/Trash.h"
#include "sdk/rawdevcontrol/KVRawDevTools.h"
#include "plugins/lightbox/ZRLightBoxDividedView.h"
#include "plugins/lightbox/ZRLightBoxPlugin.h"
#include "plugins/lightbox/ZRLightBoxToolView.h"
#include "sdk/browsefunction/ZRBrowseFunctionPlugin.h"
#include "sdk/catalogue/ZRDBColorMark.h"
#include "sdk/catalogue/ZRDBVirtualFolder.h"
#include "sdk/imaging/ZRExifInfo.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "sdk/imaging/testing/ZRTestDNG.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"
#include "sdk/slideshow/KVSlideshowController.h"
#include "sdk/ui/ZRHistogramView.h"
#include "sdk/ui/ZRHorizontalSplitView.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/ui/ZRSkin.h"
#include "platform/testing/LayoutChecks.h"
#include "platform/ui/Pasteboard.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QTimer>
#include <QWidget>
#include "platform/ui/ViewPrivate.h"
#include <cstdio>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace fs = std::filesystem;
using browsetest::spinUntil;
using pf::testing::commandOutput;

namespace {

// Turns the run loop n times for 0.02 seconds each, 0.06 with the default, so that work queued by
// an action gets done. It waits for no condition; where a test knows what it is waiting for,
// spinUntil is used instead.
void pass(int n = 3)
{
    for (int i = 0; i < n; ++i)
        pf::RunLoop::currentRunLoop().runForTimeInterval(0.02);
}

// Gives each test a private settings folder, a private catalogue and a fresh picture folder, plus
// short names for what the tests do over and over. The usual order is jpeg() to make files,
// openWindow() with the number of files to expect, select(), then open(). plugin(), pane() and
// shown() reach into the running function and need a successful open() first.
class LightBox : public browsetest::BrowseFixture {
protected:
    void SetUp() override
    {
        BrowseFixture::SetUp();
        // The function's settings are this test's own: tests running at the same time change
        // theirs, and the settings file of a shared folder follows every process's writes.
        if (const char* old = std::getenv("XDG_CONFIG_HOME"))
            oldConfig_ = old;
        ::setenv("XDG_CONFIG_HOME", (tempDir() + "/config").c_str(), 1);
        // The settings folder is redirected before the application object is made and before the
        // defaults are first used in this method, so that the keys removed at the end are those of
        // the private folder.
        pf::RunLoop::ensureApplication();
        ASSERT_TRUE(TevDatabase::initializeLibrary(tempDir() + "/catalogue").ok());
        ZRDBVirtualFolder::removeTemporaryFiles();
        // An unset and an empty XDG_CACHE_HOME both fall back to /var/tmp. With XDG_CACHE_HOME=/x
        // the pattern is /x/lightbox-XXXXXX, and the parent has to be created first because
        // mkdtemp makes just the last folder.
        const char* cache = std::getenv("XDG_CACHE_HOME");
        std::string pattern = std::string(cache && *cache ? cache : "/var/tmp") + "/lightbox-XXXXXX";
        fs::create_directories(fs::path(pattern).parent_path());
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        // mkdtemp writes the final name into pattern itself. folder_ is set after it succeeded, so
        // a failure leaves folder_ empty and TearDown removes nothing.
        folder_ = pattern;
        bundle_ = pf::Bundle::bundleWithPath(std::string(LUMIO_PLUGINS_DIR) + "/ZRLightBoxPlugin.plugin");
        ASSERT_TRUE(bundle_ && bundle_->principalClass());
        // Each test starts from the function's own first layout, strip height and focus frame.
        for (const char* key : {ZRLightBoxPlugin::kSavedLayoutKey, ZRLightBoxPlugin::kThumbAreaHeightKey,
                                ZRLightBoxPlugin::kFocusFrameKey})
            pf::UserDefaults::standardUserDefaults().removeObjectForKey(key);
    }
    void TearDown() override
    {
        // Type 3 is what the window reports once the function has been left. A test that stopped
        // half-way may still be inside the light box, so the function is left properly before the
        // window goes, and the window goes before the catalogue it works on is released.
        if (window_ && window_->getCurrentPluginType() != 3)
            leave();
        window_.reset();
        TevDatabase::releaseLibrary();
        std::error_code ec;
        if (!folder_.empty())
            fs::remove_all(folder_, ec);
        // An unset variable and an empty one were both stored as an empty string, and both end up
        // unset here.
        if (oldConfig_.empty())
            ::unsetenv("XDG_CONFIG_HOME");
        else
            ::setenv("XDG_CONFIG_HOME", oldConfig_.c_str(), 1);
        BrowseFixture::TearDown();
    }
    // Writes a picture below the test's folder and returns its full path. The name may contain
    // folders: "p/a/x.jpg" creates p/a first. A write that fails is recorded but still returns the
    // path, so the test goes on to its own checks.
    std::string jpeg(const std::string& name, int w = 64, int h = 48)
    {
        const std::string p = folder_ + "/" + name;
        fs::create_directories(fs::path(p).parent_path());
        EXPECT_TRUE(browsetest::writeTestJPEG(p, w, h, 90));
        return p;
    }
    // expected is the number of files the window has to list, without those in subfolders: a test
    // with a.jpg, p/a/x.jpg and p/a2/y.jpg passes 1. A failed ASSERT returns from this helper
    // alone, which is why openFourInTheGrid looks at window_ once more.
    void openWindow(std::size_t expected)
    {
        window_ = makeFunctionWindow(folder_, 34, bundle_, ZRBrowseFunctionPluginClass(), expected);
        ASSERT_TRUE(window_) << "the folder's thumbnails did not come";
    }
    // Replaces the selection of the window's own thumbnail view and posts the change. This
    // selection is what the function places in its panes on opening. The tests count on name
    // order: index 0 is a.jpg.
    void select(const std::vector<std::size_t>& indexes)
    {
        window_->firstThumbnailView()->selectThumbnailsAtIndexes_expandSelection_postNotification(indexes, false, true);
    }
    // Null while another function runs, such as after leave(). The helpers below use the result
    // without a check.
    ZRLightBoxPlugin* plugin() const { return dynamic_cast<ZRLightBoxPlugin*>(window_->currentPlugin().get()); }
    // 347 as the menu sends it; the hand-over comes on the next pass.
    bool open() { return openFunction(*window_, 347, 34); }
    void leave() { leaveFunction(*window_); }
    // One entry per pane, hidden panes included, with the bare file name or "" for an empty pane.
    // The result thus has four entries even in a layout that shows two.
    std::vector<std::string> shown() const
    {
        std::vector<std::string> out;
        for (const auto& p : plugin()->container()->dividedViewsImagePaths())
            out.push_back(p.empty() ? "" : fs::path(p).filename().string());
        return out;
    }
    // Panes are counted from 1 as on screen, so pane(1) is element 0 of the container's list. The
    // number isn't checked: 1 to 4 are valid.
    ZRLightBoxDividedView* pane(int n) const { return plugin()->container()->dividedViews()[std::size_t(n - 1)]; }
    // Four w x h files opened in the 2 x 2 layout, each pane showing its picture.
    bool openFourInTheGrid(int w, int h)
    {
        for (const char* n : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"})
            jpeg(n, w, h);
        openWindow(4);
        if (!window_)
            return false;
        select({0, 1, 2, 3});
        // Written before open(), since the function takes its layout from this key when it starts.
        // The first layout shows two panes and would leave files c and d unplaced.
        pf::UserDefaults::standardUserDefaults().setInteger_forKey(22, ZRLightBoxPlugin::kSavedLayoutKey);
        return open() && spinUntil([&] { return pane(4)->imageView()->tevImage() != nullptr; }, 10);
    }

    // Members are destroyed in reverse order, so window_ goes before the bundle_ whose function it
    // runs.
    std::string folder_, oldConfig_;
    std::shared_ptr<pf::Bundle> bundle_;
    std::shared_ptr<ZRBrowsWindowController> window_;
};

} // namespace

// The base case for the later tests: two of three files are selected, and the two visible panes
// take them in order.
TEST_F(LightBox, OpensFromTheMenuWithTheSelectionPlacedAndMarksTheStrip)
{
    auto* cls = dynamic_cast<ZRPluginClass*>(bundle_->principalClass());
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(cls->getPluginInfo().pluginType, 34);
    EXPECT_EQ(cls->getPluginInfo().pluginForm, 3);
    jpeg("a.jpg");
    jpeg("b.jpg");
    jpeg("c.jpg");
    openWindow(3);
    select({0, 1});
    ASSERT_TRUE(open());
    ASSERT_EQ(window_->getCurrentPluginType(), 34);
    auto* box = plugin()->container();
    EXPECT_EQ(box->divideMode(), 21);
    // c.jpg wasn't selected and so appears in no pane. Panes 3 and 4 are hidden in this layout but
    // are still listed, as empty.
    EXPECT_EQ(shown(), (std::vector<std::string>{"a.jpg", "b.jpg", "", ""}));
    EXPECT_TRUE(pane(1)->imageView()->hasImage());
    EXPECT_TRUE(pane(1)->isFocus());
    // The strip marks the shown files with their pane numbers.
    auto strip = plugin()->pluginThumbnailView();
    EXPECT_EQ(strip->visibleLightBoxViewCount(), 2);
    EXPECT_EQ(strip->thumbnailWithPath_ignoreFilter(folder_ + "/a.jpg", true)->lightBoxNumber(), 1);
    EXPECT_EQ(strip->thumbnailWithPath_ignoreFilter(folder_ + "/b.jpg", true)->lightBoxNumber(), 2);
    EXPECT_EQ(strip->thumbnailWithPath_ignoreFilter(folder_ + "/c.jpg", true)->lightBoxNumber(), 0);
    // The window reaches the panes through the container.
    auto container = plugin()->containerView();
    // The answer is an optional that holds a pointer, so both levels are tested before the pointer
    // is used.
    ASSERT_TRUE(container && *container);
    EXPECT_NE(dynamic_cast<ZRLightBoxContainer*>(container->get()), nullptr);
    // Leaving clears the marks.
    leave();
    EXPECT_EQ(window_->getCurrentPluginType(), 3);
    // Read from the window's own view, because the strip belongs to the function that has just
    // been left.
    EXPECT_EQ(window_->firstThumbnailView()->thumbnailWithPath_ignoreFilter(folder_ + "/a.jpg", true)->lightBoxNumber(), 0);
}

// Walks through the five layouts with four files in place and checks which panes show, where they
// lie, and that the pop-up and the strip follow the container.
TEST_F(LightBox, LayoutsPlaceTheVisiblePanesRowByRowAndKeepHiddenPanes)
{
    for (const char* n : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"})
        jpeg(n);
    openWindow(4);
    select({0, 1, 2, 3});
    ASSERT_TRUE(open());
    // The strip's thumbnails show whole, their names' line included.
    auto* strip = plugin()->pluginThumbnailView().get();
    ASSERT_TRUE(strip->enclosingScrollView());
    EXPECT_LE(strip->frame().height(), strip->enclosingScrollView()->contentSize().height + 0.5);
    EXPECT_EQ(strip->enclosingScrollView()->documentVisibleRect().minY(), 0);
    auto* box = plugin()->container();
    box->setDivideMode(22);
    // Opening filled the two panes visible in the first layout. Placing goes on from the focused
    // pane, so with pane 3 focused the next two files land in panes 3 and 4.
    pane(3)->setFocus(true);
    box->setImagePaths({folder_ + "/c.jpg", folder_ + "/d.jpg"});
    ASSERT_EQ(shown(), (std::vector<std::string>{"a.jpg", "b.jpg", "c.jpg", "d.jpg"}));
    // The size is odd in both directions, so that halves and thirds aren't whole points and the
    // rounding of the frames is put to the test.
    box->setFrame(pf::Rect(0, 0, 601, 401));
    struct Case {
        int mode, visible;
        std::vector<pf::Rect> frames;
    };
    // The first digit of a mode is the number of columns, the second the number of rows: 31 is
    // three side by side, 13 three stacked. Starts and sizes are expected to be rounded
    // separately: 401 / 3 = 133.67 gives heights of 134 and starts at 0, 134 and 267, the last
    // from 267.33.
    const Case cases[] = {
        {21, 2, {{0, 0, 301, 401}, {301, 0, 301, 401}}},
        {31, 3, {{0, 0, 200, 401}, {200, 0, 200, 401}, {401, 0, 200, 401}}},
        {12, 2, {{0, 0, 601, 201}, {0, 201, 601, 201}}},
        {13, 3, {{0, 0, 601, 134}, {0, 134, 601, 134}, {0, 267, 601, 134}}},
        {22, 4, {{0, 0, 301, 201}, {301, 0, 301, 201}, {0, 201, 301, 201}, {301, 201, 301, 201}}},
    };
    for (const Case& c : cases) {
        box->setDivideMode(c.mode);
        EXPECT_EQ(box->visibleViewsCount(), c.visible) << c.mode;
        EXPECT_EQ(plugin()->controlAreaViewController()->xlbLayoutPopup()->selectedTag(), c.mode);
        EXPECT_EQ(plugin()->pluginThumbnailView()->visibleLightBoxViewCount(), c.visible);
        for (int i = 0; i < 4; ++i) {
            const bool visible = i < c.visible;
            // A hidden pane is taken out of the container's view tree but stays in its list of
            // panes, which is how it can keep its file for a later layout.
            EXPECT_EQ(pane(i + 1)->superview() == box, visible) << c.mode << " pane " << i + 1;
            if (visible) {
                EXPECT_EQ(pane(i + 1)->frame(), c.frames[std::size_t(i)]) << c.mode << " pane " << i + 1;
            }
        }
    }
    // 22 to 21 and back: panes 3 and 4 keep their files.
    box->setDivideMode(21);
    box->setDivideMode(22);
    EXPECT_EQ(shown(), (std::vector<std::string>{"a.jpg", "b.jpg", "c.jpg", "d.jpg"}));
    // The layout commands 748 to 752.
    auto item = pf::MenuItem::itemWithTitle("probe");
    item->setTag(750);
    plugin()->doPluginMenuSelect(item.get());
    EXPECT_EQ(box->divideMode(), 12);
}

// Goes in and out of the function many times and checks what one visit hands to the next through
// the user defaults: first the layout, then the strip's height and the focus frame.
TEST_F(LightBox, TheSavedLayoutFocusFrameAndStripHeightComeBackOnTheNextVisit)
{
    jpeg("a.jpg");
    jpeg("b.jpg");
    openWindow(2);
    select({0});
    auto& defaults = pf::UserDefaults::standardUserDefaults();
    // The saved layout: a missing key, the pop-up's first item and a tag it lacks keep the first layout.
    struct Layout {
        std::optional<long> saved;
        int mode;
    } layouts[] = {{std::nullopt, 21}, {21, 21}, {99, 21}, {31, 31}, {12, 12}, {13, 13}, {22, 22}};
    // leave() writes the layout that was showing, so each round has to set or remove the key
    // again. A saved 99 opens as 21 and is then overwritten with 21.
    for (const auto& l : layouts) {
        SCOPED_TRACE(l.saved.value_or(-1));
        if (l.saved)
            defaults.setInteger_forKey(*l.saved, ZRLightBoxPlugin::kSavedLayoutKey);
        else
            defaults.removeObjectForKey(ZRLightBoxPlugin::kSavedLayoutKey);
        ASSERT_TRUE(open());
        EXPECT_EQ(plugin()->container()->divideMode(), l.mode);
        EXPECT_EQ(plugin()->controlAreaViewController()->xlbLayoutPopup()->selectedTag(), l.mode);
        leave();
        EXPECT_EQ(defaults.integerForKey(ZRLightBoxPlugin::kSavedLayoutKey), l.mode) << "the layout shown is kept";
    }

    // The strip's divider: dragged far up and far down it stops at one row of 60-point
    // thumbnails and at the main area's least height; the height and the focus frame
    // come back on the next visit.
    ASSERT_TRUE(open());
    // A known window height leaves room for the strip's least height, the chosen 180 points and
    // the main area's 200 between the two ends.
    window_->getWindow()->setContentSize(pf::Size(1000, 700));
    pass();
    auto split = plugin()->thumbAreaSplitView();
    ASSERT_TRUE(split);
    // Grabbed a point below its top edge, the divider is dragged until that edge is at y.
    auto drag = [&](double to) {
        const double at = split->positionOfDividerAtIndex(0) + 1;
        auto point = [&](double y) { return split->convertPoint_toView(pf::Point(200, y), nullptr); };
        auto down = pf::Event::mouseEvent(pf::Event::Type::LeftMouseDown, point(at));
        split->mouseDown(down);
        auto moved = pf::Event::mouseEvent(pf::Event::Type::LeftMouseDragged, point(to + 1));
        split->mouseDragged(moved);
        auto up = pf::Event::mouseEvent(pf::Event::Type::LeftMouseUp, point(to + 1));
        split->mouseUp(up);
        pass();
        return split->subviews()[0]->frame().height();
    };
    auto strip = plugin()->pluginThumbnailView();
    // Proposing 0 for divider 0 makes the constraint answer with its own lower bound, which the
    // drag to 5 below must then stop at.
    const double least = plugin()->thumbAreaSplitView_constrainMinCoordinate_ofSubviewAt(0, 0);
    const double height = split->frame().height();
    EXPECT_EQ(drag(5), least) << "one row of 60-point thumbnails";
    EXPECT_GE(strip->thumbnailSize().height, 40);
    // The strip's largest height is what remains after the divider and the main area's 200 points:
    // a split view 600 high with a divider of 8 would stop at 392.
    EXPECT_EQ(drag(height - 5), height - split->dividerThickness() - 200) << "the main area keeps 200 points";
    EXPECT_EQ(plugin()->thumbAreaSplitView_constrainMaxCoordinate_ofSubviewAt(0, 0), height - split->dividerThickness() - 200);
    const double chosen = drag(180);
    EXPECT_EQ(chosen, 180);
    EXPECT_GT(strip->thumbnailSize().height, 100) << "the thumbnails grow with the strip";
    // Divider 1 keeps the main area's least height; others keep what is proposed.
    EXPECT_EQ(plugin()->thumbAreaSplitView_constrainMinCoordinate_ofSubviewAt(33, 1), 200);
    EXPECT_EQ(plugin()->thumbAreaSplitView_constrainMinCoordinate_ofSubviewAt(33, 2), 33);
    EXPECT_EQ(plugin()->thumbAreaSplitView_constrainMaxCoordinate_ofSubviewAt(33, 1), 33);
    auto focusFrame = plugin()->controlAreaViewController()->focusFrameButton();
    ASSERT_TRUE(focusFrame);
    // The opposite of the present setting is chosen, so the check after the next open() can't
    // succeed merely because a default came back.
    const bool framed = !plugin()->visibleFocusFrame();
    focusFrame->performClick();
    EXPECT_EQ(plugin()->visibleFocusFrame(), framed);
    leave();
    ASSERT_TRUE(open());
    EXPECT_EQ(plugin()->thumbAreaSplitView()->subviews()[0]->frame().height(), chosen);
    EXPECT_EQ(plugin()->visibleFocusFrame(), framed);
    EXPECT_EQ(plugin()->controlAreaViewController()->focusFrameButton()->state() == pf::OnState, framed);
    leave();
}

// Just one file is opened, so most moves lead to an empty pane: the focus doesn't depend on a pane
// having a picture.
TEST_F(LightBox, ArrowKeysMoveTheFocusWithinEachLayout)
{
    jpeg("a.jpg");
    openWindow(1);
    select({0});
    ASSERT_TRUE(open());
    auto* box = plugin()->container();
    using namespace pf::KeyCode;
    struct Case {
        int mode, from, key, to;
    };
    // Panes are numbered row by row, so in mode 22 going down from 1 leads to 3. A move with no
    // neighbour in that direction keeps the focus and doesn't wrap: 3 stays 3 on a right arrow in
    // mode 31, and up or down does nothing in a single row.
    const Case cases[] = {
        {31, 1, LeftArrow, 1}, {31, 1, RightArrow, 2}, {31, 3, RightArrow, 3}, {31, 2, DownArrow, 2},
        {21, 2, RightArrow, 2}, {13, 1, DownArrow, 2}, {13, 3, DownArrow, 3}, {12, 2, UpArrow, 1},
        {22, 1, DownArrow, 3}, {22, 3, DownArrow, 3}, {22, 3, RightArrow, 4}, {22, 4, UpArrow, 2},
        {22, 2, LeftArrow, 1}, {22, 1, UpArrow, 1},
    };
    for (const Case& c : cases) {
        box->setDivideMode(c.mode);
        pane(c.from)->setFocus(true);
        ASSERT_EQ(box->focussedView(), pane(c.from));
        // The key as the window system delivers it to the focused pane's image view,
        // which passes arrows on.
        window_->getWindow()->makeFirstResponder(pane(c.from)->imageView().get());
        // The test helper sends a key of the window system, so the key code of the table is
        // translated to the matching Qt key; anything but the first three counts as the up arrow.
        const int qtKey = c.key == LeftArrow    ? Qt::Key_Left
                          : c.key == RightArrow ? Qt::Key_Right
                          : c.key == DownArrow  ? Qt::Key_Down
                                                : Qt::Key_Up;
        browsetest::pressKey(window_->getWindow(), qtKey);
        EXPECT_EQ(box->focussedView(), pane(c.to)) << c.mode << " from " << c.from << " key " << c.key;
        // All four panes are asked, hidden ones too, so a flag left behind on the pane that had
        // the focus before would be noticed.
        for (int n = 1; n <= 4; ++n)
            EXPECT_EQ(pane(n)->isFocus(), n == c.to) << "one pane holds the focus";
        EXPECT_EQ(window_->getWindow()->firstResponder(), pane(c.to)->imageView().get()) << "the keys follow the focus";
    }
    // Other keys leave the focus where it is.
    box->setDivideMode(22);
    pane(2)->setFocus(true);
    window_->getWindow()->makeFirstResponder(pane(2)->imageView().get());
    browsetest::pressKey(window_->getWindow(), Qt::Key_X, Qt::NoModifier, "x");
    EXPECT_EQ(box->focussedView(), pane(2));
}

// Follows one container through a chain of states: wrapping round from the focused pane, one
// locked pane, two locked panes, then a locked pane with a free neighbour. Every step builds on
// the files placed by the one before.
TEST_F(LightBox, PlacingStartsAtTheFocusedPaneAndPassesLockedPanesByAfterAsking)
{
    for (const char* n : {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"})
        jpeg(n);
    openWindow(5);
    select({});
    ASSERT_TRUE(open());
    auto* box = plugin()->container();
    auto path = [&](const char* n) { return folder_ + "/" + n; };
    box->setDivideMode(22);
    pane(3)->setFocus(true);
    box->setSelectNextWhenAdding(true);
    box->setImagePaths({path("a.jpg"), path("b.jpg"), path("c.jpg")});
    // Pane 3 is focused, so a goes to 3, b to 4, and c wraps round to 1. The pane after the last
    // one filled is 2, which takes the focus because selecting the next pane is switched on.
    EXPECT_EQ(shown(), (std::vector<std::string>{"c.jpg", "", "a.jpg", "b.jpg"}));
    EXPECT_EQ(box->focussedView(), pane(2)) << "the pane after the last one filled";
    box->setSelectNextWhenAdding(false);
    // Paths already shown and movies are dropped: nothing happens.
    { std::FILE* f = std::fopen(path("m.mov").c_str(), "wb"); ASSERT_TRUE(f); std::fputs("not a picture", f); std::fclose(f); }
    box->setImagePaths({path("a.jpg"), path("m.mov")});
    EXPECT_EQ(shown(), (std::vector<std::string>{"c.jpg", "", "a.jpg", "b.jpg"}));

    // Mode 21, pane 1 locked and focused: the user is asked about pane 2.
    box->setDivideMode(21);
    pane(1)->setLockedImage(true);
    EXPECT_TRUE(pane(1)->isLockedImage());
    EXPECT_EQ(box->focussedView(), pane(2)) << "locking the focused pane passes the focus on";
    // Locking moved the focus to pane 2. It is put back on the locked pane, so that placing has to
    // begin at a pane it may not fill and must ask before using the next one.
    pane(1)->setFocus(true);
    {
        // The script supplies the answers to modal windows in advance. isFullyConsumed then tells
        // that the question really came up; without that check a silent refusal would look the
        // same as Cancel.
        pf::testing::ModalScript script;
        script.answer(pf::AlertSecondButtonReturn);
        box->setImagePaths({path("d.jpg")});
        EXPECT_TRUE(script.isFullyConsumed());
    }
    EXPECT_EQ(shown()[1], "") << "cancel places nothing";
    {
        pf::testing::ModalScript script;
        script.answer(pf::AlertFirstButtonReturn);
        box->setImagePaths({path("d.jpg")});
        EXPECT_TRUE(script.isFullyConsumed());
    }
    // The locked pane keeps c.jpg, and the new file goes to the next visible pane.
    EXPECT_EQ(shown()[0], "c.jpg");
    EXPECT_EQ(shown()[1], "d.jpg");
    // Every visible pane locked: a drop on one alerts; with one free, it does nothing.
    pane(2)->setLockedImage(true);
    {
        pf::testing::ModalScript script;
        script.answer(pf::AlertFirstButtonReturn);
        box->setImagePaths_toView({path("e.jpg")}, pane(2));
        EXPECT_TRUE(script.isFullyConsumed()) << "IDGM_KV2_CANNOT_REGIST";
    }
    // With one visible pane free again, a drop aimed at the locked pane 2 is ignored without a
    // message. The script has no answers queued, so a window that did appear would be listed in
    // problems().
    pane(1)->setLockedImage(false);
    {
        pf::testing::ModalScript script;
        box->setImagePaths_toView({path("e.jpg")}, pane(2));
        EXPECT_TRUE(script.problems().empty());
    }
    EXPECT_EQ(shown()[1], "d.jpg");
    // An empty pane cannot be locked.
    box->setDivideMode(22);
    // The lock is taken off and the file removed first; the later setLockedImage(true) then meets
    // an empty pane and must have no effect.
    pane(2)->setLockedImage(false);
    pane(2)->clearImagePathForcibly();
    pane(2)->setLockedImage(true);
    EXPECT_FALSE(pane(2)->isLockedImage());
}

// Covers three rules about paths: they are compared exactly, a lock protects against removal by
// request but not against the file disappearing, and a folder move rewrites whole path components.
TEST_F(LightBox, AVanishedFileLeavesItsPaneEvenWhenLockedAndPathsCompareExactly)
{
    jpeg("a.jpg");
    jpeg("p/a/x.jpg");
    jpeg("p/a2/y.jpg");
    openWindow(1);
    select({0});
    ASSERT_TRUE(open());
    auto* box = plugin()->container();
    ASSERT_EQ(shown()[0], "a.jpg");
    EXPECT_TRUE(plugin()->isFileCheckRunning());
    // Letter case matters on Linux: another spelling is another file.
    std::string upper = folder_ + "/A.jpg";
    EXPECT_FALSE(box->removeFromLightBox(upper));
    pane(1)->setLockedImage(true);
    EXPECT_FALSE(box->removeFromLightBox(folder_ + "/a.jpg")) << "a locked pane keeps its file";
    fs::remove(folder_ + "/a.jpg");
    // Nothing asks for the removal here: the running file check has to notice the missing file by
    // itself within 1.5 seconds. The lock has to go with the file, since an empty pane can't be
    // locked.
    ASSERT_TRUE(spinUntil([&] { return !pane(1)->imagePath(); }, 1.5));
    EXPECT_FALSE(pane(1)->isLockedImage());
    EXPECT_FALSE(pane(1)->imageView()->hasImage());

    // A moved folder rewrites the paths below it, not those of a sibling of a longer name.
    pane(1)->setFocus(true);
    box->setImagePaths({folder_ + "/p/a/x.jpg", folder_ + "/p/a2/y.jpg"});
    ASSERT_EQ(shown(), (std::vector<std::string>{"x.jpg", "y.jpg", "", ""}));
    // "/p/a" is also the beginning of the text "/p/a2/y.jpg", so a plain prefix comparison would
    // rewrite pane 2 as well. Just the paths change; no folder q is made on disk.
    plugin()->replaceDirPathFrom_to(folder_ + "/p/a", folder_ + "/q");
    EXPECT_EQ(*pane(1)->imagePath(), folder_ + "/q/x.jpg");
    EXPECT_EQ(*pane(2)->imagePath(), folder_ + "/p/a2/y.jpg");
}

// Pictures a and b have the same size and c has half of it. The first two carry the linked zooming
// and scrolling; c is kept back for the last part, where a differing size has to end the
// comparison's zoom.
TEST_F(LightBox, ZoomStepsAndTheScreenLink)
{
    jpeg("a.jpg", 800, 600);
    jpeg("b.jpg", 800, 600);
    jpeg("c.jpg", 400, 300);
    openWindow(3);
    select({0, 1});
    ASSERT_TRUE(open());
    auto* box = plugin()->container();
    auto& lead = *pane(1)->imageView();
    // Steps of the magnification array: on a step, between steps, at both ends.
    const std::vector<double> steps = lead.magnificationArray();
    ASSERT_GE(steps.size(), 4u);
    struct Case {
        double g;
        bool in;
        int index;
    };
    // A value half-way between steps 1 and 2 has to go up to 2 when zooming in and down to 1 when
    // zooming out. A value exactly on a step gives that step either way, and values beyond the
    // ends are held at the first or last index.
    const double between = (steps[1] + steps[2]) / 2;
    const int last = int(steps.size()) - 1;
    for (const Case& c : {Case{steps[1], true, 1}, Case{steps[1], false, 1}, Case{between, true, 2},
                          Case{between, false, 1}, Case{steps.back() * 2, true, last}, Case{steps[0] / 2, false, 0}})
        EXPECT_EQ(lead.indexOfMagArrayWithMag_forZoomIn(c.g, c.in), c.index) << c.g << " " << c.in;

    // Linked: two steps of the leader are two steps of the follower.
    ASSERT_TRUE(box->synchronizeOperation());
    pane(1)->setViewModeToActualSize(nullptr);
    // The view mode was set on pane 1 alone; finding it on pane 2 shows that the link carries the
    // mode over before the steps are compared.
    ASSERT_EQ(pane(2)->imageViewMode(), 0);
    const double m2 = pane(2)->imageView()->magnificationForOriginal();
    const int i2 = pane(2)->imageView()->indexOfMagArrayWithMag_forZoomIn(m2, true);
    lead.setMagnificationByIncrementingIndex(2);
    // The follower counts from its own step, not from the leader's magnification. From index 3 it
    // must end at index 5, or at the last step if the array is shorter than that.
    EXPECT_DOUBLE_EQ(pane(2)->imageView()->magnificationForOriginal(), steps[std::size_t(std::min(last, i2 + 2))]);
    // A scroll across the leader's range moves the follower across its own.
    lead.scrollBy(pf::Point(1e6, 1e6));
    const pf::Rect f = pane(2)->imageViewVisibleRect();
    EXPECT_NEAR(f.maxX(), pane(2)->imageView()->navigatorImageSize().width, 1.0);
    EXPECT_NEAR(f.maxY(), pane(2)->imageView()->navigatorImageSize().height, 1.0);
    // Link off: the follower stays.
    box->setSynchronizeOperation(false);
    const double before = pane(2)->imageView()->magnificationForOriginal();
    lead.setMagnificationByIncrementingIndex(-1);
    EXPECT_DOUBLE_EQ(pane(2)->imageView()->magnificationForOriginal(), before);
    EXPECT_FALSE(pane(1)->toolView()->zoomInButton()->isHidden()) << "the pane's own zoom buttons show unlinked";
    box->setSynchronizeOperation(true);
    EXPECT_TRUE(pane(1)->toolView()->zoomInButton()->isHidden());

    // The first click on the zoom tool selects it; the second zooms, and development waits for the last step.
    const double m = lead.magnificationForOriginal();
    box->setToolWithMatrixTag(0);
    EXPECT_DOUBLE_EQ(lead.magnificationForOriginal(), m);
    box->setToolWithMatrixTag(0);
    EXPECT_GT(lead.magnificationForOriginal(), m);
    EXPECT_TRUE(box->isDidZoomPending());
    ASSERT_TRUE(spinUntil([&] { return !box->isDidZoomPending(); }, 3));

    // A picture of another pixel size joining a zoomed comparison fits every pane.
    pane(2)->clearImagePathForcibly();
    pane(2)->setFocus(true);
    box->setImagePaths({folder_ + "/c.jpg"});
    ASSERT_EQ(shown()[1], "c.jpg");
    EXPECT_EQ(pane(1)->imageViewMode(), 2);
    EXPECT_EQ(pane(2)->imageViewMode(), 2);
}

TEST_F(LightBox, AnEmptyPaneShowsItsNumberAndNoMenuAndOtherKeysGoOn)
{
    jpeg("a.jpg");
    openWindow(1);
    select({});
    ASSERT_TRUE(open());
    auto& view = *pane(2)->imageView();
    EXPECT_EQ(view.numberString(), "2");
    EXPECT_FALSE(view.hasImage());
    // No answers are queued. A menu that opened would be run by the script and appear in
    // answeredWindows, so an empty list means that nothing popped up.
    pf::testing::ModalScript script;
    auto click = pf::Event::mouseEvent(pf::Event::Type::RightMouseDown, pf::Point(20, 20), 0, view.window());
    view.rightMouseDown(click);
    EXPECT_TRUE(script.answeredWindows().empty()) << "no menu over an empty pane";
    // "x" goes on to the pane; "a" stays with the view.
    struct Spy : pf::Responder {
        int keys = 0;
        void keyDown(pf::Event&) override { ++keys; }
    } spy;
    view.setNextResponder(&spy);
    auto x = pf::Event::keyEvent(pf::Event::Type::KeyDown, pf::KeyCode::X, "x");
    view.keyDown(x);
    auto a = pf::Event::keyEvent(pf::Event::Type::KeyDown, pf::KeyCode::A, "a");
    view.keyDown(a);
    EXPECT_EQ(spy.keys, 1);
    // The spy is a local object, so the view has to get its real next responder back before the
    // test ends.
    view.setNextResponder(pane(2));
}

// Puts a rotated JPEG, a plain one, a DNG and a compressed TIFF before the light box to see what
// it reads from each and which of them it turns away.
TEST_F(LightBox, FilesArePlacedByTheirKind)
{
    const std::string o3 = jpeg("o3.jpg"), o6 = jpeg("o6.jpg"), o8 = jpeg("o8.jpg"), plain = jpeg("plain.jpg");
    // The # makes exiftool take the number as the raw tag value instead of a description. By the
    // Exif standard 3 means a half turn, 6 a quarter turn clockwise and 8 a quarter turn the other
    // way, which the table further down expects as 180, 90 and 270.
    for (const auto& [file, o] : {std::pair{o3, 3}, std::pair{o6, 6}, std::pair{o8, 8}})
        commandOutput("exiftool -q -overwrite_original -Orientation#=" + std::to_string(o) + " '" + file + "'");
    ZRTestDNG d;
    d.width = 96;
    d.height = 64;
    // Red rises from left to right, from 0.1 at x = 0 to 0.575 at x = 95, so the values stay
    // within 0 to 1 over the whole width.
    d.scene = [](int x, int) { return std::array<double, 3>{0.1 + 0.005 * x, 0.3, 0.2}; };
    const std::string dng = folder_ + "/r.dng";
    d.write(dng);
    const std::string lzw = folder_ + "/lzw.tif";
    commandOutput("convert -size 40x30 xc:gray -compress LZW '" + lzw + "'");
    // commandOutput returns text and not a status, so the file itself shows whether convert
    // worked. Without this check a missing tool would surface later as a wrong count of files.
    ASSERT_TRUE(fs::exists(lzw));
    openWindow(6);
    select({});
    ASSERT_TRUE(open());
    auto* box = plugin()->container();
    // Orientations turn the shown angle.
    struct Case {
        std::string path;
        int angle;
    };
    for (const Case& c : {Case{o3, 180}, Case{o6, 90}, Case{o8, 270}, Case{plain, 0}})
        EXPECT_EQ(ZRLightBoxContainerView::filePropertyOfFile(c.path)[kLightBoxPropertyAngle].integerValue(), c.angle)
            << c.path;
    // The DNG gets 16 bits and a decoder; its thumbnail the pane's number.
    pane(1)->setFocus(true);
    box->setImagePaths({dng});
    ASSERT_EQ(shown()[0], "r.dng");
    EXPECT_TRUE(pane(1)->imageView()->rawDecoderWithLock());
    EXPECT_EQ(pane(1)->getImageProperty().at(kLightBoxPropertyBitsPerSample).integerValue(), 16);
    EXPECT_EQ(pane(1)->getImageProperty().at(kLightBoxPropertyFileType).integerValue(), 8);
    // Development starts after a delay and runs in the background, hence the wait for the counter
    // instead of a direct check.
    ASSERT_TRUE(spinUntil([&] { return pane(1)->imageView()->developmentCount() > 0; }, 30)) << "developed after the delay";
    // An LZW TIFF is refused with a message, and the pane keeps what it showed.
    pane(2)->setFocus(true);
    {
        pf::testing::ModalScript script;
        script.answer(pf::AlertFirstButtonReturn);
        box->setImagePaths({lzw});
        EXPECT_TRUE(script.isFullyConsumed()) << "IDGM_ZR5_ERR_SELECT_FILES_DIFF_FUNCTION";
    }
    EXPECT_FALSE(pane(2)->imagePath());
    // A rotated RAW pane keeps its angle within a turn.
    for (int i = 0; i < 5; ++i)
        pane(1)->rotateImageAngle_refresh(90, true);
    EXPECT_EQ(pane(1)->getImageProperty().at(kLightBoxPropertyAngle).integerValue(), 90);
    EXPECT_EQ(pane(1)->imageView()->angle(), 90);
}

// Calls the drop methods directly with a made-up DraggingInfo, so that each refusal can be
// provoked by changing one part of an otherwise valid drag.
TEST_F(LightBox, PanesSwapByDragAndTakeThumbnailDrops)
{
    for (const char* n : {"a.jpg", "b.jpg", "c.jpg"})
        jpeg(n);
    openWindow(3);
    select({0, 1});
    ASSERT_TRUE(open());
    auto* box = plugin()->container();
    box->setDivideMode(22);
    // Builds the drag as a pane's tool bar would: the pane writes its own pasteboard, and the bar
    // is named as the source. The pane has to hold a file, otherwise there is nothing to write and
    // the check inside fails.
    auto drag = [&](ZRLightBoxDividedView* from) {
        pf::DraggingInfo info;
        info.pasteboard = pf::Pasteboard::pasteboardWithUniqueName();
        EXPECT_TRUE(from->writePaneDragToPasteboard(info.pasteboard));
        info.draggingSource = from->toolView().get();
        return info;
    };
    // Onto an occupied pane: the files swap, and so do their thumbnails' numbers.
    auto info = drag(pane(2));
    // The drag carries the strip's thumbnail and its file, then the pane.
    EXPECT_EQ(info.pasteboard->types(), (std::vector<std::string>{kTevThumbnailPboardType, pf::kPasteboardTypeFilenames,
                                                                  kZRLightBoxImageViewPboardType}));
    EXPECT_EQ(info.pasteboard->filenames(), (std::vector<std::string>{folder_ + "/b.jpg"}));
    EXPECT_NE(pane(1)->draggingEntered(info), 0u);
    EXPECT_TRUE(pane(1)->performDragOperation(info));
    EXPECT_EQ(shown(), (std::vector<std::string>{"b.jpg", "a.jpg", "", ""}));
    auto strip = plugin()->pluginThumbnailView();
    EXPECT_EQ(strip->thumbnailWithPath_ignoreFilter(folder_ + "/b.jpg", true)->lightBoxNumber(), 1);
    EXPECT_EQ(strip->thumbnailWithPath_ignoreFilter(folder_ + "/a.jpg", true)->lightBoxNumber(), 2);
    // Onto an empty pane: the file moves.
    info = drag(pane(2));
    EXPECT_TRUE(pane(4)->performDragOperation(info));
    EXPECT_EQ(shown(), (std::vector<std::string>{"b.jpg", "", "", "a.jpg"}));
    // Refused: onto itself, from or onto a locked pane, a token of no pane, a drag of no object here.
    info = drag(pane(4));
    EXPECT_EQ(pane(4)->draggingEntered(info), 0u);
    EXPECT_FALSE(pane(4)->performDragOperation(info));
    pane(1)->setLockedImage(true);
    // info is assigned inside the call, so each of these two attempts carries a newly written drag
    // from the pane named there: first out of a locked pane, then onto one.
    EXPECT_FALSE(pane(3)->performDragOperation(info = drag(pane(1))));
    EXPECT_FALSE(pane(1)->performDragOperation(info = drag(pane(4))));
    pane(1)->setLockedImage(false);
    info = drag(pane(4));
    // The path in the drag stays correct and just the token is changed to one that belongs to no
    // pane, so a refusal can come from nothing but the token.
    info.pasteboard->setPropertyList_forType(
        pf::Value(pf::Dictionary{{kZRLightBoxImageViewAddressKey, int64_t(pane(4)->dragToken() + 2)},
                                 {kZRLightBoxImageViewPathKey, folder_ + "/a.jpg"}}),
        kZRLightBoxImageViewPboardType);
    EXPECT_FALSE(pane(2)->performDragOperation(info)) << "another run's token";
    info = drag(pane(4));
    // The pasteboard is valid this time; what is missing is the source object in this process.
    info.draggingSource = nullptr;
    EXPECT_FALSE(pane(2)->performDragOperation(info)) << "another process's drag";
    EXPECT_EQ(shown(), (std::vector<std::string>{"b.jpg", "", "", "a.jpg"}));

    // Thumbnails dragged from the strip are placed from the pane on.
    auto c = strip->thumbnailWithPath_ignoreFilter(folder_ + "/c.jpg", true);
    ASSERT_TRUE(c);
    pf::DraggingInfo thumbs;
    thumbs.pasteboard = pf::Pasteboard::pasteboardWithUniqueName();
    ASSERT_TRUE(strip->writeThumbnails_toPasteboard({c}, thumbs.pasteboard));
    thumbs.draggingSource = strip.get();
    EXPECT_NE(pane(3)->draggingEntered(thumbs), 0u);
    // A single thumbnail dropped on pane 3 goes there and not to the first empty pane, which would
    // be 2.
    EXPECT_TRUE(pane(3)->performDragOperation(thumbs));
    EXPECT_EQ(shown(), (std::vector<std::string>{"b.jpg", "", "c.jpg", "a.jpg"}));
    EXPECT_EQ(pane(2)->draggingEntered(thumbs), 0u) << "a file already shown";
    // A press on the tool bar that moves 2 points starts no drag.
    auto& bar = *pane(3)->toolView();
    // The bar's point (60, 10) is given in window coordinates, since mouseDown and mouseDragged
    // convert back from them. The move of exactly 2 points in each direction lies on the limit and
    // must still count as a click.
    const pf::Point at = bar.convertPoint_toView(pf::Point(60, 10), nullptr);
    auto down = pf::Event::mouseEvent(pf::Event::Type::LeftMouseDown, at, 0, bar.window());
    bar.mouseDown(down);
    auto move = pf::Event::mouseEvent(pf::Event::Type::LeftMouseDragged, pf::Point(at.x + 2, at.y + 2), 0, bar.window());
    bar.mouseDragged(move);
    auto up = pf::Event::mouseEvent(pf::Event::Type::LeftMouseUp, pf::Point(at.x + 2, at.y + 2), 0, bar.window());
    bar.mouseUp(up);
    EXPECT_EQ(bar.dragsStarted(), 0);
}

// Turns a file from a pane and checks three places: the strip's thumbnail, the file on disk and
// the shown picture. After that it turns files that can't be written and checks that nothing
// changed.
TEST_F(LightBox, PanesTurnTheirFilesThroughTheWindow)
{
    const std::string a = jpeg("a.jpg", 64, 48), b = jpeg("b.jpg", 64, 48);
    const std::string expected = folder_ + "/expected.jpg";
    commandOutput("jpegtran -rotate 90 -perfect -outfile '" + expected + "' '" + a + "'");
    // The third file in the folder is expected.jpg, made by the jpegtran call above.
    openWindow(3);
    select({0, 1});
    ASSERT_TRUE(open());
    ASSERT_EQ(shown()[0], "a.jpg");
    auto stripThumb = plugin()->pluginThumbnailView()->thumbnailWithPath_ignoreFilter(a, true);
    ASSERT_TRUE(stripThumb);
    // The thumbnail loads in the background. It has to be there and be wider than high before the
    // turn, or a later portrait thumbnail would prove nothing.
    ASSERT_TRUE(spinUntil([&] { return stripThumb->isCompleteLoadImage() && stripThumb->thumbImage(); }, 10));
    const pf::Size thumbBefore = stripThumb->thumbImage()->size();
    ASSERT_GT(thumbBefore.width, thumbBefore.height);
    pane(1)->onRotateClockwise(nullptr);
    // The strip's picture of the file turns with it.
    EXPECT_TRUE(spinUntil([&] {
        // Looked up again on every try instead of using the pointer from before, so the check also
        // works if turning replaces the thumbnail object.
        auto now = plugin()->pluginThumbnailView()->thumbnailWithPath_ignoreFilter(a, true);
        return now && now->thumbImage() && now->thumbImage()->size().height > now->thumbImage()->size().width;
    }, 10)) << "the strip's thumbnail is turned";
    // The file is turned (by pixels or by its orientation), and so is the shown picture.
    const std::string size = commandOutput("exiftool -s3 -n -ImageWidth -ImageHeight -Orientation '" + a + "'");
    EXPECT_TRUE(size == "48\n64" || size == "48\n64\n1" || size == "64\n48\n6") << size;
    EXPECT_EQ(pane(1)->imageView()->imageSize(), pf::Size(48, 64));
    // A file the user may not change alerts and stays as it was: an immutable file, and a
    // file on a read-only bind mount in a mount namespace of this thread's own.
    const std::string c = jpeg("ro/c.jpg", 64, 48);
    const std::string ro = folder_ + "/ro";
    struct Locked {
        const char* what;
        std::string path;
        std::function<bool()> lock;
        std::function<void()> unlock;
    } locked[] = {
        {"immutable", b, [&] { return commandOutput("chattr +i '" + b + "' 2>/dev/null && echo ok") == "ok"; },
         [&] { commandOutput("chattr -i '" + b + "'"); }},
        {"read-only mount", c,
         [&] {
             return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
                    && ::mount(ro.c_str(), ro.c_str(), nullptr, MS_BIND, nullptr) == 0
                    && ::mount(nullptr, ro.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
         },
         [&] { ::umount2(ro.c_str(), MNT_DETACH); }},
    };
    for (const auto& l : locked) {
        SCOPED_TRACE(l.what);
        ASSERT_TRUE(l.lock()) << "tests run as root: " << std::strerror(errno);
        // The checksum covers the whole file, so a change to its metadata would show up as well as
        // turned pixels.
        const std::string before = commandOutput("md5sum < '" + l.path + "'");
        pane(2)->setImagePath(l.path);
        ASSERT_EQ(pane(2)->imageView()->imageSize(), pf::Size(64, 48));
        pf::testing::ModalScript script;
        script.answer(pf::AlertFirstButtonReturn);
        pane(2)->onRotateClockwise(nullptr);
        EXPECT_TRUE(script.isFullyConsumed()) << "IDGM_KV2_SELECT_NOT_ROTATE_FILES";
        EXPECT_EQ(pane(2)->imageView()->imageSize(), pf::Size(64, 48));
        EXPECT_EQ(commandOutput("md5sum < '" + l.path + "'"), before) << "the file is as it was";
        // Has to run before the test ends: TearDown deletes the folder, which works neither with
        // an immutable file nor with a mount inside.
        l.unlock();
    }
}

// Sends the key straight to the image view. The first half uses an unlocked pane, which gives up
// its file, the second a locked one, which lets the same key be pressed twice on the same file.
TEST_F(LightBox, TheAKeyPutsTheFileInBoxAAndEmptiesTheFocusedPane)
{
    jpeg("a.jpg");
    jpeg("b.jpg");
    openWindow(2);
    select({0, 1});
    ASSERT_TRUE(open());
    pane(1)->setFocus(true);
    auto key = pf::Event::keyEvent(pf::Event::Type::KeyDown, pf::KeyCode::A, "a");
    pane(1)->imageView()->keyDown(key);
    EXPECT_TRUE(ZRDBVirtualFolder::selectionA()->containsPath(folder_ + "/a.jpg"));
    EXPECT_FALSE(pane(1)->imagePath()) << "an unlocked focused pane lets the file go";
    // A locked pane keeps it; pressing again takes it out of the box.
    pane(2)->setFocus(true);
    pane(2)->setLockedImage(true);
    // Locking a focused pane passes the focus on, so pane 2 has to be focused again after the
    // lock.
    pane(2)->setFocus(true);
    // The same key code, this time with a capital letter as its text: both spellings have to work.
    auto b = pf::Event::keyEvent(pf::Event::Type::KeyDown, pf::KeyCode::A, "A");
    pane(2)->imageView()->keyDown(b);
    EXPECT_TRUE(ZRDBVirtualFolder::selectionA()->containsPath(folder_ + "/b.jpg"));
    EXPECT_EQ(shown()[1], "b.jpg");
    pane(2)->imageView()->keyDown(b);
    EXPECT_FALSE(ZRDBVirtualFolder::selectionA()->containsPath(folder_ + "/b.jpg"));
}

// The pane bar's box and mark toggles act on the pane's file and follow changes made elsewhere.
TEST_F(LightBox, ThePaneBarsBoxAndMarkTogglesActAndFollow)
{
    const std::string a = jpeg("a.jpg"), b = jpeg("b.jpg");
    openWindow(2);
    select({0, 1});
    ASSERT_TRUE(open());
    auto& bar1 = *pane(1)->toolView();
    auto& bar2 = *pane(2)->toolView();
    // A on: the file goes into box A and leaves its unlocked pane.
    bar1.selectionAToggleButton()->performClick();
    EXPECT_TRUE(ZRDBVirtualFolder::selectionA()->containsPath(a));
    EXPECT_FALSE(pane(1)->imagePath());
    EXPECT_EQ(bar1.selectionAToggleButton()->state(), pf::OffState) << "an empty pane shows no box";
    // A locked pane keeps its file; B off takes it out again.
    pane(2)->setLockedImage(true);
    bar2.selectionBToggleButton()->performClick();
    EXPECT_TRUE(ZRDBVirtualFolder::selectionB()->containsPath(b));
    EXPECT_EQ(shown()[1], "b.jpg");
    EXPECT_EQ(bar2.selectionBToggleButton()->state(), pf::OnState);
    bar2.selectionBToggleButton()->performClick();
    EXPECT_FALSE(ZRDBVirtualFolder::selectionB()->containsPath(b));
    EXPECT_EQ(bar2.selectionBToggleButton()->state(), pf::OffState);
    // A box change made elsewhere shows on the toggle.
    window_->doAddFilesToSelectionBox_to({b}, 1);
    EXPECT_EQ(bar2.selectionAToggleButton()->state(), pf::OnState);
    window_->doUnregistFilesFromSelectionBox_from({b}, 1);
    EXPECT_EQ(bar2.selectionAToggleButton()->state(), pf::OffState);
    // Marks: the toggle of the file's mark is on, its own again clears it.
    auto marks = [&] {
        return std::vector<int>{bar2.colorMarkToggleButton(1)->state() == pf::OnState,
                                bar2.colorMarkToggleButton(2)->state() == pf::OnState,
                                bar2.colorMarkToggleButton(3)->state() == pf::OnState};
    };
    bar2.colorMarkToggleButton(2)->performClick();
    EXPECT_EQ(ZRDBColorMark::markNumForPath(b), 2);
    EXPECT_EQ(marks(), (std::vector<int>{0, 1, 0}));
    bar2.colorMarkToggleButton(3)->performClick();
    EXPECT_EQ(ZRDBColorMark::markNumForPath(b), 3);
    EXPECT_EQ(marks(), (std::vector<int>{0, 0, 1}));
    bar2.colorMarkToggleButton(3)->performClick();
    EXPECT_EQ(ZRDBColorMark::markNumForPath(b), 0);
    EXPECT_EQ(marks(), (std::vector<int>{0, 0, 0}));
    // Marking the strip's selection shows on the pane.
    auto strip = plugin()->pluginThumbnailView();
    // The strip has to hold the keys, because the window's mark command goes to a focused pane
    // otherwise. Index 1 is b.jpg, the file in pane 2.
    window_->getWindow()->makeFirstResponder(strip.get());
    strip->selectThumbnailsAtIndexes_expandSelection_postNotification({1}, false, false);
    window_->doAddColorMarkFirst(nullptr);
    EXPECT_EQ(ZRDBColorMark::markNumForPath(b), 1);
    EXPECT_EQ(marks(), (std::vector<int>{1, 0, 0}));
    leave();
}

// DNG files are used because they go through the RAW development whose start is counted here; the
// scene's values stay below 0.5 across the 400 by 300 pixels.
TEST_F(LightBox, ZoomStepsDevelopOnlyAfterTheLastStepThePanesApart)
{
    for (const char* n : {"a.dng", "b.dng"}) {
        ZRTestDNG d;
        d.width = 400;
        d.height = 300;
        d.scene = [](int x, int y) { return std::array<double, 3>{0.1 + 0.001 * x, 0.2 + 0.001 * y, 0.3}; };
        d.write(folder_ + "/" + n);
    }
    openWindow(2);
    select({0, 1});
    ASSERT_TRUE(open());
    auto* box = plugin()->container();
    ASSERT_TRUE(spinUntil([&] { return pane(1)->imageView()->developmentCount() > 0 && pane(2)->imageView()->developmentCount() > 0; }, 30));
    // Both background threads have to be idle before the counters are read. A first development
    // still running would raise a counter during the zooming and look like a premature start.
    ASSERT_TRUE(spinUntil([&] { return !pane(1)->imageView()->isDevelopmentThreadRunning() && !pane(2)->imageView()->isDevelopmentThreadRunning(); }, 30));
    const int one = pane(1)->imageView()->developmentCount(), two = pane(2)->imageView()->developmentCount();
    // The first call just selects the zoom tool; the ten in the loop are the zoom steps. They come
    // 0.1 seconds apart with the run loop turning, so a delayed start would have the chance to
    // fire in between if a step didn't put it off again.
    box->setToolWithMatrixTag(0);
    for (int i = 0; i < 10; ++i) {
        box->setToolWithMatrixTag(0);
        pf::RunLoop::currentRunLoop().runForTimeInterval(0.1);
        EXPECT_EQ(pane(1)->imageView()->developmentCount(), one) << "no development while zooming";
    }
    EXPECT_TRUE(box->isDidZoomPending());
    // Both panes have to develop after the last step, though the tool was used on the focused one:
    // the follower changed its magnification too.
    ASSERT_TRUE(spinUntil([&] { return pane(1)->imageView()->developmentCount() > one && pane(2)->imageView()->developmentCount() > two; }, 30));
}

// Deleting during a slide show over the full-screen light box only takes the file
// out of its pane; otherwise the window deletes as always.
TEST_F(LightBox, AFullScreenLightBoxOverASlideShowOnlyTakesTheFileOutOfItsPane)
{
    jpeg("a.jpg");
    jpeg("c.jpg");
    openWindow(2);
    select({0});
    ASSERT_TRUE(open());
    auto* box = plugin()->container();
    ASSERT_EQ(shown()[0], "a.jpg");
    auto show = KVSlideshowController::slideshowControllerWithPaths_editArea({folder_ + "/c.jpg"}, false);
    // An hour between pictures keeps the show on its one file for the length of the test.
    show->setInterval(3600);
    struct Case {
        const char* what;
        bool slideshow, fullScreen;
        bool removedFromPane;
    };
    // The case that empties the pane has to come last, since the two before it need a.jpg still in
    // pane 1.
    const Case cases[] = {
        {"the light box in the window", true, false, false},
        {"full screen without a slide show", false, true, false},
        {"full screen over a slide show", true, true, true},
    };
    const std::vector<std::string> paths = {folder_ + "/a.jpg"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.slideshow)
            show->startSlideshow();
        box->setFullScreenMode(c.fullScreen);
        pf::testing::ModalScript script;
        // In the first two cases the deletion dialog must appear and is answered with 0, so the
        // file stays. In the third no answer is queued: the call has to return true without
        // asking, and the file must still be on disk.
        if (!c.removedFromPane)
            script.answer("ZRDeleteFilesDialog", 0); // the ordinary deletion asks; cancelled
        const bool answer = window_->doFileDeleteWithCheckPluginType_filePathArray(false, &paths);
        EXPECT_EQ(answer, c.removedFromPane);
        EXPECT_TRUE(script.isFullyConsumed());
        EXPECT_EQ(shown()[0], c.removedFromPane ? "" : "a.jpg");
        EXPECT_TRUE(fs::exists(folder_ + "/a.jpg"));
        // Ends the show before the next case, because the second one has to run without a slide
        // show.
        if (show->isRunning())
            show->returnToWindow();
    }
    box->setFullScreenMode(false);
}


namespace {

// The item as a menu holds it: the tag and the answer of the function's validation.
struct ItemCase {
    long tag;
    bool enabled;
    int state; // -1: not checked
};

// Asks the function whether it would enable each tag, and whether it ticks the item. ownItems
// chooses between its two validators: true for the items of the function's own menus, false for
// those in the main menu. No answer from the validator counts as disabled.
void expectItems(ZRLightBoxPlugin& p, const std::vector<ItemCase>& cases, bool ownItems, const std::string& what)
{
    for (const auto& c : cases) {
        // A fresh item per case, so a tick set for one tag can't be mistaken for the answer to the
        // next.
        pf::MenuItem item("probe", "doPluginToolButton:");
        item.setTag(c.tag);
        const auto answer = ownItems ? p.validateMenuItem(item) : p.validatePluginMenuItem(item);
        EXPECT_EQ(answer.value_or(false), c.enabled) << what << ": tag " << c.tag;
        if (c.state >= 0) {
            EXPECT_EQ(item.state() == pf::OnState, c.state == 1) << what << ": state of " << c.tag;
        }
    }
}

// Gives a menu's top level as a list of tags, with -1 for a separator, so that contents and order
// can be compared in one go. Submenus aren't entered; the tests compare those by themselves.
std::vector<long> tagsOf(const pf::Menu& menu)
{
    std::vector<long> out;
    for (const auto& i : menu.itemArray())
        out.push_back(i->isSeparatorItem() ? -1 : i->tag());
    return out;
}

} // namespace

// Takes the function through several states and asks in each which commands are enabled and
// ticked. The state changes between the tables are the actual subject: focus, lock, layout and the
// strip's selection.
TEST_F(LightBox, TheFunctionsMenuIsValidatedByPanesLocksAndTheStrip)
{
    jpeg("a.jpg");
    jpeg("b.jpg");
    jpeg("c.jpg");
    openWindow(3);
    select({0, 1});
    ASSERT_TRUE(open());
    auto& p = *plugin();
    // A file not shown yet is selected in the strip (the shown ones cannot be placed again).
    auto strip = p.pluginThumbnailView();
    strip->selectThumbnailsInArray_hitThumbnail_expandSelection_postNotification(
        {strip->thumbnailWithPath_ignoreFilter(folder_ + "/c.jpg", true)}, nullptr, false, false);
    ASSERT_TRUE(plugin()->container()->isActive()) << "the focused pane takes the keys after the hand-over";
    // 740 to 743 place the strip's selection in panes 1 to 4, so 742 is off while pane 3 is
    // hidden. 748 is the layout already showing: ticked, and not to be chosen again. 4711 is a tag
    // the function doesn't know.
    expectItems(p,
                {{70, true, -1}, {740, true, -1}, {741, true, -1}, {742, false, -1}, {744, true, 0}, {748, false, 1},
                 {752, true, 0}, {754, false, -1}, {755, true, -1}, {756, true, 0}, {700, true, -1}, {823, true, -1},
                 {850, true, -1}, {4711, false, -1}},
                false, "mode 21, pane 1 focused");
    // The lock turns 741 off, as pane 2 can no longer take a file, and ticks 745. Mode 22 brings
    // in panes 3 and 4, so 742 and 743 come on, but 746 stays off because pane 3 is empty and an
    // empty pane can't be locked.
    pane(2)->setLockedImage(true);
    plugin()->container()->setDivideMode(22);
    expectItems(p, {{741, false, -1}, {742, true, -1}, {743, true, -1}, {745, true, 1}, {752, false, 1}, {748, true, 0}, {746, false, 0}},
                false, "mode 22, pane 2 locked");
    // The strip as first responder: its selection decides.
    window_->getWindow()->makeFirstResponder(strip.get());
    ASSERT_FALSE(plugin()->container()->isActive());
    expectItems(p, {{755, true, -1}, {700, true, -1}, {803, true, -1}, {754, false, -1}}, false, "strip selected");
    strip->unselectAll();
    // With nothing selected the commands that need a file go off; the slide show command 755
    // doesn't need a selection and stays on.
    expectItems(p, {{755, true, -1}, {700, false, -1}, {824, false, -1}, {740, false, -1}}, false, "strip empty");
    // The main menu's remove item stays off; the strip's own item acts on a selection.
    select({});
    strip->selectAll();
    expectItems(p, {{754, true, -1}, {120, true, -1}, {2244, true, 0}, {2271, true, 0}, {16000, true, 0}, {9999, true, -1}},
                true, "own items, strip selected");
    plugin()->setVisibleFocusFrame(true);
    expectItems(p, {{2271, true, 1}}, true, "focus frame shown");
    plugin()->setVisibleFocusFrame(false);
    // The items the function installs in the main menu.
    auto menu = p.getPluginMenu();
    ASSERT_TRUE(menu && *menu);
    EXPECT_EQ(tagsOf(**menu), (std::vector<long>{770, 0, 740, 741, 742, 743, -1, 744, 745, 746, 747, 754, -1, 748, 749, 750,
                                                751, 752, -1, 753, 755, 756, 757, -1, 70, 0}));
    leave();
}

// Tells the focus flag apart from what a command may act on: a pane hidden by a change of layout
// keeps the flag, but commands must not reach it.
TEST_F(LightBox, CommandsForThePaneReachOnlyAVisibleFocusedPane)
{
    for (const char* n : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"})
        jpeg(n);
    openWindow(4);
    select({0, 1, 2, 3});
    pf::UserDefaults::standardUserDefaults().setInteger_forKey(22, ZRLightBoxPlugin::kSavedLayoutKey);
    ASSERT_TRUE(open());
    auto& p = *plugin();
    ASSERT_EQ(shown(), (std::vector<std::string>{"a.jpg", "b.jpg", "c.jpg", "d.jpg"}));
    pane(4)->setFocus(true);
    // Going from four panes to two hides pane 4 while it has the focus. commandPane then answers
    // null instead of naming the hidden pane.
    p.container()->setDivideMode(21);
    ASSERT_TRUE(pane(4)->isFocus()) << "the hidden pane keeps its focus flag";
    EXPECT_EQ(p.commandPane(), nullptr);
    pf::MenuItem remove("x", "doPluginMenuSelect:");
    remove.setTag(759);
    expectItems(p, {{759, false, -1}, {855, false, -1}, {856, false, -1}}, true, "hidden pane 4 focused");
    expectItems(p, {{850, false, -1}}, false, "hidden pane 4 focused");
    // The command is sent although its item would be disabled, so this checks the action itself
    // and not just the validation.
    p.doPluginMenuSelect(&remove);
    EXPECT_EQ(shown()[3], "d.jpg") << "a pane the user cannot see is never acted on";
    // A visible focused pane takes them.
    pane(2)->setFocus(true);
    EXPECT_EQ(p.commandPane(), pane(2));
    expectItems(p, {{759, true, -1}, {855, true, -1}}, true, "pane 2 focused");
    p.doPluginMenuSelect(&remove);
    EXPECT_EQ(shown(), (std::vector<std::string>{"a.jpg", "", "c.jpg", "d.jpg"}));
    // The strip's own remove empties a locked focused pane.
    pane(1)->setLockedImage(true);
    // Focused again after the lock, because locking passes the focus to another pane.
    pane(1)->setFocus(true);
    window_->getWindow()->makeFirstResponder(pane(1)->imageView().get());
    pf::MenuItem own("x", "doPluginToolButton:");
    own.setTag(754);
    expectItems(p, {{754, false, -1}}, true, "locked focused pane");
    p.doPluginToolButton(&own);
    EXPECT_EQ(shown()[0], "");
    leave();
}

TEST_F(LightBox, StripMenusAndPaneMenusHoldTheirCommands)
{
    jpeg("a.jpg");
    jpeg("b.jpg");
    openWindow(2);
    select({0});
    ASSERT_TRUE(open());
    auto& p = *plugin();
    auto strip = p.pluginThumbnailView();
    const pf::Event click = pf::Event::mouseEvent(pf::Event::Type::RightMouseDown, pf::Point(5, 5));
    struct Case {
        std::vector<std::size_t> selected;
        std::vector<long> tags;
    } cases[] = {
        {{}, {1615, -1, 114, 297}},
        {{0}, {740, 741, 742, 743, -1, 829, 823, 824, -1, 1615, -1, 754, 0, -1, 114, 297, -1, 80}},
        {{0, 1}, {740, 741, 742, 743, -1, 829, 823, 824, -1, 1615, -1, 754, -1, 114, 297, -1, 80}},
    };
    for (const auto& c : cases) {
        strip->selectThumbnailsAtIndexes_expandSelection_postNotification(c.selected, false, false);
        auto menu = p.thumbnailView_needMenuForEvent(strip.get(), click);
        ASSERT_TRUE(menu && *menu);
        EXPECT_EQ(tagsOf(**menu), c.tags) << c.selected.size() << " selected";
        auto filter = (*menu)->itemWithTag(1615);
        ASSERT_TRUE(filter && filter->submenu());
        EXPECT_EQ(tagsOf(*filter->submenu()), (std::vector<long>{1610, 1611, 1612, 1613, 1614}));
        EXPECT_EQ(filter->submenu()->itemWithTag(1614)->keyEquivalent(), "\b");
        EXPECT_EQ(filter->submenu()->itemWithTag(1612)->keyEquivalentModifierMask(), pf::ControlKeyMask);
    }
    // The function answers for its own strip alone. For the window's view it gives no menu, and
    // value_or turns a missing answer into the same null pointer.
    EXPECT_FALSE(p.thumbnailView_needMenuForEvent(window_->firstThumbnailView().get(), click).value_or(nullptr));
    // Each pane has its own menu; its items act on that pane.
    auto menu = pane(2)->paneMenu();
    ASSERT_TRUE(menu);
    // Different objects and not just equal lists: the items of a menu act on the pane that owns
    // it.
    EXPECT_NE(menu, pane(1)->paneMenu());
    EXPECT_EQ(tagsOf(*menu), (std::vector<long>{758, 759, -1, 0, -1, 829, 864, 865, -1, 80}));
    EXPECT_EQ(tagsOf(*menu->itemArray()[3]->submenu()), (std::vector<long>{855, 856, 857}));
    EXPECT_EQ(tagsOf(*menu->itemWithTag(829)->submenu()), (std::vector<long>{860, 861, 862, 863}));
    leave();
}

// The window's thumbnail view borrows the function's menus while it runs; their items
// act on the strip's selection, and the view's own menus come back on leaving.
TEST_F(LightBox, TheWindowsThumbnailViewBorrowsTheFunctionsMenus)
{
    const std::string a = jpeg("a.jpg", 64, 48), b = jpeg("b.jpg");
    openWindow(2);
    auto host = window_->activeThumbnailView();
    ASSERT_TRUE(host);
    auto own = pf::Menu::menuWithTitle("own");
    // One of the three menus is set beforehand and the others are left unset, so that leaving can
    // be checked for both: the set one must return and the unset ones must be empty again.
    host->setPluginThumbContextMenu(own);
    select({});
    ASSERT_TRUE(open());
    // The window's view lists its two files again once the function runs.
    ASSERT_TRUE(browsetest::spinUntil([&] { return !host->isLoading() && host->numberOfThumbnails() == 2; }, 30));
    auto& p = *plugin();
    auto strip = p.pluginThumbnailView();
    const pf::Event click = pf::Event::mouseEvent(pf::Event::Type::RightMouseDown, pf::Point(5, 5));
    struct Case {
        std::vector<std::size_t> selected;
        std::shared_ptr<pf::Menu> lent;
    } cases[] = {{{}, p.noThumbnailContextMenu()}, {{0}, p.thumbnailContextMenu()}, {{0, 1}, p.someThumbnailsContextMenu()}};
    for (const auto& c : cases) {
        ASSERT_TRUE(c.lent);
        host->selectThumbnailsAtIndexes_expandSelection_postNotification(c.selected, false, false);
        // Compares pointers: the view must hand out the function's own menu object and not a copy.
        // Which one depends on whether none, one or several files are selected.
        EXPECT_EQ(host->menuForEvent(click), c.lent) << c.selected.size() << " selected";
    }
    EXPECT_EQ(tagsOf(*p.thumbnailContextMenu()), (std::vector<long>{770, 740, 741, 742, 743, -1, 0, 829, 864, 865, -1, 754}));
    auto filter = p.noThumbnailContextMenu()->itemWithTag(1615);
    ASSERT_TRUE(filter && filter->submenu());
    EXPECT_EQ(tagsOf(*filter->submenu()), (std::vector<long>{1610, 1611, 1612, 1613, 1614}));
    EXPECT_EQ(filter->submenu()->itemWithTag(1614)->keyEquivalent(), "\b");
    // The items act on the strip's selection.
    strip->selectThumbnailsAtIndexes_expandSelection_postNotification({0}, false, false);
    // Searches the menu and its submenus for a tag, leaving out items that just open a submenu,
    // and performs the item found. An ASSERT here ends the lambda and not the test, but the
    // failure is recorded all the same.
    auto choose = [&](long tag) {
        std::shared_ptr<pf::MenuItem> found;
        std::function<void(const pf::Menu&)> find = [&](const pf::Menu& m) {
            for (const auto& i : m.itemArray()) {
                if (i->tag() == tag && !i->hasSubmenu())
                    found = i;
                if (i->hasSubmenu())
                    find(*i->submenu());
            }
        };
        find(*p.thumbnailContextMenu());
        ASSERT_TRUE(found) << tag;
        EXPECT_TRUE(found->performAction()) << tag;
    };
    EXPECT_FALSE(p.validateMenuItem(*p.thumbnailContextMenu()->itemWithTag(742)).value_or(true))
        << "pane 3 is hidden in the first layout";
    // 741 places the strip's file in pane 2. The calls after it use the items for marks, box B and
    // turning, each followed by a look at the catalogue or the file.
    choose(741);
    EXPECT_EQ(shown(), (std::vector<std::string>{"", "a.jpg", "", ""}));
    choose(861);
    EXPECT_EQ(ZRDBColorMark::markNumForPath(a), 2);
    EXPECT_EQ(strip->thumbnailWithPath_ignoreFilter(a, true)->colorMark(), 2);
    choose(863);
    EXPECT_EQ(ZRDBColorMark::markNumForPath(a), 0);
    choose(865);
    EXPECT_TRUE(ZRDBVirtualFolder::selectionB()->containsPath(a));
    EXPECT_FALSE(ZRDBVirtualFolder::selectionA()->containsPath(a));
    choose(120);
    const std::string size = commandOutput("exiftool -s3 -n -ImageWidth -ImageHeight -Orientation '" + a + "'");
    // The same three results as for a turn from a pane: pixels turned with no orientation or with
    // 1, or pixels kept with orientation 6.
    EXPECT_TRUE(size == "48\n64" || size == "48\n64\n1" || size == "64\n48\n6") << size;
    leave();
    EXPECT_EQ(host->pluginThumbContextMenu(), own) << "the view's own menu is back";
    EXPECT_FALSE(host->pluginNoThumbContextMenu()) << "a menu the view never had stays away";
    EXPECT_FALSE(host->someThumbsContextMenu());
    // The test's own menu is taken off the view again, so that nothing set here remains on it.
    host->setPluginThumbContextMenu(nullptr);
}

TEST_F(LightBox, MarksOnTheStripSelectionAndThePaneAreStoredInTheCatalogue)
{
    jpeg("a.jpg");
    jpeg("b.jpg");
    openWindow(2);
    select({0, 1});
    ASSERT_TRUE(open());
    auto strip = plugin()->pluginThumbnailView();
    window_->getWindow()->makeFirstResponder(strip.get());
    strip->selectAll();
    const std::string a = folder_ + "/a.jpg", b = folder_ + "/b.jpg";
    // Sets up the mixed start by hand: a.jpg has mark 2 in the catalogue and on its thumbnail,
    // b.jpg has none.
    ZRDBColorMark::mark_which({a}, 2);
    strip->thumbnailWithPath_ignoreFilter(a, true)->setColorMark(2);
    // The window's mark commands reach the function, which marks the strip selection.
    struct Step {
        void (ZRBrowsWindowController::*command)(pf::Object*);
        int a, b;
        const char* what;
    } steps[] = {
        {&ZRBrowsWindowController::doAddColorMarkSecond, 2, 2, "a mixed selection gets mark 2"},
        {&ZRBrowsWindowController::doAddColorMarkSecond, 0, 0, "all with 2 and 2 again: none"},
        {&ZRBrowsWindowController::doAddColorMarkFirst, 1, 1, "mark 1"},
        {&ZRBrowsWindowController::doRemoveColorMark, 0, 0, "no mark removes"},
    };
    for (const auto& s : steps) {
        ((*window_).*s.command)(nullptr);
        EXPECT_EQ(ZRDBColorMark::markNumForPath(a), s.a) << s.what;
        EXPECT_EQ(ZRDBColorMark::markNumForPath(b), s.b) << s.what;
        EXPECT_EQ(strip->thumbnailWithPath_ignoreFilter(b, true)->colorMark(), s.b) << s.what;
    }
    // With a pane focused its file alone is marked, and its own mark again clears it.
    pane(2)->setFocus(true);
    // The strip still has both files selected. Moving the keys to pane 2 makes the same window
    // command apply to b.jpg alone, so a.jpg has to stay at 0.
    window_->getWindow()->makeFirstResponder(pane(2)->imageView().get());
    window_->doAddColorMarkThird(nullptr);
    EXPECT_EQ(ZRDBColorMark::markNumForPath(b), 3);
    EXPECT_EQ(ZRDBColorMark::markNumForPath(a), 0);
    pf::MenuItem mark("m", "doMenuItem:");
    // 862 is the pane menu's item for mark 3, the mark b.jpg already has, so choosing it takes the
    // mark away.
    mark.setTag(862);
    pane(2)->doMenuItem(mark);
    EXPECT_EQ(ZRDBColorMark::markNumForPath(b), 0);
    leave();
}

TEST_F(LightBox, TheFilterButtonsToggleTheirBitsAndAllFourMeanNoFilter)
{
    jpeg("a.jpg");
    openWindow(1);
    select({0});
    ASSERT_TRUE(open());
    auto* buttons = plugin()->colorMarkFilterButtons();
    ASSERT_TRUE(buttons && buttons->superview());
    // Finds a filter button by its tag among the direct subviews; null when there is none. The
    // cast on the last line gives both returns the same type, which a lambda without a declared
    // result needs.
    auto button = [&](long tag) {
        for (const auto& v : buttons->subviews())
            if (auto* b = dynamic_cast<pf::Button*>(v.get()); b && b->tag() == tag)
                return b;
        return static_cast<pf::Button*>(nullptr);
    };
    auto active = window_->activeThumbnailView();
    auto strip = plugin()->pluginThumbnailView();
    // Each of 1611 to 1614 flips one bit: 1, 2, 4 and 8. The steps run 1, then 1 + 2 = 3, then 3 +
    // 4 = 7. Adding 8 would make 15, which lets everything through and is stored as 0, so 1612
    // starts again from nothing and gives 2. 1610 clears the filter.
    struct Step {
        long tag;
        unsigned flag;
    } steps[] = {{1611, 1}, {1612, 3}, {1613, 7}, {1614, 0}, {1612, 2}, {1610, 0}};
    for (const auto& s : steps) {
        ASSERT_TRUE(button(s.tag));
        button(s.tag)->performClick();
        EXPECT_EQ(active->colorMarkSelectionFlag(), s.flag) << "after " << s.tag;
        EXPECT_EQ(strip->colorMarkSelectionFlag(), s.flag) << "after " << s.tag;
        // 1610 is lit exactly when no filter is set, and 1612 follows its own bit, whichever
        // button was pressed.
        EXPECT_EQ(button(1610)->state() == pf::OnState, s.flag == 0);
        EXPECT_EQ(button(1612)->state() == pf::OnState, (s.flag & 2) != 0);
    }
    leave();
}

TEST_F(LightBox, TheStripSelectionTogglesInTheSelectionBoxes)
{
    jpeg("a.jpg");
    jpeg("b.jpg");
    openWindow(2);
    select({0, 1});
    ASSERT_TRUE(open());
    auto strip = plugin()->pluginThumbnailView();
    window_->getWindow()->makeFirstResponder(strip.get());
    strip->selectAll();
    const std::string a = folder_ + "/a.jpg", b = folder_ + "/b.jpg";
    // Puts one of the two selected files in box A beforehand, so that the first toggle meets a
    // mixed selection.
    window_->doAddFilesToSelectionBox_to({a}, 1);
    ASSERT_TRUE(ZRDBVirtualFolder::selectionA()->containsPath(a));
    // One of them missing: both go in and both are flagged.
    window_->doAddSelectionA(nullptr);
    EXPECT_TRUE(ZRDBVirtualFolder::selectionA()->containsPath(b));
    for (const auto& p : {a, b})
        EXPECT_TRUE(strip->thumbnailWithPath_ignoreFilter(p, true)->isSelectionA()) << p;
    // All in: all come out.
    window_->doAddSelectionA(nullptr);
    // The toggle takes files out only when the whole selection is in the box, which is the case
    // after the first call.
    EXPECT_FALSE(ZRDBVirtualFolder::selectionA()->containsPath(a));
    EXPECT_FALSE(ZRDBVirtualFolder::selectionA()->containsPath(b));
    EXPECT_FALSE(strip->thumbnailWithPath_ignoreFilter(a, true)->isSelectionA());
    leave();
}

// Compares the texts the function supplies for the status bar with what the window shows. The list
// has six entries for a pane, the last being the magnification, and five for the strip, which has
// none.
TEST_F(LightBox, StatusStringsForAPaneAndTheStrip)
{
    jpeg("a.jpg", 64, 48);
    jpeg("b.jpg", 40, 30);
    openWindow(2);
    select({0});
    ASSERT_TRUE(open());
    auto& p = *plugin();
    window_->getWindow()->makeFirstResponder(pane(1)->imageView().get());
    auto pane1 = p.pluginStatusBarStrings();
    ASSERT_TRUE(pane1);
    ASSERT_EQ(pane1->size(), 6u);
    EXPECT_EQ((*pane1)[0], "1:");
    // For a pane the name comes without its extension; for the strip, further down, it is
    // complete.
    EXPECT_EQ((*pane1)[1], "a");
    EXPECT_NE((*pane1)[3].find("64"), std::string::npos) << (*pane1)[3];
    EXPECT_EQ((*pane1)[4], ZRExifInfo::initWithPath(folder_ + "/a.jpg")->stringOfFileSize().value_or("?"));
    EXPECT_EQ(pane1->back().back(), '%');
    // The bar shows the six strings once; a zoom rewrites the magnification in its place.
    window_->updateStatusBar();
    ASSERT_TRUE(spinUntil([&] { return window_->statusBarShownText().find(pane1->back()) != std::string::npos; }, 5))
        << window_->statusBarShownText();
    // Counts percent signs in the whole bar. A magnification that was added instead of replaced
    // would make two.
    auto percents = [&] {
        const std::string shown = window_->statusBarShownText();
        return std::count(shown.begin(), shown.end(), '%');
    };
    EXPECT_EQ(percents(), 1) << window_->statusBarShownText();
    // Kept from before the zoom, so that the old text can be looked for afterwards: one percent
    // sign alone wouldn't show that its number changed.
    const std::string before = pane1->back();
    pane(1)->onZoomOut(nullptr);
    pass(5);
    EXPECT_EQ(percents(), 1) << window_->statusBarShownText();
    EXPECT_EQ(window_->statusBarShownText().find(before), std::string::npos) << "the old magnification is gone: "
                                                                             << window_->statusBarShownText();
    // The footer does not show the magnification a second time.
    for (const auto& f : {window_->statusBar().footerFields().ext, window_->statusBar().footerFields().percent})
        EXPECT_EQ(f->stringValue().find('%'), std::string::npos) << f->stringValue();
    // The strip: the last hit thumbnail when it is selected, with its pane number.
    auto strip = p.pluginThumbnailView();
    window_->getWindow()->makeFirstResponder(strip.get());
    auto ta = strip->thumbnailWithPath_ignoreFilter(folder_ + "/a.jpg", true);
    auto tb = strip->thumbnailWithPath_ignoreFilter(folder_ + "/b.jpg", true);
    // The list says what is selected, the next argument which thumbnail was hit last. Both have to
    // agree for a description to appear; the last call below selects a but hits b and must give an
    // empty list.
    strip->selectThumbnailsInArray_hitThumbnail_expandSelection_postNotification({ta}, ta, false, false);
    auto one = p.pluginStatusBarStrings();
    ASSERT_TRUE(one && one->size() == 5u);
    EXPECT_EQ((*one)[0], "1:");
    EXPECT_EQ((*one)[1], "a.jpg");
    strip->selectThumbnailsInArray_hitThumbnail_expandSelection_postNotification({tb}, tb, false, false);
    EXPECT_EQ(p.pluginStatusBarStrings()->front(), "") << "a file in no pane has no number";
    strip->selectThumbnailsInArray_hitThumbnail_expandSelection_postNotification({ta}, tb, false, false);
    EXPECT_TRUE(p.pluginStatusBarStrings()->empty()) << "the last hit is not selected";
    leave();
}

// The warnings count the channel a histogram view shows; its all-channels view counts any.
TEST_F(LightBox, WarningsFollowTheChannelAHistogramViewShows)
{
    jpeg("a.jpg");
    openWindow(1);
    select({0});
    ASSERT_TRUE(open());
    for (int n = 1; n <= 4; ++n)
        EXPECT_EQ(pane(n)->imageView()->visibleHiliteShadowChannel(), 5) << "all channels at the start";
    auto histogram = std::make_shared<ZRHistogramView>(pf::Rect(0, 0, 200, 100));
    struct Case {
        int channel, code;
    };
    // Channels 1 to 4 are passed on unchanged. 0, the view of all channels, and a number outside
    // the range such as 7 both give 5.
    for (const Case c : {Case{1, 1}, Case{2, 2}, Case{3, 3}, Case{4, 4}, Case{0, 5}, Case{7, 5}}) {
        histogram->selectVisibleChannel(c.channel);
        for (int n = 1; n <= 4; ++n)
            EXPECT_EQ(pane(n)->imageView()->visibleHiliteShadowChannel(), c.code) << "channel " << c.channel;
    }
    histogram->selectVisibleChannel(3);
    leave();
    // A second histogram view changes its channel after the function is gone. A pane still
    // listening at that point would be called after its end.
    auto another = std::make_shared<ZRHistogramView>(pf::Rect(0, 0, 200, 100));
    another->selectVisibleChannel(1); // heard by nobody once the function is gone
}

TEST_F(LightBox, ThePropertyAndSelectionBoxPanesMoveIntoTheFunctionsSplitView)
{
    jpeg("a.jpg");
    openWindow(1);
    select({0});
    ASSERT_TRUE(open());
    auto& p = *plugin();
    auto split = *p.pluginSplitView();
    // Looks among the split view's direct subviews, so a pane that sits in some other part of the
    // window counts as not being in it.
    auto in = [&](pf::View* v) {
        for (const auto& s : split->subviews())
            if (s.get() == v)
                return true;
        return false;
    };
    pf::View* boxes = window_->getSelectionBoxPaneView();
    EXPECT_TRUE(in(boxes)) << "the selection boxes come in with the function";
    EXPECT_EQ(p.selectionBoxToolButton()->state(), pf::OnState);
    p.selectionBoxToolButton()->performClick();
    EXPECT_FALSE(in(boxes));
    p.selectionBoxToolButton()->performClick();
    EXPECT_TRUE(in(boxes));
    // The property button moves the panel in and out; the window records it.
    const bool before = window_->getPropertyShowHideAtXLB();
    p.propertyToolButton()->performClick();
    EXPECT_NE(window_->getPropertyShowHideAtXLB(), before);
    EXPECT_EQ(in(window_->getPropertyView()), !before);
    EXPECT_EQ(p.propertyToolButton()->state() == pf::OnState, !before);
    p.propertyToolButton()->performClick();
    EXPECT_EQ(in(window_->getPropertyView()), before);
    leave();
}


// Goes through full screen in three parts: what the cells take over from the panes, where they lie
// on two screen sizes, and which events end it. The screen sizes are set by hand here; a later
// test uses a real display.
TEST_F(LightBox, FullScreenShowsTheVisiblePanesTurnedAndEndsOnReleaseEscapeOrFocusLoss)
{
    ASSERT_TRUE(openFourInTheGrid(64, 48));
    auto& p = *plugin();
    // Pane 2 turned a quarter, with a multi-aspect frame.
    pane(2)->imageView()->setAngle(90);
    pane(2)->imageView()->setMultiAspectViewMode(1);
    pane(2)->imageView()->setMultiAspectTrimmingRect(pf::Rect(4, 2, 32, 24));
    pane(3)->setFocus(true);
    pf::MenuItem full("x", "doPluginMenuSelect:");
    full.setTag(753);
    expectItems(p, {{753, true, -1}}, false, "full screen");
    p.doPluginMenuSelect(&full);
    auto* fs = p.fullScreenWindow();
    ASSERT_TRUE(fs && fs->isShowing());
    EXPECT_TRUE(p.container()->isFullScreenMode());
    EXPECT_TRUE(fs->isVisible());
    const auto& cells = fs->cells();
    for (const auto& c : cells)
        EXPECT_EQ(c->superview(), fs->baseView().get());
    // The same object and not an equal copy: a picture that isn't turned needs no second version
    // for the full screen.
    EXPECT_EQ(cells[0]->tevImage(), pane(1)->imageView()->tevImage()) << "a pane at 0 degrees shares its picture";
    ASSERT_TRUE(cells[1]->tevImage());
    EXPECT_EQ(cells[1]->tevImage()->width(), 48);
    EXPECT_EQ(cells[1]->tevImage()->height(), 64);
    const pf::Rect turned = cells[1]->multiAspectTrimmingRect();
    EXPECT_EQ(turned, pf::Rect(2, 4, 24, 32)) << "the frame is transposed with the picture";
    // The panes' screen pictures show the same pixels: the cells take them as they are.
    for (int n : {1, 2}) {
        EXPECT_TRUE(pane(n)->imageView()->screenImage());
        EXPECT_EQ(cells[std::size_t(n - 1)]->screenImage(), pane(n)->imageView()->screenImage()) << "pane " << n;
    }
    EXPECT_EQ(cells[1]->multiAspectViewMode(), 1);
    // The cells on two common screens, row by row from the top, outer edges touching.
    struct Case {
        int mode;
        double w, h;
        std::vector<pf::Rect> frames;
    } cases[] = {
        {21, 1920, 1080, {{0, 0, 958, 1080}, {962, 0, 958, 1080}}},
        {12, 1366, 768, {{0, 386, 1366, 382}, {0, 0, 1366, 382}}},
        {22, 1920, 1080, {{0, 542, 958, 538}, {962, 542, 958, 538}, {0, 0, 958, 538}, {962, 0, 958, 538}}},
        {22, 1366, 768, {{0, 386, 681, 382}, {685, 386, 681, 382}, {0, 0, 681, 382}, {685, 0, 681, 382}}},
    };
    for (const auto& c : cases) {
        // The window is taken off the screen before the layout changes, so each case enters full
        // screen anew with its own panes.
        fs->orderOut();
        p.container()->setDivideMode(c.mode);
        p.doPluginMenuSelect(&full);
        ASSERT_TRUE(fs->isShowing());
        fs->baseView()->setFrame(pf::Rect(0, 0, c.w, c.h));
        fs->relocateViews();
        for (std::size_t k = 0; k < c.frames.size(); ++k)
            EXPECT_EQ(cells[k]->frame(), c.frames[k]) << c.mode << " on " << c.w << " x " << c.h << ", cell " << k;
        // Cells without a pane are taken out of the view tree, as the container does with hidden
        // panes.
        for (std::size_t k = c.frames.size(); k < cells.size(); ++k)
            EXPECT_EQ(cells[k]->superview(), nullptr) << c.mode << ": cell " << k << " is not shown";
    }
    // A press keeps the screen; the release, Escape and the loss of the focus end it.
    pane(2)->setFocus(true);
    struct End {
        const char* what;
        // Five ways to end the full screen, each run from a newly shown window. The close box
        // answers false because the window is put away and not closed; the next round uses the
        // same object again.
        std::function<void()> act;
    } ends[] = {
        {"key release", [&] { auto e = pf::Event::keyEvent(pf::Event::Type::KeyUp, pf::KeyCode::Space, " "); fs->keyUp(e); }},
        {"Escape", [&] { auto e = pf::Event::keyEvent(pf::Event::Type::KeyDown, pf::KeyCode::Escape, "\x1b"); fs->keyDown(e); }},
        {"mouse release", [&] { auto e = pf::Event::mouseEvent(pf::Event::Type::LeftMouseUp, pf::Point(5, 5)); fs->mouseUp(e); }},
        {"focus loss", [&] { fs->windowDidResignKey(*fs); }},
        {"close box", [&] { EXPECT_EQ(fs->windowShouldClose(*fs), std::optional<bool>(false)); }},
    };
    for (const auto& end : ends) {
        p.doPluginMenuSelect(&full);
        ASSERT_TRUE(fs->isShowing()) << end.what;
        auto press = pf::Event::keyEvent(pf::Event::Type::KeyDown, pf::KeyCode::Space, " ");
        // The press comes before each ending and must have no effect, since the key that starts
        // full screen may still be down when the window appears.
        fs->keyDown(press);
        EXPECT_TRUE(fs->isShowing()) << "a key press keeps the screen";
        end.act();
        EXPECT_FALSE(fs->isShowing()) << end.what;
        EXPECT_FALSE(fs->isVisible()) << end.what;
        EXPECT_FALSE(p.container()->isFullScreenMode()) << end.what;
        EXPECT_TRUE(pane(2)->isFocus()) << end.what << ": the pane that had the focus has it again";
        // The focus flag and the keys are checked apart: the pane has to be marked as focused, and
        // its image view has to be the first responder again.
        EXPECT_EQ(window_->getWindow()->firstResponder(), pane(2)->imageView().get()) << end.what;
        for (const auto& c : cells)
            EXPECT_EQ(c->superview(), nullptr);
    }
    leave();
}

// On a real X screen (Xvfb) of each common size: the full-screen window takes the whole
// screen in the window manager's full-screen state, its cells fill it row by row from the
// top, a release ends it and the focus comes back. The test runs itself once per screen
// size in a child process on its own Xvfb display.
TEST_F(LightBox, FullScreenCoversAWholeXvfbScreenOfEachSize)
{
    struct Screen {
        double w, h;
        std::map<int, std::vector<pf::Rect>> cells;
    };
    const Screen screens[] = {
        {1920, 1080,
         {{21, {{0, 0, 958, 1080}, {962, 0, 958, 1080}}},
          {12, {{0, 542, 1920, 538}, {0, 0, 1920, 538}}},
          {22, {{0, 542, 958, 538}, {962, 542, 958, 538}, {0, 0, 958, 538}, {962, 0, 958, 538}}}}},
        {1366, 768,
         {{21, {{0, 0, 681, 768}, {685, 0, 681, 768}}},
          {12, {{0, 386, 1366, 382}, {0, 0, 1366, 382}}},
          {22, {{0, 386, 681, 382}, {685, 386, 681, 382}, {0, 0, 681, 382}, {685, 0, 681, 382}}}}},
    };
    const char* childScreen = std::getenv("LUMIO_LIGHTBOX_XVFB_SCREEN");
    // Without the variable this is the parent: it starts the same program once per screen size
    // with a filter for this one test, judges the output and returns. The variable set in the
    // child's environment is what stops it from starting children of its own.
    if (!childScreen) {
        ASSERT_EQ(commandOutput("command -v xvfb-run >/dev/null && echo ok"), "ok") << "xvfb-run is needed";
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::string self = fs::read_symlink("/proc/self/exe").string();
        for (const Screen& screen : screens) {
            const std::string size = std::to_string(int(screen.w)) + "x" + std::to_string(int(screen.h));
            SCOPED_TRACE(size);
            // Each size in one of the two designs.
            const std::string design = &screen == &screens[0] ? "tsb" : "tsb2";
            // commandOutput returns text alone, so the shell prints the exit status at the end for
            // the parent to look for. -a lets xvfb-run choose a free display, which matters when
            // tests run side by side.
            const std::string out = commandOutput("LUMIO_LIGHTBOX_XVFB_SCREEN=" + size + " LUMIO_LIGHTBOX_XVFB_DESIGN=" + design
                                        + " QT_QPA_PLATFORM=xcb xvfb-run -a -s '-screen 0 " + size + "x24 -nolisten tcp' '"
                                        + self + "' --gtest_filter=" + info->test_suite_name() + "." + info->name()
                                        + " 2>&1; echo \"exit $?\"");
            // The exit status isn't enough: a filter that matched no test would also end with 0.
            // The text shows that one test ran and passed.
            EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
            EXPECT_NE(out.find("exit 0"), std::string::npos) << out;
        }
        return;
    }
    // The child, on its Xvfb display.
    const Screen* screen = nullptr;
    // The size is put together in the same way as in the parent, so the names compare equal. An
    // unknown size leaves the pointer null and ends the test below.
    for (const Screen& s : screens)
        if (std::to_string(int(s.w)) + "x" + std::to_string(int(s.h)) == childScreen)
            screen = &s;
    ASSERT_TRUE(screen) << childScreen;
    const char* designName = std::getenv("LUMIO_LIGHTBOX_XVFB_DESIGN");
    const std::string design = designName ? designName : "tsb";
    auto skin = std::make_shared<ZRSkin>();
    ASSERT_TRUE(skin->loadDesign(design).ok());
    // The design is loaded and announced before the window is opened, so the views are built with
    // it.
    skin->notifySkinIsChanged();
    ASSERT_TRUE(openFourInTheGrid(320, 240));
    auto& p = *plugin();
    pane(2)->imageView()->setAngle(90);
    // With LUMIO_SHOT_DIR set, the screen is kept as a user sees it: the window, the strip's
    // and a pane's menu and the placing options, each taken while it is up.
    const char* shots = std::getenv("LUMIO_SHOT_DIR");
    auto shot = [&](const std::string& name) {
        if (shots)
            commandOutput(std::string("import -window root '") + shots + "/lightbox-" + name + "-" + design + "-" + childScreen + ".png'");
    };
    // up blocks in a menu or a modal window until that is closed. The timer is therefore started
    // first; 600 milliseconds later it fires inside that inner loop, takes the picture and closes
    // what is open through down. Without a shot folder neither function runs.
    auto shotWhileUp = [&](const std::string& name, const std::function<void()>& up, const std::function<void()>& down) {
        if (!shots)
            return;
        QTimer::singleShot(600, [&, name, down] {
            shot(name);
            down();
        });
        up();
    };
    if (shots) {
        window_->getWindow()->setFrame_display(pf::Rect(40, 40, 1280, 720), true);
        // Mode 22 with pane 1 locked and pane 3 focused.
        pane(1)->setLockedImage(true);
        pane(3)->setFocus(true);
        pass(20);
        shot("window");
        auto strip = p.pluginThumbnailView();
        window_->getWindow()->makeFirstResponder(strip.get());
        strip->selectThumbnailsAtIndexes_expandSelection_postNotification({0}, false, false);
        auto closeMenu = [] {
            if (auto* popup = QApplication::activePopupWidget())
                popup->close();
        };
        auto click = pf::Event::mouseEvent(pf::Event::Type::RightMouseDown, pf::Point(60, 60));
        shotWhileUp("strip-menu", [&] { pf::Menu::popUpContextMenu_withEvent_forView(p.contextMenuThumbOne(), click, strip.get()); },
                    closeMenu);
        shotWhileUp("pane-menu",
                    [&] { pf::Menu::popUpContextMenu_withEvent_forView(pane(1)->paneMenu(), click, pane(1)->imageView().get()); },
                    closeMenu);
        shotWhileUp("options", [&] { p.container()->doAdditionalSetting(nullptr); }, [] { pf::stopModalWithCode(0); });
        // The lock was for the pictures alone. It is taken off so the panes enter the layouts
        // below in the same state with and without a shot folder.
        pane(1)->setLockedImage(false);
    }
    pf::MenuItem full("x", "doPluginMenuSelect:");
    full.setTag(753);
    // A map runs in the order of its keys, so mode 12 comes first, then 21, then 22.
    for (const auto& [mode, frames] : screen->cells) {
        SCOPED_TRACE(mode);
        p.container()->setDivideMode(mode);
        pane(2)->setFocus(true);
        p.doPluginMenuSelect(&full);
        auto* fs = p.fullScreenWindow();
        ASSERT_TRUE(fs && fs->isShowing());
        // The window reaches its size in steps shared with the X server, so the frame is awaited
        // for up to 5 seconds before the cells are measured.
        ASSERT_TRUE(spinUntil([&] { return fs->frame() == pf::Rect(0, 0, screen->w, screen->h); }, 5))
            << "the whole screen: " << fs->frame().width() << " x " << fs->frame().height();
        EXPECT_TRUE(fs->isFullScreen());
        EXPECT_EQ(fs->baseView()->bounds().size, pf::Size(screen->w, screen->h));
        pass(5);
        for (std::size_t k = 0; k < 4; ++k)
            EXPECT_EQ(k < frames.size() ? fs->cells()[k]->frame() : pf::Rect(), k < frames.size() ? frames[k] : pf::Rect())
                << "cell " << k;
        if (mode == 22) {
            ASSERT_TRUE(fs->cells()[1]->tevImage());
            // The 320 x 240 picture of pane 2 was turned by 90 degrees above, so its cell must
            // hold one of 240 x 320.
            EXPECT_EQ(fs->cells()[1]->tevImage()->width(), 240) << "pane 2 shows turned";
            EXPECT_EQ(fs->cells()[1]->tevImage()->height(), 320);
            shot("fullscreen");
        }
        auto release = pf::Event::keyEvent(pf::Event::Type::KeyUp, pf::KeyCode::Space, " ");
        fs->keyUp(release);
        EXPECT_FALSE(fs->isShowing());
        // Hiding also takes a while on a real display, hence the wait, whereas isShowing has to
        // change at once.
        EXPECT_TRUE(spinUntil([&] { return !fs->isVisible(); }, 5));
        EXPECT_TRUE(pane(2)->isFocus()) << "the pane that had the focus has it again";
        EXPECT_EQ(window_->getWindow()->firstResponder(), pane(2)->imageView().get());
    }
    leave();
}

TEST_F(LightBox, ThePlacingOptionsDialogStoresOnOkOnly)
{
    jpeg("a.jpg");
    openWindow(1);
    select({0});
    // SetUp doesn't clear these two keys, so they are removed here before the function reads them.
    // The ASSERTs below make sure both options really start as off.
    pf::UserDefaults::standardUserDefaults().removeObjectForKey(ZRLightBoxContainerView::kAddBySelectingKey);
    pf::UserDefaults::standardUserDefaults().removeObjectForKey(ZRLightBoxContainerView::kSelectNextKey);
    ASSERT_TRUE(open());
    auto* box = plugin()->container();
    ASSERT_FALSE(box->addBySelecting());
    ASSERT_FALSE(box->selectNextWhenAdding());
    // Runs while the dialog is up and clicks its check boxes. The count of two makes sure that
    // both options were found; with none found, the Cancel case would succeed without testing
    // anything.
    auto tickBoth = [](pf::ModalWindow& w) {
        auto* window = dynamic_cast<pf::Window*>(&w);
        ASSERT_NE(window, nullptr);
        int ticked = 0;
        for (const auto& v : window->contentView()->subviews())
            if (auto* b = dynamic_cast<pf::Button*>(v.get()); b && b->buttonType() == pf::ButtonType::Switch) {
                b->performClick();
                ++ticked;
            }
        EXPECT_EQ(ticked, 2);
    };
    auto* item = plugin()->optionsMenuItem();
    ASSERT_NE(item, nullptr);
    {
        pf::testing::ModalScript script;
        // 0 ends the dialog as Cancel and 1, further down, as OK. The boxes are ticked in both
        // cases, so the way of closing is the one difference. The first round opens the dialog
        // from the menu item, the second from the button.
        script.answer(ZRLightBoxAdditionalSettingDialog::kWindowIdentifier, 0, tickBoth);
        item->performAction();
        EXPECT_TRUE(script.isFullyConsumed());
    }
    EXPECT_FALSE(box->addBySelecting()) << "Cancel keeps the options";
    EXPECT_FALSE(box->selectNextWhenAdding());
    {
        pf::testing::ModalScript script;
        script.answer(ZRLightBoxAdditionalSettingDialog::kWindowIdentifier, 1, tickBoth);
        plugin()->optionsButton()->performClick();
        EXPECT_TRUE(script.isFullyConsumed());
    }
    EXPECT_TRUE(box->addBySelecting());
    EXPECT_TRUE(box->selectNextWhenAdding());
    // The options are read from the defaults after leaving, as they are written when the function
    // is released and not when the dialog closes.
    leave();
    auto& d = pf::UserDefaults::standardUserDefaults();
    EXPECT_TRUE(d.boolForKey(ZRLightBoxContainerView::kAddBySelectingKey)) << "written on release";
    EXPECT_TRUE(d.boolForKey(ZRLightBoxContainerView::kSelectNextKey));
}

// Checks the drag tool in three stages: when it starts a drag, what image and data it offers, and
// that a selection box accepts that data.
TEST_F(LightBox, TheFileDragToolOffersPathPaneAndUriAndBoxATakesTheDrop)
{
    jpeg("wide.jpg", 80, 40);
    jpeg("tall.jpg", 30, 60);
    openWindow(2);
    select({0, 1});
    ASSERT_TRUE(open());
    // Finds a pane by its file, so that the test doesn't depend on the order in which the two
    // files were placed. Null when neither of the first two panes shows it.
    auto shownIn = [&](const char* name) {
        for (int n : {1, 2})
            if (shown()[std::size_t(n - 1)] == name)
                return pane(n);
        return static_cast<ZRLightBoxDividedView*>(nullptr);
    };
    auto* wide = shownIn("wide.jpg");
    auto* tall = shownIn("tall.jpg");
    ASSERT_TRUE(wide && tall);
    // The Shift position of each pane's tools is the file drag.
    auto multi = std::dynamic_pointer_cast<KVRawDevMultiTool>(wide->imageView()->tool());
    ASSERT_TRUE(multi);
    // The pane's tool is a bundle of tools chosen by modifier key, so the one for Shift is taken
    // out of its slot and called directly.
    auto tool = std::dynamic_pointer_cast<CTevIVImageFileDragTool>(multi->toolForSlot(KVRawDevMultiTool::kSlotShift));
    ASSERT_TRUE(tool);
    EXPECT_EQ(multi->slotForModifierFlags(pf::ShiftKeyMask), KVRawDevMultiTool::kSlotShift);
    // A click starts no drag; nor does a drag in an empty pane.
    auto down = pf::Event::mouseEvent(pf::Event::Type::LeftMouseDown, pf::Point(20, 20), pf::ShiftKeyMask);
    auto up = pf::Event::mouseEvent(pf::Event::Type::LeftMouseUp, pf::Point(20, 20), pf::ShiftKeyMask);
    tool->mouseDown(*wide->imageView(), down);
    tool->mouseUp(*wide->imageView(), up);
    // The first layout is full with the two files. Four panes give a visible empty one, pane 3,
    // where even a move of 10 points must not start a drag.
    plugin()->container()->setDivideMode(22);
    auto drag = pf::Event::mouseEvent(pf::Event::Type::LeftMouseDragged, pf::Point(30, 30), pf::ShiftKeyMask);
    tool->mouseDown(*pane(3)->imageView(), down);
    tool->mouseDragged(*pane(3)->imageView(), drag);
    EXPECT_EQ(tool->dragsStarted(), 0);
    EXPECT_FALSE(CTevIVImageFileDragTool::writeDragToPasteboard(*pane(3)->imageView(), pf::Pasteboard::pasteboardWithUniqueName()));
    // The drag image keeps the picture's proportions within 100 x 100.
    auto wideImage = CTevIVImageFileDragTool::GetDragImage(*wide->imageView());
    auto tallImage = CTevIVImageFileDragTool::GetDragImage(*tall->imageView());
    ASSERT_TRUE(wideImage && tallImage);
    // The longer side becomes 100 and the other follows: 80 x 40 grows to 100 x 50, and 30 x 60 to
    // 50 x 100.
    EXPECT_EQ(wideImage->size(), pf::Size(100, 50));
    EXPECT_EQ(tallImage->size(), pf::Size(50, 100));
    // What the drag offers.
    const std::string path = folder_ + "/wide.jpg";
    auto pb = pf::Pasteboard::pasteboardWithUniqueName();
    ASSERT_TRUE(CTevIVImageFileDragTool::writeDragToPasteboard(*wide->imageView(), pb));
    // The same file is offered in three forms: as a plain path, as the pane's token with its path
    // for a drop on another pane, and as a list of file names for other programs.
    auto plist = pb->propertyListForType(kZRSelectionPathPboardType);
    ASSERT_TRUE(plist && plist->isString());
    EXPECT_EQ(plist->stringValue(), path);
    auto paneDrag = pb->propertyListForType(kZRLightBoxImageViewPboardType);
    ASSERT_TRUE(paneDrag && paneDrag->isDictionary());
    EXPECT_EQ((*paneDrag)[kZRLightBoxImageViewAddressKey].integerValue(), int64_t(wide->dragToken()));
    EXPECT_EQ((*paneDrag)[kZRLightBoxImageViewPathKey].stringValue(), path);
    EXPECT_EQ(pb->filenames(), (std::vector<std::string>{path}));
    // Selection box A takes the drop.
    auto boxA = window_->selectionBoxThumbnailView(1);
    ASSERT_TRUE(boxA);
    pf::DraggingInfo info;
    info.pasteboard = pb;
    info.draggingSource = wide->imageView().get();
    info.sourceOperationMask = pf::DragOperationEvery;
    // The drop is made straight on box A with the pasteboard written above, so what the tool
    // writes and what the box reads are tested against each other.
    EXPECT_TRUE(boxA->performDragOperation(info));
    EXPECT_TRUE(ZRDBVirtualFolder::selectionA()->containsPath(path));
    leave();
}

// The slide show command depends on who has the keys: with a pane active it does nothing, from the
// strip it starts. On return the focus has to move to the pane whose file was shown last.
TEST_F(LightBox, ASlideshowFromTheStripReturnsToThePaneOfItsFile)
{
    jpeg("a.jpg");
    jpeg("b.jpg");
    openWindow(2);
    select({0, 1});
    ASSERT_TRUE(open());
    auto& p = *plugin();
    pf::MenuItem slideshow("x", "doPluginMenuSelect:");
    slideshow.setTag(755);
    // With a pane focused the command starts nothing.
    ASSERT_TRUE(p.container()->isActive());
    p.doPluginMenuSelect(&slideshow);
    EXPECT_EQ(KVSlideshowController::runningSlideshow(), nullptr);
    // From the strip: the window's slideshow, the panes out of the way meanwhile.
    auto strip = p.pluginThumbnailView();
    window_->getWindow()->makeFirstResponder(strip.get());
    expectItems(p, {{755, true, -1}}, false, "strip first responder");
    p.doPluginMenuSelect(&slideshow);
    auto* show = KVSlideshowController::runningSlideshow();
    ASSERT_NE(show, nullptr);
    // An hour between pictures, so that the show moves on only through the showNext calls below.
    show->setInterval(3600);
    EXPECT_TRUE(p.container()->isFullScreenMode());
    // The end of the show's own list is used instead of a fixed name, and the pane to expect is
    // worked out from it.
    const std::string last = show->paths().back();
    while (show->getCurrentPath() != last)
        show->showNext();
    show->returnToWindow();
    pass(5);
    EXPECT_FALSE(p.container()->isFullScreenMode());
    // With two files in panes 1 and 2, 3 - n is the other pane: 2 for n = 1 and 1 for n = 2.
    const int n = fs::path(last).filename() == "a.jpg" ? 1 : 2;
    EXPECT_TRUE(pane(n)->isFocus()) << "the pane showing " << last << " takes the focus";
    EXPECT_FALSE(pane(3 - n)->isFocus());
    leave();
}

TEST_F(LightBox, AStripDeleteIsConfirmedAndTheFileGoesToTheTrash)
{
    jpeg("a.jpg");
    jpeg("b.jpg");
    openWindow(2);
    select({0});
    ASSERT_TRUE(open());
    auto& p = *plugin();
    auto strip = p.pluginThumbnailView();
    window_->getWindow()->makeFirstResponder(strip.get());
    auto a = strip->thumbnailWithPath_ignoreFilter(folder_ + "/a.jpg", true);
    // The file is both selected and hit, and it also sits in pane 1, so the deletion has to clear
    // three things: the file, the thumbnail's pane number and the pane.
    strip->selectThumbnailsInArray_hitThumbnail_expandSelection_postNotification({a}, a, false, false);
    ASSERT_EQ(a->lightBoxNumber(), 1);
    pf::MenuItem remove("x", "doPluginToolButton:");
    remove.setTag(754);
    expectItems(p, {{754, true, -1}}, true, "strip delete");
    {
        pf::testing::ModalScript script;
        // 0 declines and 1 agrees. The declined round comes first because it has to leave the file
        // in place for the second.
        script.answer("ZRDeleteFilesDialog", 0);
        p.doPluginToolButton(&remove);
        EXPECT_TRUE(script.isFullyConsumed());
    }
    EXPECT_TRUE(fs::exists(folder_ + "/a.jpg")) << "declined";
    {
        pf::testing::ModalScript script;
        script.answer("ZRDeleteFilesDialog", 1);
        p.doPluginToolButton(&remove);
        EXPECT_TRUE(script.isFullyConsumed());
    }
    EXPECT_FALSE(fs::exists(folder_ + "/a.jpg"));
    // The Trash records where the file came from.
    bool recorded = false;
    std::error_code ec;
    // By the freedesktop Trash rules, each file in the Trash has a small text file in the info
    // folder whose Path= line holds the original location. That line is looked for instead of the
    // file name, which may be changed in the Trash.
    for (const auto& e : fs::directory_iterator(pf::Trash::homeTrashPath() + "/info", ec))
        if (commandOutput("cat '" + e.path().string() + "'").find("Path=" + folder_ + "/a.jpg") != std::string::npos)
            recorded = true;
    EXPECT_TRUE(recorded) << "a.jpg is in the Trash of the test home";
    EXPECT_EQ(a->lightBoxNumber(), 0);
    // Nothing tells the pane directly in this test; it may take until the next file check, hence
    // up to 3 seconds.
    EXPECT_TRUE(spinUntil([&] { return shown()[0].empty(); }, 3)) << "the pane lets the deleted file go";
    leave();
}

// The files are deleted after they were selected, so the window still hands over their paths and
// the function itself has to find out that they are gone.
TEST_F(LightBox, AHandOverPlacesTheFilesStillThereAndTellsOnceOfTheMissingOnes)
{
    struct Case {
        const char* what;
        std::vector<std::string> gone;
        std::vector<std::string> placed;
    } cases[] = {
        {"one missing", {"b.jpg"}, {"a.jpg", "c.jpg"}},
        {"all missing", {"a.jpg", "b.jpg", "c.jpg"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* n : {"a.jpg", "b.jpg", "c.jpg"})
            jpeg(n);
        openWindow(3);
        select({0, 1, 2});
        for (const auto& n : c.gone)
            fs::remove(folder_ + "/" + n);
        pf::testing::ModalScript script;
        // One answer is queued for one message. A second message, one per missing file for
        // instance, would find no answer and appear in problems().
        script.answer(pf::AlertFirstButtonReturn);
        ASSERT_TRUE(open());
        pass();
        EXPECT_TRUE(script.isFullyConsumed()) << "IDGM_KL3_ERR_ADD_MISSINGFILE, once";
        EXPECT_TRUE(script.problems().empty());
        std::vector<std::string> placed;
        for (const auto& n : shown())
            if (!n.empty())
                placed.push_back(n);
        // The first layout has two visible panes. With b.jpg missing the places go to a.jpg and
        // c.jpg, so a missing file doesn't use up a pane.
        EXPECT_EQ(placed, c.placed);
        // The strip selects what was placed; with nothing placed its selection stays as it was, empty.
        std::vector<std::string> selected;
        for (const auto& t : plugin()->pluginThumbnailView()->selectedThumbnailsSetIgnoreFilter(false))
            selected.push_back(t->fileName());
        // The selection is a set without a promised order, so the names are sorted before they are
        // compared.
        std::sort(selected.begin(), selected.end());
        EXPECT_EQ(selected, c.placed);
        leave();
        // The window is closed before the folder is emptied, so the next round starts with new
        // files and a window that lists them afresh.
        window_.reset();
        for (const auto& e : fs::directory_iterator(folder_))
            fs::remove_all(e.path());
    }
}

TEST_F(LightBox, AMissingEditCacheIsRemadeBeforePlacingOrItsOriginalPlacedWhenTheWaitEnds)
{
    ZRTestDNG d;
    d.width = 120;
    d.height = 80;
    d.scene = [](int x, int y) { return std::array<double, 3>{0.1 + 0.004 * x, 0.2 + 0.003 * y, 0.3}; };
    const std::string raw = folder_ + "/r.dng";
    d.write(raw);
    const std::string plain = jpeg("plain.jpg");
    // The edit record below belongs to a file the catalogue knows, so the DNG is entered first.
    ASSERT_TRUE(TevKV3ImportOperation::
                    insertFileToDB_albumID_importDate_directInsert_withFileDBMgr_fileID_fileDBRecord_thumbData_recordType_commit(
                        raw, 0, nullptr, true, nullptr, nullptr, nullptr, nullptr, 0, true));
    // An exposure change of 0.5, together with the state that switches this setting on. The two
    // parts go in under separate keys.
    const pf::Value record(pf::Dictionary{
        {"zrBatchParams", pf::Value(pf::Dictionary{{"zrExposureBias", pf::Value(pf::Dictionary{{"zrSettingValue", 0.5}})}})},
        {"zrBatchHeaderState", pf::Value(pf::Dictionary{{"zrExposureBias", pf::Value(pf::Dictionary{{"zrStateApply", true}})}})}});
    ASSERT_TRUE(TevDatabase::setEditCacheBatchParam_forFile_commit_fileDBMgr(record, raw, true, nullptr));
    // The shell's queue with its updater makes the edited copy a first time.
    ZRShellOutside outside;
    auto queue = outside.createOperationQueue();
    auto first = queue->requestAsyncUpdateCacheOfFile(raw);
    ASSERT_TRUE(first);
    // The edited copy has to exist once, since the cases below delete it and watch whether it is
    // made again.
    ASSERT_TRUE(spinUntil([&] { return first->isFinished(); }, 60));
    ASSERT_TRUE(first->didUpdate());
    const std::string cache = TevDatabase::editCacheFileForFile(raw).value_or("");
    ASSERT_TRUE(fs::exists(cache));
    openWindow(2);
    select({});
    ASSERT_TRUE(open());
    auto& p = *plugin();

    struct Case {
        const char* what;
        std::string original, cachePath;
        bool hold, cancel;
        std::string placed;
        double within;
    };
    const std::string noCopy = folder_ + "/no-such-copy.jpg";
    // Each case gives the path of a copy that isn't there and the original behind it. Remaking
    // succeeds in the first and the copy is placed; in the other two, after a cancel or an update
    // that makes nothing, the original takes its place.
    const Case cases[] = {
        {"deleted copy, remade", raw, cache, false, false, cache, 60},
        {"held update, Cancel", raw, cache, true, true, raw, 10},
        // The updater makes no copy of a JPEG: its finished update ends the wait.
        {"failed update", plain, noCopy, false, false, plain, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (auto* pane : p.container()->dividedViews())
            pane->clearImagePathForcibly();
        p.container()->dividedViews().front()->setFocus(true);
        std::error_code ec;
        // With an error code, so that removing the copy that never existed in the third case
        // doesn't matter.
        fs::remove(c.cachePath, ec);
        // A suspended queue holds the update back for good, so the second case can end only
        // through the Cancel button and not by finishing first.
        queue->generalQueue().setSuspended(c.hold);
        bool progressShown = false;
        pf::testing::ModalScript script;
        // The answer "continue" keeps the progress window's session going instead of ending it.
        // The function run with it notes that the window appeared and, if the case asks for it,
        // presses Cancel.
        script.answer("progress:", pf::kModalResponseContinue, [&](pf::ModalWindow& w) {
            auto* window = dynamic_cast<pf::Window*>(&w);
            ASSERT_TRUE(window);
            progressShown = true;
            if (c.cancel)
                for (const auto& v : window->contentView()->subviews())
                    if (auto* b = dynamic_cast<pf::Button*>(v.get()); b && b->title() == "Cancel")
                        b->performClick();
        });
        const auto start = std::chrono::steady_clock::now();
        // Returns only after the wait has ended and the file is placed, so the pane can be checked
        // right after it and the time taken is that of the whole wait.
        p.addObjectPaths_originalPaths_sender({c.cachePath}, {c.original}, nullptr);
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_TRUE(progressShown);
        EXPECT_LT(took, c.within);
        EXPECT_EQ(pane(1)->imagePath().value_or(""), c.placed);
        EXPECT_EQ(pf::modalWindow(), nullptr) << "the progress session ended";
        // The queue is released and what is left in it is run to the end, or the next case would
        // find the held update of the same file still waiting.
        queue->generalQueue().setSuspended(false);
        if (auto left = queue->operationForAsyncUpdateCacheOfFile(c.original)) {
            EXPECT_TRUE(spinUntil([&] { return left->isFinished(); }, 60));
        }
    }

    // A held update ends at the bound; the copy is not there, and the answer is not a cancel.
    fs::remove(cache);
    queue->generalQueue().setSuspended(true);
    const auto start = std::chrono::steady_clock::now();
    // Called with a bound of 0.4 seconds instead of through the placing. The time taken must reach
    // the bound, which shows that it waited, and true stands for "not cancelled", not for "the
    // copy exists".
    EXPECT_TRUE(p.requestUpdateEditCacheWithOriginalPathArray_cachePathArray({raw}, {cache}, 0.4));
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(took, 0.4);
    EXPECT_LT(took, 5.0);
    EXPECT_FALSE(fs::exists(cache));
    queue->generalQueue().setSuspended(false);
    if (auto left = queue->operationForAsyncUpdateCacheOfFile(raw)) {
        EXPECT_TRUE(spinUntil([&] { return left->isFinished(); }, 60));
    }
    leave();
}

// Runs its tests once per design. design and skin_ are initialised with the object, before SetUp
// loads the one into the other.
class LightBoxLooks : public LightBox, public ::testing::WithParamInterface<const char*> {
protected:
    // The parameter's design, loaded and announced for the whole test.
    void SetUp() override
    {
        LightBox::SetUp();
        // A failed ASSERT in the base SetUp returns just from there. Without this check the design
        // would be loaded on a half-built fixture.
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(skin_->loadDesign(design).ok());
        skin_->notifySkinIsChanged();
    }
    const std::string design = GetParam();
    std::shared_ptr<ZRSkin> skin_ = std::make_shared<ZRSkin>();
};

// Mode 22 with a locked and a focused pane, then narrow and unlinked, in both designs.
TEST_P(LightBoxLooks, PanesAndToolBarsReadInTheDesign)
{
    for (const char* n : {"a.jpg", "b.jpg", "c.jpg"})
        jpeg(n, 320, 240);
    openWindow(3);
    select({0, 1, 2});
    ASSERT_TRUE(open());
    // The strip's thumbnails show whole, their names' line included.
    auto* strip = plugin()->pluginThumbnailView().get();
    ASSERT_TRUE(strip->enclosingScrollView());
    EXPECT_LE(strip->frame().height(), strip->enclosingScrollView()->contentSize().height + 0.5) << design;
    EXPECT_EQ(strip->enclosingScrollView()->documentVisibleRect().minY(), 0) << design;
    auto* box = plugin()->container();
    // The state covers the looks in one picture: pane 1 locked, pane 2 focused, pane 3 with a file
    // and pane 4 empty.
    box->setDivideMode(22);
    pane(3)->setFocus(true);
    box->setImagePaths({folder_ + "/c.jpg"});
    pane(1)->setLockedImage(true);
    pane(2)->setFocus(true);
    pass(10);
    for (int n = 1; n <= 4; ++n)
        pf::testing::expectFits(*pane(n)->toolView(), design + " pane " + std::to_string(n));
    // The light box's own controls of the control area fit their titles.
    auto c = plugin()->controlAreaViewController();
    for (const auto& b : {c->screenLinkButton(), c->hiliteButton(), c->shadowButton()}) {
        // The title has to leave 16 points of the button's width free, and in the pop-up 24, so
        // that the frame and the arrow don't cut into it.
        EXPECT_LE(b->font().sizeOfString(b->title()).width, b->frame().width() - 16) << design;
        EXPECT_TRUE(pf::ui::widgetOf(b.get())->isVisible()) << design << " " << b->title() << " shows";
    }
    auto popup = c->xlbLayoutPopup();
    for (long i = 0; i < popup->numberOfItems(); ++i)
        EXPECT_LE(popup->font().sizeOfString(popup->itemAtIndex(i)->title()).width, popup->frame().width() - 24)
            << design << " " << popup->itemAtIndex(i)->title();
    const QImage wide = browsetest::grabWindow(window_->getWindow(), "lightbox-22-" + design);
    ASSERT_FALSE(wide.isNull());
    // The empty pane's number reads on its background.
    auto& empty = *pane(4)->imageView();
    // 4.5 to 1 is the contrast the WCAG guidelines ask for in normal text.
    EXPECT_GE(pf::Color::contrastRatio(empty.textColor(), empty.lowDrawBackColor()), 4.5);

    // Narrow, link off: the pane's own zoom buttons show where they fit, nothing overlaps.
    box->setSynchronizeOperation(false);
    window_->getWindow()->setContentSize(pf::Size(760, 620));
    pass(10);
    for (int n = 1; n <= 4; ++n)
        pf::testing::expectFits(*pane(n)->toolView(), design + " narrow pane " + std::to_string(n));
    EXPECT_FALSE(pane(1)->toolView()->zoomInButton()->isHidden());
    // The right-hand controls never cover the layout pop-up; those without room are hidden.
    auto& lb = *plugin();
    // The casts bring the four controls to one type, which the list in the loop needs.
    for (pf::View* v : {lb.colorMarkFilterButtons(), static_cast<pf::View*>(lb.propertyToolButton().get()),
                        static_cast<pf::View*>(lb.selectionBoxToolButton().get()),
                        static_cast<pf::View*>(lb.optionsButton().get())}) {
        if (!v->isHidden()) {
            EXPECT_GE(v->frame().minX(), popup->frame().maxX()) << design << " narrow";
        }
    }
    // The room at 760 points is used up by the layout pop-up and the groups on the left, so the
    // filter is expected to give way.
    EXPECT_TRUE(lb.colorMarkFilterButtons()->isHidden()) << design << ": no room for the filter when narrow";
    browsetest::grabWindow(window_->getWindow(), "lightbox-narrow-unlinked-" + design);
}

// The selection boxes beside the panes: their Move, Copy and Erase buttons lie inside the
// box whatever width the pane gets; the pane toggles' on look differs plainly from off.
TEST_P(LightBoxLooks, TheSelectionBoxesFitAndThePaneTogglesShowTheirState)
{
    jpeg("a.jpg", 320, 240);
    openWindow(1);
    select({0});
    ASSERT_TRUE(open());
    auto& p = *plugin();
    pf::View* boxes = window_->getSelectionBoxPaneView();
    ASSERT_TRUE(boxes && boxes->window()) << "the selection boxes come in with the function";
    for (const double width : {1280.0, 1000.0, 820.0}) {
        window_->getWindow()->setContentSize(pf::Size(width, 720));
        pass(10);
        const std::string where = design + " " + std::to_string(int(width));
        // The box pane and its buttons lie at different depths of the view tree, so both are
        // converted to window coordinates before they are compared. Half a point is allowed for
        // rounding.
        const pf::Rect pane = boxes->convertRect_toView(boxes->bounds(), nullptr);
        EXPECT_LE(pane.maxX(), window_->getWindow()->contentView()->bounds().width() + 0.5) << where;
        std::vector<pf::Button*> buttons;
        // Goes down through the subviews to any depth and gathers the buttons that aren't hidden
        // themselves.
        std::function<void(pf::View&)> collect = [&](pf::View& v) {
            for (const auto& sub : v.subviews()) {
                if (auto* b = dynamic_cast<pf::Button*>(sub.get()); b && !b->isHidden()) buttons.push_back(b);
                collect(*sub);
            }
        };
        collect(*boxes);
        int erase = 0;
        for (pf::Button* b : buttons) {
            const pf::Rect f = b->convertRect_toView(b->bounds(), nullptr);
            EXPECT_GE(f.minX(), pane.minX() - 0.5) << where << " " << b->title();
            EXPECT_LE(f.maxX(), pane.maxX() + 0.5) << where << " " << b->title();
            // The title in the font the button draws with.
            const QWidget* w = pf::ui::widgetOf(b);
            EXPECT_LE(QFontMetricsF(w->font()).horizontalAdvance(QString::fromStdString(b->title())) + 4, b->frame().width())
                << where << " " << b->title();
            erase += b->title() == ZRLocalize::getLocalizeObject()->getLocalizedString("IDGZ_KV2_ERASE");
        }
        EXPECT_EQ(erase, 2) << where << ": one Erase a box";
    }
    browsetest::grabWindow(window_->getWindow(), "lightbox-boxes-" + design);
    // With the property pane in too, at the window's least width and wider: the light box
    // area, the boxes and the properties lie side by side inside the window.
    p.propertyToolButton()->performClick();
    for (const double width : {760.0, 900.0, 1280.0}) {
        window_->getWindow()->setContentSize(pf::Size(width, 720));
        pass(10);
        const std::string where = design + " with properties " + std::to_string(int(width));
        auto split = *p.pluginSplitView();
        std::vector<pf::Rect> frames;
        for (const auto& sub : split->subviews())
            if (!sub->isHidden() && sub->frame().width() > 0)
                frames.push_back(sub->convertRect_toView(sub->bounds(), nullptr));
        ASSERT_GE(frames.size(), 3u) << where;
        // Sorted by their left edges, so that each one needs comparing with its predecessor alone.
        // The first after sorting is the light box area.
        std::sort(frames.begin(), frames.end(), [](const pf::Rect& a, const pf::Rect& b) { return a.minX() < b.minX(); });
        for (std::size_t k = 1; k < frames.size(); ++k)
            EXPECT_LE(frames[k - 1].maxX(), frames[k].minX() + 0.5) << where << ": pane " << k << " overlaps its neighbour";
        EXPECT_LE(frames.back().maxX(), window_->getWindow()->contentView()->bounds().width() + 0.5) << where;
        // The main area keeps its least width while the panes beside it can give way.
        const pf::Rect main = frames.front();
        // At 760 points there isn't room for the three areas at their least widths, so the main
        // area's minimum is asked for from 900 on.
        if (width >= 900.0) {
            EXPECT_GE(main.width(), ZRLightBoxPlugin::kMainAreaMinWidth) << where;
        }
        // No shown control of the control area runs under the panes beside it.
        pf::View* area = p.controlAreaViewController()->xlbLayoutPopup()->superview()->superview();
        std::function<void(pf::View&)> inside = [&](pf::View& v) {
            for (const auto& sub : v.subviews()) {
                // A hidden view is skipped together with what is inside it, since its children
                // can't be seen either.
                if (sub->isHidden())
                    continue;
                if (dynamic_cast<pf::Control*>(sub.get())) {
                    const pf::Rect f = sub->convertRect_toView(sub->bounds(), nullptr);
                    EXPECT_LE(f.maxX(), main.maxX() + 0.5) << where << ": " << sub->className();
                }
                inside(*sub);
            }
        };
        inside(*area);
        if (auto grid = p.controlAreaViewController()->gridLineButton()) {
            EXPECT_TRUE(grid->isHidden()) << where << ": a control the light box does not offer stays away";
        }
        if (width == 760.0)
            browsetest::grabWindow(window_->getWindow(), "lightbox-narrow-properties-" + design);
    }
    p.propertyToolButton()->performClick();
    window_->getWindow()->setContentSize(pf::Size(1280, 720));
    pass(10);
    // A toggle's bezel beside its title, on and off, differs plainly (at x, by at least least).
    auto expectOnAndOffDiffer = [&](const std::shared_ptr<pf::Button>& toggle, int x, int least) {
        auto bezel = [&] {
            pass(3);
            const QImage img = pf::ui::widgetOf(toggle.get())->grab().toImage();
            return img.pixelColor(x, img.height() / 2);
        };
        const auto was = toggle->state();
        toggle->setState(pf::OnState);
        const QColor on = bezel();
        toggle->setState(pf::OffState);
        const QColor off = bezel();
        toggle->setState(was);
        const int difference = std::abs(on.red() - off.red()) + std::abs(on.green() - off.green()) + std::abs(on.blue() - off.blue());
        EXPECT_GE(difference, least) << design << " " << toggle->title() << ": on " << on.name().toStdString() << ", off "
                                     << off.name().toStdString();
    };
    for (const auto& toggle : {p.selectionBoxToolButton(), p.propertyToolButton()})
        expectOnAndOffDiffer(toggle, 3, 40);
    // The control area's toggles too: the screen link and the warnings.
    auto c = p.controlAreaViewController();
    for (const auto& toggle : {c->screenLinkButton(), c->hiliteButton()})
        expectOnAndOffDiffer(toggle, 5, 60);
    leave();
}

// The layout pop-up shows whenever the main area has room for it: at the window's least
// width the control area's groups close up for it; the right-hand controls give way first.
TEST_P(LightBoxLooks, TheLayoutPopUpShowsWheneverThereIsRoomForIt)
{
    jpeg("a.jpg", 320, 240);
    openWindow(1);
    select({0});
    ASSERT_TRUE(open());
    auto& p = *plugin();
    auto popup = p.controlAreaViewController()->xlbLayoutPopup();
    ASSERT_TRUE(popup);
    pf::View* area = popup->superview()->superview();
    struct Case {
        double width;
        bool properties, popupShows, rightControlsShow;
    };
    // Read along a row of widths: without properties the pop-up shows from 760 and the right-hand
    // controls from 900. With them, both limits move up one width, and at 760 even the pop-up has
    // no room.
    const Case cases[] = {
        {760, false, true, false}, {900, false, true, true}, {1200, false, true, true}, {1600, false, true, true},
        {760, true, false, false}, {900, true, true, false}, {1200, true, true, true}, {1600, true, true, true},
    };
    for (const Case& c : cases) {
        // The click toggles, so it is made only when the present state differs from the wanted
        // one.
        if (p.host()->getPropertyShowHideAtXLB() != c.properties)
            p.propertyToolButton()->performClick();
        window_->getWindow()->setContentSize(pf::Size(c.width, 720));
        pass(10);
        const std::string where = design + " " + std::to_string(int(c.width)) + (c.properties ? " with" : " without") +
                                  " properties";
        ASSERT_EQ(p.host()->getPropertyShowHideAtXLB(), c.properties) << where;
        EXPECT_EQ(!popup->isHidden(), c.popupShows) << where;
        EXPECT_EQ(!p.optionsButton()->isHidden(), c.rightControlsShow) << where;
        // What shows lies inside the main area, its titles fit, and no two controls overlap.
        const double right = area->convertRect_toView(area->bounds(), nullptr).maxX();
        std::vector<pf::Rect> shown;
        // Compares each shown control with those found before it, by horizontal extent alone, as
        // the controls sit in one row. What lies inside a control isn't looked at, because its
        // parts overlap it by nature.
        std::function<void(pf::View&)> collect = [&](pf::View& v) {
            for (const auto& sub : v.subviews()) {
                if (sub->isHidden())
                    continue;
                if (dynamic_cast<pf::Control*>(sub.get())) {
                    const pf::Rect f = sub->convertRect_toView(sub->bounds(), nullptr);
                    EXPECT_LE(f.maxX(), right + 0.5) << where << ": " << sub->className();
                    for (const pf::Rect& o : shown)
                        EXPECT_TRUE(f.minX() >= o.maxX() - 0.5 || f.maxX() <= o.minX() + 0.5)
                            << where << ": " << sub->className() << " overlaps a neighbour";
                    shown.push_back(f);
                    continue;
                }
                collect(*sub);
            }
        };
        collect(*area);
        if (!popup->isHidden()) {
            for (long i = 0; i < popup->numberOfItems(); ++i) {
                EXPECT_LE(popup->font().sizeOfString(popup->itemAtIndex(i)->title()).width, popup->frame().width() - 24)
                    << where << " " << popup->itemAtIndex(i)->title();
            }
        }
        if (c.width == 760 && !c.properties)
            browsetest::grabWindow(window_->getWindow(), "lightbox-popup-narrow-" + design);
    }
    // Back to a wide window: the groups take their own places again.
    if (p.host()->getPropertyShowHideAtXLB())
        p.propertyToolButton()->performClick();
    window_->getWindow()->setContentSize(pf::Size(1600, 720));
    pass(10);
    auto link = p.controlAreaViewController()->screenLinkButton();
    // The place of the screen link in a wide window serves as the measure: it has to move left
    // when the window narrows and return to exactly this position, so that closing up leaves
    // nothing behind.
    const double wideLinkX = link->frame().minX();
    window_->getWindow()->setContentSize(pf::Size(760, 720));
    pass(10);
    EXPECT_LT(link->frame().minX(), wideLinkX) << design << ": the groups closed up";
    window_->getWindow()->setContentSize(pf::Size(1600, 720));
    pass(10);
    EXPECT_EQ(link->frame().minX(), wideLinkX) << design;
    leave();
}

// Two and four pictures at the window's least width, a common one and a wide one: the
// panes share the main area, their bars and the control area fit, the strip shows whole.
TEST_P(LightBoxLooks, TwoAndFourPanesReadAtEachWidth)
{
    for (const char* n : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"})
        jpeg(n, 480, 320);
    openWindow(4);
    select({0, 1, 2, 3});
    ASSERT_TRUE(open());
    auto* box = plugin()->container();
    auto popup = plugin()->controlAreaViewController()->xlbLayoutPopup();
    auto* strip = plugin()->pluginThumbnailView().get();
    box->setDivideMode(22);
    // Opening placed a and b in the two visible panes; c and d follow from pane 3 on, so that four
    // panes are filled before the layouts change.
    pane(3)->setFocus(true);
    box->setImagePaths({folder_ + "/c.jpg", folder_ + "/d.jpg"});
    ASSERT_EQ(shown(), (std::vector<std::string>{"a.jpg", "b.jpg", "c.jpg", "d.jpg"}));
    for (const int mode : {21, 22}) {
        box->setDivideMode(mode);
        for (const double width : {760.0, 1200.0, 1600.0}) {
            window_->getWindow()->setContentSize(pf::Size(width, 800));
            pass(10);
            const std::string where = design + " " + std::to_string(mode) + " at " + std::to_string(int(width));
            const int n = box->visibleViewsCount();
            ASSERT_EQ(n, mode == 21 ? 2 : 4) << where;
            const pf::Rect b = box->bounds();
            double area = 0;
            for (auto* v : box->visibleViews()) {
                EXPECT_TRUE(v->imagePath()) << where << " pane " << v->lightBoxNumber() << " shows its picture";
                const pf::Rect f = v->frame();
                EXPECT_GE(f.minX(), b.minX() - 0.5) << where;
                EXPECT_LE(f.maxX(), b.maxX() + 0.5) << where;
                area += f.width() * f.height();
                pf::testing::expectFits(*v->toolView(), where + " pane " + std::to_string(v->lightBoxNumber()));
            }
            // Rounded frames may add up to slightly more or less than the area, so a strip along
            // both edges is allowed. In an area of 601 x 401 two panes of 301 x 401 cover 241402
            // against 241001: off by 401, with 1002 allowed.
            EXPECT_NEAR(area, b.width() * b.height(), b.width() + b.height()) << where << ": the panes fill the area";
            EXPECT_FALSE(popup->isHidden()) << where;
            EXPECT_LE(strip->frame().height(), strip->enclosingScrollView()->contentSize().height + 0.5) << where;
            browsetest::grabWindow(window_->getWindow(),
                                   "lightbox-" + std::to_string(mode) + "-" + std::to_string(int(width)) + "-" + design);
        }
    }
    leave();
}

// Each TEST_P above runs twice, once with "tsb" and once with "tsb2", and the name of the design
// is also part of the names of the pictures it saves.
INSTANTIATE_TEST_SUITE_P(BothSkins, LightBoxLooks, ::testing::Values("tsb", "tsb2"));
