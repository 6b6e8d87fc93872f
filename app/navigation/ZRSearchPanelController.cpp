/*
 * Builds the search panel in code and converts between its controls and a criteria dictionary that
 * is kept in the user defaults. loadPanel creates the controls, fills them from the stored
 * criteria and then runs the enabling handlers. On Search the controls are read back into the
 * dictionary, checked, stored and handed to a new ZRSearchDataSource; on Cancel they are read and
 * stored without the test for empty criteria. Control handlers hold the controller weakly, so a
 * control does not keep it alive. The date, time and colour mark handlers keep dependent controls
 * consistent after a click.
 */
#include "app/navigation/ZRSearchPanelController.h"

#include "app/navigation/ZRSearchCriteria.h"
#include "app/navigation/ZRSearchDataSource.h"

#include "platform/Folders.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/Matrix.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Window.h"
#include "sdk/core/ZRInformation.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/core/ZRWildCard.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"
#include "sdk/ui/KVSelectFolderDialog.h"
#include "sdk/ui/TevKV3View.h"
#include "sdk/ui/TevSkinColorComposer.h"
#include "sdk/ui/ZRAlertDialogController.h"
#include "sdk/ui/ZRSelectFileTypeDialogController.h"
#include "sdk/ui/ZRSkinStaticTextField.h"

#include <algorithm>

namespace {

namespace K = ZRSearchKey;
namespace C = ZRSearchCriteria;

std::string text(const char* id) { return ZRLocalize::getLocalizeObject()->getLocalizedString(id); }

// Sizes of the panel in points; kRow is the usual step from one row of controls to the next.
constexpr double kWidth = 240, kHeight = 600, kMargin = 10, kRow = 24;

// Takes the local calendar day of the present moment and joins it with the given time, so (0, 0,
// 0) gives the start of today in local time.
pf::Date todayAt(int hour, int minute, int second) {
    const auto f = C::localFields(pf::Date::now());
    return C::localDate(f.year, f.month, f.day, hour, minute, second);
}

} // namespace

ZRSearchPanelController::ZRSearchPanelController(pf::UserDefaults& defaults) : defaults_(defaults) {}

// Collects the file extensions of the wanted kinds, images first, then movies, then sounds. The
// information object is created here if it does not exist yet; if that fails too, the answer is an
// empty list. An extension listed by several records appears several times.
pf::Array ZRSearchPanelController::handledExtensions(bool images, bool movies, bool sounds) {
    pf::Array out;
    ZRInformation* info = ZRInformation::getInformationObject();
    if (!info) info = ZRInformation::createInformationObject();
    if (!info) return out;
    const std::pair<bool, pf::Array> kinds[] = {{images, info->getDealedImageFileTypes()},
                                                {movies, info->getDealedMovieFileTypes()},
                                                {sounds, info->getDealedSoundFileTypes()}};
    // Records that are not dictionaries, or that have no "extensions" array, are passed over
    // silently.
    for (const auto& [wanted, types] : kinds)
        if (wanted)
            for (const auto& t : types)
                if (t.isDictionary())
                    if (auto it = t.dictionaryValue().find("extensions"); it != t.dictionaryValue().end() && it->second.isArray())
                        for (const auto& e : it->second.arrayValue()) out.push_back(e);
    return out;
}

// The file name field holds this controller as its delegate and the panel may still sit in a
// superview, so both ties are cut before the members go away. The tests for null cover a
// controller whose loadPanel never ran.
ZRSearchPanelController::~ZRSearchPanelController() {
    if (folFilenameText) folFilenameText->setDelegate(nullptr);
    if (searchPanel_) searchPanel_->removeFromSuperview();
}

// Creates a controller ready for use, or returns null when there is no panel. Loading is a
// separate step after construction because loadPanel calls shared_from_this, which needs a
// shared_ptr that already owns the object.
std::shared_ptr<ZRSearchPanelController> ZRSearchPanelController::searchPanelControllerWithThumbView_thumbSize_searchInDirectoryPath(
    const std::shared_ptr<TevKV3ThumbnailView>& view, pf::Size thumbSize, const std::string& folder, pf::UserDefaults& defaults) {
    std::shared_ptr<ZRSearchPanelController> c(new ZRSearchPanelController(defaults));
    c->loadPanel();
    if (!c->searchPanel_) return nullptr;
    c->setThumbView(view);
    c->setThumbSize(thumbSize);
    // Comes after loadPanel on purpose: a folder given here overrides the search place that was
    // restored from the stored criteria.
    c->setSearchInPath(folder);
    return c;
}

// Lays the controls out from top to bottom, then fills in the starting values. Needs an owning
// shared_ptr, as the handlers are built from shared_from_this.
void ZRSearchPanelController::loadPanel() {
    searchPanel_ = std::make_shared<TevKV3View>(pf::Rect(0, 0, kWidth, kHeight));
    searchPanel_->setColorComposer(TevSkinColorComposer::skinColorComposerWithSkinID(0x1000006e));
    // Running distance from the top edge to the current row. The layout lambdas capture it by
    // reference, so each control lands at the value it has when placed, and the code must advance
    // it between rows.
    double top = kMargin; // from the top edge
    const double inner = kWidth - 2 * kMargin;
    auto place = [&](const std::shared_ptr<pf::View>& v, double x, double width, double height) {
        // Frames count y from the bottom, so the distance from the top is turned round: with top
        // 10 and height 18, y is 600 - 10 - 18 = 572.
        v->setFrame(pf::Rect(x, kHeight - top - height, width, height));
        v->setAutoresizingMask(pf::ViewMinYMargin);
        searchPanel_->addSubview(v);
    };
    auto label = [&](const char* id, double x = kMargin, double width = kWidth - 2 * kMargin) {
        auto l = std::make_shared<ZRSkinStaticTextField>();
        l->setStringValue(text(id));
        place(l, x, width, 18);
        return l;
    };
    auto field = [&](double x, double width) {
        auto f = std::make_shared<pf::TextField>();
        place(f, x, width, 22);
        return f;
    };
    // Makes a tick box; a null action leaves it without a handler, as for the upload flag, whose
    // state is simply read when the criteria are collected.
    auto check = [&](const char* id, double x, double width, void (ZRSearchPanelController::*action)(pf::Object*)) {
        auto b = std::make_shared<pf::Button>(pf::Rect(), pf::ButtonType::Switch);
        b->setTitle(text(id));
        place(b, x, width, 20);
        // The controller owns the button and the button owns its handler, so a strong pointer in
        // the handler would form a cycle and neither would be freed.
        std::weak_ptr<ZRSearchPanelController> weak = std::static_pointer_cast<ZRSearchPanelController>(shared_from_this());
        if (action)
            b->setHandler([weak, action](pf::Control& c) {
                if (auto self = weak.lock()) ((*self).*action)(&c);
            });
        return b;
    };
    std::weak_ptr<ZRSearchPanelController> weak = std::static_pointer_cast<ZRSearchPanelController>(shared_from_this());
    // Wraps a method of this controller as a control handler, with the same weak hold as in check;
    // once the controller is gone the handler does nothing.
    auto call = [weak](void (ZRSearchPanelController::*action)(pf::Object*)) {
        return [weak, action](pf::Control& c) {
            if (auto self = weak.lock()) ((*self).*action)(&c);
        };
    };

    // File name.
    label("IDGZ_SEARCH_FILE_NAME");
    top += 20;
    folFilenameText = field(kMargin, inner);
    folFilenameText->setPlaceholderString(text("IDGZ_SEARCH_FILE_NAME_HINT"));
    folFilenameText->setDelegate(this);
    top += kRow + 8;

    // Shooting date and time.
    calDateTimeCheck = check("IDGZ_SEARCH_SHOOTING_DATE_TIME", kMargin, inner, &ZRSearchPanelController::doCheckShootingDateTime);
    top += kRow;
    calDateCheck = check("IDGZ_SEARCH_DATE", kMargin + 16, 70, &ZRSearchPanelController::doCheckShootingDate);
    calDateDateFrom = std::make_shared<pf::DatePicker>();
    calDateDateFrom->setDatePickerElements(pf::YearMonthDayElements);
    // doCalendar tells the two date pickers apart by these tags, 1 for From and 2 for To.
    calDateDateFrom->setTag(1);
    calDateDateFrom->setHandler(call(&ZRSearchPanelController::doCalendar));
    place(calDateDateFrom, kMargin + 90, inner - 90, 22);
    top += kRow;
    label("IDGZ_SEARCH_TO", kMargin + 16, 70);
    calDateDateTo = std::make_shared<pf::DatePicker>();
    calDateDateTo->setDatePickerElements(pf::YearMonthDayElements);
    calDateDateTo->setTag(2);
    calDateDateTo->setHandler(call(&ZRSearchPanelController::doCalendar));
    place(calDateDateTo, kMargin + 90, inner - 90, 22);
    top += kRow;
    calTimeCheck = check("IDGZ_SEARCH_TIME", kMargin + 16, 70, &ZRSearchPanelController::doCheckShootingTime);
    calDateTimeFrom = field(kMargin + 90, inner - 90 - 22);
    calDateTimeFrom->setStringValue("00:00:00");
    calDateTimeFromButton = std::make_shared<pf::Stepper>();
    place(calDateTimeFromButton, kWidth - kMargin - 18, 18, 22);
    calDateTimeFromButton->setTag(101);
    top += kRow;
    label("IDGZ_SEARCH_TO", kMargin + 16, 70);
    calDateTimeTo = field(kMargin + 90, inner - 90 - 22);
    calDateTimeTo->setStringValue("23:59:59");
    calDateTimeToButton = std::make_shared<pf::Stepper>();
    place(calDateTimeToButton, kWidth - kMargin - 18, 18, 22);
    calDateTimeToButton->setTag(111);
    // The steppers serve as plain up and down buttons: they rest at 1 between 0 and 2, and a click
    // moves them off the middle. doTimeStepper reads the direction and puts the value back to 1,
    // so the next click can go either way.
    for (const auto& s : {calDateTimeFromButton, calDateTimeToButton}) {
        s->setMinValue(0);
        s->setMaxValue(2);
        s->setValueWraps(false);
        s->setDoubleValue(1);
        s->setHandler(call(&ZRSearchPanelController::doTimeStepper));
    }
    top += kRow + 8;

    // Comment.
    label("IDGZ_SEARCH_COMMENT");
    top += 20;
    calCommentText = field(kMargin, inner);
    top += kRow + 8;

    // File types: every image, movie and sound type the application handles.
    calFileKindCheck = check("IDGZ_SEARCH_FILE_KIND", kMargin, inner - 74, &ZRSearchPanelController::doCheckFileType);
    fileTypeButton = std::make_shared<pf::Button>();
    fileTypeButton->setTitle(text("IDGZ_SEARCH_CHOOSE"));
    fileTypeButton->setHandler(call(&ZRSearchPanelController::doSelectFileType));
    // The button spans x 164 to 230 and the tick box beside it ends at 10 + 146 = 156, which
    // leaves a gap of 8.
    place(fileTypeButton, kWidth - kMargin - 66, 66, 24);
    top += kRow + 4;

    // Colour marks and the upload flag.
    label("IDGZ_SEARCH_COLOR_MARK");
    top += 20;
    static const char* const markTitles[] = {"IDGZ_SEARCH_MARK_ANY", "IDGZ_SEARCH_MARK_1", "IDGZ_SEARCH_MARK_2",
                                             "IDGZ_SEARCH_MARK_3", "IDGZ_SEARCH_MARK_NONE"};
    // Five equal buttons with four gaps of 4 between them: (220 - 16) / 5 = 40.8.
    const double markWidth = (inner - 4 * 4) / 5;
    for (int i = 0; i < 5; ++i) {
        auto b = std::make_shared<pf::Button>(pf::Rect(), pf::ButtonType::PushOnPushOff);
        b->setTitle(text(markTitles[i]));
        // Tags run on from kAnyMarkButton in the order of markTitles. colorMarkButton turns a tag
        // back into an array index by subtraction, so the order of titles, tags and array slots
        // must stay the same.
        b->setTag(kAnyMarkButton + i);
        b->setHandler(call(&ZRSearchPanelController::doColorMarkButton));
        place(b, kMargin + i * (markWidth + 4), markWidth, 22);
        colorMarkButtons[i] = b;
    }
    setColorMarkSelectionFlagWithButtons(0);
    top += kRow + 4;
    snsUploadFlagButton = check("IDGZ_SEARCH_UPLOAD_FLAG", kMargin, inner, nullptr);
    top += kRow + 8;

    // Where.
    label("IDGZ_SEARCH_IN");
    top += 20;
    folFindFromMatrix = std::make_shared<pf::Matrix>(pf::Rect(0, 0, inner, 44), pf::MatrixMode::Radio, pf::ButtonType::Radio, 2, 1);
    folFindFromMatrix->setCellSize(pf::Size(inner, 21));
    folFindFromMatrix->cellAtRow_column(0, 0)->setTag(kEveryVolumeCell);
    folFindFromMatrix->cellAtRow_column(0, 0)->setTitle(text("IDGZ_SEARCH_IN_ALL_VOLUMES"));
    folFindFromMatrix->cellAtRow_column(1, 0)->setTag(kFolderCell);
    folFindFromMatrix->cellAtRow_column(1, 0)->setTitle(text("IDGZ_SEARCH_IN_FOLDER"));
    folFindFromMatrix->selectCellWithTag(kEveryVolumeCell);
    folFindFromMatrix->setHandler(call(&ZRSearchPanelController::doSelectSearchIn));
    place(folFindFromMatrix, kMargin, inner, 44);
    top += 48;
    folFindFromText = field(kMargin, inner - 70);
    folFindFromButton = std::make_shared<pf::Button>();
    folFindFromButton->setTitle(text("IDGZ_SEARCH_CHOOSE"));
    folFindFromButton->setHandler(call(&ZRSearchPanelController::doSelectDir));
    place(folFindFromButton, kWidth - kMargin - 66, 66, 24);
    top += kRow + 16;

    // Search and cancel.
    cancelButton = std::make_shared<pf::Button>();
    cancelButton->setTitle(text("IDGZ_CANCEL"));
    cancelButton->setHandler(call(&ZRSearchPanelController::doCancel));
    // Both buttons are (220 - 8) / 2 = 106 wide: Cancel covers x 10 to 116 and Search 124 to 230.
    place(cancelButton, kMargin, (inner - 8) / 2, 28);
    searchButton = std::make_shared<pf::Button>();
    searchButton->setTitle(text("IDGZ_SEARCH_START"));
    searchButton->setHandler(call(&ZRSearchPanelController::doOK));
    place(searchButton, kMargin + (inner + 8) / 2, (inner - 8) / 2, 28);

    // The stored criteria, else today in both date fields.
    calDateDateFrom->setDateValue(todayAt(0, 0, 0));
    calDateDateTo->setDateValue(todayAt(0, 0, 0));
    const pf::Value stored = defaults_.objectForKey(K::defaultsKey);
    if (stored.isDictionary()) {
        searchDictionary_ = stored.dictionaryValue();
        setDataToPanelBySearchDictionary();
    }
    // Which controls are enabled depends on the tick boxes and the chosen place, so these handlers
    // run once the restored values are in. The first also ticks both date and time if the stored
    // criteria had the main box on with neither of them.
    doCheckShootingDateTime(calDateTimeCheck.get());
    doSelectSearchIn(folFindFromMatrix.get());
    doCheckFileType(calFileKindCheck.get());
}

std::shared_ptr<pf::View> ZRSearchPanelController::getSearchPanel() const { return searchPanel_; }

// Switches the search to the given folder; an empty path keeps the place already selected. The
// enabling is refreshed in both cases.
void ZRSearchPanelController::setSearchInPath(const std::string& folder) {
    if (!folder.empty()) {
        folFindFromMatrix->selectCellWithTag(kFolderCell);
        folFindFromText->setStringValue(folder);
    }
    doSelectSearchIn(folFindFromMatrix.get());
}

// Puts the cursor in the file name field. The panel must already be in a window, otherwise nothing
// happens.
void ZRSearchPanelController::panelDidShow() {
    if (auto* w = searchPanel_ ? searchPanel_->window() : nullptr) w->makeFirstResponder(folFilenameText.get());
}

// Copies the criteria to the controls. Missing keys are not treated alike: tick boxes go off and
// the place falls back to all volumes, while texts, dates, file types and colour marks keep what
// the controls already have. The enabling is not updated here, so the caller must do that.
void ZRSearchPanelController::setDataToPanelBySearchDictionary() {
    const pf::Dictionary& d = searchDictionary_;
    if (d.empty()) return;
    // The stored name is cut to the same limit that applies to typing.
    if (auto s = C::string(d, K::fileNameText); s && !s->empty()) folFilenameText->setStringValue(ZRUtf8Prefix(*s, kFileNameLimit));
    calDateTimeCheck->setState(C::boolean(d, K::dateTimeCheck).value_or(false) ? pf::OnState : pf::OffState);
    calDateCheck->setState(C::boolean(d, K::dateCheck).value_or(false) ? pf::OnState : pf::OffState);
    calTimeCheck->setState(C::boolean(d, K::timeCheck).value_or(false) ? pf::OnState : pf::OffState);
    if (auto from = C::date(d, K::dateFromOrig)) calDateDateFrom->setDateValue(*from);
    if (auto to = C::date(d, K::dateToOrig)) calDateDateTo->setDateValue(*to);
    if (auto t = C::string(d, K::timeFromOrig)) calDateTimeFrom->setStringValue(*t);
    if (auto t = C::string(d, K::timeToOrig)) calDateTimeTo->setStringValue(*t);
    if (auto s = C::string(d, K::commentText); s && !s->empty()) calCommentText->setStringValue(*s);
    calFileKindCheck->setState(C::boolean(d, K::kindCheck).value_or(false) ? pf::OnState : pf::OffState);
    if (auto it = d.find(K::fileKindArrayOrig); it != d.end() && it->second.isArray()) chosenFileTypes_ = it->second.arrayValue();
    // A missing or unknown value selects all volumes; only kInFolder selects the folder cell.
    const long kind = C::integer(d, K::inKind).value_or(0);
    folFindFromMatrix->selectCellWithTag(kind == C::kInFolder ? kFolderCell : kEveryVolumeCell);
    if (auto s = C::string(d, K::fromWhereText); s && !s->empty()) folFindFromText->setStringValue(*s);
    if (auto flags = C::integer(d, K::colorMark)) setColorMarkSelectionFlagWithButtons(*flags);
    snsUploadFlagButton->setState(C::boolean(d, K::snsUploadFlag).value_or(false) ? pf::OnState : pf::OffState);
}

// Replaces the criteria in memory, with null meaning none; neither the controls nor the defaults
// are touched.
void ZRSearchPanelController::setSearchDictionary(const pf::Dictionary* d) {
    searchDictionary_ = d ? *d : pf::Dictionary();
}

void ZRSearchPanelController::writeSearchDictionaryToDefaults() {
    defaults_.setObject_forKey(pf::Value(searchDictionary_), K::defaultsKey);
    defaults_.synchronize();
}

// Reads the controls into a new dictionary and adopts it only if it passes the tests, so a refused
// form leaves searchDictionary_ as it was. With check false the test for empty criteria is
// skipped, but a folder search still needs a folder.
bool ZRSearchPanelController::getDataFromPanelAndWriteThemToDictionary(bool check) {
    pf::Dictionary d;
    const std::string name = ZRUtf8Prefix(folFilenameText->stringValue(), kFileNameLimit);
    const bool dateTime = calDateTimeCheck->state() == pf::OnState, date = calDateCheck->state() == pf::OnState,
               time = calTimeCheck->state() == pf::OnState;
    d[K::fileNameText] = pf::Value(name);
    d[K::dateTimeCheck] = pf::Value(dateTime);
    d[K::dateCheck] = pf::Value(date);
    d[K::timeCheck] = pf::Value(time);
    const auto fromDay = C::localFields(calDateDateFrom->dateValue()), toDay = C::localFields(calDateDateTo->dateValue());
    const std::string fromText = calDateTimeFrom->stringValue(), toText = calDateTimeTo->stringValue();
    // Without the time test the bounds cover whole days. From 3 May to 4 May then means 3 May
    // 00:00:00 to 4 May 23:59:59.
    const C::TimeOfDay fromTime = time ? C::parseTime(fromText) : C::TimeOfDay{0, 0, 0};
    const C::TimeOfDay toTime = time ? C::parseTime(toText) : C::TimeOfDay{23, 59, 59};
    // The keys ending in Orig keep what the controls showed, so the panel can be restored exactly,
    // including times typed while the time box was off. dateFrom and dateTo hold the day and time
    // joined together.
    d[K::dateFromOrig] = pf::Value(calDateDateFrom->dateValue());
    d[K::timeFromOrig] = pf::Value(fromText);
    d[K::dateFrom] = pf::Value(C::localDate(fromDay.year, fromDay.month, fromDay.day, fromTime.hour, fromTime.minute, fromTime.second));
    d[K::dateToOrig] = pf::Value(calDateDateTo->dateValue());
    d[K::timeToOrig] = pf::Value(toText);
    d[K::dateTo] = pf::Value(C::localDate(toDay.year, toDay.month, toDay.day, toTime.hour, toTime.minute, toTime.second));
    const std::string comment = calCommentText->stringValue();
    d[K::commentText] = pf::Value(comment);
    const bool kind = calFileKindCheck->state() == pf::OnState;
    d[K::kindCheck] = pf::Value(kind);
    if (!chosenFileTypes_.empty()) d[K::fileKindArrayOrig] = pf::Value(chosenFileTypes_);
    // With no types chosen, the list from handledExtensions stands in, so ticking the box alone is
    // a usable condition.
    d[K::kindExtensions] = pf::Value(chosenFileTypes_.empty() ? handledExtensions()
                                                              : ZRSelectFileTypeDialogController::extensionsOfRecords(chosenFileTypes_));
    const long where = folFindFromMatrix->selectedTag() == kFolderCell ? C::kInFolder : C::kInEveryVolume;
    d[K::inKind] = pf::Value(where);
    const long flags = colorMarkSelectionFlagWithButtons();
    d[K::colorMark] = pf::Value(flags);
    const bool upload = snsUploadFlagButton->state() == pf::OnState;
    d[K::snsUploadFlag] = pf::Value(upload);
    const std::string folder = folFindFromText->stringValue();
    d[K::fromWhereText] = pf::Value(folder);

    if (where == C::kInFolder && folder.empty()) {
        doAlert("IDGM_SPECIFY_SEARCH_PATH");
        return false;
    }
    // The date and time boxes count only through the main box above them. Flags of 0 mean any
    // colour mark, which is no condition either.
    if (check && name.empty() && !dateTime && comment.empty() && !kind && flags == 0 && !upload) {
        doAlert("IDGM_SPECIFY_SEARCH_CONDITION");
        return false;
    }
    searchDictionary_ = std::move(d);
    return true;
}

// Checks and stores the criteria, announces the start, then runs the search, which returns only
// when it has ended. A refused form stops here, before anything is stored or posted.
void ZRSearchPanelController::doOK(pf::Object*) {
    if (!getDataFromPanelAndWriteThemToDictionary(true)) return;
    writeSearchDictionaryToDefaults();
    dataSource_ = std::make_shared<ZRSearchDataSource>();
    isDoSearch_ = true;
    // Posted before the search because the call below blocks until the end. The view is looked up
    // after the post, so a view set by an observer is the one that gets the hits.
    pf::NotificationCenter::defaultCenter().postNotificationName_object("zrSearchPanelDidSearchStartNotification", this);
    auto view = thumbView_.lock();
    // The present size of the live view wins; the size given to the controller serves only when
    // the view is gone.
    const pf::Size size = view ? view->getThumbSize() : thumbSize_;
    // The search runs for a long time inside this method, and the panel may be dropped or
    // dataSource_ replaced meanwhile. These two local pointers keep the controller and the data
    // source alive until it returns.
    auto keep = shared_from_this();
    auto engine = dataSource_;
    engine->doSearch_withOutputThumbsView_andThumbSize_sender(searchDictionary_, view, size, this);
}

void ZRSearchPanelController::doCancel(pf::Object*) {
    getDataFromPanelAndWriteThemToDictionary(false);
    writeSearchDictionaryToDefaults();
    pf::NotificationCenter::defaultCenter().postNotificationName_object("zrSearchPanelDidCancelNotification", this);
}

// Keeps From no later than To by moving the date that was not picked. With To at 5 May, picking 10
// May as From sets To to 10 May as well.
void ZRSearchPanelController::doCalendar(pf::Object* sender) {
    auto* picker = dynamic_cast<pf::DatePicker*>(sender);
    if (!picker) return;
    // A picked From after To moves To along, a picked To before From moves From along.
    const auto from = C::localFields(calDateDateFrom->dateValue()), to = C::localFields(calDateDateTo->dateValue());
    // Only the days are compared. The pickers' dates may carry different times of day, which must
    // not make two equal days look out of order.
    const long long f = C::wallClockSeconds({from.year, from.month, from.day, 0, 0, 0});
    const long long t = C::wallClockSeconds({to.year, to.month, to.day, 0, 0, 0});
    if (picker->tag() == 1 && f > t) calDateDateTo->setDateValue(calDateDateFrom->dateValue());
    if (picker->tag() == 2 && t < f) calDateDateFrom->setDateValue(calDateDateTo->dateValue());
}

// A value of 2 means up and 0 means down; the stepper goes back to its middle before the field
// changes. The tag selects the From or the To field.
void ZRSearchPanelController::doTimeStepper(pf::Object* sender) {
    auto* stepper = dynamic_cast<pf::Stepper*>(sender);
    if (!stepper) return;
    const bool up = stepper->doubleValue() != 0;
    stepper->setDoubleValue(1);
    if (stepper->tag() == 101) stepTimeField(*calDateTimeFrom, up);
    else if (stepper->tag() == 111) stepTimeField(*calDateTimeTo, up);
}

// Steps the part of the time where the cursor stands, without carrying into the next part: 59
// minutes stay 59 on a step up. In "12:34:56" the colons are at 2 and 5, so positions 0 to 2 step
// the hour, 3 to 5 the minute and the rest the second.
void ZRSearchPanelController::stepTimeField(pf::TextField& field, bool up) {
    const std::string s = field.stringValue();
    const auto first = s.find(':'), last = s.rfind(':');
    // Text with fewer than two colons has no three parts to choose from and is left alone.
    if (first == std::string::npos || first == last) return;
    const std::size_t caret = field.selectedRange().first;
    C::TimeOfDay t = C::parseTime(s);
    const int step = up ? 1 : -1;
    if (caret <= first) t.hour = std::clamp(t.hour + step, 0, 23);
    else if (caret <= last) t.minute = std::clamp(t.minute + step, 0, 59);
    else t.second = std::clamp(t.second + step, 0, 59);
    field.setStringValue(C::timeText(t));
    // Setting the text may move the cursor, so it is put back, limited to the new length, and the
    // next click starts from the same position.
    field.setSelectedRange(std::min(caret, field.stringValue().size()), 0);
}

// The date and time controls need both the main box and their own box on; the two inner boxes need
// only the main one. Ticks are kept while disabled.
void ZRSearchPanelController::updateDateTimeEnabling() {
    const bool on = calDateTimeCheck->state() == pf::OnState;
    const bool date = on && calDateCheck->state() == pf::OnState, time = on && calTimeCheck->state() == pf::OnState;
    calDateCheck->setEnabled(on);
    calTimeCheck->setEnabled(on);
    calDateDateFrom->setEnabled(date);
    calDateDateTo->setEnabled(date);
    calDateTimeFrom->setEnabled(time);
    calDateTimeTo->setEnabled(time);
    calDateTimeFromButton->setEnabled(time);
    calDateTimeToButton->setEnabled(time);
}

// Ticking the main box with neither date nor time ticked would test nothing, so both are ticked
// for the user.
void ZRSearchPanelController::doCheckShootingDateTime(pf::Object*) {
    if (calDateTimeCheck->state() == pf::OnState && calDateCheck->state() != pf::OnState &&
        calTimeCheck->state() != pf::OnState) {
        calDateCheck->setState(pf::OnState);
        calTimeCheck->setState(pf::OnState);
    }
    updateDateTimeEnabling();
}

// The reverse of doCheckShootingDateTime: unticking the last of date and time clears the main box,
// which then disables both. Ticking the main box again brings both back.
void ZRSearchPanelController::doCheckShootingDate(pf::Object*) {
    if (calDateCheck->state() != pf::OnState && calTimeCheck->state() != pf::OnState) calDateTimeCheck->setState(pf::OffState);
    updateDateTimeEnabling();
}

// The rule looks at both boxes together, so it is the same whichever of them was clicked.
void ZRSearchPanelController::doCheckShootingTime(pf::Object* sender) { doCheckShootingDate(sender); }

// The folder field and its button are usable only for a folder search. A path typed earlier stays
// in the disabled field and is still stored with the criteria.
void ZRSearchPanelController::doSelectSearchIn(pf::Object*) {
    const bool folder = folFindFromMatrix->selectedTag() == kFolderCell;
    folFindFromText->setEnabled(folder);
    folFindFromButton->setEnabled(folder);
}

void ZRSearchPanelController::doCheckFileType(pf::Object*) {
    fileTypeButton->setEnabled(calFileKindCheck->state() == pf::OnState);
}

// Opens the dialog with the present choice ticked; the choice is replaced only when the dialog
// reports success.
void ZRSearchPanelController::doSelectFileType(pf::Object*) {
    auto dialog = std::make_shared<ZRSelectFileTypeDialogController>();
    if (dialog->runModalWithCheckedRecords(chosenFileTypes_)) chosenFileTypes_ = dialog->checkedRecords();
}

// Asks for an existing folder, starting from the home directory each time. A result other than 1,
// or an empty path, gives no folder, and doSelectDir then leaves the field unchanged.
std::optional<std::string> ZRSearchPanelController::chooseFolder() {
    ZRSelectDialogController dialog;
    dialog.setShowEditField(false);
    dialog.setShowNewFolderButton(false);
    dialog.setShowHelpButton(false);
    dialog.setPath(pf::homeDirectory());
    if (dialog.runModal() == 1 && !dialog.path().empty()) return dialog.path();
    return std::nullopt;
}

void ZRSearchPanelController::doSelectDir(pf::Object*) {
    if (auto folder = chooseFolder()) folFindFromText->setStringValue(*folder);
}

// Finds a mark button by its tag; a tag outside the five gives null.
pf::Button* ZRSearchPanelController::colorMarkButton(long tag) const {
    const long i = tag - kAnyMarkButton;
    return i >= 0 && i < 5 ? colorMarkButtons[i].get() : nullptr;
}

// Turns the buttons into flags, where 0 means no restriction. The Any button decides first, so
// while it is on the others are not looked at.
long ZRSearchPanelController::colorMarkSelectionFlagWithButtons() const {
    if (colorMarkButton(kAnyMarkButton)->state() == pf::OnState) return 0;
    static const long flagOf[] = {C::kMark1, C::kMark2, C::kMark3, C::kNoMark};
    long flags = 0;
    for (int i = 0; i < 4; ++i)
        if (colorMarkButton(kMark1Button + i)->state() == pf::OnState) flags |= flagOf[i];
    // The three marks together with "no mark" accept every file, the same as Any, so the full set
    // becomes 0.
    return flags == (C::kMark1 | C::kMark2 | C::kMark3 | C::kNoMark) ? 0 : flags;
}

// Shows the flags on the buttons: 0 turns Any on and the four others off, anything else turns Any
// off. The flag order must match the one in colorMarkSelectionFlagWithButtons.
void ZRSearchPanelController::setColorMarkSelectionFlagWithButtons(long flags) {
    colorMarkButton(kAnyMarkButton)->setState(flags == 0 ? pf::OnState : pf::OffState);
    static const long flagOf[] = {C::kMark1, C::kMark2, C::kMark3, C::kNoMark};
    for (int i = 0; i < 4; ++i) colorMarkButton(kMark1Button + i)->setState(flags & flagOf[i] ? pf::OnState : pf::OffState);
}

// Keeps Any and the marks exclusive. Clicking Any clears the marks; clicking a mark recomputes the
// flags, so releasing the last mark, or pressing all four, brings Any back.
void ZRSearchPanelController::doColorMarkButton(pf::Object* sender) {
    auto* b = dynamic_cast<pf::Button*>(sender);
    long flags = 0;
    if (b && b->tag() != kAnyMarkButton) {
        // Must happen before the flags are read, because they come out as 0 while Any is on.
        colorMarkButton(kAnyMarkButton)->setState(pf::OffState);
        flags = colorMarkSelectionFlagWithButtons();
    }
    setColorMarkSelectionFlagWithButtons(flags);
}

// Cuts the file name to kFileNameLimit while it is typed or pasted. The text is written back only
// when it is too long, so ordinary typing is not disturbed.
void ZRSearchPanelController::controlTextChange(pf::TextField& f) {
    if (&f != folFilenameText.get()) return;
    const std::string s = f.stringValue();
    if (ZRUtf8Length(s) > kFileNameLimit) f.setStringValue(ZRUtf8Prefix(s, kFileNameLimit));
}

void ZRSearchPanelController::doAlert(const char* id) {
    ZRAlertDialogController alert;
    alert.doAlert(id);
}
