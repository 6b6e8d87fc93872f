// A person's files in the real browse window on a catalogue on disk: the control
// bar's file and face buttons switch every thumbnail between the whole file and the
// person's face in it, the suggestion button opens the person's suggestions, the
// person's picture taken from a file shows at once, and Back from the suggestions
// leaves the screen it came from as it was.
#include "app/properties/people/tests/PeopleFixture.h"

#include "app/browse/ZRBrowsCommand.h"
#include "sdk/ui/TevNavigationBarView.h"

#include "platform/ui/MenuItem.h"

#include <gtest/gtest.h>

#include <cmath>

using browsetest::spinUntil;

namespace {

// Every test starts on the persons screen with Anna registered as its one thumbnail, on top of the
// catalogue and window that PeopleFixture sets up.
class PeopleFaceThumbs : public peopletest::PeopleFixture {
protected:
    void SetUp() override
    {
        PeopleFixture::SetUp();
        // A fatal failure or skip in the base only leaves the base's SetUp(), so without this
        // check the code below would run on a half-built fixture.
        if (HasFatalFailure() || IsSkipped())
            return;
        people_ = showPeople();
        ASSERT_NE(people_, nullptr);
        // The unnamed groups have to be loaded before one of them can be registered as Anna.
        ASSERT_TRUE(waitForThumbnails(unregisteredGroupCount()));
        anna_ = registerAnna(*people_);
        ASSERT_NE(anna_, 0u);
        ASSERT_TRUE(waitForThumbnails(1));
    }
    // Needs the persons screen in front with Anna as its first thumbnail. Its ASSERT lines leave
    // only this helper, so a failure here does not stop the calling test.
    void openAnna()
    {
        auto anna = active()->thumbnailsIgnoreFilter(false).front();
        active()->selectThumbnail_expandSelection_postNotification(anna, false, true);
        window_->openThumbnail_immediately(anna, false);
        ASSERT_TRUE(waitForThumbnails(1));
        ASSERT_EQ(people_->currentThumbnailType(), TevBrowseExtensionPeoples::kFiles);
    }
    // The picture of the first thumbnail once it is loaded again.
    pf::ImageRef shownPicture()
    {
        auto t = active()->thumbnailsIgnoreFilter(false).front();
        // Each round asks for a redraw, so a picture that is fetched on drawing gets requested
        // while the test waits. Running out of time is only recorded, and null is then returned.
        EXPECT_TRUE(spinUntil([&] {
            active()->setNeedsDisplay();
            return t->thumbImage() != nullptr;
        }, 20));
        return t->thumbImage();
    }
    // The picture the catalogue holds of a face or of a person.
    pf::ImageRef catalogueFace(std::uint64_t faceID)
    {
        pf::Data data;
        // A failed call and an empty picture both become null, which samePixels() counts as
        // different.
        if (faces_->GetFaceImage(faceID, 2, 1, 0, &data) != kTevDB4_OK || data.empty())
            return nullptr;
        return pf::Image::imageWithData(data);
    }
    pf::ImageRef cataloguePerson(std::uint64_t id)
    {
        pf::Data data;
        if (faces_->GetIndividualImage(id, 2, &data) != kTevDB4_OK || data.empty())
            return nullptr;
        return pf::Image::imageWithData(data);
    }
    // Anna's face in faces3.jpg, as the file's thumbnail holds it.
    std::uint64_t faceOfShownFile()
    {
        ITevDB4FaceDBRecord* face = nullptr;
        std::uint64_t id = 0;
        // The thumbnail hands out a counted record, released here after its id is copied. A result
        // of 0 means the file has no face record.
        if (active()->thumbnailsIgnoreFilter(false).front()->faceDBRecord(&face) && face) {
            face->GetFaceID(&id);
            face->Release();
        }
        return id;
    }
    // Compares sizes and then a coarse grid, not every pixel: a height of 160 is read every 20
    // rows, at 0, 20 and so on to 140. Small differences between the samples go unnoticed. Two
    // null pictures are not equal, so a picture that failed to load cannot pass.
    static bool samePixels(const pf::ImageRef& a, const pf::ImageRef& b)
    {
        if (!a || !b || a->pixelSize().width != b->pixelSize().width || a->pixelSize().height != b->pixelSize().height)
            return false;
        const int w = int(a->pixelSize().width), h = int(a->pixelSize().height);
        // Below 8 pixels the division gives 0, and the loop would never advance without the
        // minimum of 1.
        for (int y = 0; y < h; y += std::max(1, h / 8))
            for (int x = 0; x < w; x += std::max(1, w / 8))
                if (a->pixelRGBA(x, y) != b->pixelRGBA(x, y))
                    return false;
        return true;
    }
    std::vector<std::string> navigationBarTitles()
    {
        std::vector<std::string> out;
        // Bars hidden themselves or through an ancestor are left out, so the list holds only what
        // the user can see.
        for (const auto& v : window_->navigationAreaView()->subviews())
            if (auto* bar = dynamic_cast<TevNavigationBarView*>(v.get()); bar && !bar->isHiddenOrHasHiddenAncestor())
                out.push_back(bar->titleTextField()->stringValue());
        return out;
    }
    // Not owned here: it is the window's extension while the people row is selected, so do not use
    // it once another row has been chosen.
    TevBrowseExtensionPeoples* people_ = nullptr;
    std::uint64_t anna_ = 0;
};

} // namespace

// Runs the two buttons as one chain in which each step starts from the size and mode the step
// before left behind, so the order of the table matters.
TEST_F(PeopleFaceThumbs, FileAndFaceButtonsSwitchEveryThumbnailTheSizeLimitAndTheRotateButtons)
{
    openAnna();
    auto& faceButton = *window_->showFaceThumbButton();
    auto& fileButton = *window_->showFileThumbButton();
    ASSERT_FALSE(faceButton.isHiddenOrHasHiddenAncestor()) << "a person's files offer the two buttons";
    const std::uint64_t face = faceOfShownFile();
    ASSERT_NE(face, 0u) << "the file holds Anna's face";
    const pf::ImageRef faceImage = catalogueFace(face);
    ASSERT_NE(faceImage, nullptr);
    // About 2.003. At 160 points wide the file is 79.9 high; rounded to 80 that gives 2.0, well
    // inside the 0.05 allowed below.
    const double fileAspect = 1162.0 / 580.0;
    auto aspect = [](const pf::ImageRef& i) { return i->pixelSize().width / i->pixelSize().height; };
    // The person's files open as faces.
    EXPECT_EQ(faceButton.state(), pf::OnState);
    EXPECT_TRUE(samePixels(shownPicture(), faceImage)) << "the face, not the whole file";
    active()->selectThumbnail_expandSelection_postNotification(active()->thumbnailsIgnoreFilter(false).front(), false, true);
    // Called by hand once after the selection. In the loop nothing calls it, so each click has to
    // bring the rotate button up to date itself.
    window_->validateControlBarButtons();

    struct Step {
        const char* what;
        pf::Button* button;
        // 0 leaves the size as the last step set it; any other value is set through the slider
        // before the click.
        double sliderBefore;
        bool faces;
        double sizeAfter, sliderMax;
    };
    // Traced through: files start at 160 with a limit of 640, the slider goes to 400, faces cut
    // that to 320, and going back to files raises the limit to 640 but keeps 320.
    const Step steps[] = {
        {"files", &fileButton, 0, false, 160, 640},
        {"faces from 400", &faceButton, 400, true, 320, 320},
        {"files again", &fileButton, 0, false, 320, 640},
    };
    for (const Step& s : steps) {
        if (s.sliderBefore > 0) {
            window_->thumbnailSizeSlider()->setDoubleValue(s.sliderBefore);
            // The slider's value is set from code, so its action is called directly, and the check
            // below makes sure the size arrived before the click is judged.
            window_->doThumbSizeChange(window_->thumbnailSizeSlider());
            ASSERT_EQ(active()->thumbnailSize().width, s.sliderBefore) << s.what;
        }
        s.button->performClick();
        EXPECT_EQ(faceButton.state(), s.faces ? pf::OnState : pf::OffState) << s.what;
        EXPECT_EQ(fileButton.state(), s.faces ? pf::OffState : pf::OnState) << s.what;
        EXPECT_EQ(window_->thumbnailSizeSlider()->maxValue(), s.sliderMax) << s.what;
        EXPECT_EQ(active()->thumbnailSize().width, s.sizeAfter) << s.what;
        for (const auto& t : active()->thumbnailsIgnoreFilter(true))
            EXPECT_EQ(t->isVisibleFaceThumbnail(), s.faces) << s.what;
        const pf::ImageRef shown = shownPicture();
        ASSERT_NE(shown, nullptr) << s.what;
        if (s.faces)
            EXPECT_TRUE(samePixels(shown, faceImage)) << s.what;
        else
            EXPECT_NEAR(aspect(shown), fileAspect, 0.05) << s.what << ": the whole file";
        // A face is not turned: rotating waits for the whole files.
        EXPECT_EQ(window_->rotateClockwiseButton()->isEnabled(), !s.faces) << s.what;
    }
}

TEST_F(PeopleFaceThumbs, TheSuggestionButtonOpensTheViewsSuggestionsAndDoesNothingElsewhere)
{
    struct Case {
        const char* where;
        bool onPeople;
        bool opensSuggestions;
    };
    // The people case has to come first: openAnna() and people_ need the people row, which the
    // second case leaves.
    for (const Case c : {Case{"a person's files", true, true}, Case{"the photos row", false, false}}) {
        if (c.onPeople) {
            openAnna();
        } else {
            window_->sourceListController()->setSelectedItemTag(8);
            // The extension may be null during the change, so the wait asks for one that exists
            // and is not the people row's.
            ASSERT_TRUE(spinUntil([&] { return window_->browseExtension() && !dynamic_cast<TevBrowseExtensionPeoples*>(window_->browseExtension().get()); }, 10));
            ASSERT_TRUE(spinUntil([&] { return active() && !active()->isLoading(); }, 30));
        }
        // A copy of the stack, so the later comparison is with its state before the click.
        const auto before = window_->thumbsDataSourceArray();
        window_->showSuggestionButton()->performClick();
        if (c.opensSuggestions) {
            ASSERT_EQ(people_->currentThumbnailType(), TevBrowseExtensionPeoples::kSuggestions) << c.where;
            EXPECT_TRUE(spinUntil([&] { return !active()->isLoading() && active()->numberOfThumbnailsIgnoreFilter(true) > 0; }, 30))
                << c.where << ": the unregistered faces are compared with Anna";
            // Leaves the suggestions so that the next case does not start from them.
            people_->goBackFromSuggestion(nullptr);
        } else {
            EXPECT_EQ(window_->thumbsDataSourceArray(), before) << c.where;
        }
    }
}

TEST_F(PeopleFaceThumbs, ThePersonsPictureFromAFileShowsAtOnceOnBothScreens)
{
    // Anna is pictured by another face first (the second person's), so that the change shows.
    TevDB4RecordArray<ITevDB4FaceDBRecord> others;
    ASSERT_EQ(faces_->GetFacesOfFile(other_, &others), kTevDB4_OK);
    ASSERT_GE(others.count, 1u);
    std::uint64_t otherFace = 0;
    // The id is copied out before the array is cleared, because the records go with it. The count
    // check above keeps this from reading an empty array.
    others.records[0]->GetFaceID(&otherFace);
    TevDB4ClearRecordArray(&others);
    pf::Data otherData;
    ASSERT_EQ(faces_->GetFaceImage(otherFace, 2, 1, 0, &otherData), kTevDB4_OK);
    ASSERT_EQ(faces_->AddIndividualImage(anna_, 2, 1, 1, otherData), kTevDB4_OK);
    ASSERT_EQ(faces_->Commit(), kTevDB4_OK);
    // The catalogue was changed directly, behind the screen's back, so the persons are shown anew
    // to pick up the other face.
    people_->showIndividuals(nullptr);
    ASSERT_TRUE(waitForThumbnails(1));
    // Proves the starting point: if Anna already showed her own face here, the last check would
    // pass without any change.
    ASSERT_TRUE(samePixels(shownPicture(), catalogueFace(otherFace)));

    openAnna();
    const std::uint64_t face = faceOfShownFile();
    ASSERT_NE(face, 0u);
    const pf::ImageRef faceImage = catalogueFace(face);
    active()->selectThumbnail_expandSelection_postNotification(active()->thumbnailsIgnoreFilter(false).front(), false, true);
    pf::MenuItem item("", "doPluginToolButton:");
    // The item stands in for a menu choice; its tag selects the command and its action name is the
    // one performed below.
    item.setTag(long(ZRBrowsCommand::setIndividualImage));
    // The command must be offered before it is performed. No answer from the window counts as not
    // enabled.
    ASSERT_TRUE(window_->validateMenuItem(item).value_or(false));
    window_->performAction("doPluginToolButton:", &item);
    EXPECT_TRUE(samePixels(cataloguePerson(anna_), faceImage)) << "the face of the file is Anna's picture";
    EXPECT_TRUE(samePixels(shownPicture(), faceImage)) << "the file still shows her face";
    // Goes back by popping the files, without showIndividuals() or a refresh, so the new picture
    // has to reach the persons screen by itself.
    window_->popThumbnailDataSource();
    ASSERT_TRUE(waitForThumbnails(1));
    EXPECT_TRUE(samePixels(shownPicture(), faceImage)) << "the person shows the new picture unrefreshed";
}

TEST_F(PeopleFaceThumbs, BackFromSuggestionsLeavesTheScreenItCameFromAsItWas)
{
    struct Case {
        const char* from;
        bool files;
        std::vector<std::string> bars;
    };
    // The persons case runs first because the test starts there; the files case then opens Anna
    // from the same screen, which also relies on Back having returned to it.
    for (const Case& c : {Case{"persons", false, {}}, Case{"a person's files", true, {"Anna"}}}) {
        if (c.files)
            openAnna();
        else
            active()->selectThumbnail_expandSelection_postNotification(active()->thumbnailsIgnoreFilter(false).front(),
                                                                       false, true);
        // Copied before the suggestions are pushed; Back must restore exactly these sources in
        // this order.
        const auto stack = window_->thumbsDataSourceArray();
        EXPECT_EQ(navigationBarTitles(), c.bars) << c.from;
        people_->showSuggestion(nullptr);
        ASSERT_EQ(people_->currentThumbnailType(), TevBrowseExtensionPeoples::kSuggestions) << c.from;
        // From Anna's files this also shows that her own bar gives way and does not stay visible
        // beside the new one.
        EXPECT_EQ(navigationBarTitles().size(), 1u) << c.from << ": the suggestions' bar";
        // Pressed as the user would, so the button's handler is tested together with the method
        // behind it.
        people_->goBackFromSuggestionButton()->performClick();
        EXPECT_EQ(window_->thumbsDataSourceArray(), stack) << c.from;
        EXPECT_EQ(navigationBarTitles(), c.bars) << c.from;
    }
}
