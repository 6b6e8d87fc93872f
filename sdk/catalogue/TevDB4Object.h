// TevDB4Object: the reference count shared by every interface object, and the
// record values that the managers hand out.
#pragma once

#include "sdk/catalogue/ITevDB4AlbumDBMgr.h"
#include "sdk/catalogue/ITevDB4FileDBMgr.h"
#include "sdk/catalogue/ITevDB4QueryMgr.h"
#include "sdk/catalogue/TevDB4Store.h"

#include <atomic>
#include <optional>

// A new object already counts one reference, which belongs to whoever created it: AddRef makes it
// 2, and two Release calls bring it to 0 and delete it. Objects must therefore come from new and
// not be deleted directly.
template <class I>
class TevDB4Object : public I {
public:
    std::uint32_t AddRef() override { return ++refs_; }
    std::uint32_t Release() override
    {
        // The result is kept in r because refs_ is gone after delete this. The atomic decrement
        // lets just one of several releasing threads see 0.
        const std::uint32_t r = --refs_;
        if (r == 0)
            delete this;
        return r;
    }

private:
    std::atomic<std::uint32_t> refs_ {1};
};

// A record's getter: the value, or kTevDB4_ErrInvalidArg without a place to put it.
template <class T>
TevDB4Result TevDB4Put(T* out, const T& v)
{
    if (!out)
        return kTevDB4_ErrInvalidArg;
    *out = v;
    return kTevDB4_OK;
}

// The same for a value a record may lack: kTevDB4_ErrNoData when it does.
template <class T>
TevDB4Result TevDB4PutOptional(T* out, const std::optional<T>& v)
{
    if (!out)
        return kTevDB4_ErrInvalidArg;
    // A missing value leaves *out untouched, so callers must look at the result before they use
    // it.
    if (!v)
        return kTevDB4_ErrNoData;
    *out = *v;
    return kTevDB4_OK;
}

// A manager object: the store it works on, and the commit every manager offers.
template <class I>
class TevDB4Manager : public TevDB4Object<I> {
public:
    explicit TevDB4Manager(std::shared_ptr<TevDB4Store> s) : store_(std::move(s)) {}

    // The kind is checked but selects nothing: whichever valid kind is passed, all work pending on
    // the calling thread's connection is committed, including that of other managers on the same
    // store.
    TevDB4Result Commit(std::uint32_t kind) override
    {
        if (kind < kTevDB4CommitFileChanges || kind > kTevDB4CommitGroupStates)
            return TevDB4Fail(kTevDB4_ErrInvalidArg, "unknown commit kind " + std::to_string(kind));
        return store_->commit();
    }

protected:
    // Shared ownership keeps the store alive while a manager exists, even after
    // TevDB4Store::setShared has put another in its place.
    std::shared_ptr<TevDB4Store> store_;
};

// The fields of one file record.
struct TevDB4FileData {
    std::uint64_t fileID = 0;
    std::string path;
    std::string name;
    std::uint16_t recordType = 0;
    std::uint32_t flags = 0;
    // A catalogue date in the form TevKV3Date::ullValueWithDate gives; 0 stands for no date and
    // keeps the file out of date range queries.
    std::uint64_t shootingDate = 0;
    std::uint64_t albumID = 0;
    std::uint64_t groupID = 0;
    std::uint64_t importID = 0;
    bool favorite = false;
    bool uploadFlag = false;
    // One optional holds the pair, so latitude and longitude are present or absent together, and a
    // file at 0, 0 can be told from one without a location.
    std::optional<std::pair<float, float>> location;
    std::string editCacheName;
    pf::Data batchParam; // encoded; empty when none
    pf::Data exif;       // encoded; empty when none
};

// Works on its own copy of the fields: a setter changes d in memory and does not touch the
// database. The plain getters copy out of d through TevDB4Put, so a null out gives
// kTevDB4_ErrInvalidArg.
class TevDB4FileDBRecord final : public TevDB4Object<ITevDB4FileDBRecord> {
public:
    TevDB4FileData d;

    TevDB4Result GetFileID(std::uint64_t* out) override { return TevDB4Put(out, d.fileID); }
    TevDB4Result GetFilePath(std::string* out) override { return TevDB4Put(out, d.path); }
    TevDB4Result SetFilePath(const std::string& v) override { d.path = v; return kTevDB4_OK; }
    TevDB4Result GetFileName(std::string* out) override { return TevDB4Put(out, d.name); }
    TevDB4Result SetFileName(const std::string& v) override { d.name = v; return kTevDB4_OK; }
    TevDB4Result GetRecordType(std::uint16_t* out) override { return TevDB4Put(out, d.recordType); }
    TevDB4Result SetRecordType(std::uint16_t v) override { d.recordType = v; return kTevDB4_OK; }
    TevDB4Result GetFlags(std::uint32_t* out) override { return TevDB4Put(out, d.flags); }
    TevDB4Result SetFlags(std::uint32_t v) override { d.flags = v; return kTevDB4_OK; }
    TevDB4Result GetShootingDateTime(std::uint64_t* out) override { return TevDB4Put(out, d.shootingDate); }
    TevDB4Result SetShootingDateTime(std::uint64_t v) override { d.shootingDate = v; return kTevDB4_OK; }
    TevDB4Result GetAlbumID(std::uint64_t* out) override { return TevDB4Put(out, d.albumID); }
    TevDB4Result SetAlbumID(std::uint64_t v) override { d.albumID = v; return kTevDB4_OK; }
    TevDB4Result GetGroupID(std::uint64_t* out) override { return TevDB4Put(out, d.groupID); }
    TevDB4Result SetGroupID(std::uint64_t v) override { d.groupID = v; return kTevDB4_OK; }
    TevDB4Result GetImportID(std::uint64_t* out) override { return TevDB4Put(out, d.importID); }
    TevDB4Result SetImportID(std::uint64_t v) override { d.importID = v; return kTevDB4_OK; }
    TevDB4Result GetFavorite(bool* out) override { return TevDB4Put(out, d.favorite); }
    TevDB4Result SetFavorite(bool v) override { d.favorite = v; return kTevDB4_OK; }
    TevDB4Result GetUploadFlag(bool* out) override { return TevDB4Put(out, d.uploadFlag); }
    TevDB4Result SetUploadFlag(bool v) override { d.uploadFlag = v; return kTevDB4_OK; }
    TevDB4Result GetLocation(float* lat, float* lon) override;
    TevDB4Result SetLocation(float lat, float lon) override { d.location = {lat, lon}; return kTevDB4_OK; }
    TevDB4Result ClearLocation() override { d.location.reset(); return kTevDB4_OK; }
    TevDB4Result GetEditCacheName(std::string* out) override { return TevDB4Put(out, d.editCacheName); }
    TevDB4Result SetEditCacheName(const std::string& v) override { d.editCacheName = v; return kTevDB4_OK; }
    TevDB4Result GetBatchParam(pf::Value* out) override { return getValue(d.batchParam, out); }
    TevDB4Result SetBatchParam(const pf::Value& v) override { return setValue(d.batchParam, v); }
    TevDB4Result GetExifRecord(pf::Value* out) override { return getValue(d.exif, out); }
    TevDB4Result SetExifRecord(const pf::Value& v) override { return setValue(d.exif, v); }

private:
    // Static helpers that take the field as a parameter, so batchParam and exif share one
    // conversion between pf::Value and the encoded pf::Data.
    static TevDB4Result getValue(const pf::Data& stored, pf::Value* out);
    static TevDB4Result setValue(pf::Data& stored, const pf::Value& v);
};

// The columns of a file record, in the order TevDB4ReadFileRow expects.
#define TEVDB4_FILE_COLUMNS                                                                                        \
    "file_id, path, name, record_type, flags, shooting_date, album_id, group_id, import_id, favorite, upload_flag, " \
    "latitude, longitude, edit_cache_name, batch_param, exif"

// st must stand on a row selected with TEVDB4_FILE_COLUMNS. Columns count from 0, so file_id is 0,
// latitude 11 and exif 15; a column added in the middle shifts all those after it.
TevDB4FileDBRecord* TevDB4ReadFileRow(const TevDB4Statement& st);
// Runs a statement that selects TEVDB4_FILE_COLUMNS and appends the rows to a list.
TevDB4Result TevDB4AppendFileRows(TevDB4Statement& st, TevDB4Connection& conn,
                                  CTevGeneralList<ITevDB4FileDBRecord>* list);

struct TevDB4AlbumData {
    std::uint64_t albumID = 0;
    std::string name;
    std::uint64_t parentID = 0;
    // Empty when the album has no such date: start_date and end_date are nullable columns, unlike
    // parent_id and main_file_id, which default to 0.
    std::optional<pf::Date> startDate;
    std::optional<pf::Date> endDate;
    std::uint64_t mainFileID = 0;
};

class TevDB4AlbumDBRecord final : public TevDB4Object<ITevDB4AlbumDBRecord> {
public:
    TevDB4AlbumData d;

    TevDB4Result GetAlbumID(std::uint64_t* out) override;
    TevDB4Result GetName(std::string* out) override;
    TevDB4Result SetName(const std::string& v) override { d.name = v; return kTevDB4_OK; }
    TevDB4Result GetParentID(std::uint64_t* out) override;
    TevDB4Result SetParentID(std::uint64_t v) override { d.parentID = v; return kTevDB4_OK; }
    TevDB4Result GetStartDate(pf::Date* out) override;
    TevDB4Result SetStartDate(const pf::Date& v) override { d.startDate = v; return kTevDB4_OK; }
    TevDB4Result GetEndDate(pf::Date* out) override;
    TevDB4Result SetEndDate(const pf::Date& v) override { d.endDate = v; return kTevDB4_OK; }
    TevDB4Result GetMainFileID(std::uint64_t* out) override;
    TevDB4Result SetMainFileID(std::uint64_t v) override { d.mainFileID = v; return kTevDB4_OK; }
};

// Each factory answers a new object with one reference, or null with the reason set.
ITevDB4Unknown* TevDB4MakeFileDBMgr(std::shared_ptr<TevDB4Store> store);
ITevDB4Unknown* TevDB4MakeQueryMgr(std::shared_ptr<TevDB4Store> store);
ITevDB4Unknown* TevDB4MakeAlbumDBMgr(std::shared_ptr<TevDB4Store> store);
ITevDB4Unknown* TevDB4MakeImportDBMgr(std::shared_ptr<TevDB4Store> store);
ITevDB4Unknown* TevDB4MakeFaceDBMgr(std::shared_ptr<TevDB4Store> store);
ITevDB4Unknown* TevDB4MakeGPSLogDBMgr(std::shared_ptr<TevDB4Store> store);
ITevDB4Unknown* TevDB4MakeDBUtility(std::shared_ptr<TevDB4Store> store);
ITevDB4Unknown* TevDB4MakeIndividualDBRecord();
ITevDB4Unknown* TevDB4MakeFaceDBRecord();


// Declared without a body, because a pointer to an incomplete type is enough for the function
// below; code that uses the array needs the full definition.
template <class T>
struct TevDB4RecordArray;
class ITevDB4FaceDBRecord;
// The faces of an individual, by face ID.
TevDB4Result TevDB4FacesOfIndividual(TevDB4Connection& conn, std::uint64_t individualID,
                                     TevDB4RecordArray<ITevDB4FaceDBRecord>* array);

// A query: which files, in which order.
struct TevDB4QueryConditions {
    // Decides which of the fields below count: All uses recordType and order, ShootingDateRange
    // uses order, first and last, and the two flag kinds use none of them, since their files are
    // sorted by shooting date.
    enum class Kind { All, ShootingDateRange, UploadFlag, Favorite };
    Kind kind = Kind::All;
    // 0 matches every type; another value must equal the file's record type exactly.
    std::int32_t recordType = 0;
    std::int32_t order = 1;
    // Both ends belong to the range: 10 and 20 match files dated 10, 15 and 20.
    std::uint64_t first = 0;
    std::uint64_t last = 0;
};

// Stores the conditions and not a result, so each GetCount runs the SQL again and sees the
// database as it is then, including the calling thread's pending changes.
class TevDB4Query final : public TevDB4Object<ITevDB4Query> {
public:
    TevDB4Query(std::shared_ptr<TevDB4Store> s, TevDB4QueryConditions q) : store(std::move(s)), conditions(q) {}
    TevDB4Result GetCount(std::uint32_t* count) override;

    std::shared_ptr<TevDB4Store> store;
    TevDB4QueryConditions conditions;
};

// Prepares the statement of a query (selecting TEVDB4_FILE_COLUMNS, or the count) with its values bound.
TevDB4Statement TevDB4PrepareQuery(TevDB4Connection& conn, const TevDB4QueryConditions& conditions, bool count);
