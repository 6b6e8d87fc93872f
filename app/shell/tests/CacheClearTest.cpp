// Cache clearing: the trimming of the edit cache at quit and the manual clearing
// with its estimate.
#include "CacheTestSupport.h"

#include "app/shell/TevAutoCacheClearCommand.h"
#include "app/shell/TevCacheFolder.h"
#include "app/shell/TevManualCacheClearCommand.h"
#include "app/shell/ZRAppController.h"
#include "app/shell/ZRShellBrowseWindow.h"
#include "app/browse/ZRBrowsWindowController.h"
#include "platform/ui/MenuItem.h"
#include "platform/NotificationCenter.h"
#include "platform/PropertyList.h"
#include "platform/testing/ModalScript.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "sdk/catalogue/ITevDB4FileDBMgr.h"
#include "sdk/catalogue/TevCacheClearStore.h"
#include "sdk/catalogue/ZRDBColorMark.h"
#include "sdk/catalogue/ZRDBVirtualFolder.h"
#include "sdk/core/TevDebugParam.h"

#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <map>

using namespace cache_test;
using pf::testing::ModalScript;

namespace {

// Writes the two settings to a property list and hands back an object that reads that list. With
// it a test can shrink the limit to megabytes and needs no gigabytes of files.
std::shared_ptr<TevDebugParam> debugParams(const std::string& path, std::int64_t size, double target)
{
    pf::Dictionary d;
    d[TevDebugDBAutoCacheClearSize] = pf::Value(size);
    d[TevDebugDBAutoCacheClearTarget] = pf::Value(target);
    EXPECT_TRUE(pf::PropertyList::writeToFile(pf::Value(d), path).ok());
    return std::make_shared<TevDebugParam>(path);
}

// Marks a file immutable; false where the file system or the user cannot.
bool setImmutable(const std::string& path, bool on)
{
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return false;
    // FS_IOC_SETFLAGS writes the whole set of flags, so the present ones are read first and just
    // the immutable bit is changed. If the read fails, nothing is written.
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

TEST(TevCacheClearStore, SortsByAccessThenModificationAndDropsRepeatedPaths)
{
    // The items are path, size, access time and modification time, in that order.
    TevCacheClearStore store;
    ASSERT_TRUE(store.isOpen());
    ASSERT_TRUE(store.insertItem({"/c/b", 10, 300, 1}));
    ASSERT_TRUE(store.insertItem({"/c/a", 20, 100, 9}));
    ASSERT_TRUE(store.insertItem({"/c/d", 30, 100, 5}));
    ASSERT_TRUE(store.insertItem({"/c/a", 20, 100, 9}));
    ASSERT_TRUE(store.save());
    std::vector<std::string> order;
    for (const auto& i : store.fetchItemsSortedByAccessTime())
        order.push_back(i.filePath);
    // /c/d and /c/a share the access time 100, so the modification times 5 and 9 decide between
    // them. The repeated /c/a is still listed, because repeats go only when
    // removeDuplicatedItems() is called.
    EXPECT_EQ(order, (std::vector<std::string>{"/c/d", "/c/a", "/c/a", "/c/b"}));
    // 10 + 20 + 30 + 20 = 80 with the repeat; without it the sum below is 60.
    EXPECT_EQ(store.sumFileSize(), 80);
    EXPECT_EQ(store.removeDuplicatedItems(), 1u);
    EXPECT_EQ(store.count(), 3u);
    EXPECT_EQ(store.sumFileSize(), 60);
    // Later rows: a new path repeats nothing, an earlier one is found again.
    ASSERT_TRUE(store.insertItem({"/c/e", 1, 1, 1}));
    EXPECT_EQ(store.removeDuplicatedItems(), 0u);
    ASSERT_TRUE(store.insertItem({"/c/d", 30, 100, 5}));
    // The repeat of /c/d comes after two earlier passes, so a pass has to compare new rows with
    // those already checked, not just with one another. Left are a, b, d and e.
    EXPECT_EQ(store.removeDuplicatedItems(), 1u);
    EXPECT_EQ(store.count(), 4u);
}

class AutoTrimTest : public CatalogueFixture {
protected:
    static constexpr std::int64_t kKiB = 1024;
    // 5 GiB scaled down 1024 times.
    static constexpr std::int64_t kLimit = 5 * 1024 * kKiB;

    // Each call rewrites the same debug.plist and builds a new command, so settings never carry
    // over from an earlier call within a test.
    std::shared_ptr<TevAutoCacheClearCommand> command(std::int64_t limit = kLimit, double target = 0.7)
    {
        return std::make_shared<TevAutoCacheClearCommand>(editCache,
                                                          debugParams(tmp.path("debug.plist"), limit, target));
    }
};

TEST_F(AutoTrimTest, DebugParametersReplaceLimitAndFraction)
{
    // none.plist is never written, so this command shows the built-in values: 5 GiB, and 70
    // percent of it as the size to get below.
    auto builtIn = std::make_shared<TevAutoCacheClearCommand>(editCache, std::make_shared<TevDebugParam>(tmp.path("none.plist")));
    EXPECT_EQ(builtIn->sizeLimit(), 5368709120);
    EXPECT_EQ(builtIn->threshold(), 3758096384);
    auto scaled = command();
    EXPECT_EQ(scaled->sizeLimit(), kLimit);
    EXPECT_DOUBLE_EQ(scaled->targetFraction(), 0.7);
    // 5242880 x 0.7 = 3670016.
    EXPECT_EQ(scaled->threshold(), 3670016);
}

TEST_F(AutoTrimTest, ACacheOfExactlyTheLimitStaysAndOneByteMoreIsTrimmed)
{
    // Two halves of 2621440 bytes make exactly the limit of 5242880. One of them lies in a
    // subfolder, so the total is right only if the scan goes down into folders.
    writeSized(editCache + "/a.jpg", std::size_t(kLimit / 2));
    writeSized(editCache + "/sub/b.jpg", std::size_t(kLimit / 2));
    auto cmd = command();
    // True means that the cache is within the limit and nothing has to go; a total equal to the
    // limit still counts as within it.
    EXPECT_TRUE(cmd->checkCacheTotalSize(kLimit));
    cmd->main();
    EXPECT_EQ(filesBelow(editCache).size(), 2u);
    writeSized(editCache + "/sub/c.jpg", 1);
    // The same command sees the new byte, so the check measures the folder again instead of
    // keeping its first total.
    EXPECT_FALSE(cmd->checkCacheTotalSize(kLimit));
    EXPECT_TRUE(command()->checkCacheTotalSize(kLimit + 1));
}

TEST_F(AutoTrimTest, TrimsTheLeastRecentlyAccessedUntilBelowSeventyPercent)
{
    // Twelve files of 512 KiB (6 "GiB"): times set so that the order is known.
    std::vector<std::string> byAge;
    for (int i = 0; i < 12; ++i) {
        // Every third file lies at the top and the others two folders down, so the order of age
        // has to hold across folders.
        const std::string p = editCache + (i % 3 ? "/deep/er/" : "/") + "f" + std::to_string(i) + ".jpg";
        writeSized(p, 512 * kKiB);
        byAge.push_back(p);
    }
    for (int i = 0; i < 12; ++i)
        setTimes(byAge[i], 1000000 + i * 10, 500000);
    // Files 2 and 3 were read at the same moment: the older modification goes first.
    setTimes(byAge[2], 1000025, 600000);
    setTimes(byAge[3], 1000025, 400000);
    // The list follows the expected order of deletion: file 3, with the older modification time,
    // now stands before file 2.
    std::swap(byAge[2], byAge[3]);

    auto cmd = command();
    cmd->main();
    EXPECT_TRUE(cmd->completed());
    // 6 MiB - 6 x 512 KiB = 3 MiB is the first total below 3.5 MiB.
    std::set<std::string> left(byAge.begin() + 6, byAge.end());
    EXPECT_EQ(filesBelow(editCache), left);
    // After five deletions 7 x 512 KiB = 3670016 bytes are left, exactly the threshold. That is
    // not yet below it, so a sixth file goes.
    EXPECT_EQ(cmd->processedItemCount(), 6);
    EXPECT_EQ(cmd->totalItemCount(), 12);
    EXPECT_EQ(cmd->remainingSize(), 6 * 512 * kKiB);
}

TEST_F(AutoTrimTest, AFileThatCannotBeDeletedStaysCountedAndTheNextOneGoes)
{
    std::vector<std::string> files;
    // Four files of 400 KiB make 1600 KiB, over the limit of 1200. The one that will be locked is
    // the oldest and therefore the first to be tried.
    for (int i = 0; i < 4; ++i) {
        files.push_back(editCache + "/g" + std::to_string(i) + ".jpg");
        writeSized(files.back(), 400 * kKiB);
        setTimes(files.back(), 2000000 + i, 2000000);
    }
    // The test needs the right to set the immutable flag; without it nothing would stop the
    // deletion, so the test is skipped.
    if (!setImmutable(files[0], true))
        GTEST_SKIP() << "the file system cannot lock a file here";
    // Limit 1200 KiB, fraction 0.5: below 600 KiB only after three deletions.
    auto cmd = command(1200 * kKiB, 0.5);
    cmd->main();
    // Unlocked before the checks, so that the temporary folder can be removed whether they pass or
    // fail.
    setImmutable(files[0], false);
    EXPECT_EQ(filesBelow(editCache), (std::set<std::string>{files[0]}));
    // The locked file's 400 KiB stay in the total. Had they been subtracted on the failed attempt,
    // the trimming would have stopped early and left another file behind.
    EXPECT_EQ(cmd->remainingSize(), 400 * kKiB);
}

TEST_F(AutoTrimTest, CancelDuringTheScanDeletesNothing)
{
    // 50 x 200 KiB = 10000 KiB is well over the limit of 5120 KiB, so without the cancel files
    // would be deleted.
    for (int i = 0; i < 50; ++i)
        writeSized(editCache + "/c" + std::to_string(i) + ".jpg", 200 * kKiB);
    const auto before = filesBelow(editCache);
    auto cmd = command();
    // Cancelled before the start, and the procedure is called directly instead of through main(),
    // so the outcome does not depend on timing.
    cmd->setCancelled(true);
    cmd->clearCacheProc(nullptr);
    // A cancelled run still reports itself completed; completed() therefore says that the work has
    // ended, not that the target was reached.
    EXPECT_TRUE(cmd->completed());
    EXPECT_EQ(cmd->processedItemCount(), 0);
    EXPECT_EQ(filesBelow(editCache), before);
}

TEST_F(AutoTrimTest, TheDialogsCancelEndsTheTrimmingAndMainReturns)
{
    std::vector<std::string> byAge;
    // 400 x 16 KiB = 6400 KiB, while the command below has to get under 102.4 KiB. That takes 394
    // deletions, which leaves the cancel time to arrive.
    for (int i = 0; i < 400; ++i) {
        byAge.push_back(editCache + "/d" + std::to_string(i) + ".jpg");
        writeSized(byAge.back(), 16 * kKiB);
        setTimes(byAge.back(), 3000000 + i, 3000000);
    }
    ModalScript script;
    // The callback runs while the progress window is modal and clicks its real Cancel button, so
    // the path from the button to the command is tested too.
    script.answer("progress:", pf::kModalResponseContinue, [](pf::ModalWindow& w) {
        auto* window = dynamic_cast<pf::Window*>(&w);
        ASSERT_TRUE(window);
        for (const auto& v : window->contentView()->subviews())
            if (auto* b = dynamic_cast<pf::Button*>(v.get()); b && b->title() == "Cancel")
                b->performClick();
    });
    auto cmd = command(1024 * kKiB, 0.1);
    cmd->main();
    EXPECT_TRUE(cmd->cancelled());
    EXPECT_TRUE(cmd->completed());
    EXPECT_TRUE(script.isFullyConsumed());
    // Whatever went before the cancel went oldest first.
    const auto left = filesBelow(editCache);
    // How many files went before the cancel depends on timing, so the number is taken from what is
    // left. The check below then asks that the survivors are exactly the newest ones.
    const std::size_t gone = byAge.size() - left.size();
    EXPECT_EQ(left, std::set<std::string>(byAge.begin() + long(gone), byAge.end()));
}

TEST_F(AutoTrimTest, LinksInTheCacheAreNeitherCountedNorFollowedNorDeleted)
{
    // The user's pictures, far over the limit, reached through links in the cache.
    writeSized(pictures + "/big1.jpg", 6 * 1024 * kKiB);
    writeSized(pictures + "/album/big2.jpg", 6 * 1024 * kKiB);
    fs::create_directory_symlink(pictures, editCache + "/to-pictures");
    fs::create_symlink(pictures + "/big1.jpg", editCache + "/to-big1.jpg");
    auto cmd = command();
    // The cache holds nothing but links at this point, so its total is within the limit although
    // the pictures behind them come to 12 MiB.
    EXPECT_TRUE(cmd->checkCacheTotalSize(kLimit));
    // Real cache files over the limit start the trimming; the links survive it.
    for (int i = 0; i < 8; ++i) {
        // Eight files of 1 MiB exceed the limit of 5 MiB by themselves. Their low access times
        // make the order of deletion known.
        writeSized(editCache + "/r" + std::to_string(i) + ".jpg", 1024 * kKiB);
        setTimes(editCache + "/r" + std::to_string(i) + ".jpg", 100 + i, 100);
    }
    cmd->main();
    EXPECT_EQ(fs::file_size(pictures + "/big1.jpg"), 6u * 1024 * kKiB);
    EXPECT_EQ(fs::file_size(pictures + "/album/big2.jpg"), 6u * 1024 * kKiB);
    EXPECT_TRUE(fs::is_symlink(editCache + "/to-pictures"));
    EXPECT_TRUE(fs::is_symlink(editCache + "/to-big1.jpg"));
    // After four deletions 4 MiB would be left, still over 3.5 MiB, so a fifth file goes. The
    // count of three covers the real files; the two links are checked separately above.
    EXPECT_EQ(filesBelow(editCache).size(), 3u); // 8 MiB - 5 x 1 MiB < 3.5 MiB
}

TEST(TevCacheFolderRule, DeletesOnlyRealFilesInsideTheRealCacheFolders)
{
    fixtures::TempDir tmp;
    const std::string cache = tmp.path("cache"), user = tmp.path("user");
    writeSized(cache + "/a/x.jpg", 10);
    writeSized(user + "/mine.jpg", 10);
    fs::create_symlink(user + "/mine.jpg", cache + "/link.jpg");
    fs::create_directory_symlink(user, cache + "/a/userdir");
    const std::vector<std::string> roots{cache};
    EXPECT_TRUE(TevCacheFolder::isRemovableCacheFile(cache + "/a/x.jpg", roots));
    // Three ways of leaving the cache by a path that begins with the cache folder's name: a linked
    // file, a real file behind a linked folder, and "..". Comparing the beginnings of the paths
    // would accept all of them.
    EXPECT_FALSE(TevCacheFolder::isRemovableCacheFile(cache + "/link.jpg", roots));
    EXPECT_FALSE(TevCacheFolder::isRemovableCacheFile(cache + "/a/userdir/mine.jpg", roots));
    EXPECT_FALSE(TevCacheFolder::isRemovableCacheFile(cache + "/../user/mine.jpg", roots));
    EXPECT_FALSE(TevCacheFolder::isRemovableCacheFile(user + "/mine.jpg", roots));
    // The deletion applies the same rule as the question, so a caller that forgets to ask first
    // still cannot delete the user's file.
    EXPECT_FALSE(TevCacheFolder::removeCacheFile(cache + "/a/userdir/mine.jpg", roots));
    // A cache folder that is itself a link is no cache folder.
    fs::create_directory_symlink(user, tmp.path("fake-cache"));
    EXPECT_FALSE(TevCacheFolder::isRemovableCacheFile(tmp.path("fake-cache") + "/mine.jpg", {tmp.path("fake-cache")}));
    EXPECT_FALSE(TevCacheFolder::removeCacheFolder(tmp.path("fake-cache")));
    EXPECT_TRUE(TevCacheFolder::removeCacheFolder(cache));
    // Removing the cache folder took the link to the user's folder with it but did not go through
    // it.
    EXPECT_TRUE(fs::exists(user + "/mine.jpg"));
}

TEST(TevCacheFolderRule, FilesOnAVolumeThatIsNotMountedAreNotMissing)
{
    fixtures::TempDir tmp;
    const std::string media = tmp.path("media");
    fs::create_directories(media + "/user");
    // The volume roots are shared by the whole process, so they are saved here and put back at the
    // end for the tests that follow.
    const auto saved = TevCacheFolder::volumeRoots();
    TevCacheFolder::setVolumeRoots({media});
    // The card's folder does not exist below the volume root. The file may be on a card that is
    // not plugged in, so it must not be called missing.
    EXPECT_FALSE(TevCacheFolder::isMissingFile(media + "/user/CARD/DCIM/a.jpg"));
    fs::create_directories(media + "/user/CARD"); // the empty mount point of the card
    EXPECT_FALSE(TevCacheFolder::isMissingFile(media + "/user/CARD/DCIM/a.jpg"));
    // Outside the volume roots a path with nothing behind it is plainly missing.
    EXPECT_TRUE(TevCacheFolder::isMissingFile(tmp.path("pictures/gone.jpg")));
    writeSized(tmp.path("here.jpg"), 1);
    EXPECT_FALSE(TevCacheFolder::isMissingFile(tmp.path("here.jpg")));
    TevCacheFolder::setVolumeRoots(saved);
}

// --- The manual clearing.

std::uint64_t addRecord(const std::string& path)
{
    // The file itself need not exist: the tests use this for paths that were never written, which
    // makes records of missing files.
    TevDB4Ref<ITevDB4FileDBMgr> mgr;
    TevDB4Ref<ITevDB4FileDBRecord> record;
    EXPECT_EQ(TevDB4_CreateInstance(IID_ITevDB4FileDBMgr, mgr.put()), kTevDB4_OK);
    EXPECT_EQ(TevDB4_CreateInstance(IID_ITevDB4FileDBRecord, record.put()), kTevDB4_OK);
    record->SetFilePath(path);
    record->SetFileName(fs::path(path).filename().string());
    record->SetRecordType(1);
    std::uint64_t id = 0;
    EXPECT_EQ(mgr->InsertFileRecord(record.get(), &id), kTevDB4_OK);
    // Committed before the id is returned, since hasRecord() looks the record up through a manager
    // of its own.
    EXPECT_EQ(mgr->Commit(kTevDB4CommitAll), kTevDB4_OK);
    return id;
}

bool hasRecord(std::uint64_t id)
{
    TevDB4Ref<ITevDB4FileDBMgr> mgr;
    TevDB4Ref<ITevDB4FileDBRecord> record;
    TevDB4_CreateInstance(IID_ITevDB4FileDBMgr, mgr.put());
    // Any answer but kTevDB4_OK counts as no record, so an error in the lookup also reads as
    // absent.
    return mgr->GetFileRecordByID(id, record.put()) == kTevDB4_OK;
}

std::function<void(pf::ModalWindow&)> pressAlert(std::size_t index)
{
    // The callback runs later, when the alert is modal, so it keeps its own copy of the index.
    // Index 0 is the first button.
    return [index](pf::ModalWindow& w) {
        pf::Alert* a = pf::Alert::forWindow(w);
        ASSERT_NE(a, nullptr);
        a->pressButtonAtIndex(index);
    };
}

// Prepares one example of each kind the clearing must tell apart: a file that exists, a missing
// one with an edited image and thumbnails, one on an absent card, dead paths in the favourites and
// among the colour marks, an edited image that belongs to nobody, and links into a folder of the
// user's. The sizes differ, so a wrong total in a test points to the file that caused it.
class ManualClearTest : public CatalogueFixture {
protected:
    void SetUp() override
    {
        CatalogueFixture::SetUp();
        savedRoots = TevCacheFolder::volumeRoots();
        media = tmp.path("media");
        fs::create_directories(media + "/user");
        TevCacheFolder::setVolumeRoots({media});
        // The virtual folders are reached through static functions, so paths from an earlier test
        // could still be in them.
        for (const auto& f : ZRDBVirtualFolder::allVirtualFolders())
            f->removeAllPaths();

        present = pictures + "/present.jpg";
        writeSized(present, 3000);
        presentID = addRecord(present);
        writeSized(thumbOf(present), 700);

        // This path gets a record but no file, which makes it the missing link of these tests.
        gone = pictures + "/gone.jpg";
        goneID = addRecord(gone);
        writeSized(editCache + "/e2.jpg", 5000);
        // Ties e2.jpg to the missing file as its edited image, so clearing the missing links has
        // to find it by this entry.
        EXPECT_TRUE(TevDatabase::setEditCacheFileName_forFile_commit_fileDBMgr("e2.jpg", gone, true, nullptr));
        writeSized(thumbOf(gone), 800);
        writeSized(infoOf(gone), 90);
        // The edited image has a large thumbnail of its own, besides the one of the original.
        writeSized(thumbOf(editCache + "/e2.jpg"), 600);
        {
            TevDB4Ref<ITevDB4FileDBMgr> mgr;
            TevDB4_CreateInstance(IID_ITevDB4FileDBMgr, mgr.put());
            // This thumbnail lies in the catalogue and not in a file, so its 1234 bytes appear in
            // the estimate but never in the list of files.
            EXPECT_EQ(mgr->SetThumbnailData(goneID, 2, pf::Data(1234, 7)), kTevDB4_OK);
            mgr->Commit(kTevDB4CommitAll);
        }

        // Neither this file nor the CARD folder is created: the path stands for a card that is not
        // plugged in.
        onCard = media + "/user/CARD/DCIM/IMG_0001.JPG";
        onCardID = addRecord(onCard);
        writeSized(thumbOf(onCard), 900);

        deadInFolder = pictures + "/dead-favourite.jpg";
        // One path is dead, one is on the absent card and one exists; just the first may be
        // dropped from the favourites.
        ZRDBVirtualFolder::favorite()->addPath(deadInFolder);
        ZRDBVirtualFolder::favorite()->addPath(onCard);
        ZRDBVirtualFolder::favorite()->addPath(present);
        writeSized(thumbOf(deadInFolder), 400);
        deadMarked = pictures + "/dead-marked.jpg";
        // The existing file gets the same mark, to show that the clearing takes marks from dead
        // paths alone.
        ZRDBColorMark::mark_which({deadMarked, present}, 1);
        writeSized(thumbOf(deadMarked), 300);

        // No file is tied to this edited image, so the missing links do not reach it; it goes with
        // the edit cache as a whole.
        writeSized(editCache + "/other.jpg", 2000);
        // A link inside the cache folder to a folder of the user's.
        userFolder = tmp.path("UserFolder");
        writeSized(userFolder + "/precious.jpg", 4321);
        fs::create_directory_symlink(userFolder, thumbs + "/user-link");
        fs::create_directory_symlink(userFolder, editCache + "/user-link");

        // Notes how many files each notification names, so a test can check both the number of
        // notifications and their sizes.
        observer = pf::NotificationCenter::defaultCenter().addObserverForName_object_usingBlock(
            "zrFilesHadBeenRemovedFromHDNotification", nullptr,
            [this](const pf::Notification& n) { posted.push_back(n.userInfo().at("files").arrayValue().size()); });
    }
    void TearDown() override
    {
        // The observer's block holds this, so it has to go before the fixture does.
        pf::NotificationCenter::defaultCenter().removeObserver(observer);
        TevCacheFolder::setVolumeRoots(savedRoots);
        CatalogueFixture::TearDown();
    }
    std::string thumbOf(const std::string& p) const { return db->getLargeThumbPathByOriginalFullpath(p); }
    // The information file lies beside the large thumbnail and differs in its extension. The last
    // three characters are replaced, so "x.jpg" becomes "x.info"; this relies on the thumbnail's
    // extension having three letters.
    std::string infoOf(const std::string& p) const
    {
        const std::string t = thumbOf(p);
        return t.substr(0, t.size() - 3) + "info";
    }
    // Covers the whole temporary folder with the user's files in it, so a deletion outside the
    // cache shows up as well.
    std::set<std::string> everyFile() const { return filesBelow(tmp.dir()); }

    // The window's answer: sets the boxes as given (clicking those that differ),
    // waits for the estimate and presses OK or Cancel.
    void answerWindow(ModalScript& script, std::map<std::string, bool> boxes, bool ok)
    {
        // The lambda copies the boxes and the answer, because it runs when the window is modal,
        // after this method has returned.
        script.answer("ManualCacheClearWindow", pf::kModalResponseStop, [this, boxes, ok](pf::ModalWindow& w) {
            auto* window = dynamic_cast<pf::Window*>(&w);
            ASSERT_TRUE(window);
            for (const auto& v : window->contentView()->subviews()) {
                auto* b = dynamic_cast<pf::Button*>(v.get());
                if (!b)
                    continue;
                // A click turns a box over, so one that already stands as wanted is left alone.
                // Boxes the map does not name keep the window's first choice.
                if (auto it = boxes.find(b->title()); it != boxes.end() && (b->state() == pf::OnState) != it->second)
                    b->performClick();
            }
            for (const auto& v : window->contentView()->subviews())
                if (auto* b = dynamic_cast<pf::Button*>(v.get()); b && b->title() == (ok ? "OK" : "Cancel"))
                    b->performClick();
        });
    }

    std::vector<std::string> savedRoots;
    std::string media, present, gone, onCard, deadInFolder, deadMarked, userFolder;
    std::uint64_t presentID = 0, goneID = 0, onCardID = 0;
    pf::ObserverToken observer;
    std::vector<std::size_t> posted;
};

// answerWindow() finds the boxes by these titles, so they must be the texts the window shows. A
// title that matches no button is passed over without an error.
const char* const kEdit = "Edited image cache";
const char* const kFaces = "Face feature data";
const char* const kThumbs = "Thumbnail cache";
const char* const kMissing = "Missing links (records of files that no longer exist)";

TEST_F(ManualClearTest, MissingLinksRunDeletesExactlyWhatTheEstimateListed)
{
    // Taken before the run and compared with the files afterwards, so a file deleted without being
    // listed is found too.
    const auto before = everyFile();
    ModalScript script;
    answerWindow(script, {{kEdit, false}, {kThumbs, false}, {kMissing, true}}, true);
    script.answer("alert:The cache has been cleared.", pf::kModalResponseStop, pressAlert(0));
    auto cmd = std::make_shared<TevManualCacheClearCommand>();
    ASSERT_TRUE(cmd->main());
    // The message is built only when the check fails, so front() is not called on an empty list.
    EXPECT_TRUE(script.problems().empty()) << script.problems().front();

    // Not among them are other.jpg, which belongs to no missing file, and the thumbnails of the
    // present file and of the one on the card.
    const std::set<std::string> expected{editCache + "/e2.jpg", thumbOf(gone),          infoOf(gone),
                                         thumbOf(editCache + "/e2.jpg"), thumbOf(deadInFolder), thumbOf(deadMarked)};
    const auto listed = cmd->clearFiles();
    EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), expected);
    std::set<std::string> deleted;
    const auto after = everyFile();
    // set_difference needs sorted ranges, which the two sets provide. What was there before and is
    // gone now must equal the listed files, no more and no fewer.
    std::set_difference(before.begin(), before.end(), after.begin(), after.end(),
                        std::inserter(deleted, deleted.end()));
    EXPECT_EQ(deleted, expected);
    // The estimate: the listed files and the missing record's small thumbnail.
    EXPECT_EQ(cmd->windowController()->totalSize(), 1234 + 5000 + 800 + 90 + 600 + 400 + 300);

    EXPECT_FALSE(hasRecord(goneID));
    EXPECT_TRUE(hasRecord(presentID));
    EXPECT_TRUE(hasRecord(onCardID)) << "a record of a card that is not plugged in is kept";
    EXPECT_TRUE(fs::exists(thumbOf(onCard)));
    EXPECT_FALSE(ZRDBVirtualFolder::favorite()->containsPath(deadInFolder));
    EXPECT_TRUE(ZRDBVirtualFolder::favorite()->containsPath(onCard));
    EXPECT_TRUE(ZRDBVirtualFolder::favorite()->containsPath(present));
    EXPECT_EQ(ZRDBColorMark::markNumForPath(deadMarked), 0);
    EXPECT_EQ(ZRDBColorMark::markNumForPath(present), 1);
    ASSERT_TRUE(cmd->clearVirtualFolderFiles());
    EXPECT_EQ(*cmd->clearVirtualFolderFiles(), std::vector<std::string>{deadInFolder});
    // The first notification names the six deleted files, and two more with one path each follow.
    EXPECT_EQ(posted, (std::vector<std::size_t>{6, 1, 1}));
    EXPECT_EQ(cmd->processedItemCount(), cmd->totalItemCount());
    // Both cache folders hold a link to this folder, and its file must come through the run
    // unchanged.
    EXPECT_EQ(fs::file_size(userFolder + "/precious.jpg"), 4321u);
}

TEST_F(ManualClearTest, CacheFoldersRunRemovesThemButNotWhatTheirLinksPointAt)
{
    ModalScript script;
    answerWindow(script, {}, true); // the first choice: edit cache and thumbnails
    script.answer("alert:The cache has been cleared.", pf::kModalResponseStop, pressAlert(0));
    auto cmd = std::make_shared<TevManualCacheClearCommand>();
    ASSERT_TRUE(cmd->main());
    EXPECT_TRUE(cmd->deleteEditCache && cmd->deleteThumbnail && !cmd->deleteMissLink && !cmd->deleteFeaturePoint);
    // The two folders themselves are removed, not merely emptied.
    EXPECT_FALSE(fs::exists(editCache));
    EXPECT_FALSE(fs::exists(thumbs));
    EXPECT_EQ(fs::file_size(userFolder + "/precious.jpg"), 4321u);
    EXPECT_TRUE(fs::exists(present));
    // With the box for missing links off, the record of the missing file stays although its
    // thumbnails are gone.
    EXPECT_TRUE(hasRecord(goneID));
    // No list at all, as distinct from an empty one: the virtual folders were not part of this
    // run.
    EXPECT_FALSE(cmd->clearVirtualFolderFiles());
    // One notification with nine files: two in the edit cache and seven in the thumbnail folder.
    // The links are not counted.
    EXPECT_EQ(posted, (std::vector<std::size_t>{9}));
    const auto listed = cmd->clearFiles();
    // Paths reached through the links must not be listed either, not even as part of the estimate.
    for (const auto& f : listed)
        EXPECT_EQ(f.find(userFolder), std::string::npos) << f;
}

TEST_F(ManualClearTest, CancelInTheWindowDoesNothing)
{
    const auto before = everyFile();
    ModalScript script;
    // A box is changed before Cancel is pressed, so the test also shows that a changed choice has
    // no effect by itself.
    answerWindow(script, {{kMissing, true}}, false);
    auto cmd = std::make_shared<TevManualCacheClearCommand>();
    EXPECT_FALSE(cmd->main());
    EXPECT_EQ(everyFile(), before);
    EXPECT_TRUE(posted.empty());
    EXPECT_TRUE(hasRecord(goneID));
    EXPECT_TRUE(script.isFullyConsumed());
}

TEST_F(ManualClearTest, WindowBoxesOKButtonAndSizeField)
{
    auto window = std::make_shared<TevManualCacheClearWindowController>(TevCacheClearFolders::current());
    // Called by hand, because the window is examined here without being run modally.
    window->windowDidLoad();
    EXPECT_EQ(window->editCacheCheck()->state(), pf::OnState);
    EXPECT_EQ(window->thumbnailCheck()->state(), pf::OnState);
    EXPECT_EQ(window->featurePointCheck()->state(), pf::OffState);
    EXPECT_EQ(window->missLinkCheck()->state(), pf::OffState);
    EXPECT_EQ(window->sizeField()->stringValue(), "Disk space to be freed: Calculating...");
    // The timer exists as long as the size field waits for the estimate; it is gone once the
    // result has been shown.
    EXPECT_TRUE(window->updateSizeFieldTimer());
    // The estimate runs on the window's own queue, so the total may be read only after that queue
    // has finished.
    window->queue().waitUntilAllOperationsAreFinished();
    ASSERT_TRUE(window->validSize());
    // Edit cache 5000 + 2000, thumbnails 700 + 800 + 90 + 600 + 900 + 400 + 300.
    EXPECT_EQ(window->totalSize(), 10790);
    // No main loop turns in this test, so the timer's procedure is called directly to carry the
    // finished total into the field.
    window->updateSizeFieldTimerProc(window->updateSizeFieldTimer().get());
    // 10790 bytes are about 0.00001 GB, which comes to 0 with three decimals.
    EXPECT_EQ(window->sizeField()->stringValue(), "Disk space to be freed: 0 GB");
    EXPECT_FALSE(window->updateSizeFieldTimer());

    window->editCacheCheck()->performClick();
    window->thumbnailCheck()->performClick();
    // With no box on there is nothing to clear: OK is disabled, and the size and the list of files
    // are empty at once, without a wait for the queue.
    EXPECT_FALSE(window->okButton()->isEnabled());
    EXPECT_EQ(window->sizeField()->stringValue(), "Disk space to be freed: 0 GB");
    EXPECT_TRUE(window->clearFiles().empty());

    // Face feature data asks first; NO leaves the box off and the estimate as it was.
    ModalScript script;
    // Index 1 is the alert's second button, NO.
    script.answer("alert:" + ZRLocalize::getLocalizeObject()->getLocalizedString("IDGM_KL3_PERSON_CACHE_DATA_WARNNIG"),
                  pf::kModalResponseStop, pressAlert(1));
    window->featurePointCheck()->performClick();
    EXPECT_EQ(window->featurePointCheck()->state(), pf::OffState);
    // The declined box must not count as a choice, so OK stays disabled as it was before the
    // click.
    EXPECT_FALSE(window->okButton()->isEnabled());
    EXPECT_TRUE(script.isFullyConsumed());
}

TEST_F(ManualClearTest, AFileFoundTwiceIsListedAndCountedOnce)
{
    auto window = std::make_shared<TevManualCacheClearWindowController>(TevCacheClearFolders::current());
    window->windowDidLoad();
    // Turns the thumbnails off and the missing links on, leaving the edit cache on. e2.jpg is then
    // found twice: in the edit cache folder and as the edited image of the missing file.
    window->thumbnailCheck()->performClick();
    window->missLinkCheck()->performClick();
    window->queue().waitUntilAllOperationsAreFinished();
    ASSERT_TRUE(window->validSize());
    const auto files = window->clearFiles();
    EXPECT_EQ(std::count(files.begin(), files.end(), editCache + "/e2.jpg"), 1);
    // A set drops repeats, so equal sizes mean that no path at all is listed twice.
    EXPECT_EQ(std::set<std::string>(files.begin(), files.end()).size(), files.size());
    // Edit cache 5000 + 2000, related thumbnails 800 + 90 + 600 + 400 + 300, small thumbnail 1234.
    EXPECT_EQ(window->totalSize(), 7000 + 2190 + 1234);
    EXPECT_EQ(window->fileIDs(), std::vector<std::uint64_t>{goneID});
}

TEST(ManualClearSizeText, GigabytesWithAtMostThreeDecimals)
{
    // The unit is 2^30 bytes: 1610612736 is 1.5, and 1048576 is 0.00098, rounded to 0.001. Zeros
    // at the end are dropped, so 2147483648 reads "2", and a negative size reads "0".
    struct Case {
        std::int64_t bytes;
        const char* text;
    } cases[] = {
        {1610612736, "1.5"}, {1048576, "0.001"}, {100, "0"}, {0, "0"}, {-5, "0"},
        {2147483648, "2"},   {1073741824LL * 12 + 107374182, "12.1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TevManualCacheClearWindowController::sizeTextForBytes(c.bytes), c.text) << c.bytes;
}

// The browse window's menu command goes through the delegate it was made by.
class ManualClearFromBrowseWindowTest : public ManualClearTest {
protected:
    void SetUp() override
    {
        // The base comes first: it prepares the catalogue and the virtual folders before the
        // browse window is made.
        ManualClearTest::SetUp();
        browse = ZRShellMakeBrowseWindow(app, pf::Rect(0, 0, 1000, 700));
        ASSERT_TRUE(browse);
        // A plain pointer to the shared controller, which the test uses while the browse window is
        // held.
        window = ZRBrowsWindowController::sharedController();
        ASSERT_TRUE(window);
        removals = pf::NotificationCenter::defaultCenter().addObserverForName_object_usingBlock(
            "zrSelectionBoxRemoveNotification", nullptr, [this](const pf::Notification& n) {
                // The boxes' change check posts this with "which" alone.
                if (!n.userInfo().count("paths")) return;
                // Keeps the box's number with each path, so a test can check which box was told to
                // drop what.
                for (const auto& p : n.userInfo().at("paths").arrayValue())
                    removed.push_back({n.userInfo().at("which").integerValue(), p.stringValue()});
            });
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp(): first the observer, then the window, and the
        // base's folders last.
        pf::NotificationCenter::defaultCenter().removeObserver(removals);
        browse.reset();
        ManualClearTest::TearDown();
    }
    // Declared before app, which is constructed from it. The settings file lies in the temporary
    // folder, so the user's own settings are not touched.
    pf::UserDefaults defaults{"test", tmp.path("defaults.plist")};
    ZRAppController app{defaults};
    std::shared_ptr<ZRShellBrowseWindow> browse;
    ZRBrowsWindowController* window = nullptr;
    pf::ObserverToken removals;
    std::vector<std::pair<std::int64_t, std::string>> removed;
};

TEST_F(ManualClearFromBrowseWindowTest, MenuCommandClearsAndDropsTheDeadPathsFromBothBoxes)
{
    // Box A holds a dead path and a living one, box B the dead path alone, so after the run one
    // box keeps an entry and the other is empty.
    ZRDBVirtualFolder::selectionA()->addPath(deadInFolder);
    ZRDBVirtualFolder::selectionA()->addPath(present);
    ZRDBVirtualFolder::selectionB()->addPath(deadInFolder);
    // Asked for before the run, because the boxes' removals are announced only once their
    // controller exists.
    ASSERT_TRUE(window->selectionBoxController());
    pf::MenuItem item("Clear Cache...", "doPluginToolButton:", "");
    item.setTag(2272);
    // An item that the window does not answer for has no value and counts as disabled.
    EXPECT_TRUE(window->validateMenuItem(item).value_or(false));

    ModalScript script;
    answerWindow(script, {{kEdit, false}, {kThumbs, false}, {kMissing, true}}, true);
    script.answer("alert:The cache has been cleared.", pf::kModalResponseStop, pressAlert(0));
    // The same tag as the menu item's, so the command goes the way a chosen item would.
    window->doPluginToolButton_tag(nullptr, 2272);
    EXPECT_TRUE(script.isFullyConsumed());
    EXPECT_TRUE(script.problems().empty()) << script.problems().front();

    EXPECT_FALSE(fs::exists(thumbOf(gone)));
    EXPECT_FALSE(hasRecord(goneID));
    // Box A reports as 1 and box B as 2, each with the dead path and nothing else.
    const std::vector<std::pair<std::int64_t, std::string>> expected{{1, deadInFolder}, {2, deadInFolder}};
    EXPECT_EQ(removed, expected);
    EXPECT_EQ(ZRDBVirtualFolder::selectionA()->paths(), std::vector<std::string>{present});
    EXPECT_TRUE(ZRDBVirtualFolder::selectionB()->isEmpty());
}

TEST_F(ManualClearFromBrowseWindowTest, CancelledRunLeavesTheBoxesAlone)
{
    ZRDBVirtualFolder::selectionA()->addPath(deadInFolder);
    ASSERT_TRUE(window->selectionBoxController());
    ModalScript script;
    answerWindow(script, {{kMissing, true}}, false);
    // This time the command is reached by its action name instead of the tag.
    EXPECT_TRUE(window->respondsToAction("manualCacheClear:"));
    EXPECT_TRUE(window->performAction("manualCacheClear:", nullptr));
    EXPECT_TRUE(script.isFullyConsumed());
    // The dead path is in box A, yet a cancelled run neither announces it nor removes it.
    EXPECT_TRUE(removed.empty());
    EXPECT_TRUE(posted.empty());
    EXPECT_TRUE(ZRDBVirtualFolder::selectionA()->containsPath(deadInFolder));
    EXPECT_TRUE(hasRecord(goneID));
}

TEST_F(ManualClearFromBrowseWindowTest, RemovingAFileRecordDropsItFromTheWindowsBoxes)
{
    ZRDBVirtualFolder::selectionA()->addPath(present);
    ZRDBVirtualFolder::selectionB()->addPath(present);
    // The first removal takes place without a box controller, so no notification with paths is
    // expected.
    app.removeAllInfoOfFile(present);
    EXPECT_TRUE(removed.empty()) << "no box controller yet: nothing to tell";
    ASSERT_TRUE(window->selectionBoxController());
    // Put back into box A for the second removal, which is then announced for both boxes.
    ZRDBVirtualFolder::selectionA()->addPath(present);
    app.removeAllInfoOfFile(present);
    const std::vector<std::pair<std::int64_t, std::string>> expected{{1, present}, {2, present}};
    EXPECT_EQ(removed, expected);
    EXPECT_FALSE(ZRDBVirtualFolder::selectionA()->containsPath(present));
}

} // namespace
