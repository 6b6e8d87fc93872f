/*
 * Carries notices between processes as D-Bus signals with three strings: name, object and the user
 * info as an XML property list. Posting builds and sends such a signal and needs no observer. The
 * first registration subscribes to the signal through a receiver object; each signal then reaches
 * deliver, which checks the sender's user, rebuilds the notice and calls the observers that match.
 * One mutex guards the observers and the set-up of the subscription.
 */
#include "platform/DistributedNotificationCenter.h"

#include "platform/DBusSupport_p.h"
#include "platform/PropertyList.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QObject>
#include <QThread>

#include <map>
#include <mutex>

namespace pf {
namespace {

const QString kPath = QStringLiteral("/pf/DistributedNotificationCenter");
const QString kInterface = QStringLiteral("pf.DistributedNotificationCenter");
const QString kMember = QStringLiteral("Notification");

} // namespace

// Lives on the main thread, so the bus delivers its slot there.
class DistributedNotificationReceiver : public QObject {
    Q_OBJECT
public:
    std::function<void(const QDBusMessage&)> handler;

public Q_SLOTS:
    void received(const QDBusMessage& message)
    {
        if (handler)
            handler(message);
    }
};

class DistributedNotificationCenter::Impl {
public:
    std::mutex mutex;
    struct Observer {
        std::string name, object;
        Callback callback;
    };
    std::map<Token, Observer> observers;
    Token next = 1;
    DistributedNotificationReceiver* receiver = nullptr;
    bool connected = false;

    // Called with the mutex held, so that two first observers cannot both make a receiver. Without
    // a bus it stays unconnected, and the next registration tries again.
    bool connect()
    {
        if (connected)
            return true;
        QDBusConnection bus = dbus::sessionBus();
        if (!bus.isConnected())
            return false;
        receiver = new DistributedNotificationReceiver;
        // The observer may be added on a worker thread. The receiver would then belong to that
        // thread, and its slot would wait for an event loop that may not run.
        if (QCoreApplication* app = QCoreApplication::instance())
            receiver->moveToThread(app->thread());
        // Set before the subscription, so that no signal finds the handler empty.
        receiver->handler = [this](const QDBusMessage& m) { deliver(m); };
        connected = bus.connect(QString(), kPath, kInterface, kMember, receiver, SLOT(received(QDBusMessage)));
        return connected;
    }

    void deliver(const QDBusMessage& m)
    {
        QVariantList args = m.arguments();
        if (args.size() != 3)
            return;
        if (!dbus::senderIsOwnUser(dbus::sessionBus(), m.service()))
            return; // another user's notice
        DistributedNotification n;
        n.name = args[0].toString().toStdString();
        n.object = args[1].toString().toStdString();
        QByteArray info = args[2].toString().toUtf8();
        if (!info.isEmpty()) {
            // User info that cannot be read, or is not a dictionary, leaves userInfo empty; the
            // notice is still delivered.
            auto v = PropertyList::read(std::string_view(info.constData(), static_cast<size_t>(info.size())));
            if (v && v->isDictionary())
                n.userInfo = v->dictionaryValue();
        }
        // The callbacks are copied under the lock and called after it is released, because a
        // callback that adds or removes an observer takes the same mutex. One removed during the
        // round may therefore still be called.
        std::vector<Callback> matching;
        {
            std::lock_guard lock(mutex);
            // An observer with the name "Saved" and an empty object hears "Saved" from any object;
            // with both empty it hears every notice. Calls follow token order, which is the order
            // of registration.
            for (const auto& [token, o] : observers)
                if ((o.name.empty() || o.name == n.name) && (o.object.empty() || o.object == n.object))
                    matching.push_back(o.callback);
        }
        for (const auto& cb : matching)
            cb(n);
    }
};

DistributedNotificationCenter::DistributedNotificationCenter() : d(std::make_shared<Impl>()) {}

DistributedNotificationCenter& DistributedNotificationCenter::defaultCenter()
{
    static DistributedNotificationCenter* center = new DistributedNotificationCenter; // lives to the end
    return *center;
}

Status DistributedNotificationCenter::postNotificationName_object(const std::string& name, const std::string& object)
{
    return postNotificationName_object_userInfo(name, object, {});
}

Status DistributedNotificationCenter::postNotificationName_object_userInfo(const std::string& name,
                                                                           const std::string& object,
                                                                           const Dictionary& userInfo)
{
    if (name.empty())
        return Error{EINVAL, "post distributed notification: empty name"};
    QString info;
    if (!userInfo.empty()) {
        auto xml = PropertyList::writeXML(Value(userInfo));
        if (!xml)
            return Error::withMessage("post " + name + ": user info: " + xml.errorMessage());
        info = QString::fromUtf8(reinterpret_cast<const char*>(xml->data()), static_cast<qsizetype>(xml->size()));
    }
    QDBusConnection bus = dbus::sessionBus();
    if (!bus.isConnected())
        return Error{ENOTCONN, "post " + name + ": no session bus"};
    QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, kMember);
    signal << QString::fromStdString(name) << QString::fromStdString(object) << info;
    // Success means the signal was queued for the bus, not that anyone received it.
    if (!bus.send(signal))
        return Error::withMessage("post " + name + ": " + bus.lastError().message().toStdString());
    return {};
}

DistributedNotificationCenter::Token DistributedNotificationCenter::addObserverForName_object(
    const std::string& name, const std::string& object, Callback callback)
{
    std::lock_guard lock(d->mutex);
    if (!d->connect())
        return 0;
    Token t = d->next++;
    d->observers[t] = {name, object, std::move(callback)};
    return t;
}

void DistributedNotificationCenter::removeObserver(Token token)
{
    std::lock_guard lock(d->mutex);
    d->observers.erase(token);
}

} // namespace pf

#include "DistributedNotificationCenter.moc"
