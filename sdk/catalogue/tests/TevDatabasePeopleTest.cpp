/*
 * Exercises the TevDatabase helpers that create people, append their feature data and turn face
 * frames, and checks what ends up stored. The fixture inserts files and faces through short-lived
 * managers and commits them at once, so each test starts from stored rows. The helpers under test
 * run either with no manager, where the change is expected in the database straight away, or with
 * the test's own manager, where it waits for Commit. Results are mostly read back after reopen(),
 * and feature data through a separate SQLite connection, so pending changes are not mistaken for
 * stored ones.
 */
#include "CatalogueTestSupport.h"
#include "sdk/catalogue/tests/TevDB4TestRef.h"

#include "sdk/catalogue/ITevDB4FaceDBMgr.h"
#include "sdk/catalogue/ITevDB4FileDBMgr.h"
#include "sdk/catalogue/TevDatabase.h"

using namespace catalogue_test;

namespace {

// The stored feature blob of an individual, read on a connection of its own.
std::string storedFeature(const std::string& db, std::uint64_t individualID)
{
    // A separate connection sees only committed data, which lets a test tell a pending append from
    // a stored one.
    sqlite3* h = nullptr;
    sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    // Stays in place when no row matches, so a missing person differs from one whose feature is
    // empty.
    std::string out = "<no row>";
    if (sqlite3_prepare_v2(h, "SELECT feature FROM individuals WHERE individual_id = ?1", -1, &st, nullptr) ==
        SQLITE_OK) {
        sqlite3_bind_int64(st, 1, sqlite3_int64(individualID));
        if (sqlite3_step(st) == SQLITE_ROW) {
            // SQLite returns a null pointer for a NULL or zero-length blob, and a string must not
            // be built from that. The bytes are copied with their explicit length, so embedded
            // zeros survive, and before finalize, which ends the pointer's life.
            const auto* p = static_cast<const char*>(sqlite3_column_blob(st, 0));
            out = p ? std::string(p, std::size_t(sqlite3_column_bytes(st, 0))) : std::string();
        }
    }
    // The statement goes first, since sqlite3_close refuses to close a connection that still has
    // one. Finalizing a null statement does nothing.
    sqlite3_finalize(st);
    sqlite3_close(h);
    return out;
}

class TevDatabasePeopleTest : public CatalogueTest {
protected:
    // Commits before returning, so the id can be used by any other manager.
    std::uint64_t addFile(const std::string& path)
    {
        auto files = make<ITevDB4FileDBMgr>(IID_ITevDB4FileDBMgr);
        auto rec = make<ITevDB4FileDBRecord>(IID_ITevDB4FileDBRecord);
        rec->SetFilePath(path);
        rec->SetFileName(std::filesystem::path(path).filename().string());
        std::uint64_t id = 0;
        EXPECT_EQ(files->InsertFileRecord(rec.get(), &id), kTevDB4_OK);
        EXPECT_EQ(files->Commit(kTevDB4CommitFileChanges), kTevDB4_OK);
        return id;
    }

    // The file must already be stored, as its id ties the face to the file that a later turn
    // selects by. This commits too, so a following turn works on a stored frame.
    std::uint64_t addFace(std::uint64_t fileID, float x, float y, float w, float h)
    {
        auto faces = make<ITevDB4FaceDBMgr>(IID_ITevDB4FaceDBMgr);
        auto f = make<ITevDB4FaceDBRecord>(IID_ITevDB4FaceDBRecord);
        f->SetFileID(fileID);
        f->SetFaceRect(x, y, w, h);
        std::uint64_t id = 0;
        EXPECT_EQ(faces->InsertFace(f.get(), pf::Data {1}, pf::Data {2}, &id), kTevDB4_OK);
        EXPECT_EQ(faces->Commit(), kTevDB4_OK);
        return id;
    }

    // Reads through a new manager rather than the one that made the change. If the face is not
    // found the result is {-1, -1, -1, -1}, which matches no frame expected here.
    std::vector<float> rectOf(std::uint64_t faceID)
    {
        auto faces = make<ITevDB4FaceDBMgr>(IID_ITevDB4FaceDBMgr);
        TevDB4Ref<ITevDB4FaceDBRecord> f;
        EXPECT_EQ(faces->GetFace(faceID, 1, f.put()), kTevDB4_OK);
        float x = -1, y = -1, w = -1, h = -1;
        if (f)
            f->GetFaceRect(&x, &y, &w, &h);
        return {x, y, w, h};
    }

    TevDB4Ref<ITevDB4FileDBRecord> fileRecord(std::uint64_t fileID)
    {
        auto files = make<ITevDB4FileDBMgr>(IID_ITevDB4FileDBMgr);
        TevDB4Ref<ITevDB4FileDBRecord> rec;
        EXPECT_EQ(files->GetFileRecordByID(fileID, rec.put()), kTevDB4_OK);
        return rec;
    }
};

TEST_F(TevDatabasePeopleTest, FeaturePointDataAccumulatesInTheIndividual)
{
    auto faces = make<ITevDB4FaceDBMgr>(IID_ITevDB4FaceDBMgr);
    // An empty face list is accepted and gives a person without faces, which is all this test
    // needs.
    ASSERT_TRUE(TevDatabase::insertIndividualWithFaceIDArray_individualName_commit_faceDBMgr({}, "Bo", true,
                                                                                             faces.get()));
    TevDB4RecordArray<ITevDB4IndividualDBRecord> people;
    ASSERT_EQ(faces->GetIndividualList(1, &people, 4), kTevDB4_OK);
    ASSERT_EQ(people.count, 1u);
    std::uint64_t bo = 0;
    // The id is copied out before the array and its records are cleared.
    people.records[0]->GetIndividualID(&bo);
    TevDB4ClearRecordArray(&people);

    // Without a manager the first block is stored at once.
    ASSERT_TRUE(TevDatabase::addIndividualFeaturePointData_withIndividualID_faceDBMgr(pf::Data {'a', 'b'}, bo, nullptr));
    EXPECT_EQ(storedFeature(dbPath(), bo), "ab");

    // With a manager the next block waits for that manager's commit, then follows the first.
    ASSERT_TRUE(TevDatabase::addIndividualFeaturePointData_withIndividualID_faceDBMgr(pf::Data {'c'}, bo, faces.get()));
    // Still "ab" because the append is pending in the manager; the commit below makes it "abc",
    // which also proves that blocks are joined in call order and not replaced.
    EXPECT_EQ(storedFeature(dbPath(), bo), "ab");
    ASSERT_EQ(faces->Commit(), kTevDB4_OK);
    EXPECT_EQ(storedFeature(dbPath(), bo), "abc");

    // Nothing to add, or nobody to add it to: NO, and nothing changes.
    EXPECT_FALSE(TevDatabase::addIndividualFeaturePointData_withIndividualID_faceDBMgr(pf::Data {}, bo, nullptr));
    // Only one person exists, so bo + 99 names nobody. The later "<no row>" check shows that the
    // refused call did not create that row.
    EXPECT_FALSE(TevDatabase::addIndividualFeaturePointData_withIndividualID_faceDBMgr(pf::Data {'z'}, bo + 99, nullptr));
    EXPECT_FALSE(TevDatabase::addIndividualFeaturePointData_withIndividualID_faceDBMgr(pf::Data {'z'}, 0, nullptr));
    reopen();
    EXPECT_EQ(storedFeature(dbPath(), bo), "abc");
    EXPECT_EQ(storedFeature(dbPath(), bo + 99), "<no row>");
}

TEST_F(TevDatabasePeopleTest, FaceFramesTurnWithTheFile)
{
    // A 400 x 300 picture with a face at (10, 20) of 30 x 40.
    const pf::Size size {400, 300};
    // At 90 degrees the new x is height - y - h = 300 - 20 - 40 = 240, the new y is the old x, 10,
    // and the sides swap. At 180, x is 400 - 10 - 30 = 360 and y is 240. At 270, x is the old y,
    // 20, and y is 400 - 10 - 30 = 360. Angles wrap, so -90 equals 270 and 450 equals 90; 45 is
    // refused and leaves the frame alone.
    struct Case {
        std::int32_t angle;
        bool ok;
        std::vector<float> rect;
    } cases[] = {
        {90, true, {240, 10, 40, 30}},  {180, true, {360, 240, 30, 40}}, {270, true, {20, 360, 40, 30}},
        {-90, true, {20, 360, 40, 30}}, {450, true, {240, 10, 40, 30}},  {0, true, {10, 20, 30, 40}},
        {45, false, {10, 20, 30, 40}},
    };
    for (const auto& c : cases) {
        // Each case gets new files, as the frames of earlier cases have already been turned in the
        // same catalogue. The angle keeps the paths distinct.
        const std::uint64_t file = addFile(dir + "/p" + std::to_string(c.angle) + ".jpg");
        const std::uint64_t other = addFile(dir + "/o" + std::to_string(c.angle) + ".jpg");
        const std::uint64_t face = addFace(file, 10, 20, 30, 40);
        // Has the same frame but belongs to another file, so a turn that is not limited to the
        // given file shows up here.
        const std::uint64_t bystander = addFace(other, 10, 20, 30, 40);
        auto rec = fileRecord(file);
        EXPECT_EQ(TevDatabase::rotateFaceFrameWithFileDBRecord_angle_imageSize_commit_faceDBMgr(rec.get(), c.angle,
                                                                                                 size, true, nullptr),
                  c.ok)
            << c.angle;
        reopen();
        // Exact comparison of floats works because all the values are small whole numbers.
        EXPECT_EQ(rectOf(face), c.rect) << c.angle;
        EXPECT_EQ(rectOf(bystander), (std::vector<float> {10, 20, 30, 40})) << c.angle;
    }

    // Turning back with the turned size gives the frame it started from.
    const std::uint64_t file = addFile(dir + "/back.jpg");
    const std::uint64_t face = addFace(file, 7, 9, 50, 60);
    auto rec = fileRecord(file);
    ASSERT_TRUE(TevDatabase::rotateFaceFrameWithFileDBRecord_angle_imageSize_commit_faceDBMgr(rec.get(), 90, size,
                                                                                               true, nullptr));
    // The first turn gives (231, 7, 60, 50) in a picture now 300 wide and 400 high. Turning by 270
    // in that size gives x = 7 and y = 300 - 231 - 60 = 9, the starting frame. Passing the old
    // size would give y = 109.
    ASSERT_TRUE(TevDatabase::rotateFaceFrameWithFileDBRecord_angle_imageSize_commit_faceDBMgr(
        rec.get(), 270, pf::Size {size.height, size.width}, true, nullptr));
    EXPECT_EQ(rectOf(face), (std::vector<float> {7, 9, 50, 60}));

    // With a manager and commit NO the turn waits for that manager.
    auto faces = make<ITevDB4FaceDBMgr>(IID_ITevDB4FaceDBMgr);
    ASSERT_TRUE(TevDatabase::rotateFaceFrameWithFileDBRecord_angle_imageSize_commit_faceDBMgr(rec.get(), 180, size,
                                                                                               false, faces.get()));
    // The manager is released without Commit, so the pending turn must not reach the stored frame.
    faces.reset();
    reopen();
    EXPECT_EQ(rectOf(face), (std::vector<float> {7, 9, 50, 60}));

    EXPECT_FALSE(TevDatabase::rotateFaceFrameWithFileDBRecord_angle_imageSize_commit_faceDBMgr(nullptr, 90, size,
                                                                                                true, nullptr));
}

// Uses two faces on one file so that a turn stored for only one of them would be noticed. A
// completed turn would have given (240, 10, 40, 30) and (230, 100, 20, 20).
TEST_F(TevDatabasePeopleTest, RefusedFaceFrameTurnKeepsTheFrames)
{
    const pf::Size size {400, 300};
    const std::uint64_t file = addFile(dir + "/full.jpg");
    const std::uint64_t a = addFace(file, 10, 20, 30, 40);
    const std::uint64_t b = addFace(file, 100, 50, 20, 20);
    auto rec = fileRecord(file);
    // Set only after the file, faces and record are ready, because their own writes have to
    // succeed. It goes back to -1 before reopen() so that the later steps are not affected.
    FailingVfs::writesLeft() = 0;
    EXPECT_FALSE(TevDatabase::rotateFaceFrameWithFileDBRecord_angle_imageSize_commit_faceDBMgr(rec.get(), 90, size,
                                                                                                true, nullptr));
    FailingVfs::writesLeft() = -1;
    reopen();
    EXPECT_EQ(rectOf(a), (std::vector<float> {10, 20, 30, 40}));
    EXPECT_EQ(rectOf(b), (std::vector<float> {100, 50, 20, 20}));
}

} // namespace

namespace {

TEST_F(TevDatabasePeopleTest, RefusedNewIndividualLeavesTheFacesWithTheirPerson)
{
    const std::uint64_t file = addFile(dir + "/two.jpg");
    const std::uint64_t f1 = addFace(file, 1, 2, 3, 4);
    auto faces = make<ITevDB4FaceDBMgr>(IID_ITevDB4FaceDBMgr);
    ASSERT_TRUE(TevDatabase::insertIndividualWithFaceIDArray_individualName_commit_faceDBMgr({f1}, "Bob", true,
                                                                                             faces.get()));
    TevDB4Ref<ITevDB4FaceDBRecord> face;
    ASSERT_EQ(faces->GetFace(f1, 1, face.put()), kTevDB4_OK);
    std::uint64_t bob = 0;
    face->GetIndividualID(&bob);
    // Without this check, the final comparison could pass with both ids at 0.
    ASSERT_NE(bob, 0u);

    // The second face does not exist: no new person, and the first face stays Bob's.
    EXPECT_FALSE(TevDatabase::insertIndividualWithFaceIDArray_individualName_commit_faceDBMgr({f1, f1 + 1000}, "Carl",
                                                                                              false, faces.get()));
    // Commits the same manager that was refused, so any change the failed call had left pending,
    // such as f1 moved to Carl, would be stored and found below.
    ASSERT_EQ(faces->Commit(), kTevDB4_OK);
    faces.reset();
    reopen();
    faces = make<ITevDB4FaceDBMgr>(IID_ITevDB4FaceDBMgr);
    ASSERT_EQ(faces->GetFace(f1, 1, face.put()), kTevDB4_OK);
    std::uint64_t now = 0;
    face->GetIndividualID(&now);
    EXPECT_EQ(now, bob);
    std::uint32_t people = 0;
    ASSERT_EQ(faces->GetIndividualCount(1, &people), kTevDB4_OK);
    // Bob alone remains, so no row for Carl was left behind without faces.
    EXPECT_EQ(people, 1u);
}

} // namespace
