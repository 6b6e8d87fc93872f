/*
 * Keeps the log of imports in the catalogue: it adds a dated import row, finds the latest one and
 * lists the files that carry an import's ID. Inserts go through the store's write, so they stay
 * pending on the calling thread's connection until Commit; reads use that same connection and see
 * pending rows. A record handed out is a copy with one reference, which the caller releases.
 */
#include "sdk/catalogue/ITevDB4ImportDBMgr.h"
#include "sdk/catalogue/TevDB4Object.h"
#include "sdk/catalogue/TevDB4Statements.h"

#include <sqlite3.h>

namespace {

class ImportDBRecord final : public TevDB4Object<ITevDB4ImportDBRecord> {
public:
    ImportDBRecord(std::uint64_t id, pf::Date date) : id_(id), date_(date) {}
    TevDB4Result GetImportID(std::uint64_t* out) override { return TevDB4Put(out, id_); }
    TevDB4Result GetImportDate(pf::Date* out) override { return TevDB4Put(out, date_); }

private:
    std::uint64_t id_;
    pf::Date date_;
};

class ImportDBMgr final : public TevDB4Manager<ITevDB4ImportDBMgr> {
public:
    using TevDB4Manager::TevDB4Manager;

    TevDB4Result InsertImportRecord(const pf::Date& date, std::uint64_t* importID) override
    {
        return store_->write([&](TevDB4Connection& c) -> TevDB4Result {
            TevDB4Statement st = c.prepare("INSERT INTO imports (import_date) VALUES (?1)");
            st.bind(1, date.secondsSinceReferenceDate);
            return TevDB4StepInsert(st, c, "cannot add the import record", importID);
        });
    }

    TevDB4Result GetLastImportRecord(ITevDB4ImportDBRecord** out) override
    {
        if (!out)
            return kTevDB4_ErrInvalidArg;
        *out = nullptr;
        return store_->read([&](TevDB4Connection& c) -> TevDB4Result {
            // The date decides, not the order of insertion, and equal dates fall to the higher ID:
            // with (1, 200.0), (2, 100.0) and (3, 200.0) the record is 3.
            TevDB4Statement st = c.prepare(
                "SELECT import_id, import_date FROM imports ORDER BY import_date DESC, import_id DESC LIMIT 1");
            return TevDB4ReadOne(
                st, c, out, [](const TevDB4Statement& s) { return new ImportDBRecord(s.uint64(0), pf::Date{s.real(1)}); },
                "no import has been recorded", "cannot read the import records");
        });
    }

    TevDB4Result GetFileListOfImport(std::uint64_t importID, CTevGeneralList<ITevDB4FileDBRecord>* list) override
    {
        if (!list)
            return kTevDB4_ErrInvalidArg;
        return store_->read([&](TevDB4Connection& c) {
            // The files table alone is asked, so an importID absent from imports is not reported
            // as such. Equal shooting dates fall back to file_id.
            TevDB4Statement st = c.prepare("SELECT " TEVDB4_FILE_COLUMNS
                                           " FROM files WHERE import_id = ?1 ORDER BY shooting_date, file_id");
            st.bind(1, importID);
            return TevDB4AppendFileRows(st, c, list);
        });
    }
};

} // namespace

ITevDB4Unknown* TevDB4MakeImportDBMgr(std::shared_ptr<TevDB4Store> store)
{
    return new ImportDBMgr(std::move(store));
}
