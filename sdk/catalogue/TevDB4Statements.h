// TevDB4Statements: how the managers step their statements and turn the rows
// into records. Each helper answers kTevDB4_OK or sets the reason and answers
// the failure: a row that is not there is kTevDB4_ErrNotFound (or
// kTevDB4_ErrNoData for stored data), any SQLite failure maps through
// TevDB4FailSqlite with the text given for it.
#pragma once

#include "sdk/catalogue/CTevGeneralList.h"
#include "sdk/catalogue/ITevDB4FaceDBMgr.h"
#include "sdk/catalogue/TevDB4Store.h"

#include <sqlite3.h>

#include <string>
#include <vector>

// Appends the record read(st) makes of each row to a list.
template <class T, class Read>
TevDB4Result TevDB4AppendRows(TevDB4Statement& st, TevDB4Connection& c, CTevGeneralList<T>* list, Read read,
                              const char* queryWhat, const char* readWhat)
{
    if (!st.valid())
        return TevDB4FailSqlite(sqlite3_errcode(c.handle()), c, queryWhat);
    int rc;
    while ((rc = st.step()) == SQLITE_ROW)
        list->AddTail(read(st));
    if (rc != SQLITE_DONE)
        return TevDB4FailSqlite(rc, c, readWhat);
    return kTevDB4_OK;
}

// Replaces an array's records with those read(st) makes of the rows; on a
// failure the array is left as it was.
template <class T, class Read>
TevDB4Result TevDB4FillRecordArray(TevDB4Statement& st, TevDB4Connection& c, TevDB4RecordArray<T>* array, Read read,
                                   const char* queryWhat, const char* readWhat)
{
    if (!st.valid())
        return TevDB4FailSqlite(sqlite3_errcode(c.handle()), c, queryWhat);
    std::vector<T*> rows;
    int rc;
    while ((rc = st.step()) == SQLITE_ROW)
        rows.push_back(read(st));
    if (rc != SQLITE_DONE) {
        for (T* r : rows)
            r->Release();
        return TevDB4FailSqlite(rc, c, readWhat);
    }
    TevDB4ClearRecordArray(array);
    array->records = new T*[rows.size() ? rows.size() : 1];
    for (std::size_t i = 0; i < rows.size(); ++i)
        array->records[i] = rows[i];
    array->count = std::uint32_t(rows.size());
    return kTevDB4_OK;
}

// Steps to the one row a statement selects and hands it to take; no row fails
// with the code missing and the reason missingWhy.
template <class Take>
TevDB4Result TevDB4StepRow(TevDB4Statement& st, TevDB4Connection& c, TevDB4Result missing,
                           const std::string& missingWhy, const char* readWhat, Take take)
{
    const int rc = st.step();
    if (rc == SQLITE_DONE)
        return TevDB4Fail(missing, missingWhy);
    if (rc != SQLITE_ROW)
        return TevDB4FailSqlite(rc, c, readWhat);
    take(st);
    return kTevDB4_OK;
}

// Reads the one row a statement selects into *out; no row is not found, with
// notFound as the reason.
template <class T, class Read>
TevDB4Result TevDB4ReadOne(TevDB4Statement& st, TevDB4Connection& c, T** out, Read read, const std::string& notFound,
                           const char* readWhat)
{
    return TevDB4StepRow(st, c, kTevDB4_ErrNotFound, notFound, readWhat,
                         [&](const TevDB4Statement& row) { *out = read(row); });
}

// Reads the blob in the first column of the one row a statement selects; no
// row is no data, with noData as the reason.
inline TevDB4Result TevDB4ReadBlob(TevDB4Statement& st, TevDB4Connection& c, pf::Data* out, const char* noData,
                                   const char* readWhat)
{
    return TevDB4StepRow(st, c, kTevDB4_ErrNoData, noData, readWhat,
                         [&](const TevDB4Statement& row) { *out = row.blob(0); });
}

// Reads the count in the first column of the one row a statement selects.
inline TevDB4Result TevDB4ReadCount(TevDB4Statement& st, TevDB4Connection& c, std::uint32_t* count, const char* what)
{
    const int rc = st.step();
    if (rc != SQLITE_ROW)
        return TevDB4FailSqlite(rc, c, what);
    *count = std::uint32_t(st.int64(0));
    return kTevDB4_OK;
}

// Runs a statement that writes to its end.
inline TevDB4Result TevDB4StepDone(TevDB4Statement& st, TevDB4Connection& c, const char* what)
{
    const int rc = st.step();
    return rc == SQLITE_DONE ? kTevDB4_OK : TevDB4FailSqlite(rc, c, what);
}

// Runs an insert to its end and, with rowID given, sets it to the new row's ID.
inline TevDB4Result TevDB4StepInsert(TevDB4Statement& st, TevDB4Connection& c, const char* what, std::uint64_t* rowID)
{
    const TevDB4Result r = TevDB4StepDone(st, c, what);
    if (r == kTevDB4_OK && rowID)
        *rowID = std::uint64_t(sqlite3_last_insert_rowid(c.handle()));
    return r;
}

// Runs a statement that writes to its end; one that changed no row is not
// found, with notFound as the reason.
inline TevDB4Result TevDB4StepChanged(TevDB4Statement& st, TevDB4Connection& c, const char* what,
                                      const std::string& notFound)
{
    const TevDB4Result r = TevDB4StepDone(st, c, what);
    if (r != kTevDB4_OK)
        return r;
    if (sqlite3_changes(c.handle()) == 0)
        return TevDB4Fail(kTevDB4_ErrNotFound, notFound);
    return kTevDB4_OK;
}
