// The people row's test fixture: a real browse window on a catalogue on disk whose
// faces the face helper found in real pictures (three faces and a second person).
#pragma once

#include "app/properties/people/TevBrowseExtensionPeoples.h"

#include "app/browse/ZRBrowsBrowseViewHost.h"
#include "app/browse/ZRBrowsWindowController.h"
#include "app/navigation/TevLibraryBrowseView.h"
#include "app/browse/tests/BrowseTestSupport.h"
#include "app/navigation/TevSourceList.h"
#include "sdk/batch/TevImportFaceOperation.h"
#include "sdk/browsefunction/ZRBrowseFunctionPlugin.h"
#include "sdk/catalogue/ITevDB4FaceDBMgr.h"
#include "sdk/catalogue/ITevDB4FileDBMgr.h"
#include "sdk/catalogue/TevDatabase.h"
#include "sdk/operations/TevOperationQueue.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSourceDBFileRecord.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSourceFaceFeaturePointGroup.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"
#include "sdk/ui/ZRSkin.h"

#include "sdk/helperipc/testing/FaceTestPaths.h"
#include "platform/testing/ModalScript.h"
#include "platform/testing/TestChild.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Button.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TextField.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <algorithm>
#include <chrono>

namespace peopletest {

using browsetest::spinUntil;
namespace fs = std::filesystem;

// Builds a catalogue of two pictures, runs face detection over it and opens a browse window on the
// folder, so that a test starts with groups of faces still to be named. The helpers work through
// window_ and faces_, so none of them can be used before SetUp has finished. Showing the people
// row, naming a group and registering it is a chain: showPeople selects the row, typeName and
// registerAnna act on the groups then shown, and showEverySuggestion continues from the person
// that resulted. What the view shows is checked against counts read from the catalogue through
// faces_, with waits that keep events running.
class PeopleFixture : public browsetest::CatalogueFolderFixture {
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from here at once, before the base class is set up. GoogleTest still
        // calls TearDown afterwards, which therefore has to cope with a fixture that holds
        // nothing.
        if (!haveBus())
            GTEST_SKIP() << "no session bus";
        CatalogueFolderFixture::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so its failure has to be
        // asked for here before going on.
        if (HasFatalFailure())
            return;
        // The maker and the three defaults are in place before makeWindow, so the window is built
        // with the people row already switched on.
        TevBrowseExtensionPeoples::registerMaker();
        defaults().setBool_forKey(true, TevSourceList::kGuideDisplayedKey);
        defaults().setBool_forKey(true, TevSourceList::kPeopleGuideDisplayedKey);
        defaults().setBool_forKey(true, TevBrowseExtensionPeoples::kUseFaceDetectionKey);
        faces3_ = addPicture(faceTestPhotoPath(), "faces3.jpg");
        other_ = addPicture(secondPersonPhotoPath(), "portrait.jpg");
        auto detect = std::make_shared<TevImportFaceOperation>();
        // The count is read straight after this call, so detection has to be complete when start()
        // returns.
        detect->start();
        ASSERT_EQ(detect->facesFound(), 4u) << "three faces and the second person";
        ASSERT_EQ(TevDB4_CreateInstance(IID_ITevDB4FaceDBMgr, faces_.put()), kTevDB4_OK);
        // design_ is read here, so a derived fixture has to set it in its constructor. When it is
        // empty no skin is loaded and skin_ stays null.
        if (!design_.empty()) {
            skin_ = std::make_shared<ZRSkin>();
            ASSERT_TRUE(skin_->loadDesign(design_).ok());
        }
        defaults().setObject_forKey(pf::Value(folder_), "zrBWOpenDirPathKey");
        window_ = makeWindow();
        window_->setBrowseFunctionClass(ZRBrowseFunctionPluginClass());
        // The other library rows' pages, as the program has them.
        TevLibraryBrowseView::registerMakers(window_->browseViewHost());
        window_->showWindow(nullptr);
        // The browse function current and the pictures folder listed, as at the program's start.
        window_->startBrowseFunction();
        // The first thumbnail view may not exist yet, hence the null test inside the wait. The two
        // thumbnails are faces3.jpg and portrait.jpg.
        ASSERT_TRUE(spinUntil([&] {
            auto first = window_->firstThumbnailView();
            return first && !first->isLoading() && first->numberOfThumbnails() == 2;
        }, 30));
        // The window looks for new faces a second after it is built: that pass ends first.
        const auto built = std::chrono::steady_clock::now();
        // Both conditions are needed: just after the start the queue is idle because the pass has
        // not begun, so idleness alone would end the wait too early. 1200 ms leaves 200 ms beyond
        // that second.
        ASSERT_TRUE(spinUntil([&] {
            return std::chrono::steady_clock::now() - built > std::chrono::milliseconds(1200) &&
                   !TevOperationQueue::sharedQueue()->isFaceRecognitionWorking();
        }, 30));
    }
    void TearDown() override
    {
        // SetUp has no assertion between making the window and registering the row makers, so a
        // window here means there are makers to unregister. After a skip or an early failure it is
        // null.
        if (window_)
            TevLibraryBrowseView::unregisterMakers();
        // The window goes first and the face manager next, both ahead of the base class's own
        // tear-down.
        window_.reset();
        faces_.reset();
        if (!IsSkipped())
            CatalogueFolderFixture::TearDown();
    }
    // Copies a picture into the catalogue folder and inserts and commits its record; no faces are
    // looked for. copy_file throws when the target exists, so a name can be used only once in a
    // test.
    std::uint64_t addPicture(const std::string& from, const std::string& name)
    {
        const std::string to = path(name);
        fs::copy_file(from, to);
        TevDB4Ref<ITevDB4FileDBMgr> files;
        TevDB4Ref<ITevDB4FileDBRecord> rec;
        TevDB4_CreateInstance(IID_ITevDB4FileDBMgr, files.put());
        TevDB4_CreateInstance(IID_ITevDB4FileDBRecord, rec.put());
        rec->SetFilePath(to);
        rec->SetFileName(name);
        std::uint64_t id = 0;
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. The same holds for the other helpers that return something.
        EXPECT_EQ(files->InsertFileRecord(rec.get(), &id), kTevDB4_OK);
        EXPECT_EQ(files->Commit(kTevDB4CommitAll), kTevDB4_OK);
        return id;
    }
    TevBrowseExtensionPeoples* showPeople()
    {
        window_->setSourceListSelectedTab(2);
        window_->sourceListController()->setSelectedItemTag(9);
        // Null when the current extension is of another class, so callers test the result before
        // using it. The pointer owns nothing.
        return dynamic_cast<TevBrowseExtensionPeoples*>(window_->browseExtension().get());
    }
    std::shared_ptr<TevKV3ThumbnailView> active() const { return window_->activeThumbnailView(); }
    std::vector<std::shared_ptr<TevKV3FaceFeaturePointGroupThumbnail>> shownGroups(bool ignoreFilter = false) const
    {
        // Thumbnails of other kinds are left out, so on a screen without groups the result is
        // empty. There has to be an active view.
        std::vector<std::shared_ptr<TevKV3FaceFeaturePointGroupThumbnail>> out;
        for (const auto& t : active()->thumbnailsIgnoreFilter(ignoreFilter))
            if (auto g = std::dynamic_pointer_cast<TevKV3FaceFeaturePointGroupThumbnail>(t))
                out.push_back(g);
        return out;
    }
    bool waitForThumbnails(std::size_t n)
    {
        // The active view is fetched anew on each turn, as a change of screen may replace it.
        // Waiting for the load to end keeps a half-filled view from passing by chance. A count
        // does not tell which screen is shown: where two screens have equally many thumbnails,
        // check currentThumbnailType too.
        return spinUntil([&] { return active() && !active()->isLoading() && active()->numberOfThumbnails() == n; }, 30);
    }
    std::size_t unregisteredGroupCount()
    {
        TevDB4RecordArray<ITevDB4FaceFeatureGroupRecord> groups;
        faces_->GetUnregisteredFaceFeatureGroupList(1, &groups, 0);
        // The count is copied out before the array is cleared.
        const std::size_t n = groups.count;
        TevDB4ClearRecordArray(&groups);
        return n;
    }
    std::vector<std::uint64_t> personsFaces(std::uint64_t person)
    {
        TevDB4RecordArray<ITevDB4FaceDBRecord> list;
        std::vector<std::uint64_t> out;
        faces_->GetFaceList(1, &list);
        for (std::uint32_t i = 0; i < list.count; ++i) {
            // Both start at 0 for each record, so a value from the previous face cannot carry
            // over.
            std::uint64_t who = 0, id = 0;
            list.records[i]->GetIndividualID(&who);
            list.records[i]->GetFaceID(&id);
            if (who == person)
                out.push_back(id);
        }
        TevDB4ClearRecordArray(&list);
        return out;
    }
    bool personExists(std::uint64_t id)
    {
        TevDB4Ref<ITevDB4IndividualDBRecord> p;
        return faces_->GetIndividual(id, 1, p.put()) == kTevDB4_OK;
    }
    // A face of the first picture copied into a group of its own; without `image`
    // the face has no picture to give a person.
    std::uint64_t addLoneFaceGroup(bool image)
    {
        TevDB4RecordArray<ITevDB4FaceDBRecord> list;
        faces_->GetFacesOfFile(faces3_, &list);
        std::uint64_t model = 0;
        // With no face in the file the model stays 0, and the insertions below report what comes
        // of it.
        if (list.count)
            list.records[0]->GetFaceID(&model);
        TevDB4ClearRecordArray(&list);
        pf::Data picture, feature;
        faces_->GetFaceImage(model, 2, 1, 0, &picture);
        faces_->GetFaceFeatureData(model, &feature);
        TevDB4Ref<ITevDB4FaceDBRecord> face;
        TevDB4_CreateInstance(IID_ITevDB4FaceDBRecord, face.put());
        face->SetFileID(faces3_);
        std::uint64_t faceID = 0, groupID = 0;
        // The face goes in before the group, which is built from the new face's ID. The picture is
        // read in either case and only replaced here by empty data when `image` is false.
        EXPECT_EQ(faces_->InsertFace(face.get(), feature, image ? picture : pf::Data(), &faceID), kTevDB4_OK);
        EXPECT_EQ(faces_->InsertFaceFeatureGroup({faceID}, feature, &groupID), kTevDB4_OK);
        EXPECT_EQ(faces_->Commit(), kTevDB4_OK);
        return groupID;
    }
    // The person of that name, 0 when there is none.
    std::uint64_t personNamed(const std::string& name)
    {
        TevDB4RecordArray<ITevDB4IndividualDBRecord> list;
        faces_->GetIndividualList(1, &list, 2);
        std::uint64_t found = 0;
        // The loop ends at the first match, so of two persons with the same name the first listed
        // is answered.
        for (std::uint32_t i = 0; i < list.count && !found; ++i) {
            std::string n;
            list.records[i]->GetName(&n);
            if (n == name)
                list.records[i]->GetIndividualID(&found);
        }
        TevDB4ClearRecordArray(&list);
        return found;
    }
    // Types a name under a group thumbnail as the user does.
    void typeName(const std::shared_ptr<TevKV3Thumbnail>& thumb, const std::string& name)
    {
        // These assertions leave only typeName; the caller runs on after a failure and has to
        // check its own result.
        ASSERT_TRUE(active()->beginInlineEditOfThumbnail(thumb));
        ASSERT_NE(active()->inlineEditor(), nullptr);
        active()->inlineEditor()->setStringValue(name);
        active()->endInlineEdit(true);
    }
    // Names the largest group "Anna" and registers it; answers the person's ID.
    std::uint64_t registerAnna(TevBrowseExtensionPeoples& people)
    {
        auto groups = shownGroups();
        // Needs at least one shown group, since max_element would otherwise answer end(). Of
        // equally large groups the first wins: sizes 1, 2, 2 give the second group.
        auto biggest = *std::max_element(groups.begin(), groups.end(),
                                         [](const auto& a, const auto& b) { return a->faceIDs().size() < b->faceIDs().size(); });
        typeName(biggest, "Anna");
        // Naming has already given the group its person, so the ID is read before the click that
        // registers it and changes the screen.
        const std::uint64_t id = biggest->individualID();
        people.registerButton()->performClick();
        return id;
    }

    // The people row on a catalogue whose largest group was registered as Anna, on
    // the persons screen; answers Anna's ID (0 when that failed).
    std::uint64_t showPeopleWithAnna(TevBrowseExtensionPeoples*& people)
    {
        people = showPeople();
        if (!people || !waitForThumbnails(unregisteredGroupCount()))
            return 0;
        const std::uint64_t anna = registerAnna(*people);
        // The persons screen has a single thumbnail at this point, Anna's.
        return anna && waitForThumbnails(1) ? anna : 0;
    }
    // The suggestions of the person selected on the persons screen, the slider at
    // its maximum so that every group shows.
    bool showEverySuggestion(TevBrowseExtensionPeoples& people)
    {
        people.showSuggestion(nullptr);
        // The wait counts thumbnails without the filter, because the slider's starting value may
        // hide all of them.
        if (people.currentThumbnailType() != TevBrowseExtensionPeoples::kSuggestions ||
            !spinUntil([&] { return !active()->isLoading() && active()->numberOfThumbnailsIgnoreFilter(true) > 0; }, 30))
            return false;
        people.similarBaseValueSlider()->setIntValue(TevBrowseExtensionPeoples::kSliderMaximum);
        // The slider's action is called by hand after its value is set, and the filtered view must
        // then show as many groups as the catalogue has unregistered.
        people.changeSimilarBaseValue(people.similarBaseValueSlider().get());
        return waitForThumbnails(unregisteredGroupCount());
    }

    // The skin design the window is drawn in; the default one when empty.
    std::string design_;
    std::shared_ptr<ZRSkin> skin_;
    std::shared_ptr<ZRBrowsWindowController> window_;
    TevDB4Ref<ITevDB4FaceDBMgr> faces_;
    // Catalogue IDs of the two pictures, 0 until addPicture has answered.
    std::uint64_t faces3_ = 0, other_ = 0;
};

} // namespace peopletest
