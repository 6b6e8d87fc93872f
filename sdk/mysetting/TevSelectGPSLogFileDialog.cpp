/*
 * Runs an open panel modally and keeps the chosen paths; the former choice is cleared first, so
 * cancelling leaves the list empty.
 */
#include "sdk/mysetting/TevSelectGPSLogFileDialog.h"

#include "platform/ui/SavePanel.h"

std::int64_t TevSelectGPSLogFileDialog::doDialogFromWindow(pf::Window*)
{
    paths_.clear();
    auto panel = pf::OpenPanel::openPanel();
    panel->setTitle(title_);
    panel->setAllowsMultipleSelection(true);
    panel->setCanChooseFiles(true);
    panel->setCanChooseDirectories(false);
    // With no folder set, the panel picks its own starting place.
    if (!folder_.empty()) panel->setDirectory(folder_);
    if (panel->runModal() != pf::ModalResponseOK || panel->paths().empty()) return 0;
    paths_ = panel->paths();
    return 1;
}
