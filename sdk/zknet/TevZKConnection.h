// TevZKConnection: a web service's HTTP connection. request_highPriority queues a
// request and answers its transaction identifier at once; requests go out one at a
// time (a high-priority one before those waiting). Every request that is not
// cancelled ends in exactly one report to the delegate, on the run loop of the
// thread that sent it (in every mode, so progress dialogs hear it): the failure, or
// the complete answer, an XML answer handed over parsed first. While a report runs,
// currentRequest, receivedData and httpResponse belong to that request.
//
// An answer with an HTTP error status (400 and up) is a failure unless
// setReceiveDataOnHTTPStatusError(YES); its response still gives the status. cancel
// drops the running and the waiting requests; no report follows. Answers are bounded
// (4 MiB), a stalled request fails after the idle time, redirects stay on the
// request's origin, and no cookie is sent or kept. A request that names the answer's
// expected content type fails when the answer carries another one.
#pragma once

#include "platform/Object.h"
#include "platform/Result.h"
#include "platform/Value.h"
#include "platform/net/HTTPRequest.h"
#include "sdk/zknet/TevZKConnectionRequest.h"
#include "sdk/zknet/TevZKProtocolNode.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

class TevZKConnection;

class TevZKConnectionDelegate {
public:
    virtual ~TevZKConnectionDelegate() = default;
    virtual void connectionDidFinishLoading_transactionID(TevZKConnection&, std::int64_t) {}
    virtual void connection_didFinishLoadingRootNode_transactionID(TevZKConnection&,
                                                                   const std::shared_ptr<TevZKProtocolNode>&,
                                                                   std::int64_t)
    {
    }
    virtual void connection_didFailWithError_transactionID(TevZKConnection&, const pf::Error&, std::int64_t) {}
};

class TevZKConnection : public pf::Object {
public:
    // The delegate is not retained; its owner clears it (setDelegate(nullptr)) before it goes.
    explicit TevZKConnection(TevZKConnectionDelegate* delegate = nullptr);
    ~TevZKConnection() override;
    std::string className() const override { return "TevZKConnection"; }

    void setDelegate(TevZKConnectionDelegate* delegate) { delegate_ = delegate; }
    TevZKConnectionDelegate* delegate() const { return delegate_; }

    std::int64_t request_highPriority(const std::shared_ptr<TevZKConnectionRequest>& request, bool highPriority);
    std::shared_ptr<TevZKConnectionRequest> currentRequest() const { return current_; }
    const pf::Data& receivedData() const { return received_; }
    std::string receivedText() const { return std::string(received_.begin(), received_.end()); }
    // The answer's response, or null when none came.
    const pf::HTTPResponse* httpResponse() const { return response_ ? &*response_ : nullptr; }
    // A multipart boundary from the system's random source.
    static std::string newBoundary();
    void cancel();
    void setReceiveDataOnHTTPStatusError(bool receive) { receiveOnError_ = receive; }
    // YES: the parsed answers' texts lose the white space at both ends.
    void setTrimWhiteSpaceOnDecode(bool trim) { trimOnDecode_ = trim; }
    bool trimWhiteSpaceOnDecode() const { return trimOnDecode_; }
    bool isLoading() const { return running_ != nullptr || !waiting_.empty(); }

    // Limits of the requests sent from now on.
    void setConnectTimeout(double seconds) { connectTimeout_ = seconds; }
    void setIdleTimeout(double seconds) { idleTimeout_ = seconds; }
    void setMaxAnswerSize(std::size_t bytes) { maxAnswer_ = bytes; }
    void setExtraTrustedCAFile(std::string path) { extraCA_ = std::move(path); }

private:
    struct Pending;
    void startNext();
    void report(const std::shared_ptr<Pending>& pending, pf::Result<pf::HTTPResponse> result);

    TevZKConnectionDelegate* delegate_ = nullptr;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::deque<std::shared_ptr<Pending>> waiting_;
    std::shared_ptr<Pending> running_;
    std::int64_t nextID_ = 1;
    bool receiveOnError_ = false, trimOnDecode_ = false;
    double connectTimeout_ = 30, idleTimeout_ = 60;
    std::size_t maxAnswer_ = 4 * 1024 * 1024;
    std::string extraCA_;
    std::shared_ptr<TevZKConnectionRequest> current_;
    pf::Data received_;
    std::optional<pf::HTTPResponse> response_;
};
