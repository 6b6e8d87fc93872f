/*
 * Wraps a Qt check box, radio button or push button, chosen by the button type, and treats state_
 * as the truth rather than the widget's own check mark. The setters for title, image and state
 * store a value and call refresh, which copies it to the widget. A click arrives in userClicked,
 * which works out the next state, refreshes and then sends the action. Changing the type builds a
 * new widget from the stored values.
 */
#include "platform/ui/Button.h"

#include "platform/ui/ImagePrivate.h"
#include "platform/ui/ViewPrivate.h"

#include <QApplication>
#include <QCheckBox>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>

namespace pf {

namespace {

std::unique_ptr<View::Impl> nativeImpl() { return std::make_unique<View::Impl>(true); }

QAbstractButton* qbutton(const View* v) { return qobject_cast<QAbstractButton*>(ui::widgetOf(v)); }

// A push button that is on takes a tint of the selection colour, so its state shows in
// dark palettes too, where the style's darker bevel hardly differs from the off one.
void showOnState(QPushButton& b, bool on) {
    if (!on) {
        // A default palette drops the tint, so the widget inherits its colours again.
        b.setPalette(QPalette());
        return;
    }
    QPalette p = QApplication::palette(&b);
    const QColor base = p.color(QPalette::Button), tint = p.color(QPalette::Highlight);
    // 45 parts of the button colour to 55 of the highlight: 200 and 100 give (9000 + 5500) / 100 =
    // 145.
    auto mix = [](int a, int c) { return (a * 45 + c * 55) / 100; };
    p.setColor(QPalette::Button, QColor(mix(base.red(), tint.red()), mix(base.green(), tint.green()),
                                        mix(base.blue(), tint.blue())));
    b.setPalette(p);
}

} // namespace

Button::Button(const Rect& frame, ButtonType type) : Control(frame, nativeImpl()), type_(type) { makeWidget(); }

void Button::makeWidget() {
    QAbstractButton* b = nullptr;
    switch (type_) {
    case ButtonType::Switch: b = new ui::Hosted<QCheckBox>(impl()); break;
    case ButtonType::Radio: b = new ui::Hosted<QRadioButton>(impl()); break;
    default: {
        auto* p = new ui::Hosted<QPushButton>(impl());
        p->setFlat(!bordered_);
        b = p;
    }
    }
    b->setFocusPolicy(Qt::TabFocus);
    b->setEnabled(isEnabled());
    // Radio buttons under one parent would otherwise switch each other off inside Qt, behind the
    // back of state_.
    b->setAutoExclusive(false);
    // Qt emits clicked for user clicks but not for setChecked, so refresh can set the check mark
    // without coming back here.
    QObject::connect(b, &QAbstractButton::clicked, [this] { userClicked(); });
    View::Impl::replaceWidget(this, b, true);
    // Comes after the replacement, because refresh finds the widget through the view.
    refresh();
}

void Button::setButtonType(ButtonType t) {
    if (t == type_) return;
    type_ = t;
    makeWidget();
}

void Button::setTitle(const std::string& t) {
    title_ = t;
    refresh();
}

void Button::setImage(ImageRef img) {
    image_ = std::move(img);
    refresh();
}

void Button::setBordered(bool on) {
    bordered_ = on;
    if (auto* p = qobject_cast<QPushButton*>(ui::widgetOf(this))) p->setFlat(!on);
}

// Mixed turns into on when it is not allowed, as does any value that is neither off nor mixed.
// Momentary buttons stay off whatever is asked.
void Button::setState(int s) {
    if (s == MixedState && !allowsMixed_) s = OnState;
    if (s != OffState && s != MixedState) s = OnState;
    state_ = type_ == ButtonType::MomentaryPushIn || type_ == ButtonType::MomentaryChange ? OffState : s;
    refresh();
}

void Button::refresh() {
    QAbstractButton* b = qbutton(this);
    if (!b) return;
    bool on = state_ == OnState;
    // The alternates show only while the button is on; a mixed state uses the ordinary title and
    // image.
    const std::string& t = on && !alternateTitle_.empty() ? alternateTitle_ : title_;
    b->setText(QString::fromStdString(t));
    const ImageRef& img = on && alternateImage_ ? alternateImage_ : image_;
    if (img && img->impl() && !img->impl()->image.isNull()) {
        b->setIcon(QIcon(QPixmap::fromImage(img->impl()->image)));
        b->setIconSize(QSize(int(img->size().width), int(img->size().height)));
    } else {
        b->setIcon(QIcon());
    }
    bool checkable = type_ != ButtonType::MomentaryPushIn && type_ != ButtonType::MomentaryChange;
    // Must come before setChecked, which Qt ignores on a button that is not checkable.
    b->setCheckable(checkable);
    if (auto* cb = qobject_cast<QCheckBox*>(b)) {
        cb->setTristate(allowsMixed_);
        cb->setCheckState(state_ == MixedState ? Qt::PartiallyChecked : on ? Qt::Checked : Qt::Unchecked);
    } else if (checkable) {
        b->setChecked(on);
        if (auto* p = qobject_cast<QPushButton*>(b)) showOnState(*p, on);
    }
    setNeedsDisplay();
}

// Qt has already flipped its own mark when this runs; refresh overwrites it with the state chosen
// here.
void Button::userClicked() {
    if (!isEnabled()) return;
    switch (type_) {
    case ButtonType::PushOnPushOff:
    case ButtonType::Toggle:
    case ButtonType::Switch:
        // With mixed allowed, clicks go off, on, mixed, then off again.
        if (allowsMixed_) state_ = state_ == OffState ? OnState : state_ == OnState ? MixedState : OffState;
        else state_ = state_ == OnState ? OffState : OnState;
        break;
    // A second click leaves it on; turning off the others is up to whoever manages the group.
    case ButtonType::Radio: state_ = OnState; break;
    default: break;
    }
    refresh();
    // Sent last, so the receiver reads the new state.
    sendAction();
}

void Button::performClick() {
    if (!isEnabled()) return;
    if (auto* b = qbutton(this)) {
        // The widget's own click would flip its check state first; ours decides.
        b->blockSignals(true);
        b->setDown(true);
        b->setDown(false);
        b->blockSignals(false);
    }
    userClicked();
}

bool Button::isHighlighted() const {
    auto* b = qbutton(this);
    return b && b->isDown();
}

} // namespace pf
