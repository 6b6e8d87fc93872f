#include "plugins/sharing/TevSNSSettingArea.h"

#include "platform/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/View.h"
#include "sdk/core/ZRLocalize.h"

namespace {

std::string text(const std::string& id)
{
    auto* l = ZRLocalize::getLocalizeObject();
    return l ? l->getLocalizedString(id) : id;
}

} // namespace

TevSNSSettingArea::TevSNSSettingArea() = default;
TevSNSSettingArea::~TevSNSSettingArea() = default;

void TevSNSSettingArea::makeAreaView(double width, double height)
{
    areaView_ = std::make_shared<pf::View>(pf::Rect(0, 0, width, height));
    areaView_->setAutoresizesSubviews(true);
    auto check = [&](const std::string& id, double y) {
        auto b = std::make_shared<pf::Button>(pf::Rect(12, y, width - 24, 20));
        b->setButtonType(pf::ButtonType::Switch);
        b->setTitle(text(id));
        b->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewMaxYMargin);
        b->setHandler([this](pf::Control&) { changed_ = true; });
        areaView_->addSubview(b);
        return b;
    };
    removeGPS_ = check("IDGZ_KL3_REMOVE_GPS_DATA", 10);
    autoCorrection_ = check("IDGZ_KL3_AUTO_IMAGE_CORRECTION", 34);
    // The automatic correction is not built yet: its option stays off.
    autoCorrection_->setEnabled(false);
}

void TevSNSSettingArea::collectOptionIntoSetting(TevSNSSetting& setting)
{
    setting.setShouldDoAutoImageCorrection(autoCorrection_ && autoCorrection_->state() == 1);
    setting.setShouldRemoveGPSData(removeGPS_ && removeGPS_->state() == 1);
}

void TevSNSSettingArea::postNeedUpdateUploadButton()
{
    pf::NotificationCenter::defaultCenter().postNotificationName_object(kTevSNSSettingAreaNeedUpdateUploadButton, this);
}
