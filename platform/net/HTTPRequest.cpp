/*
 * Passes asynchronous requests to the network engine library and does the small text work around
 * them: header lookup and the range headers of a resumable upload. The offset that
 * nextByteAfterRange() reads from a server's answer can serve as first in contentRangeFrom().
 */
#include "platform/net/HTTPRequest.h"

#include "platform/net/URLConnection_p.h"

#include <charconv>
#include <cstdint>
#include <string_view>
#include <strings.h>

namespace pf {

std::string HTTPResponse::headerValue(const std::string& name) const
{
    for (const auto& [n, v] : headers)
        if (::strcasecmp(n.c_str(), name.c_str()) == 0)
            return v;
    return {};
}

namespace {

// Returned when no transfer was started, so the caller still gets an object whose cancel() can be
// called.
class NoTransfer : public HTTPTransfer {
public:
    void cancel() override {}
};

} // namespace

std::shared_ptr<HTTPTransfer> startHTTPRequest(HTTPRequest request, HTTPHandlers handlers)
{
    auto engine = netEngineLibrary();
    if (!engine) {
        // Without an engine the failure is told at once, on the caller's thread.
        if (handlers.finished)
            handlers.finished(engine.error());
        return std::make_shared<NoTransfer>();
    }
    return (*engine)->startHTTPRequest(std::move(request), std::move(handlers));
}

std::string contentRangeFrom(std::int64_t first, std::int64_t total)
{
    if (total <= 0 || first >= total)
        return contentRangeQuery(total);
    return "bytes " + std::to_string(first) + "-" + std::to_string(total - 1) + "/" + std::to_string(total);
}

std::string contentRangeQuery(std::int64_t total)
{
    return "bytes */" + std::to_string(total);
}

std::optional<std::int64_t> nextByteAfterRange(const std::string& range)
{
    if (range.empty())
        return 0;
    constexpr std::string_view prefix = "bytes=0-";
    if (range.size() <= prefix.size() || range.compare(0, prefix.size(), prefix) != 0)
        return std::nullopt;
    std::int64_t last = -1;
    const char* begin = range.data() + prefix.size();
    const char* end = range.data() + range.size();
    const auto [ptr, ec] = std::from_chars(begin, end, last);
    // The rest must be one non-negative number: "bytes=0-499" gives 500, while "bytes=0-5,7-9" is
    // refused at the comma. INT64_MAX is refused because adding 1 would overflow.
    if (ec != std::errc() || ptr != end || last < 0 || last == INT64_MAX)
        return std::nullopt;
    return last + 1;
}

} // namespace pf
