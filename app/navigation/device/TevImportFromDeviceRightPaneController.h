// TevImportFromDeviceRightPaneController: the import pane at the right of the browse
// window while a card is shown in the folder tab: destination folder, a folder per
// shooting date, sequence numbers for taken names, deleting the files from the card
// afterwards; kept in the user defaults. Its import command hands one import
// operation to the shared queue and shows a progress dialog until it ends.
#pragma once

#include "app/browse/ZRBrowsWindowController.h"
#include "platform/NotificationCenter.h"
#include "sdk/ui/ZRProgress2DlgController.h"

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

class TevImportFromDeviceRightPaneController : public ZRRightPaneController, public ZRProgress2DlgDelegate {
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
    static constexpr const char* kGuideDisplayedKey = "TevUDGuideDisplayed";
    // How long an import command waits for a cancelled import to clear.
    static constexpr double kCancelWaitSeconds = 180;

    TevImportFromDeviceRightPaneController();
    ~TevImportFromDeviceRightPaneController() override;
    std::string className() const override { return "TevImportFromDeviceRightPaneController"; }

    // Set before the view is loaded.
    void setBrows(ZRBrowsWindowController* brows) { brows_ = brows; }
    void setPtpConnection(bool on) { ptpConnection_ = on; }

    // The "ImportFromDeviceRightPaneController" interface.
    std::shared_ptr<pf::View> view() override;

    std::string dstDirPath() const;
    void setDstDirPath(const std::string& path);
    bool splitByShootingDate() const;
    bool addSeqNumToDup() const { return addSeqNumToDup_; }
    bool useOriginalFileName() const { return useOriginalFileName_; }
    const std::shared_ptr<ZRCompositeNameElement>& namingRule() const { return namingRule_; }
    bool addIPTC() const { return addIPTC_; }
    const std::optional<pf::Dictionary>& iptcInfo() const { return iptcInfo_; }

    void import(pf::Object* sender);
    void selectDstDir(pf::Object* sender);
    // The details dialog: naming, sequence numbers, IPTC information.
    void showDetail(pf::Object* sender);
    void changedApplicationOptions(const pf::Notification& n);
    // The card's "GPSLOG" and "SNSLOG" folders into the catalogue's log folders (a card only).
    void importGPSLogData();
    void importSnsLogData();
    void updateControl(pf::Object* sender);
    void changeAutoDeleteCheck(pf::Object* sender);
    void changedSelectionOfThumbView(const pf::Notification& n);
    void adjustEnableOfControls();
    void progressDidCancel(ZRProgress2DlgController& dialog) override;
    // Runs the progress dialog until the operation ends; YES when it ended without cancel or error.
    bool showProgressWithOperation(const std::shared_ptr<TevKV3ImportOperation>& op);
    void saveSettings();
    // The import's sources: each thumbnail's path, or the link of a camera's file (the
    // first such file's camera becomes `camera`).
    static std::vector<std::string> importSourcesOfThumbnails(const std::vector<TevKV3ThumbnailRef>& thumbnails,
                                                              std::shared_ptr<TevDCComPTPDevice>& camera);

    const std::shared_ptr<TevKV3View>& illustView() const { return illustView_; }
    const std::shared_ptr<pf::TextField>& dstDirPathField() const { return dstDirPathField_; }
    const std::shared_ptr<pf::Button>& splitByShootingDateCheck() const { return splitByShootingDateCheck_; }
    const std::shared_ptr<pf::Button>& autoDeleteCheck() const { return autoDeleteCheck_; }
    const std::shared_ptr<pf::Button>& importAllButton() const { return importAllButton_; }
    const std::shared_ptr<pf::Button>& importSelectedButton() const { return importSelectedButton_; }
    const std::shared_ptr<pf::Button>& browseButton() const { return browseButton_; }
    const std::shared_ptr<pf::Button>& detailSettingButton() const { return detailSetting_; }
    // The details dialog while it runs.
    TevImportFromDeviceDetailWindowController* detailWindowController() const { return detail_.get(); }

private:
    void loadView();
    pf::UserDefaults& defaults() const;
    // The log files of one of the card's root folders (its name without case) of a file type.
    void importLogFolder(const char* folderName, int fileType, bool (*copy)(const std::string&, const std::string&));

    ZRBrowsWindowController* brows_ = nullptr;
    bool ptpConnection_ = false, useOriginalFileName_ = true, addSeqNumToDup_ = true, addIPTC_ = false;
    std::shared_ptr<ZRCompositeNameElement> namingRule_;
    std::optional<pf::Dictionary> iptcInfo_;
    std::shared_ptr<TevImportFromDeviceDetailWindowController> detail_;
    std::shared_ptr<pf::View> view_;
    std::shared_ptr<TevKV3View> illustView_, funcNameHeader_, execBackView_, paramBackView_;
    std::shared_ptr<pf::TextField> dstDirPathField_, autoDeleteCheckCaption_;
    std::shared_ptr<pf::Button> splitByShootingDateCheck_, autoDeleteCheck_, importAllButton_, importSelectedButton_,
        browseButton_, detailSetting_;
    std::shared_ptr<ZRProgress2DlgController> progress_;
    std::shared_ptr<TevKV3ImportOperation> running_;
};
