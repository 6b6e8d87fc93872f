// ZRSearchWindowController: the modal search dialog with its two pages, "calendar"
// (keywords, kinds, comment, shooting date) and "folder" (file name, date, comment,
// kinds, where to search). It starts with every criterion off, checks what the user
// set and writes it into the caller's dictionary with the dialog's own keys;
// engineCriteria turns those into the search engine's criteria.
#pragma once

#include "platform/Value.h"
#include "platform/ui/TextField.h"
#include "platform/ui/WindowController.h"

#include <memory>
#include <optional>
#include <string>

namespace pf {
class Button;
class DatePicker;
class Matrix;
class PopUpButton;
class Stepper;
class TabView;
} // namespace pf

class ZRSearchWindowController : public pf::WindowController, public pf::TextFieldDelegate {
public:
    static constexpr const char* kWindowIdentifier = "ZRSearchWindow";
    // Check boxes, the where-to-search matrix and its from-the-top cell.
    static constexpr long kKeywordCheck = 1000, kCalKindCheck = 1001, kCalCommentCheck = 1002, kCalDateCheck = 1003,
                          kFolFileNameCheck = 1004, kFolDateCheck = 1005, kFolCommentCheck = 1006,
                          kFolKindCheck = 1007, kFindFromMatrix = 1008, kFromTopCell = 1009, kFromFolderCell = 1010;
    // The folder page's file-name and folder fields.
    static constexpr long kFileNameField = 2004, kFolderField = 2008, kOKButton = 2100;
    // Time fields and their steppers.
    static constexpr long kTimeFrom = 100, kTimeTo = 110, kStepperFrom = 101, kStepperTo = 111;

    ZRSearchWindowController();
    ~ZRSearchWindowController() override;
    std::string className() const override { return "ZRSearchWindowController"; }

    // Runs the dialog on page 1 (calendar) or 2 (folder; other values keep the page). YES when
    // the user confirmed valid criteria, which then replace the dictionary's contents.
    bool doSearchWindow_withDictionary_whickKind(pf::Object* caller, pf::Dictionary& dictionary, int kind);
    void doOK(pf::Object* sender);
    void doCancel(pf::Object* sender);
    void setDataFromDictionaryToDialog();
    // Checks the entries (alerting the first fault) and writes them; NO on a fault.
    bool getDataFromDialogAndWriteThemToDictionary(bool check);
    void doKindCheckSelect(pf::Object* sender);
    void doTimeStepper(pf::Object* sender);
    void doSelectDir(pf::Object* sender);

    // "hh:mm:ss" of a date's local time; none gives "00:00:00".
    static std::string convertStringFromCalendar(std::optional<pf::Date> date);
    // A typed time as it stays: nullopt brings back the text from the start of the editing.
    static std::optional<std::string> acceptedTimeText(const std::string& typed);
    // The search engine's criteria for what the dialog wrote.
    static pf::Dictionary engineCriteria(const pf::Dictionary& dialogCriteria);

    void controlTextDidBeginEditing(pf::TextField& field) override;
    void controlTextDidChange(pf::TextField& field) override;

    // Outlets (made with the window).
    std::shared_ptr<pf::TabView> tabView;
    std::shared_ptr<pf::Button> calKeywordCheck, calFileKindCheck, calCommentCheck, calDateCheck, folFilenameCheck,
        folDateCheck, folCommentCheck, folFileKindCheck, folFindFromButton, okButton, cancelButton;
    std::shared_ptr<pf::PopUpButton> calKeyCombo1, calKeyCombo2, calKeyCombo3;
    std::shared_ptr<pf::Button> calKindImage, calKindMovie, calKindPrint, calKindSound, folKindImage, folKindMovie,
        folKindPrint, folKindSound;
    std::shared_ptr<pf::TextField> calCommentText, folFilenameText, folCommentText, folFindFromText;
    std::shared_ptr<pf::DatePicker> calDateDateFrom, calDateDateTo, folDateDateFrom, folDateDateTo;
    std::shared_ptr<pf::TextField> calDateTimeFrom, calDateTimeTo, folDateTimeFrom, folDateTimeTo;
    std::shared_ptr<pf::Stepper> calDateTimeFromButton, calDateTimeToButton, folDateTimeFromButton, folDateTimeToButton;
    std::shared_ptr<pf::Matrix> folFindFromMatrix;

protected:
    pf::WindowRef loadWindow() override;

private:
    bool calendarPageShown() const;
    void doAlert(const char* id);

    pf::Dictionary* searchDictionary_ = nullptr;
    pf::Object* delegate_ = nullptr;
    std::string saveStartTimeString_, saveEndTimeString_;
};
