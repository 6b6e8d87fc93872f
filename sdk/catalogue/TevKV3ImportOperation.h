// TevKV3ImportOperation: the import's insertion of one file into the catalogue.
//
// insertFileToDB_... makes the file's record (path, name, album, import, record
// type, the thumbnail data when given) and inserts it through the file manager, or through one of its
// own when none is given. A file already catalogued answers YES with its ID. With
// commit YES the insertion is committed at once; without a file manager it is
// always committed, since no one else could commit it.
#pragma once

#include "platform/Value.h"
#include "sdk/catalogue/ITevDB4FileDBMgr.h"

#include <cstdint>
#include <string>

class TevKV3ImportOperation {
public:
    static bool insertFileToDB_albumID_importDate_directInsert_withFileDBMgr_fileID_fileDBRecord_thumbData_recordType_commit(
        const std::string& path, std::uint64_t albumID, const pf::Date* importDate, bool directInsert,
        ITevDB4FileDBMgr* fileDBMgr, std::uint64_t* fileID, ITevDB4FileDBRecord** fileDBRecord,
        const pf::Data* thumbData, std::uint16_t recordType, bool commit);
};
