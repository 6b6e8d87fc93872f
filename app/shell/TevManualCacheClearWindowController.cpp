/*
 * Shows the choice of cache kinds and keeps an estimate of the space they take. Each change of a
 * check box cancels the running estimate and queues a new one in the background, while a repeating
 * timer on the window's side waits for the valid flag and then writes the size. The operation
 * delivers its file and ID lists through setters guarded by a mutex, and the command reads them
 * after the modal loop ends. Estimates need the controller to be owned by a shared_ptr, so none
 * may start from the constructor.
 */
#include "app/shell/TevManualCacheClearWindowController.h"

#include "app/shell/TevCacheClearProgress.h"
#include "app/shell/TevCacheFolder.h"
#include "platform/Folders.h"
#include "platform/ModalSession.h"
#include "platform/RunLoop.h"
#include "platform/Timer.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "sdk/catalogue/TevDatabase.h"
#include "sdk/catalogue/ZRDB.h"
#include "sdk/core/ZRFormatString.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/ui/ZRAlertDialogController.h"

#include <charconv>


TevCacheClearFolders TevCacheClearFolders::current()
{
    TevCacheClearFolders f;
    // Without a shared database the thumbnail folder stays empty, and the estimate skips an empty
    // folder.
    f.editCache = TevCacheFolder::editCacheFolderOfCatalogue();
    if (auto db = ZRDB::sharedDB())
        f.largeThumbnail = db->getLargeThumbParentDirectory();
    return f;
}

TevManualCacheClearWindowController::TevManualCacheClearWindowController()
    : TevManualCacheClearWindowController(TevCacheClearFolders::current())
{
}

TevManualCacheClearWindowController::TevManualCacheClearWindowController(TevCacheClearFolders folders)
    : folders_(std::move(folders)), queue_(std::make_shared<pf::OperationQueue>())
{
    // One estimate at a time: two running side by side could mix their results in the controller.
    queue_->setMaxConcurrentOperationCount(1);
    queue_->setName("TevManualCacheClearSizeCalc");
    buildWindow();
}

TevManualCacheClearWindowController::~TevManualCacheClearWindowController()
{
    // The timer is stopped first, then the queue is emptied and waited for, so that no estimate is
    // still running while the members are destroyed.
    stopTimer();
    queue_->cancelAllOperations();
    queue_->waitUntilAllOperationsAreFinished();
}

void TevManualCacheClearWindowController::buildWindow()
{
    // Positions are counted up from the bottom edge, hence h minus an offset. The check boxes are
    // 22 high and 26 apart, which leaves a gap of 4. The titles set here are keys; windowDidLoad
    // has them replaced by localized text.
    const double w = 440, h = 250;
    window_ = std::make_shared<pf::Panel>(pf::Rect(0, 0, w, h), pf::TitledWindowMask);
    window_->setTitle("IDGZ_KL3_MANUAL_CACHE_CLEAR_TITLE");
    window_->setIdentifier("ManualCacheClearWindow");
    auto& content = *window_->contentView();

    messageField_ = std::make_shared<pf::TextField>(pf::Rect(20, h - 40, w - 40, 20));
    messageField_->setEditable(false);
    messageField_->setSelectable(false);
    messageField_->setBezeled(false);
    messageField_->setDrawsBackground(false);
    messageField_->setStringValue("IDGM_KL3_CACHE_CLEAR_DESCRIPTION");
    content.addSubview(messageField_);

    auto makeCheck = [&](const char* title, double y) {
        auto b = std::make_shared<pf::Button>(pf::Rect(36, y, w - 72, 22));
        b->setButtonType(pf::ButtonType::Switch);
        b->setTitle(title);
        // The handlers capture a plain pointer, so the controls must not be used after the
        // controller has gone. All four check boxes share changeOption, which tells them apart by
        // the sender.
        b->setHandler([this](pf::Control& c) { changeOption(&c); });
        content.addSubview(b);
        return b;
    };
    editCacheCheck_ = makeCheck("IDGZ_KL3_CACHE_CLEAR_EDIT_CACHE", h - 72);
    featurePointCheck_ = makeCheck("IDGZ_KL3_CACHE_CLEAR_FEATURE_POINT", h - 98);
    thumbnailCheck_ = makeCheck("IDGZ_KL3_CACHE_CLEAR_THUMBNAIL", h - 124);
    missLinkCheck_ = makeCheck("IDGZ_KL3_CACHE_CLEAR_MISS_LINK", h - 150);

    sizeField_ = std::make_shared<pf::TextField>(pf::Rect(20, h - 188, w - 40, 20));
    sizeField_->setEditable(false);
    sizeField_->setSelectable(false);
    sizeField_->setBezeled(false);
    sizeField_->setDrawsBackground(false);
    content.addSubview(sizeField_);

    cancelButton_ = std::make_shared<pf::Button>(pf::Rect(w - 220, 14, 96, 30));
    cancelButton_->setTitle("IDGZ_CANCEL");
    // Escape cancels and Return confirms.
    cancelButton_->setKeyEquivalent("\x1b");
    cancelButton_->setHandler([this](pf::Control& c) { cancel(&c); });
    content.addSubview(cancelButton_);
    okButton_ = std::make_shared<pf::Button>(pf::Rect(w - 116, 14, 96, 30));
    okButton_->setTitle("IDGZ_OK");
    okButton_->setKeyEquivalent("\r");
    okButton_->setHandler([this](pf::Control& c) { ok(&c); });
    content.addSubview(okButton_);
    window_->setDefaultButtonCell(okButton_.get());
}

void TevManualCacheClearWindowController::windowDidLoad()
{
    // Runs once. A second runModal keeps the user's choices instead of going back to the defaults.
    if (loaded_)
        return;
    loaded_ = true;
    window_->center();
    if (auto* table = ZRLocalize::getLocalizeObject())
        table->localizeObjectsRelativeTo(window_.get());
    editCacheCheck_->setState(pf::OnState);
    featurePointCheck_->setState(pf::OffState);
    thumbnailCheck_->setState(pf::OnState);
    missLinkCheck_->setState(pf::OffState);
    // Called after all four states are set, so the first estimate covers the defaults, edit cache
    // and thumbnails. With no sender, the question about feature data is not asked.
    changeOption(nullptr);
}

long TevManualCacheClearWindowController::runModal()
{
    windowDidLoad();
    return pf::runModalForWindow(*window_);
}

void TevManualCacheClearWindowController::close()
{
    // The timer has to be stopped here too, as the window can be closed while an estimate is still
    // pending.
    stopTimer();
    window_->close();
}

void TevManualCacheClearWindowController::hide() { window_->orderOut(); }

int TevManualCacheClearWindowController::checkedCount() const
{
    int n = 0;
    for (const auto* b : {editCacheCheck_.get(), featurePointCheck_.get(), thumbnailCheck_.get(), missLinkCheck_.get()})
        if (b->state() == pf::OnState)
            ++n;
    return n;
}

void TevManualCacheClearWindowController::changeOption(pf::Object* sender)
{
    // The question is asked only when this very box has just been switched on. Switching it off,
    // or changing another box while it is on, does not ask again.
    if (sender && sender == featurePointCheck_.get() && featurePointCheck_->state() == pf::OnState) {
        ZRAlertDialogController alert;
        alert.setFromWindow(window_.get());
        if (!alert.doAlertWithYESorNO(TevCacheClearLocalized("IDGM_KL3_PERSON_CACHE_DATA_WARNNIG"))) {
            // The choice is now the same as before the click, so the estimate already shown or
            // running still fits and no new one is started.
            featurePointCheck_->setState(pf::OffState);
            return;
        }
    }
    const int count = checkedCount();
    // With nothing checked there is nothing to clear, so OK is disabled.
    okButton_->setEnabled(count >= 1);
    requestUpdateSize(count);
}

void TevManualCacheClearWindowController::requestUpdateSize(int count)
{
    // Cancelling is not enough: the old operation may have passed its last cancel check and still
    // publish. Waiting for its end makes sure that the resets below come after anything it writes.
    // The window does not respond during this wait.
    queue_->cancelAllOperations();
    queue_->waitUntilAllOperationsAreFinished();
    totalSize_ = 0;
    if (count < 1) {
        {
            std::lock_guard lock(resultsMutex_);
            clearFiles_.clear();
            fileIDs_.clear();
        }
        // The flag must be true before the call, since the timer procedure returns at once without
        // it. The lists were emptied above, so the field shows 0 and no operation is queued.
        validSize_ = true;
        updateSizeFieldTimerProc(nullptr);
        return;
    }
    validSize_ = false;
    sizeField_->setStringValue(ZRFormatString("%s: %s", {TevCacheClearLocalized("IDGZ_KL3_CACHE_DELETED_SIZE"),
                                                          TevCacheClearLocalized("IDGZ_KL3_CALCLATING")}));
    // A timer still running from the previous request is kept and will pick up the new result. It
    // holds a weak reference, so it does not keep the controller alive.
    if (!timer_) {
        std::weak_ptr<TevManualCacheClearWindowController> weak =
            std::static_pointer_cast<TevManualCacheClearWindowController>(shared_from_this());
        timer_ = pf::Timer::timerWithTimeInterval_target_repeats(
            0.1, this,
            [weak](pf::Timer& t) {
                if (auto self = weak.lock())
                    self->updateSizeFieldTimerProc(&t);
            },
            true);
        // The timer is added for the modal panel mode because the window runs in a modal loop.
        pf::RunLoop::currentRunLoop().addTimer_forMode(timer_, pf::kModalPanelRunLoopMode);
    }
    auto op = std::make_shared<TevManualCacheClearSizeCalcOperation>();
    op->setController(std::static_pointer_cast<TevManualCacheClearWindowController>(shared_from_this()));
    op->setFolders(folders_);
    // The check boxes are read here, on the window's side, so that the background operation never
    // touches a control.
    op->calcEditCache = editCacheCheck_->state() == pf::OnState;
    op->calcFeaturePoint = featurePointCheck_->state() == pf::OnState;
    op->calcThumbnail = thumbnailCheck_->state() == pf::OnState;
    op->calcMissLink = missLinkCheck_->state() == pf::OnState;
    queue_->addOperation(op);
}

void TevManualCacheClearWindowController::stopTimer()
{
    if (timer_) {
        timer_->invalidate();
        timer_.reset();
    }
}

std::string TevManualCacheClearWindowController::sizeTextForBytes(std::int64_t bytes)
{
    // Zero and negative sizes are shown as 0.
    if (bytes < 1)
        return "0";
    char buf[64];
    // The divisor is 1024 to the third power, so 1,610,612,736 bytes become 1.500 before trimming.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, double(bytes) / 1073741824.0, std::chars_format::fixed, 3);
    std::string s = ec == std::errc() ? std::string(buf, end) : std::string("0");
    // Trailing zeros go first, then a bare point: 1.500 becomes 1.5, and 2.000 becomes 2. The
    // point stops the loop, so 10.000 gives 10 and not 1. A size too small for three decimals ends
    // as 0.
    if (s.find('.') != std::string::npos) {
        while (!s.empty() && s.back() == '0')
            s.pop_back();
        if (!s.empty() && s.back() == '.')
            s.pop_back();
    }
    return s.empty() ? std::string("0") : s;
}

void TevManualCacheClearWindowController::updateSizeFieldTimerProc(pf::Timer*)
{
    if (!validSize_)
        return;
    stopTimer();
    // The text is formatted twice. The first pass joins the two localized parts, and its result is
    // the format for the second, which puts in the number; the second part is therefore fetched in
    // escaped form.
    const std::string label =
        ZRFormatString("%s: %s", {TevCacheClearLocalized("IDGZ_KL3_CACHE_DELETED_SIZE"), TevCacheClearLocalizedEscaped("IDGZ_KL3_CACHE_DELETED_SIZE_2")});
    sizeField_->setStringValue(ZRFormatString(label, {sizeTextForBytes(totalSize_)}));
}

void TevManualCacheClearWindowController::ok(pf::Object*)
{
    stopTimer();
    // Waits without cancelling, so that the lists are complete when main reads them, even if the
    // user confirms while the size is still being worked out.
    queue_->waitUntilAllOperationsAreFinished();
    pf::stopModalWithCode(1);
}

void TevManualCacheClearWindowController::cancel(pf::Object*)
{
    stopTimer();
    // The estimate is no longer wanted, so it is cancelled before the wait, which keeps the wait
    // short. Code 0 tells main to delete nothing.
    queue_->cancelAllOperations();
    queue_->waitUntilAllOperationsAreFinished();
    pf::stopModalWithCode(0);
}

std::vector<std::string> TevManualCacheClearWindowController::clearFiles() const
{
    // The lock is needed because the estimate stores its lists from a background thread; the
    // caller gets its own copy.
    std::lock_guard lock(resultsMutex_);
    return clearFiles_;
}

std::vector<std::uint64_t> TevManualCacheClearWindowController::fileIDs() const
{
    std::lock_guard lock(resultsMutex_);
    return fileIDs_;
}

void TevManualCacheClearWindowController::setClearFiles(std::vector<std::string> files)
{
    std::lock_guard lock(resultsMutex_);
    clearFiles_ = std::move(files);
}

void TevManualCacheClearWindowController::setFileIDs(std::vector<std::uint64_t> ids)
{
    std::lock_guard lock(resultsMutex_);
    fileIDs_ = std::move(ids);
}
