// The people row's two small windows in the real browse window: the balloon that
// announces faces resembling the person whose files are shown, and the person
// chooser in its three uses. Faces come from the face helper run over real
// pictures, a find from the real similar-group search.
#include "app/properties/people/tests/PeopleFixture.h"

#include "sdk/batch/TevSearchSimilarFeaturePointGroupOperation.h"
#include "sdk/ui/TevIndividualNameWindowController.h"
#include "sdk/ui/TevSelectIndividualWindowController.h"

#include "platform/ui/Event.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

using browsetest::spinUntil;
namespace fs = std::filesystem;

namespace {

// Adds what the balloon and chooser tests share: look-alike groups made by cataloguing the same
// picture twice, a second person, waits for background searches, and mouse events given in view
// coordinates.
class PeopleWindows : public peopletest::PeopleFixture {
protected:
    // Registers the largest group as Anna, then catalogues a copy of her picture and
    // looks for its faces: they make new groups that resemble her.
    std::uint64_t annaWithNewLookalikes(TevBrowseExtensionPeoples& people)
    {
        const std::uint64_t anna = registerAnna(people);
        if (!anna)
            return 0;
        // The same picture under another name: its faces are the same, so the groups made from
        // them are bound to resemble Anna.
        addPicture(faceTestPhotoPath(), "faces3 again.jpg");
        auto detect = std::make_shared<TevImportFaceOperation>();
        // The detection is started directly instead of being queued, so its result can be read on
        // the next line.
        detect->start();
        EXPECT_EQ(detect->facesFound(), 3u);
        return anna;
    }
    // The people view shown, Anna registered and her look-alikes found; 0 when a step failed.
    std::uint64_t showPeopleWithLookalikes(TevBrowseExtensionPeoples*& people)
    {
        people = showPeople();
        // The wait runs only when the row could be opened, and a failure of either ends with 0,
        // which the callers check for.
        if (!people || !waitForThumbnails(unregisteredGroupCount()))
            return 0;
        return annaWithNewLookalikes(*people);
    }
    // The balloon of a find made after the person's files were opened: the search is queued
    // once the files are listed, so it may not be queued yet when the queue is first empty.
    std::shared_ptr<TevRecommendIndividualWindowController> balloonOf(TevBrowseExtensionPeoples& people)
    {
        // The result of the wait is not checked here; if no balloon comes the answer is null and
        // the calling test decides whether that is a failure.
        spinUntil([&] { return people.recommendWindowController() != nullptr; }, 30);
        return people.recommendWindowController();
    }
    // The second picture's face made a person of that name; answers its ID.
    std::uint64_t secondPictureAs(const std::string& name)
    {
        TevDB4RecordArray<ITevDB4FaceDBRecord> hers;
        if (faces_->GetFacesOfFile(other_, &hers) != kTevDB4_OK || hers.count < 1)
            return 0;
        std::uint64_t face = 0;
        // The face ID is copied out before the array is cleared, since clearing lets go of the
        // records.
        hers.records[0]->GetFaceID(&face);
        TevDB4ClearRecordArray(&hers);
        if (!TevDatabase::insertIndividualWithFaceIDArray_individualName_commit_faceDBMgr({face}, name, true, nullptr))
            return 0;
        // Inserting reports only success, not the new ID, so the person is read back from the face
        // that was just assigned.
        TevDB4Ref<ITevDB4FaceDBRecord> record;
        // Stays 0 when the face cannot be read, which the callers take as a failed step.
        std::uint64_t person = 0;
        if (faces_->GetFace(face, 1, record.put()) == kTevDB4_OK)
            record->GetIndividualID(&person);
        return person;
    }
    void waitForSearches()
    {
        auto& general = TevOperationQueue::sharedQueue()->generalQueue();
        EXPECT_TRUE(spinUntil([&] { return general.operationCount() == 0; }, 60));
        // An empty queue is not the end: the notice of a finished search is handled on the main
        // thread, so a few rounds of events let it arrive.
        for (int i = 0; i < 5; ++i)
            pf::Application::processEvents();
    }
    // Opens the person of the persons screen, as a double click does.
    void openPerson(std::uint64_t id)
    {
        // Waits for a loaded, non-empty list, because looking for the person in a list still being
        // filled could miss them.
        ASSERT_TRUE(spinUntil([&] { return active() && !active()->isLoading() && active()->numberOfThumbnails() > 0; }, 30));
        for (const auto& t : active()->thumbnailsIgnoreFilter(false))
            if (t->individualID() == id) {
                active()->selectThumbnail_expandSelection_postNotification(t, false, true);
                window_->openThumbnail_immediately(t, false);
                // Opening replaces the list being walked, so the loop has to be left right here.
                return;
            }
        FAIL() << "person " << id << " not shown";
    }
    pf::Event mouseAt(pf::Event::Type type, const pf::Point& inView)
    {
        // Mouse events carry window coordinates, so the point is converted from the view's own; a
        // null target view means the window.
        return pf::Event::mouseEvent(type, active()->convertPoint_toView(inView, nullptr), 0, active()->window(), 1);
    }
    void clickAt(const pf::Point& inView)
    {
        auto down = mouseAt(pf::Event::Type::LeftMouseDown, inView);
        // Both halves of the click go straight to the view's handlers, in the order a real click
        // has. Nothing passes through the event queue, so their effect can be checked at once.
        active()->mouseDown(down);
        auto up = mouseAt(pf::Event::Type::LeftMouseUp, inView);
        active()->mouseUp(up);
    }
    static pf::Point centre(const pf::Rect& r) { return pf::Point{r.midX(), r.midY()}; }
};

} // namespace

// Takes one balloon through its life: shown over the person's files, then closed by a find for
// someone else, by its own button, by its confirm button and by the preference. After most
// closings the file list is popped and the person opened again to bring it back.
TEST_F(PeopleWindows, TheBalloonShowsOnThePersonsFilesCentredOverTheControlsAndGoesEachWayOut)
{
    TevBrowseExtensionPeoples* people = nullptr;
    const std::uint64_t anna = showPeopleWithLookalikes(people);
    ASSERT_NE(anna, 0u);
    // The balloon appears only for a person whose flag allows it, so the flag is set here and not
    // left to whatever registering did.
    ASSERT_TRUE(TevDatabase::setShowRecommend_withIndividualID_commit_faceDBMgr(true, anna, true, faces_.get()));

    openPerson(anna);
    waitForSearches();
    ASSERT_EQ(people->currentThumbnailType(), TevBrowseExtensionPeoples::kFiles);
    auto balloon = balloonOf(*people);
    // Checked after balloonOf, because the wait in there is what gives a search that was queued
    // late the time to report.
    ASSERT_EQ(people->similarGroupFoundIndividualID(), anna) << "the search found the copy's faces";
    ASSERT_NE(balloon, nullptr);
    ASSERT_TRUE(balloon->isShown());
    EXPECT_NE(balloon->similarGroupFoundMessageField()->stringValue().find("Anna"), std::string::npos);
    // The position can be measured only when the balloon is a window of its own; as an overlay it
    // has no frame on the screen.
    if (!balloon->usesOverlay()) {
        pf::Window* w = balloon->window();
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->parentWindow(), window_->window()) << "a child of the browse window";
        pf::View* area = window_->controlAreaView();
        // Window frames are in screen coordinates, so the control area is first converted to its
        // window and then its origin to the screen.
        const pf::Rect inWindow = area->convertRect_toView(area->bounds(), nullptr);
        const pf::Point origin = window_->window()->convertBaseToScreen(inWindow.origin);
        const pf::Rect f = w->frame();
        const pf::Rect close = balloon->similarGroupFoundCloseButton()->frame();
        EXPECT_DOUBLE_EQ(f.width(), close.minX() + close.width()) << "as wide as the close button reaches";
        // Centred, with half points rounded down: an area 801 wide and a balloon 300 wide leave
        // 501, half of which is 250.5, so the balloon starts 250 from the area's left edge.
        EXPECT_DOUBLE_EQ(f.minX(), origin.x + std::floor((inWindow.width() - f.width()) / 2));
        EXPECT_DOUBLE_EQ(f.minY(), origin.y + TevRecommendIndividualWindowController::kHeightAboveControlArea);
        // Moving the browse window carries the balloon along.
        pf::Rect moved = window_->window()->frame();
        // Different amounts and opposite signs, so a balloon that follows along one axis only, or
        // mixes them up, is noticed.
        moved.origin.x += 40;
        moved.origin.y -= 30;
        window_->window()->setFrame(moved);
        EXPECT_DOUBLE_EQ(w->frame().minX(), f.minX() + 40);
        EXPECT_DOUBLE_EQ(w->frame().minY(), f.minY() - 30);
    }

    // A find for somebody else who may be suggested closes it.
    const std::uint64_t bert = secondPictureAs("Bert");
    ASSERT_NE(bert, 0u);
    // Bert must be allowed suggestions too, since it is a find for such a person that takes the
    // balloon from Anna.
    ASSERT_TRUE(TevDatabase::setShowRecommend_withIndividualID_commit_faceDBMgr(true, bert, true, faces_.get()));
    // This search is never run. It only serves as the object of the notice below, from which the
    // listener learns whose find it was.
    auto other = std::make_shared<TevSearchSimilarFeaturePointGroupOperation>();
    other->setIndividualID(bert);
    pf::NotificationCenter::defaultCenter().postNotificationName_object(
        TevSearchSimilarFeaturePointGroupOperation::kFoundGroupNotification, other.get());
    for (int i = 0; i < 5; ++i)
        pf::Application::processEvents();
    EXPECT_EQ(people->recommendWindowController(), nullptr);
    // The local shared pointer keeps the controller alive after the extension has dropped it, so
    // its state can still be asked.
    EXPECT_FALSE(balloon->isShown());

    // The file screen added again brings it back while the find is Anna's.
    window_->popThumbnailDataSource();
    // Opening Anna again starts a new search for her, which makes the current find hers instead of
    // Bert's.
    openPerson(anna);
    waitForSearches();
    balloon = balloonOf(*people);
    ASSERT_NE(balloon, nullptr);
    // Its close button keeps it away for Anna.
    balloon->similarGroupFoundCloseButton()->performClick();
    EXPECT_EQ(people->recommendWindowController(), nullptr);
    EXPECT_FALSE(balloon->isShown());
    // Closing by the button is lasting because it clears the person's flag in the catalogue,
    // unlike being replaced by another find.
    EXPECT_FALSE(TevDatabase::isVisibleRecommendWithIndividualID_faceDBMgr(anna, faces_.get()));
    window_->popThumbnailDataSource();
    openPerson(anna);
    waitForSearches();
    // The find is still noted for Anna; it is the cleared flag alone that keeps the balloon away.
    EXPECT_EQ(people->similarGroupFoundIndividualID(), anna);
    EXPECT_EQ(people->recommendWindowController(), nullptr) << "away after its close";

    // With the flag set again its confirm button opens Anna's suggestions.
    ASSERT_TRUE(TevDatabase::setShowRecommend_withIndividualID_commit_faceDBMgr(true, anna, true, faces_.get()));
    // Setting the flag does not show anything by itself. The balloon comes when the file screen is
    // added, so the person is left and opened again.
    window_->popThumbnailDataSource();
    openPerson(anna);
    waitForSearches();
    balloon = balloonOf(*people);
    ASSERT_NE(balloon, nullptr);
    balloon->similarGroupFoundConfirmButton()->performClick();
    EXPECT_FALSE(balloon->isShown());
    EXPECT_EQ(people->currentThumbnailType(), TevBrowseExtensionPeoples::kSuggestions);
    // The suggestions have to be for the person the balloon spoke of, though nothing was selected
    // on the persons screen for it in this step.
    EXPECT_EQ(people->suggestionBaseIndividualID(), anna);
    people->goBackFromSuggestion(nullptr);

    // Switching face detection off in the preferences closes it at once.
    ASSERT_TRUE(TevDatabase::setShowRecommend_withIndividualID_commit_faceDBMgr(true, anna, true, faces_.get()));
    window_->popThumbnailDataSource();
    openPerson(anna);
    waitForSearches();
    balloon = balloonOf(*people);
    ASSERT_NE(balloon, nullptr);
    // The preference is written before the notice is posted, so the listener already reads the new
    // value when it reacts.
    defaults().setBool_forKey(false, TevBrowseExtensionPeoples::kUseFaceDetectionKey);
    pf::NotificationCenter::defaultCenter().postNotificationName_object("zrOptionDlgPushedOkButtonNotification",
                                                                        nullptr);
    for (int i = 0; i < 5; ++i)
        pf::Application::processEvents();
    EXPECT_FALSE(balloon->isShown());
    // Closing the window is not enough: the noted find has to go as well, or the file screen could
    // bring the balloon back from it.
    EXPECT_EQ(people->similarGroupFoundIndividualID(), 0u);
    // A search that ends after that shows nothing.
    auto late = std::make_shared<TevSearchSimilarFeaturePointGroupOperation>();
    // Stands in for a search that was under way when the preference changed: its notice arrives
    // for Anna, who is still allowed suggestions, and must be ignored all the same.
    late->setIndividualID(anna);
    pf::NotificationCenter::defaultCenter().postNotificationName_object(
        TevSearchSimilarFeaturePointGroupOperation::kFoundGroupNotification, late.get());
    for (int i = 0; i < 5; ++i)
        pf::Application::processEvents();
    EXPECT_EQ(people->similarGroupFoundIndividualID(), 0u);
    EXPECT_EQ(people->recommendWindowController(), nullptr);
}

// The find's notice names its search: the search lives until the main thread has
// heard it, though the queue lets go of it as soon as it ends.
TEST_F(PeopleWindows, AFindStillNamesItsSearchWhenTheMainThreadHearsItLate)
{
    TevBrowseExtensionPeoples* people = nullptr;
    const std::uint64_t anna = showPeopleWithLookalikes(people);
    ASSERT_NE(anna, 0u);

    // A weak pointer, so the test can see whether the search is alive without keeping it alive
    // itself.
    std::weak_ptr<TevSearchSimilarFeaturePointGroupOperation> weak;
    int heard = 0;
    bool aliveWhenHeard = false;
    std::uint64_t heardPerson = 0;
    // A null object means notices from any sender are heard. The block writes to locals by
    // reference, so it has to be removed before they go out of scope.
    auto token = pf::NotificationCenter::defaultCenter().addObserverForName_object_usingBlock(
        TevSearchSimilarFeaturePointGroupOperation::kFoundGroupNotification, nullptr, [&](const pf::Notification& n) {
            ++heard;
            // The life of the search is checked before the notice's object is touched, so a search
            // that has gone shows up as a failed check and not as an access to freed memory.
            aliveWhenHeard = !weak.expired();
            if (aliveWhenHeard)
                if (auto* op = n.objectAs<TevSearchSimilarFeaturePointGroupOperation>())
                    heardPerson = op->individualID();
        });
    {
        // The only strong reference held by the test ends with this scope, so after it the search
        // lives by the queue and the pending notice alone.
        auto search = std::make_shared<TevSearchSimilarFeaturePointGroupOperation>();
        search->setIndividualID(anna);
        weak = search;
        TevOperationQueue::sharedQueue()->addGeneralOperation(search);
    }
    // The main thread busy meanwhile: the search ends, its worker goes, and the next
    // operation queued lets go of the finished search.
    auto& general = TevOperationQueue::sharedQueue()->generalQueue();
    // Sleeps between looks instead of using spinUntil, which would let the main thread process
    // events and so hear the notice too early. Looks every 20 milliseconds and gives up after 60
    // seconds.
    auto drained = [&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (general.operationCount() != 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return general.operationCount() == 0;
    };
    ASSERT_TRUE(drained());
    // An empty operation whose only purpose is to pass through the queue, so that the queue's hold
    // on the finished search is gone before the notice is heard.
    ASSERT_TRUE(TevOperationQueue::sharedQueue()->addGeneralOperation(std::make_shared<pf::Operation>()));
    ASSERT_TRUE(drained());
    // The count can reach zero a moment before the worker has wound up, so it gets some time to
    // drop its own reference.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(heard, 0) << "the notice waits for the main thread";

    // Here the main thread processes events for the first time since the search was queued, and
    // the waiting notice is delivered.
    EXPECT_TRUE(spinUntil([&] { return heard > 0; }, 10));
    pf::NotificationCenter::defaultCenter().removeObserver(token);
    EXPECT_EQ(heard, 1);
    EXPECT_TRUE(aliveWhenHeard) << "the notice's search was gone";
    EXPECT_EQ(heardPerson, anna);
    for (int i = 0; i < 5; ++i)
        pf::Application::processEvents();
    // The other half of the rule: the notice may keep the search alive until it is heard but not
    // longer, or each search would stay in memory.
    EXPECT_TRUE(weak.expired()) << "the search is let go once heard";
}

// A person chosen from the list behaves differently from a typed name: the choice is noted on the
// thumbnail alone, and the catalogue changes only when the register button is pressed.
TEST_F(PeopleWindows, TheNamingChooserOffersThePersonsAndAChoiceWaitsForRegister)
{
    auto* people = showPeople();
    ASSERT_NE(people, nullptr);
    ASSERT_TRUE(waitForThumbnails(unregisteredGroupCount()));
    // Without persons no chooser opens while a name is typed.
    auto first = shownGroups().front();
    // Nobody is registered yet, so the chooser would have nothing to offer and editing the name
    // must go on without it.
    ASSERT_TRUE(active()->beginInlineEditOfThumbnail(first));
    EXPECT_EQ(people->selectIndividualWindow(), nullptr);
    active()->endInlineEdit(false);

    const std::uint64_t anna = annaWithNewLookalikes(*people);
    ASSERT_NE(anna, 0u);
    // Switched off beforehand, so that finding the flag on at the end proves that registering set
    // it.
    ASSERT_TRUE(TevDatabase::setShowRecommend_withIndividualID_commit_faceDBMgr(false, anna, true, faces_.get()));
    // With a person in the catalogue the row no longer stays on the groups to name, so that screen
    // is asked for.
    people->showRegisterIndividuals(nullptr);
    ASSERT_TRUE(waitForThumbnails(unregisteredGroupCount()));
    auto groups = shownGroups();
    // The group with the most faces among the new ones. Its face IDs are copied below because the
    // group is used up by registering.
    auto lookalike = *std::max_element(groups.begin(), groups.end(),
                                       [](const auto& a, const auto& b) { return a->faceIDs().size() < b->faceIDs().size(); });
    const auto lookalikeFaces = lookalike->faceIDs();
    active()->selectThumbnail_expandSelection_postNotification(lookalike, false, true);
    // Starting to edit the name is what opens the chooser; there is no separate click for it in
    // this use.
    ASSERT_TRUE(active()->beginInlineEditOfThumbnail(lookalike));
    auto chooser = people->selectIndividualWindow();
    ASSERT_NE(chooser, nullptr);
    EXPECT_TRUE(chooser->isShown());
    // While a group is being named the chooser only offers the persons: the buttons for a new
    // person and for removing the face are absent.
    EXPECT_EQ(chooser->addIndividualButton(), nullptr);
    EXPECT_EQ(chooser->deleteFaceButton(), nullptr);
    auto annaButton = chooser->buttonOfIndividual(anna);
    ASSERT_NE(annaButton, nullptr);
    EXPECT_EQ(annaButton->title(), "Anna");
    annaButton->performClick();
    EXPECT_FALSE(chooser->isShown());
    EXPECT_EQ(lookalike->individualID(), anna);
    EXPECT_EQ(lookalike->name(), "Anna");
    // A typed name would have made a temporary person by now. Here that list is empty and Anna
    // still has her three faces, so nothing needs undoing if the choice is dropped.
    EXPECT_TRUE(people->tempRegisteredThumbs().empty()) << "nothing written yet";
    EXPECT_EQ(personsFaces(anna).size(), 3u);

    people->registerButton()->performClick();
    auto now = personsFaces(anna);
    // Looks for each face separately, since the order in which the new faces join the old ones is
    // not part of the rule.
    for (std::uint64_t f : lookalikeFaces)
        EXPECT_NE(std::find(now.begin(), now.end(), f), now.end()) << "face " << f << " joined Anna";
    EXPECT_TRUE(TevDatabase::isVisibleRecommendWithIndividualID_faceDBMgr(anna, faces_.get()));
}

// A click on the face button of an unselected file works in two passes: the first selects the
// file, and the chooser opens in a later round of the event loop.
TEST_F(PeopleWindows, TheFaceButtonSelectsTheFileThenItsChooserRemovesThePersonFromIt)
{
    auto* people = showPeople();
    ASSERT_NE(people, nullptr);
    ASSERT_TRUE(waitForThumbnails(unregisteredGroupCount()));
    const std::uint64_t anna = registerAnna(*people);
    ASSERT_NE(anna, 0u);
    openPerson(anna);
    ASSERT_TRUE(waitForThumbnails(1));
    waitForSearches();
    ASSERT_EQ(people->currentThumbnailType(), TevBrowseExtensionPeoples::kFiles);
    ASSERT_TRUE(active()->needDisplayFaceButton());
    auto file = active()->thumbnailsIgnoreFilter(false).front();
    // The two passes happen only for a file that is not selected, so the selection is cleared and
    // checked before the click.
    active()->unselectAll();
    ASSERT_FALSE(file->isSelected());
    // The mouse over the file, then a click on its face button.
    const pf::Rect image = active()->imageRectOfThumbnail(file.get());
    auto move = mouseAt(pf::Event::Type::MouseMoved, centre(image));
    // The button is found by way of the file under the mouse, so the mouse has to be moved there
    // first; a click alone would not make the file the hovered one.
    active()->mouseMoved(move);
    ASSERT_EQ(active()->hoveredThumbnail(), file);
    clickAt(centre(TevKV3ThumbnailView::faceButtonRectWithImageRect(image)));
    EXPECT_TRUE(file->isSelected());
    // Checked before any event is processed, which is what tells the delayed opening from one made
    // within the click.
    EXPECT_EQ(people->selectIndividualWindow(), nullptr) << "the chooser waits for the second pass";
    ASSERT_TRUE(spinUntil([&] { return people->selectIndividualWindow() != nullptr; }, 5));
    auto chooser = people->selectIndividualWindow();
    EXPECT_TRUE(chooser->isShown());
    // On a person's files the chooser offers both extra buttons, and the one for removing is
    // titled after the person whose files are shown.
    ASSERT_NE(chooser->addIndividualButton(), nullptr);
    ASSERT_NE(chooser->deleteFaceButton(), nullptr);
    EXPECT_EQ(chooser->deleteFaceButton()->title(), "Not Anna");

    chooser->deleteFaceButton()->performClick();
    EXPECT_TRUE(personsFaces(anna).empty()) << "the person left the picture";
    EXPECT_TRUE(fs::exists(path("faces3.jpg"))) << "the file stays";
    // The file drops out of this list because none of its faces are Anna's any longer; it was the
    // only one, so the list is empty.
    EXPECT_EQ(active()->numberOfThumbnails(), 0u);
}

// The chooser's answers, each on the screen that offers it: on the suggestions the
// person they are for checks the face, "nobody" unchecks it, another person takes
// the group's faces and "remove this face" deletes them (the file stays); on a
// person's files another person, or a new one named in the dialog, takes the face.
TEST_F(PeopleWindows, TheChoosersAnswersActOnTheScreenThatOffersThem)
{
    TevBrowseExtensionPeoples* people = nullptr;
    const std::uint64_t anna = showPeopleWithAnna(people);
    ASSERT_NE(anna, 0u);
    const std::uint64_t bert = secondPictureAs("Bert");
    ASSERT_NE(bert, 0u);
    std::vector<std::uint64_t> lone;
    // One group for each answer tried below, as two of the four answers take their group away and
    // it could not serve again.
    for (int i = 0; i < 4; ++i)
        lone.push_back(addLoneFaceGroup(true));

    enum Answer { kPerson, kNobody, kNewPerson, kRemove };
    // One answer to give. The person matters for kPerson alone and is 0 in the other cases.
    struct Case {
        const char* what;
        Answer answer;
        std::uint64_t person; // the person chosen
    };
    // Finds the button that belongs to the answer and presses it. A chooser that does not offer
    // the answer gives null, which fails before the click, and after any answer the chooser has to
    // be closed.
    auto click = [&](TevSelectIndividualWindowController& chooser, const Case& c) {
        std::shared_ptr<pf::Button> b;
        switch (c.answer) {
        case kPerson: b = chooser.buttonOfIndividual(c.person); break;
        case kNobody: b = chooser.unselectButton(); break;
        case kNewPerson: b = chooser.addIndividualButton(); break;
        case kRemove: b = chooser.deleteFaceButton(); break;
        }
        ASSERT_NE(b, nullptr) << "offered";
        b->performClick();
        EXPECT_FALSE(chooser.isShown());
    };

    // Anna's suggestions, every group shown.
    people->showIndividuals(nullptr);
    ASSERT_TRUE(waitForThumbnails(2)) << "Anna and Bert";
    // Two persons are listed now, so Anna is found by her ID and not by her place.
    for (const auto& t : active()->thumbnailsIgnoreFilter(false))
        if (t->individualID() == anna)
            active()->selectThumbnail_expandSelection_postNotification(t, false, true);
    ASSERT_TRUE(showEverySuggestion(*people));
    // Searches the shown groups anew on each call, so it can be asked before and after an answer;
    // null means that the group is no longer on the screen.
    auto groupThumb = [&](std::uint64_t id) -> std::shared_ptr<TevKV3FaceFeaturePointGroupThumbnail> {
        for (const auto& g : shownGroups())
            if (g->groupID() == id)
                return g;
        return nullptr;
    };
    // The order matters: the answer at index i is tried on the group at lone[i].
    const std::vector<Case> onSuggestions = {
        {"the person they are for", kPerson, anna},
        {"nobody", kNobody, 0},
        {"another person", kPerson, bert},
        {"remove this face", kRemove, 0},
    };
    for (std::size_t i = 0; i < onSuggestions.size(); ++i) {
        const Case& c = onSuggestions[i];
        SCOPED_TRACE(c.what);
        auto thumb = groupThumb(lone[i]);
        ASSERT_NE(thumb, nullptr);
        // Copied before the answer is given, because two of the cases take the group off the
        // screen and its faces are looked up afterwards.
        const std::vector<std::uint64_t> groupFaces = thumb->faceIDs();
        ASSERT_FALSE(groupFaces.empty());
        active()->unselectAll();
        active()->selectThumbnail_expandSelection_postNotification(thumb, false, true);
        // Checked first, so that the answer has something to undo; an unchecked group would pass
        // this case even if the button did nothing.
        if (c.answer == kNobody)
            thumb->setChecked(true);
        window_->thumbnailView_clickedSelectPersonOfThumbnail(active().get(), thumb);
        auto chooser = people->selectIndividualWindow();
        ASSERT_NE(chooser, nullptr);
        ASSERT_TRUE(chooser->isShown());
        EXPECT_NE(chooser->unselectButton(), nullptr) << "nobody is offered on the suggestions";
        click(*chooser, c);
        // Being shown and being in the catalogue are separate results: a group can be marked on
        // the screen with nothing written yet.
        const bool shown = groupThumb(lone[i]) != nullptr;
        TevDB4Ref<ITevDB4FaceFeatureGroupRecord> group;
        const bool kept = faces_->GetFaceFeatureGroup(lone[i], 1, group.put(), 0) == kTevDB4_OK;
        switch (c.answer) {
        case kPerson:
            if (c.person == anna) {
                EXPECT_TRUE(shown);
                EXPECT_TRUE(thumb->isChecked()) << "checked for Anna, written at registration";
                EXPECT_TRUE(kept);
                // Choosing the person the suggestions are for only sets the check mark, so the
                // face must not be among Anna's yet.
                const auto hers = personsFaces(anna);
                EXPECT_EQ(std::find(hers.begin(), hers.end(), groupFaces.front()), hers.end());
            } else {
                EXPECT_FALSE(shown);
                // Another person gets the faces at once, without waiting for a registration, and
                // is allowed suggestions from then on.
                const auto now = personsFaces(bert);
                for (std::uint64_t f : groupFaces)
                    EXPECT_NE(std::find(now.begin(), now.end(), f), now.end()) << "face " << f << " is Bert's";
                EXPECT_TRUE(TevDatabase::isVisibleRecommendWithIndividualID_faceDBMgr(bert, faces_.get()));
            }
            break;
        case kNobody:
            EXPECT_TRUE(shown);
            EXPECT_FALSE(thumb->isChecked());
            EXPECT_TRUE(kept);
            break;
        case kRemove:
            EXPECT_FALSE(shown);
            EXPECT_FALSE(kept);
            // The face records themselves are deleted, not just unassigned, so looking them up has
            // to fail.
            for (std::uint64_t f : groupFaces) {
                TevDB4Ref<ITevDB4FaceDBRecord> face;
                EXPECT_NE(faces_->GetFace(f, 1, face.put()), kTevDB4_OK) << "face " << f << " removed";
            }
            EXPECT_TRUE(fs::exists(path("faces3.jpg"))) << "the file stays";
            break;
        // Not among the answers tried on the suggestions; the case is there so the switch covers
        // the whole enum.
        case kNewPerson:
            break;
        }
    }
    people->goBackFromSuggestion(nullptr);

    // A person's files: the face of the file goes to the person chosen.
    struct FileCase {
        // An answer with the screen it is given on: whose files are opened, which file's face
        // button is clicked, and the name under which that file must still be on disk.
        Case answer;
        std::uint64_t whose, fileID;
        const char* file;
    };
    const std::vector<FileCase> onFiles = {
        {{"another person", kPerson, bert}, anna, faces3_, "faces3.jpg"},
        {{"a new person", kNewPerson, 0}, bert, other_, "portrait.jpg"},
    };
    // The rounds build on each other. The first gives Bert a face from Anna's picture, so he may
    // have several files in the second, and the right one is picked by its file ID.
    for (const FileCase& fc : onFiles) {
        const Case& c = fc.answer;
        SCOPED_TRACE(c.what);
        people->showIndividuals(nullptr);
        openPerson(fc.whose);
        ASSERT_TRUE(spinUntil([&] { return !active()->isLoading() && active()->numberOfThumbnails() > 0; }, 30));
        waitForSearches();
        ASSERT_EQ(people->currentThumbnailType(), TevBrowseExtensionPeoples::kFiles);
        // Faces and shown files are recorded before the answer, so the checks can work out what
        // changed.
        const std::vector<std::uint64_t> before = personsFaces(fc.whose);
        const std::size_t shown = active()->numberOfThumbnails();
        std::shared_ptr<TevKV3Thumbnail> file;
        for (const auto& t : active()->thumbnailsIgnoreFilter(false))
            if (t->fileID() == fc.fileID)
                file = t;
        ASSERT_NE(file, nullptr);
        active()->unselectAll();
        // Selected beforehand, so the click on the face button opens the chooser directly, without
        // the extra pass an unselected file needs.
        active()->selectThumbnail_expandSelection_postNotification(file, false, true);
        const pf::Rect image = active()->imageRectOfThumbnail(file.get());
        auto move = mouseAt(pf::Event::Type::MouseMoved, centre(image));
        active()->mouseMoved(move);
        ASSERT_EQ(active()->hoveredThumbnail(), file);
        clickAt(centre(TevKV3ThumbnailView::faceButtonRectWithImageRect(image)));
        auto chooser = people->selectIndividualWindow();
        ASSERT_NE(chooser, nullptr) << "a selected file's chooser opens at once";
        EXPECT_EQ(chooser->unselectButton(), nullptr) << "nobody is not offered on a person's files";
        pf::testing::ModalScript script;
        // Only the new person asks for a name. In the other round nothing is queued, so the script
        // counts as used up from the start.
        if (c.answer == kNewPerson)
            script.push(pf::ModalAnswer{std::nullopt, 1, [](pf::ModalWindow& w) {
                // Goes through the dialog's views and types into the editable text field, leaving
                // any label as it is.
                for (const auto& v : static_cast<pf::Window&>(w).contentView()->subviews())
                    if (auto* field = dynamic_cast<pf::TextField*>(v.get()); field && field->isEditable())
                        field->setStringValue("Carl");
            }});
        click(*chooser, c);
        EXPECT_TRUE(script.isFullyConsumed());
        // A new person's ID is not known beforehand, so it is looked up by the name typed; 0 means
        // that nobody of that name was made.
        const std::uint64_t to = c.answer == kNewPerson ? personNamed("Carl") : c.person;
        ASSERT_NE(to, 0u) << "the new person is made";
        const std::vector<std::uint64_t> after = personsFaces(fc.whose), theirs = personsFaces(to);
        // Adding one to the smaller side avoids subtracting from an unsigned count that might be
        // zero.
        EXPECT_EQ(after.size() + 1, before.size()) << "one face of the file left the person";
        for (std::uint64_t f : before) {
            // Only the faces that left are followed; each must have gone to the person chosen and
            // not just lost its owner.
            if (std::find(after.begin(), after.end(), f) == after.end()) {
                EXPECT_NE(std::find(theirs.begin(), theirs.end(), f), theirs.end()) << "it went to the person chosen";
            }
        }
        EXPECT_EQ(active()->numberOfThumbnails() + 1, shown) << "the file leaves the screen";
        EXPECT_TRUE(fs::exists(path(fc.file))) << "the file stays";
        // Opening the person started a search, so it is waited out before the next round changes
        // screens and faces, and before the fixture is taken down.
        waitForSearches();
    }
}
