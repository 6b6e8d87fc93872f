/*
 * Builds a small status view on demand and keeps it current by polling the export job manager. The
 * first request for the view creates the subviews and registers for two job notices: the added
 * notice starts a repeating timer, whose ticks rewrite the count, the stop icon and the bar, and
 * the finished notice ends it. The subviews exist only once view_ has been built, so the methods
 * that draw build or check it first. The object must be owned by a shared_ptr, since the click and
 * the timer reach it through weak_from_this.
 */
#include "app/browse/TevStatusBarExternalProcessViewController.h"

#include "platform/MainQueue.h"
#include "platform/RunLoop.h"
#include "platform/Timer.h"
#include "platform/ui/Event.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "sdk/core/ZRFormatString.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/operations/TevOperationQueue.h"
#include "sdk/shellparts/TevExportJobProgressWindowController.h"
#include "sdk/ui/TevKV3View.h"
#include "sdk/ui/TevSkinImageComposer.h"
#include "sdk/ui/TevSkinProgressIndicator.h"
#include "sdk/ui/ZRSkin.h"
#include "sdk/ui/ZRSkinStaticTextField.h"

#include <cmath>

namespace {

std::string text(const char* id)
{
    auto* loc = ZRLocalize::getLocalizeObject();
    return loc ? loc->getLocalizedString(id) : std::string(id);
}

// Left edge of the message: the stop icon spans x 2 to 14, which leaves a gap of 4.
constexpr double kLabelX = 18;

// The whole indicator answers a click.
class ClickableView : public TevKV3View {
public:
    using TevKV3View::TevKV3View;
    std::function<void()> onClick;
    void mouseDown(pf::Event&) override
    {
        if (onClick)
            onClick();
    }
};

} // namespace

TevStatusBarExternalProcessViewController::TevStatusBarExternalProcessViewController()
    : processingString_(text("IDGM_KV2_PROCESSING_2"))
    , stopString_(text("IDGZ_ZR5_STOP"))
{
}

// The observers were registered with a bare pointer to this object, so they have to go with it.
// Invalidating the timer ends it now instead of at its next tick, where its closure would find the
// weak pointer empty.
TevStatusBarExternalProcessViewController::~TevStatusBarExternalProcessViewController()
{
    pf::NotificationCenter::defaultCenter().removeObserver(this);
    if (progressTimer_)
        progressTimer_->invalidate();
}

// A manager given through setJobManager wins; otherwise the shared queue is asked on each call,
// and the answer is null when there is no queue.
TevExportJobManager* TevStatusBarExternalProcessViewController::manager() const
{
    if (manager_)
        return manager_;
    auto queue = TevOperationQueue::sharedQueue();
    return queue ? queue->exportJobManager() : nullptr;
}

void TevStatusBarExternalProcessViewController::registerObservers()
{
    if (observing_)
        return;
    observing_ = true;
    // Notices can be posted from a worker thread while the handlers touch views, so both are
    // wrapped to run on the main thread.
    auto onMain = [this](void (TevStatusBarExternalProcessViewController::*handler)(const pf::Notification&)) { return pf::onMainThread(this, handler); };
    auto& center = pf::NotificationCenter::defaultCenter();
    center.addObserver_selector_name_object(
        this, onMain(&TevStatusBarExternalProcessViewController::addedJobNotification), kTevExportAddedJobNotification,
        nullptr);
    center.addObserver_selector_name_object(
        this, onMain(&TevStatusBarExternalProcessViewController::allJobsFinishedNotification),
        kTevExportAllJobsFinishedNotification, nullptr);
}

void TevStatusBarExternalProcessViewController::StatusBarExternalProcessView()
{
    // view_ is set by the time addedJobNotification is called at the end, so its nested call
    // returns here instead of building again.
    if (view_)
        return;
    registerObservers();
    auto view = std::make_shared<ClickableView>(pf::Rect(0, 0, 200, 20));
    // The view owns this closure and the controller owns the view; a strong pointer here would
    // make a cycle that keeps both alive.
    std::weak_ptr<pf::Object> weak = weak_from_this();
    view->onClick = [weak] {
        if (auto self = std::static_pointer_cast<TevStatusBarExternalProcessViewController>(weak.lock()))
            self->showProgressWindow(self.get());
    };
    view_ = view;

    stopIconView_ = std::make_shared<TevKV3View>(pf::Rect(2, 4, 12, 12));
    stopIconView_->setImageComposer(TevSkinImageComposer::skinImageComposerWithSkinKey("TEV_IDI_STOP_ICON_BATCH"));
    stopIconView_->setHidden(true);
    view_->addSubview(stopIconView_);

    messageLabel_ = std::make_shared<ZRSkinStaticTextField>();
    messageLabel_->setFont(ZRSkin::controlFont());
    messageLabel_->setFrame(pf::Rect(kLabelX, 2, 60, 16));
    view_->addSubview(messageLabel_);

    // The x of 88 is provisional: updateFrames moves the bar to 10 past the measured message.
    progressIndicator_ = std::make_shared<TevSkinProgressIndicator>(pf::Rect(kLabelX + 70, 4, 80, 20));
    pf::Rect bar = progressIndicator_->frame();
    progressIndicator_->setFrame(pf::Rect(bar.minX(), bar.minY(), bar.width(), 12));
    progressIndicator_->setBarMargin(3);
    progressIndicator_->setSkinKey("TEV_IDC_STATUSBAR_PROGRESS_BAR");
    progressIndicator_->setFrameKey("TEV_IDC_STATUSBAR_PROGRESS_RAIL");
    progressIndicator_->notifyControlIsCreated();
    progressIndicator_->setNeedsDisplay();
    view_->addSubview(progressIndicator_);

    messageLabel_->setStringValue(text("IDGZ_KL3_WAITTING_EXPORT_IN_BACKGROUND"));
    updateFrames();
    // Made on the first job's notice: that job is followed too.
    if (TevExportJobManager* jobs = manager(); jobs && jobs->remainJobCount() > 0)
        addedJobNotification(pf::Notification(kTevExportAddedJobNotification));
}

pf::View* TevStatusBarExternalProcessViewController::view()
{
    StatusBarExternalProcessView();
    return view_.get();
}

std::shared_ptr<pf::View> TevStatusBarExternalProcessViewController::viewRef()
{
    StatusBarExternalProcessView();
    return view_;
}

void TevStatusBarExternalProcessViewController::addedJobNotification(const pf::Notification&)
{
    StatusBarExternalProcessView();
    // One running timer serves any number of jobs; a timer that was invalidated is replaced.
    if (progressTimer_ && progressTimer_->isValid())
        return;
    std::weak_ptr<pf::Object> weak = weak_from_this();
    progressTimer_ = pf::Timer::timerWithTimeInterval_target_repeats(
        0.1, this,
        [weak](pf::Timer& t) {
            if (auto self = std::static_pointer_cast<TevStatusBarExternalProcessViewController>(weak.lock()))
                self->progressTimerProc(&t);
            else
                t.invalidate();
        },
        true);
    // The timer joins the run loop of the calling thread, so this has to run on the main thread,
    // as the wrapped observer does.
    pf::RunLoop::currentRunLoop().addTimer_forMode(progressTimer_, pf::kRunLoopCommonModes);
}

void TevStatusBarExternalProcessViewController::progressTimerProc(pf::Timer*)
{
    TevExportJobManager* jobs = manager();
    if (!jobs || !view_)
        return;
    const std::uint32_t remain = jobs->remainJobCount();
    const bool suspended = jobs->suspended();
    messageLabel_->setStringValue(
        ZRFormatString("%@ (%d)", {suspended ? stopString_ : processingString_, std::int64_t(remain)}));
    if (stopIconView_->isHidden() != !suspended)
        stopIconView_->setHidden(!suspended);
    auto current = jobs->currentJob();
    progressIndicator_->setDoubleValue(current ? current->jobProgressValue() : 0);
    updateFrames();
}

void TevStatusBarExternalProcessViewController::allJobsFinishedNotification(const pf::Notification&)
{
    StatusBarExternalProcessView();
    // The notice comes over from a worker: a job added meanwhile keeps the indicator running.
    if (TevExportJobManager* jobs = manager(); jobs && jobs->remainJobCount() > 0)
        return;
    // A timer left running would overwrite the finished text and the full bar at its next tick.
    if (progressTimer_) {
        progressTimer_->invalidate();
        progressTimer_.reset();
    }
    progressIndicator_->setDoubleValue(100);
    messageLabel_->setStringValue(text("IDGZ_KV2_FINISH_2"));
    updateFrames();
    if (!stopIconView_->isHidden())
        stopIconView_->setHidden(true);
}

void TevStatusBarExternalProcessViewController::updateFrames()
{
    if (!view_)
        return;
    // The skin's text colour unless it would not read on the bar behind.
    messageColor_ = ZRSkin::readableTextColor(ZRSkin::currentTextColor().value_or(pf::Color::controlTextColor()),
                                              TevBackgroundColorBehindView(*messageLabel_));
    messageLabel_->setTextColor(messageColor_);
    const pf::Rect label = messageLabel_->frame();
    // Widths follow the text: one measured at 71.3 gives 72 + 6 = 78, so the bar starts at 18 + 78
    // + 10 = 106 and, being 80 wide, makes the view 106 + 80 + 8 = 194.
    const double width = std::ceil(ZRSkin::controlFont().sizeOfString(messageLabel_->stringValue()).width) + 6;
    messageLabel_->setFrame(pf::Rect(label.minX(), label.minY(), width, label.height()));
    const pf::Rect bar = progressIndicator_->frame();
    const double barX = label.minX() + width + 10;
    progressIndicator_->setFrameOrigin(pf::Point(barX, bar.minY()));
    const pf::Rect frame = view_->frame();
    view_->setFrameSize(pf::Size(barX + bar.width() + 8, frame.height()));
    // The view's width has just been set anew, so a parent that lays out its subviews has to place
    // them again.
    if (auto* parent = dynamic_cast<TevKV3View*>(view_->superview()))
        parent->layoutSubviewsWithLayoutManager();
}

void TevStatusBarExternalProcessViewController::showProgressWindow(pf::Object*)
{
    StatusBarExternalProcessView();
    auto window = TevExportJobProgressWindowController::sharedController();
    window->setJobManager(manager());
    const pf::Rect b = view_->bounds();
    // The null target converts to window coordinates, which then become screen coordinates, as the
    // progress window is positioned on the screen; with no window the second step is left out.
    pf::Point corner = view_->convertPoint_toView(pf::Point(b.minX() + b.width(), b.minY() + b.height()), nullptr);
    if (auto* w = view_->window())
        corner = w->convertBaseToScreen(corner);
    window->setBottomRightLocation(corner);
    if (isProgressWindowVisible())
        window->close();
    else
        window->showWindow(nullptr);
}

bool TevStatusBarExternalProcessViewController::isProgressWindowVisible()
{
    // Without a shared controller no progress window can be showing, so it is not asked for one.
    if (!TevExportJobProgressWindowController::hasSharedController())
        return false;
    auto* w = TevExportJobProgressWindowController::sharedController()->window();
    return w && w->isVisible();
}

void TevStatusBarExternalProcessViewController::closeProgressWindow()
{
    if (isProgressWindowVisible())
        TevExportJobProgressWindowController::sharedController()->close();
}
