/*
 * Finds GPS log files the catalogue does not know yet and stores their points in its GPS-log
 * database. The folder scan answers the candidates in name order after a look at their first
 * bytes; the insertion reads each log whole and writes one file record plus its point rows. Both
 * steps ask isImported, so a log is known by its path.
 */
#include "sdk/catalogue/TevKV3ImportOperation.h"

#include "sdk/catalogue/ITevDB4GPSLogDBMgr.h"
#include "sdk/catalogue/TevDB4.h"
#include "sdk/catalogue/TevGPSLogData.h"
#include "sdk/catalogue/TevDB4Store.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// A query that fails counts as not imported.
bool isImported(ITevDB4GPSLogDBMgr* mgr, const std::string& path)
{
    CTevGeneralList<ITevDB4GPSLogFileRecord> list;
    return mgr->GetLogFileRecordsByPath(path, &list) == kTevDB4_OK && list.First();
}

// Whether the first bytes of a file look like a log, before it is read whole.
bool looksLikeLog(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    char head[4096];
    // A file shorter than the buffer puts the stream in a failed state, but gcount still tells
    // what was read: a 300-byte file is judged on its 300 bytes.
    in.read(head, sizeof head);
    return TevGPSLogReader::formatOfContents(std::string_view(head, std::size_t(in.gcount()))) !=
           TevGPSLogFormat::Unknown;
}

} // namespace

std::string TevKV3ImportOperation::gpsLogDirectory()
{
    const auto store = TevDB4Store::shared();
    if (!store || store->folder().empty()) return {};
    return (fs::path(store->folder()) / "GPSLogs").string();
}

bool TevKV3ImportOperation::insertGPSLogDataFromLogDataArray_withGPSLogDBMgr(
    const std::vector<std::shared_ptr<TevGPSLogData>>& logs, ITevDB4GPSLogDBMgr* mgr, std::vector<std::string>* failures)
{
    TevDB4Ref<ITevDB4GPSLogDBMgr> own;
    if (!mgr) {
        if (TevDB4_CreateInstance(IID_ITevDB4GPSLogDBMgr, own.put()) != kTevDB4_OK) {
            if (failures) failures->push_back("the catalogue's GPS-log database cannot be opened");
            return false;
        }
        mgr = own.get();
    }
    bool allDone = true;
    auto failed = [&](const std::string& why) {
        allDone = false;
        if (failures) failures->push_back(why);
    };
    for (const auto& log : logs) {
        // Entries without a path are passed over and do not turn the answer to false.
        if (!log || log->filePath().empty()) continue;
        const std::string& path = log->filePath();
        if (isImported(mgr, path)) continue;
        if (!log->read()) {
            failed(log->readError());
            continue;
        }
        const auto& points = log->contents().points;
        if (points.empty()) {
            failed(path + ": the log holds no usable points");
            continue;
        }
        std::vector<ITevDB4GPSLogDBMgr::Point> rows;
        rows.reserve(points.size());
        // Positions are stored as floats; between 128 and 180 degrees their steps are about
        // 0.000015 degrees.
        for (const auto& p : points) rows.push_back({p.date, float(p.latitude), float(p.longitude)});
        std::uint64_t id = 0;
        if (mgr->InsertLogFileRecord(path, fs::path(path).filename().string(), 1, &id) != kTevDB4_OK) {
            failed(path + ": the log cannot be added to the catalogue");
            continue;
        }
        if (mgr->InsertLogRecords(id, rows) != kTevDB4_OK) {
            // The file record had to come first, as the rows need its ID. It is taken out again
            // because isImported would otherwise find the path and skip the log at the next try.
            mgr->DeleteLogFileRecord(id);
            failed(path + ": the points of the log cannot be added to the catalogue");
        }
    }
    return allDone;
}

std::vector<std::shared_ptr<TevGPSLogData>> TevKV3ImportOperation::notImportedGPSLogFileDataArray()
{
    std::vector<std::shared_ptr<TevGPSLogData>> out;
    const std::string folder = gpsLogDirectory();
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(folder, ec)) return out;
    TevDB4Ref<ITevDB4GPSLogDBMgr> mgr;
    if (TevDB4_CreateInstance(IID_ITevDB4GPSLogDBMgr, mgr.put()) != kTevDB4_OK) return out;
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.is_regular_file(ec) && entry.path().filename().string().front() != '.') files.push_back(entry.path());
    // A directory iterator gives no fixed order, so sorting makes the answer repeatable.
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
        // The catalogue is asked first, so only files new to it are opened.
        if (isImported(mgr.get(), f.string()) || !looksLikeLog(f)) continue;
        if (auto data = TevGPSLogData::logDataWithContentsOfFile(f.string())) out.push_back(std::move(data));
    }
    return out;
}
