// TevSelectGPSLogFileDialog: the open panel for GPS-log files. Several files may be chosen,
// no folders; the panel opens in the given folder. doDialogFromWindow answers 1 when the
// user chose files (selectedPathArray holds them), 0 otherwise.
#pragma once

#include "platform/Object.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pf {
class Window;
}

class TevSelectGPSLogFileDialog : public pf::Object {
public:
    std::string className() const override { return "TevSelectGPSLogFileDialog"; }

    void setWindowTitle(const std::string& title) { title_ = title; }
    void setSelectedDirPath(const std::string& path) { folder_ = path; }
    std::int64_t doDialogFromWindow(pf::Window* window);
    const std::vector<std::string>& selectedPathArray() const { return paths_; }

private:
    std::string title_, folder_;
    std::vector<std::string> paths_;
};
