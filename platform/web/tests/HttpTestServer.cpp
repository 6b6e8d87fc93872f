/*
 * Serves canned HTTP answers on the loopback address and records the requests it gets. A test sets
 * answers by path, loads addresses made by url(), and then checks what was seen. Bytes gather in a
 * buffer per socket until a whole request is there, which is then recorded and answered. It all
 * runs on the application's event loop, so a test must let that loop turn.
 */
#include "HttpTestServer.h"

#include "platform/ui/Application.h"

#include <QHostAddress>
#include <QTcpSocket>

namespace webtest {

HttpTestServer::HttpTestServer() {
    pf::Application::sharedApplication(); // its event loop serves the sockets
    // Port 0 lets the system pick a free port, which port() then reports.
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
        while (QTcpSocket* s = server_.nextPendingConnection()) {
            QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] { handle(s); });
            QObject::connect(s, &QTcpSocket::disconnected, s, [this, s] {
                // Buffers are keyed by socket pointer, so the entry must go before a new socket
                // can get the same address.
                buffers_.erase(s);
                s->deleteLater();
            });
        }
    });
}

HttpTestServer::~HttpTestServer() {
    // The sockets' handlers use this object: end them before its members go.
    for (QTcpSocket* s : server_.findChildren<QTcpSocket*>()) {
        QObject::disconnect(s, nullptr, nullptr, nullptr);
        delete s;
    }
    server_.close();
}

int HttpTestServer::port() const { return server_.serverPort(); }

std::string HttpTestServer::url(const std::string& path, const std::string& host) const {
    return "http://" + host + ":" + std::to_string(port()) + path;
}

void HttpTestServer::answer(const std::string& path, HttpAnswer a) { answers_[path] = std::move(a); }

bool HttpTestServer::saw(const std::string& path) const {
    // Compares the path as requested, query included: after "/a?x=1", saw("/a") is false.
    for (const auto& r : requests_)
        if (r.path == path) return true;
    return false;
}

void HttpTestServer::handle(QTcpSocket* s) {
    QByteArray& buf = buffers_[s];
    buf += s->readAll();
    // One read may hold several requests, or part of one; an unfinished rest stays in the buffer
    // for the next readyRead.
    for (;;) {
        int end = buf.indexOf("\r\n\r\n");
        if (end < 0) return;
        QByteArray head = buf.left(end);
        QList<QByteArray> lines = head.split('\n');
        HttpRequestSeen seen;
        QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        seen.method = first.value(0).toStdString();
        seen.path = first.value(1).toStdString();
        long contentLength = 0;
        for (int i = 1; i < lines.size(); ++i) {
            QByteArray line = lines[i].trimmed();
            int colon = line.indexOf(':');
            if (colon < 0) continue;
            QByteArray name = line.left(colon).trimmed().toLower();
            QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "host") seen.host = value.toStdString();
            if (name == "cookie") seen.cookie = value.toStdString();
            if (name == "content-length") contentLength = value.toLong();
        }
        // With the head ending at 40 and a Content-Length of 10, the request takes 54 bytes; until
        // they are there, nothing is recorded.
        if (buf.size() < end + 4 + contentLength) return;
        buf.remove(0, end + 4 + int(contentLength));
        requests_.push_back(seen);
        std::string path = seen.path;
        // Answers are looked up without the query, so "/a?x=1" gets the answer set for "/a".
        auto q = path.find('?');
        if (q != std::string::npos) path.resize(q);
        auto it = answers_.find(path);
        HttpAnswer a = it != answers_.end() ? it->second : HttpAnswer{404, "<html><body>not here</body></html>", {}};
        // The request has been recorded, but the client is left waiting on an open connection.
        if (a.neverAnswer) return;
        if (a.closeWithoutAnswer) {
            s->abort();
            // abort() can run the disconnected handler, which erases buf, so the loop must not go
            // on.
            return;
        }
        QByteArray out = "HTTP/1.1 " + QByteArray::number(a.status) + " X\r\n";
        bool hasType = false;
        for (const auto& [k, v] : a.headers) {
            out += QByteArray::fromStdString(k) + ": " + QByteArray::fromStdString(v) + "\r\n";
            if (QByteArray::fromStdString(k).toLower() == "content-type") hasType = true;
        }
        if (!hasType) out += "Content-Type: text/html; charset=utf-8\r\n";
        // The length tells the client where the body ends, since the connection stays open.
        out += "Content-Length: " + QByteArray::number(qsizetype(a.body.size())) + "\r\n\r\n";
        out += QByteArray::fromStdString(a.body);
        s->write(out);
    }
}

} // namespace webtest
