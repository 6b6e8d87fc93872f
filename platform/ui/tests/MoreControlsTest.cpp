/*
 * Checks the state and geometry of single controls without putting them in a window. Each test
 * builds a control with a fixed frame, changes it through its setters or a simulated click, and
 * compares the result with exact values. The origin of these frames is at the bottom left, so a
 * larger y lies nearer the top.
 */
#include "platform/ui/Box.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Matrix.h"
#include "platform/ui/ProgressIndicator.h"
#include "platform/ui/TabView.h"
#include "platform/ui/TextView.h"

#include <gtest/gtest.h>

using namespace pf;

TEST(MoreControls, RadioMatrixKeepsOneCellOn) {
    auto m = std::make_shared<Matrix>(Rect(0, 0, 100, 60), MatrixMode::Radio, ButtonType::Radio, 3, 1);
    m->cellAtRow_column(1, 0)->setTag(20);
    m->cellAtRow_column(2, 0)->setTag(30);
    // A new radio matrix already has its first row on, before any click.
    EXPECT_EQ(m->selectedRow(), 0);
    std::vector<long> tags;
    // The cast relies on the handler being given the matrix itself and not the cell that was
    // clicked.
    m->setHandler([&](Control& c) { tags.push_back(static_cast<Matrix&>(c).selectedTag()); });
    m->cellAtRow_column(2, 0)->performClick();
    EXPECT_EQ(tags, std::vector<long>{30});
    EXPECT_EQ(m->cellAtRow_column(0, 0)->state(), OffState);
    EXPECT_EQ(m->cellAtRow_column(2, 0)->state(), OnState);
    EXPECT_TRUE(m->selectCellWithTag(20));
    EXPECT_EQ(m->selectedRow(), 1);
    // A tag that no cell carries is reported by false.
    EXPECT_FALSE(m->selectCellWithTag(99));
    // Row 0 is the top row.
    EXPECT_EQ(m->cellAtRow_column(0, 0)->frame().minY(), 40);
}

namespace {
// Turns down the page labelled "locked" and logs the label of each page reported as selected.
class Refuse : public TabViewDelegate {
public:
    std::vector<std::string> did;
    std::optional<bool> tabView_shouldSelectTabViewItem(TabView&, TabViewItem& i) override { return i.label() != "locked"; }
    void tabView_didSelectTabViewItem(TabView&, TabViewItem& i) override { did.push_back(i.label()); }
};
} // namespace

TEST(MoreControls, TabViewShowsTheSelectedPage) {
    auto tabs = std::make_shared<TabView>(Rect(0, 0, 300, 200));
    Refuse d;
    tabs->setDelegate(&d);
    for (auto name : {"folder", "calendar", "locked"}) {
        auto item = std::make_shared<TabViewItem>(Value(name));
        item->setLabel(name);
        tabs->addTabViewItem(item);
    }
    EXPECT_EQ(tabs->selectedTabViewItem()->label(), "folder");
    // Only the selected page hangs in the view tree; the others have no superview until their turn
    // comes.
    EXPECT_EQ(tabs->tabViewItemAtIndex(0)->view()->superview(), tabs.get());
    tabs->selectTabViewItemWithIdentifier(Value("calendar"));
    EXPECT_EQ(tabs->tabViewItemAtIndex(0)->view()->superview(), nullptr);
    EXPECT_EQ(tabs->tabViewItemAtIndex(1)->view()->frame(), tabs->contentRect());
    tabs->selectTabViewItemAtIndex(2);
    EXPECT_EQ(tabs->selectedTabViewItem()->label(), "calendar");
    // "folder" is logged because the first page added becomes selected and the delegate was
    // already set by then. The refused page leaves no entry.
    EXPECT_EQ(d.did, (std::vector<std::string>{"folder", "calendar"}));
    // Removing the selected page passes the selection to the one that follows, even though the
    // delegate turned that page down when it was asked for.
    tabs->removeTabViewItem(tabs->tabViewItemAtIndex(1).get());
    EXPECT_EQ(tabs->selectedTabViewItem()->label(), "locked");
    // `d` is declared after `tabs` and so destroyed first; the tab view has to let go of it before
    // that.
    tabs->setDelegate(nullptr);
}

TEST(MoreControls, ImageViewPlacesItsImage) {
    auto img = Image::imageWithSize(Size{200, 100});
    auto v = std::make_shared<ImageView>(Rect(0, 0, 100, 100));
    v->setImage(img);
    // The scale is the smaller of 100/200 and 100/100, so 0.5 gives 100 x 50, and (100 - 50) / 2
    // leaves 25 below.
    EXPECT_EQ(v->imageRect(), Rect(0, 25, 100, 50)); // proportionally down, centred
    v->setImageScaling(ImageScaling::AxesIndependently);
    EXPECT_EQ(v->imageRect(), Rect(0, 0, 100, 100));
    auto small = Image::imageWithSize(Size{20, 10});
    v->setImage(small);
    v->setImageScaling(ImageScaling::ProportionallyDown);
    v->setImageAlignment(ImageAlignment::TopLeft);
    // The 20 x 10 image keeps its size, and its top edge meets the view's at y = 100 - 10 = 90.
    EXPECT_EQ(v->imageRect(), Rect(0, 90, 20, 10)); // never enlarged
    v->setImageScaling(ImageScaling::ProportionallyUpOrDown);
    v->setImageAlignment(ImageAlignment::Center);
    // Enlarging is allowed now: the smaller of 100/20 and 100/10 is 5, which gives 100 x 50.
    EXPECT_EQ(v->imageRect(), Rect(0, 25, 100, 50));
}

TEST(MoreControls, ProgressBoxTextComboAndDate) {
    auto p = std::make_shared<ProgressIndicator>(Rect(0, 0, 200, 20));
    p->setIndeterminate(false);
    p->setMaxValue(50);
    p->setDoubleValue(80);
    EXPECT_EQ(p->doubleValue(), 50);
    // The step starts from the clamped 50 and not from the 80 that was asked for, hence 30.
    p->incrementBy(-20);
    EXPECT_EQ(p->doubleValue(), 30);
    p->setStyle(ProgressIndicatorStyle::Spinning);
    p->startAnimation();
    EXPECT_TRUE(p->isAnimating());
    p->stopAnimation();

    auto box = std::make_shared<Box>(Rect(0, 0, 200, 100));
    box->setTitlePosition(TitlePosition::NoTitle);
    // Without a title the margin is 6 on each side: 200 - 12 = 188 and 100 - 12 = 88.
    EXPECT_EQ(box->contentView()->frame(), Rect(6, 6, 188, 88));

    auto text = std::make_shared<TextView>(Rect(0, 0, 200, 100));
    text->setString("line 1\nline 2");
    EXPECT_EQ(text->string(), "line 1\nline 2");
    text->setEditable(false);
    text->insertText("x");
    EXPECT_EQ(text->string(), "line 1\nline 2");

    auto combo = std::make_shared<ComboBox>(Rect(0, 0, 150, 24));
    combo->addItemsWithObjectValues({"smtp.example.org", "mail.example.org"});
    combo->selectItemAtIndex(1);
    EXPECT_EQ(combo->stringValue(), "mail.example.org");
    combo->setStringValue("typed");
    // Text that matches no item clears the selected index but leaves the list alone.
    EXPECT_EQ(combo->indexOfSelectedItem(), -1);
    EXPECT_EQ(combo->numberOfItems(), 2);

    auto date = std::make_shared<DatePicker>(Rect(0, 0, 150, 24));
    Date d = Date::fromUnix(1700000000);
    date->setDateValue(d);
    EXPECT_EQ(date->dateValue(), d);
    date->setMinDate(Date::fromUnix(1800000000));
    // The new minimum lies after the current value, so the value is pulled up to it.
    EXPECT_EQ(date->dateValue(), Date::fromUnix(1800000000));
}
