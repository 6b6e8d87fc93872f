// The preferences dialog's frame: building, the modal run, pages, OK, Cancel and reset.
#include "libraries/optiondialog/ZROptionDlgController.h"

#include "sdk/core/ZRInformation.h"

#include "platform/DistributedNotificationCenter.h"
#include "platform/Folders.h"
#include "platform/ModalSession.h"
#include "platform/NotificationCenter.h"
#include "platform/Timer.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Formatter.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/ui/ZRAlertDialogController.h"
#include "sdk/ui/ZRUtilitiesDialog.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace {
// Not owned: whoever sets the delegate must keep it alive or set null again. While it is null,
// applicationDelegate falls back to the application's own delegate.
ZROptionDlgApplicationDelegate* gDelegate = nullptr;
// The innermost dialog inside runOK, null when none is running.
ZROptionDlgController* gRunning = nullptr;
} // namespace

// Equal strings need no disk access, so two empty paths count as the same folder, while one empty
// path matches nothing else.
bool ZROptionDlgController::isSameFolder(const std::string& a, const std::string& b) {
    if (a == b) return true;
    if (a.empty() || b.empty()) return false;
    std::error_code ec;
    // This compares the folders on disk and so sees through links, but it needs them to exist. For
    // a folder not there yet the resolved spelling decides: "/a/x/../b" and "/a/b" are the same.
    if (std::filesystem::equivalent(a, b, ec)) return true;
    return std::filesystem::weakly_canonical(a, ec).lexically_normal() ==
           std::filesystem::weakly_canonical(b, ec).lexically_normal();
}

// True when either folder lies inside the other. The same folder is ruled out first, because the
// component test below would also accept equal paths.
bool ZROptionDlgController::isNestedFolder(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty() || isSameFolder(a, b)) return false;
    std::error_code ec;
    const auto ca = std::filesystem::weakly_canonical(a, ec).lexically_normal();
    const auto cb = std::filesystem::weakly_canonical(b, ec).lexically_normal();
    // Compares whole path components, not characters: "/a/b" is inside "/a", but "/ab" is not,
    // since "ab" differs from "a". If the inner path runs out first, the outer one still has
    // components left and the answer is false.
    auto inside = [](const std::filesystem::path& inner, const std::filesystem::path& outer) {
        auto o = outer.begin(), i = inner.begin();
        for (; o != outer.end() && i != inner.end(); ++o, ++i)
            if (o->empty()) break; // a trailing separator
            else if (*o != *i) return false;
        return o == outer.end() || o->empty();
    };
    return inside(ca, cb) || inside(cb, ca);
}

// Ties a field and its stepper together so that a change in one is copied to the other. The
// handlers capture this object's address, so it must stay in place as long as the controls can
// call them.
void TevStepperSet::set(std::shared_ptr<pf::TextField> field, std::shared_ptr<pf::Stepper> stepper, int minimum,
                        int maximum) {
    field_ = std::move(field);
    stepper_ = std::move(stepper);
    if (!field_ || !stepper_) return;
    stepper_->setHandler([this](pf::Control&) { field_->setIntValue(stepper_->intValue()); });
    // Typed numbers go through the clamping setter, which writes the corrected value back to the
    // field as well as to the stepper.
    field_->setHandler([this](pf::Control&) { setIntValue(field_->intValue()); });
    setRange(minimum, maximum);
}

// The limits are kept even without controls. A value already shown is not changed here; it is
// clamped at the next setIntValue or when it is read.
void TevStepperSet::setRange(int minimum, int maximum) {
    min_ = minimum;
    max_ = maximum;
    if (!field_ || !stepper_) return;
    stepper_->setMinValue(minimum);
    stepper_->setMaxValue(maximum);
    auto f = std::make_shared<pf::NumberFormatter>();
    f->setMinimum(minimum);
    f->setMaximum(maximum);
    f->setAllowsFloats(false);
    field_->setFormatter(f);
}

void TevStepperSet::setIntValue(int v) {
    if (!field_ || !stepper_) return;
    v = std::clamp(v, min_, max_);
    stepper_->setIntValue(v);
    field_->setIntValue(v);
}

// Clamped again on reading, because the field may hold text its handler has not yet seen: with a
// range of 0 to 50, a typed 80 is read as 50.
int TevStepperSet::intValue() const { return field_ ? std::clamp(field_->intValue(), min_, max_) : 0; }

ZROptionDlgController::ZROptionDlgController() : ZROptionDlgController(pf::UserDefaults::standardUserDefaults()) {}

ZROptionDlgController::ZROptionDlgController(pf::UserDefaults& defaults) : defaults_(defaults) {}

ZROptionDlgController::~ZROptionDlgController() {
    if (window_) window_->close();
}

void ZROptionDlgController::setApplicationDelegate(ZROptionDlgApplicationDelegate* delegate) {
    gDelegate = delegate;
}

ZROptionDlgApplicationDelegate* ZROptionDlgController::applicationDelegate() {
    if (gDelegate) return gDelegate;
    return dynamic_cast<ZROptionDlgApplicationDelegate*>(pf::Application::sharedApplication().delegate());
}

ZROptionDlgController* ZROptionDlgController::runningDialog() { return gRunning; }

// Builds once and then keeps the window, so a second run reuses the same controls with whatever
// state they last had.
void ZROptionDlgController::loadWindow() {
    if (window_) return;
    buildWindow();
    awakeFromNib();
}

// One-time setup after buildWindow. Titles are localised before fitLabels measures them, and the
// stepper ranges are set before getDataFromUserDefaults puts values through them.
void ZROptionDlgController::awakeFromNib() {
    if (awoken_) return;
    awoken_ = true;
    curDBDirectory_.clear();
    overwriteDB_ = false;
    if (auto* loc = ZRLocalize::getLocalizeObject()) {
        loc->localizeObjectsRelativeTo(window_.get());
        for (const auto& page : pages_) loc->localizeObjectsRelativeTo(page.get());
    }
    fitLabels();
    loadFileTypes();
    setupColorMarks();
    setupPhotoshopPopup();
    adjustScreenControls();
    // The multi-aspect text wraps in its field when the check box's title does not fit.
    if (cropMultiAspectCheck->font().sizeOfString(cropMultiAspectCheck->title()).width > cropMultiAspectField->frame().width()) {
        cropMultiAspectField->setString(cropMultiAspectCheck->title());
        // The title becomes blanks and the box shrinks to 24 wide, leaving room for the wrapped
        // text beside it. This must follow fitLabels, which would widen the box again for a long
        // title.
        cropMultiAspectCheck->setTitle(std::string(35, ' '));
        pf::Rect f = cropMultiAspectCheck->frame();
        f.size.width = 24;
        cropMultiAspectCheck->setFrame(f);
        cropMultiAspectField->setHidden(false);
    } else {
        cropMultiAspectField->setHidden(true);
    }
    shadowStepperSet_.set(shadowWarningZoneTextField, shadowWarningZoneStepper, 0, 50);
    highlightStepperSet_.set(highlightWarningZoneTextField, highlightWarningZoneStepper, 155, 255);
    auto* loc = ZRLocalize::getLocalizeObject();
    auto text = [&](const char* id) { return loc ? loc->getLocalizedStringWithReplaceEscape(id) : std::string(id); };
    sendInfoMessage2->setString(text("IDGZ_KL3_SEND_USAGE_2") + "\n" + text("IDGZ_KL3_SEND_USAGE_3"));
    rawPreviewQuality_ = -1;
    savedSkinName_ = defaults_.stringForKey("TevUDSkinDesign");
    changedSkin_ = false;
    changedMode_ = false;
    modePopup->synchronizeTitleAndSelectedItem();
    dbLocationField->setEditable(false);
}

// Returns a reference, so a page number out of range needs a lasting empty pointer to refer to.
const std::shared_ptr<pf::View>& ZROptionDlgController::pageView(int page) const {
    static const std::shared_ptr<pf::View> none;
    return page >= 0 && page < int(pages_.size()) ? pages_[std::size_t(page)] : none;
}

std::shared_ptr<pf::View> ZROptionDlgController::shownPageView() const {
    return optionArea && !optionArea->subviews().empty() ? optionArea->subviews().front() : nullptr;
}

// A number without a help topic is refused before anything changes. The page taken out stays alive
// because pages_ still holds it, so its controls keep their state while hidden.
void ZROptionDlgController::changeOptionViewWithTag(int tag) {
    const char* topic = pageHelpTopic(tag);
    if (!topic) return;
    helpTopic_ = topic;
    const auto& view = pageView(tag);
    if (!view || !optionArea) return;
    if (!optionArea->subviews().empty()) optionArea->subviews().front()->removeFromSuperview();
    view->setFrameOrigin(pf::Point{0, 0});
    optionArea->addSubview(view);
}

bool ZROptionDlgController::doOptionDialog(pf::Object*) {
    loadWindow();
    saveTabNum_ = true;
    // Page 0 is the fallback; getDataFromUserDefaults replaces it when a page number is stored.
    openTabNumber_ = 0;
    getDataFromUserDefaults();
    const bool ok = runOK();
    if (ok) {
        defaults_.synchronize();
        if (auto told = pf::DistributedNotificationCenter::defaultCenter().postNotificationName_object(kDistributedDefaultsChanged, "Lumio2"); !told)
            std::fprintf(stderr, "%s not sent: %s\n", kDistributedDefaultsChanged, told.errorMessage().c_str());
    }
    return ok;
}

bool ZROptionDlgController::doOptionDialogWithOption_tab_regist(pf::Object*, int tab, bool regist) {
    loadWindow();
    saveTabNum_ = regist;
    openTabNumber_ = 0;
    getDataFromUserDefaults();
    // Set after the load, which would otherwise overwrite the requested page with the stored one.
    // With regist false, OK leaves the stored page number alone.
    openTabNumber_ = tab;
    return runOK();
}

// Shows the page, runs the window modally and closes it; YES for OK.
bool ZROptionDlgController::runOK() {
    changeOptionViewWithTag(openTabNumber_);
    if (openTabNumber_ >= 0 && openTabNumber_ < kNumberOfPages)
        optionTable->selectRowIndexes_byExtendingSelection({long(openTabNumber_)}, false);
    window_->center();
    adjustScreenControls();
    // The previous dialog is put back afterwards, so runningDialog stays right when one run is
    // nested in another.
    ZROptionDlgController* outer = gRunning;
    gRunning = this;
    const pf::ModalResponse r = pf::Application::sharedApplication().runModalForWindow(*window_);
    gRunning = outer;
    // Closed by its close box or Escape: Cancel, a live skin change taken back.
    if (r != 1 && r != 0 && changedSkin_)
        if (auto* delegate = applicationDelegate()) delegate->skinChangeTo(savedSkinName_);
    window_->close();
    return r == 1;
}

// Each refusal returns without stopping the modal run, so the dialog stays open with its entries
// and nothing is stored.
void ZROptionDlgController::doOK(pf::Object*) {
    if (!checkPaths()) return;
    if (!checkRegisteredApplications()) return;
    const std::string field = pf::expandTilde(dbLocationField->stringValue());
    // The folder is kept as it was stored, possibly with a tilde, so it is expanded here before it
    // is compared with the field.
    const std::string old = pf::expandTilde(curDBDirectory_);
    // Only a folder that is stored (an absolute path) can be moved to; the same
    // folder written another way is no move, and a folder inside the catalogue's
    // or around it is refused.
    if (!field.empty() && field[0] == '/' && isNestedFolder(field, old)) {
        ZRAlertDialogController alert;
        alert.setFromWindow(window_.get());
        alert.doAlert("IDGM_KL3_ERR_DATABASE_MOVE_INTO_ITSELF");
        return;
    }
    if (!isSameFolder(field, old) && !field.empty() && field[0] == '/') {
        ZRAlertDialogController alert;
        alert.setFromWindow(window_.get());
        if (!alert.doAlertWithYESorNO("IDGM_KL3_MSG_DATABASE_CONVERTING")) return;
        if (auto* delegate = applicationDelegate()) {
            std::optional<std::string> argument;
            if (overwriteDB_) argument = old;
            auto* target = dynamic_cast<pf::Object*>(delegate);
            // The short delay lets this method store the settings and end the modal run before the
            // move starts. The delegate is looked up again when the timer fires.
            pf::Timer::scheduledTimerWithTimeInterval_target_repeats(
                0.2, target, [argument](pf::Timer&) {
                    if (auto* d = applicationDelegate()) d->moveDBLocation(argument);
                }, false);
        }
    }
    // Stored before the modal run is stopped, so a caller that gets true from runOK finds the new
    // values in the defaults.
    setDataToUserDefaults();
    pf::stopModalWithCode(1);
    pf::NotificationCenter::defaultCenter().postNotificationName_object(kPushedOkButtonNotification, this);
}

void ZROptionDlgController::doCancel(pf::Object*) {
    if (changedSkin_)
        if (auto* delegate = applicationDelegate()) delegate->skinChangeTo(savedSkinName_);
    pf::stopModalWithCode(0);
}

// Resets what the dialog shows; storing waits for OK. The folder step comes last because
// resetControls puts the default path in the field without expanding it.
void ZROptionDlgController::doResetSettings(pf::Object*) {
    if (!ZRUtilitiesDialog::askOKOrCancel("IDGM_KV2_OPTION_ALL_RESET", window_.get())) return;
    resetControls();
    // The factory catalogue folder, written out, by the chooser's rule: OK then keeps
    // the catalogue where it is or really moves it.
    takeDBFolder(pf::expandTilde(ZRInformation::defaultDBDirectory()));
}

bool ZROptionDlgController::makeDirectories(const std::string& path) {
    if (path.empty()) return false;
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    // create_directories also returns false when the folder already exists, so its result is
    // ignored and the folder itself is tested.
    return !ec && std::filesystem::is_directory(path, ec);
}
