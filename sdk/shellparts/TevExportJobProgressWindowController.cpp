/*
 * Builds one text line per export job from the job manager and shows the lines in a label that
 * fills a resizable window. setJobManager stores the manager and rebuilds the lines at once; later
 * changes in the jobs appear after another reloadJobs call. The process-wide controller is held in
 * gShared.
 */
#include "sdk/shellparts/TevExportJobProgressWindowController.h"

#include "platform/ui/View.h"
#include "sdk/core/ZRLocalize.h"

namespace {
std::shared_ptr<TevExportJobProgressWindowController> gShared;
}

std::shared_ptr<TevExportJobProgressWindowController> TevExportJobProgressWindowController::sharedController()
{
    if (!gShared)
        gShared = std::make_shared<TevExportJobProgressWindowController>();
    return gShared;
}

bool TevExportJobProgressWindowController::hasSharedController() { return gShared != nullptr; }

void TevExportJobProgressWindowController::releaseSharedController()
{
    if (!gShared)
        return;
    // gShared is already null while close() runs, so code reached from there sees no shared
    // controller, and old keeps the object alive until close() returns.
    auto old = std::move(gShared);
    gShared = nullptr;
    old->close();
}

pf::WindowRef TevExportJobProgressWindowController::loadWindow()
{
    auto w = pf::Window::windowWithContentRect(pf::Rect(0, 0, 420, 240),
                                               pf::TitledWindowMask | pf::ClosableWindowMask | pf::ResizableWindowMask);
    w->setIdentifier("TevExportJobProgressWindow");
    w->setTitle(ZRLocalize::getLocalizeObject()->getLocalizedString("IDGZ_KL3_EXPORT_JOB_PROGRESS"));
    list_ = pf::TextField::labelWithString("");
    list_->setFrame(pf::Rect(12, 12, 396, 216));
    list_->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewHeightSizable);
    w->contentView()->addSubview(list_);
    w->center();
    return w;
}

void TevExportJobProgressWindowController::setJobManager(TevExportJobManager* manager)
{
    manager_ = manager;
    reloadJobs();
}

void TevExportJobProgressWindowController::reloadJobs()
{
    lines_.clear();
    if (manager_)
        for (const auto& job : manager_->jobs()) {
            std::string line = job->name() + " - " +
                               ZRLocalize::getLocalizeObject()->getLocalizedString(job->isFinished() ? "IDGZ_KL3_EXPORT_JOB_DONE"
                                                                                 : "IDGZ_KL3_EXPORT_JOB_RUNNING");
            const auto failed = job->failedSourcePaths();
            if (!failed.empty())
                line += " (" + std::to_string(failed.size()) + " " + ZRLocalize::getLocalizeObject()->getLocalizedString("IDGZ_KL3_EXPORT_JOB_FAILED") + ")";
            lines_.push_back(line);
        }
    // The label exists only once loadWindow has run; lines_ is rebuilt before this test, so
    // jobLines() answers without a window too.
    if (!list_)
        return;
    std::string text;
    // A line always contains " - ", so text is empty only before the first one and no leading line
    // break appears.
    for (const auto& l : lines_)
        text += (text.empty() ? "" : "\n") + l;
    list_->setStringValue(text);
}

void TevExportJobProgressWindowController::setBottomRightLocation(const pf::Point& p)
{
    bottomRight_ = p;
    placeAtBottomRight();
}

void TevExportJobProgressWindowController::placeAtBottomRight()
{
    auto* w = window();
    if (!w || !bottomRight_)
        return;
    // The frame origin is the bottom-left corner: for the point (1000, 40) and a frame 420 wide it
    // becomes (580, 40).
    const pf::Rect f = w->frame();
    w->setFrameOrigin(pf::Point(bottomRight_->x - f.width(), bottomRight_->y));
}

