// Internal to the UI layer: the Qt top-level widget behind a window.
#pragma once

#include "platform/ui/MenuItem.h"
#include "platform/ui/Window.h"

#include <QPointer>
#include <QMenu>
#include <QWidget>

namespace pf { class Menu; }

namespace pf::ui {

class WindowWidget : public QWidget {
public:
    explicit WindowWidget(Window* w);
    Window* owner = nullptr;

protected:
    void resizeEvent(QResizeEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void changeEvent(QEvent* e) override;
    bool event(QEvent* e) override;
};

// Fills a Qt menu from a menu, validating its items first; chosen null: items perform at once.
void fillQMenu(QMenu* qm, Menu& menu, MenuItem** chosen);
// How a menu shows an item's key equivalent ("Ctrl+Q", "F2", "Del"); empty for none.
std::string keyEquivalentDisplay(const MenuItem& item);

// Screen coordinates (bottom-left origin) to Qt's (top-left) and back.
QRect qtRectFromScreen(const Rect& r);
Rect screenRectFromQt(const QRect& r);

} // namespace pf::ui

namespace pf {
struct Window::Impl {
    QPointer<ui::WindowWidget> widget;
    QPointer<QWidget> host;      // below the menu bar: the content view's parent
    QPointer<QWidget> menuBar;   // the main menu, when shown
    double menuBarHeight() const;
    void placeChildren();
    bool closing = false;
    bool closed = false;
    Point childOffsetBase;
};
} // namespace pf
