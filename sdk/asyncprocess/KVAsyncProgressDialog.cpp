/*
 * Builds one borderless panel with a spinner and a fixed localized message, and reuses it for each
 * background task. showWindowForView places and shows it from the main thread; closeWindow hides
 * it and moves itself to the main thread when called elsewhere.
 */
#include "sdk/asyncprocess/KVAsyncProgressDialog.h"

#include "platform/MainQueue.h"
#include "platform/ui/ProgressIndicator.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "sdk/core/ZRLocalize.h"

namespace {
KVAsyncProgressDialog* gShared = nullptr;
constexpr double kWidth = 240, kHeight = 64;
} // namespace

KVAsyncProgressDialog* KVAsyncProgressDialog::sharedDialog()
{
    if (!gShared)
        gShared = new KVAsyncProgressDialog(); // lives as long as the application
    return gShared;
}

KVAsyncProgressDialog::KVAsyncProgressDialog()
{
    auto panel = std::make_shared<pf::Panel>(pf::Rect(0, 0, kWidth, kHeight), pf::BorderlessWindowMask);
    panel->setFloatingPanel(true);
    panel->setBecomesKeyOnlyIfNeeded(true);
    window_ = panel;
    auto& content = *window_->contentView();
    spinner_ = std::make_shared<pf::ProgressIndicator>(pf::Rect(16, (kHeight - 32) / 2, 32, 32));
    spinner_->setStyle(pf::ProgressIndicatorStyle::Spinning);
    spinner_->setIndeterminate(true);
    content.addSubview(spinner_);
    // The text starts 10 points after the spinner (16 + 32 + 10 = 58) and is 240 - 68 = 172 wide,
    // which leaves 10 points at the right edge.
    text_ = std::make_shared<pf::TextField>(pf::Rect(58, (kHeight - 20) / 2, kWidth - 68, 20));
    text_->setEditable(false);
    text_->setBezeled(false);
    text_->setDrawsBackground(false);
    text_->setStringValue(ZRLocalize::getLocalizeObject()->getLocalizedString("IDGM_RAW_DEVELOPPING"));
    content.addSubview(text_);
}

void KVAsyncProgressDialog::showWindowForView(pf::View* view)
{
    // Without a view, or with a view in no window, the panel still appears, at the position it had
    // before.
    pf::Window* host = view ? view->window() : nullptr;
    if (host) {
        // Centred on the view, in screen coordinates.
        const pf::Rect inWindow = view->convertRect_toView(view->bounds(), nullptr);
        const pf::Point centre = host->convertBaseToScreen(pf::Point(inWindow.midX(), inWindow.midY()));
        // The origin is a corner, so half the panel size is subtracted: a centre of (600, 400)
        // gives (480, 368).
        window_->setFrameOrigin(pf::Point(centre.x - kWidth / 2, centre.y - kHeight / 2));
    }
    spinner_->startAnimation();
    window_->orderFront();
}


std::string KVAsyncProgressDialog::message() const { return text_->stringValue(); }

void KVAsyncProgressDialog::closeWindow()
{
    // Off the main thread the call only queues itself and returns, so the panel may still be
    // visible for a moment afterwards.
    if (!pf::isMainThread()) {
        pf::mainQueue().async([this] { closeWindow(); });
        return;
    }
    spinner_->stopAnimation();
    window_->orderOut();
}

bool KVAsyncProgressDialog::isVisible() const { return window_->isVisible(); }
