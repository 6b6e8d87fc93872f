// The people row's screens in the real browse window on a catalogue on disk: the
// context menus by screen and selection, loading more faces, the persons' size
// limit, and a registration whose new person cannot be made whole.
#include "app/properties/people/tests/PeopleFixture.h"

#include "app/browse/ZRBrowsCommand.h"
#include "sdk/ui/TevIndividualNameWindowController.h"

#include "platform/ui/Event.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <functional>

using browsetest::spinUntil;
namespace fs = std::filesystem;

namespace {

// Adds two helpers to the people fixture: one asks the active view for its context menu without
// opening it, the other resizes the real window to get a wanted column count.
class PeopleScreens : public peopletest::PeopleFixture {
protected:
    // Builds a right mouse down at (1, 1) and hands it straight to the active view's menuForEvent,
    // so nothing pops up and a null answer means that no menu is offered.
    std::shared_ptr<pf::Menu> menuNow()
    {
        auto e = pf::Event::mouseEvent(pf::Event::Type::RightMouseDown, pf::Point{1, 1}, 0, active()->window(), 1);
        return active()->menuForEvent(e);
    }
    // Widens or narrows the window until the first thumbnail view has `columns` columns.
    bool fitColumns(std::size_t columns)
    {
        // Tries widths from 500 to 1600 in steps of 10 and stops at the first that fits, so the
        // window ends at the narrowest tried width with that column count. If none fits, the
        // window stays at 1600 and the answer is false.
        for (double w = 500; w <= 1600; w += 10) {
            pf::Rect f = window_->window()->frame();
            f.size.width = w;
            window_->window()->setFrame(f);
            // The new frame needs a few rounds of the event loop for the layout to follow; the
            // column count read below would otherwise still be that of the old width.
            for (int i = 0; i < 3; ++i)
                pf::Application::processEvents();
            if (window_->firstThumbnailView()->numberOfColumns() == columns)
                return true;
        }
        return false;
    }
};

} // namespace

// Walks one catalogue through the add-individuals, persons and files screens. Menus are compared
// by pointer, so the view must hand out the very menu object the extension keeps for that screen
// and selection, not one with equal items.
TEST_F(PeopleScreens, EachScreenHasItsMenuBySelectionAndTag2226StaysEnabled)
{
    auto* people = showPeople();
    ASSERT_NE(people, nullptr);
    ASSERT_TRUE(waitForThumbnails(unregisteredGroupCount()));
    using K = TevBrowseExtensionPeoples;
    // Add individuals: a menu only without a selection.
    active()->unselectAll();
    EXPECT_EQ(menuNow(), people->contextMenu(K::kAddIndividualNoSel));
    active()->selectThumbnail_expandSelection_postNotification(shownGroups().front(), false, true);
    EXPECT_EQ(menuNow(), nullptr);
    // Its "Show More Faces" is enabled only while faces are left to show.
    auto more = people->contextMenu(K::kAddIndividualNoSel)->itemArray().front();
    // The selection made above suppresses the menu, so it is cleared and the menu asked for again
    // before the item's enabled state is read.
    active()->unselectAll();
    menuNow();
    EXPECT_FALSE(more->isEnabled()) << "every group is shown";

    // Registering changes the catalogue and the screen: from here on the persons screen is up,
    // with Anna as its one thumbnail.
    const std::uint64_t anna = registerAnna(*people);
    ASSERT_NE(anna, 0u);
    ASSERT_TRUE(waitForThumbnails(1));
    struct Case {
        const char* where;
        bool select;
        K::MenuKind menu;
    };
    // Each round clears the selection first, so no case depends on the one before. The selecting
    // case comes last on purpose for what follows: the checks after the loop need Anna still
    // selected and her menu just validated.
    for (const Case c : {Case{"persons, none", false, K::kIndividualNoSel}, Case{"persons, one", true, K::kIndividualSel}}) {
        active()->unselectAll();
        if (c.select)
            active()->selectThumbnail_expandSelection_postNotification(active()->thumbnailsIgnoreFilter(false).front(),
                                                                       false, true);
        EXPECT_EQ(menuNow(), people->contextMenu(c.menu)) << c.where;
    }
    // With Anna selected her suggestions and the browse window's commands on persons are offered.
    auto sel = people->contextMenu(K::kIndividualSel);
    EXPECT_TRUE(sel->itemArray().front()->isEnabled());
    auto combine = sel->itemWithTag(long(ZRBrowsCommand::combineIndividual));
    ASSERT_NE(combine, nullptr);
    // The item's state has to agree with the browse window's own answer. When the window gives
    // none for this item, value_or counts that as enabled.
    EXPECT_EQ(combine->isEnabled(), window_->validateMenuItem(*combine).value_or(true));
    // This item is made by hand and belongs to none of the menus, so the extension can judge it
    // only by what it carries, here the tag 2226.
    pf::MenuItem any("Anything", "doPluginToolButton:");
    any.setTag(2226);
    EXPECT_TRUE(people->validateMenuItem(any));

    // Opening the person replaces the persons with that person's files, so the same selection
    // cases can run against the file menus.
    window_->openThumbnail_immediately(active()->thumbnailsIgnoreFilter(false).front(), false);
    ASSERT_TRUE(waitForThumbnails(1));
    for (const Case c : {Case{"files, none", false, K::kFileNoSel}, Case{"files, one", true, K::kFileSingleSel}}) {
        active()->unselectAll();
        if (c.select)
            active()->selectThumbnail_expandSelection_postNotification(active()->thumbnailsIgnoreFilter(false).front(),
                                                                       false, true);
        EXPECT_EQ(menuNow(), people->contextMenu(c.menu)) << c.where;
    }
    // Removing the person from the file through the menu asks first and leaves the file.
    pf::testing::ModalScript script;
    // The answer has to be queued before the action runs, because the question is asked while
    // performAction is still on the stack. That the script is used up afterwards shows that the
    // question really came.
    script.push(pf::ModalAnswer{{}, pf::AlertFirstButtonReturn, {}});
    auto remove = people->contextMenu(K::kFileSingleSel)->itemWithTag(long(ZRBrowsCommand::deleteFiles));
    ASSERT_NE(remove, nullptr);
    ASSERT_TRUE(remove->isEnabled());
    remove->performAction();
    EXPECT_TRUE(script.isFullyConsumed());
    // Only the link between person and faces is cut: Anna has no faces left in the catalogue while
    // the picture is still on disk.
    EXPECT_TRUE(personsFaces(anna).empty());
    EXPECT_TRUE(fs::exists(path("faces3.jpg")));
    // Background operations may still be running against the catalogue, so the queue is drained
    // before the fixture takes it down.
    auto& general = TevOperationQueue::sharedQueue()->generalQueue();
    EXPECT_TRUE(spinUntil([&] { return general.operationCount() == 0; }, 60));
}

TEST_F(PeopleScreens, LoadMoreCompletesTheLastRowAndAddsOne)
{
    // With the groups the fixture already has, these bring the total to at least 24, so faces are
    // still left to load after the first 12 and after the next 20.
    for (int i = 0; i < 22; ++i)
        addLoneFaceGroup(true);
    const std::size_t groups = unregisteredGroupCount();
    ASSERT_GE(groups, 24u);
    auto* people = showPeople();
    ASSERT_NE(people, nullptr);
    // Only waits for something to be listed, since the number shown at first depends on the
    // columns the window happens to have.
    ASSERT_TRUE(spinUntil([&] { return active() && !active()->isLoading() && active()->numberOfThumbnails() > 0; }, 30));
    // In a window showing six columns of faces the screen lists two rows at first.
    ASSERT_TRUE(fitColumns(6));
    // The screen is shown again because its first load is worked out from the columns at that
    // moment: two rows of six make 12.
    people->showAddingIndividuals(nullptr);
    ASSERT_TRUE(waitForThumbnails(12));
    EXPECT_NE(people->loadMoreButtonsView()->superview(), nullptr) << "the strip under the faces";
    // Narrower: twelve loaded in five columns, so eight more complete a row and add one.
    ASSERT_TRUE(fitColumns(5));
    // Twelve faces in five columns fill two rows and leave two in the third. Three complete that
    // row and five make another, so 12 + 3 + 5 = 20.
    people->loadMoreButton()->performClick();
    ASSERT_TRUE(waitForThumbnails(20));
    EXPECT_EQ(active()->numberOfThumbnails() % 5, 0u);
    // The strip's menu loads the rest in the same way.
    people->loadMoreButton()->performClick();
    // The next load stops at 30 or at the number of groups, whichever is smaller: 24 groups give
    // 24, 31 groups give 30.
    ASSERT_TRUE(waitForThumbnails(std::min<std::size_t>(groups, 30)));
}

// The limit has to hold on arrival from another row, on the slider and on both screens that show
// persons or their files.
TEST_F(PeopleScreens, PersonsArriveAtMostAt320AndASavedLargerSizeReturnsAsTheMaximum)
{
    auto* people = showPeople();
    ASSERT_NE(people, nullptr);
    ASSERT_TRUE(waitForThumbnails(unregisteredGroupCount()));
    ASSERT_NE(registerAnna(*people), 0u);
    ASSERT_TRUE(waitForThumbnails(1));
    // Photos at 480, then People again.
    window_->sourceListController()->setSelectedItemTag(8);
    // Every thumbnail view gets the large size, not just the active one, so whichever view the
    // people row uses starts out above the limit.
    for (const auto& v : window_->thumbsViewArray())
        v->setThumbnailSize(pf::Size(480, 480));
    // Leaving the row took the extension off the window, so the pointer is fetched again instead
    // of using the earlier one.
    people = showPeople();
    ASSERT_NE(people, nullptr);
    ASSERT_TRUE(waitForThumbnails(1));
    ASSERT_EQ(people->currentThumbnailType(), TevBrowseExtensionPeoples::kIndividuals);
    // The slider's range has to shrink as well, or dragging it could bring back a size above the
    // limit.
    EXPECT_DOUBLE_EQ(window_->thumbnailSizeSlider()->maxValue(), TevBrowseExtensionPeoples::kMaxThumbSize);
    for (const auto& v : window_->thumbsViewArray())
        EXPECT_DOUBLE_EQ(v->thumbnailSize().width, TevBrowseExtensionPeoples::kMaxThumbSize);
    // The person's files come at the maximum too.
    window_->openThumbnail_immediately(active()->thumbnailsIgnoreFilter(false).front(), false);
    ASSERT_TRUE(waitForThumbnails(1));
    EXPECT_DOUBLE_EQ(active()->thumbnailSize().width, TevBrowseExtensionPeoples::kMaxThumbSize);
    EXPECT_DOUBLE_EQ(active()->thumbnailSize().height, TevBrowseExtensionPeoples::kMaxThumbSize);
    auto& general = TevOperationQueue::sharedQueue()->generalQueue();
    EXPECT_TRUE(spinUntil([&] { return general.operationCount() == 0; }, 60));
}

// Both ways out of the name dialog, cancelling and naming, must leave the catalogue as it was: the
// group still there and the number of persons unchanged.
TEST_F(PeopleScreens, ANewPersonWithoutAPictureKeepsTheGroupForAnotherTry)
{
    auto* people = showPeople();
    ASSERT_NE(people, nullptr);
    ASSERT_TRUE(waitForThumbnails(unregisteredGroupCount()));
    const std::uint64_t anna = registerAnna(*people);
    ASSERT_NE(anna, 0u);
    // The ID is kept because it is used twice: to find the group's thumbnail among the suggestions
    // and to look up its record after each try.
    const std::uint64_t bare = addLoneFaceGroup(false);
    ASSERT_TRUE(waitForThumbnails(1));
    // Suggestions are made for the selected person, so Anna is selected before they are opened.
    active()->selectThumbnail_expandSelection_postNotification(active()->thumbnailsIgnoreFilter(false).front(), false,
                                                               true);
    // With every suggestion shown, the group cannot be missing from the list merely because its
    // similarity is below the threshold.
    ASSERT_TRUE(showEverySuggestion(*people));
    std::shared_ptr<TevKV3FaceFeaturePointGroupThumbnail> thumb;
    for (const auto& g : shownGroups())
        if (g->groupID() == bare)
            thumb = g;
    ASSERT_NE(thumb, nullptr);
    // Its person button, then New Person... named Bert in the name dialog.
    window_->thumbnailView_clickedSelectPersonOfThumbnail(active().get(), thumb);
    auto chooser = people->selectIndividualWindow();
    ASSERT_NE(chooser, nullptr);
    ASSERT_NE(chooser->unselectButton(), nullptr);
    TevDB4RecordArray<ITevDB4IndividualDBRecord> before;
    // The list fills a record array that the caller must clear, so the count is copied out first
    // and the array released at once.
    faces_->GetIndividualList(1, &before, 2);
    const std::uint32_t personsBefore = before.count;
    TevDB4ClearRecordArray(&before);

    struct Case {
        const char* what;
        pf::ModalResponse answer;
    };
    // Cancelling goes first, so the second round also proves that the group can be tried again
    // after an abandoned attempt.
    for (const Case c : {Case{"cancelled", 0}, Case{"named", 1}}) {
        SCOPED_TRACE(c.what);
        // An answer closes the chooser, so each round opens it anew and takes the pointer again.
        window_->thumbnailView_clickedSelectPersonOfThumbnail(active().get(), thumb);
        chooser = people->selectIndividualWindow();
        ASSERT_NE(chooser, nullptr);
        pf::testing::ModalScript script;
        // The callback runs on the open dialog and fills its editable field in both rounds, so the
        // two cases differ in nothing but the answer given.
        script.push(pf::ModalAnswer{std::nullopt, c.answer, [](pf::ModalWindow& w) {
            for (const auto& v : static_cast<pf::Window&>(w).contentView()->subviews())
                if (auto* field = dynamic_cast<pf::TextField*>(v.get()); field && field->isEditable())
                    field->setStringValue("Bert");
        }});
        ASSERT_NE(chooser->addIndividualButton(), nullptr);
        chooser->addIndividualButton()->performClick();
        EXPECT_TRUE(script.isFullyConsumed());
        TevDB4Ref<ITevDB4FaceFeatureGroupRecord> kept;
        EXPECT_EQ(faces_->GetFaceFeatureGroup(bare, 1, kept.put(), 0), kTevDB4_OK) << "the group stays";
        TevDB4RecordArray<ITevDB4IndividualDBRecord> after;
        faces_->GetIndividualList(1, &after, 2);
        EXPECT_EQ(after.count, personsBefore) << "no half-made person";
        TevDB4ClearRecordArray(&after);
    }
}

// Each screen brings its own control area and tools and says what the window may do
// on it; leaving the row from any of them takes all of it down.
TEST_F(PeopleScreens, EachScreenShowsItsControlsAndLeavingTheRowTakesThemDown)
{
    TevBrowseExtensionPeoples* people = nullptr;
    ASSERT_NE(showPeopleWithAnna(people), 0u);
    using K = TevBrowseExtensionPeoples;
    // A failed ASSERT in here leaves just the lambda, not the test; the check of the screen type
    // after s.go is what then stops the test.
    auto selectAnna = [&] {
        ASSERT_TRUE(waitForThumbnails(1));
        active()->selectThumbnail_expandSelection_postNotification(active()->thumbnailsIgnoreFilter(false).front(),
                                                                   false, true);
    };
    // One row of expectations for a screen. The go step starts from the persons screen, and
    // property stands for two answers, the property support and the selection box.
    struct Screen {
        const char* name;
        std::function<void(K&)> go; // from the persons screen
        int type;
        bool property, thumbSize, openEdit;
    };
    const std::vector<Screen> screens = {
        {"persons", [](K&) {}, K::kIndividuals, true, true, true},
        {"a person's files",
         [&](K&) {
             selectAnna();
             window_->openThumbnail_immediately(active()->thumbnailsIgnoreFilter(false).front(), false);
         },
         K::kFiles, true, true, true},
        {"faces to name", [](K& p) { p.showAddingIndividuals(nullptr); }, K::kAddIndividuals, false, false, false},
        {"suggestions",
         [&](K& p) {
             selectAnna();
             p.showSuggestion(nullptr);
         },
         K::kSuggestions, false, false, false},
    };
    auto& general = TevOperationQueue::sharedQueue()->generalQueue();
    for (const Screen& s : screens) {
        SCOPED_TRACE(s.name);
        // Entering the row again in each round puts it back on the persons screen, which the go
        // steps rely on.
        people = showPeople();
        ASSERT_NE(people, nullptr);
        ASSERT_EQ(people->currentThumbnailType(), K::kIndividuals) << "a catalogue with persons opens on them";
        s.go(*people);
        ASSERT_TRUE(spinUntil([&] { return active() && !active()->isLoading(); }, 30));
        ASSERT_EQ(people->currentThumbnailType(), s.type);
        EXPECT_EQ(*people->browseExtensionSupportProperty(), s.property);
        EXPECT_EQ(*people->browseExtensionSelectionBox(), s.property);
        EXPECT_EQ(*people->browseExtensionCanChangeThumbSize(), s.thumbSize);
        EXPECT_EQ(*people->isAllowOpenEdit(), s.openEdit);
        // Comparing presence with the expected screen tests both directions: the naming bar must
        // be in the window on the add-individuals screen and out of it on the other three.
        EXPECT_EQ(people->addIndividualsControlAreaView()->window() != nullptr, s.type == K::kAddIndividuals)
            << "the naming bar";
        EXPECT_EQ(people->suggestionControlAreaView()->window() != nullptr, s.type == K::kSuggestions)
            << "the slider bar";
        // The tool strip is shared by two screens, so unlike the two bars it is expected on both.
        EXPECT_EQ(people->suggestionToolbar()->window() != nullptr,
                  s.type == K::kAddIndividuals || s.type == K::kSuggestions)
            << "the tool strip";
        EXPECT_EQ(people->addIndividualThumbView()->window() != nullptr, s.type == K::kIndividuals)
            << "the add-people tile";
        EXPECT_EQ(active()->needDisplayFaceButton(), s.type == K::kFiles) << "the face buttons";
        EXPECT_TRUE(spinUntil([&] { return general.operationCount() == 0; }, 60));

        // Photos: the row's views go.
        const auto keep = window_->browseExtension();
        // The shared pointer in keep holds the extension alive across the switch. The raw pointer
        // people is still used below to reach its views, and without keep it could dangle.
        window_->sourceListController()->setSelectedItemTag(8);
        for (int i = 0; i < 3; ++i)
            pf::Application::processEvents();
        EXPECT_EQ(dynamic_cast<TevBrowseExtensionPeoples*>(window_->browseExtension().get()), nullptr);
        // Being hidden would not be enough: a view passes only when it no longer belongs to a
        // window.
        for (const auto& [what, view] :
             std::vector<std::pair<const char*, std::shared_ptr<pf::View>>>{
                 {"the naming bar", people->addIndividualsControlAreaView()},
                 {"the slider bar", people->suggestionControlAreaView()},
                 {"the tool strip", people->suggestionToolbar()},
                 {"the add-people tile", people->addIndividualThumbView()},
                 {"the load-more strip", people->loadMoreButtonsView()}})
            EXPECT_EQ(view->window(), nullptr) << what << " left in the window";
        EXPECT_EQ(people->recommendWindowController(), nullptr);
        EXPECT_EQ(people->selectIndividualWindow(), nullptr);
        EXPECT_FALSE(active()->needDisplayFaceButton());
    }
}
