// Requests whose streamed body the engine writes to the socket itself, in large
// pieces, on a thread of the engine's own that keeps its connection a moment for the
// next request to the same origin (HTTPRequest::largeBodyWrites).
#pragma once

#include "platform/net/HTTPRequest.h"

namespace pf::net {

// False when the request should go through the access manager instead (a proxy applies).
bool canWriteBodyDirectly(const HTTPRequest& request);
std::shared_ptr<HTTPTransfer> startDirectRequest(HTTPRequest request, HTTPHandlers handlers);

} // namespace pf::net
