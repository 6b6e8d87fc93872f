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
#include <memory>
#include <string>
#include <vector>

class ITevDB4GPSLogDBMgr;
class TevGPSLogData;

class TevKV3ImportOperation {
public:
    static bool insertFileToDB_albumID_importDate_directInsert_withFileDBMgr_fileID_fileDBRecord_thumbData_recordType_commit(
        const std::string& path, std::uint64_t albumID, const pf::Date* importDate, bool directInsert,
        ITevDB4FileDBMgr* fileDBMgr, std::uint64_t* fileID, ITevDB4FileDBRecord** fileDBRecord,
        const pf::Data* thumbData, std::uint16_t recordType, bool commit);

    // GPS logs. The catalogue's log folder is "GPSLogs" in the catalogue folder (empty
    // without a catalogue).
    static std::string gpsLogDirectory();
    // Reads each log file and inserts its points into the GPS-log database (no manager: one
    // of its own), each file whole or not at all. A path already imported is skipped; a file
    // that cannot be read or has no points is left out with its reason in failures. YES when
    // nothing failed.
    static bool insertGPSLogDataFromLogDataArray_withGPSLogDBMgr(const std::vector<std::shared_ptr<TevGPSLogData>>& logs,
                                                                 ITevDB4GPSLogDBMgr* mgr,
                                                                 std::vector<std::string>* failures = nullptr);
    // The GPS logs in the log folder that are not imported yet, read (files that are not logs left out).
    static std::vector<std::shared_ptr<TevGPSLogData>> notImportedGPSLogFileDataArray();
};
