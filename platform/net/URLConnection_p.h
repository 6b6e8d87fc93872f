// Internal to the network layer: requests run in a library of Frameworks/
// ("libpfnetengine.so", on Qt Network) loaded by the first request, so a program
// that sends none never maps the network stack.
#pragma once

#include "platform/Object.h"
#include "platform/net/HTTPRequest.h"
#include "platform/net/URLConnection.h"

namespace pf {

// The engine library's principal object.
class NetEngineLibrary : public Object {
public:
    ~NetEngineLibrary() override;
    std::string className() const override { return "NetEngineLibrary"; }
    virtual Result<URLResponse> sendSynchronousRequest(const std::string& url, const std::string& method,
                                                       const URLRequestOptions& options) = 0;
    virtual std::shared_ptr<HTTPTransfer> startHTTPRequest(HTTPRequest request, HTTPHandlers handlers) = 0;
};

// The engine, loaded on the first request and kept for the process; the error says
// why it is missing.
Result<NetEngineLibrary*> netEngineLibrary();

namespace net {

inline constexpr const char* kNetEngineLibraryName = "pfnetengine";

} // namespace net

} // namespace pf
