/*
 * Lets the user choose how photos are matched to a log and shows how many photos that choice would
 * place. The choices live in the controls themselves: the getters read the radio matrix, the
 * pop-up and the switch back, so there is no second copy to keep in step. The setters of the three
 * choices end in reloadThumbnails, which runs find_ again and refreshes the count and the OK
 * button. The controls' handlers call those same setters, so a click and a call from code take one
 * path.
 */
#include "plugins/map/TevGPSLogMatchingManualWindowController.h"

#include "platform/TimeZone.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Matrix.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"
#include "sdk/core/ZRFormatString.h"
#include "sdk/core/ZRLocalize.h"

#include <cmath>
#include <cstdio>

namespace {

std::string text(const std::string& id)
{
    auto* l = ZRLocalize::getLocalizeObject();
    return l ? l->getLocalizedString(id) : id;
}

} // namespace

TevGPSLogMatchingManualWindowController::TevGPSLogMatchingManualWindowController() { build(); }

TevGPSLogMatchingManualWindowController::~TevGPSLogMatchingManualWindowController()
{
    if (window_) window_->orderOut();
}

// The sign is written apart from the digits because the whole hours of a small negative offset are
// 0 and would lose it. For -12600 the hours are 12600 / 3600 = 3 and the minutes 210 % 60 = 30,
// giving "-03:30". Odd seconds are dropped.
std::string TevGPSLogMatchingManualWindowController::offsetText(std::int64_t seconds)
{
    const std::int64_t a = seconds < 0 ? -seconds : seconds;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%c%02d:%02d", seconds < 0 ? '-' : '+', int(a / 3600), int(a / 60 % 60));
    return buf;
}

void TevGPSLogMatchingManualWindowController::build()
{
    constexpr double W = 560;
    window_ = pf::Window::windowWithContentRect(pf::Rect(0, 0, W, 262), pf::TitledWindowMask);
    window_->setIdentifier(kWindowIdentifier);
    window_->setTitle(text("IDGZ_KL3_GPS_LOG_MATCHING"));
    const auto content = window_->contentView();
    // The explanation, wrapped to the window's width: a read-only text without scroll bars.
    message_ = std::make_shared<pf::TextView>(pf::Rect(16, 178, W - 32, 70));
    message_->setEditable(false);
    message_->setSelectable(false);
    message_->setDrawsBackground(false);
    message_->setHasVerticalScroller(false);
    message_->setHasHorizontalScroller(false);
    message_->setString(text("IDGM_KL3_TIMEDIFF_DETAIL") + "\n" + text("IDGM_KL3_TIMEDIFF_DETAIL_FOR_TRACK"));
    content->addSubview(message_);

    type_ = std::make_shared<pf::Matrix>(pf::Rect(20, 118, 400, 48), pf::MatrixMode::Radio, pf::ButtonType::Radio, 2, 1);
    type_->cellAtRow_column(0, 0)->setTitle(text("IDGZ_KL3_MATCHING_AUTO"));
    type_->cellAtRow_column(0, 0)->setTag(0);
    type_->cellAtRow_column(1, 0)->setTitle(text("IDGZ_KL3_MATCHING_MANUAL"));
    type_->cellAtRow_column(1, 0)->setTag(1);
    type_->setHandler([this](pf::Control&) { setMatchingType(type_->selectedTag()); });
    content->addSubview(type_);

    offset_ = std::make_shared<pf::PopUpButton>(pf::Rect(426, 118, 120, 24));
    // Both limits are included: 26 hours in quarter-hour steps make 105 items, from "UTC-12:00" to
    // "UTC+14:00".
    for (std::int64_t s = kMinimumOffset; s <= kMaximumOffset; s += kOffsetStep) {
        offset_->addItemWithTitle("UTC" + offsetText(s));
        // The item just added is the last one. Its tag carries the offset in seconds, which
        // gmtOffsetSecond reads back and setGmtOffsetSecond selects by.
        offset_->menu()->itemAtIndex(offset_->menu()->numberOfItems() - 1)->setTag(long(s));
    }
    offset_->setHandler([this](pf::Control&) { setGmtOffsetSecond(offset_->selectedTag()); });
    content->addSubview(offset_);

    rematch_ = std::make_shared<pf::Button>(pf::Rect(20, 86, W - 40, 22), pf::ButtonType::Switch);
    rematch_->setTitle(text("IDGZ_KL3_REMATCHING"));
    rematch_->setHandler([this](pf::Control&) { setEnableRematching(rematch_->state() == 1); });
    content->addSubview(rematch_);

    count_ = pf::TextField::labelWithString("");
    count_->setFrame(pf::Rect(20, 56, W - 40, 20));
    content->addSubview(count_);

    ok_ = std::make_shared<pf::Button>(pf::Rect(W - 116, 14, 96, 28), pf::ButtonType::MomentaryPushIn);
    ok_->setTitle(text("IDGZ_OK"));
    // Ends the modal loop started in runModal, which turns the code into its own result.
    ok_->setHandler([](pf::Control&) { pf::Application::sharedApplication().stopModalWithCode(1); });
    content->addSubview(ok_);
    cancel_ = std::make_shared<pf::Button>(pf::Rect(W - 220, 14, 96, 28), pf::ButtonType::MomentaryPushIn);
    cancel_->setTitle(text("IDGZ_CANCEL"));
    cancel_->setHandler([](pf::Control&) { pf::Application::sharedApplication().stopModalWithCode(0); });
    content->addSubview(cancel_);
    // This has to come last, since it writes to the pop-up, the matrix, the count and the OK
    // button. find_ is still empty here, so the count starts at 0 with OK disabled.
    resetToDefaultValue();
}

std::int64_t TevGPSLogMatchingManualWindowController::matchingType() const { return type_->selectedTag() == 1 ? 1 : 0; }

void TevGPSLogMatchingManualWindowController::setMatchingType(std::int64_t type)
{
    type_->selectCellWithTag(type == 1 ? 1 : 0);
    changeMatchingType();
}

std::int64_t TevGPSLogMatchingManualWindowController::gmtOffsetSecond() const { return offset_->selectedTag(); }

void TevGPSLogMatchingManualWindowController::setGmtOffsetSecond(std::int64_t seconds)
{
    // Rounds to the nearest step, so 20000 gives 22 * 900 = 19800 (+05:30). Both limits are
    // multiples of the step, so after the clamp the value still has an item with that tag in the
    // pop-up.
    std::int64_t s = std::llround(double(seconds) / double(kOffsetStep)) * kOffsetStep;
    s = std::max(kMinimumOffset, std::min(kMaximumOffset, s));
    offset_->selectItemWithTag(long(s));
    reloadThumbnails();
}

bool TevGPSLogMatchingManualWindowController::enableRematching() const { return rematch_->state() == 1; }

void TevGPSLogMatchingManualWindowController::setEnableRematching(bool on)
{
    rematch_->setState(on ? 1 : 0);
    reloadThumbnails();
}

void TevGPSLogMatchingManualWindowController::resetToDefaultValue()
{
    // Each of the two calls runs the trial again; the second one sees both new values. The
    // rematching switch is not touched.
    setGmtOffsetSecond(pf::TimeZone::system().offsetAt(pf::Date::now()));
    setMatchingType(0);
}

void TevGPSLogMatchingManualWindowController::changeMatchingType()
{
    // The offset counts only in the manual type. In the automatic type it is greyed but its
    // selection is not changed here.
    offset_->setEnabled(matchingType() == 1);
    reloadThumbnails();
}

void TevGPSLogMatchingManualWindowController::reloadThumbnails()
{
    // Without find_ the list is empty, which disables OK. The list is kept for selectedThumbnails,
    // so after OK the owner reads the result of the latest trial.
    targets_ = find_ ? find_() : std::vector<TevKV3ThumbnailRef>();
    count_->setStringValue(ZRFormatString(text("IDGZ_KL3_MATCHING_PHOTO_COUNT"), {std::to_string(targets_.size())}));
    ok_->setEnabled(!targets_.empty());
}

std::int64_t TevGPSLogMatchingManualWindowController::runModal()
{
    // Setting find_ does not run it, so the count and the OK button are brought up to date before
    // the window appears.
    reloadThumbnails();
    window_->center();
    const pf::ModalResponse code = pf::Application::sharedApplication().runModalForWindow(*window_);
    window_->orderOut();
    return code == 1 ? 1 : 0;
}
