#include "platform/FileContents.h"
#include "platform/FileManager.h"
#include "platform/PropertyList.h"

#include "SysTestSupport.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace pf;
using systest::readFile;
using systest::TempDir;
using systest::writeFile;

namespace {

struct ScopedUmask {
    explicit ScopedUmask(mode_t mask) : saved(::umask(mask)) {}
    ~ScopedUmask() { ::umask(saved); }
    mode_t saved;
};

mode_t modeOf(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

std::vector<std::string> namesIn(const std::string& dir)
{
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.push_back(e->d_name);
        ::closedir(d);
    }
    return names;
}

Data bytes(const std::string& s) { return Data(s.begin(), s.end()); }

// Every way the platform saves a whole file; each writes "text" to path.
struct Saver {
    const char* name;
    std::function<Status(const std::string& path, const std::string& text)> save;
};

const Saver kSavers[] = {
    {"writeFileContents", [](const std::string& p, const std::string& t) { return writeFileContents(p, bytes(t)); }},
    {"FileManager", [](const std::string& p, const std::string& t) {
         return FileManager::defaultManager().writeString_toFile_atomically(t, p);
     }},
    {"PropertyList", [](const std::string& p, const std::string& t) {
         return PropertyList::writeToFile(Value(t), p, PropertyListFormat::Binary);
     }},
    {"replaceFileWith", [](const std::string& p, const std::string& t) {
         return replaceFileWith(p, [&](const std::string& temp) { return writeFileContents(temp, bytes(t), {.atomically = false}); });
     }},
    {"replaceFileWith, not flushed", [](const std::string& p, const std::string& t) {
         return replaceFileWith(
             p, [&](const std::string& temp) { return writeFileContents(temp, bytes(t), {.atomically = false}); }, {},
             false);
     }},
};

} // namespace

TEST(FileContents, SavesKeepTheModeOfTheFileTheyReplace)
{
    ScopedUmask mask(022);
    for (const Saver& s : kSavers) {
        TempDir tmp;
        for (mode_t mode : {mode_t(0600), mode_t(0640), mode_t(0604)}) {
            const std::string path = tmp.file("settings.plist");
            writeFile(path, "old");
            ASSERT_EQ(::chmod(path.c_str(), mode), 0);
            ASSERT_TRUE(s.save(path, "new contents")) << s.name;
            EXPECT_EQ(modeOf(path), mode) << s.name;
            EXPECT_NE(readFile(path), "old") << s.name;
            ::unlink(path.c_str());
        }
        // A new file gets 0666 less the umask.
        const std::string fresh = tmp.file("fresh");
        ASSERT_TRUE(s.save(fresh, "x")) << s.name;
        EXPECT_EQ(modeOf(fresh), mode_t(0644)) << s.name;
        EXPECT_EQ(namesIn(tmp.path()), std::vector<std::string>{"fresh"}) << s.name << ": a temporary file stayed";
    }
}

TEST(FileContents, ReplacementsAreWholeAndLeaveNothingBehindOnFailure)
{
    TempDir tmp;
    const std::string path = tmp.file("a.bin");
    writeFile(path, "original");
    ASSERT_TRUE(writeFileContents(path, bytes("replaced")));
    EXPECT_EQ(readFile(path), "replaced");

    for (const bool flush : {true, false}) {
        Status refused = replaceFileWith(path, [](const std::string&) { return Status(Error::withMessage("no")); }, {}, flush);
        EXPECT_FALSE(refused);
        EXPECT_EQ(readFile(path), "replaced");
        EXPECT_EQ(namesIn(tmp.path()), std::vector<std::string>{"a.bin"});
    }

    // The temporary file keeps the suffix asked for, for libraries that pick a format by name.
    std::string seen;
    ASSERT_TRUE(replaceFileWith(path, [&](const std::string& temp) {
        seen = temp;
        return writeFileContents(temp, bytes("by name"), {.atomically = false});
    }, ".tif"));
    EXPECT_EQ(seen.substr(seen.size() - 4), ".tif");
    EXPECT_EQ(seen.substr(0, tmp.path().size()), tmp.path());
    EXPECT_EQ(readFile(path), "by name");

    Status missing = writeFileContents(tmp.file("no/such/folder/x"), bytes("x"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, ENOENT);
    EXPECT_NE(missing.errorMessage().find(tmp.path()), std::string::npos);
    EXPECT_FALSE(writeFileContents(tmp.path() + "/", bytes("x")));
}

TEST(FileContents, InPlaceWritesHonourTheirLimits)
{
    TempDir tmp;
    const std::string path = tmp.file("exchange");
    const FileWriteOptions exchange{.atomically = false, .flush = false, .mustExist = true, .noFollow = true};
    EXPECT_FALSE(writeFileContents(path, bytes("x"), exchange)) << "made a file that was not there";
    EXPECT_TRUE(namesIn(tmp.path()).empty());

    writeFile(path, "a much longer old content");
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    ASSERT_TRUE(writeFileContents(path, bytes("short"), exchange));
    EXPECT_EQ(readFile(path), "short");
    EXPECT_EQ(modeOf(path), mode_t(0600));

    writeFile(tmp.file("target"), "kept");
    ASSERT_EQ(::symlink("target", tmp.file("link").c_str()), 0);
    EXPECT_FALSE(writeFileContents(tmp.file("link"), bytes("through"), exchange));
    EXPECT_EQ(readFile(tmp.file("target")), "kept");
}

TEST(FileContents, ReadsWholeFilesWithinTheirBounds)
{
    TempDir tmp;
    const std::string path = tmp.file("data");
    std::string big(200000, 'z');
    big[123456] = 'q';
    writeFile(path, big);
    auto whole = readFileContents(path);
    ASSERT_TRUE(whole);
    EXPECT_EQ(std::string(whole->begin(), whole->end()), big);

    auto bounded = readFileContents(path, {.maxSize = 1000});
    ASSERT_FALSE(bounded);
    EXPECT_EQ(bounded.error().code, EFBIG);
    EXPECT_TRUE(readFileContents(path, {.maxSize = big.size()}));

    EXPECT_FALSE(readFileContents(tmp.path()));
    EXPECT_FALSE(readFileContents(tmp.path(), {.regularFileOnly = false}));
    EXPECT_EQ(readFileContents(tmp.file("none")).error().code, ENOENT);

    // A device is read only when asked for; a file whose size the system does not
    // know is read to its end.
    EXPECT_FALSE(readFileContents("/dev/null"));
    auto device = readFileContents("/dev/null", {.regularFileOnly = false});
    ASSERT_TRUE(device);
    EXPECT_TRUE(device->empty());
    auto status = readFileContents("/proc/self/status");
    ASSERT_TRUE(status);
    EXPECT_NE(std::string(status->begin(), status->end()).find("Umask:"), std::string::npos);
}

TEST(FileContents, UmaskIsReadWithoutChangingIt)
{
    for (mode_t m : {mode_t(022), mode_t(077), mode_t(002)}) {
        ScopedUmask mask(m);
        EXPECT_EQ(currentUmask(), m);
        EXPECT_EQ(currentUmask(), m);
    }
}
