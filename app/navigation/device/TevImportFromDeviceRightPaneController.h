// TevImportFromDeviceRightPaneController: the import pane at the right of the browse
// window while a card is shown in the folder tab: destination folder, a folder per
// shooting date, sequence numbers for taken names, deleting the files from the card
// afterwards; kept in the user defaults. Its import command hands one import
// operation to the shared queue and shows a progress dialog until it ends.
#pragma once

#include "app/navigation/device/TevImportFromDevicePane.h"
#include "platform/NotificationCenter.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pf {
class Button;
class TextField;
class View;
} // namespace pf
class TevKV3ImportOperation;
class ZRCompositeNameElement;
class TevImportFromDeviceDetailWindowController;
class TevKV3View;
class TevDCComPTPDevice;
class TevKV3Thumbnail;
using TevKV3ThumbnailRef = std::shared_ptr<TevKV3Thumbnail>;

class TevImportFromDeviceRightPaneController : public TevImportFromDevicePane {
public:
    static constexpr const char* kDestinationKey = "zrUDGetImageTransferDestinationPathFolder";
    static constexpr const char* kDateSubFolderKey = "zrUDGetImageCreateDateSubFolder";
    static constexpr const char* kUseOriginalFileNameKey = "zrUDGetImageUseOriginalFileName";
    static constexpr const char* kAddSeqNumToDupKey = "zrUDGetImageAddSeqNumToDup";
    static constexpr const char* kDeleteSrcKey = "TevUDImportDeleteSrcFolder";
    static constexpr const char* kNamingRuleKey = "zrUDNamingRuleDataGetImage";
    static constexpr const char* kAddIPTCKey = "zrUDGetImageAddIPTC";
    static constexpr const char* kIPTCInfoKey = "zrUDGetImageIPTCInfo";
    static constexpr const char* kDefaultIPTCInfoKey = "zrUDOptionDefaultIPTCInfoKey";

    TevImportFromDeviceRightPaneController();
    ~TevImportFromDeviceRightPaneController() override;
    std::string className() const override { return "TevImportFromDeviceRightPaneController"; }


    // The "ImportFromDeviceRightPaneController" interface.

    std::string dstDirPath() const;
    void setDstDirPath(const std::string& path);
    bool splitByShootingDate() const;
    bool addSeqNumToDup() const { return addSeqNumToDup_; }
    bool useOriginalFileName() const { return useOriginalFileName_; }
    const std::shared_ptr<ZRCompositeNameElement>& namingRule() const { return namingRule_; }
    bool addIPTC() const { return addIPTC_; }
    const std::optional<pf::Dictionary>& iptcInfo() const { return iptcInfo_; }

    void import(pf::Object* sender) override;
    void selectDstDir(pf::Object* sender);
    // The details dialog: naming, sequence numbers, IPTC information.
    void showDetail(pf::Object* sender);
    void changedApplicationOptions(const pf::Notification& n);
    void updateControl(pf::Object* sender);
    void changedSelectionOfThumbView(const pf::Notification& n);
    void adjustEnableOfControls();
    void saveSettings();

    const std::shared_ptr<pf::TextField>& dstDirPathField() const { return dstDirPathField_; }
    const std::shared_ptr<pf::Button>& splitByShootingDateCheck() const { return splitByShootingDateCheck_; }
    const std::shared_ptr<pf::Button>& browseButton() const { return browseButton_; }
    const std::shared_ptr<pf::Button>& detailSettingButton() const { return detailSetting_; }
    // The details dialog while it runs.
    TevImportFromDeviceDetailWindowController* detailWindowController() const { return detail_.get(); }

protected:
    void loadView() override;

private:

    bool useOriginalFileName_ = true, addSeqNumToDup_ = true, addIPTC_ = false;
    std::shared_ptr<ZRCompositeNameElement> namingRule_;
    std::optional<pf::Dictionary> iptcInfo_;
    std::shared_ptr<TevImportFromDeviceDetailWindowController> detail_;
    std::shared_ptr<pf::TextField> dstDirPathField_;
    std::shared_ptr<pf::Button> splitByShootingDateCheck_, browseButton_, detailSetting_;
};
