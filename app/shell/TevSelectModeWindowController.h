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

#include <functional>
#include <memory>
#include <string>
#include <vector>

class ZRAppController;

class TevSelectModeWindowController : public pf::WindowController {
public:
    // The installed-product test (tests give their own; the default searches the desktop entries).
    struct InstalledApps {
        std::function<bool()> hasKA2, hasKL2, hasKV2, hasPhotoShop;
    };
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
    void migrateDataFromOldApps();
    void setSkinDesign(const std::string& name);
    void selectSourceListTab(int tab);

    ZRAppController& controller_;
    InstalledApps apps_;
    std::shared_ptr<pf::View> page1BackView_, page2BackView_;
    std::shared_ptr<pf::ImageView> page1Background_;
    std::shared_ptr<ZRShellTextView> page1Message_, managementTypeMessage_, useProFunctionCheckField_;
    std::shared_ptr<pf::Button> autoButton_, customButton_, launchKL3Button_, useProFunctionCheck_, backButton_, okButton_;
    std::shared_ptr<pf::Matrix> managementTypeMatrix_, skinDesignMatrix_;
    std::shared_ptr<pf::ImageView> libraryImageView_, folderImageView_, whiteImageView_, blackImageView_, proImageView1_,
        proImageView2_;
};
