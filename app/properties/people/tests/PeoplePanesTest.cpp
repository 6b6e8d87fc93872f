// The people pane and the person's album pane on a catalogue on disk whose faces
// the face helper found in a real picture.
#include "app/properties/TevIndividualAlbumPropViewController.h"
#include "app/properties/TevPeoplePropViewController.h"
#include "app/properties/TevPropertyViewController.h"

#include "app/browse/tests/BrowseTestSupport.h"
#include "sdk/batch/TevImportFaceOperation.h"
#include "sdk/catalogue/ITevDB4AlbumDBMgr.h"
#include "sdk/catalogue/ITevDB4FaceDBMgr.h"
#include "sdk/catalogue/ITevDB4FileDBMgr.h"
#include "sdk/catalogue/TevDatabase.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"
#include "sdk/ui/TevPropPushButton.h"

#include "sdk/helperipc/testing/FaceTestPaths.h"
#include "platform/testing/TestChild.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Checks the panes on their own, built directly on the test's defaults and handed a thumbnail,
// without any browse window. The set-up catalogues one picture, detects its faces and makes a
// person of the first, which gives the tests a file with one named face among several. They then
// set thumbnails for a path, an album or a person and read back the ID the pane derived, the
// titles in its strip and the number of times it refreshed. Further checks follow the expanded
// state into the defaults and the notifications.
class PanesFixture : public browsetest::CatalogueFolderFixture {
protected:
    void SetUp() override
    {
        // Returns before the base set-up, which is why TearDown leaves out the base class's part
        // after a skip.
        if (!haveBus())
            GTEST_SKIP() << "no session bus";
        CatalogueFolderFixture::SetUp();
        if (HasFatalFailure())
            return;
        // Kept in a field because the tests look the file up by this path.
        photo_ = path("faces3.jpg");
        fs::copy_file(faceTestPhotoPath(), photo_);
        TevDB4Ref<ITevDB4FileDBMgr> files;
        TevDB4Ref<ITevDB4FileDBRecord> rec;
        TevDB4_CreateInstance(IID_ITevDB4FileDBMgr, files.put());
        TevDB4_CreateInstance(IID_ITevDB4FileDBRecord, rec.put());
        rec->SetFilePath(photo_);
        rec->SetFileName("faces3.jpg");
        ASSERT_EQ(files->InsertFileRecord(rec.get(), &fileID_), kTevDB4_OK);
        ASSERT_EQ(files->Commit(kTevDB4CommitAll), kTevDB4_OK);
        auto detect = std::make_shared<TevImportFaceOperation>();
        detect->start();
        // Read straight after start(), so detection has to be finished by then. The count also
        // guarantees that the face list read below has a first record.
        ASSERT_EQ(detect->facesFound(), 3u);
        ASSERT_EQ(TevDB4_CreateInstance(IID_ITevDB4FaceDBMgr, faces_.put()), kTevDB4_OK);
        TevDB4RecordArray<ITevDB4FaceDBRecord> list;
        ASSERT_EQ(faces_->GetFacesOfFile(fileID_, &list), kTevDB4_OK);
        std::uint64_t first = 0;
        list.records[0]->GetFaceID(&first);
        // The ID has been copied out, so the records can be released before the person is made.
        TevDB4ClearRecordArray(&list);
        // One of the three faces is named; the other two belong to nobody.
        ASSERT_TRUE(TevDatabase::insertIndividualWithFaceIDArray_individualName_commit_faceDBMgr({first}, "Anna", true,
                                                                                                 nullptr));
        TevDB4RecordArray<ITevDB4IndividualDBRecord> people;
        // The insertion reports only success, so Anna's ID is read back from the list. Exactly one
        // person is required first, which makes the first record hers.
        ASSERT_EQ(faces_->GetIndividualList(1, &people, 2), kTevDB4_OK);
        ASSERT_EQ(people.count, 1u);
        people.records[0]->GetIndividualID(&anna_);
        TevDB4ClearRecordArray(&people);
    }
    void TearDown() override
    {
        // Released ahead of the base class's tear-down.
        faces_.reset();
        if (!IsSkipped())
            CatalogueFolderFixture::TearDown();
    }
    std::vector<std::string> shownNames(TevPropThumbStripViewController& pane)
    {
        // A timeout is not reported here; the caller compares whatever titles have arrived by
        // then.
        browsetest::spinUntil([&] { return !pane.thumbnailView()->isLoading(); }, 20);
        std::vector<std::string> names;
        for (const auto& t : pane.thumbnailView()->thumbnailsIgnoreFilter(false))
            names.push_back(t->title());
        return names;
    }
    std::string photo_;
    std::uint64_t fileID_ = 0, anna_ = 0;
    TevDB4Ref<ITevDB4FaceDBMgr> faces_;
};

} // namespace

TEST_F(PanesFixture, TheFileShowsOnlyItsNamedPersonAndUnknownFilesShowNobody)
{
    struct Case {
        const char* what;
        // A function rather than a finished thumbnail, so each one is made only when its case
        // runs. The lambdas refer to locals of the test and must not outlive it.
        std::function<std::shared_ptr<TevKV3Thumbnail>()> make;
        std::uint64_t fileID;
        std::vector<std::string> names;
    };
    // Neither copied to disk nor inserted into the catalogue, so the pane is expected to answer
    // file ID 0 and show nobody.
    const std::string unknown = path("unknown.jpg");
    const std::vector<Case> cases = {
        {"catalogued file, found by its path", [&] { return TevKV3Thumbnail::thumbnailWithPath(photo_); }, fileID_, {"Anna"}},
        {"an unknown path", [&] { return TevKV3Thumbnail::thumbnailWithPath(unknown); }, 0, {}},
    };
    for (const Case& c : cases) {
        // A new pane for each case, so nothing found for the catalogued file can linger when the
        // unknown path is tried.
        auto pane = std::make_shared<TevPeoplePropViewController>(defaults());
        pane->setThumbnail(c.make());
        EXPECT_EQ(pane->fileID(), c.fileID) << c.what;
        EXPECT_EQ(shownNames(*pane), c.names) << c.what;
    }
}

TEST_F(PanesFixture, AnAlbumShowsItsPersonsAndAlbumZeroTouchesNothing)
{
    TevDB4Ref<ITevDB4AlbumDBMgr> albums;
    TevDB4Ref<ITevDB4AlbumDBRecord> album;
    ASSERT_EQ(TevDB4_CreateInstance(IID_ITevDB4AlbumDBMgr, albums.put()), kTevDB4_OK);
    ASSERT_EQ(TevDB4_CreateInstance(IID_ITevDB4AlbumDBRecord, album.put()), kTevDB4_OK);
    album->SetName("Trip");
    std::uint64_t albumID = 0;
    ASSERT_EQ(albums->AddAlbumRecord(album.get(), &albumID), kTevDB4_OK);
    TevDB4Ref<ITevDB4FileDBMgr> files;
    TevDB4Ref<ITevDB4FileDBRecord> rec;
    TevDB4_CreateInstance(IID_ITevDB4FileDBMgr, files.put());
    // Only the album ID is changed in the record read from the catalogue. This link is what leads
    // from the album to its file, and from there to the person in it.
    ASSERT_EQ(files->GetFileRecordByID(fileID_, rec.put()), kTevDB4_OK);
    rec->SetAlbumID(albumID);
    ASSERT_EQ(files->UpdateFileRecord(fileID_, rec.get()), kTevDB4_OK);
    ASSERT_EQ(files->Commit(kTevDB4CommitAll), kTevDB4_OK);

    // Makes an album thumbnail by hand. The record is optional, so that album ID 0 can be tried
    // without one.
    auto albumThumb = [](std::uint64_t id, ITevDB4AlbumDBRecord* record) {
        auto t = std::make_shared<TevKV3Thumbnail>();
        t->setKind(kTevThumbKindAlbum);
        t->setAlbumID(id);
        if (record)
            t->setAlbumDBRecord(record);
        return t;
    };
    auto pane = std::make_shared<TevPeoplePropViewController>(defaults());
    pane->setThumbnail(albumThumb(albumID, album.get()));
    EXPECT_EQ(pane->albumID(), albumID);
    EXPECT_EQ(shownNames(*pane), std::vector<std::string>{"Anna"});
    // Remembered so that the last check can tell whether setting the same thumbnail caused another
    // refresh.
    const int reads = pane->refreshCount();

    // A second pane, whose refresh count starts from nothing; the first one has already read the
    // catalogue.
    auto none = std::make_shared<TevPeoplePropViewController>(defaults());
    none->setThumbnail(albumThumb(0, nullptr));
    EXPECT_EQ(none->albumID(), 0u);
    EXPECT_TRUE(shownNames(*none).empty());
    EXPECT_EQ(none->refreshCount(), 0) << "album ID 0 reads no catalogue";
    // The same thumbnail again refreshes nothing.
    auto same = pane->thumbnail();
    pane->setThumbnail(same);
    EXPECT_EQ(pane->refreshCount(), reads);
}

TEST_F(PanesFixture, TheHeaderKeepsItsStateAndTellsThePanelOnce)
{
    // One key is removed and the other set to false before the pane is built, so the checks on the
    // button and on the collapsed state do not depend on earlier values.
    defaults().removeObjectForKey(kTevUDEnabledOfAddPeopleButtonInProp);
    defaults().setBool_forKey(false, kTevUDPropPeopleState);
    auto pane = std::make_shared<TevPeoplePropViewController>(defaults());
    pane->setThumbnail(TevKV3Thumbnail::thumbnailWithPath(photo_));
    ASSERT_NE(pane->addIndividualButton(), nullptr);
    EXPECT_FALSE(pane->addIndividualButton()->isEnabled()) << "off while the key is absent";
    EXPECT_FALSE(pane->expanded());
    // Collapsed means that the strip's container is taken out of the view tree, not just hidden.
    EXPECT_EQ(pane->thumbContainerView()->superview(), nullptr);

    int posted = 0;
    bool lastState = false;
    // Observes this pane only. The block writes to two locals by reference, so the observer has to
    // be removed before they go out of scope.
    auto token = pf::NotificationCenter::defaultCenter().addObserverForName_object_usingBlock(
        kTevPropertyViewControllerPropHeaderStateChanged, pane.get(), [&](const pf::Notification& n) {
            ++posted;
            lastState = n.userInfo().at(kTevPropertyViewControllerPropHeaderState).boolValue();
        });
    pane->setExpanded(true);
    // Checked with no wait in between, so the notification has to be sent within setExpanded. One
    // change of state gives one notification, and closing the pane brings the count to 2.
    EXPECT_EQ(posted, 1);
    EXPECT_TRUE(lastState);
    EXPECT_TRUE(defaults().boolForKey(kTevUDPropPeopleState));
    EXPECT_NE(pane->thumbContainerView()->superview(), nullptr);
    pane->setExpanded(false);
    EXPECT_EQ(posted, 2);
    EXPECT_FALSE(defaults().boolForKey(kTevUDPropPeopleState));
    pf::NotificationCenter::defaultCenter().removeObserver(token);

    // The person's album pane keeps its own key.
    auto albums = std::make_shared<TevIndividualAlbumPropViewController>(defaults());
    auto person = std::make_shared<TevKV3Thumbnail>();
    person->setKind(kTevThumbKindPerson);
    TevDB4Ref<ITevDB4IndividualDBRecord> record;
    // The person thumbnail is assembled from the catalogue's record of Anna, from which the pane
    // has to take her ID.
    ASSERT_EQ(faces_->GetIndividual(anna_, 1, record.put()), kTevDB4_OK);
    person->setIndividualDBRecord(record.get());
    albums->setThumbnail(person);
    EXPECT_EQ(albums->individualID(), anna_) << "stored though the person has no album";
    // In this test the picture was never put into an album, so the strip stays empty while the ID
    // is still kept.
    EXPECT_TRUE(albums->thumbnailView()->thumbnailsIgnoreFilter(false).empty());
    const int reads = albums->refreshCount();
    albums->setThumbnail(person);
    EXPECT_EQ(albums->refreshCount(), reads) << "the same person is read once";
    albums->setExpanded(false);
    // A different key from the people pane's, so the two panes remember their state separately.
    EXPECT_FALSE(defaults().boolForKey(kTevUDPropIndividualAblumState));
}
