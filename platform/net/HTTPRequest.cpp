#include "platform/net/HTTPRequest.h"

#include "platform/net/URLConnection_p.h"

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

} // namespace pf
