// Requests whose streamed body the engine writes to the socket itself, in large
// pieces, on a thread of the request's own (HTTPRequest::largeBodyWrites).
#pragma once

#include "platform/net/HTTPRequest.h"

namespace pf::net {

// False when the request should go through the access manager instead (a proxy applies).
bool canWriteBodyDirectly(const HTTPRequest& request);
std::shared_ptr<HTTPTransfer> startDirectRequest(HTTPRequest request, HTTPHandlers handlers);

} // namespace pf::net
