/*
 * Checks the name and version texts, the region code taken from locale names and environment
 * variables, and the file type tables of one shared information object. The first test calls the
 * create function and expects the getter to return the same pointer, and later tests that need the
 * object use the getter. The environment test changes process-wide variables and puts them back at
 * its end.
 */
#include "sdk/core/ZRInformation.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

namespace {

TEST(ZRInformation, NamesAndVersions)
{
    ZRInformation* info = ZRInformation::createInformationObject();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(ZRInformation::getInformationObject(), info);
    EXPECT_EQ(info->getApplicationName(), "TEVARNE Lumio 3");
    EXPECT_EQ(info->getLanguageName(), "ENU");
    // A version is dotted digits: readers strip letters and compare it.
    for (const std::string& v : {info->getVersion(), info->getVersionForWeb()}) {
        ASSERT_FALSE(v.empty());
        EXPECT_EQ(v.find_first_not_of("0123456789."), std::string::npos) << v;
        EXPECT_NE(v.front(), '.');
    }
}

TEST(ZRInformation, RegionCodeFromLocaleNames)
{
    struct Case {
        const char* locale;
        const char* region;
    };
    // A region counts only as two capital letters after the underscore, with any encoding or
    // modifier cut off: "sr_RS@latin" gives "RS", while "en_usa" and "en_us.UTF-8" give nothing.
    const Case cases[] = {
        {"zh_CN.UTF-8", "CN"}, {"de_AT", "AT"},    {"en_US.UTF-8@euro", "US"}, {"sr_RS@latin", "RS"},
        {"C", ""},             {"POSIX", ""},      {"C.UTF-8", ""},            {"en", ""},
        {"en_usa", ""},        {"en_us.UTF-8", ""}, {"", ""},                   {"_", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZRInformation::regionCodeOfLocaleName(c.locale), c.region) << c.locale;
}

TEST(ZRInformation, RegionCodeFollowsTheEnvironmentOrder)
{
    const char* saved[3];
    const char* names[3] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    // The pointer from getenv may go stale once setenv or unsetenv runs, so the text is copied.
    // Afterwards saved[i] only tells whether the variable was set.
    std::string copies[3];
    for (int i = 0; i < 3; ++i) {
        saved[i] = std::getenv(names[i]);
        if (saved[i])
            copies[i] = saved[i];
    }
    auto* info = ZRInformation::getInformationObject();
    setenv("LANG", "fr_FR.UTF-8", 1);
    setenv("LC_MESSAGES", "ja_JP.UTF-8", 1);
    // All three variables now name different regions, so each unsetenv below shows which one comes
    // next: LC_ALL, then LC_MESSAGES, then LANG.
    setenv("LC_ALL", "zh_CN.UTF-8", 1);
    EXPECT_EQ(info->regionCodeStringOfCurrentUser(), "CN");
    unsetenv("LC_ALL");
    EXPECT_EQ(info->regionCodeStringOfCurrentUser(), "JP");
    unsetenv("LC_MESSAGES");
    EXPECT_EQ(info->regionCodeStringOfCurrentUser(), "FR");
    unsetenv("LANG");
    EXPECT_EQ(info->regionCodeStringOfCurrentUser(), "");
    for (int i = 0; i < 3; ++i) {
        if (saved[i])
            setenv(names[i], copies[i].c_str(), 1);
        else
            unsetenv(names[i]);
    }
}

TEST(ZRInformation, FileTypeTables)
{
    auto* info = ZRInformation::getInformationObject();
    // Shared by all three tables, so an extension that appears in both the image and the movie
    // table fails as well.
    std::set<std::string> all;
    for (const pf::Array& table :
         {info->getDealedImageFileTypes(), info->getDealedMovieFileTypes(), info->getDealedSoundFileTypes()}) {
        ASSERT_FALSE(table.empty());
        for (const pf::Value& record : table) {
            EXPECT_FALSE(record["string"].stringValue().empty());
            ASSERT_TRUE(record["extensions"].isArray());
            EXPECT_FALSE(record["extensions"].arrayValue().empty());
            for (const pf::Value& e : record["extensions"].arrayValue()) {
                const std::string ext = e.stringValue();
                EXPECT_EQ(ext.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789"), std::string::npos) << ext;
                EXPECT_TRUE(all.insert(ext).second) << ext << " listed twice";
            }
        }
    }
    for (const char* ext : {"jpg", "tif", "dng", "mov", "mp4", "wav"})
        EXPECT_TRUE(all.count(ext)) << ext;
    EXPECT_EQ(info->getDealedImageFileTypes()[0]["string"].stringValue(), "JPEG");
}

} // namespace
