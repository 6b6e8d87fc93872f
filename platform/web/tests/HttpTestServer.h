// A small HTTP/1.1 server on 127.0.0.1 for the web view tests: fixed answers
// by path, every request recorded with its headers.
#pragma once

#include <QByteArray>
#include <QTcpServer>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace webtest {

struct HttpAnswer {
    int status = 200;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers{};
    bool closeWithoutAnswer = false; // drops the connection at once
    bool neverAnswer = false;        // keeps the connection open and silent
};

struct HttpRequestSeen {
    std::string method, path, host, cookie;
};

class HttpTestServer {
public:
    HttpTestServer();
    ~HttpTestServer();
    int port() const;
    // "http://127.0.0.1:<port><path>"; host may be "localhost" for a second site.
    std::string url(const std::string& path, const std::string& host = "127.0.0.1") const;
    void answer(const std::string& path, HttpAnswer a);
    const std::vector<HttpRequestSeen>& requests() const { return requests_; }
    bool saw(const std::string& path) const;

private:
    void handle(class QTcpSocket* s);
    QTcpServer server_;
    std::map<std::string, HttpAnswer> answers_;
    std::vector<HttpRequestSeen> requests_;
    std::map<class QTcpSocket*, QByteArray> buffers_;
};

} // namespace webtest
