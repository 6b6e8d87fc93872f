// Background loading of a folder: real thumbnails of generated pictures, the
// kind icon for damaged files, cache files, bounded picture memory.
#include "ThumbTestSupport.h"

#include "sdk/thumbnails/TevKV3ThumbnailDataSourceDirectory.h"
#include "sdk/thumbnails/ZRThumbImageBridge.h"

#include "sdk/imaging/ZRJPEGLib.h"

#include "platform/ui/ViewPrivate.h"

#include <QImage>
#include <QWidget>

using namespace thumbtest;

namespace {

TevKV3ThumbnailRef byName(TevKV3ThumbnailView& v, const std::string& name)
{
    for (const auto& t : v.thumbnailsIgnoreFilter(true))
        if (t->fileName() == name)
            return t;
    return nullptr;
}

} // namespace

// Pictures are decoded at the cell's size up to the view's large thumbnail size; a
// bigger cell shows its picture scaled up, and raising the size loads the pictures again.
TEST(ThumbnailLoading, PicturesAreDecodedAtMostAtTheLargeThumbnailSize)
{
    TempFolder tmp;
    fs::create_directory(tmp / "photos");
    const std::string dir = tmp / "photos";
    ASSERT_TRUE(writeJPEG(dir + "/wide.jpg", 1600, 1200, 200, 60, 30));
    CacheInFolder cache(tmp / "cache");
    struct Case {
        double cell, large;
        int side; // the long side the picture is decoded at
    };
    const Case cases[] = {{160, 640, 160}, {640, 320, 320}, {640, 640, 640}, {1000, 640, 640}, {400, 2000, 400}};
    for (const auto& c : cases) {
        ViewHost host(1200, 1100);
        RecordingDelegate delegate;
        host.view->setDelegate(&delegate);
        EXPECT_EQ(host.view->largeThumbnailSize(), TevKV3ThumbnailView::kDefaultLargeThumbnailSize);
        host.view->setThumbnailSize(pf::Size{c.cell, c.cell});
        host.view->setLargeThumbnailSize(c.large);
        EXPECT_EQ(host.view->largeThumbnailSize(), c.large);
        auto ds = std::make_shared<TevKV3ThumbnailDataSourceDirectory>(dir);
        ds->setWatchDirectory(false);
        host.view->setDataSource(ds);
        host.view->reloadData();
        ASSERT_TRUE(spinUntil([&] { return delegate.finished > 0; }));
        host.relayout();
        auto wide = byName(*host.view, "wide.jpg");
        ASSERT_NE(wide, nullptr);
        ASSERT_TRUE(spinUntil([&] { return wide->isCompleteLoadImage() && wide->loadedImageSize() == c.side; }))
            << c.cell << " in " << c.large << ": " << wide->loadedImageSize();
        ASSERT_NE(wide->thumbImage(), nullptr);
        EXPECT_EQ(wide->thumbImage()->pixelSize().width, double(c.side)) << c.cell << " in " << c.large;

        // Raised to the cell's size: decoded again at the cell's size (the cache's 640 at most).
        if (c.side < c.cell) {
            host.view->setLargeThumbnailSize(c.cell);
            const int raised = int(std::min(c.cell, 640.0));
            EXPECT_TRUE(spinUntil([&] { return wide->isCompleteLoadImage() && wide->thumbImage() &&
                                               wide->thumbImage()->pixelSize().width == double(raised); }))
                << c.cell << " raised: " << wide->loadedImageSize();
        }
    }
}

TEST(ThumbnailLoading, FolderLoadsRealThumbnailsAndDamagedFilesShowTheirKindIcon)
{
    TempFolder tmp;
    fs::create_directory(tmp / "photos");
    const std::string dir = tmp / "photos";
    ASSERT_TRUE(writeJPEG(dir + "/red.jpg", 400, 300, 220, 20, 20));
    ASSERT_TRUE(writeJPEG(dir + "/blue.JPG", 300, 400, 20, 20, 220));
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(writeJPEG(dir + "/green" + std::to_string(i) + ".jpg", 320, 240, 20, 200, 20));
    writeBytes(dir + "/broken.jpg", std::string("\xff\xd8\xff\xe0 this is not a picture", 27));
    writeBytes(dir + "/cut.jpg", std::string("\xff\xd8\xff", 3));
    writeBytes(dir + "/notes.txt", "text");
    writeBytes(dir + "/.hidden.jpg", "x");
    fs::create_directory(dir + "/sub");
    CacheInFolder cache(tmp / "cache");

    ViewHost host;
    RecordingDelegate delegate;
    host.view->setDelegate(&delegate);
    host.view->setThumbnailSize(pf::Size{160, 160});
    auto ds = std::make_shared<TevKV3ThumbnailDataSourceDirectory>(dir);
    ds->setWatchDirectory(false);
    host.view->setDataSource(ds);
    host.view->reloadData();
    ASSERT_TRUE(spinUntil([&] { return delegate.finished > 0; }));
    EXPECT_EQ(delegate.prepared, 1);
    EXPECT_GE(delegate.reloaded, 1);
    host.relayout();

    // Hidden files are left out; the folder and the text file are listed.
    EXPECT_EQ(host.view->numberOfThumbnails(), 12u);
    EXPECT_EQ(byName(*host.view, ".hidden.jpg"), nullptr);
    ASSERT_NE(byName(*host.view, "sub"), nullptr);
    EXPECT_TRUE(byName(*host.view, "sub")->isDirectory());

    // Good pictures are decoded at the view's size, upright as stored.
    auto red = byName(*host.view, "red.jpg");
    ASSERT_NE(red, nullptr);
    ASSERT_TRUE(spinUntil([&] { return red->isCompleteLoadImage(); }));
    ASSERT_NE(red->thumbImage(), nullptr);
    EXPECT_EQ(red->thumbImage()->pixelSize(), (pf::Size{160, 120}));
    const unsigned px = red->thumbImage()->pixelRGBA(80, 60);
    EXPECT_GT(px >> 24, 180u);
    EXPECT_LT((px >> 16) & 0xff, 60u);
    auto blue = byName(*host.view, "blue.JPG");
    ASSERT_TRUE(spinUntil([&] { return blue->isCompleteLoadImage(); }));
    EXPECT_EQ(blue->thumbImage()->pixelSize(), (pf::Size{120, 160}));

    // Damaged files fail without stopping the others, and stay failed.
    for (const char* name : {"broken.jpg", "cut.jpg"}) {
        auto bad = byName(*host.view, name);
        ASSERT_NE(bad, nullptr) << name;
        EXPECT_TRUE(bad->isImageLoadFailed()) << name;
        EXPECT_EQ(bad->thumbImage(), nullptr) << name;
    }
    for (int i = 0; i < 6; ++i) {
        auto g = byName(*host.view, "green" + std::to_string(i) + ".jpg");
        EXPECT_TRUE(spinUntil([&] { return g->isCompleteLoadImage() && !g->isImageLoadFailed(); })) << i;
    }

    // The cache holds the 640-pixel picture of each good file, mirroring its path.
    const std::string redCache = tmp / "cache" + dir + "/red.jpg.jpg";
    ASSERT_TRUE(fs::exists(redCache));
    auto cached = ZRJPEGLib::readJPEGFile_targetSize_faster(redCache, 0, false);
    ASSERT_NE(cached, nullptr);
    EXPECT_EQ(cached->width(), 640); // a smaller picture is fitted to 640 too
    EXPECT_EQ(cached->height(), 480);
    EXPECT_FALSE(fs::exists(tmp / "cache" + dir + "/broken.jpg.jpg"));

    // On screen: the red picture is drawn in its cell, the damaged file's cell shows
    // an icon (not the empty background) in its picture square.
    QImage shot = pf::ui::widgetOf(host.view.get())->grab().toImage();
    const std::size_t ri = host.view->indexOfThumbnail(red.get());
    const pf::Rect rf = host.view->imageFrameInCellFrame(host.view->thumbFrameWithThumbnailIndex(ri));
    const QColor c = shot.pixelColor(int(rf.origin.x + rf.size.width / 2), int(rf.origin.y + rf.size.height / 2));
    EXPECT_GT(c.red(), 180);
    EXPECT_LT(c.green(), 60);
    auto bad = byName(*host.view, "broken.jpg");
    const pf::Rect bf =
        host.view->imageFrameInCellFrame(host.view->thumbFrameWithThumbnailIndex(host.view->indexOfThumbnail(bad.get())));
    const QColor back = shot.pixelColor(int(bf.origin.x + 1), int(bf.origin.y + 1));
    int inked = 0;
    for (int y = int(bf.origin.y); y < int(bf.origin.y + bf.size.height); y += 2)
        for (int x = int(bf.origin.x); x < int(bf.origin.x + bf.size.width); x += 2)
            if (shot.pixelColor(x, y) != back)
                ++inked;
    EXPECT_GT(inked, 20);
}

TEST(ThumbnailLoading, DecodedPicturesStayBoundedWhileScrolling)
{
    TempFolder tmp;
    const std::string dir = tmp / "many";
    fs::create_directory(dir);
    for (int i = 0; i < 80; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/p%03d.jpg", i);
        ASSERT_TRUE(writeJPEG(dir + name, 200, 150, (unsigned char)(i * 3), 100, 100));
    }
    CacheInFolder cache(tmp / "cache");
    ViewHost host(700, 300);
    RecordingDelegate delegate;
    host.view->setDelegate(&delegate);
    host.view->setThumbnailSize(pf::Size{60, 60});
    host.view->setMaxDecodedImageCount(24);
    auto ds = std::make_shared<TevKV3ThumbnailDataSourceDirectory>(dir);
    ds->setWatchDirectory(false);
    host.view->setDataSource(ds);
    host.view->reloadData();
    ASSERT_TRUE(spinUntil([&] { return delegate.finished > 0; }));
    host.relayout();
    // Every file got its cache file, though not every picture stays in memory.
    for (int i = 0; i < 80; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/p%03d.jpg", i);
        EXPECT_TRUE(fs::exists(tmp / "cache" + dir + name + ".jpg")) << name;
    }
    std::size_t most = 0;
    const double height = host.view->frame().size.height;
    ASSERT_GT(height, 600);
    for (double y = 0; y < height; y += 100) {
        host.scroll->scrollToPoint(pf::Point{0, y});
        host.view->setNeedsDisplay();
        spinUntil([&] { return !host.view->isThumbThreadRunning(); }, 20);
        most = std::max(most, host.view->decodedImageCount());
    }
    EXPECT_GT(most, 0u);
    EXPECT_LE(most, 24u + 12u); // the bound, plus cells on screen that are never dropped
    // The last screen's pictures are there after scrolling to the end.
    auto last = host.view->thumbnailAtIndex(79);
    EXPECT_TRUE(spinUntil([&] {
        host.view->setNeedsDisplay();
        return last->isCompleteLoadImage();
    }));
}

TEST(ThumbnailLoading, BitmapAndImageBridgeKeepPixels)
{
    auto b = ZRBitmap::create(3, 2, 4, 8);
    ASSERT_NE(b, nullptr);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            uint8_t* p = b->row(y) + x * 4;
            p[0] = uint8_t(10 + x);
            p[1] = uint8_t(20 + y);
            p[2] = 30;
            p[3] = 255;
        }
    auto image = ZRImageFromBitmap(b);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->pixelSize(), (pf::Size{3, 2}));
    EXPECT_EQ(image->pixelRGBA(2, 1), (12u << 24) | (21u << 16) | (30u << 8) | 255u);
    auto back = ZRBitmapFromImage(image);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->width(), 3);
    EXPECT_EQ(back->row(1)[2 * 4 + 0], 12);
    EXPECT_EQ(back->row(1)[2 * 4 + 1], 21);
    EXPECT_EQ(ZRImageFromBitmap(nullptr), nullptr);
    EXPECT_EQ(ZRBitmapFromImage(pf::ImageRef()), nullptr);
    // 16-bit grey is reduced to 8 bits.
    auto g = ZRBitmap::create(1, 1, 1, 16);
    reinterpret_cast<uint16_t*>(g->row(0))[0] = 0x8000;
    auto gi = ZRImageFromBitmap(g);
    ASSERT_NE(gi, nullptr);
    EXPECT_EQ(gi->pixelRGBA(0, 0) >> 24, 0x80u);
}
