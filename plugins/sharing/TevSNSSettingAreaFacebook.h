// TevSNSSettingAreaFacebook: the Facebook option pane ("TevSNSFB"): the user's name, a
// new album (name of at most 64 UTF-8 bytes, description of at most 255, privacy) or
// one of the user's albums. "TEVARNE Lumio 3 album" is offered while the user has no
// album of that name; choosing it creates it.
#pragma once

#include "plugins/sharing/TevSNSSettingArea.h"

#include "platform/NotificationCenter.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"

#include <atomic>
#include <memory>

namespace pf {
class Matrix;
class PopUpButton;
} // namespace pf

inline constexpr const char* kTevSNSFacebookDefaultAlbumName = "TEVARNE Lumio 3 album";

class TevSNSSettingAreaFacebook : public TevSNSSettingArea, public pf::TextFieldDelegate, public pf::TextViewDelegate {
public:
    TevSNSSettingAreaFacebook();
    ~TevSNSSettingAreaFacebook() override;
    std::string className() const override { return "TevSNSSettingAreaFacebook"; }

    void loadFromUserDefaults() override;
    void informationDidUpdate(TevSNSSetting& setting) override;
    bool checkCanUpload() override;
    void collectOptionIntoSetting(TevSNSSetting& setting) override;
    void adjustEnableOfControls();
    void didEdit();
    void albumCreated(const pf::Notification& n);
    void controlTextDidChange(pf::TextField&) override;
    void textDidChange(pf::TextView&) override;

    pf::TextField* userNameField() const { return userNameField_.get(); }
    pf::Matrix* albumTypeMatrix() const { return albumTypeMatrix_.get(); }
    pf::TextField* albumNameField() const { return albumNameField_.get(); }
    pf::PopUpButton* albumPopup() const { return albumPopup_.get(); }
    pf::TextView* albumDescField() const { return albumDescField_.get(); }
    pf::Matrix* privacyTypeMatrix() const { return privacyTypeMatrix_.get(); }

private:
    std::shared_ptr<pf::TextField> userNameField_, albumNameField_;
    std::shared_ptr<pf::Matrix> albumTypeMatrix_, privacyTypeMatrix_;
    std::shared_ptr<pf::PopUpButton> albumPopup_;
    std::shared_ptr<pf::TextView> albumDescField_;
    pf::ObserverToken created_{};
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
};
