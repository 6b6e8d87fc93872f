// Loads the engine library the first time a page or the cookie store is needed.
#include "platform/web/WebBackend_p.h"

#include "platform/Bundle.h"

#include <QCoreApplication>

#include <cstdio>

namespace pf {

WebViewEngine::~WebViewEngine() = default;
WebCookieEngine::~WebCookieEngine() = default;
WebEngineLibrary::~WebEngineLibrary() = default;

namespace {

// The engine shares its GL contexts with the program's windows; Qt wants to
// know before the application exists, which is when this library loads.
struct EarlySetup {
    EarlySetup() {
        if (!QCoreApplication::instance()) QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    }
} gEarlySetup;

} // namespace

namespace web {

WebEngineLibrary* engineLibrary() {
    static WebEngineLibrary* const library = [] () -> WebEngineLibrary* {
        auto object = Bundle::principalObjectOfFrameworkLibrary(kWebEngineLibraryName, "the web support is not installed");
        auto* engine = object ? dynamic_cast<WebEngineLibrary*>(object->get()) : nullptr;
        if (!engine)
            std::fprintf(stderr, "%s\n", object ? "the web support is not installed (it makes no web engine)" : object.errorMessage().c_str());
        return engine;
    }();
    return library;
}

} // namespace web

} // namespace pf
