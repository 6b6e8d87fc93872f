// The folder, card, catalogue-less and time-line parts: folder watching, DCF
// folder trees and mount tables, the instance manager, the time line, locations.
#include "ThumbTestSupport.h"

#include "sdk/thumbnails/TevKV3ThumbnailDataSourceDCF.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSourceDirectory.h"
#include "sdk/thumbnails/TevKV3TimeLineView.h"
#include "sdk/thumbnails/TevThumbInstanceMgr.h"
#include "sdk/thumbnails/TevThumbLoadLocationDataOperation.h"

#include "platform/NotificationCenter.h"
#include "platform/MainQueue.h"
#include "platform/OperationQueue.h"

#include <spawn.h>
#include <sys/wait.h>

// POSIX leaves the declaration of this variable to the program; posix_spawnp below needs it to
// hand on the environment.
extern char** environ;

using namespace thumbtest;

namespace {
// Reduces items to file names in listing order, so a comparison checks the order as well as the
// content.
std::vector<std::string> names(const std::vector<TevKV3ThumbnailRef>& v)
{
    std::vector<std::string> out;
    for (const auto& t : v)
        out.push_back(t->fileName());
    return out;
}
} // namespace

// Changes a folder on disk and waits for the view to follow, with no reload called by the test.
// The steps build on each other: the files present after one are the starting point of the next.
TEST(FolderWatching, NewRemovedAndRenamedFilesShowInTheView)
{
    TempFolder tmp;
    const std::string dir = tmp / "watched";
    fs::create_directory(dir);
    writeBytes(dir + "/a.jpg", "x");
    writeBytes(dir + "/b.jpg", "x");
    ViewHost host;
    RecordingDelegate delegate;
    host.view->setDelegate(&delegate);
    auto ds = std::make_shared<TevKV3ThumbnailDataSourceDirectory>(dir);
    host.view->setDataSource(ds);
    host.view->reloadData();
    // The first listing must be in before watching is checked and before files change, or a new
    // file could arrive as part of that listing.
    ASSERT_TRUE(spinUntil([&] { return delegate.prepared > 0; }));
    ASSERT_TRUE(ds->isWatching());
    EXPECT_EQ(names(host.view->thumbnailsIgnoreFilter(true)), (std::vector<std::string>{"a.jpg", "b.jpg"}));
    // Kept so that the check after the first change can show that the delegate heard of a reload,
    // whatever number came before.
    const int reloadsBefore = delegate.reloaded;

    writeBytes(dir + "/c.jpg", "x");
    EXPECT_TRUE(spinUntil([&] { return host.view->numberOfThumbnailsIgnoreFilter(true) == 3; }, 30));
    EXPECT_EQ(names(host.view->thumbnailsIgnoreFilter(true)), (std::vector<std::string>{"a.jpg", "b.jpg", "c.jpg"}));
    EXPECT_GT(delegate.reloaded, reloadsBefore);

    fs::remove(dir + "/a.jpg");
    EXPECT_TRUE(spinUntil([&] { return host.view->numberOfThumbnailsIgnoreFilter(true) == 2; }, 30));
    EXPECT_EQ(names(host.view->thumbnailsIgnoreFilter(true)), (std::vector<std::string>{"b.jpg", "c.jpg"}));

    // A rename: the old name goes, the new one comes.
    fs::rename(dir + "/b.jpg", dir + "/z.jpg");
    // Compares the names because the count says nothing here: it is 2 before the rename and 2
    // after it.
    EXPECT_TRUE(spinUntil([&] {
        return names(host.view->thumbnailsIgnoreFilter(true)) == std::vector<std::string>{"c.jpg", "z.jpg"};
    }, 30));
    // Hidden files stay out.
    writeBytes(dir + "/.partial", "x");
    // Written after the hidden file as a marker. Once the count goes from 2 to 3 the listing has
    // caught up, and the lookup below can tell that .partial was left out rather than not yet
    // seen.
    writeBytes(dir + "/d.jpg", "x");
    EXPECT_TRUE(spinUntil([&] { return host.view->numberOfThumbnailsIgnoreFilter(true) == 3; }, 30));
    EXPECT_EQ(host.view->thumbnailWithPath_ignoreFilter(dir + "/.partial", true), nullptr);
    // Watching off: changes are not followed.
    ds->setWatchDirectory(false);
    writeBytes(dir + "/e.jpg", "x");
    // The condition is never true, so this waits its full time and gives a late change the chance
    // to show up.
    spinUntil([] { return false; }, 0.5);
    EXPECT_EQ(host.view->numberOfThumbnailsIgnoreFilter(true), 3u);
}

// Reports a change by hand and expects the loaded picture to be given up, while the item itself
// stays.
TEST(FolderWatching, ChangedFileDropsItsPicture)
{
    TempFolder tmp;
    const std::string dir = tmp / "w";
    fs::create_directory(dir);
    ASSERT_TRUE(writeJPEG(dir + "/p.jpg", 100, 80, 250, 0, 0));
    auto ds = std::make_shared<TevKV3ThumbnailDataSourceDirectory>(dir);
    // With the watcher off, the call to directoryDidChange is the only way the source can learn of
    // the rewrite.
    ds->setWatchDirectory(false);
    ds->prepareForThumbnailView(nullptr);
    auto t = ds->allItems().front();
    // Any image will do: it puts the item in the loaded state, without which the check after the
    // change would prove nothing.
    t->setThumbImage(pf::Image::imageWithSize(pf::Size{10, 10}));
    ASSERT_TRUE(t->isCompleteLoadImage());
    ASSERT_TRUE(writeJPEG(dir + "/p.jpg", 120, 80, 0, 250, 0));
    ds->directoryDidChange({dir + "/p.jpg"});
    EXPECT_FALSE(t->isCompleteLoadImage());
    // The path was already listed, so it must update its item and not add a second one.
    EXPECT_EQ(ds->allItems().size(), 1u);
}

// Pairs pictures with sound files of the same base name in the same folder, with and without
// subfolders. The whole result is compared as a map, so a missing or extra picture fails too.
TEST(FolderListing, APictureKnowsTheSoundBesideIt)
{
    TempFolder tmp;
    const std::string dir = tmp / "s";
    fs::create_directories(dir + "/sub");
    // The extension matches in any case (a.WAV). d.wav has no picture to belong to, and e.wav.txt
    // is not a sound because its last extension is txt.
    for (const char* n : {"a.jpg", "a.WAV", "b.jpg", "c.jpg", "c.wav", "d.wav", "e.jpg", "e.wav.txt"})
        writeBytes(dir + "/" + n, "x");
    writeBytes(dir + "/sub/f.jpg", "x");
    writeBytes(dir + "/sub/f.Wav", "x");
    struct Case {
        bool subfolders;
        std::map<std::string, std::string> sounds; // picture -> its sound, "" for none
    };
    const Case cases[] = {
        {false, {{"a.jpg", "a.WAV"}, {"b.jpg", ""}, {"c.jpg", "c.wav"}, {"e.jpg", ""}}},
        {true, {{"a.jpg", "a.WAV"}, {"b.jpg", ""}, {"c.jpg", "c.wav"}, {"e.jpg", ""}, {"f.jpg", "sub/f.Wav"}}},
    };
    for (const auto& c : cases) {
        auto ds = std::make_shared<TevKV3ThumbnailDataSourceDirectory>(dir);
        ds->setWatchDirectory(false);
        ds->setIsIncludeSubFolder(c.subfolders);
        ds->prepareForThumbnailView(nullptr);
        std::map<std::string, std::string> seen;
        for (const auto& t : ds->allItems()) {
            if (t->kind() != kTevThumbKindImage)
                continue;
            // The sound's path is taken relative to the top folder, so "sub/f.Wav" also shows that
            // it was found beside its picture. Pictures without a sound get an empty entry and
            // stay in the map.
            seen[t->fileName()] = t->hasLinkSound() ? fs::relative(t->linkSoundPath(), dir).string() : "";
        }
        EXPECT_EQ(seen, c.sounds) << "subfolders " << c.subfolders;
        for (const auto& t : ds->allItems()) {
            // The link goes one way: the other kinds of item in the listing must not claim a
            // sound.
            if (t->kind() != kTevThumbKindImage) {
                EXPECT_FALSE(t->hasLinkSound()) << t->fileName();
            }
        }
    }
}

// Finds the card in three ways: by its DCIM folder, by its top folder and by disk name through a
// mount table. The first two must give the same root and the same files.
TEST(DCFSource, ListsTheDCFFoldersOfACard)
{
    TempFolder card;
    fs::create_directories(card / "DCIM/100TEVAR");
    fs::create_directories(card / "DCIM/101_PANA");
    fs::create_directories(card / "DCIM/MISC");
    // Only two digits lead this name, so the folder is passed over like MISC, although a JPG lies
    // in it.
    fs::create_directories(card / "DCIM/99ABCDEF");
    writeBytes(card / "DCIM/100TEVAR/P0001.JPG", "x");
    writeBytes(card / "DCIM/100TEVAR/P0002.MOV", "x");
    // Sits in an accepted folder but is neither picture nor movie, so it must be missing from the
    // list.
    writeBytes(card / "DCIM/100TEVAR/notes.txt", "x");
    writeBytes(card / "DCIM/101_PANA/P0003.JPG", "x");
    writeBytes(card / "DCIM/MISC/P0004.JPG", "x");
    writeBytes(card / "DCIM/99ABCDEF/P0005.JPG", "x");

    auto ds = std::make_shared<TevKV3ThumbnailDataSourceDCF>();
    ds->setDcfMediaDirectory(card / "DCIM/");
    EXPECT_EQ(ds->rootDirectory(), card.path());
    ds->prepareForThumbnailView(nullptr);
    EXPECT_EQ(names(ds->allThumbnailsIgnoreFilter(true)),
              (std::vector<std::string>{"P0001.JPG", "P0002.MOV", "P0003.JPG"}));
    EXPECT_TRUE(TevKV3ThumbnailView::checkIsDataSourceForFiles(ds.get()));
    // Given the card's top folder, the same files.
    auto byRoot = std::make_shared<TevKV3ThumbnailDataSourceDCF>();
    byRoot->setDcfMediaDirectory(card.path());
    EXPECT_EQ(byRoot->rootDirectory(), card.path());
    byRoot->prepareForThumbnailView(nullptr);
    EXPECT_EQ(names(byRoot->allThumbnailsIgnoreFilter(true)), (std::vector<std::string>{"P0001.JPG", "P0002.MOV", "P0003.JPG"}));

    // By disk name, through the mount table (a mount point with a blank in it).
    TempFolder other;
    const std::string mountPoint = other / "my card";
    fs::create_directories(mountPoint + "/DCIM/100ABCDE");
    writeBytes(mountPoint + "/DCIM/100ABCDE/X.JPG", "x");
    const std::string table = other / "mounts";
    // Mount tables write a blank as the octal escape \040, since blanks separate their fields. The
    // source has to turn "my\040card" back into "my card" to find the folder.
    writeBytes(table, "/dev/sda1 / ext4 rw 0 0\n/dev/sdz1 " + other.path() + "/my\\040card vfat rw 0 0\n");
    // The setter is static and so acts on every source of this class, not only on byDisk. It must
    // be called before the disk name is looked up, and is called again once the lookups are done.
    TevKV3ThumbnailDataSourceDCF::setMountTablePathForTesting(table);
    auto byDisk = std::make_shared<TevKV3ThumbnailDataSourceDCF>();
    byDisk->setBSDDiskName("sdz1");
    EXPECT_EQ(byDisk->rootDirectory(), mountPoint);
    byDisk->prepareForThumbnailView(nullptr);
    EXPECT_EQ(names(byDisk->allThumbnailsIgnoreFilter(true)), (std::vector<std::string>{"X.JPG"}));
    // The whole disk finds its partition's mount.
    byDisk->setBSDDiskName("sdz");
    EXPECT_EQ(byDisk->rootDirectory(), mountPoint);
    // A disk that is not in the table must clear the root left by the lookup before it.
    byDisk->setBSDDiskName("sdq9");
    EXPECT_EQ(byDisk->rootDirectory(), "");
    TevKV3ThumbnailDataSourceDCF::setMountTablePathForTesting("");

    struct Case {
        const char* name;
        bool dcf;
    };
    // The accepted names have a number from 100 up, then five characters. The refusals cover a
    // number below 100 (099), small letters, a name one character short and a hyphen.
    for (const auto& c : {Case{"100ABCDE", true}, Case{"999_____", true}, Case{"099ABCDE", false},
                          Case{"100abcde", false}, Case{"100ABCD", false}, Case{"100ABC-E", false}})
        EXPECT_EQ(TevKV3ThumbnailDataSourceDCF::isDCFDirectoryName(c.name), c.dcf) << c.name;
}

// Items are kept per source list row, and lookups go to the row pushed last. Pushing is therefore
// destructive: it changes the row in use and empties it, even if it was used before.
TEST(InstanceManager, ItemsPerSourceListRow)
{
    auto mgr = TevThumbInstanceMgr::sharedManager();
    // The manager is shared by the whole process, so it is emptied first and the final count does
    // not depend on earlier tests.
    mgr->clear();
    mgr->pushEmptyItemWithSourceListTag(7);
    auto t = std::make_shared<TevKV3Thumbnail>();
    // The key helper turns file ID 5 into "id:5", the text that the lookups below spell out.
    mgr->setThumbnail_forKey(t, TevThumbInstanceMgr::keyForFileID(5));
    EXPECT_EQ(mgr->thumbnailForKey("id:5"), t);
    mgr->pushEmptyItemWithSourceListTag(8);
    EXPECT_EQ(mgr->thumbnailForKey("id:5"), nullptr);
    mgr->pushEmptyItemWithSourceListTag(7); // pushing a row empties it
    EXPECT_EQ(mgr->thumbnailForKey("id:5"), nullptr);
    mgr->setThumbnail_forKey(t, "path:/x");
    EXPECT_EQ(mgr->count(), 1u);
    mgr->clear();
    EXPECT_EQ(mgr->count(), 0u);
}

// Fills a time line from month counts, then drives it with mouse events placed in multiples of the
// item width. Later checks use the December press both for a click and as the start of a drag.
TEST(TimeLine, MonthsRangeAndSelection)
{
    // The application object has to exist before the first view is made.
    pf::Application::sharedApplication();
    auto tl = std::make_shared<TevKV3TimeLineView>(pf::Rect(0, 0, 400, 54));
    struct Recorder : TevKV3TimeLineViewDelegate {
        int items = 0, ranges = 0;
        void timeLineViewDidSelectItem(TevKV3TimeLineView*) override { ++items; }
        void timeLineViewDidSelectActiveRange(TevKV3TimeLineView*) override { ++ranges; }
    } rec;
    tl->setDelegate(&rec);
    // Keys are year times 100 plus month, so 202011 is November 2020. The two months between the
    // given ones become items too, with a count of 0.
    tl->setMonthCounts({{202011, 4}, {202102, 9}});
    ASSERT_EQ(tl->items().size(), 4u); // November 2020 to February 2021
    EXPECT_EQ(tl->firstDateTimeComponents()->year, 2020);
    EXPECT_EQ(tl->lastDateTimeComponents()->month, 2);
    EXPECT_EQ(tl->timeLineItemWithYear_month(2021, 1)->photoCount(), 0u);
    EXPECT_EQ(tl->timeLineItemWithYear_month(2021, 2)->photoCount(), 9u);
    EXPECT_EQ(tl->timeLineItemWithYear_month(2019, 1), nullptr);
    // Counts steps, not items: (2021 - 2020) * 12 + 2 - 11 = 3, one less than the four items.
    EXPECT_EQ(TevKV3TimeLineView::numberOfMonthsBetweenDateComponents_andDateComponents(*tl->firstDateTimeComponents(),
                                                                                       *tl->lastDateTimeComponents()),
              3);
    const pf::Rect r = tl->calcTimeLineItemRect(tl->items()[2]);
    EXPECT_DOUBLE_EQ(r.origin.x, 2 * TevKV3TimeLineViewItemWidth);
    // A click on a month selects it; a drag over months sets the range.
    pf::Window w(pf::Rect(0, 0, 400, 54), 0);
    // The view needs a window before event positions can be converted, as the mouse events carry
    // window coordinates.
    w.setContentView(tl);
    auto at = [&](double x) { return tl->convertPoint_toView(pf::Point{x, 20}, nullptr); };
    // One and a half widths is the middle of the item at index 1, December 2020. Press and release
    // at the same spot make it a click.
    auto down = pf::Event::mouseEvent(pf::Event::Type::LeftMouseDown, at(TevKV3TimeLineViewItemWidth * 1.5), 0, &w);
    auto up = pf::Event::mouseEvent(pf::Event::Type::LeftMouseUp, at(TevKV3TimeLineViewItemWidth * 1.5), 0, &w);
    tl->mouseDown(down);
    tl->mouseUp(up);
    EXPECT_EQ(rec.items, 1);
    ASSERT_NE(tl->selectedItem(), nullptr);
    EXPECT_EQ(tl->selectedItem()->dateComponents().month, 12);
    // Three and a half widths is the middle of index 3, February 2021, so the drag covers December
    // to February.
    auto drag = pf::Event::mouseEvent(pf::Event::Type::LeftMouseDragged, at(TevKV3TimeLineViewItemWidth * 3.5), 0, &w);
    tl->mouseDown(down);
    tl->mouseDragged(drag);
    EXPECT_EQ(tl->leftIndicatorState(), 2);
    // The release event still carries the December position. The range must keep the end set by
    // the last drag event and not shrink back to the release point.
    tl->mouseUp(up);
    EXPECT_EQ(rec.ranges, 1);
    EXPECT_EQ(tl->activeRangeStart()->month, 12);
    EXPECT_EQ(tl->activeRangeLast()->month, 2);
    // November lies before the range and keeps state 0, while January, inside it, has state 1.
    EXPECT_EQ(tl->items()[0]->state(), 0);
    EXPECT_EQ(tl->items()[2]->state(), 1);
    // Empty counts must take away the items and both ends of the time line rather than keep the
    // old months.
    tl->setMonthCounts({});
    EXPECT_FALSE(tl->firstDateTimeComponents().has_value());
    EXPECT_TRUE(tl->items().empty());
}

// Gives one of two equal pictures a GPS position and loads both through an operation on a queue.
// The test waits for the finishing notice and checks the values, the count and the thread it came
// on.
TEST(LocationLoading, ReadsGPSPositionsAndPostsOnTheMainThread)
{
    pf::Application::sharedApplication();
    TempFolder tmp;
    const std::string withGPS = tmp / "gps.jpg", without = tmp / "plain.jpg";
    ASSERT_TRUE(writeJPEG(withGPS, 64, 48, 10, 10, 10));
    ASSERT_TRUE(writeJPEG(without, 64, 48, 10, 10, 10));
    // exiftool writes the position, as a camera would.
    std::vector<std::string> args{"exiftool", "-q", "-overwrite_original", "-GPSLatitude=35.5", "-GPSLatitudeRef=N",
                                  "-GPSLongitude=139.25", "-GPSLongitudeRef=E", withGPS};
    // The pointers lead into the strings of args, which must stay unchanged until the program is
    // started. The list has to end with a null pointer.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawnp returns an error number instead of setting errno. If the tool cannot be
    // started, the test is skipped and not failed.
    if (::posix_spawnp(&pid, "exiftool", nullptr, nullptr, argv.data(), environ) != 0)
        GTEST_SKIP() << "exiftool is not installed";
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The tool has ended by now, so the file with the position is complete before the thumbnails
    // are made from it.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    auto a = TevKV3Thumbnail::thumbnailWithPath(withGPS);
    auto b = TevKV3Thumbnail::thumbnailWithPath(without);
    auto op = std::make_shared<TevThumbLoadLocationDataOperation>();
    op->setThumbnailArray({a, b});
    bool finished = false, onMain = false;
    // Registered before the operation is queued, since it could otherwise finish before anyone
    // listens.
    auto token = pf::NotificationCenter::defaultCenter().addObserverForName_object_usingBlock(
        kTevThumbLoadLocationDataFinished, op.get(), [&](const pf::Notification&) {
            finished = true;
            onMain = pf::isMainThread();
        });
    pf::OperationQueue queue;
    queue.addOperation(op);
    // The main thread must keep running its events here, because the notice is expected on it; a
    // plain wait would hold up the delivery.
    ASSERT_TRUE(spinUntil([&] { return finished; }));
    EXPECT_TRUE(onMain);
    // Only items with a position count, so the plain picture adds nothing and is no error.
    EXPECT_EQ(op->locatedCount(), 1u);
    ASSERT_TRUE(a->hasLocationData());
    // Positions are stored in the file as fractions of degrees, minutes and seconds (35.5 is 35
    // degrees 30 minutes), so a small tolerance is allowed.
    EXPECT_NEAR(a->latitude(), 35.5, 1e-3);
    EXPECT_NEAR(a->longitude(), 139.25, 1e-3);
    EXPECT_FALSE(b->hasLocationData());
    // The block refers to local variables, so it has to be unregistered before they go out of
    // scope.
    pf::NotificationCenter::defaultCenter().removeObserver(token);
}
