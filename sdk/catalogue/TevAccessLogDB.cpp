/*
 * Gathers usage events in memory and writes them to the catalogue database in one batch. The add
 * methods only append entries to a list that belongs to the object; commit() takes the list, turns
 * each entry into one SQL statement and passes them all to the store in a single write call. A
 * process-wide ready flag and the object's own agreement flag decide at commit time, not when an
 * event is added, whether the batch is stored. The export reads the three tables back and writes
 * them out as a property list.
 */
#include "sdk/catalogue/TevAccessLogDB.h"

#include "sdk/catalogue/TevDB4Store.h"

#include "platform/PropertyList.h"

#include <sqlite3.h>

#include <atomic>

namespace {
// Shared by all usage-log objects; atomic, so one thread may set it while another commits.
std::atomic<bool> g_ready {false};
} // namespace

void TevAccessLogDB::setAccessLogIsReady(bool ready)
{
    g_ready = ready;
}

bool TevAccessLogDB::accessLogIsReady()
{
    return g_ready;
}

void TevAccessLogDB::addLogDataFlagWithLogType_flag(std::uint32_t logType, std::uint64_t flag)
{
    // SQLite integers are signed 64-bit, so the flag bits travel as a signed value with the same
    // bit pattern.
    pending_.push_back({Entry::Flag, logType, std::int64_t(flag), {}});
}

void TevAccessLogDB::addHistoryData(std::int64_t historyID)
{
    pending_.push_back({Entry::History, 0, historyID, {}});
}

void TevAccessLogDB::addConnectedDeviceWithModelName(const std::string& modelName)
{
    if (!modelName.empty())
        pending_.push_back({Entry::Device, 0, 1, modelName});
}

void TevAccessLogDB::incrementLogDataCountWithLogType_withCount(std::uint32_t logType, std::int64_t count)
{
    pending_.push_back({Entry::Count, logType, count, {}});
}

bool TevAccessLogDB::commit()
{
    // The list is emptied before any check, so entries are dropped when logging is not ready or
    // not agreed, and a failed write does not leave them for the next commit.
    std::vector<Entry> entries = std::move(pending_);
    pending_.clear();
    // Dropping the entries counts as success; false is kept for a store that is absent or refuses
    // the write.
    if (entries.empty() || !g_ready || !agreed_)
        return true;
    auto store = TevDB4RequireStore();
    if (!store)
        return false;
    // Taken once, so all history entries of a batch carry the same date, however far apart they
    // were added.
    const double now = pf::Date::now().secondsSinceReferenceDate;
    return store->writeNow([&](TevDB4Connection& c) -> TevDB4Result {
        for (const auto& e : entries) {
            // The statements share one parameter numbering: ?1 log type, ?2 value, ?3 date, ?4
            // model name. The binding below must fill the numbers that the chosen statement uses.
            TevDB4Statement st = [&] {
                switch (e.kind) {
                // Flags merge by OR while counts add up: stored flags 1 with new flag 4 give 5,
                // and a repeated 4 still gives 5.
                case Entry::Flag:
                    return c.prepare("INSERT INTO access_log_counts (log_type, flags) VALUES (?1, ?2) "
                                     "ON CONFLICT (log_type) DO UPDATE SET flags = flags | ?2");
                case Entry::Count:
                    return c.prepare("INSERT INTO access_log_counts (log_type, count) VALUES (?1, ?2) "
                                     "ON CONFLICT (log_type) DO UPDATE SET count = count + ?2");
                case Entry::History:
                    return c.prepare("INSERT INTO access_log_history (history_id, date) VALUES (?2, ?3)");
                case Entry::Device:
                    break;
                }
                return c.prepare("INSERT INTO access_log_devices (model_name, count) VALUES (?4, 1) "
                                 "ON CONFLICT (model_name) DO UPDATE SET count = count + 1");
            }();
            if (e.kind == Entry::Flag || e.kind == Entry::Count)
                st.bind(1, e.logType).bind(2, e.value);
            else if (e.kind == Entry::History)
                st.bind(2, e.value).bind(3, now);
            else
                st.bind(4, e.text);
            const int rc = st.step();
            if (rc != SQLITE_DONE)
                return TevDB4FailSqlite(rc, c, "cannot store the usage counts");
        }
        return kTevDB4_OK;
    }) == kTevDB4_OK;
}

std::string TevAccessLogDB::debugFilePath()
{
    auto store = TevDB4Store::shared();
    return store ? store->folder() + "/AccessLogDebug.plist" : std::string();
}

bool TevAccessLogDB::exportLogToDebugFile()
{
    auto store = TevDB4RequireStore();
    if (!store)
        return false;
    pf::Array counts, history, devices;
    const TevDB4Result r = store->read([&](TevDB4Connection& c) -> TevDB4Result {
        TevDB4Statement a = c.prepare("SELECT log_type, flags, count FROM access_log_counts ORDER BY log_type");
        int rc;
        // The loop ends on the first result that is not a row; only SQLITE_DONE means the table
        // was read to its end.
        while ((rc = a.step()) == SQLITE_ROW)
            counts.push_back(pf::Dictionary {{"logType", a.int64(0)}, {"flags", a.int64(1)}, {"count", a.int64(2)}});
        if (rc != SQLITE_DONE)
            return TevDB4FailSqlite(rc, c, "cannot read the usage counts");
        TevDB4Statement h = c.prepare("SELECT history_id, date FROM access_log_history ORDER BY seq");
        while ((rc = h.step()) == SQLITE_ROW)
            history.push_back(pf::Dictionary {{"historyID", h.int64(0)}, {"date", pf::Date {h.real(1)}}});
        if (rc != SQLITE_DONE)
            return TevDB4FailSqlite(rc, c, "cannot read the usage history");
        TevDB4Statement d = c.prepare("SELECT model_name, count FROM access_log_devices ORDER BY model_name");
        while ((rc = d.step()) == SQLITE_ROW)
            devices.push_back(pf::Dictionary {{"modelName", d.text(0)}, {"count", d.int64(1)}});
        if (rc != SQLITE_DONE)
            return TevDB4FailSqlite(rc, c, "cannot read the connected devices");
        return kTevDB4_OK;
    });
    if (r != kTevDB4_OK)
        return false;
    pf::Value out(pf::Dictionary {{"counts", std::move(counts)}, {"history", std::move(history)},
                                  {"devices", std::move(devices)}});
    // Empty tables still give a file, with empty arrays.
    return pf::PropertyList::writeToFile(out, debugFilePath()).ok();
}
