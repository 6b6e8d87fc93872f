#include "sdk/ui/KVSelectFolderDialog.h"

#include "platform/Folders.h"
#include "platform/ui/SavePanel.h"
#include "sdk/ui/ZRAlertDialogController.h"

#include <filesystem>

int KVSelectFolderDialog::runModal() {
    auto keep = weak_from_this().lock();
    auto panel = pf::OpenPanel::openPanel();
    panel->setCanChooseFiles(false);
    panel->setCanChooseDirectories(true);
    panel->setAllowsMultipleSelection(false);
    panel->setCanCreateDirectories(create_);
    std::string start = pf::expandTilde(start_);
    std::error_code ec;
    if (start.empty() || !std::filesystem::is_directory(start, ec)) start = pf::homeDirectory();
    panel->setDirectory(start);
    if (!title_.empty()) panel->setTitle(ZRAlertDialogController::localized(title_));
    if (!message_.empty()) panel->setMessage(ZRAlertDialogController::localized(message_));
    if (accessory_) panel->setAccessoryView(accessory_);
    if (panel->runModal() != pf::ModalResponseOK || panel->path().empty()) return 0;
    chosen_ = panel->path();
    return 1;
}
