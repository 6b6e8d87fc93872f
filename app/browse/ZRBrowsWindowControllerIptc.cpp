// The IPTC information of one selected file, and the comment command.
#include "app/browse/ZRBrowsWindowController.h"

#include "app/browse/ZRBrowsWindowControllerTransferPrivate.h"
#include "app/properties/TevPropertyViewController.h"
#include "libraries/iptcdialog/ZRIPTCDialog.h"
#include "sdk/imaging/ZRExifInfo.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"

// Edits the IPTC data of one selected file in a dialog, and passes the comment command on to the
// property view. The file's format is read first and decides whether the dialog opens at all; the
// same format is then used to show the dialog and to save its data.
void ZRBrowsWindowController::doEditIPTCInfo(pf::Object*) {
    auto view = cmdTargetThumbnailView();
    if (!view) return;
    auto sel = view->getSelectedThumbObj();
    // No selection, several files or an empty entry end the command without a message.
    if (sel.size() != 1 || !sel[0]) return;
    const std::string path = sel[0]->fullPath();
    auto dialog = std::make_shared<ZRIPTCDialog>();
    dialog->setDisplayFileFullPath(path);
    auto info = ZRExifInfo::initWithPath_readOnly(path, true);
    // A file whose information cannot be read gets an empty format, which goes through the same
    // test as any other.
    const std::string format = info ? info->stringOfFormat() : std::string();
    if (propertyViewController_) propertyViewController_->setThumbnail(nullptr);
    if (!ZRIPTCDialog::isEditableFormat(format)) {
        zrtransfer::alert(window_.get(), "IDGM_KV2_SELECTED_NOT_EDIT_FILE");
        return;
    }
    dialog->setDialogType(kZRIPTCTextAndButtonType);
    dialog->setCreateDataDialogType(kZRIPTCCreateDateRadioBoxCreateDate);
    dialog->setCompulsionSaveCreateDateFlag(true);
    // Any result but 1 leaves the file unwritten.
    if (dialog->showDialog(format) != 1) return;
    // A file that could not be written is reported; it stays as it was.
    if (!dialog->saveIPTCInfoForFile_file_format(dialog->getEditedIPTCData(), path, format))
        zrtransfer::alert(window_.get(), "IDGM_KV2_IPTC_NOT_SAVED");
}

void ZRBrowsWindowController::doEditComment(pf::Object*) {
    if (propertyViewController_) propertyViewController_->editComment(this);
}
