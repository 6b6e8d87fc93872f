// ITevDB4FileDBMgr: the catalogue's file records, and ITevDB4FileDBRecord, one record.
//
// A file record describes one catalogued file: its path and name, record type,
// flags word, shooting date (a TevKV3Date value), album, group, favourite and
// upload flags, location, the name of its edit-cache file with the batch
// parameters of the edit, an Exif summary and the import it came from. A record
// made with IID_ITevDB4FileDBRecord is a free-standing value until it is
// inserted; records handed out by the manager are copies, written back with
// UpdateFileRecord.
#pragma once

#include "sdk/catalogue/CTevGeneralList.h"
#include "sdk/catalogue/TevDB4.h"

#include "platform/Value.h"

#include <vector>

class ITevDB4Query;
class ITevDB4FaceDBRecord;
template <class T>
struct TevDB4RecordArray;

class ITevDB4FileDBRecord : public ITevDB4Unknown {
public:
    virtual TevDB4Result GetFileID(std::uint64_t* out) = 0;
    virtual TevDB4Result GetFilePath(std::string* out) = 0;
    virtual TevDB4Result SetFilePath(const std::string& path) = 0;
    virtual TevDB4Result GetFileName(std::string* out) = 0;
    virtual TevDB4Result SetFileName(const std::string& name) = 0;
    virtual TevDB4Result GetRecordType(std::uint16_t* out) = 0;
    virtual TevDB4Result SetRecordType(std::uint16_t type) = 0;
    virtual TevDB4Result GetFlags(std::uint32_t* out) = 0;
    virtual TevDB4Result SetFlags(std::uint32_t flags) = 0;
    virtual TevDB4Result GetShootingDateTime(std::uint64_t* out) = 0;
    virtual TevDB4Result SetShootingDateTime(std::uint64_t value) = 0;
    virtual TevDB4Result GetAlbumID(std::uint64_t* out) = 0;
    virtual TevDB4Result SetAlbumID(std::uint64_t albumID) = 0;
    virtual TevDB4Result GetGroupID(std::uint64_t* out) = 0;
    virtual TevDB4Result SetGroupID(std::uint64_t groupID) = 0;
    virtual TevDB4Result GetImportID(std::uint64_t* out) = 0;
    virtual TevDB4Result SetImportID(std::uint64_t importID) = 0;
    virtual TevDB4Result GetFavorite(bool* out) = 0;
    virtual TevDB4Result SetFavorite(bool favorite) = 0;
    virtual TevDB4Result GetUploadFlag(bool* out) = 0;
    virtual TevDB4Result SetUploadFlag(bool flag) = 0;
    // kTevDB4_ErrNoData when the record has no location.
    virtual TevDB4Result GetLocation(float* latitude, float* longitude) = 0;
    virtual TevDB4Result SetLocation(float latitude, float longitude) = 0;
    virtual TevDB4Result ClearLocation() = 0;
    // The edit-cache file's name inside the edit-cache folder; empty when the file is not edited.
    virtual TevDB4Result GetEditCacheName(std::string* out) = 0;
    virtual TevDB4Result SetEditCacheName(const std::string& name) = 0;
    // The edit's batch parameters (a dictionary); nil when there are none.
    virtual TevDB4Result GetBatchParam(pf::Value* out) = 0;
    virtual TevDB4Result SetBatchParam(const pf::Value& params) = 0;
    // The Exif summary of the file (a dictionary); nil when there is none.
    virtual TevDB4Result GetExifRecord(pf::Value* out) = 0;
    virtual TevDB4Result SetExifRecord(const pf::Value& record) = 0;
};

// A group of files shown as one thumbnail (a sequence, an interval capture): its
// 32-bit type (the top byte names the kind), whether it is shown open, and its main file.
class ITevDB4FileGroupRecord : public ITevDB4Unknown {
public:
    virtual TevDB4Result GetGroupID(std::uint64_t* out) = 0;
    virtual TevDB4Result GetGroupType(std::uint32_t* out) = 0;
    virtual TevDB4Result SetGroupType(std::uint32_t type) = 0;
    virtual TevDB4Result GetOpenState(bool* out) = 0;
    virtual TevDB4Result SetOpenState(bool open) = 0;
    virtual TevDB4Result GetMainFileID(std::uint64_t* out) = 0;
    virtual TevDB4Result SetMainFileID(std::uint64_t fileID) = 0;
};

// Orders of file lists.
enum : std::int32_t {
    kTevDB4FileOrderShootingDate = 1, // shooting date, then file ID, oldest first
    kTevDB4FileOrderFileName = 2,     // file name, then file ID
};

class ITevDB4FileDBMgr : public ITevDB4Unknown {
public:
    // Stores a new record; answers its file ID. A path already catalogued is refused.
    virtual TevDB4Result InsertFileRecord(ITevDB4FileDBRecord* record, std::uint64_t* fileID) = 0;
    virtual TevDB4Result GetFileRecordByID(std::uint64_t fileID, ITevDB4FileDBRecord** out) = 0;
    // The record and file ID of a path; kTevDB4_ErrNotFound when it is not catalogued.
    // Either out pointer may be null.
    virtual TevDB4Result GetFileRecordByPath(const std::string& path, ITevDB4FileDBRecord** out,
                                             std::uint64_t* fileID) = 0;
    // Writes a record's fields under a file ID.
    virtual TevDB4Result UpdateFileRecord(std::uint64_t fileID, ITevDB4FileDBRecord* record) = 0;
    virtual TevDB4Result DeleteFileRecord(std::uint64_t fileID) = 0;
    // Appends the records of a query (every file for a null query) to a list, in the
    // query's order. loadOption is 1 (whole records) or 0 (the same); maxCount 0 means no limit.
    virtual TevDB4Result GetFileRecordList(ITevDB4Query* query, std::int32_t loadOption, std::int32_t maxCount,
                                           CTevGeneralList<ITevDB4FileDBRecord>* list) = 0;
    // The records of the given paths, in the given order; paths not catalogued are left out.
    virtual TevDB4Result GetFileRecordListOfPaths(const std::vector<std::string>& paths,
                                                  CTevGeneralList<ITevDB4FileDBRecord>* list) = 0;
    virtual TevDB4Result GetFileRecordsOfAlbum(std::uint64_t albumID, std::int32_t order,
                                               CTevGeneralList<ITevDB4FileDBRecord>* list) = 0;
    virtual TevDB4Result GetFileRecordsOfImport(std::uint64_t importID,
                                                CTevGeneralList<ITevDB4FileDBRecord>* list) = 0;
    virtual TevDB4Result GetFileCountOfAlbum(std::uint64_t albumID, std::uint32_t* count) = 0;
    // The files showing an individual (oldest first) and the individual's faces in them;
    // option 0 is the only option. Either array may be null.
    virtual TevDB4Result GetFileAndFaceRecordsOfIndividual(std::uint64_t individualID,
                                                           TevDB4RecordArray<ITevDB4FileDBRecord>* files,
                                                           std::int32_t option,
                                                           TevDB4RecordArray<ITevDB4FaceDBRecord>* faces) = 0;
    virtual TevDB4Result GetFileCountOfIndividual(std::uint64_t individualID, std::uint32_t* count) = 0;
    // The thumbnail data of a kind (2: the small thumbnail record); kTevDB4_ErrNoData when none.
    virtual TevDB4Result GetThumbnailData(std::uint64_t fileID, std::int32_t kind, pf::Data* out) = 0;
    virtual TevDB4Result SetThumbnailData(std::uint64_t fileID, std::int32_t kind, const pf::Data& data) = 0;
    // File groups; files join a group through their group ID.
    virtual TevDB4Result InsertGroupRecord(ITevDB4FileGroupRecord* record, std::uint64_t* groupID) = 0;
    virtual TevDB4Result GetGroupRecordByID(std::uint64_t groupID, ITevDB4FileGroupRecord** out) = 0;
    virtual TevDB4Result UpdateGroupRecord(std::uint64_t groupID, ITevDB4FileGroupRecord* record) = 0;
    // Deletes the group; its files keep their records and belong to no group.
    virtual TevDB4Result DeleteGroupRecord(std::uint64_t groupID) = 0;
    virtual TevDB4Result GetFileRecordsOfGroup(std::uint64_t groupID, CTevGeneralList<ITevDB4FileDBRecord>* list) = 0;
    // Drops the editing data of a file: its edit-cache name and batch parameters.
    virtual TevDB4Result ResetEditingData(std::uint64_t fileID) = 0;
    // Makes permanent everything written on this thread since the last commit.
    virtual TevDB4Result Commit(std::uint32_t kind) = 0;
};
