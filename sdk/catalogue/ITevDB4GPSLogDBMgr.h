// ITevDB4GPSLogDBMgr: the imported GPS logs.
//
// A log file (ITevDB4GPSLogFileRecord) is one imported track file: its path,
// the name shown to the user, a 32-bit flags word (bit 0 visible, bit 1
// group-start marker, bit 2 group-end marker; other bits are kept as set), a
// location text and the period of its points. A point (ITevDB4GPSLogDBRecord)
// is one timed position of a log file. Point lists come in ascending time,
// points of the same time in ascending ID.
//
// GPS-log writes are stored at once, each as a whole; inside work pending on the
// thread they join its transaction and are stored by its commit.
#pragma once

#include "sdk/catalogue/CTevGeneralList.h"
#include "sdk/catalogue/TevDB4.h"

#include "platform/Value.h"

#include <vector>

class ITevDB4GPSLogFileRecord : public ITevDB4Unknown {
public:
    virtual TevDB4Result GetLogFileID(std::uint64_t* out) = 0;
    virtual TevDB4Result GetFilePath(std::string* out) = 0;
    virtual TevDB4Result GetFileName(std::string* out) = 0;
    // The dates of the first and the last point; kTevDB4_ErrNoData for a file without points.
    virtual TevDB4Result GetPeriod(pf::Date* start, pf::Date* end) = 0;
    virtual TevDB4Result GetFlags(std::uint32_t* out) = 0;
    virtual TevDB4Result SetFlags(std::uint32_t flags) = 0;
    // kTevDB4_ErrNoData when the file has no location text.
    virtual TevDB4Result GetLocationInfo(std::string* out) = 0;
    virtual TevDB4Result SetLocationInfo(const std::string& text) = 0;
};

class ITevDB4GPSLogDBRecord : public ITevDB4Unknown {
public:
    virtual TevDB4Result GetLogID(std::uint64_t* out) = 0;
    virtual TevDB4Result GetLogFileID(std::uint64_t* out) = 0;
    virtual TevDB4Result GetDate(pf::Date* out) = 0;
    virtual TevDB4Result GetPosition(float* latitude, float* longitude) = 0;
};

class ITevDB4GPSLogDBMgr : public ITevDB4Unknown {
public:
    // Catalogues an imported file; answers its log file ID.
    virtual TevDB4Result InsertLogFileRecord(const std::string& filePath, const std::string& fileName,
                                             std::uint32_t flags, std::uint64_t* logFileID) = 0;
    // Adds a point to a log file and widens the file's period; answers the point ID.
    virtual TevDB4Result InsertLogRecord(std::uint64_t logFileID, const pf::Date& date, float latitude,
                                         float longitude, std::uint64_t* logID) = 0;
    struct Point {
        pf::Date date;
        float latitude = 0;
        float longitude = 0;
    };
    // Adds the points of a log file in one transaction: all of them or, on a failure, none.
    virtual TevDB4Result InsertLogRecords(std::uint64_t logFileID, const std::vector<Point>& points) = 0;
    // Stores the record's flags and location text under the ID.
    virtual TevDB4Result UpdateLogFileRecord(std::uint64_t logFileID, ITevDB4GPSLogFileRecord* record) = 0;
    virtual TevDB4Result GetLogFileRecordByID(std::uint64_t logFileID, ITevDB4GPSLogFileRecord** out) = 0;
    virtual TevDB4Result GetLogFileRecordsByPath(const std::string& filePath,
                                                 CTevGeneralList<ITevDB4GPSLogFileRecord>* list) = 0;
    // Deletes a log file with all its points.
    virtual TevDB4Result DeleteLogFileRecord(std::uint64_t logFileID) = 0;
    // Deletes one point; the file's period follows its remaining points.
    virtual TevDB4Result DeleteLogRecord(std::uint64_t logID) = 0;
    // Moves every point of one log file into another in one write; both periods follow.
    virtual TevDB4Result MoveLogRecordsOfLogFile(std::uint64_t srcLogFileID, std::uint64_t dstLogFileID) = 0;
    // Every point; option 1 orders them by time (any other value is refused).
    virtual TevDB4Result GetAllLogRecords(CTevGeneralList<ITevDB4GPSLogDBRecord>* list, std::int32_t option) = 0;
    // The points whose dates lie in [first, last].
    virtual TevDB4Result GetLogRecordsInPeriod(const pf::Date& first, const pf::Date& last,
                                               CTevGeneralList<ITevDB4GPSLogDBRecord>* list) = 0;
    virtual TevDB4Result GetLogRecordsOfLogFile(std::uint64_t logFileID,
                                                CTevGeneralList<ITevDB4GPSLogDBRecord>* list) = 0;
    virtual TevDB4Result Commit(std::uint32_t kind) = 0;
};
