/*
 * Shows one small banner window and runs an action when it is clicked. showMessage() and both
 * requestNotify() forms first store the icon, group and action, then reach present(), which lays
 * out the panel, brings it to the front and restarts the close timer. A click, the timer or a
 * caller ends in closeBanner(), which resets the group and action. There is a single set of
 * fields, so a new request replaces whatever is showing.
 */
#include "sdk/shellparts/TevAsyncNotifyWindowController.h"

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "sdk/ui/TevSkinImageView.h"

namespace {
constexpr double kWidth = 340, kHeight = 64, kMargin = 12, kIcon = 32;

// Laid over the banner's text: a click anywhere on the banner is the banner's click.
class BannerView : public pf::View {
public:
    // The owner is held by plain reference, so this view must not outlive the controller.
    BannerView(const pf::Rect& frame, TevAsyncNotifyWindowController& owner) : pf::View(frame), owner_(owner) {}
    void mouseDown(pf::Event&) override {}
    void mouseUp(pf::Event&) override { owner_.bannerClicked(); }

private:
    TevAsyncNotifyWindowController& owner_;
};
} // namespace

// Only a pointer is static, so no destructor runs for the controller at exit. The first call makes
// it, once even if threads race.
const std::shared_ptr<TevAsyncNotifyWindowController>& TevAsyncNotifyWindowController::sharedController()
{
    // Kept to the end of the process: its window must not outlive the toolkit at exit.
    static const auto* shared = new std::shared_ptr<TevAsyncNotifyWindowController>(std::make_shared<TevAsyncNotifyWindowController>());
    return *shared;
}

TevAsyncNotifyWindowController::TevAsyncNotifyWindowController() = default;

TevAsyncNotifyWindowController::~TevAsyncNotifyWindowController()
{
    // The timer's callback captures this, so it must not fire after the controller is gone.
    if (closeTimer_)
        closeTimer_->invalidate();
}

pf::WindowRef TevAsyncNotifyWindowController::loadWindow()
{
    auto panel = std::make_shared<pf::Panel>(pf::Rect(0, 0, kWidth, kHeight), pf::BorderlessWindowMask);
    panel->setIdentifier("TevAsyncNotifyWindow");
    panel->setFloatingPanel(true);
    panel->setBackgroundColor(pf::Color::colorWithCalibratedWhite(0.15, 0.92));
    icon_ = std::make_shared<TevSkinImageView>(pf::Rect(kMargin, (kHeight - kIcon) / 2, kIcon, kIcon));
    icon_->setHidden(true);
    label_ = pf::TextField::labelWithString("");
    label_->setFrame(pf::Rect(kMargin, kMargin, kWidth - 2 * kMargin, kHeight - 2 * kMargin));
    label_->setTextColor(pf::Color::whiteColor());
    label_->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewHeightSizable);
    panel->contentView()->addSubview(icon_);
    panel->contentView()->addSubview(label_);
    // Added last so that it lies above the icon and the label and receives their clicks; the mask
    // keeps it covering the whole panel on a resize.
    auto clickArea = std::make_shared<BannerView>(pf::Rect(0, 0, kWidth, kHeight), *this);
    clickArea->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewHeightSizable);
    panel->contentView()->addSubview(clickArea);
    return panel;
}

void TevAsyncNotifyWindowController::requestNotify(const std::string& message, double seconds, long groupTag,
                                                   std::function<void()> onClick)
{
    // This form has no icon, so the one left by an earlier request is cleared before present()
    // reads it.
    iconName_.clear();
    notify(message, seconds, groupTag, std::move(onClick));
}

void TevAsyncNotifyWindowController::requestNotify(TevAsyncNotify request)
{
    iconName_ = request.iconName;
    notify(request.message, request.displaySeconds, 0, std::move(request.action));
}

void TevAsyncNotifyWindowController::notify(const std::string& message, double seconds, long groupTag,
                                            std::function<void()> onClick)
{
    // The duration stays set after the banner closes, and a later showMessage() uses it again.
    displaySeconds_ = seconds;
    groupTag_ = groupTag;
    onClick_ = std::move(onClick);
    present(message);
}

void TevAsyncNotifyWindowController::bannerClicked()
{
    // The action may request another banner: it runs on its own copy.
    auto action = std::move(onClick_);
    // A moved-from std::function has an unspecified value, hence the explicit reset. The banner
    // closes before the action runs; the other way round, closeBanner() would take down a banner
    // that the action had just requested.
    onClick_ = nullptr;
    closeBanner();
    if (action)
        action();
}

void TevAsyncNotifyWindowController::showMessage(const std::string& message)
{
    iconName_.clear();
    groupTag_ = 0;
    onClick_ = nullptr;
    present(message);
}

void TevAsyncNotifyWindowController::present(const std::string& message)
{
    pf::Window* w = window();
    if (!w)
        return;
    // The icon, when the request names one, at the left; the text after it.
    const bool icon = !iconName_.empty();
    if (icon)
        icon_->setSkinKey(iconName_);
    icon_->setHidden(!icon);
    // With an icon the text starts at 12 + 32 + 10 = 54 and is 340 - 54 - 12 = 274 wide; without
    // one it starts at 12 and is 316 wide.
    const double x = icon ? kMargin + kIcon + 10 : kMargin;
    label_->setFrame(pf::Rect(x, kMargin / 2, kWidth - x - kMargin, kHeight - kMargin));
    label_->setStringValue(message);
    const pf::Rect vis = pf::Screen::mainScreen().visibleFrame();
    // For a visible frame of 1920 by 1080 at the origin, the panel's corner lands at x = 1568, y =
    // 1004, a margin of 12 from both edges.
    w->setFrame(pf::Rect(vis.maxX() - kWidth - kMargin, vis.maxY() - kHeight - kMargin, kWidth, kHeight));
    w->orderFront();
    // The previous banner's timer must go first: a 5 second timer started 3 seconds ago would
    // close the new banner after 2.
    if (closeTimer_)
        closeTimer_->invalidate();
    closeTimer_ = nullptr;
    // Zero or a negative duration sets no timer, so the banner stays until it is clicked or
    // closed.
    if (displaySeconds_ > 0)
        closeTimer_ = pf::Timer::scheduledTimerWithTimeInterval_target_repeats(
            displaySeconds_, this, [this](pf::Timer&) { closeBanner(); }, false);
}

// The label doesn't exist until loadWindow() has run.
std::string TevAsyncNotifyWindowController::message() const { return label_ ? label_->stringValue() : std::string(); }

void TevAsyncNotifyWindowController::closeBanner()
{
    if (closeTimer_)
        closeTimer_->invalidate();
    closeTimer_ = nullptr;
    close();
    groupTag_ = 0;
    onClick_ = nullptr;
}
