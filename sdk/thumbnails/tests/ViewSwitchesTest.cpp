// Switches the calling windows set on a grid: tool tips, a grid that ignores the
// mouse, the automatic import of a listed folder.
#include "ThumbTestSupport.h"

#include "sdk/thumbnails/TevKV3ThumbnailDataSourceDirectory.h"

#include "platform/NotificationCenter.h"
#include "platform/ui/Event.h"

using namespace thumbtest;

namespace {

// Fixture with one grid over a folder of five entries: two real pictures, a movie and a text file
// by name only, and a subfolder. The temporary folder is declared first, so it is destroyed last
// and outlives the view that lists it. No cells exist until reload has run.
struct Folder {
    TempFolder tmp;
    ViewHost host;
    RecordingDelegate delegate;
    std::shared_ptr<TevKV3ThumbnailDataSourceDirectory> ds;
    Folder()
    {
        const std::string dir = tmp / "pics";
        fs::create_directory(dir);
        writeJPEG(dir + "/a.jpg", 64, 48, 200, 30, 30);
        writeJPEG(dir + "/b.jpg", 64, 48, 30, 200, 30);
        // The bytes are plain text, so a test that expects this file among the movies relies on
        // the file name and not on the content.
        writeBytes(dir + "/clip.mov", "not a movie");
        writeBytes(dir + "/notes.txt", "text");
        fs::create_directory(dir + "/sub");
        host.view->setDelegate(&delegate);
        ds = std::make_shared<TevKV3ThumbnailDataSourceDirectory>(dir);
        ds->setWatchDirectory(false);
        host.view->setDataSource(ds);
    }
    // Loads again and waits for the listing to end. The counter is compared with its value before
    // the call, so an earlier listing cannot satisfy the wait. A failed ASSERT here leaves only
    // this method, not the test that called it.
    void reload()
    {
        const int before = delegate.prepared;
        host.view->reloadData();
        ASSERT_TRUE(spinUntil([&] { return delegate.prepared > before; }));
        // Frames are asked for right after a reload, so the layout must be brought up to date
        // first.
        host.relayout();
    }
    // Looks a cell up by file name, so the tests do not depend on the sort order of the listing.
    // Gives kTevNotFound when no cell has that name.
    std::size_t indexOf(const std::string& name)
    {
        for (std::size_t i = 0; i < host.view->numberOfThumbnails(); ++i)
            if (host.view->thumbnailAtIndex(i)->fileName() == name)
                return i;
        return kTevNotFound;
    }
    // Takes a point in the view's own coordinates, as the cell frames are, and converts it for the
    // event.
    pf::Event mouseAt(pf::Event::Type type, const pf::Point& inView)
    {
        return pf::Event::mouseEvent(type, host.view->convertPoint_toView(inView, nullptr), 0, host.view->window(), 1);
    }
    pf::Point centreOf(std::size_t i)
    {
        const pf::Rect f = host.view->thumbFrameWithThumbnailIndex(i);
        return pf::Point{f.origin.x + f.size.width / 2, f.origin.y + f.size.height / 2};
    }
};

} // namespace

// A tip appears only when the option and the view's own switch are both on. All four combinations
// are tried with the mouse over a picture and then beside the cells.
TEST(ViewSwitches, ToolTipsFollowTheOptionAndTheViewsSwitch)
{
    Folder f;
    f.reload();
    const std::size_t a = f.indexOf("a.jpg"), sub = f.indexOf("sub");
    ASSERT_NE(a, kTevNotFound);
    ASSERT_NE(sub, kTevNotFound);
    const std::string tip = f.host.view->toolTipForThumbnail(f.host.view->thumbnailAtIndex(a));
    // rfind with position 0 can match only at the start, so this checks that the tip begins with
    // the file name.
    EXPECT_EQ(tip.rfind("a.jpg", 0), 0u);
    EXPECT_NE(tip.find("\nJPG"), std::string::npos);
    EXPECT_EQ(f.host.view->toolTipForThumbnail(f.host.view->thumbnailAtIndex(sub)), "sub");
    struct Case {
        bool option, own;
        bool shows;
    };
    for (const Case c : {Case{true, true, true}, Case{false, true, false}, Case{true, false, false},
                         Case{false, false, false}}) {
        // Names the failing combination in the output, for example "10" for option on and own
        // switch off.
        SCOPED_TRACE(std::to_string(c.option) + std::to_string(c.own));
        f.host.view->setNeedDisplayToolTipsByOpDlg(c.option);
        f.host.view->showThumbToolTip(c.own);
        auto move = f.mouseAt(pf::Event::Type::MouseMoved, f.centreOf(a));
        f.host.view->mouseMoved(move);
        EXPECT_EQ(f.host.view->toolTip(), c.shows ? tip : std::string());
        // Off the cells there is none.
        const pf::Rect last = f.host.view->thumbFrameWithThumbnailIndex(f.host.view->numberOfThumbnails() - 1);
        // Five units to the right of the last cell, at half its height. No further cell follows
        // the last one, so this point is empty.
        auto away = f.mouseAt(pf::Event::Type::MouseMoved,
                              pf::Point{last.origin.x + last.size.width + 5, last.origin.y + last.size.height / 2});
        f.host.view->mouseMoved(away);
        EXPECT_EQ(f.host.view->toolTip(), std::string());
    }
}

// The same click is sent twice, first with the grid refusing it and then accepting it. The second
// pass proves that the click would have selected the cell, so the first result is due to the
// switch.
TEST(ViewSwitches, AGridThatRefusesMouseDownKeepsItsSelection)
{
    Folder f;
    f.reload();
    int selectNotes = 0;
    auto token = pf::NotificationCenter::defaultCenter().addObserverForName_object_usingBlock(
        kSelectThumbObjectNotification, f.host.view.get(), [&](const pf::Notification&) { ++selectNotes; });
    const std::size_t a = f.indexOf("a.jpg");
    for (const bool refuse : {true, false}) {
        SCOPED_TRACE(refuse);
        f.host.view->unselectAllWithPostNotification(false);
        // Selection and counter start fresh in each pass, so the expected 0 or 1 belongs to that
        // pass alone.
        selectNotes = 0;
        f.host.view->setDontAcceptMouseDown(refuse);
        auto down = f.mouseAt(pf::Event::Type::LeftMouseDown, f.centreOf(a));
        f.host.view->mouseDown(down);
        auto up = f.mouseAt(pf::Event::Type::LeftMouseUp, f.centreOf(a));
        f.host.view->mouseUp(up);
        EXPECT_EQ(f.host.view->thumbnailAtIndex(a)->isSelected(), !refuse);
        EXPECT_EQ(selectNotes, refuse ? 0 : 1);
    }
    pf::NotificationCenter::defaultCenter().removeObserver(token);
}

// Collects every list of paths handed to the handler and counts them as the switch is turned on,
// repeated and turned off around several listings.
TEST(ViewSwitches, AutomaticImportGetsTheListedFilesOncePerListing)
{
    Folder f;
    std::vector<std::vector<std::string>> handed;
    f.host.view->setAutoImportHandler(
        [&](TevKV3ThumbnailView* v, const std::vector<std::string>& paths) {
            EXPECT_EQ(v, f.host.view.get());
            handed.push_back(paths);
        });
    f.reload();
    EXPECT_TRUE(handed.empty()); // off by default
    // Switched on after a listing: the listed pictures and movies go at once, only once.
    f.host.view->setEnableAutoImport(true);
    ASSERT_EQ(handed.size(), 1u);
    std::vector<std::string> names;
    for (const auto& p : handed[0])
        names.push_back(fs::path(p).filename().string());
    // Sorted because the order in which the paths are handed over is not part of the expectation.
    // The text file and the subfolder must be missing.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.jpg", "b.jpg", "clip.mov"}));
    // Switching on what is already on must not hand the same listing over again.
    f.host.view->setEnableAutoImport(true);
    EXPECT_EQ(handed.size(), 1u);
    // Every listing that ends while it is on goes again; none while it is off.
    writeBytes(f.ds->directoryPath() + "/c.jpg", "x");
    f.reload();
    ASSERT_EQ(handed.size(), 2u);
    // The whole listing is handed over and not just the new file: a.jpg, b.jpg, clip.mov and c.jpg
    // make four.
    EXPECT_EQ(handed[1].size(), 4u);
    f.host.view->setEnableAutoImport(false);
    f.reload();
    EXPECT_EQ(handed.size(), 2u);
    // Another view has its own handler (here none): its listing is not handed to this one's.
    ViewHost other;
    RecordingDelegate otherDelegate;
    other.view->setDelegate(&otherDelegate);
    auto otherDs = std::make_shared<TevKV3ThumbnailDataSourceDirectory>(f.ds->directoryPath());
    otherDs->setWatchDirectory(false);
    other.view->setDataSource(otherDs);
    other.view->setEnableAutoImport(true);
    other.view->reloadData();
    // Waits until the second view's listing has ended, since before that an unchanged count would
    // prove nothing.
    ASSERT_TRUE(spinUntil([&] { return otherDelegate.prepared > 0; }));
    EXPECT_EQ(handed.size(), 2u);
}
