// ZRLightBoxContainerView: the four panes of the light box, laid out in one of the
// divide modes (columns x 10 + rows: 21, 31, 12, 13, 22). It keeps the focused
// pane, places images into the unlocked visible panes in the order of adding (the
// focused pane first, then the others in number order, wrapping round), removes
// them, fans rotation, warnings and tools out to the panes, and links zoom and
// scroll between the visible panes while the screen link is on: a zoom of n steps
// is repeated as n steps in the others, a scroll moves each by the same fraction
// of its own scroll range. Development stops while the user zooms and starts 0.5 s
// after the last step, the panes 0.05 s apart on one-shot timers.
#pragma once

#include "platform/NotificationCenter.h"
#include "platform/Timer.h"
#include "platform/Value.h"
#include "platform/ui/View.h"
#include "plugins/lightbox/ZRLightBoxFullScreenWindow.h"
#include "sdk/plugin/ZRLightBoxContainer.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ZRLightBoxDividedView;
class ZRLightBoxPlugin;

inline const char* const kLightBoxPropertyFileType = "kLightBoxPropertyFileType";
inline const char* const kLightBoxPropertyAngle = "kLightBoxPropertyAngle";
inline const char* const kLightBoxPropertyBitsPerSample = "kLightBoxPropertyBitsPerSample";
inline const char* const kLightBoxPropertyDisableAutoTone = "kLightBoxPropertyDisableAutoTone";

class ZRLightBoxContainerView : public pf::View, public ZRLightBoxContainer {
public:
    static constexpr double kDidZoomDelay = 0.5;
    static constexpr double kPaneStagger = 0.05;
    static constexpr double kZoomStopLimit = 5.0;
    static constexpr double kPlaceStopLimit = 60.0;
    static constexpr const char* kSelectNextKey = "zrSavedSelectNextWhenAddingFlag";
    static constexpr const char* kAddBySelectingKey = "zrSavedAddBySelectingFlag";

    ZRLightBoxContainerView(const pf::Rect& frame, ZRLightBoxPlugin* plugin);
    ~ZRLightBoxContainerView() override;
    std::string className() const override { return "ZRLightBoxContainerView"; }
    bool isFlipped() const override { return true; }
    // The set-up after the panes exist: mode 21, numbers, focus on pane 1, the hand tool, link on.
    void awake();
    void removeObserver();

    // Layout.
    void setDivideMode(int mode);
    int divideMode() const { return divideMode_; }
    void doChangeDivided(pf::Object* popup);
    int divideRowCount() const { return divideMode_ % 10; }
    int divideColumnCount() const { return divideMode_ / 10; }
    int visibleViewsCount() const { return divideRowCount() * divideColumnCount(); }
    std::vector<ZRLightBoxDividedView*> dividedViews() const;
    std::vector<ZRLightBoxDividedView*> visibleViews() const;
    std::vector<ZRLightBoxDividedView*> visibleViewsSortedByAdding() const;
    void relocationViews();
    // Cell k of a grid of rows x columns over bounds, filled row by row from the top, each
    // edge on a whole point; flipped says whether y grows downwards in bounds.
    static pf::Rect gridCell(std::size_t k, int rows, int columns, const pf::Rect& bounds, bool flipped);
    void setFrame(const pf::Rect& frame) override;

    // Focus.
    ZRLightBoxDividedView* focussedView() const;
    ZRLightBoxDividedView* getNextFocussedView(ZRLightBoxDividedView* pane) const;
    void changeFocuss(int keyCode);
    // The arrow keys from the panes move the focus; the focused pane takes the keys.
    void keyDown(pf::Event& e) override;
    bool isActive() const;
    void updateImageViewActive();

    // Placing.
    void setImagePaths(const std::vector<std::string>& paths);
    void setImagePaths_withOriginalPaths(const std::vector<std::string>& display, const std::vector<std::string>& originals);
    void setImagePaths_toView(const std::vector<std::string>& paths, ZRLightBoxDividedView* pane);
    void setImagePaths_withOriginalPaths_toView(const std::vector<std::string>& display,
                                                const std::vector<std::string>& originals, ZRLightBoxDividedView* pane);
    bool setImagePath_inView(const std::string& path, ZRLightBoxDividedView* pane);
    bool canSetImagePath(const std::string& path) const;
    bool containPathsCanSetImage(const std::vector<std::string>& paths) const;
    std::vector<std::string> dividedViewsImagePaths() const;
    // The unlocked panes of the list; asks before starting after locked ones.
    static std::vector<ZRLightBoxDividedView*> removeLockedView(const std::vector<ZRLightBoxDividedView*>& panes);
    void checkAndAlertIfNoSpaceToAdd() const;
    bool removeFromLightBox(const std::string& path) override;
    bool isFullScreenMode() const override { return fullScreenMode_; }
    // What the full-screen window shows: the layout, the focused pane, each pane's view.
    ZRLightBoxFullScreenRecord getDividedsViewAndAttributes() const;
    // The placing options dialog; OK takes both options.
    void doAdditionalSetting(pf::Object* sender);
    void setFullScreenMode(bool on) { fullScreenMode_ = on; }
    static pf::Dictionary filePropertyOfFile(const std::string& path);

    // Rotation, warnings.
    void onRotateClockwise(pf::Object* sender) { rotateAll(90, sender); }
    void onRotateCounterClockwise(pf::Object* sender) { rotateAll(-90, sender); }
    void onRotate180(pf::Object* sender) { rotateAll(180, sender); }
    static bool isPossibleToRotate(const std::string& path);
    bool highlightState() const;
    bool shadowState() const;
    void setHighlightState(bool on);
    void setShadowState(bool on);
    void toggleHighlightState() { setHighlightState(!highlightState()); }
    void toggleShadowState() { setShadowState(!shadowState()); }
    void doHighlightDisplayButton(pf::Object* button);
    void doShadowDisplayButton(pf::Object* button);
    void updateMagnificationStatusBar();
    // The warnings count the channel a histogram view shows (its all-channels view: any
    // of red, green, blue); nil asks the window for its property histogram view.
    void onVisibleChannelOfHistogramViewIsChanged(pf::Object* histogramView);

    // Screen link, zoom, tools and development.
    bool synchronizeOperation() const;
    void setSynchronizeOperation(bool on);
    void setRestrainScrollSync(bool on) { restrainScrollSync_ = on; }
    bool getRestrainScrollSync() const { return restrainScrollSync_; }
    void setIsSetMagnificationFlag(bool on) { isSetMagnification_ = on; }
    bool getIsSetMagnificationFlag() const { return isSetMagnification_; }
    void setFitEventFlag(bool on) { fitEventFlag_ = on; }
    void setImageRemoved(bool on) { isImageRemoved_ = on; }
    void setViewModeToFit(pf::Object* sender);
    void setViewModeToActualSize(pf::Object* sender);
    void onSelectTool(pf::Object* matrix);
    void setToolWithMatrixTag(int tag);
    void setToolWithMatrixTag_changeZoom(int tag, bool zoom);
    void doDividedViewButtonZoomIn(pf::Object* sender);
    void doDividedViewButtonZoomOut(pf::Object* sender);
    void setNeverRunDevelopmentThread_withTimeout(bool never, double seconds);
    bool stopDevelopmentThreadWithTimeout(double seconds);
    void cancelDelayedRunDevelopmentThread();
    void installDidZoomProcTimer();
    void removeDidZoomProcTimer();
    void didZoom();
    bool isDidZoomPending() const { return didZoomTimer_ != nullptr || !stagger_.empty(); }
    int prevTool() const { return prevTool_; }
    void viewWillStartLiveResize() { restrainScrollSync_ = true; }
    void viewDidEndLiveResize() { restrainScrollSync_ = false; }

    bool addBySelecting() const { return addBySelecting_; }
    bool selectNextWhenAdding() const { return selectNextWhenAdding_; }
    void setSelectNextWhenAdding(bool on) { selectNextWhenAdding_ = on; }
    void saveSelectAddingFlag() const;
    void thumbnailViewDidPrepareDataSource();
    ZRLightBoxPlugin* plugin() const { return plugin_; }
    // YES for a pane, its image view or its tool bar.
    bool owns(pf::Object* o) const { return paneOfImageView(o) != nullptr; }
    // The localised text of an ID in the application's alert.
    static void alert(const char* id);

private:
    void zoomPaneOfButton(pf::Object* sender, bool in);
    void rotateAll(int angle, pf::Object* sender);
    void notify(const pf::Notification& n);
    void linkScroll(const pf::Notification& n);
    void linkMagnification(const pf::Notification& n);
    void syncMagnification(const pf::Notification& n, ZRLightBoxDividedView* leader);
    ZRLightBoxDividedView* paneOfImageView(pf::Object* view) const;
    bool pressedShiftKey() const;
    struct Snapshot {
        ZRLightBoxDividedView* view;
        std::string path;
        pf::Rect visibleRect;
        int mode;
        double magnification;
    };
    void placeWithCarryOver(const std::vector<std::string>& paths, const std::vector<ZRLightBoxDividedView*>& order,
                            std::vector<Snapshot> snapshot, bool toView);

    ZRLightBoxPlugin* plugin_;
    std::array<std::shared_ptr<ZRLightBoxDividedView>, 4> panes_;
    int divideMode_ = 21;
    bool isScrolling_ = false, isSetMagnification_ = false, restrainScrollSync_ = false,
         savedRestrainScrollSync_ = false, fullScreenMode_ = false, addBySelecting_ = false,
         selectNextWhenAdding_ = false, isImageRemoved_ = false, fitEventFlag_ = false;
    int prevTool_ = 2, syncMode_ = 0;
    pf::TimerRef didZoomTimer_;
    std::vector<pf::TimerRef> stagger_;
    std::vector<pf::ObserverToken> tokens_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
