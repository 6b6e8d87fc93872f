// TevGPSLogManagerWindowController: the floating window of the map function that lists the
// GPS-log groups of the map (each expandable into its log files) with a check box per row
// that shows or hides the track, the details of the selected group or file (start and goal
// position, addresses, distance), the list type (the period's logs or the files opened
// now), the period and grouping dialogs, and commands to delete, split, combine (drag a
// group onto another) and match. It edits nothing itself: every change is asked of the
// delegate, which confirms, records the pending edit and reloads this window.
//
// Addresses and distances come from the web services off the main thread: rows show their
// dates until the address comes, one request per file at a time.
#pragma once

#include "frameworks/map/TevGPSLogFile.h"
#include "frameworks/map/TevGPSLogGroup.h"

#include "platform/Value.h"
#include "platform/Object.h"
#include "platform/ui/OutlineView.h"
#include "platform/ui/Window.h"
#include "sdk/ui/TevSectionHeaderView.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace pf {
class Button;
class ImageView;
class Menu;
class MenuItem;
class PopUpButton;
class ScrollView;
class TextField;
class View;
} // namespace pf
class TevGPSLogGroupedData;
class TevGPSLogManagerWindowController;
class TevMapViewController;

// Every method optional; the delegate is not retained.
class TevGPSLogManagerWindowControllerDelegate {
public:
    virtual ~TevGPSLogManagerWindowControllerDelegate() = default;
    virtual void gpsLogManagerWindowController_deleteLogGroup(TevGPSLogManagerWindowController*, const TevGPSLogGroupRef&) {}
    virtual void gpsLogManagerWindowController_logMatchingWithLogGroup_isAuto(TevGPSLogManagerWindowController*,
                                                                             const TevGPSLogGroupRef&, bool)
    {
    }
    virtual void gpsLogManagerWindowController_changeVisibility_withLogItem(TevGPSLogManagerWindowController*, bool,
                                                                           const pf::ObjectRef&)
    {
    }
    virtual void gpsLogManagerWindowControllerChangeType(TevGPSLogManagerWindowController*) {}
    virtual void gpsLogManagerWindowController_splitGPSLogGroup_withLogFile(TevGPSLogManagerWindowController*,
                                                                           const TevGPSLogGroupRef&,
                                                                           const TevGPSLogFileRef&)
    {
    }
    virtual void gpsLogManagerWindowController_combineGPSLogGroup_toGPSLogGroup(TevGPSLogManagerWindowController*,
                                                                               const TevGPSLogGroupRef&,
                                                                               const TevGPSLogGroupRef&)
    {
    }
    // Answers YES with the default term (first and last day) when it has one.
    virtual bool gpsLogManagerWindowController_defaultLogTermStartDate_lastDate(TevGPSLogManagerWindowController*,
                                                                               std::optional<pf::Date>*,
                                                                               std::optional<pf::Date>*)
    {
        return false;
    }
    virtual void gpsLogManagerWindowControllerChangeTerm(TevGPSLogManagerWindowController*) {}
};

class TevGPSLogManagerWindowController : public pf::Object,
                                         public pf::OutlineViewDataSource,
                                         public pf::OutlineViewDelegate,
                                         public pf::WindowDelegate,
                                         public TevSectionHeaderViewDelegate {
public:
    static constexpr const char* kWindowIdentifier = "GPSLogManagerWindow";
    static constexpr const char* kFrameName = "TevUDGPSLogManagerFrame";
    static constexpr const char* kWillVisibleNotification = "kTevGPSLogManagerWindowControllerWillVisible";
    static constexpr const char* kWillCloseNotification = "kTevGPSLogManagerWindowControllerWillClose";
    static constexpr const char* kTermTypeKey = "TevUDGPSLogTermType";
    static constexpr const char* kTermStartDateKey = "TevUDGPSLogTermStartDate";
    static constexpr const char* kTermLastDateKey = "TevUDGPSLogTermLastDate";
    enum Tag : int {
        kTagNextTrack = 2254,
        kTagPrevTrack = 2255,
        kTagDeleteTrack = 2256,
        kTagSplit = 2257,
        kTagShowLogManager = 2258,
        kTagMatchAuto = 2261,
        kTagMatchManual = 2262,
    };

    TevGPSLogManagerWindowController();
    ~TevGPSLogManagerWindowController() override;
    std::string className() const override { return "TevGPSLogManagerWindowController"; }

    // --- Properties ---
    void setDefaultWindowLocation(const pf::Point& p) { defaultWindowLocation_ = p; }
    const pf::Point& defaultWindowLocation() const { return defaultWindowLocation_; }
    void setDelegate(TevGPSLogManagerWindowControllerDelegate* d) { delegate_ = d; }
    TevGPSLogManagerWindowControllerDelegate* delegate() const { return delegate_; }
    void setMapViewController(std::shared_ptr<TevMapViewController> map) { map_ = std::move(map); }
    const std::shared_ptr<TevMapViewController>& mapViewController() const { return map_; }
    void setEnableSpecifiedTerm(bool on);
    bool enableSpecifiedTerm() const { return enableSpecifiedTerm_; }
    void setAutoFitSelectedLog(bool on) { autoFitSelectedLog_ = on; }
    bool autoFitSelectedLog() const { return autoFitSelectedLog_; }
    void setTermStartDateULL(std::uint64_t v) { termStartDateULL_ = v; }
    void setTermEndDateULL(std::uint64_t v) { termEndDateULL_ = v; }
    std::uint64_t termStartDateULL() const { return termStartDateULL_; }
    std::uint64_t termEndDateULL() const { return termEndDateULL_; }

    // --- Window ---
    pf::Window* window() const { return window_.get(); }
    // Loads the window (frame, list) without showing it.
    void windowDidLoad();
    void showWindow(pf::Object* sender);
    void close();
    bool isVisible() const;

    // --- List ---
    void reloadData();
    void selectGPSLogGroup(const TevGPSLogGroupRef& group);
    // Selects the type item with the tag and applies it as if the user had chosen it.
    void selectLogGroupType(long tag);
    // 0 the period of the photos, 1 the files opened now, 2 the period chosen (photos page).
    std::int64_t selectedLogType() const;
    void updateTermDate();
    pf::OutlineView* outlineView() const { return outline_.get(); }
    TevGPSLogGroupedData* gpsLogData() const;

    // --- Actions ---
    void deleteSelectedLog(pf::Object* sender);
    void deleteTrack(pf::Object* sender);
    void logMatchingWithSelectedLogAuto(pf::Object* sender);
    void logMatchingWithSelectedLogManual(pf::Object* sender);
    void logMatchingWithLastClickedLogAuto(pf::Object* sender);
    void logMatchingWithLastClickedLogManual(pf::Object* sender);
    void changeLogGroupType(pf::Object* sender);
    void changeLogAutoCatTimeInterval(pf::Object* sender);
    void showLogTermOption(pf::Object* sender);
    void splitGPSLog(pf::Object* sender);
    void selectNextTrack(pf::Object* sender);
    void selectPrevTrack(pf::Object* sender);
    void showLogManager(pf::Object* sender);
    bool validateMenuItem(pf::MenuItem& item);

    // The menu a right click on the row opens (the row becomes the clicked row).
    std::shared_ptr<pf::Menu> menuForRow(long row);
    long clickedRow() const { return clickedRow_; }
    void setClickedRow(long row) { clickedRow_ = row; }
    const std::shared_ptr<pf::Menu>& logGroupContextMenu() const { return groupMenu_; }
    const std::shared_ptr<pf::Menu>& contextMenu() const { return fileMenu_; }

    // --- Outlets, for the owner and tests ---
    const std::shared_ptr<pf::PopUpButton>& typePopup() const { return typePopup_; }
    const std::shared_ptr<pf::Button>& deleteButton() const { return deleteButton_; }
    const std::shared_ptr<pf::PopUpButton>& logMatchingButton() const { return matchingButton_; }
    const std::shared_ptr<pf::Button>& specifyLogTermButton() const { return termButton_; }
    const std::shared_ptr<pf::Button>& intervalButton() const { return intervalButton_; }
    const std::shared_ptr<pf::TextField>& startLocationLabel() const { return startLocation_; }
    const std::shared_ptr<pf::TextField>& startAddressLabel() const { return startAddress_; }
    const std::shared_ptr<pf::TextField>& goalLocationLabel() const { return goalLocation_; }
    const std::shared_ptr<pf::TextField>& goalAddressLabel() const { return goalAddress_; }
    const std::shared_ptr<pf::TextField>& distanceLabel() const { return distance_; }
    const std::shared_ptr<pf::ImageView>& startFlagImageView() const { return startFlag_; }
    const std::shared_ptr<pf::ImageView>& goalFlagImageView() const { return goalFlag_; }
    // The title a row shows.
    std::string titleOfItem(const pf::ObjectRef& item);

    // "[N 48.000, E 11.000]" with the localised references.
    static std::string locationStringWithLatitude_longitude(float latitude, float longitude);
    void reloadDetailDataWithItem(const pf::ObjectRef& item);
    void updateStartLocationDisplayStringOfGroup(const TevGPSLogGroupRef& group);
    // YES while address or distance answers are awaited.
    bool isFetching() const { return fetching_ > 0; }

    // --- Outline view ---
    long outlineView_numberOfChildrenOfItem(pf::OutlineView&, const pf::ObjectRef& item) override;
    pf::ObjectRef outlineView_child_ofItem(pf::OutlineView&, long index, const pf::ObjectRef& item) override;
    bool outlineView_isItemExpandable(pf::OutlineView&, const pf::ObjectRef& item) override;
    pf::Value outlineView_objectValueForTableColumn_byItem(pf::OutlineView&, pf::TableColumn*, const pf::ObjectRef&) override;
    void outlineView_setObjectValue_forTableColumn_byItem(pf::OutlineView&, const pf::Value&, pf::TableColumn*,
                                                          const pf::ObjectRef&) override;
    bool outlineView_writeItems_toPasteboard(pf::OutlineView&, const std::vector<pf::ObjectRef>&, pf::Pasteboard&) override;
    unsigned outlineView_validateDrop_proposedItem_proposedChildIndex(pf::OutlineView&, const pf::DraggingInfo&,
                                                                      const pf::ObjectRef&, long) override;
    bool outlineView_acceptDrop_item_childIndex(pf::OutlineView&, const pf::DraggingInfo&, const pf::ObjectRef&,
                                                long) override;
    void outlineView_willDisplayCell_forTableColumn_item(pf::OutlineView&, pf::Cell&, pf::TableColumn*,
                                                         const pf::ObjectRef&) override;
    void outlineViewSelectionDidChange(pf::OutlineView&) override;
    void windowWillClose(pf::Window&) override;
    void sectionHeaderExpandedChanged(TevSectionHeaderView& header) override;

private:
    void build();
    std::shared_ptr<pf::MenuItem> item(const std::string& titleID, int tag,
                                       void (TevGPSLogManagerWindowController::*action)(pf::Object*));
    pf::ObjectRef selectedItem() const;
    pf::ObjectRef clickedItem() const;
    TevGPSLogGroupRef groupOfItem(const pf::ObjectRef& item) const;
    void selectRowOfItem(const pf::ObjectRef& item);
    void selectAndFitTrackOfGroup(const TevGPSLogGroupRef& group);

    std::shared_ptr<pf::Window> window_;
    std::shared_ptr<pf::OutlineView> outline_;
    std::shared_ptr<pf::ScrollView> scroll_;
    std::shared_ptr<TevSectionHeaderView> detailHeader_;
    std::shared_ptr<pf::View> detailView_, controlArea_;
    std::shared_ptr<pf::TextField> startLocation_, startAddress_, goalLocation_, goalAddress_, distance_;
    std::shared_ptr<pf::ImageView> startFlag_, goalFlag_;
    std::shared_ptr<pf::PopUpButton> typePopup_, matchingButton_;
    std::shared_ptr<pf::Button> deleteButton_, termButton_, intervalButton_;
    std::shared_ptr<pf::Menu> groupMenu_, fileMenu_;
    std::shared_ptr<TevMapViewController> map_;
    TevGPSLogManagerWindowControllerDelegate* delegate_ = nullptr;
    pf::Point defaultWindowLocation_;
    std::uint64_t termStartDateULL_ = 0, termEndDateULL_ = 0;
    bool autoFitSelectedLog_ = true;
    bool enableSpecifiedTerm_ = false;
    bool loaded_ = false;
    long clickedRow_ = -1;
    int fetching_ = 0;
    pf::ObjectRef detailItem_;
    // Files whose start summary is being asked (one request per file at a time).
    std::set<std::uint64_t> askingSummary_;
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
};
