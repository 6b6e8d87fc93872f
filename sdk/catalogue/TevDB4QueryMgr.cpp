/*
 * Turns a choice of files into a query object and, later, into SQL. The manager checks the
 * arguments and stores them as conditions beside the store; nothing is read at that point. When a
 * query is counted, the conditions pick one of a fixed set of literal statements, and the values
 * are bound to its numbered parameters. Statement text and bindings must stay in step, because
 * those numbers link them.
 */
#include "sdk/catalogue/ITevDB4QueryMgr.h"
#include "sdk/catalogue/TevDB4Object.h"
#include "sdk/catalogue/TevDB4Statements.h"
#include "sdk/catalogue/TevKV3Date.h"

#include <sqlite3.h>

namespace {

#define TEVDB4_SELECT_FILES "SELECT " TEVDB4_FILE_COLUMNS " FROM files "
// file_id breaks ties, so files with equal dates, or equal names below, come in the same order on
// each run.
#define TEVDB4_BY_DATE " ORDER BY shooting_date, file_id"
#define TEVDB4_BY_NAME " ORDER BY name, file_id"
// One bound value serves both places: 0 makes the first test true for every row, while 2 leaves
// just the files whose record_type is 2.
#define TEVDB4_WHERE_ALL "WHERE (?1 = 0 OR record_type = ?1)"
#define TEVDB4_WHERE_RANGE "WHERE shooting_date BETWEEN ?2 AND ?3"
#define TEVDB4_WHERE_UPLOAD "WHERE upload_flag <> 0"
#define TEVDB4_WHERE_FAVORITE "WHERE favorite <> 0"

// Literal texts, so that every statement is prepared once per connection.
const char* sqlOf(const TevDB4QueryConditions& q, bool count)
{
    using K = TevDB4QueryConditions::Kind;
    // Any other order falls through to sorting by date, which is why the Create methods that take
    // an order check it with validOrder first. Counts and the flag kinds ignore it.
    const bool byName = q.order == kTevDB4FileOrderFileName;
    switch (q.kind) {
    case K::All:
        return count ? "SELECT count(*) FROM files " TEVDB4_WHERE_ALL
               : byName ? TEVDB4_SELECT_FILES TEVDB4_WHERE_ALL TEVDB4_BY_NAME
                        : TEVDB4_SELECT_FILES TEVDB4_WHERE_ALL TEVDB4_BY_DATE;
    case K::ShootingDateRange:
        return count ? "SELECT count(*) FROM files " TEVDB4_WHERE_RANGE
               : byName ? TEVDB4_SELECT_FILES TEVDB4_WHERE_RANGE TEVDB4_BY_NAME
                        : TEVDB4_SELECT_FILES TEVDB4_WHERE_RANGE TEVDB4_BY_DATE;
    case K::UploadFlag:
        return count ? "SELECT count(*) FROM files " TEVDB4_WHERE_UPLOAD
                     : TEVDB4_SELECT_FILES TEVDB4_WHERE_UPLOAD TEVDB4_BY_DATE;
    case K::Favorite:
        return count ? "SELECT count(*) FROM files " TEVDB4_WHERE_FAVORITE
                     : TEVDB4_SELECT_FILES TEVDB4_WHERE_FAVORITE TEVDB4_BY_DATE;
    }
    return nullptr;
}

bool validOrder(std::int32_t order)
{
    return order == kTevDB4FileOrderShootingDate || order == kTevDB4FileOrderFileName;
}

class QueryMgr final : public TevDB4Object<ITevDB4QueryMgr> {
public:
    explicit QueryMgr(std::shared_ptr<TevDB4Store> s) : store_(std::move(s)) {}

    TevDB4Result CreateQueryAllFiles(std::int32_t recordType, std::int32_t order, ITevDB4Query** out) override
    {
        if (!out || !validOrder(order) || recordType < 0)
            return TevDB4Fail(kTevDB4_ErrInvalidArg, "invalid query");
        TevDB4QueryConditions q;
        q.kind = TevDB4QueryConditions::Kind::All;
        q.recordType = recordType;
        q.order = order;
        *out = new TevDB4Query(store_, q);
        return kTevDB4_OK;
    }

    TevDB4Result CreateQueryShootingDateRange(std::int32_t order, const pf::Date& first, const pf::Date& last,
                                              ITevDB4Query** out) override
    {
        if (!out || !validOrder(order))
            return TevDB4Fail(kTevDB4_ErrInvalidArg, "invalid query");
        TevDB4QueryConditions q;
        q.kind = TevDB4QueryConditions::Kind::ShootingDateRange;
        q.order = order;
        // A bound that converts to 0 is no catalogue date. At the start it becomes 1, so with an
        // end of 500 the range is 1 to 500 and undated files, stored as 0, stay out; at the end it
        // is refused. A start after the end is accepted and matches nothing.
        q.first = TevKV3Date::ullValueWithDate(first);
        q.last = TevKV3Date::ullValueWithDate(last);
        if (q.first == 0)
            q.first = 1; // files without a date are never in a range
        if (q.last == 0)
            return TevDB4Fail(kTevDB4_ErrInvalidArg, "the end of the range is not a catalogue date");
        *out = new TevDB4Query(store_, q);
        return kTevDB4_OK;
    }

    TevDB4Result CreateQueryUploadFlag(ITevDB4Query** out) override
    {
        return flagQuery(TevDB4QueryConditions::Kind::UploadFlag, out);
    }

    TevDB4Result CreateQueryFavorite(ITevDB4Query** out) override
    {
        return flagQuery(TevDB4QueryConditions::Kind::Favorite, out);
    }

private:
    // A query of the files with a flag set, by shooting date.
    TevDB4Result flagQuery(TevDB4QueryConditions::Kind kind, ITevDB4Query** out)
    {
        if (!out)
            return kTevDB4_ErrInvalidArg;
        // recordType and order keep their defaults, as the SQL for the flag kinds reads neither.
        TevDB4QueryConditions q;
        q.kind = kind;
        *out = new TevDB4Query(store_, q);
        return kTevDB4_OK;
    }

    std::shared_ptr<TevDB4Store> store_;
};

} // namespace

TevDB4Statement TevDB4PrepareQuery(TevDB4Connection& conn, const TevDB4QueryConditions& conditions, bool count)
{
    TevDB4Statement st = conn.prepare(sqlOf(conditions, count));
    // The indexes are the numbers in the SQL text: ?1 for the record type, ?2 and ?3 for the
    // range. The flag kinds have no parameters.
    if (conditions.kind == TevDB4QueryConditions::Kind::All)
        st.bind(1, conditions.recordType);
    else if (conditions.kind == TevDB4QueryConditions::Kind::ShootingDateRange)
        st.bind(2, conditions.first).bind(3, conditions.last);
    return st;
}

TevDB4Result TevDB4Query::GetCount(std::uint32_t* count)
{
    if (!count)
        return kTevDB4_ErrInvalidArg;
    // A failed count leaves *count as it was.
    return store->read([&](TevDB4Connection& c) -> TevDB4Result {
        TevDB4Statement st = TevDB4PrepareQuery(c, conditions, true);
        return TevDB4ReadCount(st, c, count, "cannot count the files");
    });
}

ITevDB4Unknown* TevDB4MakeQueryMgr(std::shared_ptr<TevDB4Store> store)
{
    return new QueryMgr(std::move(store));
}
