/*
 * Builds an option pane in code and carries its choices between the controls, the stored user
 * defaults and the setting used for an upload. The constructor lays out the controls, registers
 * fallback values and then loads the stored ones, in that order. Edits to the controls go through
 * didEdit, which marks the pane changed and works out again which boxes are enabled. Privacy, the
 * two ticks and the size are kept in the user defaults; the set name goes only into the setting.
 */
#include "plugins/sharing/TevSNSSettingAreaFlicker.h"

#include "plugins/sharing/TevSNSAddress.h"

#include "platform/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/Matrix.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/View.h"
#include "sdk/ui/TevUTF8LengthLimitFormatter.h"

using snsaddress::text;

namespace {

pf::UserDefaults& defaults()
{
    return pf::UserDefaults::standardUserDefaults();
}

// Rows are placed down from the top as kHeight - n. A control at x 24 that is kWidth - 36 = 264
// wide ends at 288, which leaves a margin of 12 on the right.
constexpr double kWidth = 300, kHeight = 400;

} // namespace

// Registered values stand in for keys that have nothing stored and don't overwrite a saved choice,
// so calling this again does no harm to the user's settings.
void TevSNSSettingAreaFlicker::setDefaultValueToUserDefaults()
{
    defaults().registerDefaults({
        {kTevUDSNSFLPrivacyType, pf::Value(std::int64_t(1))},
        {kTevUDSNSFLCanSeeFromFriend, pf::Value(true)},
        {kTevUDSNSFLCanSeeFromFamily, pf::Value(true)},
        {kTevUDSNSFLImageSize, pf::Value(std::int64_t(5))},
    });
}

TevSNSSettingAreaFlicker::TevSNSSettingAreaFlicker()
{
    // "TevSNSFL".
    makeAreaView(kWidth, kHeight);
    auto label = [&](const char* id, double y) { addLabel(text(id), y); };
    label("IDGZ_KL2_FLICKR", kHeight - 30);
    // Starts empty; informationDidUpdate fills it once the setting has a user name.
    userNameField_ = addLabel("", kHeight - 52, 24);

    label("IDGZ_KL2_SET_NAME", kHeight - 80);
    newSetNameField_ = std::make_shared<pf::TextField>(pf::Rect(24, kHeight - 106, kWidth - 36, 22));
    newSetNameField_->setAutoresizingMask(pf::ViewMinYMargin);
    newSetNameField_->setDelegate(this);
    newSetNameField_->setFormatter(std::make_shared<TevUTF8LengthLimitFormatter>(64));
    areaView_->addSubview(newSetNameField_);

    label("IDGZ_KL2_FL_PRIVACY", kHeight - 134);
    // The tags are data, not just positions: the same 1 (public) and 0 (private) are written to
    // the defaults and passed to the setting, so renumbering them would change the meaning of
    // stored values.
    privacyTypeMatrix_ = addRadioMatrix(pf::Rect(24, kHeight - 182, kWidth - 36, 44),
                                        {{1, "IDGZ_KL2_FL_PUBLIC"}, {0, "IDGZ_KL2_FL_PRIVATE"}});
    privacyTypeMatrix_->setHandler([this](pf::Control&) { didEdit(); });

    auto check = [&](const char* id, double y) {
        auto b = std::make_shared<pf::Button>(pf::Rect(44, y, kWidth - 56, 20), pf::ButtonType::Switch);
        b->setTitle(text(id));
        readOnPane(*b);
        b->setAutoresizingMask(pf::ViewMinYMargin);
        b->setHandler([this](pf::Control&) { didEdit(); });
        areaView_->addSubview(b);
        return b;
    };
    friendsCanSeeCheck_ = check("IDGZ_KL2_FL_FRIENDS", kHeight - 206);
    familyCanSeeCheck_ = check("IDGZ_KL2_FL_FAMILY", kHeight - 230);

    label("IDGZ_KL2_FL_IMAGE_SIZE", kHeight - 260);
    imageSizePopup_ = addSizePopUp(pf::Rect(24, kHeight - 288, kWidth - 36, 24),
                                   {"IDGZ_KL2_FL_SIZE_320", "IDGZ_KL2_FL_SIZE_640", "IDGZ_KL2_FL_SIZE_800",
                                    "IDGZ_KL2_FL_SIZE_1024", "IDGZ_KL2_FL_SIZE_ORIGINAL"});
    imageSizePopup_->setHandler([this](pf::Control&) { didEdit(); });

    // Starting selections, which loadFromUserDefaults then replaces. The defaults have to be
    // registered before that load, and the changed flag is cleared last so that a new pane counts
    // as unedited.
    privacyTypeMatrix_->selectCellWithTag(1);
    imageSizePopup_->selectItemWithTag(5);
    setDefaultValueToUserDefaults();
    loadFromUserDefaults();
    setChanged(false);
}

TevSNSSettingAreaFlicker::~TevSNSSettingAreaFlicker()
{
    // The area view shares ownership of the field, so the field can outlive this pane and must not
    // keep a pointer to it.
    if (newSetNameField_)
        newSetNameField_->setDelegate(nullptr);
}

// The boxes matter only for private pictures. Disabling them leaves their ticks alone, so going
// public and back to private restores the earlier choice.
void TevSNSSettingAreaFlicker::adjustEnableOfControls()
{
    const bool isPublic = privacyTypeMatrix_->selectedTag() == 1;
    friendsCanSeeCheck_->setEnabled(!isPublic);
    familyCanSeeCheck_->setEnabled(!isPublic);
}

void TevSNSSettingAreaFlicker::didEdit()
{
    setChanged(true);
    adjustEnableOfControls();
}

void TevSNSSettingAreaFlicker::loadFromUserDefaults()
{
    privacyTypeMatrix_->selectCellWithTag(defaults().integerForKey(kTevUDSNSFLPrivacyType));
    friendsCanSeeCheck_->setState(defaults().boolForKey(kTevUDSNSFLCanSeeFromFriend) ? 1 : 0);
    familyCanSeeCheck_->setState(defaults().boolForKey(kTevUDSNSFLCanSeeFromFamily) ? 1 : 0);
    // A stored tag that matches no item of the pop-up falls back to 5, the registered default.
    if (!imageSizePopup_->selectItemWithTag(defaults().integerForKey(kTevUDSNSFLImageSize)))
        imageSizePopup_->selectItemWithTag(5);
    adjustEnableOfControls();
}

void TevSNSSettingAreaFlicker::saveToUserDefaults()
{
    auto& d = defaults();
    d.setObject_forKey(pf::Value(std::int64_t(privacyTypeMatrix_->selectedTag())), kTevUDSNSFLPrivacyType);
    d.setObject_forKey(pf::Value(friendsCanSeeCheck_->state() == 1), kTevUDSNSFLCanSeeFromFriend);
    d.setObject_forKey(pf::Value(familyCanSeeCheck_->state() == 1), kTevUDSNSFLCanSeeFromFamily);
    d.setObject_forKey(pf::Value(std::int64_t(imageSizePopup_->selectedTag())), kTevUDSNSFLImageSize);
    d.synchronize();
}

void TevSNSSettingAreaFlicker::informationDidUpdate(TevSNSSetting& setting)
{
    // Without a name in the setting the label keeps what it showed before.
    if (auto name = setting.userName())
        userNameField_->setStringValue(*name);
}

void TevSNSSettingAreaFlicker::collectOptionIntoSetting(TevSNSSetting& setting)
{
    TevSNSSettingArea::collectOptionIntoSetting(setting);
    setting.setFlickrImageSetName(newSetNameField_->stringValue());
    setting.setFlickrPrivacyType(std::int32_t(privacyTypeMatrix_->selectedTag()));
    setting.setFlickrImageSize(std::int32_t(imageSizePopup_->selectedTag()));
    // Taken also while disabled: the service gets them whatever the privacy.
    setting.setFlickrFriendsCanSee(friendsCanSeeCheck_->state() == 1);
    setting.setFlickrFamilyCanSee(familyCanSeeCheck_->state() == 1);
}

void TevSNSSettingAreaFlicker::controlTextDidChange(pf::TextField&)
{
    didEdit();
}
