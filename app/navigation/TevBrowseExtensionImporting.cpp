/*
 * Puts up the page shown while an import runs and keeps it in step with the shared operation
 * queue. The view controller builds its views on first use and hands button presses to its
 * delegate, the browse view that holds it. show() empties the document view, inserts the page and
 * starts a repeating timer; each tick reads the import from the queue and writes its counts and
 * folder into the controller's fields, until the work is done, the user cancels or hide() stops
 * the timer. Errors arrive by notification or are found by show(), and the import's first error is
 * cleared once handled so that it is not announced again.
 */
#include "app/navigation/TevBrowseExtensionImporting.h"

#include "app/navigation/TevBrowseViewHost.h"
#include "app/navigation/TevSourceList.h"
#include "platform/MainQueue.h"
#include "platform/Path.h"
#include "platform/RunLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/ProgressIndicator.h"
#include "platform/ui/TextField.h"
#include "sdk/catalogue/TevKV3ImportOperation.h"
#include "sdk/core/ZRFormatString.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/operations/TevOperationQueue.h"
#include "sdk/thumbnails/TevKV3DocumentView.h"
#include "sdk/ui/TevKV3View.h"
#include "sdk/ui/TevSkinColorComposer.h"
#include "sdk/ui/ZRAlertDialogController.h"
#include "sdk/ui/ZRSkin.h"
#include "sdk/ui/ZRSkinStaticTextField.h"

#include <cmath>

namespace {

std::string text(const char* id) { return ZRAlertDialogController::localized(id); }

constexpr double kPageWidth = 520, kPageHeight = 260, kBarHeight = 30;

// The left and right margins are both flexible and the width is not, so a field keeps its size and
// stays centred when its parent grows.
std::shared_ptr<ZRSkinStaticTextField> field(const pf::Rect& frame)
{
    auto f = std::make_shared<ZRSkinStaticTextField>(frame);
    f->setFont(ZRSkin::controlFont());
    f->setAlignment(pf::TextAlignment::Center);
    f->setAutoresizingMask(pf::ViewMinXMargin | pf::ViewMaxXMargin);
    f->setTextColorIDs(0x10000061, 0x10000062);
    return f;
}

// Null in three cases that callers do not tell apart: no shared queue, an empty import slot, or an
// operation there of another type.
std::shared_ptr<TevKV3ImportOperation> runningImport()
{
    auto queue = TevOperationQueue::sharedQueue();
    return queue ? std::dynamic_pointer_cast<TevKV3ImportOperation>(queue->importOperation()) : nullptr;
}

// The import in either slot (a scan import imports itself).
std::shared_ptr<TevKV3ImportOperation> currentImport()
{
    // The import slot wins over the scan slot when both are filled; progress() follows the same
    // order.
    if (auto op = runningImport())
        return op;
    auto queue = TevOperationQueue::sharedQueue();
    return queue ? std::dynamic_pointer_cast<TevKV3ImportOperation>(queue->scanImportOperation()) : nullptr;
}

} // namespace

// ---- the page

const std::shared_ptr<pf::View>& TevBrowseExtensionImportingViewController::view()
{
    // Built once, on the first call. The other methods call view() before they touch a control,
    // because the control pointers are null until then.
    if (!view_)
        loadBEImporting();
    return view_;
}

const std::shared_ptr<TevKV3View>& TevBrowseExtensionImportingViewController::toolbar()
{
    // Called for its side effect: toolbar_ is made at the end of loadBEImporting(), so reading it
    // without this could return null.
    view();
    return toolbar_;
}

void TevBrowseExtensionImportingViewController::loadBEImporting()
{
    // The page is 290 high: the guide takes y 0 to 260 and the navigation bar y 260 to 290.
    auto page = std::make_shared<TevKV3View>(pf::Rect(0, 0, kPageWidth, kPageHeight + kBarHeight));
    page->setColorComposer(TevSkinColorComposer::skinColorComposerWithSkinID(0x1000006e));
    page->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewHeightSizable);
    view_ = page;
    // The button handlers hold the controller weakly. It owns the buttons, so a strong pointer in
    // a handler would form a cycle and neither would be freed. weak_from_this() also needs the
    // controller to be held by a shared_ptr already, which rules out calling this from a
    // constructor.
    std::weak_ptr<pf::Object> weak = weak_from_this();
    auto self = [weak] { return std::static_pointer_cast<TevBrowseExtensionImportingViewController>(weak.lock()); };

    navigationBarView_ = std::make_shared<TevKV3View>(pf::Rect(0, kPageHeight, kPageWidth, kBarHeight));
    navigationBarView_->setColorComposer(TevSkinColorComposer::skinColorComposerWithSkinID(0x10000075));
    navigationBarView_->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewMinYMargin);
    // The bar has to be added before the guide: addIntoDocumentView() finds the guide as subview
    // 1.
    page->addSubview(navigationBarView_);
    backButton_ = std::make_shared<pf::Button>(pf::Rect(6, 4, 98, 22));
    backButton_->setTitle(text("IDGZ_KV2_GO_BACK"));
    backButton_->setHandler([self](pf::Control& c) {
        if (auto s = self())
            s->goBack(&c);
    });
    navigationBarView_->addSubview(backButton_);
    auto title = std::make_shared<ZRSkinStaticTextField>(pf::Rect(120, 6, 300, 18));
    title->setFont(ZRSkin::controlFont());
    title->setStringValue(text("IDGZ_KL3_SOUCE_AREA_IMPORTING"));
    navigationBarView_->addSubview(title);

    // The centred guide: the folder, its progress, the overall progress, cancel.
    auto guide = std::make_shared<pf::View>(pf::Rect(0, 0, kPageWidth, kPageHeight));
    guide->setAutoresizingMask(pf::ViewMinXMargin | pf::ViewMaxXMargin | pf::ViewMinYMargin | pf::ViewMaxYMargin);
    page->addSubview(guide);
    // With w = 440 the folder bar runs from x 40 to 410 and its percentage field from 416 to 480,
    // which lines up with the right end of the overall bar below.
    const double w = kPageWidth - 80;
    folderNameField_ = field(pf::Rect(40, 210, w, 22));
    folderPathField_ = field(pf::Rect(40, 186, w, 18));
    curFolderProgressIndicator_ = std::make_shared<pf::ProgressIndicator>(pf::Rect(40, 160, w - 70, 14));
    curFolderProgressIndicator_->setIndeterminate(false);
    // Both bars run from 0 to 100 because progress() hands them percentages, not file counts.
    curFolderProgressIndicator_->setMinValue(0);
    curFolderProgressIndicator_->setMaxValue(100);
    curFolderProgressField_ = field(pf::Rect(40 + w - 64, 157, 64, 18));
    progressIndicator_ = std::make_shared<pf::ProgressIndicator>(pf::Rect(40, 110, w, 16));
    progressIndicator_->setIndeterminate(false);
    progressIndicator_->setMinValue(0);
    progressIndicator_->setMaxValue(100);
    progressTextField_ = field(pf::Rect(40, 84, w, 18));
    cancelButton_ = std::make_shared<pf::Button>(pf::Rect((kPageWidth - 140) / 2, 30, 140, 30));
    cancelButton_->setFont(ZRSkin::controlFont());
    cancelButton_->setTitle(text("IDGZ_KL3_IMPORTING_CANCEL"));
    cancelButton_->setHandler([self](pf::Control& c) {
        if (auto s = self())
            s->cancel(&c);
    });
    for (const auto& v : std::vector<std::shared_ptr<pf::View>>{folderNameField_, folderPathField_, curFolderProgressIndicator_,
                                                                curFolderProgressField_, progressIndicator_, progressTextField_,
                                                                cancelButton_})
        guide->addSubview(v);

    toolbar_ = std::make_shared<TevKV3View>(pf::Rect(0, 0, kPageWidth, 30));
    toolbar_->setAutoresizingMask(pf::ViewWidthSizable);
    // The toolbar is localized by a call of its own because it is not a subview of the page.
    if (auto* loc = ZRLocalize::getLocalizeObject()) {
        loc->localizeObjectsRelativeTo(page.get());
        loc->localizeObjectsRelativeTo(toolbar_.get());
    }
}

void TevBrowseExtensionImportingViewController::addIntoDocumentView(pf::View& documentView)
{
    auto& page = view();
    // A page already in this document view is left as it is, frame and guide included. After the
    // view has been emptied, as show() does, the test fails and the page is inserted and laid out
    // again.
    if (page->superview() == &documentView)
        return;
    // The frame is set first because the centring below reads the page's new bounds.
    page->setFrame(pf::Rect(0, 0, documentView.bounds().width(), documentView.bounds().height()));
    documentView.addSubview(page);
    // The guide stays centred in the page.
    if (page->subviews().size() > 1) {
        auto& guide = page->subviews()[1];
        const pf::Rect b = page->bounds();
        // In an 800 by 600 document view the guide goes to x = (800 - 520) / 2 = 140 and y = (600
        // - 30 - 260) / 2 = 155; the 30 keeps it clear of the navigation bar. Rounding down keeps
        // it on whole coordinates, and in a view smaller than the guide the origin turns negative.
        guide->setFrameOrigin(pf::Point{std::floor((b.width() - kPageWidth) / 2),
                                        std::floor((b.height() - kBarHeight - kPageHeight) / 2)});
    }
}

void TevBrowseExtensionImportingViewController::updateProgressIndicatorWithValue(double value)
{
    view();
    progressIndicator_->setDoubleValue(value);
}

void TevBrowseExtensionImportingViewController::setEnabledOfProgressItems(bool on)
{
    view();
    cancelButton_->setEnabled(on);
}

void TevBrowseExtensionImportingViewController::cancel(pf::Object*)
{
    // Holds the controller until the delegate returns, since the delegate's work may let go of the
    // last other reference to it. goBack() does the same.
    auto keep = shared_from_this();
    if (delegate_)
        delegate_->viewControllerDidCanceled(*this);
}

void TevBrowseExtensionImportingViewController::goBack(pf::Object*)
{
    auto keep = shared_from_this();
    if (delegate_)
        delegate_->viewControllerGoBack(*this);
}

// ---- the browse view

TevBrowseExtensionImporting::TevBrowseExtensionImporting(std::weak_ptr<TevBrowseViewHost> host)
    : TevLibraryBrowseView(std::move(host)), viewController_(std::make_shared<TevBrowseExtensionImportingViewController>())
{
    // The controller keeps a plain pointer to this object, so the destructor has to clear it: the
    // controller is shared and may live longer.
    viewController_->setDelegate(this);
    // No sender is named, so a notice from any import arrives here and importErrorOccurred() sorts
    // out which one it concerns. The handler captures a plain this, which is why the destructor
    // removes the observer.
    pf::NotificationCenter::defaultCenter().addObserver_selector_name_object(
        this, [this](const pf::Notification& n) { importErrorOccurred(n); }, kImportErrorOccurredNotification, nullptr);
}

TevBrowseExtensionImporting::~TevBrowseExtensionImporting()
{
    pf::NotificationCenter::defaultCenter().removeObserver(this);
    viewController_->setDelegate(nullptr);
    invalidateProgressTimer();
}

std::optional<std::shared_ptr<pf::View>> TevBrowseExtensionImporting::browseExtensionToolbarView()
{
    return std::static_pointer_cast<pf::View>(viewController_->toolbar());
}

void TevBrowseExtensionImporting::startSpinnerWhileImporting()
{
    auto h = host();
    auto op = currentImport();
    // The spinner needs an import that is executing; one that only waits in its slot does not
    // start it.
    if (h && h->sourceList() && op && op->isExecuting())
        h->sourceList()->startProgressIndicatorCellType2WithItemTag(kTevSourceListTagImporting);
}

bool TevBrowseExtensionImporting::show()
{
    auto h = host();
    if (!h)
        return true;
    h->setNavigationAreaView(nullptr);
    auto document = h->documentView();
    // This also takes out the page itself if it was still there, so addIntoDocumentView() below
    // always lays it out afresh.
    if (document)
        document->removeAllSubviews();
    h->setControlAreaWithView(nullptr);
    if (document)
        viewController_->addIntoDocumentView(*document);
    installProgressTimer();
    auto queue = TevOperationQueue::sharedQueue();
    auto op = runningImport();
    // Opening the page with both slots empty is handled like a failed import and brings up the
    // error alert too.
    const bool nothing = !queue || (!queue->importOperation() && !queue->scanImportOperation());
    if ((op && op->firstError()) || nothing) {
        std::weak_ptr<TevBrowseExtensionImporting> weak = weakSelf<TevBrowseExtensionImporting>();
        // The alert is put off by 0.1 s so that show() can return before it opens. The weak
        // pointer covers a page that is gone by then.
        pf::Timer::scheduledTimerWithTimeInterval_target_repeats(
            0.1, nullptr,
            [weak](pf::Timer&) {
                if (auto self = weak.lock())
                    self->showAsyncImportError();
            },
            false);
        // Cleared as soon as the alert is scheduled, so that showing the page again does not
        // announce the same error.
        if (op)
            op->setFirstError(std::nullopt);
        startSpinnerWhileImporting();
    }
    return true;
}

bool TevBrowseExtensionImporting::hide()
{
    // Comes before the host test, so the timer stops even when the host is gone.
    invalidateProgressTimer();
    auto h = host();
    if (!h)
        return true;
    if (auto document = h->documentView())
        document->removeAllSubviews();
    h->showNavigationAreaStandardControls();
    h->setControlAreaToStadard();
    if (auto op = currentImport())
        op->setFirstError(std::nullopt);
    auto op = currentImport();
    if (op && op->isExecuting()) {
        startSpinnerWhileImporting();
    } else if (h->sourceList()) {
        // Without an import the row goes once the page has left (removing the selected
        // row selects another, which must not hide this page again); the table is drawn
        // again 0.1 s later.
        std::weak_ptr<TevBrowseViewHost> weakHost = h;
        pf::mainQueue().async([weakHost] {
            auto host = weakHost.lock();
            TevSourceList* list = host ? host->sourceList() : nullptr;
            if (!list)
                return;
            auto queue = TevOperationQueue::sharedQueue();
            // Asked again because an import may have started between hide() and this later turn of
            // the main queue; its row must then stay.
            if (queue && queue->isImporting())
                return;
            list->removeRecentActionWithTag(kTevSourceListTagImporting);
            pf::Timer::scheduledTimerWithTimeInterval_target_repeats(
                0.1, nullptr,
                [weakHost](pf::Timer&) {
                    if (auto again = weakHost.lock())
                        if (TevSourceList* l = again->sourceList())
                            l->reloadRecentActions();
                },
                false);
        });
    }
    return true;
}

void TevBrowseExtensionImporting::installProgressTimer()
{
    // show() may run again without a hide() between, and a second timer must not be added.
    if (progressTimer_)
        return;
    std::weak_ptr<TevBrowseExtensionImporting> weak = weakSelf<TevBrowseExtensionImporting>();
    // The timer is made unscheduled and added by hand in the common modes, so that it keeps
    // ticking while the run loop tracks a menu or a drag. It holds this object weakly because this
    // object owns the timer.
    progressTimer_ = pf::Timer::timerWithTimeInterval_target_repeats(
        0.1, nullptr,
        [weak](pf::Timer& t) {
            if (auto self = weak.lock())
                self->progress(&t);
        },
        true);
    pf::RunLoop::currentRunLoop().addTimer_forMode(progressTimer_, pf::kRunLoopCommonModes);
}

void TevBrowseExtensionImporting::invalidateProgressTimer()
{
    if (progressTimer_)
        progressTimer_->invalidate();
    // A non-null pointer counts as a running timer in installProgressTimer() and
    // isProgressTimerRunning(), so it is dropped along with the stop.
    progressTimer_.reset();
}

void TevBrowseExtensionImporting::progress(pf::Timer*)
{
    auto queue = TevOperationQueue::sharedQueue();
    auto op = runningImport();
    auto scan = queue ? std::dynamic_pointer_cast<TevKV3ImportOperation>(queue->scanImportOperation()) : nullptr;
    if (!op && scan)
        op = scan; // a scan import that found its files imports them itself
    auto finish = [this] {
        // finish() can run inside the timer's own callback, and invalidateProgressTimer() drops
        // this object's reference to the timer. The local copy keeps it alive until finish()
        // returns.
        auto keep = progressTimer_;
        invalidateProgressTimer();
        viewController_->setEnabledOfProgressItems(false);
    };
    if (!op) {
        // A scan slot that holds some other kind of operation may still lead to an import, so the
        // timer goes on; with both slots empty the page is finished.
        if (!(queue && queue->scanImportOperation()))
            finish();
        return;
    }
    std::size_t total = 0;
    // The total is added up afresh on each tick, so it follows an item array that changes while
    // the import runs. Null items count as 0.
    for (const auto& item : op->importItemArray())
        total += item ? item->srcFileArray().size() : 0;
    const std::size_t done = op->operationResultCount();
    auto& vc = *viewController_;
    if (total > 0) {
        // Integer division rounds down: 7 of 9 files gives 700 / 9 = 77, and 100 is reached only
        // when every file is done. The call also builds the page if needed, before the plain
        // accessors below are used.
        vc.updateProgressIndicatorWithValue(double(done * 100 / total));
        std::string line = ZRFormatString(text("IDGZ_KL3_IMPORTING_PROGRESS_FORMAT"), {(long long)done, (long long)total});
        auto field = vc.progressTextField();
        // A localized line wider than the field is replaced by the short form, such as "7/9".
        if (std::ceil(field->font().sizeOfString(line).width) > field->bounds().width())
            line = ZRFormatString("%d/%d", {(long long)done, (long long)total});
        field->setStringValue(line);
        const std::string current = op->currentSourceFile();
        // Between files the path may be empty; the last folder then stays on display.
        if (!current.empty()) {
            const std::string folder = pf::path::parent(current);
            vc.folderNameField()->setStringValue(pf::path::lastComponent(folder));
            vc.folderPathField()->setStringValue(folder);
        }
        const std::size_t itemTotal = op->curItemTotal();
        // Guards the division below; without a count for the current item its bar and percentage
        // keep their last values.
        if (itemTotal > 0) {
            const long percent = long(op->curItemCount() * 100 / itemTotal);
            vc.curFolderProgressField()->setStringValue(ZRFormatString("%d %%", {(long long)percent}));
            vc.curFolderProgressIndicator()->setDoubleValue(double(percent));
        }
    }
    // Scanned but not begun: the files are not known yet, the import goes on.
    if (total == 0 && !op->isFinished()) {
        vc.setEnabledOfProgressItems(true);
        return;
    }
    // An import that ends short of its total does not finish here. The page finishes on a later
    // tick, once both slots are empty.
    if (done != total) {
        vc.setEnabledOfProgressItems(true);
        return;
    }
    finish();
}

void TevBrowseExtensionImporting::viewControllerDidCanceled(TevBrowseExtensionImportingViewController& vc)
{
    auto keep = shared_from_this();
    if (auto queue = TevOperationQueue::sharedQueue()) {
        // The wait blocks the calling thread until the operations of the general queue have ended,
        // so the bar is set back to 0 only after they have stopped working.
        queue->cancel();
        queue->generalQueue().waitUntilAllOperationsAreFinished();
    }
    vc.updateProgressIndicatorWithValue(0);
    invalidateProgressTimer();
    vc.setEnabledOfProgressItems(false);
}

void TevBrowseExtensionImporting::viewControllerGoBack(TevBrowseExtensionImportingViewController&)
{
    auto h = host();
    TevSourceList* list = h ? h->sourceList() : nullptr;
    if (!list)
        return;
    const auto history = list->selectedItemHistory();
    // Entry 1 is the row to return to, so with fewer than two entries there is nowhere to go and
    // the button does nothing.
    if (history.size() < 2)
        return;
    // Selecting another row may replace this page while the call is still running.
    auto keep = shared_from_this();
    const long back = history[1];
    // The folder row is reached by changing the browse mode with the selected directory, not by
    // selecting its tag.
    if (back == kTevSourceListTagFolder)
        list->browseWindowController()->doChangeToThumbBrowsMode(list->selectedDirectory());
    else
        list->setSelectedItemTag(back);
}

void TevBrowseExtensionImporting::importErrorOccurred(const pf::Notification& n)
{
    // The notice names its import, which may have ended and left the queue before the
    // notice came (an error in its last files): the error is announced all the same,
    // with nothing left to cancel.
    auto* posted = dynamic_cast<TevKV3ImportOperation*>(n.object());
    // The notice carries a plain pointer. Locking its weak pointer gives a shared owner for the
    // rest of this method, or null, and then the notice is dropped.
    auto op = posted ? std::static_pointer_cast<TevKV3ImportOperation>(posted->weak_from_this().lock()) : nullptr;
    if (!op)
        return;
    if (op->isFinished() || op != currentImport()) {
        op->setFirstError(std::nullopt);
        showAsyncImportError();
        return;
    }
    auto keep = op;
    auto queue = TevOperationQueue::sharedQueue();
    // The queue stays suspended while the alert waits for an answer, and is resumed below
    // whichever button was pressed.
    if (queue)
        queue->generalQueue().setSuspended(true);
    ZRAlertDialogController alert;
    alert.setOKButtonTitle(text("IDGZ_CLOSE"));
    alert.setCancelButtonTitle(text("IDGZ_KL3_IMPORTING_CANCEL"));
    // A false result means the cancel button. Only the import named by the notice is cancelled,
    // whereas the page's own cancel button cancels the whole queue.
    if (!alert.doAlertWithCancel(text("IDGM_KV2_ERR_ACTION_FILE")))
        op->cancel();
    if (queue)
        queue->generalQueue().setSuspended(false);
    // Cleared after the alert, so that a later show() does not find the error and announce it a
    // second time.
    op->setFirstError(std::nullopt);
    startSpinnerWhileImporting();
}

// Offers no choice, so it serves where there is no import left to cancel or where show() reports
// an earlier error.
void TevBrowseExtensionImporting::showAsyncImportError()
{
    ZRAlertDialogController alert;
    alert.doAlert(text("IDGM_KV2_ERR_ACTION_FILE"));
}
