/*
 * Ties a file path to the points read from it, reading at most once successfully per path; a
 * failed read leaves the object unread, so read() can be tried again.
 */
#include "sdk/catalogue/TevGPSLogData.h"

std::shared_ptr<TevGPSLogData> TevGPSLogData::logDataWithContentsOfFile(const std::string& path, std::string* reason)
{
    auto data = std::make_shared<TevGPSLogData>();
    data->setFilePath(path);
    if (!data->read()) {
        if (reason) *reason = data->readError();
        return nullptr;
    }
    return data;
}

void TevGPSLogData::setFilePath(const std::string& path)
{
    // Setting the same path again keeps the points already read.
    if (path == filePath_) return;
    filePath_ = path;
    firstDate_.reset();
    lastDate_.reset();
    read_ = false;
    contents_ = {};
    readError_.clear();
}

bool TevGPSLogData::read()
{
    if (read_) return true;
    auto r = TevGPSLogReader::readFile(filePath_);
    if (!r) {
        readError_ = r.errorMessage();
        return false;
    }
    contents_ = std::move(*r);
    read_ = true;
    readError_.clear();
    if (!contents_.points.empty()) {
        // The reader returns points sorted by time, so front and back are the earliest and latest.
        firstDate_ = contents_.points.front().date;
        lastDate_ = contents_.points.back().date;
    }
    return true;
}
