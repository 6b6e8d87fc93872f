// Asynchronous requests on Qt Network. Every transfer lives on one network thread
// with one access manager (connections are reused); the callers' threads only
// start and cancel.
#include "platform/net/engine/AsyncRequest_p.h"

#include "platform/net/engine/DirectRequest_p.h"
#include "platform/net/engine/TLSConfiguration_p.h"

#include "platform/net/WebError.h"

#include <QCoreApplication>
#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>

namespace pf::net {

namespace {

// Neither sends nor keeps cookies: a service's session is its token.
class NoCookies : public QNetworkCookieJar {
public:
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

// The body source as the device the access manager reads.
class BodyDevice : public QIODevice {
public:
    BodyDevice(std::shared_ptr<HTTPBodySource> source, bool rewinds) : source_(std::move(source)), rewinds_(rewinds) {}
    // Random access with a known size lets the access manager go back to an earlier byte when it
    // has to send the body again; seek() decides whether that is allowed.
    bool isSequential() const override { return false; }
    qint64 size() const override { return source_->size(); }
    // read_ counts the bytes taken from the source, not the position. With rewinds_ false, seek(0)
    // before the first read succeeds, but after 16384 bytes have been read it fails, so the body
    // cannot go out a second time.
    bool seek(qint64 pos) override
    {
        // Sending again from an earlier byte is refused when the caller said so.
        if (!rewinds_ && read_ > 0 && pos < read_)
            return false;
        if (!source_->seek(pos))
            return false;
        // The source moves first; the base class then updates its own position and drops what it
        // had buffered, so the two must not drift apart.
        return QIODevice::seek(pos);
    }
    bool reset() override { return seek(0); }
    bool failed() const { return failed_; }
    Error error() const { return source_->readError(); }

protected:
    // A failed read is remembered here because the reply reports it just as a network error;
    // replyFinished() asks failed() to give the caller the source's own message.
    qint64 readData(char* data, qint64 max) override
    {
        const std::int64_t n = source_->read(data, max);
        if (n < 0)
            failed_ = true;
        else
            read_ += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    std::shared_ptr<HTTPBodySource> source_;
    bool rewinds_ = true;
    bool failed_ = false;
    qint64 read_ = 0;
};

// Owns the thread, its managers and context_, an object living on that thread through which run()
// posts work. The mutex guards context_ between callers and stop(); the managers need no lock
// because they are touched on the network thread alone.
class NetworkThread {
public:
    static NetworkThread* shared()
    {
        static NetworkThread* thread = new NetworkThread; // ends with the application (post routine)
        return thread;
    }
    // Runs f on the network thread; false when the thread has ended.
    bool run(std::function<void()> f)
    {
        std::lock_guard lock(mutex_);
        if (!context_)
            return false;
        // Queued even when the caller is already on the network thread, so f never runs while
        // mutex_ is held. A handler there may call cancel(), which comes back into run() and would
        // deadlock otherwise.
        QMetaObject::invokeMethod(context_, std::move(f), Qt::QueuedConnection);
        return true;
    }
    // On the network thread: the manager of the requests that trust the system's
    // authorities and extraCA. Each set of authorities has a manager of its own, so a
    // connection verified against one authority is never reused by a request that does
    // not trust it (the managers keep connections and TLS sessions by host and port).
    QNetworkAccessManager* manager(const std::string& extraCA)
    {
        // Without the default manager the result is null for every extraCA, so no new manager is
        // made once the thread has cleaned up.
        if (!manager_ || extraCA.empty())
            return manager_;
        // The key is the string as given: two requests share connections when their extraCA
        // strings are equal. A new key starts as a null pointer and gets its manager below.
        auto& m = trusting_[extraCA];
        if (!m)
            m = newManager();
        return m;
    }

private:
    NetworkThread()
    {
        thread_ = new QThread;
        thread_->setObjectName("pf network");
        context_ = new QObject;
        context_->moveToThread(thread_);
        // started is emitted on the new thread before its event loop runs, and context_ lives
        // there, so manager_ exists before any function queued by run() is executed.
        QObject::connect(thread_, &QThread::started, context_, [this] {
            QNetworkProxyFactory::setUseSystemConfiguration(true);
            manager_ = newManager();
        });
        // With no receiver object the lambda runs directly on the ending thread, which is where
        // the managers were made and must be deleted.
        QObject::connect(thread_, &QThread::finished, [this] {
            delete manager_;
            manager_ = nullptr;
            for (auto& [ca, m] : trusting_)
                delete m;
            trusting_.clear();
        });
        thread_->start();
        qAddPostRoutine([] { shared()->stop(); });
    }
    void stop()
    {
        {
            std::lock_guard lock(mutex_);
            if (!context_)
                return;
            // context_ belongs to the network thread, so its deletion is posted there. Clearing
            // the pointer under the lock makes later run() calls return false.
            QMetaObject::invokeMethod(context_, [c = context_] { delete c; }, Qt::QueuedConnection);
            context_ = nullptr;
        }
        // Waiting happens after the lock is released: a function still running on the network
        // thread may call run(), and would never end if this thread held the mutex.
        thread_->quit();
        thread_->wait();
    }

    static QNetworkAccessManager* newManager()
    {
        auto* m = new QNetworkAccessManager;
        m->setCookieJar(new NoCookies);
        // Replies stay alive after finished; replyFinished() and abort() each schedule the
        // deletion of the reply they detach.
        m->setAutoDeleteReplies(false);
        return m;
    }

    std::mutex mutex_;
    QThread* thread_ = nullptr;
    QObject* context_ = nullptr;
    QNetworkAccessManager* manager_ = nullptr;
    std::map<std::string, QNetworkAccessManager*> trusting_;
};

// Reached for failures that isStatusError() does not accept, or when no HTTP status came. Errors
// without a case of their own become URLErrorBadServerResponse.
int urlErrorCodeOf(QNetworkReply::NetworkError e)
{
    switch (e) {
    case QNetworkReply::TimeoutError:
        return URLErrorTimedOut;
    case QNetworkReply::OperationCanceledError:
        return URLErrorCancelled;
    case QNetworkReply::HostNotFoundError:
        return URLErrorCannotFindHost;
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
    // A proxy that times out counts as a failure to connect, not as -1001, which stands for the
    // limits of the request itself.
    case QNetworkReply::ProxyTimeoutError:
        return URLErrorCannotConnectToHost;
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::ProxyConnectionClosedError:
        return URLErrorNetworkConnectionLost;
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return URLErrorNotConnectedToInternet;
    case QNetworkReply::SslHandshakeFailedError:
    // Qt reports this when NoLessSafeRedirectPolicy meets a redirect from https to http.
    case QNetworkReply::InsecureRedirectError:
        return URLErrorSecureConnectionFailed;
    case QNetworkReply::ProtocolUnknownError:
        return URLErrorUnsupportedURL;
    case QNetworkReply::TooManyRedirectsError:
        return URLErrorHTTPTooManyRedirects;
    default:
        return URLErrorBadServerResponse;
    }
}

// Errors that only tell the HTTP status: the answer is still the answer.
bool isStatusError(QNetworkReply::NetworkError e)
{
    // Qt tells a 400 answer as an invalid operation of the protocol.
    return e == QNetworkReply::NoError || (e >= 201 && e <= 299) || (e >= 401 && e <= 499) ||
           e == QNetworkReply::ProtocolInvalidOperationError;
}

bool sameOrigin(const QUrl& a, const QUrl& b)
{
    return a.scheme().toLower() == b.scheme().toLower() && a.host().toLower() == b.host().toLower() &&
           a.port(a.scheme() == "https" ? 443 : 80) == b.port(b.scheme() == "https" ? 443 : 80);
}

// One request from start() to finish(). Apart from construction and cancel(), its work runs on the
// network thread, so cancelled_ is the one member that is atomic. The finished connection holds a
// shared pointer, which keeps the transfer alive while its reply runs even if the caller lets go.
class Transfer : public HTTPTransfer, public std::enable_shared_from_this<Transfer> {
public:
    Transfer(HTTPRequest request, HTTPHandlers handlers) : request_(std::move(request)), handlers_(std::move(handlers)) {}

    void cancel() override
    {
        // The flag is set before the abort is queued, so callbacks that have not begun are
        // suppressed at once. A cancelled transfer does not call its finished handler.
        cancelled_ = true;
        NetworkThread::shared()->run([self = shared_from_this()] { self->abort(); });
    }

    // On the network thread.
    void start()
    {
        if (cancelled_)
            return;
        const QUrl url(QString::fromStdString(request_.url), QUrl::StrictMode);
        if (request_.url.empty() || !url.isValid() || url.host().isEmpty())
            return finish(Error{URLErrorBadURL, "bad address: " + request_.url});
        const QString scheme = url.scheme().toLower();
        if (scheme != "https" && scheme != "http")
            return finish(Error{URLErrorUnsupportedURL, "unsupported scheme: " + request_.url});
        QNetworkAccessManager* manager = NetworkThread::shared()->manager(request_.extraTrustedCAFile);
        if (!manager)
            return finish(Error{URLErrorUnknown, "the network thread has ended"});

        QNetworkRequest q(url);
        auto ssl = tlsConfigurationTrusting(request_.extraTrustedCAFile);
        if (!ssl)
            return finish(ssl.error());
        q.setSslConfiguration(ssl.value());
        // A token goes only where the caller sent it.
        const bool carriesToken = std::any_of(request_.headers.begin(), request_.headers.end(), [](const auto& h) {
            return QByteArray::fromStdString(h.first).compare("Authorization", Qt::CaseInsensitive) == 0;
        });
        // Overrides the caller's choice in request_ itself, because the redirect handler further
        // down tests the same field. A 302 then comes back to the caller as the answer, with its
        // status and headers.
        if (carriesToken)
            request_.redirects = HTTPRequest::Redirects::None;
        switch (request_.redirects) {
        case HTTPRequest::Redirects::None:
            q.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
            break;
        case HTTPRequest::Redirects::SameOrigin:
            // Under this policy Qt holds each redirect until redirectAllowed is emitted, which the
            // handler of redirected below does after comparing origins.
            q.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
            break;
        case HTTPRequest::Redirects::NoLessSafe:
            q.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
            break;
        }
        q.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        q.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        for (const auto& [name, value] : request_.headers)
            q.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));

        QIODevice* device = nullptr;
        if (request_.bodySource) {
            if (auto opened = request_.bodySource->open(); !opened)
                return finish(Error{URLErrorFileDoesNotExist, opened.error().message});
            // Without resendsAfterLostConnection the device refuses to go back, so a body that has
            // been partly read is not sent twice.
            body_ = new BodyDevice(request_.bodySource, request_.resendsAfterLostConnection);
            body_->open(QIODevice::ReadOnly);
            q.setHeader(QNetworkRequest::ContentLengthHeader, QVariant::fromValue<qint64>(request_.bodySource->size()));
            // Keeps the manager from copying the whole body into memory first; the length set
            // above tells the server the size in advance.
            q.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
            device = body_;
        }
        // A body source wins over request_.body. POST and PUT pass an empty body explicitly when
        // there is none, while other methods are then sent without a body.
        const QByteArray method = QByteArray::fromStdString(request_.method);
        if (device)
            reply_ = manager->sendCustomRequest(q, method, device);
        else if (!request_.body.empty() || method == "POST" || method == "PUT")
            reply_ = manager->sendCustomRequest(
                q, method, QByteArray(reinterpret_cast<const char*>(request_.body.data()), qsizetype(request_.body.size())));
        else
            reply_ = manager->sendCustomRequest(q, method);
        if (body_)
            body_->setParent(reply_);

        // The timer is a child of the reply and dies with it. It starts with the connect limit;
        // the first sign of movement switches it to the idle limit in moved().
        timer_ = new QTimer(reply_);
        timer_->setSingleShot(true);
        QObject::connect(timer_, &QTimer::timeout, reply_, [this] {
            // Set before abort(), since aborting makes the reply emit finished and replyFinished()
            // reads the flag to tell a timeout from other aborts.
            timedOut_ = true;
            reply_->abort();
        });
        timer_->start(int(request_.connectTimeout * 1000));
        auto self = shared_from_this();
        QObject::connect(reply_, &QNetworkReply::requestSent, reply_, [this] { moved(); });
        QObject::connect(reply_, &QNetworkReply::metaDataChanged, reply_, [this] { moved(); });
        QObject::connect(reply_, &QNetworkReply::uploadProgress, reply_, [this](qint64 sent, qint64 total) {
            // A report of zero bytes is no movement and must not end the connect limit early.
            if (sent > 0)
                moved();
            if (handlers_.uploadProgress && !cancelled_ && total > 0)
                handlers_.uploadProgress(sent, total);
        });
        if (request_.redirects == HTTPRequest::Redirects::SameOrigin)
            QObject::connect(reply_, &QNetworkReply::redirected, reply_, [this, url](const QUrl& to) {
                // Each hop is compared with the address first requested, not with the previous
                // hop, so a chain cannot wander off step by step.
                if (!sameOrigin(url, to)) {
                    redirectRefused_ = to.toString().toStdString();
                    reply_->abort();
                    return;
                }
                emit reply_->redirectAllowed();
            });
        QObject::connect(reply_, &QNetworkReply::readyRead, reply_, [this] {
            moved();
            const QByteArray chunk = reply_->readAll();
            // Checked before the chunk is stored, so answer_ never outgrows the limit. With a
            // limit of 1000 and 900 received, a chunk of 100 is kept and one of 200 aborts the
            // request.
            if (body_received_ + std::size_t(chunk.size()) > request_.maxAnswerSize) {
                tooLarge_ = true;
                reply_->abort();
                return;
            }
            body_received_ += std::size_t(chunk.size());
            answer_.insert(answer_.end(), chunk.begin(), chunk.end());
        });
        QObject::connect(reply_, &QNetworkReply::finished, reply_, [self] { self->replyFinished(); });
    }

private:
    void moved()
    {
        if (!timer_)
            return;
        // A large body moves in pieces of 16 KiB: restarting the timer for each costs more
        // than the piece, and the idle limit is seconds, so it is restarted at most every 50 ms.
        const int idle = int(request_.idleTimeout * 1000);
        const auto now = std::chrono::steady_clock::now();
        // The interval test lets the first move replace the connect limit without delay. Skipped
        // restarts make the idle limit slightly early: with 30 s, a piece 40 ms after the last
        // restart leaves 29.96 s.
        if (timer_->isActive() && timer_->interval() == idle && now - lastMoved_ < std::chrono::milliseconds(50))
            return;
        lastMoved_ = now;
        timer_->start(idle);
    }

    void abort()
    {
        if (reply_) {
            QNetworkReply* r = reply_;
            // Clearing reply_ and disconnecting come before the abort, so the finished signal it
            // causes does not reach replyFinished(). Does nothing if the request has not started
            // or has already ended.
            reply_ = nullptr;
            r->disconnect();
            r->abort();
            r->deleteLater();
        }
    }

    void replyFinished()
    {
        QNetworkReply* r = reply_;
        if (!r)
            return;
        reply_ = nullptr;
        // Deletion waits for the event loop, so r and its child body_ can still be read in the
        // rest of this method.
        r->deleteLater();
        if (cancelled_)
            return;
        const QVariant status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // The transfer's own reasons for aborting are tested before the reply's error, which would
        // otherwise report them all as a cancelled operation.
        if (timedOut_)
            return finish(Error{URLErrorTimedOut, "timed out: " + request_.url});
        if (tooLarge_)
            return finish(Error{URLErrorDataLengthExceedsMaximum, "answer larger than allowed: " + request_.url});
        if (!redirectRefused_.empty())
            return finish(Error{URLErrorBadServerResponse, "redirected to another site: " + redirectRefused_});
        if (body_ && body_->failed())
            return finish(Error{URLErrorNoPermissionsToReadFile, body_->error().message});
        // A 404 arrives with error 203 and passes as an answer. A connection lost in mid-body
        // fails here even though its status was received.
        if (!status.isValid() || !isStatusError(r->error()))
            return finish(Error{urlErrorCodeOf(r->error()), r->errorString().toStdString()});
        // Bytes that no readyRead took are still in the reply and fall under the same size limit.
        const QByteArray rest = r->readAll();
        if (body_received_ + std::size_t(rest.size()) > request_.maxAnswerSize)
            return finish(Error{URLErrorDataLengthExceedsMaximum, "answer larger than allowed: " + request_.url});
        answer_.insert(answer_.end(), rest.begin(), rest.end());
        HTTPResponse response;
        response.statusCode = status.toInt();
        // After followed redirects this is the final address, not the one requested.
        response.url = r->url().toString().toStdString();
        for (const auto& [name, value] : r->rawHeaderPairs())
            response.headers.emplace_back(name.toStdString(), value.toStdString());
        response.body = std::move(answer_);
        finish(std::move(response));
    }

    void finish(Result<HTTPResponse> result)
    {
        // Lets one result through at most, and none after a cancel.
        if (cancelled_ || finished_)
            return;
        finished_ = true;
        if (handlers_.finished)
            handlers_.finished(std::move(result));
        // Releases whatever the handlers captured; a handler holding this transfer would otherwise
        // keep both alive.
        handlers_ = {};
    }

    HTTPRequest request_;
    HTTPHandlers handlers_;
    std::atomic<bool> cancelled_{false};
    bool finished_ = false, timedOut_ = false, tooLarge_ = false;
    std::string redirectRefused_;
    QNetworkReply* reply_ = nullptr;
    BodyDevice* body_ = nullptr;
    QTimer* timer_ = nullptr;
    std::chrono::steady_clock::time_point lastMoved_;
    std::size_t body_received_ = 0;
    Data answer_;
};

} // namespace

// The finished handler normally runs on the thread that carries the request, but on the two
// noThread paths it is called on the caller's thread, before this function returns.
std::shared_ptr<HTTPTransfer> startAsyncRequest(HTTPRequest request, HTTPHandlers handlers)
{
    // Without the application (or after it ended) nothing can run the request.
    const Error noThread{URLErrorUnknown, "no application to run the request"};
    if (!QCoreApplication::instance()) {
        if (handlers.finished)
            handlers.finished(noThread);
        // The transfer is never started and has no handlers, so the caller gets a non-null object
        // that will report nothing more.
        return std::make_shared<Transfer>(std::move(request), HTTPHandlers{});
    }
    if (canWriteBodyDirectly(request))
        return startDirectRequest(std::move(request), std::move(handlers));
    // Copied before handlers is moved into the transfer, so the failure can still be told when
    // run() refuses the work.
    auto onFailure = handlers.finished;
    auto transfer = std::make_shared<Transfer>(std::move(request), std::move(handlers));
    if (!NetworkThread::shared()->run([transfer] { transfer->start(); }) && onFailure)
        onFailure(noThread);
    return transfer;
}

} // namespace pf::net
