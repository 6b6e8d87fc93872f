// ZRBrowsWindowController: the application's one main window.
//
// Built from its interface function "ZRBrowsWindow": the tool strip at the top,
// the status bar at the bottom and between them the display view with the main
// split view (navigation pane, thumbnail pane, then the selection-box and property
// panes when shown). The thumbnail pane is the main area: control bar, navigation
// area and the document area with the thumbnail views of the top of the
// data-source stack.
//
// The application delegate creates it, sends initWindowWithFrame, setDatabase and
// setupBrowseWindow in that order, and shows it. Construction registers every
// observer once; they stay for the life of the controller. Every command is a row
// of one table (ZRBrowsCommand.h), reached by its tag through doPluginToolButton_tag
// or by its action through performAction; menu items and tool-strip buttons are
// enabled by validateMenuItem from the same row, which disables every command whose
// work is not here.
//
// Operations live in one source file per family (ZRBrowsWindowController<Family>.cpp)
// so that several people can work on the window at once: add a family's members
// here in a block of its own.
#pragma once

#include "app/browse/ZRBrowsCommand.h"
#include "app/browse/ZRBrowsWindowOwner.h"
#include "app/navigation/ZRDragAndDropView.h"
#include "platform/Geometry.h"
#include "platform/NotificationCenter.h"
#include "platform/Result.h"
#include "platform/Value.h"
#include "platform/ui/Color.h"
#include "platform/ui/Responder.h"
#include "platform/ui/SplitView.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowController.h"
#include "sdk/plugin/ZRPluginHost.h"
#include "sdk/plugin/ZRPluginInfo.h"
#include "sdk/thumbnails/TevKV3DocumentView.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"
#include "sdk/thumbnails/TevKV3ThumbnailViewDelegate.h"
#include "sdk/ui/TevNavigationBarView.h"
#include "sdk/ui/TevSectionHeaderView.h"
#include "sdk/ui/ZRShortcutView.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace pf {
class View;
class Cell;
class Button;
class Slider;
class PopUpButton;
class ScrollView;
class Menu;
class MenuItem;
class TextField;
class UserDefaults;
class Timer;
class ProgressIndicator;
struct Event;
class Operation;
}
class TevKV3View;
struct TevRotationSettings;
class ZRHorizontalSplitView;
class ZRUndoManager;
class ZRSortPopMenuController;
class ZRBrowsSortFilter;
class ZRBrowsFunctionHost;
class ZRShortcutView;
class ZRThumbToolViewFolderView;
class TevToolbarItemCoordinator;
class ZRToolbarPlaceholderView;
class TevDocumentViewState;
class TevDocumentViewStateStack;
class TevPropertyViewController;
class TevPropertyPanelHost;
class ZRSelectionBoxController;
class ZRVirtualFolderView;
class ZRSearchPanelController;
class TevSourceList;
class TevSourceListArea;
class ZRFolderTreeParentView;
class ZRTreeViewController;
class ZRBrowsNavigationHost;
class FolderView;
class ZRDBVirtualFolder;
class TevBrowseExtension;
class TevBrowseViewHost;
class TevKV3Thumbnail;
class TevKV3TimeLineView;
class ZRPluginClass;
class KVSlideshowController;
class ZRToolbarPlaceholderView;
class ITevDB4AlbumDBRecord;
class ITevDB4AlbumDBMgr;
class ITevDB4FileDBMgr;
class ITevDB4IndividualDBRecord;
class ZRAlbumToolViewController;
class TevAsyncNotifyWindowController;
class TevStatusBarExternalProcessViewController;
class ZRBrowsStatusBar;
class ZRBrowsToolbar;
namespace pf { class Bundle; }


// The sender of an action that the dispatcher hands on by name: the notification's
// object and the arguments the action reads.
class ZRBrowsActionArguments : public pf::Object {
public:
    ZRBrowsActionArguments(pf::Object* object, pf::Dictionary arguments)
        : object_(object), arguments_(std::move(arguments)) {}
    std::string className() const override { return "ZRBrowsActionArguments"; }
    pf::Object* object() const { return object_; }
    const pf::Dictionary& arguments() const { return arguments_; }

private:
    pf::Object* object_;
    pf::Dictionary arguments_;
};

// Settings keys the browse window owns.
namespace ZRBrowsDefaultsKey {
inline constexpr char TevUDCommunityHomePageURL[] = "TevUDCommunityHomePageURL";
inline constexpr char TevUDFacebookHomePageURL[] = "TevUDFacebookHomePageURL";
inline constexpr char TevUDFlickrHomePageURL[] = "TevUDFlickrHomePageURL";
inline constexpr char TevUDFocusFrameBrowse[] = "TevUDFocusFrameBrowse";
inline constexpr char TevUDOnlinePrintURL[] = "TevUDOnlinePrintURL";
inline constexpr char TevUDPhotoStorageHomePageURL[] = "TevUDPhotoStorageHomePageURL";
inline constexpr char TevUDPropertyState[] = "TevUDPropertyState";
inline constexpr char TevUDPropertyWidth[] = "TevUDPropertyWidth";
inline constexpr char UDBrowseNavigationIsVisible[] = "UDBrowseNavigationIsVisible";
inline constexpr char UDBrowseNavigationWidth[] = "UDBrowseNavigationWidth";
inline constexpr char UDColorMarkSelectionState[] = "UDColorMarkSelectionState";
inline constexpr char UDDidCustomizeBrowseToolbar[] = "UDDidCustomizeBrowseToolbar";
inline constexpr char UDDidCustomizeEditToolbar[] = "UDDidCustomizeEditToolbar";
inline constexpr char UDDidLaunchAfterInstallCameraControl[] = "UDDidLaunchAfterInstallCameraControl";
inline constexpr char UDEditNavigationIsVisible[] = "UDEditNavigationIsVisible";
inline constexpr char UDEditNavigationWidth[] = "UDEditNavigationWidth";
inline constexpr char UDFunctionNavigationWidth[] = "UDFunctionNavigationWidth";
inline constexpr char UDZKAutoLogin[] = "UDZKAutoLogin";
inline constexpr char zrUDBrowsLastSelectedPaths[] = "zrUDBrowsLastSelectedPaths";
inline constexpr char zrUDBrowsSplitViewWidths[] = "zrUDBrowsSplitViewWidths";
inline constexpr char zrUDBrowsThumbSortKeyAtAlbum[] = "zrUDBrowsThumbSortKeyAtAlbum";
inline constexpr char zrUDBrowsThumbSortKeyAtFolder[] = "zrUDBrowsThumbSortKeyAtFolder";
inline constexpr char zrUDBrowsThumbSortKeyAtLibrary[] = "zrUDBrowsThumbSortKeyAtLibrary";
inline constexpr char zrUDBrowsToolBarKey[] = "zrUDBrowsToolBarKey";
inline constexpr char zrUDDontShowSelectionAliveAlert[] = "zrUDDontShowSelectionAliveAlert";
inline constexpr char zrUDEditWindowFrameKey[] = "zrUDEditWindowFrameKey";
inline constexpr char zrUDKV20Key[] = "zrUDKV20Key";
} // namespace ZRBrowsDefaultsKey

// Notifications the browse window posts, its object the window.
namespace ZRBrowsNotification {
inline constexpr char TevSLLumio2ToolbarSettingDidChanged[] = "TevSLLumio2ToolbarSettingDidChanged";
inline constexpr char zrActivePluginIsChangedNotification[] = "zrActivePluginIsChangedNotification";
inline constexpr char zrBrowseIncludeSubFolderNotification[] = "zrBrowseIncludeSubFolderNotification";
inline constexpr char zrFullScreenWindowShouldSetLevelToNormal[] = "zrFullScreenWindowShouldSetLevelToNormal";
inline constexpr char zrFullScreenWindowShouldSetLevelToOverlay[] = "zrFullScreenWindowShouldSetLevelToOverlay";
inline constexpr char zrPluginSetToBrowseNotification[] = "zrPluginSetToBrowseNotification";
inline constexpr char zrPluginSetToNotBrowseNotification[] = "zrPluginSetToNotBrowseNotification";
inline constexpr char zrRemoveCountLabelNotification[] = "zrRemoveCountLabelNotification";
inline constexpr char zrToolbarChevronMenuRequireCloseNotification[] = "zrToolbarChevronMenuRequireCloseNotification";
inline constexpr char zrTreeViewDidChangedNotification[] = "zrTreeViewDidChangedNotification";
inline constexpr char zrVirtualFolderHideSelectionBox[] = "zrVirtualFolderHideSelectionBox";
inline constexpr char zrVirtualFolderShowLastImport[] = "zrVirtualFolderShowLastImport";
inline constexpr char zrWantAddFilesToSelectionBoxNotification[] = "zrWantAddFilesToSelectionBoxNotification";
} // namespace ZRBrowsNotification

// The tags of the main menu's menus (negative: no command carries them).
enum class ZRBrowsMainMenu : long { file = -1001, edit = -1002, view = -1003, image = -1004, go = -1005, tools = -1006, help = -1007 };

// A pane at the right of the browse window's split view (the device view's import panes).
class ZRRightPaneController : public pf::Object {
public:
    virtual std::shared_ptr<pf::View> view() = 0;
};

class ZRBrowsWindowController : public pf::WindowController,
                                public pf::SplitViewDelegate,
                                public ZRPluginHost,
                                public TevKV3ThumbnailViewDelegate,
                                public TevKV3DocumentViewDelegate,
                                public TevSectionHeaderViewDelegate,
                                public TevNavigationBarViewDelegate,
                                public ZRShortcutViewDelegate {
public:
    using ViewRef = std::shared_ptr<pf::View>;
    using ThumbViewRef = std::shared_ptr<TevKV3ThumbnailView>;
    using DataSourceRef = std::shared_ptr<TevKV3ThumbnailDataSource>;

    // Made from the interface file of that name (only "ZRBrowsWindow" is known;
    // any other name answers nullptr). Uses the standard user defaults unless given.
    static std::shared_ptr<ZRBrowsWindowController> controllerWithWindowNibName(
        const std::string& nibName, pf::UserDefaults* defaults = nullptr);
    ~ZRBrowsWindowController() override;
    std::string className() const override { return "ZRBrowsWindowController"; }

    // The application's browse window controller (set by whoever created it; nullptr before).
    static ZRBrowsWindowController* sharedController();
    static void setSharedController(ZRBrowsWindowController* c);

    // ---- Construction (ZRBrowsWindowController.cpp)
    void initWindowWithFrame(const pf::Rect& frame);
    void awakeFromNib();
    void setDatabase(std::shared_ptr<pf::Object> database) { database_ = std::move(database); }
    // The application delegate (not retained).
    void setOwner(ZRBrowsWindowOwner* owner) { owner_ = owner; }
    ZRBrowsWindowOwner* owner() const { return owner_; }
    const std::shared_ptr<pf::Object>& database() const { return database_; }
    void setupBrowseWindow();
    // Orders the window front, the first time with its buttons validated.
    void showWindow(pf::Object* sender = nullptr);
    void initThumbToolViewFolder();
    // Makes the property panel with what its panes ask of this window.
    void initPropertyPanel();
    void notifyControlIsCreated();
    void handleSkinChanged(const pf::Notification&) {}
    pf::Rect getWindowFrame() const;
    ZRUndoManager* windowWillReturnUndoManager(pf::Window&);
    bool isReady() const { return isReady_; }
    pf::UserDefaults& userDefaults() const { return *defaults_; }

    // ---- Notifications (ZRBrowsWindowControllerNotifications.cpp)
    // The observers with handlers of their own: name and handler, in registration order.
    struct OwnObserver {
        std::string name;
        std::string handler;
    };
    void notified(const pf::Notification& n);
    // Names that arrived at a handler of its own, for the status of the window.
    const std::vector<std::string>& handledOwnNotifications() const { return handledOwn_; }
    // Names that reached the dispatcher, in arrival order.
    const std::vector<std::string>& dispatchedNotifications() const { return dispatched_; }

    // ---- Panes (ZRBrowsWindowControllerPanes.cpp)
    void doToolbarShowHide(pf::Object* sender);
    void doStatusBarShowHide(pf::Object* sender);
    void doTreeShowHide(pf::Object* sender);
    void doPropertyShowHide(pf::Object* sender) override;
    void hidePropertyWithChangeFlag(bool changeFlag);
    void showProperty();
    bool isPropertyVisible() const { return isPropertyShow_; }
    bool getPropertyShowHide() const { return isPropertyShow_; }
    void doSelectionBoxShowHide(pf::Object* sender) override { doSelectionBoxShowHide_temporary(sender, false); }
    void doSelectionBoxShowHide_temporary(pf::Object* sender, bool temporary);
    void doShowHideAreaThumbnail(pf::Object* sender);
    bool isAreaThumbCollapse() const;
    bool getToolbarStatus() const;
    bool isTreeShow() const override { return isTreeShow_; }
    bool isStatusBarShow() const override;
    bool getPropertyShowHideAtXLB() const override { return isPropertyShowAtXLB_; }
    bool getSelectionBoxShowAtXLB() const override { return true; }
    void setPropertyThumbnail(const std::shared_ptr<TevKV3Thumbnail>& thumb) override;
    bool getDefaultPropertyShowFlagAtXLB() const;
    std::shared_ptr<pf::SplitView> getSplitView() const override;
    pf::View* getPropertyView() const;
    std::optional<double> splitView_constrainMinCoordinate_ofSubviewAt(pf::SplitView&, double p, long i) override;
    std::optional<double> splitView_constrainMaxCoordinate_ofSubviewAt(pf::SplitView&, double p, long i) override;
    std::optional<pf::Size> windowWillResize_toSize(pf::Window&, const pf::Size& proposed) override;
    void windowDidResize(pf::Window&) override;
    bool splitView_resizeSubviewsWithOldSize(pf::SplitView&, const pf::Size& oldSize) override;
    // Lays the panes out side by side: the side panes keep their widths.
    void adjustSplitSubviews();

    // ---- Closing and state (ZRBrowsWindowControllerClosing.cpp)
    std::optional<bool> windowShouldClose(pf::Window&) override;
    // The close check the quit asks: without the questions about exports, imports and
    // uploads, which the quit has asked just before.
    std::optional<bool> windowShouldCloseForQuit();
    void windowWillClose(pf::Window&) override;
    void setDataToUserDefaults();
    // May the application quit with respect to export jobs (asks when jobs run or failed).
    bool checkBackgroundExport();
    void saveNavigationAreaState();
    void restoreNavigationAreaState();
    void saveThumbnailAreaState() {}
    void restoreThumbnailAreaState() {}
    static bool hasNavigationArea(const ZRPluginInfo* info);
    static bool hasThumbnailArea_browsMode(const ZRPluginInfo* info, std::int32_t browsMode);
    // Closes the window as the user would: asks windowShouldClose first.
    void performClose();

    // ---- Commands (ZRBrowsWindowControllerCommands.cpp)
    void doPluginToolButton(pf::Object* sender) { doPluginToolButton_tag(sender, 0); }
    void doPluginToolButton_tag(pf::Object* sender, ZRBrowseCommandTag tag) override;
    bool performAction(const std::string& action, pf::Object* sender) override;
    bool respondsToAction(const std::string& action) const override;
    void doRefresh(pf::Object* sender);
    std::int32_t lastPluginHistoryItem() const override;
    void removeLastPluginHistory() override;

    // ---- The command table (ZRBrowsWindowControllerCommandTable.cpp)
    static const std::vector<ZRBrowsCommandRow>& commandTable();
    // The row of a tag or an action (nullptr: none; the tag goes to the current function).
    static const ZRBrowsCommandRow* commandRowForTag(ZRBrowseCommandTag tag);
    static const ZRBrowsCommandRow* commandRowForAction(std::string_view action);
    // The row that validates an item: its action's when that has rules of its own, else its tag's.
    static const ZRBrowsCommandRow* commandRowForItem(const pf::MenuItem& item);

    // Function-switch commands: not the current function, its plug-in (of that type)
    // installed, and the browse view agrees.
    bool validateFunctionSwitch(ZRBrowseCommandTag tag, std::int32_t type);
    bool validateEditCommand();
    bool validateFullScreenMenuItem(pf::MenuItem& item);
    // Tag 130: the image view of the browse function (from any function).
    void doEditCommand();
    // Opens a file with its default application.
    void doMP4Play(const std::string& path);
    // A movie without a picture is opened outside the image view: NO then.
    bool openMovieWithoutPicture(const std::string& originalPath);
    // While albums, people or groups are listed, opens one so that files are shown.
    void openThumbnailForFilesIfNeeded();
    void restoreSplitTypeOfDocumentViewState();
    // The usage-log entry of a function (history code and flag); NO when it records none.
    static bool functionUsageEntry(std::int32_t type, std::int32_t triggerTag, std::int64_t* historyCode,
                                   std::uint64_t* flag);
    void recordFunctionUsage(std::int32_t type, std::int32_t triggerTag);
    // The hand-over of the kept selection on the next pass of the run loop.
    void scheduleHandOver();
    // The hand-over selection from the browse thumbnails: groups give their members.
    void keepSelectionOfActiveView();
    // Every thumbnail view, then the function's own, shows the files of the current function.
    void setThumbnailDisplayFileType();
    // The tool view of a browse mode (nil: none).
    void installModeToolView(const std::optional<std::shared_ptr<pf::View>>& tool);
    void showMessageAlertText(const std::string& text);
    // Opens a file with its default application, or says that none opens it.
    bool openFileWithDefaultApplication(const std::string& path);
    void showNoApplicationAlert(const std::string& path);
    // Opens a web address in the browser, or says why it could not.
    bool openWebAddress(const std::string& url);
    // Shows the file in the file manager, or says why it could not.
    bool revealInFileManager(const std::string& path);
    void setOwnToolStripHidden(bool hidden);
    // A tool view's saved item list (nil when nothing is saved) and its set-up.
    std::optional<pf::Array> savedToolbarItems(const ZRToolbarPlaceholderView& bar, const std::string& key) const;
    void setUpPluginToolView(ZRToolbarPlaceholderView& bar, const std::optional<pf::Array>& items);
    // The stored tool-strip lists reconciled with what the browse function's tool views offer now.
    void coordinateToolbarLists(const ZRToolbarPlaceholderView* browse, const ZRToolbarPlaceholderView* edit);
    // Reconciles the lists, then rebuilds the browse function's two tool strips from them.
    void reloadBrowseEditToolbar();
    // Confirmed preferences: status bar, grouping, tool strips, selection boxes, face detection.
    void changedApplicationOptions(const pf::Notification& n);
    // The tool view shown in the plug-in tool area (nil: none, the window's own buttons).
    void replaceCurrentPluginToolView(const std::shared_ptr<pf::View>& tool);
    // The current function's tool-view buttons follow the same rules as menu items.
    void validatePluginToolViewButtons();
    void validatePluginToolbarItems() override { validateControlBarButtons(); }
    // Core family members (ZRBrowsWindowControllerCoreCommands.cpp and the core files).
    // The last search result or the last import was emptied: back to the folder of the tree.
    void lastSearchResultIsCleared(const pf::Notification& n);
    void lastImportIsCleared(const pf::Notification& n);
    // Opens a file with its default application; answers whether that worked.
    bool doSoundPlay(const std::string& path);
    // The browse function opens the file of a thumbnail event (folder, movie, sound or picture).
    void openFileOfThumbnailEvent(const std::string& path, const pf::Notification& n, TevKV3ThumbnailView* view);
    // Writes a folder's custom order of file names (a binary property list) from the thumbnails given.
    void writeCustomSort(const pf::Array& thumbnails);
    // Moves or copies the custom order file of one folder to another folder.
    void moveCustomSortFile(const std::string& src, const std::string& dst, bool move);
    void searchStarted();
    // The caption items of a "zrThumbnailShowItemsStateChangedNotification".
    void applyCaptionItemsFromNotification(const pf::Notification& n);
    // A double-click in the current function's own thumbnail view adds that file to the function.
    void doubleClickThumbnailInPluginThumbnailView(TevKV3ThumbnailView& view);
    // Back from an emptied virtual folder to the folder last selected.
    void backToFolder();
    void selectionBoxChanged(long which);
    // Deeper levels of the data-source stack: an album's files, a person's files and faces.
    void pushFileThumbnailDataSourceWithAlbumDBRecord(ITevDB4AlbumDBRecord* album);
    void pushFileThumbnailDataSourceWithIndividualDBRecord(ITevDB4IndividualDBRecord* individual);
    void openThumbnail_immediately(const std::shared_ptr<TevKV3Thumbnail>& thumbnail, bool immediately);
    // ---- Import from a folder and the import rows (ZRBrowsWindowControllerImport.cpp)
    static constexpr const char* kImportLastSelectedTabKey = "zrUDGetImageLastImportSelectedTab";
    static constexpr const char* kImportLastSrcDirKey = "zrUDGetImageLastSrcDirPath";
    static constexpr const char* kImportIncludeSubDirKey = "zrUDGetImageIncludeSubDir";
    static constexpr const char* kImportCopyFilesKey = "zrUDGetImageCopyFiles";
    static constexpr const char* kImportDestinationKey = "zrUDGetImageTransferDestinationPath";
    static constexpr std::int32_t kImportFromFolderTriggerTag = 2237;
    // How long a command waits for a cancelled import to clear.
    static constexpr double kImportCancelWaitSeconds = 180;
    // The library tab scans a chosen folder into the catalogue; any other tab switches to
    // the import-from-a-folder function. A running import is cancelled first when the user agrees.
    void importFromFolder(pf::Object* sender);
    void importFromDirectoryFolder(pf::Object* sender);
    void importFromDirectoryLibrary(pf::Object* sender);
    void importOperationDidStart(const pf::Notification& n);
    void importOperationDidEnd(const pf::Notification& n);
    // The last-import row's completion mark (nil when the skin has none).
    static std::shared_ptr<pf::Cell> completeIconCell();
    // YES when the folder is one of the volumes or inside one (canonical paths).
    static bool isRemovableMediaDirectoryWithVolumes(const std::string& directory, const std::vector<std::string>& volumes);
    // Import from a folder is enabled: in the browse function, not in the device view, and
    // off the library tab only with the import-from-a-folder function installed.
    bool canImportFromFolder() const;
    // YES when no import runs, or the user agreed to cancel it and it ended within the wait.
    bool askToCancelRunningImport(double waitSeconds);
    // Queues face detection when the user allows it (the window asks one second after it is built).
    void startDetectingFaceIfNeeded();
    // What startDetectingFaceIfNeeded queues (the application delegate gives it; none: nothing is queued).
    void setFaceDetectionOperationMaker(std::function<std::shared_ptr<pf::Operation>()> maker) { faceDetectionMaker_ = std::move(maker); }
    // The hand-over selection and the saved picture may be read from other threads:
    // their accessors take the property lock and the getters answer copies.
    void setSelectedPaths(const std::vector<std::string>& paths);
    void setSelectedOriginalPaths(const std::vector<std::string>& paths);
    void setSelectedPairedPaths(const std::vector<std::string>& paths);
    std::vector<std::string> selectedPairedPaths() const;
    void setSavedEditPath(const std::string& path);
    void setSavedEditOriginalPath(const std::string& path);
    void setSavedEditPairedPath(const std::string& path);
    std::string savedEditPairedPath() const;
    // Whether a view's thumbnails are imported as they are listed: on the folder tab, for a folder
    // (or the folder of the first catalogue file) on removable media.
    bool shouldAutoImportThumbnailWithView(TevKV3ThumbnailView& view) const;
    // Whether a folder lies on one of the removable volumes mounted at the given paths.
    static bool isFolderOnRemovableVolume(const std::string& folder, const std::vector<std::string>& mounts);
    // The status-bar indicator of export jobs: made once, on the first job or when the status bar is filled.
    void insertStatusBarExternalProcessView();
    TevStatusBarExternalProcessViewController* statusBarExternalProcessViewController() const
    {
        return externalProcessController_.get();
    }
    void statusBarExportAddedJobNotification(const pf::Notification& n);
    void exportJobFinishedNotification(const pf::Notification& n);
    void showExportJobProgressWindow(pf::Object* sender);
    bool validateShowExportJobProgressWindowMenuItem(pf::MenuItem& item);
    // The export notices shown as banners (when "TevUDExportNotifyWithPopupMessage" is on).
    const std::vector<std::string>& exportBannerTexts() const { return exportBannerTexts_; }
    const std::shared_ptr<TevAsyncNotifyWindowController>& exportBanner() const { return exportBanner_; }
    // A click on an export banner: the export-jobs row while browsing thumbnails, else the progress window.
    void exportJobMessageAction(pf::Object* sender);
    // Go back and forward: while the folder tab's thumbnails are shown and the history allows.
    bool validateHistoryItem(bool forward);
    // ---- File family: rotation (ZRBrowsWindowControllerRotate.cpp)
    // Angles are clockwise degrees: 90, 180 or 270.
    void rotateThumbClockwize();
    void rotateThumbCounterclockwize();
    void rotateThumb180();
    bool rotateThumbAngle(std::uint32_t angle);
    // The batch over paths; the thumbnail rotate buttons call it with their own path.
    bool rotateThumbAngle_withPathArray(std::uint32_t angle, const std::vector<std::string>& paths) override;
    bool showRotateTextMessageIfNeededWithThumbArray(const std::vector<std::shared_ptr<TevKV3Thumbnail>>& thumbs);
    // A skipped file (the cancel and skip flags tell which) or a failed one answers a failure.
    pf::Status rotateByOptionSetting_angle_commit(const std::string& path, std::uint32_t angle, bool commit);
    void initRotateRelatedValues();
    std::int32_t rotateCancelFlag() const { return rotateCancelFlag_; }
    bool rotateByMakeOtherFile() const { return rotateByMakeOtherFile_; }
    // The setting and the questions a turn of files follows (the trimming question asked once a batch).
    TevRotationSettings rotationSettings();
    // A picture turned in memory (a new image; null for no image or an angle not a multiple of 90).
    static pf::ImageRef rotateByImage_angle(const pf::ImageRef& image, std::int32_t angle);
    static pf::ImageRef rotateImage_angle(const pf::ImageRef& image, std::int32_t angle);
    // The selection boxes lay their rows out again after files turned.
    void remeasureSelectionBoxViews();
    std::int32_t rotateOriginalImageAtPaths_angle(const std::vector<std::string>& paths, std::uint32_t angle);
    std::int32_t rotateImagHasNotOrientationTag_angle_isRename(const std::string& path, std::uint32_t angle,
                                                               bool isRename);
    bool validateRotate() const;
    // The rotate commands: the browse selection, or the current function's picture.
    void rotateCommand(ZRBrowseCommandTag tag);
    bool validateRotateCommand();
    // ---- File family: delete (ZRBrowsWindowControllerDelete.cpp)
    void doFileDeleteCommand(pf::Object* sender);
    void doFileDelete(pf::Object* sender) override;
    bool doFileDeleteWithCheckPluginType_filePathArray(bool checkPlugin, const std::vector<std::string>* paths);
    // The deletion; the light box and the selection boxes call it with their own
    // paths and checkPlugin NO. YES when files were deleted or the deletion was handled.
    bool doFileDeleteWithCheckPluginType_filePathArray_thumbnailsArray_thumbnailsForPaired(
        bool checkPlugin, const std::vector<std::string>* paths,
        const std::vector<std::shared_ptr<TevKV3Thumbnail>>* thumbnails,
        const std::vector<std::shared_ptr<TevKV3Thumbnail>>* thumbnailsForPaired) override;
    bool validateMenuItemFileDelete() const;
    // ---- File family: rename (ZRBrowsWindowControllerRename.cpp)
    void changeNameCommand(pf::Object* sender);
    void changeName();
    // The new path, or nullopt when cancelled.
    std::optional<std::string> changeNameWithPath(const std::string& path);
    void changeAllName();
    bool validateMenuItemChangeName() const;
    // Tells other components of renamed files (old path to new path) and sorts again.
    void renamedFilesDidChange(const pf::Dictionary& oldToNew);
    // The several-files rename dialog's sort type for a sort pop-up index.
    static int renameSortTypeForSortPopIndex(long index);
    // ---- Album family: albums and people deleted and renamed, files registered in an
    // album (ZRBrowsWindowControllerAlbum*.cpp).
    // Answers YES.
    bool deleteSelectedAlbums(pf::Object* sender);
    bool deleteSelectedIndividuals(pf::Object* sender);
    // ask: the YES/NO question first. Answers YES.
    bool deleteSelectedIndividuals_withAlert(pf::Object* sender, bool ask);
    void changeAlbumName();
    void changeIndividualName();
    void renameOneSelected(const std::function<bool(const TevKV3Thumbnail&)>& isWanted);
    // Hands the files to the album tool; albumID 0: the user picks the album.
    void registerAlbum_defaultTargetAlbumID(const std::vector<std::string>& paths, std::uint64_t albumID);
    ZRAlbumToolViewController* albumToolViewController();
    // ---- People family: the person's picture, people combined, file or face thumbnails,
    // suggestions (ZRBrowsWindowControllerPeople.cpp)
    // The actions of the control bar's file and face buttons: every thumbnail of every
    // view shows its whole file, or the person's face in it (thumbnails at most 320 wide).
    void showFileThumb(pf::Object* sender);
    void showFaceThumb(pf::Object* sender);
    // The suggestion button: the current browse view's suggestions, when it has any.
    void showSuggestion(pf::Object* sender);
    void setIndividualImage(pf::Object* sender);
    void combineIndividual(pf::Object* sender);
    bool validateSetIndividualImage(pf::MenuItem& item);
    bool validateCombineIndividual() const;
    // The thumbnail's picture in a face frame, as the name window shows it.
    static pf::ImageRef faceImageOfThumbnail(const std::shared_ptr<TevKV3Thumbnail>& t);
    // The name typed in the person-name window; nullopt when cancelled.
    std::optional<std::string> askIndividualName(const std::shared_ptr<TevKV3Thumbnail>& target, const std::string& current);
    void showThumbnailsAsFaces(bool faces);
    // ---- Reset editing (ZRBrowsWindowControllerResetEditing.cpp)
    void resetEditing(pf::Object* sender);
    bool validateResetEditing() const;
    // ---- Window menu family: legal texts, focus frame, group movie
    // (ZRBrowsWindowControllerWindowMenu.cpp)
    // The legal submenu into every main-menu menu that holds the item tagged 501 (Help).
    void adjustMenuItems();
    void insertLicenseMenuItemIntoMenu(pf::Menu& menu);
    void openTrademarks(pf::Object* sender);
    void openThirdPartySoftwares(pf::Object* sender);
    void openPatents(pf::Object* sender);
    // Where a legal text lies beside the application folder; empty when it cannot be named.
    std::string legalTextPath(ZRBrowsCommand which) const;
    void openLegalText(ZRBrowsCommand which);
    void toggleThumbnailFocusFrame(pf::Object* sender);
    const char* focusFrameOptionUserDefaultsKey() const;
    bool validateShowFocusFrameMenuItem(pf::MenuItem& item);
    bool validateShowGroupMovieMenuItem(pf::MenuItem& item);
    // ---- Move family: files and the tree's folder into a chosen folder, files into an
    // album (ZRBrowsWindowControllerMove.cpp)
    void moveSelectedFiles(pf::Object* sender);
    void moveSelectedFilesWithSender_thumbnailView(pf::Object* sender, TevKV3ThumbnailView* view);
    void moveSelectedItemsOfFolderTree(pf::Object* sender);
    void moveSelectedFilesInFolderModeWithSender_thumbnailView(pf::Object* sender, TevKV3ThumbnailView* view);
    void moveSelectedFilesInLibraryModeWithSender_thumbnailView(pf::Object* sender, TevKV3ThumbnailView* view);
    bool validateMoveSelectedFiles() const;
    // The folder the user picks; empty when cancelled.
    std::string chooseMoveDestination();
    bool folderTreeHasFocus() const;
    // ---- Album split family: new albums from pictures, the album's picture
    // (ZRBrowsWindowControllerAlbumSplit.cpp)
    void splitAlbum(pf::Object* sender);
    // The pictures into a new album of the name; NO (nothing changed) on failure.
    bool splitThumbnails_intoAlbumNamed(const std::vector<std::shared_ptr<TevKV3Thumbnail>>& moving,
                                        const std::string& name, TevKV3ThumbnailView& view);
    bool updateAlbumShootingDateTimeRangeWithAlbumIDs_albumDBMgr_fileDBMgr(const std::set<std::uint64_t>& albumIDs,
                                                                          ITevDB4AlbumDBMgr* albums,
                                                                          ITevDB4FileDBMgr* files);
    void setAlbumMainImage(pf::Object* sender);
    bool validateSplitAlbum() const;
    bool validateSetAlbumMainImage() const;
    // ---- Groups family: groups and section headers (ZRBrowsWindowControllerGroups.cpp)
    void openThumbnailGroup(pf::Object* sender);
    void closeThumbnailGroup(pf::Object* sender);
    void openAllThumbnailGroups(pf::Object* sender);
    void closeAllThumbnailGroups(pf::Object* sender);
    void selectGroupMemberThumbs(pf::Object* sender);
    void toggleCreateRawJpegGroup(pf::Object* sender);
    void openAllSectionHeaders(pf::Object* sender);
    void closeAllSectionHeadres(pf::Object* sender);
    bool validateGroupCommand(ZRBrowsCommand command, pf::MenuItem& item);
    void openOrCloseSelectedGroups(bool open);
    void openOrCloseAllGroups(bool open);
    void setAllSectionHeadersExpanded(bool expanded);
    // ---- Flags family: favourite and upload flags (ZRBrowsWindowControllerFlags.cpp)
    void toggleFavoriteFlag(pf::Object* sender);
    // The files of the thumbnails (group members, RAW+JPEG partners) in records, the
    // favourite folder and the thumbnails; NO (said in an alert) when nothing changed.
    bool setFavoriteFlag_ofThumbnails(bool flag, const std::vector<std::shared_ptr<TevKV3Thumbnail>>& thumbnails);
    void favoriteFlagChangedNotification(const pf::Notification& n);
    void turnOffSNSUploadFlag(pf::Object* sender);
    bool validateToggleFavoriteFlag() const;
    bool validateTurnOffSNSUploadFlag() const;
    bool favoritesViewShown() const;
    // ---- File family: shooting date (ZRBrowsWindowControllerShootingDate.cpp)
    void changeDate();
    void changeDateOfFilesInArray(const std::vector<std::string>& paths);
    void changeDateOfFilesInArray_withThumbnailsArray(const std::vector<std::string>& paths,
                                                      const std::vector<std::shared_ptr<TevKV3Thumbnail>>* thumbnails);
    void changeAllDate();
    bool validateChangeDateMenuItem_withThumbnails(const std::vector<std::shared_ptr<TevKV3Thumbnail>>& thumbs) const;
    bool validateChangeDateCommand();
    // The time line of the navigation bar, reloaded after a date change (not kept alive).
    void setTimeLineView(const std::shared_ptr<TevKV3TimeLineView>& view) { timeLineView_ = view; }
    std::shared_ptr<TevKV3TimeLineView> timeLineView() const { return timeLineView_.lock(); }
    // Reloads the time line in a window, keeping its active range.
    void refreshTimeLineAfterDateChange();
    // ---- Time line and thumbnail views (ZRBrowsWindowControllerTimeLine.cpp)
    // The month of a selected thumbnail of the active view is marked and scrolled into sight.
    void markTimeLineWithSelection();
    // The months of the first and last thumbnails on screen go to the time line.
    void thumbnailView_drawThumb_toThumb(TevKV3ThumbnailView* view, const TevKV3ThumbnailRef& first,
                                         const TevKV3ThumbnailRef& last) override;
    // After a drop: a section of ours the drag emptied is hidden with its header.
    void thumbnailView_didPerformDragOperation(TevKV3ThumbnailView* view, pf::DraggingInfo& info) override;
    // ---- File family: shared helpers (ZRBrowsWindowControllerFileCommands.cpp)
    // Original paths of the target view's selection (passing its filter); with
    // includePaired the RAW/JPEG partners follow their thumbnails.
    std::vector<std::string> selectedOriginalPathsOfTargetView(bool includePaired) const;
    // The dispatcher's notifications of this family (true: handled): the Delete key.
    bool fileFamilyNotified(const pf::Notification& n);
    void postFullScreenLevelNormal();
    void postFullScreenLevelOverlay();
    // A message alert between the two full-screen notices.
    void showFileAlert(const std::string& textOrID);
    // ---- Transfer family: files handed on (ZRBrowsWindowControllerTransferCommands.cpp and
    // ...Export, ...Editor, ...Paste, ...Desktop, ...Sound, ...Iptc, ...Backup .cpp).
    // The selected thumbnails of the command target view (filter respected), groups expanded.
    std::vector<std::shared_ptr<TevKV3Thumbnail>> transferTargetThumbnails(bool expandGroups) const;
    // Save as, export as, time-lapse movie.
    void saveFileAs(pf::Object* sender);
    void exportFileAs(pf::Object* sender);
    void exportTimeLapseMovie(pf::Object* sender);
    // The movies of the group of the first selected thumbnail (else of the property
    // panel's group) in the shared group-movie preview window.
    void showGroupMovie(pf::Object* sender);
    bool validateSaveFileAsMenuItem(pf::MenuItem& item);
    bool validateExportFileAsMenuItem(pf::MenuItem& item);
    bool validateExportTimeLapseMovieMenuItem(pf::MenuItem& item);
    // The folder the commands work in: the first file's folder in the folder tab,
    // else the import destination (with a sub-folder when one is given).
    std::string transferWorkingDirectory(const std::string& firstFile, const std::string& subFolder) const;
    // External editor and after-save actions.
    void doExportExternalApp(pf::Object* sender);
    void exportThumbToExtenalApp_withUI(const std::vector<std::shared_ptr<TevKV3Thumbnail>>& thumbs, bool withUI) override;
    // Hands a file (its edited copy, or a copy the editor can read) to the registered editor;
    // a failure says why, in an alert too when withUI.
    pf::Status exportThumbWithOriginalPath_editCachePath_withUI(const std::string& originalPath,
                                                                const std::string& editCachePath, bool withUI);
    bool canOpenWithExternalApp() const;
    void savePostProcessNotification(const pf::Notification& n);
    void savePostProcess_processType(const std::string& path, long action);
    void batchProcessFileSaver_didProcessAllItems(pf::Object* saver, const pf::Array& items);
    // The folder copies for the editor are written into ("~/Pictures/<application>").
    static std::string externalEditorCopyFolder();
    // Paste and drop.
    void pasteFilesFromPasteboardNotification(const pf::Notification& n);
    void dropFilesToThumbnailViewForMove(const std::vector<std::string>& paths);
    void dropFilesToThumbnailViewForCopy(const std::vector<std::string>& paths);
    // Desktop picture and reveal.
    void doSetWallpaper(pf::Object* sender);
    pf::Status setDesktopPicture(const std::string& path);
    void doOpenOriginalFileDestination(pf::Object* sender);
    void doOpenEditCacheFileDestination(pf::Object* sender);
    void doOpenFileDestination(pf::Object* sender) { doOpenEditCacheFileDestination(sender); }
    bool validateWallPaperMenuItem(pf::MenuItem& item);
    bool validateOpenOriginalFileDestinationMenuItem(pf::MenuItem& item);
    bool validateOpenEditCacheFileDestinationMenuItem(pf::MenuItem& item);
    // Linked sound.
    void doLinkSoundPlay(const std::vector<std::string>& imagePaths);
    void stopSpfPlaying();
    void spfDidFinishPlaying(pf::Object* player);
    void doLinkSoundDelete(pf::Object* sender);
    void doLinkSoundRecord(pf::Object*) {}
    bool validateLinkSoundPlayMenuItem(pf::MenuItem& item);
    bool validateLinkSoundDeleteMenuItem(pf::MenuItem& item);
    bool isLinkSoundPlaying() const { return isLinkSoundPlaying_; }
    std::string lastPlayingLinkSoundThumbPath() const;
    // The image path without its extension plus ".WAV" (an existing file of another case wins).
    static std::string linkSoundPathForImage(const std::string& imagePath);
    // The sound icon of a thumbnail: plays its linked sound, or stops the one playing.
    void thumbnailView_clickedLinkSoundOfThumbnail(TevKV3ThumbnailView* view, const TevKV3ThumbnailRef& thumbnail) override;
    // IPTC and comment.
    void doEditIPTCInfo(pf::Object* sender);
    void doEditComment(pf::Object* sender);
    // The folder tree inside a titled pane while the backup function (type 37) is active, and back.
    void replaceTreeViewForBackup();
    void replaceTreeViewForRevertToBackup();
    // Paths ticked for the backup function, and online print.
    void doAddBackupItems(const std::vector<std::string>& paths);
    void doAddBackupItemsFromCalendar(const std::vector<std::string>& paths) { doAddBackupItems(paths); }
    void onlinePrint(pf::Object* sender);
    // The print service's page: the setting "TevUDOnlinePrintURL" (https only) with the
    // sign-in values as query parameters when there are any; "" when the setting is not https.
    std::string onlinePrintURLWithLoginID_uuid(const std::optional<std::string>& loginID,
                                               const std::optional<std::string>& uuid) const;
    // ---- Transfer family: page set-up and the thumbnail area as a drop target
    // (ZRBrowsWindowControllerPageLayout.cpp, ZRBrowsWindowControllerDrop.cpp)
    void runPageLayout(pf::Object* sender);
    // Makes the document area the drop target whose parent is this window.
    void setupThumbnailDropView(const pf::Rect& frame);
    ZRDragAndDropView* thumbnailDropView() const { return thumbnailDropView_.get(); }
    // The thumbnail views leave files dragged in from other programs to the drop view around them.
    std::optional<std::uint64_t> thumbnailView_draggingSourceOperationMaskForLocal(TevKV3ThumbnailView* view,
                                                                                  bool local) override;
    std::optional<std::uint64_t> thumbnailView_draggingUpdated(TevKV3ThumbnailView* view, pf::DraggingInfo& info) override;
    // A move of thumbnails dragged from another thumbnail view is the window's own: the
    // catalogue records and colour marks follow the files.
    std::optional<bool> thumbnailView_performDragOperation(TevKV3ThumbnailView* view, pf::DraggingInfo& info) override;
    // Albums dropped onto an album merge after a yes (ZRBrowsWindowControllerAlbum.cpp);
    // people dropped onto a person after a yes and a name (ZRBrowsWindowControllerPeople.cpp).
    bool thumbnailView_willConcatAlbumThumbs_srcThumbnailView_toThumb(TevKV3ThumbnailView* view,
                                                                      const std::vector<TevKV3ThumbnailRef>& albums,
                                                                      TevKV3ThumbnailView* srcView,
                                                                      const TevKV3ThumbnailRef& target) override;
    bool thumbnailView_willConcatIndividualThumbs_srcThumbnailView_toThumb(TevKV3ThumbnailView* view,
                                                                           const std::vector<TevKV3ThumbnailRef>& people,
                                                                           TevKV3ThumbnailView* srcView,
                                                                           const TevKV3ThumbnailRef& target) override;
    void thumbnailView_didFailCopyFileInArray(TevKV3ThumbnailView* view, const std::vector<std::string>& files) override;
    void thumbnailView_didFailMoveFileInArray(TevKV3ThumbnailView* view, const std::vector<std::string>& files) override;
    // The folder tree shows the files the view copied or moved into its folder.
    void thumbnailViewDidCopyFile(TevKV3ThumbnailView* view) override;
    void thumbnailViewDidMoveFile(TevKV3ThumbnailView* view) override;
    // Moves files into a folder under free names; their catalogue records and colour
    // marks follow. Answers the old and new paths of the files moved.
    std::vector<std::pair<std::string, std::string>> moveFilesIntoFolder(const std::vector<std::string>& paths,
                                                                       const std::string& folder, bool* failed);
    std::shared_ptr<ZRDragAndDropView> thumbnailDropView_;
    std::shared_ptr<ZRDragAndDropViewParent> dropViewParent_;
    // The dispatcher's and own observers' notifications of this family (true: handled).
    bool transferFamilyNotified(const pf::Notification& n);
    bool transferFamilyOwnNotification(const std::string& handler, const pf::Notification& n);
    struct TransferState;
    TransferState& transferState() const;
    mutable std::shared_ptr<TransferState> transferState_;
    // ---- Backup family (ZRBrowsWindowControllerBackup*.cpp): the backup function's source tree.
    // Switches to the backup function (type 37) and, when it is current, shows the backup layout.
    void doKVBackup(pf::Object* sender);
    // The backup add button: hands the ticked folders to the function again.
    void doBackupAddButton(pf::Object* sender);
    void doRemoveBackupItems(pf::Object*) {}
    void doLinkRetry(pf::Object*) {}
    // No tree object is offered.
    pf::Object* getBackupTreeViewObject(std::int32_t) const { return nullptr; }
    // The folder tree's buttons (its history bar), and the bar with the backup add button.
    pf::View* treeViewFolderButtonsParent() const;
    pf::View* treeViewBackupAddButtonParentInFolder() const { return backupAddButtonParent_.get(); }
    // The tree's ticks changed: the ticked folders go to the function (none: its list is cleared).
    void backupTreeCheckedPathsDidChange(const std::vector<std::string>& paths);
    void makeBackupAddButton();
    void showBackupFunctionView();
    void hideBackupFunctionView();
    std::shared_ptr<pf::View> backupAddButtonParent_;
    double dividerThicknessBeforeBackup_ = -1;
    // The Edit menu (undo:, cut:, copy:, paste:, selectAll:): the focused text field
    // when it takes the action, else the command target's thumbnails.
    std::optional<bool> validateEditAction(pf::MenuItem& item);
    bool performEditAction(const std::string& action, pf::Object* sender);
    // Menu action (sender ignored): the owner's manual cache clearing; after a run
    // the window refreshes and the dead paths leave selection boxes A and B.
    void manualCacheClear(pf::Object* sender);
    // The selection-box controller when it has been made (nullptr before).
    ZRSelectionBoxController* existingSelectionBoxController() const { return selectionBoxController_.get(); }
    std::shared_ptr<TevKV3ThumbnailView> selectionBoxThumbnailView(int which) const override;

    // ---- Validation (ZRBrowsWindowControllerValidation.cpp)
    std::optional<bool> validateMenuItem(pf::MenuItem& item) override;
    bool canChangeThumbSize() const;
    // Sets every tool-strip and control-bar button's enabled state by validation.
    void validateControlBarButtons();

    // ---- Thumbnail views and data-source stack (ZRBrowsWindowControllerThumbnails.cpp)
    void initDocumentView();
    void initMainArea();
    ThumbViewRef addThumbnailView();
    void setThumbnailViewOption(TevKV3ThumbnailView& view);
    std::shared_ptr<TevSectionHeaderView> createSectionHeaderView();
    void showThumbnailView();
    void showThumbnailViewWithDataSource(const DataSourceRef& ds);
    void hideThumbnailView();
    void pushThumbnailDataSource(const DataSourceRef& ds);
    void popThumbnailDataSource();
    void popAllThumbnailDataSource();
    DataSourceRef currentThumbnailDataSource() const;
    void saveDocumentViewState();
    void restoreDocumentViewStateWithLoadedThumbView(TevKV3ThumbnailView& view);
    std::shared_ptr<TevNavigationBarView> createDeepThumbnailDataSourceNavigationBarViewWithDataSource(
        const DataSourceRef& ds);
    std::shared_ptr<pf::View> navigationBarForDeeperLevel(const DataSourceRef& ds);
    ThumbViewRef firstThumbnailView() const override;
    ThumbViewRef activeThumbnailView() const override;
    ThumbViewRef cmdTargetThumbnailView() const;
    const std::vector<ThumbViewRef>& thumbsViewArray() const { return thumbsViewArray_; }
    const std::vector<DataSourceRef>& thumbsDataSourceArray() const { return thumbsDataSourceArray_; }
    TevDocumentViewStateStack& docViewStateStack() const { return *docViewStateStack_; }
    std::shared_ptr<TevKV3DocumentView> documentView() const;
    void setDocumentView(std::shared_ptr<TevKV3DocumentView> v);
    pf::PopUpButton* sortPopUpButton() const;
    void setNavigationAreaView(const ViewRef& view) { setNavigationAreaView_withController(view, nullptr); }
    void setNavigationAreaView_withController(const ViewRef& view, pf::ObjectRef controller);
    const pf::ObjectRef& navigationAreaViewController() const { return navigationAreaViewController_; }
    void showNavigationAreaStandardControls();
    void hideNavigationAreaStandardControls();
    // ---- Library browse views (ZRBrowsWindowControllerBrowseViews.cpp)
    // A saved selection of the root data source (a keyed archive of permanent links).
    void loadRootDataSourceSelectedThumbsWithKey(const std::string& key);
    void saveRootDataSourceSelectedThumbsWithKey(const std::string& key);
    ZRSelectionBoxController* selectionBoxController();
    pf::View* getSelectionBoxPaneView();
    // Opens a folder's pictures as the page (the root of the data-source stack).
    void showFolder(const std::string& path);
    const std::string& lastSelectedPath() const { return lastSelectedPath_; }
    pf::Size getSizeFromThumbSlider() const;
    void doThumbSizeChange(pf::Object* sender);
    // The slider's size under the key of the kind of listing shown, and back.
    void saveThumbnailSizeIfNeeded();
    void restoreThumbnailSizeIfNeeded();
    const char* thumbnailSizeKeyOfTopDataSource() const;

    // ---- Thumbnail-view call-backs (ZRBrowsWindowControllerThumbnailCallbacks.cpp)
    void thumbnailViewDidPrepareDataSource(TevKV3ThumbnailView* view) override;
    void thumbnailViewReloaded(TevKV3ThumbnailView* view) override;
    void thumbnailViewDidAdjustFrameSize(TevKV3ThumbnailView* view) override;
    void selectedThumbnailsChangedInView(TevKV3ThumbnailView* view) override;
    void thumbnailViewDidChangeCustomSortOrder(TevKV3ThumbnailView* view) override;
    std::optional<bool> thumbnailViewShouldCreateLibraryGroup_withResult(TevKV3ThumbnailView*, bool proposed) override;
    void sectionHeaderExpandedChanged(TevSectionHeaderView& header) override;
    void sectionHeaderEditedLabel(TevSectionHeaderView& header) override;
    // Editing, size and face events of a thumbnail view go on to the browse view.
    void thumbnailView_beginInlineEdit_thumbnail_withEditor(TevKV3ThumbnailView* view, std::int64_t value,
                                                            const TevKV3ThumbnailRef& thumbnail,
                                                            TevInlineTextEditor* editor) override;
    void thumbnailView_endInlineEdit_thumbnail_withEditor_accept(TevKV3ThumbnailView* view, std::int64_t value,
                                                                 const TevKV3ThumbnailRef& thumbnail,
                                                                 TevInlineTextEditor* editor, bool accept) override;
    void thumbnailView_thumbSizeChangedWithOldSize(TevKV3ThumbnailView* view, const pf::Size& oldSize) override;
    void thumbnailView_clickedSelectPersonOfThumbnail(TevKV3ThumbnailView* view,
                                                      const TevKV3ThumbnailRef& thumbnail) override;
    void thumbnailViewPushedFaceThumbButton(TevKV3ThumbnailView* view) override;
    void navigationBarGoBack(TevNavigationBarView& bar) override;
    // The album or person before or after the one shown, without going back.
    void navigationBarGoPrev(TevNavigationBarView&) override { navigationBarGoSibling(false); }
    void navigationBarGoNext(TevNavigationBarView&) override { navigationBarGoSibling(true); }
    // The edited title renames the album or person shown.
    void navigationBarEditedTitle(TevNavigationBarView& bar) override;
    void navigationBarGoSibling(bool next);
    // Section headers among the document view's subviews, in subview order.
    std::vector<TevSectionHeaderView*> sectionHeaderViewArray() const;
    void doubleClickThumbnailInView(TevKV3ThumbnailView& view);
    bool shouldCreateRawJpegGroups() const;
    void setThumbnailDidLoad(bool on);
    bool isThumbnailDidLoad();
    void saveColorMarkSelectionState();
    void restoreColorMarkSelectionState();

    // ---- Refresh and selection guards (ZRBrowsWindowControllerGuards.cpp)
    void doRefreshThumbnailView_propertyView_treeView_withSender_skipEmptyItem_performSync(
        bool thumbnails, bool property, bool tree, pf::Object* sender, bool skipEmptyItem, bool performSync);
    bool canSelectAnotherThumbnail() const;
    bool mouseButtonUpWithCanSelectAnotherThumbnail() const;
    void refreshTreeView();
    void updateStatusBar() override;
    std::string statusBarText() const;

    // ---- Services (ZRBrowsWindowControllerServices.cpp)
    void adjustFrameIntoScreen(const pf::Rect& screenFrame);
    static pf::Rect frameIntoScreen(const pf::Rect& frame, const pf::Rect& screenFrame);
    // Display bit 0x100000 (focus frames) of every thumbnail view from "TevUDFocusFrameBrowse".
    void adjustFocusFrameOption();
    // The control bar follows the view of section 0: face buttons for catalogue files.
    void adjustControlAreaWithThumbnailView(TevKV3ThumbnailView& view);
    // The stored frame when it shows on some screen; otherwise moved onto the main screen.
    static pf::Rect frameOnSomeScreen(const pf::Rect& frame, const std::vector<pf::Rect>& screens,
                                      const pf::Rect& mainScreenVisible);
    TevToolbarItemCoordinator* toolbarItemCoordinator() const { return toolbarItemCoordinator_.get(); }
    TevPropertyViewController* propertyViewController() const { return propertyViewController_.get(); }
    ZRThumbToolViewFolderView* thumbnailToolViewFolder() const { return thumbnailToolViewFolder_.get(); }
    ZRShortcutView* shortcutView() const { return shortcutView_.get(); }
    // ---- Shortcut list (ZRBrowsWindowControllerShortcuts.cpp)
    // The folder the add command (805) keeps: the folder tree's selection, else the folder shown.
    std::string shortcutViewCurrentFolder(ZRShortcutView& view) override;
    // A chosen shortcut shows its folder.
    void shortcutView_didSelectPath(ZRShortcutView& view, const std::string& path) override;
    void shortcutViewDidChange(ZRShortcutView& view) override;
    // The file the shortcuts are kept in ("shortcut.plist" in the application's data folder).
    static std::string shortcutStorePath();
    void saveShortcuts();
    void restoreShortcuts();
    ZRUndoManager* undoManager() const { return undoManager_.get(); }

    // ---- State read by commands and validation
    const ZRPluginInfo& curPluginInfo() const;
    ZRPluginInfo currentPluginInfo() const override;
    std::shared_ptr<ZRPlugin> currentPlugin() const override;
    int getBrowsMode() const override;
    pf::Window* getWindow() const override { return window_.get(); }
    // Makes the browse function current with the thumbnails of the last folder, until
    // the function host starts functions itself.
    void startBrowseFunction();
    std::int32_t browsMode() const { return browsMode_; }
    void setBrowsMode(std::int32_t m) { browsMode_ = m; }
    pf::Size currentThumbSize() const { return currentThumbSize_; }
    const std::vector<std::int32_t>& pluginHistory() const;
    // The navigation area's tab: the source list's selected tab, "folder" or "album"
    // (empty before the source list exists).
    std::string navigationTab() const { return sourceListSelectedTabIdentifier(); }

    // ---- Source list (ZRBrowsWindowControllerSourceList.cpp)
    // Builds the source-list column into the tree view and restores the last tab and row.
    void initSourceList();
    // The source-list controller (as the plug-in host answers it, and typed).
    pf::ObjectRef sourceList() const override;
    TevSourceList* sourceListController() const;
    TevSourceListArea* sourceListArea() const { return sourceListArea_.get(); }
    // The folder side of the tree view: the source-list column over the shortcut list.
    ZRFolderTreeParentView* folderTreeParentView() const { return folderTreeParent_.get(); }
    ZRTreeViewController* treeViewController() const;
    FolderView* bwcFolderView() const;
    std::string sourceListSelectedTabIdentifier() const;
    long sourceListSelectedTab() const;
    void setSourceListSelectedTab(long tab);
    // The tab header's switch between folder and library management: the warning, the
    // browse view's veto, then the tab and "TevUDManagementType".
    void toggleManagementType(pf::Object* sender);

    // ---- Browse views, folders and virtual folders (ZRBrowsWindowControllerNavigation.cpp)
    // The window as the library's pages see it. It goes with the window: a page that
    // outlives the window finds no host instead of reaching a closed window.
    const std::shared_ptr<TevBrowseViewHost>& browseViewHost();
    void setBrowseExtension(const std::shared_ptr<TevBrowseExtension>& view);
    bool showBrowseExtension();
    bool hideBrowseExtension();
    // A browse view's own tool view in the plug-in tool area, in place of the function's.
    // Installs the pane at the right of the split view (null removes it); it keeps at most
    // the width that leaves the folder tree (or 260 points when canResize) and 200 points.
    void setRightPaneController_canResize(const std::shared_ptr<ZRRightPaneController>& controller, bool canResize);
    const std::shared_ptr<ZRRightPaneController>& rightPaneController() const { return rightPaneController_; }
    void showBrowseExtensionToolView(const std::shared_ptr<pf::View>& tool);
    void hideBrowseExtensionToolView(const std::shared_ptr<pf::View>& tool);
    pf::View* browseExtensionToolView() const { return browseExtensionToolView_.get(); }
    // The window title for a function and, under the browse function, the page shown.
    std::string windowTitleWithPluginInfo(const ZRPluginInfo& info) const
    {
        return windowTitleWithPluginInfo_withBrowseExtension(info, nullptr);
    }
    std::string windowTitleWithPluginInfo_withBrowseExtension(const ZRPluginInfo& info,
                                                              const TevBrowseExtension* view) const;
    pf::ObjectRef browseExtension() const override;
    const std::shared_ptr<TevBrowseExtension>& currentBrowseExtension() const { return browseExtension_; }
    void folderViewClickedNotified(const pf::Notification& n);
    void zrActionFolderViewClicked(const std::string& path);
    void virtualFolderSelectedChangeNotified(const pf::Notification& n);
    void zrActionVirtualFolderSelectedChanged(const std::shared_ptr<ZRDBVirtualFolder>& folder);
    // 1 last search result, 2 selection A, 3 selection B, 4 last import (0: none).
    static long virtualFolderKind(const std::shared_ptr<ZRDBVirtualFolder>& folder);
    std::size_t countOfVirtualFolderPaths(const std::shared_ptr<ZRDBVirtualFolder>& folder) const;
    bool goToDirectory(const std::string& path);
    // The folder typed into the address field; "IDGM_FOLDER_NOT_FOUND" when nothing is there.
    void doGoAddress(pf::Object* sender);
    bool goToVirtualFolder(long kind);
    void treeViewTabItemDidSelect(const std::string& identifier);
    void doChangeToThumbBrowsMode(const std::string& path);
    void setLastSelectedPath(const std::string& path) { lastSelectedPath_ = path; }
    void unselectVirtualFolderItem();
    pf::Dictionary selectedNavigationContents() const;
    void doGoBack(pf::Object* sender);
    void doGoForward(pf::Object* sender);
    // A virtual folder (1 last search result, 4 last import) was announced: a history entry.
    void recordVirtualFolderShown(long kind);
    // ---- Function switching, launchers and hand-over (ZRBrowsWindowControllerPlugin*.cpp)
    // Makes the function of bundle B current (nil: the browse function); answers YES
    // when it is current. A function that cannot be made leaves the browse function.
    bool setPluginObj_triggerTag_option(const std::shared_ptr<pf::Bundle>& bundle, std::int32_t triggerTag,
                                        std::uint32_t option);
    bool setPluginObj_triggerTag(const std::shared_ptr<pf::Bundle>& bundle, std::int32_t triggerTag)
    {
        return setPluginObj_triggerTag_option(bundle, triggerTag, 0);
    }
    bool setPluginObj(const std::shared_ptr<pf::Bundle>& bundle) { return setPluginObj_triggerTag_option(bundle, 0, 0); }
    bool setPluginObjWithPluginType_triggerTag_option(std::int32_t type, std::int32_t triggerTag, std::uint32_t option);
    bool setPluginObjWithPluginType_triggerTag(std::int32_t type, std::int32_t triggerTag)
    {
        return setPluginObjWithPluginType_triggerTag_option(type, triggerTag, 0);
    }
    void releasePluginObject(const std::shared_ptr<ZRPlugin>& plugin);
    void addObjectPathToPluginWithTimer(pf::Timer* timer);
    // The back command (310): the function on top of the history.
    void doBackToPreviousFunction();
    // Where the registry is asked for the bundle of a type (the application delegate's).
    void setPluginBundleProvider(std::function<std::shared_ptr<pf::Bundle>(std::int32_t)> provider);
    // The class the browse function is made from (nil: the window browses without one).
    void setBrowseFunctionClass(ZRPluginClass* cls);
    // The current function, its history and what it put into the window.
    ZRBrowsFunctionHost& functionHost() const { return *functionHost_; }
    // The selection kept for the hand-over: working paths, original paths and the
    // paths of the RAW/JPEG partners (empty where there is none).
    void setSelectedPaths_originalPaths_pairedPaths(const std::vector<std::string>& paths,
                                                    const std::vector<std::string>& originals,
                                                    const std::vector<std::string>& pairedPaths);
    std::vector<std::string> selectedPaths() const;
    std::vector<std::string> selectedOriginalPaths() const;
    std::string savedEditPath() const;
    std::string savedEditOriginalPath() const;
    // File-type masks and the hand-over filter.
    static long displayFileTypeMaskForPluginType_triggerTag(std::int32_t type, std::int32_t triggerTag);
    static long handOverFileTypeMaskForPluginType(std::int32_t type);
    static bool checkDisplayType_byPath(long mask, const std::string& path);
    bool isPermitedMovieForYT(const std::string& path) const override;
    std::vector<std::string> filterFileType_originalPaths_pairedThumbs_byPluginType_isFiltered_filteredOriginalPaths(
        const std::vector<std::string>& paths, const std::vector<std::string>* originals,
        const std::vector<std::string>* pairedPaths, std::int32_t type, bool* isFiltered,
        std::vector<std::string>* filteredOriginals);
    bool panoError() const { return panoError_; }
    bool missLink() const { return missLink_; }
    bool ytFileSizeError() const { return ytFileSizeError_; }
    bool isTagEqualToCurrentPluginType(ZRBrowseCommandTag tag) const;
    // Launchers.
    // The software update (its own windows), the firmware updater and the camera-control program.
    void doDownloadUpdater(pf::Object* sender);
    void doDownloadFirmware(pf::Object* sender);
    void doCameraControl(pf::Object* sender);
    void doMail(pf::Object* sender);
    void doRawConvert(pf::Object* sender);
    void doLightBox(pf::Object* sender);
    void openMapPlugin(pf::Object* sender);
    void doThumbAdd(pf::Object* sender);
    void doThumbAllAdd(pf::Object* sender);
    // Slideshow and batch hand-off (ZRBrowsWindowControllerPluginSlideshow.cpp).
    // The list a slideshow shows from a view's thumbnails (in view order) and selected
    // indexes: groups expanded, missing files left out, rotated to start at the selection.
    static std::vector<std::shared_ptr<TevKV3Thumbnail>> thumbnailsForSlideShowFrom(
        const std::vector<std::shared_ptr<TevKV3Thumbnail>>& shown, const std::vector<std::size_t>& selectedIndexes,
        bool multiMonitor);
    ThumbViewRef thumbnailViewForSlideShow() const;
    std::vector<std::shared_ptr<TevKV3Thumbnail>> thumbnailsForSlideShow() const;
    void doSlideshow(pf::Object* sender) override { doSlideshow_supportMultiMonitor(sender, true); }
    void doSlideshow_supportMultiMonitor(pf::Object* sender, bool multiMonitor);
    const std::shared_ptr<KVSlideshowController>& slideshowController() const { return slideshow_; }
    void doBatchProcess(pf::Object* sender);
    void onChooseBackgroundProcessing(pf::Object*) {}
    // Browse mode 1 (thumbnails) and 2 (the image view) of the browse function.
    void doBrowsChangeModeWithSelectedPath_originalPath(const std::string* path,
                                                        const std::string* originalPath) override;
    void doBrowsChangeMode(pf::Object*) { doBrowsChangeModeWithSelectedPath_originalPath(nullptr, nullptr); }
    void doBrowsChangeToBrowsMode(pf::Object* sender);
    void doBrowsChangeToViewMode(pf::Object* sender);

    // ---- What the hosted function may ask (ZRBrowsWindowControllerPluginHost.cpp)
    std::vector<std::shared_ptr<TevKV3Thumbnail>> selectedThumbnailsSetIgnoreFilter(bool ignoreFilter) const override;
    std::vector<std::string> statusBarItemsWithFileInfoOfThumb(const TevKV3Thumbnail* thumb) const override;
    void setStatusBarItemWithString_atIndex(const std::string& text, int index) override;
    int statusBarItemCount() const override;
    void setThumbnailToolViewType_withParentView_andSubview(int type, pf::View* parent, pf::View* subview) override;
    void setControlAreaToStadard();
    // The area under the thumbnails that holds the control bar or a browse view's controls.
    pf::View* controlAreaView() const { return thumbnailToolViewParent_.get(); }
    // A browse view's own controls in the control area (none: the area empty).
    void setControlAreaWithView(const ViewRef& view);
    void doEditWithPathArray(const std::vector<std::string>& paths) override;
    // A separate editor window closed: its frame is kept and the menus come back.
    void doEditWindowClose(const std::shared_ptr<ZRPlugin>& editor);
    // Leaves the current function (not the browse function) as it asks to be left.
    void exitPlugin();
    void setShowSubFolderWithPluginInfo_browsMode(const ZRPluginInfo& info, std::int32_t mode);
    // 2: the strip in which a function shows the browse thumbnails; 1: the browse layout.
    void changeThumbnailViewMode(int mode);
    void setThumbnailIconsForPluginType(std::int32_t type);

    // ---- Colour marks (ZRBrowsWindowControllerColorMark.cpp)
    // Tags 700, 701, 702: set mark 1, 2 or 3 on the selection, or clear it when every
    // selected file has it already; 703 clears it. Under the light box they go to it.
    void doAddColorMarkFirst(pf::Object* sender);
    void doAddColorMarkSecond(pf::Object* sender);
    void doAddColorMarkThird(pf::Object* sender);
    void addColorMarkCommand(int which, pf::Object* sender);
    void doRemoveColorMark(pf::Object* sender);
    void doAddRemoveColorMark(pf::Object* sender);
    void addColorMarkToSelectedThumbnails(long mark);
    // The mark to apply: `mark` unless every thumbnail (group members walked) has it (then 0).
    static long newColorMarkWithRequest_thumbnails(long mark, const std::vector<TevKV3ThumbnailRef>& thumbs);
    void addColorMark_toThumbnails(long mark, const std::vector<TevKV3ThumbnailRef>& thumbs);
    void removeColorMarkFromSelectedThumbnails();
    void removeColorMarkFromThumbnails(const std::vector<TevKV3ThumbnailRef>& thumbs);
    // Tags 1610 (all) to 1614 (no mark): the colour-mark filter of every thumbnail view.
    void doColorMarkSelect(pf::Object* sender);
    void doColorMarkSelectTag(ZRBrowseCommandTag tag);
    // The filter flag after a filter command (bits 1, 2, 4, 64; all four give 0).
    static unsigned colorMarkFilterFlagAfterTag(unsigned flag, ZRBrowseCommandTag tag);
    void adjustColorMarkButtons();
    bool validateShowHideColorMarkMenuItem(pf::MenuItem& item);
    // Tags 700 to 703 (and the selection-box tags): enabled with a selection without folders.
    bool validateMarkAndSelection(pf::MenuItem& item);
    // Titles and key equivalents of the filter menus from the catalogue's mark names.
    void setupColorMarkMenu();
    void setupColorMarkPopup() {}
    // Creates the filter buttons and menu items once, then names them.
    void installColorMarkFilterControls();
    // The catalogue's name of mark 1 to 3 ("" when there is none).
    static std::string colorMarkName(int which);
    // A swatch image of 13-point squares 16 points apart becomes the control's image.
    static void setColors_to(const std::vector<pf::Color>& colors, pf::Button* control);
    // Reads the marks of a listing's files from the catalogue.
    void loadColorMarksOfDataSource(TevKV3ThumbnailDataSource& ds);
    void thumbnailView_clickedColorMarkOfThumbnail_markNumber(TevKV3ThumbnailView* view,
                                                             const TevKV3ThumbnailRef& thumbnail,
                                                             int markNumber) override;
    // The rotate buttons on a thumbnail: 3 (left, 270) and 4 (right, 90) of the handler below.
    void thumbnailView_clickedRotateOfThumbnail_isLeft(TevKV3ThumbnailView* view, const TevKV3ThumbnailRef& thumbnail,
                                                       bool isLeft) override;
    void thumbColorMarkRotateButtonDidClickNotification(const pf::Notification& n);
    const std::vector<std::shared_ptr<pf::Button>>& colorMarkFilterButtons() const { return colorMarkFilterButtons_; }
    pf::Button* colorMarkFilterButton(ZRBrowseCommandTag tag) const;
    pf::Menu* colorMarkPopMenu() const { return colorMarkPopMenu_.get(); }
    void redisplayColorMarkViews();

    // ---- Sort and the upload-flag filter (ZRBrowsSortFilter)
    ZRBrowsSortFilter& sortFilter() const { return *sortFilter_; }
    void doThumbSort(pf::Object* sender);
    void turnVisibleOnlySNSUploadFlaggedFilesTo(int visibility);
    void adjustVisibleOnlySNSUploadFlaggedFilesButton() override;

    // ---- Thumbnail size steps (ZRBrowsWindowControllerThumbSize.cpp)
    void doThumbSizeDecrement(pf::Object* sender);
    void doThumbSizeIncrement(pf::Object* sender);
    // The next fixed size below a slider value (60, 80, 160, 240, 320, 480, 640).
    static long thumbSizeStepBelow(long v);

    // ---- Controls family: thumbnail items (ZRBrowsWindowControllerThumbInfoItems.cpp)
    // Tag 236: the preferences dialog on its Display page, which it then remembers.
    void doThumbInfoItems(pf::Object* sender);

    // ---- Controls family (ZRBrowsWindowControllerToolbar.cpp, ...StatusBar.cpp, ...Queries.cpp,
    // ...SelectionBox.cpp, ...ContextMenu.cpp, ...ThumbSize.cpp)
    // Tool bar: tag 293 runs the customisation sheet on the browse function's tool view.
    void doCustomizeToolbar(pf::Object* sender);
    void doToolbarItemTextAndSizeChange(const pf::Array& items);
    void insertCameraControlPluginItemIfInstalled();
    // The browse function's tool view of the current browse mode (null when it has none).
    ZRToolbarPlaceholderView* customizableToolView() const;
    // The tool strip (ZRBrowsToolbar): its views, own buttons, labels, button size and context menu.
    ZRBrowsToolbar& toolbar() const { return *toolbar_; }
    // The tool bar's context menu (hide, customise), shown for the browse function's thumbnails
    // when its tool view asks ("zrToolbarRequireContextMenuNotification", handed on by action).
    void popUpToolbarContextMenu(pf::Object* sender);
    // Keys no view of the window used end at the controller: the current function's
    // handleKeyDown first, then the window's own (the space bar).
    void installKeyHandling();
    void keyDown(pf::Event& e) override;
    // The View menu's size steps (smaller, larger) after the presets.
    void installThumbSizeStepItems();
    // The family's additions to the window's set-up (the two above).
    void installControls();
    // The control bar's controls in their containers (ZRBrowsWindowControllerControlBar.cpp).
    void installControlBarControls();
    // Status bar (ZRBrowsStatusBar): the bar, its fields, counts and refreshes.
    ZRBrowsStatusBar& statusBar() const { return *statusBar_; }
    void clearStatusBarInfo() override;
    // The light box's text in the function's extra field.
    void setValueToPluginExtStatusBarItem(const std::string& text);
    void processStatusBarDoubleClicked(pf::Object* sender) { onChooseBackgroundProcessing(sender); }
    void setValueToFooterStatusBarByPath(const std::string&) {}
    void setValueToFooterStatusBarByPath_originalName(const std::string&, const std::string&) {}
    void setValueToFooterStatusBar(const pf::Dictionary&) {}
    void setMagnificationValueToFooterStatusBar(long) {}
    void setupFooterStatusBarByPluginType_obj(std::int32_t, pf::Object*) {}
    void setThumbsCountLocalize() {}
    // The status bar's items (ZRBrowsWindowControllerStatusItems.cpp): nullopt leaves the bar alone.
    std::optional<std::vector<std::string>> statusBarStrings() const;
    void setStatusBarItemsWithStrings(const std::optional<std::vector<std::string>>& strings);
    std::vector<std::string> statusBarItemsWithFileInfoOfFile(const std::string& path) const;
    using ThumbList = std::vector<TevKV3ThumbnailRef>;
    std::vector<std::string> ptpThumbStatusBarStringsWithThumbView_selectedThumbs_lastHitThumb(
        TevKV3ThumbnailView& view, const ThumbList& selected, const TevKV3ThumbnailRef& hit) const;
    std::vector<std::string> fileThumbStatusBarStringsWithThumbView_selectedThumbs_lastHitThumb(
        TevKV3ThumbnailView& view, const ThumbList& selected, const TevKV3ThumbnailRef& hit) const;
    std::vector<std::string> faceThumbStatusBarStringsWithThumbView_selectedThumbs_lastHitThumb(
        TevKV3ThumbnailView& view, const ThumbList& selected, const TevKV3ThumbnailRef& hit) const;
    std::vector<std::string> albumThumbStatusBarStringsWithThumbView_selectedThumbs_lastHitThumb(
        TevKV3ThumbnailView& view, const ThumbList& selected, const TevKV3ThumbnailRef& hit) const;
    bool skipUpdateStatusBar() const { return skipUpdateStatusBar_; }
    void setSkipUpdateStatusBar(bool on) { skipUpdateStatusBar_ = on; }
    // Queries of other components and menu fix-ups.
    std::string getSelectedTabIdentifierInTreeTab() const;
    bool isIncludeSubDirectoryInFolderTree() const;
    ZRTreeViewController* getZRTreeViewController() const { return treeViewController(); }
    std::string getAddressTextFieldString() const;
    bool canShowSubFolder() const;
    bool isVirtualFolderSelected() const;
    bool isInSearch() const;
    // ---- Search (ZRBrowsWindowControllerSearch.cpp)
    // Opens the search panel in place of the source-list column, or closes it when open.
    void doSearch(pf::Object* sender);
    // The modal search dialog; its criteria run the search engine and the result shows
    // as the last search.
    void doSearchWithOptions(pf::Object* sender);
    // Closes the search panel; after a search the last search result is shown.
    void searchFinished();
    void showLastSearchResult();
    ZRSearchPanelController* searchController() const { return searchController_.get(); }
    bool isValidSimilarSearch() const { return false; }
    static bool fullUpdateOrvelDB() { return true; }
    bool isBackToBrows() const;
    bool isBackToEdit() const;
    std::string markName(int which) const override { return colorMarkName(which); }
    void assignShortCutOfMenuItems(pf::Menu&) {}
    void clearCacheFiles(pf::Object*) {}
    void insertWebLinkItems() {}
    void remove_zk_wevra_ItemIfUnusable() {}
    // Retitles the camera firmware-update item (tag 420) by the application's destination area.
    void exchangeFirmupdateMenuString(pf::Menu& menu);
    // Window services: folder moves, IPTC data, the application menu.
    void replaceDirPathFrom_to(const std::string& oldPath, const std::string& newPath);
    // The selection boxes follow a moved folder through the application delegate.
    void replaceDirPathInSelectionBoxFrom_to(const std::string& oldPath, const std::string& newPath)
    {
        if (owner_) owner_->replaceDirPathInSelectionBoxFrom_to(oldPath, newPath);
    }
    void setEnableOptionMenu(int enable);
    void resetExternalAppMessageFlag(const pf::Notification&) { externalAppMessageFlag_ = false; }
    bool externalAppMessageFlag() const { return externalAppMessageFlag_; }
    // Delayed refresh: the function's doReload, then the window's refresh.
    void doRefreshWithDelay(pf::Object* sender);
    void setRefreshWithDelayTimer(std::shared_ptr<pf::Timer> timer);
    const std::shared_ptr<pf::Timer>& refreshWithDelayTimer() const { return refreshWithDelayTimer_; }
    // A function other than browse shows the thumbnail views at its own size.
    void doPluginThumbSizeChange(const pf::Size& size);
    std::int32_t currentThumbSortType() const;
    void doTreeButton(pf::Object*) {}
    // Selection boxes: 823 and 824 toggle the selection's membership of box A or B.
    void doAddSelectionA(pf::Object* sender);
    void doAddSelectionB(pf::Object* sender);
    void addSelectionCommand(int which, pf::Object* sender);
    void doAddRemoveSelectionA(pf::Object* sender);
    void doAddRemoveSelectionB(pf::Object* sender);
    // YES when the files were added, NO when they were taken out (or nothing was selected).
    bool toggleSelectionBox(int which, TevKV3ThumbnailView* view) override;
    // Callable from any thread: the main thread does the work, the caller waits.
    std::vector<std::string> doAddFilesToSelectionBox_to(const std::vector<std::string>& paths, int which) override;
    void doAddFilesToSelectionBoxWithDictionary(pf::Dictionary& request);
    void doUnregistFilesFromSelectionBox_from(const std::vector<std::string>& paths, int which) override;
    // {"selectionBoxName", "filePathArray"} of the last search result or box shown in the list.
    std::optional<pf::Dictionary> selectedSelectionBoxContents();
    void updateSelectionBoxThumbnail(const std::string& path) override;
    // ---- Selection-box family (ZRBrowsWindowControllerSelectionBox*.cpp)
    // The A and B marks of the window's thumbnails of these paths follow the boxes' contents.
    void followSelectionBoxMembership(const std::vector<std::string>& paths);
    // The A and B buttons on a thumbnail: the clicked file, or the selection holding it.
    void thumbnailView_clickedSelectionAOfThumbnail(TevKV3ThumbnailView* view, const TevKV3ThumbnailRef& thumbnail) override;
    void thumbnailView_clickedSelectionBOfThumbnail(TevKV3ThumbnailView* view, const TevKV3ThumbnailRef& thumbnail) override;
    void clickedSelectionBoxButton(int which, TevKV3ThumbnailView* view, const TevKV3ThumbnailRef& thumbnail);
    // A further controller of this window's boxes, under "view".
    void allocSelectionBoxController(pf::Dictionary& out);
    ZRVirtualFolderView* getCurrentVirtualFolderView() const;
    // The A and B keys of a thumbnail view; YES when the key was used (the view stops there).
    bool thumbnailKeyDown_inView(const std::string& characters, TevKV3ThumbnailView* view);
    // User info "zrThumbanilKeyDownEventKey": the key's characters.
    void thumbnailKeyDownNotification(const pf::Notification& n);
    // The space bar: NO when consumed.
    bool handleKeyDown(const pf::Event& e);
    // Context menus: one of the sixteen thumbnail menus by name ("thumbContextMenuFolder"...).
    std::shared_ptr<pf::Menu> thumbContextMenu(const std::string& name);
    // The number of selected files (filter applied), groups counted by their members.
    static long contextMenuSelectionCount(const TevKV3ThumbnailView& view);
    // The menu a browse thumbnail view gives ("": none), the thumbnail under the mouse or null.
    std::string thumbContextMenuNameForView_hit(TevKV3ThumbnailView& view, const TevKV3ThumbnailRef& hit);
    std::optional<std::shared_ptr<pf::Menu>> thumbnailView_needMenuForEvent(TevKV3ThumbnailView* view,
                                                                            const pf::Event& e) override;
    std::shared_ptr<pf::Menu> documentView_needMenuForEvent(TevKV3DocumentView* view, const pf::Event& e) override;
    std::shared_ptr<pf::Menu> sectionHeader_needMenuForEvent(TevSectionHeaderView& header, const pf::Event& e) override;

    // The views of the window, for tests and neighbours.
    pf::View* toolView() const;
    pf::View* displayView() const { return displayView_.get(); }
    pf::View* treeViewParent() const;
    pf::View* treeView() const;
    pf::View* thumbnailViewParent() const;
    pf::View* navigationAreaView() const;
    pf::TextField* addressField() const { return addressField_.get(); }
    pf::Button* includeSubFolderCheckBox() const { return includeSubFolderCheckBox_.get(); }
    pf::Button* showFaceThumbButton() const { return showFaceThumbButton_.get(); }
    pf::Button* showFileThumbButton() const { return showFileThumbButton_.get(); }
    pf::Button* showSuggestionButton() const { return showSuggestionButton_.get(); }
    pf::Button* rotateClockwiseButton() const { return rotateClockwiseButton_.get(); }
    pf::Slider* thumbnailSizeSlider() const { return thumbnailSizeSlider_.get(); }
    pf::ScrollView* thumbScrollView() const { return thumbScrollView_.get(); }
    pf::Menu* mainMenu() const { return mainMenu_.get(); }
    // A menu of the main menu found by its tag (nullptr when there is none).
    pf::Menu* mainMenuSubmenu(ZRBrowsMainMenu which) const;

protected:
    pf::WindowRef loadWindow() override;
    void windowDidLoad() override { awakeFromNib(); }

private:
    explicit ZRBrowsWindowController(pf::UserDefaults& defaults);
    void loadInterface();          // the "ZRBrowsWindow" interface function
    void buildMainMenu();
    void buildToolStrip();
    void registerObservers();
    void handleOwnNotification(const std::string& handler, const pf::Notification& n);
    void onMainThread(std::function<void()> work);
    void applyThumbnailSize(const pf::Size& s);
    void thumbEvent(const pf::Notification& n);
    void setCaption(ZRBrowseCommandTag tag, pf::Object* sender);
    void setThumbSizeTag(ZRBrowseCommandTag tag);
    // Runs and rules of command rows.
    void refreshCommand();
    void openHomePage(ZRBrowseCommandTag tag);
    void launchFunction(std::int32_t type, std::int32_t triggerTag);
    void openWithExternalAppCommand();
    bool validateBrowsModeItem(pf::MenuItem& item, std::int32_t mode);
    bool validateAddShortcutItem();
    bool validateThumbSizeItem(pf::MenuItem& item, ZRBrowseCommandTag tag);
    bool validateCaptionItem(pf::MenuItem& item, ZRBrowseCommandTag tag);
    bool validateColorMarkItem(pf::MenuItem& item, int which);
    bool isThumbSizeSliderShown() const;
    void layoutDisplayView();
    void shrinkToFirstThumbnailView();
    void fitDocumentViewToScrollView();
    std::shared_ptr<TevSectionHeaderView> addSectionHeaderForView(TevKV3ThumbnailView& view, const std::string& label,
                                                                  pf::View* before);
    // The current function's answer to finishing (false: it agrees or there is none).
    bool functionRefusesToFinish();
    std::optional<bool> windowShouldCloseAfterQueueQuestions();
    void stopThumbnailViews();
    void reloadFirstThumbnailView(bool skipEmptyItem, bool performSync);
    std::pair<std::size_t, std::size_t> thumbnailCounts() const; // all, selected
    std::optional<bool> captionStateOfFirstView(ZRBrowseCommandTag tag) const;
    void applyCaptionToViews(ZRBrowseCommandTag tag, bool on);
    pf::Array selectedPathsForState() const;
    pf::Array splitPositionsForState() const;
    void restoreSplitPositions();

    pf::UserDefaults* defaults_;
    ZRBrowsWindowOwner* owner_ = nullptr;
    std::shared_ptr<pf::Window> window_;
    std::shared_ptr<pf::Object> database_;
    std::shared_ptr<pf::Menu> mainMenu_;
    std::vector<pf::ObserverToken> observers_;
    std::vector<std::string> handledOwn_, dispatched_;

    // Outlets.
    std::unique_ptr<ZRBrowsToolbar> toolbar_;
    ViewRef displayView_;
    std::shared_ptr<ZRHorizontalSplitView> splitView_;
    std::shared_ptr<ZRRightPaneController> rightPaneController_;
    std::shared_ptr<TevKV3View> treeViewParent_, treeView_, thumbnailViewParent_;
    std::shared_ptr<TevKV3View> thumbnailToolViewParent_, navigationAreaViewParent_;
    std::shared_ptr<TevKV3View> pluginParentView_;
    std::unique_ptr<ZRBrowsStatusBar> statusBar_;
    bool skipUpdateStatusBar_ = false;
    std::shared_ptr<pf::TextField> addressField_;
    std::shared_ptr<pf::Button> includeSubFolderCheckBox_;
    std::shared_ptr<pf::ScrollView> thumbScrollView_;
    std::shared_ptr<pf::Slider> thumbnailSizeSlider_;
    std::shared_ptr<ZRThumbToolViewFolderView> thumbnailToolViewFolder_;
    std::shared_ptr<pf::Button> showFaceThumbButton_, showFileThumbButton_, showSuggestionButton_;
    std::shared_ptr<pf::Button> rotateClockwiseButton_, rotateCounterClockwiseButton_;
    std::shared_ptr<pf::Button> mark1Button_, mark2Button_, mark3Button_;
    std::shared_ptr<pf::Button> selectionAButton_, selectionBButton_, addAlbumButton_;
    std::shared_ptr<ZRShortcutView> shortcutView_;
    std::shared_ptr<pf::Menu> colorMarkPopMenu_;
    std::vector<ViewRef> navigationAreaStandardControls_;

    // State.
    std::recursive_timed_mutex lock_;
    std::vector<ThumbViewRef> thumbsViewArray_;
    std::vector<DataSourceRef> thumbsDataSourceArray_;
    std::unique_ptr<TevDocumentViewStateStack> docViewStateStack_;
    mutable std::mutex documentViewMutex_;
    std::shared_ptr<TevKV3DocumentView> documentView_;
    std::size_t activeThumbnailViewSection_ = 0;
    // Removes the section views from index count on, with their headers.
    void removeSectionViewsFrom(std::size_t count, bool named);
    pf::ObjectRef navigationAreaViewController_;
    // Paths selected at the last close, selected again once their folder has loaded.
    std::vector<std::string> pendingSelection_;
    pf::Array closingSelection_;
    std::shared_ptr<TevPropertyViewController> propertyViewController_;
    std::unique_ptr<TevPropertyPanelHost> propertyPanelHost_;
    std::shared_ptr<ZRSelectionBoxController> selectionBoxController_;
    std::unique_ptr<TevToolbarItemCoordinator> toolbarItemCoordinator_;
    std::unique_ptr<ZRUndoManager> undoManager_;
    std::unique_ptr<ZRBrowsSortFilter> sortFilter_;
    std::unique_ptr<ZRBrowsFunctionHost> functionHost_;
    pf::Size currentThumbSize_{160, 120};
    std::string lastSelectedPath_;
    std::int32_t browsMode_ = 1;
    bool includeSubFolder_ = false;
    bool enabledAdjustDocumentView_ = true;
    bool isPropertyShow_ = false, isPropertyShowAtXLB_ = false, isPluginTransfer_ = false;
    bool isTreeShow_ = true, saveIsTreeShow_ = true;
    std::shared_ptr<ZRSearchPanelController> searchController_;
    bool isLinkSoundPlaying_ = false, isGoMenu_ = false, backToEdit_ = false;
    bool thumbNeedsDisplayInfoInPlugin_ = false;
    bool isFileOpen_ = false, externalAppMessageFlag_ = false;
    bool viewFooterIsLightboxMode_ = false, moveEditFromLightBox_ = false;
    bool thumbnailDidLoad_ = false;
    bool preparingDataSource_ = false;
    bool isReady_ = false;
    bool closed_ = false;

    // Library navigation.
    std::shared_ptr<ZRBrowsNavigationHost> navigationHost_;
    std::shared_ptr<TevSourceListArea> sourceListArea_;
    std::shared_ptr<ZRFolderTreeParentView> folderTreeParent_;
    std::shared_ptr<TevBrowseExtension> browseExtension_;
    std::shared_ptr<pf::View> browseExtensionToolView_;
    bool lastImportAnnounced_ = false;
    // Function switching (ZRBrowsWindowControllerPlugin*.cpp).
    bool makeBrowseFunctionCurrent(std::int32_t triggerTag, std::uint32_t option);
    void becomeCurrentPlugin(const std::shared_ptr<ZRPlugin>& plugin, ZRPluginClass* cls, std::int32_t triggerTag,
                             std::uint32_t option);
    void installPluginMenu(const std::shared_ptr<pf::Menu>& menu);
    void showMessageAlert(const std::string& textID);
    std::shared_ptr<pf::Timer> handOverTimer_;
    std::vector<std::string> selectedPaths_, selectedOriginalPaths_;
    std::vector<std::string> selectedPairedPaths_;
    std::string savedEditPath_, savedEditOriginalPath_, savedEditPairedPath_;
    mutable std::mutex propertyLock_;
    bool panoError_ = false, missLink_ = false, ytFileSizeError_ = false;
    // Colour marks (ZRBrowsWindowControllerColorMark.cpp).
    std::vector<std::shared_ptr<pf::Button>> colorMarkFilterButtons_;
    // File family: rotation state (ZRBrowsWindowControllerRotate.cpp).
    std::weak_ptr<TevKV3TimeLineView> timeLineView_;
    std::int32_t rotateCancelFlag_ = 0;
    bool rotateCancelFlagOnlyMultiAspectImage_ = false;
    std::int32_t multiAspectDataRotateTrimmingType_ = 0;
    bool rotateByMakeOtherFile_ = false;
    std::shared_ptr<KVSlideshowController> slideshow_;
    // Controls family.
    std::shared_ptr<pf::Timer> refreshWithDelayTimer_;
    std::map<std::string, std::shared_ptr<pf::Menu>> contextMenus_;
    pf::ObserverToken slideshowReturnToken_;
    // Album family state.
    std::shared_ptr<ZRAlbumToolViewController> albumToolViewController_;
    // Core family state.
    std::function<std::shared_ptr<pf::Operation>()> faceDetectionMaker_;
    std::shared_ptr<TevStatusBarExternalProcessViewController> externalProcessController_;
    std::vector<std::string> exportBannerTexts_;
    std::shared_ptr<TevAsyncNotifyWindowController> exportBanner_;
    void showExportBanner(const std::string& text, const std::string& icon, double seconds);
    std::shared_ptr<pf::Timer> faceDetectionTimer_;
    // Function host state.
    pf::Size saveThumbSize_{160, 120};
    // Last: gone before any other part of the window.
    std::shared_ptr<TevBrowseViewHost> browseViewHost_;

public:
    // Test accessors: called only by tests.
    const std::vector<std::shared_ptr<pf::Button>>& toolStripButtons() const;
    // Where the shared commands' windows and delayed calls are watched from tests.
    bool timeLapseReopenPending() const;
    pf::View* statusBarView() const;
    // The shown status-bar text, and the text a refresh shows.
    std::string statusBarShownText() const;
    // The current function object (set by the function switch; nil: none).
    void setPluginObject(std::shared_ptr<ZRPlugin> p);
    void setCurPluginInfo(const ZRPluginInfo& i);
    static const std::vector<OwnObserver>& ownObservers();
    // Tags that stay disabled and do nothing until the work behind them is built.
    static bool isLaterCommand(ZRBrowseCommandTag tag);
    bool hasPendingHandOver() const;
    // The names handed to the dispatcher, in registration order.
    static const std::vector<std::string>& dispatcherNotificationNames();
    // The handler name a dispatcher name is carried out by ("" when it has no effect).
    static std::string dispatcherHandlerForName(const std::string& name);
    static const ZRBrowsCommandRow* commandRow(ZRBrowsCommand command);
    // The pane around the folder tree while the backup layout is shown (null otherwise).
    pf::View* backupPlaceholderView() const;
};
