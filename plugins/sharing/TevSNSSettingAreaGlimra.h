// TevSNSSettingAreaGlimra: the Glimra option pane ("TevSNSGQ"): the member's nickname,
// how many pictures may still be posted today, single pictures or one set, and the
// picture size (800, 1024, 1600 pixels or the original).
#pragma once

#include "plugins/sharing/TevSNSSettingArea.h"

#include <memory>

namespace pf {
class Matrix;
class PopUpButton;
class TextField;
} // namespace pf

class TevSNSSettingAreaGlimra : public TevSNSSettingArea {
public:
    TevSNSSettingAreaGlimra();
    std::string className() const override { return "TevSNSSettingAreaGlimra"; }

    void informationDidUpdate(TevSNSSetting& setting) override;
    void collectOptionIntoSetting(TevSNSSetting& setting) override;
    void uploadListControllerPreventOverCountFiles(TevSNSUploadListController& list) override;
    void pictureTypeDidChanged() {}

    pf::TextField* nicknameField() const { return nicknameField_.get(); }
    pf::TextField* remainCountField() const { return remainCountField_.get(); }
    pf::Matrix* pictureTypeMatrix() const { return pictureTypeMatrix_.get(); }
    pf::PopUpButton* imageSizePopup() const { return imageSizePopup_.get(); }

private:
    std::shared_ptr<pf::TextField> nicknameField_, remainCountField_;
    std::shared_ptr<pf::Matrix> pictureTypeMatrix_;
    std::shared_ptr<pf::PopUpButton> imageSizePopup_;
};
