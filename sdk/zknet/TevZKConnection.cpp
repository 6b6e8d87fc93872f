/*
 * Sends queued requests one after another and brings their progress and results back to the run
 * loop on which each was made. startNext moves the front of waiting_ into running_, fills in a
 * pf::HTTPRequest and starts it; report clears running_, tells the delegates and calls startNext
 * again. Blocks posted to the loop look at a weak alive_ pointer and the request's cancelled flag
 * first, so a late block does nothing. The queue and the answer fields have no lock, so calls
 * belong on the thread whose loop gets the reports.
 */
#include "sdk/zknet/TevZKConnection.h"

#include "platform/Digest.h"
#include "platform/RunLoop.h"

#include <atomic>
#include <cctype>

namespace {

// Whether a Content-Type header names the media type (parameters and case ignored).
bool sameMediaType(const std::string& header, const std::string& type)
{
    // "Text/XML ; charset=utf-8" becomes "Text/XML " here, loses its blank below and then matches
    // "text/xml". Without a semicolon the whole header is taken.
    std::string media = header.substr(0, header.find(';'));
    while (!media.empty() && (media.back() == ' ' || media.back() == '\t'))
        media.pop_back();
    while (!media.empty() && (media.front() == ' ' || media.front() == '\t'))
        media.erase(0, 1);
    if (media.size() != type.size())
        return false;
    // The casts matter because tolower is undefined for negative char values.
    for (std::size_t i = 0; i < media.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(media[i])) != std::tolower(static_cast<unsigned char>(type[i])))
            return false;
    return true;
}

} // namespace

// State of one request, shared by the queue, the transfer's handlers and the blocks on the loop,
// so it stays valid after the connection has dropped it. The loop is a plain pointer and must
// outlive the request. The counters are atomic because the handlers may run on another thread.
struct TevZKConnection::Pending {
    std::shared_ptr<TevZKConnectionRequest> request;
    std::int64_t id = 0;
    pf::RunLoop* loop = nullptr;
    std::shared_ptr<pf::HTTPTransfer> transfer;
    std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
    // Progress reports are folded: one waits on the loop at a time.
    std::shared_ptr<std::atomic<bool>> progressQueued = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<std::int64_t>> sent = std::make_shared<std::atomic<std::int64_t>>(0);
    std::shared_ptr<std::atomic<std::int64_t>> total = std::make_shared<std::atomic<std::int64_t>>(0);
};

TevZKConnection::TevZKConnection(TevZKConnectionDelegate* delegate) : delegate_(delegate) {}

// Blocks still waiting on the loop hold only a weak reference to alive_. Once that is gone they
// return before touching any member.
TevZKConnection::~TevZKConnection()
{
    *alive_ = false;
    cancel();
}

std::string TevZKConnection::newBoundary()
{
    // 16 random bytes give 32 hex digits, 52 characters with the prefix, which stays within MIME's
    // limit of 70.
    return "----TevZKNetBoundary" + pf::Digest::hex(pf::randomBytes(16));
}

std::int64_t TevZKConnection::request_highPriority(const std::shared_ptr<TevZKConnectionRequest>& request,
                                                   bool highPriority)
{
    auto pending = std::make_shared<Pending>();
    pending->request = request;
    pending->id = nextID_++;
    pending->loop = &pf::RunLoop::currentRunLoop();
    // The newest high-priority request goes first: with A running and B waiting, adding C and then
    // D at high priority sends D, C, B.
    if (highPriority)
        waiting_.push_front(pending);
    else
        waiting_.push_back(pending);
    // An idle connection starts before the identifier is returned, so the stream's delegate can
    // hear streamInitializeToWrite before the caller knows the number.
    if (!running_)
        startNext();
    return pending->id;
}

void TevZKConnection::cancel()
{
    waiting_.clear();
    if (running_) {
        *running_->cancelled = true;
        if (running_->transfer)
            running_->transfer->cancel();
        // report compares its request with running_, so clearing it shuts out a late result as
        // well. The received data and response of the last report are left in place.
        running_.reset();
    }
}

void TevZKConnection::startNext()
{
    // Also covers the call at the end of report, when a delegate has already started another
    // request from inside its callback.
    if (running_ || waiting_.empty())
        return;
    running_ = waiting_.front();
    waiting_.pop_front();
    auto pending = running_;
    const auto& request = *pending->request;

    pf::HTTPRequest http;
    http.url = request.url();
    http.method = request.httpMethod();
    http.headers = request.headerFields();
    http.body = request.httpBody();
    http.connectTimeout = connectTimeout_;
    http.idleTimeout = idleTimeout_;
    http.maxAnswerSize = maxAnswer_;
    http.extraTrustedCAFile = extraCA_;
    http.redirects = pf::HTTPRequest::Redirects::SameOrigin;
    http.resendsAfterLostConnection = request.resendsAfterLostConnection();
    http.largeBodyWrites = request.largeBodyWrites();
    const auto stream = request.httpBodyStream();
    if (stream) {
        http.bodySource = stream;
        if (auto* d = stream->delegate())
            d->streamInitializeToWrite(*stream);
    }

    std::weak_ptr<bool> alive = alive_;
    pf::HTTPHandlers handlers;
    if (stream)
        handlers.uploadProgress = [pending, alive, this, stream](std::int64_t sent, std::int64_t total) {
            pending->sent->store(sent);
            pending->total->store(total);
            // With a block already waiting, only the counters change. Reports of 1000, 2000 and
            // 3000 bytes that arrive before the loop runs become one call with 3000.
            if (pending->progressQueued->exchange(true))
                return;
            pending->loop->performBlock_inModes(
                [pending, alive, this, stream] {
                    // Cleared before the counters are read, so a report that arrives from here on
                    // queues a new block and its count is not lost.
                    pending->progressQueued->store(false);
                    // alive is tested first because running_ is reached through this.
                    if (alive.expired() || *pending->cancelled || running_ != pending)
                        return;
                    if (auto* d = stream->delegate())
                        d->streamDidWrite(*stream, pending->sent->load(), pending->total->load());
                },
                {pf::kRunLoopCommonModes});
        };
    handlers.finished = [pending, alive, this](pf::Result<pf::HTTPResponse> result) {
        // Copies of the block share the one answer, and report then takes it by move, so the block
        // may run only once.
        auto shared = std::make_shared<pf::Result<pf::HTTPResponse>>(std::move(result));
        pending->loop->performBlock_inModes(
            [pending, alive, this, shared] {
                if (alive.expired() || *pending->cancelled)
                    return;
                report(pending, std::move(*shared));
            },
            {pf::kRunLoopCommonModes});
    };
    pending->transfer = pf::startHTTPRequest(std::move(http), std::move(handlers));
}

void TevZKConnection::report(const std::shared_ptr<Pending>& pending, pf::Result<pf::HTTPResponse> result)
{
    if (running_ != pending)
        return;
    // Cleared before any delegate is called, so a request made from inside a callback can start at
    // once and a second result for this one is dropped.
    running_.reset();
    std::weak_ptr<bool> alive = alive_;
    current_ = pending->request;
    received_.clear();
    response_.reset();
    const auto stream = pending->request->httpBodyStream();
    if (!result) {
        // An empty message means that the stream recorded no read error, so a plain network
        // failure goes to the connection's delegate alone.
        if (stream && stream->delegate() && !stream->readError().message.empty())
            stream->delegate()->streamDidError(*stream, stream->readError());
        if (delegate_ && !alive.expired())
            delegate_->connection_didFailWithError_transactionID(*this, result.error(), pending->id);
    } else {
        response_ = std::move(*result);
        received_ = response_->body;
        // A progress block still waiting is ignored once running_ has changed, so the full count
        // is given here. An empty body reports 0 of 0.
        if (stream && stream->delegate() && response_->statusCode < 400)
            stream->delegate()->streamDidWrite(*stream, stream->size(), stream->size());
        const std::string expected = pending->request->expectedContentType();
        // Tested before the status: a 500 answer with the wrong type fails with code -1, even when
        // error answers are accepted, and httpResponse still gives the 500.
        if (!expected.empty() && !sameMediaType(response_->headerValue("Content-Type"), expected)) {
            if (delegate_)
                delegate_->connection_didFailWithError_transactionID(
                    *this, pf::Error{-1, "unexpected content type " + response_->headerValue("Content-Type")},
                    pending->id);
        } else if (response_->statusCode >= 400 && !receiveOnError_) {
            if (delegate_)
                delegate_->connection_didFailWithError_transactionID(
                    *this, pf::Error{response_->statusCode, "HTTP status " + std::to_string(response_->statusCode)},
                    pending->id);
        } else if (delegate_) {
            // Only an answer whose first character after white space is < goes to the parser.
            // Anything else, or a parse that gives no root, reaches the delegate through the plain
            // finish call alone.
            std::size_t i = 0;
            while (i < received_.size() && (received_[i] == ' ' || received_[i] == '\n' || received_[i] == '\r' ||
                                            received_[i] == '\t'))
                ++i;
            if (i < received_.size() && received_[i] == '<')
                if (auto root = TevZKProtocolDecoder::rootNodeWithXMLData(received_, trimOnDecode_)) {
                    delegate_->connection_didFinishLoadingRootNode_transactionID(*this, root, pending->id);
                    // The callback may have destroyed the connection or cleared its delegate, so
                    // both are tested before the second call.
                    if (alive.expired() || !delegate_)
                        return;
                }
            delegate_->connectionDidFinishLoading_transactionID(*this, pending->id);
        }
    }
    // The delegate may have destroyed the connection, and from here on members are used again.
    if (alive.expired())
        return;
    current_.reset();
    startNext();
}
