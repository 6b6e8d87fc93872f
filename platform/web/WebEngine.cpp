/*
 * Prepares Qt WebEngine for the process, serves local folders to pages under a scheme of its own,
 * and translates values and error numbers between the engine and the rest of the program. Loading
 * the library already sets the flags and registers the scheme; the profile comes later, on first
 * use, and gets the handler that answers the scheme's requests. A request goes from that handler
 * to openResource, which finds the host's folder in a map guarded by a mutex and hands back an
 * open descriptor. The JSON functions work on Value trees by recursion and keep no state.
 */
#include "platform/web/WebEngine_p.h"

#include "platform/Folders.h"
#include "platform/ui/Application.h"
#include "platform/net/WebError.h"
#include "platform/web/WebResourceScheme.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QMimeDatabase>
#include <QUrl>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <unistd.h>

namespace fs = std::filesystem;

namespace pf {

namespace {

// Chromium's sandbox cannot start as root (CI runs tests as root); only then is it off.
void setEngineFlags() {
    if (geteuid() != 0) return;
    setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    // The text is copied before setenv runs, since changing the environment may invalidate the
    // pointer getenv gave.
    std::string flags = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS") ? std::getenv("QTWEBENGINE_CHROMIUM_FLAGS") : "";
    // Flags already set are kept and the switch is appended once: "--foo" becomes "--foo
    // --no-sandbox".
    if (flags.find("--no-sandbox") == std::string::npos) {
        if (!flags.empty()) flags += ' ';
        flags += "--no-sandbox";
        setenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.c_str(), 1);
    }
}

// Guards the map below; folders() takes no lock itself, so its callers must hold this one for as
// long as they use the reference or an iterator.
std::mutex gFoldersMutex;
// Built on first use, so static initialisers elsewhere can register a folder without depending on
// initialisation order.
std::map<std::string, std::string>& folders() {
    static std::map<std::string, std::string> m;
    return m;
}

// Makes host lookups ignore case. The cast matters because std::tolower is undefined for negative
// char values, which bytes above 127 can be.
std::string lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

class ResourceSchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    // Answers one request, ending every path in exactly one fail or reply.
    void requestStarted(QWebEngineUrlRequestJob* job) override {
        const QUrl url = job->requestUrl();
        // Decoded once here, so a request for "a%20b.html" looks for the file "a b.html";
        // urlForHost_path does the encoding in the other direction.
        const std::string rel = web::ss(url.path(QUrl::FullyDecoded));
        auto opened = WebResourceScheme::openResource(web::ss(url.host()), rel);
        // Only a permission error is reported as denied; other failures, such as an unknown host
        // or a NUL in the path, look like a missing file to the page.
        if (!opened)
            return job->fail(opened.error().code == EACCES ? QWebEngineUrlRequestJob::RequestDenied
                                                            : QWebEngineUrlRequestJob::UrlNotFound);
        auto* device = new QFile;
        // The file is opened from the descriptor, not by name, so what is sent is the very file
        // openResource found. Until release() below, the descriptor still belongs to the result
        // object.
        if (!device->open(opened->get(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            delete device;
            return job->fail(QWebEngineUrlRequestJob::RequestDenied);
        }
        opened->release(); // the device closes it
        // The engine reads from the device after this method has returned, so the device must live
        // until the job is destroyed.
        QObject::connect(job, &QObject::destroyed, device, &QObject::deleteLater);
        static const QMimeDatabase db;
        // The type comes from the extension alone, without reading the content; an unknown
        // extension gives application/octet-stream.
        const QString mime = db.mimeTypeForFile(web::qs(rel), QMimeDatabase::MatchExtension).name();
        job->reply(mime.toUtf8(), device);
    }
};

// Runs when the library is loaded: before the program makes its application.
struct EarlySetup {
    EarlySetup() {
        // Qt honours this attribute only if it is set before the application object exists, so it
        // is skipped when one is already there.
        if (!QCoreApplication::instance()) QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        web::prepareEngine();
    }
} gEarlySetup;

// Appends s in quotes, escaping what JSON or a surrounding script could misread. Other bytes,
// including multibyte UTF-8, pass through unchanged.
void writeJSONString(std::string& out, const std::string& s) {
    out += '"';
    for (size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '/': // keeps "</script>" out of page text
            out += (i > 0 && s[i - 1] == '<') ? "\\/" : "/";
            break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else if (c == 0xE2 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
                       (static_cast<unsigned char>(s[i + 2]) == 0xA8 || static_cast<unsigned char>(s[i + 2]) == 0xA9)) {
                // U+2028 and U+2029 end a line in older script parsers.
                out += static_cast<unsigned char>(s[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
                // The sequence is three bytes long; the loop's own increment covers the third.
                i += 2;
            } else {
                out += char(c);
            }
        }
    }
    out += '"';
}

// JSON has no form for NaN or infinity, so they become null. std::to_chars ignores the locale and
// writes the shortest text that reads back as the same double, so 0.1 stays 0.1.
void writeNumber(std::string& out, double d) {
    if (!std::isfinite(d)) { out += "null"; return; }
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, d);
    out.append(buf, res.ptr);
}

// Appends the value to out, calling itself for the elements of arrays and dictionaries. Data and
// dates leave no mark of their type, so reading the text back gives a string and a number.
void writeJSON(std::string& out, const Value& v) {
    switch (v.type()) {
    case Value::Type::Nil:
    case Value::Type::Object: out += "null"; break;
    case Value::Type::Bool: out += v.boolValue() ? "true" : "false"; break;
    case Value::Type::Integer: {
        char buf[32];
        auto res = std::to_chars(buf, buf + sizeof buf, v.integerValue());
        out.append(buf, res.ptr);
        break;
    }
    case Value::Type::Real: writeNumber(out, v.realValue()); break;
    case Value::Type::String: writeJSONString(out, v.stringValue()); break;
    case Value::Type::Data: {
        const Data& d = v.dataValue();
        QByteArray b(reinterpret_cast<const char*>(d.data()), qsizetype(d.size()));
        writeJSONString(out, b.toBase64().toStdString());
        break;
    }
    case Value::Type::Date: writeNumber(out, v.dateValue().unixSeconds()); break;
    case Value::Type::Array: {
        out += '[';
        bool first = true;
        for (const Value& e : v.arrayValue()) {
            if (!first) out += ',';
            first = false;
            writeJSON(out, e);
        }
        out += ']';
        break;
    }
    case Value::Type::Dictionary: {
        out += '{';
        bool first = true;
        for (const auto& [k, e] : v.dictionaryValue()) {
            if (!first) out += ',';
            first = false;
            writeJSONString(out, k);
            out += ':';
            writeJSON(out, e);
        }
        out += '}';
        break;
    }
    }
}

Value fromQJson(const QJsonValue& j) {
    switch (j.type()) {
    case QJsonValue::Bool: return Value(j.toBool());
    case QJsonValue::Double: {
        double d = j.toDouble();
        // Below 2^53 a double holds every whole number exactly, so such values become integers:
        // 3.0 gives the integer 3, while 2.5 and 2^53 itself stay real. The range test also keeps
        // the cast from overflowing.
        if (std::floor(d) == d && std::fabs(d) < 9007199254740992.0) return Value(static_cast<long long>(d));
        return Value(d);
    }
    case QJsonValue::String: return Value(j.toString().toStdString());
    case QJsonValue::Array: {
        Array a;
        for (const QJsonValue& e : j.toArray()) a.push_back(fromQJson(e));
        return Value(std::move(a));
    }
    case QJsonValue::Object: {
        Dictionary d;
        const QJsonObject o = j.toObject();
        for (auto it = o.begin(); it != o.end(); ++it) d[it.key().toStdString()] = fromQJson(it.value());
        return Value(std::move(d));
    }
    // Null and undefined both become the nil value.
    default: return Value();
    }
}

} // namespace

namespace web {

// Runs its body once, however many callers reach it. The flags and the scheme must be in place
// before the engine starts, because Chromium reads both at startup.
void prepareEngine() {
    static const bool done = [] {
        setEngineFlags();
        QWebEngineUrlScheme scheme(kWebResourceScheme);
        // Host syntax gives these addresses a host but no port or user, and the host is the key
        // for the folder lookup.
        scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
        // Secure makes pages treat the scheme like https, so an https page may load from it
        // without a mixed content block; the other flag lets cross-origin requests to it follow
        // the CORS rules.
        scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
        QWebEngineUrlScheme::registerScheme(scheme);
        return true;
    }();
    (void)done;
}

// Creates the one shared profile on first call. The order matters: flags and scheme first, then
// the application object, which the profile needs to exist.
QWebEngineProfile* profile() {
    static QWebEngineProfile* p = [] {
        prepareEngine();
        Application::sharedApplication();
        // Lives as long as the program: pages must go before their profile.
        auto* prof = new QWebEngineProfile(QStringLiteral("Lumio"));
        // When a folder is unknown, its path is left unset and Qt's default location for the
        // profile stays in force.
        const std::string support = folderPath(FolderKind::ApplicationSupport);
        const std::string caches = folderPath(FolderKind::Caches);
        if (!support.empty()) prof->setPersistentStoragePath(qs(support + "/TEVARNE Lumio 3/WebEngine"));
        if (!caches.empty()) prof->setCachePath(qs(caches + "/TEVARNE Lumio 3/WebEngine"));
        // Installing does not pass ownership to the profile; making the handler its child does, so
        // the handler lasts as long as requests can arrive.
        prof->installUrlSchemeHandler(kWebResourceScheme, new ResourceSchemeHandler(prof));
        return prof;
    }();
    return p;
}

std::string jsonText(const Value& value) {
    std::string out;
    writeJSON(out, value);
    return out;
}

// Goes through QJsonValue so that script results follow the same number rule as parsed text: a
// whole number arrives as an integer.
Value valueOfVariant(const QVariant& v) {
    if (!v.isValid() || v.isNull()) return Value();
    return fromQJson(QJsonValue::fromVariant(v));
}

std::optional<Value> valueOfJSON(const std::string& text) {
    QJsonParseError err{};
    // QJsonDocument takes only an array or object at the top level, so the text is wrapped in
    // brackets: 5 is parsed as [5] and the element taken out again.
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray("[") + QByteArray::fromStdString(text) + "]", &err);
    // The size test rejects what the brackets would otherwise let through: empty text gives no
    // element, and "1,2" gives two. The text "null" is valid and gives a nil value, not nullopt.
    if (err.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1) return std::nullopt;
    return fromQJson(doc.array().at(0));
}

} // namespace web

void WebResourceScheme::registerScheme() { web::prepareEngine(); }

// Registers or replaces the folder of a host; an empty folder removes the entry. Requests look the
// map up each time, so a change applies from the next one.
void WebResourceScheme::setFolder_forHost(const std::string& folder, const std::string& host) {
    std::lock_guard lock(gFoldersMutex);
    if (folder.empty()) folders().erase(lower(host));
    else folders()[lower(host)] = folder;
}

// Returns a copy, so the caller can use it after the lock is gone. Empty means an unknown host,
// which is unambiguous because empty folders are not stored.
std::string WebResourceScheme::folderForHost(const std::string& host) {
    std::lock_guard lock(gFoldersMutex);
    auto it = folders().find(lower(host));
    return it == folders().end() ? std::string() : it->second;
}

Result<OwnedDescriptor> WebResourceScheme::openResource(const std::string& host, const std::string& relativePath) {
    const std::string folder = folderForHost(host);
    if (folder.empty()) return Error{ENOENT, "no folder is served under " + host};
    // System calls end a path at the first NUL, so a longer name would be cut silently and could
    // open a different file.
    if (relativePath.find('\0') != std::string::npos) return Error{EINVAL, "a NUL in the path"};
    auto root = openFolder(folder);
    if (!root) return root.error();
    // The root descriptor is needed only for this lookup; the returned file stays open after the
    // root is closed.
    return openRegularFileBeneath(root->get(), relativePath);
}

std::string WebResourceScheme::urlForHost_path(const std::string& host, const std::string& relativePath) {
    QUrl u;
    u.setScheme(QString::fromLatin1(kWebResourceScheme));
    u.setHost(web::qs(lower(host)));
    std::string p = relativePath;
    // QUrl treats an address with a host and a path lacking the leading slash as invalid.
    if (p.empty() || p.front() != '/') p.insert(p.begin(), '/');
    // The path is taken as plain text, so a percent sign, question mark or hash in a file name is
    // encoded instead of being read as syntax: "50%.html" ends up as "/50%25.html".
    u.setPath(web::qs(p), QUrl::DecodedMode);
    return u.toString(QUrl::FullyEncoded).toStdString();
}

// Maps the engine's negative error numbers to URL error codes, with 0 for no error. Exact cases
// come before the ranges in the default branch: -118 is a timeout, although the range from -100 to
// -199 would call it a failed connection.
int urlErrorCodeForEngineError(int e) {
    switch (e) {
    case 0: return 0;
    case -3: return URLErrorCancelled;                      // ERR_ABORTED
    case -6: return URLErrorFileDoesNotExist;               // ERR_FILE_NOT_FOUND
    case -7: case -118: return URLErrorTimedOut;            // ERR_TIMED_OUT, ERR_CONNECTION_TIMED_OUT
    case -10: return URLErrorNoPermissionsToReadFile;       // ERR_ACCESS_DENIED
    case -21: return URLErrorNetworkConnectionLost;         // ERR_NETWORK_CHANGED
    case -100: case -101: case -103: case -324: return URLErrorNetworkConnectionLost; // closed, reset, aborted, empty response
    case -102: case -104: case -108: case -109: return URLErrorCannotConnectToHost; // refused, failed, address unreachable
    case -107: return URLErrorSecureConnectionFailed;       // ERR_SSL_PROTOCOL_ERROR
    case -105: return URLErrorCannotFindHost;               // ERR_NAME_NOT_RESOLVED
    case -106: return URLErrorNotConnectedToInternet;       // ERR_INTERNET_DISCONNECTED
    case -130: case -115: return URLErrorCannotConnectToHost; // proxy connection failed
    case -137: return URLErrorDNSLookupFailed;              // ERR_NAME_RESOLUTION_FAILED
    case -300: return URLErrorBadURL;                       // ERR_INVALID_URL
    case -301: case -302: return URLErrorUnsupportedURL;    // disallowed or unknown scheme
    case -310: return URLErrorHTTPTooManyRedirects;
    case -320: case -370: return URLErrorBadServerResponse; // invalid response
    default:
        // Covers -200 to -299; -300 is outside and has its own case above.
        if (e <= -200 && e > -300) return URLErrorServerCertificateUntrusted; // certificate errors
        if (e <= -100 && e > -200) return URLErrorCannotConnectToHost;
        return URLErrorUnknown;
    }
}

} // namespace pf
