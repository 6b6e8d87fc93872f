// TevKV3ImportPTPDevice: what an import needs of a camera connected over PTP. The
// import's sources name the camera's files by link strings ("tevptp://<port>/<path>");
// a link the device does not own is answered with nullopt and never downloaded.
#pragma once

#include "platform/Result.h"

#include <cstdint>
#include <optional>
#include <string>

class TevKV3ImportPTPDevice {
public:
    virtual ~TevKV3ImportPTPDevice() = default;
    struct ImportObject {
        std::string name;        // the file name on the camera
        std::uint64_t size = 0;  // bytes
        std::int64_t date = 0;   // seconds since 1970 (0: unknown)
    };
    static constexpr const char* kLinkScheme = "tevptp://";
    static bool isPTPLink(const std::string& source) { return source.rfind(kLinkScheme, 0) == 0; }

    // The object a link of this device names; nullopt for another device's link or a file it does not have.
    virtual std::optional<ImportObject> importObjectForLink(const std::string& link) = 0;
    // The object's bytes, whole.
    virtual pf::Result<std::string> importDataForLink(const std::string& link) = 0;
    virtual pf::Status importDeleteLink(const std::string& link) = 0;
};
