// The private scheme's folders (the engine library serves them) and the
// engine's error codes in the platform's terms.
#include "platform/web/WebResourceScheme.h"

#include "platform/net/WebError.h"
#include "platform/web/WebBackend_p.h"

#include <QString>
#include <QUrl>

#include <cctype>
#include <map>
#include <mutex>

namespace pf {

namespace {

// Keeps the table of which folder is served under which host, opens files beneath those folders,
// builds the matching addresses and translates engine error numbers. setFolder_forHost and
// folderForHost share one map behind this mutex. Both lower-case the host, as urlForHost_path
// does, so "Help" and "help" are the same entry. openResource gets its folder through
// folderForHost and opens the file after the lock is released.
std::mutex gFoldersMutex;
// Hands out the map itself, so a caller must hold gFoldersMutex for as long as it uses the
// reference or an iterator into it.
std::map<std::string, std::string>& folders() {
    static std::map<std::string, std::string> m;
    return m;
}

std::string lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

void WebResourceScheme::registerScheme() { web::engineLibrary(); }

void WebResourceScheme::setFolder_forHost(const std::string& folder, const std::string& host) {
    std::lock_guard lock(gFoldersMutex);
    if (folder.empty()) folders().erase(lower(host));
    else folders()[lower(host)] = folder;
}

std::string WebResourceScheme::folderForHost(const std::string& host) {
    std::lock_guard lock(gFoldersMutex);
    auto it = folders().find(lower(host));
    // The folder is copied out while the lock is held, so a later remapping cannot change the
    // caller's text. Empty means no mapping; it cannot be a stored folder, because
    // setFolder_forHost erases the entry in that case.
    return it == folders().end() ? std::string() : it->second;
}

Result<OwnedDescriptor> WebResourceScheme::openResource(const std::string& host, const std::string& relativePath) {
    const std::string folder = folderForHost(host);
    if (folder.empty()) return Error{ENOENT, "no folder is served under " + host};
    // A std::string can carry a NUL, but a C string ends at it: "a.html", a NUL and ".png" would
    // name a.html once passed to a system call.
    if (relativePath.find('\0') != std::string::npos) return Error{EINVAL, "a NUL in the path"};
    auto root = openFolder(folder);
    if (!root) return root.error();
    return openRegularFileBeneath(root->get(), relativePath);
}

std::string WebResourceScheme::urlForHost_path(const std::string& host, const std::string& relativePath) {
    QUrl u;
    u.setScheme(QString::fromLatin1(kWebResourceScheme));
    u.setHost(QString::fromStdString(lower(host)));
    std::string p = relativePath;
    if (p.empty() || p.front() != '/') p.insert(p.begin(), '/');
    // DecodedMode takes the path as literal text, so a '%' or '?' in a file name is encoded and
    // not read as URL syntax: "a b?.html" ends as "/a%20b%3F.html". The slash added above is
    // needed because a QUrl with a host and a relative path is invalid.
    u.setPath(QString::fromStdString(p), QUrl::DecodedMode);
    return u.toString(QUrl::FullyEncoded).toStdString();
}

int urlErrorCodeForEngineError(int e) {
    switch (e) {
    case 0: return 0;
    case -3: return URLErrorCancelled;                      // ERR_ABORTED
    case -6: return URLErrorFileDoesNotExist;               // ERR_FILE_NOT_FOUND
    case -7: case -118: return URLErrorTimedOut;            // ERR_TIMED_OUT, ERR_CONNECTION_TIMED_OUT
    case -10: return URLErrorNoPermissionsToReadFile;       // ERR_ACCESS_DENIED
    case -21: return URLErrorNetworkConnectionLost;         // ERR_NETWORK_CHANGED
    case -100: case -101: case -103: case -324: return URLErrorNetworkConnectionLost; // closed, reset, aborted, empty response
    case -102: case -104: case -108: case -109: return URLErrorCannotConnectToHost; // refused, failed, address unreachable
    case -107: return URLErrorSecureConnectionFailed;       // ERR_SSL_PROTOCOL_ERROR
    case -105: return URLErrorCannotFindHost;               // ERR_NAME_NOT_RESOLVED
    case -106: return URLErrorNotConnectedToInternet;       // ERR_INTERNET_DISCONNECTED
    case -130: case -115: return URLErrorCannotConnectToHost; // proxy connection failed
    case -137: return URLErrorDNSLookupFailed;              // ERR_NAME_RESOLUTION_FAILED
    case -300: return URLErrorBadURL;                       // ERR_INVALID_URL
    case -301: case -302: return URLErrorUnsupportedURL;    // disallowed or unknown scheme
    case -310: return URLErrorHTTPTooManyRedirects;
    case -320: case -370: return URLErrorBadServerResponse; // invalid response
    default:
        // The ranges catch only what the cases above left over: -201 counts as a certificate error
        // and -150 as a failed connection, while -107 and -300 have already returned their own
        // codes. Positive numbers and those below -300 without a case become unknown.
        if (e <= -200 && e > -300) return URLErrorServerCertificateUntrusted; // certificate errors
        if (e <= -100 && e > -200) return URLErrorCannotConnectToHost;
        return URLErrorUnknown;
    }
}

} // namespace pf
