// TevGPSLogData: a GPS log file offered for import, with the period of its points once read.
#pragma once

#include "sdk/catalogue/TevGPSLogReader.h"

#include "platform/Object.h"
#include "platform/Value.h"

#include <memory>
#include <optional>
#include <string>

class TevGPSLogData : public pf::Object {
public:
    std::string className() const override { return "TevGPSLogData"; }

    // A log of the file with its points read; null when the file cannot be read as a log.
    static std::shared_ptr<TevGPSLogData> logDataWithContentsOfFile(const std::string& path,
                                                                    std::string* reason = nullptr);

    const std::string& filePath() const { return filePath_; }
    void setFilePath(const std::string& path);
    // The first and last point's time; nullopt until read or for a log without points.
    std::optional<pf::Date> firstDate() const { return firstDate_; }
    std::optional<pf::Date> lastDate() const { return lastDate_; }

    // Reads the file's points (once); the reason of a failure stays in readError().
    bool read();
    bool isRead() const { return read_; }
    const TevGPSLogReadResult& contents() const { return contents_; }
    const std::string& readError() const { return readError_; }

private:
    std::string filePath_;
    std::optional<pf::Date> firstDate_, lastDate_;
    bool read_ = false;
    TevGPSLogReadResult contents_;
    std::string readError_;
};
