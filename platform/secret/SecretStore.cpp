// GLib first: its headers use names that Qt defines as macros.
#include <gio/gio.h>

#include "platform/secret/SecretStore.h"

#include "platform/RunLoop.h"

#include <qt6keychain/keychain.h>

#include <QCoreApplication>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <functional>

namespace pf {

namespace {

// Reads, writes and removes secrets in the session's key store through QtKeychain, turning its
// asynchronous jobs into calls that block for a limited time. Each SecretStore method goes through
// runJob, which posts a job to one shared thread and waits on an Answer. Caller and job share
// ownership of that Answer, so a job finishing after the caller gave up still writes to live
// memory. The shared thread starts on first use and stops when the Qt application is destroyed,
// after which calls fail at once.
struct Answer {
    std::mutex mutex;
    std::condition_variable cv;
    // Set last under the mutex, so a waiter that sees it true also sees the other fields filled
    // in.
    bool done = false;
    QKeychain::Error error = QKeychain::NoError;
    std::string message;
    std::string secret;
};

std::string reasonOf(QKeychain::Error error, const std::string& detail)
{
    switch (error) {
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
        return "the key store is locked or refused access (" + detail + ")";
    case QKeychain::NoBackendAvailable:
        return "no key store is running in this session (" + detail + ")";
    default:
        return "the key store failed: " + detail;
    }
}

enum class Kind { Read, Write, Remove };

// The store's jobs all run on one thread that lives as long as the application:
// the Secret Service client keeps its connection on the thread that made it.
class StoreThread {
public:
    static StoreThread* shared()
    {
        static StoreThread* thread = new StoreThread;
        return thread;
    }
    bool run(std::function<void()> f)
    {
        // Held across both the check and the post, so stop() cannot retire the context in between.
        // A true result means queued, not finished.
        std::lock_guard lock(mutex_);
        if (!context_)
            return false;
        QMetaObject::invokeMethod(context_, std::move(f), Qt::QueuedConnection);
        return true;
    }

private:
    StoreThread()
    {
        thread_ = new QThread;
        thread_->setObjectName("pf secrets");
        context_ = new QObject;
        // Calls queued to this object run on the thread it lives on, which is what brings the jobs
        // there.
        context_->moveToThread(thread_);
        thread_->start();
        // The Secret Service client talks over GLib's shared session connection, which by
        // default ends the process when the bus goes away; a lost store only fails calls.
        run([] {
            // Kept for the process: the shared connection lives only while someone holds it.
            if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr))
                g_dbus_connection_set_exit_on_close(bus, FALSE);
        });
        // The lambda calls shared() only at shutdown; calling it directly in this constructor
        // would re-enter the initialisation of the static that is still being built.
        qAddPostRoutine([] { shared()->stop(); });
    }
    void stop()
    {
        {
            std::lock_guard lock(mutex_);
            if (!context_)
                return;
            // The pointer is captured by value because the member is cleared next, which makes
            // later run() calls return false.
            QMetaObject::invokeMethod(context_, [c = context_] { delete c; }, Qt::QueuedConnection);
            context_ = nullptr;
        }
        thread_->quit();
        // Waits outside the lock, and for a limited time, so a hanging key store cannot block exit
        // forever.
        thread_->wait(int(SecretStore::kTimeout * 1000));
    }
    std::mutex mutex_;
    QThread* thread_ = nullptr;
    QObject* context_ = nullptr;
};

// Runs one job on the store's thread and waits for it within the time limit.
Result<std::shared_ptr<Answer>> runJob(Kind kind, const std::string& service, const std::string& key,
                                       const std::string& secret)
{
    RunLoop::ensureApplication();
    auto answer = std::make_shared<Answer>();
    // Everything is captured by value, since the job may start after runJob has already timed out
    // and returned.
    const bool started = StoreThread::shared()->run([answer, kind, service, key, secret] {
        QKeychain::Job* job = nullptr;
        const QString name = QString::fromStdString(service);
        if (kind == Kind::Read)
            job = new QKeychain::ReadPasswordJob(name);
        else if (kind == Kind::Write) {
            auto* write = new QKeychain::WritePasswordJob(name);
            write->setTextData(QString::fromStdString(secret));
            job = write;
        } else
            job = new QKeychain::DeletePasswordJob(name);
        // The finished handler still reads the job's result and then releases it with deleteLater.
        job->setAutoDelete(false);
        // Without a usable key store the job fails instead of storing the secret unprotected.
        job->setInsecureFallback(false);
        job->setKey(QString::fromStdString(key));
        QObject::connect(job, &QKeychain::Job::finished, job, [answer, kind](QKeychain::Job* done) {
            std::lock_guard lock(answer->mutex);
            answer->error = done->error();
            answer->message = done->errorString().toStdString();
            if (kind == Kind::Read && done->error() == QKeychain::NoError)
                answer->secret = static_cast<QKeychain::ReadPasswordJob*>(done)->textData().toStdString();
            answer->done = true;
            answer->cv.notify_all();
            done->deleteLater();
        });
        job->start();
    });
    if (!started)
        return Error::withMessage("the key store is not reachable once the program ends");
    std::unique_lock lock(answer->mutex);
    // The predicate covers an answer that arrives before the wait starts as well as spurious
    // wakeups. Running out of time does not cancel the job, so a write reported as failed here may
    // still take effect.
    if (!answer->cv.wait_for(lock, std::chrono::milliseconds(int(SecretStore::kTimeout * 1000)), [&] { return answer->done; }))
        return Error::withMessage("the key store did not answer within 5 seconds");
    return answer;
}

} // namespace

Result<std::optional<std::string>> SecretStore::readSecret(const std::string& key) const
{
    auto answer = PF_TRY(runJob(Kind::Read, service_, key, {}));
    // A missing entry is an empty optional, distinct from a stored secret that is an empty string.
    if (answer->error == QKeychain::EntryNotFound)
        return std::optional<std::string>();
    if (answer->error != QKeychain::NoError)
        return Error::withMessage(reasonOf(answer->error, answer->message));
    return std::optional<std::string>(answer->secret);
}

Status SecretStore::writeSecret(const std::string& key, const std::string& secret) const
{
    auto answer = PF_TRY(runJob(Kind::Write, service_, key, secret));
    if (answer->error != QKeychain::NoError)
        return Error::withMessage(reasonOf(answer->error, answer->message));
    return {};
}

Status SecretStore::removeSecret(const std::string& key) const
{
    auto answer = PF_TRY(runJob(Kind::Remove, service_, key, {}));
    // Removing a key that is not there counts as success, so the call can be repeated.
    if (answer->error != QKeychain::NoError && answer->error != QKeychain::EntryNotFound)
        return Error::withMessage(reasonOf(answer->error, answer->message));
    return {};
}

} // namespace pf
