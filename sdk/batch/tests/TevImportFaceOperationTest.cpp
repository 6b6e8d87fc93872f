/*
 * Runs the face import on real photographs against a catalogue made anew for each test, then reads
 * the results back through the catalogue's managers. The first test follows the stored data:
 * faces, their images, their groups and the flag that keeps a file from being looked at twice. The
 * second puts the operation on its queue and cancels it midway, checking the start and end notices
 * and that reached and unreached files stay distinct. Both need a session bus and are skipped
 * without one.
 */
#include "sdk/batch/TevImportFaceOperation.h"

#include "sdk/catalogue/ITevDB4FaceDBMgr.h"
#include "sdk/catalogue/ITevDB4FileDBMgr.h"
#include "sdk/catalogue/TevDatabase.h"
#include "sdk/imaging/ZRJPEGLib.h"
#include "sdk/operations/TevOperationQueue.h"

#include "sdk/helperipc/testing/FaceTestImages.h"
#include "platform/testing/TestChild.h"
#include "platform/testing/TestHelpers.h"

#include "platform/NotificationCenter.h"
#include "platform/RunLoop.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

namespace fs = std::filesystem;

namespace {

class TevImportFaceOperationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip here leaves out the test body, but TearDown still runs; that is why it checks
        // dir_ for being empty.
        if (!haveBus())
            GTEST_SKIP() << "no session bus";
        pf::RunLoop::ensureApplication();
        char tmpl[] = "/tmp/face-operation-XXXXXX";
        dir_ = ::mkdtemp(tmpl);
        // The catalogue has a folder of its own, apart from the pictures that the tests write into
        // dir_.
        fs::create_directories(dir_ + "/catalogue");
        ASSERT_TRUE(TevDatabase::initializeLibrary(dir_ + "/catalogue").ok());
        faces3_ = cv::imread(faceTestPhotoPath(), cv::IMREAD_COLOR);
        ASSERT_FALSE(faces3_.empty());
    }
    void TearDown() override
    {
        // The library is closed before the folder holding its files is deleted.
        TevDatabase::releaseLibrary();
        if (!dir_.empty())
            fs::remove_all(dir_);
    }

    // Adds a catalogue record for a path and returns its ID. The file itself isn't opened here, so
    // a text file can be registered too.
    std::uint64_t addFile(const std::string& path)
    {
        TevDB4Ref<ITevDB4FileDBMgr> files;
        TevDB4Ref<ITevDB4FileDBRecord> rec;
        EXPECT_EQ(TevDB4_CreateInstance(IID_ITevDB4FileDBMgr, files.put()), kTevDB4_OK);
        EXPECT_EQ(TevDB4_CreateInstance(IID_ITevDB4FileDBRecord, rec.put()), kTevDB4_OK);
        rec->SetFilePath(path);
        rec->SetFileName(fs::path(path).filename().string());
        std::uint64_t id = 0;
        EXPECT_EQ(files->InsertFileRecord(rec.get(), &id), kTevDB4_OK);
        // The insert is followed by a commit, so the record is in place before an operation looks
        // for files.
        EXPECT_EQ(files->Commit(kTevDB4CommitFileChanges), kTevDB4_OK);
        return id;
    }
    std::uint64_t addPicture(const std::string& name, const cv::Mat& m)
    {
        const std::string path = dir_ + "/" + name;
        // OpenCV chooses the format from the name's extension: .jpg or .png.
        EXPECT_TRUE(cv::imwrite(path, m));
        return addFile(path);
    }
    // Gives 0 both for a file with no flags and for one that isn't found.
    std::uint32_t flagsOf(std::uint64_t fileID)
    {
        TevDB4Ref<ITevDB4FileDBMgr> files;
        TevDB4Ref<ITevDB4FileDBRecord> rec;
        TevDB4_CreateInstance(IID_ITevDB4FileDBMgr, files.put());
        std::uint32_t flags = 0;
        if (files->GetFileRecordByID(fileID, rec.put()) == kTevDB4_OK)
            rec->GetFlags(&flags);
        return flags;
    }
    struct StoredFace {
        std::uint64_t id = 0, group = 0, individual = 0;
        float x = 0, y = 0, w = 0, h = 0;
    };
    // Copies the fields into plain values, so the result outlives the records, which are released
    // before returning. A failed query looks the same as a file without faces: an empty vector.
    std::vector<StoredFace> facesOf(std::uint64_t fileID)
    {
        TevDB4Ref<ITevDB4FaceDBMgr> faces;
        TevDB4_CreateInstance(IID_ITevDB4FaceDBMgr, faces.put());
        TevDB4RecordArray<ITevDB4FaceDBRecord> list;
        std::vector<StoredFace> out;
        if (faces->GetFacesOfFile(fileID, &list) != kTevDB4_OK)
            return out;
        for (std::uint32_t i = 0; i < list.count; ++i) {
            StoredFace f;
            list.records[i]->GetFaceID(&f.id);
            list.records[i]->GetGroupID(&f.group);
            list.records[i]->GetIndividualID(&f.individual);
            list.records[i]->GetFaceRect(&f.x, &f.y, &f.w, &f.h);
            out.push_back(f);
        }
        TevDB4ClearRecordArray(&list);
        return out;
    }
    // The left third of the photograph. clone gives it pixels of its own; the bare cut-out would
    // share those of faces3_.
    cv::Mat leftFace() const { return faces3_(cv::Rect(0, 0, faces3_.cols / 3, faces3_.rows)).clone(); }

    std::string dir_;
    cv::Mat faces3_;
};

} // namespace

TEST_F(TevImportFaceOperationTest, FacesAreStoredWithTheirDataGroupedByPersonAndLookedForOnce)
{
    const std::uint64_t three = addFile(faceTestPhotoPath());
    cv::Mat mirrored;
    // A flip code of 1 swaps left and right, so the same person appears with different pixels.
    cv::flip(leftFace(), mirrored, 1);
    const std::uint64_t mirror = addPicture("mirrored.jpg", mirrored);
    const std::uint64_t other = addFile(secondPersonPhotoPath());
    // An even grey area is a readable picture without a face; the text file below isn't a picture
    // at all. The two cover different ways of finding nothing.
    const std::uint64_t grey = addPicture("grey.png", cv::Mat(120, 160, CV_8UC3, cv::Scalar(90, 90, 90)));
    {
        std::ofstream(dir_ + "/notes.txt") << "not a picture";
    }
    const std::uint64_t text = addFile(dir_ + "/notes.txt");

    std::atomic<int> notices{0};
    auto token = pf::NotificationCenter::defaultCenter().addObserverForName_object_usingBlock(
        TevImportFaceOperation::kNewFaceAvailableNotification, nullptr, [&](const pf::Notification&) { ++notices; });
    auto op = std::make_shared<TevImportFaceOperation>();
    // start carries out the whole run before it returns, so the notices are counted by then and
    // the observer can be removed.
    op->start();
    pf::NotificationCenter::defaultCenter().removeObserver(token);
    EXPECT_TRUE(op->helperAvailable());
    EXPECT_EQ(op->filesLookedAt(), 5u);
    // Three faces in the group photograph and one each in the mirrored and the second person's
    // picture; the other two files add none.
    EXPECT_EQ(op->facesFound(), 5u);
    EXPECT_EQ(notices, 3); // the three files with faces

    // Files without a face, and even the text file, get the flag too. Otherwise every later run
    // would look at them again.
    for (std::uint64_t id : {three, mirror, other, grey, text})
        EXPECT_TRUE(flagsOf(id) & TevImportFaceOperation::kFacesLookedForFlag) << id;
    EXPECT_TRUE(facesOf(grey).empty());
    EXPECT_TRUE(facesOf(text).empty());

    auto inThree = facesOf(three);
    ASSERT_EQ(inThree.size(), 3u);
    TevDB4Ref<ITevDB4FaceDBMgr> faces;
    ASSERT_EQ(TevDB4_CreateInstance(IID_ITevDB4FaceDBMgr, faces.put()), kTevDB4_OK);
    for (const StoredFace& f : inThree) {
        EXPECT_EQ(f.individual, 0u);
        // Face rectangles are fractions of the picture's width and height, not pixels, so position
        // plus size may not pass 1.
        EXPECT_GT(f.w, 0.1f);
        EXPECT_GT(f.h, 0.1f);
        EXPECT_GE(f.x, 0.0f);
        EXPECT_LE(f.x + f.w, 1.0f);
        EXPECT_LE(f.y + f.h, 1.0f);
        pf::Data blob, image;
        EXPECT_EQ(faces->GetFaceFeatureData(f.id, &blob), kTevDB4_OK);
        EXPECT_FALSE(blob.empty());
        ASSERT_EQ(faces->GetFaceImage(f.id, 2, 1, 0, &image), kTevDB4_OK);
        // Decoding with the JPEG reader also shows in which format the face image is stored.
        auto bmp = ZRJPEGLib::readJPEGData_targetSize_faster(std::vector<std::uint8_t>(image.begin(), image.end()),
                                                             1000, false);
        ASSERT_TRUE(bmp);
        EXPECT_LE(std::max(bmp->width(), bmp->height()), TevImportFaceOperation::kFaceImageSide);
        EXPECT_GT(bmp->width(), 40);
    }
    // The faces side by side, left to right: the outer two are the same photograph.
    std::sort(inThree.begin(), inThree.end(), [](const auto& a, const auto& b) { return a.x < b.x; });
    // The photograph holds three faces in a row, so the first should start in the left third and
    // the last in the right one.
    EXPECT_LT(inThree[0].x, 0.34f);
    EXPECT_GT(inThree[2].x, 0.66f);
    // Zero means no group. Without this check two ungrouped faces would pass the comparison below.
    EXPECT_NE(inThree[0].group, 0u);
    EXPECT_EQ(inThree[0].group, inThree[2].group);
    auto inMirror = facesOf(mirror);
    ASSERT_EQ(inMirror.size(), 1u);
    EXPECT_EQ(inMirror[0].group, inThree[0].group);
    // The second person starts a group of its own.
    auto inOther = facesOf(other);
    ASSERT_EQ(inOther.size(), 1u);
    EXPECT_NE(inOther[0].group, 0u);
    for (const StoredFace& f : inThree)
        EXPECT_NE(f.group, inOther[0].group);

    // Every group's data holds a blob per face it gathered.
    TevDB4RecordArray<ITevDB4FaceFeatureGroupRecord> groups;
    ASSERT_EQ(faces->GetUnregisteredFaceFeatureGroupList(1, &groups, 0), kTevDB4_OK);
    // The sum has to match the five faces found: a face listed in two groups would push it above,
    // one left out would pull it below.
    std::size_t facesInGroups = 0;
    for (std::uint32_t i = 0; i < groups.count; ++i) {
        std::vector<std::uint64_t> ids;
        groups.records[i]->GetFaceIDs(&ids);
        facesInGroups += ids.size();
    }
    TevDB4ClearRecordArray(&groups);
    EXPECT_EQ(facesInGroups, 5u);

    // A second run finds every file looked at already.
    auto again = std::make_shared<TevImportFaceOperation>();
    again->start();
    EXPECT_EQ(again->filesLookedAt(), 0u);
    // Still three: the second run added no duplicates.
    EXPECT_EQ(facesOf(three).size(), 3u);

    // A new file joins the person's group.
    cv::Mat half;
    // At half the size the pixels are new again, so joining the group depends on the likeness of
    // the face rather than on equal data.
    cv::resize(leftFace(), half, cv::Size(), 0.5, 0.5, cv::INTER_AREA);
    const std::uint64_t small = addPicture("half.jpg", half);
    auto third = std::make_shared<TevImportFaceOperation>();
    // This run is told which file to look at, while the two before it found their files
    // themselves.
    third->setFileIDs({small});
    third->start();
    auto inSmall = facesOf(small);
    ASSERT_EQ(inSmall.size(), 1u);
    EXPECT_EQ(inSmall[0].group, inThree[0].group);
}

TEST_F(TevImportFaceOperationTest, TheQueueTellsWhileDetectionRunsAndCancelsIt)
{
    std::vector<std::uint64_t> ids;
    // Twelve files with three faces each leave plenty of work when the cancellation comes after
    // the second notice.
    for (int i = 0; i < 12; ++i)
        ids.push_back(addPicture("copy" + std::to_string(i) + ".jpg", faces3_));
    std::vector<std::string> notices;
    auto& center = pf::NotificationCenter::defaultCenter();
    std::vector<pf::ObserverToken> tokens;
    for (const char* name : {kTevOperationQueueStartFaceDetection, kTevOperationQueueEndFaceDetection})
        tokens.push_back(center.addObserverForName_object_usingBlock(name, nullptr, [&](const pf::Notification& n) {
            // The notices must come on the main thread; that is also why the vector needs no lock.
            EXPECT_TRUE(pf::isMainThread());
            notices.push_back(n.name());
        }));
    // Atomic, because this block makes no such demand about the thread that calls it.
    std::atomic<int> found{0};
    tokens.push_back(center.addObserverForName_object_usingBlock(
        TevImportFaceOperation::kNewFaceAvailableNotification, nullptr, [&](const pf::Notification&) { ++found; }));

    auto queue = std::make_shared<TevOperationQueue>();
    EXPECT_FALSE(queue->isFaceRecognitionWorking());
    auto op = std::make_shared<TevImportFaceOperation>();
    ASSERT_TRUE(queue->addFaceDetectionOperation(op));
    // The queue counts as working as soon as the operation is added, before the main loop has run
    // again.
    EXPECT_TRUE(queue->isFaceRecognitionWorking());
    // Waits until two files have yielded faces, so that the cancellation falls in the middle of
    // the run and not before it.
    ASSERT_TRUE(pf::testing::runMainLoopUntil([&] { return found >= 2; }));
    EXPECT_TRUE(queue->isFaceRecognitionWorking());
    queue->cancelFaceDetection();
    // Going idle and the end notice are waited for separately, since the notice may reach the
    // observer only on a later pass of the main loop.
    ASSERT_TRUE(pf::testing::runMainLoopUntil([&] { return !queue->isFaceRecognitionWorking(); }));
    ASSERT_TRUE(pf::testing::runMainLoopUntil([&] { return notices.size() == 2; }));
    EXPECT_EQ(notices, (std::vector<std::string>{kTevOperationQueueStartFaceDetection,
                                                 kTevOperationQueueEndFaceDetection}));
    EXPECT_TRUE(op->isCancelled());
    // Fewer than twelve, or the run would have finished before the cancellation took hold.
    EXPECT_LT(op->filesLookedAt(), ids.size());
    // The files not reached are left for the next run, and those reached keep their faces.
    std::size_t marked = 0;
    for (std::uint64_t id : ids) {
        const bool looked = flagsOf(id) & TevImportFaceOperation::kFacesLookedForFlag;
        marked += looked;
        // A file is either marked and has all three faces, or is unmarked and has none. One left
        // half done would fail here, and a later run could then skip it or store faces twice.
        EXPECT_EQ(facesOf(id).size(), looked ? 3u : 0u) << id;
    }
    // The operation's own count has to agree with the flags in the catalogue.
    EXPECT_EQ(marked, op->filesLookedAt());
    // The blocks refer to locals of this test, so the observers have to go before those do.
    for (auto t : tokens)
        center.removeObserver(t);
}
