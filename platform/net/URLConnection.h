// URLConnection: a synchronous HTTP request, for checks that must answer before the
// caller goes on (the network test before a function that needs the internet, the
// map's web services, the software-update check and its download).
//
// The request runs on a thread of its own, so the caller's run loop does not turn
// while it waits. A failure's code is one of the platform's URL error codes
// (platform/net/WebError.h): -1000 bad address, -1002 unsupported scheme, -1001 timed
// out, -1003 cannot find host, -1004 cannot connect, -1005 connection lost, -1009 not
// connected, -1103 answer longer than the bound, -1200 secure connection failed,
// -3000 the destination file cannot be written; an HTTP answer of any status is not a
// failure (the status is in the response).
//
// Certificates are always checked against the system's authorities; options may
// name one more authority (a PEM file) to trust as well, never fewer checks.
#pragma once

#include "platform/Result.h"
#include "platform/Value.h"

#include <cstddef>
#include <string>

namespace pf {

struct URLResponse {
    int statusCode = 0;
    std::string url; // after redirects
    Data body;       // empty when the body went to a file
};

struct URLRequestOptions {
    double timeout = 60;            // seconds, for the whole request
    std::size_t maxBodySize = 0;    // 0: no bound; a longer answer fails with -1103
    std::string extraTrustedCAFile; // a PEM certificate of an authority also trusted
    // The body streams into this file (written beside it and renamed into place once
    // whole; nothing is left there on a failure or a status other than 200).
    std::string destinationFile;
    // Only https addresses are fetched, redirects included.
    bool httpsOnly = false;
};

// method "GET" or "HEAD"; timeout in seconds.
Result<URLResponse> sendSynchronousRequest(const std::string& url, const std::string& method, double timeout);
Result<URLResponse> sendSynchronousRequest(const std::string& url, const std::string& method,
                                           const URLRequestOptions& options);

} // namespace pf
