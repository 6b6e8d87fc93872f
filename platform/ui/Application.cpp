/*
 * Builds the Qt application behind the program and answers which window is key, who handles an
 * action and how a window runs modally. The run loop calls makeGuiApplication through a factory,
 * which sets the style, the window icon and the desktop name. Windows are kept as plain pointers
 * in registration order, and that order decides the key window when Qt reports no active one of
 * ours. Both action methods start from the key window and walk the same chain, one only asking
 * each responder, the other letting it perform.
 */
#include "platform/ui/Application.h"

#include "platform/Bundle.h"
#include "platform/RunLoop.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImagePrivate.h"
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
#include <QPainter>
#include <QPolygonF>
#include <QProxyStyle>
#include <QImage>
#include <QPixmap>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace pf {

namespace {

// An entry that is missing, not a string or empty gives an empty path, which both callers take as
// "no icon".
std::string applicationIconPath() {
    const Value& icon = Bundle::mainBundle()->objectForInfoDictionaryKey("CFBundleIconFile");
    return icon.isString() && !icon.stringValue().empty() ? Resources::pathForImageNamed(icon.stringValue()) : std::string();
}

// The toolkit's own style, but for the tool bars' and menu bar's overflow chevron,
// which is drawn here: the style would read it from an image file, and finding that
// file's format loads every image plug-in of the toolkit before the first window.
class Style : public QProxyStyle {
public:
    // Draws a double chevron on a transparent 16 by 16 pixmap: side by side for a horizontal bar
    // (starting at x 4 and 8.5), stacked for a vertical one. Other icons go to the base style.
    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const override {
        if (icon != SP_ToolBarHorizontalExtensionButton && icon != SP_ToolBarVerticalExtensionButton)
            return QProxyStyle::standardIcon(icon, option, widget);
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        // The button text colour keeps the chevron visible on dark palettes; without a widget
        // there is no palette to ask, so it is black.
        p.setPen(QPen(widget ? widget->palette().color(QPalette::ButtonText) : QColor(Qt::black), 1.5));
        if (icon == SP_ToolBarHorizontalExtensionButton)
            for (double x : {4.0, 8.5}) p.drawPolyline(QPolygonF{QPointF(x, 4), QPointF(x + 3.5, 8), QPointF(x, 12)});
        else
            for (double y : {4.0, 8.5}) p.drawPolyline(QPolygonF{QPointF(4, y), QPointF(8, y + 3.5), QPointF(12, y)});
        return QIcon(pixmap);
    }
};

// QApplication keeps references to argc and argv for its whole life, so both must be static and
// not locals of this call. QApplication::setStyle takes ownership of the style.
void makeGuiApplication() {
    static int argc = 1;
    static char name[] = "lumio";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
    QApplication::setStyle(new Style);
    // Window icons, and the desktop entry named after the bundle (its identifier).
    if (const std::string icon = applicationIconPath(); !icon.empty()) {
        // QIcon(path) would probe every image plug-in of the toolkit for the file's format.
        if (const QImage image = readImageFile(QString::fromStdString(icon)); !image.isNull())
            QApplication::setWindowIcon(QIcon(QPixmap::fromImage(image)));
    }
    if (const std::string id = Bundle::mainBundle()->bundleIdentifier(); !id.empty())
        QGuiApplication::setDesktopFileName(QString::fromStdString(id));
}

// Loading this library makes the main run loop create a GUI application.
struct FactoryInstaller {
    FactoryInstaller() { RunLoop::setApplicationFactory(&makeGuiApplication); }
} gInstaller;

} // namespace

// The lambda runs once, on the first call. It sets the factory again so that the result does not
// depend on whether gInstaller has been constructed yet. If a plain QCoreApplication already
// exists the program aborts, since Qt widgets cannot be created without a QApplication.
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

// The menu is stored before the windows rebuild, so a rebuild that reads mainMenu() gets the new
// one.
void Application::setMainMenu(std::shared_ptr<Menu> menu) {
    mainMenu_ = std::move(menu);
    for (Window* w : windows_)
        if (w->showsMainMenu()) w->rebuildMainMenu();
}

// The fallback goes by registration, newest first: with A, B and C registered and C hidden, it
// answers B. It also applies when the active Qt window belongs to none of the registered ones.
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

// Answers a copy, so a caller can loop over it while windows register or unregister.
std::vector<Window*> Application::windows() const { return windows_; }

// The list does not own its windows: each must unregister before it is destroyed, or later walks
// would follow a dangling pointer.
void Application::registerWindow(Window* w) { windows_.push_back(w); }
void Application::unregisterWindow(Window* w) { windows_.erase(std::remove(windows_.begin(), windows_.end(), w), windows_.end()); }

namespace {
// Stops at the first responder for which pred is true. When pred performs the action, the search
// is itself the sending, so every responder passed on the way has been offered the action and
// declined it.
template <class F>
Responder* walkChain(Window* key, Responder* appDelegate, F&& pred) {
    if (key) {
        for (Responder* r = key->firstResponder(); r; r = r->nextResponder())
            if (pred(r)) return r;
        if (pred(key)) return key;
        // A window delegate takes part only if it is also a Responder; otherwise the cast gives
        // null and it is skipped.
        if (auto* d = dynamic_cast<Responder*>(key->delegate()); d && pred(d)) return d;
    }
    // Reached without a key window too, so the application's delegate can still handle actions
    // when no window is open.
    if (appDelegate && pred(appDelegate)) return appDelegate;
    return nullptr;
}
} // namespace

Responder* Application::targetForAction(const std::string& action) const {
    return walkChain(keyWindow(), delegate_, [&](Responder* r) { return r->respondsToAction(action); });
}

// An explicit target is the only one tried: if it declines, the answer is false and the chain is
// not walked.
bool Application::sendAction_to_from(const std::string& action, Responder* target, Object* sender) {
    if (target) return target->performAction(action, sender);
    return walkChain(keyWindow(), delegate_, [&](Responder* r) { return r->performAction(action, sender); }) != nullptr;
}

ModalResponse Application::runModalForWindow(Window& window) {
    // The other windows take no input meanwhile.
    QWidget* w = ui::contentWidgetOf(&window) ? ui::contentWidgetOf(&window)->window() : nullptr;
    Qt::WindowModality before = w ? w->windowModality() : Qt::NonModal;
    // Qt applies a change of modality only when a window is next shown, so a window already
    // visible is left as it is.
    if (w && !w->isVisible()) w->setWindowModality(Qt::ApplicationModal);
    ModalResponse r = pf::runModalForWindow(window);
    // Restored only once the window is hidden again, for the same reason; one still visible after
    // the run stays application modal.
    if (w && w->windowModality() != before && !w->isVisible()) w->setWindowModality(before);
    return r;
}

void Application::beep() { QApplication::beep(); }

ImageRef Application::applicationIconImage() const {
    const std::string path = applicationIconPath();
    return path.empty() ? nullptr : Image::imageWithContentsOfFile(path);
}

// Makes sure the Qt application exists before its events are processed.
void Application::processEvents() {
    sharedApplication();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace pf
