// The window as a user sees it, in both skin designs: labels fit their controls
// and text is readable on its background. With LUMIO_SHOT_DIR set, the drawn
// window is also written there as browse-<skin>.png.
#include "platform/testing/ContrastRatio.h"
#include "app/browse/tests/BrowseTestSupport.h"
#include "sdk/core/ZRLocalizedCount.h"

#include "platform/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewPrivate.h"
#include "sdk/imaging/FileSave.h"
#include "sdk/imaging/ZRBitmap.h"
#include "Fixtures.h"
#include "app/properties/TevPropertyViewController.h"
#include "sdk/catalogue/ITevDB4AlbumDBMgr.h"
#include "sdk/catalogue/TevDB4.h"
#include "sdk/catalogue/TevKV3Date.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/ui/ZRSkin.h"
#include "sdk/ui/ZRSkinStaticTextField.h"

#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>

using browsetest::BrowseFixture;
using browsetest::spinUntil;

namespace {

using pf::testing::contrastRatio;


// The part of a window grab a view covers (grab coordinates, top left origin).
QRect rectOf(pf::View& v, double contentHeight) {
    // The rectangle is converted to window coordinates, whose origin is at the bottom left, so the
    // top row in the grab is the content height less the upper edge. In a content view 800 high, a
    // view whose maxY is 790 starts at row 10.
    pf::Rect r = v.convertRect_toView(v.bounds(), nullptr);
    return QRect(int(r.minX()), int(contentHeight - r.maxY()), int(r.width()), int(r.height()));
}

// The colour most unlike the background inside a rectangle, and the right-most
// column where it appears.
struct Ink {
    QColor colour;
    // Two equal colours have a contrast of 1, the lowest there is, so a rectangle of plain
    // background leaves this value and the invalid default colour in place.
    double contrast = 1;
    // Grab columns start at 0, so -1 means that no ink was found.
    int lastColumn = -1;
};
Ink inkIn(const QImage& img, const QRect& r, const QColor& background) {
    Ink ink;
    // QRect's bottom and right are inclusive, hence the <= in both loops. An empty rectangle runs
    // neither loop and gives the default Ink.
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            QColor c = img.pixelColor(x, y);
            double k = contrastRatio(c, background);
            if (k > ink.contrast) {
                ink.contrast = k;
                ink.colour = c;
            }
            // This limit is well below the 4.5 asked of the text, so softened glyph edges still
            // count towards its extent while slight shading of the background does not.
            if (k > 1.5) ink.lastColumn = std::max(ink.lastColumn, x);
        }
    return ink;
}

// The parameter is the name of the skin design. WithParamInterface is used instead of
// TestWithParam because BrowseFixture already brings the ::testing::Test base.
class BrowseLooks : public BrowseFixture, public ::testing::WithParamInterface<const char*> {};

} // namespace

// Opens the window on eight generated pictures, waits until it has settled, then judges the pixels
// of one grab against the frames that the controls report.
TEST_P(BrowseLooks, LabelsFitAndTextIsReadable) {
    const std::string design = GetParam();
    auto skin = std::make_shared<ZRSkin>();
    ASSERT_TRUE(skin->loadDesign(design).ok());

    const std::string dir = tempDir() + "/pictures";
    std::filesystem::create_directories(dir);
    for (int i = 0; i < 8; ++i) {
        // Each pixel has three samples of 8 bits, so pixel x starts at byte x * 3 of its row.
        auto bmp = ZRBitmap::create(320, 240, 3, 8);
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x) {
                std::uint8_t* p = bmp->row(y) + x * 3;
                // The first sample tells the pictures apart and runs from 40 to 215 for i = 7. The
                // second ends at 319 * 255 / 320 = 254 and the third at 239, so no sample wraps
                // round in the cast to a byte.
                p[0] = std::uint8_t(40 + 25 * i), p[1] = std::uint8_t(x * 255 / 320), p[2] = std::uint8_t(y);
            }
        FileSave saver;
        ASSERT_EQ(saver.saveAsJPEG_atPath_quality_atomically(bmp, dir + "/picture" + std::to_string(i) + ".jpg", 0.9f,
                                                               false),
                  0);
    }
    // Both defaults are set before the window is made: the folder to open, and file names under
    // the thumbnails.
    defaults().setObject_forKey(pf::Value(dir), "zrBWOpenDirPathKey");
    defaults().setBool_forKey(true, "zrUDOptionDispFileNameInThumbViewKey");
    auto c = makeWindow(pf::Rect(0, 0, 1280, 800));
    c->showWindow(nullptr);
    c->startBrowseFunction();
    auto first = c->firstThumbnailView();
    // The number of thumbnails alone is not enough, since their images arrive later and the grab
    // would catch a window that is still filling.
    ASSERT_TRUE(spinUntil([&] {
        if (first->isLoading() || first->numberOfThumbnails() != 8) return false;
        for (const auto& t : first->thumbnailsIgnoreFilter(false))
            if (!t->isCompleteLoadImage()) return false;
        return true;
    }));
    // The status bar shows the count once its gathered refresh has run.
    ASSERT_TRUE(spinUntil([&] { return c->statusBarShownText().find(ZRLocalizedCount("IDGZ_ZR5_FILE_COUT_X", 8)) != std::string::npos; }));
    // Handling an event can post further ones, so several rounds are run before the grab.
    for (int i = 0; i < 5; ++i) pf::Application::processEvents();
    QWidget* content = pf::ui::contentWidgetOf(c->window());
    // rectOf's results index this image directly, which holds as long as one image pixel stands
    // for one unit of the view.
    QImage shot = content->grab().toImage();
    if (const char* out = std::getenv("LUMIO_SHOT_DIR"))
        shot.save(QString::fromStdString(std::string(out) + "/browse-" + design + ".png"));
    const double H = c->window()->contentView()->bounds().height();

    // The subfolder switch shows its whole title, in the text field's font size.
    pf::Button& box = *c->includeSubFolderCheckBox();
    EXPECT_EQ(box.title(), "Include subfolders");
    EXPECT_LE(box.font().pointSize, c->addressField()->font().pointSize);
    const double textWidth = box.font().sizeOfString(box.title()).width;
    const double labelRoom = box.frame().width() - 20; // the box image and its gap
    EXPECT_LE(textWidth, labelRoom);
    QRect boxRect = rectOf(box, H);
    // The background is sampled just inside the top right corner, away from the box image on the
    // left and from the title's line.
    QColor boxBack = shot.pixelColor(boxRect.right() - 1, boxRect.top() + 1);
    // The first 20 columns hold the box image and its gap. Left in, the image's own dark pixels
    // would pass for title ink.
    Ink label = inkIn(shot, boxRect.adjusted(20, 0, 0, 0), boxBack);
    // Ink reaches the end of "subfolders", not only "Include".
    const double includeWidth = box.font().sizeOfString("Include ").width;
    // If the box starts at column 100 and "Include " is 48 wide, the last ink must lie beyond 100
    // + 20 + 48 + 20 = 188, which a title cut after its first word cannot reach.
    EXPECT_GT(label.lastColumn, boxRect.left() + 20 + int(includeWidth) + 20) << design;
    // 4.5 to 1 is the least contrast that the WCAG guidelines ask of normal text.
    EXPECT_GE(label.contrast, 4.5) << design << " label " << label.colour.name().toStdString() << " on "
                                   << boxBack.name().toStdString();

    // The status bar text and the address field are readable too.
    auto* status = c->statusBarView();
    QRect statusRect = rectOf(*status, H);
    QColor statusBack = shot.pixelColor(statusRect.right() - 2, statusRect.top() + 2);
    // Only the left half is searched, so whatever is drawn in the right half cannot stand in for
    // the status text. The inset of 2 leaves out the edge lines.
    EXPECT_GE(inkIn(shot, statusRect.adjusted(2, 2, -statusRect.width() / 2, -2), statusBack).contrast, 4.5) << design;
    QRect addressRect = rectOf(*c->addressField(), H);
    // The sample is taken near the right end at mid height, inside the border and beyond the end
    // of a path that does not fill the field.
    QColor addressBack = shot.pixelColor(addressRect.right() - 3, addressRect.center().y());
    // The frame is trimmed off on all sides because a dark border would otherwise count as
    // readable text.
    EXPECT_GE(inkIn(shot, addressRect.adjusted(2, 2, -2, -2), addressBack).contrast, 4.5) << design;
}

INSTANTIATE_TEST_SUITE_P(BothSkins, BrowseLooks, ::testing::Values("tsb", "tsb2"));

namespace {
// The most frequent colour of a rectangle: the background a label is drawn on.
QColor backgroundIn(const QImage& img, const QRect& r) {
    // Colours are counted by exact value, so two shades that differ by one step are separate
    // entries.
    std::map<QRgb, int> counts;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) ++counts[img.pixel(x, y)];
    // Glyphs cover less of a label than the ground behind them, so the commonest colour is taken
    // as the background. On a tie the lowest QRgb value wins, as the map is ordered and
    // max_element keeps the first. An empty rectangle gives an invalid colour.
    auto best = std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    return best == counts.end() ? QColor() : QColor(best->first);
}

// Walks the tree depth first, the given view included. A hidden view ends the walk for everything
// below it, and empty labels are left out because they have no ink to measure. The pointers are
// borrowed from the view tree.
void collectLabels(pf::View& v, std::vector<ZRSkinStaticTextField*>& out) {
    if (v.isHidden()) return;
    if (auto* f = dynamic_cast<ZRSkinStaticTextField*>(&v); f && !f->stringValue().empty()) out.push_back(f);
    for (const auto& s : v.subviews()) collectLabels(*s, out);
}

class PropertyPanelLooks : public browsetest::CatalogueFolderFixture, public ::testing::WithParamInterface<const char*> {};
} // namespace

// Shows a still, a movie, an album and a group one after another in the same panel, and measures
// the visible labels of each pane in a fresh grab.
TEST_P(PropertyPanelLooks, EveryPaneReadsInTheDesign) {
    const std::string design = GetParam();
    auto skin = std::make_shared<ZRSkin>();
    ASSERT_TRUE(skin->loadDesign(design).ok());
    defaults().setBool_forKey(true, "TevUDPropDetailState");
    defaults().setBool_forKey(true, "TevUDPropPhotoState");
    auto c = makeWindow(pf::Rect(0, 0, 1280, 900));
    c->showWindow(nullptr);
    c->startBrowseFunction();
    // The panel has to be showing, because its labels are judged by the pixels of the window.
    if (!c->isPropertyVisible()) c->doPluginToolButton_tag(nullptr, 80);
    auto* panel = c->propertyViewController();
    ASSERT_NE(panel, nullptr);

    const std::string still = folder_ + "/harbour.jpg";
    {
        auto bmp = ZRBitmap::create(320, 240, 3, 8);
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x) {
                std::uint8_t* p = bmp->row(y) + x * 3;
                p[0] = std::uint8_t(x * 255 / 320), p[1] = std::uint8_t(y), p[2] = 120;
            }
        FileSave saver;
        ASSERT_EQ(saver.saveAsJPEG_atPath_quality_atomically(bmp, still, 0.9f, false), 0);
    }
    // The tags are written before the thumbnail is made from the file. The # after ExposureProgram
    // makes exiftool take 3 as the raw value, not as a printed name, and the single quotes keep a
    // path with spaces in one piece.
    std::system(("exiftool -q -overwrite_original -Make=Tevarne -Model=T1 -ISO=200 -FNumber=4 -ExposureTime=1/250 "
                 "-ExposureProgram#=3 -WhiteBalance=Auto -UserComment=Harbour '" + still + "'").c_str());
    const std::string movie = folder_ + "/clip.mp4";
    ASSERT_TRUE(fixtures::writeMovie(movie, 2, true));
    auto stillThumb = TevKV3Thumbnail::thumbnailWithPath(still);
    stillThumb->setShootingDateTime(TevKV3Date::ullValueWithDate(pf::Date::fromUnix(1715936400)));
    stillThumb->setThumbImage(pf::Image::imageWithContentsOfFile(still));
    auto album = std::make_shared<TevKV3Thumbnail>();
    {
        ITevDB4AlbumDBMgr* mgr = nullptr;
        ITevDB4AlbumDBRecord* rec = nullptr;
        ASSERT_EQ(TevDB4_CreateInstance(IID_ITevDB4AlbumDBMgr, &mgr), kTevDB4_OK);
        ASSERT_EQ(TevDB4_CreateInstance(IID_ITevDB4AlbumDBRecord, &rec), kTevDB4_OK);
        rec->SetName("Summer by the sea");
        std::uint64_t id = 0;
        ASSERT_EQ(mgr->AddAlbumRecord(rec, &id), kTevDB4_OK);
        album->setKind(kTevThumbKindAlbum);
        album->setAlbumDBRecord(rec);
        // Each TevDB4_CreateInstance above is matched by one Release once the test itself is done
        // with the object.
        rec->Release();
        mgr->Release();
    }
    auto group = std::make_shared<TevKV3Thumbnail>();
    group->setKind(kTevThumbKindGroup);
    // The same still serves twice, which makes a group of two without a second file.
    group->setMemberThumbnails({stillThumb, stillThumb});
    group->setShootingDateTime(stillThumb->shootingDateTime());

    const std::pair<const char*, std::shared_ptr<TevKV3Thumbnail>> cases[] = {
        {"still", stillThumb}, {"movie", TevKV3Thumbnail::thumbnailWithPath(movie)}, {"album", album}, {"group", group}};
    for (const auto& [name, thumb] : cases) {
        SCOPED_TRACE(name);
        panel->setThumbnail(thumb);
        for (int i = 0; i < 5; ++i) pf::Application::processEvents();
        QImage shot = pf::ui::contentWidgetOf(c->window())->grab().toImage();
        if (const char* out = std::getenv("LUMIO_SHOT_DIR"))
            shot.save(QString::fromStdString(std::string(out) + "/property-" + design + "-" + name + ".png"));
        const double H = c->window()->contentView()->bounds().height();
        // The labels are collected again for each case, since another thumbnail can change the
        // views in the panel.
        std::vector<ZRSkinStaticTextField*> labels;
        collectLabels(*panel->view(), labels);
        // Without this check a blank pane would pass, as the loop below would have nothing to
        // test.
        EXPECT_GE(labels.size(), 2u);
        for (auto* l : labels) {
            // A label partly outside the window is judged by the part that shows, and one wholly
            // outside is skipped because the grab has no pixels for it.
            const QRect r = rectOf(*l, H).intersected(shot.rect());
            if (r.isEmpty()) continue;
            const QColor back = backgroundIn(shot, r);
            const Ink ink = inkIn(shot, r, back);
            EXPECT_GE(ink.contrast, 4.5) << '"' << l->stringValue() << "\": " << ink.colour.name().toStdString() << " on "
                                         << back.name().toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BothSkins, PropertyPanelLooks, ::testing::Values("tsb", "tsb2"));
