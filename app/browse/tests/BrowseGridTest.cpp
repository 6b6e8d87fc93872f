// The browse window's grid as a photographer moves through it, driven by keys,
// moves and the wheel as the window system delivers them: the rotate buttons follow
// their setting and stay off the picture, the scroll bar, Home, End, Page Up and Page
// Down, a notch of about one row, a new folder at its top, the chosen picture kept in
// view, captions that do not overlap and names that stay told apart.
#include "app/browse/tests/BrowseEvents.h"
#include "app/browse/tests/BrowseTestPictures.h"
#include "app/browse/tests/BrowseTestSupport.h"

#include "platform/ui/Font.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/ScrollView.h"
#include "sdk/browsefunction/ZRBrowseFunctionPlugin.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>

namespace fs = std::filesystem;
using browsetest::BrowseFixture;
using browsetest::spinUntil;
using Part = TevKV3ThumbnailView::CellPart;

namespace {

class BrowseGrid : public BrowseFixture {
protected:
    void SetUp() override {
        BrowseFixture::SetUp();
        folder_ = tempDir() + "/pictures";
        fs::create_directories(folder_);
        defaults().setObject_forKey(pf::Value(folder_), "zrBWOpenDirPathKey");
        defaults().setBool_forKey(true, "zrUDOptionDispFileNameInThumbViewKey");
    }
    void TearDown() override {
        if (window_) window_->close();
        window_.reset();
        BrowseFixture::TearDown();
    }
    // count pictures "scenetext01.jpg" ... into a folder.
    void pictures(const std::string& folder, int count) {
        fs::create_directories(folder);
        for (int i = 1; i <= count; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "scenetext%02d.jpg", i);
            ASSERT_TRUE(browsetest::writeTestJPEG(folder + "/" + name, 64, 48, std::uint8_t(40 + i)));
        }
    }
    void open(std::size_t shown, const pf::Rect& frame = pf::Rect(0, 0, 1200, 800)) {
        window_ = makeWindow(frame);
        window_->setBrowseFunctionClass(ZRBrowseFunctionPluginClass());
        ASSERT_TRUE(window_->setPluginObj(nullptr));
        window_->showWindow(nullptr);
        window_->showFolder(folder_);
        waitFor(shown);
    }
    void waitFor(std::size_t shown) {
        ASSERT_TRUE(spinUntil([&] { return !grid().isLoading() && grid().numberOfThumbnails() == shown; }));
        pf::Application::processEvents();
    }
    TevKV3ThumbnailView& grid() { return *window_->firstThumbnailView(); }
    pf::ScrollView& scroll() { return *window_->thumbScrollView(); }
    double scrolledTo() { return scroll().contentView()->bounds().origin.y; }
    std::string chosen() {
        auto s = grid().selectedThumbnailsSetIgnoreFilter(false);
        return s.size() == 1 ? s.front()->fileName() : "(" + std::to_string(s.size()) + ")";
    }
    // The chosen thumbnail's cell lies wholly in the part of the grid on screen.
    bool chosenInView() {
        auto s = grid().selectedThumbnailsSetIgnoreFilter(false);
        if (s.size() != 1) return false;
        const pf::Rect cell = grid().thumbFrameWithThumbnailIndex(grid().indexOfThumbnail(s.front().get()));
        const pf::Rect shown = grid().visibleRectInView();
        return cell.minY() >= shown.minY() - 0.5 && cell.maxY() <= shown.maxY() + 0.5;
    }
    // Every part of a cell's face, found by scanning it point by point.
    std::set<Part> partsOf(std::size_t index, pf::Rect* rotateLeft = nullptr) {
        std::set<Part> parts;
        const pf::Rect f = grid().thumbFrameWithThumbnailIndex(index);
        for (double y = f.minY(); y < f.maxY(); y += 1)
            for (double x = f.minX(); x < f.maxX(); x += 1) {
                std::size_t hit = kTevNotFound;
                const Part p = grid().cellPartAtPoint_index({x, y}, &hit);
                if (hit != index) continue;
                parts.insert(p);
                if (p == Part::RotateLeft && rotateLeft) *rotateLeft = rotateLeft->size.width > 0 ? rotateLeft->unionWith(pf::Rect(x, y, 1, 1)) : pf::Rect(x, y, 1, 1);
            }
        return parts;
    }

    std::string folder_;
    std::shared_ptr<ZRBrowsWindowController> window_;
};

} // namespace

TEST_F(BrowseGrid, RotateButtonsFollowTheirSettingStayOffThePictureAndSayWhatTheyDo) {
    pictures(folder_, 3);
    struct Case {
        int markAndRotate; // Preferences > Display, "Colour mark and rotate buttons"
        double size;
        bool buttons;
    } cases[] = {{0, 160, false}, {0, 60, false}, {1, 160, true}, {1, 60, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.markAndRotate) + " at " + std::to_string(int(c.size)));
        defaults().setInteger_forKey(c.markAndRotate, "zrUDOptionDispColorMarkAndRotateButtonKey");
        defaults().setBool_forKey(true, "TevUDThumbShowRotate"); // "Favourite and rotation marks" stays on
        if (window_) window_->close();
        open(3);
        grid().setThumbnailSize(pf::Size(c.size, c.size));
        pf::Rect left;
        const auto parts = partsOf(0, &left);
        EXPECT_EQ(parts.count(Part::RotateLeft) + parts.count(Part::RotateRight), c.buttons ? 2u : 0u);
        if (!c.buttons) continue;
        // Below the picture's square, apart from the colour-mark buttons.
        const pf::Rect picture = grid().imageFrameInCellFrame(grid().thumbFrameWithThumbnailIndex(0));
        EXPECT_GE(left.minY(), picture.maxY());
        EXPECT_EQ(parts.count(Part::Mark3), 1u);
        // Pointing at one names its direction.
        browsetest::moveMouse(grid(), pf::Point{left.midX(), left.midY()});
        EXPECT_EQ(grid().toolTip(), "Rotate Counter-clockwise");
    }
}

TEST_F(BrowseGrid, KeysWheelAndScrollBarMoveThroughALongFolder) {
    pictures(folder_, 120);
    open(120, pf::Rect(0, 0, 1000, 640));
    // The grid is longer than the pane: the scroll bar takes its room.
    EXPECT_TRUE(scroll().hasVerticalScroller());
    EXPECT_LT(scroll().contentSize().width, scroll().frame().width() - 1);
    const std::size_t columns = grid().numberOfColumns();
    ASSERT_GT(columns, 1u);
    const double row = grid().lineHeightOfRow(0);
    const std::size_t rowsShown = std::size_t(grid().visibleRectInView().size.height / row);
    browsetest::click(grid(), pf::Point{grid().thumbFrameWithThumbnailIndex(0).midX(), grid().thumbFrameWithThumbnailIndex(0).midY()});
    ASSERT_EQ(chosen(), "scenetext01.jpg");
    auto nameAt = [&](std::size_t i) { return grid().thumbnailAtIndex(i)->fileName(); };
    struct Step {
        int key;
        std::string chosen;
    } steps[] = {{Qt::Key_End, nameAt(119)},
                 {Qt::Key_Home, nameAt(0)},
                 {Qt::Key_PageDown, nameAt(columns * rowsShown)},
                 {Qt::Key_PageDown, nameAt(2 * columns * rowsShown)},
                 {Qt::Key_PageUp, nameAt(columns * rowsShown)},
                 {Qt::Key_Down, nameAt(columns * rowsShown + columns)}};
    for (const auto& s : steps) {
        browsetest::pressKey(window_->getWindow(), s.key);
        EXPECT_EQ(chosen(), s.chosen) << s.key;
        EXPECT_TRUE(chosenInView()) << s.key;
    }
    // One notch of the wheel: about one row.
    browsetest::pressKey(window_->getWindow(), Qt::Key_Home);
    ASSERT_EQ(scrolledTo(), 0);
    const pf::Point inGrid{grid().visibleRectInView().midX(), grid().visibleRectInView().midY()};
    browsetest::wheel(grid(), inGrid, -1);
    EXPECT_NEAR(scrolledTo(), row, 1);
    browsetest::wheel(grid(), pf::Point{inGrid.x, inGrid.y + row}, 1);
    EXPECT_NEAR(scrolledTo(), 0, 1);
}

TEST_F(BrowseGrid, ANewFolderOpensAtItsTopAndTheChosenPictureStaysInViewAfterSizeOrOrderChanges) {
    pictures(folder_, 120);
    const std::string camera = tempDir() + "/camera";
    pictures(camera, 40);
    open(120, pf::Rect(0, 0, 1000, 640));
    browsetest::click(grid(), pf::Point{grid().thumbFrameWithThumbnailIndex(0).midX(), grid().thumbFrameWithThumbnailIndex(0).midY()});
    browsetest::pressKey(window_->getWindow(), Qt::Key_End);
    ASSERT_GT(scrolledTo(), 0);
    const std::string last = chosen();

    // Bigger thumbnails, then another order: the chosen one is still on screen.
    window_->doThumbSizeIncrement(nullptr);
    window_->doThumbSizeIncrement(nullptr);
    EXPECT_EQ(chosen(), last);
    EXPECT_TRUE(chosenInView()) << "after a size change";
    browsetest::pressKey(window_->getWindow(), Qt::Key_Home);
    for (int i = 0; i < 30; ++i) browsetest::pressKey(window_->getWindow(), Qt::Key_Right);
    const std::string picked = chosen();
    pf::MenuItem descending;
    descending.setTag(kTevSortNameDescending);
    window_->doThumbSort(&descending);
    EXPECT_EQ(chosen(), picked);
    EXPECT_TRUE(chosenInView()) << "after an order change";

    // Another folder: at its top, not where the last one was scrolled to.
    browsetest::pressKey(window_->getWindow(), Qt::Key_End);
    ASSERT_GT(scrolledTo(), 0);
    window_->zrActionFolderViewClicked(camera);
    waitFor(40);
    EXPECT_EQ(scrolledTo(), 0);
}

TEST_F(BrowseGrid, CaptionLinesDoNotOverlapAndShortenedNamesStayToldApart) {
    pictures(folder_, 12);
    fs::create_directories(folder_ + "/Holiday");
    defaults().setBool_forKey(true, "zrUDOptionDispSubFInThumbViewKey");
    defaults().setBool_forKey(true, "zrUDOptionDispDateInThumbViewKey");
    defaults().setInteger_forKey(0, "zrUDOptionDispShowToolTipInThumbViewKey");
    open(13);
    // Name and date each get the font's whole line: descenders and underscores stay clear.
    const double line = pf::Font::systemFontOfSize(11).lineHeight();
    const pf::Rect cell = grid().thumbFrameWithThumbnailIndex(1);
    const pf::Rect picture = grid().imageFrameInCellFrame(cell);
    EXPECT_GE(cell.maxY() - picture.maxY(), 2 * line + 2);

    // Small thumbnails: the middle of a name gives way, its end and extension stay.
    grid().setThumbnailSize(pf::Size(60, 60));
    std::set<std::string> names;
    for (std::size_t i = 0; i < grid().numberOfThumbnails(); ++i) {
        auto t = grid().thumbnailAtIndex(i);
        if (t->isDirectory()) continue;
        const std::string shown = grid().shownNameOfThumbnail(t);
        EXPECT_NE(shown, t->fileName()) << "too long for 60 points";
        EXPECT_EQ(shown.substr(shown.size() - 6), t->fileName().substr(t->fileName().size() - 6)) << shown;
        EXPECT_LE(pf::Font::systemFontOfSize(11).widthOfString(shown), grid().thumbFrameWithThumbnailIndex(i).width());
        names.insert(shown);
    }
    EXPECT_EQ(names.size(), 12u) << "every shortened name differs";
    // Pointing at one shows the whole name, tool tips off as they are.
    const std::size_t seventh = 7; // after the folder, which comes first
    const pf::Rect f = grid().thumbFrameWithThumbnailIndex(seventh);
    browsetest::moveMouse(grid(), pf::Point{f.midX(), f.minY() + 20});
    EXPECT_EQ(grid().toolTip(), grid().thumbnailAtIndex(seventh)->fileName());

    // With names off, a sub-folder still shows its name (it has no picture to tell it by).
    defaults().setBool_forKey(false, "zrUDOptionDispFileNameInThumbViewKey");
    window_->close();
    open(13);
    auto folderTile = grid().thumbnailAtIndex(0);
    ASSERT_TRUE(folderTile->isDirectory());
    EXPECT_EQ(grid().shownNameOfThumbnail(folderTile), "Holiday");
    const pf::Rect tile = grid().thumbFrameWithThumbnailIndex(0);
    EXPECT_GE(tile.maxY() - grid().imageFrameInCellFrame(tile).maxY(), line);
}
