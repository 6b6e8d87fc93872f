// The people row's screens as a user sees them, in both skin designs: faces and
// persons show their pictures and names, the add-people tile sits above the
// persons, labels fit. With LUMIO_SHOT_DIR set each screen is written there as
// people-<screen>-<design>.png.
#include "app/properties/people/tests/PeopleFixture.h"

#include "app/browse/tests/BrowseLabelLooks.h"
#include "app/properties/TevIndividualAlbumPropViewController.h"
#include "app/properties/TevPeoplePropViewController.h"
#include "app/properties/TevPropertyViewController.h"
#include "sdk/catalogue/ITevDB4AlbumDBMgr.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/thumbnails/TevKV3DocumentView.h"

#include "platform/testing/ContrastRatio.h"

#include <QImage>

#include <cmath>
#include <map>

#include <gtest/gtest.h>

using browsetest::spinUntil;

namespace {

// Takes one window through the people screens in a fixed order, once for each skin design, and
// measures what is drawn: pictures present, titles that fit their buttons, text that stands out
// from its background. The test is a single chain in which each stage starts from the screen,
// selection and catalogue the one before left behind, so stages cannot be reordered or dropped
// freely. The helpers split into waits for pictures, readers of a pane's strip, and geometry in
// window coordinates that also serves to find a label in a grabbed image.
class PeopleLooks : public peopletest::PeopleFixture, public ::testing::WithParamInterface<const char*> {
protected:
    // Set in the constructor because SetUp loads the skin from it.
    PeopleLooks() { design_ = GetParam(); }
    void shoot(const std::string& screen)
    {
        // "persons" in the design "tsb2" gives people-persons-tsb2.
        browsetest::shoot(window_->window(), "people-" + screen + "-" + design_);
    }
    // Every shown thumbnail has its own picture (not the kind icon).
    void expectPictures(const std::string& where)
    {
        // An empty view passes this check, so callers first wait for the number of thumbnails they
        // expect. The wait only asks that an image exists; the loop after it also asks that the
        // image is valid.
        ASSERT_TRUE(spinUntil([&] {
            for (const auto& t : active()->thumbnailsIgnoreFilter(false))
                if (!t->thumbImage())
                    return false;
            return !active()->isLoading();
        }, 30)) << where;
        for (const auto& t : active()->thumbnailsIgnoreFilter(false))
            EXPECT_TRUE(t->thumbImage() && t->thumbImage()->isValid()) << where;
    }
    static void collectButtons(pf::View& v, std::vector<pf::Button*>& out)
    {
        // Goes depth first and looks inside buttons as well; the view passed in is not itself
        // collected. The pointers are borrowed from the view tree and must not be kept beyond it.
        for (const auto& s : v.subviews()) {
            if (auto* b = dynamic_cast<pf::Button*>(s.get()))
                out.push_back(b);
            collectButtons(*s, out);
        }
    }
    void putInAlbum(std::uint64_t fileID, const std::string& name)
    {
        TevDB4Ref<ITevDB4AlbumDBMgr> albums;
        TevDB4Ref<ITevDB4AlbumDBRecord> album;
        ASSERT_EQ(TevDB4_CreateInstance(IID_ITevDB4AlbumDBMgr, albums.put()), kTevDB4_OK);
        ASSERT_EQ(TevDB4_CreateInstance(IID_ITevDB4AlbumDBRecord, album.put()), kTevDB4_OK);
        album->SetName(name);
        std::uint64_t albumID = 0;
        // The album is added first because the file's record needs its new ID.
        ASSERT_EQ(albums->AddAlbumRecord(album.get(), &albumID), kTevDB4_OK);
        TevDB4Ref<ITevDB4FileDBMgr> files;
        TevDB4Ref<ITevDB4FileDBRecord> rec;
        TevDB4_CreateInstance(IID_ITevDB4FileDBMgr, files.put());
        // The stored record is read, changed and written back, so the file's other fields keep
        // their values.
        ASSERT_EQ(files->GetFileRecordByID(fileID, rec.put()), kTevDB4_OK);
        rec->SetAlbumID(albumID);
        ASSERT_EQ(files->UpdateFileRecord(fileID, rec.get()), kTevDB4_OK);
        ASSERT_EQ(files->Commit(kTevDB4CommitAll), kTevDB4_OK);
    }
    // The titles of a pane's strip once it has loaded.
    static std::vector<std::string> stripNames(TevPropThumbStripViewController& pane)
    {
        // After a timeout the failure is noted and the titles present so far are still answered.
        EXPECT_TRUE(spinUntil([&] { return !pane.thumbnailView()->isLoading(); }, 20));
        std::vector<std::string> names;
        for (const auto& t : pane.thumbnailView()->thumbnailsIgnoreFilter(false))
            names.push_back(t->title());
        return names;
    }
    static void expectStripPictures(TevPropThumbStripViewController& pane, const std::string& where)
    {
        EXPECT_NE(pane.thumbContainerView()->window(), nullptr) << where << " is open in the window";
        EXPECT_TRUE(spinUntil([&] {
            // A strip without thumbnails passes, which is why the tests compare its titles before
            // calling this.
            for (const auto& t : pane.thumbnailView()->thumbnailsIgnoreFilter(false))
                if (!t->thumbImage())
                    return false;
            return true;
        }, 20)) << where << ": every thumbnail of the strip has its picture";
    }
    // The frame of a view in the window's content coordinates.
    static pf::Rect inWindow(pf::View& v) { return v.convertRect_toView(v.bounds(), nullptr); }
    // How the text of a label stands out in a grab of its window: the commonest colour
    // inside the label is what it is drawn on, the colour most unlike that its ink.
    static double inkContrast(const QImage& shot, pf::View& label)
    {
        const pf::Rect r = inWindow(label);
        const double height = label.window()->contentView()->bounds().height();
        std::map<QRgb, int> counts;
        // View coordinates count upwards from the bottom and image rows downwards from the top, so
        // the range is flipped: in a window 600 high, a label from 100 to 120 covers rows 480 to
        // 499. One image pixel is taken per unit of view length.
        for (int y = int(height - r.maxY()); y < int(height - r.minY()); ++y)
            for (int x = int(r.minX()); x < int(r.maxX()); ++x)
                if (shot.valid(x, y))
                    ++counts[shot.pixel(x, y)];
        // No pixel of the label lay within the image; 0 is below every real contrast ratio, so a
        // check for a minimum fails.
        if (counts.empty())
            return 0;
        QRgb plate = counts.begin()->first;
        for (const auto& [rgb, n] : counts)
            if (n > counts[plate])
                plate = rgb;
        // 1 is the ratio of two equal colours, so a label with no visible text answers 1.
        double best = 1;
        for (const auto& [rgb, n] : counts)
            best = std::max(best, pf::testing::contrastRatio(QColor(rgb), QColor(plate)));
        return best;
    }
};

} // namespace

TEST_P(PeopleLooks, ScreensShowFacesNamesAndFittingLabels)
{
    // Done before anything is shown, though its result is only read near the end, by the album
    // pane of the registered person.
    putInAlbum(faces3_, "Trip");
    auto* people = showPeople();
    ASSERT_NE(people, nullptr);
    ASSERT_TRUE(waitForThumbnails(unregisteredGroupCount()));
    expectPictures("add individuals");
    shoot("add-individuals");

    const std::uint64_t annaID = registerAnna(*people);
    ASSERT_NE(annaID, 0u);
    ASSERT_TRUE(waitForThumbnails(1));
    ASSERT_EQ(people->currentThumbnailType(), TevBrowseExtensionPeoples::kIndividuals);
    expectPictures("persons");
    EXPECT_TRUE(active()->getNeedDisplayName()) << "a person is told by the name under the face";
    // rfind with position 0 matches only at the start, so the shown name has to begin with "Anna"
    // and may have more after it.
    EXPECT_EQ(active()->shownNameOfThumbnail(active()->thumbnailsIgnoreFilter(false).front()).rfind("Anna", 0), 0u);
    // The add-people tile comes before the persons, above the grid.
    pf::View& tile = *people->addIndividualThumbView();
    ASSERT_NE(tile.superview(), nullptr);
    const pf::Rect tileRect = inWindow(tile), gridRect = inWindow(*active());
    // y grows upwards, so the lower edge of the tile is compared with the upper edge of the grid,
    // with 1 of tolerance: over a grid ending at 500, a tile starting at 499 passes and one at 498
    // does not.
    EXPECT_GE(tileRect.minY(), gridRect.maxY() - 1) << "the tile sits above the grid";
    shoot("persons");

    window_->openThumbnail_immediately(active()->thumbnailsIgnoreFilter(false).front(), false);
    // Persons and files both show one thumbnail here, so it is the type check that follows which
    // proves the screen has changed.
    ASSERT_TRUE(waitForThumbnails(1));
    ASSERT_EQ(people->currentThumbnailType(), TevBrowseExtensionPeoples::kFiles);
    auto& general = TevOperationQueue::sharedQueue()->generalQueue();
    // Work started by opening the person is allowed to finish before the control bar is examined.
    EXPECT_TRUE(spinUntil([&] { return general.operationCount() == 0; }, 60));
    // The control bar's face buttons show their whole titles.
    std::vector<pf::Button*> buttons;
    collectButtons(*window_->window()->contentView(), buttons);
    std::size_t checked = 0;
    for (const char* id : {"IDGZ_KL3_FACE_SUGGESTION", "IDGZ_KL3_FACE_THUMB", "IDGZ_KL3_FILE_THUMB"}) {
        // The titles come from the localizer, so the buttons are found in whatever language the
        // test runs.
        const std::string title = ZRLocalize::getLocalizeObject()->getLocalizedString(id);
        for (auto* b : buttons)
            if (b->title() == title && !b->isHiddenOrHasHiddenAncestor()) {
                ++checked;
                // The text width is rounded up and 8 is kept free: a title 61.2 wide counts as 62
                // and needs a button of at least 70.
                EXPECT_LE(std::ceil(b->font().sizeOfString(title).width), b->frame().width() - 8)
                    << "\"" << title << "\" is cut";
            }
    }
    // Without this the loop would pass even if no button had matched.
    EXPECT_GE(checked, 1u) << "the suggestion button shows on a person's files";
    shoot("files");
    // The people pane of the selected file in the property panel, opened.
    active()->selectThumbnail_expandSelection_postNotification(active()->thumbnailsIgnoreFilter(false).front(), false,
                                                               true);
    window_->showProperty();
    auto* panel = window_->propertyViewController();
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(panel->view()->window(), nullptr) << "the panel is in the browse window";
    auto peoplePane = panel->paneOfClass<TevPeoplePropViewController>();
    ASSERT_NE(peoplePane, nullptr) << "a file of a person has the people pane";
    // The strip is put into the window only when the pane is expanded, and expectStripPictures
    // requires it there.
    peoplePane->setExpanded(true);
    EXPECT_EQ(stripNames(*peoplePane), std::vector<std::string>{"Anna"});
    expectStripPictures(*peoplePane, "people pane");
    shoot("files-panel");

    // Goes back from the files to the persons, where Anna is selected again because the
    // suggestions are those of the selected person.
    window_->popThumbnailDataSource();
    ASSERT_TRUE(waitForThumbnails(1));
    active()->selectThumbnail_expandSelection_postNotification(active()->thumbnailsIgnoreFilter(false).front(), false,
                                                               true);
    ASSERT_TRUE(showEverySuggestion(*people));
    expectPictures("suggestions after a slider move");
    shoot("suggestions");

    // The person chooser of a face's person button.
    auto group = shownGroups().front();
    // Calls the window's handler directly in place of a click on the button.
    window_->thumbnailView_clickedSelectPersonOfThumbnail(active().get(), group);
    auto chooser = people->selectIndividualWindow();
    ASSERT_NE(chooser, nullptr);
    ASSERT_TRUE(chooser->isShown());
    auto anna = chooser->buttonOfIndividual(annaID);
    ASSERT_NE(anna, nullptr);
    EXPECT_NE(anna->image(), nullptr) << "the person's face";
    for (const auto& b : chooser->itemButtons())
        EXPECT_LE(std::ceil(b->font().sizeOfString(b->title()).width) + (b->image() ? b->image()->size().width : 0),
                  b->frame().width() - 8)
            << "\"" << b->title() << "\" is cut";
    browsetest::shoot(chooser->window(), "people-chooser-" + design_);
    // Chooser and suggestions are both left, so that the next stage finds the persons screen
    // again.
    chooser->close();
    people->goBackFromSuggestion(nullptr);

    // The balloon over a person's files when faces like hers were found.
    addPicture(faceTestPhotoPath(), "faces3 again.jpg");
    auto detect = std::make_shared<TevImportFaceOperation>();
    detect->start();
    // Marks Anna for a recommendation before her files are opened, as the balloon is awaited on
    // that opening.
    ASSERT_TRUE(TevDatabase::setShowRecommend_withIndividualID_commit_faceDBMgr(true, annaID, true, faces_.get()));
    ASSERT_TRUE(waitForThumbnails(1));
    active()->selectThumbnail_expandSelection_postNotification(active()->thumbnailsIgnoreFilter(false).front(), false,
                                                               true);
    window_->showProperty();
    auto albumPane = window_->propertyViewController()->paneOfClass<TevIndividualAlbumPropViewController>();
    ASSERT_NE(albumPane, nullptr) << "a person has the album pane";
    albumPane->setExpanded(true);
    EXPECT_EQ(stripNames(*albumPane), std::vector<std::string>{"Trip"});
    expectStripPictures(*albumPane, "album pane");
    shoot("persons-panel");
    window_->openThumbnail_immediately(active()->thumbnailsIgnoreFilter(false).front(), false);
    // An empty queue is not enough: the balloon controller has to exist as well.
    EXPECT_TRUE(spinUntil([&] { return general.operationCount() == 0 && people->recommendWindowController(); }, 60));
    auto balloon = people->recommendWindowController();
    ASSERT_NE(balloon, nullptr);
    EXPECT_LE(std::ceil(balloon->similarGroupFoundMessageField()->font().sizeOfString(
                  balloon->similarGroupFoundMessageField()->stringValue()).width),
              balloon->similarGroupFoundMessageField()->frame().width())
        << "the message is cut";
    shoot("balloon-window");
    // The grab has to be of the window that holds the label, since inkContrast looks the label up
    // by its position in its own window.
    pf::Window* shown = balloon->window() ? balloon->window() : window_->window();
    // A few rounds of events let outstanding drawing happen before the grab.
    for (int i = 0; i < 5; ++i)
        pf::Application::processEvents();
    const QImage shot = browsetest::grabWindow(shown, "people-balloon-" + design_);
    EXPECT_GE(inkContrast(shot, *balloon->similarGroupFoundMessageField()), 4.5) << "the message reads on its plate";
}

// Each value reaches the fixture through GetParam, so every stage runs in both designs on a
// catalogue of its own.
INSTANTIATE_TEST_SUITE_P(BothSkins, PeopleLooks, ::testing::Values("tsb", "tsb2"));
