// The thumbnail cache: cache files made at 640 pixels by the fit rule beneath the
// folder it is given, pictures answered at the size asked, stale and missing files
// made again, and the per-path lock held around the work on a cache file.
#include "ThumbTestSupport.h"

#include "sdk/catalogue/ZRDB.h"
#include "sdk/thumbnails/TevThumbnailCacheFile.h"

#include <sys/stat.h>
#include <sys/time.h>

#include <thread>

using namespace thumbtest;

namespace {

pf::Size sizeOf(const ZRBitmapRef& b) { return b ? b->size() : pf::Size{0, 0}; }

void setModified(const std::string& path, time_t when)
{
    const struct timeval times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(::utimes(path.c_str(), times), 0);
}

TEST(ThumbnailCacheServiceTest, CacheFilesAreMadeAtTheCacheSizeAndAnsweredAtTheSizeAsked)
{
    TempFolder tmp;
    const std::string cacheFolder = tmp / "cache";
    TevDefaultThumbnailCacheService service(TevThumbnailCacheFolder{cacheFolder});
    const struct {
        const char* name;
        int w, h;
        int longSide;
        pf::Size answered, stored, cachedAt320;
    } cases[] = {
        {"landscape.jpg", 1600, 1200, 160, {160, 120}, {640, 480}, {320, 240}},
        {"portrait.jpg", 900, 1200, 200, {150, 200}, {480, 640}, {240, 320}},
        // A small picture is stored by the fit rule at the cache size too.
        {"small.jpg", 200, 150, 160, {160, 120}, {640, 480}, {320, 240}},
        // A long side above the cache's gets the stored picture.
        {"wide.jpg", 2000, 1000, 1000, {640, 320}, {640, 320}, {320, 160}},
    };
    for (const auto& c : cases) {
        const std::string src = tmp / c.name;
        ASSERT_TRUE(writeJPEG(src, c.w, c.h, 200, 40, 40)) << c.name;
        const std::string cache = service.cachePathForSourcePath(src);
        EXPECT_EQ(cache, ZRDB::largeThumbPathInFolder(cacheFolder, src)) << c.name;
        EXPECT_EQ(cache, cacheFolder + src + ".jpg") << c.name;
        EXPECT_FALSE(service.cachedThumbnailForPath(src, c.longSide)) << c.name;

        EXPECT_EQ(sizeOf(service.thumbnailForPath(src, c.longSide)), c.answered) << c.name;
        EXPECT_EQ(sizeOf(TevThumbnailCacheFile::readJPEG(cacheFolder, cache, 0)), c.stored) << c.name;
        EXPECT_EQ(sizeOf(service.cachedThumbnailForPath(src, 320)), c.cachedAt320) << c.name;

        // A cache file older than its source is made again.
        setModified(cache, 1000000000);
        EXPECT_FALSE(service.cachedThumbnailForPath(src, 320)) << c.name;
        EXPECT_EQ(sizeOf(service.thumbnailForPath(src, c.longSide)), c.answered) << c.name;
        EXPECT_TRUE(service.cachedThumbnailForPath(src, 320)) << c.name;

        service.removeCachedThumbnailForPath(src);
        EXPECT_FALSE(fs::exists(cache)) << c.name;
        EXPECT_TRUE(fs::exists(src)) << c.name;
    }
}

TEST(ThumbnailCacheServiceTest, WithoutACacheOrForAPathThatCouldLeaveItNothingIsStored)
{
    TempFolder tmp;
    const std::string src = tmp / "photo.jpg";
    ASSERT_TRUE(writeJPEG(src, 1600, 1200, 40, 200, 40));

    TevDefaultThumbnailCacheService none(TevThumbnailCacheFolder{});
    EXPECT_EQ(none.cachePathForSourcePath(src), "");
    EXPECT_EQ(sizeOf(none.thumbnailForPath(src, 160)), (pf::Size{160, 120}));
    EXPECT_FALSE(none.cachedThumbnailForPath(src, 160));

    const std::string cacheFolder = tmp / "cache";
    TevDefaultThumbnailCacheService service(TevThumbnailCacheFolder{cacheFolder});
    for (const std::string& bad : {std::string("photo.jpg"), tmp.path() + "/../" + fs::path(tmp.path()).filename().string() + "/photo.jpg",
                                  tmp.path() + "/./photo.jpg", std::string("/")}) {
        EXPECT_EQ(service.cachePathForSourcePath(bad), "") << bad;
        service.thumbnailForPath(bad, 160);
        service.removeCachedThumbnailForPath(bad);
    }
    EXPECT_FALSE(fs::exists(cacheFolder));
    // A source that gives no picture answers none and stores nothing.
    writeBytes(tmp / "broken.jpg", std::string("\xff\xd8\xff\xe0 not a picture", 20));
    EXPECT_FALSE(service.thumbnailForPath(tmp / "broken.jpg", 160));
    EXPECT_FALSE(fs::exists(service.cachePathForSourcePath(tmp / "broken.jpg")));
}

TEST(ThumbnailCacheServiceTest, WorkOnACacheFileWaitsForItsSharedLock)
{
    TempFolder tmp;
    const std::string src = tmp / "photo.jpg";
    ASSERT_TRUE(writeJPEG(src, 1200, 900, 40, 40, 200));
    auto locks = std::make_shared<TevPathLocks>();
    TevDefaultThumbnailCacheService service(TevThumbnailCacheFolder{tmp / "cache"}, locks);
    const std::string cache = service.cachePathForSourcePath(src);

    auto lock = locks->lockForPath(cache);
    EXPECT_EQ(locks->lockForPath(cache), lock);
    EXPECT_NE(locks->lockForPath(cache + "x"), lock);
    lock->lock();
    ZRBitmapRef made;
    std::thread worker([&] { made = service.thumbnailForPath(src, 160); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(fs::exists(cache)) << "written while another held the cache file's lock";
    lock->unlock();
    worker.join();
    EXPECT_EQ(sizeOf(made), (pf::Size{160, 120}));
    EXPECT_TRUE(fs::exists(cache));

    // Many workers on the same source all get the picture; the file is whole.
    std::vector<ZRBitmapRef> got(8);
    std::vector<std::thread> workers;
    service.removeCachedThumbnailForPath(src);
    for (int i = 0; i < 8; ++i)
        workers.emplace_back([&, i] { got[i] = service.thumbnailForPath(src, 320); });
    for (auto& w : workers)
        w.join();
    for (const auto& g : got)
        EXPECT_EQ(sizeOf(g), (pf::Size{320, 240}));
    EXPECT_EQ(sizeOf(TevThumbnailCacheFile::readJPEG(tmp / "cache", cache, 0)), (pf::Size{640, 480}));
}

} // namespace
