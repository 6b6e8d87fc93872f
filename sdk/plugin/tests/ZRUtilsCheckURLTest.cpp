// The network test against a local HTTP server on 127.0.0.1 (port chosen by the
// system): answering, refusing, hanging and dropping servers, and addresses the check
// cannot try.
#include "sdk/plugin/ZRUtilsCheckURL.h"

#include "platform/RunLoop.h"
#include "platform/testing/TestHelpers.h"
#include "platform/net/WebError.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// A small HTTP/1.1 server: /ok 200, /missing 404, /error 500, /hang never answers,
// /drop closes the connection without an answer.
class LocalServer {
public:
    // Binding to port 0 lets the system pick a free port, and getsockname reads the choice back
    // for url(). The socket already listens before the thread starts, so a client that connects
    // right after construction waits in the backlog until serve() accepts it.
    LocalServer()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 16);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~LocalServer()
    {
        // The flag has to be set before the join, or serve() would never leave its loop. The held
        // connections are closed after the join because serve() adds to held_ without a lock.
        stop_ = true;
        thread_.join();
        for (int c : held_)
            ::close(c);
        ::close(fd_);
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    int port() const { return port_; }

private:
    void serve()
    {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            // The 50 ms limit makes an idle server look at stop_ again, which bounds how long the
            // destructor waits.
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0)
                continue;
            std::string req;
            char buf[1024];
            // A request may arrive in several pieces, so reading goes on until the blank line that
            // ends the headers. A client that stays silent for 2 s or closes ends the loop early,
            // and the path is taken from what has come so far.
            while (req.find("\r\n\r\n") == std::string::npos) {
                pollfd q{c, POLLIN, 0};
                if (::poll(&q, 1, 2000) <= 0)
                    break;
                const ssize_t n = ::read(c, buf, sizeof buf);
                if (n <= 0)
                    break;
                req.append(buf, size_t(n));
            }
            const auto sp = req.find(' ');
            // For "GET /ok HTTP/1.1" the spaces are at 3 and 7, so substr(4, 3) gives "/ok".
            // Without a space the path is empty and the connection is just closed.
            const std::string path = sp == std::string::npos ? "" : req.substr(sp + 1, req.find(' ', sp + 1) - sp - 1);
            auto answer = [&](const char* status) {
                const std::string r = std::string("HTTP/1.1 ") + status + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
                (void)!::write(c, r.data(), r.size());
                ::close(c);
            };
            if (path == "/ok")
                answer("200 OK");
            else if (path == "/missing")
                answer("404 Not Found");
            else if (path == "/error")
                answer("500 Internal Server Error");
            else if (path == "/hang")
                held_.push_back(c);
            else
                ::close(c); // /drop and anything else
        }
    }
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    // Connections of /hang stay open here, so the client sees silence until its timeout and not a
    // closed connection.
    std::vector<int> held_;
    std::thread thread_;
};

using pf::testing::closedLoopbackPort;

TEST(ZRUtilsCheckURL, AnswersAndVerdictsPerServerBehaviour)
{
    pf::RunLoop::ensureApplication();
    LocalServer server;
    struct Case {
        std::string url;
        double timeout;
        std::optional<int> code; // nullopt: no error
        bool bad;
    };
    // Only /hang gets a short timeout, since it is the one case that has to run into it. The last
    // two rows expect an error that does not count as a bad response.
    const std::vector<Case> cases = {
        {server.url("/ok"), 20, std::nullopt, false},
        {server.url("/missing"), 20, pf::URLErrorBadServerResponse, true},
        {server.url("/error"), 20, pf::URLErrorBadServerResponse, true},
        {server.url("/hang"), 0.5, pf::URLErrorTimedOut, true},
        {server.url("/drop"), 20, pf::URLErrorNetworkConnectionLost, true},
        {"http://127.0.0.1:" + std::to_string(closedLoopbackPort()) + "/", 20, pf::URLErrorCannotConnectToHost, true},
        {"not an address", 20, pf::URLErrorBadURL, false},
        {"ftp://127.0.0.1/file", 20, pf::URLErrorUnsupportedURL, false},
    };
    for (const auto& c : cases) {
        const auto err = ZRUtilsCheckURLConnection(c.url, c.timeout);
        if (!c.code) {
            EXPECT_FALSE(err.has_value()) << c.url << ": " << (err ? err->message : "");
            continue;
        }
        // ASSERT ends the test here, because the lines below dereference err.
        ASSERT_TRUE(err.has_value()) << c.url;
        EXPECT_EQ(err->code, *c.code) << c.url << ": " << err->message;
        EXPECT_EQ(ZRUtilsCheckURLIsBadResponse(*err), c.bad) << c.url;
    }
}

TEST(ZRUtilsCheckURL, TheCallersRunLoopDoesNotTurnWhileItWaits)
{
    pf::RunLoop::ensureApplication();
    LocalServer server;
    bool fired = false;
    // The block is queued before the check starts, so a check that ran this loop in the default
    // mode while waiting would set fired.
    pf::RunLoop::mainRunLoop().performBlock_inModes([&] { fired = true; }, {pf::kDefaultRunLoopMode});
    EXPECT_FALSE(ZRUtilsCheckURLConnection(server.url("/ok"), 20).has_value());
    EXPECT_FALSE(fired);
}

} // namespace
