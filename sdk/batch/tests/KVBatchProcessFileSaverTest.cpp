/*
 * Checks two promises of the batch saver. The client ID is state of the whole process, reached
 * through static calls: it is empty until initialized, then backed by a file named after it, and
 * empty again once released. Saving data into a folder picks a free numbered name when the wanted
 * one is taken. Both tests work in temporary folders that are removed when they end.
 */
#include "sdk/batch/KVBatchProcessFileSaver.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {
struct TempDir {
    std::string path;
    TempDir()
    {
        char tmpl[] = "/tmp/kvbatch-XXXXXX";
        path = ::mkdtemp(tmpl);
    }
    ~TempDir() { fs::remove_all(path); }
};
std::string readFile(const std::string& p)
{
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
} // namespace

TEST(KVBatchProcessFileSaver, ClientIDRegistersOnceAndReleases)
{
    TempDir runtime;
    ::setenv("XDG_RUNTIME_DIR", runtime.path.c_str(), 1);
    // Holds only while nothing else in this process has registered an ID before.
    EXPECT_TRUE(KVBatchProcessFileSaver::clientID().empty());
    ASSERT_TRUE(KVBatchProcessFileSaver::initializeClientID());
    const std::string id = KVBatchProcessFileSaver::clientID();
    const std::string file = KVBatchProcessFileSaver::registrationFilePath();
    EXPECT_FALSE(id.empty());
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(fs::path(file).filename().string(), id);
    // The registration holds the process number and a newline.
    EXPECT_EQ(readFile(file), std::to_string(::getpid()) + "\n");
    // A second call succeeds and keeps the ID already handed out.
    ASSERT_TRUE(KVBatchProcessFileSaver::initializeClientID());
    EXPECT_EQ(KVBatchProcessFileSaver::clientID(), id);
    KVBatchProcessFileSaver::releaseClientID();
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(KVBatchProcessFileSaver::clientID().empty());
    KVBatchProcessFileSaver::releaseClientID(); // twice is harmless
    KVBatchProcessFileSaver::quitKle();          // no helper installed: nothing to end
}

TEST(KVBatchProcessFileSaver, SavingNeverReplacesAFile)
{
    TempDir dir;
    KVBatchProcessFileSaver saver;
    // The contents differ, so the reads below would notice if a later save had gone into an
    // earlier file.
    const pf::Data a{'a'}, b{'b', 'b'}, c{'c'};
    auto first = saver.saveData_toFolder_name(a, dir.path, "out.jpg");
    auto second = saver.saveData_toFolder_name(b, dir.path, "out.jpg");
    auto third = saver.saveData_toFolder_name(c, dir.path, "out.jpg");
    ASSERT_TRUE(first.ok());
    ASSERT_TRUE(second.ok());
    ASSERT_TRUE(third.ok());
    EXPECT_EQ(first.value(), dir.path + "/out.jpg");
    EXPECT_EQ(second.value(), dir.path + "/out 1.jpg");
    EXPECT_EQ(third.value(), dir.path + "/out 2.jpg");
    EXPECT_EQ(readFile(first.value()), "a");
    EXPECT_EQ(readFile(second.value()), "bb");
    // A name has to be a single plain path component; a separator, a parent step or nothing at all
    // is refused.
    for (const std::string& bad : {std::string("../escape.jpg"), std::string(""), std::string(".."), std::string("a/b")})
        EXPECT_FALSE(saver.saveData_toFolder_name(a, dir.path, bad).ok()) << bad;
    EXPECT_FALSE(saver.saveData_toFolder_name(a, dir.path + "/missing", "x.jpg").ok());
}
