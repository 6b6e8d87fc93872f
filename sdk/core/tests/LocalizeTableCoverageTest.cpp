// Every text ID that the program's code names has an English text in the shipped table.
#include "sdk/core/ZRLocalize.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

std::set<std::string> idsNamedInCode()
{
    // The quotes belong to the match, so an ID counts only when it is a complete string literal;
    // one put together at run time is not found. Group 1 is the ID without its quotes.
    static const std::regex id(R"re("((IDGZ|IDGM|IDIS|IDSS|IDH)_[A-Z0-9_]+)")re");
    std::set<std::string> ids;
    const fs::path root(LUMIO_SOURCE_DIR);
    for (const char* top : {"app", "sdk", "platform", "frameworks", "plugins", "libraries", "helpers"}) {
        // The directory iterator throws on a folder that does not exist.
        if (!fs::exists(root / top))
            continue;
        for (const auto& entry : fs::recursive_directory_iterator(root / top)) {
            const auto& p = entry.path();
            if (!entry.is_regular_file() || (p.extension() != ".cpp" && p.extension() != ".h"))
                continue;
            // An ID that only tests name needs no text.
            if (p.string().find("/tests/") != std::string::npos)
                continue;
            std::ifstream in(p);
            std::stringstream text;
            text << in.rdbuf();
            const std::string s = text.str();
            for (std::sregex_iterator it(s.begin(), s.end(), id), end; it != end; ++it)
                ids.insert((*it)[1].str());
        }
    }
    return ids;
}

TEST(LocalizeTable, EveryIDTheCodeNamesHasAnEnglishText)
{
    ZRLocalize table;
    const fs::path path = fs::path(LUMIO_SOURCE_DIR) / "sdk/core/resources/localizeStrings.tlc";
    // Stops here if the table cannot be loaded; otherwise every ID would be reported as missing.
    ASSERT_TRUE(table.loadTableFromFile(path.string()).ok()) << path;
    const auto ids = idsNamedInCode();
    // EXPECT rather than ASSERT, so that one run lists all the missing IDs.
    for (const auto& id : ids)
        EXPECT_TRUE(table.hasLocalizedString(id)) << id << " has no text in " << path;
}

} // namespace
