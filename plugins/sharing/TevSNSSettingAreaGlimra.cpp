/*
 * Builds an option pane whose choices start from fixed values and are copied into the setting when
 * an upload collects them. Information travels the other way through informationDidUpdate, which
 * shows the nickname and the remaining count held by the setting. The selected picture type
 * decides both the post type that is collected and the message shown when too many files are
 * added.
 */
#include "plugins/sharing/TevSNSSettingAreaGlimra.h"

#include "plugins/sharing/TevSNSAddress.h"

#include "platform/ui/Button.h"
#include "platform/ui/Matrix.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "sdk/ui/ZRAlertDialogController.h"

using snsaddress::text;

namespace {

constexpr double kWidth = 300, kHeight = 400;

} // namespace

TevSNSSettingAreaGlimra::TevSNSSettingAreaGlimra()
{
    // "TevSNSGQ".
    makeAreaView(kWidth, kHeight);
    auto label = [&](const std::string& s, double y, double x = 12) { return addLabel(s, y, x); };
    label(text("IDGZ_KL2_GLIMRA"), kHeight - 30);
    nicknameField_ = label("", kHeight - 52, 24);
    remainCountField_ = label(text("IDGZ_KL2_LIMIT_COUNT"), kHeight - 76, 24);

    label(text("IDGZ_KL2_GQ_POST_TYPE"), kHeight - 106);
    pictureTypeMatrix_ = addRadioMatrix(pf::Rect(24, kHeight - 154, kWidth - 36, 44),
                                        {{0, "IDGZ_KL2_GQ_SINGLE_PICTURES"}, {1, "IDGZ_KL2_GQ_SET"}});
    // Cell tags 0 and 1 are read again in collectOptionIntoSetting and in the over-count alert, so
    // the three places must agree on them.
    pictureTypeMatrix_->setHandler([this](pf::Control&) {
        setChanged(true);
        pictureTypeDidChanged();
    });
    pictureTypeMatrix_->selectCellWithTag(0);

    label(text("IDGZ_KL2_FL_IMAGE_SIZE"), kHeight - 184);
    imageSizePopup_ = addSizePopUp(pf::Rect(24, kHeight - 212, kWidth - 36, 24),
                                   {"IDGZ_KL2_FL_SIZE_800", "IDGZ_KL2_FL_SIZE_1024", "IDGZ_KL2_GQ_SIZE_1600",
                                    "IDGZ_KL2_FL_SIZE_ORIGINAL"});
    imageSizePopup_->setHandler([this](pf::Control&) { setChanged(true); });
    imageSizePopup_->selectItemWithTag(4);
    // Comes last, so that the selections made while building don't count as the user's edits.
    setChanged(false);
}

void TevSNSSettingAreaGlimra::informationDidUpdate(TevSNSSetting& setting)
{
    // A negative count means that none is known: the caption then stands alone. A count of 7 gives
    // the caption followed by " 7", and 0 is shown as a real figure.
    const std::int32_t remain = setting.glimraRemainImageCount();
    remainCountField_->setStringValue(remain < 0 ? text("IDGZ_KL2_LIMIT_COUNT")
                                                 : text("IDGZ_KL2_LIMIT_COUNT") + " " + std::to_string(remain));
    pictureTypeDidChanged();
    // A missing or empty nickname leaves the label as it is.
    if (auto name = setting.glimraNickName(); name && !name->empty())
        nicknameField_->setStringValue(*name);
}

void TevSNSSettingAreaGlimra::collectOptionIntoSetting(TevSNSSetting& setting)
{
    TevSNSSettingArea::collectOptionIntoSetting(setting);
    switch (pictureTypeMatrix_->selectedTag()) {
    case 0: setting.setGlimraPostType(std::string(TevSNSSettingGlimraPostTypeNormal)); break;
    case 1: setting.setGlimraPostType(std::string(TevSNSSettingGlimraPostTypeAlbum)); break;
    // With any other tag, such as when no cell is selected, the setting keeps the post type it
    // had.
    default: break;
    }
    setting.setGlimraImageSize(std::int32_t(imageSizePopup_->selectedTag()));
}

void TevSNSSettingAreaGlimra::uploadListControllerPreventOverCountFiles(TevSNSUploadListController&)
{
    // The limit differs by type, so the message does too: tag 1 gets the one for a set, tag 0 the
    // one for single pictures. Without either there is no alert.
    const long tag = pictureTypeMatrix_->selectedTag();
    if (tag != 0 && tag != 1)
        return;
    ZRAlertDialogController a;
    a.doAlert(text(tag == 1 ? "IDGZ_KL2_ERR_CAN_NOT_ADDED_TO_MANY" : "IDGZ_KL2_ERR_CAN_UPLOAD_DAY_TEN"));
}
