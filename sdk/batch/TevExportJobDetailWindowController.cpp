/*
 * Turns the failed items of an export job into "name: reason" lines and shows them in a small
 * fixed-size window. Setting the job and loading the window both end in the same fill step, so the
 * two may come in either order and the text still matches the current job.
 */
#include "sdk/batch/TevExportJobDetailWindowController.h"

#include "platform/ModalSession.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/operations/TevOperationQueue.h"

#include <filesystem>

namespace {
std::string text(const char* id)
{
    // Without a localizer the ID itself becomes the visible text, so a label is never blank for
    // that reason.
    auto* loc = ZRLocalize::getLocalizeObject();
    return loc ? loc->getLocalizedString(id) : std::string(id);
}
} // namespace

void TevExportJobDetailWindowController::setJobInfo(std::shared_ptr<TevExportJobInfo> job)
{
    job_ = std::move(job);
    fill();
}

void TevExportJobDetailWindowController::fill()
{
    lines_.clear();
    if (job_) {
        auto failed = job_->failedItems();
        for (const auto& f : failed->beginDirectAccess())
            lines_.push_back(std::filesystem::path(f->sourceFilePath()).filename().string() + ": " + f->reason());
        failed->endDirectAccess();
    }
    // Until loadWindow has made the label, only lines_ is refreshed; failureLines therefore works
    // with no window loaded.
    if (!list_)
        return;
    std::string all;
    for (const auto& l : lines_)
        all += (all.empty() ? "" : "\n") + l;
    list_->setStringValue(all);
}

pf::WindowRef TevExportJobDetailWindowController::loadWindow()
{
    auto w = pf::Window::windowWithContentRect(pf::Rect(0, 0, 480, 280), pf::TitledWindowMask);
    w->setIdentifier(kWindowIdentifier);
    w->setTitle(text("IDGZ_KL3_EXPORT_JOB_DETAIL"));
    auto caption = pf::TextField::labelWithString(text("IDGM_KL3_EXPORT_JOB_FAILED_FILES"));
    caption->setFrame(pf::Rect(16, 244, 448, 20));
    w->contentView()->addSubview(caption);
    list_ = pf::TextField::labelWithString("");
    list_->setFrame(pf::Rect(16, 56, 448, 184));
    w->contentView()->addSubview(list_);
    auto close = std::make_shared<pf::Button>(pf::Rect(364, 12, 100, 30));
    close->setTitle(text("IDGZ_CLOSE"));
    // This only ends the modal loop; the handler does not close the window itself.
    close->setHandler([](pf::Control&) { pf::stopModalWithCode(0); });
    w->contentView()->addSubview(close);
    w->center();
    fill();
    return w;
}
