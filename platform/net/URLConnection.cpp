/*
 * Forwards synchronous requests to the network engine library, which is loaded on first use; when
 * it cannot be loaded, the load error becomes the request's result.
 */
#include "platform/net/URLConnection.h"

#include "platform/Bundle.h"
#include "platform/net/URLConnection_p.h"
#include "platform/net/WebError.h"

namespace pf {

NetEngineLibrary::~NetEngineLibrary() = default;

Result<NetEngineLibrary*> netEngineLibrary()
{
    // Initialised once, also on failure: the Result keeps the error, so later requests fail with
    // the same reason without trying the load again.
    static const Result<NetEngineLibrary*> library = []() -> Result<NetEngineLibrary*> {
        auto object = Bundle::principalObjectOfFrameworkLibrary(net::kNetEngineLibraryName, "the network support is not installed");
        if (!object)
            return Error{URLErrorUnknown, object.errorMessage()};
        // A principal object of another type makes the cast null and falls through to the error
        // below.
        if (auto* engine = dynamic_cast<NetEngineLibrary*>(object->get()))
            return engine;
        return Error{URLErrorUnknown, "the network support is not installed (it makes no network engine)"};
    }();
    return library;
}

Result<URLResponse> sendSynchronousRequest(const std::string& url, const std::string& method, double timeout)
{
    URLRequestOptions options;
    options.timeout = timeout;
    return sendSynchronousRequest(url, method, options);
}

Result<URLResponse> sendSynchronousRequest(const std::string& url, const std::string& method,
                                           const URLRequestOptions& options)
{
    auto engine = netEngineLibrary();
    if (!engine)
        return engine.error();
    return (*engine)->sendSynchronousRequest(url, method, options);
}

} // namespace pf
