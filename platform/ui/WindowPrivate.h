// Internal to the UI layer: the Qt top-level widget behind a window.
#pragma once

#include "platform/ui/Window.h"

#include <QPointer>
#include <QWidget>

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

// Screen coordinates (bottom-left origin) to Qt's (top-left) and back.
QRect qtRectFromScreen(const Rect& r);
Rect screenRectFromQt(const QRect& r);

} // namespace pf::ui

namespace pf {
struct Window::Impl {
    QPointer<ui::WindowWidget> widget;
    bool closing = false;
    bool closed = false;
    Point childOffsetBase;
};
} // namespace pf
