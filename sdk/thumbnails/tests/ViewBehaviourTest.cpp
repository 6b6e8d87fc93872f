// The grid's own behaviour: visible cells decoded first, sizes, several section
// views over one source, contents changed by code, cell buttons, inline rename.
#include "ThumbTestSupport.h"

#include "sdk/thumbnails/TevKV3ThumbnailDataSourceDirectory.h"

#include "platform/NotificationCenter.h"
#include "platform/ui/Event.h"

#include <mutex>
#include <set>

using namespace thumbtest;

namespace {

// Records the order in which pictures are asked for, then makes them as usual.
class RecordingCache : public TevDefaultThumbnailCacheService {
public:
    using TevDefaultThumbnailCacheService::TevDefaultThumbnailCacheService;
    // Guards asked, which the loader thread appends to while the test thread clears and reads it.
    std::mutex lock;
    std::vector<std::string> asked;
    ZRBitmapRef cachedThumbnailForPath(const std::string& p, int side) override
    {
        {
            // The lock covers the append alone and is released before the base class is called, so
            // a slow decode does not hold up a test that wants to look at the list.
            std::lock_guard<std::mutex> g(lock);
            asked.push_back(p);
        }
        return TevDefaultThumbnailCacheService::cachedThumbnailForPath(p, side);
    }
};

// The number is padded to three digits so that sorting by name gives the same order as counting: 7
// becomes p007.jpg and stays ahead of p010.jpg.
std::string nameOf(int i)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "p%03d.jpg", i);
    return buf;
}

} // namespace

// Loads the folder once to get a layout, forgets what was asked for so far, scrolls to the middle
// and loads again. The first requests of the second load, as many as there are cells fully on
// screen, must be for exactly those cells.
TEST(ViewBehaviour, VisibleCellsAreDecodedFirst)
{
    TempFolder tmp;
    const std::string dir = tmp / "d";
    fs::create_directory(dir);
    // Sixty cells at size 60 are far more than a 500 by 240 view can show, so there are cells both
    // above and below the visible part once it is scrolled.
    for (int i = 0; i < 60; ++i)
        ASSERT_TRUE(writeJPEG(dir + "/" + nameOf(i), 64, 48, 90, 90, 90));
    auto cache = std::make_shared<RecordingCache>(tmp / "cache");
    TevThumbnailCacheService::setSharedService(cache);
    // With a single loader the order in asked is the order in which the view queued its work.
    // Several loaders would mix their requests, and the comparison below would mean nothing.
    TevKV3ThumbnailView::setLoaderThreadCount(1);
    {
        ViewHost host(500, 240);
        RecordingDelegate delegate;
        host.view->setDelegate(&delegate);
        host.view->setThumbnailSize(pf::Size{60, 60});
        auto ds = std::make_shared<TevKV3ThumbnailDataSourceDirectory>(dir);
        ds->setWatchDirectory(false);
        host.view->setDataSource(ds);
        // Prepares the source synchronously and keeps empty items, so the cells and their frames
        // exist by the time the test measures them.
        host.view->reloadDataWithPrepareDataSource_skipEmptyItem_performSync(true, false, true);
        host.relayout();
        // Background work is stopped before the list is cleared. In the other order, a request
        // left over from this first load could land in the emptied list and be taken for one of
        // the second load.
        host.view->stopBackgroundProcessing();
        {
            std::lock_guard<std::mutex> g(cache->lock);
            cache->asked.clear();
        }
        // Scrolled to the middle, then loaded: the cells on screen come first.
        const pf::Rect mid = host.view->thumbFrameWithThumbnailIndex(30);
        host.scroll->scrollToPoint(pf::Point{0, mid.origin.y});
        std::vector<std::string> onScreen;
        const pf::Rect vis = host.view->visibleRectInView();
        for (std::size_t i = 0; i < host.view->numberOfThumbnails(); ++i) {
            const pf::Rect f = host.view->thumbFrameWithThumbnailIndex(i);
            // Counts a cell only when its top and bottom both lie inside the visible rectangle. A
            // row cut by the edge is left out, since the expectation is about cells seen whole.
            if (f.origin.y >= vis.origin.y && f.origin.y + f.size.height <= vis.origin.y + vis.size.height)
                onScreen.push_back(host.view->thumbnailAtIndex(i)->fullPath());
        }
        // Guards the comparison below: with no cells on screen two empty lists would be equal and
        // the test would pass without checking anything.
        ASSERT_GE(onScreen.size(), 4u);
        // The first file must be out of sight. If it were visible, a loader that simply starts at
        // index 0 could satisfy the test too.
        ASSERT_EQ(std::find(onScreen.begin(), onScreen.end(), dir + "/" + nameOf(0)), onScreen.end());
        // Passing false keeps the listing made above, so the thumbnails collected in onScreen are
        // still the ones being loaded.
        host.view->reloadDataWithPrepareDataSource(false);
        ASSERT_TRUE(spinUntil([&] { return delegate.finished > 0; }));
        std::vector<std::string> first;
        {
            std::lock_guard<std::mutex> g(cache->lock);
            first.assign(cache->asked.begin(), cache->asked.begin() + long(onScreen.size()));
        }
        // Both lists are sorted, so only membership is compared. The order among the visible cells
        // themselves is left open.
        std::sort(first.begin(), first.end());
        std::sort(onScreen.begin(), onScreen.end());
        EXPECT_EQ(first, onScreen);
    }
    // Thread count and cache service are set through static calls and would carry over into later
    // tests. They are put back after the inner block has destroyed the view that used them.
    TevKV3ThumbnailView::setLoaderThreadCount(0);
    TevThumbnailCacheService::setSharedService(nullptr);
}

// Runs sizes through the setter and reads back what was kept: 10 is raised to 60, 5000 is cut to
// 2048, and values between the limits pass unchanged. A delegate then checks which size is
// reported as the old one.
TEST(ViewBehaviour, SizesAreKeptBetween60And2048)
{
    ViewHost host;
    struct Case {
        double asked, kept;
    };
    for (const auto& c : {Case{10, 60}, Case{60, 60}, Case{100, 100}, Case{640, 640}, Case{1280, 1280}, Case{5000, 2048}}) {
        host.view->setThumbnailSize(pf::Size{c.asked, c.asked});
        EXPECT_EQ(host.view->thumbnailSize(), (pf::Size{c.kept, c.kept})) << c.asked;
    }
    struct SizeDelegate : TevKV3ThumbnailViewDelegate {
        pf::Size old;
        void thumbnailView_thumbSizeChangedWithOldSize(TevKV3ThumbnailView*, const pf::Size& o) override { old = o; }
    } d;
    // Set only after the loop, whose last case left the view at 2048. The old size reported for
    // the change to 200 must therefore be the kept 2048 and not the 5000 that was asked for.
    host.view->setDelegate(&d);
    host.view->setThumbnailSize(pf::Size{200, 200});
    EXPECT_EQ(d.old, (pf::Size{2048, 2048}));
    // The delegate is declared after the host and so is destroyed first. Clearing the pointer
    // keeps the view from holding a dead delegate while it is torn down.
    host.view->setDelegate(nullptr);
}

// Two views are given the same data source object. Only the first prepares it, and the second must
// see both its items and the selection made through the first.
TEST(ViewBehaviour, SectionViewsShareOneSourceAndItsSelection)
{
    TempFolder tmp;
    const std::string dir = tmp / "d";
    fs::create_directory(dir);
    for (int i = 0; i < 5; ++i)
        writeBytes(dir + "/" + nameOf(i), "x");
    auto ds = std::make_shared<TevKV3ThumbnailDataSourceDirectory>(dir);
    ds->setWatchDirectory(false);
    ViewHost a, b;
    a.view->setDataSource(ds);
    b.view->setDataSource(ds);
    a.view->reloadDataWithPrepareDataSource_skipEmptyItem_performSync(true, false, true);
    b.view->reloadDataWithPrepareDataSource(false); // no second listing
    EXPECT_EQ(b.view->numberOfThumbnails(), 5u);
    a.view->selectThumbnail_expandSelection_postNotification(a.view->thumbnailAtIndex(2), false, false);
    // The selection was made through the first view without a notification, so the second can only
    // know of it through what the two share.
    EXPECT_EQ(b.view->selectedThumbnailsIndexesIgnoreFilter(true), (std::vector<std::size_t>{2}));
    // A view of a section the source does not have is empty.
    b.view->setSection(1);
    b.view->reloadDataWithPrepareDataSource(false);
    EXPECT_EQ(b.view->numberOfThumbnails(), 0u);
}

TEST(ViewBehaviour, ContentsChangedByCode)
{
    TempFolder tmp;
    for (int i = 0; i < 3; ++i)
        writeBytes(tmp / nameOf(i), "x");
    ViewHost host;
    // Selection-box views show exactly the paths they are given, in that order.
    host.view->setThumbnailsFromPathArray({tmp / nameOf(2), tmp / nameOf(0)});
    EXPECT_EQ(host.view->getAllThumbFullPath(), (std::vector<std::string>{tmp / nameOf(2), tmp / nameOf(0)}));
    // Adding: a path already shown is not added twice.
    auto added = host.view->addThumbnailsFromImagePaths({tmp / nameOf(1), tmp / nameOf(2)});
    // Of the two paths, p002.jpg is already shown, so only p001.jpg is returned as added and the
    // count goes from 2 to 3.
    EXPECT_EQ(added.size(), 1u);
    EXPECT_EQ(host.view->numberOfThumbnails(), 3u);
    host.view->removeThumbnailsInArray({host.view->thumbnailWithPath_ignoreFilter(tmp / nameOf(0), true)});
    EXPECT_EQ(host.view->numberOfThumbnails(), 2u);
    EXPECT_EQ(host.view->thumbnailWithPath_ignoreFilter(tmp / nameOf(0), true), nullptr);
    // deleteThumbnails takes the selected ones out of the view and names them; the files stay.
    std::vector<std::string> deleted;
    // The observer is bound to this view as sender, so the same notification from another grid
    // would not fill the list.
    auto token = pf::NotificationCenter::defaultCenter().addObserverForName_object_usingBlock(
        kDeleteThumbnailsNotification, host.view.get(), [&](const pf::Notification& n) {
            for (const auto& v : n.userInfo().at(kThumbFullpathArrayKey).arrayValue())
                deleted.push_back(v.stringValue());
        });
    host.view->selectThumbnail_expandSelection_postNotification(host.view->thumbnailAtIndex(0), false, false);
    // The path is copied before deleting, because afterwards index 0 belongs to the next thumbnail
    // and the deleted one can no longer be reached by index.
    const std::string gone = host.view->thumbnailAtIndex(0)->fullPath();
    EXPECT_TRUE(host.view->isThumbSelectedWithoutDirectory());
    host.view->deleteThumbnails();
    EXPECT_EQ(deleted, (std::vector<std::string>{gone}));
    EXPECT_EQ(host.view->numberOfThumbnails(), 1u);
    EXPECT_TRUE(fs::exists(gone));
    // The block writes to a local of this test by reference, so it must be unregistered before
    // that local goes out of scope.
    pf::NotificationCenter::defaultCenter().removeObserver(token);
    // Check marks by original path.
    host.view->setCheckedPathArray({host.view->thumbnailAtIndex(0)->fullPath(), "/elsewhere"});
    // Only the path that belongs to a cell comes back; "/elsewhere" matches none and leaves no
    // check mark behind.
    EXPECT_EQ(host.view->getCheckedOriginalThumbFullPath(),
              (std::vector<std::string>{host.view->thumbnailAtIndex(0)->fullPath()}));
    ASSERT_EQ(host.view->checkedThumbObjIgnoreFilter(true).size(), 1u);
    EXPECT_EQ(host.view->checkedThumbObjIgnoreFilter(true).front(), host.view->thumbnailAtIndex(0));
    // Removing by path: unknown paths are passed over.
    const std::string left = host.view->thumbnailAtIndex(0)->fullPath();
    host.view->removeThumbnailsFromImagePaths({left, "/elsewhere"});
    EXPECT_EQ(host.view->numberOfThumbnails(), 0u);
    // Removing a checked thumbnail also takes it out of the checked list, while its file stays on
    // disk.
    EXPECT_TRUE(host.view->checkedThumbObjIgnoreFilter(true).empty());
    EXPECT_TRUE(fs::exists(left));
}

// Hit-tests the cell point by point to learn which buttons it offers, first under different
// display settings and then to find a spot to click for each button. The test thus needs no
// knowledge of where the buttons are drawn.
TEST(ViewBehaviour, CellButtonsReachTheDelegate)
{
    TempFolder tmp;
    writeBytes(tmp / "a.jpg", "x");
    ViewHost host;
    RecordingDelegate d;
    host.view->setDelegate(&d);
    host.view->setNeedDisplayColorMarkRotateButton(true);
    host.view->setNeedDisplayFavoriteIcon(true);
    host.view->setThumbnailsFromPathArray({tmp / "a.jpg"});
    host.relayout();
    pf::Rect cell = host.view->thumbFrameWithThumbnailIndex(0);
    // Captures the cell rectangle by reference, so a later call scans whatever frame was last
    // stored in it.
    auto partsInCell = [&] {
        std::set<TevKV3ThumbnailView::CellPart> parts;
        for (double y = cell.origin.y; y < cell.origin.y + cell.size.height; y += 1)
            for (double x = cell.origin.x; x < cell.origin.x + cell.size.width; x += 1)
                parts.insert(host.view->cellPartAtPoint_index(pf::Point{x, y}, nullptr));
        return parts;
    };
    // The selection-box buttons belong to the browse window's views, when the row has room.
    EXPECT_EQ(partsInCell().count(TevKV3ThumbnailView::CellPart::SelectionA), 0u);
    host.view->setDisplayAttribute(kTevThumbDisplayBrowse);
    host.view->setThumbnailSize(pf::Size{80, 80});
    EXPECT_EQ(partsInCell().count(TevKV3ThumbnailView::CellPart::SelectionA), 0u);
    host.view->setThumbnailSize(pf::Size{160, 160});
    // The size change moved the cell's edges, so the frame is read again before the larger cell is
    // scanned.
    cell = host.view->thumbFrameWithThumbnailIndex(0);
    EXPECT_EQ(partsInCell().count(TevKV3ThumbnailView::CellPart::SelectionB), 1u);
    // Pairs a button with the number the recording delegate is expected to store for it. The
    // delegate stores the file name next to that number.
    struct Case {
        TevKV3ThumbnailView::CellPart part;
        int recorded;
    };
    // Find each part by scanning the cell, then click it.
    for (const auto& c : {Case{TevKV3ThumbnailView::CellPart::Mark2, 2}, Case{TevKV3ThumbnailView::CellPart::RotateLeft, 100},
                          Case{TevKV3ThumbnailView::CellPart::RotateRight, 101},
                          Case{TevKV3ThumbnailView::CellPart::Favorite, 200},
                          Case{TevKV3ThumbnailView::CellPart::SelectionA, 300},
                          Case{TevKV3ThumbnailView::CellPart::SelectionB, 301}}) {
        bool found = false;
        // Both loops also stop on found, so each button is clicked once, at the first point that
        // hits it.
        for (double y = cell.origin.y; y < cell.origin.y + cell.size.height && !found; y += 1)
            for (double x = cell.origin.x; x < cell.origin.x + cell.size.width && !found; x += 1) {
                std::size_t index = 0;
                if (host.view->cellPartAtPoint_index(pf::Point{x, y}, &index) != c.part)
                    continue;
                found = true;
                // Emptied before the click so that the single entry expected below can only come
                // from this one.
                d.buttons.clear();
                // The hit test takes view coordinates, while the event is built for the window, so
                // the point is converted first.
                auto e = pf::Event::mouseEvent(pf::Event::Type::LeftMouseDown,
                                               host.view->convertPoint_toView(pf::Point{x, y}, nullptr), 0,
                                               host.view->window(), 1);
                host.view->mouseDown(e);
                ASSERT_EQ(d.buttons.size(), 1u);
                EXPECT_EQ(d.buttons[0].first, c.recorded);
                EXPECT_EQ(d.buttons[0].second, "a.jpg");
            }
        // The checks on the click run only when the button was hit. Without this line a button
        // missing from the cell would pass unnoticed.
        EXPECT_TRUE(found) << int(c.part);
    }
    // A button click does not change the selection.
    EXPECT_FALSE(host.view->isThumbSelected());
}

// Goes through four edits of one thumbnail: a cancelled one, a name already in use, a name that
// leads out of the folder, and a good one. Only the last may change the file.
TEST(ViewBehaviour, InlineRenameRenamesTheFileOnAccept)
{
    TempFolder tmp;
    writeBytes(tmp / "old.jpg", "x");
    writeBytes(tmp / "taken.jpg", "y");
    ViewHost host;
    host.view->setThumbnailsFromPathArray({tmp / "old.jpg", tmp / "taken.jpg"});
    // The same object is kept through all edits, so the test also shows that a rename updates the
    // thumbnail in place.
    auto t = host.view->thumbnailAtIndex(0);
    struct Case {
        std::string name;
        bool accept;
        std::string after;
    };
    // The successful rename has to come last, because the three cases before it expect the file
    // still to be called old.jpg.
    for (const auto& c : {Case{"new.jpg", false, "old.jpg"}, Case{"taken.jpg", true, "old.jpg"},
                          Case{"../out.jpg", true, "old.jpg"}, Case{"new.jpg", true, "new.jpg"}}) {
        ASSERT_TRUE(host.view->beginInlineEditOfThumbnail(t));
        ASSERT_NE(host.view->inlineEditor(), nullptr);
        host.view->inlineEditor()->setStringValue(c.name);
        host.view->endInlineEdit(c.accept);
        EXPECT_EQ(t->fileName(), c.after) << c.name;
        EXPECT_TRUE(fs::exists(tmp / c.after)) << c.name;
    }
    // The old name must be gone, which tells a rename from a copy.
    EXPECT_FALSE(fs::exists(tmp / "old.jpg"));
    EXPECT_FALSE(fs::exists(tmp.path() + "/../out.jpg"));
    EXPECT_EQ(host.view->inlineEditor(), nullptr);
}
