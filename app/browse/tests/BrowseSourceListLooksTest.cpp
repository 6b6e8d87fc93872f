// The source-list column as a user sees it, in both skin designs: every row of
// the recent actions and of the library table lies inside the column, its label
// fits its row and is readable. With LUMIO_SHOT_DIR set, the drawn window is
// written there as sourcelist-<skin>-<tab>.png.
#include "platform/testing/ContrastRatio.h"
#include "app/browse/tests/BrowseTestSupport.h"

#include "app/navigation/TevKV3SourceListTableView.h"
#include "app/navigation/TevSourceListArea.h"
#include "platform/ui/Font.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewPrivate.h"
#include "sdk/ui/ZRSkin.h"

#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

using browsetest::BrowseFixture;

namespace {

using pf::testing::contrastRatio;

// Each line of a row is compared with the row's own colour at its right end on
// that line (a selected row's highlight runs from light to dark).
struct RowInk {
    double contrast = 1; // the strongest against the line's background
    int first = -1, last = -1; // lines holding ink
};
RowInk inkOfRow(const QImage& img, const QRect& label, int backgroundX) {
    RowInk ink;
    for (int y = std::max(0, label.top()); y <= std::min(img.height() - 1, label.bottom()); ++y) {
        QColor background = img.pixelColor(backgroundX, y);
        for (int x = std::max(0, label.left()); x <= std::min(img.width() - 1, label.right()); ++x) {
            double k = contrastRatio(img.pixelColor(x, y), background);
            ink.contrast = std::max(ink.contrast, k);
            if (k > 2) {
                if (ink.first < 0) ink.first = y;
                ink.last = y;
            }
        }
    }
    return ink;
}

class SourceListLooks : public BrowseFixture, public ::testing::WithParamInterface<const char*> {};

} // namespace

TEST_P(SourceListLooks, RowsLieInTheColumnAndTheirLabelsFit) {
    const std::string design = GetParam();
    auto skin = std::make_shared<ZRSkin>();
    ASSERT_TRUE(skin->loadDesign(design).ok());
    defaults().setBool_forKey(true, "TevUDGuideDisplayed");
    auto c = makeWindow(pf::Rect(0, 0, 1280, 800));
    c->showWindow(nullptr);
    c->startBrowseFunction();
    auto* area = c->sourceListArea();
    ASSERT_TRUE(area);

    for (long tab : {1L, 2L}) {
        c->setSourceListSelectedTab(tab);
        for (int i = 0; i < 5; ++i) pf::Application::processEvents();
        QWidget* content = pf::ui::contentWidgetOf(c->window());
        QImage shot = content->grab().toImage();
        if (const char* out = std::getenv("LUMIO_SHOT_DIR"))
            shot.save(QString::fromStdString(std::string(out) + "/sourcelist-" + design + "-" + std::to_string(tab) + ".png"));
        const double H = c->window()->contentView()->bounds().height();
        pf::Rect column = c->treeView()->convertRect_toView(c->treeView()->bounds(), nullptr);

        std::vector<std::shared_ptr<TevKV3SourceListTableView>> tables = {area->sourceListRecentActionTable()};
        if (tab == 2) tables.push_back(area->sourceListAlbumTable());
        for (const auto& table : tables) {
            // The table is no wider than what its scroll view shows, and its last column ends inside it.
            EXPECT_LE(table->frame().width(), table->enclosingScrollView()->contentSize().width + 0.5) << design << " tab " << tab;
            pf::Rect lastColumn = table->rectOfColumn(table->numberOfColumns() - 1);
            EXPECT_LE(lastColumn.maxX(), table->frame().width() + 0.5) << design << " tab " << tab;
            const long rows = table->numberOfRows();
            ASSERT_GE(rows, 2) << design << " tab " << tab;
            for (long row = 0; row < rows; ++row) {
                pf::Rect r = table->convertRect_toView(table->rectOfRow(row), nullptr);
                EXPECT_GE(r.minY(), column.minY() - 0.5) << design << " tab " << tab << " row " << row;
                EXPECT_LE(r.maxY(), column.maxY() + 0.5) << design << " tab " << tab << " row " << row;
                EXPECT_GE(r.minX(), column.minX() - 0.5) << design << " tab " << tab << " row " << row;
                EXPECT_LE(r.maxX(), column.maxX() + 0.5) << design << " tab " << tab << " row " << row;
                QRect q(int(std::lround(r.minX())), int(std::lround(H - r.maxY())), int(r.width()), int(r.height()));
                // The label column starts after the 16-point icon.
                RowInk ink = inkOfRow(shot, q.adjusted(26, 0, -30, 0), q.right() - 2);
                EXPECT_GE(ink.contrast, 4.5) << design << " tab " << tab << " row " << row;
                // Glyphs keep clear of the row's edges: nothing cut at top or bottom.
                EXPECT_GT(ink.first, q.top()) << design << " tab " << tab << " row " << row;
                EXPECT_LT(ink.last, q.bottom()) << design << " tab " << tab << " row " << row;
            }
            if (auto* column = table->tableColumnWithIdentifier("label"); column && column->dataCell()) {
                pf::Font f = column->dataCell()->font();
                EXPECT_TRUE(f.bold);
                EXPECT_LE(f.lineHeight(), table->rowHeight()) << design;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BothSkins, SourceListLooks, ::testing::Values("tsb", "tsb2"));
