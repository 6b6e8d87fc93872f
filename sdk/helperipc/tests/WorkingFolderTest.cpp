// A helper's working folder: files are read, written and removed only beneath it,
// never through a link, even while a folder inside is swapped for a link.
#include "sdk/helperipc/KlfWorkingFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

pf::Data bytes(const std::string& s)
{
    return pf::Data(s.begin(), s.end());
}

// Builds a fresh tree for one test: the working folder and, beside it, a folder that must stay out
// of reach. Both hold an in.archive, with different text, so the content read tells which file was
// reached.
struct Folders {
    fs::path root, work, outside;
    Folders()
    {
        std::string t = (fs::temp_directory_path() / "klf-folder-XXXXXX").string();
        // mkdtemp writes the final name over the X characters, so it needs the string's own
        // mutable buffer.
        root = mkdtemp(t.data());
        work = root / "work";
        outside = root / "outside";
        fs::create_directories(work / "sub");
        fs::create_directories(outside);
        std::ofstream(work / "sub" / "in.archive") << "inside";
        std::ofstream(outside / "in.archive") << "outside";
    }
    ~Folders()
    {
        std::error_code ec;
        // The overload with an error code keeps a failed cleanup from throwing out of the
        // destructor.
        fs::remove_all(root, ec);
    }
};

TEST(KlfWorkingFolder, FilesAreUsedOnlyBeneathTheFolder)
{
    Folders f;
    KlfWorkingFolder folder(f.work.string());
    ASSERT_TRUE(folder.isSet());
    const std::string in = (f.work / "sub" / "in.archive").string();
    auto read = folder.readFile(in, 1024);
    ASSERT_TRUE(read) << read.errorMessage();
    EXPECT_EQ(std::string(read->begin(), read->end()), "inside");
    // The file has 6 bytes, so a limit of 3 must refuse it rather than return a shortened text.
    EXPECT_FALSE(folder.readFile(in, 3)) << "larger than allowed";

    const std::string out = (f.work / "result.bin").string();
    ASSERT_TRUE(folder.writeFile(out, bytes("first, longer")));
    // The second text is shorter than the first, so any bytes left over from the first write would
    // show.
    ASSERT_TRUE(folder.writeFile(out, bytes("second")));
    EXPECT_EQ(slurp(out), "second");
    EXPECT_EQ(fs::status(out).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    folder.removeFile(out);
    EXPECT_FALSE(fs::exists(out));

    // Links inside the folder lead nowhere: not to a file, not through a folder.
    fs::create_symlink(f.outside / "in.archive", f.work / "link.archive");
    fs::create_symlink(f.outside, f.work / "linked");
    for (const fs::path& p : {f.work / "link.archive", f.work / "linked" / "in.archive", f.outside / "in.archive",
                              f.work / ".." / "outside" / "in.archive"}) {
        SCOPED_TRACE(p.string());
        EXPECT_FALSE(folder.readFile(p.string(), 1024));
        EXPECT_FALSE(folder.writeFile(p.string(), bytes("written")));
        // removeFile gives no result to check; the two expectations after the loop show that
        // neither the outside file nor the link was removed.
        folder.removeFile(p.string());
    }
    EXPECT_EQ(slurp(f.outside / "in.archive"), "outside");
    EXPECT_TRUE(fs::is_symlink(f.work / "link.archive"));
    EXPECT_FALSE(KlfWorkingFolder().readFile(in, 1024));
}

TEST(KlfWorkingFolder, AFolderSwappedForALinkLeadsNowhereOutside)
{
    Folders f;
    KlfWorkingFolder folder(f.work.string());
    ASSERT_TRUE(folder.isSet());
    const fs::path sub = f.work / "sub", kept = f.work / "sub.kept";
    std::atomic<bool> stop {false};
    // The name sub is in turn the real folder, absent, and a link to the outside folder, so a path
    // checked in one state may be opened in another.
    std::thread swapper([&] {
        while (!stop) {
            ::rename(sub.c_str(), kept.c_str());
            ::symlink(f.outside.c_str(), sub.c_str());
            ::unlink(sub.c_str());
            ::rename(kept.c_str(), sub.c_str());
        }
    });
    const std::string in = (sub / "in.archive").string(), result = (sub / "result.bin").string();
    int inside = 0, outside = 0;
    // Reads and writes that fail are expected here and are not counted; the loop stops early only
    // when outside text turns up.
    for (int i = 0; i < 20000 && outside == 0; ++i) {
        if (auto d = folder.readFile(in, 1024)) {
            const std::string text(d->begin(), d->end());
            inside += text == "inside";
            outside += text == "outside";
        }
        (void)folder.writeFile(result, bytes("result"));
    }
    stop = true;
    // The swapper finishes its round before it ends, so the real folder is back in place for the
    // checks.
    swapper.join();
    EXPECT_EQ(outside, 0) << "a file outside the working folder was read";
    // Without at least one successful read, a count of 0 for outside would prove nothing.
    EXPECT_GT(inside, 0);
    EXPECT_FALSE(fs::exists(f.outside / "result.bin")) << "a file outside the working folder was written";
}

} // namespace
