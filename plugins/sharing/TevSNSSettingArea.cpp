/*
 * Builds the controls shared by the option panes and reads the two common options back into a
 * setting. A pane first has its root view made, then adds labels, radio columns and pop-ups to it,
 * so the view must exist before the helpers that add controls are called. Text comes from the
 * localizer and colours from the current skin, with a fallback when either is absent.
 */
#include "plugins/sharing/TevSNSSettingArea.h"

#include "platform/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/Matrix.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TitleColor.h"
#include "platform/ui/View.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/ui/TevSkinColorComposer.h"
#include "sdk/ui/ZRSkin.h"

namespace {

// Without a localizer the ID itself is shown, so a control still has a title.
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
    // Makes one check box that stretches with the pane, 12 points from either side: in a pane 300
    // wide it is 276 wide.
    auto check = [&](const std::string& id, double y) {
        auto b = std::make_shared<pf::Button>(pf::Rect(12, y, width - 24, 20));
        b->setButtonType(pf::ButtonType::Switch);
        b->setTitle(text(id));
        readOnPane(*b);
        b->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewMaxYMargin);
        // A click marks the pane as changed but posts nothing, unlike an edit that may affect
        // whether an upload is possible.
        b->setHandler([this](pf::Control&) { changed_ = true; });
        areaView_->addSubview(b);
        return b;
    };
    removeGPS_ = check("IDGZ_KL3_REMOVE_GPS_DATA", 10);
    autoCorrection_ = check("IDGZ_KL3_AUTO_IMAGE_CORRECTION", 34);
}

void TevSNSSettingArea::collectOptionIntoSetting(TevSNSSetting& setting)
{
    // The pointer is tested first because a pane may not have made its view. Only state 1 counts
    // as on.
    setting.setShouldDoAutoImageCorrection(autoCorrection_ && autoCorrection_->state() == 1);
    setting.setShouldRemoveGPSData(removeGPS_ && removeGPS_->state() == 1);
}

void TevSNSSettingArea::postNeedUpdateUploadButton()
{
    // The pane is passed as the object so that an observer can tell which pane asked.
    pf::NotificationCenter::defaultCenter().postNotificationName_object(kTevSNSSettingAreaNeedUpdateUploadButton, this);
}

std::optional<pf::Color> TevSNSSettingArea::paneTextColor()
{
    // Without a skin text colour the callers leave the control's own colour in place.
    const auto c = ZRSkin::currentTextColor();
    if (!c)
        return std::nullopt;
    return ZRSkin::readableTextColor(*c, TevSkinColorComposer::skinColorComposerWithSkinID(0x10000074)->color());
}

void TevSNSSettingArea::readOnPane(pf::Button& button)
{
    if (auto c = paneTextColor())
        pf::setTitleColor(button, *c);
}

std::shared_ptr<pf::TextField> TevSNSSettingArea::addLabel(const std::string& s, double y, double x)
{
    auto l = pf::TextField::labelWithString(s);
    // The width depends on x: in a pane 300 wide, x = 24 leaves 264.
    l->setFrame(pf::Rect(x, y, areaView_->frame().width() - x - 12, 18));
    l->setAutoresizingMask(pf::ViewMinYMargin);
    if (auto c = paneTextColor())
        l->setTextColor(*c);
    areaView_->addSubview(l);
    return l;
}

std::shared_ptr<pf::Matrix> TevSNSSettingArea::addRadioMatrix(const pf::Rect& frame,
                                                              const std::vector<std::pair<long, const char*>>& cells)
{
    auto m = std::make_shared<pf::Matrix>(frame, pf::MatrixMode::Radio, pf::ButtonType::Radio, long(cells.size()), 1);
    m->setAutoresizingMask(pf::ViewMinYMargin);
    for (std::size_t row = 0; row < cells.size(); ++row) {
        auto cell = m->cellAtRow_column(long(row), 0);
        // Panes read the choice back by tag, so rows can be reordered without changing what is
        // stored.
        cell->setTag(cells[row].first);
        cell->setTitle(text(cells[row].second));
        readOnPane(*cell);
    }
    areaView_->addSubview(m);
    return m;
}

std::shared_ptr<pf::PopUpButton> TevSNSSettingArea::addSizePopUp(const pf::Rect& frame, const std::vector<const char*>& ids)
{
    auto popup = std::make_shared<pf::PopUpButton>(frame);
    popup->setAutoresizingMask(pf::ViewMinYMargin);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        popup->addItemWithTitle(text(ids[i]));
        // Tags start at 1, so a stored size of 0 matches no item made here.
        popup->lastItem()->setTag(long(i + 1));
    }
    areaView_->addSubview(popup);
    return popup;
}
