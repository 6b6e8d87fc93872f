// The thumbnail control bar of a real browse window: which controls each display
// information takes, their places, the order in which they give way as the bar
// narrows, the separators, the sort pop-up and the selection buttons.
#include "app/browse/tests/BrowseTestSupport.h"
#include "app/browse/tests/BrowseTestPictures.h"

#include "app/browse/ZRThumbToolViewFolderView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/PopUpButton.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using browsetest::spinUntil;

namespace {

// Opens a window on three pictures and keeps its control bar at hand. Tests give the bar a display
// information and a width, then read back which controls stand where.
class BrowseControlBar : public browsetest::CatalogueFolderFixture {
protected:
    void SetUp() override {
        CatalogueFolderFixture::SetUp();
        if (HasFatalFailure()) return;
        // Set before the window is made, so that the bar starts out with its colour-mark controls.
        defaults().setBool_forKey(true, "TevUDVisibleColorMarksInControlArea");
        defaults().setObject_forKey(pf::Value(folder_), "zrBWOpenDirPathKey");
        for (const char* n : {"a.jpg", "b.jpg", "c.jpg"}) ASSERT_TRUE(browsetest::writeTestJPEG(path(n)));
        window_ = makeWindow();
        window_->showWindow(nullptr);
        window_->startBrowseFunction();
        bar_ = window_->thumbnailToolViewFolder();
        ASSERT_NE(bar_, nullptr);
    }
    void TearDown() override {
        // The checks for null matter when SetUp() stopped before the window was made, since
        // TearDown() runs even then.
        if (window_ && window_->window()) window_->window()->close();
        window_.reset();
        CatalogueFolderFixture::TearDown();
    }

    // Every control the bar places, by a short name.
    std::map<std::string, pf::View*> named() const {
        // Groups such as the slider, the marks and the sort pop-up are represented by their parent
        // view, so a position is that of the whole group. A pointer may be null, which shown()
        // allows for.
        const auto& c = bar_->controls();
        return {{"delete", c.deleteButton.get()},
                {"offUpload", c.turnOffSNSUploadFlagButton.get()},
                {"offFavorite", c.turnOffFavoriteButton.get()},
                {"ccw", c.rotateCCWButton.get()},
                {"cw", c.rotateCWButton.get()},
                {"favorite", c.favoriteButton.get()},
                {"marks", c.atrelButtonsParentView.get()},
                {"suggestion", bar_->suggestionButton()},
                {"slider", c.thumbSizeSliderParentView.get()},
                {"markFilter", c.markButtonsParentView.get()},
                {"focus", c.focusFrameButton.get()},
                {"upload", c.queryWithSNSUploadFlagButton.get()},
                {"sort", c.sortPopParentView.get()},
                {"face", bar_->faceThumbButtonsParentView()}};
    }
    // Lists the visible controls from left to right by sorting pairs of left edge and name. To
    // count as shown, a control must be a direct subview of the bar and not hidden, so one that
    // was taken out is left out too.
    std::vector<std::string> shown() const {
        std::vector<std::pair<double, std::string>> at;
        for (const auto& [name, v] : named())
            if (v && v->superview() == bar_ && !v->isHidden()) at.emplace_back(v->frame().minX(), name);
        std::sort(at.begin(), at.end());
        std::vector<std::string> out;
        for (const auto& p : at) out.push_back(p.second);
        return out;
    }
    // Adds each test result as 0 or 1, with the same idea of visible as shown().
    std::size_t shownSeparators() const {
        std::size_t n = 0;
        for (const auto& s : bar_->separatorViewArray()) n += s->superview() == bar_ && !s->isHidden();
        return n;
    }
    // Changes the width and keeps the height. The tests rely on the new size making the bar place
    // its controls again.
    void layOut(double width) { bar_->setFrameSize(pf::Size(width, bar_->frame().height())); }

    std::shared_ptr<ZRBrowsWindowController> window_;
    // The window owns the bar, so this pointer is good only while window_ lives.
    ZRThumbToolViewFolderView* bar_ = nullptr;
};

// Starts from the default display information, which already has the rotate, mark, sort, upload,
// focus and slider controls. With the switches set here, all fourteen names of named() are shown.
TevControlAreaDispInfoRef everything() {
    auto info = TevControlAreaDispInfo::dispInfo();
    info->setVisibleDeleteButton(true);
    info->setVisibleTurnOffSNSUploadFlagButton(true);
    info->setVisibleTurnOffFavoriteButton(true);
    info->setVisibleFavoriteButton(true);
    info->setVisibleSuggestionButton(true);
    info->setVisibleFaceThumbButtons(true);
    return info;
}

TEST_F(BrowseControlBar, EachDisplayInformationTakesItsControlsInTheirPlaces) {
    auto favoriteFirst = TevControlAreaDispInfo::dispInfo();
    favoriteFirst->setVisibleDeleteButton(false);
    favoriteFirst->setVisibleRotateButtons(false);
    favoriteFirst->setVisibleFavoriteButton(true);
    auto uploadLeft = TevControlAreaDispInfo::dispInfo();
    uploadLeft->setSnsUploadFlagButtonIsLeft(true);
    uploadLeft->setVisibleSortPopUp(false);
    auto bare = TevControlAreaDispInfo::dispInfo();
    // Goes through pointers to seven setter functions and calls each with false, which leaves the
    // slider as the one control.
    for (auto f : {&TevControlAreaDispInfo::setVisibleDeleteButton, &TevControlAreaDispInfo::setVisibleRotateButtons,
                   &TevControlAreaDispInfo::setVisibleMarkButtons, &TevControlAreaDispInfo::setVisibleQueryMarkButtons,
                   &TevControlAreaDispInfo::setVisibleQuerySNSUploadFlagButton, &TevControlAreaDispInfo::setVisibleSortPopUp,
                   &TevControlAreaDispInfo::setVisibleFocusFrameButton})
        ((*bare).*f)(false);
    struct Row {
        const char* what;
        // Null is not the same as a default display information: with null the favourite button is
        // shown, while a default one leaves it out.
        TevControlAreaDispInfoRef info;
        // False takes away both the marks and the mark filter, as the second row shows.
        bool colourMarks;
        std::vector<std::string> leftToRight;
        std::size_t separators;
    };
    const Row rows[] = {
        {"no display information", nullptr, true,
         {"delete", "ccw", "cw", "favorite", "marks", "sort", "upload", "focus", "markFilter", "slider"}, 2},
        {"colour marks off", nullptr, false, {"delete", "ccw", "cw", "favorite", "sort", "upload", "focus", "slider"}, 2},
        {"every control", everything(), true,
         {"delete", "offUpload", "offFavorite", "ccw", "cw", "favorite", "marks", "suggestion", "face", "sort", "upload",
          "focus", "markFilter", "slider"},
         3},
        {"favourite first", favoriteFirst, true, {"favorite", "marks", "sort", "upload", "focus", "markFilter", "slider"}, 1},
        {"upload filter on the left", uploadLeft, true,
         {"delete", "ccw", "cw", "marks", "upload", "focus", "markFilter", "slider"}, 2},
        {"only the slider", bare, true, {"slider"}, 0},
    };
    for (const auto& r : rows) {
        // The bar reads the setting again when the preferences are confirmed.
        defaults().setBool_forKey(r.colourMarks, "TevUDVisibleColorMarksInControlArea");
        // The setting has to be written before this is posted, because the bar reads it while
        // handling the notification.
        pf::NotificationCenter::defaultCenter().postNotificationName_object("zrOptionDlgPushedOkButtonNotification", nullptr);
        bar_->setDispInfo(r.info);
        // Wide enough for the full set, so a missing control is due to the display information and
        // not to lack of room.
        layOut(1600);
        EXPECT_EQ(shown(), r.leftToRight) << r.what;
        EXPECT_EQ(shownSeparators(), r.separators) << r.what;
        // The left group starts at the left edge, the right group ends at the right edge, no gaps.
        const auto order = shown();
        auto n = named();
        EXPECT_DOUBLE_EQ(n["slider"]->frame().maxX(), bar_->bounds().width()) << r.what;
        // With just the slider there is no left group, and the first control shown stands at the
        // right edge instead.
        if (order.front() != "slider") {
            EXPECT_DOUBLE_EQ(n[order.front()]->frame().minX(), 0) << r.what;
        }
    }
    // The favourite button first: the one separator stands between it and the marks.
    defaults().setBool_forKey(true, "TevUDVisibleColorMarksInControlArea");
    pf::NotificationCenter::defaultCenter().postNotificationName_object("zrOptionDlgPushedOkButtonNotification", nullptr);
    bar_->setDispInfo(favoriteFirst);
    layOut(1600);
    // Makes sure there is a separator before front() is used.
    ASSERT_EQ(shownSeparators(), 1u);
    const auto& sep = *bar_->separatorViewArray().front();
    // The separator fills the gap exactly: it starts where the favourite button ends and stops
    // where the marks begin, so the marks start 5 to the right of the button.
    EXPECT_DOUBLE_EQ(sep.frame().minX(), bar_->controls().favoriteButton->frame().maxX());
    EXPECT_DOUBLE_EQ(sep.frame().maxX(), bar_->controls().atrelButtonsParentView->frame().minX());
    EXPECT_DOUBLE_EQ(sep.frame().width(), 5);
    // The focus-frame switch holds the window's setting.
    window_->doPluginToolButton_tag(nullptr, 2271);
    window_->adjustControlAreaWithThumbnailView(*window_->firstThumbnailView());
    EXPECT_EQ(bar_->focusFrameButtonState(), defaults().boolForKey("TevUDFocusFrameBrowse"));
}

// Narrows the bar from 2000 to 40 in steps of 1 and notes when each control disappears. The order
// is then read from those widths.
TEST_F(BrowseControlBar, ANarrowingBarGivesWayInItsFixedOrder) {
    bar_->setDispInfo(everything());
    layOut(2000);
    const std::vector<std::string> all = shown();
    // Every name in named() has to be visible at the start; a control missing from the outset
    // would seem to have given way first.
    ASSERT_EQ(all.size(), 14u) << testing::PrintToString(all);
    // The width at which each control is gone for good.
    std::map<std::string, double> goneAt;
    std::map<std::string, double> cwPlaces;
    const pf::View* ccw = bar_->controls().rotateCCWButton.get();
    bool oneRotateSeen = false;
    for (double w = 2000; w >= 40; w -= 1) {
        layOut(w);
        const auto now = shown();
        // Keeps the first width at which a name is missing. As the bar goes from wide to narrow, a
        // larger number means that the control gave way earlier.
        for (const auto& name : all)
            if (std::find(now.begin(), now.end(), name) == now.end() && !goneAt.count(name)) goneAt[name] = w;
        // Controls never cover each other, and the separators stay between controls.
        auto n = named();
        std::vector<pf::Rect> frames;
        for (const auto& name : now) frames.push_back(n[name]->frame());
        // The names come sorted from left to right, so comparing neighbours is enough. The 0.001
        // allows for rounding in the positions.
        for (std::size_t i = 1; i < frames.size(); ++i)
            EXPECT_LE(frames[i - 1].maxX(), frames[i].minX() + 0.001) << "at " << w << ": " << testing::PrintToString(now);
        // One rotate button left: the clockwise one, in the place of the other.
        const bool cwShown = std::find(now.begin(), now.end(), "cw") != now.end();
        const bool ccwShown = std::find(now.begin(), now.end(), "ccw") != now.end();
        if (cwShown && !ccwShown) {
            oneRotateSeen = true;
            // The counterclockwise button is no longer shown, but its frame can still be read and
            // tells which place the other one has to take.
            EXPECT_DOUBLE_EQ(n["cw"]->frame().minX(), ccw->frame().minX()) << "at " << w;
        }
        // The slider, first on the right, never gives way.
        EXPECT_FALSE(n["slider"]->isHidden()) << "at " << w;
    }
    EXPECT_TRUE(oneRotateSeen);
    const std::vector<std::string> order = {"sort", "upload", "focus", "markFilter", "marks", "favorite", "suggestion",
                                            "ccw", "cw", "face", "offUpload", "offFavorite", "delete"};
    // A control that stayed has no entry, and operator[] below would quietly add one with the
    // value 0. This check stops the test before that.
    for (const auto& name : order) ASSERT_TRUE(goneAt.count(name)) << name << " never gave way";
    // Equal widths are allowed, because two controls may go in the same step.
    for (std::size_t i = 1; i < order.size(); ++i)
        EXPECT_GE(goneAt[order[i - 1]], goneAt[order[i]]) << order[i - 1] << " should give way before " << order[i];
    // The comparisons above would also hold if everything vanished at one width. This one demands
    // a real distance between the first and the last.
    EXPECT_GT(goneAt["sort"], goneAt["delete"]);
    // Widening again brings every control back.
    layOut(2000);
    EXPECT_EQ(shown(), all);
}

TEST_F(BrowseControlBar, TheSortPopUpKeepsTheKindsTheDisplayInformationAllows) {
    auto& pop = *bar_->controls().sortPop;
    struct Row {
        // Bit n of the mask keeps the kind with tag 1000 + n. So 4 is bit 2 and keeps 1002, 12 is
        // bits 2 and 3 and keeps 1002 and 1003, and 511 sets the lowest nine bits and keeps the
        // whole list.
        unsigned mask;
        std::vector<long> tags;
    };
    const Row rows[] = {
        {0, {}},
        {4, {1002}},
        {12, {1002, 1003}},
        {255, {1000, 1001, 1002, 1003, 1004, 1005, 1006, 1007}},
        {511, {1000, 1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008}},
    };
    for (const auto& r : rows) {
        // From the whole list with "shooting date, descending" chosen.
        bar_->setDispInfo(TevControlAreaDispInfo::dispInfo());
        // The mask of the row before has removed items, so this confirms that all nine kinds are
        // back before the next mask is tried.
        ASSERT_EQ(pop.menu()->itemArray().size(), 9u);
        ASSERT_TRUE(pop.selectItemWithTag(1003));
        auto info = TevControlAreaDispInfo::dispInfo();
        info->setVisibleSortTypes(std::uint16_t(r.mask));
        bar_->setDispInfo(info);
        std::vector<long> tags;
        for (const auto& item : pop.menu()->itemArray()) tags.push_back(item->tag());
        EXPECT_EQ(tags, r.tags) << r.mask;
        // The kind chosen before stays chosen where it is still offered, and is never shown where it is not.
        const bool offered = std::find(r.tags.begin(), r.tags.end(), 1003) != r.tags.end();
        // With mask 0 the menu is empty and there may be no selected item, so that is checked
        // before the tag. Of the masks here, 0 and 4 drop 1003, and the other three keep it.
        EXPECT_EQ(pop.selectedItem() && pop.selectedTag() == 1003, offered) << r.mask;
    }
    // The pop-up still sorts: the chosen kind reaches the thumbnails.
    bar_->setDispInfo(nullptr);
    ASSERT_TRUE(pop.selectItemWithTag(1001));
    // The pop-up is passed as the sender, because the action has to learn the chosen kind from it.
    window_->performAction("doThumbSort:", &pop);
    EXPECT_EQ(window_->firstThumbnailView()->sortKind(), 1001);
}

TEST_F(BrowseControlBar, TheSelectionButtonsFollowTheSelection) {
    auto view = window_->firstThumbnailView();
    // The listing must be complete first, since the selections below pick the first and the last
    // of its thumbnails.
    ASSERT_TRUE(spinUntil([&] { return !view->isLoading() && view->numberOfThumbnails() == 3; }));
    const auto& c = bar_->controls();
    // Reads the buttons anew on each call, in the order favourite, favourite removal, delete,
    // upload-flag removal.
    auto buttons = [&] {
        return std::vector<bool>{c.favoriteButton->isEnabled(), c.turnOffFavoriteButton->isEnabled(),
                                 c.deleteButton->isEnabled(), c.turnOffSNSUploadFlagButton->isEnabled()};
    };
    const std::vector<bool> none(4, false), all(4, true);
    EXPECT_EQ(buttons(), none);
    // The upload-flag removal also needs a flag to remove: both files have one.
    for (const auto& t : view->thumbnailsIgnoreFilter(true)) t->setSNSUploadFlag(1);
    // The flags are set before this call because the buttons are worked out when the selection
    // changes. The last argument posts that change.
    view->selectThumbnail_expandSelection_postNotification(view->thumbnailsIgnoreFilter(true).front(), false, true);
    EXPECT_EQ(buttons(), all);
    // A new display information disables them until the selection changes again.
    bar_->setDispInfo(everything());
    EXPECT_EQ(buttons(), none);
    // An empty set that does not expand the selection clears it. This is a change too, but with
    // nothing selected the buttons have to stay off.
    view->selectThumbnailsAtIndexes_expandSelection_postNotification({}, false, true);
    EXPECT_EQ(buttons(), none);
    view->selectThumbnail_expandSelection_postNotification(view->thumbnailsIgnoreFilter(true).back(), false, true);
    EXPECT_EQ(buttons(), all);
    // The favourite button acts: the selected file becomes a favourite, the removal clears it again.
    auto t = view->thumbnailsIgnoreFilter(true).back();
    // The file must start out as no favourite, or the click below would prove nothing.
    ASSERT_FALSE(t->isFavorite());
    // Clicks the button itself, so its connection to the window's command is tested along with the
    // result.
    c.favoriteButton->performClick();
    EXPECT_TRUE(t->isFavorite());
    c.turnOffFavoriteButton->performClick();
    EXPECT_FALSE(t->isFavorite());
}

} // namespace
