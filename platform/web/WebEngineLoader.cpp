// Loads the engine library the first time a page or the cookie store is needed.
#include "platform/web/WebBackend_p.h"

#include "platform/Bundle.h"

#include <QCoreApplication>

#include <cstdio>
#include <mutex>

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

struct Loaded {
    std::shared_ptr<Bundle> bundle;
    std::shared_ptr<WebEngineLibrary> library;
};

Loaded load() {
    const std::string name = web::kWebEngineLibraryName;
    auto bundle = Bundle::frameworkLibraryNamed(name);
    std::string why;
    if (!bundle) why = "no lib" + name + ".so in " + Bundle::mainBundle()->frameworksPath();
    else if (auto st = bundle->load(); !st) why = st.errorMessage();
    else if (Class* cls = bundle->principalClass(); !cls || cls->name() != name) why = bundle->executablePath() + " makes no " + name;
    else if (auto object = cls->createInstance(); object && object->className() == "WebEngineLibrary")
        return {bundle, std::static_pointer_cast<WebEngineLibrary>(object)};
    else why = bundle->executablePath() + " makes no web engine";
    std::fprintf(stderr, "the web support is not installed (%s)\n", why.c_str());
    return {};
}

} // namespace

namespace web {

WebEngineLibrary* engineLibrary() {
    static std::once_flag once;
    static Loaded loaded;
    std::call_once(once, [] { loaded = load(); });
    return loaded.library.get();
}

} // namespace web

} // namespace pf
