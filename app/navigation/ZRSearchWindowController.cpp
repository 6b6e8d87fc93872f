/*
 * Runs a modal search dialog with a calendar page and a folder page, and turns its controls into a
 * criteria dictionary owned by the caller. Opening it resets the criterion check boxes, keeps a
 * pointer to that dictionary and blocks until OK or Cancel ends the modal run. OK collects both
 * pages but validates just the shown one: success replaces the dictionary, a fault shows an alert
 * and leaves the window open. engineCriteria is a separate step that reduces such a dictionary to
 * the chosen page's criteria under one set of keys.
 */
#include "app/navigation/ZRSearchWindowController.h"

#include "app/navigation/ZRSearchCriteria.h"
#include "app/navigation/ZRSearchPanelController.h"

#include "platform/ModalSession.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/Matrix.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TabView.h"
#include "platform/ui/Window.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/ui/ZRAlertDialogController.h"

#include <algorithm>
#include <charconv>

namespace {

namespace K = ZRSearchKey;
namespace C = ZRSearchCriteria;

std::string text(const char* id) { return ZRLocalize::getLocalizeObject()->getLocalizedString(id); }

constexpr double kWidth = 520, kHeight = 400, kPageHeight = 300;
// The first item of the keyword pop-ups. It stands for no keyword, and the check on OK recognises
// it by its title.
constexpr const char* kNoKeyword = "---";

// A button that does not exist counts as off.
bool on(const std::shared_ptr<pf::Button>& b) { return b && b->state() == pf::OnState; }

// The date's calendar day at the time of the time field, local time.
pf::Date dayWithTime(const pf::DatePicker& day, const pf::TextField& time)
{
    // Only year, month and day are taken from the picker; its own time of day is dropped and
    // replaced by the text field's. A picker on 5 March with "23:59:59" beside it gives the last
    // second of 5 March.
    const auto d = C::localFields(day.dateValue());
    const auto t = C::parseTime(time.stringValue());
    return C::localDate(d.year, d.month, d.day, t.hour, t.minute, t.second);
}

} // namespace

ZRSearchWindowController::ZRSearchWindowController() = default;

ZRSearchWindowController::~ZRSearchWindowController()
{
    // The time fields hold a plain pointer to this object as their delegate. Clearing it keeps a
    // field that outlives the controller from calling a destroyed object. The fields are null if
    // the window was never loaded.
    for (const auto& f : {calDateTimeFrom, calDateTimeTo, folDateTimeFrom, folDateTimeTo})
        if (f)
            f->setDelegate(nullptr);
}

// Builds the window in code, page by page. The local lambdas share two variables, page and top: a
// control goes onto the current page at the current distance from its upper edge, and the code
// moves top on after a finished row. The order of the statements is therefore the layout.
pf::WindowRef ZRSearchWindowController::loadWindow()
{
    auto w = pf::Window::windowWithContentRect(pf::Rect(0, 0, kWidth, kHeight), pf::TitledWindowMask);
    w->setIdentifier(kWindowIdentifier);
    w->setTitle(text("IDGZ_SEARCH_WITH_OPTIONS_TITLE"));
    // The handlers hold the controller weakly. The controller owns the controls and they own the
    // handlers, so a strong reference would be a cycle that never frees it. An action arriving
    // after the controller is gone does nothing.
    std::weak_ptr<pf::Object> weak = weak_from_this();
    auto call = [weak](void (ZRSearchWindowController::*action)(pf::Object*)) {
        return [weak, action](pf::Control& c) {
            if (auto self = std::static_pointer_cast<ZRSearchWindowController>(weak.lock()))
                ((*self).*action)(&c);
        };
    };

    // With the constants above this is a 496 by 330 frame at y 58, which clears the OK and Cancel
    // buttons: they start at y 12 and are 30 high, so they end at 42.
    tabView = std::make_shared<pf::TabView>(pf::Rect(12, kHeight - 12 - kPageHeight - 30, kWidth - 24, kPageHeight + 30));
    w->contentView()->addSubview(tabView);
    std::shared_ptr<pf::View> page;
    double top = 0; // from the page's top edge
    // Turns the distance from the page's upper edge into a frame origin counted from the bottom. A
    // 20 high control at top 8 gets y 300 - 8 - 20 = 272.
    auto place = [&](const std::shared_ptr<pf::View>& v, double x, double width, double height) {
        v->setFrame(pf::Rect(x, kPageHeight - top - height, width, height));
        page->addSubview(v);
    };
    // A box that switches a criterion on or off. Its tag tells doKindCheckSelect which controls to
    // enable with it, so a new box needs a case there.
    auto check = [&](const char* id, long tag, double x, double width) {
        auto b = std::make_shared<pf::Button>(pf::Rect(), pf::ButtonType::Switch);
        b->setTitle(text(id));
        b->setTag(tag);
        b->setHandler(call(&ZRSearchWindowController::doKindCheckSelect));
        place(b, x, width, 20);
        return b;
    };
    // A plain box without handler or tag; its state is only read when the dialog's data is
    // collected.
    auto box = [&](const char* id, double x, double width) {
        auto b = std::make_shared<pf::Button>(pf::Rect(), pf::ButtonType::Switch);
        b->setTitle(text(id));
        place(b, x, width, 20);
        return b;
    };
    auto field = [&](double x, double width, long tag = 0) {
        auto f = std::make_shared<pf::TextField>();
        f->setTag(tag);
        place(f, x, width, 22);
        return f;
    };
    // Shows the day only. The hours come from the time field in the same row, and dayWithTime
    // joins the two.
    auto datePicker = [&](double x, double width) {
        auto d = std::make_shared<pf::DatePicker>();
        d->setDatePickerElements(pf::YearMonthDayElements);
        place(d, x, width, 22);
        return d;
    };
    // The stepper serves as a pair of up and down buttons, not as a counter. It rests at 1 between
    // 0 and 2, and doTimeStepper reads the direction of a click from the side it moved to.
    auto stepper = [&](double x, long tag) {
        auto s = std::make_shared<pf::Stepper>();
        s->setTag(tag);
        s->setMinValue(0);
        s->setMaxValue(2);
        s->setValueWraps(false);
        s->setDoubleValue(1);
        s->setHandler(call(&ZRSearchWindowController::doTimeStepper));
        place(s, x, 18, 22);
        return s;
    };
    // The delegate is what sends typing through acceptedTimeText. Both pages use the same two
    // tags, so code that looks at the tag alone knows From or To but not the page.
    auto timeField = [&](double x, long tag, const char* initial) {
        auto f = field(x, 80, tag);
        f->setStringValue(initial);
        f->setDelegate(this);
        return f;
    };
    auto kinds = [&](std::shared_ptr<pf::Button>* image, std::shared_ptr<pf::Button>* movie,
                     std::shared_ptr<pf::Button>* print, std::shared_ptr<pf::Button>* sound) {
        // Four equal columns: (520 - 80) / 4 = 110, so the boxes start at 36, 146, 256 and 366 and
        // are 106 wide, leaving a gap of 4.
        const double w4 = (kWidth - 80) / 4;
        *image = box("IDGZ_SEARCH_KIND_IMAGE", 36, w4 - 4);
        *movie = box("IDGZ_SEARCH_KIND_MOVIE", 36 + w4, w4 - 4);
        *print = box("IDGZ_SEARCH_KIND_PRINT", 36 + 2 * w4, w4 - 4);
        *sound = box("IDGZ_SEARCH_KIND_SOUND", 36 + 3 * w4, w4 - 4);
    };
    // Date rows: From and To, each a day with a time and its stepper.
    auto dateRows = [&](std::shared_ptr<pf::DatePicker>* from, std::shared_ptr<pf::DatePicker>* to,
                        std::shared_ptr<pf::TextField>* timeFrom, std::shared_ptr<pf::TextField>* timeTo,
                        std::shared_ptr<pf::Stepper>* stepFrom, std::shared_ptr<pf::Stepper>* stepTo) {
        auto label = [&](const char* id) {
            auto l = pf::TextField::labelWithString(text(id));
            place(l, 36, 60, 20);
        };
        // The initial times 00:00:00 and 23:59:59 make the untouched rows cover whole days, both
        // end days included.
        label("IDGZ_SEARCH_DATE");
        *from = datePicker(100, 150);
        *timeFrom = timeField(260, kTimeFrom, "00:00:00");
        *stepFrom = stepper(344, kStepperFrom);
        top += 26;
        label("IDGZ_SEARCH_TO");
        *to = datePicker(100, 150);
        *timeTo = timeField(260, kTimeTo, "23:59:59");
        *stepTo = stepper(344, kStepperTo);
        // The two rows have now moved top by 56 in total, so the callers go on with the next
        // control without adding a step of their own.
        top += 30;
    };
    const double inner = kWidth - 24 - 48;

    // Calendar page.
    page = std::make_shared<pf::View>(pf::Rect(0, 0, kWidth - 24, kPageHeight));
    top = 8;
    calKeywordCheck = check("IDGZ_SEARCH_KEYWORD", kKeywordCheck, 12, inner);
    top += 24;
    const double comboWidth = (inner - 24) / 3;
    for (auto* combo : {&calKeyCombo1, &calKeyCombo2, &calKeyCombo3}) {
        *combo = std::make_shared<pf::PopUpButton>();
        (*combo)->addItemWithTitle(kNoKeyword);
        place(*combo, 36 + (combo - &calKeyCombo1) * (comboWidth + 4), comboWidth, 24);
    }
    top += 30;
    calFileKindCheck = check("IDGZ_SEARCH_KIND", kCalKindCheck, 12, inner);
    top += 24;
    kinds(&calKindImage, &calKindMovie, &calKindPrint, &calKindSound);
    top += 28;
    calCommentCheck = check("IDGZ_SEARCH_COMMENT", kCalCommentCheck, 12, inner);
    top += 24;
    calCommentText = field(36, inner - 24);
    top += 30;
    calDateCheck = check("IDGZ_SEARCH_SHOOTING_DATE_TIME", kCalDateCheck, 12, inner);
    top += 24;
    dateRows(&calDateDateFrom, &calDateDateTo, &calDateTimeFrom, &calDateTimeTo, &calDateTimeFromButton,
             &calDateTimeToButton);
    auto calendar = std::make_shared<pf::TabViewItem>(pf::Value("calendar"));
    calendar->setLabel(text("IDGZ_SEARCH_PAGE_CALENDAR"));
    calendar->setView(page);
    tabView->addTabViewItem(calendar);

    // Folder page.
    page = std::make_shared<pf::View>(pf::Rect(0, 0, kWidth - 24, kPageHeight));
    // From here the same lambdas fill the second page, because page and top are captured by
    // reference. Both have to be reset before the first control of a page is placed.
    top = 8;
    const double pageWidth = kWidth - 24, fieldX = 170, fieldWidth = pageWidth - 12 - fieldX;
    folFilenameCheck = check("IDGZ_SEARCH_FILE_NAME", kFolFileNameCheck, 12, fieldX - 16);
    folFilenameText = field(fieldX, fieldWidth, kFileNameField);
    folFilenameText->setPlaceholderString(text("IDGZ_SEARCH_FILE_NAME_HINT"));
    top += 28;
    folDateCheck = check("IDGZ_SEARCH_SHOOTING_DATE_TIME", kFolDateCheck, 12, inner);
    top += 24;
    dateRows(&folDateDateFrom, &folDateDateTo, &folDateTimeFrom, &folDateTimeTo, &folDateTimeFromButton,
             &folDateTimeToButton);
    // The box and its text field share one row, so top moves on only after both are placed.
    folCommentCheck = check("IDGZ_SEARCH_COMMENT", kFolCommentCheck, 12, fieldX - 16);
    folCommentText = field(fieldX, fieldWidth);
    top += 28;
    folFileKindCheck = check("IDGZ_SEARCH_KIND", kFolKindCheck, 12, inner);
    top += 24;
    kinds(&folKindImage, &folKindMovie, &folKindPrint, &folKindSound);
    top += 28;
    folFindFromMatrix = std::make_shared<pf::Matrix>(pf::Rect(0, 0, fieldX - 16, 44), pf::MatrixMode::Radio, pf::ButtonType::Radio, 2, 1);
    folFindFromMatrix->setTag(kFindFromMatrix);
    folFindFromMatrix->setCellSize(pf::Size(fieldX - 16, 21));
    folFindFromMatrix->cellAtRow_column(0, 0)->setTag(kFromTopCell);
    folFindFromMatrix->cellAtRow_column(0, 0)->setTitle(text("IDGZ_SEARCH_IN_ALL_VOLUMES"));
    folFindFromMatrix->cellAtRow_column(1, 0)->setTag(kFromFolderCell);
    folFindFromMatrix->cellAtRow_column(1, 0)->setTitle(text("IDGZ_SEARCH_IN_FOLDER"));
    folFindFromMatrix->setHandler(call(&ZRSearchWindowController::doKindCheckSelect));
    place(folFindFromMatrix, 12, fieldX - 16, 44);
    // Half the matrix height, which puts the path field and the chooser button level with the
    // second radio cell, the one for searching in a folder.
    top += 22;
    folFindFromText = field(fieldX, fieldWidth - 98, kFolderField);
    folFindFromButton = std::make_shared<pf::Button>();
    folFindFromButton->setTitle(text("IDGZ_SEARCH_CHOOSE"));
    folFindFromButton->setHandler(call(&ZRSearchWindowController::doSelectDir));
    place(folFindFromButton, pageWidth - 12 - 90, 90, 24);
    auto folder = std::make_shared<pf::TabViewItem>(pf::Value("folder"));
    folder->setLabel(text("IDGZ_SEARCH_PAGE_FOLDER"));
    folder->setView(page);
    tabView->addTabViewItem(folder);

    cancelButton = std::make_shared<pf::Button>(pf::Rect(kWidth - 232, 12, 106, 30));
    cancelButton->setTitle(text("IDGZ_CANCEL"));
    cancelButton->setHandler(call(&ZRSearchWindowController::doCancel));
    w->contentView()->addSubview(cancelButton);
    okButton = std::make_shared<pf::Button>(pf::Rect(kWidth - 118, 12, 106, 30));
    okButton->setTitle(text("IDGZ_SEARCH_START"));
    // Lets the Return key press this button.
    okButton->setKeyEquivalent("\r");
    okButton->setTag(kOKButton);
    okButton->setHandler(call(&ZRSearchWindowController::doOK));
    w->contentView()->addSubview(okButton);
    // One reading of the clock for the four pickers, so they cannot start on different days when
    // the window is built around midnight.
    const pf::Date today = pf::Date::now();
    for (const auto& d : {calDateDateFrom, calDateDateTo, folDateDateFrom, folDateDateTo})
        d->setDateValue(today);
    return w;
}

// Returns true only when OK accepted the input. After Cancel, or when there is no window, the
// dictionary is unchanged. A kind of 1 opens the calendar page and 2 the folder page; other values
// leave the selected page as it is.
bool ZRSearchWindowController::doSearchWindow_withDictionary_whickKind(pf::Object* caller, pf::Dictionary& dictionary,
                                                                      int kind)
{
    auto w = window();
    if (!w)
        return false;
    // A plain pointer to the caller's object, which is enough because the modal run below ends
    // before this method returns. It is set back to null afterwards so that nothing writes through
    // it later.
    searchDictionary_ = &dictionary;
    setDataFromDictionaryToDialog();
    if (kind == 1)
        tabView->selectTabViewItemWithIdentifier(pf::Value("calendar"));
    else if (kind == 2)
        tabView->selectTabViewItemWithIdentifier(pf::Value("folder"));
    delegate_ = caller;
    w->center();
    const pf::ModalResponse code = pf::Application::sharedApplication().runModalForWindow(*w);
    w->orderOut();
    searchDictionary_ = nullptr;
    // 1 is the code doOK stops with; doCancel stops with 0.
    return code == 1;
}

// When the check fails the modal run is not stopped, so the user can correct the input in the open
// window.
void ZRSearchWindowController::doOK(pf::Object*)
{
    if (getDataFromDialogAndWriteThemToDictionary(true))
        pf::stopModalWithCode(1);
}

void ZRSearchWindowController::doCancel(pf::Object*) { pf::stopModalWithCode(0); }

// Resets the criterion boxes and the place to search. Texts, dates, times and the single kind
// boxes are not touched.
void ZRSearchWindowController::setDataFromDictionaryToDialog()
{
    // Called for its effect: the controls used below are created in loadWindow and must exist
    // first.
    window();
    // Every criterion starts off, whatever the dictionary holds.
    for (const auto& b : {calKeywordCheck, calFileKindCheck, calCommentCheck, calDateCheck, folFilenameCheck, folDateCheck,
                          folCommentCheck, folFileKindCheck}) {
        // The action is called by hand after the state is set, so the controls that belong to the
        // box are disabled along with it.
        b->setState(pf::OffState);
        doKindCheckSelect(b.get());
    }
    // Starts with all volumes, which in turn disables the folder path and its chooser button.
    folFindFromMatrix->selectCellWithTag(kFromTopCell);
    doKindCheckSelect(folFindFromMatrix.get());
    // The engine has no keywords to test.
    calKeywordCheck->setEnabled(false);
}

// With no tab view or no selected page the answer is true, so the calendar page is the default.
bool ZRSearchWindowController::calendarPageShown() const
{
    auto item = tabView ? tabView->selectedTabViewItem() : nullptr;
    return !item || (item->identifier().isString() && item->identifier().stringValue() == "calendar");
}

// Collects both pages whatever page is shown and records the shown one under fromCalendar, by
// which engineCriteria later picks its keys. With check false nothing is validated and the result
// is true.
bool ZRSearchWindowController::getDataFromDialogAndWriteThemToDictionary(bool check)
{
    window();
    const bool calendar = calendarPageShown();
    // Filled locally and handed over at the very end, so a failed check leaves the caller's
    // dictionary as it was.
    pf::Dictionary d;
    d[K::fromCalendar] = pf::Value(calendar);
    d[K::keywordCheck] = pf::Value(on(calKeywordCheck));
    const char* keywordKeys[] = {K::keyword1, K::keyword2, K::keyword3};
    bool anyKeyword = false;
    int i = 0;
    for (const auto& combo : {calKeyCombo1, calKeyCombo2, calKeyCombo3}) {
        if (combo->selectedItem()) {
            const std::string title = combo->titleOfSelectedItem();
            d[keywordKeys[i]] = pf::Value(title);
            anyKeyword = anyKeyword || title != kNoKeyword;
        }
        // Counts on even when a pop-up has no selection, which keeps the second pop-up tied to
        // keyword2 and the third to keyword3.
        ++i;
    }
    // Stores the criterion's own box and its kind boxes, ticked or not, and returns whether at
    // least one kind is ticked. The validation needs that answer, since a kind search without a
    // kind is refused.
    auto kindsInto = [&](const char* checkKey, const std::shared_ptr<pf::Button>& box,
                         std::initializer_list<std::pair<const char*, std::shared_ptr<pf::Button>>> kinds) {
        d[checkKey] = pf::Value(on(box));
        bool any = false;
        for (const auto& [key, b] : kinds) {
            d[key] = pf::Value(on(b));
            any = any || on(b);
        }
        return any;
    };
    const bool calKinds = kindsInto(K::kindCheck, calFileKindCheck,
                                    {{K::calKindImage, calKindImage}, {K::calKindMovie, calKindMovie},
                                     {K::calKindSound, calKindSound}, {K::calKindPrint, calKindPrint}});
    d[K::calCommentCheck] = pf::Value(on(calCommentCheck));
    const std::string calComment = calCommentText->stringValue();
    // An empty comment leaves the key out, while the folder page's comment and file name are
    // stored even when empty. engineCriteria reads a missing text as an empty one.
    if (!calComment.empty())
        d[K::commentText] = pf::Value(calComment);
    d[K::dateCheck] = pf::Value(on(calDateCheck));
    // The dates are stored even when their box is off; the flag before them decides whether they
    // count.
    d[K::dateFrom] = pf::Value(dayWithTime(*calDateDateFrom, *calDateTimeFrom));
    d[K::dateTo] = pf::Value(dayWithTime(*calDateDateTo, *calDateTimeTo));
    d[K::folFileNameCheck] = pf::Value(on(folFilenameCheck));
    const std::string name = folFilenameText->stringValue();
    d[K::fileNameText] = pf::Value(name);
    d[K::folDateCheck] = pf::Value(on(folDateCheck));
    d[K::folDateFrom] = pf::Value(dayWithTime(*folDateDateFrom, *folDateTimeFrom));
    d[K::folDateTo] = pf::Value(dayWithTime(*folDateDateTo, *folDateTimeTo));
    d[K::folCommentCheck] = pf::Value(on(folCommentCheck));
    const std::string folComment = folCommentText->stringValue();
    d[K::folCommentText] = pf::Value(folComment);
    const bool folKinds = kindsInto(K::folKindCheck, folFileKindCheck,
                                    {{K::folKindImage, folKindImage}, {K::folKindMovie, folKindMovie},
                                     {K::folKindSound, folKindSound}, {K::folKindPrint, folKindPrint}});
    const bool fromTop = folFindFromMatrix->selectedTag() == kFromTopCell;
    d[K::fromTopCheck] = pf::Value(fromTop);
    const std::string folder = folFindFromText->stringValue();
    if (!folder.empty())
        d[K::fromWhereText] = pf::Value(folder);

    if (check) {
        // Holds the message for the first fault found. The tests form one chain, so the user sees
        // one alert at a time, in the order of the tests.
        const char* fault = nullptr;
        // A ticked criterion must have content. The date needs no such test, as its pickers are
        // set to a day when the window is built. The last test refuses a search with no criterion
        // ticked.
        if (calendar) {
            if (on(calKeywordCheck) && !anyKeyword)
                fault = "IDGM_ZR5_ERR_SPECIFY_KEYWORD";
            else if (on(calFileKindCheck) && !calKinds)
                fault = "IDGM_ZR5_ERR_SPECIFY_KIND_OF_FILE";
            else if (on(calCommentCheck) && calComment.empty())
                fault = "IDGM_SPECIFY_SEARCH_COMMENT";
            else if (!on(calKeywordCheck) && !on(calFileKindCheck) && !on(calCommentCheck) && !on(calDateCheck))
                fault = "IDGM_SPECIFY_SEARCH_CONDITION";
        } else {
            // A folder search also needs a path. The path is a place and not a criterion: with a
            // folder given but no box ticked, the chain still ends at the missing search
            // condition.
            if (on(folFilenameCheck) && name.empty())
                fault = "IDGM_SPECIFY_SEARCH_FILENAME";
            else if (on(folCommentCheck) && folComment.empty())
                fault = "IDGM_SPECIFY_SEARCH_COMMENT";
            else if (on(folFileKindCheck) && !folKinds)
                fault = "IDGM_ZR5_ERR_SPECIFY_KIND_OF_FILE";
            else if (!fromTop && folder.empty())
                fault = "IDGM_SPECIFY_SEARCH_PATH";
            else if (!on(folFilenameCheck) && !on(folDateCheck) && !on(folCommentCheck) && !on(folFileKindCheck))
                fault = "IDGM_SPECIFY_SEARCH_CONDITION";
        }
        if (fault) {
            doAlert(fault);
            return false;
        }
    }
    // The pointer is null outside a modal run; the collected values are then dropped and the
    // result is still true. The move replaces the whole dictionary, so keys the caller had in it
    // before do not survive.
    if (searchDictionary_)
        *searchDictionary_ = std::move(d);
    return true;
}

// Enables or disables the controls that depend on a criterion, chosen by the sender's tag. It is
// both the handler of the boxes and the radio matrix and a direct call during the reset. A sender
// that is no control is ignored.
void ZRSearchWindowController::doKindCheckSelect(pf::Object* sender)
{
    auto* control = dynamic_cast<pf::Control*>(sender);
    if (!control)
        return;
    auto enable = [](bool state, std::initializer_list<std::shared_ptr<pf::Control>> controls) {
        for (const auto& c : controls)
            if (c)
                c->setEnabled(state);
    };
    const auto* box = dynamic_cast<pf::Button*>(sender);
    // Meant for the check boxes. The radio matrix case does not use it and asks for the selected
    // cell instead.
    const bool state = box && box->state() == pf::OnState;
    switch (control->tag()) {
    case kKeywordCheck: enable(state, {calKeyCombo1, calKeyCombo2, calKeyCombo3}); break;
    case kCalKindCheck: enable(state, {calKindImage, calKindMovie, calKindPrint, calKindSound}); break;
    case kCalCommentCheck: enable(state, {calCommentText}); break;
    case kCalDateCheck:
        enable(state, {calDateDateFrom, calDateDateTo, calDateTimeFrom, calDateTimeTo, calDateTimeFromButton,
                       calDateTimeToButton});
        break;
    case kFolFileNameCheck: enable(state, {folFilenameText}); break;
    case kFolDateCheck:
        enable(state, {folDateDateFrom, folDateDateTo, folDateTimeFrom, folDateTimeTo, folDateTimeFromButton,
                       folDateTimeToButton});
        break;
    case kFolCommentCheck: enable(state, {folCommentText}); break;
    case kFolKindCheck: enable(state, {folKindImage, folKindMovie, folKindPrint, folKindSound}); break;
    case kFindFromMatrix:
        // The path and its chooser button are usable only while the folder cell is selected.
        enable(folFindFromMatrix->selectedTag() != kFromTopCell, {folFindFromText, folFindFromButton});
        break;
    default: break;
    }
}

void ZRSearchWindowController::doTimeStepper(pf::Object* sender)
{
    auto* stepper = dynamic_cast<pf::Stepper*>(sender);
    if (!stepper)
        return;
    // From the resting value 1 a step down gives 0 and a step up gives 2. The direction has to be
    // read before the next line puts the stepper back to 1, ready for another click either way.
    const bool up = stepper->doubleValue() != 0;
    stepper->setDoubleValue(1);
    // The steppers of both pages share their tags, so the shown page decides which time field is
    // stepped.
    const bool calendar = calendarPageShown();
    if (stepper->tag() == kStepperFrom)
        ZRSearchPanelController::stepTimeField(calendar ? *calDateTimeFrom : *folDateTimeFrom, up);
    else if (stepper->tag() == kStepperTo)
        ZRSearchPanelController::stepTimeField(calendar ? *calDateTimeTo : *folDateTimeTo, up);
}

void ZRSearchWindowController::doSelectDir(pf::Object*)
{
    // Without a chosen folder the path in the field stays as it was.
    if (auto folder = ZRSearchPanelController::chooseFolder())
        folFindFromText->setStringValue(*folder);
}

// A missing date reads as midnight.
std::string ZRSearchWindowController::convertStringFromCalendar(std::optional<pf::Date> date)
{
    if (!date)
        return "00:00:00";
    const auto f = C::localFields(*date);
    return C::timeText({f.hour, f.minute, f.second});
}

// Returns the typed time with its parts forced into range, or none when it lacks two separate
// colons or has nothing before the first. "25:7:80" becomes "23:7:59", while "12:30" and ":10:20"
// are refused. The parts are written without leading zeros, so "08:05:00" becomes "8:5:0".
std::optional<std::string> ZRSearchWindowController::acceptedTimeText(const std::string& typed)
{
    const auto first = typed.find(':'), last = typed.rfind(':');
    if (typed.empty() || first == std::string::npos || first == last || first == 0)
        return std::nullopt;
    auto number = [&](std::size_t from, std::size_t to, int most) {
        // Stays 0 when the part has no leading number, so "12::30" is read as 12:0:30. Parsing
        // stops at the first character that is not a digit, so "1x" counts as 1.
        int v = 0;
        const char* b = typed.data() + from;
        const char* e = typed.data() + std::min(to, typed.size());
        const auto r = std::from_chars(b, e, v);
        // from_chars leaves the value unchanged on overflow, which would turn a very long number
        // into 0. It is set to the upper limit instead, as for other numbers that are too large.
        if (r.ec == std::errc::result_out_of_range)
            v = most;
        return std::clamp(v, 0, most);
    };
    const int h = number(0, first, 23), m = number(first + 1, last, 59), s = number(last + 1, typed.size(), 59);
    return std::to_string(h) + ":" + std::to_string(m) + ":" + std::to_string(s);
}

// Remembers the text from before the edit as the fallback for controlTextDidChange. One saved text
// for From and one for To serve both pages, since the tags are shared.
void ZRSearchWindowController::controlTextDidBeginEditing(pf::TextField& field)
{
    if (field.tag() == kTimeFrom)
        saveStartTimeString_ = field.stringValue();
    else if (field.tag() == kTimeTo)
        saveEndTimeString_ = field.stringValue();
}

void ZRSearchWindowController::controlTextDidChange(pf::TextField& field)
{
    if (field.tag() != kTimeFrom && field.tag() != kTimeTo)
        return;
    const std::string& saved = field.tag() == kTimeFrom ? saveStartTimeString_ : saveEndTimeString_;
    const std::string typed = field.stringValue();
    // The fallback is the text from the start of the edit, not the last accepted one. If editing
    // began at "12:30:00" and the hour was changed to 13, deleting a colon brings back "12:30:00".
    const std::string kept = acceptedTimeText(typed).value_or(saved);
    if (kept != typed)
        field.setStringValue(kept);
}

// Translates a dictionary filled by the dialog into the keys for the engine. It starts from an
// empty result and adds just the criteria ticked on the chosen page, so values stored for the
// other page have no effect.
pf::Dictionary ZRSearchWindowController::engineCriteria(const pf::Dictionary& in)
{
    // A dictionary that does not say which page it came from is read as a calendar search; in the
    // same way, a missing flag counts as off.
    const bool calendar = C::boolean(in, K::fromCalendar).value_or(true);
    auto flag = [&](const char* key) { return C::boolean(in, key).value_or(false); };
    pf::Dictionary out;
    // File name (folder page).
    if (!calendar && flag(K::folFileNameCheck))
        out[K::fileNameText] = pf::Value(C::string(in, K::fileNameText).value_or(""));
    // Comment.
    if (calendar ? flag(K::calCommentCheck) : flag(K::folCommentCheck))
        out[K::commentText] =
            pf::Value(C::string(in, calendar ? K::commentText : K::folCommentText).value_or(""));
    // Kinds: the extensions of the chosen kinds (no file type counts as a print).
    if (calendar ? flag(K::kindCheck) : flag(K::folKindCheck)) {
        out[K::kindCheck] = pf::Value(true);
        out[K::kindExtensions] = pf::Value(ZRSearchPanelController::handledExtensions(
            flag(calendar ? K::calKindImage : K::folKindImage), flag(calendar ? K::calKindMovie : K::folKindMovie),
            flag(calendar ? K::calKindSound : K::folKindSound)));
    }
    // Shooting date: one span from the From day and time to the To day and time.
    if (calendar ? flag(K::dateCheck) : flag(K::folDateCheck)) {
        out[K::dateTimeCheck] = pf::Value(true);
        out[K::dateCheck] = pf::Value(true);
        // The times are already part of the From and To dates, joined by dayWithTime, so no
        // separate time criterion is set.
        out[K::timeCheck] = pf::Value(false);
        // A date missing from the input leaves its key out of the result instead of putting in a
        // default.
        if (auto from = C::date(in, calendar ? K::dateFrom : K::folDateFrom))
            out[K::dateFrom] = pf::Value(*from);
        if (auto to = C::date(in, calendar ? K::dateTo : K::folDateTo))
            out[K::dateTo] = pf::Value(*to);
    }
    // Where: the folder given on the folder page, else every volume.
    const std::string folder = C::string(in, K::fromWhereText).value_or("");
    // The page is tested too, because the dialog stores the folder path even for a calendar
    // search. An empty path falls back to every volume.
    if (!calendar && !flag(K::fromTopCheck) && !folder.empty()) {
        out[K::inKind] = pf::Value(std::int64_t(C::kInFolder));
        out[K::fromWhereText] = pf::Value(folder);
    } else {
        out[K::inKind] = pf::Value(std::int64_t(C::kInEveryVolume));
    }
    return out;
}

void ZRSearchWindowController::doAlert(const char* id)
{
    ZRAlertDialogController alert;
    alert.doAlert(id);
}
