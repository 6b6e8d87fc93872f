/*
 * Puts a platform window on top of a Qt top-level widget. Qt events arrive at WindowWidget, which
 * passes them to its owner Window; that in turn tells the delegate, lays out the content view or
 * walks the key view chain. The window's rectangle is held in frame_, in screen coordinates with y
 * growing upwards, and is converted to and from Qt's geometry, where y grows downwards. Changes
 * made in code go through setFrame_display and changes seen by Qt through frameChangedByUser, with
 * settingFrame_ keeping the two from feeding each other. Inside the widget, an optional menu bar
 * sits above a host widget that holds the content view.
 */
#include "platform/ui/Window.h"

#include "platform/ModalSession.h"

#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewPrivate.h"
#include "platform/ui/WindowPrivate.h"
#include "platform/ui/WindowZoom.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace pf {

namespace ui {

// Flips y around the main screen's height, so the rectangle's upper edge becomes Qt's y. On a
// screen 1080 high, a rectangle at y 100 with height 300 has its upper edge at 400 and gets Qt y
// 680. Values are rounded to whole pixels and negative sizes become 0.
QRect qtRectFromScreen(const Rect& r) {
    double h = Screen::mainScreen().frame().height();
    return QRect(int(std::lround(r.minX())), int(std::lround(h - r.maxY())), int(std::lround(std::max(0.0, r.width()))),
                 int(std::lround(std::max(0.0, r.height()))));
}

// The inverse flip: Qt y 680 with height 300 on a 1080 screen gives 1080 - 980 = 100. Fractions
// rounded away by qtRectFromScreen do not come back.
Rect screenRectFromQt(const QRect& r) {
    double h = Screen::mainScreen().frame().height();
    return Rect(r.x(), h - (r.y() + r.height()), r.width(), r.height());
}

// Gives the host area below the menu bar, not the top-level widget; a caller that needs the latter
// goes through the result's window().
QWidget* contentWidgetOf(const Window* w) { return w && w->impl() ? w->impl()->host.data() : nullptr; }

// The owner is a plain back pointer. ~Window clears it before deleting the widget, which is why
// the event handlers test it first.
WindowWidget::WindowWidget(Window* w) : QWidget(nullptr), owner(w) {}

// The host and menu bar are placed before the owner hears of the change, so the content view is
// laid out inside a host that already has its new size.
void WindowWidget::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    if (owner) owner->impl()->placeChildren();
    if (owner) owner->frameChangedByUser();
}

void WindowWidget::moveEvent(QMoveEvent* e) {
    QWidget::moveEvent(e);
    if (owner) owner->frameChangedByUser();
}

void WindowWidget::closeEvent(QCloseEvent* e) {
    // During Window::close the closing flag is set, and a close event raised then is simply
    // accepted; otherwise it would ask the delegate a second time.
    if (!owner || owner->impl()->closing) return e->accept();
    // The title bar's close box: ask, then close through the window.
    e->ignore();
    owner->performClose();
}

// Keys get here when the window widget has the focus itself or when the focused child left the
// event unaccepted. No view is involved, so the event's window is filled in by hand.
void WindowWidget::keyPressEvent(QKeyEvent* e) {
    if (!owner) return;
    Event ev = eventFromKey(nullptr, e, Event::Type::KeyDown);
    ev.window = owner;
    owner->keyDown(ev);
}

void WindowWidget::keyReleaseEvent(QKeyEvent* e) {
    if (!owner) return;
    Event ev = eventFromKey(nullptr, e, Event::Type::KeyUp);
    ev.window = owner;
    owner->keyUp(ev);
}

void WindowWidget::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    if (!owner || !owner->delegate()) return;
    if (e->type() == QEvent::ActivationChange) {
        if (isActiveWindow()) owner->delegate()->windowDidBecomeKey(*owner);
        else owner->delegate()->windowDidResignKey(*owner);
    } else if (e->type() == QEvent::WindowStateChange) {
        auto* sc = static_cast<QWindowStateChangeEvent*>(e);
        // Qt reports every state change with this event, including minimizing and maximizing, so
        // the old and new full-screen bits are compared and the delegate hears only of a real
        // transition.
        bool was = sc->oldState() & Qt::WindowFullScreen, now = windowState() & Qt::WindowFullScreen;
        if (!was && now) owner->delegate()->windowDidEnterFullScreen(*owner);
        if (was && !now) owner->delegate()->windowDidExitFullScreen(*owner);
    }
}

bool WindowWidget::event(QEvent* e) {
    if (e->type() == QEvent::ShortcutOverride && owner) {
        // Key equivalents of the menus win over the focused control's own keys.
        auto* ke = static_cast<QKeyEvent*>(e);
        Event ev = eventFromKey(nullptr, ke, Event::Type::KeyDown);
        ev.window = owner;
        // Accepting the override makes Qt deliver the key as an ordinary key press instead of
        // matching it against its own shortcuts. Nothing is performed at this point;
        // Window::keyDown runs the menu command when the press reaches it.
        if (Menu::hasKeyEquivalentForEvent(ev)) {
            e->accept();
            return true;
        }
    }
    return QWidget::event(e);
}

} // namespace ui

// Uses the size hint rather than the current height, so the value is usable before the bar has
// been laid out. It is 0 without a bar.
double Window::Impl::menuBarHeight() const { return menuBar ? menuBar->sizeHint().height() : 0; }

// Works in widget coordinates, y downwards. With a widget 600 high and a bar of 22, the host
// starts at y 22 and is 578 high; a widget shorter than its bar leaves a host of height 0.
void Window::Impl::placeChildren() {
    if (!widget || !host) return;
    int mh = int(menuBarHeight());
    if (menuBar) menuBar->setGeometry(0, 0, widget->width(), mh);
    host->setGeometry(0, mh, widget->width(), std::max(0, widget->height() - mh));
}

Window::Window(const Rect& contentRect, unsigned styleMask)
    : d_(std::make_unique<Impl>()), styleMask_(styleMask), frame_(contentRect) {
    // Qt needs its application object before the first QWidget is constructed, so the shared
    // application is fetched ahead of the widgets below.
    Application::sharedApplication();
    d_->widget = new ui::WindowWidget(this);
    d_->host = new QWidget(d_->widget);
    d_->host->show();
    Qt::WindowFlags flags = Qt::Window;
    if (!(styleMask & TitledWindowMask)) flags |= Qt::FramelessWindowHint;
    else {
        // CustomizeWindowHint switches off the default title bar buttons, so that only those asked
        // for in the style mask are added back.
        flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        if (styleMask & ClosableWindowMask) flags |= Qt::WindowCloseButtonHint;
        if (styleMask & MiniaturizableWindowMask) flags |= Qt::WindowMinimizeButtonHint;
        if (styleMask & ResizableWindowMask) flags |= Qt::WindowMaximizeButtonHint;
    }
    if (styleMask & UtilityWindowMask) flags |= Qt::Tool;
    d_->widget->setWindowFlags(flags);
    d_->widget->setFocusPolicy(Qt::StrongFocus);
    // The geometry has to be set before setResizable, which freezes a non-resizable window at
    // whatever size the widget has at that moment.
    applyFrameToWidget();
    setResizable(styleMask & ResizableWindowMask);
    setContentView(std::make_shared<View>(Rect(0, 0, contentRect.width(), contentRect.height())));
    Application::sharedApplication().registerWindow(this);
}

WindowRef Window::windowWithContentRect(const Rect& contentRect, unsigned styleMask) {
    return std::make_shared<Window>(contentRect, styleMask);
}

// Parent and child windows hold plain pointers to each other, so both directions are cleared here;
// child windows are not destroyed.
Window::~Window() {
    Application::sharedApplication().unregisterWindow(this);
    if (parent_) parent_->removeChildWindow(this);
    for (Window* c : children_) c->parent_ = nullptr;
    if (contentView_) {
        contentView_->setWindowRecursively(nullptr);
        if (auto* w = ui::widgetOf(contentView_.get())) {
            w->hide();
            // Qt deletes a widget's children with it. The content view is shared and may outlive
            // the window, so its widget is taken out of the host first.
            w->setParent(nullptr);
        }
    }
    d_->widget->owner = nullptr;
    delete d_->widget.data();
}

std::string Window::windowIdentifier() const { return identifier_.empty() ? title() : identifier_; }

std::string Window::title() const { return d_->widget->windowTitle().toStdString(); }
void Window::setTitle(const std::string& t) { d_->widget->setWindowTitle(QString::fromStdString(t)); }

Rect Window::frame() const { return frame_; }

// setGeometry can raise move and resize events before it returns. settingFrame_ makes
// frameChangedByUser ignore these, so a frame set in code is not read back, rounded, as a change
// by the user.
void Window::applyFrameToWidget() {
    settingFrame_ = true;
    QRect r = ui::qtRectFromScreen(frame_);
    d_->widget->setGeometry(r);
    d_->placeChildren();
    settingFrame_ = false;
}

// Sets the frame from code. frame_ and the widget are updated before the delegate is called, so a
// delegate that reads the frame sees the new one. Resizing is reported before moving, and neither
// is reported when that part stayed the same.
void Window::setFrame_display(const Rect& f, bool display) {
    Rect old = frame_;
    Rect nf = f;
    nf.size.width = std::max(0.0, nf.size.width);
    nf.size.height = std::max(0.0, nf.size.height);
    frame_ = nf;
    applyFrameToWidget();
    if (!(old.size == nf.size)) {
        layoutContentView(old.size);
        if (delegate_) delegate_->windowDidResize(*this);
    }
    if (!(old.origin == nf.origin)) {
        double dx = nf.minX() - old.minX(), dy = nf.minY() - old.minY();
        // Child windows keep their offset: moving from (100, 100) to (130, 90) takes a child at
        // (400, 200) to (430, 190). The child goes through setFrame_display too, so its own
        // children follow.
        for (Window* c : children_) c->setFrameOrigin(Point{c->frame_.minX() + dx, c->frame_.minY() + dy});
        if (delegate_) delegate_->windowDidMove(*this);
    }
    if (display && contentView_) contentView_->setNeedsDisplay();
}

// The content view fills the frame less the menu bar. The host is placed first because the view's
// widget lives in it.
void Window::layoutContentView(const Size& oldSize) {
    if (!contentView_) return;
    d_->placeChildren();
    contentView_->setFrame(Rect(0, 0, frame_.width(), std::max(0.0, frame_.height() - d_->menuBarHeight())));
    (void)oldSize;
}

// Takes over a geometry that Qt has already applied to the widget. Events that leave the frame as
// it was end early, as do those raised while applyFrameToWidget is at work.
void Window::frameChangedByUser() {
    if (settingFrame_ || !d_->widget) return;
    Rect now = ui::screenRectFromQt(d_->widget->geometry());
    if (now == frame_) return;
    Rect old = frame_;
    if (!(now.size == old.size) && delegate_) {
        // The widget already has the new size when the delegate is asked, while frame_ still holds
        // the old one. No answer, or the same size, accepts the change; a different size has to be
        // pushed back to the widget.
        if (auto s = delegate_->windowWillResize_toSize(*this, now.size); s && !(*s == now.size)) {
            // Keep the top edge where the user put it.
            now = Rect(now.minX(), now.maxY() - s->height, s->width, s->height);
            frame_ = now;
            applyFrameToWidget();
            layoutContentView(old.size);
            delegate_->windowDidResize(*this);
            return;
        }
    }
    frame_ = now;
    if (!(old.size == now.size)) {
        layoutContentView(old.size);
        if (delegate_) delegate_->windowDidResize(*this);
    }
    if (!(old.origin == now.origin)) {
        double dx = now.minX() - old.minX(), dy = now.minY() - old.minY();
        for (Window* c : children_) c->setFrameOrigin(Point{c->frame_.minX() + dx, c->frame_.minY() + dy});
        if (delegate_) delegate_->windowDidMove(*this);
    }
    if (!autosaveName_.empty()) saveFrameUsingName(autosaveName_);
}

void Window::setFrameOrigin(const Point& p) { setFrame_display(Rect(p, frame_.size), false); }

void Window::setFrameTopLeftPoint(const Point& p) {
    setFrame_display(Rect(p.x, p.y - frame_.height(), frame_.width(), frame_.height()), false);
}

// frame_ follows the widget's geometry, which leaves out the title bar, so the menu bar is the
// only difference between frame and content. It comes off the top, and as y grows upwards the
// origin stays put: a height of 600 with a bar of 22 gives 578.
Rect Window::contentRectForFrameRect(const Rect& f) const {
    double mh = d_->menuBarHeight();
    return Rect(f.minX(), f.minY(), f.width(), std::max(0.0, f.height() - mh));
}
Rect Window::frameRectForContentRect(const Rect& c) const { return Rect(c.minX(), c.minY(), c.width(), c.height() + d_->menuBarHeight()); }

void Window::setShowsMainMenu(bool on) {
    if (on == bool(d_->menuBar)) return rebuildMainMenu();
    // Has to be computed before the bar is added or deleted, because the conversion depends on the
    // bar's present height.
    Rect content = contentRectForFrameRect(frame_);
    if (on) {
        d_->menuBar = new QMenuBar(d_->widget);
        d_->menuBar->show();
        // Filled before the frame is computed below, since the bar's size hint depends on its
        // entries.
        rebuildMainMenu();
    } else {
        delete d_->menuBar.data();
    }
    // The content keeps its size; the window grows or shrinks at the top.
    setFrame_display(frameRectForContentRect(content), true);
}

bool Window::showsMainMenu() const { return bool(d_->menuBar); }

// Creates one empty Qt menu for each visible top-level item that has a submenu. The submenu's own
// title is preferred, with the item's title as fallback.
void Window::rebuildMainMenu() {
    auto* bar = qobject_cast<QMenuBar*>(d_->menuBar.data());
    if (!bar) return;
    bar->clear();
    auto main = Application::sharedApplication().mainMenu();
    if (!main) return;
    for (auto& top : main->itemArray()) {
        if (!top->hasSubmenu() || top->isHidden()) continue;
        QMenu* qm = bar->addMenu(QString::fromStdString(top->submenu()->title().empty() ? top->title() : top->submenu()->title()));
        // A weak reference keeps the connection from holding the menu alive; once the menu is
        // gone, opening the Qt menu shows it empty.
        std::weak_ptr<Object> weak = top->submenu();
        // Filled, and so validated, each time it opens.
        QObject::connect(qm, &QMenu::aboutToShow, qm, [qm, weak] {
            qm->clear();
            if (auto m = std::dynamic_pointer_cast<Menu>(weak.lock())) ui::fillQMenu(qm, *m, nullptr);
        });
    }
    d_->placeChildren();
}

void Window::setContentSize(const Size& s) {
    setFrame_display(Rect(frame_.minX(), frame_.maxY() - s.height, s.width, s.height), true);
}

void Window::setMinSize(const Size& s) {
    minSize_ = s;
    d_->widget->setMinimumSize(int(s.width), int(s.height));
}

void Window::setMaxSize(const Size& s) {
    maxSize_ = s;
    // The cap keeps a very large maximum from overflowing the conversion to int.
    d_->widget->setMaximumSize(int(std::min(s.width, 16777215.0)), int(std::min(s.height, 16777215.0)));
}

// Turning resizing off pins minimum and maximum to the current size; turning it on restores the
// limits remembered by setMinSize and setMaxSize.
void Window::setResizable(bool on) {
    if (on) {
        d_->widget->setMinimumSize(int(minSize_.width), int(minSize_.height));
        d_->widget->setMaximumSize(int(std::min(maxSize_.width, 16777215.0)), int(std::min(maxSize_.height, 16777215.0)));
    } else {
        d_->widget->setFixedSize(d_->widget->size());
    }
}

void Window::center() {
    Rect vis = Screen::mainScreen().visibleFrame();
    double x = vis.minX() + (vis.width() - frame_.width()) / 2;
    // Slightly above the middle, as the platform places centred windows.
    double y = vis.minY() + (vis.height() - frame_.height()) * 2 / 3;
    setFrameOrigin(Point{std::round(x), std::round(y)});
}

// The old view is detached but not destroyed by this: its tree forgets the window, its widget
// leaves the host and its responder link is cut. Passing null leaves the window without a content
// view.
void Window::setContentView(const ViewRef& view) {
    if (contentView_) {
        contentView_->setWindowRecursively(nullptr);
        if (auto* w = ui::widgetOf(contentView_.get())) {
            w->hide();
            w->setParent(nullptr);
        }
        contentView_->setNextResponder(nullptr);
    }
    contentView_ = view;
    if (!view) return;
    if (view->superview()) view->removeFromSuperview();
    // Events the content view does not handle continue to the window, which is how unhandled keys
    // reach Window::keyDown.
    view->setNextResponder(this);
    if (auto* w = ui::widgetOf(view.get())) {
        w->setParent(d_->host);
        // Qt hides a widget when its parent changes, so it has to be shown again.
        w->show();
    }
    view->setWindowRecursively(this);
    view->setFrame(Rect(0, 0, frame_.width(), std::max(0.0, frame_.height() - d_->menuBarHeight())));
    view->applyGeometry();
}

void Window::makeKeyAndOrderFront() {
    // close does nothing while this flag is set, so showing the window again must clear it for a
    // later close to work.
    d_->closed = false;
    d_->widget->show();
    d_->widget->raise();
    d_->widget->activateWindow();
    // The initial first responder is used only when nothing has the role yet; a window brought
    // back keeps its earlier one.
    if (!firstResponder_ && initialFirstResponder_) makeFirstResponder(initialFirstResponder_);
    for (Window* c : children_)
        if (c->isVisible()) c->orderFront();
}

void Window::orderFront() {
    d_->closed = false;
    d_->widget->show();
    d_->widget->raise();
    for (Window* c : children_)
        if (c->isVisible()) c->d_->widget->raise();
}

void Window::orderBack() {
    d_->widget->show();
    d_->widget->lower();
}

void Window::orderOut() {
    d_->widget->hide();
    for (Window* c : children_) c->d_->widget->hide();
}

bool Window::isVisible() const { return d_->widget && d_->widget->isVisible(); }
bool Window::isKeyWindow() const { return Application::sharedApplication().keyWindow() == this; }
bool Window::isMiniaturized() const { return d_->widget->isMinimized(); }
void Window::miniaturize() { d_->widget->showMinimized(); }
void Window::deminiaturize() { d_->widget->showNormal(); }

void Window::performClose() {
    if (delegate_) {
        // Only an explicit false stops the close; a delegate without an answer lets it go on.
        if (auto ok = delegate_->windowShouldClose(*this); ok && !*ok) return;
    }
    // A modal window closed by the user ends its modal run without an answer
    // (abort): the caller takes it as Cancel instead of waiting for a window
    // that is gone.
    const bool runsModally = modalWindow() == this;
    close();
    if (runsModally && modalWindow() == this) abortModal();
}

// Hides the window and its children without destroying the widget, so it can be shown again. The
// closed flag makes a repeated call do nothing.
void Window::close() {
    if (d_->closed) return;
    if (delegate_) delegate_->windowWillClose(*this);
    d_->closed = true;
    d_->closing = true;
    d_->widget->hide();
    for (Window* c : children_) c->d_->widget->hide();
    d_->closing = false;
    Application::sharedApplication().windowDidClose(this);
}

void Window::setLevel(int level) {
    level_ = level;
    bool top = level > NormalWindowLevel;
    // Changing a window flag hides a visible Qt window, so its visibility is noted first and
    // restored afterwards.
    bool shown = d_->widget->isVisible();
    d_->widget->setWindowFlag(Qt::WindowStaysOnTopHint, top);
    if (shown) d_->widget->show();
}

bool Window::isFullScreen() const { return d_->widget->windowState() & Qt::WindowFullScreen; }

void Window::toggleFullScreen() {
    if (isFullScreen()) d_->widget->showNormal();
    else d_->widget->showFullScreen();
}

void Window::setAlphaValue(double a) { d_->widget->setWindowOpacity(std::clamp(a, 0.0, 1.0)); }

void Window::setOpaque(bool on) { d_->widget->setAttribute(Qt::WA_TranslucentBackground, !on); }

void Window::setBackgroundColor(const Color& c) {
    QPalette p = d_->widget->palette();
    p.setColor(QPalette::Window, QColor::fromRgbF(float(c.red), float(c.green), float(c.blue), float(c.alpha)));
    d_->widget->setPalette(p);
    d_->widget->setAutoFillBackground(true);
}

void Window::setIgnoresMouseEvents(bool on) { d_->widget->setAttribute(Qt::WA_TransparentForMouseEvents, on); }
// Mouse tracking is set per widget in Qt, so the content view has to be told separately from the
// window widget.
void Window::setAcceptsMouseMovedEvents(bool on) {
    d_->widget->setMouseTracking(on);
    if (contentView_) contentView_->setAcceptsMouseMoved(on);
}

double Window::backingScaleFactor() const { return d_->widget->devicePixelRatioF(); }

// Wayland does not let a client position its own top-level windows. The prefix test also covers
// platform names with a suffix after "wayland".
bool Window::canPlaceWindows() { return !QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

// A window has at most one parent, so a child is taken from its former one first. Null, the window
// itself and a child already added are ignored.
void Window::addChildWindow(Window* child) {
    if (!child || child == this || child->parent_ == this) return;
    if (child->parent_) child->parent_->removeChildWindow(child);
    child->parent_ = this;
    children_.push_back(child);
    if (isVisible()) child->orderFront();
}

void Window::removeChildWindow(Window* child) {
    children_.erase(std::remove(children_.begin(), children_.end(), child), children_.end());
    if (child && child->parent_ == this) child->parent_ = nullptr;
}

// The current responder must agree to resign before the new one is asked. If the new one then
// refuses, the window is left with no first responder; the old one is not put back. Null is
// allowed and gives the focus to the window widget.
bool Window::makeFirstResponder(Responder* r) {
    if (r == firstResponder_) return true;
    if (firstResponder_ && !firstResponder_->resignFirstResponder()) return false;
    if (r && (!r->acceptsFirstResponder() || !r->becomeFirstResponder())) {
        firstResponder_ = nullptr;
        return false;
    }
    // Set before the Qt focus moves, so that a nested call for the same responder during setFocus
    // returns at the first line.
    firstResponder_ = r;
    if (auto* v = dynamic_cast<View*>(r)) {
        if (auto* w = ui::widgetOf(v)) {
            // ClickFocus lets the mouse give the widget focus but keeps it out of Qt's own Tab
            // order.
            if (w->focusPolicy() == Qt::NoFocus) w->setFocusPolicy(Qt::ClickFocus);
            w->setFocus(Qt::OtherFocusReason);
        }
    } else if (!r) {
        d_->widget->setFocus(Qt::OtherFocusReason);
    }
    return true;
}

namespace {
// Finds the next view that is visible and accepts the role. It returns the starting view if the
// chain comes round to it, and null if the chain ends. The step limit covers a loop that bypasses
// the start, such as A to B to C and back to B.
View* nextInChain(View* from, bool forward) {
    View* v = from;
    for (int guard = 0; v && guard < 1000; ++guard) {
        v = forward ? v->nextKeyView() : v->previousKeyView();
        if (!v || v == from) return v;
        if (v->acceptsFirstResponder() && !v->isHiddenOrHasHiddenAncestor()) return v;
    }
    return nullptr;
}
} // namespace

void Window::selectNextKeyView() {
    View* from = dynamic_cast<View*>(firstResponder_);
    // With no view as first responder there is no place in the chain to start from, so the initial
    // first responder is used, here and when going backwards.
    View* to = from ? nextInChain(from, true) : initialFirstResponder_;
    if (to) makeFirstResponder(to);
}

void Window::selectPreviousKeyView() {
    View* from = dynamic_cast<View*>(firstResponder_);
    View* to = from ? nextInChain(from, false) : initialFirstResponder_;
    if (to) makeFirstResponder(to);
}

Point Window::convertScreenToBase(const Point& p) const { return Point{p.x - frame_.minX(), p.y - frame_.minY()}; }
Point Window::convertBaseToScreen(const Point& p) const { return Point{p.x + frame_.minX(), p.y + frame_.minY()}; }

Point Window::mouseLocationOutsideOfEventStream() const {
    QPoint g = QCursor::pos();
    QPoint l = d_->host->mapFromGlobal(g);
    // The host's lower edge is also the window's, so flipping y by the host's height gives window
    // coordinates even with a menu bar: a host 578 high and a pointer 78 below its top give y 500.
    return Point{double(l.x()), double(d_->host->height() - l.y())};
}

// The order sets the priority: menu key equivalents, Tab movement, the default button, Escape in a
// modal window, then the responder chain. A disabled default button does not swallow Return; the
// key carries on down the list.
void Window::keyDown(Event& e) {
    if (Menu::performKeyEquivalentForEvent(e)) return;
    if (e.keyCode == KeyCode::Tab) {
        if (e.modifierFlags & ShiftKeyMask) selectPreviousKeyView();
        else selectNextKeyView();
        return;
    }
    if ((e.keyCode == KeyCode::Return || e.keyCode == KeyCode::Enter) && defaultButton_) {
        if (auto* b = dynamic_cast<Button*>(defaultButton_); b && b->isEnabled()) {
            b->performClick();
            return;
        }
    }
    // Escape that nothing else took closes a modal window as its close box does.
    if (e.keyCode == KeyCode::Escape && e.type == Event::Type::KeyDown && modalWindow() == this) {
        performClose();
        return;
    }
    Responder::keyDown(e);
}

// These are plain pointers into the view tree. Each one that lies under the departing view is
// dropped so that no later key press or focus change uses it; the first responder is not asked to
// resign.
void Window::viewWillDisappear(View* v) {
    if (auto* fr = dynamic_cast<View*>(firstResponder_); fr && fr->isDescendantOf(v)) firstResponder_ = nullptr;
    if (initialFirstResponder_ && initialFirstResponder_->isDescendantOf(v)) initialFirstResponder_ = nullptr;
    if (defaultButton_ && defaultButton_->isDescendantOf(v)) defaultButton_ = nullptr;
}

} // namespace pf

namespace pf::ui {

// Called from a hosted widget's focusNextPrevChild. True tells Qt the move was dealt with; false
// leaves it to Qt's own focus order, which happens when the window's first responder is not a view
// or has no neighbour in that direction. The view passed in only serves to find the window.
bool dispatchFocusNext(View::Impl* d, bool next) {
    View* v = d ? d->owner : nullptr;
    Window* w = v ? v->window() : nullptr;
    if (!w) return false;
    View* from = dynamic_cast<View*>(w->firstResponder());
    if (!from || !(next ? from->nextKeyView() : from->previousKeyView())) return false;
    // A field being edited ends with the Tab movement, as the key says.
    if (auto* field = dynamic_cast<TextField*>(from)) field->widgetFocusLost(next ? TabTextMovement : BacktabTextMovement);
    if (next) w->selectNextKeyView();
    else w->selectPreviousKeyView();
    return true;
}

} // namespace pf::ui

namespace pf {

void zoomWindow(Window& w) {
    // Maximizes the top-level widget and takes it out of full screen by clearing that bit. A
    // second call leaves it maximized rather than restoring the former size.
    if (QWidget* widget = ui::contentWidgetOf(&w) ? ui::contentWidgetOf(&w)->window() : nullptr)
        widget->setWindowState((widget->windowState() & ~Qt::WindowFullScreen) | Qt::WindowMaximized);
}

bool isWindowZoomed(const Window& w) {
    QWidget* widget = ui::contentWidgetOf(&w) ? ui::contentWidgetOf(&w)->window() : nullptr;
    return widget && (widget->windowState() & Qt::WindowMaximized);
}

} // namespace pf
