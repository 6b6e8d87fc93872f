/*
 * Checks how an unused name is chosen: as plain text, by looking into a folder, and by claiming
 * it. A look can be outdated by the time the item is made, so claimFreeName hands each candidate
 * to a callback that tries to create it. A name that turns out to exist leads to the next number,
 * while any other error ends the search. claimFreeFile does the same with an empty file as the
 * claim.
 */
#include "platform/FreeName.h"

#include "SysTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace pf;
using systest::readFile;
using systest::TempDir;
using systest::writeFile;

namespace {
// The defaults join with an underscore, start at 1 and put the number before the extension.
const FreeNameRule kUnderscore{};
// Starting at 2 counts the unnumbered original as the first.
const FreeNameRule kSpaceFromTwo{.separator = " ", .firstNumber = 2};
const FreeNameRule kDashFromTwo{.separator = "-", .firstNumber = 2};
// Treats the whole name as the stem: "v1.2" becomes "v1.2_1", where the default would split at the
// dot.
const FreeNameRule kFolder{.numberBeforeExtension = false};
} // namespace

TEST(FreeName, NumberedNamesOfEachRule)
{
    struct Case { const FreeNameRule* rule; const char* name; long n; const char* numbered; };
    // Only the last dot starts an extension, so "a.b.c" with 1 gives "a.b_1.c". A dot at the very
    // start does not, so ".profile" gets its number at the end. The number is passed in directly,
    // and the rule's firstNumber plays no part.
    const Case cases[] = {
        {&kUnderscore, "IMG.JPG", 2, "IMG_2.JPG"},
        {&kUnderscore, "a.b.c", 1, "a.b_1.c"},
        {&kUnderscore, ".profile", 1, ".profile_1"},
        {&kUnderscore, "README", 1, "README_1"},
        {&kSpaceFromTwo, "x.jpg", 3, "x 3.jpg"},
        {&kSpaceFromTwo, "noext", 2, "noext 2"},
        {&kDashFromTwo, "photo.tif", 2, "photo-2.tif"},
        {&kFolder, "v1.2", 1, "v1.2_1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(numberedName(c.name, c.n, *c.rule), c.numbered) << c.name;
}

TEST(FreeName, FirstNameNoItemHasInTheFolder)
{
    TempDir tmp;
    for (const char* n : {"x.jpg", "x 2.jpg", "IMG_1.JPG", "IMG_1_1.JPG", "noext"})
        writeFile(tmp.file(n), "1");
    // A dangling link holds its name as much as a file does.
    ASSERT_EQ(::symlink("missing", tmp.file("IMG_1_2.JPG").c_str()), 0);
    struct Case { const FreeNameRule* rule; const char* name; const char* free; };
    // A number already in the name is part of the stem: "IMG_1.JPG" is followed by "IMG_1_1.JPG",
    // not "IMG_2.JPG". That one is a file and "IMG_1_2.JPG" a link, which leaves 3. "x-2.jpg" is
    // free although "x 2.jpg" exists, because the separators differ.
    const Case cases[] = {
        {&kUnderscore, "free.jpg", "free.jpg"},
        {&kUnderscore, "IMG_1.JPG", "IMG_1_3.JPG"},
        {&kSpaceFromTwo, "x.jpg", "x 3.jpg"},
        {&kSpaceFromTwo, "noext", "noext 2"},
        {&kDashFromTwo, "x.jpg", "x-2.jpg"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(freeNameInFolder(tmp.path(), c.name, *c.rule), c.free) << c.name;
    // Every attempt taken: no name rather than a taken one.
    EXPECT_EQ(freeNameInFolder(tmp.path(), "IMG_1.JPG", {.attempts = 2}), "");
}

TEST(FreeName, ClaimMovesOnOnlyWhenTheNameWasTakenMeanwhile)
{
    TempDir tmp;
    writeFile(tmp.file("a.jpg"), "old");
    // Another writer takes "a_1.jpg" between the look and the claim.
    std::vector<std::string> tried;
    auto claimed = claimFreeName(tmp.path(), "a.jpg", {}, [&](const std::string& path) -> Status {
        tried.push_back(path);
        if (path == tmp.file("a_1.jpg"))
            writeFile(path, "theirs");
        // mkdir tests for the name and takes it in one step. It fails with EEXIST even when the
        // name belongs to a file, and that code sends the search on to the next number.
        if (::mkdir(path.c_str(), 0777) != 0)
            return Error::fromErrno("mkdir " + path);
        return {};
    });
    ASSERT_TRUE(claimed) << claimed.errorMessage();
    EXPECT_EQ(*claimed, tmp.file("a_2.jpg"));
    // "a.jpg" existed from the start and was still offered, so it is the callback's result that
    // decides whether a name is taken.
    EXPECT_EQ(tried, (std::vector<std::string>{tmp.file("a.jpg"), tmp.file("a_1.jpg"), tmp.file("a_2.jpg")}));
    EXPECT_EQ(readFile(tmp.file("a.jpg")), "old");
    EXPECT_EQ(readFile(tmp.file("a_1.jpg")), "theirs");

    // Any other failure ends the search at once.
    tried.clear();
    auto refused = claimFreeName(tmp.path(), "a.jpg", {}, [&](const std::string& path) -> Status {
        tried.push_back(path);
        return Error{EACCES, "no"};
    });
    ASSERT_FALSE(refused);
    // The caller gets the callback's own error code.
    EXPECT_EQ(refused.error().code, EACCES);
    EXPECT_EQ(tried.size(), 1u);
}

TEST(FreeName, ClaimedFilesNeverReplaceOne)
{
    TempDir tmp;
    writeFile(tmp.file("out.jpg"), "kept");
    writeFile(tmp.file("out 1.jpg"), "kept too");
    auto claimed = claimFreeFile(tmp.path(), "out.jpg", {.separator = " "});
    ASSERT_TRUE(claimed) << claimed.errorMessage();
    EXPECT_EQ(*claimed, tmp.file("out 2.jpg"));
    // The claim leaves an empty file behind, which holds the name until the caller writes to it.
    EXPECT_EQ(readFile(*claimed), "");
    EXPECT_EQ(readFile(tmp.file("out.jpg")), "kept");
    EXPECT_EQ(readFile(tmp.file("out 1.jpg")), "kept too");
    // Every name taken: EEXIST, and nothing made.
    auto full = claimFreeFile(tmp.path(), "out.jpg", {.separator = " ", .attempts = 2});
    ASSERT_FALSE(full);
    EXPECT_EQ(full.error().code, EEXIST);
    // "out 2.jpg" was made by the first claim, so "out 3.jpg" is the next name the search could
    // have created.
    EXPECT_NE(::access(tmp.file("out 3.jpg").c_str(), F_OK), 0);
    // A folder that is not there: its reason.
    auto missing = claimFreeFile(tmp.file("none"), "out.jpg", {});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, ENOENT);
}
