/*
 * Builds a small notice window in code and runs it modally, at most once per defaults store.
 * showOnceIfNeeded drives it all: it checks the key, shows the window, blocks in the modal run
 * until ok stops it, closes the window and sets the key.
 */
#include "app/shell/TevDataAvailableInLibWindowController.h"

#include "app/shell/ZRShellTextView.h"

#include "platform/UserDefaults.h"
#include "platform/ui/Application.h"
#include "sdk/core/ZRLocalize.h"

TevDataAvailableInLibWindowController::TevDataAvailableInLibWindowController()
    : WindowController(std::string("DataAvailableInLibWindow"))
{
}

pf::WindowRef TevDataAvailableInLibWindowController::loadWindow()
{
    auto w = pf::Window::windowWithContentRect(pf::Rect(0, 0, 440, 170), pf::TitledWindowMask | pf::ClosableWindowMask);
    w->setIdentifier("DataAvailableInLibWindow");
    // The titles here are IDs, which windowDidLoad has the localisation table replace. The message
    // is looked up directly below.
    w->setTitle("IDGZ_KL3_DATA_AVAILABLE_TITLE");
    auto text = std::make_shared<ZRShellTextView>(pf::Rect(20, 56, 400, 96));
    text->setStringValue(ZRLocalize::getLocalizeObject()->getLocalizedString("IDGM_KL3_DATA_AVAILABLE_IN_LIBRARY"));
    w->contentView()->addSubview(text);
    okButton_ = std::make_shared<pf::Button>(pf::Rect(320, 14, 100, 28));
    okButton_->setTitle("IDGZ_OK");
    okButton_->setHandler([this](pf::Control&) { ok(okButton_.get()); });
    w->contentView()->addSubview(okButton_);
    w->setDefaultButtonCell(okButton_.get());
    return w;
}

void TevDataAvailableInLibWindowController::windowDidLoad()
{
    window()->center();
    ZRLocalize::getLocalizeObject()->localizeObjectsRelativeTo(window());
}

void TevDataAvailableInLibWindowController::ok(pf::Object*) { pf::Application::sharedApplication().stopModalWithCode(1); }

void TevDataAvailableInLibWindowController::showOnceIfNeeded(pf::UserDefaults& defaults, int selectedSourceListTab,
                                                             bool catalogueHasEntry)
{
    constexpr const char* kKey = "TevUDDisplayedDataAvailableInLibrary";
    if (defaults.boolForKey(kKey))
        return;
    // The key is set even if this condition fails. A first call with another tab selected
    // therefore uses up the one chance, and later calls return early.
    if (selectedSourceListTab == 1 && catalogueHasEntry) {
        auto notice = std::make_shared<TevDataAvailableInLibWindowController>();
        notice->showWindow(nullptr);
        // Without a window the modal run is skipped, as nothing could end it.
        if (pf::Window* w = notice->window())
            pf::Application::sharedApplication().runModalForWindow(*w);
        notice->close();
    }
    defaults.setBool_forKey(true, kKey);
}
