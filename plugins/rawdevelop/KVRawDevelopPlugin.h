// KVRawDevelopPlugin: the RAW development function (type 23, the whole display
// area). One instance is one development session: at most one file is current,
// developed on a thread of its own and shown in the preview; the files handed
// over are listed in the function's own strip (the browse window's data source,
// with check boxes); parameters are kept per file in the parameter store, so
// moving between files never asks to save. Checked files are developed and saved
// by the export command as a background job.
//
// The interface "KVRawDevelopPlugin" is built in code (loadInterface): title bar
// with the go-back button, the strip, the preview with its grid overlay, the
// control area, the palette tab view (one tab per parameter section) and the
// button bar. Timers and observers go through the base class, so none outlives
// the function; the development thread reports through the main queue.
#pragma once

#include "plugins/rawdevelop/KVRawDevPluginView.h"
#include "plugins/rawdevelop/TevKV3LiveGridLine.h"

#include "platform/OperationQueue.h"
#include "platform/NotificationCenter.h"
#include "platform/Value.h"
#include "platform/ui/SplitView.h"
#include "sdk/plugin/ZRPlugin.h"
#include "sdk/rawdevcontrol/KVRawDevControl.h"
#include "sdk/thumbnails/TevControlAreaViewController.h"
#include "sdk/thumbnails/TevKV3ThumbnailViewDelegate.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace pf {
class Button;
class Menu;
class MenuItem;
class PopUpButton;
class ScrollView;
class TabView;
class TextField;
class View;
} // namespace pf
class KVRawDevPaletteSettings;
class KVRawDevParamStore;
class KVRawDevPreviewPart;
class TevKV3View;
class TevKV3ThumbnailView;
class TevExportCommand;
class ZRExifInfo;
class ZRExtendedOutlineView;
class ZRHistogramView;
class ZRHorizontalSplitView;

// The grid over the preview: lines at the thirds of the picture.

class KVRawDevelopPlugin : public ZRPlugin,
                           public TevKV3ThumbnailViewDelegate,
                           public TevControlAreaViewControllerDelegate,
                           public KVRawDevViewDelegate,
                           public KVRawDevControlDelegate,
                           public pf::SplitViewDelegate {
public:
    // Notifications and keys the function uses.
    static constexpr const char* kThumbAreaHeightKey = "TevUDRawDevWindowThumbAreaHeight";
    static constexpr const char* kThumbShowFileNameKey = "TevUDRawDevWindowThumbShowFileName";
    static constexpr const char* kHideStartupWarningKey = "zrUDRawDevPluginHideStartupWarning";
    static constexpr const char* kRetainMagnificationKey = "zrUDOptionRetainDispMagnificationKey";
    static constexpr const char* kPreviewQualityKey = "zrUDOptionRawPreviewQualityKey";
    static constexpr const char* kKeepSettingKey = "zrUDOptionKeepRAWDevSettingKey";
    static constexpr const char* kFocusFrameKey = "TevUDFocusFrameRawDev";
    static constexpr const char* kGridVisibleKey = "TevUDGridVisibleRaw";
    static constexpr const char* kGridStateKey = "TevUDGridStateRaw";
    static constexpr const char* kGridPositionKey = "TevUDGridPositionRaw";
    static constexpr const char* kCropMultiAspectKey = "TevUDCropMultiAspectFile";
    static constexpr const char* kMultiAspectAlreadyEditKey = "zrUDMultiAspectFileAlreadyEdit";
    static constexpr const char* kRetinaKey = "TevUDSupportRetinaDisplay";
    static constexpr const char* kPreviewAngleKey = "zrRawDevPluginPreviewAngle";
    static constexpr const char* kShootingSettingKey = "zrRawDevPluginPreviewParameterIsShootingSetting";
    static constexpr const char* kMySettingsNameKey = "zrSelectedMySettingsName";
    static constexpr const char* kSavePostProcessNotification = "zrSavePostProcessNotification";
    static constexpr const char* kMagnificationStatusNotification = "zrStatusBarSetCurrentMagnificationNotification";
    static constexpr const char* kPointStatusNotification = "zrStatusBarSetCurrentPointNotification";
    static constexpr const char* kColorStatusNotification = "zrStatusBarSetCurrentColorNotification";
    static constexpr const char* kDevelopmentEndNotification = "zrDevelopmentEndNotification";
    static constexpr const char* kNavigatorVisibleKey = "zrUDRawDevNavigatorVisible";
    static constexpr const char* kNavigatorFrameKey = "zrUDRawDevNavigatorFrame";
    // A control change develops the current file again after this pause.
    static constexpr double kRedevelopDelay = 0.15;
    static constexpr int kUncheckPostProcess = 5;
    static constexpr double kFileChangeStopLimit = 30.0;
    static constexpr double kViewChangeStopLimit = 5.0;
    static constexpr double kFinishStopLimit = 180.0;

    KVRawDevelopPlugin();
    ~KVRawDevelopPlugin() override;
    std::string className() const override { return "KVRawDevelopPlugin"; }

    // --- Class operations ---
    static ZRPluginInfo getPluginInfo() { return {ZRPluginTypeRawDevelop, ZRPluginFormWholeDisplay, 0, 0}; }
    static bool pluginCheckUsableThumbnailsAvailable(const ZRThumbnailViewArray& views);
    static bool isUsableThumbnail(const TevKV3Thumbnail& thumbnail);
    // The preview's first angle for an orientation tag.
    static int32_t angleForOrientation(int orientation);

    // --- Plug-in contract ---
    bool init() override;
    std::shared_ptr<pf::View> initPluginWithFrame_andPath_parentObj(const pf::Rect& frame,
                                                                    const std::optional<ZRPathArray>& paths,
                                                                    ZRPluginHost* parent) override;
    std::optional<std::shared_ptr<pf::Menu>> getPluginMenu() override;
    std::optional<std::shared_ptr<pf::View>> initPluginToolWithFrame_parentObj(const pf::Rect&, ZRPluginHost*) override
    {
        return std::shared_ptr<pf::View>();
    }
    std::optional<std::shared_ptr<pf::View>> initPluginOptionWithFrame_parentObj(const pf::Rect&, ZRPluginHost*) override
    {
        return std::shared_ptr<pf::View>();
    }
    void pluginViewDidAdd() override;
    void setObjectPath_sender(const ZRPathArray& paths, pf::Object* sender) override;
    void addObjectPaths_originalPaths_sender(const ZRPathArray& paths, const ZRPathArray& originals,
                                             pf::Object* sender) override;
    void setObjectsInfoInSelectedFolder(const pf::Array&) override {}
    void doPluginToolButton(pf::Object* sender) override;
    std::optional<bool> validateMenuItem(pf::MenuItem& item) override;
    std::optional<bool> validatePluginMenuItem(pf::MenuItem& item) override { return validateMenuItem(item); }
    std::optional<bool> pluginWillFinish() override;
    std::shared_ptr<TevKV3ThumbnailView> pluginThumbnailView() override { return thumbnailView_; }
    void setupThumbnailView() override;
    std::optional<bool> pluginWillFileDelete(const ZRPathArray&) override { return true; }
    void pluginDidFileDelete_errorFiles_userCancel(const ZRPathArray& deleted, const ZRPathArray& failed,
                                                   bool deletedAny) override;
    void pushedISystemButton(pf::Object* sender) override;
    // The shared progress dialog over the preview while a long development runs (a file
    // that needs it, a large picture or slow filters); the iSystem button stops blinking.
    void showAsyncProgress(const pf::Notification* n);
    // The dialog closes; the iSystem button blinks while an edited picture is shown below
    // full size.
    void hideAsyncProgress(const pf::Notification* n);
    std::optional<std::vector<std::string>> pluginStatusBarStrings() override;
    std::optional<bool> handleKeyDown(const pf::Event& event) override;
    std::optional<std::string> getSelectedPath() override;
    std::optional<std::string> getSelectedOriginalPath() override { return getSelectedPath(); }

    // --- Queries ---
    const std::optional<std::string>& filePath() const { return filePath_; }
    bool isPreviewImage() const { return filePath_.has_value() && !filePath_->empty(); }
    pf::Value parametersForFile(const std::string& path) const;
    bool onDevelopAndSaveForSingleFile() { return false; }
    bool onDevelopAndSaveForMultipleFiles() { return false; }
    bool isEdit() const { return editFlag_; }
    bool isParameterChanged() const { return parameterChanged_; }
    TevKV3ThumbnailRef currentThumbnail() const;
    KVRawDevParamStore* paramStore() const { return paramStore_.get(); }
    // YES while the development thread of the current file runs.
    bool isDeveloping() const;

    // --- Session ---
    void setFilePath(const std::optional<std::string>& path);
    void imageIsChanged();
    void saveParameters();
    void saveParametersNotIncludeDevelopment();
    void loadParameters();
    void setViewModeToFit(pf::Object* sender);
    void setViewModeToActualSize(pf::Object* sender);
    void onSetMagnification(pf::Object* sender);
    void onZoomIn(pf::Object* sender);
    void onZoomOut(pf::Object* sender);
    void selectToolWithMatrixTag(int tag);
    void onSelectTool(pf::Object* sender);
    int prevTool() const { return prevTool_; }
    void onClickThumbnail(const pf::Notification& n);
    void notified(const pf::Notification& n);
    void saveImageSetting();
    void restoreImageSetting();
    const pf::Dictionary& prevImageSetting() const { return prevImageSetting_; }

    // --- Check marks, develop and save, parameters to files ---
    void setCheckStateToOn(pf::Object*) { setCheckStateOfSelection(true); }
    void setCheckStateToOff(pf::Object*) { setCheckStateOfSelection(false); }
    void setCheckStateAllToOn(pf::Object*) { setCheckStateOfAllThumbs(true); }
    void setCheckStateAllToOff(pf::Object*) { setCheckStateOfAllThumbs(false); }
    void setCheckStateOfSelection(bool on);
    void setCheckStateOfAllThumbs(bool on);
    void setCheckStateOfThumbnail_forPath(bool on, const std::string& path);
    void setCheckStateOfSelectedThumbnail(bool on);
    void selectCheckedThumb(pf::Object* sender);
    void onDevelopAndSave(pf::Object* sender);
    // The export command of the last develop-and-save (its window and job), or null.
    const std::shared_ptr<TevExportCommand>& exportCommand() const { return exportCommand_; }
    void savePostProcessNotification(const pf::Notification& n);
    void onInitializeParameters(pf::Object* sender);
    void onSetParametersToSelectedFiles(pf::Object* sender);
    void onSetParametersToCheckedFiles(pf::Object* sender);
    bool showExclusiveMessageIfNeededWithNewParameters_filesInArray(const pf::Value& parameters,
                                                                    const std::vector<std::string>& paths);
    // The exclusive policy (the answer to the last exclusive question), when one was asked.
    std::optional<bool> exclusivePolicy() const { return exclusivePolicy_; }

    // --- Strip ---
    void createContextMenuThumbNone();
    void createContextMenuThumbOne();
    void createContextMenuThumbMulti();
    const std::shared_ptr<pf::Menu>& contextMenuThumbNone() const { return contextMenuThumbNone_; }
    const std::shared_ptr<pf::Menu>& contextMenuThumbOne() const { return contextMenuThumbOne_; }
    const std::shared_ptr<pf::Menu>& contextMenuThumbMulti() const { return contextMenuThumbMulti_; }
    void customThumbUpdated(const pf::Notification& n);
    void thumbnailDeletedNotification(const pf::Notification& n);
    void willDeleteFilesNotification(const pf::Notification& n);
    void doShowHideThumbnail(pf::Object* sender);
    float thumbAreaSplitView_constrainMaxCoordinate_ofSubviewAt(float proposed, int32_t divider);
    float thumbAreaSplitView_constrainMinCoordinate_ofSubviewAt(double proposed, int64_t divider);

    // --- Input and status bar ---
    bool editView_willKeyDown(const pf::Event& event);
    void onMagnificationForOriginalIsChangedNotification(const pf::Notification* n);
    std::string magnificationStatusBarString() const;
    std::shared_ptr<pf::Menu> makeContextualMenu();
    // The status texts last posted (magnification, position, colour).
    const std::string& lastPointText() const { return lastPointText_; }

    // --- Control area ---
    void setControllAriaEnableOrDisableWhetherFileSelected();
    void showStartupWarning();
    int showParameterIsChangedMessage(pf::Object* sender);
    void doNext(pf::Object* sender);
    void doPrevious(pf::Object* sender);
    TevControlAreaViewController* controlAreaViewController() const { return controlAreaViewController_.get(); }

    // --- Development control and palettes ---
    KVRawDevControl* rawDevControl() const { return rawDevControl_.get(); }
    // The palettes in their tabs: basic 1, basic 2 and advanced.
    const std::shared_ptr<ZRExtendedOutlineView>& basic1OutlineView() const { return basic1OutlineView_; }
    const std::shared_ptr<ZRExtendedOutlineView>& basic2OutlineView() const { return basic2OutlineView_; }
    const std::shared_ptr<ZRExtendedOutlineView>& advancedOutlineView() const { return advancedOutlineView_; }
    const std::shared_ptr<ZRHistogramView>& histogramView() const { return histogramView_; }
    // The parameters the controls show, with the current file's preview entries.
    pf::Value collectParameters() const;
    void rawDevControl_controlIsUpdated(KVRawDevControl& control, const std::string& sectionKey) override;
    void rawDevControlParameterIsChanged(KVRawDevControl& control) override;
    // Digital shift: the warning once per run (unless the user said never), and the
    // distortion correction it needs switched on (type 1411), kept with the file.
    static constexpr const char* kDigitalShiftNotifyWarningKey = "TevUDDigitalShiftNotifyWarning";
    static constexpr const char* kDigitalShiftHideWarningKey = "TevUDDigitalShiftHideWarning";
    bool isDigitalShiftControl(const std::string& sectionKey) const;
    bool shouldShowDigitalShiftWarning() const;
    void showDigitalShiftWarning();
    void applyDistortionAuto();
    // The first edit of a multi-aspect file: with "TevUDCropMultiAspectFile" on, the
    // camera's crop becomes its trimming; the path joins the edited set.
    void editStartForMultiAspect(const std::optional<std::string>& path);
    void setSkipRawEditStartMessageProcess(bool skip) { skipEditStartMessageProcess_ = skip; }
    bool isEditedFile(const std::string& path) const { return editedSet_.count(path) != 0; }
    // The camera's crop dims the rest of a file not edited in this use of the function.
    void setAspectFrame();
    // The trimming frame is still to be shown over the preview: taken only while the
    // current file is edited (the store holds its parameters). Loading the file's
    // parameters, a my setting or a change of the crop section shows the frame.
    void setAddTrimmingFrameFlag(bool flag);
    // The picture-profile window for the current file; OK applies its picture mode.
    void importProfileNotification(const pf::Notification& n);
    // The histogram header was flipped: the histogram pane shows or hides.
    void flipExpColumn(int column);
    bool isHistogramExpanded() const { return histogramExpanded_; }
    // The navigator palette (tag 10001).
    void toggleNavigator(pf::Object* sender);
    // The palettes in the order basic 1, basic 2, advanced.
    std::array<std::shared_ptr<ZRExtendedOutlineView>, 3> palettes() const
    {
        return {basic1OutlineView_, basic2OutlineView_, advancedOutlineView_};
    }
    // The current file's size as its orientation shows it; zero without one.
    pf::Size orientedImageSize() const;
    // The crop section's frame over the preview, turned by -angle out of the orientation
    // it was set in (types 10 and 11, or every type when turnAll), within the RAW
    // picture's size; clears the add-trimming-frame flag.
    void addTrimmingFrameForSection(const pf::Value& trimming, int32_t angle, bool turnAll);

    // --- My settings and section states (the palettes-and-settings part) ---
    KVRawDevPaletteSettings& paletteSettings() const { return *paletteSettings_; }
    void saveMySettings(pf::Object* sender);
    void chooseMySettings(pf::Object* sender);
    void removeSelectedMySettings(pf::Object* sender);
    void savePaletteState();
    void restorePaletteState();
    // A my-setting dictionary given to the controls, the current file and the palettes.
    void applyMySetting(const pf::Value& mySetting);
    // After an entry of the popup was chosen: the current file keeps the controls'
    // parameters, is checked with the selected files, which take them too.
    void mySettingWasChosen();
    void markParametersChanged();

    // --- Palette customisation ---
    static constexpr const char* kPaletteInfoKey1 = "TevUDRawDevParamPaletteInfo1";
    static constexpr const char* kPaletteInfoKey2 = "TevUDRawDevParamPaletteInfo2";
    void customizePalette(pf::Object* sender);
    void updatePaletteWithCustomizeInfo();
    std::shared_ptr<pf::Menu> createContextMenuPalette();

    // --- Focus frames, grid, rotation ---
    void setFocusFrameInfoWithExifInfo(const ZRExifInfo* exif);
    int focusFrameType() const { return focusFrameType_; }
    const std::vector<pf::Rect>& focusFrameRects() const { return focusFrameRects_; }
    bool visibleFocusFrame() const { return visibleFocusFrame_; }
    void setVisibleFocusFrame(bool on);
    void toggleVisibleFocusFrame(pf::Object* sender);
    void restoreVisibleFocusFrame();
    // The click in view coordinates; YES when it hit a frame (and zoomed to it).
    bool editView_clickedFocusFrameAtPoint(const pf::Point& viewPoint);
    void toggleVisibleGridLine(pf::Object* sender);
    // The grid settings window; OK stores and applies its state.
    void changeGridLineColor(pf::Object* sender);
    void onShowHideHilite(pf::Object* sender);
    void onShowHideShadow(pf::Object* sender);
    // The preview's highlight and shadow warnings follow the histogram's visible channel
    // (0: all channels, warning code 5; 1 to 4 the same code; others change nothing).
    static int warningChannelForHistogramChannel(int channel);
    void followHistogramChannel();
    void onVisibleChannelOfHistogramViewIsChanged(const pf::Notification* n);
    void rotateWithAngle(int32_t angle);
    // A digital shift that is on follows the new angle: the preview's filters are made
    // again and the file redeveloped.
    void reapplyDigitalShift();
    void rotateCW(pf::Object* sender);
    void rotateCCW(pf::Object* sender);
    void rotate180(pf::Object* sender);

    // --- Views (the interface's outlets) ---
    const std::shared_ptr<pf::View>& pluginView() const { return pluginView_; }
    const std::shared_ptr<KVRawDevPluginView>& previewView() const { return previewView_; }
    const std::shared_ptr<TevKV3LiveGridLineView>& gridLineView() const { return gridLineView_; }
    const std::shared_ptr<pf::Menu>& mainMenu() const { return mainMenu_; }
    const std::shared_ptr<pf::TabView>& controlContainerTabView() const { return controlContainerTabView_; }
    const std::shared_ptr<pf::Button>& goBackButton() const { return goBackButton_; }
    const std::shared_ptr<pf::Button>& developAndSaveButton() const { return developButton_; }

    // --- Delegate answers ---
    std::optional<std::shared_ptr<pf::Menu>> thumbnailView_needMenuForEvent(TevKV3ThumbnailView* view,
                                                                            const pf::Event& e) override;
    pf::ImageRef thumbnailView_needThumbnailImageForSize_withThumbnail_index(TevKV3ThumbnailView* view,
                                                                             const pf::Size& size,
                                                                             const TevKV3ThumbnailRef& thumbnail,
                                                                             std::size_t index) override;
    void thumbnailView_didDrawThumbnail_index(TevKV3ThumbnailView* view, const TevKV3ThumbnailRef& thumbnail,
                                              std::size_t index) override;
    void thumbnailViewReloaded(TevKV3ThumbnailView* view) override { thumbnailViewReloaded_(view); }
    TevKV3ThumbnailRef controlAreaViewControllerNeedCurThumbnail(TevControlAreaViewController&) override
    {
        return currentThumbnail();
    }
    TevKV3ThumbnailView* controlAreaViewControllerNeedThumbnailView(TevControlAreaViewController&) override
    {
        return thumbnailView_.get();
    }
    void controlAreaViewController_didMoveToThumbnail(TevControlAreaViewController&, const TevKV3ThumbnailRef& t) override;
    void controlAreaViewControllerShowHighResImage(TevControlAreaViewController& c) override;
    void controlAreaViewControllerSelectedTool(TevControlAreaViewController& c) override;
    void controlAreaViewControllerFit(TevControlAreaViewController& c) override;
    void controlAreaViewControllerActualSize(TevControlAreaViewController& c) override;
    void controlAreaViewControllerShowHilite(TevControlAreaViewController& c) override;
    void controlAreaViewControllerShowShadow(TevControlAreaViewController& c) override;
    void controlAreaViewControllerToggleFocusFrame(TevControlAreaViewController& c) override;
    void controlAreaViewControllerRotateCW(TevControlAreaViewController& c) override;
    void controlAreaViewControllerRotateCCW(TevControlAreaViewController& c) override;
    void controlAreaViewControllerShowHideGridLine(TevControlAreaViewController& c) override;
    void controlAreaViewController_command(TevControlAreaViewController& c, int tag) override;
    std::optional<double> splitView_constrainMaxCoordinate_ofSubviewAt(pf::SplitView&, double proposed, long index) override
    {
        return thumbAreaSplitView_constrainMaxCoordinate_ofSubviewAt(float(proposed), int32_t(index));
    }
    std::optional<double> splitView_constrainMinCoordinate_ofSubviewAt(pf::SplitView&, double proposed, long index) override
    {
        return thumbAreaSplitView_constrainMinCoordinate_ofSubviewAt(proposed, index);
    }
    bool editView_willKeyDown(KVRawDevView& view, const pf::Event& e) override;
    void editView_didMouseMoved(KVRawDevView& view, const pf::Event& e) override;
    void editView_clickedFocusFrameWithEvent(KVRawDevView& view, const pf::Event& e) override;
    void rawDevView_showImageWithExportItem(KVRawDevView& view, const KVRawDevExportItem& item) override;
    // The status bar's point and colour for a point of the original (none off the picture).
    // p: the original point under the pointer, nil outside the picture; the colour is
    // read from the screen image at the view point.
    void rawDevView_mouseMovedToOriginalPoint(KVRawDevPluginView& view, std::optional<pf::Point> p,
                                              std::optional<pf::Point> viewPoint = std::nullopt);

    // Test accessors: called only by tests.
    // Waits (running the main run loop) until the current development has shown its picture.
    bool waitForDevelopment(double seconds);

private:
    struct Development;
    void loadInterface(const pf::Rect& frame);
    void buildPluginMenu();
    void buildPaletteTabs();
    std::shared_ptr<ZRExtendedOutlineView> makePalette(const std::vector<std::pair<std::string, std::string>>& rows,
                                                       double width);
    // Basic palette 1 or 2 from its row store.
    void initBasicOutlineView(int which);
    void addOutlineViewFooterAccessoryView(ZRExtendedOutlineView& palette);
    void buildHistogramPane();
    void showControlsForCurrentFile();
    void redevelopCurrentFile();
    friend class KVRawDevPaletteSettings;
    void addSelectAllAndRefresh(pf::Menu& menu);
    std::shared_ptr<pf::MenuItem> menuItem(const std::string& title, int tag, void (KVRawDevelopPlugin::*action)(pf::Object*));
    std::shared_ptr<pf::MenuItem> hostItem(const std::string& title, int tag);
    void layoutPreviewArea();
    // The file's Exif information, when read already, is not read again.
    void startDevelopment(const std::shared_ptr<ZRExifInfo>& exif = nullptr);
    // The camera's embedded preview, read on a worker, shown while nothing else is.
    void showScreennailLater(const std::shared_ptr<Development>& d);
    // Asks the development to stop; YES when it ended within the limit.
    bool stopDevelopment(double seconds);
    void onRawImageIsDeveloped(const pf::Notification& n);
    void updateHistogram();
    // The tone-curve editor shows the histogram view's picture under its curves.
    void updateHistogramOfToneCurvePanelController();
    void developmentFinished(const std::shared_ptr<Development>& d);
    void showPicture(const ZRBitmapRef& image);
    void updateControlArea();
    std::vector<TevKV3ThumbnailRef> selectedThumbs() const;
    std::vector<TevKV3ThumbnailRef> checkedThumbs() const;
    void postStatus(const char* name, const std::string& text);
    void setStatusItemFromEnd(int fromEnd, const std::string& text);
    void runCommandAtHost(int tag);
    void thumbnailViewReloaded_(TevKV3ThumbnailView* view);
    void exportJobEnded();

    // Owned objects.
    std::shared_ptr<KVRawDevParamStore> paramStore_;
    std::shared_ptr<KVRawDevPreviewPart> previewPart_;
    std::shared_ptr<pf::View> pluginView_;
    std::shared_ptr<pf::Menu> mainMenu_, previewMenu_;
    std::shared_ptr<pf::Menu> contextMenuThumbNone_, contextMenuThumbOne_, contextMenuThumbMulti_;
    std::shared_ptr<TevKV3View> funcNameHeader_, paramBackView_, execBackView_;
    std::shared_ptr<pf::Button> goBackButton_, developButton_;
    std::shared_ptr<pf::TextField> titleField_;
    std::shared_ptr<TevKV3ThumbnailView> thumbnailView_;
    std::shared_ptr<pf::ScrollView> thumbScrollView_;
    std::shared_ptr<ZRHorizontalSplitView> thumbAreaSplitView_;
    std::shared_ptr<pf::View> mainArea_, previewArea_, controlAreaView_;
    std::shared_ptr<KVRawDevPluginView> previewView_;
    std::shared_ptr<TevKV3LiveGridLineView> gridLineView_;
    std::shared_ptr<TevControlAreaViewController> controlAreaViewController_;
    std::shared_ptr<pf::TabView> controlContainerTabView_;
    std::shared_ptr<KVRawDevControl> rawDevControl_;
    std::unique_ptr<KVRawDevPaletteSettings> paletteSettings_;
    std::shared_ptr<ZRExtendedOutlineView> basic1OutlineView_, basic2OutlineView_, advancedOutlineView_;
    std::shared_ptr<pf::ScrollView> basic1ScrollView_, basic2ScrollView_;
    std::shared_ptr<ZRHistogramView> histogramView_;
    std::shared_ptr<pf::View> histogramParentView_, histogramHeaderView_;
    std::shared_ptr<pf::Button> histogramDisclosure_;
    bool histogramExpanded_ = true;
    unsigned redevelopGeneration_ = 0;
    bool showingControls_ = false, navigatorOpened_ = false, savedNavUseTargetViewImage_ = true;
    std::shared_ptr<TevExportCommand> exportCommand_;
    pf::ObserverToken postProcessObserver_;

    // Session state.
    std::optional<std::string> filePath_;
    std::shared_ptr<Development> development_;
    bool parameterChanged_ = false, editFlag_ = false, shootingSetting_ = true;
    int prevTool_ = 2;
    std::vector<std::string> dstPathArray_;
    std::mutex dstPathArrayLock_;
    std::set<std::string> editedSet_;
    bool addTrimmingFrameFlag_ = false, skipEditStartMessageProcess_ = false;
    pf::Dictionary prevImageSetting_;
    std::optional<std::string> willRestoreFilePath_;
    // Handed-over files to check once the strip has listed them.
    std::vector<std::string> checkAfterLoad_;
    std::optional<bool> exclusivePolicy_;
    int focusFrameType_ = 0;
    std::vector<pf::Rect> focusFrameRects_;
    bool visibleFocusFrame_ = false;
    std::string lastPointText_;
    std::shared_ptr<std::atomic<bool>> alive_;
    // Reads the camera's embedded previews away from the main thread; destroyed first,
    // waiting for a read under way.
    std::unique_ptr<pf::OperationQueue> screennailQueue_;
};
