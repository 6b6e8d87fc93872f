// TevZKConnectionRequest: one request of a TevZKConnection: address, method, header
// fields, a body (bytes or a TevReadStream) and the caller's transaction type and
// user information, read back from the connection's currentRequest in its callbacks.
// A request with a body goes out as POST unless a method is set.
#pragma once

#include "platform/Object.h"
#include "platform/Value.h"
#include "sdk/zknet/TevReadStream.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class TevZKConnectionRequest : public pf::Object {
public:
    std::string className() const override { return "TevZKConnectionRequest"; }

    static std::shared_ptr<TevZKConnectionRequest> connectionRequestWithURL(std::string url);
    static std::shared_ptr<TevZKConnectionRequest> connectionRequestWithURL_httpBody_contentType(
        std::string url, pf::Data body, const std::string& contentType);
    static std::shared_ptr<TevZKConnectionRequest> connectionRequestWithURL_httpBodyStream_contentType(
        std::string url, std::shared_ptr<TevReadStream> stream, const std::string& contentType);

    const std::string& url() const { return url_; }
    std::string httpMethod() const;
    void setHttpMethod(std::string method) { method_ = std::move(method); }
    // Replaces a field of the same name (case ignored).
    void setHeaderField_withValue(const std::string& name, const std::string& value);
    const std::vector<std::pair<std::string, std::string>>& headerFields() const { return headers_; }
    const pf::Data& httpBody() const { return body_; }
    void setHttpBody(pf::Data body) { body_ = std::move(body); }
    const std::shared_ptr<TevReadStream>& httpBodyStream() const { return stream_; }
    // NO: a lost connection fails the request rather than sending the body again.
    bool resendsAfterLostConnection() const { return resends_; }
    void setResendsAfterLostConnection(bool on) { resends_ = on; }
    // YES: a large streamed body, written over a connection of its own in large pieces
    // (no redirect is followed).
    bool largeBodyWrites() const { return largeWrites_; }
    void setLargeBodyWrites(bool on) { largeWrites_ = on; }

    // The media type the answer must carry ("text/xml"); an answer of another type
    // fails the request. Empty: any type.
    const std::string& expectedContentType() const { return expectedType_; }
    void setExpectedContentType(std::string type) { expectedType_ = std::move(type); }

    std::int32_t transactionType() const { return transactionType_; }
    void setTransactionType(std::int32_t type) { transactionType_ = type; }
    const pf::ObjectRef& userInfo() const { return userInfo_; }
    void setUserInfo(pf::ObjectRef info) { userInfo_ = std::move(info); }

private:
    std::string url_, method_, expectedType_;
    std::vector<std::pair<std::string, std::string>> headers_;
    pf::Data body_;
    std::shared_ptr<TevReadStream> stream_;
    std::int32_t transactionType_ = 0;
    bool resends_ = true;
    bool largeWrites_ = false;
    pf::ObjectRef userInfo_;
};
