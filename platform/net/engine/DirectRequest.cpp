// A request whose body the engine writes itself, on a thread of its own: the head with
// the body's first piece, then the rest in pieces of 1 MiB with at most one piece
// waiting in the socket, then the answer (by Content-Length, chunked, or to the end of
// the connection). The socket is used in its blocking form with short waits, so a
// cancel is seen within a tenth of a second once connected. After a whole answer the
// thread keeps its connection for a while for the next request to the same origin
// (one after the other, as a picture upload goes), so that one does not wait for a
// new connection and handshake.
#include "platform/net/engine/DirectRequest_p.h"
#include "platform/net/engine/TLSConfiguration_p.h"

#include "platform/net/WebError.h"

#include <QCoreApplication>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QUrl>

#include <strings.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace pf::net {

namespace {

constexpr qint64 kPiece = 1 << 20;
constexpr int kWaitMs = 100;
constexpr std::size_t kMaxHead = 64 * 1024;
// Shorter than servers keep an idle connection, so a kept one is rarely closed under us.
constexpr auto kKeepIdle = std::chrono::seconds(2);
constexpr auto kProxyAnswerKept = std::chrono::seconds(5);
using Clock = std::chrono::steady_clock;

int codeOfSocketError(QAbstractSocket::SocketError e)
{
    switch (e) {
    case QAbstractSocket::HostNotFoundError:
        return URLErrorCannotFindHost;
    case QAbstractSocket::ConnectionRefusedError:
        return URLErrorCannotConnectToHost;
    case QAbstractSocket::SocketTimeoutError:
        return URLErrorTimedOut;
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        return URLErrorSecureConnectionFailed;
    default:
        return URLErrorNetworkConnectionLost;
    }
}

std::string trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return std::string(s);
}

// The answer as its bytes arrive.
class AnswerParser {
public:
    enum class State { Head, Body, Done, Bad, TooLarge };

    explicit AnswerParser(std::size_t maxBody) : maxBody_(maxBody) {}

    State feed(const char* data, std::size_t n)
    {
        if (state_ == State::Head || state_ == State::Body)
            buffer_.append(data, n);
        while (state_ == State::Head || state_ == State::Body) {
            const State before = state_;
            const std::size_t size = buffer_.size();
            if (state_ == State::Head)
                parseHead();
            else
                parseBody();
            if (state_ == before && buffer_.size() == size)
                break; // waits for more bytes
        }
        return state_;
    }
    // The connection ended: an answer read to the end of the connection is whole.
    State closed()
    {
        if (state_ == State::Body && !length_ && !chunked_) {
            state_ = State::Done;
            toTheEnd_ = true;
        }
        return state_;
    }
    State state() const { return state_; }
    // Whether a whole answer leaves the connection fit for the next request.
    bool leavesConnectionOpen() const
    {
        const bool delimited = length_ || chunked_ || response_.statusCode == 204 || response_.statusCode == 304;
        if (state_ != State::Done || toTheEnd_ || !delimited || !buffer_.empty())
            return false;
        return ::strcasecmp(response_.headerValue("Connection").c_str(), "close") != 0 && http11_;
    }

    HTTPResponse& response() { return response_; }

private:
    void parseHead()
    {
        const std::size_t end = buffer_.find("\r\n\r\n");
        if (end == std::string::npos) {
            if (buffer_.size() > kMaxHead)
                state_ = State::Bad;
            return;
        }
        const std::string head = buffer_.substr(0, end);
        buffer_.erase(0, end + 4);
        std::size_t lineEnd = head.find("\r\n");
        const std::string status = head.substr(0, lineEnd);
        int code = 0;
        if (status.compare(0, 7, "HTTP/1.") != 0 || status.size() < 12 ||
            std::from_chars(status.data() + 9, status.data() + 12, code).ec != std::errc() || code < 100 || code > 999) {
            state_ = State::Bad;
            return;
        }
        if (code >= 100 && code < 200)
            return; // an interim answer: the final one follows
        response_.statusCode = code;
        http11_ = status.compare(0, 8, "HTTP/1.1") == 0;
        while (lineEnd != std::string::npos) {
            const std::size_t start = lineEnd + 2;
            lineEnd = head.find("\r\n", start);
            const std::string line = head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
            const std::size_t colon = line.find(':');
            if (colon == std::string::npos || colon == 0) {
                state_ = State::Bad;
                return;
            }
            response_.headers.emplace_back(line.substr(0, colon), trimmed(std::string_view(line).substr(colon + 1)));
        }
        const std::string encoding = response_.headerValue("Transfer-Encoding");
        const std::string length = response_.headerValue("Content-Length");
        if (code == 204 || code == 304) {
            state_ = State::Done;
            return;
        }
        if (!encoding.empty() && ::strcasecmp(encoding.c_str(), "identity") != 0) {
            if (::strcasecmp(encoding.c_str(), "chunked") != 0) {
                state_ = State::Bad;
                return;
            }
            chunked_ = true;
        } else if (!length.empty()) {
            std::uint64_t n = 0;
            if (std::from_chars(length.data(), length.data() + length.size(), n).ec != std::errc()) {
                state_ = State::Bad;
                return;
            }
            if (n > maxBody_) {
                state_ = State::TooLarge;
                return;
            }
            length_ = n;
        }
        state_ = State::Body;
        if (length_ && *length_ == 0)
            state_ = State::Done;
    }

    bool take(std::size_t n)
    {
        if (response_.body.size() + n > maxBody_) {
            state_ = State::TooLarge;
            return false;
        }
        response_.body.insert(response_.body.end(), buffer_.begin(), buffer_.begin() + std::ptrdiff_t(n));
        buffer_.erase(0, n);
        return true;
    }

    void parseBody()
    {
        if (!chunked_) {
            if (!length_) {
                take(buffer_.size());
                return;
            }
            const std::size_t n = std::min<std::size_t>(buffer_.size(), std::size_t(*length_ - response_.body.size()));
            if (take(n) && response_.body.size() == *length_)
                state_ = State::Done;
            return;
        }
        // Chunked: "size[;ext]\r\n" data "\r\n" ..., "0\r\n" trailers "\r\n".
        if (trailers_) {
            const std::size_t end = buffer_.find("\r\n");
            if (end == std::string::npos)
                return;
            buffer_.erase(0, end + 2);
            if (end == 0)
                state_ = State::Done;
            return;
        }
        if (chunkLeft_ == 0) {
            const std::size_t end = buffer_.find("\r\n");
            if (end == std::string::npos) {
                if (buffer_.size() > 1024)
                    state_ = State::Bad;
                return;
            }
            std::uint64_t n = 0;
            const auto parsed = std::from_chars(buffer_.data(), buffer_.data() + end, n, 16);
            if (parsed.ec != std::errc() || parsed.ptr == buffer_.data()) {
                state_ = State::Bad;
                return;
            }
            buffer_.erase(0, end + 2);
            if (n == 0) {
                trailers_ = true;
                return;
            }
            if (n > maxBody_) {
                state_ = State::TooLarge;
                return;
            }
            chunkLeft_ = n + 2; // the data and its CRLF
            return;
        }
        if (chunkLeft_ > 2) {
            const std::size_t n = std::min<std::size_t>(buffer_.size(), std::size_t(chunkLeft_ - 2));
            if (take(n))
                chunkLeft_ -= n;
            return;
        }
        if (buffer_.size() < 2)
            return;
        if (buffer_.compare(0, 2, "\r\n") != 0) {
            state_ = State::Bad;
            return;
        }
        buffer_.erase(0, 2);
        chunkLeft_ = 0;
    }

    std::size_t maxBody_;
    State state_ = State::Head;
    std::string buffer_;
    HTTPResponse response_;
    std::optional<std::uint64_t> length_;
    bool chunked_ = false, trailers_ = false, toTheEnd_ = false, http11_ = false;
    std::uint64_t chunkLeft_ = 0;
};

// Where a connection goes: a kept one serves only a request to the same place.
struct Origin {
    bool tls = false;
    std::string host;
    int port = 0;
    std::string extraCA;
    bool operator==(const Origin&) const = default;
};

// A connection and what it was opened for, on the thread that uses it.
struct Connection {
    std::unique_ptr<QSslSocket> socket;
    Origin origin;

    // A kept connection the server has not closed meanwhile, with nothing unread.
    bool usableFor(const Origin& o)
    {
        if (!socket || origin != o || socket->state() != QAbstractSocket::ConnectedState)
            return false;
        socket->waitForReadyRead(0);
        return socket->state() == QAbstractSocket::ConnectedState && socket->bytesAvailable() == 0;
    }
};

class Worker;

// The transfers that still run, ended with the application.
struct Running {
    std::mutex mutex;
    std::condition_variable ended;
    std::vector<std::weak_ptr<HTTPTransfer>> transfers;
    int count = 0;
    bool routineAdded = false;
    // Threads that keep a connection and wait for the next request to its origin.
    std::vector<std::shared_ptr<Worker>> idle;
    int workers = 0;
    bool stopping = false;

    static Running& shared()
    {
        static Running* r = new Running; // outlives the application's last transfer
        return *r;
    }
};

class DirectTransfer : public HTTPTransfer, public std::enable_shared_from_this<DirectTransfer> {
public:
    DirectTransfer(HTTPRequest request, HTTPHandlers handlers)
        : request_(std::move(request)), handlers_(std::move(handlers))
    {
    }

    void cancel() override
    {
        std::lock_guard lock(handlersMutex_);
        cancelled_ = true;
        handlers_ = {};
    }

    Origin origin() const
    {
        const QUrl url(QString::fromStdString(request_.url));
        const bool tls = url.scheme().toLower() == "https";
        return Origin{tls, url.host().toLower().toStdString(), url.port(tls ? 443 : 80), request_.extraTrustedCAFile};
    }

    // On the transfer's thread; `connection` is kept when the answer leaves it open.
    void run(Connection& connection)
    {
        auto result = exchange(connection);
        std::lock_guard lock(handlersMutex_);
        if (!cancelled_ && handlers_.finished)
            handlers_.finished(std::move(result));
        handlers_ = {};
    }

private:
    void progress(std::int64_t sent, std::int64_t total)
    {
        std::lock_guard lock(handlersMutex_);
        if (!cancelled_ && handlers_.uploadProgress)
            handlers_.uploadProgress(sent, total);
    }

    Result<std::string> head(const QUrl& url, std::int64_t length) const
    {
        const bool tls = url.scheme().toLower() == "https";
        const int port = url.port(tls ? 443 : 80);
        std::string target = url.path(QUrl::FullyEncoded).toStdString();
        if (target.empty())
            target = "/";
        if (url.hasQuery())
            target += "?" + url.query(QUrl::FullyEncoded).toStdString();
        std::string host = url.host(QUrl::FullyEncoded).toStdString();
        if (host.find(':') != std::string::npos)
            host = "[" + host + "]";
        if (port != (tls ? 443 : 80))
            host += ":" + std::to_string(port);
        // The method is one token: no space, separator or control character.
        const bool methodIsToken =
            !request_.method.empty() && std::all_of(request_.method.begin(), request_.method.end(), [](unsigned char c) {
                return c > ' ' && c < 0x7F && std::strchr("()<>@,;:\\\"/[]?={}", c) == nullptr;
            });
        if (!methodIsToken)
            return Error{URLErrorBadURL, "a method that cannot be sent: " + request_.method};
        std::string out = request_.method + " " + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
        const auto bad = [](const std::string& t) { return t.find_first_of("\r\n") != std::string::npos; };
        const auto ours = [](const std::string& name) {
            for (const char* own : {"Host", "Content-Length", "Connection", "Transfer-Encoding", "Expect"})
                if (::strcasecmp(name.c_str(), own) == 0)
                    return true;
            return false;
        };
        for (const auto& [name, value] : request_.headers) {
            if (name.empty() || bad(name) || bad(value) || name.find(':') != std::string::npos)
                return Error{URLErrorBadURL, "a header field that cannot be sent: " + name};
            if (!ours(name))
                out += name + ": " + value + "\r\n";
        }
        out += "Content-Length: " + std::to_string(length) + "\r\n\r\n";
        return out;
    }

    // A kept connection is used when the server has not closed it; one it closes just as
    // the request goes out loses the request as any lost connection does (a server
    // that has read part of a body cannot be told from one that read none).
    Result<HTTPResponse> exchange(Connection& connection)
    {
        const bool reused = connection.usableFor(origin());
        const QUrl url(QString::fromStdString(request_.url), QUrl::StrictMode);
        if (request_.url.empty() || !url.isValid() || url.host().isEmpty())
            return Error{URLErrorBadURL, "bad address: " + request_.url};
        const QString scheme = url.scheme().toLower();
        if (scheme != "https" && scheme != "http")
            return Error{URLErrorUnsupportedURL, "unsupported scheme: " + request_.url};
        const bool tls = scheme == "https";
        HTTPBodySource& body = *request_.bodySource;
        if (auto opened = body.open(); !opened)
            return Error{URLErrorFileDoesNotExist, opened.error().message};
        const std::int64_t total = body.size();
        auto headText = head(url, total);
        if (!headText)
            return headText.error();

        if (!reused) {
            connection.socket = std::make_unique<QSslSocket>();
            connection.origin = origin();
            if (auto opened = connect(*connection.socket, url, tls); !opened) {
                connection.socket.reset();
                return opened.error();
            }
        }
        QSslSocket& socket = *connection.socket;
        // The connection is kept only after a whole answer that leaves it open.
        struct Drop {
            Connection& c;
            bool keep = false;
            ~Drop()
            {
                if (!keep && c.socket) {
                    c.socket->abort();
                    c.socket.reset();
                }
            }
        } drop{connection};
        if (cancelled_)
            return Error{URLErrorCancelled, "cancelled"};

        const auto idle = std::chrono::milliseconds(std::max(1, int(request_.idleTimeout * 1000)));
        auto lastMoved = Clock::now();
        auto pending = [&] { return socket.bytesToWrite() + (tls ? socket.encryptedBytesToWrite() : 0); };
        const auto headSize = qint64(headText->size());
        // The head goes out with the body's first piece, in one write.
        std::vector<char> piece(std::size_t(headSize + std::min<std::int64_t>(kPiece, std::max<std::int64_t>(total, 1))));
        std::memcpy(piece.data(), headText->data(), std::size_t(headSize));
        qint64 offset = headSize;
        std::int64_t queued = 0, reported = -1, handedBefore = 0;
        auto lastReport = Clock::now() - std::chrono::seconds(1);
        AnswerParser answer(request_.maxAnswerSize);
        auto readAnswer = [&] {
            const QByteArray bytes = socket.readAll();
            if (!bytes.isEmpty()) {
                lastMoved = Clock::now();
                answer.feed(bytes.constData(), std::size_t(bytes.size()));
            }
        };
        bool lost = false, bodyOut = false;
        if (total == 0) {
            socket.write(piece.data(), headSize);
            offset = 0;
        }
        // The body, until it is out or the server answers or goes.
        while (true) {
            if (cancelled_) {
                socket.abort();
                return Error{URLErrorCancelled, "cancelled"};
            }
            if (socket.bytesAvailable() > 0)
                break; // an answer before the body's end
            const qint64 waiting = pending();
            const std::int64_t handed = (offset ? 0 : headSize) + queued - waiting;
            if (handed != handedBefore) {
                handedBefore = handed;
                lastMoved = Clock::now();
            }
            const std::int64_t sent = std::clamp<std::int64_t>(handed - headSize, 0, total);
            if (sent != reported && (sent == total || Clock::now() - lastReport >= std::chrono::milliseconds(50))) {
                reported = sent;
                lastReport = Clock::now();
                progress(sent, total);
            }
            if (queued == total && waiting == 0) {
                bodyOut = true;
                break;
            }
            if (queued < total && waiting < kPiece) {
                const std::int64_t room = std::min<std::int64_t>(kPiece, total - queued);
                const std::int64_t n = body.read(piece.data() + offset, room);
                if (n <= 0) {
                    socket.abort();
                    const std::string why = n < 0 ? body.readError().message : "the body ended before its length";
                    return Error{URLErrorNoPermissionsToReadFile, why};
                }
                if (socket.write(piece.data(), offset + n) != offset + n) {
                    lost = true;
                    break;
                }
                offset = 0;
                queued += n;
                continue;
            }
            if (!socket.waitForBytesWritten(kWaitMs) && socket.state() != QAbstractSocket::ConnectedState) {
                lost = true;
                break;
            }
            if (Clock::now() - lastMoved > idle) {
                socket.abort();
                return Error{URLErrorTimedOut, "timed out: " + request_.url};
            }
        }
        // The answer.
        readAnswer();
        while (answer.state() == AnswerParser::State::Head || answer.state() == AnswerParser::State::Body) {
            if (cancelled_) {
                socket.abort();
                return Error{URLErrorCancelled, "cancelled"};
            }
            if (lost || socket.state() != QAbstractSocket::ConnectedState) {
                readAnswer();
                answer.closed();
                break;
            }
            if (!socket.waitForReadyRead(kWaitMs)) {
                if (socket.state() != QAbstractSocket::ConnectedState)
                    lost = true;
                else if (Clock::now() - lastMoved > idle) {
                    socket.abort();
                    return Error{URLErrorTimedOut, "timed out: " + request_.url};
                }
                continue;
            }
            readAnswer();
        }
        switch (answer.state()) {
        case AnswerParser::State::Done: {
            drop.keep = bodyOut && !lost && answer.leavesConnectionOpen() && socket.bytesAvailable() == 0;
            HTTPResponse response = std::move(answer.response());
            response.url = request_.url;
            return response;
        }
        case AnswerParser::State::TooLarge:
            return Error{URLErrorDataLengthExceedsMaximum, "answer larger than allowed: " + request_.url};
        case AnswerParser::State::Bad:
            return Error{URLErrorBadServerResponse, "an answer that is not HTTP: " + request_.url};
        default:
            return Error{URLErrorNetworkConnectionLost, "the connection was lost: " + request_.url};
        }
    }

    // Opens the socket to the request's address (with TLS: the handshake, the peer checked).
    Status connect(QSslSocket& socket, const QUrl& url, bool tls) const
    {
        socket.setProxy(QNetworkProxy::NoProxy);
        const int connectMs = std::max(1, int(request_.connectTimeout * 1000));
        if (tls) {
            auto ssl = tlsConfigurationTrusting(request_.extraTrustedCAFile);
            if (!ssl)
                return ssl.error();
            socket.setSslConfiguration(ssl.value());
            socket.setPeerVerifyName(url.host());
            socket.connectToHostEncrypted(url.host(), quint16(url.port(443)));
            if (!socket.waitForEncrypted(connectMs)) {
                const auto errors = socket.sslHandshakeErrors();
                const int code = !errors.isEmpty() ? URLErrorSecureConnectionFailed : codeOfSocketError(socket.error());
                return Error{code, socket.errorString().toStdString() + ": " + request_.url};
            }
        } else {
            socket.connectToHost(url.host(), quint16(url.port(80)));
            if (!socket.waitForConnected(connectMs))
                return Error{codeOfSocketError(socket.error()), socket.errorString().toStdString() + ": " + request_.url};
        }
        // Each piece goes out as it is written: with Nagle's wait a body's last short
        // segment waits for the peer's delayed acknowledgement, some 40 ms a request.
        socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        return {};
    }

    HTTPRequest request_;
    std::recursive_mutex handlersMutex_;
    HTTPHandlers handlers_;
    std::atomic<bool> cancelled_{false};
};

// A thread with its connection: runs its transfer, then waits a while for the next
// one to the same origin.
class Worker : public std::enable_shared_from_this<Worker> {
public:
    explicit Worker(std::shared_ptr<DirectTransfer> first) : next_(std::move(first)), origin_(next_->origin()) {}

    const Origin& origin() const { return origin_; }
    // Under Running's mutex, for a worker taken from the idle list.
    void hand(std::shared_ptr<DirectTransfer> transfer) { next_ = std::move(transfer); }

    void start()
    {
        std::thread([self = shared_from_this()] { self->loop(); }).detach();
    }

private:
    void loop()
    {
        Running& r = Running::shared();
        Connection connection;
        for (;;) {
            std::shared_ptr<DirectTransfer> transfer;
            {
                std::lock_guard lock(r.mutex);
                transfer = std::move(next_);
            }
            transfer->run(connection);
            transfer.reset();
            std::unique_lock lock(r.mutex);
            --r.count;
            r.ended.notify_all();
            if (!connection.socket || r.stopping)
                break;
            r.idle.push_back(shared_from_this());
            r.ended.wait_for(lock, kKeepIdle, [&] { return next_ || r.stopping; });
            std::erase(r.idle, shared_from_this());
            if (!next_)
                break;
        }
        connection.socket.reset();
        std::lock_guard lock(r.mutex);
        --r.workers;
        r.ended.notify_all();
    }

    std::shared_ptr<DirectTransfer> next_;
    Origin origin_;
};

} // namespace

bool canWriteBodyDirectly(const HTTPRequest& request)
{
    if (!request.largeBodyWrites || !request.bodySource)
        return false;
    const QUrl url(QString::fromStdString(request.url));
    // The system's answer for an origin is kept a few seconds: asking it costs a hop to
    // the proxy resolver's thread, a millisecond or more for every picture of an upload.
    struct Known {
        std::string origin;
        Clock::time_point asked;
        bool direct = false;
    };
    static std::mutex mutex;
    static std::vector<Known> known;
    const std::string origin = url.scheme().toLower().toStdString() + "://" + url.host().toLower().toStdString() + ":" +
                               std::to_string(url.port(url.scheme().toLower() == "https" ? 443 : 80));
    const auto now = Clock::now();
    {
        std::lock_guard lock(mutex);
        std::erase_if(known, [&](const Known& k) { return now - k.asked > kProxyAnswerKept; });
        for (const auto& k : known)
            if (k.origin == origin)
                return k.direct;
    }
    const auto proxies = QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(url));
    const bool direct = proxies.isEmpty() || proxies.front().type() == QNetworkProxy::NoProxy;
    std::lock_guard lock(mutex);
    known.push_back({origin, now, direct});
    return direct;
}

std::shared_ptr<HTTPTransfer> startDirectRequest(HTTPRequest request, HTTPHandlers handlers)
{
    auto transfer = std::make_shared<DirectTransfer>(std::move(request), std::move(handlers));
    Running& running = Running::shared();
    {
        std::lock_guard lock(running.mutex);
        if (!std::exchange(running.routineAdded, true))
            qAddPostRoutine([] {
                // The application ends: the transfers stop and their threads end first.
                Running& r = Running::shared();
                std::unique_lock lock(r.mutex);
                r.stopping = true;
                for (const auto& weak : r.transfers)
                    if (auto t = weak.lock())
                        t->cancel();
                r.ended.notify_all();
                r.ended.wait_for(lock, std::chrono::seconds(2), [&] { return r.count == 0 && r.workers == 0; });
            });
        std::erase_if(running.transfers, [](const auto& w) { return w.expired(); });
        running.transfers.push_back(transfer);
        ++running.count;
        // A thread that keeps a connection to the same origin takes it.
        const Origin origin = transfer->origin();
        for (auto it = running.idle.begin(); it != running.idle.end(); ++it)
            if ((*it)->origin() == origin) {
                auto worker = *it;
                running.idle.erase(it);
                worker->hand(transfer);
                running.ended.notify_all();
                return transfer;
            }
        ++running.workers;
    }
    std::make_shared<Worker>(transfer)->start();
    return transfer;
}

} // namespace pf::net
