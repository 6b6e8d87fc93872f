// The shared objects and small services the delegate gives every component.
#include "app/shell/ZRAppController.h"

#include "platform/ui/Event.h"
#include "sdk/batch/KVBatchProcessFileSaver.h"
#include "sdk/core/ZRInformation.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/shellparts/ZRUtilsShell.h"
#include "sdk/ui/ZRProgress2DlgController.h"
#include "sdk/ui/ZRUtilitiesDialog.h"

#include <algorithm>
#include <cctype>
#include <ctime>

// Hands out a shared_ptr copied under the lock, so a caller keeps its queue alive even when
// setOperationQueue replaces it a moment later.
std::shared_ptr<TevOperationQueue> ZRAppController::operationQueue() const
{
    std::lock_guard<std::mutex> g(queueSlotLock_);
    return operationQueue_;
}

void ZRAppController::setOperationQueue(std::shared_ptr<TevOperationQueue> queue)
{
    // Declared outside the locked block so that it outlives the lock guard. If this was the last
    // reference, the old queue is destroyed after the mutex is free; a queue whose teardown waits
    // for work that calls operationQueue() would otherwise deadlock.
    std::shared_ptr<TevOperationQueue> old;
    {
        std::lock_guard<std::mutex> g(queueSlotLock_);
        old = std::move(operationQueue_);
        operationQueue_ = std::move(queue);
    }
}

int ZRAppController::getCurrentPluginType()
{
    // Asking for the type has a side effect: the first call creates the browse window and keeps
    // it. The answer is 0 when none could be made.
    if (!browseWindow_)
        browseWindow_ = createBrowsWindow();
    return browseWindow_ ? browseWindow_->getCurrentPluginType() : 0;
}

ZRInformation* ZRAppController::getInformationObject() const { return ZRInformation::getInformationObject(); }

std::string ZRAppController::getApplicationName() const
{
    ZRInformation* info = getInformationObject();
    return info ? info->getApplicationName() : std::string();
}

ZRLocalize* ZRAppController::getLocalizeObject() const { return ZRLocalize::getLocalizeObject(); }

pf::Color ZRAppController::defaultCellFrameColor()
{
    // Made on the first call and kept in the member for later ones.
    if (!cellFrameColor_)
        cellFrameColor_ = pf::Color::colorWithCalibratedWhite(0.588, 1.0);
    return *cellFrameColor_;
}

pf::Color ZRAppController::defaultCellShadowColor()
{
    if (!cellShadowColor_)
        cellShadowColor_ = pf::Color::colorWithCalibratedWhite(0.384, 1.0);
    return *cellShadowColor_;
}

const pf::TextAttributes& ZRAppController::defaultCellTextAttr()
{
    // The reference returned points into the member, so it stays good only while this controller
    // lives and the member is not set anew.
    if (!cellTextAttr_) {
        pf::TextAttributes attrs;
        attrs.font = pf::Font::fontWithName_size("Helvetica", 11);
        cellTextAttr_ = attrs;
    }
    return *cellTextAttr_;
}

bool ZRAppController::checkOnlineServiceUsable() const
{
    ZRInformation* info = getInformationObject();
    if (!info)
        return false;
    std::string region = info->regionCodeStringOfCurrentUser();
    // The cast to unsigned char matters: toupper is undefined for negative char values, which
    // non-ASCII bytes can be. A region of "cn" becomes "CN" and passes; an empty one fails the
    // comparison.
    std::transform(region.begin(), region.end(), region.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return region == "CN";
}

std::shared_ptr<KVBatchProcessFileSaver> ZRAppController::newBatchProcessFileSaver() const
{
    return std::make_shared<KVBatchProcessFileSaver>();
}

void ZRAppController::closeColorPanel() const { ZRUtilsCloseColorPanel(); }

std::string ZRAppController::getLocalizedString(const std::string& id) const
{
    ZRLocalize* l = getLocalizeObject();
    const std::string text = l ? l->getLocalizedString(id) : std::string();
    // Falls back to the identifier itself, so a missing translation shows up as its ID instead of
    // as blank text. The same happens when there is no localize object.
    if (text.empty() || text == ZRLocalize::kMissingText)
        return id;
    return text;
}

void ZRAppController::shodAlertDialog(const std::string& text) const
{
    ZRUtilitiesDialog::showMessage(text);
}

void ZRAppController::shodAlertDialogLocalizeID(const std::string& id) const
{
    shodAlertDialog(getLocalizeObject()->getLocalizedString(id));
}

bool ZRAppController::showAlertWithCancelDialog(const std::string& text) const
{
    return ZRUtilitiesDialog::askOKOrCancel(text);
}

std::shared_ptr<ZRProgress2DlgController> ZRAppController::prepareConvertProgress_message(pf::ModalSessionRef* session,
                                                                                        const std::string& message) const
{
    // The mode and the message are set before the dialog is shown, so it never appears without
    // them. The session is written out only if the caller passed a place for it. The caller keeps
    // the returned dialog and hands it to finishConvertProgress at the end.
    auto dialog = std::make_shared<ZRProgress2DlgController>();
    dialog->setIndeterminate(true);
    dialog->setMessage1(message);
    pf::ModalSessionRef s = dialog->showProgressWithCancel();
    if (session)
        *session = s;
    return dialog;
}

std::shared_ptr<ZRProgress2DlgController> ZRAppController::prepareConvertProgress(pf::ModalSessionRef* session) const
{
    return prepareConvertProgress_message(session, getLocalizeObject()->getLocalizedString("IDGM_TRANSFER_IMAGES"));
}

void ZRAppController::finishConvertProgress(const std::shared_ptr<ZRProgress2DlgController>& dialog) const
{
    // A null dialog is accepted, so callers need not check whether one was prepared.
    if (dialog)
        dialog->CloseProgress();
}

bool ZRAppController::pressedShiftKey() const { return (pf::Event::currentModifierFlags() & pf::ShiftKeyMask) != 0; }

void ZRAppController::setZKLoginID(const std::string& loginID)
{
    // Setting the same ID again leaves the login date as it is; a different one is stored and
    // stamped with the present time.
    if (zkLoginID_ && *zkLoginID_ == loginID)
        return;
    zkLoginID_ = loginID;
    setZKLastLoginDate(pf::Date::now());
}

void ZRAppController::setZKUUID(const std::string& uuid)
{
    if (zkUUID_ && *zkUUID_ == uuid)
        return;
    zkUUID_ = uuid;
    setZKLastLoginDate(pf::Date::now());
}

// Judges by the login date alone: it must fall on today's date in local time. This is a calendar
// day and not 24 hours, so a login at 23:50 is no longer valid at 00:10, twenty minutes later.
// Without a login date the answer is false.
bool ZRAppController::isValidZKLoginIDAndUUID() const
{
    if (!zkLastLoginDate_)
        return false;
    const std::time_t then = std::time_t(zkLastLoginDate_->unixSeconds());
    const std::time_t now = std::time(nullptr);
    std::tm a {}, b {};
    localtime_r(&then, &a);
    localtime_r(&now, &b);
    return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday;
}

std::optional<std::string> ZRAppController::zkLoginID() const
{
    // A stale ID is withheld here but not erased; the member keeps its value.
    return isValidZKLoginIDAndUUID() ? zkLoginID_ : std::nullopt;
}

std::optional<std::string> ZRAppController::zkUUID() const { return isValidZKLoginIDAndUUID() ? zkUUID_ : std::nullopt; }
