/*
 * Runs the two modal dialogs of the GPS-log manager, with controls placed by hand and handlers
 * that call back into the controller. OK and Cancel end the modal session with code 1 or 0, and
 * runModal() hands that on to the owner. The interval dialog writes its own result to the user
 * defaults. The term dialog keeps type and dates in the controller, and the owner reads them after
 * runModal(). Its date buttons open a further small modal panel, whose answer goes through the
 * date setters so that text and stored date stay in step.
 */
#include "plugins/map/TevGPSLogDialogs.h"

#include "libraries/optiondialog/ZROptionDlgController.h"

#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/Matrix.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "sdk/catalogue/TevKV3Date.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/imaging/ZRUtilsDate.h"
#include "sdk/ui/ZRAlertDialogController.h"

namespace {

// The value under this key is in seconds while the dialog works in hours, so the constructor
// divides by 3600 and ok() multiplies by it.
constexpr const char* kIntervalKey = "TevUDGPSLogAutoCatTimeInterval";
constexpr const char* kIntervalChanged = "kTevGPSLogAutoCatTimeIntervalChanged";

// Without a localizer the identifier itself becomes the text, so a control still shows something.
std::string text(const std::string& id)
{
    auto* l = ZRLocalize::getLocalizeObject();
    return l ? l->getLocalizedString(id) : id;
}

// The handler keeps its own copy of the action, so whatever the action captures by pointer has to
// live as long as the button can be clicked.
std::shared_ptr<pf::Button> pushButton(const pf::Rect& r, const std::string& id, std::function<void()> action)
{
    auto b = std::make_shared<pf::Button>(r, pf::ButtonType::MomentaryPushIn);
    b->setTitle(text(id));
    b->setHandler([action = std::move(action)](pf::Control&) { action(); });
    return b;
}

// Day fields of a moment in the local calendar; 00:00 of such a day.
std::optional<TevKV3DateComponents> localDay(const pf::Date& d)
{
    // A packed value of 0 stands for a date that could not be converted and gives no fields.
    const std::uint64_t v = TevKV3Date::ullValueWithDate(d);
    return v ? TevKV3Date::dateComponentsWithUllValue(v) : std::nullopt;
}

} // namespace

// --- Grouping interval ---

TevGPSLogAutoCatTimeIntervalWindowController::TevGPSLogAutoCatTimeIntervalWindowController()
    : stepperSet_(std::make_unique<TevStepperSet>())
{
    // Wide enough for the whole label ("Start a new group after a gap of (hours):").
    window_ = pf::Window::windowWithContentRect(pf::Rect(0, 0, 500, 110), pf::TitledWindowMask);
    window_->setIdentifier(kWindowIdentifier);
    window_->setTitle(text("IDGZ_KL3_GPSLOG_GROUPING_TITLE"));
    const auto content = window_->contentView();
    timeLabel_ = pf::TextField::labelWithString(text("IDGZ_KV2_TIME") + text("IDGZ_KV2_HOURS1") + ":");
    timeLabel_->setFrame(pf::Rect(20, 66, 360, 20));
    content->addSubview(timeLabel_);
    field_ = std::make_shared<pf::TextField>(pf::Rect(384, 64, 50, 22));
    content->addSubview(field_);
    stepper_ = std::make_shared<pf::Stepper>(pf::Rect(438, 62, 19, 26));
    content->addSubview(stepper_);
    // Ties field and stepper to one number between 0 and 48. It has to come before setHours(),
    // which writes through this set.
    stepperSet_->set(field_, stepper_, 0, kMaximumHours);
    // Integer division drops part hours: a stored 5400 shows as 1, and OK would then store 3600.
    setHours(int(pf::UserDefaults::standardUserDefaults().integerForKey(kIntervalKey) / 3600));
    content->addSubview(pushButton(pf::Rect(390, 14, 96, 28), "IDGZ_OK", [this] { ok(); }));
    content->addSubview(pushButton(pf::Rect(286, 14, 96, 28), "IDGZ_CANCEL", [this] { cancel(); }));
}

TevGPSLogAutoCatTimeIntervalWindowController::~TevGPSLogAutoCatTimeIntervalWindowController()
{
    if (window_) window_->orderOut();
}

int TevGPSLogAutoCatTimeIntervalWindowController::hours() const { return stepperSet_->intValue(); }

void TevGPSLogAutoCatTimeIntervalWindowController::setHours(int hours) { stepperSet_->setIntValue(hours); }

// The new value is stored before the notification goes out, so an observer that reads the default
// finds the new interval. Two hours are stored as 7200.
void TevGPSLogAutoCatTimeIntervalWindowController::ok()
{
    pf::Application::sharedApplication().stopModalWithCode(1);
    auto& d = pf::UserDefaults::standardUserDefaults();
    d.setInteger_forKey(std::int64_t(hours()) * 3600, kIntervalKey);
    d.synchronize();
    pf::NotificationCenter::defaultCenter().postNotificationName_object(kIntervalChanged, this);
}

void TevGPSLogAutoCatTimeIntervalWindowController::cancel() { pf::Application::sharedApplication().stopModalWithCode(0); }

// Blocks until ok() or cancel() ends the session; a code other than 1 counts as Cancel.
std::int64_t TevGPSLogAutoCatTimeIntervalWindowController::runModal()
{
    window_->center();
    const pf::ModalResponse code = pf::Application::sharedApplication().runModalForWindow(*window_);
    window_->orderOut();
    return code == 1 ? 1 : 0;
}

// --- Term ---

TevGPSLogSelectTermWindowController::TevGPSLogSelectTermWindowController()
{
    window_ = pf::Window::windowWithContentRect(pf::Rect(0, 0, 380, 210), pf::TitledWindowMask);
    window_->setIdentifier(kWindowIdentifier);
    window_->setTitle(text("IDGZ_KL3_GPSLOG_TERM_TITLE"));
    const auto content = window_->contentView();
    matrix_ = std::make_shared<pf::Matrix>(pf::Rect(20, 110, 340, 84), pf::MatrixMode::Radio, pf::ButtonType::Radio, 3, 1);
    const char* titles[] = {"IDGZ_KL3_GPSLOG_TERM_NAVIGATOR", "IDGZ_KL3_GPSLOG_TERM_DATES", "IDGZ_KL3_GPSLOG_TERM_ALL"};
    for (long i = 0; i < 3; ++i) {
        matrix_->cellAtRow_column(i, 0)->setTitle(text(titles[i]));
        // The tag equals the row, so the order of the titles above fixes what termType() returns:
        // 0, 1 or 2.
        matrix_->cellAtRow_column(i, 0)->setTag(i);
    }
    matrix_->setHandler([this](pf::Control&) { changeTermType(); });
    content->addSubview(matrix_);
    // Builds one line of label, field and button at height y. The field and button go out through
    // the references into members, because changeTermType() and the date setters need them later.
    auto row = [&](double y, const char* labelID, std::shared_ptr<pf::TextField>& field, std::shared_ptr<pf::Button>& button,
                   std::function<void()> choose) {
        auto l = pf::TextField::labelWithString(text(labelID));
        l->setFrame(pf::Rect(40, y + 2, 80, 18));
        content->addSubview(l);
        field = std::make_shared<pf::TextField>(pf::Rect(124, y, 130, 22));
        // Typing is blocked so that the text changes through the setters alone and cannot drift
        // from start_ and last_.
        field->setEditable(false);
        content->addSubview(field);
        button = pushButton(pf::Rect(260, y - 2, 100, 26), "IDGZ_KL3_GPSLOG_TERM_CHOOSE", std::move(choose));
        content->addSubview(button);
    };
    row(80, "IDGZ_KL3_GPSLOG_TERM_START", startField_, startButton_, [this] { selectStartDate(); });
    row(52, "IDGZ_KL3_GPSLOG_TERM_END", lastField_, lastButton_, [this] { selectLastDate(); });
    ok_ = pushButton(pf::Rect(270, 12, 96, 28), "IDGZ_OK", [this] { ok(); });
    cancel_ = pushButton(pf::Rect(166, 12, 96, 28), "IDGZ_CANCEL", [this] { cancel(); });
    content->addSubview(ok_);
    content->addSubview(cancel_);
    // Has to follow the two row() calls, since it leads to changeTermType(), which uses both
    // fields and both buttons.
    setTermType(0);
}

TevGPSLogSelectTermWindowController::~TevGPSLogSelectTermWindowController()
{
    if (window_) window_->orderOut();
}

std::int64_t TevGPSLogSelectTermWindowController::termType() const { return matrix_->selectedTag(); }

// Calls changeTermType() itself, so the date controls are right when the type is set from code and
// not by a click.
void TevGPSLogSelectTermWindowController::setTermType(std::int64_t type)
{
    matrix_->selectCellWithTag(long(type));
    changeTermType();
}

void TevGPSLogSelectTermWindowController::changeTermType()
{
    const bool dates = termType() == 1;
    // Fields and buttons are different types; the casts to their common base let one loop handle
    // them.
    for (pf::Control* c : {static_cast<pf::Control*>(startField_.get()), static_cast<pf::Control*>(lastField_.get()),
                           static_cast<pf::Control*>(startButton_.get()), static_cast<pf::Control*>(lastButton_.get())})
        c->setEnabled(dates);
}

// No date, or one without day fields, gives an empty text.
std::string TevGPSLogSelectTermWindowController::dayText(const std::optional<pf::Date>& d)
{
    const auto c = d ? localDay(*d) : std::nullopt;
    return c ? ZRUtilsGetLocalizedShortDateString(c->year, c->month, c->day) : std::string();
}

void TevGPSLogSelectTermWindowController::setTermStartDate(const std::optional<pf::Date>& d)
{
    // Both dates and both fields start out empty, so passing no date to a new dialog needs no
    // update.
    if (d == start_) return;
    start_ = d;
    startField_->setStringValue(dayText(d));
}

void TevGPSLogSelectTermWindowController::setTermLastDate(const std::optional<pf::Date>& d)
{
    if (d == last_) return;
    last_ = d;
    lastField_->setStringValue(dayText(d));
}

// The month calendar: a panel with the day of the current date; OK answers 00:00 of the
// chosen day in the local calendar.
std::optional<pf::Date> TevGPSLogSelectTermWindowController::chooseDay(const std::optional<pf::Date>& current, pf::Button& from)
{
    auto panel = pf::Window::windowWithContentRect(pf::Rect(0, 0, 260, 110), pf::TitledWindowMask | pf::UtilityWindowMask);
    panel->setIdentifier(kCalendarIdentifier);
    auto picker = std::make_shared<pf::DatePicker>(pf::Rect(20, 60, 220, 28));
    picker->setDatePickerElements(pf::YearMonthDayElements);
    picker->setDateValue(current.value_or(pf::Date::now()));
    panel->contentView()->addSubview(picker);
    panel->contentView()->addSubview(pushButton(pf::Rect(150, 12, 90, 28), "IDGZ_OK",
                                                [] { pf::Application::sharedApplication().stopModalWithCode(1); }));
    panel->contentView()->addSubview(pushButton(pf::Rect(50, 12, 90, 28), "IDGZ_CANCEL",
                                                [] { pf::Application::sharedApplication().stopModalWithCode(0); }));
    // Puts the panel's origin at the button's own, converted from button to window to screen
    // coordinates. A button outside a window leaves the panel where it was created.
    if (auto* w = from.window()) panel->setFrameOrigin(w->convertBaseToScreen(from.convertPoint_toView(pf::Point{0, 0}, nullptr)));
    const pf::ModalResponse code = pf::Application::sharedApplication().runModalForWindow(*panel);
    panel->orderOut();
    if (code != 1) return std::nullopt;
    auto c = localDay(picker->dateValue());
    if (!c) return std::nullopt;
    // The picker may carry a time, for example from now(): 5 March 14:35 becomes 5 March 00:00.
    // ok() compares moments, so without this the same day chosen for start and end could be
    // refused.
    c->hour = c->minute = c->second = c->nanosecond = 0;
    return TevKV3Date::dateWithDateComponents_timeZone(*c, TevKV3TimeZone::localTimeZone());
}

void TevGPSLogSelectTermWindowController::selectStartDate()
{
    // Cancel, or a day that cannot be converted, gives no value and leaves the earlier date in
    // place.
    if (auto d = chooseDay(start_, *startButton_)) setTermStartDate(d);
}

void TevGPSLogSelectTermWindowController::selectLastDate()
{
    if (auto d = chooseDay(last_, *lastButton_)) setTermLastDate(d);
}

void TevGPSLogSelectTermWindowController::ok()
{
    // Equal dates pass and mean a term of one day. A missing date is not compared, and for types 0
    // and 2 the dates do not matter.
    if (termType() == 1 && start_ && last_ && *start_ > *last_) {
        ZRAlertDialogController alert;
        alert.setFromWindow(window_.get());
        alert.doAlert("IDGM_KL3_GPSLOG_PERIOD_ERR");
        return;
    }
    pf::Application::sharedApplication().stopModalWithCode(1);
}

void TevGPSLogSelectTermWindowController::cancel() { pf::Application::sharedApplication().stopModalWithCode(0); }

// Cancel does not restore the earlier type or dates, so the owner should read them just when this
// returns 1.
std::int64_t TevGPSLogSelectTermWindowController::runModal()
{
    window_->center();
    const pf::ModalResponse code = pf::Application::sharedApplication().runModalForWindow(*window_);
    window_->orderOut();
    return code == 1 ? 1 : 0;
}
