/*
 * Runs one HTTP request on a worker thread and blocks the caller until it is over. The address,
 * the Qt application and any extra certificate file are checked first, so those failures return
 * before a thread is started. The worker turns its own event loop until the reply finishes or is
 * aborted by the timer or the size bound, then stores a response or an error in result. The caller
 * reads result only after join().
 */
#include "platform/net/URLConnection.h"

#include "platform/net/WebError.h"

#include <QCoreApplication>
#include <QEventLoop>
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

// Used only when the reply carries no HTTP status, so an answer such as 404 does not come through
// here. Failures to reach the proxy are reported as failures to connect to the host; unlisted
// errors become URLErrorUnknown.
int urlErrorCodeOf(QNetworkReply::NetworkError e)
{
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

} // namespace

Result<URLResponse> sendSynchronousRequest(const std::string& url, const std::string& method, double timeout)
{
    URLRequestOptions options;
    options.timeout = timeout;
    return sendSynchronousRequest(url, method, options);
}

Result<URLResponse> sendSynchronousRequest(const std::string& url, const std::string& method,
                                           const URLRequestOptions& options)
{
    const double timeout = options.timeout;
    const QUrl qurl(QString::fromStdString(url), QUrl::StrictMode);
    if (url.empty() || !qurl.isValid() || qurl.host().isEmpty())
        return Error{URLErrorBadURL, "bad address: " + url};
    const QString scheme = qurl.scheme().toLower();
    if (scheme != "http" && scheme != "https")
        return Error{URLErrorUnsupportedURL, "unsupported scheme: " + url};

    // The request's event loop needs the program's Qt application.
    if (!QCoreApplication::instance())
        return Error{URLErrorUnknown, "no application to run the request"};
    QList<QSslCertificate> extraCAs;
    if (!options.extraTrustedCAFile.empty()) {
        extraCAs = QSslCertificate::fromPath(QString::fromStdString(options.extraTrustedCAFile), QSsl::Pem,
                                             QSslCertificate::PatternSyntax::FixedString);
        if (extraCAs.isEmpty())
            return Error{URLErrorSecureConnectionFailed, "no certificate in " + options.extraTrustedCAFile};
    }

    Result<URLResponse> result = Error{URLErrorUnknown, "no answer"};
    // A thread of its own with its own event loop: the caller's loop stays still.
    std::thread worker([&] {
        QNetworkAccessManager manager;
        QNetworkRequest request(qurl);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        // This limit counts time without any bytes moving; the QTimer below bounds the whole
        // request. Both take milliseconds, so 1.5 seconds becomes 1500.
        request.setTransferTimeout(int(timeout * 1000));
        if (!extraCAs.isEmpty()) {
            QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
            // setCaCertificates() replaces the whole list, so the default authorities are copied
            // and the extra ones added to them.
            QList<QSslCertificate> cas = ssl.caCertificates();
            cas += extraCAs;
            ssl.setCaCertificates(cas);
            request.setSslConfiguration(ssl);
        }
        QNetworkReply* reply = method == "HEAD" ? manager.head(request) : manager.get(request);
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        bool timedOut = false;
        bool tooLong = false;
        QByteArray body;
        // The answer is read as it arrives, so a bound stops a long one early.
        QObject::connect(reply, &QNetworkReply::readyRead, [&] {
            body += reply->readAll();
            // With a bound of 1000, 900 bytes followed by 200 more abort the reply at 1100, while
            // exactly 1000 pass. tooLong keeps a later signal from aborting again.
            if (options.maxBodySize && std::size_t(body.size()) > options.maxBodySize && !tooLong) {
                tooLong = true;
                reply->abort();
            }
        });
        QObject::connect(&timer, &QTimer::timeout, [&] {
            timedOut = true;
            reply->abort();
        });
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        timer.start(int(timeout * 1000));
        // A reply that is already finished has sent its signal, and exec() could then wait for a
        // quit that does not come.
        if (!reply->isFinished())
            loop.exec();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // The flags are tested before the status: an aborted reply may already have received its
        // status line and would otherwise be taken for an answer.
        if (tooLong) {
            result = Error{URLErrorDataLengthExceedsMaximum, "answer longer than the bound: " + url};
        } else if (timedOut) {
            result = Error{URLErrorTimedOut, "timed out: " + url};
        } else if (status.isValid()) {
            URLResponse r;
            r.statusCode = status.toInt();
            r.url = reply->url().toString().toStdString();
            // Takes the bytes no readyRead handler has read yet, hence the second check of the
            // bound.
            body += reply->readAll();
            if (options.maxBodySize && std::size_t(body.size()) > options.maxBodySize) {
                result = Error{URLErrorDataLengthExceedsMaximum, "answer longer than the bound: " + url};
                delete reply;
                return;
            }
            r.body.assign(body.begin(), body.end());
            result = std::move(r);
        } else {
            result = Error{urlErrorCodeOf(reply->error()), reply->errorString().toStdString()};
        }
        // Deleted while the locals its handlers refer to still exist; the manager, its parent, is
        // destroyed after them.
        delete reply;
    });
    worker.join();
    return result;
}

} // namespace pf
