/*
 * Prepares the web engine for the program and gives the front its way in. The exported function
 * hands out the class of the library object, whose constructor prepares the engine and whose
 * methods pass on to the page and cookie code. Start flags and the private scheme must be in place
 * before the first engine object, so building the profile runs the same preparation, which takes
 * effect once. The one profile then carries the storage paths and the handler that answers the
 * private scheme from resource files.
 */
#include "platform/web/engine/WebEngine_p.h"

#include "platform/Bundle.h"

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
    std::string flags = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS") ? std::getenv("QTWEBENGINE_CHROMIUM_FLAGS") : "";
    // Flags already in the environment are kept: "--a" becomes "--a --no-sandbox", and a value
    // that already holds the switch is left as it is.
    if (flags.find("--no-sandbox") == std::string::npos) {
        if (!flags.empty()) flags += ' ';
        flags += "--no-sandbox";
        setenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.c_str(), 1);
    }
}

class ResourceSchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob* job) override {
        const QUrl url = job->requestUrl();
        // The decoded path is used, so "/a%20b.css" is looked up as "/a b.css"; the URL's host
        // goes along as a separate argument.
        const std::string rel = web::ss(url.path(QUrl::FullyDecoded));
        auto opened = WebResourceScheme::openResource(web::ss(url.host()), rel);
        if (!opened)
            return job->fail(opened.error().code == EACCES ? QWebEngineUrlRequestJob::RequestDenied
                                                            : QWebEngineUrlRequestJob::UrlNotFound);
        auto* device = new QFile;
        // Until release() below, opened still owns the descriptor and closes it if this fails.
        // After success only the device may, or it would be closed twice.
        if (!device->open(opened->get(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            delete device;
            return job->fail(QWebEngineUrlRequestJob::RequestDenied);
        }
        opened->release(); // the device closes it
        // The engine reads from the device after this method returns, so it lives as long as the
        // job.
        QObject::connect(job, &QObject::destroyed, device, &QObject::deleteLater);
        static const QMimeDatabase db;
        // The type comes from the extension alone; the content is not read.
        const QString mime = db.mimeTypeForFile(web::qs(rel), QMimeDatabase::MatchExtension).name();
        job->reply(mime.toUtf8(), device);
    }
};

// The library's principal object: what the front calls into.
class EngineLibrary : public WebEngineLibrary {
public:
    EngineLibrary() { web::prepareEngine(); }
    std::unique_ptr<WebViewEngine> makeViewEngine(WebView::Private* view) override { return web::makeEngineWebView(view); }
    WebCookieEngine& cookieEngine() override { return web::engineCookies(); }
};

} // namespace

namespace web {

void prepareEngine() {
    static const bool done = [] {
        setEngineFlags();
        QWebEngineUrlScheme scheme(kWebResourceScheme);
        scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
        scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
        // Custom schemes have to be registered before the engine starts, hence before any profile
        // exists.
        QWebEngineUrlScheme::registerScheme(scheme);
        return true;
    }();
    (void)done;
}

QWebEngineProfile* profile() {
    static QWebEngineProfile* p = [] {
        // The order matters: flags and scheme first, then the application object, then the
        // profile.
        prepareEngine();
        Application::sharedApplication();
        // Lives as long as the program: pages must go before their profile.
        auto* prof = new QWebEngineProfile(QStringLiteral("Lumio"));
        const std::string support = folderPath(FolderKind::ApplicationSupport);
        const std::string caches = folderPath(FolderKind::Caches);
        // Without a folder the engine keeps its default path.
        if (!support.empty()) prof->setPersistentStoragePath(qs(support + "/TEVARNE Lumio 3/WebEngine"));
        if (!caches.empty()) prof->setCachePath(qs(caches + "/TEVARNE Lumio 3/WebEngine"));
        prof->installUrlSchemeHandler(kWebResourceScheme, new ResourceSchemeHandler(prof));
        return prof;
    }();
    return p;
}

} // namespace web

} // namespace pf

extern "C" __attribute__((visibility("default"))) pf::Class* pf_principal_class() {
    // Built on the first call; later calls return the same object, which the caller must not
    // delete.
    static pf::ClassOf<pf::EngineLibrary> cls(pf::web::kWebEngineLibraryName);
    return &cls;
}
