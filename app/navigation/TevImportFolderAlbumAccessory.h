// TevImportFolderAlbumAccessory: the accessory of the import-from-a-folder chooser
// on the library tab: one check box that says whether the folder's files are copied
// into the library's import folder or catalogued where they are. The view is made
// when first asked for; setCopyFiles makes it first, so a state set before the
// chooser shows it is the state it shows.
#pragma once

#include "platform/Object.h"
#include "platform/ui/View.h"

#include <memory>

class ZRCheckBox;

class TevImportFolderAlbumAccessory : public pf::Object {
public:
    static constexpr const char* kNibName = "ImportFolderAlbumAccessory";

    TevImportFolderAlbumAccessory() = default;
    std::string className() const override { return "TevImportFolderAlbumAccessory"; }

    const pf::ViewRef& view();
    bool isViewLoaded() const { return bool(view_); }
    const std::shared_ptr<ZRCheckBox>& copyFilesCheck() { return view(), copyFilesCheck_; }
    bool copyFiles() const;
    void setCopyFiles(bool on);

private:
    // ImportFolderAlbumAccessory
    void loadImportFolderAlbumAccessory();

    pf::ViewRef view_;
    std::shared_ptr<ZRCheckBox> copyFilesCheck_;
};
