/*
 * Runs the platform's open panel in folder mode with the settings collected by the setters, and
 * keeps the chosen path for the caller. The check box and the caller's accessory are joined in a
 * temporary view for the run and taken out of it afterwards, so both can be used again.
 */
#include "sdk/ui/KVSelectFolderDialog.h"

#include "platform/Folders.h"
#include "platform/ui/SavePanel.h"
#include "sdk/ui/ZRAlertDialogController.h"

#include <algorithm>
#include <filesystem>

// Created on first request and hidden, so a caller that never asks for it gets no check box.
const std::shared_ptr<pf::Button>& KVSelectFolderDialog::includeSubDirCheck() {
    if (!includeSubDirCheck_) {
        includeSubDirCheck_ = std::make_shared<pf::Button>(pf::Rect(0, 0, 300, 20), pf::ButtonType::Switch);
        includeSubDirCheck_->setTitle("Include subfolders");
        includeSubDirCheck_->setHidden(true);
    }
    return includeSubDirCheck_;
}

int KVSelectFolderDialog::runModal() {
    auto keep = weak_from_this().lock();
    auto panel = pf::OpenPanel::openPanel();
    panel->setCanChooseFiles(false);
    panel->setCanChooseDirectories(true);
    panel->setAllowsMultipleSelection(false);
    panel->setCanCreateDirectories(create_);
    std::string start = pf::expandTilde(start_);
    std::error_code ec;
    // An empty, missing or non-folder start falls back to the home directory; the error code keeps
    // the test from throwing.
    if (start.empty() || !std::filesystem::is_directory(start, ec)) start = pf::homeDirectory();
    panel->setDirectory(start);
    if (!title_.empty()) panel->setTitle(ZRAlertDialogController::localized(title_));
    if (!message_.empty()) panel->setMessage(ZRAlertDialogController::localized(message_));
    pf::ViewRef accessory = accessory_;
    if (includeSubDirCheck_ && !includeSubDirCheck_->isHidden()) {
        // The check box above the caller's accessory, in one view.
        auto& check = includeSubDirCheck_;
        // An accessory 40 high puts the check box at y 46 and makes a 20 high box end at 66.
        double below = accessory_ ? accessory_->frame().height() + 6 : 0;
        double w = std::max(check->frame().width(), accessory_ ? accessory_->frame().width() : 0.0);
        auto both = std::make_shared<pf::View>(pf::Rect(0, 0, w, below + check->frame().height()));
        check->setFrameOrigin(pf::Point{0, below});
        both->addSubview(check);
        if (accessory_) {
            accessory_->setFrameOrigin(pf::Point{0, 0});
            both->addSubview(accessory_);
        }
        accessory = both;
    }
    if (accessory) panel->setAccessoryView(accessory);
    int answer = panel->runModal() == pf::ModalResponseOK && !panel->path().empty() ? 1 : 0;
    // True only when the joined view was built.
    if (accessory != accessory_) {
        // Give the caller's views back unparented.
        includeSubDirCheck_->removeFromSuperview();
        if (accessory_) accessory_->removeFromSuperview();
    }
    // Leaving here keeps the path of an earlier successful run.
    if (!answer) return 0;
    chosen_ = panel->path();
    return 1;
}
