// The people row in a real browse window on a catalogue on disk whose faces the
// face helper found in real pictures: the screens, naming groups, suggestions.
#include "app/properties/people/tests/PeopleFixture.h"

#include <gtest/gtest.h>

using peopletest::PeopleFixture;
using browsetest::spinUntil;

// Follows one person through both states. Typing a name makes a record that owns the faces and has
// a picture but no feature data, and the group stays; registering adds the feature data and
// removes the group.
TEST_F(PeopleFixture, NamingAGroupMakesATemporaryPersonThatRegisteringMakesFinal)
{
    const std::size_t groups = unregisteredGroupCount();
    ASSERT_GE(groups, 2u);
    auto* people = showPeople();
    ASSERT_NE(people, nullptr);
    // No person yet: the add-individuals screen, with the face groups to name.
    ASSERT_TRUE(waitForThumbnails(groups)) << active()->numberOfThumbnails() << " of " << groups;
    EXPECT_EQ(people->currentThumbnailType(), TevBrowseExtensionPeoples::kAddIndividuals);
    EXPECT_EQ(shownGroups().size(), groups);
    EXPECT_NE(people->addIndividualsControlAreaView()->window(), nullptr);
    EXPECT_FALSE(people->addIndividualsControlAreaMessageField()->stringValue().empty());
    EXPECT_FALSE(*people->browseExtensionSupportProperty());
    EXPECT_FALSE(*people->browseExtensionCanChangeThumbSize());
    EXPECT_FALSE(*people->isAllowOpenEdit());
    for (const auto& g : shownGroups())
        EXPECT_NE(g->thumbImage(), nullptr) << "pictured by its first face";

    auto groupThumbs = shownGroups();
    // The thumbnail with the most faces is taken, the first of them on a tie. The copied shared
    // pointer keeps it usable after the screen has moved on.
    auto biggest = *std::max_element(groupThumbs.begin(), groupThumbs.end(),
                                     [](const auto& a, const auto& b) { return a->faceIDs().size() < b->faceIDs().size(); });
    // Group ID and face IDs are copied now, because registering removes the group and they are
    // needed afterwards to check what became of it.
    const std::uint64_t groupID = biggest->groupID();
    const std::vector<std::uint64_t> groupFaces = biggest->faceIDs();
    typeName(biggest, "Anna");
    const std::uint64_t anna = biggest->individualID();
    ASSERT_NE(anna, 0u) << "a temporary person at once";
    EXPECT_EQ(people->tempRegisteredThumbs().size(), 1u);
    // Compared as whole vectors, so the temporary person must have exactly the group's faces, in
    // the same order.
    EXPECT_EQ(personsFaces(anna), groupFaces);
    EXPECT_FALSE(TevDatabase::individualImageWithIndividualID_faceDBMgr(anna, faces_.get()).empty());
    pf::Data feature;
    // Passes when the call fails and also when it succeeds with empty data, since either means
    // that the person has no features yet.
    EXPECT_NE(faces_->GetIndividualFeatureData(anna, 1, &feature) == kTevDB4_OK && !feature.empty(), true)
        << "no feature data while temporary";
    TevDB4Ref<ITevDB4FaceFeatureGroupRecord> kept;
    EXPECT_EQ(faces_->GetFaceFeatureGroup(groupID, 1, kept.put(), 0), kTevDB4_OK) << "the group stays";
    // Let go of here because the same reference is filled again after registering, when the lookup
    // is expected to fail.
    kept.reset();
    // A second name renames the same person.
    typeName(biggest, "Anna B");
    EXPECT_EQ(biggest->individualID(), anna);
    EXPECT_EQ(people->tempRegisteredThumbs().size(), 1u);
    std::string name;
    {
        // The record is held in a scope of its own, so the reference is gone before registering
        // changes the person.
        TevDB4Ref<ITevDB4IndividualDBRecord> p;
        ASSERT_EQ(faces_->GetIndividual(anna, 1, p.put()), kTevDB4_OK);
        p->GetName(&name);
    }
    EXPECT_EQ(name, "Anna B");

    // Registering runs within the click: the checks below read the catalogue straight away,
    // without waiting.
    people->registerButton()->performClick();
    EXPECT_TRUE(people->tempRegisteredThumbs().empty());
    EXPECT_EQ(faces_->GetIndividualFeatureData(anna, 1, &feature), kTevDB4_OK);
    EXPECT_FALSE(feature.empty());
    EXPECT_NE(faces_->GetFaceFeatureGroup(groupID, 1, kept.put(), 0), kTevDB4_OK) << "the group is gone";
    // The same faces in the same order as before: registering finishes the person without adding
    // or losing a face.
    EXPECT_EQ(personsFaces(anna), groupFaces);
    // The persons screen, with the one person.
    ASSERT_TRUE(waitForThumbnails(1));
    EXPECT_EQ(people->currentThumbnailType(), TevBrowseExtensionPeoples::kIndividuals);
    EXPECT_TRUE(*people->browseExtensionSupportProperty());
    EXPECT_NE(people->addIndividualThumbView()->superview(), nullptr) << "the add-people tile";

    // Opening the person shows the person's files; going back shows the persons.
    auto person = active()->thumbnailsIgnoreFilter(false).front();
    window_->openThumbnail_immediately(person, false);
    ASSERT_TRUE(waitForThumbnails(1));
    EXPECT_EQ(people->currentThumbnailType(), TevBrowseExtensionPeoples::kFiles);
    // The type of the data source shows that a file list is up, and the source names the person it
    // was opened for.
    auto files = std::dynamic_pointer_cast<TevKV3ThumbnailDataSourceDBFileRecord>(active()->dataSource());
    ASSERT_NE(files, nullptr);
    EXPECT_EQ(files->individualID(), anna);
    EXPECT_EQ(active()->thumbnailsIgnoreFilter(false).front()->fileID(), faces3_);
    // Opening the person started a search for similar faces; it ends with its helper.
    auto& general = TevOperationQueue::sharedQueue()->generalQueue();
    // The queue is drained before going back, so the search does not run on into the screen
    // change.
    EXPECT_TRUE(spinUntil([&] { return general.operationCount() == 0; }, 60));
    // Taking the file list off the stack uncovers the persons below it, and the extension's screen
    // type has to follow.
    window_->popThumbnailDataSource();
    ASSERT_TRUE(waitForThumbnails(1));
    EXPECT_EQ(people->currentThumbnailType(), TevBrowseExtensionPeoples::kIndividuals);
}

// The reverse of registering: cancelling must undo all that typing the name wrote, which is the
// person, the faces' owner and the group's loss of its unregistered state.
TEST_F(PeopleFixture, CancellingDeletesTheTemporaryPersonsAndKeepsTheGroups)
{
    const std::size_t groups = unregisteredGroupCount();
    auto* people = showPeople();
    ASSERT_NE(people, nullptr);
    ASSERT_TRUE(waitForThumbnails(groups));
    auto first = shownGroups().front();
    // Copied before cancelling, so the faces can be looked up one by one once the temporary person
    // is gone.
    const auto groupFaces = first->faceIDs();
    typeName(first, "Someone");
    const std::uint64_t temp = first->individualID();
    ASSERT_NE(temp, 0u);
    people->cancelButton()->performClick();
    EXPECT_FALSE(personExists(temp));
    EXPECT_TRUE(personsFaces(temp).empty());
    for (std::uint64_t f : groupFaces) {
        TevDB4Ref<ITevDB4FaceDBRecord> face;
        ASSERT_EQ(faces_->GetFace(f, 1, face.put()), kTevDB4_OK);
        // Starts at 1, not 0, so a call that leaves the variable untouched fails the check below
        // instead of looking like an unassigned face.
        std::uint64_t who = 1;
        face->GetIndividualID(&who);
        EXPECT_EQ(who, 0u) << "unassigned again";
    }
    // The same count as at the start shows that the group is neither lost nor doubled.
    EXPECT_EQ(unregisteredGroupCount(), groups);
    // With nobody registered and the groups still there the persons screen is empty.
    EXPECT_EQ(people->currentThumbnailType(), TevBrowseExtensionPeoples::kIndividuals);
}

TEST_F(PeopleFixture, LeavingWithAPendingNameAsksOnceAndRegistersOnYes)
{
    const std::size_t groups = unregisteredGroupCount();
    auto* people = showPeople();
    ASSERT_NE(people, nullptr);
    ASSERT_TRUE(waitForThumbnails(groups));
    auto first = shownGroups().front();
    typeName(first, "Kept");
    const std::uint64_t id = first->individualID();
    pf::testing::ModalScript script;
    // Queued before the row is left, because the question is asked during the switch itself. The
    // first button is the yes.
    script.push(pf::ModalAnswer{{}, pf::AlertFirstButtonReturn, {}});
    // Choosing another row triggers the question and, on yes, the registration; the checks after
    // it do not wait, so both must be done when this call returns.
    window_->sourceListController()->setSelectedItemTag(8);
    EXPECT_TRUE(script.isFullyConsumed()) << "one question";
    EXPECT_TRUE(personExists(id));
    pf::Data feature;
    // Feature data tells a registered person from a temporary one, so its presence shows that the
    // pending name was really made final.
    EXPECT_EQ(faces_->GetIndividualFeatureData(id, 1, &feature), kTevDB4_OK);
    // One group fewer: the named group was used up and the others were left alone.
    EXPECT_EQ(unregisteredGroupCount(), groups - 1);
}

// A slider position p stands for the threshold (62 - p) / 100, so 0 is 0.62 and 6 is 0.56, while
// the maximum means no threshold at all. A person's threshold is kept as thousandths in the low
// half of the option word.
TEST_F(PeopleFixture, SuggestionThresholdsFollowTheSliderAndAreStoredInThousandths)
{
    TevBrowseExtensionPeoples* people = nullptr;
    const std::uint64_t anna = showPeopleWithAnna(people);
    ASSERT_NE(anna, 0u);
    const std::size_t remaining = unregisteredGroupCount();
    ASSERT_GE(remaining, 1u);
    // The high half of the option word belongs to others.
    {
        TevDB4Ref<ITevDB4IndividualDBRecord> p;
        ASSERT_EQ(faces_->GetIndividual(anna, 1, p.put()), kTevDB4_OK);
        // A pattern in the high half and zero in the low half: later checks can tell whether
        // saving a threshold touches bits that are not its own.
        p->SetOption(0xABCD0000u);
        ASSERT_EQ(faces_->UpdateIndividual(anna, p.get(), 1), kTevDB4_OK);
        ASSERT_EQ(faces_->Commit(), kTevDB4_OK);
    }
    // Reads the word afresh from the catalogue. If the person cannot be read it gives 0, which
    // matches none of the expected values because of the marked high half.
    auto option = [&] {
        TevDB4Ref<ITevDB4IndividualDBRecord> p;
        std::uint32_t w = 0;
        if (faces_->GetIndividual(anna, 1, p.put()) == kTevDB4_OK)
            p->GetOption(&w);
        return w;
    };
    // Enters the row from the source list, selects the person and opens the suggestions. It
    // answers true once all remaining groups are loaded, counted without the filter so that the
    // threshold in force does not matter.
    auto open = [&] {
        window_->setSourceListSelectedTab(2);
        window_->sourceListController()->setSelectedItemTag(9);
        // Opening may bring a new extension, so the outer pointer is replaced for all later steps.
        people = dynamic_cast<TevBrowseExtensionPeoples*>(window_->browseExtension().get());
        if (!people || !waitForThumbnails(1))
            return false;
        active()->selectThumbnail_expandSelection_postNotification(active()->thumbnailsIgnoreFilter(false).front(),
                                                                   false, true);
        people->showSuggestion(nullptr);
        return people->currentThumbnailType() == TevBrowseExtensionPeoples::kSuggestions &&
               spinUntil([&] { return !active()->isLoading() &&
                                      active()->numberOfThumbnailsIgnoreFilter(true) == remaining; }, 30);
    };
    ASSERT_TRUE(open());
    auto* source = dynamic_cast<TevKV3ThumbnailDataSourceFaceFeaturePointGroup*>(active()->dataSource().get());
    ASSERT_NE(source, nullptr);
    EXPECT_FLOAT_EQ(source->similarBaseValue(), 0.62f) << "no stored threshold";
    EXPECT_EQ(people->similarBaseValueSlider()->intValue(), 0);
    // Works out the expected number independently of the view, from the groups' own similarities
    // with the hidden ones included. A base of zero or less counts them all.
    auto reaching = [&](float base) {
        std::size_t n = 0;
        for (const auto& g : shownGroups(true))
            n += base <= 0.0f || float(g->similarity()) >= base;
        return n;
    };
    struct Step {
        int position;
        float threshold;
    };
    // The thresholds go down, up and down again before the maximum, so the filter has to hide
    // groups again as well as reveal them.
    for (const Step s : {Step{4, 0.58f}, Step{2, 0.60f}, Step{6, 0.56f},
                         Step{TevBrowseExtensionPeoples::kSliderMaximum, 0.0f}}) {
        people->similarBaseValueSlider()->setIntValue(s.position);
        // The position was set by code, so the slider's action is called by hand to apply it.
        people->changeSimilarBaseValue(people->similarBaseValueSlider().get());
        EXPECT_FLOAT_EQ(source->similarBaseValue(), s.threshold) << s.position;
        EXPECT_EQ(active()->numberOfThumbnails(), reaching(s.threshold)) << s.position;
    }
    EXPECT_EQ(active()->numberOfThumbnails(), remaining) << "the maximum shows every group";
    // The buttons beside the slider move it one position, within its range, and apply it.
    constexpr int kMax = TevBrowseExtensionPeoples::kSliderMaximum;
    struct Press {
        bool up;
        int from, to;
    };
    // Covers both ends and the middle: up at the maximum and down at 0 stay put, and 3 goes to 4.
    // One step down from the maximum lands on 6, so the maximum is position 7.
    for (const Press p : {Press{true, kMax, kMax}, Press{false, kMax, 6}, Press{true, 3, 4}, Press{false, 0, 0}}) {
        people->similarBaseValueSlider()->setIntValue(p.from);
        people->changeSimilarBaseValue(people->similarBaseValueSlider().get());
        (p.up ? people->incrementSliderButton() : people->decrementSliderButton())->performClick();
        // Position 4 gives (62 - 4) / 100 = 0.58. The maximum does not follow the formula, which
        // would give 0.55 there; it stands for 0.
        const float expected = p.to == kMax ? 0.0f : float(62 - p.to) / 100.0f;
        EXPECT_EQ(people->similarBaseValueSlider()->intValue(), p.to) << (p.up ? "+" : "-") << " from " << p.from;
        EXPECT_FLOAT_EQ(source->similarBaseValue(), expected) << (p.up ? "+" : "-") << " from " << p.from;
        EXPECT_EQ(active()->numberOfThumbnails(), reaching(expected)) << (p.up ? "+" : "-") << " from " << p.from;
    }
    people->similarBaseValueSlider()->setIntValue(kMax);
    people->changeSimilarBaseValue(people->similarBaseValueSlider().get());
    // Leaving at the maximum keeps what was stored before (nothing yet).
    people->goBackFromSuggestionButton()->performClick();
    EXPECT_EQ(option(), 0xABCD0000u);

    struct Stored {
        double value;
        std::uint32_t thousandths;
        int reopenPosition;
        float reopenThreshold;
    };
    // 0.57 as a float lies slightly below 0.57, yet 570 is expected, not 569. 0.50 is lower than
    // position 6 can express, so the slider stops at 6 while the threshold in force stays 0.50.
    for (const Stored s : {Stored{0.57, 570, 5, 0.57f}, Stored{0.50, 500, 6, 0.50f}}) {
        // Saved directly, not through the slider, because 0.50 is a value that no slider position
        // produces.
        people->saveRecommendSimilarBaseValue_withIndividualID(float(s.value), anna);
        EXPECT_EQ(option(), 0xABCD0000u | s.thousandths) << s.value;
        ASSERT_TRUE(open());
        // Opening the suggestions again brings a new data source, so the old pointer is replaced
        // before it is read.
        source = dynamic_cast<TevKV3ThumbnailDataSourceFaceFeaturePointGroup*>(active()->dataSource().get());
        ASSERT_NE(source, nullptr);
        EXPECT_EQ(people->similarBaseValueSlider()->intValue(), s.reopenPosition) << s.value;
        EXPECT_FLOAT_EQ(source->similarBaseValue(), s.reopenThreshold) << s.value;
        people->goBackFromSuggestionButton()->performClick();
        // The second case is the telling one: the slider stands at 6, which means 0.56, but
        // leaving must store the threshold in force, so 500 stays and does not become 560.
        EXPECT_EQ(option(), 0xABCD0000u | s.thousandths) << "stored again unchanged";
    }
}

TEST_F(PeopleFixture, TheRegisterAllTitleIsShortenedWithDotsAndTheTipHoldsItAll)
{
    auto* people = showPeople();
    ASSERT_NE(people, nullptr);
    ASSERT_TRUE(waitForThumbnails(unregisteredGroupCount()));
    auto groups = shownGroups();
    // Sixty wide letters make a name that cannot fit on the button, which forces the shortening.
    typeName(groups.front(), std::string(60, 'W'));
    people->registerButton()->performClick();
    ASSERT_TRUE(waitForThumbnails(1));
    active()->selectThumbnail_expandSelection_postNotification(active()->thumbnailsIgnoreFilter(false).front(), false,
                                                               true);
    people->showSuggestion(nullptr);
    ASSERT_EQ(people->currentThumbnailType(), TevBrowseExtensionPeoples::kSuggestions);
    const std::string title = people->registerAllAsButton()->title();
    // At least one character must come before the dots; the check also keeps the subtraction in
    // the next line from going below zero.
    ASSERT_GE(title.size(), 4u);
    EXPECT_EQ(title.substr(title.size() - 3), "...");
    EXPECT_NE(people->registerAllAsButton()->toolTip().find(std::string(60, 'W')), std::string::npos);
    // The title is measured in the button's own font and must leave more than 8 points of the
    // button's width free.
    EXPECT_LT(people->registerAllAsButton()->font().widthOfString(title),
              people->registerAllAsButton()->bounds().width() - 8);
}
