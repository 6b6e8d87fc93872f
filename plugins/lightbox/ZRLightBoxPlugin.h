// ZRLightBoxPlugin: the light box (type 34, the whole display area). Up to four
// images side by side in the pane container, with a strip of the browse window's
// files above, the control area below it (warnings, fit and actual size, tools,
// rotation, the screen link and the layout pop-up) and the host's property and
// selection-box panes in its split view. Files come from the host's hand-over and
// the register commands (740 to 743 into pane 1 to 4, 770 in order); a pane whose
// file disappears is emptied by a 1-second check.
#pragma once

#include "platform/Timer.h"
#include "platform/ui/Responder.h"
#include "platform/ui/SplitView.h"
#include "sdk/plugin/ZRLightBoxPluginProtocol.h"
#include "sdk/plugin/ZRPlugin.h"
#include "sdk/thumbnails/TevControlAreaViewController.h"
#include "sdk/thumbnails/TevKV3ThumbnailViewDelegate.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ZRLightBoxContainerView;
class ZRLightBoxDividedView;
class ZRLightBoxFullScreenWindow;
class TevKV3ThumbnailView;
class ZRHorizontalSplitView;
namespace pf {
class Menu;
class MenuItem;
class PopUpButton;
class Button;
class ScrollView;
class View;
}

class ZRLightBoxPlugin : public ZRPlugin,
                         public ZRLightBoxPluginProtocol,
                         public TevControlAreaViewControllerDelegate,
                         public TevKV3ThumbnailViewDelegate,
                         public pf::SplitViewDelegate {
public:
    static constexpr const char* kSavedLayoutKey = "zrSavedXLBPopupMenuItemTag";
    static constexpr const char* kFocusFrameKey = "TevUDFocusFrameLightBox";
    static constexpr const char* kThumbAreaHeightKey = "TevUDLightBoxThumbAreaHeight";
    static constexpr double kFileCheckInterval = 1.0;
    static constexpr const char* kShowFileNameKey = "TevUDLightBoxThumbShowFileName";
    static constexpr const char* kPropertyStateKey = "TevUDPropertyStateLightbox";
    static constexpr const char* kSavedThumbnailSizeKey = "zrSavedXLBThumbnailSize";
    // The longest wait for one file's edit cache before it is placed from its original.
    static constexpr double kEditCacheWaitLimit = 30.0;
    // The main area's least width, and the least a pane beside it keeps before the main area gives way.
    static constexpr double kMainAreaMinWidth = 570;
    static constexpr double kSidePaneLeastWidth = 130;

    ZRLightBoxPlugin();
    ~ZRLightBoxPlugin() override;
    std::string className() const override { return "ZRLightBoxPlugin"; }

    static ZRPluginInfo getPluginInfo() { return {ZRPluginTypeLightBox, 3, 0, 0}; }
    // YES when any shown thumbnail of the views is a still image or a group holding one.
    static bool pluginCheckUsableThumbnailsAvailable(const ZRThumbnailViewArray& views);

    bool init() override;
    std::shared_ptr<pf::View> initPluginWithFrame_andPath_parentObj(const pf::Rect& frame,
                                                                    const std::optional<ZRPathArray>& paths,
                                                                    ZRPluginHost* parent) override;
    std::optional<std::shared_ptr<pf::Menu>> getPluginMenu() override { return pluginMenu_; }
    void pluginViewDidAdd() override;
    std::shared_ptr<TevKV3ThumbnailView> pluginThumbnailView() override { return thumbnailView_; }
    // The strip reloaded: its new thumbnails take the panes' marks again.
    void thumbnailViewReloaded(TevKV3ThumbnailView* view) override;
    void thumbnailViewDidFinishLoading(TevKV3ThumbnailView* view) override { thumbnailViewReloaded(view); }
    void addObjectPaths_originalPaths_sender(const ZRPathArray& paths, const ZRPathArray& originals,
                                             pf::Object* sender) override;
    void doPluginMenuSelect(pf::Object* sender) override { doPluginAction_isFromMenu(sender, true); }
    void doPluginToolButton(pf::Object* sender) override { doPluginAction_isFromMenu(sender, false); }
    void doPluginAction_isFromMenu(pf::Object* sender, bool fromMenu);
    std::optional<bool> validatePluginMenuItem(pf::MenuItem& item) override;
    std::optional<bool> validateMenuItem(pf::MenuItem& item) override;
    std::optional<bool> validateRotateMenu() override;
    std::optional<bool> validateEditMenu() override { return true; }
    void rotateImageOccur(int angle) override;
    std::optional<std::string> getSelectedPath() override;
    std::optional<std::shared_ptr<pf::SplitView>> pluginSplitView() override { return splitView_; }
    std::optional<std::shared_ptr<pf::View>> containerView() override;
    std::optional<std::shared_ptr<pf::View>> focussedView() override;
    void replaceDirPathFrom_to(const std::string& oldPath, const std::string& newPath) override;
    void rotateXLBImageAngle_atNumber(int angle, int paneNumber) override;
    std::optional<bool> pluginWillFinish() override;
    std::optional<std::vector<std::string>> pluginStatusBarStrings() override;
    void setupThumbnailView() override;

    // The strip area: the strip above the main area, divider 0 between them.
    const std::shared_ptr<ZRHorizontalSplitView>& thumbAreaSplitView() const { return thumbAreaSplitView_; }
    // Divider 0 keeps the strip between one row of 60-point and of 640-point thumbnails and
    // the main area at least mainAreaMinHeight high; divider 1 keeps that least height.
    double thumbAreaSplitView_constrainMinCoordinate_ofSubviewAt(double proposed, long divider) const;
    double thumbAreaSplitView_constrainMaxCoordinate_ofSubviewAt(double proposed, long divider) const;
    std::optional<double> splitView_constrainMinCoordinate_ofSubviewAt(pf::SplitView& split, double proposed,
                                                                       long divider) override;
    std::optional<double> splitView_constrainMaxCoordinate_ofSubviewAt(pf::SplitView& split, double proposed,
                                                                       long divider) override;
    bool splitView_resizeSubviewsWithOldSize(pf::SplitView& split, const pf::Size& oldSize) override;
    void splitViewWillResizeSubviews(pf::SplitView& split) override;
    void splitViewDidResizeSubviews(pf::SplitView& split) override;

    // Commands of the strip's menus, the remove and slideshow commands.
    void removeSelectionCommand(pf::Object* sender);
    void doFileDelete(pf::Object* sender);
    void doSlideshow(pf::Object* sender);
    void doFullScreen(pf::Object* sender);
    ZRLightBoxFullScreenWindow* fullScreenWindow() const { return fullScreenWindow_.get(); }
    pf::MenuItem* optionsMenuItem() const { return optionsItem_.get(); }
    const std::shared_ptr<pf::Button>& optionsButton() const { return optionsButton_; }
    void doThumbAdd(pf::Object* sender);
    // Has the shared queue remake the missing edit caches of the pairs, one after the
    // other, under a progress dialog with Cancel. A file's wait ends when its cache
    // exists, its update finished without it or limit seconds passed; Cancel ends all.
    // Answers NO when the user cancelled.
    bool requestUpdateEditCacheWithOriginalPathArray_cachePathArray(const std::vector<std::string>& originals,
                                                                    const std::vector<std::string>& caches,
                                                                    double limit = kEditCacheWaitLimit);
    // The pane that 759 and 850 to 857 act on: the first visible pane with the focus, or none.
    ZRLightBoxDividedView* commandPane() const;

    // Marks and boxes: the focused pane's file, else the strip selection.
    void doAddColorMarkFirst(pf::Object*) override { colorMarkCommand(1); }
    void doAddColorMarkSecond(pf::Object*) override { colorMarkCommand(2); }
    void doAddColorMarkThird(pf::Object*) override { colorMarkCommand(3); }
    void doRemoveColorMark(pf::Object*) override { colorMarkCommand(0); }
    void doAddSelectionA(pf::Object*) override { selectionBoxCommand(1); }
    void doAddSelectionB(pf::Object*) override { selectionBoxCommand(2); }
    void addColorMarkToSelectedThumbnails(int mark);
    void toggleSelectedThumbnailsInSelectionBox(int which);
    // The filter bit set of tags 1610 to 1614 on the window's view and the strip.
    void doShowHideWithColorMark(pf::Object* sender);
    void adjustShowHideColorMarkButtons() override;
    bool validateShowHideColorMarkMenuItem(pf::MenuItem& item) const;
    static unsigned colorMarkFlagAfterTag(unsigned flag, long tag);
    void updateProperty();

    // ZRLightBoxPluginProtocol.
    void checkAndChangePropertyToolButton() override;
    void checkAndChangeSelectionBoxToolButton() override;
    const std::shared_ptr<pf::Button>& propertyToolButton() const { return propertyToolButton_; }
    const std::shared_ptr<pf::Button>& selectionBoxToolButton() const { return selectionBoxToolButton_; }
    pf::View* colorMarkFilterButtons() const { return _showHideColorMarkButtonsView.get(); }

    // The strip's menus (none, one, several selected) and a pane's menu.
    const std::shared_ptr<pf::Menu>& contextMenuThumbNone() const { return contextMenuThumbNone_; }
    const std::shared_ptr<pf::Menu>& contextMenuThumbOne() const { return contextMenuThumbOne_; }
    const std::shared_ptr<pf::Menu>& contextMenuThumbMulti() const { return contextMenuThumbMulti_; }
    std::shared_ptr<pf::Menu> createContextMenuMainWithView(ZRLightBoxDividedView* pane);
    // The menus lent to the window's thumbnail view while the function is active, by
    // selection (none, one, several); their items act on the strip's selection.
    const std::shared_ptr<pf::Menu>& noThumbnailContextMenu() const { return noThumbnailContextMenu_; }
    const std::shared_ptr<pf::Menu>& thumbnailContextMenu() const { return thumbnailContextMenu_; }
    const std::shared_ptr<pf::Menu>& someThumbnailsContextMenu() const { return someThumbnailsContextMenu_; }
    void doPluginMenuSelectFromThumbnailView(pf::Object* sender);
    std::optional<std::shared_ptr<pf::Menu>> thumbnailView_needMenuForEvent(TevKV3ThumbnailView* view,
                                                                             const pf::Event& e) override;
    void thumbnailViewBecomeFirstResponder(TevKV3ThumbnailView* view) override;
    // "{w, h}", the form the thumbnail size is stored in.
    static std::string sizeString(const pf::Size& size);

    ZRLightBoxContainerView* container() const { return container_.get(); }
    const std::shared_ptr<TevControlAreaViewController>& controlAreaViewController() const { return controlArea_; }
    ZRPluginHost* host() const { return browsWindowControler(); }
    // The strip's original and cache paths of its selected thumbnails.
    void selectedPaths(std::vector<std::string>* originals, std::vector<std::string>* caches) const;
    std::shared_ptr<TevKV3Thumbnail> thumbnailForPath(const std::string& path) const;
    // Redisplays the panes while the screen link is on.
    void dividedViewsRefresh();
    // The panes check that their files still exist (the 1-second timer's action).
    void checkFilesExist();
    bool isFileCheckRunning() const { return fileCheckTimer_ != nullptr; }
    void setVisibleFocusFrame(bool on);
    bool visibleFocusFrame() const;
    void updateStatusBar();

    // TevControlAreaViewControllerDelegate.
    TevKV3ThumbnailView* controlAreaViewControllerNeedThumbnailView(TevControlAreaViewController&) override
    {
        return thumbnailView_.get();
    }
    void controlAreaViewControllerSelectedTool(TevControlAreaViewController& c) override;
    void controlAreaViewControllerFit(TevControlAreaViewController& c) override;
    void controlAreaViewControllerActualSize(TevControlAreaViewController& c) override;
    void controlAreaViewControllerShowHilite(TevControlAreaViewController& c) override;
    void controlAreaViewControllerShowShadow(TevControlAreaViewController& c) override;
    void controlAreaViewControllerToggleFocusFrame(TevControlAreaViewController& c) override;
    void controlAreaViewControllerRotateCW(TevControlAreaViewController& c) override;
    void controlAreaViewControllerRotateCCW(TevControlAreaViewController& c) override;
    void controlAreaViewControllerToggleScreenLink(TevControlAreaViewController& c) override;
    void controlAreaViewControllerChangeXLBLayout(TevControlAreaViewController& c) override;

private:
    void loadInterface(const pf::Rect& frame);
    void buildMenus();
    void initializeXLBPopup();
    void saveSelectedDividedMenuItem();
    void placeSelection(int paneIndex);
    void placeInPane(int paneIndex, const std::vector<std::string>& originals, const std::vector<std::string>& caches);
    void colorMarkCommand(int mark);
    void selectionBoxCommand(int which);
    void buildStripMenus();
    void buildLentMenus();
    void setupColorMarkMenu();
    void lendThumbnailMenus(TevKV3ThumbnailView* view);
    void giveBackThumbnailMenus();
    void buildControlAreaButtons();
    void layoutControlAreaButtons();
    void observeLightBoxNotifications();
    bool paneFocused() const;
    bool stripHasSelection() const;
    int stripLineCount() const;
    void fitStripToItsArea();
    void placeStripDivider();
    void layoutPaneSplitView(const std::vector<double>& wanted);
    bool stripIsFirstResponder() const;

    std::shared_ptr<pf::SplitView> splitView_;
    std::shared_ptr<ZRHorizontalSplitView> thumbAreaSplitView_;
    std::shared_ptr<pf::View> mainView_, controlAreaView_;
    std::shared_ptr<pf::ScrollView> thumbScroll_;
    std::shared_ptr<TevKV3ThumbnailView> thumbnailView_;
    std::shared_ptr<ZRLightBoxContainerView> container_;
    std::shared_ptr<TevControlAreaViewController> controlArea_;
    std::shared_ptr<pf::Menu> pluginMenu_;
    std::shared_ptr<pf::Menu> contextMenuThumbNone_, contextMenuThumbOne_, contextMenuThumbMulti_;
    std::shared_ptr<pf::Menu> thumbnailContextMenu_, noThumbnailContextMenu_, someThumbnailsContextMenu_;
    // The borrowing view's own menus while it holds the lent ones.
    std::map<std::string, std::shared_ptr<pf::Menu>> savedContextMenus_;
    TevKV3ThumbnailView* lentTo_ = nullptr;
    std::vector<double> paneWidths_;
    std::vector<std::shared_ptr<pf::View>> leftControls_;
    std::vector<double> leftNaturalX_;
    std::shared_ptr<pf::Button> propertyToolButton_, selectionBoxToolButton_, optionsButton_;
    std::shared_ptr<pf::MenuItem> optionsItem_;
    std::shared_ptr<ZRLightBoxFullScreenWindow> fullScreenWindow_;
    // The target of the function's menu items: it validates them as the function does.
    struct MenuValidator : pf::Responder {
        ZRLightBoxPlugin* plugin = nullptr;
        std::optional<bool> validateMenuItem(pf::MenuItem& item) override { return plugin->validatePluginMenuItem(item); }
    };
    MenuValidator validator_;
    pf::TimerRef fileCheckTimer_;
    bool finished_ = false, slideshowRunning_ = false;
};
