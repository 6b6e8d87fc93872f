#include "platform/ui/Application.h"

#include "platform/Bundle.h"
#include "platform/RunLoop.h"
#include "platform/ui/Image.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Menu.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/ViewPrivate.h"
#include "platform/ui/WindowPrivate.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QIcon>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace pf {

namespace {

std::string applicationIconPath() {
    const Value& icon = Bundle::mainBundle()->objectForInfoDictionaryKey("CFBundleIconFile");
    return icon.isString() && !icon.stringValue().empty() ? Resources::pathForImageNamed(icon.stringValue()) : std::string();
}

void makeGuiApplication() {
    static int argc = 1;
    static char name[] = "lumio";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
    // Window icons, and the desktop entry named after the bundle (its identifier).
    if (const std::string icon = applicationIconPath(); !icon.empty())
        QApplication::setWindowIcon(QIcon(QString::fromStdString(icon)));
    if (const std::string id = Bundle::mainBundle()->bundleIdentifier(); !id.empty())
        QGuiApplication::setDesktopFileName(QString::fromStdString(id));
}

// Loading this library makes the main run loop create a GUI application.
struct FactoryInstaller {
    FactoryInstaller() { RunLoop::setApplicationFactory(&makeGuiApplication); }
} gInstaller;

} // namespace

Application& Application::sharedApplication() {
    static Application* app = [] {
        RunLoop::setApplicationFactory(&makeGuiApplication);
        RunLoop::ensureApplication();
        if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
            std::fprintf(stderr, "pfui: a non-GUI Qt application exists; views need the GUI application\n");
            std::abort();
        }
        return new Application();
    }();
    return *app;
}

void Application::setMainMenu(std::shared_ptr<Menu> menu) {
    mainMenu_ = std::move(menu);
    for (Window* w : windows_)
        if (w->showsMainMenu()) w->rebuildMainMenu();
}

Window* Application::keyWindow() const {
    QWidget* active = QApplication::activeWindow();
    for (Window* w : windows_)
        if (ui::contentWidgetOf(w) == active) return w;
    // Offscreen and in tests nothing is activated: the frontmost visible window.
    for (auto it = windows_.rbegin(); it != windows_.rend(); ++it)
        if ((*it)->isVisible()) return *it;
    return nullptr;
}

Window* Application::mainWindow() const {
    Window* k = keyWindow();
    return k;
}

std::vector<Window*> Application::windows() const { return windows_; }

void Application::registerWindow(Window* w) { windows_.push_back(w); }
void Application::unregisterWindow(Window* w) { windows_.erase(std::remove(windows_.begin(), windows_.end(), w), windows_.end()); }

namespace {
template <class F>
Responder* walkChain(Window* key, Responder* appDelegate, F&& pred) {
    if (key) {
        for (Responder* r = key->firstResponder(); r; r = r->nextResponder())
            if (pred(r)) return r;
        if (pred(key)) return key;
        if (auto* d = dynamic_cast<Responder*>(key->delegate()); d && pred(d)) return d;
    }
    if (appDelegate && pred(appDelegate)) return appDelegate;
    return nullptr;
}
} // namespace

Responder* Application::targetForAction(const std::string& action) const {
    return walkChain(keyWindow(), delegate_, [&](Responder* r) { return r->respondsToAction(action); });
}

bool Application::sendAction_to_from(const std::string& action, Responder* target, Object* sender) {
    if (target) return target->performAction(action, sender);
    return walkChain(keyWindow(), delegate_, [&](Responder* r) { return r->performAction(action, sender); }) != nullptr;
}

ModalResponse Application::runModalForWindow(Window& window) {
    // The other windows take no input meanwhile.
    QWidget* w = ui::contentWidgetOf(&window) ? ui::contentWidgetOf(&window)->window() : nullptr;
    Qt::WindowModality before = w ? w->windowModality() : Qt::NonModal;
    if (w && !w->isVisible()) w->setWindowModality(Qt::ApplicationModal);
    ModalResponse r = pf::runModalForWindow(window);
    if (w && w->windowModality() != before && !w->isVisible()) w->setWindowModality(before);
    return r;
}

void Application::beep() { QApplication::beep(); }

ImageRef Application::applicationIconImage() const {
    const std::string path = applicationIconPath();
    return path.empty() ? nullptr : Image::imageWithContentsOfFile(path);
}

void Application::processEvents() {
    sharedApplication();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace pf
