/*
 * Checks groups of log files and their points: building them, changing members, the values derived
 * from members, the form they take on a pasteboard, and saving. Most tests use plain objects from
 * the helpers below, without a database; the save test alone works on catalogue records. Members
 * are identified by log file ID throughout, and the sorted member list sets the order both for
 * dragged IDs and for saving.
 */
#include "GPSLogTestSupport.h"

#include "frameworks/map/TevGPSLogGroup.h"
#include "platform/ui/Pasteboard.h"

#include "platform/PropertyList.h"

using namespace gpslog_test;

namespace {

// Makes a file without a record behind it. Without a path argument the path is left unset, so such
// a file can serve as a mere ID to look for or remove.
TevGPSLogFileRef file(std::uint64_t id, std::uint64_t first, bool visible = false, const char* path = nullptr)
{
    auto f = std::make_shared<TevGPSLogFile>();
    f->setLogFileID(id);
    f->setFirstDateULL(first);
    f->setVisible(visible);
    if (path)
        f->setFilePath(std::string(path));
    return f;
}

TevGPSLogRef point(std::uint64_t fileID, std::uint64_t date)
{
    auto l = std::make_shared<TevGPSLog>();
    l->setLogFileID(fileID);
    l->setDateULL(date);
    return l;
}

std::vector<std::uint64_t> ids(const std::vector<TevGPSLogFileRef>& files)
{
    std::vector<std::uint64_t> out;
    for (auto& f : files)
        out.push_back(f->logFileID());
    return out;
}

TEST(TevGPSLogGroup, MadeFromFilesAndPoints)
{
    // A group needs at least one file and one point; otherwise none is made.
    EXPECT_FALSE(TevGPSLogGroup::groupWithLogFileArray_logArray({}, {point(1, 5)}));
    EXPECT_FALSE(TevGPSLogGroup::groupWithLogFileArray_logArray({file(1, 5)}, {}));
    auto g = TevGPSLogGroup::groupWithLogFileArray_logArray({file(7, 50), file(3, 10)},
                                                            {point(7, 60), point(3, 10), point(7, 50)});
    ASSERT_TRUE(g);
    EXPECT_EQ(g->mainLogFileID(), 7u) << "the first given file names the group";
    // The times come from the points, in this case 10 to 60. The files themselves carry just 50
    // and 10 as first times.
    EXPECT_EQ(g->firstDateULL(), 10u);
    EXPECT_EQ(g->lastDateULL(), 60u);
    EXPECT_EQ(ids(g->memberLogFilesArraySorted()), (std::vector<std::uint64_t> {3, 7}));
    // Given as 60, 10, 50, the points stand in time order after this call.
    g->sortLog();
    EXPECT_EQ(g->logArray()[0]->dateULL(), 10u);
    EXPECT_EQ(g->logArray()[2]->dateULL(), 60u);
    // Points are picked by file ID alone. The time 0 of this new file object plays no part, and
    // both points of file 7 are found.
    EXPECT_EQ(g->logArrayWithLogFileArray({file(7, 0)}).size(), 2u);
}

TEST(TevGPSLogGroup, MembersPointsAndTerm)
{
    TevGPSLogGroup g;
    // Null members and points are ignored, so code that walks the lists need not expect them from
    // here.
    g.addLogFile(nullptr);
    g.addLog(nullptr);
    EXPECT_TRUE(g.memberLogFiles().empty());
    EXPECT_TRUE(g.logArray().empty());
    g.addLogFileFromArray({file(1, 30, false, "/logs/a.log"), file(2, 10, false, "/logs/b.log")});
    g.addLogFile(file(1, 5, false, "/logs/a2.log")); // replaces the member with the same ID
    EXPECT_EQ(g.memberLogFiles().size(), 2u);
    // File 1 now starts at 5 instead of 30, and the sorted list shows it before file 2, which
    // starts at 10.
    EXPECT_EQ(ids(g.memberLogFilesArraySorted()), (std::vector<std::uint64_t> {1, 2}));
    EXPECT_EQ(g.logFileWithLogFileID(1)->filePath(), "/logs/a2.log");
    EXPECT_FALSE(g.logFileWithLogFileID(3));
    EXPECT_EQ(g.logFileWithLogFilePath("/logs/b.log")->logFileID(), 2u);
    // The old path went away together with the replaced member.
    EXPECT_FALSE(g.logFileWithLogFilePath("/logs/a.log"));
    // Removal goes by ID as well: this is a new object without a path, yet member 1 is taken out.
    g.removeLogFileInArray({file(1, 0)});
    EXPECT_EQ(ids(g.memberLogFilesArraySorted()), (std::vector<std::uint64_t> {2}));

    auto p1 = point(2, 40), p2 = point(2, 20);
    g.addLogFromArray({p1, p2, point(2, 30)});
    // The term is worked out by this call. It must run after points are added or removed: 40, 20
    // and 30 give 20 to 40.
    g.updateTerm();
    EXPECT_EQ(g.firstDateULL(), 20u);
    EXPECT_EQ(g.lastDateULL(), 40u);
    g.removeLogInArray({p1, p2});
    EXPECT_EQ(g.logArray().size(), 1u);
    g.removeLogInArray({g.logArray()[0]});
    g.updateTerm();
    // With no points left the term falls back to 0, not to the last known times.
    EXPECT_EQ(g.firstDateULL(), 0u);
    EXPECT_EQ(g.lastDateULL(), 0u);
}

// One visible or changed member makes the whole group so, whereas one member added to the view is
// not enough. An empty group answers no to all three.
TEST(TevGPSLogGroup, DerivedFlags)
{
    TevGPSLogGroup none;
    EXPECT_FALSE(none.visible());
    EXPECT_FALSE(none.addedToView());
    EXPECT_FALSE(none.changed());

    TevGPSLogGroup hidden;
    hidden.addLogFileFromArray({file(1, 1), file(2, 2)});
    EXPECT_FALSE(hidden.visible());
    hidden.logFileWithLogFileID(2)->setVisible(true);
    EXPECT_TRUE(hidden.visible());
    hidden.logFileWithLogFileID(1)->setAddedToView(true);
    EXPECT_FALSE(hidden.addedToView());
    // Setting the value on the group passes it to its members, so file 2 now answers yes too.
    hidden.setAddedToView(true);
    EXPECT_TRUE(hidden.addedToView());
    EXPECT_TRUE(hidden.logFileWithLogFileID(2)->addedToView());
    hidden.logFileWithLogFileID(1)->setChanged(true);
    EXPECT_TRUE(hidden.changed());
}

TEST(TevGPSLogGroup, DraggedGroupsPropertyList)
{
    TevGPSLogGroup a, b;
    a.addLogFileFromArray({file(5, 50), file(4, 10)});
    b.addLogFile(file(9, 1));
    // The groups live on the stack, so the deleter does nothing; a normal one would delete memory
    // that was not allocated with new. These pointers must not outlive the groups.
    auto pa = std::shared_ptr<TevGPSLogGroup>(&a, [](TevGPSLogGroup*) {});
    auto pb = std::shared_ptr<TevGPSLogGroup>(&b, [](TevGPSLogGroup*) {});
    const pf::Value list = TevGPSLogGroup::pasteboardPropertyListWithGroupArray({pa, pb});
    ASSERT_TRUE(list.isArray());
    ASSERT_EQ(list.arrayValue().size(), 2u);
    const pf::Value& first = list.arrayValue()[0];
    ASSERT_TRUE(first.isDictionary());
    EXPECT_EQ(first.dictionaryValue().size(), 1u);
    // Each group becomes a dictionary with one key, holding its member IDs in sorted order: 5 was
    // added first, yet 4 comes first.
    EXPECT_EQ(first["kTevPBKeyGPSLogGroupArray"], pf::Value(pf::Array {4, 5}));
    EXPECT_EQ(list.arrayValue()[1]["kTevPBKeyGPSLogGroupArray"], pf::Value(pf::Array {9}));
    // It is a property list the pasteboard can carry.
    auto xml = pf::PropertyList::writeXML(list);
    ASSERT_TRUE(xml.ok());
    EXPECT_EQ(*pf::PropertyList::read(*xml), list);
}

TEST(TevGPSLogGroup, WritesDraggedGroupsToThePasteboard)
{
    TevGPSLogGroup a;
    a.addLogFileFromArray({file(7, 30), file(3, 20)});
    auto pa = std::shared_ptr<TevGPSLogGroup>(&a, [](TevGPSLogGroup*) {});
    auto pasteboard = pf::Pasteboard::pasteboardWithUniqueName();
    ASSERT_TRUE(pasteboard);
    // A type declared beforehand shows below that writing replaces the earlier types instead of
    // adding to them.
    pasteboard->declareTypes({"public.utf8-plain-text"});
    TevGPSLogGroup::writeGroupArray_toPasteboard({pa}, pasteboard.get());
    EXPECT_EQ(pasteboard->types(), std::vector<std::string> {"TevGPSLogGroupArrayPboardType"});
    auto list = pasteboard->propertyListForType("TevGPSLogGroupArrayPboardType");
    ASSERT_TRUE(list.has_value());
    EXPECT_EQ(*list, pf::Value(pf::Array {pf::Dictionary {{"kTevPBKeyGPSLogGroupArray", pf::Array {3, 7}}}}));
    TevGPSLogGroup::writeGroupArray_toPasteboard({pa}, nullptr); // no pasteboard: nothing to do
}

using TevGPSLogGroupSaveTest = CatalogueTest;

TEST_F(TevGPSLogGroupSaveTest, SavesMembersInOrderAndStopsAtTheFirstRefusal)
{
    auto mgr = gpsManager();
    const std::uint64_t early = addLogFile(mgr.get(), "/l/early.log", 0, {10});
    const std::uint64_t late = addLogFile(mgr.get(), "/l/late.log", 0, {20});
    TevGPSLogGroup g;
    EXPECT_TRUE(g.saveEditInfoWithLogDBMgr(mgr.get())) << "no members: nothing to refuse";
    auto fe = TevGPSLogFile::logFileWithLogFileID_gpsLogDBMgr(early, mgr.get());
    auto fl = TevGPSLogFile::logFileWithLogFileID_gpsLogDBMgr(late, mgr.get());
    g.addLogFileFromArray({fl, fe});
    fe->setVisible(true);
    fe->setChanged(true);
    fl->setVisible(true);
    fl->setChanged(true);
    // The first member's save fails: the second one is not tried.
    mgr->DeleteLogFileRecord(early);
    // The record of early is gone, so saving fe fails. It is tried before fl although fl was added
    // first, because the members are saved in sorted order.
    EXPECT_FALSE(g.saveEditInfoWithLogDBMgr(mgr.get()));
    EXPECT_TRUE(fl->changed());
    // Without the failing member the same call succeeds, as fl still carries its pending edit.
    g.removeLogFileInArray({fe});
    EXPECT_TRUE(g.saveEditInfoWithLogDBMgr(mgr.get()));
    EXPECT_FALSE(fl->changed());
}

} // namespace
