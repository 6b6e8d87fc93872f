// Arrangement of data sources: sort kinds, filters, sections, RAW+JPEG pairs and
// library groups, as tables of cases over a fixed listing.
#include "sdk/thumbnails/TevKV3ThumbnailDataSource.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSourceDirectory.h"

#include "sdk/catalogue/TevKV3Date.h"

#include "platform/PropertyList.h"

#include "ThumbTestSupport.h"

#include <gtest/gtest.h>

using namespace thumbtest;

namespace {

// A source listing fixed thumbnails.
class FixedSource : public TevKV3ThumbnailDataSource {
public:
    // Handed out as a copy of the vector, so the arrangement under test cannot reorder it, while
    // the thumbnails themselves stay shared.
    std::vector<TevKV3ThumbnailRef> listing;
    std::vector<TevKV3ThumbnailRef> loadThumbnails() override { return listing; }
};

// Builds the date in the local zone, at noon unless an hour is given. A date that cannot be formed
// gives 0, the same value the samples use for no shooting date.
std::uint64_t dateValue(int y, int m, int d, int hour = 12)
{
    TevKV3DateComponents c;
    c.year = y;
    c.month = m;
    c.day = d;
    c.hour = hour;
    auto date = TevKV3Date::dateWithDateComponents_timeZone(c, TevKV3TimeZone::localTimeZone());
    return date ? TevKV3Date::ullValueWithDate(*date) : 0;
}

// The paths under /pics are made up, so the caller states that this is not a directory, and the
// dates, mark and upload flag that sorts and filters look at are set by hand.
TevKV3ThumbnailRef file(const std::string& name, std::uint64_t shot, double mtime, int mark = 0, int upload = 0)
{
    auto t = TevKV3Thumbnail::thumbnailWithPath_isDirectory("/pics/" + name, false);
    t->setShootingDateTime(shot);
    t->setModificationDate(mtime);
    t->setColorMark(mark);
    t->setSNSUploadFlag(upload);
    return t;
}

std::vector<std::string> names(const std::vector<TevKV3ThumbnailRef>& v)
{
    std::vector<std::string> out;
    for (const auto& t : v)
        out.push_back(t->title().empty() ? t->fileName() : t->title());
    return out;
}

// Listed in an order that matches none of the sort kinds below, with the folder last, so a passing
// order comes from sorting. b.jpg and e.NEF share a shooting day, four hours apart, and d.png has
// no shooting date.
std::shared_ptr<FixedSource> sample()
{
    auto ds = std::make_shared<FixedSource>();
    ds->listing = {
        file("b.jpg", dateValue(2021, 5, 1), 300, 1),
        file("A.tif", dateValue(2020, 1, 2), 100, 2, 1),
        file("c.mov", dateValue(2022, 3, 3), 200, 0),
        file("d.png", 0, 50, 3),
        file("e.NEF", dateValue(2021, 5, 1, 8), 400, 0, 1),
    };
    auto dir = TevKV3Thumbnail::thumbnailWithPath_isDirectory("/pics/zfolder", true);
    ds->listing.push_back(dir);
    return ds;
}

} // namespace

// The kinds come in pairs, ascending then descending: 1000 by name, 1002 by shooting date, 1004 by
// file type and 1006 by modification date. For 1006 the times 50, 100, 200, 300, 400 give d.png,
// A.tif, c.mov, b.jpg, e.NEF. The folder stays in front in the descending kinds as well, so those
// are not plain reversals of the list.
TEST(DataSourceTables, SortKinds)
{
    struct Case {
        int kind;
        std::vector<std::string> order;
    };
    // Folders come first; d.png has no shooting date and sorts by its update date.
    const std::vector<Case> cases = {
        {1000, {"zfolder", "A.tif", "b.jpg", "c.mov", "d.png", "e.NEF"}},
        {1001, {"zfolder", "e.NEF", "d.png", "c.mov", "b.jpg", "A.tif"}},
        {1002, {"zfolder", "d.png", "A.tif", "e.NEF", "b.jpg", "c.mov"}},
        {1003, {"zfolder", "c.mov", "b.jpg", "e.NEF", "A.tif", "d.png"}},
        {1004, {"zfolder", "b.jpg", "c.mov", "e.NEF", "d.png", "A.tif"}},
        {1005, {"zfolder", "A.tif", "d.png", "e.NEF", "c.mov", "b.jpg"}},
        {1006, {"zfolder", "d.png", "A.tif", "c.mov", "b.jpg", "e.NEF"}},
        {1007, {"zfolder", "e.NEF", "b.jpg", "c.mov", "A.tif", "d.png"}},
    };
    for (const auto& c : cases) {
        auto ds = sample();
        TevKV3ThumbnailArrangement a;
        a.sortKind = c.kind;
        ds->setArrangement(a);
        ds->prepareForThumbnailView(nullptr);
        EXPECT_EQ(names(ds->allThumbnailsIgnoreFilter(true)), c.order) << "sort kind " << c.kind;
    }
}

// Under kind 1008 the custom list outranks the folders-first rule: zfolder comes second, as
// listed. Files the list does not name follow by name.
TEST(DataSourceTables, CustomOrderPutsNamedFilesFirstInTheirOrder)
{
    auto ds = sample();
    ds->setCustomSortArray(std::vector<std::string>{"e.NEF", "zfolder", "b.jpg"});
    TevKV3ThumbnailArrangement a;
    a.sortKind = 1008;
    ds->setArrangement(a);
    ds->prepareForThumbnailView(nullptr);
    EXPECT_EQ(names(ds->allThumbnailsIgnoreFilter(true)),
              (std::vector<std::string>{"e.NEF", "zfolder", "b.jpg", "A.tif", "c.mov", "d.png"}));
    // Moving by hand keeps the new order as the custom order.
    auto all = ds->allThumbnailsIgnoreFilter(true);
    ASSERT_TRUE(ds->moveThumbnails_toIndex_inSection({all[4]}, 0, 0)); // c.mov to the front
    EXPECT_EQ(names(ds->allThumbnailsIgnoreFilter(true)),
              (std::vector<std::string>{"c.mov", "e.NEF", "zfolder", "b.jpg", "A.tif", "d.png"}));
    // The order given above started with e.NEF; after the move the stored one has to start with
    // c.mov.
    ASSERT_TRUE(ds->customSortArray().has_value());
    EXPECT_EQ(ds->customSortArray()->front(), "c.mov");
}

TEST(DataSourceTables, Filters)
{
    struct Case {
        std::string what;
        TevKV3ThumbnailFilter filter;
        std::vector<std::string> shown;
    };
    // type is a set of bits, and -1 has them all set, so no type is held back. 4 is RAW, and 6
    // adds 2 for the other still images. In marks, bit n - 1 stands for mark n and 64 for no mark;
    // 2 | 4 therefore shows A.tif (mark 2) and d.png (mark 3). Zero marks, zero upload and an
    // empty types list leave that test out.
    auto f = [](long type, unsigned marks, int upload, bool folders, std::vector<std::string> types = {}) {
        TevKV3ThumbnailFilter x;
        x.displayFileType = type;
        x.colorMarkSelectionFlag = marks;
        x.snsUploadFlagVisibility = upload;
        x.showSubFolder = folders;
        x.displayTypes = std::move(types);
        return x;
    };
    // Conditions add up: of the two flagged files, A.tif and e.NEF, type 4 leaves e.NEF. The
    // format names do not shut out folders, so zfolder stays in the last case.
    const std::vector<Case> cases = {
        {"everything", f(-1, 0, 0, true), {"zfolder", "A.tif", "b.jpg", "c.mov", "d.png", "e.NEF"}},
        {"no folders", f(-1, 0, 0, false), {"A.tif", "b.jpg", "c.mov", "d.png", "e.NEF"}},
        {"still images and RAW (6)", f(6, 0, 0, false), {"A.tif", "b.jpg", "d.png", "e.NEF"}},
        {"RAW only (4)", f(4, 0, 0, false), {"e.NEF"}},
        {"movies (24)", f(24, 0, 0, false), {"c.mov"}},
        {"first mark", f(-1, 1, 0, false), {"b.jpg"}},
        {"second or third mark", f(-1, 2 | 4, 0, false), {"A.tif", "d.png"}},
        {"no mark", f(-1, 64, 0, false), {"c.mov", "e.NEF"}},
        {"first mark or none", f(-1, 1 | 64, 0, false), {"b.jpg", "c.mov", "e.NEF"}},
        {"upload flagged", f(-1, 0, 1, false), {"A.tif", "e.NEF"}},
        {"upload flagged RAW", f(4, 0, 1, false), {"e.NEF"}},
        {"JPG and PNG formats", f(-1, 0, 0, true, {"JPG", "PNG"}), {"zfolder", "b.jpg", "d.png"}},
    };
    for (const auto& c : cases) {
        auto ds = sample();
        ds->prepareForThumbnailView(nullptr);
        // Set after the listing is prepared: the filter has to take effect without another
        // prepare.
        ds->setFilter(c.filter);
        EXPECT_EQ(names(ds->allThumbnailsIgnoreFilter(false)), c.shown) << c.what;
        EXPECT_EQ(ds->numberOfThumbnailsForView_inSection_ignoreFilter(nullptr, 0, false), c.shown.size()) << c.what;
        // Ignoring the filter always counts everything.
        EXPECT_EQ(ds->numberOfThumbnailsForView_inSection_ignoreFilter(nullptr, 0, true), 6u) << c.what;
    }
}

TEST(DataSourceTables, SectionsBySplitType)
{
    struct Case {
        int split;
        std::vector<std::string> sectionNames; // empty: sections are not named
        std::vector<std::size_t> counts;
    };
    // Split 3 makes a section per shooting day. d.png and zfolder have no shooting date and share
    // the "-" section, which comes first; 2021/05/01 holds e.NEF and b.jpg.
    const std::vector<Case> cases = {
        {0, {}, {6}},
        {3, {"-", "2020/01/02", "2021/05/01", "2022/03/03"}, {2, 1, 2, 1}},
    };
    for (const auto& c : cases) {
        auto ds = sample();
        TevKV3ThumbnailArrangement a;
        a.sortKind = 1002;
        ds->setArrangement(a);
        ds->setSplitType(c.split);
        ds->prepareForThumbnailView(nullptr);
        // Stops on a wrong number of sections, since the loops below index the source by section.
        ASSERT_EQ(ds->numberOfSectionsForView(nullptr), c.counts.size()) << "split " << c.split;
        for (std::size_t s = 0; s < c.counts.size(); ++s) {
            EXPECT_EQ(ds->numberOfThumbnailsForView_inSection_ignoreFilter(nullptr, s, true), c.counts[s]);
            if (c.sectionNames.empty())
                EXPECT_FALSE(ds->sectionName(s).has_value());
            else
                EXPECT_EQ(ds->sectionName(s).value_or("?"), c.sectionNames[s]);
        }
        // Every thumbnail is in the section the source names for it.
        for (std::size_t s = 0; s < c.counts.size(); ++s)
            for (std::size_t i = 0; i < c.counts[s]; ++i) {
                auto t = ds->thumbnailAtIndex_inSection_forView_ignoreFilter(i, s, nullptr, true);
                // Position to thumbnail and back: the lookup by thumbnail has to give the section
                // it was fetched from.
                EXPECT_EQ(ds->sectionOfThumbnail_inView_ignoreFilter(t.get(), nullptr, true), s);
            }
    }
}

// IMG_1 exists as JPEG and NEF, so pairing turns four files into three entries; IMG_2 and IMG_3
// have no counterpart and stay single. jpegMain picks which of the two is shown.
TEST(DataSourceTables, RawJpegPairsShowOneThumbnail)
{
    struct Case {
        bool group, jpegMain;
        std::vector<std::string> shown;
    };
    const std::vector<Case> cases = {
        {false, false, {"IMG_1.JPG", "IMG_1.NEF", "IMG_2.JPG", "IMG_3.NEF"}},
        {true, false, {"IMG_1.NEF", "IMG_2.JPG", "IMG_3.NEF"}},
        {true, true, {"IMG_1.JPG", "IMG_2.JPG", "IMG_3.NEF"}},
    };
    for (const auto& c : cases) {
        auto ds = std::make_shared<FixedSource>();
        for (const char* n : {"IMG_1.JPG", "IMG_1.NEF", "IMG_2.JPG", "IMG_3.NEF"})
            ds->listing.push_back(file(n, 0, 1));
        TevKV3ThumbnailArrangement a;
        a.createRawJpegGroup = c.group;
        a.rawJpegUseJpegAsMain = c.jpegMain;
        ds->setArrangement(a);
        ds->prepareForThumbnailView(nullptr);
        const auto shown = ds->allThumbnailsIgnoreFilter(true);
        EXPECT_EQ(names(shown), c.shown) << c.group << c.jpegMain;
        if (c.group) {
            // The partner is missing from the list but reachable from the main thumbnail, and the
            // link runs both ways. shown[1] is IMG_2.JPG, which has no partner.
            auto partner = shown[0]->pairedThumbnail();
            ASSERT_NE(partner, nullptr);
            EXPECT_EQ(partner->pairedThumbnail(), shown[0]);
            EXPECT_TRUE(shown[0]->isPairMain());
            EXPECT_EQ(shown[1]->pairedThumbnail(), nullptr);
        }
    }
}

TEST(DataSourceTables, LibraryGroupsOpenAndClose)
{
    auto ds = std::make_shared<FixedSource>();
    for (const char* n : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"}) {
        auto t = file(n, 0, 1);
        if (n[0] == 'b' || n[0] == 'c')
            t->setGroupID(7);
        ds->listing.push_back(t);
    }
    auto group = std::make_shared<TevKV3Thumbnail>();
    group->setKind(kTevThumbKindGroup);
    // The shared id 7 ties the group to b.jpg and c.jpg; its members are not set by hand, the
    // arrangement has to fill them in.
    group->setGroupID(7);
    ds->listing.push_back(group);
    TevKV3ThumbnailArrangement a;
    a.createLibraryGroup = true;
    ds->setArrangement(a);
    ds->prepareForThumbnailView(nullptr);
    auto shown = ds->allThumbnailsIgnoreFilter(true);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(names(shown), (std::vector<std::string>{"a.jpg", "b.jpg", "d.jpg"})); // the group is titled by its first member
    EXPECT_EQ(shown[1]->kind(), kTevThumbKindGroup);
    EXPECT_EQ(names(shown[1]->memberThumbnails()), (std::vector<std::string>{"b.jpg", "c.jpg"}));
    EXPECT_EQ(shown[1]->memberThumbnails()[0]->group(), shown[1]);
    // Open: the members follow their group.
    shown[1]->setGroupOpened(true);
    // The flag is set on the thumbnail, so the source is told to arrange again. The group stays
    // and its two members join the list: 3 + 2 = 5.
    ds->rearrange();
    EXPECT_EQ(ds->allThumbnailsIgnoreFilter(true).size(), 5u);
    // Without library groups every file shows on its own.
    a.createLibraryGroup = false;
    // The new arrangement has to take effect without a call to rearrange() or another prepare. The
    // group thumbnail drops out even though it was opened above.
    ds->setArrangement(a);
    EXPECT_EQ(names(ds->allThumbnailsIgnoreFilter(true)), (std::vector<std::string>{"a.jpg", "b.jpg", "c.jpg", "d.jpg"}));
}

TEST(DataSourceTables, CustomSortFileReadInBothPropertyListFormats)
{
    TempFolder tmp;
    const std::string dir = tmp / "folder";
    fs::create_directory(dir);
    for (const char* n : {"a.jpg", "b.jpg", "c.jpg"})
        writeBytes(dir + "/" + n, "x");
    const std::string sortFile = tmp / "sort.plist";
    // Sends the sort file of this one folder to sortFile. The lambda holds dir and sortFile by
    // reference while the hook is static, so the last line of the test clears it.
    TevKV3ThumbnailDataSourceDirectory::setCustomSortInfoPathHook(
        [&](const std::string& d) { return d == dir ? sortFile : std::string(); });
    struct Case {
        pf::PropertyListFormat format;
        std::vector<std::string> order;
    };
    // The two orders differ and neither is alphabetical, so the second pass cannot succeed on the
    // first file's order or on a default one.
    for (const auto& c : {Case{pf::PropertyListFormat::XML, {"c.jpg", "a.jpg", "b.jpg"}},
                          Case{pf::PropertyListFormat::Binary, {"b.jpg", "c.jpg", "a.jpg"}}}) {
        pf::Array arr;
        for (const auto& n : c.order)
            arr.push_back(pf::Value(n));
        ASSERT_TRUE(pf::PropertyList::writeToFile(pf::Value(arr), sortFile, c.format).ok());
        auto ds = std::make_shared<TevKV3ThumbnailDataSourceDirectory>(dir);
        ds->setWatchDirectory(false);
        TevKV3ThumbnailArrangement a;
        a.sortKind = 1008;
        ds->setArrangement(a);
        ds->prepareForThumbnailView(nullptr);
        EXPECT_EQ(names(ds->allThumbnailsIgnoreFilter(true)), c.order);
    }
    // A file that is not an array of names is no custom order.
    writeBytes(sortFile, "<plist><dict/></plist>");
    EXPECT_FALSE(TevKV3ThumbnailDataSourceDirectory::readCustomSortFile(sortFile).has_value());
    // Reordering writes the order back as a binary property list.
    ASSERT_TRUE(pf::PropertyList::writeToFile(pf::Value(pf::Array{pf::Value("a.jpg")}), sortFile,
                                              pf::PropertyListFormat::XML).ok());
    auto ds = std::make_shared<TevKV3ThumbnailDataSourceDirectory>(dir);
    ds->setWatchDirectory(false);
    ds->prepareForThumbnailView(nullptr);
    auto all = ds->allThumbnailsIgnoreFilter(true);
    // No sort kind is set, so the listing is by name and all[2] is c.jpg.
    ASSERT_TRUE(ds->moveThumbnails_toIndex_inSection({all[2]}, 0, 0));
    pf::PropertyListFormat format{};
    auto back = pf::PropertyList::readFromFile(sortFile, &format);
    ASSERT_TRUE(back.ok());
    // The file was XML before the move, so finding the binary format shows that the move rewrote
    // it.
    EXPECT_EQ(format, pf::PropertyListFormat::Binary);
    ASSERT_TRUE(back.value().isArray());
    EXPECT_EQ(back.value().arrayValue().front().stringValue(), "c.jpg");
    TevKV3ThumbnailDataSourceDirectory::setCustomSortInfoPathHook(nullptr);
}
