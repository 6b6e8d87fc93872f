// TevBrowseExtensionDevice: the browse view of a device row: a memory card's pictures
// (its DCF folders) in the browse window's thumbnail views before import, with the
// import pane at the right of the window in the folder tab, the card's name in the
// navigation area, and the commands that need catalogued files turned off.
#pragma once

#include "app/navigation/TevBrowseExtension.h"
#include "app/navigation/TevSourceList.h"
#include "platform/Geometry.h"

#include <memory>
#include <string>
#include <vector>

namespace pf {
class View;
}

class TevBrowseExtensionDevice : public TevBrowseExtension, public TevBrowseExtensionDeviceSource {
public:
    static void registerMaker();
    std::string className() const override { return "TevBrowseExtensionDevice"; }

    // The "BrowseExtDevice" interface: the tool bar with the back button.
    void BrowseExtDevice();

    const std::string& dcfMediaDirectory() const { return dcfMediaDirectory_; }
    void setDcfMediaDirectory(const std::string& path) override { dcfMediaDirectory_ = path; }
    bool prevDeviceIsSame() const { return prevDeviceIsSame_; }
    void setPrevDeviceIsSame(bool same) override { prevDeviceIsSame_ = same; }
    bool isSameDeviceWithSourceListItemObject(const pf::Value& object) override;
    void goBack(pf::Object* sender) override;

    bool show() override;
    bool hide() override;
    void browseWindowControllerAddedThumbnailView() override;
    void browseExtensionThumbnailViewOptionChanged(TevKV3ThumbnailView& view) override;
    void selectedTabDidChanged() override { showImportFromDeviceRightPane(); }
    std::optional<bool> isAllowOpenEdit() override { return false; }
    std::optional<bool> isAllowOpenPlugin(long commandTag) override;
    std::optional<std::shared_ptr<pf::View>> browseExtensionToolbarView() override;
    std::optional<std::int64_t> maxThumbnailSize() override { return 640; }
    std::optional<bool> browseExtensionCanChangeThumbSize() override { return true; }
    std::optional<bool> browseExtensionSupportProperty() override { return false; }
    std::optional<bool> browseExtensionSelectionBox() override { return false; }
    std::optional<bool> browseExtensionSupportRotateThumbnail() override { return false; }
    void browseExtensionBackToBrowse() override;
    std::optional<bool> browseExtensionValidateMenuItem_enabled(pf::MenuItem& item, bool& enabled) override;

    void showImportFromDeviceRightPane();
    void showDeviceNameInNavigationBar();
    // The DCF picture folder ("DCIM" in any case) of the card; empty when none.
    static std::string dcimFolderOfCard(const std::string& root);

    const std::shared_ptr<pf::View>& toolbar() const { return toolbar_; }

private:
    void turnOffDecorations(TevKV3ThumbnailView& view);
    std::string dcfMediaDirectory_;
    bool prevDeviceIsSame_ = false;
    pf::Size savedThumbSize_{160, 160};
    unsigned savedColorMarkSelectionFlag_ = 0;
    std::vector<std::string> savedDisplayTypesArray_;
    std::shared_ptr<pf::View> toolbar_;
};
