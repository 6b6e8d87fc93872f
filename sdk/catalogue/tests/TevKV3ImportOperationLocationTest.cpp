/*
 * Checks that changing the position of a picture updates both its own metadata and its catalogue
 * record, or reports why it could not. Pictures are made with ImageMagick, changed through the
 * batch call of the import operation, and then read back twice: from the file with exiftool and
 * from the catalogue through its database manager. Changes that are refused must leave the file's
 * bytes as they were. The tests therefore need the convert and exiftool programs.
 */
#include "sdk/catalogue/ITevDB4FileDBMgr.h"
#include "sdk/catalogue/TevDB4.h"
#include "sdk/catalogue/TevKV3ImportOperation.h"

#include "CatalogueTestSupport.h"

#include "platform/testing/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>

namespace fs = std::filesystem;
using namespace catalogue_test;

namespace {

std::string run(const std::string& command) { return pf::testing::commandOutput(command); }

class TevKV3ImportOperationLocation : public CatalogueTest {
protected:
    std::string jpeg(const std::string& name)
    {
        const std::string p = dir + "/" + name;
        // Makes a real JPEG, since the position is written into the picture's own metadata. The
        // command's output is not looked at here; two of the tests check that the file exists.
        run("/usr/bin/convert -size 48x32 xc:'#3366aa' '" + p + "'");
        return p;
    }
    // One change through the batch call, as the map's save makes it (insertIfNot YES).
    static bool saveOne(const std::string& path, std::optional<std::pair<float, float>> position,
                        std::string* problem = nullptr)
    {
        std::vector<std::string> problems;
        const auto saved = TevKV3ImportOperation::changeLocationInfoWithLocationChanges_insertIfNot_fileDBMgr(
            {{path, position}}, true, nullptr, &problems);
        // Overwritten on every call, so a message from an earlier save cannot be taken for one
        // from this call.
        if (problem) *problem = problems.empty() ? std::string() : problems.front();
        EXPECT_LE(problems.size(), 1u);
        // The size is tested first, so an empty result counts as not saved instead of being
        // indexed.
        return saved.size() == 1 && saved[0];
    }
    // Gives no value both when the path has no record and when its record has no position, so
    // callers cannot tell these two apart.
    std::optional<std::pair<float, float>> catalogued(const std::string& path)
    {
        TevDB4Ref<ITevDB4FileDBMgr> mgr;
        EXPECT_EQ(TevDB4_CreateInstance(IID_ITevDB4FileDBMgr, mgr.put()), kTevDB4_OK);
        TevDB4Ref<ITevDB4FileDBRecord> rec;
        if (mgr->GetFileRecordByPath(path, rec.put(), nullptr) != kTevDB4_OK || !rec) return std::nullopt;
        float la = 0, lo = 0;
        if (rec->GetLocation(&la, &lo) != kTevDB4_OK) return std::nullopt;
        return std::make_pair(la, lo);
    }
};

TEST_F(TevKV3ImportOperationLocation, PositionsGoIntoTheFileAndTheCatalogue)
{
    const std::string a = jpeg("a.jpg");
    ASSERT_TRUE(fs::exists(a));
    std::string problem;
    ASSERT_TRUE(saveOne(a, std::make_pair(-33.8688f, 151.2093f), &problem)) << problem;
    EXPECT_TRUE(problem.empty());
    // Positions are 32-bit floats: exiftool reads them to within 1e-5 degrees.
    const std::string read = run("exiftool -n -s3 -GPSLatitude -GPSLongitude '" + a + "'");
    // exiftool prints one bare value per line, latitude first, so the text is split at the first
    // newline. With -n the values are signed decimal degrees, which makes south negative.
    ASSERT_NE(read.find('\n'), std::string::npos) << read;
    EXPECT_NEAR(std::stod(read.substr(0, read.find('\n'))), -33.8688, 1e-5);
    EXPECT_NEAR(std::stod(read.substr(read.find('\n') + 1)), 151.2093, 1e-5);
    auto c = catalogued(a);
    ASSERT_TRUE(c);
    EXPECT_FLOAT_EQ(c->first, -33.8688f);
    EXPECT_FLOAT_EQ(c->second, 151.2093f);

    // A change without a position removes it: the tag disappears from the file and the location
    // from the catalogue.
    ASSERT_TRUE(saveOne(a, std::nullopt, &problem)) << problem;
    EXPECT_EQ(run("exiftool -n -s3 -GPSLatitude '" + a + "'"), "");
    EXPECT_FALSE(catalogued(a));
}

TEST_F(TevKV3ImportOperationLocation, AFileThatCannotBeWrittenIsReportedAndLeavesTheCatalogueAlone)
{
    // The answer and the message are separate. The CR3 case answers true because the catalogue
    // took the position, yet it still reports that the file was not written. The other two answer
    // false and leave no position in the catalogue.
    const struct {
        const char* what;
        std::string name, contents;
        bool answer;     // YES: kept in the catalogue only
        bool catalogued;
    } cases[] = {
        {"not a picture", "notes.jpg", "just text, no picture", false, false},
        {"RAW Exiv2 cannot write", "shot.CR3", std::string(4096, '\x5a'), true, true},
        {"missing file", "gone.jpg", "", false, false},
    };
    for (const auto& c : cases) {
        const std::string p = dir + "/" + c.name;
        // Empty contents stand for a file that is not created at all.
        if (!c.contents.empty()) writeFileBytes(p, c.contents);
        const std::string before = c.contents;
        std::string problem;
        EXPECT_EQ(saveOne(p, std::make_pair(10.5f, 20.25f), &problem), c.answer)
            << c.what;
        EXPECT_NE(problem.find(p), std::string::npos) << c.what << ": " << problem;
        EXPECT_EQ(catalogued(p).has_value(), c.catalogued) << c.what;
        if (!c.contents.empty()) {
            EXPECT_EQ(readFileBytes(p), before) << c.what; // the file itself untouched
        }
    }
    // Out of range: refused before anything is touched.
    const std::string a = jpeg("b.jpg");
    std::string problem;
    EXPECT_FALSE(saveOne(a, std::make_pair(91.0f, 0.0f), &problem));
    EXPECT_NE(problem.find("out of range"), std::string::npos) << problem;
    EXPECT_FALSE(catalogued(a));
}

// Many changes at once, as the map's save writes them: each saved or refused on its own, the
// refused ones named with their reasons, the files and the catalogue as one call each makes them.
TEST_F(TevKV3ImportOperationLocation, ManyChangesAtOnceAreEachSavedOrRefusedOnTheirOwn)
{
    // Three changes that succeed are followed by three that fail, each for a different reason, so
    // neither group may affect the other.
    const struct {
        const char* what;
        std::string name;
        std::optional<std::pair<float, float>> position;
        bool saved;
        std::optional<std::pair<float, float>> catalogue; // afterwards
    } cases[] = {
        {"placed", "a.jpg", std::make_pair(48.5f, 11.25f), true, std::make_pair(48.5f, 11.25f)},
        {"placed south-west", "b.jpg", std::make_pair(-33.75f, -70.5f), true, std::make_pair(-33.75f, -70.5f)},
        {"removed", "c.jpg", std::nullopt, true, std::nullopt},
        {"out of range", "d.jpg", std::make_pair(95.0f, 10.0f), false, std::nullopt},
        {"not a picture", "e.jpg", std::make_pair(1.0f, 2.0f), false, std::nullopt},
        {"missing", "f.jpg", std::make_pair(1.0f, 2.0f), false, std::nullopt},
    };
    std::vector<TevKV3ImportOperation::LocationChange> changes;
    // Holds the bytes of each file as they are just before the batch, keyed by path. The file that
    // does not exist gets no entry.
    std::map<std::string, std::string> before;
    for (const auto& c : cases) {
        const std::string p = dir + "/" + c.name;
        if (c.name == "e.jpg") {
            writeFileBytes(p, "no picture here");
        } else if (c.name != "f.jpg") {
            ASSERT_TRUE(fs::exists(jpeg(c.name)));
        }
        // The one to lose its position has one first.
        if (c.name == "c.jpg") {
            ASSERT_TRUE(saveOne(p, std::make_pair(5.0f, 6.0f)));
        }
        if (fs::exists(p)) before[p] = readFileBytes(p);
        changes.push_back({p, c.position});
    }
    std::vector<std::string> problems;
    const auto saved = TevKV3ImportOperation::changeLocationInfoWithLocationChanges_insertIfNot_fileDBMgr(changes, true, nullptr, &problems);
    // Results match the changes by position, so equal sizes are needed before the loop indexes
    // both.
    ASSERT_EQ(saved.size(), changes.size());
    for (std::size_t i = 0; i < changes.size(); ++i) {
        const auto& c = cases[i];
        const std::string& p = changes[i].path;
        EXPECT_EQ(saved[i], c.saved) << c.what;
        // Problems have no fixed position in their list, so a file's message is found by searching
        // for its path.
        const bool named = std::any_of(problems.begin(), problems.end(), [&](const std::string& s) { return s.find(p) != std::string::npos; });
        EXPECT_EQ(named, !c.saved) << c.what;
        const auto inCatalogue = catalogued(p);
        EXPECT_EQ(inCatalogue.has_value(), c.catalogue.has_value()) << c.what;
        if (inCatalogue && c.catalogue) {
            EXPECT_FLOAT_EQ(inCatalogue->first, c.catalogue->first) << c.what;
            EXPECT_FLOAT_EQ(inCatalogue->second, c.catalogue->second) << c.what;
        }
        // The missing file is left out here, as there are no earlier bytes to compare.
        if (!c.saved && before.count(p)) {
            EXPECT_EQ(readFileBytes(p), before[p]) << c.what; // untouched
        }
        if (c.saved) {
            const std::string read = run("exiftool -n -s3 -GPSLatitude -GPSLongitude '" + p + "'");
            if (c.position) {
                ASSERT_NE(read.find('\n'), std::string::npos) << c.what << ": " << read;
                EXPECT_NEAR(std::stod(read.substr(0, read.find('\n'))), c.position->first, 1e-5) << c.what;
                EXPECT_NEAR(std::stod(read.substr(read.find('\n') + 1)), c.position->second, 1e-5) << c.what;
            } else {
                EXPECT_EQ(read, "") << c.what;
            }
        }
    }
    // One message for each of the three refused changes, and none besides.
    EXPECT_EQ(problems.size(), 3u);
    // No temporary copy is left beside the files.
    for (const auto& e : fs::directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().rfind(".tevtmp-", 0), std::string::npos) << e.path();
}

} // namespace
