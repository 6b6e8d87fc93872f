// The daily free-space check: the threshold, the once-a-day rule and the
// warning's four choices on a real catalogue with real cache files.
#include "CacheTestSupport.h"

#include "app/shell/TevFreeSpaceCheckCommand.h"
#include "app/shell/TevManualCacheClearCommand.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "platform/testing/ModalScript.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "app/shell/ZRShellTextView.h"
#include "platform/ui/Window.h"
#include "sdk/core/TevDebugParam.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>
#include <ctime>

using namespace cache_test;
using pf::testing::ModalScript;

namespace {

// Seconds since 1 January 2001 of a local wall-clock time.
double localMoment(int year, int month, int day, int hour, int minute, int second)
{
    // std::tm counts years from 1900 and months from 0, so 14 March 2026 goes in as year 126,
    // month 2, day 14.
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // -1 makes mktime work out for itself whether daylight saving holds on that date. The zero
    // left by the initialiser would claim standard time, and where summer time is in force 23:59
    // would become 00:59 of the next day.
    tm.tm_isdst = -1;
    return pf::Date::fromUnix(double(std::mktime(&tm))).secondsSinceReferenceDate;
}

// Equality counts as short: 524288000 (500 × 1024 × 1024) fails and one byte more passes, which
// together pin the default threshold to exactly that number.
TEST(TevFreeSpaceCheck, EnoughSpaceMeansMoreThanTheThreshold)
{
    // The last row needs more than 32 bits; a free size cut down to 32 bits would arrive as 0 and
    // fail it.
    struct Case {
        std::uint64_t free;
        bool enough;
    } cases[] = {{524288000, false}, {524288001, true}, {0, false}, {1ull << 40, true}};
    for (const auto& c : cases)
        EXPECT_EQ(TevFreeSpaceCheckCommand::hasEnoughSpace(c.free, TevFreeSpaceCheckCommand::kDefaultThreshold), c.enough)
            << c.free;
}

// The rule compares local calendar dates, not elapsed time. From 23:59:00, a moment almost 24
// hours earlier is still the same day, while 00:01:00, two minutes later, is not. The 2027 row
// shows that the year counts as well as day and month.
TEST(TevFreeSpaceCheck, TheWarningIsDismissedForOneCalendarDay)
{
    const double dismissed = localMoment(2026, 3, 14, 23, 59, 0);
    EXPECT_TRUE(TevFreeSpaceCheckCommand::isSameCalendarDay(dismissed, localMoment(2026, 3, 14, 23, 59, 30)));
    EXPECT_TRUE(TevFreeSpaceCheckCommand::isSameCalendarDay(dismissed, localMoment(2026, 3, 14, 0, 0, 1)));
    EXPECT_FALSE(TevFreeSpaceCheckCommand::isSameCalendarDay(dismissed, localMoment(2026, 3, 15, 0, 1, 0)));
    EXPECT_FALSE(TevFreeSpaceCheckCommand::isSameCalendarDay(dismissed, localMoment(2027, 3, 14, 12, 0, 0)));
}

// Fills the two cache folders and puts a user's folder outside them that only symbolic links lead
// to. Commands made in one test share `defaults`, so a date stored by one is seen by the next.
class FreeSpaceTest : public CatalogueFixture {
protected:
    void SetUp() override
    {
        CatalogueFixture::SetUp();
        writeSized(editCache + "/a.jpg", 4000);
        writeSized(editCache + "/deep/b.jpg", 3000);
        writeSized(thumbs + "/t/c.jpg", 2000);
        userFolder = tmp.path("UserFolder");
        writeSized(userFolder + "/precious.jpg", 4321);
        // One cache gets a link to a folder and the other a link to a file, so a deletion that
        // followed either kind would destroy precious.jpg. Later tests look for its 4321 bytes.
        fs::create_directory_symlink(userFolder, editCache + "/user-link");
        fs::create_symlink(userFolder + "/precious.jpg", thumbs + "/precious-link.jpg");
    }
    // A check whose threshold lies below or above any free space the disk can have.
    std::shared_ptr<TevFreeSpaceCheckCommand> command(bool shortOfSpace, bool ignoreDate = false)
    {
        // 1 << 62 is about 4.6e18 bytes and still fits the signed 64-bit number it is stored as; 1
        // << 63 would turn negative. With 0, a single free byte is enough, because the comparison
        // is strict.
        return commandWithThreshold(shortOfSpace ? (1ull << 62) : 0, ignoreDate);
    }
    // The debug parameters lie off the catalogue's disk, so writing them changes no free size.
    std::shared_ptr<TevFreeSpaceCheckCommand> commandWithThreshold(std::uint64_t threshold, bool ignoreDate = false)
    {
        pf::Dictionary d;
        d[TevDebugDBFreeSpaceMin] = pf::Value(std::int64_t(threshold));
        // The key is left out rather than stored as false, so the ordinary case also covers a
        // parameter that is absent.
        if (ignoreDate)
            d[TevDebugDBFreeSpaceIgnoreDate] = pf::Value(true);
        // Each call overwrites the same debug.plist, so the tests finish with one command before
        // they make the next.
        const std::string path = debugFolder.path("debug.plist");
        // EXPECT, because googletest's ASSERT macros return without a value and cannot be used in
        // a function that returns one.
        EXPECT_TRUE(pf::PropertyList::writeToFile(pf::Value(d), path).ok());
        return std::make_shared<TevFreeSpaceCheckCommand>(root, TevCacheClearFolders{editCache, thumbs}, defaults,
                                                          std::make_shared<TevDebugParam>(path));
    }
    // Answers the warning by pressing the button of that title.
    void answerWarning(ModalScript& script, const std::string& title)
    {
        // Only queues the answer: the handler runs later, when main() opens the window. Call this
        // before main(). The title is captured by value because the caller's string may be gone by
        // then.
        script.answer("FreeSpaceWarningWindow", pf::kModalResponseStop, [title](pf::ModalWindow& w) {
            auto* window = dynamic_cast<pf::Window*>(&w);
            ASSERT_TRUE(window);
            // Without this flag a title that matches no button would pass unnoticed here. Only
            // direct subviews of the content view are searched, so a button nested deeper is not
            // found.
            bool pressed = false;
            for (const auto& v : window->contentView()->subviews())
                if (auto* b = dynamic_cast<pf::Button*>(v.get()); b && b->title() == title) {
                    b->performClick();
                    pressed = true;
                }
            EXPECT_TRUE(pressed) << title;
        });
    }

    // Must stay declared before `defaults`, whose initialiser calls debugFolder.path(); members
    // are constructed in the order of declaration.
    fixtures::TempDir debugFolder;
    pf::UserDefaults defaults{"test", debugFolder.path("defaults.plist")};
    std::string userFolder;
};

TEST_F(FreeSpaceTest, EnoughSpaceShowsNothingAndStoresNothing)
{
    // No answer is queued, so a window that opened after all would be noted in problems().
    ModalScript script;
    auto cmd = command(false);
    EXPECT_TRUE(cmd->checkDBDiskFreeSpace());
    EXPECT_GT(cmd->freeBytes(), 0u);
    EXPECT_TRUE(cmd->main());
    EXPECT_TRUE(script.problems().empty());
    EXPECT_FALSE(cmd->windowController());
    EXPECT_FALSE(cmd->lastCheckedDate());
}

TEST_F(FreeSpaceTest, AFolderThatCannotBeExaminedCountsAsFull)
{
    // The folder is missing, so the free size comes out as 0. As 0 is greater than no unsigned
    // threshold, the check fails whatever threshold applies.
    auto cmd = std::make_shared<TevFreeSpaceCheckCommand>(tmp.path("no/such/folder"), TevCacheClearFolders{}, defaults,
                                                          std::make_shared<TevDebugParam>(tmp.path("none.plist")));
    EXPECT_EQ(cmd->freeBytes(), 0u);
    EXPECT_FALSE(cmd->checkDBDiskFreeSpace());
}

TEST_F(FreeSpaceTest, DismissingKeepsTheWarningAwayForTheDayUnlessTheDateIsIgnored)
{
    ModalScript script;
    answerWarning(script, "Not Today");
    const double before = pf::Date::now().secondsSinceReferenceDate;
    EXPECT_TRUE(command(true)->main());
    ASSERT_TRUE(script.isFullyConsumed());
    // A new command reads the date, which shows that it comes from the shared defaults and not
    // from the command that ran.
    auto stored = command(true)->lastCheckedDate();
    ASSERT_TRUE(stored);
    EXPECT_GE(*stored, before - 1);
    // Stored on disk at once.
    pf::UserDefaults reread{"test", debugFolder.path("defaults.plist")};
    EXPECT_TRUE(reread.objectForKey("TevUDFreeSpaceLastCheckedDate").isNumber());

    EXPECT_TRUE(command(true)->main()); // the same day: no window
    EXPECT_TRUE(script.problems().empty());

    // Today's date is already stored, so this answer is used up only if the ignore-date parameter
    // really brings the window back.
    answerWarning(script, "Not Today");
    EXPECT_TRUE(command(true, true)->main());
    EXPECT_TRUE(script.isFullyConsumed());
    EXPECT_TRUE(script.problems().empty());
    EXPECT_EQ(fs::file_size(editCache + "/a.jpg"), 4000u);
}

TEST_F(FreeSpaceTest, DeletingTheCachesRemovesBothFoldersButNothingTheirLinksReach)
{
    ModalScript script;
    answerWarning(script, "Delete Caches");
    auto cmd = command(true);
    EXPECT_TRUE(cmd->main());
    EXPECT_TRUE(script.problems().empty());
    ASSERT_TRUE(cmd->targetFiles());
    // A set, so the order of the list is not tested. The subfolders "deep" and "t" and the two
    // links are not listed, yet they go with their parent folders.
    const std::set<std::string> listed(cmd->targetFiles()->begin(), cmd->targetFiles()->end());
    EXPECT_EQ(listed, (std::set<std::string>{editCache + "/a.jpg", editCache + "/deep/b.jpg", editCache,
                                             thumbs + "/t/c.jpg", thumbs}));
    EXPECT_FALSE(fs::exists(editCache));
    EXPECT_FALSE(fs::exists(thumbs));
    EXPECT_EQ(fs::file_size(userFolder + "/precious.jpg"), 4321u);
    // Space is still short (the threshold is out of reach): the catalogue was compacted too.
    EXPECT_TRUE(cmd->didVacuum());
    // Five listed paths plus one item for the compaction make 6.
    EXPECT_EQ(cmd->processedItemCount(), long(listed.size()) + 1);
    EXPECT_FALSE(cmd->lastCheckedDate()) << "the date is kept only when the warning is dismissed";
    EXPECT_TRUE(fs::exists(root)) << "the catalogue stays";
}

TEST_F(FreeSpaceTest, ManualAndMoveChoicesAnswerNoAndStoreNoDate)
{
    ModalScript script;
    // This choice opens a second modal window inside the same main() call, so both answers have to
    // be queued before it starts.
    answerWarning(script, "Clear Caches by Hand...");
    script.answer("ManualCacheClearWindow", pf::kModalResponseStop, [](pf::ModalWindow& w) {
        auto* window = dynamic_cast<pf::Window*>(&w);
        ASSERT_TRUE(window);
        for (const auto& v : window->contentView()->subviews())
            if (auto* b = dynamic_cast<pf::Button*>(v.get()); b && b->title() == "Cancel")
                b->performClick();
    });
    auto manual = command(true);
    EXPECT_FALSE(manual->main());
    EXPECT_TRUE(manual->manualClearCommand());
    EXPECT_TRUE(script.isFullyConsumed());

    answerWarning(script, "Move the Catalogue...");
    EXPECT_FALSE(command(true)->main());
    EXPECT_TRUE(script.isFullyConsumed());
    EXPECT_TRUE(script.problems().empty());
    EXPECT_FALSE(command(true)->lastCheckedDate());
    EXPECT_TRUE(fs::exists(editCache + "/a.jpg"));
}

TEST_F(FreeSpaceTest, WarningWindowTexts)
{
    TevFreeSpaceWarningWindowController w;
    w.windowDidLoad();
    EXPECT_EQ(w.window()->title(), "Low Disk Space");
    EXPECT_EQ(w.messageField1()->stringValue(), "There is not enough free space on the disk.");
    const std::string m2 = w.messageField2()->stringValue();
    EXPECT_NE(m2.find("frees space"), std::string::npos) << m2;
    EXPECT_NE(m2.find("\n\nDelete the cache files now?"), std::string::npos) << m2;
    EXPECT_EQ(w.manualClearButton()->title(), "Clear Caches by Hand...");
    EXPECT_EQ(w.moveDBButton()->title(), "Move the Catalogue...");
}

TEST_F(FreeSpaceTest, WarningWindowShowsTheApplicationIcon)
{
    TevFreeSpaceWarningWindowController w;
    w.windowDidLoad();
    ASSERT_FALSE(w.imageView()->isHidden());
    auto shown = w.imageView()->image();
    auto icon = pf::Application::sharedApplication().applicationIconImage();
    ASSERT_TRUE(shown && icon);
    // Comparing the encoded bytes lets the view hold another image object, as long as the picture
    // is the same.
    EXPECT_EQ(shown->PNGRepresentation(), icon->PNGRepresentation());
    // The texts keep to the right of it.
    EXPECT_GE(w.messageField1()->frame().minX(), w.imageView()->frame().maxX());
    EXPECT_GE(w.messageField2()->frame().minX(), w.imageView()->frame().maxX());
}

// The catalogue, its caches and the user's folder on a tmpfs of their own, in a
// private mount namespace: the free size is the file system's real one.
class FreeSpaceOnTmpfs : public FreeSpaceTest {
protected:
    void SetUp() override
    {
        // The namespace belongs to the process and outlives a single test, so it is set up once.
        // Making "/" private recursively keeps the mounts below from spreading to the rest of the
        // system.
        static bool unshared = false;
        if (!unshared && (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0))
            GTEST_SKIP() << "no private mount namespace here: " << std::strerror(errno);
        unshared = true;
        // Has to come before FreeSpaceTest::SetUp(): files written earlier would lie hidden under
        // the mount and take no space on it.
        if (::mount("lumio-freespace", tmp.dir().c_str(), "tmpfs", 0, "size=8m") != 0)
            GTEST_SKIP() << "no tmpfs here: " << std::strerror(errno);
        mounted = true;
        FreeSpaceTest::SetUp();
    }
    void TearDown() override
    {
        // googletest calls TearDown even when SetUp skipped; then the base SetUp never ran and
        // there is nothing to unmount.
        if (!mounted)
            return;
        FreeSpaceTest::TearDown();
        ::umount2(tmp.dir().c_str(), MNT_DETACH);
    }
    // The free bytes of the tmpfs as statvfs gives them, measured independently of the check.
    std::uint64_t measuredFree() const
    {
        struct statvfs st {};
        EXPECT_EQ(::statvfs(tmp.dir().c_str(), &st), 0);
        // f_bavail counts the blocks open to ordinary users in units of f_frsize: 1800 blocks of
        // 4096 bytes are 7372800 bytes.
        return std::uint64_t(st.f_bavail) * st.f_frsize;
    }
    bool mounted = false;
};

TEST_F(FreeSpaceOnTmpfs, TheThresholdAtTheFreeSizeWarnsAndOneBelowDoesNot)
{
    ModalScript script;
    const std::uint64_t free = measuredFree();
    // The bounds show that the 8 MiB tmpfs is being measured and not the machine's own disk.
    ASSERT_GT(free, 4u << 20);
    ASSERT_LT(free, 8u << 20);
    auto below = commandWithThreshold(free - 1);
    EXPECT_EQ(below->freeBytes(), free);
    EXPECT_TRUE(below->checkDBDiskFreeSpace());
    EXPECT_TRUE(below->main());
    EXPECT_FALSE(below->windowController()) << "no warning with a byte to spare";

    // Measured again, since the run above may have changed the free size and this case needs exact
    // equality.
    auto at = commandWithThreshold(measuredFree());
    EXPECT_FALSE(at->checkDBDiskFreeSpace());
    answerWarning(script, "Not Today");
    EXPECT_TRUE(at->main());
    EXPECT_TRUE(at->windowController());
    EXPECT_TRUE(script.isFullyConsumed());
    EXPECT_TRUE(script.problems().empty());
}

// Deleting the caches frees real space; the catalogue is compacted only when that was not enough.
TEST_F(FreeSpaceOnTmpfs, TheCompactionRunsOnlyWhileSpaceIsStillShort)
{
    // With 2 MiB deleted, a threshold 1 MiB above the old free size is passed and one 4 MiB above
    // is not. Empty folders give nothing back, so the first row stays at equality, which is short.
    // Items: two folders and the compaction make 3; two files more make 5.
    struct Case {
        const char* name;
        std::size_t cacheBytes;     // written into the edit cache and the thumbnails, half each
        std::uint64_t shortBy;      // the threshold above the free size before the deletion
        std::size_t items;          // the dialog's items: files and folders deleted, and the compaction
        bool vacuum;
    } cases[] = {
        {"empty caches", 0, 0, 3, true},
        {"deleting frees enough", 2 << 20, 1 << 20, 5, false},
        {"deleting frees too little", 2 << 20, 4 << 20, 5, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous row deleted both folders, and the first row still has the files and links
        // from SetUp, so every row rebuilds them.
        fs::remove_all(editCache);
        fs::remove_all(thumbs);
        fs::create_directories(editCache);
        fs::create_directories(thumbs);
        if (c.cacheBytes) {
            writeSized(editCache + "/big.jpg", c.cacheBytes / 2);
            writeSized(thumbs + "/t/big.jpg", c.cacheBytes / 2);
        }
        ModalScript script;
        answerWarning(script, "Delete Caches");
        // Measured after the cache files are written, so that shortBy is the gap the deletion has
        // to close.
        auto cmd = commandWithThreshold(measuredFree() + c.shortBy);
        const std::uint64_t before = measuredFree();
        EXPECT_TRUE(cmd->main());
        EXPECT_TRUE(script.isFullyConsumed());
        EXPECT_TRUE(script.problems().empty());
        ASSERT_TRUE(cmd->targetFiles());
        EXPECT_EQ(cmd->targetFiles()->size() + 1, c.items);
        // The compaction's item is done only when the compaction ran.
        EXPECT_EQ(cmd->processedItemCount(), long(c.items) - (c.vacuum ? 0 : 1));
        EXPECT_EQ(cmd->didVacuum(), c.vacuum);
        EXPECT_FALSE(fs::exists(editCache));
        EXPECT_FALSE(fs::exists(thumbs));
        // 64 KiB of slack covers other small changes on the tmpfs during the run, far less than
        // the 2 MiB that has to return.
        EXPECT_GE(measuredFree() + 64 * 1024, before + c.cacheBytes) << "the deleted files' space came back";
        EXPECT_EQ(fs::file_size(userFolder + "/precious.jpg"), 4321u);
        EXPECT_TRUE(db->getRootPath() == root && fs::exists(root + "/TevDB4.sqlite"));
    }
}

} // namespace
