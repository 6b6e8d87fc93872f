// The thumbnail-cache files: where they live, how they are written and read, and
// the small-thumbnail record.
#include "CacheTestSupport.h"

#include "app/shell/ZRAppController.h"
#include "platform/Lock.h"
#include "sdk/imaging/ZRJPEGLib.h"
#include "sdk/imaging/ZRUtilsImage.h"
#include "sdk/catalogue/ZRDBUtilities.h"
#include "sdk/thumbnails/TevThumbnailCacheService.h"

#include <atomic>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <functional>
#include <thread>

using namespace cache_test;

namespace {

// Exercises the thumbnail cache on real files below a temporary folder: source path to cache path,
// fitting, writing, reading back, removal and the small in-memory record. The fixture supplies a
// controller with its own defaults and a helper that puts generated JPEGs into the pictures
// folder. A typical test makes a source, asks the controller for its cache path, saves or removes
// through the controller or a cache service, then checks sizes and directory listings on disk.
// Refusals are checked by comparing listings or bytes before and after as well as by the returned
// value. The last test also installs a process-wide cache service, which it clears at its end.
class CacheFilesTest : public CatalogueFixture {
protected:
    // Must stay above app: members are initialised in declaration order, and app is constructed
    // from this object.
    pf::UserDefaults defaults{"test", tmp.path("defaults.plist")};
    ZRAppController app{defaults};

    std::string jpeg(const std::string& name, int w, int h)
    {
        const std::string p = pictures + "/" + name;
        fixtures::writeJPEG(p, *fixtures::quadrants(w, h));
        return p;
    }
};

// Gives 0x0 when no JPEG info can be had, so a missing or unreadable file shows up as a failed
// size comparison instead of a dereferenced empty result.
pf::Size jpegSize(const std::string& path)
{
    auto info = ZRJPEGLib::jpegInfoOfFile(path);
    return info ? pf::Size{double(info->width), double(info->height)} : pf::Size{0, 0};
}

TEST(CacheFitRule, FitsTheLongSideAndKeepsTheRatio)
{
    // The longer side takes the box size and the other is scaled and rounded to the nearest whole
    // pixel: 4000 * 160 / 6000 = 106.67 gives 107. Rounding may reach zero, as 2 * 640 / 10000 =
    // 0.128 does, and a source with a zero side gives 0x0. Callers therefore have to expect an
    // empty size.
    struct Case {
        pf::Size source, target, expected;
    } cases[] = {
        {{4000, 3000}, {640, 640}, {640, 480}},
        {{3000, 4000}, {640, 640}, {480, 640}},
        {{1000, 1000}, {640, 640}, {640, 640}},
        {{1024, 768}, {640, 640}, {640, 480}},
        {{6000, 4000}, {160, 160}, {160, 107}},
        {{10000, 2}, {640, 640}, {640, 0}},
        {{0, 100}, {640, 640}, {0, 0}},
    };
    for (const auto& c : cases) {
        const pf::Size s = ZRAppController::fitSize(c.source, c.target);
        EXPECT_EQ(s.width, c.expected.width) << c.source.width << "x" << c.source.height;
        EXPECT_EQ(s.height, c.expected.height) << c.source.width << "x" << c.source.height;
    }
}

TEST_F(CacheFilesTest, CachePathMirrorsTheSourcePathInsideTheCacheFolder)
{
    // The whole source path, extension included, is appended to the cache folder and followed by
    // ".jpg", so a.tvf and a.jpg in one folder get different entries. Doubled slashes collapse to
    // one. A relative or empty path, or one with a "." or ".." component, yields an empty string,
    // which keeps the result from climbing out of the cache folder.
    struct Case {
        const char* source;
        std::string expected;
    } cases[] = {
        {"/media/user/CARD/DCIM/100TEVAR/IMG_0001.JPG", thumbs + "/media/user/CARD/DCIM/100TEVAR/IMG_0001.JPG.jpg"},
        {"/pics/a.tvf", thumbs + "/pics/a.tvf.jpg"},
        {"//pics//b.jpg", thumbs + "/pics/b.jpg.jpg"},
        {"/pics/../../etc/passwd", ""},
        {"/pics/./c.jpg", ""},
        {"relative/d.jpg", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(app.getLargeThumbPathByOriginalFullpath(c.source), c.expected) << c.source;
        // Large and middle thumbnails share one file, so writing or removing either affects both.
        EXPECT_EQ(app.getMiddleThumbPathByOriginalFullpath(c.source), c.expected) << c.source;
    }
}

TEST_F(CacheFilesTest, LargeThumbnailIsWrittenFittedAndReadBack)
{
    const std::string landscape = jpeg("land.jpg", 1600, 1200);
    const std::string portrait = jpeg("port.jpg", 900, 1200);
    // The first pair spells out its type so that the element type can be deduced; the second can
    // then be a plain braced list.
    for (const auto& [src, expected] : {std::pair{landscape, pf::Size{640, 480}}, {portrait, pf::Size{480, 640}}}) {
        const std::string dst = app.getLargeThumbPathByOriginalFullpath(src);
        // An empty optional means success; a failure carries one of the kSaveLargeThumb codes.
        EXPECT_EQ(app.saveLargeThumbnail_dstPath_size(src, dst, {640, 640}), std::nullopt);
        EXPECT_EQ(jpegSize(dst), expected) << dst;
        auto image = app.getLargeThumbImageByOriginalFullpath(src);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->size(), expected);
    }
    // The stored file is answered by getAndSaveMiddleImageByOriginalPath without a new write.
    const std::string dst = app.getLargeThumbPathByOriginalFullpath(landscape);
    // The entry is overwritten with a size that fitting could not produce from this source:
    // 1600x1200 would give 640x480. Getting 320x200 back therefore proves that the stored file was
    // used.
    fixtures::writeJPEG(dst, *fixtures::quadrants(320, 200));
    auto middle = app.getAndSaveMiddleImageByOriginalPath(landscape);
    ASSERT_TRUE(middle);
    EXPECT_EQ(middle->size(), (pf::Size{320, 200}));

    app.removeLargeMiddleThumbByOriginalFullpath(landscape);
    EXPECT_FALSE(fs::exists(dst));
    EXPECT_FALSE(app.getLargeThumbImageByOriginalFullpath(landscape));
}

TEST_F(CacheFilesTest, NothingIsWrittenWithoutAPicture)
{
    const std::string text = pictures + "/notes.jpg";
    writeSized(text, 100, 'n');
    const std::string dst = app.getLargeThumbPathByOriginalFullpath(text);
    // The file has a .jpg name but holds only the letter n, so the refusal comes from its content
    // and not from its extension.
    EXPECT_EQ(app.saveLargeThumbnail_dstPath_size(text, dst, {640, 640}), ZRAppController::kSaveLargeThumbNoImage);
    EXPECT_FALSE(fs::exists(dst));

    // A sliver whose fitted height rounds to 0 writes no file.
    const std::string sliverDst = app.getLargeThumbPathByOriginalFullpath(pictures + "/sliver.jpg");
    EXPECT_FALSE(app.saveLargeThumbnail_dstPath_size_needResize(nullptr, sliverDst, {640, 640}, true));
    // Fitted into 640, the height is 2 * 640 / 4000 = 0.32, which rounds to 0.
    EXPECT_FALSE(app.saveLargeThumbnail_dstPath_size_needResize(fixtures::quadrants(4000, 2), sliverDst, {640, 640},
                                                                true));
    EXPECT_FALSE(fs::exists(sliverDst));
    // Looks at the whole cache folder, so a leftover under some other name would be caught too.
    EXPECT_TRUE(filesBelow(thumbs).empty());
}

TEST_F(CacheFilesTest, AReaderAtTheSameMomentSeesTheOldOrTheNewFileNeverAPart)
{
    const std::string src = jpeg("busy.jpg", 1200, 900);
    const std::string dst = app.getLargeThumbPathByOriginalFullpath(src);
    // The two pictures differ in shape, so every replacement changes the size a reader sees, and
    // both fit the 640 box as they are.
    auto wide = fixtures::gradient(640, 480);
    auto tall = fixtures::gradient(480, 640);
    // The first write comes before the reader starts; otherwise an entry that does not exist yet
    // would be counted as broken.
    ASSERT_TRUE(app.saveLargeThumbnail_dstPath_size_needResize(wide, dst, {640, 640}, false));

    std::atomic<bool> stop{false};
    std::atomic<int> reads{0}, broken{0};
    std::thread reader([&] {
        while (!stop) {
            const auto bytes = fixtures::readAll(dst);
            auto image = ZRUtilsImageFromDataWithoutCache(bytes, 1);
            // Either complete picture is acceptable, as the reader may open the file just before
            // or just after a replacement. Failing to decode, or any other size, counts as a torn
            // read.
            if (!image || !(image->size() == pf::Size{640, 480} || image->size() == pf::Size{480, 640}))
                ++broken;
            ++reads;
        }
    });
    // Runs for at least 40 writes and goes on until 40 reads have finished, so a slow reader still
    // overlaps with replacements.
    for (int i = 0; i < 40 || reads < 40; ++i)
        ASSERT_TRUE(app.saveLargeThumbnail_dstPath_size_needResize(i % 2 ? wide : tall, dst, {640, 640}, false));
    stop = true;
    reader.join();
    EXPECT_EQ(broken, 0) << "of " << reads << " reads";
    // No temporary file is left beside the cache file.
    EXPECT_EQ(filesBelow(fs::path(dst).parent_path().string()), std::set<std::string>{dst});
}

TEST_F(CacheFilesTest, ALinkInsideTheCacheFolderCannotCarryACacheFileOut)
{
    const std::string src = jpeg("linked.jpg", 800, 600);
    const std::string dst = app.getLargeThumbPathByOriginalFullpath(src);
    // The cache folder of the pictures folder is a link to the user's pictures folder.
    const fs::path mirror = fs::path(thumbs + pictures);
    // Only the parent is created, because the link itself has to take the last component's place.
    fs::create_directories(mirror.parent_path());
    fs::create_directory_symlink(pictures, mirror);
    const auto before = filesBelow(pictures);
    // The source decodes, so the code must be the one for a refused write and not the one for a
    // missing picture. Following the link would have put linked.jpg.jpg among the user's pictures.
    EXPECT_EQ(app.saveLargeThumbnail_dstPath_size(src, dst, {640, 640}), ZRAppController::kSaveLargeThumbNotWritten);
    EXPECT_FALSE(app.saveLargeThumbnail_dstPath_size_needResize(fixtures::quadrants(64, 48), dst, {640, 640}, false));
    EXPECT_EQ(filesBelow(pictures), before);
}

// The cache folder of the pictures folder made a link to the user's documents: what
// lies in the documents under a cache file's name is the user's, never the cache's.
TEST_F(CacheFilesTest, RemovingAndWritingCacheEntriesNeverReachThroughALink)
{
    const std::string documents = tmp.path("Documents");
    const fs::path mirror = fs::path(thumbs + pictures);
    fs::create_directories(mirror.parent_path());
    fs::create_directories(documents);
    fs::create_directory_symlink(documents, mirror);
    const std::string photo = jpeg("IMG_7.JPG", 800, 600);
    fs::create_directories(pictures + "/Trip");
    fixtures::writeJPEG(documents + "/mine.jpg", *fixtures::quadrants(64, 48));
    const auto mine = fixtures::readAll(documents + "/mine.jpg");

    struct Case {
        const char* what;
        std::string source;
        // Puts an item of the user's at the exact place where the cache path lands once the link
        // is followed.
        std::function<void(const std::string& userItem)> plant;
    } cases[] = {
        {"a file", photo, [&](const std::string& p) { fs::copy_file(documents + "/mine.jpg", p); }},
        {"a folder", photo,
         [&](const std::string& p) {
             fs::create_directories(p);
             fs::copy_file(documents + "/mine.jpg", p + "/inside.jpg");
         }},
        {"the entry of a folder", pictures + "/Trip",
         [&](const std::string& p) {
             fs::create_directories(p);
             fs::copy_file(documents + "/mine.jpg", p + "/inside.jpg");
         }},
    };
    auto defaultService = std::make_shared<TevDefaultThumbnailCacheService>(thumbs);
    for (const auto& c : cases) {
        // The cache path of IMG_7.JPG ends in IMG_7.JPG.jpg, and through the link that name lies
        // directly in Documents.
        const std::string userItem = documents + "/" + fs::path(c.source).filename().string() + ".jpg";
        c.plant(userItem);
        // Taken after planting, so the listing includes the user's item and any loss inside a
        // planted folder shows.
        const auto before = filesBelow(documents);
        app.removeLargeMiddleThumbByOriginalFullpath(c.source);
        defaultService->removeCachedThumbnailForPath(c.source);
        EXPECT_TRUE(fs::exists(userItem)) << c.what;
        EXPECT_EQ(filesBelow(documents), before) << c.what;
        // The first two cases use the same name, so the item has to go before the next one is
        // planted.
        fs::remove_all(userItem);
    }

    // Writing: the user's file keeps its bytes, whichever writer tries.
    const std::string userFile = documents + "/IMG_7.JPG.jpg";
    fs::copy_file(documents + "/mine.jpg", userFile);
    EXPECT_EQ(app.saveLargeThumbnail_dstPath_size(photo, app.getLargeThumbPathByOriginalFullpath(photo), {640, 640}),
              ZRAppController::kSaveLargeThumbNotWritten);
    // Being unable to store does not fail the request: the caller still gets its picture, and only
    // the cache file is missing.
    EXPECT_TRUE(defaultService->makeAndStoreThumbnailForPath(photo, 160)) << "the picture is still made";
    defaultService->removeCachedThumbnailForPath(photo);
    EXPECT_EQ(fixtures::readAll(userFile), mine);
    // The exact listing also rules out a temporary file left in the user's folder by a refused
    // write.
    EXPECT_EQ(filesBelow(documents), (std::set<std::string>{documents + "/mine.jpg", userFile}));

    // A real folder inside the cache under an entry's name is not the entry: it stays whole.
    fs::remove(mirror);
    // The link was removed first, since creating this folder through it would have landed in
    // Documents. Removal must not delete recursively when it finds a directory where the entry's
    // file would be.
    fs::create_directories(fs::path(thumbs + photo + ".jpg"));
    fixtures::writeJPEG(thumbs + photo + ".jpg/kept.jpg", *fixtures::quadrants(8, 8));
    app.removeLargeMiddleThumbByOriginalFullpath(photo);
    EXPECT_TRUE(fs::exists(thumbs + photo + ".jpg/kept.jpg"));
}

// A cache entry of 1 GB (a sparse file planted in the cache) is neither read whole
// nor trusted: the picture is made again and the entry replaced.
TEST_F(CacheFilesTest, APoisonedCacheEntryIsNotReadWholeAndIsMadeAgain)
{
    const std::string src = jpeg("poisoned.jpg", 1200, 900);
    const std::string cache = app.getLargeThumbPathByOriginalFullpath(src);
    fs::create_directories(fs::path(cache).parent_path());
    {
        const int fd = ::open(cache.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        // Extends the file to 1 GiB without writing data, so it takes almost no disk space but
        // would fill memory if loaded whole.
        ASSERT_EQ(::ftruncate(fd, off_t(1) << 30), 0);
        ::close(fd);
    }
    setTimes(cache, 4000000000, 4000000000); // newer than the source: it would count as fresh
    auto defaultService = std::make_shared<TevDefaultThumbnailCacheService>(thumbs);
    // The lookups run in a child process so that the memory peak measured is that of this work.
    // Its verdict travels back as the exit code, because a failed expectation recorded in the
    // child would not reach the parent's results.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        struct rusage before {}, after {};
        ::getrusage(RUSAGE_SELF, &before);
        const bool none = !defaultService->cachedThumbnailForPath(src, 160) &&
                          !app.getLargeThumbImageByOriginalFullpath(src);
        ::getrusage(RUSAGE_SELF, &after);
        // On Linux ru_maxrss is in KiB, so the limit is 200 MiB, whereas reading the entry whole
        // would add about 1024 MiB.
        const long grownKiB = after.ru_maxrss - before.ru_maxrss;
        ::_exit(!none ? 1 : grownKiB > 200 * 1024 ? 2 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // False if a signal ended the child, for instance when it ran out of memory; the exit code
    // means something only after this check.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the entry was taken, 2: it was read whole";
    auto made = defaultService->thumbnailForPath(src, 160);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->size(), (pf::Size{160, 120}));
    // The planted entry was 1 GiB, so a size below 1 MiB shows that it was replaced. The new entry
    // is stored at 640x480 although 160 was asked for.
    EXPECT_LT(fs::file_size(cache), std::uintmax_t(1) << 20);
    EXPECT_EQ(jpegSize(cache), (pf::Size{640, 480}));
}

TEST_F(CacheFilesTest, SmallThumbRecordDescribesTheBitmap)
{
    auto record = app.makeSmallThumb_size_kind(fixtures::quadrants(400, 300), {160, 160}, pf::Value(7));
    ASSERT_TRUE(record.isDictionary());
    const auto& d = record.dictionaryValue();
    EXPECT_EQ(d.at("kind").integerValue(), 7);
    const auto& rep = d.at("repInfo").dictionaryValue();
    // 400x300 fitted into 160 gives 160x120. Three samples of 8 bits make 24 bits per pixel, so a
    // row needs at least 160 * 3 = 480 bytes.
    EXPECT_EQ(rep.at("width").integerValue(), 160);
    EXPECT_EQ(rep.at("height").integerValue(), 120);
    EXPECT_EQ(rep.at("spp").integerValue(), 3);
    EXPECT_EQ(rep.at("bps").integerValue(), 8);
    EXPECT_EQ(rep.at("pBits").integerValue(), 24);
    EXPECT_EQ(rep.at("hasAlpha").integerValue(), 0);
    EXPECT_EQ(rep.at("isPlanar").integerValue(), 0);
    EXPECT_GE(rep.at("rBytes").integerValue(), 480);
    // Rows may be padded, so the buffer length is checked against the reported row stride and not
    // against 480.
    EXPECT_EQ(std::int64_t(d.at("thumbImage").dataValue().size()), rep.at("rBytes").integerValue() * 120);
    // The top-left quadrant is red.
    const auto& px = d.at("thumbImage").dataValue();
    EXPECT_GT(px[0], 200);
    EXPECT_LT(px[1], 60);
    EXPECT_TRUE(app.makeSmallThumb_size_kind(nullptr, {160, 160}, pf::Value(1)).isNil());
}

TEST_F(CacheFilesTest, LargeAndSmallTogetherWithAFallback)
{
    const std::string src = jpeg("both.jpg", 1200, 800);
    const std::string dst = app.getLargeThumbPathByOriginalFullpath(src);
    // One call does both jobs from the same source: the file is fitted to 640, where 800 * 640 /
    // 1200 = 426.67 rounds to 427, and the record to 120, giving a height of 80.
    auto record = app.saveLargeThumbnail_dstPath_size_andMakeSmallThumb_smallSize_kind(src, dst, {640, 640}, nullptr,
                                                                                       {120, 120}, pf::Value(2));
    ASSERT_TRUE(record.isDictionary());
    EXPECT_EQ(record.dictionaryValue().at("repInfo").dictionaryValue().at("height").integerValue(), 80);
    EXPECT_EQ(jpegSize(dst), (pf::Size{640, 427}));

    // No picture in the source: the fallback bytes make the record and no cache file is written.
    const std::string broken = pictures + "/broken.jpg";
    writeSized(broken, 64, 'b');
    const std::string brokenDst = app.getLargeThumbPathByOriginalFullpath(broken);
    const std::string fallbackPath = tmp.path("fallback.jpg");
    fixtures::writeJPEG(fallbackPath, *fixtures::quadrants(300, 300));
    const pf::Data fallback = fixtures::readAll(fallbackPath);
    auto fromFallback = app.saveLargeThumbnail_dstPath_size_andMakeSmallThumb_smallSize_kind(
        broken, brokenDst, {640, 640}, &fallback, {100, 100}, pf::Value(2));
    ASSERT_TRUE(fromFallback.isDictionary());
    EXPECT_EQ(fromFallback.dictionaryValue().at("repInfo").dictionaryValue().at("width").integerValue(), 100);
    EXPECT_FALSE(fs::exists(brokenDst));
    // With neither a readable source nor fallback bytes there is nothing to describe, so the
    // record is nil.
    EXPECT_TRUE(app.saveLargeThumbnail_dstPath_size_andMakeSmallThumb_smallSize_kind(broken, brokenDst, {640, 640},
                                                                                     nullptr, {100, 100}, pf::Value(2))
                    .isNil());
}

TEST_F(CacheFilesTest, EmbeddedRawPreviewKeepsItsSizeUnlessSavedAsMiddleImage)
{
    // The maker's RAW extension, in capitals.
    const std::string raw = pictures + "/SHOT.TVF";
    fixtures::writeDNG(raw, 3200, 2400, true);
    const std::string dst = app.getLargeThumbPathByOriginalFullpath(raw);
    ASSERT_EQ(app.saveLargeThumbnail_dstPath_size(raw, dst, {640, 640}), std::nullopt);
    // The stored picture is larger than the 640 box: this route keeps an embedded preview at its
    // own size.
    EXPECT_EQ(jpegSize(dst), (pf::Size{800, 600}));
    // Without this the next call would answer from the file just stored and the saving path would
    // not run.
    fs::remove(dst);
    auto middle = app.getAndSaveMiddleImageByOriginalPath(raw);
    ASSERT_TRUE(middle);
    // The returned image and the stored file differ here: the caller gets the preview at 800x600,
    // while the file is fitted to 640x480.
    EXPECT_EQ(middle->size(), (pf::Size{800, 600}));
    EXPECT_EQ(jpegSize(dst), (pf::Size{640, 480}));
}

TEST_F(CacheFilesTest, LockForPathIsOnePerPathForEveryThread)
{
    // Sized up front, so each thread writes its own slot and no reallocation can happen under
    // them.
    std::vector<std::shared_ptr<pf::Lock>> got(8);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] { got[i] = app.lockForPath("/pics/same.jpg"); });
    for (auto& t : threads)
        t.join();
    for (const auto& l : got)
        EXPECT_EQ(l, got[0]);
    EXPECT_NE(app.lockForPath("/pics/other.jpg"), got[0]);
    EXPECT_EQ(app.lockForPath("/pics/same.jpg"), got[0]);
}

} // namespace

namespace {

TEST_F(CacheFilesTest, ThumbnailViewsCacheServiceWorksOnTheCacheFiles)
{
    auto shared = std::make_shared<ZRAppController>(defaults);
    // Replaces the process-wide shared service, so the service fetched next works on this
    // controller's cache files.
    shared->installCacheServices();
    auto service = TevThumbnailCacheService::sharedService();
    const std::string src = jpeg("service.jpg", 1600, 1200);
    const std::string cache = shared->getLargeThumbPathByOriginalFullpath(src);
    EXPECT_EQ(service->cachePathForSourcePath(src), cache);
    // The cached lookup only looks and makes nothing; thumbnailForPath below makes the missing
    // entry.
    EXPECT_FALSE(service->cachedThumbnailForPath(src, 160));
    auto made = service->thumbnailForPath(src, 160);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->size(), (pf::Size{160, 120}));
    EXPECT_EQ(jpegSize(cache), (pf::Size{640, 480}));
    // The entry made for the 160 request is 640x480 on disk, so a later 320 request can be served
    // from it.
    auto cached = service->cachedThumbnailForPath(src, 320);
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->size(), (pf::Size{320, 240}));
    // A source changed after its cache file was written is made again.
    setTimes(src, 4000000000, 4000000000);
    // Freshness goes by file times: the source is now dated far later than its entry, so the entry
    // no longer counts.
    EXPECT_FALSE(service->cachedThumbnailForPath(src, 160));
    service->removeCachedThumbnailForPath(src);
    EXPECT_FALSE(fs::exists(cache));

    // The catalogue utility's folder record carries the Exif record and makes the cache files.
    auto record = shared->createFolderDataBaseDictionaryAtPath_createLargeThumb_registFlag(pictures, true, false);
    ASSERT_TRUE(record.isDictionary());
    const auto& items = record.dictionaryValue().at("items").arrayValue();
    // Stops the test before items[0] is read from an empty list. The folder holds just the one
    // picture made above.
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].dictionaryValue().at("exif").dictionaryValue().at("format").integerValue(), 1);
    EXPECT_TRUE(fs::exists(cache));
    // The shared service is global state and would otherwise stay installed for whatever test runs
    // next in this process.
    TevThumbnailCacheService::setSharedService(nullptr);
}

} // namespace
