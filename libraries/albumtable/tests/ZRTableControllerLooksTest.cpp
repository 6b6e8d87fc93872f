// The album table as a user sees it, in both skin designs: pictures beside three
// readable lines per row. With LUMIO_SHOT_DIR set, the window is written there as
// albumtable-<skin>.png.
#include "libraries/albumtable/ZRTableController.h"

#include "platform/Task.h"
#include "platform/testing/ContrastRatio.h"
#include "platform/ui/Application.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewPrivate.h"
#include "platform/ui/Window.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/ui/ZRSkin.h"

#include <QImage>
#include <QWidget>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// The parameter is the name of a skin design; it goes to loadDesign and into the file name of the
// saved picture.
class AlbumTableLooks : public ::testing::TestWithParam<const char*> {};

} // namespace

TEST_P(AlbumTableLooks, RowsShowPictureAndReadableText) {
    const std::string design = GetParam();
    pf::Application::sharedApplication();
    ASSERT_TRUE(ZRLocalize::localizeObject(std::string(LUMIO_SOURCE_DIR) + "/sdk/core/resources/localizeStrings.tlc").ok());
    auto skin = std::make_shared<ZRSkin>();
    ASSERT_TRUE(skin->loadDesign(design).ok());
    // mkdtemp overwrites the six X characters in place, so the path has to be a writable string,
    // and afterwards t holds the name of the real folder.
    std::string t = (fs::temp_directory_path() / "albumlooks-XXXXXX").string();
    ASSERT_NE(::mkdtemp(t.data()), nullptr);
    const char* colours[] = {"orange", "teal", "purple"};
    auto window = std::make_shared<pf::Window>(pf::Rect(0, 0, 420, 380), pf::TitledWindowMask);
    auto scroll = std::make_shared<pf::ScrollView>(pf::Rect(0, 0, 420, 380));
    auto table = std::make_shared<pf::TableView>(pf::Rect(0, 0, 420, 380));
    auto column = std::make_shared<pf::TableColumn>("name");
    column->setWidth(416);
    table->addTableColumn(column);
    scroll->setDocumentView(table);
    window->contentView()->addSubview(scroll);
    auto controller = ZRTableController::init();
    // The controller keeps a plain pointer to the table. It is declared after the table, so at the
    // end of the test it is destroyed first.
    controller->initTableView(table.get());
    for (int i = 0; i < 3; ++i) {
        const std::string p = t + "/first" + std::to_string(i) + ".png";
        // The middle picture is a portrait and the other two are landscape, so both ways of
        // fitting into 160 x 120 are on screen.
        auto r = pf::Task::run("/usr/bin/convert", {"-size", i == 1 ? "90x160" : "200x120", std::string("xc:") + colours[i], p});
        ASSERT_TRUE(r && r->status == 0);
        // The sizes are 1.5, 3 and 4.5 MB, so each row has a third line in MB.
        controller->addRowArray_albumName({{"ID", pf::Value(std::int64_t(i))},
                                           {"AlbumName", pf::Value("Album " + std::to_string(i + 1))},
                                           {"FileCount", pf::Value(std::to_string(10 * (i + 1)))},
                                           {"FileSize", pf::Value(std::int64_t(1536) * 1024 * (i + 1))},
                                           {"Files", pf::Value(pf::Array{pf::Value(p)})}},
                                          "");
    }
    controller->reloadTableView();
    window->makeKeyAndOrderFront();
    // Several rounds of events let the window lay out and paint before its content is grabbed.
    for (int i = 0; i < 5; ++i) pf::Application::processEvents();
    QImage shot = pf::ui::contentWidgetOf(window.get())->grab().toImage();
    if (const char* out = std::getenv("LUMIO_SHOT_DIR"))
        shot.save(QString::fromStdString(std::string(out) + "/albumtable-" + design + ".png"));
    // In each row: dark text right of the picture on a light background.
    for (int row = 0; row < 3; ++row) {
        const pf::Rect r = table->rectOfRow(row);
        const int top = int(r.minY()), bottom = int(r.maxY());
        // The background is sampled near the right edge, just below the row's top, away from the
        // picture and the scanned text band.
        const QColor back = shot.pixelColor(shot.width() - 8, top + 4);
        double best = 1;
        // The scan starts at x = 170, past the 160 wide picture, and keeps the strongest contrast
        // found. A ratio of 1 means equal colours, so it is the lowest possible start.
        for (int y = top; y < bottom && y < shot.height(); ++y)
            for (int x = 170; x < 360; ++x) best = std::max(best, pf::testing::contrastRatio(shot.pixelColor(x, y), back));
        // 4.5 is the usual accessibility minimum for normal text.
        EXPECT_GE(best, 4.5) << design << " row " << row;
        // The picture's own colour is shown at the left.
        const QColor mid = shot.pixelColor(80, (top + bottom) / 2);
        // x = 80 is the middle of the picture area. The portrait, 90 x 160 scaled to 120 high, is
        // still about 67 wide there, so its colour covers this point too.
        EXPECT_NE(mid, QColor(Qt::white)) << design << " row " << row;
    }
    window->close();
    fs::remove_all(t);
}

INSTANTIATE_TEST_SUITE_P(BothSkins, AlbumTableLooks, ::testing::Values("tsb", "tsb2"));
