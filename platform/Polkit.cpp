/*
 * Asks PolicyKit over D-Bus whether a process may perform an action, and turns the reply into a
 * PolkitAnswer or an Error. The two structs and their stream operators give Qt the wire shapes of
 * the subject sent and the result received, and must be registered before the call is built. The
 * process's start time is read from /proc first, then a blocking call is made, and the reply's
 * shape is checked before it is decoded.
 */
#include "platform/Polkit.h"

#include "platform/RunLoop.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>

#include <atomic>
#include <fstream>
#include <sstream>

namespace {

// Travels as (sa{sv}); both operators must keep this field order.
struct PolkitSubject {
    QString kind;
    QVariantMap details;
};

struct PolkitResult {
    bool authorized = false;
    bool challenge = false;
    QMap<QString, QString> details;
};

QDBusArgument& operator<<(QDBusArgument& a, const PolkitSubject& s)
{
    a.beginStructure();
    a << s.kind << s.details;
    a.endStructure();
    return a;
}

const QDBusArgument& operator>>(const QDBusArgument& a, PolkitSubject& s)
{
    a.beginStructure();
    a >> s.kind >> s.details;
    a.endStructure();
    return a;
}

// Results are only received here, but qDBusRegisterMetaType() needs both operators.
QDBusArgument& operator<<(QDBusArgument& a, const PolkitResult& r)
{
    a.beginStructure();
    a << r.authorized << r.challenge << r.details;
    a.endStructure();
    return a;
}

const QDBusArgument& operator>>(const QDBusArgument& a, PolkitResult& r)
{
    a.beginStructure();
    a >> r.authorized >> r.challenge >> r.details;
    a.endStructure();
    return a;
}

} // namespace

Q_DECLARE_METATYPE(PolkitSubject)
Q_DECLARE_METATYPE(PolkitResult)

namespace pf {

Result<unsigned long long> Polkit::processStartTime(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!in || !std::getline(in, line))
        return Error{ESRCH, "process " + std::to_string(pid) + ": no such process"};
    // The command name (field 2) is in parentheses and may hold spaces: count from the last ')'.
    const auto close = line.rfind(')');
    if (close == std::string::npos)
        return Error::withMessage("process " + std::to_string(pid) + ": unreadable status");
    std::istringstream rest(line.substr(close + 1));
    std::string field;
    // Fields 3 .. 22; the start time is the 20th of them.
    for (int i = 3; i <= 22; ++i) {
        if (!(rest >> field))
            return Error::withMessage("process " + std::to_string(pid) + ": short status");
    }
    // field now holds the last one read, field 22. std::stoull throws on text that does not start
    // with a number and on overflow; both become an Error.
    try {
        return std::stoull(field);
    } catch (...) {
        return Error::withMessage("process " + std::to_string(pid) + ": bad start time");
    }
}

Result<PolkitAnswer> Polkit::checkAuthorization(pid_t pid, uid_t uid, const std::string& actionId,
                                                bool allowInteraction, const std::string& busAddress)
{
    RunLoop::ensureApplication();
    // The initialiser of a function static runs once, even with concurrent callers, so the types
    // are registered a single time.
    static const bool registered = [] {
        qDBusRegisterMetaType<PolkitSubject>();
        qDBusRegisterMetaType<PolkitResult>();
        qDBusRegisterMetaType<QMap<QString, QString>>();
        return true;
    }();
    (void)registered;

    auto start = processStartTime(pid);
    if (!start)
        return start.error();

    static std::atomic<int> counter{0};
    // The system bus connection is shared by the process. For a given address each call opens its
    // own, named pf-polkit-0, pf-polkit-1 and so on, so that concurrent calls do not close each
    // other's.
    QDBusConnection bus = busAddress.empty()
                              ? QDBusConnection::systemBus()
                              : QDBusConnection::connectToBus(QString::fromStdString(busAddress),
                                                              QStringLiteral("pf-polkit-%1").arg(counter++));
    if (!bus.isConnected())
        return Error{ECONNREFUSED, "polkit: no system bus: " + bus.lastError().message().toStdString()};

    PolkitSubject subject;
    subject.kind = QStringLiteral("unix-process");
    // The casts fix the D-Bus type inside each variant: u for pid, t for start-time, i for uid.
    subject.details.insert(QStringLiteral("pid"), QVariant::fromValue(static_cast<quint32>(pid)));
    subject.details.insert(QStringLiteral("start-time"), QVariant::fromValue(static_cast<quint64>(*start)));
    subject.details.insert(QStringLiteral("uid"), QVariant::fromValue(static_cast<qint32>(uid)));

    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.PolicyKit1"), QStringLiteral("/org/freedesktop/PolicyKit1/Authority"),
        QStringLiteral("org.freedesktop.PolicyKit1.Authority"), QStringLiteral("CheckAuthorization"));
    // The arguments follow the order of CheckAuthorization: subject, action, details, flags,
    // cancellation id. Flag 1 lets the authority ask the user.
    call << QVariant::fromValue(subject) << QString::fromStdString(actionId)
         << QVariant::fromValue(QMap<QString, QString>()) << static_cast<quint32>(allowInteraction ? 1 : 0)
         << QString();
    // An interactive check waits for the user at the authentication dialog.
    QDBusMessage reply = bus.call(call, QDBus::Block, allowInteraction ? 5 * 60 * 1000 : 25 * 1000);
    // Closed before the reply is judged, so that none of the returns below leaves the private
    // connection open.
    if (!busAddress.empty())
        QDBusConnection::disconnectFromBus(bus.name());
    // A timeout or a refusal by the bus also lands here, as a message that is not a reply.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1)
        return Error{EACCES, "polkit: " + (reply.errorMessage().isEmpty() ? std::string("no answer")
                                                                        : reply.errorMessage().toStdString())};
    const QVariant v = reply.arguments().first();
    if (!v.canConvert<QDBusArgument>())
        return Error{EACCES, "polkit: malformed answer"};
    const QDBusArgument arg = v.value<QDBusArgument>();
    // operator>> reports no failure, so a reply of another shape has to be refused before it is
    // decoded.
    if (arg.currentSignature() != QLatin1String("(bba{ss})"))
        return Error{EACCES, "polkit: malformed answer"};
    PolkitResult r;
    arg >> r;
    PolkitAnswer answer;
    answer.authorized = r.authorized;
    answer.challenge = r.challenge;
    // A missing key gives an empty string, so dismissed stays false unless the authority sent
    // exactly "true".
    answer.dismissed = r.details.value(QStringLiteral("polkit.dismissed")) == QLatin1String("true");
    return answer;
}

} // namespace pf
