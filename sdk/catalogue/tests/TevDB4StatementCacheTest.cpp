#include "sdk/catalogue/TevDB4Store.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

std::int64_t answer(TevDB4Connection& conn, const char* sql)
{
    TevDB4Statement st = conn.prepare(sql);
    EXPECT_TRUE(st.valid()) << sql;
    if (!st.valid() || st.step() != SQLITE_ROW)
        return -1;
    return st.int64(0);
}

} // namespace

TEST(TevDB4StatementCache, StatementsAreCachedByTheirTextNotItsAddress)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    TevDB4Connection conn(db);

    // One buffer holding statements built at run time, one after the other.
    char text[32];
    for (int n : {1, 2, 3, 2}) {
        std::snprintf(text, sizeof text, "SELECT %d", n);
        EXPECT_EQ(answer(conn, text), n) << text;
    }
    // The same text from elsewhere is the same statement and answers alike.
    const std::string copy = "SELECT 3";
    EXPECT_EQ(answer(conn, copy.c_str()), 3);
    EXPECT_EQ(answer(conn, "SELECT 3"), 3);

    // A text that does not prepare is refused each time and never cached.
    EXPECT_FALSE(conn.prepare("SELEKT 1").valid());
    EXPECT_FALSE(conn.prepare("SELEKT 1").valid());
}
