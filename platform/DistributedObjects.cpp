/*
 * Lets a process call named methods on a root object in another process over the session bus. On
 * the serving side, Connection opens a private bus connection, publishes the root object through
 * RootVirtualObject and claims a name; each accepted request ends in RemoteObject::invoke. On the
 * calling side, a look-up turns the name into its present owner, checks that owner's user and
 * process, and gives a DistantObject that sends calls to it. Both sides convert values with
 * toVariant and fromVariant, so the two must be changed together.
 */
#include "platform/DistributedObjects.h"

#include "platform/DBusSupport_p.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QUuid>

#include <chrono>
#include <limits>
#include <thread>
#include <unistd.h>

namespace pf {
namespace {

const QString kObjectPath = QStringLiteral("/pf/RootObject");
const QString kInterface = QStringLiteral("pf.DistributedObject");
const QString kNilPath = QStringLiteral("/pf/nil");
const QString kErrorFailed = QStringLiteral("pf.DistributedObject.Failed");

// The casts pick the D-Bus type, so the width and sign of an integer survive the trip. UInt64 goes
// through toUnsigned because toInteger has no answer above the signed maximum.
QVariant toVariant(const RemoteValue& v)
{
    using T = RemoteValue::Type;
    switch (v.type()) {
    case T::Nil:
        return QVariant::fromValue(QDBusObjectPath(kNilPath)); // nil travels as a fixed object path
    case T::Bool:
        return QVariant(*v.toBool());
    case T::Int32:
        return QVariant(static_cast<int>(*v.toInteger()));
    case T::UInt32:
        return QVariant(static_cast<uint>(*v.toUnsigned()));
    case T::Int64:
        return QVariant(static_cast<qlonglong>(*v.toInteger()));
    case T::UInt64:
        return QVariant(static_cast<qulonglong>(*v.toUnsigned()));
    case T::Double:
        return QVariant(*v.toDouble());
    case T::String:
        return QVariant(QString::fromStdString(*v.toString()));
    case T::Data: {
        auto d = *v.toData();
        return QVariant(QByteArray(reinterpret_cast<const char*>(d.data()), static_cast<qsizetype>(d.size())));
    }
    }
    return {};
}

Result<RemoteValue> fromVariant(const QVariant& q)
{
    switch (q.metaType().id()) {
    case QMetaType::Bool:
        return RemoteValue(q.toBool());
    case QMetaType::Int:
        return RemoteValue(static_cast<std::int32_t>(q.toInt()));
    case QMetaType::UInt:
        return RemoteValue(static_cast<std::uint32_t>(q.toUInt()));
    case QMetaType::LongLong:
        return RemoteValue(static_cast<std::int64_t>(q.toLongLong()));
    case QMetaType::ULongLong:
        return RemoteValue(static_cast<std::uint64_t>(q.toULongLong()));
    case QMetaType::Double:
        return RemoteValue(q.toDouble());
    case QMetaType::QString:
        return RemoteValue(q.toString().toStdString());
    case QMetaType::QByteArray: {
        QByteArray b = q.toByteArray();
        return RemoteValue(Data(b.begin(), b.end()));
    }
    default:
        // Of the object paths only the one that stands for nil is understood. Other paths, and
        // types without a case above such as lists or 16-bit integers, are errors.
        if (q.metaType() == QMetaType::fromType<QDBusObjectPath>() && q.value<QDBusObjectPath>().path() == kNilPath)
            return RemoteValue();
        return Error::withMessage(std::string("unsupported argument type ") + q.metaType().name());
    }
}

// Serves the root object on the connection's path, one request at a time on the main thread.
class RootVirtualObject : public QDBusVirtualObject {
public:
    std::shared_ptr<RemoteObject> root;
    // 0 serves any process of this user; a positive pid serves that process alone.
    pid_t servedPid = 0;

    QString introspect(const QString&) const override { return {}; }

    // Answering false leaves the message to Qt as not handled; true means a reply has been sent
    // here. The sender is checked before the method is looked up or an argument is read.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.type() != QDBusMessage::MethodCallMessage)
            return false;
        if (message.interface() != kInterface && !message.interface().isEmpty())
            return false;
        if (!dbus::senderIsOwnUser(connection, message.service())) {
            connection.send(message.createErrorReply(QDBusError::AccessDenied,
                                                     QStringLiteral("only the user of this process is served")));
            return true;
        }
        // The comparison is between optionals, so a sender whose pid cannot be found is unequal to
        // the served one and is denied as well.
        if (servedPid > 0 && dbus::ownerPid(connection, message.service()) != std::optional<pid_t>(servedPid)) {
            connection.send(message.createErrorReply(QDBusError::AccessDenied,
                                                     QStringLiteral("only the starter of this process is served")));
            return true;
        }
        std::string method = message.member().toStdString();
        if (!root || !root->respondsTo(method)) {
            connection.send(message.createErrorReply(QDBusError::UnknownMethod,
                                                     QStringLiteral("no method ") + message.member()));
            return true;
        }
        RemoteArguments args;
        // All arguments are converted before the method runs, so one unsupported argument refuses
        // the call without any effect.
        for (const QVariant& a : message.arguments()) {
            auto v = fromVariant(a);
            if (!v) {
                connection.send(message.createErrorReply(QDBusError::InvalidArgs, QString::fromStdString(v.errorMessage())));
                return true;
            }
            args.push_back(*v);
        }
        // A method's own failure goes back under kErrorFailed, apart from the standard errors
        // above. A nil result still fills the reply's one argument, as the nil path.
        auto result = root->invoke(method, args);
        if (!result)
            connection.send(message.createErrorReply(kErrorFailed, QString::fromStdString(result.errorMessage())));
        else
            connection.send(message.createReply(QVariantList{toVariant(*result)}));
        return true;
    }
};

} // namespace

std::optional<bool> RemoteValue::toBool() const
{
    if (auto b = std::get_if<bool>(&v_))
        return *b;
    return std::nullopt;
}

// Answers for the integer types only, not for Bool or Double. A UInt64 of 9223372036854775808, one
// above the signed maximum, gives nothing rather than a negative number.
std::optional<std::int64_t> RemoteValue::toInteger() const
{
    switch (type()) {
    case Type::Int32: return std::get<std::int32_t>(v_);
    case Type::UInt32: return std::get<std::uint32_t>(v_);
    case Type::Int64: return std::get<std::int64_t>(v_);
    case Type::UInt64: {
        auto u = std::get<std::uint64_t>(v_);
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    default: return std::nullopt;
    }
}

// UInt64 is taken directly, since toInteger would refuse its upper half. Other integers pass when
// not negative: an Int32 of 7 gives 7, and -1 gives nothing.
std::optional<std::uint64_t> RemoteValue::toUnsigned() const
{
    if (type() == Type::UInt64)
        return std::get<std::uint64_t>(v_);
    auto i = toInteger();
    if (!i || *i < 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(*i);
}

// Accepts every integer type too; beyond 2^53 the result may be rounded.
std::optional<double> RemoteValue::toDouble() const
{
    if (auto d = std::get_if<double>(&v_))
        return *d;
    if (type() == Type::UInt64)
        return static_cast<double>(std::get<std::uint64_t>(v_));
    if (auto i = toInteger())
        return static_cast<double>(*i);
    return std::nullopt;
}

std::optional<std::string> RemoteValue::toString() const
{
    if (auto s = std::get_if<std::string>(&v_))
        return *s;
    return std::nullopt;
}

std::optional<pf::Data> RemoteValue::toData() const
{
    if (auto d = std::get_if<pf::Data>(&v_))
        return *d;
    return std::nullopt;
}

std::string RemoteValue::description() const
{
    switch (type()) {
    case Type::Nil: return "nil";
    case Type::Bool: return *toBool() ? "YES" : "NO";
    case Type::Double: return std::to_string(*toDouble());
    case Type::String: return "\"" + *toString() + "\"";
    case Type::Data: return "<" + std::to_string(toData()->size()) + " bytes>";
    // Kept apart from the default case, where toInteger would be empty for a large UInt64 and must
    // not be dereferenced.
    case Type::UInt64: return std::to_string(*toUnsigned());
    default: return std::to_string(*toInteger());
    }
}

// A second method under the same name replaces the first.
void RemoteObject::addMethod(const std::string& name, RemoteMethod method) { methods_[name] = std::move(method); }

bool RemoteObject::respondsTo(const std::string& name) const { return methods_.count(name) != 0; }

Result<RemoteValue> RemoteObject::invoke(const std::string& name, const RemoteArguments& args) const
{
    auto it = methods_.find(name);
    if (it == methods_.end())
        return Error::withMessage("no method " + name);
    return it->second(args);
}

class Connection::Impl {
public:
    QString busName; // the private connection's name within this process
    // The bus is given only a raw pointer to this object, so it must be unregistered before it is
    // destroyed. The destructor of Connection sees to that by calling invalidate first.
    std::unique_ptr<RootVirtualObject> object;
    std::shared_ptr<RemoteObject> root;
    QString registered;
    bool connected = false;
    pid_t servedPid = 0;

    QDBusConnection bus() const { return QDBusConnection(busName); }
};

Connection::Connection() : d_(std::make_unique<Impl>()) {}

Connection::~Connection() { invalidate(); }

// Works before and after registerName: the root is kept in d_ for an object made later, and passed
// on to one already published. setServedProcess does the same with the pid.
void Connection::setRootObject(std::shared_ptr<RemoteObject> root)
{
    d_->root = root;
    if (d_->object)
        d_->object->root = std::move(root);
}

std::shared_ptr<RemoteObject> Connection::rootObject() const { return d_->root; }

void Connection::setServedProcess(pid_t pid)
{
    d_->servedPid = pid;
    if (d_->object)
        d_->object->servedPid = pid;
}

// The private connection and the published object are made once and then reused. When only the
// name is refused they stay, so the caller can try another name.
Status Connection::registerName(const std::string& name)
{
    dbus::sessionBus(); // makes the application object first
    if (!d_->connected) {
        // Qt shares connections by name within a process; the random part gives each Connection
        // its own.
        d_->busName = QStringLiteral("pf-connection-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, d_->busName);
        if (!bus.isConnected()) {
            QString why = bus.lastError().message();
            QDBusConnection::disconnectFromBus(d_->busName);
            return Error::withMessage("register " + name + ": no session bus: " + why.toStdString());
        }
        d_->object = std::make_unique<RootVirtualObject>();
        // Filled in before the object is published, since requests can arrive as soon as it is.
        d_->object->root = d_->root;
        d_->object->servedPid = d_->servedPid;
        if (!bus.registerVirtualObject(kObjectPath, d_->object.get(), QDBusConnection::SingleNode)) {
            QDBusConnection::disconnectFromBus(d_->busName);
            return Error::withMessage("register " + name + ": cannot publish the root object");
        }
        d_->connected = true;
    }
    QDBusConnection bus = d_->bus();
    QString qname = QString::fromStdString(name);
    // Without DontQueueService a taken name would put this process in line for it.
    // DontAllowReplacement keeps another process from taking the name over later.
    auto reply = bus.interface()->registerService(qname, QDBusConnectionInterface::DontQueueService,
                                                  QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid())
        return Error::withMessage("register " + name + ": " + reply.error().message().toStdString());
    if (reply.value() != QDBusConnectionInterface::ServiceRegistered)
        return Error{EADDRINUSE, "register " + name + ": the name is taken by another process"};
    // Set only on success, so invalidate gives up a name that was really obtained.
    d_->registered = qname;
    return {};
}

// Does nothing when not connected, so repeated calls are harmless. The name goes first, then the
// object, and the connection last because both steps before need it. registerName can start afresh
// afterwards.
void Connection::invalidate()
{
    if (!d_->connected)
        return;
    QDBusConnection bus = d_->bus();
    if (!d_->registered.isEmpty() && bus.interface())
        bus.interface()->unregisterService(d_->registered);
    bus.unregisterObject(kObjectPath);
    QDBusConnection::disconnectFromBus(d_->busName);
    d_->connected = false;
    d_->registered.clear();
}

Result<std::shared_ptr<DistantObject>> Connection::rootProxyForConnectionWithRegisteredName_host(
    const std::string& name, const std::string& host, pid_t expectedPid)
{
    // Only an empty host is accepted; even "localhost" is refused.
    if (!host.empty())
        return Error{EHOSTUNREACH, "look up " + name + ": only the local host is served"};
    QDBusConnection bus = dbus::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return Error{ENOTCONN, "look up " + name + ": no session bus"};
    QString qname = QString::fromStdString(name);
    auto owner = bus.interface()->serviceOwner(qname);
    if (!owner.isValid())
        return Error{ENOENT, "look up " + name + ": not registered"};
    // The unique name belongs to one bus connection and does not pass to another. Asking for user
    // and pid by it, and not by the registered name, makes both answers concern the same process,
    // the one the proxy will call.
    QString unique = owner.value();
    auto uid = dbus::ownerUid(bus, unique);
    auto pid = dbus::ownerPid(bus, unique);
    if (!uid || !pid)
        return Error{ENOENT, "look up " + name + ": the owner went away"};
    if (*uid != getuid())
        return Error{EPERM, "look up " + name + ": owned by another user"};
    if (expectedPid > 0 && *pid != expectedPid)
        return Error{EPERM, "look up " + name + ": owned by pid " + std::to_string(*pid) +
                                ", not by the started process " + std::to_string(expectedPid)};
    return std::make_shared<DistantObject>(name, unique.toStdString(), *pid);
}

// Blocks the calling thread while it waits before each try. With tries 3, firstDelay 0.1 and delay
// 0.5 it sleeps 0.1, 0.5 and 0.5 seconds, or less when a look-up succeeds earlier.
Result<std::shared_ptr<DistantObject>> Connection::lookUpRootProxy(const std::string& name, const LookUp& how)
{
    // Returned unchanged when tries is 0 or negative.
    Error last{ENOENT, "look up " + name + ": no tries"};
    for (int i = 0; i < how.tries; ++i) {
        double wait = i == 0 ? how.firstDelay : how.delay;
        if (wait > 0)
            std::this_thread::sleep_for(std::chrono::duration<double>(wait));
        auto r = rootProxyForConnectionWithRegisteredName_host(name, "", how.expectedPid);
        if (r)
            return r;
        last = r.error();
        if (last.code == EPERM)
            break; // a wrong owner does not become right by waiting
    }
    return last;
}

DistantObject::DistantObject(std::string name, std::string uniqueOwner, pid_t pid)
    : name_(std::move(name)), owner_(std::move(uniqueOwner)), pid_(pid)
{
}

// The message goes to the unique owner found at look-up. If that process ends and another takes
// the name, calls through this proxy fail instead of reaching the new owner, and a new look-up is
// needed.
Result<RemoteValue> DistantObject::call(const std::string& method, const RemoteArguments& args, double timeout) const
{
    QDBusConnection bus = dbus::sessionBus();
    QDBusMessage msg = QDBusMessage::createMethodCall(QString::fromStdString(owner_), kObjectPath, kInterface,
                                                      QString::fromStdString(method));
    QVariantList list;
    for (const auto& a : args)
        list << toVariant(a);
    msg.setArguments(list);
    // Seconds become milliseconds, so 2.5 gives 2500. A negative timeout gives -1, the default of
    // Qt, and 0 gives the largest int, in practice no limit.
    int ms = timeout < 0 ? -1 : timeout == 0 ? std::numeric_limits<int>::max() : static_cast<int>(timeout * 1000);
    QDBusMessage reply = bus.call(msg, QDBus::Block, ms);
    if (reply.type() == QDBusMessage::ErrorMessage)
        return Error::withMessage(name_ + " " + method + ": " + reply.errorName().toStdString() + ": " +
                                  reply.errorMessage().toStdString());
    // An empty reply counts as nil.
    if (reply.arguments().isEmpty())
        return RemoteValue();
    return fromVariant(reply.arguments().first());
}

} // namespace pf
