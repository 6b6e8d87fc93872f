/*
 * Checks that TevTemporaryFileManager hands out unique paths inside a private folder of its own
 * and removes that folder on request or on destruction. The fixture points TMPDIR at a fresh
 * folder before a test makes its manager, so everything created can be inspected there and cleared
 * away afterwards. The expected layout is the manager's folder, then one subfolder for each path,
 * then the file name, which is why many checks go up two parents from a path.
 */
#include "sdk/core/TevTemporaryFileManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sys/stat.h>
#include <thread>

namespace fs = std::filesystem;

namespace {

class TevTemporaryFileManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/tevtmp-test-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        const char* old = std::getenv("TMPDIR");
        // Copied before setenv may invalidate the pointer; hadTmp_ separates a variable that was
        // empty from one that was not set.
        oldTmp_ = old ? old : "";
        hadTmp_ = old != nullptr;
        setenv("TMPDIR", root_.c_str(), 1);
    }
    void TearDown() override
    {
        if (hadTmp_)
            setenv("TMPDIR", oldTmp_.c_str(), 1);
        else
            unsetenv("TMPDIR");
        fs::remove_all(root_);
    }
    std::string root_;
    std::string oldTmp_;
    bool hadTmp_ = false;
};

TEST_F(TevTemporaryFileManagerTest, FolderIsPrivateAndInsideTheTemporaryFolder)
{
    TevTemporaryFileManager manager;
    const std::string dir = manager.temporaryDirectoryPath();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(fs::path(dir).parent_path(), fs::path(root_));
    struct stat st {};
    ASSERT_EQ(stat(dir.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The mask drops the file type bits; what is left must grant access to the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Asking again, by either method, gives the same folder, whereas a second manager gets
    // another.
    EXPECT_EQ(manager.temporaryDirectoryPath(), dir);
    EXPECT_EQ(manager.temporaryDirectoryPathWithFileManager(pf::FileManager::defaultManager()), dir);

    TevTemporaryFileManager other;
    EXPECT_NE(other.temporaryDirectoryPath(), dir);
}

TEST_F(TevTemporaryFileManagerTest, NamedPathsKeepTheNameAndNeverCollide)
{
    TevTemporaryFileManager manager;
    const std::string dir = manager.temporaryDirectoryPath();
    std::set<std::string> seen;
    for (int i = 0; i < 5; ++i) {
        const std::string path = manager.temporaryFilePathWithName("IMG_0001.JPG");
        ASSERT_FALSE(path.empty());
        EXPECT_EQ(fs::path(path).filename(), "IMG_0001.JPG");
        // Only the subfolder is made in advance; creating the file is left to the caller.
        EXPECT_FALSE(fs::exists(path));
        EXPECT_TRUE(fs::is_directory(fs::path(path).parent_path()));
        EXPECT_EQ(fs::path(path).parent_path().parent_path(), fs::path(dir));
        EXPECT_TRUE(seen.insert(path).second);
        // Writing the file makes a path handed out twice fail the exists check in the next round
        // as well.
        std::ofstream(path) << "x";
    }
}

TEST_F(TevTemporaryFileManagerTest, NamesCannotLeaveTheFolder)
{
    TevTemporaryFileManager manager;
    const fs::path dir = manager.temporaryDirectoryPath();
    struct Case {
        const char* name;
        const char* expected;
    };
    // Only the last component of a name survives, even with a trailing slash: "a/b/" gives "b".
    // Names that leave nothing usable, such as "..", become "untitled".
    const Case cases[] = {
        {"../../etc/passwd", "passwd"}, {"..", "untitled"}, {".", "untitled"},
        {"", "untitled"},               {"a/b/", "b"},      {"/abs/path.png", "path.png"},
    };
    for (const Case& c : cases) {
        const fs::path path = manager.temporaryFilePath_withFileManager(c.name, pf::FileManager::defaultManager());
        EXPECT_EQ(path.filename(), c.expected) << c.name;
        EXPECT_EQ(path.parent_path().parent_path(), dir) << c.name;
    }
}

TEST_F(TevTemporaryFileManagerTest, DeleteEmptiesAndDestructionRemoves)
{
    // Declared outside the block so the path can still be checked after the manager's destructor
    // has run.
    std::string dir;
    {
        TevTemporaryFileManager manager;
        dir = manager.temporaryDirectoryPath();
        const std::string file = manager.temporaryFilePathWithName("a.jpg");
        std::ofstream(file) << "data";
        // Nested content that the manager did not hand out must go too, so the deletion has to be
        // recursive.
        fs::create_directories(dir + "/kl_thumb/deep");
        std::ofstream(dir + "/kl_thumb/deep/t.jpg") << "t";
        ASSERT_TRUE(fs::exists(file));

        ASSERT_TRUE(manager.deleteTemporaryFiles().ok());
        EXPECT_FALSE(fs::exists(dir));
        EXPECT_TRUE(manager.deleteTemporaryFiles().ok()); // nothing left to delete

        // Usable again after deleting.
        dir = manager.temporaryDirectoryPath();
        ASSERT_TRUE(fs::is_directory(dir));
        std::ofstream(manager.temporaryFilePathWithName("b.jpg")) << "b";
    }
    EXPECT_FALSE(fs::exists(dir));
    // Neither the first folder nor the second may leave anything behind.
    EXPECT_TRUE(fs::is_empty(root_));
}

TEST_F(TevTemporaryFileManagerTest, FolderRemovedBehindItsBackIsMadeAgain)
{
    TevTemporaryFileManager manager;
    const std::string dir = manager.temporaryDirectoryPath();
    fs::remove_all(dir);
    // Only its existence is checked; the new folder may have another name.
    const std::string again = manager.temporaryDirectoryPath();
    EXPECT_TRUE(fs::is_directory(again));
}

TEST_F(TevTemporaryFileManagerTest, UnusableTemporaryFolderAnswersEmpty)
{
    // The parent of this folder is missing as well. The manager is expected to report failure,
    // with empty paths and an error status, rather than create the chain. TearDown puts the
    // variable back.
    setenv("TMPDIR", (root_ + "/missing/deeper").c_str(), 1);
    TevTemporaryFileManager manager;
    EXPECT_EQ(manager.temporaryDirectoryPath(), "");
    EXPECT_EQ(manager.temporaryFilePathWithName("a"), "");
    EXPECT_FALSE(manager.makeTemporaryDirectory().ok());
}

TEST_F(TevTemporaryFileManagerTest, ConcurrentRequestsShareOneFolder)
{
    TevTemporaryFileManager manager;
    // Sized before the threads start, so each one writes an element of its own and no lock is
    // needed. The index is captured by value because the loop goes on changing it.
    std::vector<std::string> paths(8);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] { paths[i] = manager.temporaryFilePathWithName("same.jpg"); });
    for (auto& t : threads)
        t.join();
    std::set<std::string> parents;
    std::set<std::string> unique(paths.begin(), paths.end());
    for (const auto& p : paths)
        parents.insert(fs::path(p).parent_path().parent_path().string());
    // Eight different paths under one common folder: the threads must neither share a subfolder
    // nor each create a manager folder.
    EXPECT_EQ(unique.size(), 8u);
    EXPECT_EQ(parents.size(), 1u);
}

TEST_F(TevTemporaryFileManagerTest, SharedManagerIsOneObject)
{
    EXPECT_EQ(&TevTemporaryFileManager::sharedTemporaryFileManager(),
              &TevTemporaryFileManager::sharedTemporaryFileManager());
    const std::string dir = TevTemporaryFileManager::sharedTemporaryFileManager().temporaryDirectoryPath();
    ASSERT_FALSE(dir.empty());
    // The test does not own the shared manager, so its folder is removed by this call and not by a
    // destructor.
    ASSERT_TRUE(TevTemporaryFileManager::sharedTemporaryFileManager().deleteTemporaryFiles().ok());
    EXPECT_FALSE(fs::exists(dir));
}

} // namespace
