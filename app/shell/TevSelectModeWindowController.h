// TevSelectModeWindowController: the first-run setup window ("SelectModeWindow").
//
// Page 1 offers the recommended settings (chosen from the photo applications
// found on the computer) or the user's own; page 2 sets how photos are managed
// (1 by folder, 2 in the library), the skin design (0 "tsb", 1 "tsb2") and the
// professional display functions. The management type and the skin are stored
// and applied whenever their choice changes. Either way out posts
// "zrOptionDlgPushedOkButtonNotification" and "zrThumbnailShowItemsStateChangedNotification"
// and ends the modal run with 1; the close box (or Escape) leaves it with nothing chosen.
#pragma once

#include "app/shell/ZRShellTextView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Matrix.h"
#include "platform/ui/TextField.h"
#include "platform/ui/WindowController.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class ZRAppController;
class TevGeneralProgressUserInfo;
namespace pf {
class ConditionLock;
}

class TevSelectModeWindowController : public pf::WindowController {
public:
    // The installed-product test (tests give their own; the default searches the desktop entries).
    struct InstalledApps {
        std::function<bool()> hasKA2, hasKL2, hasKV2, hasPhotoShop;
    };
    // An album of the older products' catalogue: its name, its registered paths and its children.
    struct OldAlbum {
        std::string name;
        std::vector<std::string> paths;
        std::vector<std::shared_ptr<OldAlbum>> children;
        std::vector<std::shared_ptr<OldAlbum>> flattenChildren() const;
    };
    // The root album of the older catalogue; null when there is none (no reader of that
    // catalogue exists here, so the program has none; tests give their own tree).
    using OldAlbumRoot = std::function<std::shared_ptr<OldAlbum>()>;
    explicit TevSelectModeWindowController(ZRAppController& controller);
    TevSelectModeWindowController(ZRAppController& controller, InstalledApps apps);
    std::string className() const override { return "TevSelectModeWindowController"; }

    void windowDidLoad() override;
    std::optional<bool> windowShouldClose(pf::Window&) override;

    // Actions.
    void automaticSetting(pf::Object* sender);
    void customSetting(pf::Object* sender);
    void back(pf::Object* sender);
    void changeManagementType(pf::Object* sender);
    void changeDesign(pf::Object* sender);
    void closeCustom(pf::Object* sender);
    void close(pf::Object* sender);
    using pf::WindowController::close;

    void initControls();
    void adjustManagementTypeMessage();
    void changeDefaultSettingOfCustomWithInstalledApps();
    void automaticSettingWithKA2() { applyProfessionalProfile(); }
    void automaticSettingWithKL2() { applyProfessionalProfile(); }
    void automaticSettingWithPhotoShop() { applyProfessionalProfile(); }
    void automaticSettingWithKV2() { applySimpleProfile(); }
    void automaticSettingNone() { applySimpleProfile(); }
    void showHint(bool recommended);
    void clearHint();

    // Taking over the older products' data, once per user ("TevUDMigrateOldAppData").
    void migrateDataFromOldApps();
    void setOldAlbumRoot(OldAlbumRoot root) { oldAlbumRoot_ = std::move(root); }
    bool migrateShortcutIfNeededLumio2();
    bool migrateShortcutIfNeededAtrel2();
    void migrateMySettingIfNeededAtrel2();
    void migrateMySettingIfNeededLumio2();
    bool migrateExternalAppIfNeededLumio2();
    bool migrateExternalAppIfNeededAtrel2();
    bool migrateExternalAppIfNeededVistra2();
    bool migrateColorManagementIfNeededLumio2();
    bool migrateColorManagementIfNeededAtrel2();
    bool migrateColorManagementIfNeededVistra2();
    bool isOldAppAlbumAvailable();
    void migrateOldAppAlbumWithProgressUserInfo(TevGeneralProgressUserInfo& userInfo);
    bool shouldMigrateOldAppAlbum() const { return shouldMigrateOldAppAlbum_; }
    std::string migrateDBProcessName() const;
    double migrateDBProgressValue() const { return migrateDBProgressValue_.load(); }
    // Whether the last migration showed its progress dialog.
    bool migrationShowedProgress() const { return migrationShowedProgress_; }

    // Outlets.
    const std::shared_ptr<pf::View>& page1BackView() const { return page1BackView_; }
    const std::shared_ptr<pf::View>& page2BackView() const { return page2BackView_; }
    const std::shared_ptr<ZRShellTextView>& page1Message() const { return page1Message_; }
    const std::shared_ptr<pf::Button>& autoButton() const { return autoButton_; }
    const std::shared_ptr<pf::Button>& customButton() const { return customButton_; }
    const std::shared_ptr<pf::Button>& launchKL3Button() const { return launchKL3Button_; }
    const std::shared_ptr<pf::Matrix>& managementTypeMatrix() const { return managementTypeMatrix_; }
    const std::shared_ptr<ZRShellTextView>& managementTypeMessage() const { return managementTypeMessage_; }
    const std::shared_ptr<pf::Matrix>& skinDesignMatrix() const { return skinDesignMatrix_; }
    const std::shared_ptr<pf::Button>& useProFunctionCheck() const { return useProFunctionCheck_; }
    const std::shared_ptr<ZRShellTextView>& useProFunctionCheckField() const { return useProFunctionCheckField_; }
    const std::shared_ptr<pf::Button>& backButton() const { return backButton_; }
    const std::shared_ptr<pf::Button>& okButton() const { return okButton_; }
    // The width a check-box title may have before the separate label carries it.
    static constexpr double kMaxCheckTitleWidth = 204;

protected:
    pf::WindowRef loadWindow() override;

private:
    void applyProfessionalProfile();
    void applySimpleProfile();
    void writeDisplayGroup();
    void setSkinDesign(const std::string& name);
    void selectSourceListTab(int tab);

    struct MigrationHandOver;
    void migrateDBProc(const std::shared_ptr<MigrationHandOver>& handOver);
    void migrateDBProgressTimerProc(const std::shared_ptr<MigrationHandOver>& handOver);
    void setMigrateDBProcessName(const std::string& name);
    bool installed(const std::function<bool()>& test) const { return test && test(); }

    ZRAppController& controller_;
    InstalledApps apps_;
    OldAlbumRoot oldAlbumRoot_;
    bool shouldMigrateOldAppAlbum_ = false;
    bool migrationShowedProgress_ = false;
    mutable std::mutex processNameLock_;
    std::string migrateDBProcessName_;
    std::atomic<double> migrateDBProgressValue_ {0};
    std::shared_ptr<pf::View> page1BackView_, page2BackView_;
    std::shared_ptr<pf::ImageView> page1Background_;
    std::shared_ptr<ZRShellTextView> page1Message_, managementTypeMessage_, useProFunctionCheckField_;
    std::shared_ptr<pf::Button> autoButton_, customButton_, launchKL3Button_, useProFunctionCheck_, backButton_, okButton_;
    std::shared_ptr<pf::Matrix> managementTypeMatrix_, skinDesignMatrix_;
    std::shared_ptr<pf::ImageView> libraryImageView_, folderImageView_, whiteImageView_, blackImageView_, proImageView1_,
        proImageView2_;
};
