#include "app/browse/TevStatusBarExternalProcessViewController.h"

#include "app/browse/ZRBrowsWindowControllerPrivate.h"
#include "platform/ui/Button.h"
#include "platform/ui/Window.h"
#include "sdk/shellparts/TevExportJobProgressWindowController.h"

#include "sdk/ui/ZRSkin.h"

#include <cmath>
#include <cstdio>

TevStatusBarExternalProcessViewController::TevStatusBarExternalProcessViewController()
    : button_(std::make_shared<pf::Button>(pf::Rect(0, 2, 140, 18)))
{
    button_->setFont(ZRSkin::controlFont());
    button_->setHandler([this](pf::Control& sender) { showProgressWindow(&sender); });
    updateJobCount();
}

pf::View* TevStatusBarExternalProcessViewController::view() const { return button_.get(); }

std::shared_ptr<pf::View> TevStatusBarExternalProcessViewController::viewRef() const { return button_; }

void TevStatusBarExternalProcessViewController::updateJobCount()
{
    std::size_t running = 0;
    if (manager_)
        for (const auto& job : manager_->jobs())
            if (!job->isFinished()) ++running;
    char count[32];
    std::snprintf(count, sizeof count, "%zu", running);
    std::string text = zrbrows::text("IDGZ_KL3_STATUS_EXPORT_JOBS");
    if (auto at = text.find("%d"); at != std::string::npos) text.replace(at, 2, count);
    button_->setTitle(text);
    button_->setFrameSize(pf::Size(std::ceil(ZRSkin::controlFont().sizeOfString(text).width) + 18, 18));
}

std::string TevStatusBarExternalProcessViewController::title() const { return button_->title(); }

void TevStatusBarExternalProcessViewController::showProgressWindow(pf::Object*)
{
    auto window = TevExportJobProgressWindowController::sharedController();
    window->setJobManager(manager_);
    window->reloadJobs();
    window->showWindow(nullptr);
}

bool TevStatusBarExternalProcessViewController::isProgressWindowVisible()
{
    if (!TevExportJobProgressWindowController::hasSharedController()) return false;
    auto* w = TevExportJobProgressWindowController::sharedController()->window();
    return w && w->isVisible();
}

void TevStatusBarExternalProcessViewController::closeProgressWindow()
{
    if (isProgressWindowVisible()) TevExportJobProgressWindowController::sharedController()->close();
}
