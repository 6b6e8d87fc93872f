// TevBrowseExtensionDevice: the browse view of a device row: the pictures of a memory
// card or a mass-storage camera (their DCF folders) or of a camera over PTP in the
// browse window's thumbnail views before import, with the import pane of the tab at
// the right of the window (folder tab: folder mode; album tab: library mode), the
// device's name in the navigation area, and the commands that need catalogued files
// turned off (with a PTP camera every function, and only the back button stays).
#pragma once

#include "app/navigation/TevBrowseExtension.h"
#include "app/navigation/TevSourceList.h"
#include "platform/Geometry.h"
#include "platform/ui/Menu.h"

#include <memory>
#include <string>
#include <vector>

namespace pf {
class View;
class PopUpButton;
}
class TevDCComPTPDevice;
class TevSectionHeaderView;
class TevKV3Thumbnail;

class TevBrowseExtensionDevice : public TevBrowseExtension, public TevBrowseExtensionDeviceSource, public pf::MenuDelegate {
public:
    ~TevBrowseExtensionDevice() override;
    static void registerMaker();
    std::string className() const override { return "TevBrowseExtensionDevice"; }

    // The "BrowseExtDevice" interface: the tool bar with the back button and the
    // print pop-up, whose menu holds the print functions.
    void BrowseExtDevice();
    // Print commands of the print menu: tag and title ID.
    static constexpr struct PrintCommand {
        long tag;
        const char* titleID;
    } kPrintCommands[] = {{330, "IDGZ_KL3_SM_PRINT_PHOTO"}, {331, "IDGZ_KL3_SM_PRINT_INDEX"}, {334, "IDGZ_KL3_SM_PRINT_CONTACT"}};

    const std::string& dcfMediaDirectory() const { return dcfMediaDirectory_; }
    void setDcfMediaDirectory(const std::string& path) override { dcfMediaDirectory_ = path; }
    const std::string& bsdDiskName() const { return bsdDiskName_; }
    void setBsdDiskName(const std::string& name) override { bsdDiskName_ = name; }
    const std::shared_ptr<TevDCComPTPDevice>& ptpDevice() const { return ptpDevice_; }
    void setPtpDevice(std::shared_ptr<TevDCComPTPDevice> device) override { ptpDevice_ = std::move(device); }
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
    std::optional<bool> browseExtensionCanChangeThumbSize() override;
    std::optional<bool> browseExtensionSupportProperty() override { return false; }
    std::optional<bool> browseExtensionSelectionBox() override { return false; }
    std::optional<bool> browseExtensionSupportRotateThumbnail() override { return false; }
    void browseExtensionBackToBrowse() override;
    std::optional<bool> browseExtensionValidateMenuItem_enabled(pf::MenuItem& item, bool& enabled) override;

    void thumbnailSectionHeaderDidCreate_section(TevSectionHeaderView& header, std::int64_t section) override;

    void showImportFromDeviceRightPane();
    void showDeviceNameInNavigationBar();
    // The album-name field (tag 1) of a date section's header, prefilled with the date of its first file.
    void thumbnailSectionHeaderDidCreateDevice(TevSectionHeaderView& header, std::int64_t section);
    static std::optional<std::string> deviceAlbumNameWithSectionHeaderView(const TevSectionHeaderView& header);
    // Hides every tool-bar control but the back button (tag 310).
    static void hideToolBarButtons(pf::View& toolbar);
    // The warning that the card's AVCHD movies are not shown, offering the movie application.
    void showAVCHDWarning();
    void launchMovieExternalApp();
    void doPluginToolButton(pf::Object* sender);
    // The print menu offers the functions the browse window would open now (installed,
    // allowed for this device); the pop-up is off when it offers none.
    void validatePrintMenu();
    void menuNeedsUpdate(pf::Menu& menu) override;
    // A thumbnail's shooting date as the catalogue keeps it (its own, its file's Exif
    // date, a camera file's date); 0 when unknown.
    static std::uint64_t shootingDateValueOfThumbnail(const TevKV3Thumbnail& thumbnail);
    // "YYYYMMDD" of a date value in local time.
    static std::string dateNameOfValue(std::uint64_t value);
    // YES while the browse window's last data source is a PTP camera's.
    bool isShowingPTPCamera() const;

    const std::shared_ptr<pf::View>& toolbar() const { return toolbar_; }
    const std::shared_ptr<pf::PopUpButton>& printPopup() const { return printPopup_; }
    const pf::MenuRef& printMenu() const { return printMenu_; }

private:
    void turnOffDecorations(TevKV3ThumbnailView& view);
    std::string dcfMediaDirectory_, bsdDiskName_;
    std::shared_ptr<TevDCComPTPDevice> ptpDevice_;
    bool prevDeviceIsSame_ = false;
    pf::Size savedThumbSize_{160, 160};
    unsigned savedColorMarkSelectionFlag_ = 0;
    std::vector<std::string> savedDisplayTypesArray_;
    std::shared_ptr<pf::View> toolbar_;
    std::shared_ptr<pf::PopUpButton> printPopup_;
    pf::MenuRef printMenu_;
};
