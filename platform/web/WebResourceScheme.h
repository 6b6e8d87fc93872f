// WebResourceScheme: the private "lumio-resource" scheme that serves pages
// and their files from folders of ours.
//
// "lumio-resource://<host>/<path>" answers the file <path> of the folder
// mapped to <host>. A path that leaves the folder (through "..", a link or
// otherwise), a host with no folder or a missing file fails with "not found";
// nothing outside the mapped folders is ever served. The scheme is secure, so
// its pages may load https resources.
//
// The scheme must be known to the engine before its first use:
// registerScheme() is called by the program early at start (the first web
// view calls it too, which is early enough when nothing else touched the
// engine).
#pragma once

#include <string>

namespace pf {

inline constexpr const char* kWebResourceScheme = "lumio-resource";

class WebResourceScheme {
public:
    static void registerScheme();
    // Serves folder under host (an empty folder removes the mapping).
    static void setFolder_forHost(const std::string& folder, const std::string& host);
    static std::string folderForHost(const std::string& host);
    // "lumio-resource://<host>/<relative path>", percent-encoded.
    static std::string urlForHost_path(const std::string& host, const std::string& relativePath);
};

} // namespace pf
