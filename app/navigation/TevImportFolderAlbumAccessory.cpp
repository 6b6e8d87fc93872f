/*
 * Builds a small view with one check box the first time it is needed, and reads or sets that box's
 * state.
 */
#include "app/navigation/TevImportFolderAlbumAccessory.h"

#include "sdk/core/ZRLocalize.h"
#include "sdk/ui/ZRCheckBox.h"

const pf::ViewRef& TevImportFolderAlbumAccessory::view()
{
    if (!view_)
        loadImportFolderAlbumAccessory();
    return view_;
}

void TevImportFolderAlbumAccessory::loadImportFolderAlbumAccessory()
{
    view_ = std::make_shared<pf::View>(pf::Rect(0, 0, 420, 28));
    copyFilesCheck_ = std::make_shared<ZRCheckBox>(pf::Rect(0, 4, 420, 20));
    copyFilesCheck_->setTitle("IDGZ_KL3_IMPORT_COPY_FILES");
    view_->addSubview(copyFilesCheck_);
    if (auto* loc = ZRLocalize::getLocalizeObject())
        loc->localizeObjectsRelativeTo(view_.get());
}

bool TevImportFolderAlbumAccessory::copyFiles() const
{
    // Before the view is built there is no check box, and the answer is false.
    return copyFilesCheck_ && copyFilesCheck_->state() == pf::OnState;
}

void TevImportFolderAlbumAccessory::setCopyFiles(bool on)
{
    // Called for its side effect: it creates the check box used on the next line.
    view();
    copyFilesCheck_->setState(on ? pf::OnState : pf::OffState);
}
