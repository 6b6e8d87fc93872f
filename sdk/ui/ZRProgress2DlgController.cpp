/*
 * Builds a small panel once and shows it as a modal session, while a long task counts its items
 * and pumps that session. The constructor makes the lines, the bar and the button; show() starts
 * the session, doCancel stops it and CloseProgress ends it. TevGeneralProgressUserInfo joins the
 * task to the dialog: advance() adds to the count, moves the bar and passes back the session's
 * code, by which the caller learns of a cancel. Its modalSession has to be set to the session that
 * was shown, or advance() moves the bar without pumping.
 */
#include "sdk/ui/ZRProgress2DlgController.h"

#include "platform/ui/Button.h"
#include "platform/ui/ProgressIndicator.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "sdk/ui/ZRAlertDialogController.h"

#include <algorithm>

ZRProgress2DlgController::ZRProgress2DlgController() {
    const double w = 420, h = 150;
    pf::Rect vis = pf::Screen::mainScreen().visibleFrame();
    window_ = std::make_shared<pf::Panel>(pf::Rect(vis.midX() - w / 2, vis.minY() + vis.height() * 0.6, w, h), pf::TitledWindowMask);
    auto& content = *window_->contentView();
    for (int i = 0; i < 3; ++i) {
        auto f = std::make_shared<pf::TextField>(pf::Rect(20, h - 34 - i * 24, w - 40, 20));
        f->setEditable(false);
        f->setSelectable(false);
        f->setBezeled(false);
        f->setDrawsBackground(false);
        content.addSubview(f);
        lines_[i] = f;
    }
    // The bar sits between the second and the third line.
    bar_ = std::make_shared<pf::ProgressIndicator>(pf::Rect(20, h - 86, w - 40, 14));
    // Moved from y 68 down to 40, so that the bar at 64 to 78 clears both the second line (92 to
    // 112) and this one (40 to 60).
    lines_[2]->setFrameOrigin(pf::Point{20, h - 110});
    content.addSubview(bar_);
    cancelButton_ = std::make_shared<pf::Button>(pf::Rect(w - 110, 8, 90, 28));
    cancelButton_->setTitle(ZRAlertDialogController::localized("IDGZ_CANCEL"));
    cancelButton_->setKeyEquivalent("\x1b");
    cancelButton_->setHandler([this](pf::Control&) { doCancel(); });
    setWindowTitle({});
}

ZRProgress2DlgController::~ZRProgress2DlgController() {
    // The window goes with the controller, so a session still open on it is ended first.
    if (session_ && !session_->isEnded()) pf::endModalSession(session_);
}

pf::Window* ZRProgress2DlgController::window() const { return window_.get(); }

void ZRProgress2DlgController::expandMessage1WithHeight(double height) {
    if (height <= 0) return;
    // Downwards, over the second line's place: a longer first message gets a second line.
    pf::Rect line = lines_[0]->frame();
    // The origin drops by as much as the frame gains, so the top edge stays put: y 116 and height
    // 20, grown by 24, become y 92 and height 44.
    lines_[0]->setFrame(pf::Rect(line.minX(), line.minY() - height, line.width(), line.height() + height));
    lines_[1]->setHidden(true);
}

void ZRProgress2DlgController::setWindowTitle(const std::string& s) {
    std::string t = ZRAlertDialogController::localized(s);
    window_->setTitle(t);
    window_->setIdentifier("progress:" + t);
}
void ZRProgress2DlgController::setMessage1(const std::string& s) { lines_[0]->setStringValue(ZRAlertDialogController::localized(s)); }
void ZRProgress2DlgController::setMessage2(const std::string& s) { lines_[1]->setStringValue(ZRAlertDialogController::localized(s)); }
void ZRProgress2DlgController::setMessage3(const std::string& s) { lines_[2]->setStringValue(ZRAlertDialogController::localized(s)); }
// The getters answer the text as localized() returned it, not the string passed in.
std::string ZRProgress2DlgController::message1() const { return lines_[0]->stringValue(); }
std::string ZRProgress2DlgController::message2() const { return lines_[1]->stringValue(); }
std::string ZRProgress2DlgController::message3() const { return lines_[2]->stringValue(); }

void ZRProgress2DlgController::setIndeterminate(bool on) {
    bar_->setIndeterminate(on);
    if (on) bar_->startAnimation();
    else bar_->stopAnimation();
}
bool ZRProgress2DlgController::isIndeterminate() const { return bar_->isIndeterminate(); }
void ZRProgress2DlgController::setMinValue(double v) { bar_->setMinValue(v); }
void ZRProgress2DlgController::setMaxValue(double v) { bar_->setMaxValue(v); }
void ZRProgress2DlgController::setDoubleValue(double v) { bar_->setDoubleValue(v); }
double ZRProgress2DlgController::doubleValue() const { return bar_->doubleValue(); }
double ZRProgress2DlgController::maxValue() const { return bar_->maxValue(); }
void ZRProgress2DlgController::setCancelButtonTitle(const std::string& s) { cancelButton_->setTitle(ZRAlertDialogController::localized(s)); }
void ZRProgress2DlgController::setCancelButtonEnabled(bool on) { cancelButton_->setEnabled(on); }

pf::ModalSessionRef ZRProgress2DlgController::show(bool withCancel) {
    // A second call while the session runs changes nothing: withCancel is ignored and the cancel
    // flag stays.
    if (session_ && !session_->isEnded()) return session_;
    cancel_ = false;
    if (withCancel) window_->contentView()->addSubview(cancelButton_);
    else cancelButton_->removeFromSuperview();
    // CloseProgress stops the animation, so a window shown again has to start it anew.
    if (bar_->isIndeterminate()) bar_->startAnimation();
    session_ = pf::beginModalSessionForWindow(*window_);
    return session_;
}

pf::ModalSessionRef ZRProgress2DlgController::showProgressSimple() { return show(false); }
pf::ModalSessionRef ZRProgress2DlgController::showProgressWithCancel() { return show(true); }

void ZRProgress2DlgController::doCancel() {
    // The delegate hears of a cancel once per showing, until show() clears the flag.
    if (cancel_) return;
    // The delegate may drop the last shared reference to this controller; keep holds it until the
    // function returns.
    auto keep = weak_from_this().lock();
    cancel_ = true;
    if (delegate_) delegate_->progressDidCancel(*this);
    // Stops the innermost modal state: ours while its session runs.
    if (stopModal_ && session_ && !session_->isEnded() && pf::modalWindow() == window_.get()) pf::stopModalWithCode(pf::kModalResponseAbort);
}

void ZRProgress2DlgController::CloseProgress() {
    if (session_ && !session_->isEnded()) pf::endModalSession(session_);
    bar_->stopAnimation();
    window_->orderOut();
}

pf::ModalResponse TevGeneralProgressUserInfo::advance(long items) {
    processedItemCount += items;
    if (!progressDialog) return pf::kModalResponseContinue;
    if (totalItemCount > 0) {
        progressDialog->setMaxValue(double(totalItemCount));
        // A count past the total leaves the bar at its maximum.
        progressDialog->setDoubleValue(double(std::min(processedItemCount, totalItemCount)));
    }
    return modalSession ? pf::runModalSession(modalSession) : pf::kModalResponseContinue;
}

int TevGeneralProgressUserInfo::percent() const {
    if (totalItemCount <= 0) return 0;
    // Integer division rounds down: 2 of 3 items give 200 / 3 = 66.
    return int(std::clamp(processedItemCount * 100 / totalItemCount, 0L, 100L));
}

double TevGeneralProgressUserInfo::calcProgressValueWithCurItemValue(double cur) const {
    cur = std::clamp(cur, 0.0, 100.0);
    if (totalItemCount <= 0) return cur;
    double done = double(std::clamp(processedItemCount, 0L, totalItemCount));
    // With 2 of 4 items done and the current one at 50 this is (200 + 50) / 4 = 62.5. Once all
    // items are done, min keeps a leftover cur from passing 100.
    return std::min(100.0, (done * 100.0 + cur) / double(totalItemCount));
}
