// WebError: why a request or a page load failed, in the platform's URL error codes.
//
// The network layer (URLConnection_qt.cpp) and the web view (WebEngine.cpp) each
// map their engine's errors once to the codes callers test: -999 cancelled,
// -1001 timed out, -1003 cannot find host, -1004 cannot connect, -1005
// connection lost, -1009 not connected, ...
#pragma once

#include <string>

namespace pf {

inline constexpr const char* kURLErrorDomain = "NSURLErrorDomain";

enum URLErrorCode : int {
    URLErrorUnknown = -1,
    URLErrorCancelled = -999,
    URLErrorBadURL = -1000,
    URLErrorTimedOut = -1001,
    URLErrorUnsupportedURL = -1002,
    URLErrorCannotFindHost = -1003,
    URLErrorCannotConnectToHost = -1004,
    URLErrorNetworkConnectionLost = -1005,
    URLErrorDNSLookupFailed = -1006,
    URLErrorHTTPTooManyRedirects = -1007,
    URLErrorResourceUnavailable = -1008,
    URLErrorNotConnectedToInternet = -1009,
    URLErrorBadServerResponse = -1011,
    URLErrorUserCancelledAuthentication = -1012,
    URLErrorFileDoesNotExist = -1100,
    URLErrorNoPermissionsToReadFile = -1102,
    URLErrorDataLengthExceedsMaximum = -1103,
    URLErrorCannotCreateFile = -3000,
    URLErrorSecureConnectionFailed = -1200,
    URLErrorServerCertificateUntrusted = -1202,
    URLErrorCannotLoadFromNetwork = -2000,
};

struct WebError {
    int code = 0;
    std::string domain = kURLErrorDomain;
    std::string localizedDescription;
    std::string failingURL;
};

// The platform code of an engine network error (a Chromium net error number).
int urlErrorCodeForEngineError(int engineError);

} // namespace pf
