// The colour-mark buttons of a cell are drawn in the open catalogue's mark colours.
#include "ThumbTestSupport.h"

#include "sdk/catalogue/TevDatabase.h"
#include "sdk/catalogue/ZRDBColorMark.h"

#include "platform/ui/ViewPrivate.h"

#include <QImage>
#include <QWidget>

using namespace thumbtest;

namespace {

// The colour drawn in the middle of the cell's mark-2 button.
QColor mark2Colour(ViewHost& host)
{
    // Steps over the cell one unit at a time and averages the points that the view's own hit test
    // calls Mark2, so no button position is written into the test. Points at x 40, 41 and 42 would
    // give a middle of 41.
    const pf::Rect cell = host.view->thumbFrameWithThumbnailIndex(0);
    double sx = 0, sy = 0;
    int n = 0;
    for (double y = cell.origin.y; y < cell.origin.y + cell.size.height; y += 1)
        for (double x = cell.origin.x; x < cell.origin.x + cell.size.width; x += 1)
            if (host.view->cellPartAtPoint_index(pf::Point {x, y}, nullptr) == TevKV3ThumbnailView::CellPart::Mark2) {
                sx += x;
                sy += y;
                ++n;
            }
    EXPECT_GT(n, 0);
    // EXPECT_GT only records a failure and carries on, so this return is what keeps the divisions
    // below from dividing by zero.
    if (n == 0)
        return {};
    const QImage shot = pf::ui::widgetOf(host.view.get())->grab().toImage();
    return shot.pixelColor(int(sx / n), int(sy / n));
}

} // namespace

TEST(MarkColours, ButtonsTakeTheCataloguesColoursAndFollowAChange)
{
    TempFolder tmp;
    ASSERT_TRUE(TevDatabase::initializeLibrary(tmp / "catalogue").ok());
    writeBytes(tmp / "a.jpg", "x");
    // Components run from 0 to 1, so this is full red and blue, read back near 255, 0, 255.
    ASSERT_TRUE(ZRDBColorMark::colorMarkWhich(2)->setColor(ZRDBColor {1, 0, 1, 1}));

    ViewHost host;
    host.view->setNeedDisplayColorMarkRotateButton(true);
    host.view->setThumbnailsFromPathArray({tmp / "a.jpg"});
    host.view->thumbnailAtIndex(0)->setColorMark(2);
    host.relayout();

    QColor c = mark2Colour(host);
    EXPECT_GT(c.red(), 220);
    EXPECT_LT(c.green(), 40);
    EXPECT_GT(c.blue(), 220);

    // No relayout follows, so the new colour must reach the drawing by itself; 0.8 of 255 is 204,
    // above the 180 asked for.
    ASSERT_TRUE(ZRDBColorMark::colorMarkWhich(2)->setColor(ZRDBColor {0, 0.8, 0.8, 1}));
    c = mark2Colour(host);
    EXPECT_LT(c.red(), 40);
    EXPECT_GT(c.green(), 180);
    EXPECT_GT(c.blue(), 180);
    TevDatabase::releaseLibrary();
}
