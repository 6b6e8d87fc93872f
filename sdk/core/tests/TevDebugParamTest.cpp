/*
 * Checks how TevDebugParam reads its overrides from a property list, and what it answers when that
 * file is absent or damaged. The fixture points XDG_CONFIG_HOME at a fresh temporary folder before
 * each test body runs, so the user's own settings are neither read nor overwritten. Tests that
 * need a file write it first and create the TevDebugParam object afterwards.
 */
#include "sdk/core/TevDebugParam.h"

#include "platform/PropertyList.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class TevDebugParamTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A writable array, because mkdtemp puts the name it chose into the template itself.
        char tmpl[] = "/tmp/tevdebug-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        const char* old = std::getenv("XDG_CONFIG_HOME");
        // Kept apart from the text so that TearDown can tell a variable set to an empty string
        // from one that was not set. The text is copied before setenv, which may invalidate the
        // pointer from getenv.
        had_ = old != nullptr;
        if (old)
            old_ = old;
        setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
    }
    void TearDown() override
    {
        if (had_)
            setenv("XDG_CONFIG_HOME", old_.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        fs::remove_all(dir_);
    }
    void writeParameters(const pf::Dictionary& d)
    {
        // The temporary folder starts out empty, so the subfolder has to be made before the file.
        fs::create_directories(dir_ + "/TEVARNE");
        auto st = pf::PropertyList::writeToFile(pf::Value(d), TevDebugParam::defaultFilePath());
        ASSERT_TRUE(st.ok()) << st.errorMessage();
    }
    std::string dir_;
    std::string old_;
    bool had_ = false;
};

TEST_F(TevDebugParamTest, FileLivesInTheConfigFolder)
{
    EXPECT_EQ(TevDebugParam::defaultFilePath(), dir_ + "/TEVARNE/TevDebugParam.plist");
}

TEST_F(TevDebugParamTest, AbsentFileOverridesNothing)
{
    TevDebugParam params;
    EXPECT_TRUE(params.loadError().empty());
    EXPECT_FALSE(params.hasParameter(TevDebugDBFreeSpaceMin));
    EXPECT_FALSE(params.boolForKey("SkipCheckSystemEnvironment"));
    EXPECT_FALSE(params.integerForKey(TevDebugDBAutoCacheClearSize).has_value());
    EXPECT_FALSE(params.doubleForKey(TevDebugDBAutoCacheClearTarget).has_value());
    EXPECT_TRUE(params.parameterForKey(TevDebugDBFreeSpaceMin).isNil());
}

TEST_F(TevDebugParamTest, ReadsOverridesOfEachKind)
{
    // The integer 21474836480 does not fit in 32 bits. The texts "1048576" and "YES" are to be
    // read as a number and a truth value, while "12abc" must give no number at all rather than 12.
    writeParameters({
        {"SkipCheckSystemEnvironment", pf::Value(true)},
        {TevDebugDBAutoCacheClearSize, pf::Value(std::int64_t(21474836480))},
        {TevDebugDBAutoCacheClearTarget, pf::Value(0.25)},
        {TevDebugDBFreeSpaceMin, pf::Value("1048576")},
        {TevDebugDBFreeSpaceIgnoreDate, pf::Value(false)},
        {"AsText", pf::Value("YES")},
        {"NotANumber", pf::Value("12abc")},
    });
    TevDebugParam params;
    EXPECT_TRUE(params.loadError().empty()) << params.loadError();
    EXPECT_TRUE(params.boolForKey("SkipCheckSystemEnvironment"));
    EXPECT_EQ(params.integerForKey(TevDebugDBAutoCacheClearSize), 21474836480);
    // The fallback of -1 turns a missing value into a failed comparison instead of an exception.
    EXPECT_DOUBLE_EQ(params.doubleForKey(TevDebugDBAutoCacheClearTarget).value_or(-1), 0.25);
    EXPECT_EQ(params.integerForKey(TevDebugDBFreeSpaceMin), 1048576);
    // An override of false is still an override: hasParameter tells it from an absent key, which
    // boolForKey alone cannot.
    EXPECT_TRUE(params.hasParameter(TevDebugDBFreeSpaceIgnoreDate));
    EXPECT_FALSE(params.boolForKey(TevDebugDBFreeSpaceIgnoreDate));
    EXPECT_TRUE(params.boolForKey("AsText"));
    EXPECT_FALSE(params.integerForKey("NotANumber").has_value());
    EXPECT_EQ(params.integerForKey(TevDebugDBAutoCacheClearTarget), 0); // a real read as whole number
    EXPECT_FALSE(params.hasParameter("Other"));
}

TEST_F(TevDebugParamTest, DamagedFileOverridesNothingAndSaysWhy)
{
    fs::create_directories(dir_ + "/TEVARNE");
    const char* damaged[] = {
        "<?xml version=\"1.0\"?><plist><dict><key>SkipCheckSystemEnvironment</key><true/>",
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><true/></array></plist>",
        "\x00\x01garbage",
    };
    for (const char* text : damaged) {
        // The stream is a temporary that is closed at the end of this statement, so the text is on
        // disk before the object below is made.
        std::ofstream(TevDebugParam::defaultFilePath(), std::ios::binary | std::ios::trunc) << text;
        TevDebugParam params;
        EXPECT_FALSE(params.loadError().empty()) << text;
        EXPECT_FALSE(params.boolForKey("SkipCheckSystemEnvironment")) << text;
    }
}

} // namespace
