// The browse function's image view in the real window, driven by keys, clicks and
// the wheel as the window system delivers them: which pictures it walks and in what
// order, its strip, the way back, the picture's real size and its pixels one to one,
// and damaged and empty files.
#include "app/browse/tests/BrowseEvents.h"
#include "app/browse/ZRBrowsFunctionHost.h"
#include "app/browse/tests/BrowseTestPictures.h"
#include "app/browse/tests/BrowseTestSupport.h"

#include "platform/testing/ContrastRatio.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "sdk/browsefunction/ZRBrowseFunctionPlugin.h"
#include "sdk/browsefunction/ZRBrowseImageView.h"
#include "sdk/plugin/ZRToolbarPlaceholderView.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"
#include "sdk/ui/ZRSkin.h"

#include <QImage>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using browsetest::BrowseFixture;
using browsetest::spinUntil;

namespace {

class BrowseViewer : public BrowseFixture {
protected:
    void SetUp() override {
        BrowseFixture::SetUp();
        folder_ = tempDir() + "/pictures";
        fs::create_directories(folder_ + "/inner");
        defaults().setObject_forKey(pf::Value(folder_), "zrBWOpenDirPathKey");
        defaults().setBool_forKey(true, "zrUDOptionDispSubFInThumbViewKey");
        defaults().setBool_forKey(true, "zrUDOptionDispFileNameInThumbViewKey");
    }
    void TearDown() override {
        if (window_) window_->close();
        window_.reset();
        BrowseFixture::TearDown();
    }
    void pictures(const std::vector<std::string>& names) {
        for (const auto& n : names) ASSERT_TRUE(browsetest::writeTestJPEG(folder_ + "/" + n, 96, 64));
    }
    // "damaged_truncated.jpg", a picture cut in the middle of its data (its top half
    // decodes), and "empty_zero.jpg", a file of no bytes.
    void damagedAndEmpty() {
        const std::string whole = folder_ + "/damaged_truncated.jpg";
        ASSERT_TRUE(browsetest::writeTestJPEG(whole, 320, 240, 200));
        std::ifstream in(whole, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        const auto scan = bytes.find("\xff\xda");
        ASSERT_NE(scan, std::string::npos);
        bytes.resize(scan + (bytes.size() - scan) / 2);
        std::ofstream(whole, std::ios::binary | std::ios::trunc) << bytes;
        std::ofstream(folder_ + "/empty_zero.jpg").close();
    }
    // The window with the browse function, showing the folder (and its sub-folder).
    void open(std::size_t shown) {
        window_ = makeWindow();
        window_->setBrowseFunctionClass(ZRBrowseFunctionPluginClass());
        ASSERT_TRUE(window_->setPluginObj(nullptr));
        window_->showWindow(nullptr);
        window_->showFolder(folder_);
        ASSERT_TRUE(spinUntil([&] { return !grid().isLoading() && grid().numberOfThumbnails() == shown; }));
    }
    TevKV3ThumbnailView& grid() { return *window_->firstThumbnailView(); }
    ZRBrowseFunctionPlugin& function() { return *dynamic_cast<ZRBrowseFunctionPlugin*>(window_->currentPlugin().get()); }
    ZRBrowseImageView& imageView() { return *function().imageView(); }
    pf::Window* window() { return window_->getWindow(); }
    std::size_t indexOf(TevKV3ThumbnailView& v, const std::string& name) {
        for (std::size_t i = 0; i < v.numberOfThumbnails(); ++i)
            if (v.thumbnailAtIndex(i)->fileName() == name) return i;
        return kTevNotFound;
    }
    pf::Point centreOf(TevKV3ThumbnailView& v, const std::string& name) {
        const pf::Rect f = v.thumbFrameWithThumbnailIndex(indexOf(v, name));
        return pf::Point{f.midX(), f.midY()};
    }
    // The file shown and where it stands in the walk, as the status bar tells it.
    std::string shown() {
        const std::string text = window_->statusBarText();
        const auto cut = text.find("  ", text.find("  ") + 2);
        return text.substr(0, cut);
    }
    bool pictureArrived() { return !imageView().isLoading(); }
    // The name the strip has highlighted (the one selected thumbnail).
    std::string stripHighlight() {
        auto selected = function().pluginThumbnailView()->selectedThumbnailsSetIgnoreFilter(false);
        return selected.size() == 1 ? selected.front()->fileName() : std::string("(" + std::to_string(selected.size()) + ")");
    }
    std::vector<std::string> stripOrder() {
        std::vector<std::string> names;
        auto strip = function().pluginThumbnailView();
        for (std::size_t i = 0; i < strip->numberOfThumbnails(); ++i) names.push_back(strip->thumbnailAtIndex(i)->fileName());
        return names;
    }
    void openViewerOn(const std::string& name) {
        browsetest::doubleClick(grid(), centreOf(grid(), name));
        ASSERT_EQ(window_->getBrowsMode(), 2);
        ASSERT_TRUE(spinUntil([&] { return pictureArrived(); }));
    }

    std::string folder_;
    std::shared_ptr<ZRBrowsWindowController> window_;
};

} // namespace

TEST_F(BrowseViewer, OnePictureChosenWalksTheFolderAsTheGridShowsIt) {
    pictures({"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"});
    open(6); // five pictures and the sub-folder
    grid().setSortKind(kTevSortNameDescending);
    openViewerOn("c.jpg");
    // The grid's order, the sub-folder left out; the strip shows the same order.
    EXPECT_EQ(shown(), "c.jpg  3 / 5");
    EXPECT_EQ(stripOrder(), (std::vector<std::string>{"e.jpg", "d.jpg", "c.jpg", "b.jpg", "a.jpg"}));
    EXPECT_EQ(stripHighlight(), "c.jpg");
    struct Step {
        int key;
        std::string shown, highlight;
    } keys[] = {{Qt::Key_Right, "b.jpg  4 / 5", "b.jpg"}, {Qt::Key_Right, "a.jpg  5 / 5", "a.jpg"},
                {Qt::Key_Right, "a.jpg  5 / 5", "a.jpg"}, {Qt::Key_Home, "e.jpg  1 / 5", "e.jpg"},
                {Qt::Key_Down, "d.jpg  2 / 5", "d.jpg"},  {Qt::Key_End, "a.jpg  5 / 5", "a.jpg"},
                {Qt::Key_Left, "b.jpg  4 / 5", "b.jpg"}};
    for (const auto& k : keys) {
        browsetest::pressKey(window(), k.key);
        EXPECT_EQ(shown(), k.shown) << k.key;
        EXPECT_EQ(stripHighlight(), k.highlight) << k.key;
    }
    // The wheel steps while the picture fits: down to the next, up to the previous.
    const pf::Point middle{imageView().bounds().midX(), imageView().bounds().midY()};
    browsetest::wheel(imageView(), middle, -1);
    EXPECT_EQ(shown(), "a.jpg  5 / 5");
    browsetest::wheel(imageView(), middle, 1);
    browsetest::wheel(imageView(), middle, 1);
    EXPECT_EQ(shown(), "c.jpg  3 / 5");

    // A click in the strip shows that picture; the keys then go on from it.
    auto strip = function().pluginThumbnailView();
    browsetest::click(*strip, centreOf(*strip, "d.jpg"));
    EXPECT_EQ(shown(), "d.jpg  2 / 5");
    browsetest::pressKey(window(), Qt::Key_Right);
    EXPECT_EQ(shown(), "c.jpg  3 / 5");
    EXPECT_EQ(stripHighlight(), "c.jpg");

    // A click on the tool bar's Next button, then the keys walk on from there.
    auto* bar = dynamic_cast<ZRToolbarPlaceholderView*>(window_->functionHost().toolView().get());
    ASSERT_NE(bar, nullptr);
    auto next = bar->buttonWithTag(ZRBrowseFunctionTagNext);
    ASSERT_NE(next, nullptr);
    browsetest::click(*next, pf::Point{next->bounds().midX(), next->bounds().midY()});
    EXPECT_EQ(shown(), "b.jpg  4 / 5");
    browsetest::pressKey(window(), Qt::Key_Left);
    EXPECT_EQ(shown(), "c.jpg  3 / 5");

    // Escape goes back; the thumbnails have the picture last looked at chosen.
    browsetest::pressKey(window(), Qt::Key_Escape);
    EXPECT_EQ(window_->getBrowsMode(), 1);
    auto chosen = grid().selectedThumbnailsSetIgnoreFilter(false);
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen.front()->fileName(), "c.jpg");
}

TEST_F(BrowseViewer, SeveralChosenWalkThoseAndADoubleClickGoesBack) {
    pictures({"a.jpg", "b.jpg", "c.jpg", "d.jpg"});
    open(5);
    browsetest::click(grid(), centreOf(grid(), "b.jpg"));
    browsetest::click(grid(), centreOf(grid(), "d.jpg"), Qt::ControlModifier);
    ASSERT_EQ(grid().selectedThumbnailsSetIgnoreFilter(false).size(), 2u);
    browsetest::pressKey(window(), Qt::Key_Return);
    ASSERT_EQ(window_->getBrowsMode(), 2);
    ASSERT_TRUE(spinUntil([&] { return pictureArrived(); }));
    EXPECT_EQ(shown(), "b.jpg  1 / 2");
    EXPECT_EQ(stripOrder(), (std::vector<std::string>{"b.jpg", "d.jpg"}));
    for (const char* expected : {"d.jpg  2 / 2", "d.jpg  2 / 2"}) {
        browsetest::pressKey(window(), Qt::Key_Right);
        EXPECT_EQ(shown(), expected);
    }
    browsetest::doubleClick(imageView(), pf::Point{imageView().bounds().midX(), imageView().bounds().midY()});
    EXPECT_EQ(window_->getBrowsMode(), 1);
    EXPECT_EQ(grid().selectedThumbnailsSetIgnoreFilter(false).size(), 2u) << "the choice of several stays";
}

TEST_F(BrowseViewer, ACameraPictureShowsItsRealSizeAndActualSizeIsOneFilePixelAScreenPixel) {
    ASSERT_TRUE(browsetest::writeTestJPEG(folder_ + "/DSC_0014.jpg", 6000, 4000, 90));
    open(2);
    openViewerOn("DSC_0014.jpg");
    auto& view = imageView();
    // Known from the start, before the whole picture is decoded.
    EXPECT_EQ(view.pixelSize(), pf::Size(6000, 4000));
    EXPECT_NE(window_->statusBarText().find("6000 x 4000"), std::string::npos) << window_->statusBarText();
    // Decoded whole in the background once shown.
    ASSERT_TRUE(spinUntil([&] { return view.isFullResolution(); }, 60));
    ASSERT_TRUE(view.image());
    EXPECT_EQ(view.image()->pixelSize(), pf::Size(6000, 4000));
    EXPECT_LT(view.drawScale(), 1.0) << "fit shows it whole";

    // Actual Size from the Image menu: 100 % is one file pixel on one screen pixel.
    pf::MenuItem* actual = nullptr;
    for (const auto& top : window_->mainMenu()->itemArray())
        if (top->submenu() && top->submenu()->itemWithTag(ZRBrowseFunctionTagActualSize))
            actual = top->submenu()->itemWithTag(ZRBrowseFunctionTagActualSize).get();
    ASSERT_TRUE(actual);
    actual->menu()->update();
    ASSERT_TRUE(actual->isEnabled());
    ASSERT_TRUE(actual->performAction());
    const double k = view.backingScaleFactor();
    EXPECT_DOUBLE_EQ(view.drawScale(), 1.0);
    EXPECT_NEAR(view.imageRect().size.width * k, 6000, 0.5);
    EXPECT_NEAR(view.imageRect().size.height * k, 4000, 0.5);
    EXPECT_NE(window_->statusBarText().find("100 %"), std::string::npos) << window_->statusBarText();

    // Ctrl and the wheel zoom; the plain wheel moves the picture larger than the view.
    const pf::Point middle{view.bounds().midX(), view.bounds().midY()};
    browsetest::wheel(view, middle, -1, Qt::ControlModifier);
    EXPECT_NEAR(view.drawScale(), 0.8, 1e-9);
    const pf::Point before = view.scrollOffset();
    browsetest::wheel(view, middle, -2);
    EXPECT_NE(view.scrollOffset().y, before.y);
    EXPECT_EQ(shown().substr(0, 12), "DSC_0014.jpg");
}

TEST_F(BrowseViewer, ADamagedFileShowsWhatDecodesAndAnEmptyOneSaysWhy) {
    damagedAndEmpty();
    open(3);

    // The grid: the damaged picture's thumbnail shows, marked; the empty file has none.
    auto thumb = [&](const std::string& n) { return grid().thumbnailAtIndex(indexOf(grid(), n)); };
    ASSERT_TRUE(spinUntil([&] {
        return thumb("damaged_truncated.jpg")->isCompleteLoadImage() && thumb("empty_zero.jpg")->isCompleteLoadImage();
    }));
    EXPECT_TRUE(thumb("damaged_truncated.jpg")->thumbImage());
    EXPECT_TRUE(thumb("damaged_truncated.jpg")->isImageDamaged());
    EXPECT_TRUE(thumb("empty_zero.jpg")->isImageLoadFailed());
    browsetest::moveMouse(grid(), centreOf(grid(), "damaged_truncated.jpg"));
    EXPECT_NE(grid().toolTip().find("Damaged"), std::string::npos) << grid().toolTip();

    // The viewer: the part that decodes, marked, and a message naming the file.
    openViewerOn("damaged_truncated.jpg");
    auto& view = imageView();
    ASSERT_TRUE(view.image());
    EXPECT_TRUE(view.isDamaged());
    const unsigned top = view.image()->pixelRGBA(int(view.image()->pixelSize().width / 2), 2);
    EXPECT_NEAR(double((top >> 24) & 0xff), 200, 8) << std::hex << top << ": the top of the picture decodes";
    EXPECT_NE(shown().find("damaged_truncated.jpg"), std::string::npos);
    EXPECT_NE(window_->statusBarText().find("Damaged"), std::string::npos) << window_->statusBarText();

    browsetest::pressKey(window(), Qt::Key_Right);
    ASSERT_TRUE(spinUntil([&] { return pictureArrived(); }));
    EXPECT_EQ(view.image(), nullptr);
    EXPECT_NE(view.errorMessage().find("empty_zero.jpg"), std::string::npos) << view.errorMessage();
    EXPECT_NE(view.errorMessage().find("empty"), std::string::npos) << view.errorMessage();
    // The message is drawn in the middle of the pane, not an empty black pane.
    const QImage shot = browsetest::grabWindow(window(), "viewer-empty-file");
    const pf::Rect r = view.convertRect_toView(view.bounds(), nullptr);
    const int cy = int(shot.height() - r.midY());
    int lit = 0;
    for (int x = int(r.minX()); x < int(r.maxX()); ++x)
        for (int y = cy - 20; y <= cy + 20; ++y)
            if (qGray(shot.pixel(x, y)) > 150) ++lit;
    EXPECT_GT(lit, 50) << "text in the middle of the pane";
}

namespace {

class BrowseViewerLooks : public BrowseViewer, public ::testing::WithParamInterface<const char*> {};

// The darkest or lightest colour inside a rectangle of a grab, against a background.
double bestContrastIn(const QImage& shot, const QRect& r, const QColor& background) {
    double best = 1;
    for (int y = std::max(0, r.top()); y <= std::min(shot.height() - 1, r.bottom()); ++y)
        for (int x = std::max(0, r.left()); x <= std::min(shot.width() - 1, r.right()); ++x)
            best = std::max(best, pf::testing::contrastRatio(shot.pixelColor(x, y), background));
    return best;
}

} // namespace

// With LUMIO_SHOT_DIR set, the grid and the viewer's states are written there as
// grid-<design>.png, viewer-<state>-<design>.png.
TEST_P(BrowseViewerLooks, TheGridAndTheViewerInBothDesigns) {
    const std::string design = GetParam();
    auto skin = std::make_shared<ZRSkin>();
    ASSERT_TRUE(skin->loadDesign(design).ok());
    defaults().setObject_forKey(pf::Value(design), "TevUDSkinDesign");
    defaults().setBool_forKey(true, "zrUDOptionDispDateInThumbViewKey");
    defaults().setInteger_forKey(1, "zrUDOptionDispColorMarkAndRotateButtonKey");
    pictures({"apple.jpg", "leuvenA.jpg", "text_motion_blurred.jpg", "text_defocus_blurred.jpg"});
    ASSERT_TRUE(browsetest::writeTestJPEG(folder_ + "/DSC_0014.jpg", 6000, 4000, 90));
    damagedAndEmpty();
    open(8);
    ASSERT_TRUE(spinUntil([&] {
        for (const auto& t : grid().thumbnailsIgnoreFilter(false))
            if (!t->isDirectory() && !t->isCompleteLoadImage()) return false;
        return true;
    }));
    for (int i = 0; i < 5; ++i) pf::Application::processEvents();
    browsetest::grabWindow(window(), "grid-" + design);

    struct State {
        std::string file, name;
        bool actualSize;
    } states[] = {{"DSC_0014.jpg", "actual", true}, {"damaged_truncated.jpg", "damaged", false}, {"empty_zero.jpg", "empty", false}};
    for (const auto& s : states) {
        SCOPED_TRACE(s.name);
        if (window_->getBrowsMode() == 2) browsetest::pressKey(window(), Qt::Key_Escape);
        openViewerOn(s.file);
        if (s.actualSize) {
            ASSERT_TRUE(spinUntil([&] { return imageView().isFullResolution(); }, 60));
            imageView().setZoom(ZRBrowseImageView::Zoom::ActualSize);
        }
        for (int i = 0; i < 5; ++i) pf::Application::processEvents();
        const QImage shot = browsetest::grabWindow(window(), "viewer-" + s.name + "-" + design);
        if (s.actualSize) continue;
        // The message over the pane is readable on its band.
        const pf::Rect r = imageView().convertRect_toView(imageView().bounds(), nullptr);
        const int top = int(shot.height() - r.maxY()), bottom = int(shot.height() - r.minY());
        const int y = s.name == "empty" ? (top + bottom) / 2 : top + 20;
        const QRect band(int(r.midX()) - 200, y - 8, 400, 16);
        const QColor back = shot.pixelColor(band.left(), band.top());
        EXPECT_GE(bestContrastIn(shot, band, back), 4.5) << design << " on " << back.name().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(BothSkins, BrowseViewerLooks, ::testing::Values("tsb", "tsb2"));
