#include "sdk/catalogue/ITevDB4FileDBMgr.h"
#include "sdk/catalogue/TevDB4.h"
#include "sdk/catalogue/TevKV3ImportOperation.h"

#include "CatalogueTestSupport.h"

#include "platform/testing/TestHelpers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;
using namespace catalogue_test;

namespace {

std::string run(const std::string& command) { return pf::testing::commandOutput(command); }

class TevKV3ImportOperationLocation : public CatalogueTest {
protected:
    std::string jpeg(const std::string& name)
    {
        const std::string p = dir + "/" + name;
        run("/usr/bin/convert -size 48x32 xc:'#3366aa' '" + p + "'");
        return p;
    }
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
    ASSERT_TRUE(TevKV3ImportOperation::changeLocationInfoWithFullPath_latitude_longitude_insertIfNot_fileDBMgr(
        a, -33.8688f, 151.2093f, true, nullptr, &problem))
        << problem;
    EXPECT_TRUE(problem.empty());
    // Positions are 32-bit floats: exiftool reads them to within 1e-5 degrees.
    const std::string read = run("exiftool -n -s3 -GPSLatitude -GPSLongitude '" + a + "'");
    ASSERT_NE(read.find('\n'), std::string::npos) << read;
    EXPECT_NEAR(std::stod(read.substr(0, read.find('\n'))), -33.8688, 1e-5);
    EXPECT_NEAR(std::stod(read.substr(read.find('\n') + 1)), 151.2093, 1e-5);
    auto c = catalogued(a);
    ASSERT_TRUE(c);
    EXPECT_FLOAT_EQ(c->first, -33.8688f);
    EXPECT_FLOAT_EQ(c->second, 151.2093f);

    ASSERT_TRUE(TevKV3ImportOperation::removeLocationInfoWithFullPath_insertIfNot_fileDBMgr(a, true, nullptr, &problem));
    EXPECT_EQ(run("exiftool -n -s3 -GPSLatitude '" + a + "'"), "");
    EXPECT_FALSE(catalogued(a));
}

TEST_F(TevKV3ImportOperationLocation, AFileThatCannotBeWrittenIsReportedAndLeavesTheCatalogueAlone)
{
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
        if (!c.contents.empty()) writeFileBytes(p, c.contents);
        const std::string before = c.contents;
        std::string problem;
        EXPECT_EQ(TevKV3ImportOperation::changeLocationInfoWithFullPath_latitude_longitude_insertIfNot_fileDBMgr(
                      p, 10.5f, 20.25f, true, nullptr, &problem),
                  c.answer)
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
    EXPECT_FALSE(TevKV3ImportOperation::changeLocationInfoWithFullPath_latitude_longitude_insertIfNot_fileDBMgr(
        a, 91.0f, 0.0f, true, nullptr, &problem));
    EXPECT_FALSE(catalogued(a));
}

} // namespace
