/*
 * Shows the map's GPS logs as an outline of groups and their member files, with visibility boxes,
 * menus and a detail area. The logs stay in the map's grouped set, which the outline callbacks
 * read; deleting, combining, splitting, matching and visibility changes are handed to delegate_.
 * The constructor builds the views, and windowDidLoad() connects the outline when the window is
 * first shown. Selecting a row fills the details and selects the track on the map. Address and
 * distance look-ups run on detached threads and return through the main queue, where alive_ is
 * checked before the controller is used.
 */
#include "plugins/map/TevGPSLogManagerWindowController.h"

#include "plugins/map/TevGPSLogDialogs.h"

#include "frameworks/map/TevGPSLog.h"
#include "frameworks/map/TevGPSLogGroupedData.h"
#include "frameworks/map/TevMapViewController.h"

#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Cell.h"
#include "platform/ui/Font.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/Responder.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "sdk/catalogue/ITevDB4GPSLogDBMgr.h"
#include "sdk/catalogue/TevDB4.h"
#include "sdk/catalogue/TevKV3Date.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/imaging/ZRUtilsDate.h"
#include "sdk/ui/TevSkinImageComposer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace {

// Falls back to the identifier when there is no localizer.
std::string text(const std::string& id)
{
    auto* l = ZRLocalize::getLocalizeObject();
    return l ? l->getLocalizedString(id) : id;
}

pf::UserDefaults& defaults() { return pf::UserDefaults::standardUserDefaults(); }

// A value that gives no date fields yields an empty text, so a title built from it still forms.
std::string shortDate(std::uint64_t value)
{
    const auto c = TevKV3Date::dateComponentsWithUllValue(value);
    return c ? ZRUtilsGetLocalizedShortDateString(c->year, c->month, c->day) : std::string();
}

// Cuts LANG at the first of "_", "." or "@": "de_DE.UTF-8" gives "de". A value with none of these
// is kept whole, and an unset or empty one gives "en". The result is stored beside fetched
// addresses as their language.
std::string languageName()
{
    const char* lang = std::getenv("LANG");
    std::string l = lang && *lang ? lang : "en";
    return l.substr(0, l.find_first_of("_.@"));
}

// A check box with a title; only the box reacts to clicks.
class TevCheckTextCell : public pf::ButtonCell {
public:
    std::string className() const override { return "TevCheckTextCell"; }
    // Position of the box's left edge, which trackClick() tests against.
    // outlineView_willDisplayCell_forTableColumn_item() sets it from the row's level.
    void setIndent(double x) { indent_ = x; }
    void drawWithFrame_inView(const pf::Rect& frame, pf::View& view) override
    {
        // The base class gets an 18-point strip for the box. The title is drawn as a separate
        // label starting 20 points in, which leaves 2 points between them.
        pf::ButtonCell::drawWithFrame_inView(pf::Rect(frame.minX(), frame.minY(), 18, frame.height()), view);
        auto* c = pf::GraphicsContext::current();
        if (!c) return;
        pf::TextCell label;
        label.setStringValue(title());
        label.setFont(font());
        // The list's own colours: the design's text, and the selection's text on a selected row.
        label.setTextColor(isHighlighted() ? pf::Color::selectedControlTextColor() : pf::Color::textColor());
        // The width is held at 0 or more for a column narrower than the 20 points taken by the
        // box.
        label.drawWithFrame_inView(pf::Rect(frame.minX() + 20, frame.minY(), std::max(0.0, frame.width() - 20), frame.height()),
                                   view);
    }
    bool trackClick(const pf::Point& p, const pf::Rect& frame) override
    {
        // With the initial indent of 16, clicks from x = 16 to 34 reach the box. One at 40 lies on
        // the title and is turned down, so it does not change the visibility.
        if (p.x < indent_ || p.x > indent_ + 18) return false;
        return pf::ButtonCell::trackClick(p, frame);
    }

private:
    double indent_ = 16;
};

// The list: a right click makes its row the clicked row and opens that row's menu.
class LogOutlineView : public pf::OutlineView {
public:
    LogOutlineView(const pf::Rect& frame, TevGPSLogManagerWindowController* owner) : pf::OutlineView(frame), owner_(owner) {}
    std::shared_ptr<pf::Menu> menuForEvent(const pf::Event& e) override
    {
        // The event comes in window coordinates and has to be converted before the row is looked
        // up. A row without an item ends in menuForRow() as no menu.
        const long row = rowAtPoint(convertPoint_fromView(e.locationInWindow, nullptr));
        return owner_ ? owner_->menuForRow(row) : nullptr;
    }
    // Not owned. The controller's destructor clears it, because the view is shared and may be held
    // longer; menuForEvent() then answers with no menu.
    TevGPSLogManagerWindowController* owner_;
};

// Validates the window's menu items (their handlers perform them).
class ManagerMenuTarget : public pf::Responder {
public:
    explicit ManagerMenuTarget(TevGPSLogManagerWindowController* owner) : owner_(owner) {}
    std::optional<bool> validateMenuItem(pf::MenuItem& item) override { return owner_->validateMenuItem(item); }

private:
    TevGPSLogManagerWindowController* owner_;
};

// Makes one target for a controller on first use and shares it among the menu items built by
// item(). The map holds the owning pointer, since the items are given a raw one.
std::shared_ptr<ManagerMenuTarget>& targetOf(TevGPSLogManagerWindowController* owner)
{
    static std::map<TevGPSLogManagerWindowController*, std::shared_ptr<ManagerMenuTarget>> targets;
    auto& t = targets[owner];
    if (!t) t = std::make_shared<ManagerMenuTarget>(owner);
    return t;
}

// Heights and gaps of the stacked areas, counted from the window's bottom edge. kMinWidth is a
// lower bound; build() widens the window when the button titles need more.
constexpr double kMinWidth = 320, kHeight = 470;
constexpr double kDetailHeight = 118, kHeaderHeight = 22, kControlHeight = 30, kTopBar = 34;
constexpr double kMargin = 8, kGap = 6, kTitlePadding = 24;

// Widths of the buttons under the list (remove, matching pull-down with its arrow, grouping),
// each as wide as its title in the controls' font.
std::array<double, 3> controlButtonWidths()
{
    const pf::Font font = pf::Font::systemFontOfSize(0);
    // A title 60.3 points wide gives 61 + 24 = 85, while one of 40.2 gives 65 and is raised to 70.
    auto width = [&](const std::string& title) { return std::max(70.0, std::ceil(font.sizeOfString(title).width) + kTitlePadding); };
    return {width(text("IDGZ_REMOVE")), width(text("IDGZ_KL3_GPS_LOG_MATCHING") + "  \u25BE"),
            width(text("IDGZ_KL3_GPSLOG_GROUPING"))};
}

} // namespace

TevGPSLogManagerWindowController::TevGPSLogManagerWindowController() { build(); }

// Clears alive_ first, so that a look-up still under way drops its result when it reaches the main
// queue. The views are shared and may be held elsewhere, so their raw pointers back to this object
// are cleared before it goes.
TevGPSLogManagerWindowController::~TevGPSLogManagerWindowController()
{
    *alive_ = false;
    if (outline_) {
        outline_->setDelegate(nullptr);
        outline_->setDataSource(nullptr);
        static_cast<LogOutlineView*>(outline_.get())->owner_ = nullptr;
    }
    if (detailHeader_) detailHeader_->setDelegate(nullptr);
    if (window_) {
        window_->setDelegate(nullptr);
        window_->orderOut();
    }
}

// The tag selects the item's case in validateMenuItem(), which the target forwards to; the handler
// carries out the action. The handler tests alive_ through a weak pointer, so an item that
// outlives the controller does nothing.
std::shared_ptr<pf::MenuItem> TevGPSLogManagerWindowController::item(const std::string& titleID, int tag,
                                                                     void (TevGPSLogManagerWindowController::*action)(pf::Object*))
{
    auto it = pf::MenuItem::itemWithTitle(text(titleID));
    it->setTag(tag);
    it->setTarget(targetOf(this).get());
    std::weak_ptr<std::atomic<bool>> alive = alive_;
    it->setHandler([this, action, alive](pf::MenuItem& m) {
        if (auto a = alive.lock(); a && *a) (this->*action)(&m);
    });
    return it;
}

void TevGPSLogManagerWindowController::build()
{
    const auto buttonWidths = controlButtonWidths();
    // Margins and gaps take 2 * 8 + 2 * 6 = 28 points. Buttons of 85, 110 and 95 need 318, so the
    // minimum of 320 holds; 100, 130 and 110 widen the window to 368.
    const double kWidth = std::max(kMinWidth, 2 * kMargin + 2 * kGap + buttonWidths[0] + buttonWidths[1] + buttonWidths[2]);
    window_ = std::make_shared<pf::Panel>(pf::Rect(0, 0, kWidth, kHeight), pf::TitledWindowMask | pf::ClosableWindowMask);
    window_->setIdentifier(kWindowIdentifier);
    window_->setTitle(text("IDGZ_KL3_GPSLOG_CAPTION"));
    const auto content = window_->contentView();

    // Type pop-up and the period button at the top.
    typePopup_ = std::make_shared<pf::PopUpButton>(pf::Rect(8, kHeight - kTopBar + 5, 200, 24));
    // The tags, not the positions, identify the entries: selectedLogType() and updateTermDate()
    // look for tag 0.
    for (const auto& [id, tag] : {std::pair<const char*, int>{"IDGZ_KL3_GPSLOG_PERIOD", 0}, {"IDGZ_KL3_GPSLOG_IMPORTED", 1}}) {
        auto it = pf::MenuItem::itemWithTitle(text(id));
        it->setTag(tag);
        typePopup_->menu()->addItem(it);
    }
    typePopup_->selectItemWithTag(0);
    typePopup_->setHandler([this](pf::Control& c) { changeLogGroupType(&c); });
    content->addSubview(typePopup_);
    termButton_ = std::make_shared<pf::Button>(pf::Rect(214, kHeight - kTopBar + 5, 98, 24));
    termButton_->setTitle(text("IDGZ_KL3_GPSLOG_SPECIFY_TERM"));
    termButton_->setHandler([this](pf::Control& c) { showLogTermOption(&c); });
    termButton_->setHidden(true);
    content->addSubview(termButton_);

    // Details at the bottom, under their header; the buttons above them; the list on top.
    detailView_ = std::make_shared<pf::View>(pf::Rect(0, 0, kWidth, kDetailHeight));
    content->addSubview(detailView_);
    // Takes y before x. The coordinates are those of detailView_ and grow upwards, so 96 is the
    // top line and 8 the bottom one.
    auto label = [&](double y, double x, double w) {
        auto l = pf::TextField::labelWithString("");
        l->setFrame(pf::Rect(x, y, w, 16));
        l->setSelectable(true);
        detailView_->addSubview(l);
        return l;
    };
    startFlag_ = std::make_shared<pf::ImageView>(pf::Rect(8, 96, 16, 16));
    goalFlag_ = std::make_shared<pf::ImageView>(pf::Rect(8, 52, 16, 16));
    detailView_->addSubview(startFlag_);
    detailView_->addSubview(goalFlag_);
    startLocation_ = label(96, 28, kWidth - 36);
    startAddress_ = label(76, 28, kWidth - 36);
    goalLocation_ = label(52, 28, kWidth - 36);
    goalAddress_ = label(32, 28, kWidth - 36);
    distance_ = label(8, 8, kWidth - 16);

    // The header overlaps the detail area by one point: it runs from 117 to 139, the buttons from
    // 144 to 174, and the list begins at 179. sectionHeaderExpandedChanged() repeats the same
    // offsets, so both places have to change together.
    detailHeader_ = std::make_shared<TevSectionHeaderView>(pf::Rect(0, kDetailHeight - 1, kWidth, kHeaderHeight));
    detailHeader_->setSkinText(true);
    detailHeader_->createTextLabelWithFrame(pf::Rect(25, 1, kWidth - 25, 20));
    detailHeader_->setTitle(text("IDGZ_ZR5_DETAILS"));
    detailHeader_->setDisclosureSkinKey("TEV_IDC_PROP_HEADER");
    detailHeader_->setExpanded(true);
    // Assigned after setExpanded(), so no expansion callback can arrive while controlArea_ and
    // scroll_, which the callback moves, are still null.
    detailHeader_->setDelegate(this);
    content->addSubview(detailHeader_);

    controlArea_ = std::make_shared<pf::View>(pf::Rect(0, kDetailHeight - 1 + kHeaderHeight + 5, kWidth, kControlHeight));
    deleteButton_ = std::make_shared<pf::Button>(pf::Rect(0, 3, 0, 24));
    deleteButton_->setTitle(text("IDGZ_REMOVE"));
    deleteButton_->setHandler([this](pf::Control& c) { deleteSelectedLog(&c); });
    controlArea_->addSubview(deleteButton_);
    matchingButton_ = std::make_shared<pf::PopUpButton>(pf::Rect(0, 3, 0, 24), true);
    matchingButton_->setTitle(text("IDGZ_KL3_GPS_LOG_MATCHING"));
    // These entries share their tags with the group menu's submenu but call other handlers: here
    // the selected row counts, there the clicked one.
    for (const auto& [id, isAuto] : {std::pair<const char*, bool>{"IDGZ_KL3_SELECT_LOG_MATCHING_AUTO", true},
                                     std::pair<const char*, bool>{"IDGZ_KL3_SELECT_LOG_MATCHING_MANUAL", false}})
        matchingButton_->menu()->addItem(item(id, isAuto ? kTagMatchAuto : kTagMatchManual,
                                              isAuto ? &TevGPSLogManagerWindowController::logMatchingWithSelectedLogAuto
                                                     : &TevGPSLogManagerWindowController::logMatchingWithSelectedLogManual));
    controlArea_->addSubview(matchingButton_);
    intervalButton_ = std::make_shared<pf::Button>(pf::Rect(0, 3, 0, 24));
    intervalButton_->setTitle(text("IDGZ_KL3_GPSLOG_GROUPING"));
    intervalButton_->setHandler([this](pf::Control& c) { changeLogAutoCatTimeInterval(&c); });
    controlArea_->addSubview(intervalButton_);
    deleteButton_->setFrame(pf::Rect(kMargin, 3, buttonWidths[0], 24));
    // The middle button takes what the outer two leave. At a width of 320 with outer buttons of 85
    // and 95 that is 320 - 28 - 180 = 112, which is no less than its own title needs.
    matchingButton_->setFrame(pf::Rect(kMargin + buttonWidths[0] + kGap, 3, kWidth - 2 * (kMargin + kGap) - buttonWidths[0] - buttonWidths[2], 24));
    intervalButton_->setFrame(pf::Rect(kWidth - kMargin - buttonWidths[2], 3, buttonWidths[2], 24));
    content->addSubview(controlArea_);

    const double listY = controlArea_->frame().maxY() + 5;
    scroll_ = std::make_shared<pf::ScrollView>(pf::Rect(0, listY, kWidth, kHeight - kTopBar - listY));
    scroll_->setHasVerticalScroller(true);
    // The view gets the controller as a raw pointer for its context menu; the destructor takes it
    // back.
    outline_ = std::make_shared<LogOutlineView>(pf::Rect(0, 0, kWidth, 100), this);
    auto column = std::make_shared<pf::TableColumn>("log");
    column->setWidth(kWidth - 20);
    column->setEditable(true);
    column->setDataCell(std::make_shared<TevCheckTextCell>());
    outline_->addTableColumn(column);
    // Leaves room for a group's title of two lines, the dates above and the place below.
    outline_->setRowHeight(34);
    scroll_->setDocumentView(outline_);
    content->addSubview(scroll_);

    // Group rows' menu; the file rows' menu holds the split.
    groupMenu_ = std::make_shared<pf::Menu>("");
    // The handlers of this menu work on clickedRow_, which menuForRow() sets just before the menu
    // is handed out.
    groupMenu_->addItem(item("IDGZ_KL3_NEXT_LOG", kTagNextTrack, &TevGPSLogManagerWindowController::selectNextTrack));
    groupMenu_->addItem(item("IDGZ_KL3_BACK_LOG", kTagPrevTrack, &TevGPSLogManagerWindowController::selectPrevTrack));
    groupMenu_->addItem(item("IDGZ_KL3_GPSLOG_CAPTION", kTagShowLogManager, &TevGPSLogManagerWindowController::showLogManager));
    auto matching = pf::MenuItem::itemWithTitle(text("IDGZ_KL3_GPS_LOG_MATCHING"));
    auto sub = std::make_shared<pf::Menu>(text("IDGZ_KL3_GPS_LOG_MATCHING"));
    sub->addItem(item("IDGZ_KL3_SELECT_LOG_MATCHING_AUTO", kTagMatchAuto,
                      &TevGPSLogManagerWindowController::logMatchingWithLastClickedLogAuto));
    sub->addItem(item("IDGZ_KL3_SELECT_LOG_MATCHING_MANUAL", kTagMatchManual,
                      &TevGPSLogManagerWindowController::logMatchingWithLastClickedLogManual));
    matching->setSubmenu(sub);
    groupMenu_->addItem(matching);
    groupMenu_->addItem(item("IDGZ_REMOVE", kTagDeleteTrack, &TevGPSLogManagerWindowController::deleteTrack));
    fileMenu_ = std::make_shared<pf::Menu>("");
    fileMenu_->addItem(item("IDGZ_KL3_GPSLOG_SEPARATE_HERE", kTagSplit, &TevGPSLogManagerWindowController::splitGPSLog));
}

// Also changes what selectedLogType() answers for the period entry: 2 while this is on, 0 while it
// is off.
void TevGPSLogManagerWindowController::setEnableSpecifiedTerm(bool on)
{
    enableSpecifiedTerm_ = on;
    termButton_->setHidden(!on);
}

// Does its work once, however often the window is shown. Until then the outline has no data
// source, so a reload before the first show finds no rows to list.
void TevGPSLogManagerWindowController::windowDidLoad()
{
    if (loaded_) return;
    loaded_ = true;
    window_->setDelegate(this);
    // A frame saved by windowWillClose() wins; the default location serves when none can be
    // restored.
    if (!window_->setFrameUsingName(kFrameName)) window_->setFrameOrigin(defaultWindowLocation_);
    outline_->setDataSource(this);
    outline_->setDelegate(this);
    termButton_->setHidden(!enableSpecifiedTerm_);
    if (auto img = TevSkinImageComposer::skinImageComposerWithSkinKey("TEV_IDC_MAP_FLAG_START")->image())
        startFlag_->setImage(img);
    if (auto img = TevSkinImageComposer::skinImageComposerWithSkinKey("TEV_IDC_MAP_FLAG_GOAL")->image())
        goalFlag_->setImage(img);
    // The pop-up's title is set before reloadData(), which comes last because it needs the data
    // source and the delegate connected above.
    updateTermDate();
    reloadData();
}

// The set-up runs before the notification, so observers meet a window that is already filled, and
// the notification is posted before the window comes to the front.
void TevGPSLogManagerWindowController::showWindow(pf::Object*)
{
    windowDidLoad();
    pf::NotificationCenter::defaultCenter().postNotificationName_object(kWillVisibleNotification, this);
    window_->orderFront();
}

void TevGPSLogManagerWindowController::close()
{
    if (window_->isVisible()) window_->close();
}

bool TevGPSLogManagerWindowController::isVisible() const { return window_->isVisible(); }

// The frame is stored under the name that windowDidLoad() reads, so a later controller opens in
// the same place.
void TevGPSLogManagerWindowController::windowWillClose(pf::Window&)
{
    pf::NotificationCenter::defaultCenter().postNotificationName_object(kWillCloseNotification, this);
    window_->saveFrameUsingName(kFrameName);
}

// Restacks header, buttons and list from the bottom up and keeps the list's top edge fixed. When
// closed, the header drops from 117 to 0, the buttons to 27 and the list's lower edge to 62, so at
// the initial size the list grows from 257 to 374 points.
void TevGPSLogManagerWindowController::sectionHeaderExpandedChanged(TevSectionHeaderView& header)
{
    const bool open = header.isExpanded();
    detailView_->setHidden(!open);
    pf::Rect h = header.frame();
    h.origin.y = detailView_->frame().minY() + (open ? detailView_->frame().height() - 1 : 0);
    header.setFrame(h);
    pf::Rect c = controlArea_->frame();
    c.origin.y = h.maxY() + 5;
    controlArea_->setFrame(c);
    pf::Rect s = scroll_->frame();
    // Taken before the origin is changed, because maxY() depends on the origin.
    const double top = s.maxY();
    s.origin.y = c.maxY() + 5;
    s.size.height = std::max(0.0, top - s.origin.y);
    scroll_->setFrame(s);
}

// --- List ---

TevGPSLogGroupedData* TevGPSLogManagerWindowController::gpsLogData() const
{
    // The pointer is borrowed from the map and is null when there is no map, so callers test it
    // and use it at once.
    return map_ ? map_->gpsLogData().get() : nullptr;
}

// Accepts rows of both levels. A file is traced to its group through its ID in the current set,
// and an empty item or a missing set gives null.
TevGPSLogGroupRef TevGPSLogManagerWindowController::groupOfItem(const pf::ObjectRef& item) const
{
    if (auto g = std::dynamic_pointer_cast<TevGPSLogGroup>(item)) return g;
    if (auto f = std::dynamic_pointer_cast<TevGPSLogFile>(item))
        if (auto* set = gpsLogData()) return set->findLogGroupContainsLogFileID(f->logFileID());
    return nullptr;
}

// A null item means the root. A group with a single file reports 0 children and appears as a plain
// row, while one with three files reports 3. outlineView_isItemExpandable() has to use the same
// limit.
long TevGPSLogManagerWindowController::outlineView_numberOfChildrenOfItem(pf::OutlineView&, const pf::ObjectRef& item)
{
    if (!item) {
        auto* set = gpsLogData();
        return set ? long(set->count()) : 0;
    }
    if (auto g = std::dynamic_pointer_cast<TevGPSLogGroup>(item))
        return g->memberLogFilesArraySorted().size() > 1 ? long(g->memberLogFilesArraySorted().size()) : 0;
    return 0;
}

// The root follows the order of groupArray() and a group follows its sorted files, the order the
// split check in validateMenuItem() also uses. An index out of range gives null.
pf::ObjectRef TevGPSLogManagerWindowController::outlineView_child_ofItem(pf::OutlineView&, long index, const pf::ObjectRef& item)
{
    if (!item) {
        auto* set = gpsLogData();
        if (!set || !set->groupArray() || index < 0 || std::size_t(index) >= set->count()) return nullptr;
        return (*set->groupArray())[std::size_t(index)];
    }
    if (auto g = std::dynamic_pointer_cast<TevGPSLogGroup>(item)) {
        const auto& files = g->memberLogFilesArraySorted();
        if (index >= 0 && std::size_t(index) < files.size()) return files[std::size_t(index)];
    }
    return nullptr;
}

bool TevGPSLogManagerWindowController::outlineView_isItemExpandable(pf::OutlineView&, const pf::ObjectRef& item)
{
    auto g = std::dynamic_pointer_cast<TevGPSLogGroup>(item);
    return g && g->memberLogFilesArraySorted().size() > 1;
}

// Supplies just the state of the check box; the title is set separately before the cell is drawn.
pf::Value TevGPSLogManagerWindowController::outlineView_objectValueForTableColumn_byItem(pf::OutlineView&, pf::TableColumn*,
                                                                                       const pf::ObjectRef& item)
{
    if (auto g = std::dynamic_pointer_cast<TevGPSLogGroup>(item)) return pf::Value(g->visible() ? 1 : 0);
    if (auto f = std::dynamic_pointer_cast<TevGPSLogFile>(item)) return pf::Value(f->visible() ? 1 : 0);
    return pf::Value(0);
}

// The click is not applied here. The delegate is asked for the change, and the box shows whatever
// visible() returns when it is next read.
void TevGPSLogManagerWindowController::outlineView_setObjectValue_forTableColumn_byItem(pf::OutlineView&, const pf::Value& v,
                                                                                      pf::TableColumn*, const pf::ObjectRef& item)
{
    if (delegate_ && item) delegate_->gpsLogManagerWindowController_changeVisibility_withLogItem(this, v.integerValue() != 0, item);
}

// Asking for a group's title can start its address look-up, so look-ups follow from drawing rows.
// A file shows the last part of its name, or of its path when it has no name: "/logs/a.log" gives
// "a.log".
std::string TevGPSLogManagerWindowController::titleOfItem(const pf::ObjectRef& item)
{
    if (auto g = std::dynamic_pointer_cast<TevGPSLogGroup>(item)) {
        if (!g->startLocationDisplayString()) updateStartLocationDisplayStringOfGroup(g);
        return g->displayString().value_or("");
    }
    if (auto f = std::dynamic_pointer_cast<TevGPSLogFile>(item))
        return std::filesystem::path(f->fileName().value_or(f->filePath().value_or(""))).filename().string();
    return {};
}

// The column has one data cell, so title and indent have to be set again for the row about to be
// drawn. With 16 points per level, a file at level 1 gets an indent of 32.
void TevGPSLogManagerWindowController::outlineView_willDisplayCell_forTableColumn_item(pf::OutlineView& view, pf::Cell& cell,
                                                                                     pf::TableColumn*, const pf::ObjectRef& item)
{
    auto* check = dynamic_cast<TevCheckTextCell*>(&cell);
    if (!check) return;
    check->setTitle(titleOfItem(item));
    check->setIndent(double(view.levelForItem(item)) * view.indentationPerLevel() + 16);
}

// The group's title: its dates, then the place it starts at once the address is known. The
// address is asked off the main thread and stored with the file.
void TevGPSLogManagerWindowController::updateStartLocationDisplayStringOfGroup(const TevGPSLogGroupRef& group)
{
    if (!group) return;
    std::optional<std::string> summary;
    TevGPSLogFileRef file;
    TevGPSLogRef first;
    // The place shown is that of the group's first log, so the address belongs to the file holding
    // that log. A group without logs keeps file empty and stops at the check before the look-up.
    if (!group->logArray().empty()) {
        first = group->logArray().front();
        file = group->logFileWithLogFileID(first->logFileID());
        if (file) summary = file->startAddressSummary();
    }
    // Set before the address is known, so the row can be drawn with its dates while the second
    // line is still empty.
    group->setDisplayString(shortDate(group->firstDateULL()) + " - " + shortDate(group->lastDateULL()) + "\n" +
                            summary.value_or(""));
    if (summary) {
        // Marks the title as finished: titleOfItem() stops calling this method once the location
        // string is set.
        group->setStartLocationDisplayString(*summary);
        return;
    }
    // The insertion fails while a look-up for this file is under way, which keeps repeated drawing
    // from starting a thread each time. It is tested last, so a file is not marked as being asked
    // when there is no map to ask.
    if (!file || !map_ || !askingSummary_.insert(file->logFileID()).second) return;
    ++fetching_;
    std::weak_ptr<std::atomic<bool>> alive = alive_;
    // The thread holds shared pointers to the map, group and file and copies of the coordinates.
    // It merely passes this along; the controller is first used on the main queue, after the
    // alive_ check.
    std::thread([this, alive, map = map_, group, file, lat = double(first->latitude()), lon = double(first->longitude())] {
        auto address = map->addressWithLatitude_longitude_matchingType(lat, lon, 2);
        pf::mainQueue().async([this, alive, group, file, address] {
            auto a = alive.lock();
            if (!a || !*a) return;
            // Both marks are undone before the result is looked at, so a failed look-up does not
            // block a later one for the same file.
            --fetching_;
            askingSummary_.erase(file->logFileID());
            if (!address) return; // asked again the next time the title is needed
            file->setAddressLang(languageName());
            file->setStartAddressSummary(*address);
            // A file that forbids saving keeps the address in memory for its title, but nothing is
            // written to the database.
            if (!file->disallowSaveLocationInfo()) {
                TevDB4Ref<ITevDB4GPSLogDBMgr> mgr;
                if (TevDB4_CreateInstance(IID_ITevDB4GPSLogDBMgr, mgr.put()) == kTevDB4_OK) {
                    file->saveLocationInfoWithDBMgr(mgr.get());
                    mgr->Commit(kTevDB4CommitAll);
                }
            }
            // The file now has its summary, so this second call takes the short way, completes the
            // title and starts no further look-up.
            updateStartLocationDisplayStringOfGroup(group);
            outline_->setNeedsDisplay();
        });
    }).detach();
}

// The sign becomes a hemisphere text and the number is printed without it: 35.6812 and -139.7 give
// "[", north, " 35.681, ", west, " 139.700]". Zero counts as north and east.
std::string TevGPSLogManagerWindowController::locationStringWithLatitude_longitude(float latitude, float longitude)
{
    char buf[96];
    std::snprintf(buf, sizeof buf, " %.3f, ", double(std::fabs(latitude)));
    std::string s = "[" + text(latitude >= 0 ? "IDGZ_GPS_CONT_LATITUDEREFN" : "IDGZ_GPS_CONT_LATITUDEREFS") + buf;
    // The first half has already been copied into s, so the buffer can be used again.
    std::snprintf(buf, sizeof buf, " %.3f]", double(std::fabs(longitude)));
    return s + text(longitude >= 0 ? "IDGZ_GPS_CONT_LONGITUDEREFE" : "IDGZ_GPS_CONT_LONGITUDEREFW") + buf;
}

void TevGPSLogManagerWindowController::reloadDetailDataWithItem(const pf::ObjectRef& item)
{
    // Recorded before a look-up starts; a late answer is compared with it to tell whether its row
    // is still the one shown.
    detailItem_ = item;
    TevGPSLogRef start, goal;
    TevGPSLogFileRef startFile, goalFile;
    if (auto g = std::dynamic_pointer_cast<TevGPSLogGroup>(item)) {
        if (!g->logArray().empty()) {
            start = g->logArray().front();
            goal = g->logArray().back();
            // A group's first and last log may lie in different files, so each address is read
            // from, and later stored in, the file of its own end.
            startFile = g->logFileWithLogFileID(start->logFileID());
            goalFile = g->logFileWithLogFileID(goal->logFileID());
        }
    } else if (auto f = std::dynamic_pointer_cast<TevGPSLogFile>(item)) {
        start = f->startLog();
        goal = f->goalLog();
        startFile = goalFile = f;
    }
    const std::string caption = text("IDGZ_GPS_DISTANCE");
    startLocation_->setStringValue(start ? locationStringWithLatitude_longitude(start->latitude(), start->longitude()) : "");
    goalLocation_->setStringValue(goal ? locationStringWithLatitude_longitude(goal->latitude(), goal->longitude()) : "");
    const auto startKnown = startFile ? startFile->startAddressDetail() : std::nullopt;
    const auto goalKnown = goalFile ? goalFile->goalAddressDetail() : std::nullopt;
    startAddress_->setStringValue(startKnown.value_or(""));
    goalAddress_->setStringValue(goalKnown.value_or(""));
    distance_->setStringValue(caption + ":");
    // With no item the labels above have been cleared and the distance shows just its caption.
    // Without a map there is nobody to ask.
    if (!map_ || (!start && !goal)) return;

    // Addresses not yet known and the distance are asked off the main thread.
    const bool askStart = start && startFile && (!startKnown || startKnown->empty());
    // An empty stored address counts as unknown and is asked for again. The flag also implies that
    // goalFile exists, which the code storing the answer relies on; the same holds for the start.
    const bool askGoal = goal && goalFile && (!goalKnown || goalKnown->empty());
    struct Point {
        double lat, lon;
    };
    // The zeros are fillers and are not looked up: a missing end switches off its address question
    // and the distance.
    const Point s = start ? Point{start->latitude(), start->longitude()} : Point{0, 0};
    const Point e = goal ? Point{goal->latitude(), goal->longitude()} : Point{0, 0};
    const bool both = start && goal;
    // A look-up starts even when both addresses are known, because the distance is not kept with
    // the logs.
    ++fetching_;
    std::weak_ptr<std::atomic<bool>> alive = alive_;
    std::thread([this, alive, map = map_, item, askStart, askGoal, s, e, both, startFile, goalFile, caption] {
        std::optional<std::string> sa, ga, d;
        // The results for matching type 3 go into the detail addresses; the list titles ask with
        // type 2 and fill the summary.
        if (askStart) sa = map->addressWithLatitude_longitude_matchingType(s.lat, s.lon, 3);
        if (askGoal) ga = map->addressWithLatitude_longitude_matchingType(e.lat, e.lon, 3);
        if (both) d = map->distanceBetweenLatitude_longitude_latitude_longitude(s.lat, s.lon, e.lat, e.lon);
        pf::mainQueue().async([this, alive, item, sa, ga, d, startFile, goalFile, caption] {
            auto a = alive.lock();
            if (!a || !*a) return;
            --fetching_;
            // Addresses that arrive are stored with their files even if another row has been
            // selected meanwhile; just the labels depend on the selection.
            bool fetched = false;
            if (sa) {
                startFile->setStartAddressDetail(*sa);
                startFile->setAddressLang(languageName());
                fetched = true;
            }
            if (ga) {
                goalFile->setGoalAddressDetail(*ga);
                goalFile->setAddressLang(languageName());
                fetched = true;
            }
            if (fetched) {
                TevDB4Ref<ITevDB4GPSLogDBMgr> mgr;
                if (TevDB4_CreateInstance(IID_ITevDB4GPSLogDBMgr, mgr.put()) == kTevDB4_OK) {
                    if (startFile && !startFile->disallowSaveLocationInfo()) startFile->saveLocationInfoWithDBMgr(mgr.get());
                    // When start and goal share a file, it has already been handled by the line
                    // above and is not written twice.
                    if (goalFile && goalFile != startFile && !goalFile->disallowSaveLocationInfo())
                        goalFile->saveLocationInfoWithDBMgr(mgr.get());
                    mgr->Commit(kTevDB4CommitAll);
                }
            }
            if (item != detailItem_) return; // the selection moved on
            if (sa) startAddress_->setStringValue(*sa);
            if (ga) goalAddress_->setStringValue(*ga);
            if (d) distance_->setStringValue(caption + " : " + *d);
        });
    }).detach();
}

// Calls the selection handler by hand, so details, buttons and map follow whatever row is selected
// after the reload. That can also move the map when automatic fitting is on.
void TevGPSLogManagerWindowController::reloadData()
{
    outline_->reloadData();
    outlineViewSelectionDidChange(*outline_);
}

pf::ObjectRef TevGPSLogManagerWindowController::selectedItem() const
{
    const long row = outline_->selectedRow();
    return row >= 0 ? outline_->itemAtRow(row) : nullptr;
}

// The clicked row is kept as a number, so it is checked against the present row count in case the
// list has become shorter since the click.
pf::ObjectRef TevGPSLogManagerWindowController::clickedItem() const
{
    return clickedRow_ >= 0 && clickedRow_ < outline_->numberOfRows() ? outline_->itemAtRow(clickedRow_) : nullptr;
}

// Brings details, map and buttons in line with the selected row. For a file row the track of its
// whole group is selected on the map, and a main file ID of 0 leaves the map alone.
void TevGPSLogManagerWindowController::outlineViewSelectionDidChange(pf::OutlineView&)
{
    const auto item = selectedItem();
    reloadDetailDataWithItem(item);
    const auto group = groupOfItem(item);
    if (map_ && group && group->mainLogFileID()) {
        map_->selectTrackWithLogFileID(group->mainLogFileID());
        bool visible = false;
        // A file row is judged by its own visibility, though the map is then fitted to the group's
        // track. A hidden item does not move the map.
        if (auto f = std::dynamic_pointer_cast<TevGPSLogFile>(item)) visible = f->visible();
        else visible = group->visible();
        if (visible && autoFitSelectedLog_) map_->fitToGPSLogDataWithLogFileID(group->mainLogFileID());
    }
    const bool isGroup = std::dynamic_pointer_cast<TevGPSLogGroup>(item) != nullptr;
    // Removal and matching work on whole groups, so a file row or an empty selection disables both
    // buttons.
    deleteButton_->setEnabled(isGroup);
    matchingButton_->setEnabled(isGroup);
}

// An item without a row in the list, such as a group that is not loaded, leaves the selection
// unchanged. Otherwise the old selection is replaced and not extended.
void TevGPSLogManagerWindowController::selectRowOfItem(const pf::ObjectRef& item)
{
    const long row = item ? outline_->rowForItem(item) : -1;
    if (row < 0) return;
    outline_->selectRowIndexes_byExtendingSelection({row}, false);
    outline_->scrollRowToVisible(row);
}

void TevGPSLogManagerWindowController::selectGPSLogGroup(const TevGPSLogGroupRef& group) { selectRowOfItem(group); }

// Selects the entry from code and then reports the change as the pop-up's handler would. A tag
// that is not in the menu is ignored and not reported.
void TevGPSLogManagerWindowController::selectLogGroupType(long tag)
{
    if (!typePopup_->selectItemWithTag(tag)) return;
    changeLogGroupType(nullptr);
}

// The period entry answers 2 or 0 depending on whether a specified term is enabled; the imported
// entry keeps its tag of 1.
std::int64_t TevGPSLogManagerWindowController::selectedLogType() const
{
    const long tag = typePopup_->selectedTag();
    if (tag == 0) return enableSpecifiedTerm_ ? 2 : 0;
    return tag;
}

void TevGPSLogManagerWindowController::updateTermDate()
{
    auto it = typePopup_->menu()->itemWithTag(0);
    if (!it) return;
    std::string title = text("IDGZ_KL3_GPSLOG_PERIOD");
    // The dates are added when both ends are known; with one missing the plain title stays.
    if (termStartDateULL_ && termEndDateULL_)
        title += " (" + shortDate(termStartDateULL_) + " - " + shortDate(termEndDateULL_) + ")";
    it->setTitle(title);
    // The closed pop-up shows a title of its own, which has to be brought up to date after the
    // entry is renamed.
    typePopup_->synchronizeTitleAndSelectedItem();
}

// --- Actions ---

void TevGPSLogManagerWindowController::deleteSelectedLog(pf::Object*)
{
    // The row is not removed here; the delegate receives the request. A selected file row is
    // ignored.
    if (auto g = std::dynamic_pointer_cast<TevGPSLogGroup>(selectedItem()); g && delegate_)
        delegate_->gpsLogManagerWindowController_deleteLogGroup(this, g);
}

void TevGPSLogManagerWindowController::deleteTrack(pf::Object*)
{
    // Takes the clicked row, which need not be the selected one, because menuForRow() leaves the
    // selection as it is.
    if (auto g = std::dynamic_pointer_cast<TevGPSLogGroup>(clickedItem()); g && delegate_)
        delegate_->gpsLogManagerWindowController_deleteLogGroup(this, g);
}

void TevGPSLogManagerWindowController::logMatchingWithSelectedLogAuto(pf::Object*)
{
    if (auto g = std::dynamic_pointer_cast<TevGPSLogGroup>(selectedItem()); g && delegate_)
        delegate_->gpsLogManagerWindowController_logMatchingWithLogGroup_isAuto(this, g, true);
}

void TevGPSLogManagerWindowController::logMatchingWithSelectedLogManual(pf::Object*)
{
    if (auto g = std::dynamic_pointer_cast<TevGPSLogGroup>(selectedItem()); g && delegate_)
        delegate_->gpsLogManagerWindowController_logMatchingWithLogGroup_isAuto(this, g, false);
}

// Counterpart of the button's action for the context menu, so it can match a group other than the
// one shown in the details.
void TevGPSLogManagerWindowController::logMatchingWithLastClickedLogAuto(pf::Object*)
{
    if (auto g = std::dynamic_pointer_cast<TevGPSLogGroup>(clickedItem()); g && delegate_)
        delegate_->gpsLogManagerWindowController_logMatchingWithLogGroup_isAuto(this, g, true);
}

void TevGPSLogManagerWindowController::logMatchingWithLastClickedLogManual(pf::Object*)
{
    if (auto g = std::dynamic_pointer_cast<TevGPSLogGroup>(clickedItem()); g && delegate_)
        delegate_->gpsLogManagerWindowController_logMatchingWithLogGroup_isAuto(this, g, false);
}

// Passes on no type; the delegate can ask selectedLogType() for it. The sender is not used, which
// lets selectLogGroupType() pass null.
void TevGPSLogManagerWindowController::changeLogGroupType(pf::Object*)
{
    if (delegate_) delegate_->gpsLogManagerWindowControllerChangeType(this);
}

void TevGPSLogManagerWindowController::splitGPSLog(pf::Object*)
{
    auto f = std::dynamic_pointer_cast<TevGPSLogFile>(clickedItem());
    if (!f || !delegate_) return;
    // The delegate needs the group as well as the file at which to split, so a file without a
    // parent row is left alone.
    auto parent = std::dynamic_pointer_cast<TevGPSLogGroup>(outline_->parentForItem(f));
    if (parent) delegate_->gpsLogManagerWindowController_splitGPSLogGroup_withLogFile(this, parent, f);
}

// Moves the map itself, even for a hidden group, and then selects the row. Automatic fitting is
// switched off for that step so the selection handler does not fit the map a second time, and its
// earlier setting is put back afterwards.
void TevGPSLogManagerWindowController::selectAndFitTrackOfGroup(const TevGPSLogGroupRef& group)
{
    if (!group || !group->mainLogFileID() || !map_) return;
    map_->selectTrackWithLogFileID(group->mainLogFileID());
    map_->fitToGPSLogDataWithLogFileID(group->mainLogFileID());
    const bool fit = autoFitSelectedLog_;
    autoFitSelectedLog_ = false;
    selectRowOfItem(group);
    autoFitSelectedLog_ = fit;
}

void TevGPSLogManagerWindowController::selectNextTrack(pf::Object*)
{
    auto g = std::dynamic_pointer_cast<TevGPSLogGroup>(clickedItem());
    auto* set = gpsLogData();
    if (!g || !set) return;
    // The neighbour is found by its place in the set and not by row number, because the file rows
    // of expanded groups lie in between.
    const std::int64_t i = set->indexOfGroupDataWithID(g->mainLogFileID());
    // kNotFound is tested before the conversion to an unsigned index. With three groups, index 2
    // is the last and has no next one.
    if (i == TevGPSLogGroupedData::kNotFound || std::size_t(i) + 1 >= set->count()) return;
    selectAndFitTrackOfGroup((*set->groupArray())[std::size_t(i) + 1]);
}

void TevGPSLogManagerWindowController::selectPrevTrack(pf::Object*)
{
    auto g = std::dynamic_pointer_cast<TevGPSLogGroup>(clickedItem());
    auto* set = gpsLogData();
    if (!g || !set) return;
    const std::int64_t i = set->indexOfGroupDataWithID(g->mainLogFileID());
    // Index 0 has no group before it, so the subtraction below cannot wrap around.
    if (i == TevGPSLogGroupedData::kNotFound || i <= 0) return;
    selectAndFitTrackOfGroup((*set->groupArray())[std::size_t(i) - 1]);
}

// validateMenuItem() gives this entry a check mark, and choosing the checked entry closes the
// window.
void TevGPSLogManagerWindowController::showLogManager(pf::Object*) { close(); }

std::shared_ptr<pf::Menu> TevGPSLogManagerWindowController::menuForRow(long row)
{
    // Has to be stored first: clickedItem(), the menu handlers and validateMenuItem() work from
    // this row.
    clickedRow_ = row;
    const auto it = clickedItem();
    if (std::dynamic_pointer_cast<TevGPSLogGroup>(it)) return groupMenu_;
    if (std::dynamic_pointer_cast<TevGPSLogFile>(it)) return fileMenu_;
    return nullptr;
}

bool TevGPSLogManagerWindowController::validateMenuItem(pf::MenuItem& item)
{
    const auto clicked = clickedItem();
    auto* set = gpsLogData();
    auto g = std::dynamic_pointer_cast<TevGPSLogGroup>(clicked);
    // Stays kNotFound when the clicked row is not a group or there is no set, so the cases below
    // stop before they touch set.
    const std::int64_t index = g && set ? set->indexOfGroupDataWithID(g->mainLogFileID()) : TevGPSLogGroupedData::kNotFound;
    switch (item.tag()) {
    case kTagNextTrack: return index != TevGPSLogGroupedData::kNotFound && std::size_t(index) + 1 < set->count();
    case kTagPrevTrack: return index != TevGPSLogGroupedData::kNotFound && index > 0;
    case kTagSplit: {
        auto f = std::dynamic_pointer_cast<TevGPSLogFile>(clicked);
        auto parent = f ? std::dynamic_pointer_cast<TevGPSLogGroup>(outline_->parentForItem(f)) : nullptr;
        if (!parent) return false;
        const auto& files = parent->memberLogFilesArraySorted();
        const auto pos = std::find(files.begin(), files.end(), f);
        // The first file cannot start a split, as nothing would remain before it. With files A, B
        // and C the entry is enabled for B and C.
        return pos != files.end() && pos != files.begin();
    }
    case kTagShowLogManager: item.setState(1); return true;
    case kTagDeleteTrack:
    case kTagMatchAuto:
    case kTagMatchManual:
        // From the list's menu the clicked group; from the button the selected one.
        return g != nullptr || std::dynamic_pointer_cast<TevGPSLogGroup>(selectedItem()) != nullptr;
    default: return true;
    }
}

// --- Drag and drop: a group dropped onto another combines them ---

bool TevGPSLogManagerWindowController::outlineView_writeItems_toPasteboard(pf::OutlineView&, const std::vector<pf::ObjectRef>& items,
                                                                         pf::Pasteboard& pb)
{
    std::vector<TevGPSLogGroupRef> groups;
    for (const auto& it : items) {
        auto g = std::dynamic_pointer_cast<TevGPSLogGroup>(it);
        // One file row among the dragged items refuses the whole drag, since just groups can be
        // combined.
        if (!g) return false;
        groups.push_back(g);
    }
    if (groups.empty()) return false;
    TevGPSLogGroup::writeGroupArray_toPasteboard(groups, &pb);
    return true;
}

unsigned TevGPSLogManagerWindowController::outlineView_validateDrop_proposedItem_proposedChildIndex(pf::OutlineView&,
                                                                                                  const pf::DraggingInfo&,
                                                                                                  const pf::ObjectRef& item,
                                                                                                  long childIndex)
{
    // A child index of -1 means a drop on the row itself and not between rows, so groups can be
    // combined but not reordered by dragging.
    return childIndex == -1 && std::dynamic_pointer_cast<TevGPSLogGroup>(item) ? pf::DragOperationGeneric : pf::DragOperationNone;
}

bool TevGPSLogManagerWindowController::outlineView_acceptDrop_item_childIndex(pf::OutlineView&, const pf::DraggingInfo& info,
                                                                            const pf::ObjectRef& item, long)
{
    auto target = std::dynamic_pointer_cast<TevGPSLogGroup>(item);
    auto* set = gpsLogData();
    if (!target || !set || !info.pasteboard) return false;
    // Turns the pasteboard written when the drag began back into groups of the current set; a drag
    // that yields none is refused.
    const auto dragged = set->logGroupArrayWithPasteboard(info.pasteboard.get());
    if (!dragged || dragged->empty()) return false;
    if (delegate_) delegate_->gpsLogManagerWindowController_combineGPSLogGroup_toGPSLogGroup(this, dragged->front(), target);
    return true;
}

// --- Dialogs ---

void TevGPSLogManagerWindowController::changeLogAutoCatTimeInterval(pf::Object*)
{
    // The dialog stores the interval and posts the change by itself, so its result needs no
    // handling here.
    TevGPSLogAutoCatTimeIntervalWindowController dialog;
    dialog.runModal();
}

void TevGPSLogManagerWindowController::showLogTermOption(pf::Object*)
{
    TevGPSLogSelectTermWindowController dialog;
    std::optional<pf::Date> start, last;
    auto& d = defaults();
    // Stored dates are used when the last choice was a term by dates and both ends are present.
    // They are kept as decimal strings of the packed 64-bit values.
    if (d.integerForKey(kTermTypeKey) == 1 && !d.objectForKey(kTermStartDateKey).isNil() && !d.objectForKey(kTermLastDateKey).isNil()) {
        const std::uint64_t s = std::strtoull(d.stringForKey(kTermStartDateKey).c_str(), nullptr, 10);
        const std::uint64_t l = std::strtoull(d.stringForKey(kTermLastDateKey).c_str(), nullptr, 10);
        // Text that is not a number reads as 0, as does a date stored as missing; in both cases
        // the pair is not used.
        if (s && l) {
            start = TevKV3Date::dateWithUllValue(s);
            last = TevKV3Date::dateWithUllValue(l);
        }
    }
    // Without a usable stored pair the delegate is asked to propose the dates through the two
    // pointers.
    if ((!start || !last) && delegate_)
        delegate_->gpsLogManagerWindowController_defaultLogTermStartDate_lastDate(this, &start, &last);
    dialog.setTermStartDate(start);
    dialog.setTermLastDate(last);
    dialog.setTermType(d.integerForKey(kTermTypeKey));
    if (dialog.runModal() != 1) return;
    // The dates are written with the type even when it is 0 or 2, but the check above reads them
    // back for type 1 alone. Cancel has already returned and leaves the stored term untouched.
    d.setInteger_forKey(dialog.termType(), kTermTypeKey);
    auto value = [](const std::optional<pf::Date>& date) {
        // A missing date is stored as "0", which the reading code above takes as no date.
        return std::to_string(date ? TevKV3Date::ullValueWithDate(*date) : 0);
    };
    d.setObject_forKey(pf::Value(value(dialog.termStartDate())), kTermStartDateKey);
    d.setObject_forKey(pf::Value(value(dialog.termLastDate())), kTermLastDateKey);
    d.synchronize();
    // Told last, so the delegate finds the new term already in the defaults.
    if (delegate_) delegate_->gpsLogManagerWindowControllerChangeTerm(this);
}
