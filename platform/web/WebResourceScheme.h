// WebResourceScheme: the private "lumio-resource" scheme that serves pages
// and their files from folders of ours.
//
// "lumio-resource://<host>/<path>" answers the file <path> of the folder
// mapped to <host>. A path that leaves the folder (through "..", a link or
// otherwise), a host with no folder or a missing file fails with "not found";
// nothing outside the mapped folders is ever served: the file is opened beneath
// the folder's descriptor without following any link on the way, and what was
// opened is what is served, so a folder swapped for a link meanwhile gains
// nothing. The scheme is secure, so
// its pages may load https resources.
//
// The scheme must be known to the engine before its first use:
// registerScheme() is called by the program early at start (the first web
// view calls it too, which is early enough when nothing else touched the
// engine).
#pragma once

#include "platform/FileBeneath.h"
#include "platform/Result.h"

#include <string>

namespace pf {

inline constexpr const char* kWebResourceScheme = "lumio-resource";

class WebResourceScheme {
public:
    static void registerScheme();
    // Serves folder under host (an empty folder removes the mapping).
    static void setFolder_forHost(const std::string& folder, const std::string& host);
    static std::string folderForHost(const std::string& host);
    // The regular file that "<host>/<relativePath>" (decoded) names, opened for reading.
    static Result<OwnedDescriptor> openResource(const std::string& host, const std::string& relativePath);
    // "lumio-resource://<host>/<relative path>", percent-encoded.
    static std::string urlForHost_path(const std::string& host, const std::string& relativePath);
};

} // namespace pf
