/*
 * Tests the lookup of localized texts by ID and the filling of printf-like placeholders. The table
 * tests load tab-separated lines from memory or from a file, then look IDs up either raw or with
 * escapes replaced. Refused loads are followed by a lookup, to show that the earlier table
 * survived. The formatting tests compare results across argument kinds, widths and malformed
 * directives, without any table.
 */
#include "sdk/core/ZRFormatString.h"
#include "sdk/core/ZRLocalize.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

// The doubled backslashes put a real backslash and a letter into the table, which only the
// replacing lookup turns into a newline, tab or quote. One line ends in CR LF, and its expected
// text holds no CR.
const char* kTable =
    "# comment line\n"
    "IDGZ_ABOUT_VERSION\tVersion %s\n"
    "\n"
    "IDGM_KL3_DELETING_OLD_CACHE_FILE\tDeleting old cache files...\\nPlease wait.\r\n"
    "IDGZ_QUOTE\tSay \\\"%s\\\" \\\\ done\\t!\n"
    "IDGZ_EMPTY\t\n"
    "IDGZ_UNICODE\tCaf\xC3\xA9 \xE5\x86\x99\xE7\x9C\x9F\n";

TEST(ZRLocalize, LooksUpTextsAndAnswersNGForMissingIDs)
{
    ZRLocalize table;
    ASSERT_TRUE(table.loadTableFromText(kTable).ok());
    struct Case {
        const char* id;
        const char* raw;
        const char* replaced;
    };
    // An ID with an empty text answers the empty text, whereas an unknown ID answers "_NG_".
    // hasLocalizedString below tells the two apart as well.
    const Case cases[] = {
        {"IDGZ_ABOUT_VERSION", "Version %s", "Version %s"},
        {"IDGM_KL3_DELETING_OLD_CACHE_FILE", "Deleting old cache files...\\nPlease wait.",
         "Deleting old cache files...\nPlease wait."},
        {"IDGZ_QUOTE", "Say \\\"%s\\\" \\\\ done\\t!", "Say \"%s\" \\ done\t!"},
        {"IDGZ_EMPTY", "", ""},
        {"IDGZ_UNICODE", "Caf\xC3\xA9 \xE5\x86\x99\xE7\x9C\x9F", "Caf\xC3\xA9 \xE5\x86\x99\xE7\x9C\x9F"},
        {"IDGZ_NOT_THERE", "_NG_", "_NG_"},
        {"", "_NG_", "_NG_"},
        {"idgz_about_version", "_NG_", "_NG_"}, // IDs are exact
    };
    for (const Case& c : cases) {
        EXPECT_EQ(table.getLocalizedString(c.id), c.raw) << c.id;
        EXPECT_EQ(table.getLocalizedStringWithReplaceEscape(c.id), c.replaced) << c.id;
    }
    EXPECT_TRUE(table.hasLocalizedString("IDGZ_EMPTY"));
    EXPECT_FALSE(table.hasLocalizedString("IDGZ_NOT_THERE"));
}

TEST(ZRLocalize, MalformedTablesAreRefusedAndTheOldTableStays)
{
    ZRLocalize table;
    ASSERT_TRUE(table.loadTableFromText("IDGZ_A\tfirst\n").ok());
    struct Case {
        const char* text;
        const char* line;
    };
    const Case cases[] = {
        {"IDGZ_A\tok\nIDGZ_NOTAB text\n", "line 2"},
        {"IDGZ A\ttext\n", "line 1"},
        {"\tno id\n", "line 1"},
        {"IDGZ_A\tbad \xFF byte\n", "line 1"},
        {"IDGZ_A\tone\nIDGZ_A\ttwo\n", "line 2"},
        {"IDGZ_A\ttwo\ttabs\n", "line 1"},
        {"\n\n# c\nIDGZ_B\t\xC3\n", "line 4"},
    };
    for (const Case& c : cases) {
        auto st = table.loadTableFromText(c.text);
        EXPECT_FALSE(st.ok()) << c.text;
        EXPECT_NE(st.errorMessage().find(c.line), std::string::npos) << st.errorMessage();
        // Each refused text that defines IDGZ_A gives it another value than "first", so a partly
        // applied load would show here.
        EXPECT_EQ(table.getLocalizedString("IDGZ_A"), "first");
    }
}

// The same ID with the same text is accepted twice, while the refusal test above shows that the
// same ID with a different text is an error.
TEST(ZRLocalize, ARepeatedLineIsOneEntry)
{
    ZRLocalize table;
    ASSERT_TRUE(table.loadTableFromText("IDGZ_A\tsame\nIDGZ_B\tother\nIDGZ_A\tsame\n").ok());
    EXPECT_EQ(table.getLocalizedString("IDGZ_A"), "same");
    EXPECT_EQ(table.getLocalizedString("IDGZ_B"), "other");
}

TEST(ZRLocalize, LoadsFromFileAndReportsMissingFile)
{
    // The process ID in the folder name keeps test runs going on at the same time out of each
    // other's files.
    const std::string dir = std::filesystem::temp_directory_path() / ("zrlocalize-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/localizeStrings.tlc";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is loaded. The text starts with a UTF-8 byte order mark, which must not
    // become part of the first ID.
    std::ofstream(path) << "\xEF\xBB\xBFIDGZ_FILE\tfrom file\r\n";
    ZRLocalize table;
    ASSERT_TRUE(table.loadTableFromFile(path).ok());
    EXPECT_EQ(table.getLocalizedString("IDGZ_FILE"), "from file");
    auto st = table.loadTableFromFile(dir + "/missing.tlc");
    EXPECT_FALSE(st.ok());
    EXPECT_NE(st.errorMessage().find("missing.tlc"), std::string::npos);
    EXPECT_EQ(table.getLocalizedString("IDGZ_FILE"), "from file");
    std::filesystem::remove_all(dir);
}

TEST(ZRLocalize, ShippedTableLoadsIntoTheSingleton)
{
    const std::string path = std::string(LUMIO_BUILD_BUNDLE_DIR) + "/Resources/localizeStrings.tlc";
    ASSERT_TRUE(std::filesystem::exists(path)) << path;
    auto st = ZRLocalize::localizeObject(path);
    // The load must succeed before the getter is used, hence the ASSERT: the checks below would
    // say nothing about the shipped table otherwise.
    ASSERT_TRUE(st.ok()) << st.errorMessage();
    EXPECT_EQ(ZRLocalize::getLocalizeObject(), ZRLocalize::getLocalizeObject());
    EXPECT_EQ(ZRLocalize::getLocalizeObject()->getLocalizedString("IDGZ_SURELY_NOT_AN_ID"), "_NG_");
}

TEST(ZRFormatString, FillsPlaceholders)
{
    struct Case {
        const char* format;
        std::vector<ZRFormatArgument> args;
        const char* expected;
    };
    // Width and precision count characters, not bytes: the two-byte letter under "%3s" gets two
    // spaces, and "%.2s" keeps two letters that take three bytes.
    const std::vector<Case> cases = {
        {"%2d%%", {0}, " 0%"},
        {"%2d%%", {7}, " 7%"},
        {"%2d%%", {100}, "100%"},
        {"%d%%", {55}, "55%"},
        {"%d %%", {3}, "3 %"},
        {"%d/%d", {3, 10}, "3/10"},
        {"Version %s", {"3.0.0"}, "Version 3.0.0"},
        {"%@ - %@", {"a", "b"}, "a - b"},
        {"%@ (%u)", {"Album", 4u}, "Album (4)"},
        {"%04d%02d%02d", {2024, 3, 9}, "20240309"},
        {"%.1f%%", {12.345}, "12.3%"},
        {"%f", {1.5}, "1.500000"},
        {"%5s|%-5s|", {"ab", "cd"}, "   ab|cd   |"},
        {"%3s|", {"\xC3\xA9"}, "  \xC3\xA9|"}, // width counts characters
        {"%.2s", {"\xC3\xA9t\xC3\xA9"}, "\xC3\xA9t"},
        {"%ld %lld %llu %qd", {1, -2, 3u, 4}, "1 -2 3 4"},
        {"%+d % d %05d %-4d|", {5, 6, -42, 7}, "+5  6 -0042 7   |"},
        {"%x %X", {255, 255}, "ff FF"},
        {"%d", {-9223372036854775807ll - 1}, "-9223372036854775808"},
        {"%llu", {18446744073709551615ull}, "18446744073709551615"},
        // Conversions between kinds.
        {"%s", {42}, "42"},
        {"%d", {"text"}, "text"},
        {"%d", {3.9}, "3"},
        {"%.2f", {2}, "2.00"},
        // Missing arguments become empty text; extra arguments are ignored.
        {"%d of %d", {1}, "1 of "},
        {"%s", {}, ""},
        {"no placeholders", {1, 2}, "no placeholders"},
        // A '%' that starts no placeholder stays.
        {"100%", {}, "100%"},
        {"%", {}, "%"},
        {"50% off", {}, "50% off"},
        {"%q", {1}, "%q"},
        {"%%d", {1}, "%d"},
        {"%%%d", {1}, "%1"},
        {"%n%p", {1}, "%n%p"}, // never writes memory or pointers
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ZRFormatString(c.format, c.args), c.expected) << c.format;
    }
    // A NUL after '%' (a localised text may hold one) is no length modifier:
    // the directive stays as written and the letter after it stays text.
    using namespace std::string_literals;
    // The s suffix builds strings with their full length, whereas a plain char pointer would end
    // at the first NUL. A directive broken by a NUL uses up no argument: in the second case "%d"
    // still receives "x", not 3.
    const struct {
        std::string format;
        std::vector<ZRFormatArgument> args;
        std::string expected;
    } withNul[] = {
        {"a%\0d b"s, {7}, "a%\0d b"s},
        {"%\0s|%d"s, {"x", 3}, "%\0s|x"s},
        {"%l\0d"s, {1}, "%l\0d"s},
        {"%\0"s, {1}, "%\0"s},
    };
    for (const auto& c : withNul)
        EXPECT_EQ(ZRFormatString(c.format, c.args), c.expected) << c.format.size();
    // A huge width is bounded, not an allocation of gigabytes.
    const std::string wide = ZRFormatString("%99999999999d|", {1});
    // At most 10001 characters may come before the closing bar, which must still be there after
    // the width is cut.
    EXPECT_LE(wide.size(), 10002u);
    EXPECT_EQ(wide.back(), '|');
}

// German writes a comma as the decimal mark, so a formatter that follows LC_NUMERIC would give
// "2,5". The locale belongs to the whole process and is set back to "C" before the check can fail.
TEST(ZRFormatString, RealsIgnoreTheUserLocale)
{
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    const std::string text = ZRFormatString("%.1f", {2.5});
    std::setlocale(LC_NUMERIC, "C");
    EXPECT_EQ(text, "2.5");
}

} // namespace
