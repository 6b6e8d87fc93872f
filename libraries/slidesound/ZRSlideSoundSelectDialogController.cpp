/*
 * Builds and runs a modal dialog in which sounds from a source list are copied into an ordered
 * chosen list. Both lists are tables over their own ZRSoundListTableDataSource; the button
 * handlers change the data source first, then reload the table, then recompute the total time and
 * the button states. The calendar and folder panes share one source table, which sits in a view
 * moved to whichever pane is in front. The constructor creates the data sources before the window,
 * since building the window attaches them. showDialog loads the preset paths, blocks until OK or
 * Cancel, and soundFilePathArray then reads the chosen list.
 */
#include "libraries/slidesound/ZRSlideSoundSelectDialogController.h"

#include "libraries/slidesound/ZRUtilsIsSoundFile.h"

#include "platform/FileManager.h"
#include "platform/Folders.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/Cell.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "sdk/core/ZRFormatString.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/ui/KVSelectFolderDialog.h"
#include "sdk/ui/ZRIconedCell.h"
#include "sdk/ui/ZRSkin.h"

#include <cmath>
#include <ctime>

namespace {

// What a table cell keeps free around its text (the cell's title inset and its margins).
constexpr double kCellTextInsets = 7;

// Without a localizer the string id itself is shown, so the dialog can still be built.
std::string text(ZRLocalize* loc, const std::string& id)
{
    return loc ? loc->getLocalizedString(id) : id;
}

std::shared_ptr<pf::Button> makeButton(const pf::Rect& frame, const std::string& title,
                                       std::function<void(pf::Control&)> handler)
{
    auto b = std::make_shared<pf::Button>(frame, pf::ButtonType::MomentaryPushIn);
    b->setTitle(title);
    b->setHandler(std::move(handler));
    return b;
}

std::shared_ptr<pf::TextField> makeLabel(const pf::Rect& frame)
{
    auto f = std::make_shared<pf::TextField>(frame);
    f->setEditable(false);
    f->setBezeled(false);
    return f;
}

// Widens a column to show the text whole, taking the room from the file-name column.
void fitColumnToText(pf::TableView& table, const std::string& id, const std::string& widest)
{
    // Both columns are needed, the one to widen and the one that pays for it; if either is absent
    // the table stays as it is.
    pf::TableColumn* col = table.tableColumnWithIdentifier(id);
    pf::TableColumn* name = table.tableColumnWithIdentifier("filename");
    if (!col || !name)
        return;
    const double need = std::ceil(col->dataCell()->font().sizeOfString(widest).width) + table.intercellSpacing().width +
                        kCellTextInsets + 2;
    // The new width is set before the sum below, so the sum already includes it.
    col->setWidth(need);
    // The columns fit the width beside the scroller.
    double visible = table.frame().width();
    if (auto* scroll = table.enclosingScrollView())
        visible = scroll->contentSize().width;
    // The sum covers the name column too, so the last line adds only the difference. With 185
    // visible and columns of 30, 92 and 72 at a spacing of 3, the sum is 203 and the name column
    // becomes 92 + 185 - 203 = 74.
    double others = 0;
    for (const auto& c : table.tableColumns())
        others += c->width() + table.intercellSpacing().width;
    name->setWidth(name->width() + visible - others);
}

// The parent receives the scroll view and the scroll view the table. The table itself is returned,
// so callers reach the scroll view through enclosingScrollView, as fitColumnToText does.
std::shared_ptr<pf::TableView> makeTable(const pf::Rect& frame, std::shared_ptr<pf::View> parent,
                                         const std::vector<std::pair<std::string, double>>& columns)
{
    auto scroll = std::make_shared<pf::ScrollView>(frame);
    scroll->setHasVerticalScroller(true);
    auto table = std::make_shared<pf::TableView>(pf::Rect(0, 0, frame.size.width, frame.size.height));
    for (const auto& [id, width] : columns) {
        auto col = std::make_shared<pf::TableColumn>(id);
        col->setWidth(width);
        // The tables are white in every design: dark text, whatever the skin's text colour.
        auto cell = std::make_shared<ZRIconedCell>();
        cell->setOwnTextColor(pf::Color::blackColor());
        cell->setFont(ZRSkin::controlFont());
        col->setDataCell(cell);
        table->addTableColumn(col);
    }
    scroll->setDocumentView(table);
    parent->addSubview(scroll);
    return table;
}

} // namespace

ZRSlideSoundSelectDialogController::ZRSlideSoundSelectDialogController()
{
    // The kind decides how many rows a table reports: 0 is the source list, 1 the chosen list with
    // its fixed number of rows.
    _soundlistSrcDataSource = std::make_shared<ZRSoundListTableDataSource>();
    _soundlistSrcDataSource->setKind(0);
    _soundlistDstDataSource = std::make_shared<ZRSoundListTableDataSource>();
    _soundlistDstDataSource->setKind(1);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // std::tm counts years from 1900 and months from 0, while the calendar fields hold plain
    // numbers: 124 and 0 become 2024 and 1.
    _calendarYear = local.tm_year + 1900;
    _calendarMonth = local.tm_mon + 1;
    _calendarDay = local.tm_mday;
    // Must come last: the window's tables take pointers to the data sources made above.
    setWindow(ZRSlideSoundSelectDialog());
}

// The tables and the tab view are shared and public, so another holder may keep them longer than
// this object. They have plain pointers to it and its data sources, which are cleared here so that
// none is left dangling.
ZRSlideSoundSelectDialogController::~ZRSlideSoundSelectDialogController()
{
    if (srcTableView) {
        srcTableView->setDataSource(nullptr);
        srcTableView->setDelegate(nullptr);
    }
    if (dstTableView) {
        dstTableView->setDataSource(nullptr);
        dstTableView->setDelegate(nullptr);
    }
    if (modeTabView)
        modeTabView->setDelegate(nullptr);
}

pf::WindowRef ZRSlideSoundSelectDialogController::ZRSlideSoundSelectDialog()
{
    // Fetched first, because the titles and labels below go through it.
    _localize = ZRLocalize::getLocalizeObject();
    auto window = pf::Window::windowWithContentRect(pf::Rect(0, 0, 660, 460), pf::TitledWindowMask);
    window->setIdentifier("ZRSlideSoundSelectDialog");
    window->setTitle(text(_localize, "IDGZ_SOUNDDLG_TITLE"));
    auto content = window->contentView();

    modeTabView = std::make_shared<pf::TabView>(pf::Rect(10, 50, 330, 400));
    auto calItem = std::make_shared<pf::TabViewItem>(pf::Value("calendar"));
    calItem->setLabel(text(_localize, "IDGZ_SOUNDDLG_CALENDAR"));
    auto folderItem = std::make_shared<pf::TabViewItem>(pf::Value("folder"));
    folderItem->setLabel(text(_localize, "IDGZ_SOUNDDLG_FOLDER"));
    // Size of the area inside a tab. The text and button row sits at the top of it, and optionView
    // is 44 lower than the pane to leave that row free: 366 - 44 = 322, while the label starts at
    // 332.
    const pf::Size pane(310, 366);
    calendarParentView = std::make_shared<pf::View>(pf::Rect(0, 0, pane.width, pane.height));
    folderParentView = std::make_shared<pf::View>(pf::Rect(0, 0, pane.width, pane.height));
    calItem->setView(calendarParentView);
    folderItem->setView(folderParentView);

    calendarTextField = makeLabel(pf::Rect(10, pane.height - 34, 190, 24));
    // The handlers capture this, so the buttons must not be pressed after the controller is gone.
    calendarChooseButton = makeButton(pf::Rect(206, pane.height - 36, 96, 28), text(_localize, "IDGZ_SOUNDDLG_CHOOSE_DATE"),
                                      [this](pf::Control& c) { doCalendarChooseButton(&c); });
    calendarParentView->addSubview(calendarTextField);
    calendarParentView->addSubview(calendarChooseButton);
    folderTextField = makeLabel(pf::Rect(10, pane.height - 34, 190, 24));
    folderChooseButton = makeButton(pf::Rect(206, pane.height - 36, 96, 28), text(_localize, "IDGZ_SOUNDDLG_CHOOSE_FOLDER"),
                                    [this](pf::Control& c) { doFolderChooseButton(&c); });
    folderParentView->addSubview(folderTextField);
    folderParentView->addSubview(folderChooseButton);

    optionView = std::make_shared<pf::View>(pf::Rect(0, 0, pane.width, pane.height - 44));
    // Inside optionView, 322 high, the table runs from 6 to 316, which leaves a margin of 6 at
    // both ends.
    srcTableView = makeTable(pf::Rect(6, 6, pane.width - 12, pane.height - 56), optionView,
                             {{"filename", 180}, {"playtime", 90}});
    srcTableView->setTag(100);
    modeTabView->addTabViewItem(calItem);
    modeTabView->addTabViewItem(folderItem);
    content->addSubview(modeTabView);

    addButton = makeButton(pf::Rect(350, 320, 90, 28), text(_localize, "IDGZ_SOUNDDLG_ADD"), [this](pf::Control& c) { doAdd(&c); });
    deleteButton = makeButton(pf::Rect(350, 284, 90, 28), text(_localize, "IDGZ_SOUNDDLG_DELETE"),
                              [this](pf::Control& c) { doDelete(&c); });
    upButton = makeButton(pf::Rect(350, 220, 90, 28), text(_localize, "IDGZ_SOUNDDLG_UP"), [this](pf::Control& c) { doUp(&c); });
    downButton = makeButton(pf::Rect(350, 184, 90, 28), text(_localize, "IDGZ_SOUNDDLG_DOWN"),
                            [this](pf::Control& c) { doDown(&c); });
    for (auto& b : {addButton, deleteButton, upButton, downButton})
        content->addSubview(b);

    // These widths are only a start; the fitting calls below reset the number and play-time
    // columns and give the remainder to the names.
    dstTableView = makeTable(pf::Rect(450, 90, 200, 336), content, {{"no", 28}, {"filename", 92}, {"playtime", 72}});
    // The number and play-time columns hold their widest texts whole; the names take the rest.
    fitColumnToText(*dstTableView, "no", std::to_string(kMaxChosenSounds));
    // Eight characters is the shape playTimeString produces, so this sample stands for a row's
    // play time in both tables.
    for (auto* table : {srcTableView.get(), dstTableView.get()})
        fitColumnToText(*table, "playtime", "00:00:00");
    dstTableView->setTag(200);
    totalTimeTextField = makeLabel(pf::Rect(450, 58, 200, 22));
    content->addSubview(totalTimeTextField);

    helpButton = makeButton(pf::Rect(10, 12, 90, 28), text(_localize, "IDGZ_SOUNDDLG_HELP"), {});
    cancelButton = makeButton(pf::Rect(460, 12, 90, 28), text(_localize, "IDGZ_SOUNDDLG_CANCEL"),
                              [this](pf::Control& c) { doCancel(&c); });
    okButton = makeButton(pf::Rect(560, 12, 90, 28), text(_localize, "IDGZ_SOUNDDLG_OK"), [this](pf::Control& c) { doOK(&c); });
    for (auto& b : {helpButton, cancelButton, okButton})
        content->addSubview(b);

    // The tables keep plain pointers; the controller's shared pointers own the data sources.
    srcTableView->setDataSource(_soundlistSrcDataSource.get());
    dstTableView->setDataSource(_soundlistDstDataSource.get());
    srcTableView->setDelegate(this);
    dstTableView->setDelegate(this);
    // optionView starts in the calendar pane, the first tab added. Later it is only moved, never
    // copied.
    calendarParentView->addSubview(optionView);
    // Set once the window is complete: the tab handler uses addButton and the tables' delegates
    // and sources, which did not exist yet when the tab items were added.
    modeTabView->setDelegate(this);
    return window;
}

void ZRSlideSoundSelectDialogController::setHelpButtonTitle(const std::string& title)
{
    if (helpButton)
        helpButton->setTitle(title);
}

// Replaces the whole source list. The Add button is not re-evaluated here, but showDialog does so
// when the paths are supplied before it.
void ZRSlideSoundSelectDialogController::setPathToListTable(const std::vector<std::string>& paths)
{
    _soundlistSrcDataSource->removeAllObjects();
    for (const auto& p : paths)
        _soundlistSrcDataSource->addObject(p);
    srcTableView->reloadData();
}

void ZRSlideSoundSelectDialogController::setCalendarDate(int year, int month, int day)
{
    _calendarYear = year;
    _calendarMonth = month;
    _calendarDay = day;
    refreshCalendarText();
}

void ZRSlideSoundSelectDialogController::refreshCalendarText()
{
    // Months and days are padded to two digits: 2024, 3, 5 shows as 2024/03/05.
    calendarTextField->setStringValue(
        ZRFormatString("%04d/%02d/%02d", {_calendarYear, _calendarMonth, _calendarDay}));
}

// Add needs something to pick from and a free place. With a limit of 10 it is enabled up to 9
// chosen sounds and disabled from 10 on.
void ZRSlideSoundSelectDialogController::reevaluateAdd()
{
    addButton->setEnabled(_soundlistSrcDataSource->count() >= 1 &&
                          _soundlistDstDataSource->count() <= std::uint32_t(kMaxChosenSounds - 1));
}

// Brings the views in line with the data, then blocks in the modal run. Returns true only for code
// 1, which doOK sends.
bool ZRSlideSoundSelectDialogController::showDialog()
{
    optionView->removeFromSuperview();
    calendarParentView->addSubview(optionView);
    refreshCalendarText();
    // Presets are appended in the caller's order, without the limit of ten that doAdd applies;
    // with ten or more, reevaluateAdd leaves Add disabled.
    for (const auto& p : _mSoundPathArray)
        _soundlistDstDataSource->addObject(p);
    dstTableView->reloadData();
    setTotalTimeText();
    deleteButton->setEnabled(_soundlistDstDataSource->count() > 0);
    reevaluateAdd();
    setUpDownButtonState(int(dstTableView->selectedRow()));
    srcTableView->reloadData();
    pf::Window* w = window();
    const pf::ModalResponse code = pf::Application::sharedApplication().runModalForWindow(*w);
    // Ending the modal run does not by itself hide the window, so it is taken off the screen here.
    w->orderOut();
    return code == 1;
}

// Paths in the order shown, read from the data source and not from the presets. The list is not
// cleared on cancel, so callers should go by showDialog's result.
std::vector<std::string> ZRSlideSoundSelectDialogController::soundFilePathArray() const
{
    std::vector<std::string> out;
    for (std::uint32_t i = 0; i < _soundlistDstDataSource->count(); ++i)
        out.push_back(_soundlistDstDataSource->objectAtIndex(i));
    return out;
}

void ZRSlideSoundSelectDialogController::doOK(pf::Object*)
{
    pf::Application::sharedApplication().stopModalWithCode(1);
}

void ZRSlideSoundSelectDialogController::doCancel(pf::Object*)
{
    pf::Application::sharedApplication().stopModalWithCode(0);
}

// Replaces the source list with the folder's sound files, in the order the file manager gives
// them. A folder that cannot be listed leaves the list empty, and Add is then disabled.
void ZRSlideSoundSelectDialogController::setSourceListFromFolder(const std::string& folder, bool includeDSS)
{
    _soundlistSrcDataSource->removeAllObjects();
    auto names = pf::FileManager::defaultManager().contentsOfDirectoryAtPath(folder);
    if (names) {
        for (const auto& name : *names) {
            // Full paths are stored, since the list may later hold files from other folders; the
            // table shows just the last component.
            const std::string path = folder + "/" + name;
            if (!ZRUtilsIsSoundFile(path))
                continue;
            if (!includeDSS && ZRUtilsIsDSSFile(path))
                continue;
            _soundlistSrcDataSource->addObject(path);
        }
    }
    srcTableView->reloadData();
    reevaluateAdd();
}

void ZRSlideSoundSelectDialogController::tabView_didSelectTabViewItem(pf::TabView&, pf::TabViewItem& item)
{
    // The panes share one source list, so a switch empties it before the new pane fills it.
    _soundlistSrcDataSource->removeAllObjects();
    optionView->removeFromSuperview();
    if (item.identifier().isString() && item.identifier().stringValue() == "calendar") {
        calendarParentView->addSubview(optionView);
        refreshCalendarText();
        srcTableView->reloadData();
        reevaluateAdd();
        return;
    }
    folderParentView->addSubview(optionView);
    // The label doubles as the memory of the chosen folder: returning to this tab lists it afresh.
    // While it is empty, no folder has been chosen and the list stays empty.
    const std::string folder = folderTextField->stringValue();
    if (!folder.empty()) {
        setSourceListFromFolder(folder, true); // DSS files always listed here
        return;
    }
    srcTableView->reloadData();
    reevaluateAdd();
}

void ZRSlideSoundSelectDialogController::doCalendarChooseButton(pf::Object*)
{
    // A small month-calendar panel at the chosen date; OK answers the new date.
    auto panel = pf::Window::windowWithContentRect(pf::Rect(0, 0, 260, 120), pf::TitledWindowMask | pf::UtilityWindowMask);
    panel->setIdentifier("ZRMonthCalendarControl");
    auto picker = std::make_shared<pf::DatePicker>(pf::Rect(20, 64, 220, 28));
    std::tm t{};
    t.tm_year = _calendarYear - 1900;
    t.tm_mon = _calendarMonth - 1;
    t.tm_mday = _calendarDay;
    // Noon in UTC lies twelve hours from either change of date. The result is read back with
    // gmtime_r, also in UTC, so the local time zone does not enter into the conversion.
    t.tm_hour = 12;
    picker->setDateValue(pf::Date::fromUnix(double(timegm(&t))));
    panel->contentView()->addSubview(picker);
    auto ok = makeButton(pf::Rect(150, 14, 90, 28), text(_localize, "IDGZ_SOUNDDLG_OK"),
                         [](pf::Control&) { pf::Application::sharedApplication().stopModalWithCode(1); });
    auto cancel = makeButton(pf::Rect(50, 14, 90, 28), text(_localize, "IDGZ_SOUNDDLG_CANCEL"),
                             [](pf::Control&) { pf::Application::sharedApplication().stopModalWithCode(0); });
    panel->contentView()->addSubview(ok);
    panel->contentView()->addSubview(cancel);
    const pf::ModalResponse code = pf::Application::sharedApplication().runModalForWindow(*panel);
    panel->orderOut();
    // On cancel both the date and the source list stay as they were.
    if (code != 1)
        return;
    const std::time_t chosen = std::time_t(picker->dateValue().unixSeconds());
    std::tm c{};
    gmtime_r(&chosen, &c);
    // The listed sounds belonged to the previous date, so they go when a new one is accepted.
    // Filling the list for the new date is left to setPathToListTable.
    _soundlistSrcDataSource->removeAllObjects();
    srcTableView->reloadData();
    setCalendarDate(c.tm_year + 1900, c.tm_mon + 1, c.tm_mday);
    reevaluateAdd();
}

void ZRSlideSoundSelectDialogController::doFolderChooseButton(pf::Object*)
{
    ZRSelectDialogController dialog;
    dialog.setShowEditField(false);
    dialog.setShowNewFolderButton(false);
    dialog.setShowHelpButton(false);
    // The dialog starts in the folder chosen last time, kept under kOpenPathKey, or in Music under
    // the home directory when none is stored.
    auto& defaults = pf::UserDefaults::standardUserDefaults();
    std::string start = defaults.stringForKey(kOpenPathKey);
    if (start.empty())
        start = pf::homeDirectory() + "/Music";
    dialog.setPath(start);
    // Cancelling, or accepting without a path, changes neither the label, the stored folder nor
    // the list.
    if (dialog.runModal() != 1 || dialog.selectedPath().empty())
        return;
    const std::string chosen = dialog.selectedPath();
    // tabView_didSelectTabViewItem reads this text later, so it must hold the real path and not a
    // shortened form.
    folderTextField->setStringValue(chosen);
    defaults.setObject_forKey(chosen, kOpenPathKey);
    defaults.synchronize();
    setSourceListFromFolder(chosen, _isShowDSSFile);
}

// Copies the selected source row to the end of the chosen list. The source row stays, so the same
// sound can be added more than once.
void ZRSlideSoundSelectDialogController::doAdd(pf::Object*)
{
    const long row = srcTableView->selectedRow();
    // The limit is checked here as well as through the button, so calling the action directly
    // cannot pass ten either.
    if (row < 0 || _soundlistDstDataSource->count() >= std::uint32_t(kMaxChosenSounds))
        return;
    // An index beyond the list gives an empty path, which the next check turns into no action.
    const std::string path = _soundlistSrcDataSource->objectAtIndex(std::uint32_t(row));
    if (path.empty())
        return;
    _soundlistDstDataSource->addObject(path);
    dstTableView->reloadData();
    setTotalTimeText();
    deleteButton->setEnabled(_soundlistDstDataSource->count() > 0);
    setUpDownButtonState(int(dstTableView->selectedRow()));
    // The same bound as in reevaluateAdd: the tenth sound switches Add off. The source list cannot
    // be empty here, so its count need not be looked at.
    if (_soundlistDstDataSource->count() > std::uint32_t(kMaxChosenSounds - 1))
        addButton->setEnabled(false);
}

void ZRSlideSoundSelectDialogController::doDelete(pf::Object*)
{
    const long row = dstTableView->selectedRow();
    if (row < 0)
        return;
    // The chosen table shows a fixed number of rows, so the selected one may be empty; the data
    // source ignores an index past its end.
    _soundlistDstDataSource->removeObjectAtIndex(std::uint32_t(row));
    dstTableView->reloadData();
    setTotalTimeText();
    deleteButton->setEnabled(_soundlistDstDataSource->count() > 0);
    // Judged by the old row number against the new count. Deleting row 1 of three leaves two, so
    // Up is on and Down off; deleting row 2 turns both off.
    setUpDownButtonState(int(row));
    // Deleting may bring the list back under the limit, so Add can become available again.
    reevaluateAdd();
}

// Swaps the selected sound with the one above and moves the selection along, so repeated presses
// carry the same sound upwards. The first row and no selection do nothing.
void ZRSlideSoundSelectDialogController::doUp(pf::Object*)
{
    const long row = dstTableView->selectedRow();
    if (row <= 0)
        return;
    const std::uint32_t n = _soundlistDstDataSource->count();
    // A selected row beyond the last sound is one of the table's empty rows and has nothing to
    // move.
    if (std::uint32_t(row) >= n)
        return;
    _soundlistDstDataSource->exchangeObjectAtIndex_withObjectAtIndex(std::uint32_t(row), std::uint32_t(row - 1));
    dstTableView->selectRowIndexes_byExtendingSelection({row - 1}, false);
    dstTableView->reloadData();
    setUpDownButtonState(int(row - 1));
}

// The mirror of doUp. The last sound cannot go down: with three sounds, row 2 gives 2 + 1 >= 3 and
// returns.
void ZRSlideSoundSelectDialogController::doDown(pf::Object*)
{
    const long row = dstTableView->selectedRow();
    if (row < 0)
        return;
    const std::uint32_t n = _soundlistDstDataSource->count();
    if (std::uint32_t(row) + 1 >= n)
        return;
    _soundlistDstDataSource->exchangeObjectAtIndex_withObjectAtIndex(std::uint32_t(row), std::uint32_t(row + 1));
    dstTableView->selectRowIndexes_byExtendingSelection({row + 1}, false);
    dstTableView->reloadData();
    setUpDownButtonState(int(row + 1));
}

// The row asked about is passed on directly, because the table's own selectedRow need not have
// changed yet. Selection is allowed in both tables.
std::optional<bool> ZRSlideSoundSelectDialogController::tableView_shouldSelectRow(pf::TableView& table, long row)
{
    // The up and down buttons follow the row chosen in the list they move.
    if (&table == dstTableView.get())
        setUpDownButtonState(int(row));
    return true;
}

void ZRSlideSoundSelectDialogController::setTotalTimeText()
{
    std::string format = text(_localize, "IDGZ_SOUNDDLG_TIME");
    // The localized text marks the time with %s, but the value goes in as an object, which takes
    // %@. Only the first marker is replaced; a text without one is used unchanged.
    if (auto pos = format.find("%s"); pos != std::string::npos)
        format.replace(pos, 2, "%@");
    // The total is added up again from the chosen list at each call, so this must follow a change
    // to that list.
    totalTimeTextField->setStringValue(ZRFormatString(
        format, {ZRSoundListTableDataSource::playTimeString(_soundlistDstDataSource->getTotalTimeDuration())}));
}

// Up needs a sound above the row, Down one below it. With three sounds, row 0 allows only Down,
// row 1 both and row 2 only Up; -1 for no selection and empty rows from 3 on disable both.
void ZRSlideSoundSelectDialogController::setUpDownButtonState(int row)
{
    const int n = int(_soundlistDstDataSource->count());
    upButton->setEnabled(row < n && row > 0);
    downButton->setEnabled(row >= 0 && row + 1 < n);
}
