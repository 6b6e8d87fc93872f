// TevDB4Store: the open catalogue database behind every interface object.
//
// One SQLite file in the catalogue folder, in WAL mode. Each thread works on its
// own connection, made on first use and closed when the thread ends or the store
// is released. A thread's writes form one pending transaction that lasts until
// commit(); a failure that can leave the database unsure (full disk, I/O error,
// read-only file, lock timeout) rolls the whole pending transaction back.
// Opening never creates a catalogue over an existing file: a damaged file, a
// file that is not a catalogue, or one of a newer layout is refused as it is.
// A new catalogue is written under a temporary name and renamed into place, so
// a half-made file is never taken for a catalogue.
#pragma once

#include "sdk/catalogue/ITevDB4DBUtility.h"
#include "sdk/catalogue/TevDB4.h"

#include "platform/Result.h"
#include "platform/Value.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

class TevDB4Connection;

// A prepared statement of a connection, reset and unbound when it goes out of scope.
class TevDB4Statement {
public:
    TevDB4Statement(TevDB4Connection* conn, sqlite3_stmt* stmt, bool owned) : conn_(conn), stmt_(stmt), owned_(owned) {}
    TevDB4Statement(TevDB4Statement&& o) noexcept : conn_(o.conn_), stmt_(o.stmt_), owned_(o.owned_) { o.stmt_ = nullptr; }
    TevDB4Statement(const TevDB4Statement&) = delete;
    ~TevDB4Statement();

    bool valid() const { return stmt_ != nullptr; }
    TevDB4Statement& bind(int index, std::int64_t v);
    TevDB4Statement& bind(int index, std::uint64_t v) { return bind(index, static_cast<std::int64_t>(v)); }
    TevDB4Statement& bind(int index, int v) { return bind(index, static_cast<std::int64_t>(v)); }
    TevDB4Statement& bind(int index, std::uint32_t v) { return bind(index, static_cast<std::int64_t>(v)); }
    TevDB4Statement& bind(int index, double v);
    TevDB4Statement& bind(int index, std::string_view v);
    TevDB4Statement& bind(int index, const char* v) { return bind(index, std::string_view(v)); }
    TevDB4Statement& bind(int index, const std::string& v) { return bind(index, std::string_view(v)); }
    TevDB4Statement& bindBlob(int index, const void* data, std::size_t size);
    TevDB4Statement& bindNull(int index);

    // SQLITE_ROW, SQLITE_DONE or an error code.
    int step();
    bool isNull(int col) const;
    std::int64_t int64(int col) const;
    std::uint64_t uint64(int col) const { return static_cast<std::uint64_t>(int64(col)); }
    double real(int col) const;
    std::string text(int col) const;
    pf::Data blob(int col) const;

private:
    TevDB4Connection* conn_;
    sqlite3_stmt* stmt_;
    bool owned_;
};

class TevDB4Connection {
public:
    explicit TevDB4Connection(sqlite3* db) : db_(db) {}
    ~TevDB4Connection();
    TevDB4Connection(const TevDB4Connection&) = delete;

    sqlite3* handle() const { return db_; }
    // A statement cached under its text: the same text answers the same statement,
    // wherever the text lives.
    TevDB4Statement prepare(std::string_view sql);
    // A statement made for one use (text built at run time, values still bound).
    TevDB4Statement prepareOnce(const std::string& sql);
    int exec(const char* sql);
    std::string errorMessage() const;

    bool inTransaction = false;
    // Files inserted by the pending transaction, announced once it is committed.
    std::vector<std::pair<std::uint64_t, std::string>> addedFiles;

private:
    sqlite3* db_;
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, sqlite3_stmt*, TextHash, std::equal_to<>> cache_;
};

class TevDB4Store : public std::enable_shared_from_this<TevDB4Store> {
public:
    static constexpr int kCurrentSchemaVersion = 3;
    static constexpr const char* kDatabaseFileName = "TevDB4.sqlite";

    // Opens the catalogue of a folder, making the folder and a new catalogue when
    // there is none. The error carries the reason and a TevDB4Result in its code.
    static pf::Result<std::shared_ptr<TevDB4Store>> open(const std::string& folder);

    // The library's open store (TevDatabase::initializeLibrary), or null.
    static std::shared_ptr<TevDB4Store> shared();
    static void setShared(std::shared_ptr<TevDB4Store> store);

    ~TevDB4Store();

    const std::string& folder() const { return folder_; }
    const std::string& databasePath() const { return path_; }

    // This thread's connection; null after a failure, with the reason set.
    TevDB4Connection* connection();

    // Runs fn inside this thread's pending transaction. With atomic set, a failure
    // of fn undoes what fn wrote (a savepoint) and keeps earlier pending work.
    // A failure that leaves the database unsure rolls back the whole transaction.
    TevDB4Result write(const std::function<TevDB4Result(TevDB4Connection&)>& fn, bool atomic = false);
    // Like write, but stores the change at once when no other work is pending on
    // this thread; inside pending work it joins that work's transaction.
    TevDB4Result writeNow(const std::function<TevDB4Result(TevDB4Connection&)>& fn);
    TevDB4Result read(const std::function<TevDB4Result(TevDB4Connection&)>& fn);
    TevDB4Result commit();
    void rollback();

    // The layout version on disk and the catalogue version it stands for.
    int schemaVersion();
    static std::uint32_t catalogueVersionOfSchema(int schema) { return 1100 + 100 * std::uint32_t(schema - 1); }
    TevDB4Result upgrade(TevDB4ProgressCallback callback, void* context);
    TevDB4Result compact();

    // Closes this thread's connection (pending work is rolled back).
    void closeThreadConnection();

private:
    TevDB4Store(std::string folder, std::string path) : folder_(std::move(folder)), path_(std::move(path)) {}
    pf::Result<TevDB4Connection*> openConnection();

    std::string folder_;
    std::string path_;
    std::uint64_t id_ = 0;
    std::mutex mutex_;
    std::unordered_map<std::thread::id, std::unique_ptr<TevDB4Connection>> connections_;
};

// Sets this thread's last error and answers the code.
TevDB4Result TevDB4Fail(TevDB4Result code, std::string message);
// Maps an SQLite result of a connection to a result code, setting the reason.
TevDB4Result TevDB4FailSqlite(int rc, TevDB4Connection& conn, const char* what);
// The open store or null with kTevDB4_ErrNotInitialized as the reason.
std::shared_ptr<TevDB4Store> TevDB4RequireStore();

// Rows one statement names at most where many rows change at once (well below
// SQLite's limit of bound values): one statement a chunk is far cheaper than one a row.
constexpr std::size_t kTevDB4RowsAStatement = 500;
// "?, ?, ..." for n values, numbered on from the highest number before them
// (anonymous, as numbered ones make preparing a long list slow).
std::string TevDB4Placeholders(std::size_t n);
