// Asynchronous requests of the engine: one network thread of the engine's own.
#pragma once

#include "platform/net/HTTPRequest.h"

namespace pf::net {

std::shared_ptr<HTTPTransfer> startAsyncRequest(HTTPRequest request, HTTPHandlers handlers);

} // namespace pf::net
