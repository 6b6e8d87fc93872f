/*
 * Builds the row for one upload operation on first use and then polls that operation with a
 * repeating timer. UploadTaskView creates the controls, draws the present state through
 * updateProgress and starts the timer only if more changes are expected; each tick runs
 * updateProgress again, which drops the timer at a final state. The string action_ decides what
 * the single button does, and the presence of progressTimer_ tells the menu whether this upload
 * can still be cancelled. The operation must be set before the view is built, because no later
 * step fills in the name or image or starts the timer.
 */
#include "app/properties/jobs/TevUploadTaskViewController.h"

#include "app/browse/ZRBrowsWindowController.h"
#include "app/properties/jobs/TevBrowseExtensionUploadTask.h"
#include "app/properties/jobs/TevExportJobProgressViewLayoutManager.h"
#include "platform/RunLoop.h"
#include "platform/Timer.h"
#include "platform/Workspace.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TextField.h"
#include "sdk/core/ZRFormatString.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/operations/TevOperationQueue.h"
#include "sdk/ui/TevKV3View.h"
#include "sdk/ui/TevSkinProgressIndicator.h"
#include "sdk/ui/ZRSkin.h"
#include "sdk/ui/ZRSkinStaticTextField.h"

namespace {

std::string text(const char* id)
{
    // Without a localization object the id itself is shown.
    auto* loc = ZRLocalize::getLocalizeObject();
    return loc ? loc->getLocalizedString(id) : std::string(id);
}

long remainingUploads()
{
    // The count covers the whole shared queue, not just this row's upload; without a queue it is
    // 0, which disables the cancel-all menu item.
    auto queue = TevOperationQueue::sharedQueue();
    return queue ? queue->remainUploadOperationsCount() : 0;
}

// Only web pages go to the browser: a service's answer never opens a file or a program.
bool isWebAddress(const std::string& url)
{
    auto starts = [&](const char* scheme) {
        const std::string s(scheme);
        if (url.size() <= s.size())
            return false;
        for (std::size_t i = 0; i < s.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(url[i])) != s[i])
                return false;
        return true;
    };
    return starts("http://") || starts("https://");
}

} // namespace

TevUploadTaskViewController::TevUploadTaskViewController() = default;

TevUploadTaskViewController::~TevUploadTaskViewController()
{
    // The menu was given a plain pointer to this row and is handed out through contextMenu(), so
    // it can outlive the row.
    if (contextMenu_)
        contextMenu_->setDelegate(nullptr);
    if (progressTimer_)
        progressTimer_->invalidate();
}

// Whole files give the first part and the current file's percentage p the second: with c 1, t 4
// and p 50 the result is 25 + 12 = 37. Each division truncates separately, and a total below 1
// returns 0 before any division.
std::int64_t TevUploadTaskViewController::percentage(std::int64_t c, std::int64_t t, std::int64_t p)
{
    return t < 1 ? 0 : c * 100 / t + p / t;
}

std::shared_ptr<pf::View> TevUploadTaskViewController::view()
{
    UploadTaskView();
    return view_;
}

void TevUploadTaskViewController::UploadTaskView()
{
    // Later calls leave the row as it is, so the controls, handlers and timer are created once.
    if (view_)
        return;
    const double width = 600, height = kRowHeight, buttonsWidth = 170;
    view_ = std::make_shared<TevKV3View>(pf::Rect(0, 0, width, height));
    view_->setAutoresizingMask(pf::ViewWidthSizable);
    auto progress = std::make_shared<pf::View>(pf::Rect(0, 0, width - buttonsWidth, height));
    progress->setAutoresizingMask(pf::ViewWidthSizable);
    view_->addSubview(progress);
    imageView_ = std::make_shared<pf::ImageView>(pf::Rect(8, 8, 40, 40));
    imageView_->setImageScaling(pf::ImageScaling::ProportionallyUpOrDown);
    progress->addSubview(imageView_);
    auto label = [&](const pf::Rect& r) {
        auto f = std::make_shared<ZRSkinStaticTextField>();
        f->setFrame(r);
        f->setFont(ZRSkin::controlFont());
        f->setAutoresizingMask(pf::ViewWidthSizable);
        progress->addSubview(f);
        return f;
    };
    serviceNameField_ = label(pf::Rect(56, 32, width - buttonsWidth - 64, 17));
    progressValueField_ = label(pf::Rect(56, 14, width - buttonsWidth - 64, 17));
    progressIndicator_ = std::make_shared<TevSkinProgressIndicator>(pf::Rect(56, 4, width - buttonsWidth - 64, 10));
    progressIndicator_->setAutoresizingMask(pf::ViewWidthSizable);
    progress->addSubview(progressIndicator_);
    auto buttons = std::make_shared<pf::View>(pf::Rect(width - buttonsWidth, 0, buttonsWidth, height));
    buttons->setAutoresizingMask(pf::ViewMinXMargin);
    view_->addSubview(buttons);
    // The handlers are stored in controls this row owns, so a strong pointer in them would keep
    // the row alive forever. The row must already be held by a shared_ptr here; otherwise the weak
    // pointer is empty and the handlers do nothing.
    std::weak_ptr<pf::Object> weak = weak_from_this();
    auto self = [weak] { return std::static_pointer_cast<TevUploadTaskViewController>(weak.lock()); };
    cancelButton_ = std::make_shared<pf::Button>(pf::Rect(8, 14, 154, 28));
    cancelButton_->setFont(ZRSkin::controlFont());
    cancelButton_->setTitle(text("IDGZ_CANCEL"));
    cancelButton_->setHandler([self](pf::Control& sender) {
        auto s = self();
        if (!s)
            return;
        // The action is read at click time, so one handler serves both before and after
        // updateProgress switches action_.
        if (s->action_ == "openWithBrowser:")
            s->openWithBrowser(&sender);
        else
            s->cancel(&sender);
    });
    buttons->addSubview(cancelButton_);

    contextMenu_ = pf::Menu::menuWithTitle("uploadTaskRowMenu");
    auto cancelItem = pf::MenuItem::itemWithTitle(text("IDGZ_CANCEL"), "cancel:");
    cancelItem->setHandler([self](pf::MenuItem& item) {
        if (auto s = self())
            s->cancel(&item);
    });
    contextMenu_->addItem(cancelItem);
    auto allItem = pf::MenuItem::itemWithTitle(text("IDGZ_KL3_CANCEL_ALL_UPLOADS"), "cancelAllTasks:");
    allItem->setHandler([self](pf::MenuItem& item) {
        if (auto s = self())
            s->cancelAllTasks(&item);
    });
    contextMenu_->addItem(allItem);
    contextMenu_->setDelegate(this);

    if (operation_) {
        if (const std::string name = operation_->serviceName(); !name.empty())
            serviceNameField_->setStringValue(name);
        if (auto image = std::dynamic_pointer_cast<pf::Image>(operation_->serviceImage()))
            imageView_->setImage(image);
        const std::int64_t c = operation_->currentCount(), t = operation_->totalCount();
        // The test for a nonzero total keeps 0 of 0 from counting as all sent.
        const bool allSent = c >= t && t != 0;
        // Drawn before the timer exists, so the row shows the present state without waiting for a
        // first tick.
        updateProgress(nullptr);
        // A row built after the last file but before the end follows it to its final state; a row
        // of a task that failed or was cancelled already shows that state and needs no timer.
        const bool ended = operation_->hasFailed() || operation_->isCancelled();
        if (!ended && (!allSent || !operation_->isFinished())) {
            progressTimer_ = pf::Timer::timerWithTimeInterval_target_repeats(
                0.01, this,
                [weak](pf::Timer& timer) {
                    if (auto s = std::static_pointer_cast<TevUploadTaskViewController>(weak.lock()))
                        s->updateProgress(&timer);
                    else
                        timer.invalidate();
                },
                true);
            pf::RunLoop::currentRunLoop().addTimer_forMode(progressTimer_, pf::kRunLoopCommonModes);
        }
    }
    view_->setMenu(contextMenu_);
    // The two containers get the same menu as the row view.
    for (const auto& v : view_->subviews())
        v->setMenu(contextMenu_);
    auto layout = std::make_shared<TevExportJobProgressViewLayoutManager>();
    // The indicator's superview is the progress container made above; the layout manager shares
    // its ownership.
    layout->setProgressContainerView(progressIndicator_->superview()->sharedFromThis());
    layout->setButtonContainerView(buttons);
    view_->addLayoutManager(layout);
}

// Stops both the timer that fired, if any, and the stored one, which may be the same. The reset
// matters as well, since validateMenuItem reads a null progressTimer_ as no longer cancellable.
void TevUploadTaskViewController::forgetTimer(pf::Timer* fired)
{
    if (fired)
        fired->invalidate();
    if (progressTimer_)
        progressTimer_->invalidate();
    progressTimer_.reset();
}

void TevUploadTaskViewController::updateProgress(pf::Timer* timer)
{
    // The controls exist only after UploadTaskView has run.
    if (!operation_ || !view_)
        return;
    const std::int64_t p = operation_->progressValue(), c = operation_->currentCount(), t = operation_->totalCount();
    const std::int64_t percent = percentage(c, t, p);
    // An ended task shows its end at once, while its queue thread still winds down; its
    // bar shows what went before the end.
    if (operation_->hasFailed() || operation_->isCancelled()) {
        progressIndicator_->setDoubleValue(double(percent));
        // Failure wins over cancellation when both are set.
        const bool failed = operation_->hasFailed();
        progressValueField_->setStringValue(text(failed ? "IDGM_ZR5_ERR_COMSRV" : "IDGZ_KL3_UPLOAD_CANCELED"));
        cancelButton_->setTitle(text("IDGZ_CANCEL"));
        cancelButton_->setEnabled(false);
        forgetTimer(timer);
        return;
    }
    // The count c is of completed files, so the text shows c + 1: with c 0 and t 5 it reads file 1
    // of 5.
    if ((t == 0 || c < t) && operation_->isExecuting()) {
        progressIndicator_->setDoubleValue(double(percent));
        progressValueField_->setStringValue(
            ZRFormatString(text("IDGM_KV2_UPLOADING_FILES_FORMAT"), {std::int64_t(c + 1), std::int64_t(t)}));
        return;
    }
    // When all files are counted but the operation has not finished, neither branch runs and the
    // row keeps its last text until a later tick.
    if (operation_->isFinished()) {
        // A fixed 100 is used because percentage can pass it: c and t of 4 with p still at 100
        // would give 125.
        progressIndicator_->setDoubleValue(100);
        forgetTimer(timer);
        cancelButton_->setTitle(text("IDGZ_KL3_CHECK_WEB_BROWSER"));
        action_ = "openWithBrowser:";
        progressValueField_->setStringValue(text("IDGM_KV2_UPLOAD_IS_COMPLATE"));
    }
}

void TevUploadTaskViewController::cancel(pf::Object*)
{
    // Only a waiting or running upload goes on; a repeated click or an already ended task changes
    // nothing.
    if (!operation_ || !(operation_->isExecuting() || operation_->isReady()) || operation_->isCancelled() ||
        operation_->isFinished())
        return;
    cancelButton_->setEnabled(false);
    operation_->cancel();
    // Refreshes the row right away instead of at the next tick; once the operation reports itself
    // cancelled, this also drops the timer.
    updateProgress(nullptr);
}

void TevUploadTaskViewController::openWithBrowser(pf::Object*)
{
    const std::string url = operation_ ? operation_->completePageURL() : std::string();
    if (url.empty() || !isWebAddress(url))
        return;
    if (auto opened = pf::Workspace::sharedWorkspace().openURL(url); !opened)
        return; // the browser reports its own failure
}

void TevUploadTaskViewController::cancelAllTasks(pf::Object* sender)
{
    if (!browse_)
        return;
    // The window may be showing another kind of browse view, in which case the cast gives null and
    // nothing is cancelled.
    if (auto* list = dynamic_cast<TevBrowseExtensionUploadTask*>(browse_->browseExtension().get()))
        list->cancelAll(sender);
}

void TevUploadTaskViewController::menuNeedsUpdate(pf::Menu& menu)
{
    // Enabled states are recomputed at each menu update, since the upload and the queue change
    // between openings.
    for (const auto& item : menu.itemArray())
        item->setEnabled(validateMenuItem(*item));
}

bool TevUploadTaskViewController::validateMenuItem(pf::MenuItem& item)
{
    // The timer stands for an upload that has not reached a final state, so the item goes off
    // together with it.
    if (item.action() == "cancel:")
        return progressTimer_ != nullptr;
    if (item.action() == "cancelAllTasks:")
        return remainingUploads() != 0;
    return true;
}
