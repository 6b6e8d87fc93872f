// Face detection in the running program: the browse window queues it at the end
// of an import while "TevUDUseFaceDetection" is on.
#include "InProcessProgram.h"

#include "sdk/batch/TevImportFaceOperation.h"
#include "sdk/catalogue/ITevDB4FaceDBMgr.h"
#include "sdk/operations/TevOperationQueue.h"

#include "sdk/helperipc/testing/FaceTestPaths.h"
#include "platform/testing/TestChild.h"

#include "platform/OperationQueue.h"

#include <gtest/gtest.h>

namespace {

// Checks what the end of an import leaves in the face database, once per setting. The test records
// a copied photo, queues an empty import, waits for its end notification and then watches both the
// operation queue and the count this function reads. A database that cannot be opened or a lookup
// that fails counts as 0 faces.
std::uint32_t facesOfFile(std::uint64_t fileID)
{
    TevDB4Ref<ITevDB4FaceDBMgr> faces;
    if (TevDB4_CreateInstance(IID_ITevDB4FaceDBMgr, faces.put()) != kTevDB4_OK)
        return 0;
    TevDB4RecordArray<ITevDB4FaceDBRecord> list;
    if (faces->GetFacesOfFile(fileID, &list) != kTevDB4_OK)
        return 0;
    const std::uint32_t n = list.count;
    TevDB4ClearRecordArray(&list);
    return n;
}

// A zero in faces also picks the branch of the test that waits for nothing to happen.
struct Case {
    bool detectionOn;
    std::uint32_t faces;
};

class ProgramFaceDetection : public ::testing::TestWithParam<Case> {};

} // namespace

TEST_P(ProgramFaceDetection, AnImportEndLooksForFacesOnlyWhileDetectionIsOn)
{
    if (!haveBus())
        GTEST_SKIP() << "no session bus";
    const Case c = GetParam();
    lumiotest::InProcessProgram program({.settings = {{"TevUDUseFaceDetection", pf::Value(c.detectionOn)}}});
    program.run([&](lumiotest::InProcessProgram& p) {
        const std::string path = p.picturesFolder() + "/faces.jpg";
        std::filesystem::copy_file(faceTestPhotoPath(), path);
        const std::uint64_t id = lumiotest::addFileRecord(path);
        ASSERT_NE(id, 0u);
        auto queue = TevOperationQueue::sharedQueue();
        bool ended = false;
        // Observed before the import is queued, so that an end posted at once is not missed.
        auto token = pf::NotificationCenter::defaultCenter().addObserverForName_object_usingBlock(
            kTevImportOperationDidEnd, nullptr, [&](const pf::Notification&) { ended = true; });
        // The import does no work of its own; only its end matters here.
        ASSERT_TRUE(queue->addImportOperations(nullptr, std::make_shared<pf::BlockOperation>([] {})));
        ASSERT_TRUE(p.spinUntil([&] { return ended; }, 30));
        pf::NotificationCenter::defaultCenter().removeObserver(token);
        if (c.faces) {
            EXPECT_TRUE(p.spinUntil([&] { return facesOfFile(id) == c.faces; }, 60));
        } else {
            // Nothing announces a detection that never starts, so it gets three seconds to show
            // itself.
            p.spin(3.0);
            EXPECT_FALSE(queue->isFaceRecognitionWorking());
        }
        // The count is final only when the queue is idle, so it is compared once more after that.
        EXPECT_TRUE(p.spinUntil([&] { return !queue->isFaceRecognitionWorking(); }, 60));
        EXPECT_EQ(facesOfFile(id), c.faces);
    });
}

INSTANTIATE_TEST_SUITE_P(OnAndOff, ProgramFaceDetection, ::testing::Values(Case{true, 3}, Case{false, 0}));
