/*
 * Wraps one non-modal QColorDialog, created with the shared panel on first use, and passes its
 * colour changes to a replaceable action. The dialog holds the current colour; the panel keeps no
 * copy. Each method checks that the dialog still exists, and without it does nothing or returns a
 * default.
 */
#include "platform/ui/ColorPanel.h"

#include "platform/ui/Application.h"

#include <QColorDialog>
#include <QPointer>

namespace pf {

struct ColorPanel::Impl {
    // QPointer turns null if the dialog is destroyed elsewhere, which is what the tests in the
    // methods rely on.
    QPointer<QColorDialog> dialog;
    std::function<void(const Color&)> action;
};

namespace {
ColorPanel* gShared = nullptr;
}

ColorPanel::ColorPanel() : d_(std::make_unique<Impl>())
{
    // Qt widgets need an application object first, so this comes before the dialog is made.
    Application::sharedApplication();
    d_->dialog = new QColorDialog();
    d_->dialog->setOption(QColorDialog::NoButtons, true);
    d_->dialog->setOption(QColorDialog::ShowAlphaChannel, true);
    d_->dialog->setModal(false);
    // The signal follows any change of the current colour, so setColor() with a different colour
    // runs the action too, not just a pick by the user.
    QObject::connect(d_->dialog, &QColorDialog::currentColorChanged, [this](const QColor& c) {
        if (d_->action)
            d_->action(Color{c.redF(), c.greenF(), c.blueF(), c.alphaF()});
    });
}

ColorPanel::~ColorPanel()
{
    delete d_->dialog.data();
}

ColorPanel& ColorPanel::sharedColorPanel()
{
    if (!gShared)
        gShared = new ColorPanel(); // lives as long as the process
    return *gShared;
}

bool ColorPanel::sharedColorPanelExists() { return gShared != nullptr; }

void ColorPanel::orderFront()
{
    if (d_->dialog) {
        d_->dialog->show();
        d_->dialog->raise();
    }
}

void ColorPanel::close()
{
    if (d_->dialog)
        d_->dialog->hide();
}

bool ColorPanel::isVisible() const { return d_->dialog && d_->dialog->isVisible(); }

Color ColorPanel::color() const
{
    // The default Color is opaque black.
    if (!d_->dialog)
        return {};
    const QColor c = d_->dialog->currentColor();
    return Color{c.redF(), c.greenF(), c.blueF(), c.alphaF()};
}

void ColorPanel::setColor(const Color& c)
{
    if (d_->dialog)
        d_->dialog->setCurrentColor(QColor::fromRgbF(float(c.red), float(c.green), float(c.blue), float(c.alpha)));
}

void ColorPanel::setAction(std::function<void(const Color&)> action) { d_->action = std::move(action); }

} // namespace pf
