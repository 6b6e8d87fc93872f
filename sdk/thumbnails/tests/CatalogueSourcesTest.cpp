// Data sources over a real catalogue on disk: file records with sections by date
// and by album, albums, persons, and the shared instance manager.
#include "ThumbTestSupport.h"

#include "sdk/thumbnails/TevKV3ThumbnailDataSourceAlbumDBRecord.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSourceDBFileRecord.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSourceIndividual.h"
#include "sdk/thumbnails/TevThumbInstanceMgr.h"

#include "sdk/catalogue/ITevDB4AlbumDBMgr.h"
#include "sdk/catalogue/ITevDB4FaceDBMgr.h"
#include "sdk/catalogue/ITevDB4FileDBMgr.h"
#include "sdk/catalogue/TevDatabase.h"
#include "sdk/catalogue/TevKV3Date.h"
#include "sdk/catalogue/ZRDBColorMark.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSourceDirectory.h"
#include "sdk/thumbnails/TevKV3TimeLineView.h"

#include <ctime>
#include <map>

using namespace thumbtest;

namespace {

// timegm reads the fields as UTC, so the instant does not depend on the machine's zone. struct tm
// counts years from 1900 and months from 0: day(2023, 7, 1, 9) fills in 123 and 6 and gives 09:00
// UTC on 1 July.
pf::Date day(int y, int m, int d, int h = 12, int min = 0)
{
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = m - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = min;
    return pf::Date::fromUnix(double(timegm(&tm)));
}

// iid has to be the one that belongs to I. A failure is recorded but does not stop the test. The
// caller owns the reference and gives it back with Release().
template <class I>
I* create(TevDB4IID iid)
{
    I* p = nullptr;
    EXPECT_EQ(TevDB4_CreateInstance(iid, &p), kTevDB4_OK);
    return p;
}

// A fresh catalogue per test, holding two albums and four files. By shooting date the files run
// a1, a2, n1, b1, the order the expected lists of file records rest on.
struct Catalogue : ::testing::Test {
    TempFolder tmp;
    ITevDB4FileDBMgr* files = nullptr;
    ITevDB4AlbumDBMgr* albums = nullptr;
    std::uint64_t albumA = 0, albumB = 0;

    void SetUp() override
    {
        ASSERT_TRUE(TevDatabase::initializeLibrary(tmp / "catalogue").ok());
        files = create<ITevDB4FileDBMgr>(IID_ITevDB4FileDBMgr);
        albums = create<ITevDB4AlbumDBMgr>(IID_ITevDB4AlbumDBMgr);
        albumA = addAlbum("Summer");
        albumB = addAlbum("Autumn");
        // a1 alone carries the upload flag. n1 belongs to no album (id 0) and was shot at 08:00,
        // four hours before b1 on the same day.
        addFile("a1.jpg", day(2023, 7, 1, 9), albumA, true);
        addFile("a2.jpg", day(2023, 7, 1, 15), albumA);
        addFile("b1.jpg", day(2023, 10, 3), albumB);
        addFile("n1.jpg", day(2023, 10, 3, 8), 0);
        ASSERT_EQ(files->Commit(kTevDB4CommitAll), kTevDB4_OK);
    }
    void TearDown() override
    {
        // TearDown also runs after SetUp has stopped at an ASSERT, so either manager may still be
        // null. Both go back before the library is released.
        if (files)
            files->Release();
        if (albums)
            albums->Release();
        TevDatabase::releaseLibrary();
    }
    std::uint64_t addAlbum(const std::string& name)
    {
        auto* rec = create<ITevDB4AlbumDBRecord>(IID_ITevDB4AlbumDBRecord);
        rec->SetName(name);
        std::uint64_t id = 0;
        EXPECT_EQ(albums->AddAlbumRecord(rec, &id), kTevDB4_OK);
        rec->Release();
        return id;
    }
    // Writes a real 64 by 48 JPEG and inserts its record without committing; the caller commits
    // once after its last file.
    void addFile(const std::string& name, pf::Date shot, std::uint64_t album, bool upload = false)
    {
        const std::string path = tmp / name;
        writeJPEG(path, 64, 48, 100, 100, 100);
        auto* rec = create<ITevDB4FileDBRecord>(IID_ITevDB4FileDBRecord);
        rec->SetFilePath(path);
        rec->SetFileName(name);
        rec->SetShootingDateTime(TevKV3Date::ullValueWithDate(shot));
        rec->SetAlbumID(album);
        rec->SetUploadFlag(upload);
        std::uint64_t id = 0;
        EXPECT_EQ(files->InsertFileRecord(rec, &id), kTevDB4_OK);
        rec->Release();
    }
    // What shapes the listing, from the instance manager to the split type, is set before
    // prepareForThumbnailView, so the first listing already follows it. Sort kind 1002 puts the
    // oldest shooting date first.
    std::shared_ptr<TevKV3ThumbnailDataSourceDBFileRecord> fileSource(int split, bool instanceMgr = false)
    {
        CTevGeneralList<ITevDB4FileDBRecord> list;
        EXPECT_EQ(files->GetFileRecordList(nullptr, 1, 0, &list), kTevDB4_OK);
        auto ds = std::make_shared<TevKV3ThumbnailDataSourceDBFileRecord>();
        ds->setFileRecordList(&list);
        EXPECT_TRUE(list.IsEmpty()); // taken over
        ds->setUseInstanceMgr(instanceMgr);
        TevKV3ThumbnailArrangement a;
        a.sortKind = 1002;
        ds->setArrangement(a);
        ds->setSplitType(split);
        ds->prepareForThumbnailView(nullptr);
        return ds;
    }
};

// Albums and persons show a title; where a thumbnail has none, the file name stands in, so one
// helper serves these tests.
std::vector<std::string> namesIn(const TevKV3ThumbnailDataSource& ds, std::size_t s)
{
    std::vector<std::string> out;
    for (const auto& t : ds.thumbnailsInSection_ignoreFilter(s, true))
        out.push_back(t->title().empty() ? t->fileName() : t->title());
    return out;
}

} // namespace

TEST_F(Catalogue, FileRecordsInSectionsBySplitType)
{
    struct Case {
        int split;
        std::vector<std::string> names;                // section names
        std::vector<std::vector<std::string>> members; // per section
    };
    // Under split 4 the expected sections follow the dates of their files, not the album names:
    // Summer holds 1 July, "-" holds n1 at 08:00 on 3 October, and Autumn follows with b1 at
    // 12:00. Split 0 leaves names empty, which skips the name check.
    const std::vector<Case> cases = {
        {0, {}, {{"a1.jpg", "a2.jpg", "n1.jpg", "b1.jpg"}}},
        {4, {"Summer", "-", "Autumn"}, {{"a1.jpg", "a2.jpg"}, {"n1.jpg"}, {"b1.jpg"}}},
    };
    for (const auto& c : cases) {
        auto ds = fileSource(c.split);
        EXPECT_EQ(ds->fileRecordCount(), 4u);
        ASSERT_EQ(ds->numberOfSectionsForView(nullptr), c.members.size()) << c.split;
        for (std::size_t s = 0; s < c.members.size(); ++s) {
            EXPECT_EQ(namesIn(*ds, s), c.members[s]) << "split " << c.split << " section " << s;
            if (!c.names.empty()) {
                EXPECT_EQ(ds->sectionName(s).value_or("?"), c.names[s]);
            }
        }
    }
    // Split by day: the two July pictures, then the two October ones.
    auto byDay = fileSource(3);
    ASSERT_EQ(byDay->numberOfSectionsForView(nullptr), 2u);
    EXPECT_EQ(namesIn(*byDay, 0), (std::vector<std::string>{"a1.jpg", "a2.jpg"}));
    // The records travel with the thumbnails; the caller releases what it asks for.
    auto t = byDay->thumbnailAtIndex_inSection_forView_ignoreFilter(0, 0, nullptr, true);
    ITevDB4FileDBRecord* rec = nullptr;
    ASSERT_TRUE(t->fileDBRecord(&rec));
    std::string path;
    rec->GetFilePath(&path);
    EXPECT_EQ(path, t->fullPath());
    rec->Release();
    EXPECT_EQ(t->snsUploadFlag(), 1);
    EXPECT_NE(t->fileID(), 0u);
    // The upload-flag filter over catalogue files.
    TevKV3ThumbnailFilter onlyFlagged;
    onlyFlagged.snsUploadFlagVisibility = 1;
    byDay->setFilter(onlyFlagged);
    // The last argument false applies the filter: of a1 and a2 in the July section a1 passes, and
    // neither October file does.
    EXPECT_EQ(byDay->numberOfThumbnailsForView_inSection_ignoreFilter(nullptr, 0, false), 1u);
    EXPECT_EQ(byDay->numberOfThumbnailsForView_inSection_ignoreFilter(nullptr, 1, false), 0u);
}

// The comparisons are on the references, so they ask whether two sources share one thumbnail
// object, not whether two thumbnails look alike.
TEST_F(Catalogue, InstanceManagerHandsOutTheSameThumbnails)
{
    auto mgr = TevThumbInstanceMgr::sharedManager();
    // The manager is shared by the whole process, so it is emptied before the test and again at
    // its end.
    mgr->clear();
    mgr->pushEmptyItemWithSourceListTag(2);
    auto first = fileSource(0, true);
    auto second = fileSource(0, true);
    EXPECT_EQ(first->thumbnailAtIndex_inSection_forView_ignoreFilter(0, 0, nullptr, true),
              second->thumbnailAtIndex_inSection_forView_ignoreFilter(0, 0, nullptr, true));
    auto own = fileSource(0, false);
    EXPECT_NE(own->thumbnailAtIndex_inSection_forView_ignoreFilter(0, 0, nullptr, true),
              first->thumbnailAtIndex_inSection_forView_ignoreFilter(0, 0, nullptr, true));
    mgr->clear();
}

TEST_F(Catalogue, AlbumsShowTheirNamesCountsAndPictures)
{
    CTevGeneralList<ITevDB4AlbumDBRecord> list;
    ASSERT_EQ(albums->GetAlbumList(&list), kTevDB4_OK);
    std::vector<ITevDB4AlbumDBRecord*> records;
    // The array borrows the list's pointers without adding references, so it has to reach the
    // source before ReleaseAll drops them.
    for (auto* i = list.First(); i; i = i->next)
        records.push_back(i->record);
    auto ds = std::make_shared<TevKV3ThumbnailDataSourceAlbumDBRecord>();
    ds->setAlbumDBRecordArray(records);
    list.ReleaseAll(); // the source keeps references of its own
    ds->prepareForThumbnailView(nullptr);
    ASSERT_EQ(ds->numberOfThumbnailsForView_inSection_ignoreFilter(nullptr, 0, true), 2u);
    // Summer was added first, yet Autumn is expected at index 0: the albums come out by name.
    auto autumn = ds->thumbnailAtIndex_inSection_forView_ignoreFilter(0, 0, nullptr, true);
    auto summer = ds->thumbnailAtIndex_inSection_forView_ignoreFilter(1, 0, nullptr, true);
    EXPECT_EQ(autumn->title(), "Autumn");
    EXPECT_EQ(summer->title(), "Summer");
    EXPECT_EQ(summer->kind(), kTevThumbKindAlbum);
    EXPECT_EQ(summer->itemCount(), 2u);
    EXPECT_EQ(summer->cacheFullPath(), tmp / "a1.jpg");
    ITevDB4AlbumDBRecord* rec = nullptr;
    ASSERT_TRUE(summer->albumDBRecord(&rec));
    std::uint64_t id = 0;
    rec->GetAlbumID(&id);
    EXPECT_EQ(id, albumA);
    rec->Release();
    EXPECT_FALSE(summer->individualDBRecord(nullptr));
    // Renaming an album renames its record.
    ASSERT_TRUE(summer->setFileName_applyToStorage_commit("Holidays", true, true));
    EXPECT_EQ(summer->title(), "Holidays");
    // A permanent link finds the album again after a new listing.
    auto link = summer->permanentLink();
    ds->prepareForThumbnailView(nullptr);
    // The link is taken after the rename, and the second prepare lists the albums anew, so the
    // match has to come from the link and not from the old thumbnail.
    auto found = ds->thumbnailsWithPermanentLinks_ignoreFilter({link}, true);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->albumID(), albumA);
}

// No records are handed to the source here, so it takes the persons from the catalogue itself.
// They were inserted as Mika, Aino and are expected by name, Aino first.
TEST_F(Catalogue, PersonsWithoutRecordsListEveryIndividual)
{
    auto* faces = create<ITevDB4FaceDBMgr>(IID_ITevDB4FaceDBMgr);
    for (const char* name : {"Mika", "Aino"}) {
        auto* rec = create<ITevDB4IndividualDBRecord>(IID_ITevDB4IndividualDBRecord);
        rec->SetName(name);
        std::uint64_t id = 0;
        EXPECT_EQ(faces->InsertIndividual(rec, &id), kTevDB4_OK);
        rec->Release();
    }
    faces->Commit(kTevDB4CommitAll);
    faces->Release();
    auto ds = std::make_shared<TevKV3ThumbnailDataSourceIndividual>();
    ds->prepareForThumbnailView(nullptr);
    EXPECT_EQ(namesIn(*ds, 0), (std::vector<std::string>{"Aino", "Mika"}));
    auto t = ds->thumbnailAtIndex_inSection_forView_ignoreFilter(0, 0, nullptr, true);
    EXPECT_EQ(t->kind(), kTevThumbKindPerson);
    EXPECT_EQ(t->format(), kTevThumbFormatIndividual);
    EXPECT_TRUE(t->individualDBRecord(nullptr));
}

// The marks go into the catalogue by path, while the source lists the folder on disk, so the two
// have to be matched up for the filter to work.
TEST_F(Catalogue, ColourMarksOfTheCatalogueFilterAFolder)
{
    ASSERT_TRUE(ZRDBColorMark::mark_which({tmp / "a1.jpg"}, 1));
    ASSERT_TRUE(ZRDBColorMark::mark_which({tmp / "b1.jpg", tmp / "n1.jpg"}, 3));
    auto ds = std::make_shared<TevKV3ThumbnailDataSourceDirectory>(tmp.path());
    ds->setWatchDirectory(false);
    ds->prepareForThumbnailView(nullptr);
    // Mark n is selected by bit n - 1: mark 1 by 1, mark 3 by 1 << 2 = 4. The value 64 selects
    // files without a mark, here a2.jpg, and bits add up, so 1 | 64 shows a1.jpg and a2.jpg.
    struct Case {
        unsigned flag;
        std::vector<std::string> shown;
    };
    for (const auto& c : {Case{1, {"a1.jpg"}}, Case{4, {"b1.jpg", "n1.jpg"}}, Case{64, {"a2.jpg"}},
                          Case{1 | 64, {"a1.jpg", "a2.jpg"}}}) {
        TevKV3ThumbnailFilter f;
        f.colorMarkSelectionFlag = c.flag;
        f.showSubFolder = false;
        ds->setFilter(f);
        std::vector<std::string> names;
        for (const auto& t : ds->allThumbnailsIgnoreFilter(false))
            names.push_back(t->fileName());
        EXPECT_EQ(names, c.shown) << c.flag;
    }
}

TEST_F(Catalogue, LibraryGroupsOpenStateIsStored)
{
    // The group goes in first because its id, given by the insert, is what the two file records
    // then store.
    auto* group = create<ITevDB4FileGroupRecord>(IID_ITevDB4FileGroupRecord);
    group->SetGroupType(0x01000000);
    std::uint64_t gid = 0;
    ASSERT_EQ(files->InsertGroupRecord(group, &gid), kTevDB4_OK);
    group->Release();
    for (const char* name : {"a1.jpg", "a2.jpg"}) {
        ITevDB4FileDBRecord* rec = nullptr;
        std::uint64_t id = 0;
        ASSERT_EQ(files->GetFileRecordByPath(tmp / name, &rec, &id), kTevDB4_OK);
        rec->SetGroupID(gid);
        ASSERT_EQ(files->UpdateFileRecord(id, rec), kTevDB4_OK);
        rec->Release();
    }
    files->Commit(kTevDB4CommitAll);
    ViewHost host;
    CTevGeneralList<ITevDB4FileDBRecord> list;
    ASSERT_EQ(files->GetFileRecordList(nullptr, 1, 0, &list), kTevDB4_OK);
    auto ds = std::make_shared<TevKV3ThumbnailDataSourceDBFileRecord>();
    ds->setFileRecordList(&list);
    // Grouping and sorting are set on the view, not on the source. The reload prepares the source
    // and, with its last argument true, runs synchronously, so the count can be read on the next
    // line.
    host.view->setCreateLibraryGroup(true);
    host.view->setSortKind(1002);
    host.view->setDataSource(ds);
    host.view->reloadDataWithPrepareDataSource_skipEmptyItem_performSync(true, false, true);
    ASSERT_EQ(host.view->numberOfThumbnails(), 3u); // the group, b1, n1
    TevKV3ThumbnailRef g;
    for (const auto& t : host.view->thumbnailsIgnoreFilter(true))
        if (t->kind() == kTevThumbKindGroup)
            g = t;
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->memberThumbnails().size(), 2u);
    ASSERT_TRUE(host.view->openGroup_applyToStorage_commit(g, true, true));
    EXPECT_EQ(host.view->numberOfThumbnails(), 5u);
    ITevDB4FileGroupRecord* stored = nullptr;
    ASSERT_EQ(files->GetGroupRecordByID(gid, &stored), kTevDB4_OK);
    bool open = false;
    stored->GetOpenState(&open);
    stored->Release();
    EXPECT_TRUE(open);
    // A new listing opens it as stored.
    CTevGeneralList<ITevDB4FileDBRecord> again;
    ASSERT_EQ(files->GetFileRecordList(nullptr, 1, 0, &again), kTevDB4_OK);
    // The source took over the first list, so it gets a newly fetched one. The group is then
    // looked up again, as g comes from the earlier listing.
    ds->setFileRecordList(&again);
    host.view->reloadDataWithPrepareDataSource_skipEmptyItem_performSync(true, false, true);
    EXPECT_EQ(host.view->numberOfThumbnails(), 5u);
    TevKV3ThumbnailRef listedAgain;
    for (const auto& t : host.view->thumbnailsIgnoreFilter(true))
        if (t->kind() == kTevThumbKindGroup)
            listedAgain = t;
    ASSERT_NE(listedAgain, nullptr);
    EXPECT_TRUE(listedAgain->isGroupOpened());
    ASSERT_TRUE(host.view->closeGroup_applyToStorage_commit(listedAgain, true, true));
    EXPECT_EQ(host.view->numberOfThumbnails(), 3u);
    ASSERT_EQ(files->GetGroupRecordByID(gid, &stored), kTevDB4_OK);
    // open still holds true from the first read, so false shows that the stored state changed.
    stored->GetOpenState(&open);
    stored->Release();
    EXPECT_FALSE(open);
}

// Counts the committed files per month of local time. XST-5:30 follows the POSIX sign rule, so it
// means five and a half hours ahead of UTC. Counted in UTC, g1 and g2 would fall in July too,
// giving 6 and 0 instead of 4 and 2.
TEST_F(Catalogue, TimeLineCountsTheCataloguesMonthsInTheLocalZone)
{
    // A zone half an hour off the hour, so a month's end falls inside a UTC hour.
    const char* oldZone = std::getenv("TZ");
    // Copied into a string because setenv below may invalidate the pointer getenv gave.
    const std::string saved = oldZone ? oldZone : "";
    setenv("TZ", "XST-5:30", 1);
    tzset();
    addFile("j1.jpg", day(2023, 7, 31, 18, 0), 0);  // 23:30 local: July
    addFile("j2.jpg", day(2023, 7, 31, 18, 29), 0); // 23:59 local: July
    addFile("g1.jpg", day(2023, 7, 31, 18, 30), 0); // midnight local: August
    addFile("g2.jpg", day(2023, 7, 31, 20, 0), 0);
    ASSERT_EQ(files->Commit(kTevDB4CommitAll), kTevDB4_OK);
    pf::Application::sharedApplication();
    TevKV3TimeLineView tl(pf::Rect(0, 0, 400, 54));
    tl.reloadData();
    struct Month {
        int year, month;
        std::uint32_t count;
    };
    // July is a1, a2, j1 and j2; August is g1 and g2; October is b1 and n1. September has no
    // picture but still gets an item, so the line runs unbroken over 4 months.
    for (const Month m : {Month{2023, 7, 4}, Month{2023, 8, 2}, Month{2023, 9, 0}, Month{2023, 10, 2}}) {
        auto item = tl.timeLineItemWithYear_month(m.year, m.month);
        ASSERT_NE(item, nullptr) << m.month;
        EXPECT_EQ(item->photoCount(), m.count) << m.month;
    }
    EXPECT_EQ(tl.items().size(), 4u);
    // An unset TZ differs from an empty one, so a variable that was not there is removed. tzset
    // then puts the old zone into effect again.
    if (oldZone)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

// Files put into another album by their thumbnails: what moves, what stays in its
// group, and the records read back from the catalogue.
struct AlbumMoveCase {
    const char* what;
    std::vector<std::string> picked; // names, "group" for the group thumbnail
    bool keepGroup;
    std::vector<std::string> inB; // files of album B afterwards
    bool groupLeft;               // the group record is still there
};
// Joins the catalogue fixture with a case parameter, so a move in one case leaves no trace in the
// next.
struct AlbumMove : Catalogue, ::testing::WithParamInterface<AlbumMoveCase> {};

TEST_P(AlbumMove, ThumbnailsChangeTheirFilesAlbum)
{
    const auto& c = GetParam();
    SCOPED_TRACE(c.what);
    auto* group = create<ITevDB4FileGroupRecord>(IID_ITevDB4FileGroupRecord);
    group->SetGroupType(0x01000000);
    std::uint64_t gid = 0;
    ASSERT_EQ(files->InsertGroupRecord(group, &gid), kTevDB4_OK);
    group->Release();
    for (const char* name : {"a1.jpg", "a2.jpg"}) {
        ITevDB4FileDBRecord* rec = nullptr;
        std::uint64_t id = 0;
        ASSERT_EQ(files->GetFileRecordByPath(tmp / name, &rec, &id), kTevDB4_OK);
        rec->SetGroupID(gid);
        ASSERT_EQ(files->UpdateFileRecord(id, rec), kTevDB4_OK);
        rec->Release();
    }
    ASSERT_EQ(files->Commit(kTevDB4CommitAll), kTevDB4_OK);
    // Thumbnails as the catalogue's listing makes them; a1's partner is n1.
    auto ds = fileSource(0);
    std::map<std::string, TevKV3ThumbnailRef> byName;
    for (const auto& t : ds->thumbnailsInSection_ignoreFilter(0, true))
        byName[t->fileName()] = t;
    // The four names must be there, since operator[] on the map would insert a null thumbnail for
    // a missing one.
    ASSERT_EQ(byName.size(), 4u);
    // The link is set from a1's side: picking a1 is expected to bring n1 along, while picking n1
    // leaves a1 where it is.
    byName["a1.jpg"]->setPairedThumbnail(byName["n1.jpg"]);
    auto g = std::make_shared<TevKV3Thumbnail>();
    g->setKind(kTevThumbKindGroup);
    g->setMemberThumbnails({byName["a1.jpg"], byName["a2.jpg"]});
    byName["group"] = g;
    // On disk but not in the catalogue, so it has no record to move; the call below is still
    // expected to return true.
    writeJPEG(tmp / "loose.jpg", 16, 16, 1, 2, 3);
    byName["loose.jpg"] = TevKV3Thumbnail::thumbnailWithPath(tmp / "loose.jpg");
    std::vector<TevKV3ThumbnailRef> picked;
    for (const auto& n : c.picked)
        picked.push_back(byName[n]);
    ViewHost host;
    // The commit argument is false, so the test commits the changes itself before reading them
    // back.
    ASSERT_TRUE(TevDatabase::changeAlbumIDOfThumbnailsInArray_toAlbumID_keepGroup_commit_withFileDBMgr_thumbnailView(
        picked, albumB, c.keepGroup, false, files, host.view.get()));
    ASSERT_EQ(files->Commit(kTevDB4CommitFileChanges), kTevDB4_OK);
    // Read back through a manager of its own.
    auto* reader = create<ITevDB4FileDBMgr>(IID_ITevDB4FileDBMgr);
    CTevGeneralList<ITevDB4FileDBRecord> inB;
    ASSERT_EQ(reader->GetFileRecordsOfAlbum(albumB, kTevDB4FileOrderFileName, &inB), kTevDB4_OK);
    std::vector<std::string> names;
    for (auto* i = inB.First(); i; i = i->next) {
        std::string n;
        i->record->GetFileName(&n);
        names.push_back(n);
        std::uint64_t gidNow = 0;
        i->record->GetGroupID(&gidNow);
        // a1 and a2 alone were grouped. After the move they keep gid if groups are kept, and
        // otherwise have 0, meaning no group.
        if (n == "a1.jpg" || n == "a2.jpg") {
            EXPECT_EQ(gidNow, c.keepGroup ? gid : 0u) << n;
        }
    }
    inB.ReleaseAll();
    EXPECT_EQ(names, c.inB);
    ITevDB4FileGroupRecord* left = nullptr;
    EXPECT_EQ(reader->GetGroupRecordByID(gid, &left) == kTevDB4_OK, c.groupLeft);
    if (left)
        left->Release();
    reader->Release();
    for (const auto& n : c.inB)
        if (byName.count(n)) {
            EXPECT_EQ(byName[n]->albumID(), albumB) << n;
        }
}

// b1 is in album B from the start. Picking the group moves a1 and a2, and n1 comes along as a1's
// partner. With groups dropped, that empties the group and its record goes; when a1 moves without
// a2, a2 still belongs to the group, so the record stays.
INSTANTIATE_TEST_SUITE_P(
    Cases, AlbumMove,
    ::testing::Values(AlbumMoveCase{"one file", {"n1.jpg"}, false, {"b1.jpg", "n1.jpg"}, true},
                      AlbumMoveCase{"the group, groups dropped", {"group"}, false, {"a1.jpg", "a2.jpg", "b1.jpg", "n1.jpg"}, false},
                      AlbumMoveCase{"the group, groups kept", {"group"}, true, {"a1.jpg", "a2.jpg", "b1.jpg", "n1.jpg"}, true},
                      AlbumMoveCase{"a member and its partner", {"a1.jpg"}, false, {"a1.jpg", "b1.jpg", "n1.jpg"}, true},
                      AlbumMoveCase{"no catalogued file", {"loose.jpg"}, false, {"b1.jpg"}, true}));
