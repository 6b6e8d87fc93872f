// HTTPRequest: an asynchronous HTTP request with a streamed body, for the web
// services that take uploads (the sharing function's services).
//
// startHTTPRequest hands the request to the network thread and answers a transfer
// at once. The handlers run on the network thread: progress as the body goes out,
// then `finished` exactly once, unless the transfer was cancelled first (cancel()
// is silent: no handler runs after it returns on the network thread's next pass,
// and callers that post the handlers elsewhere check their own flag too).
//
// Bounds: connectTimeout until the request is on its way, idleTimeout while no
// byte moves either way, maxAnswerSize for the answer's body (a longer answer
// fails with -1103). An answer of any HTTP status is an answer; an answer cut off
// mid-body is a failure (-1005). A request that carries an Authorization header
// follows no redirect whatever `redirects` says: its 3xx is the answer, so the
// token goes to no address the caller did not choose. Failures carry the platform's URL error codes
// (platform/net/WebError.h). Cookies are neither sent nor kept; the proxy comes
// from the environment (http_proxy, https_proxy, no_proxy). Certificates are
// always checked against the system's authorities (extraTrustedCAFile adds one).
#pragma once

#include "platform/Object.h"
#include "platform/Result.h"
#include "platform/Value.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pf {

// A request body read in pieces on the network thread.
class HTTPBodySource {
public:
    virtual ~HTTPBodySource() = default;
    // Prepares reading from the start; the total length is known after it.
    virtual Status open() = 0;
    virtual std::int64_t size() const = 0;
    // Moves to a byte offset (a request sent again after a redirect or a lost connection).
    virtual bool seek(std::int64_t offset) = 0;
    // Up to max bytes; 0 at the end; -1 on a failure (readError says why).
    virtual std::int64_t read(char* buffer, std::int64_t max) = 0;
    virtual Error readError() const = 0;
};

struct HTTPRequest {
    enum class Redirects {
        None,       // a 3xx answer is the answer
        SameOrigin, // followed while scheme, host and port stay; another origin fails
        NoLessSafe, // followed unless it leaves https
    };
    std::string url;
    std::string method = "GET";
    std::vector<std::pair<std::string, std::string>> headers;
    Data body;                                 // used when bodySource is null
    std::shared_ptr<HTTPBodySource> bodySource; // streamed, never held whole
    double connectTimeout = 30;
    double idleTimeout = 60;
    std::size_t maxAnswerSize = 4 * 1024 * 1024;
    Redirects redirects = Redirects::SameOrigin;
    std::string extraTrustedCAFile;
    // NO: a connection lost while the body goes out fails the request instead of
    // sending the body again from its start (a resumable upload asks what arrived).
    bool resendsAfterLostConnection = true;
    // YES (a large file's upload): a streamed body goes out in large writes over a
    // connection of the engine's own, kept a moment after a whole answer for the next
    // such request to the same origin, and no redirect is followed (a 3xx is the answer).
    // Where a proxy applies to the address, the request goes the usual way.
    bool largeBodyWrites = false;
};

struct HTTPResponse {
    int statusCode = 0;
    std::string url; // after redirects
    std::vector<std::pair<std::string, std::string>> headers;
    Data body;
    // The first header of that name (case ignored), or empty.
    std::string headerValue(const std::string& name) const;
};

struct HTTPHandlers {
    std::function<void(std::int64_t sent, std::int64_t total)> uploadProgress;
    std::function<void(Result<HTTPResponse>)> finished;
};

class HTTPTransfer {
public:
    virtual ~HTTPTransfer() = default;
    virtual void cancel() = 0;
};

std::shared_ptr<HTTPTransfer> startHTTPRequest(HTTPRequest request, HTTPHandlers handlers);

// Resumable uploads: the Content-Range of a body that holds the bytes from first to
// the end of a file of total bytes ("bytes first-last/total"), and the one of an
// empty body that asks what the server holds ("bytes */total").
std::string contentRangeFrom(std::int64_t first, std::int64_t total);
std::string contentRangeQuery(std::int64_t total);
// The first byte the server lacks, read from its "Range" answer ("bytes=0-N" gives
// N + 1; no Range gives 0); nullopt for a Range that is not of that form.
std::optional<std::int64_t> nextByteAfterRange(const std::string& range);

} // namespace pf
