/*
 * Builds a titled window with one line of text above an indeterminate bar. loadWindow() gives the
 * controls message keys as texts, then windowDidLoad() has them localized and sets the bar moving.
 */
#include "app/shell/ZRUpdateProgressWindowController.h"

#include "sdk/core/ZRLocalize.h"

ZRUpdateProgressWindowController::ZRUpdateProgressWindowController()
    : WindowController(std::string("ZRUpdateProgressWindow"))
{
}

pf::WindowRef ZRUpdateProgressWindowController::loadWindow()
{
    auto w = pf::Window::windowWithContentRect(pf::Rect(0, 0, 400, 96), pf::TitledWindowMask);
    w->setIdentifier("ZRUpdateProgressWindow");
    w->setTitle("IDGZ_KL3_SOFTWARE_UPDATE_TITLE");
    informationField_ = pf::TextField::labelWithString("IDGM_KL3_UPDATE_CHECKING");
    informationField_->setFrame(pf::Rect(20, 52, 360, 24));
    w->contentView()->addSubview(informationField_);
    bar_ = std::make_shared<pf::ProgressIndicator>(pf::Rect(20, 24, 360, 16));
    bar_->setIndeterminate(true);
    w->contentView()->addSubview(bar_);
    return w;
}

void ZRUpdateProgressWindowController::windowDidLoad()
{
    ZRLocalize::getLocalizeObject()->localizeObjectsRelativeTo(window());
    bar_->startAnimation();
}

// The text is shown as given: the localizing pass in windowDidLoad() is over by now, so callers
// pass finished text and no message key.
void ZRUpdateProgressWindowController::setInformation(const std::string& text)
{
    // informationField_ is made in loadWindow(), so without a window there is no field to write
    // to.
    if (!window())
        return;
    informationField_->setStringValue(text);
    informationField_->display();
}
