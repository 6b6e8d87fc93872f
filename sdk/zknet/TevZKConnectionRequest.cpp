/*
 * Builds requests for a connection. The two body factories start from the plain URL one, then
 * store bytes or a stream and set Content-Type through the public header setter, so a later call
 * for that name replaces it.
 */
#include "sdk/zknet/TevZKConnectionRequest.h"

#include <strings.h>

std::shared_ptr<TevZKConnectionRequest> TevZKConnectionRequest::connectionRequestWithURL(std::string url)
{
    auto request = std::make_shared<TevZKConnectionRequest>();
    request->url_ = std::move(url);
    return request;
}

std::shared_ptr<TevZKConnectionRequest> TevZKConnectionRequest::connectionRequestWithURL_httpBody_contentType(
    std::string url, pf::Data body, const std::string& contentType)
{
    auto request = connectionRequestWithURL(std::move(url));
    request->body_ = std::move(body);
    request->setHeaderField_withValue("Content-Type", contentType);
    return request;
}

std::shared_ptr<TevZKConnectionRequest> TevZKConnectionRequest::connectionRequestWithURL_httpBodyStream_contentType(
    std::string url, std::shared_ptr<TevReadStream> stream, const std::string& contentType)
{
    auto request = connectionRequestWithURL(std::move(url));
    request->stream_ = std::move(stream);
    request->setHeaderField_withValue("Content-Type", contentType);
    return request;
}

std::string TevZKConnectionRequest::httpMethod() const
{
    if (!method_.empty())
        return method_;
    // A stream counts as a body even if it would yield no bytes; empty byte data does not and
    // gives GET.
    return stream_ || !body_.empty() ? "POST" : "GET";
}

void TevZKConnectionRequest::setHeaderField_withValue(const std::string& name, const std::string& value)
{
    for (auto& [n, v] : headers_)
        if (::strcasecmp(n.c_str(), name.c_str()) == 0) {
            // The field keeps its first spelling and position; only the value changes.
            v = value;
            return;
        }
    headers_.emplace_back(name, value);
}
