/*
 * Runs real browse windows over folders of flat-coloured JPEGs written on the spot, and checks
 * drawing, folder watching, the stack of data sources, the restored selection and the control bar.
 * Each test writes its pictures and stores the folder in the settings before it makes, shows and
 * starts the window, since the window opens the folder named there. Thumbnails arrive while the
 * main loop turns, so the tests poll with spinUntil and allLoaded before they read the view.
 */
#include "app/browse/tests/BrowseTestSupport.h"
#include "sdk/core/ZRLocalizedCount.h"

#include "app/browse/TevDocumentViewStateStack.h"
#include "platform/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewPrivate.h"
#include "sdk/imaging/FileSave.h"
#include "sdk/imaging/ZRBitmap.h"
#include "app/browse/ZRThumbToolViewFolderView.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSourceDirectory.h"
#include "sdk/folderview/FolderView.h"
#include "sdk/shellparts/TevDirectoryWatcher.h"
#include "app/navigation/TevSourceListArea.h"

#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

using browsetest::BrowseFixture;
using browsetest::spinUntil;
namespace fs = std::filesystem;

namespace {

struct Rgb {
    unsigned char r, g, b;
};

// Fills the whole picture with one colour, three bytes to a pixel, so any point of its thumbnail
// shows that colour after scaling and JPEG loss. The saver returns 0 on success.
bool writeJPEG(const std::string& path, int w, int h, Rgb c) {
    auto bmp = ZRBitmap::create(w, h, 3, 8);
    if (!bmp) return false;
    for (int y = 0; y < h; ++y) {
        std::uint8_t* row = bmp->row(y);
        for (int x = 0; x < w; ++x) {
            row[x * 3] = c.r;
            row[x * 3 + 1] = c.g;
            row[x * 3 + 2] = c.b;
        }
    }
    FileSave saver;
    return saver.saveAsJPEG_atPath_quality_atomically(bmp, path, 0.92f, false) == 0;
}


// True once the view is idle, lists exactly count thumbnails and each has its image. The count
// also tells a new folder from the old one: after a switch from three pictures to one, the old
// list cannot pass for the new.
bool allLoaded(TevKV3ThumbnailView& v, std::size_t count) {
    if (v.isLoading() || v.numberOfThumbnails() != count) return false;
    for (const auto& t : v.thumbnailsIgnoreFilter(false))
        if (!t->isCompleteLoadImage()) return false;
    return true;
}

// The first thumbnail with this file name, or nullptr when the view has none, so call it only
// after the folder has loaded.
TevKV3ThumbnailRef byName(TevKV3ThumbnailView& v, const std::string& name) {
    for (const auto& t : v.thumbnailsIgnoreFilter(true))
        if (t->fileName() == name) return t;
    return nullptr;
}

class BrowseThumbnails : public BrowseFixture {
protected:
    std::string makeFolder(const std::string& name, const std::vector<std::pair<std::string, Rgb>>& files) {
        std::string dir = tempDir() + "/" + name;
        fs::create_directories(dir);
        // EXPECT and not ASSERT, because a googletest ASSERT cannot be used in a function that
        // returns a value.
        for (const auto& [file, colour] : files) EXPECT_TRUE(writeJPEG(dir + "/" + file, 320, 240, colour)) << file;
        return dir;
    }
};

// Serves both as the list of files to write and as the colours expected back from the screen.
// Every channel is either at most 40 or at least 200, which keeps the six apart under the
// tolerance used below.
const std::vector<std::pair<std::string, Rgb>> kSix = {
    {"a-red.jpg", {220, 30, 30}},    {"b-green.jpg", {30, 200, 40}},  {"c-blue.jpg", {30, 40, 220}},
    {"d-yellow.jpg", {230, 220, 30}}, {"e-magenta.jpg", {210, 30, 200}}, {"f-cyan.jpg", {30, 210, 220}},
};

} // namespace

TEST_F(BrowseThumbnails, TheWindowShowsTheFolderWithItsThumbnailsDrawn) {
    const std::string dir = makeFolder("six", kSix);
    defaults().setObject_forKey(pf::Value(dir), "zrBWOpenDirPathKey");
    auto c = makeWindow(pf::Rect(0, 0, 1200, 800));
    c->showWindow(nullptr);
    c->startBrowseFunction();
    auto first = c->firstThumbnailView();
    ASSERT_TRUE(first);
    ASSERT_TRUE(spinUntil([&] { return allLoaded(*first, kSix.size()); }));
    EXPECT_EQ(c->lastSelectedPath(), dir);
    EXPECT_EQ(c->thumbsDataSourceArray().size(), 1u);
    EXPECT_EQ(c->thumbScrollView()->documentView().get(), c->documentView().get());
    // rfind from position 0 is a starts-with test: the count of six must open the text, and more
    // may follow it.
    EXPECT_EQ(c->statusBarText().rfind(ZRLocalizedCount("IDGZ_ZR5_FILE_COUT_X", 6), 0), 0u) << c->statusBarText();
    // The text on screen may follow the computed one a little later, so it is waited for.
    EXPECT_TRUE(spinUntil([&] { return c->statusBarShownText() == c->statusBarText(); })) << c->statusBarShownText();

    // Read the window back: every picture is drawn in its cell, in its own colour.
    for (int i = 0; i < 5; ++i) pf::Application::processEvents();
    QWidget* content = pf::ui::contentWidgetOf(c->window());
    ASSERT_NE(content, nullptr);
    QImage shot = content->grab().toImage();
    const double contentHeight = c->window()->contentView()->bounds().height();
    for (const auto& [name, colour] : kSix) {
        auto t = byName(*first, name);
        ASSERT_TRUE(t) << name;
        const std::size_t index = first->indexOfThumbnail(t.get());
        // Narrows the cell to the picture inside it, so the sampled centre lies on the picture and
        // not on the cell's margin.
        pf::Rect picture = first->imageFrameInCellFrame(first->thumbFrameWithThumbnailIndex(index));
        pf::Rect inWindow = first->convertRect_toView(picture, nullptr);
        const int x = int(inWindow.midX());
        // Window y grows upwards and image rows grow downwards, so the height is turned over: with
        // a content height of 800, a centre at y 700 is row 100. The units match pixels when the
        // grab has a device pixel ratio of 1.
        const int y = int(contentHeight - inWindow.midY());
        ASSERT_TRUE(shot.rect().contains(x, y)) << name << " " << x << "," << y;
        QColor got = shot.pixelColor(x, y);
        // 40 leaves room for JPEG loss and scaling without mixing up colours: a channel of 200
        // passes from 160 up, one of 40 only up to 80.
        EXPECT_NEAR(got.red(), colour.r, 40) << name;
        EXPECT_NEAR(got.green(), colour.g, 40) << name;
        EXPECT_NEAR(got.blue(), colour.b, 40) << name;
    }
}

TEST_F(BrowseThumbnails, TheTreeAndTheThumbnailsWatchThroughTheProgramsOneWatcher) {
    const std::string dir = makeFolder("watched", {kSix[0], kSix[1]});
    const std::string other = makeFolder("other", {kSix[2]});
    defaults().setObject_forKey(pf::Value(dir), "zrBWOpenDirPathKey");
    auto c = makeWindow(pf::Rect(0, 0, 1200, 800));
    c->showWindow(nullptr);
    c->startBrowseFunction();
    auto first = c->firstThumbnailView();
    ASSERT_TRUE(first);
    ASSERT_TRUE(spinUntil([&] { return allLoaded(*first, 2); }));
    const auto shared = TevDirectoryWatcher::sharedDirectoryWatcher();
    ASSERT_TRUE(c->sourceListArea() && c->sourceListArea()->folderView());
    // Compares addresses, so an equal but separate watcher would fail. The cast gives both sides
    // the same interface type.
    EXPECT_EQ(c->sourceListArea()->folderView()->directoryWatching().get(),
              static_cast<pf::DirectoryWatching*>(shared.get()));
    auto watched = [&](const std::string& folder) {
        // Asks for the list anew at each call, so the lambda can be polled while the watches
        // change.
        const auto list = shared->watchedDirectories();
        return std::find(list.begin(), list.end(), folder) != list.end();
    };
    EXPECT_TRUE(watched(dir));

    // A picture added on disk reaches the view through that watcher.
    ASSERT_TRUE(writeJPEG(dir + "/g.jpg", 320, 240, {90, 90, 90}));
    EXPECT_TRUE(spinUntil([&] { return allLoaded(*first, 3); }, 30));

    // Another folder shown: the watch moves with it.
    c->showFolder(other);
    ASSERT_TRUE(spinUntil([&] { return allLoaded(*first, 1); }));
    // Both halves sit in one condition because the new watch and the end of the old one need not
    // come on the same pass.
    EXPECT_TRUE(spinUntil([&] { return watched(other) && !watched(dir); }, 10));
}

TEST_F(BrowseThumbnails, StacksKeepTheirInvariantsThroughPushPopAndRestore) {
    const std::string root = makeFolder("root", {{"one.jpg", {200, 20, 20}}, {"two.jpg", {20, 200, 20}},
                                                {"three.jpg", {20, 20, 200}}});
    const std::string deeper = makeFolder("deeper", {{"inner.jpg", {120, 120, 120}}});
    defaults().setObject_forKey(pf::Value(root), "zrBWOpenDirPathKey");
    auto c = makeWindow();
    c->showWindow(nullptr);
    c->startBrowseFunction();
    auto first = c->firstThumbnailView();
    ASSERT_TRUE(spinUntil([&] { return allLoaded(*first, 3); }));
    // A reference, so the later counts read the live stack.
    auto& states = c->docViewStateStack();
    EXPECT_EQ(states.count(), 0u);
    auto rootSource = c->currentThumbnailDataSource();

    // The root again on top changes nothing.
    c->pushThumbnailDataSource(rootSource);
    EXPECT_EQ(c->thumbsDataSourceArray().size(), 1u);
    EXPECT_EQ(states.count(), 0u);

    // Selected before the push, so that the state saved for the root has something to hold.
    first->selectThumbnail_expandSelection_postNotification(byName(*first, "two.jpg"), false, true);
    auto deep = std::make_shared<TevKV3ThumbnailDataSourceDirectory>(deeper);
    deep->setTitle("Deeper");
    c->pushThumbnailDataSource(deep);
    EXPECT_EQ(c->thumbsDataSourceArray().size(), 2u);
    // Two sources but one state: only the covered root has one, the level on show has none.
    EXPECT_EQ(states.count(), 1u); // one state per covered level
    ASSERT_TRUE(states.lastState());
    EXPECT_TRUE(states.lastState()->selectedThumbPermLinks().isArray());
    EXPECT_EQ(states.lastState()->selectedThumbPermLinks().arrayValue().size(), 1u);
    // The navigation area shows the deeper level's bar; the parent has siblings.
    auto* nav = c->navigationAreaView();
    ASSERT_FALSE(nav->subviews().empty());
    auto* bar = dynamic_cast<TevNavigationBarView*>(nav->subviews()[0].get());
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->titleTextField()->stringValue(), "Deeper");
    EXPECT_EQ(bar->visibleItems(), 15u);
    ASSERT_TRUE(spinUntil([&] { return allLoaded(*first, 1); }));
    // The rule for the whole walk: never more saved states than sources.
    EXPECT_LE(states.count(), c->thumbsDataSourceArray().size());

    // Back: the root's selection comes back once it has loaded, and its state is consumed.
    c->navigationBarGoBack(*bar);
    // The source leaves the stack at once, but the root's saved state goes only after its
    // thumbnails are back, so that part is polled.
    EXPECT_EQ(c->thumbsDataSourceArray().size(), 1u);
    ASSERT_TRUE(spinUntil([&] { return allLoaded(*first, 3) && states.count() == 0; }));
    auto selected = first->selectedThumbnailsSetIgnoreFilter(false);
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected[0]->fileName(), "two.jpg");

    // A parent with one thumbnail gives a bar without previous and next.
    c->pushThumbnailDataSource(deep);
    ASSERT_TRUE(spinUntil([&] { return allLoaded(*first, 1); }));
    auto single = std::make_shared<TevKV3ThumbnailDataSourceDirectory>(root);
    // At this call the view lists the one picture of the deeper folder, which the wait above
    // ensures, although the source passed in names the root with its three files. 9 is 15 less the
    // bits 2 and 4.
    EXPECT_EQ(c->createDeepThumbnailDataSourceNavigationBarViewWithDataSource(single)->visibleItems(), 9u);
    // Unlike going back, this removes the root as well, so no current source is left.
    c->popAllThumbnailDataSource();
    EXPECT_TRUE(c->thumbsDataSourceArray().empty());
    EXPECT_EQ(c->currentThumbnailDataSource(), nullptr);
}

TEST_F(BrowseThumbnails, TheSelectionOfTheLastCloseComesBack) {
    const std::string dir = makeFolder("sel", kSix);
    defaults().setObject_forKey(pf::Value(dir), "zrBWOpenDirPathKey");
    {
        auto c = makeWindow();
        c->showWindow(nullptr);
        c->startBrowseFunction();
        auto first = c->firstThumbnailView();
        ASSERT_TRUE(spinUntil([&] { return allLoaded(*first, kSix.size()); }));
        first->selectThumbnailsInArray_hitThumbnail_expandSelection_postNotification(
            {byName(*first, "c-blue.jpg"), byName(*first, "e-magenta.jpg")}, nullptr, false, true);
        // The window is asked first and closed after, and the block then drops it before the
        // settings are read again.
        ASSERT_EQ(c->windowShouldClose(*c->window()), std::optional<bool>(true));
        c->close();
    }
    // Writes the settings out and reads the file anew, so the second window sees only what was
    // stored. It must follow the block above: a window keeps a pointer to the settings object that
    // is replaced here.
    reloadDefaults();
    auto c = makeWindow();
    c->showWindow(nullptr);
    c->startBrowseFunction();
    auto first = c->firstThumbnailView();
    // Waits for a selection too, as it may return only after the thumbnails have loaded.
    ASSERT_TRUE(spinUntil([&] { return allLoaded(*first, kSix.size()) && first->isThumbSelected(); }));
    std::vector<std::string> names;
    for (const auto& t : first->selectedThumbnailsSetIgnoreFilter(false)) names.push_back(t->fileName());
    // Sorted because only the set of names matters, not the order the view gives them in.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"c-blue.jpg", "e-magenta.jpg"}));
}

TEST_F(BrowseThumbnails, FocusFramesAndTheControlBarFollowTheSettingsAndTheDataSource) {
    const std::string dir = makeFolder("two", {{"x.jpg", {90, 90, 90}}, {"y.jpg", {160, 60, 60}}});
    defaults().setObject_forKey(pf::Value(dir), "zrBWOpenDirPathKey");
    // Set before the window is made, so the first check covers the value taken at start and the
    // later one a change in an open window.
    defaults().setBool_forKey(true, "TevUDFocusFrameBrowse");
    auto c = makeWindow();
    c->showWindow(nullptr);
    c->startBrowseFunction();
    auto first = c->firstThumbnailView();
    ASSERT_TRUE(spinUntil([&] { return allLoaded(*first, 2); }));
    EXPECT_NE(first->displayAttribute() & 0x100000u, 0u);
    EXPECT_TRUE(c->thumbnailToolViewFolder()->focusFrameButtonState());
    defaults().setBool_forKey(false, "TevUDFocusFrameBrowse");
    // Makes the open window take up the changed setting; the same display bit must now be clear.
    c->adjustFocusFrameOption();
    EXPECT_EQ(first->displayAttribute() & 0x100000u, 0u);

    // A data source that hides the rotate buttons and the sort pop-up.
    auto bar = c->thumbnailToolViewFolder();
    auto info = std::make_shared<TevControlAreaDispInfo>();
    info->setVisibleRotateButtons(false);
    info->setVisibleSortPopUp(false);
    bar->setDispInfo(info);
    pf::View* rotate = nullptr;
    for (const auto& v : bar->subviews())
        if (v->tag() == 120) rotate = v.get();
    ASSERT_NE(rotate, nullptr);
    EXPECT_TRUE(rotate->isHidden());
    // Asks about the ancestors too, so the pop-up counts as hidden when a view around it is.
    EXPECT_TRUE(c->sortPopUpButton()->isHiddenOrHasHiddenAncestor());
    // With no display info the bar falls back to showing both controls.
    bar->setDispInfo(nullptr);
    EXPECT_FALSE(rotate->isHidden());
    EXPECT_FALSE(c->sortPopUpButton()->isHiddenOrHasHiddenAncestor());
}
