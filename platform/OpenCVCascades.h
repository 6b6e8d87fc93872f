// OpenCVCascades: where the OpenCV cascade files (opencv-data) are found, for the
// face engines and the red-eye kit alike.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

namespace pf {

// The path of the named cascade file in the first folder holding it; empty when
// none does.
inline std::string openCVCascadePath(const char* fileName)
{
    static const char* const dirs[] = {"/usr/share/opencv4/haarcascades", "/usr/share/opencv/haarcascades",
                                       "/usr/local/share/opencv4/haarcascades"};
    for (const char* dir : dirs) {
        std::error_code ec;
        const std::filesystem::path p = std::filesystem::path(dir) / fileName;
        if (std::filesystem::is_regular_file(p, ec))
            return p.string();
    }
    return {};
}

} // namespace pf
