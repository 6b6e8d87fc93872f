// RecordingHTTPServer: an HTTP/1.1 server on 127.0.0.1 in threads of its own that
// records every request byte for byte and answers through a handler. For tests of
// clients that send asynchronously (their run loop turns while the server works).
//
// The handler sees the parsed request and answers a Reply: a status, headers and a
// body, or a misbehaviour (close the connection mid-body, or stay silent). Requests
// with a body must carry Content-Length or be chunked.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace pf::testing {

struct RecordedRequest {
    std::string raw;     // the whole request as it came, head and body
    std::string method;
    std::string target;  // path and query as sent
    std::string path;
    std::string query;   // without "?"
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;    // de-chunked

    // Names compare without regard to case and the first match wins. A missing header and an empty
    // one both give an empty text; hasHeader() tells them apart.
    std::string header(const std::string& name) const
    {
        for (const auto& [n, v] : headers)
            if (lower(n) == lower(name))
                return v;
        return {};
    }
    bool hasHeader(const std::string& name) const
    {
        return std::any_of(headers.begin(), headers.end(), [&](const auto& h) { return lower(h.first) == lower(name); });
    }
    static std::string lower(std::string s)
    {
        // tolower is undefined for negative values, which a plain char above 127 can be, hence the
        // cast.
        for (auto& c : s)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        return s;
    }
};

// Leave Content-Length out of headers: serve() adds it from the size of the body.
struct Reply {
    enum class Kind { Normal, CloseMidBody, Silent };
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    Kind kind = Kind::Normal;

    static Reply text(int status, std::string body, std::string type = "text/plain")
    {
        Reply r;
        r.status = status;
        r.body = std::move(body);
        r.headers.emplace_back("Content-Type", std::move(type));
        return r;
    }
    static Reply json(std::string body, int status = 200) { return text(status, std::move(body), "application/json"); }
    static Reply xml(std::string body, int status = 200) { return text(status, std::move(body), "text/xml; charset=utf-8"); }
    static Reply redirect(const std::string& location, int status = 302)
    {
        Reply r;
        r.status = status;
        r.headers.emplace_back("Location", location);
        return r;
    }
};

// One thread accepts connections and each connection gets a worker that runs serve() until it
// ends. mutex_ guards handler_, workers_, open_ and requests_ while these threads run. The
// destructor wakes and joins all of them, so a handler that never returns would block it.
class RecordingHTTPServer {
public:
    using Handler = std::function<Reply(const RecordedRequest&)>;

    // When bind or listen fails, port_ stays 0 and no thread starts; a test can tell by port().
    explicit RecordingHTTPServer(Handler handler) : handler_(std::move(handler))
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        // The zeroed address leaves the port at 0, so the system picks a free one, and getsockname
        // below reads which.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener_, 16) != 0)
            return;
        socklen_t len = sizeof a;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        // Started last, when port_ is known and the members declared after acceptor_ exist too.
        acceptor_ = std::thread([this] { acceptLoop(); });
    }
    ~RecordingHTTPServer()
    {
        // Set before the shutdown that wakes accept4, so the accept loop sees it and returns
        // instead of trying again.
        stopping_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        if (acceptor_.joinable())
            acceptor_.join();
        {
            // Shutdown makes a worker blocked in recv or send return; closing is left to finish().
            // The lock must be released before the joins below, because finish() takes it and
            // would otherwise wait forever.
            std::lock_guard lock(mutex_);
            for (int fd : open_)
                ::shutdown(fd, SHUT_RDWR);
        }
        // The acceptor has been joined, so nobody adds workers any more and the list can be walked
        // without the lock.
        for (auto& t : workers_)
            if (t.joinable())
                t.join();
    }
    RecordingHTTPServer(const RecordingHTTPServer&) = delete;
    RecordingHTTPServer& operator=(const RecordingHTTPServer&) = delete;

    int port() const { return port_; }
    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // Counts from the next request that serve() records; a request already being answered keeps
    // the handler it copied.
    void setHandler(Handler handler)
    {
        std::lock_guard lock(mutex_);
        handler_ = std::move(handler);
    }

    std::vector<RecordedRequest> requests() const
    {
        std::lock_guard lock(mutex_);
        // A copy, so the caller can go through it while workers add more.
        return requests_;
    }
    std::size_t requestCount() const
    {
        std::lock_guard lock(mutex_);
        return requests_.size();
    }
    // Bytes of request bodies received so far, the one in progress included.
    std::int64_t bodyBytesReceived() const { return bodyBytes_; }
    // Connections accepted so far.
    std::size_t connectionCount() const
    {
        std::lock_guard lock(mutex_);
        // Workers are kept until destruction, so their number also counts connections that have
        // closed.
        return workers_.size();
    }

private:
    void acceptLoop()
    {
        while (!stopping_) {
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                if (stopping_)
                    return;
                continue;
            }
            // Held over both steps: a worker that ends at once waits in finish() until its
            // descriptor and its thread are listed.
            std::lock_guard lock(mutex_);
            open_.push_back(fd);
            workers_.emplace_back([this, fd] { serve(fd); });
        }
    }

    // One recv of up to 64 KiB, appended to the buffer. A closed connection and an error both give
    // false, on which the callers give up the connection.
    static bool readMore(int fd, std::string& buffer)
    {
        char chunk[65536];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            return false;
        buffer.append(chunk, std::size_t(n));
        return true;
    }

    // Answers requests on one connection in turn until either side ends it. The buffer outlives a
    // request, since one read may already bring the start of the next.
    void serve(int fd)
    {
        std::string buffer;
        for (;;) {
            std::size_t headEnd;
            // The head may arrive in pieces, so the search repeats after each read. A client that
            // closes between requests leaves here, with nothing recorded.
            while ((headEnd = buffer.find("\r\n\r\n")) == std::string::npos)
                if (!readMore(fd, buffer))
                    return finish(fd);
            RecordedRequest r;
            parseHead(buffer.substr(0, headEnd), r);
            // Steps over the blank line: with headEnd 20 the body begins at 24.
            std::size_t consumed = headEnd + 4;
            const std::string length = r.header("Content-Length");
            if (!length.empty()) {
                const std::size_t n = std::stoull(length);
                while (buffer.size() < consumed + n) {
                    // The progress of this request alone, set before each read, so a test can
                    // watch an upload while it runs. A chunked body is counted only once it is
                    // complete.
                    bodyBytes_ = std::int64_t(buffer.size() - consumed);
                    if (!readMore(fd, buffer))
                        return finish(fd);
                }
                r.body = buffer.substr(consumed, n);
                consumed += n;
            } else if (RecordedRequest::lower(r.header("Transfer-Encoding")) == "chunked") {
                // For "5\r\nhello\r\n" at position 0, lineEnd is 1, the data begins at 3, 10 bytes
                // must be there, and the next chunk begins at 10.
                for (;;) {
                    std::size_t lineEnd;
                    while ((lineEnd = buffer.find("\r\n", consumed)) == std::string::npos)
                        if (!readMore(fd, buffer))
                            return finish(fd);
                    // Chunk sizes are hexadecimal, "1a" being 26. The conversion stops at the
                    // first other character, so an extension after ";" is ignored.
                    const std::size_t size = std::stoull(buffer.substr(consumed, lineEnd - consumed), nullptr, 16);
                    while (buffer.size() < lineEnd + 2 + size + 2)
                        if (!readMore(fd, buffer))
                            return finish(fd);
                    r.body += buffer.substr(lineEnd + 2, size);
                    consumed = lineEnd + 2 + size + 2;
                    // Tested after consumed has moved on, so the closing "0\r\n\r\n" is part of
                    // raw and not left for the next request.
                    if (size == 0)
                        break;
                }
            }
            bodyBytes_ = std::int64_t(r.body.size());
            // Keeps the chunk sizes and line ends that body leaves out.
            r.raw = buffer.substr(0, consumed);
            buffer.erase(0, consumed);
            Handler handler;
            {
                std::lock_guard lock(mutex_);
                // Recorded before the handler runs, so a client that has its answer finds the
                // request in requests().
                requests_.push_back(r);
                handler = handler_;
            }
            // Called without the lock, so a handler may use requests() or setHandler(). It runs on
            // the connection's thread, and two connections can be in it at once, so state it
            // shares needs its own guard.
            const Reply reply = handler ? handler(r) : Reply::text(404, "no handler");
            if (reply.kind == Reply::Kind::Silent) {
                // Holds the connection open and drops what comes, until the client closes or the
                // destructor shuts the socket down.
                while (readMore(fd, buffer)) {
                }
                return finish(fd);
            }
            std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + reason(reply.status) + "\r\n";
            for (const auto& [n, v] : reply.headers)
                out += n + ": " + v + "\r\n";
            // Announces the full size also for CloseMidBody: a body of 10 bytes is announced as
            // 10, 5 are sent, and the client sees it break off.
            out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n\r\n";
            if (reply.kind == Reply::Kind::CloseMidBody) {
                out += reply.body.substr(0, reply.body.size() / 2);
                sendAll(fd, out);
                return finish(fd);
            }
            out += reply.body;
            if (!sendAll(fd, out))
                return finish(fd);
        }
    }

    static bool sendAll(int fd, const std::string& data)
    {
        std::size_t sent = 0;
        while (sent < data.size()) {
            // send may take only a part, hence the loop. MSG_NOSIGNAL turns a closed peer into an
            // error instead of a SIGPIPE that would end the test process.
            const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += std::size_t(n);
        }
        return true;
    }

    void finish(int fd)
    {
        // Removal and close share one lock: the system may reuse the number at once, and the
        // destructor must not shut down a descriptor listed here that now belongs to something
        // else.
        std::lock_guard lock(mutex_);
        open_.erase(std::remove(open_.begin(), open_.end(), fd), open_.end());
        ::close(fd);
    }

    static void parseHead(const std::string& head, RecordedRequest& r)
    {
        std::size_t lineEnd = head.find("\r\n");
        const std::string first = head.substr(0, lineEnd);
        // In "GET /a?b=1 HTTP/1.1" the spaces are at 3 and 10, so the target is "/a?b=1", the path
        // "/a" and the query "b=1".
        const std::size_t s1 = first.find(' '), s2 = first.rfind(' ');
        r.method = first.substr(0, s1);
        r.target = first.substr(s1 + 1, s2 - s1 - 1);
        const std::size_t q = r.target.find('?');
        r.path = r.target.substr(0, q);
        r.query = q == std::string::npos ? std::string() : r.target.substr(q + 1);
        std::size_t pos = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
        while (pos < head.size()) {
            std::size_t end = head.find("\r\n", pos);
            // The head comes without its final line end, so the last line runs to the end of the
            // text.
            if (end == std::string::npos)
                end = head.size();
            const std::string line = head.substr(pos, end - pos);
            const std::size_t colon = line.find(':');
            if (colon != std::string::npos) {
                std::size_t v = colon + 1;
                while (v < line.size() && line[v] == ' ')
                    ++v;
                r.headers.emplace_back(line.substr(0, colon), line.substr(v));
            }
            pos = end + 2;
        }
    }

    // Clients go by the number, so a code not listed here gets a filler word.
    static const char* reason(int status)
    {
        switch (status) {
        case 200: return "OK";
        case 201: return "Created";
        case 302: return "Found";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 404: return "Not Found";
        case 500: return "Internal Server Error";
        default: return "Status";
        }
    }

    Handler handler_;
    int listener_ = -1;
    int port_ = 0;
    // Atomic because the accept loop reads it without the mutex.
    std::atomic<bool> stopping_{false};
    std::atomic<std::int64_t> bodyBytes_{0};
    std::thread acceptor_;
    mutable std::mutex mutex_;
    std::vector<std::thread> workers_;
    std::vector<int> open_;
    std::vector<RecordedRequest> requests_;
};

} // namespace pf::testing
