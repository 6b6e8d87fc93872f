// HTTP requests on Qt Network, each on a thread of its own.
#include "platform/net/URLConnection_p.h"
#include "platform/net/engine/AsyncRequest_p.h"
#include "platform/net/engine/TLSConfiguration_p.h"

#include "platform/Bundle.h"

#include "platform/net/WebError.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>

#include <thread>

namespace pf {

namespace {

// Performs HTTP requests with Qt Network and exposes them through one engine object that a library
// entry point hands out. The blocking path checks the address and prepares TLS on the calling
// thread, then starts a worker that owns the access manager, the reply and an event loop, and
// joins it before returning. Signal handlers on that worker collect the body in memory or in a
// partial file, and record in flags why they aborted. Once the loop ends, those flags, then the
// HTTP status, then the Qt error decide the result. The asynchronous path only forwards to
// startAsyncRequest.
int urlErrorCodeOf(QNetworkReply::NetworkError e)
{
    // send asks for this mapping only when the reply carries no HTTP status, so an answer such as
    // 404 is returned as a response and never reaches the default case.
    switch (e) {
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError: // our own timer aborts the reply
        return URLErrorTimedOut;
    case QNetworkReply::HostNotFoundError:
        return URLErrorCannotFindHost;
    case QNetworkReply::ConnectionRefusedError:
        return URLErrorCannotConnectToHost;
    case QNetworkReply::RemoteHostClosedError:
        return URLErrorNetworkConnectionLost;
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return URLErrorNotConnectedToInternet;
    case QNetworkReply::SslHandshakeFailedError:
    case QNetworkReply::InsecureRedirectError:
        return URLErrorSecureConnectionFailed;
    case QNetworkReply::ProtocolUnknownError:
        return URLErrorUnsupportedURL;
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::ProtocolFailure:
        return URLErrorBadServerResponse;
    case QNetworkReply::TooManyRedirectsError:
        return URLErrorHTTPTooManyRedirects;
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
        return URLErrorCannotConnectToHost;
    default:
        return URLErrorUnknown;
    }
}

Result<URLResponse> send(const std::string& url, const std::string& method, const URLRequestOptions& options)
{
    const QUrl qurl(QString::fromStdString(url), QUrl::StrictMode);
    if (url.empty() || !qurl.isValid() || qurl.host().isEmpty())
        return Error{URLErrorBadURL, "bad address: " + url};
    const QString scheme = qurl.scheme().toLower();
    // With httpsOnly set only https passes; without it http passes too, while ftp fails either
    // way.
    if (scheme != "https" && (options.httpsOnly || scheme != "http"))
        return Error{URLErrorUnsupportedURL, "unsupported scheme: " + url};

    // The request's event loop needs the program's Qt application.
    if (!QCoreApplication::instance())
        return Error{URLErrorUnknown, "no application to run the request"};
    // Loaded before the worker exists, so a CA file without certificates fails the call before any
    // traffic is sent.
    auto trusted = net::tlsConfigurationTrusting(options.extraTrustedCAFile);
    if (!trusted)
        return trusted.error();
    const QSslConfiguration ssl = trusted.value();
    const QString destination = QString::fromStdString(options.destinationFile);
    // The body goes to a sibling file first, for example a.zip.part for a.zip, so an interrupted
    // download does not touch an existing destination.
    const QString partial = destination.isEmpty() ? QString() : destination + ".part";

    // The worker writes this by reference and the caller reads it only after join, which is why it
    // needs no lock.
    Result<URLResponse> result = Error{URLErrorUnknown, "no answer"};
    // A thread of its own with its own event loop: the caller's loop stays still.
    std::thread worker([&] {
        QNetworkAccessManager manager;
        QNetworkRequest request(qurl);
        request.setSslConfiguration(ssl);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        // This limits the time without progress, while the timer below limits the whole request,
        // redirects included. Seconds become milliseconds: 30 gives 30000. Zero switches this
        // limit off but makes the timer fire at once.
        request.setTransferTimeout(int(options.timeout * 1000));
        QNetworkReply* reply = method == "HEAD" ? manager.head(request) : manager.get(request);
        QFile file(partial);
        if (!partial.isEmpty() && !file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            result = Error{URLErrorCannotCreateFile, "cannot write " + options.destinationFile};
            reply->abort();
            delete reply;
            return;
        }
        QByteArray body;
        std::int64_t received = 0;
        bool tooLarge = false, writeFailed = false, timedOut = false, insecureRedirect = false;
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            timedOut = true;
            reply->abort();
        });
        QObject::connect(reply, &QNetworkReply::redirected, [&](const QUrl& to) {
            if (options.httpsOnly && to.scheme().toLower() != "https") {
                insecureRedirect = true;
                reply->abort();
            }
        });
        QObject::connect(reply, &QNetworkReply::readyRead, [&] {
            const QByteArray chunk = reply->readAll();
            received += chunk.size();
            // With a limit of 1000, chunks of 600 and 500 make 1100 and abort the reply; exactly
            // 1000 still passes, and a limit of 0 means no limit.
            if (options.maxBodySize > 0 && received > std::int64_t(options.maxBodySize)) {
                tooLarge = true;
                reply->abort();
                return;
            }
            if (file.isOpen()) {
                if (file.write(chunk) != chunk.size()) {
                    writeFailed = true;
                    reply->abort();
                }
            } else
                body += chunk;
        });
        // abort() also emits finished, so the handlers above end the loop simply by aborting.
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        timer.start(int(options.timeout * 1000));
        if (!reply->isFinished())
            loop.exec();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // The flags come first because each of these aborts leaves the same cancelled error on the
        // reply, which alone could not tell a timeout from an oversized body.
        if (timedOut) {
            result = Error{URLErrorTimedOut, "timed out: " + url};
        } else if (tooLarge) {
            result = Error{URLErrorDataLengthExceedsMaximum, "answer larger than allowed: " + url};
        } else if (writeFailed) {
            result = Error{URLErrorCannotCreateFile, "cannot write " + options.destinationFile};
        } else if (insecureRedirect) {
            result = Error{URLErrorUnsupportedURL, "redirected away from https: " + url};
        } else if (status.isValid()) {
            // Any status counts as an answer, even when Qt also reports an error for it, as it
            // does for 404. The address stored is the one reached after redirects.
            URLResponse r;
            r.statusCode = status.toInt();
            r.url = reply->url().toString().toStdString();
            const QByteArray rest = reply->readAll();
            // Bytes still buffered after the last readyRead count too: 900 received and 200 left
            // exceed a limit of 1000.
            if (options.maxBodySize > 0 && received + rest.size() > std::int64_t(options.maxBodySize))
                result = Error{URLErrorDataLengthExceedsMaximum, "answer larger than allowed: " + url};
            else if (file.isOpen()) {
                const bool whole = file.write(rest) == rest.size() && file.flush();
                file.close();
                if (!whole)
                    result = Error{URLErrorCannotCreateFile, "cannot write " + options.destinationFile};
                else if (r.statusCode == 200 && reply->error() == QNetworkReply::NoError) {
                    // QFile::rename does not overwrite, so an existing destination has to be
                    // removed first. Only a 200 without a reply error gets here; other answers
                    // leave the destination as it was.
                    QFile::remove(destination);
                    if (QFile::rename(partial, destination))
                        result = std::move(r);
                    else
                        result = Error{URLErrorCannotCreateFile, "cannot write " + options.destinationFile};
                } else
                    result = std::move(r);
            } else {
                body += rest;
                r.body.assign(body.begin(), body.end());
                result = std::move(r);
            }
        } else {
            result = Error{urlErrorCodeOf(reply->error()), reply->errorString().toStdString()};
        }
        if (file.isOpen())
            file.close();
        // After a successful rename there is nothing left to remove; on the other paths this
        // clears the partial file.
        if (!partial.isEmpty())
            QFile::remove(partial);
        // Deleted while the locals its handlers capture by reference are still alive, and before
        // the manager that is its parent.
        delete reply;
    });
    worker.join();
    return result;
}

class NetEngine : public NetEngineLibrary {
public:
    Result<URLResponse> sendSynchronousRequest(const std::string& url, const std::string& method,
                                               const URLRequestOptions& options) override
    {
        return send(url, method, options);
    }
    std::shared_ptr<HTTPTransfer> startHTTPRequest(HTTPRequest request, HTTPHandlers handlers) override
    {
        return net::startAsyncRequest(std::move(request), std::move(handlers));
    }
};

} // namespace

} // namespace pf

extern "C" __attribute__((visibility("default"))) pf::Class* pf_principal_class()
{
    // Built on the first call and kept in static storage, so every call returns the same pointer
    // and the caller must not delete it.
    static pf::ClassOf<pf::NetEngine> cls(pf::net::kNetEngineLibraryName);
    return &cls;
}
