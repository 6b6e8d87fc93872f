/*
 * Sends one blocking HEAD request, folds transport failures and HTTP error statuses into a single
 * error type, and sorts its codes into network failures and codes that give no verdict.
 */
#include "sdk/plugin/ZRUtilsCheckURL.h"

#include "platform/net/URLConnection.h"
#include "platform/net/WebError.h"

std::optional<ZRURLCheckError> ZRUtilsCheckURLConnection(const std::string& url, double timeoutSeconds)
{
    auto r = pf::sendSynchronousRequest(url, "HEAD", timeoutSeconds);
    // No response at all: the platform's code and message pass through unchanged, so the
    // classifier below sees the original cause.
    if (!r)
        return ZRURLCheckError{r.error().code, r.error().message};
    // A status of 404 becomes URLErrorBadServerResponse with the message "HTTP status 404", while
    // 399 and below count as reachable.
    if (r->statusCode >= 400)
        return ZRURLCheckError{pf::URLErrorBadServerResponse, "HTTP status " + std::to_string(r->statusCode)};
    return std::nullopt;
}

bool ZRUtilsCheckURLIsBadResponse(const ZRURLCheckError& error)
{
    switch (error.code) {
    case pf::URLErrorTimedOut:
    case pf::URLErrorCannotFindHost:
    case pf::URLErrorCannotConnectToHost:
    case pf::URLErrorNetworkConnectionLost:
    case pf::URLErrorDNSLookupFailed:
    case pf::URLErrorHTTPTooManyRedirects:
    case pf::URLErrorResourceUnavailable:
    case pf::URLErrorNotConnectedToInternet:
    case pf::URLErrorBadServerResponse:
    case pf::URLErrorSecureConnectionFailed:
    case pf::URLErrorServerCertificateUntrusted:
    case pf::URLErrorCannotLoadFromNetwork:
    case pf::URLErrorUnknown:
        return true;
    default:
        return false; // cancelled, bad or unsupported address: no verdict on the network
    }
}
