/*
 * Checks how a log file object is read from its catalogue record, edited in memory and written
 * back. Setters change just the object; a save with the changed flag set brings flags or the
 * removal of points into the database, and a failed save leaves that flag set for another try.
 * Failures are made in two ways: FailingVfs stops the writes to disk, and FaultyGPSLogDBMgr wraps
 * the real manager and refuses the calls named in its failing list. Addresses have their own save,
 * and sorting works on plain objects without a catalogue.
 */
#include "GPSLogTestSupport.h"

#include "frameworks/map/TevGPSLogFile.h"
#include "frameworks/map/TevGPSLogGroup.h"

#include "platform/PropertyList.h"

using namespace gpslog_test;

namespace {

using TevGPSLogFileTest = CatalogueTest;

// Fetches the record anew by ID, so the checks see what was stored and not the state of a
// TevGPSLogFile object. The ID must name an existing record.
std::uint32_t storedFlags(std::uint64_t id)
{
    auto mgr = gpsManager();
    TevDB4Ref<ITevDB4GPSLogFileRecord> rec;
    EXPECT_EQ(mgr->GetLogFileRecordByID(id, rec.put()), kTevDB4_OK);
    std::uint32_t flags = 0;
    rec->GetFlags(&flags);
    return flags;
}

TEST_F(TevGPSLogFileTest, ReadsEveryFieldOfTheRecord)
{
    auto mgr = gpsManager();
    // The points are out of order on purpose of the check: the first time must be the smallest
    // value, 100, and the last the largest, 500.25, wherever they stand in the list.
    const std::uint64_t id = addLogFile(mgr.get(), "/logs/trip.log", 6, {500.25, 100, 300});
    auto file = TevGPSLogFile::logFileWithLogFileID_gpsLogDBMgr(id, mgr.get());
    ASSERT_TRUE(file);
    EXPECT_EQ(file->logFileID(), id);
    // Flags 6: hidden, with both markers.
    EXPECT_FALSE(file->visible());
    EXPECT_TRUE(file->hasGroupStartMarker());
    EXPECT_TRUE(file->hasGroupEndMarker());
    EXPECT_EQ(file->fileName(), "trip.log");
    EXPECT_EQ(file->filePath(), "/logs/trip.log");
    EXPECT_EQ(file->firstDateULL(), ull(100));
    EXPECT_EQ(file->lastDateULL(), ull(500.25));
    EXPECT_FALSE(file->addressLang().has_value()) << "no location text leaves the addresses nil";
    EXPECT_FALSE(file->changed());
    EXPECT_FALSE(file->removed());

    // Without points there is no period: both times stay 0.
    const std::uint64_t empty = addLogFile(mgr.get(), "/logs/empty.log", 0, {});
    auto e = TevGPSLogFile::logFileWithLogFileID_gpsLogDBMgr(empty, nullptr); // makes its own manager
    ASSERT_TRUE(e);
    EXPECT_EQ(e->firstDateULL(), 0u);
    EXPECT_EQ(e->lastDateULL(), 0u);
    EXPECT_FALSE(TevGPSLogFile::logFileWithLogFileID_gpsLogDBMgr(9999, mgr.get()));

    // The lookup by path needs both a path and a manager. Unlike the lookup by ID above, it does
    // not make a manager of its own when given null.
    auto byPath = TevGPSLogFile::logFileWithLogFilePath_gpsLogDBMgr(std::string("/logs/trip.log"), mgr.get());
    ASSERT_TRUE(byPath);
    EXPECT_EQ(byPath->logFileID(), id);
    EXPECT_FALSE(TevGPSLogFile::logFileWithLogFilePath_gpsLogDBMgr(std::nullopt, mgr.get()));
    EXPECT_FALSE(TevGPSLogFile::logFileWithLogFilePath_gpsLogDBMgr(std::string("/logs/trip.log"), nullptr));
    EXPECT_FALSE(TevGPSLogFile::logFileWithLogFilePath_gpsLogDBMgr(std::string("/logs/none.log"), mgr.get()));
}

// Bit 0 is visibility, bit 1 the start marker and bit 2 the end marker. A save replaces these
// three and must carry the others over: 0xF0 with visible and end marker set gives 0xF0 + 1 + 4 =
// 0xF5.
TEST_F(TevGPSLogFileTest, SavingFlagsKeepsTheOtherBits)
{
    auto mgr = gpsManager();
    struct Case {
        std::uint32_t stored;
        bool visible, start, end;
        std::uint32_t expected;
    } cases[] = {
        {6, true, true, true, 7},   // shown, both markers kept
        {9, false, false, false, 8}, // visibility cleared, bit 3 kept
        {0xF0, true, false, true, 0xF5},
    };
    for (const auto& c : cases) {
        const std::uint64_t id = addLogFile(mgr.get(), "/logs/f.log", c.stored, {1});
        auto file = TevGPSLogFile::logFileWithLogFileID_gpsLogDBMgr(id, mgr.get());
        ASSERT_TRUE(file);
        // These setters do not mark the file as changed. A caller who forgets setChanged gets true
        // from the save although nothing was written.
        file->setVisible(c.visible);
        file->setHasGroupStartMarker(c.start);
        file->setHasGroupEndMarker(c.end);
        // Not marked as changed: nothing is written.
        EXPECT_TRUE(file->saveEditInfoWithLogDBMgr(mgr.get()));
        EXPECT_EQ(storedFlags(id), c.stored);
        file->setChanged(true);
        // Without a manager a pending edit cannot be written, so the answer is no and the edit
        // stays pending. The successful save below clears the flag.
        EXPECT_FALSE(file->saveEditInfoWithLogDBMgr(nullptr));
        EXPECT_TRUE(file->changed());
        ASSERT_TRUE(file->saveEditInfoWithLogDBMgr(mgr.get()));
        EXPECT_FALSE(file->changed());
        EXPECT_EQ(storedFlags(id), c.expected);
    }
}

TEST_F(TevGPSLogFileTest, RefusedSaveKeepsTheEditPending)
{
    auto real = gpsManager();
    const std::uint64_t id = addLogFile(real.get(), "/logs/f.log", 6, {1});
    auto file = TevGPSLogFile::logFileWithLogFileID_gpsLogDBMgr(id, real.get());
    file->setVisible(true);
    file->setChanged(true);
    // The disk is full: the database refuses, the file says so and keeps its edit.
    catalogue_test::FailingVfs::writesLeft() = 0;
    // EXPECT and not ASSERT: a failing ASSERT would leave the test before the next line lifts the
    // write limit again.
    EXPECT_FALSE(file->saveEditInfoWithLogDBMgr(real.get()));
    catalogue_test::FailingVfs::writesLeft() = -1;
    EXPECT_TRUE(file->changed());
    EXPECT_EQ(storedFlags(id), 6u);
    // Any failing step does the same.
    for (const char* op : {"GetLogFileRecordByID", "UpdateLogFileRecord"}) {
        // Each round lets one step of the save fail, first reading the record, then writing it
        // back. The edit must survive both, since the last save of this test relies on it.
        TevDB4Ref<FaultyGPSLogDBMgr> faulty(new FaultyGPSLogDBMgr(real.get()));
        faulty->failing = {op};
        EXPECT_FALSE(file->saveEditInfoWithLogDBMgr(faulty.get())) << op;
        EXPECT_TRUE(file->changed()) << op;
    }
    // Once the disk has room the same save goes through.
    ASSERT_TRUE(file->saveEditInfoWithLogDBMgr(real.get()));
    EXPECT_FALSE(file->changed());
    // The stored 6 plus the visibility bit gives 7, so the edit made before all the refusals is
    // the one that arrives.
    EXPECT_EQ(storedFlags(id), 7u);
}

// The second file shows that the deletion is limited to the points of the removed file: its single
// point must still be there afterwards.
TEST_F(TevGPSLogFileTest, RemovedFileSaveDeletesItsPoints)
{
    auto mgr = gpsManager();
    const std::uint64_t id = addLogFile(mgr.get(), "/logs/r.log", 1, {1, 2, 3});
    const std::uint64_t other = addLogFile(mgr.get(), "/logs/o.log", 1, {4});
    auto file = TevGPSLogFile::logFileWithLogFileID_gpsLogDBMgr(id, mgr.get());
    // Both flags are needed here: removed selects the deletion of the points, and changed makes
    // the save act at all.
    file->setRemoved(true);
    file->setChanged(true);
    ASSERT_TRUE(file->saveEditInfoWithLogDBMgr(mgr.get()));
    EXPECT_FALSE(file->changed());
    CTevGeneralList<ITevDB4GPSLogDBRecord> list;
    ASSERT_EQ(mgr->GetLogRecordsOfLogFile(id, &list), kTevDB4_OK);
    EXPECT_TRUE(list.IsEmpty());
    ASSERT_EQ(mgr->GetLogRecordsOfLogFile(other, &list), kTevDB4_OK);
    EXPECT_EQ(list.Count(), 1u);
    list.ReleaseAll();
    // The log-file record itself stays.
    EXPECT_TRUE(TevGPSLogFile::logFileWithLogFileID_gpsLogDBMgr(id, mgr.get()));
}

// Three points are stored. The failing runs below build on each other, so their order matters for
// the count of 2 near the end.
TEST_F(TevGPSLogFileTest, DeletingAnswersNoWhenPointsCannotBeReadOrDeleted)
{
    auto real = gpsManager();
    const std::uint64_t id = addLogFile(real.get(), "/logs/d.log", 0, {1, 2, 3});
    auto file = TevGPSLogFile::logFileWithLogFileID_gpsLogDBMgr(id, real.get());
    EXPECT_FALSE(file->deleteLogDataWithLogDBMgr(nullptr));

    TevDB4Ref<FaultyGPSLogDBMgr> unreadable(new FaultyGPSLogDBMgr(real.get()));
    unreadable->failing = {"GetLogRecordsOfLogFile"};
    // If the points cannot be listed, the answer is no and nothing has been deleted yet.
    EXPECT_FALSE(file->deleteLogDataWithLogDBMgr(unreadable.get()));

    TevDB4Ref<FaultyGPSLogDBMgr> secondFails(new FaultyGPSLogDBMgr(real.get()));
    secondFails->failing = {"SecondDeleteLogRecord"};
    EXPECT_FALSE(file->deleteLogDataWithLogDBMgr(secondFails.get()));
    // The first point is deleted, the second refused, the third not tried. The first deletion is
    // not undone, which leaves two points.
    EXPECT_EQ(secondFails->deleteCalls, 2) << "the deletion stops at the first refusal";
    // A removed file whose deletion fails stays pending.
    file->setRemoved(true);
    file->setChanged(true);
    catalogue_test::FailingVfs::writesLeft() = 0;
    EXPECT_FALSE(file->saveEditInfoWithLogDBMgr(real.get()));
    catalogue_test::FailingVfs::writesLeft() = -1;
    EXPECT_TRUE(file->changed());
    CTevGeneralList<ITevDB4GPSLogDBRecord> list;
    ASSERT_EQ(real->GetLogRecordsOfLogFile(id, &list), kTevDB4_OK);
    // Still two: the save on the full disk deleted nothing. The save that follows removes this
    // rest, so a deletion broken off halfway can be finished later.
    EXPECT_EQ(list.Count(), 2u);
    list.ReleaseAll();
    ASSERT_TRUE(file->saveEditInfoWithLogDBMgr(real.get()));
    ASSERT_EQ(real->GetLogRecordsOfLogFile(id, &list), kTevDB4_OK);
    EXPECT_TRUE(list.IsEmpty());
}

TEST_F(TevGPSLogFileTest, AddressesAreStoredAsAPropertyListOfTheSetFields)
{
    auto mgr = gpsManager();
    const std::uint64_t id = addLogFile(mgr.get(), "/logs/a.log", 0, {1});
    auto file = TevGPSLogFile::logFileWithLogFileID_gpsLogDBMgr(id, mgr.get());
    file->setAddressLang(std::string("ja"));
    // The angle brackets, ampersand and quotes have a meaning in XML and the long vowels are not
    // ASCII, so this text comes back intact just when writing and reading both treat it correctly.
    file->setStartAddressSummary(std::string("Tōkyō <Station> & \"more\""));
    EXPECT_FALSE(file->saveLocationInfoWithDBMgr(nullptr));
    // No setChanged call comes before this save, unlike for the flags.
    ASSERT_TRUE(file->saveLocationInfoWithDBMgr(mgr.get()));

    TevDB4Ref<ITevDB4GPSLogFileRecord> rec;
    ASSERT_EQ(mgr->GetLogFileRecordByID(id, rec.put()), kTevDB4_OK);
    std::string text;
    ASSERT_EQ(rec->GetLocationInfo(&text), kTevDB4_OK);
    // The text is parsed instead of compared as a string, so its layout and the order of keys do
    // not matter.
    auto plist = pf::PropertyList::readXML(text);
    ASSERT_TRUE(plist.ok()) << plist.errorMessage();
    ASSERT_TRUE(plist->isDictionary());
    // Two fields were set, so there are two keys. Unset fields are left out, not stored as empty
    // strings, and read back as no value, as goalAddressDetail shows below.
    EXPECT_EQ(plist->dictionaryValue().size(), 2u);
    EXPECT_EQ((*plist)["lang"].stringValue(), "ja");
    EXPECT_EQ((*plist)["s_summary"].stringValue(), "Tōkyō <Station> & \"more\"");

    auto back = TevGPSLogFile::logFileWithLogFileID_gpsLogDBMgr(id, mgr.get());
    EXPECT_EQ(back->addressLang(), "ja");
    EXPECT_EQ(back->startAddressSummary(), "Tōkyō <Station> & \"more\"");
    EXPECT_FALSE(back->goalAddressDetail().has_value());

    TevDB4Ref<FaultyGPSLogDBMgr> faulty(new FaultyGPSLogDBMgr(mgr.get()));
    faulty->failing = {"GetLogFileRecordByID"};
    EXPECT_FALSE(file->saveLocationInfoWithDBMgr(faulty.get()));
}

// Times 30, 10, 30, 20 for the IDs 1 to 4 give 2, 4, 1, 3: the tie at 30 keeps 1 before 3, as in
// the input.
TEST(TevGPSLogFile, SortsByFirstTimeKeepingTies)
{
    std::vector<TevGPSLogFileRef> files;
    for (auto [id, t] : std::vector<std::pair<int, int>> {{1, 30}, {2, 10}, {3, 30}, {4, 20}}) {
        auto f = std::make_shared<TevGPSLogFile>();
        f->setLogFileID(std::uint64_t(id));
        f->setFirstDateULL(std::uint64_t(t));
        files.push_back(f);
    }
    auto sorted = TevGPSLogFile::sortedLogFileArray(files);
    std::vector<std::uint64_t> ids;
    for (auto& f : sorted)
        ids.push_back(f->logFileID());
    EXPECT_EQ(ids, (std::vector<std::uint64_t> {2, 4, 1, 3}));
    EXPECT_EQ(files.front()->logFileID(), 1u) << "the input stays as it was";
}

} // namespace
