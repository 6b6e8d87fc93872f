// Helpers of the GPS-log tests: a catalogue with log files, and a manager that
// passes every call to the real one but can be told to fail some of them.
#pragma once

#include "sdk/catalogue/tests/CatalogueTestSupport.h"

#include "sdk/catalogue/ITevDB4GPSLogDBMgr.h"
#include "sdk/catalogue/TevKV3Date.h"

#include <set>

namespace gpslog_test {

using catalogue_test::CatalogueTest;

// EXPECT_EQ records a failure but does not stop, so after a failed creation the test goes on with
// whatever mgr holds.
inline TevDB4Ref<ITevDB4GPSLogDBMgr> gpsManager()
{
    TevDB4Ref<ITevDB4GPSLogDBMgr> mgr;
    EXPECT_EQ(TevDB4_CreateInstance(IID_ITevDB4GPSLogDBMgr, mgr.put()), kTevDB4_OK);
    return mgr;
}

// A log file with points at the given reference-date seconds.
inline std::uint64_t addLogFile(ITevDB4GPSLogDBMgr* mgr, const std::string& path, std::uint32_t flags,
                                const std::vector<double>& times)
{
    // Starts at 0, so a failed insertion does not leave the caller with an indeterminate id.
    std::uint64_t id = 0;
    EXPECT_EQ(mgr->InsertLogFileRecord(path, std::filesystem::path(path).filename().string(), flags, &id), kTevDB4_OK);
    // All points share one position and differ only in time, so a test can tell them apart by
    // their dates alone. Times {10, 20} give two points at 35, 139.
    for (double t : times)
        EXPECT_EQ(mgr->InsertLogRecord(id, pf::Date{t}, 35.0f, 139.0f, nullptr), kTevDB4_OK);
    return id;
}

// Expected values go through the same conversion as the catalogue's dates, so tests can be written
// in plain seconds.
inline std::uint64_t ull(double t)
{
    return TevKV3Date::ullValueWithDate(pf::Date{t});
}

// Forwards to a real manager; the named operations answer kTevDB4_ErrDatabase.
class FaultyGPSLogDBMgr final : public ITevDB4GPSLogDBMgr {
public:
    explicit FaultyGPSLogDBMgr(ITevDB4GPSLogDBMgr* real) : real_(TevDB4Ref<ITevDB4GPSLogDBMgr>::retain(real)) {}
    // Filled with operation names by the test, also between calls, as it is looked up anew each
    // time. Names that no method passes to fails() have no effect: InsertLogRecord, for one, is
    // forwarded regardless.
    std::set<std::string> failing;
    // Counts DeleteLogRecord calls since construction, including those made to fail.
    int deleteCalls = 0;

    std::uint32_t AddRef() override { return ++refs_; }
    std::uint32_t Release() override
    {
        // The new count is kept in a local, because refs_ no longer exists once the object has
        // deleted itself.
        const std::uint32_t r = --refs_;
        if (!r)
            delete this;
        return r;
    }
    TevDB4Result InsertLogFileRecord(const std::string& p, const std::string& n, std::uint32_t f,
                                     std::uint64_t* id) override
    {
        return real_->InsertLogFileRecord(p, n, f, id);
    }
    TevDB4Result InsertLogRecord(std::uint64_t f, const pf::Date& d, float la, float lo, std::uint64_t* id) override
    {
        return real_->InsertLogRecord(f, d, la, lo, id);
    }
    TevDB4Result InsertLogRecords(std::uint64_t f, const std::vector<Point>& points) override
    {
        return real_->InsertLogRecords(f, points);
    }
    TevDB4Result UpdateLogFileRecord(std::uint64_t id, ITevDB4GPSLogFileRecord* r) override
    {
        // A failing operation returns before it reaches the real manager, so the catalogue stays
        // as it was.
        return fails("UpdateLogFileRecord") ? kTevDB4_ErrDatabase : real_->UpdateLogFileRecord(id, r);
    }
    TevDB4Result GetLogFileRecordByID(std::uint64_t id, ITevDB4GPSLogFileRecord** out) override
    {
        return fails("GetLogFileRecordByID") ? kTevDB4_ErrDatabase : real_->GetLogFileRecordByID(id, out);
    }
    TevDB4Result GetLogFileRecordsByPath(const std::string& p, CTevGeneralList<ITevDB4GPSLogFileRecord>* l) override
    {
        return real_->GetLogFileRecordsByPath(p, l);
    }
    TevDB4Result DeleteLogFileRecord(std::uint64_t id) override { return real_->DeleteLogFileRecord(id); }
    TevDB4Result DeleteLogRecord(std::uint64_t id) override
    {
        ++deleteCalls;
        // "DeleteLogRecord" fails every call. "SecondDeleteLogRecord" fails only when the count is
        // 2: the first deletion is carried out, the second fails, a third goes through again. That
        // lets a test break off a series of deletions midway.
        if (fails("DeleteLogRecord") || (fails("SecondDeleteLogRecord") && deleteCalls == 2))
            return kTevDB4_ErrDatabase;
        return real_->DeleteLogRecord(id);
    }
    TevDB4Result MoveLogRecordsOfLogFile(std::uint64_t src, std::uint64_t dst) override
    {
        return fails("MoveLogRecordsOfLogFile") ? kTevDB4_ErrDatabase : real_->MoveLogRecordsOfLogFile(src, dst);
    }
    TevDB4Result GetAllLogRecords(CTevGeneralList<ITevDB4GPSLogDBRecord>* l, std::int32_t o) override
    {
        return real_->GetAllLogRecords(l, o);
    }
    TevDB4Result GetLogRecordsInPeriod(const pf::Date& a, const pf::Date& b,
                                       CTevGeneralList<ITevDB4GPSLogDBRecord>* l) override
    {
        return real_->GetLogRecordsInPeriod(a, b, l);
    }
    TevDB4Result GetLogRecordsOfLogFile(std::uint64_t id, CTevGeneralList<ITevDB4GPSLogDBRecord>* l) override
    {
        return fails("GetLogRecordsOfLogFile") ? kTevDB4_ErrDatabase : real_->GetLogRecordsOfLogFile(id, l);
    }
    TevDB4Result Commit(std::uint32_t k) override { return real_->Commit(k); }

private:
    bool fails(const char* op) const { return failing.count(op) != 0; }
    TevDB4Ref<ITevDB4GPSLogDBMgr> real_;
    // The creator holds the first reference and gives it up with Release. As the last Release
    // deletes the object, it must be created with new, not on the stack.
    std::atomic<std::uint32_t> refs_ {1};
};

} // namespace gpslog_test
