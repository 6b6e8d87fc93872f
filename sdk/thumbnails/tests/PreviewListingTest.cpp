// The first part of a folder listing shown before the listing ends: the preview's
// items are the first of the whole listing, a second visit of an unchanged folder
// shows them at once, the selection carries over, a stopped listing puts the
// earlier one back.
#include "ThumbTestSupport.h"

#include "sdk/thumbnails/TevKV3ThumbnailDataSourceDirectory.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>

#include <algorithm>
#include <random>

using namespace thumbtest;

namespace {

// Files and folders whose names differ in case and order of creation.
void makeMixedFolder(const std::string& dir, int files)
{
    fs::create_directory(dir);
    std::vector<std::string> names;
    for (int i = 0; i < files; ++i)
        names.push_back("IMG_" + std::to_string(1000 + i) + (i % 3 == 0 ? ".JPG" : ".jpg"));
    for (const char* n : {"a.jpg", "A.jpg", "b.jpg", "B.JPG", "_first.png", "zz.tif"})
        names.emplace_back(n);
    std::mt19937 rng(7);
    std::shuffle(names.begin(), names.end(), rng);
    for (const auto& n : names)
        writeBytes(dir + "/" + n, "x");
    fs::create_directory(dir + "/Zfolder");
    fs::create_directory(dir + "/afolder");
}

// A mixed folder of `files` files shown in a view, listed once.
struct ListedFolder {
    TempFolder tmp;
    std::string dir = tmp / "listed";
    CacheInFolder cache{tmp / "cache"};
    ViewHost host;
    RecordingDelegate delegate;
    std::shared_ptr<TevKV3ThumbnailDataSourceDirectory> ds;
    explicit ListedFolder(int files)
    {
        makeMixedFolder(dir, files);
        host.view->setDelegate(&delegate);
        ds = std::make_shared<TevKV3ThumbnailDataSourceDirectory>(dir);
        ds->setWatchDirectory(false);
        host.view->setDataSource(ds);
        host.view->reloadData();
        EXPECT_TRUE(spinUntil([&] { return delegate.prepared == 1; }));
    }
};

std::vector<TevKV3ThumbnailRef> firstOf(const std::vector<TevKV3ThumbnailRef>& v, std::size_t n)
{
    return {v.begin(), v.begin() + std::ptrdiff_t(std::min(n, v.size()))};
}

} // namespace

TEST(PreviewListing, FirstItemsAreTheFirstOfTheWholeListing)
{
    TempFolder tmp;
    const std::string dir = tmp / "mixed";
    makeMixedFolder(dir, 150);
    struct Case {
        int sortKind;
        std::size_t count;
    };
    for (const Case c : {Case{kTevSortNameAscending, 20}, Case{kTevSortNameDescending, 20},
                         Case{kTevSortNameAscending, 500}, Case{kTevSortNameDescending, 1}}) {
        SCOPED_TRACE(c.sortKind);
        SCOPED_TRACE(c.count);
        auto ds = std::make_shared<TevKV3ThumbnailDataSourceDirectory>(dir);
        ds->setWatchDirectory(false);
        ds->setSortType(c.sortKind);
        ASSERT_EQ(ds->previewSortKind(), c.sortKind);
        int calls = 0;
        std::vector<TevKV3ThumbnailRef> preview;
        auto all = ds->loadThumbnailsWithPreview(
            c.sortKind, c.count,
            [&](std::vector<TevKV3ThumbnailRef> first) {
                ++calls;
                preview = std::move(first);
            },
            {});
        EXPECT_EQ(calls, 1);
        ASSERT_EQ(all.size(), 158u);
        ASSERT_EQ(preview.size(), std::min<std::size_t>(c.count, 158));
        ds->setPreparedThumbnails(all);
        const auto arranged = ds->thumbnailsInSection_ignoreFilter(0, true);
        // The same objects, in the same order as the arranged listing begins.
        EXPECT_EQ(firstOf(arranged, preview.size()), preview);
        EXPECT_TRUE(preview.front()->isDirectory());
    }
    // Sorts that need the files' data make no preview.
    auto ds = std::make_shared<TevKV3ThumbnailDataSourceDirectory>(dir);
    for (int kind : {kTevSortShootingDateAscending, kTevSortUpdateDateDescending, kTevSortCustom}) {
        ds->setSortType(kind);
        EXPECT_EQ(ds->previewSortKind(), 0) << kind;
    }
    ds->setSortType(kTevSortNameAscending);
    ds->setIsIncludeSubFolder(true);
    EXPECT_EQ(ds->previewSortKind(), 0);
}

TEST(PreviewListing, SecondVisitShowsTheFirstScreenAtOnceAndKeepsTheSelection)
{
    ListedFolder f(400);
    auto& host = f.host;
    auto& delegate = f.delegate;
    auto& ds = f.ds;
    const std::size_t total = host.view->numberOfThumbnails();
    ASSERT_EQ(total, 408u);
    const std::string third = host.view->thumbnailAtIndex(3)->fileName();
    host.view->selectThumbnail_expandSelection_postNotification(host.view->thumbnailAtIndex(3), false, false);

    // The folder is unchanged: its first part shows before the listing runs.
    host.view->reloadData();
    ASSERT_TRUE(host.view->isLoading());
    ASSERT_TRUE(ds->isShowingPreview());
    const std::size_t shown = host.view->numberOfThumbnails();
    EXPECT_GT(shown, 3u);
    EXPECT_LT(shown, total);
    EXPECT_EQ(host.view->thumbnailAtIndex(0)->fileName(), "afolder");
    EXPECT_EQ(host.view->thumbnailAtIndex(3)->fileName(), third);
    EXPECT_TRUE(host.view->thumbnailAtIndex(3)->isSelected());
    auto previewFirst = host.view->thumbnailAtIndex(5);
    EXPECT_EQ(delegate.prepared, 1);

    ASSERT_TRUE(spinUntil([&] { return delegate.prepared == 2; }));
    EXPECT_FALSE(host.view->isLoading());
    EXPECT_FALSE(ds->isShowingPreview());
    EXPECT_EQ(host.view->numberOfThumbnails(), total);
    EXPECT_EQ(host.view->thumbnailAtIndex(5), previewFirst);
    const auto selected = host.view->getSelectedThumbObj();
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected.front()->fileName(), third);
}

TEST(PreviewListing, ChangedFolderWaitsForItsListingAndAStoppedListingPutsTheEarlierBack)
{
    ListedFolder f(100);
    auto& host = f.host;
    auto& delegate = f.delegate;
    auto& ds = f.ds;
    const std::string dir = f.dir;
    ASSERT_EQ(host.view->numberOfThumbnails(), 108u);

    // A stopped listing after a preview shows the earlier listing again.
    host.view->reloadData();
    ASSERT_TRUE(ds->isShowingPreview());
    EXPECT_LT(host.view->numberOfThumbnails(), 108u);
    host.view->stopBackgroundProcessing();
    EXPECT_FALSE(ds->isShowingPreview());
    EXPECT_EQ(host.view->numberOfThumbnails(), 108u);
    EXPECT_FALSE(host.view->isLoading());

    // A new file changes the folder (its time set apart, whatever the clock's grain):
    // nothing is shown from memory, the listing brings the new file.
    writeBytes(dir + "/IMG_0000.jpg", "x");
    struct timespec times[2] = {{0, UTIME_OMIT}, {std::time(nullptr) + 100, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, dir.c_str(), times, 0), 0);
    host.view->reloadData();
    EXPECT_FALSE(ds->isShowingPreview());
    EXPECT_EQ(host.view->numberOfThumbnails(), 108u);
    ASSERT_TRUE(spinUntil([&] { return delegate.prepared == 2; }));
    EXPECT_EQ(host.view->numberOfThumbnails(), 109u);
    EXPECT_EQ(host.view->thumbnailAtIndex(2)->fileName(), "_first.png");
    EXPECT_EQ(host.view->thumbnailAtIndex(7)->fileName(), "IMG_0000.jpg");
}
