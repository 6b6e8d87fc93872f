/*
 * Runs the skinned controls against a real design: state changes have to select the right image
 * keys, drawn widgets have to show the skin's pixels, and user actions have to reach delegates.
 * The tests share a single skin object that is loaded on first use and lives until the program
 * ends. A test that switches the design must therefore switch it back, and counts of registered
 * controls can include those of other tests. The last tests cover collapsing a split view and
 * reporting table clicks.
 */
#include "platform/ui/ViewPrivate.h"
#include "platform/ui/Window.h"
#include "sdk/ui/TevNavigationBarView.h"
#include "sdk/ui/ZRButton.h"
#include "sdk/ui/ZRCheckBox.h"
#include "sdk/ui/ZRIconedCell.h"
#include "sdk/ui/ZRSkin.h"
#include "sdk/ui/ZRSkinScrollView.h"
#include "sdk/ui/ZRTextField.h"

#include <QLineEdit>
#include <QWidget>

#include <gtest/gtest.h>

namespace {
// The design is loaded once, on the first call, and later calls return the same object without
// reloading it. The check inside is an EXPECT because a failing ASSERT returns without a value,
// which a lambda returning the skin cannot do.
std::shared_ptr<ZRSkin> lightSkin() {
    static auto skin = [] {
        auto s = std::make_shared<ZRSkin>();
        EXPECT_TRUE(s->loadDesign("tsb").ok());
        return s;
    }();
    return skin;
}
} // namespace

TEST(SkinnedControls, ButtonsPickTheKeysOfTheirState) {
    auto skin = lightSkin();
    auto b = std::make_shared<ZRButton>(pf::Rect(0, 0, 90, 26));
    b->setSkinKeyBase("TEV_IDC_XLB_CMPRISN_AREA_CNTRL_BTN_1");
    EXPECT_EQ(b->currentStateSuffix(), "NORMAL");
    b->setEnabled(false);
    EXPECT_EQ(b->currentStateSuffix(), "DISABLE");
    b->setEnabled(true);
    b->setButtonType(pf::ButtonType::PushOnPushOff);
    // With this set, the suffix gains an ON or OFF part in front of the state, so NORMAL becomes
    // OFF_NORMAL. The click below then flips the push-on, push-off button to ON_NORMAL.
    b->setOnOffStates(true);
    EXPECT_EQ(b->currentStateSuffix(), "OFF_NORMAL");
    b->performClick();
    EXPECT_EQ(b->currentStateSuffix(), "ON_NORMAL");
    // A full key is the base, then the part such as LEFT, then the state suffix. This confirms
    // that the design really has an image for the suffix computed above.
    EXPECT_TRUE(skin->hasImageForSkinKey("TEV_IDC_XLB_CMPRISN_AREA_CNTRL_BTN_1_LEFT_ON_NORMAL"));

    auto box = std::make_shared<ZRCheckBox>(pf::Rect(0, 0, 120, 20));
    EXPECT_EQ(box->currentImageKey(), "TEV_IDC_RAW_THUMBNAIL_CHECK_BOX_OFF");
    box->performClick();
    EXPECT_EQ(box->currentImageKey(), "TEV_IDC_RAW_THUMBNAIL_CHECK_BOX_ON");

    // Drawn: the bezel comes from the skin (not the desktop's style).
    auto win = pf::Window::windowWithContentRect(pf::Rect(0, 0, 200, 60), pf::BorderlessWindowMask);
    auto shown = std::make_shared<ZRButton>(pf::Rect(10, 10, 120, 26));
    shown->setSkinKeyBase("TEV_IDC_BUTTON");
    win->contentView()->addSubview(shown);
    win->orderFront();
    // The widget is rendered to an image so that real pixels can be compared. The samples are
    // taken at mid-width, away from the left and right end pieces.
    QImage img = pf::ui::widgetOf(shown.get())->grab().toImage();
    auto centre = skin->imageForSkinKey("TEV_IDC_BUTTON_CENTER_NORMAL");
    // With two pixels to a point in the skin image, its row 4 lies at the same height as row 2 of
    // the grabbed widget.
    unsigned want = centre->pixelRGBA(int(centre->pixelSize().width / 2), 4);
    QColor got = img.pixelColor(img.width() / 2, 2);
    EXPECT_NEAR(got.red(), int(want >> 24), 24);
    EXPECT_NEAR(got.blue(), int((want >> 8) & 0xff), 24);
}

TEST(SkinnedControls, TextFieldSitsOnTheSkinnedBoxAndFollowsTheSkin) {
    auto skin = lightSkin();
    auto win = pf::Window::windowWithContentRect(pf::Rect(0, 0, 220, 60), pf::BorderlessWindowMask);
    auto field = std::make_shared<ZRTextField>(pf::Rect(10, 10, 160, 22));
    field->setSkinKeyBase("TEV_IDC_TEXT_BOX");
    field->setStringValue("Trip");
    win->contentView()->addSubview(field);
    // Registers the field with the current skin; without this the announcements further down would
    // not reach it and its text colour would stay as it was.
    field->notifyControlIsCreated();
    win->orderFront();
    // The cast gives null if the field is built on some other widget, so the assertion below
    // protects the later uses of the pointer.
    auto* edit = qobject_cast<QLineEdit*>(pf::ui::widgetOf(field.get()));
    ASSERT_NE(edit, nullptr);
    // The palette is read again on each call, so the same lambda shows the colour before and after
    // a change of design.
    auto textColour = [&] { return edit->palette().color(QPalette::Text); };
    EXPECT_EQ(textColour(), QColor(0x30, 0x30, 0x30)); // the light design's text colour
    EXPECT_FALSE(edit->hasFrame());                   // the skin draws the box, not the desktop
    QImage img = edit->grab().toImage();
    auto centre = skin->imageForSkinKey("TEV_IDC_TEXT_BOX_CENTER_NORMAL");
    ASSERT_NE(centre, nullptr);
    unsigned want = centre->pixelRGBA(int(centre->pixelSize().width / 2), 0); // the box's top border
    QColor got = img.pixelColor(img.width() / 2, 0);
    EXPECT_NEAR(got.red(), int(want >> 24), 24);

    ASSERT_TRUE(skin->loadDesign("tsb2").ok());
    skin->notifySkinIsChanged();
    EXPECT_EQ(textColour(), QColor(0xe0, 0xe0, 0xe0)); // the dark design's
    // Restyling must leave the contents alone: the text set before the change is still there.
    EXPECT_EQ(field->stringValue(), "Trip");
    ASSERT_TRUE(skin->loadDesign("tsb").ok()); // the other tests draw with the light design
    skin->notifySkinIsChanged();
    EXPECT_EQ(textColour(), QColor(0x30, 0x30, 0x30));
}

TEST(SkinnedControls, IconedCellPlacesIconAndTitle) {
    lightSkin();
    ZRIconedCell cell;
    pf::Rect f(0, 0, 200, 18);
    EXPECT_EQ(cell.iconRectForBounds(f).width(), 0); // no icon: the title starts at the edge
    cell.setImage(pf::Image::imageWithSize(pf::Size{16, 16}));
    // The 16 point icon is centred in the height of 18, so y is (18 - 16) / 2 = 1, after a left
    // inset of 3. The title follows at 3 + 16 + 4 = 23.
    EXPECT_EQ(cell.iconRectForBounds(f), pf::Rect(3, 1, 16, 16));
    EXPECT_EQ(cell.titleRectForBounds(f).minX(), 23);
}

namespace {
// Records the callbacks as strings in the order they arrive, so one comparison checks which were
// made, how often and in what sequence. The title entry reads the field at the moment of the call.
class NavWatcher : public TevNavigationBarViewDelegate {
public:
    std::vector<std::string> calls;
    void navigationBarGoBack(TevNavigationBarView&) override { calls.push_back("back"); }
    void navigationBarGoPrev(TevNavigationBarView&) override { calls.push_back("prev"); }
    void navigationBarGoNext(TevNavigationBarView&) override { calls.push_back("next"); }
    void navigationBarEditedTitle(TevNavigationBarView& bar) override {
        calls.push_back("title " + bar.titleTextField()->stringValue());
    }
};
} // namespace

TEST(SkinnedControls, NavigationBarShowsItsVisibleItems) {
    lightSkin();
    auto bar = std::make_shared<TevNavigationBarView>(pf::Rect(0, 0, 400, 26));
    NavWatcher w;
    bar->setDelegate(&w);
    bar->setVisibleItems(TevNavigationBarView::TitleItem);
    EXPECT_TRUE(bar->backButton()->isHidden());
    EXPECT_TRUE(bar->prevItemButton()->isHidden());
    EXPECT_TRUE(bar->nextItemButton()->isHidden());
    EXPECT_FALSE(bar->titleTextField()->isHidden());
    // The extent of the title when it is alone serves as the baseline. With all items shown it has
    // to start further right, making room for the back button, and end further left, making room
    // for the previous and next buttons.
    double titleOnly = bar->titleTextField()->frame().minX();
    double titleEnd = bar->titleTextField()->frame().maxX();
    // 15 sets all four item bits. Clearing 6 from it later leaves 9, the back and title items.
    bar->setVisibleItems(15);
    EXPECT_GT(bar->titleTextField()->frame().minX(), titleOnly);
    EXPECT_LT(bar->titleTextField()->frame().maxX(), titleEnd);
    EXPECT_GE(bar->prevItemButton()->frame().minX(), bar->titleTextField()->frame().maxX());
    EXPECT_LT(bar->prevItemButton()->frame().maxX(), bar->nextItemButton()->frame().minX());
    // Without a sibling: back and title only (bits 4 and 2 cleared).
    bar->setVisibleItems(15 & ~6u);
    EXPECT_FALSE(bar->backButton()->isHidden());
    EXPECT_TRUE(bar->prevItemButton()->isHidden());
    bar->setVisibleItems(15);
    bar->backButton()->performClick();
    bar->prevItemButton()->performClick();
    bar->nextItemButton()->performClick();
    bar->titleTextField()->setStringValue("Trip");
    // Calls the end-of-editing handler directly, as no real typing takes place. Setting the string
    // alone reports nothing, which is why the list below holds just one title entry.
    bar->controlTextDidEndEditing(*bar->titleTextField(), 0);
    EXPECT_EQ(w.calls, (std::vector<std::string>{"back", "prev", "next", "title Trip"}));
    // The watcher is declared after the bar and so is destroyed before it; clearing the pointer
    // keeps the bar from holding a dangling delegate.
    bar->setDelegate(nullptr);

    auto scroll = std::make_shared<ZRSkinScrollView>(pf::Rect(0, 0, 100, 100));
    scroll->notifyControlIsCreated();
    // Only a lower bound can be checked, because the shared skin may still count controls that
    // other tests registered.
    EXPECT_GE(lightSkin()->numberOfControls(), 1u);
}

#include "sdk/ui/ZRHorizontalSplitView.h"

TEST(SkinnedControls, SplitViewCollapsesItsLastPaneAndBringsItBack) {
    auto split = std::make_shared<ZRHorizontalSplitView>(pf::Rect(0, 0, 1000, 400));
    auto a = std::make_shared<pf::View>(pf::Rect(0, 0, 600, 400));
    // The widths 600 and 391 leave 9 of the 1000 points for the divider.
    auto b = std::make_shared<pf::View>(pf::Rect(0, 0, 391, 400));
    split->addSubview(a);
    split->addSubview(b);
    split->adjustSubviews();
    EXPECT_FALSE(split->getIsCollapse());
    split->setCollapse(true);
    EXPECT_TRUE(split->getIsCollapse());
    // The first pane takes everything except the divider, which keeps its place while the last
    // pane is collapsed.
    EXPECT_EQ(a->frame().width(), 1000 - split->dividerThickness());
    split->setCollapse(false);
    EXPECT_FALSE(split->getIsCollapse());
    // The width from before the collapse is remembered and given back, and the first pane shrinks
    // to what is left.
    EXPECT_EQ(b->frame().width(), 391);
    EXPECT_EQ(a->frame().width() + b->frame().width() + split->dividerThickness(), 1000);
    // A single pane never collapses.
    auto one = std::make_shared<ZRHorizontalSplitView>(pf::Rect(0, 0, 100, 100));
    one->addSubview(std::make_shared<pf::View>(pf::Rect(0, 0, 100, 100)));
    one->setCollapse(true);
    // The request is ignored rather than recorded, so the flag stays false as well.
    EXPECT_FALSE(one->getIsCollapse());
}

#include "sdk/ui/ZRTableView.h"

namespace {
// Serves as both data source and delegate, and counts the selection reports that the table sends.
struct ThreeRows : pf::TableViewDataSource, pf::TableViewDelegate {
    int changes = 0;
    long numberOfRowsInTableView(pf::TableView&) override { return 3; }
    void tableViewSelectionDidChange(pf::TableView&) override { ++changes; }
};
} // namespace

TEST(SkinnedControls, TableReportsClicksOnTheSelectedRowWhenAsked) {
    lightSkin();
    ThreeRows rows;
    auto t = std::make_shared<ZRTableView>(pf::Rect(0, 0, 100, 300));
    t->addTableColumn(std::make_shared<pf::TableColumn>("label"));
    t->setRowHeight(18);
    t->setDelegate(&rows);
    t->setDataSource(&rows);
    // The height depends on the number of rows, so the data source has to be set first. The result
    // of 60 is three rows of 18 plus 2 points of spacing for each.
    t->fitHeight();
    EXPECT_EQ(t->frame().height(), 60);
    auto win = pf::Window::windowWithContentRect(pf::Rect(0, 0, 100, 60), pf::BorderlessWindowMask);
    win->contentView()->addSubview(t);
    // Row 1 is at y 20..40 of the flipped table, so window y 30 (from the bottom of 60).
    pf::Event click = pf::Event::mouseEvent(pf::Event::Type::LeftMouseDown, pf::Point{10, 30}, 0, win.get());
    t->mouseDown(click);
    EXPECT_EQ(t->selectedRow(), 1);
    EXPECT_EQ(rows.changes, 1);
    // The row is already selected, so by default a second click changes nothing and sends no
    // report.
    t->mouseDown(click);
    EXPECT_EQ(rows.changes, 1);
    // With this on, a click on the selected row is reported through the same delegate method,
    // although the selection itself stays the same.
    t->setNotifyMouseDownInSelectedCell(true);
    t->mouseDown(click);
    EXPECT_EQ(rows.changes, 2);
    t->setDelegate(nullptr);
}
