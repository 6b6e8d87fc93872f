// TevImportFromDeviceAlbumRightPaneController: the import pane at the right of the
// browse window while a device is shown in the album tab: the device's files go into
// the library's import folder (a folder per shooting date) and into albums: one album
// named by the user or by the files' shooting dates, or an album per date section of
// the device view, named in its section header. Kept in the user defaults.
#pragma once

#include "app/navigation/device/TevImportFromDevicePane.h"
#include "platform/NotificationCenter.h"

#include <cstdint>
#include <optional>

class TevImportFromDeviceAlbumRightPaneController : public TevImportFromDevicePane {
public:
    static constexpr const char* kSplitAlbumKey = "zrUDGetImageSplitAlbum";
    static constexpr const char* kAlbumNameKey = "zrUDGetImageAlbumName";
    static constexpr const char* kAlbumNameToDateKey = "zrUDGetImageSetAlbumNameToDate";
    static constexpr const char* kDeleteSrcKey = "TevUDImportDeleteSrcLibrary";
    static constexpr const char* kDestinationKey = "zrUDGetImageTransferDestinationPath";

    TevImportFromDeviceAlbumRightPaneController();
    std::string className() const override { return "TevImportFromDeviceAlbumRightPaneController"; }

    bool splitAlbum() const;
    void setSplitAlbum(bool on);
    std::string albumName() const;
    void setAlbumName(const std::optional<std::string>& name);
    bool albumNameToDate() const;

    void import(pf::Object* sender) override;
    // Saves, adjusts the controls; the album choice regroups the device's thumbnails.
    void updateControl(pf::Object* sender);
    void changedSelectionOfThumbView(const pf::Notification& n);
    void adjustEnableOfControls();
    void restoreFromUserDefaults();
    void saveSettings();
    // Valid with a split, a date name or an album name; else the user is told.
    bool validateSetting();
    // "YYYYMMDD", or "YYYYMMDD-YYYYMMDD" from the earliest to the latest shooting date of the files to import.
    std::string albumNameWithShootingDateOnlySelected(bool selectedOnly) const;

    const std::shared_ptr<pf::TextField>& albumNameField() const { return albumNameField_; }
    const std::shared_ptr<pf::Button>& oneAlbumRadio() const { return radios_[0]; }
    const std::shared_ptr<pf::Button>& splitAlbumRadio() const { return radios_[1]; }
    const std::shared_ptr<pf::Button>& setAlbumNameToDateCheck() const { return toDateCheck_; }
    const std::shared_ptr<pf::TextField>& setAlbumNameToDateCheckField() const { return toDateCheckField_; }
    const std::shared_ptr<pf::TextField>& albumMatrix2Field() const { return radio2Field_; }

protected:
    void loadView() override;

private:
    void selectRadio(int tag);
    std::shared_ptr<pf::TextField> albumNameField_, toDateCheckField_, radio2Field_;
    std::shared_ptr<pf::Button> radios_[2], toDateCheck_;
    int selectedRadio_ = 0;
};
