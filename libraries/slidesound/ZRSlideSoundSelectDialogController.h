// ZRSlideSoundSelectDialogController: the modal dialog that picks up to ten sounds,
// in order, for a slideshow.
//
// Two source panes chosen by a tab view: "calendar" (a date and the sounds the
// caller supplies with setPathToListTable) and "folder" (the sound files of a
// folder the user picks). Add moves the selected source sound to the chosen list
// (at most 10 through Add), Delete removes the selected chosen sound, Up and Down
// reorder. Every row shows the play time; the dialog shows the chosen list's total.
//
// Use: construct, optionally setPathToListTable / getSoundPathArray /
// setIsShowDSSFile / setHelpButtonTitle, then showDialog (YES for OK), then
// soundFilePathArray.
#pragma once

#include "libraries/slidesound/ZRSoundListTableDataSource.h"

#include "platform/Value.h"
#include "platform/ui/TabView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/WindowController.h"

#include <memory>
#include <string>
#include <vector>

namespace pf {
class Button;
class TextField;
class View;
} // namespace pf
class ZRLocalize;

class ZRSlideSoundSelectDialogController : public pf::WindowController,
                                           public pf::TabViewDelegate,
                                           public pf::TableViewDelegate {
public:
    static constexpr const char* kOpenPathKey = "zrSoundSelectDialogOpenPath";
    static constexpr int kMaxChosenSounds = 10;

    ZRSlideSoundSelectDialogController();
    ~ZRSlideSoundSelectDialogController() override;
    std::string className() const override { return "ZRSlideSoundSelectDialogController"; }

    // The paths showDialog presets the chosen list with (copied here).
    void getSoundPathArray(const std::vector<std::string>& paths) { _mSoundPathArray = paths; }
    void setPathToListTable(const std::vector<std::string>& paths);
    void setIsShowDSSFile(bool on) { _isShowDSSFile = on; }
    void setHelpButtonTitle(const std::string& title);
    bool showDialog();
    std::vector<std::string> soundFilePathArray() const;

    // Actions.
    void doOK(pf::Object* sender);
    void doCancel(pf::Object* sender);
    void doCalendarChooseButton(pf::Object* sender);
    void doFolderChooseButton(pf::Object* sender);
    void doAdd(pf::Object* sender);
    void doDelete(pf::Object* sender);
    void doUp(pf::Object* sender);
    void doDown(pf::Object* sender);
    void tabView_didSelectTabViewItem(pf::TabView& tabView, pf::TabViewItem& item) override;
    std::optional<bool> tableView_shouldSelectRow(pf::TableView& table, long row) override;
    void setTotalTimeText();
    void setUpDownButtonState(int row);

    // The calendar date as year, month, day (local calendar).
    void setCalendarDate(int year, int month, int day);
    // Lists a folder's sound files into the source list (DSS ones when includeDSS).
    void setSourceListFromFolder(const std::string& folder, bool includeDSS);

    // Outlets (public: users of the library may read them).
    std::shared_ptr<pf::Button> calendarChooseButton, folderChooseButton, upButton, downButton, addButton,
        deleteButton, helpButton, okButton, cancelButton;
    std::shared_ptr<pf::View> calendarParentView, folderParentView, optionView;
    std::shared_ptr<pf::TextField> calendarTextField, folderTextField, totalTimeTextField;
    std::shared_ptr<pf::TabView> modeTabView;
    std::shared_ptr<pf::TableView> srcTableView, dstTableView;
    ZRLocalize* _localize = nullptr;
    std::shared_ptr<ZRSoundListTableDataSource> _soundlistSrcDataSource, _soundlistDstDataSource;
    int _calendarYear = 2000, _calendarMonth = 1, _calendarDay = 1;
    bool _isShowDSSFile = true;
    std::vector<std::string> _mSoundPathArray;

private:
    pf::WindowRef ZRSlideSoundSelectDialog();
    void refreshCalendarText();
    void reevaluateAdd();
};
