// TevSNSSettingAreaFlicker: the Flickr option pane ("TevSNSFL"): the user's name, a set
// to put the pictures in (a name of at most 64 UTF-8 bytes; empty: none), who may see
// them (public, or private with friends and family ticked as wanted) and the size.
#pragma once

#include "plugins/sharing/TevSNSSettingArea.h"

#include "platform/ui/TextField.h"

#include <memory>

namespace pf {
class Matrix;
class PopUpButton;
} // namespace pf

inline constexpr const char* kTevUDSNSFLPrivacyType = "TevUDSNSFLPrivacyType";
inline constexpr const char* kTevUDSNSFLCanSeeFromFriend = "TevUDSNSFLCanSeeFromFriend";
inline constexpr const char* kTevUDSNSFLCanSeeFromFamily = "TevUDSNSFLCanSeeFromFamily";
inline constexpr const char* kTevUDSNSFLImageSize = "TevUDSNSFLImageSize";

class TevSNSSettingAreaFlicker : public TevSNSSettingArea, public pf::TextFieldDelegate {
public:
    TevSNSSettingAreaFlicker();
    ~TevSNSSettingAreaFlicker() override;
    std::string className() const override { return "TevSNSSettingAreaFlicker"; }

    static void setDefaultValueToUserDefaults();
    void loadFromUserDefaults() override;
    void saveToUserDefaults() override;
    void informationDidUpdate(TevSNSSetting& setting) override;
    void collectOptionIntoSetting(TevSNSSetting& setting) override;
    void adjustEnableOfControls();
    void didEdit();
    void controlTextDidChange(pf::TextField&) override;

    pf::TextField* userNameField() const { return userNameField_.get(); }
    pf::TextField* newSetNameField() const { return newSetNameField_.get(); }
    pf::Matrix* privacyTypeMatrix() const { return privacyTypeMatrix_.get(); }
    pf::Button* friendsCanSeeCheck() const { return friendsCanSeeCheck_.get(); }
    pf::Button* familyCanSeeCheck() const { return familyCanSeeCheck_.get(); }
    pf::PopUpButton* imageSizePopup() const { return imageSizePopup_.get(); }

private:
    std::shared_ptr<pf::TextField> userNameField_, newSetNameField_;
    std::shared_ptr<pf::Matrix> privacyTypeMatrix_;
    std::shared_ptr<pf::Button> friendsCanSeeCheck_, familyCanSeeCheck_;
    std::shared_ptr<pf::PopUpButton> imageSizePopup_;
};
