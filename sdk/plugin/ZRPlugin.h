// ZRPlugin: the base class of every function (plug-in) the browse window hosts.
//
// The host reaches a function only through the operations below, in this order:
// the class operations (ZRPluginClass) before an instance exists; init;
// initPluginWithFrame_andPath_parentObj; getPluginMenu; the tool view;
// pluginViewDidAdd; on the next run-loop pass the hand-over
// (addObjectPaths_originalPaths_sender then addObjectPath_sender); then commands,
// validations and status-bar questions; finally pluginWillFinish, whose NO keeps the
// function current.
//
// Optional operations: a query answers std::optional and std::nullopt means "does
// not answer" (the host then does without it, which is not the same as an answer of
// NO or nil); a hook that returns nothing is a virtual with an empty default.
// Required operations have the base's default.
//
// Lifetime: the host retires a function by calling retirePlugin(), which cancels the
// delayed calls and observers made through the base's services, and releases the
// object at the end of the run-loop pass. The object keeps its bundle, so the code
// of its library stays loaded while the object lives.
#pragma once

#include "platform/Bundle.h"
#include "platform/Geometry.h"
#include "platform/NotificationCenter.h"
#include "platform/Object.h"
#include "platform/Value.h"
#include "platform/ui/Event.h"
#include "sdk/plugin/ZRPluginHost.h"
#include "sdk/plugin/ZRPluginInfo.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pf {
class Menu;
class MenuItem;
class View;
class ScrollView;
class Button;
class SplitView;
class Window;
class Timer;
} // namespace pf

class TevKV3ThumbnailView;
class TevKV3Thumbnail;

using ZRPathArray = std::vector<std::string>;
using ZRThumbnailViewArray = std::vector<std::shared_ptr<TevKV3ThumbnailView>>;

class ZRPlugin : public pf::Object {
public:
    ZRPlugin();
    ~ZRPlugin() override;
    std::string className() const override { return "ZRPlugin"; }

    // --- Class operations (hidden by subclasses; see ZRPluginClassOf) ---
    // Type and form; the other two fields are ignored by the host.
    static ZRPluginInfo getPluginInfo() { return {}; }
    // Whether the function can take any file the given views show. Base: YES.
    static bool pluginCheckUsableThumbnailsAvailable(const ZRThumbnailViewArray& /*views*/) { return true; }
    // Whether the host must test the network first. Base: NO.
    static bool checkPluginNeedsInternet() { return false; }

    // --- Creation ---
    // The ordinary initialiser; NO fails the switch (the object is dropped).
    virtual bool init() { return true; }
    // Builds the function's root view in frame; paths is given only to separate editor
    // windows. The base keeps parent in _browsWindowControler and answers nil.
    virtual std::shared_ptr<pf::View> initPluginWithFrame_andPath_parentObj(const pf::Rect& frame,
                                                                            const std::optional<ZRPathArray>& paths,
                                                                            ZRPluginHost* parent);
    // Forms 1 and 2 other than browse: the host's active browse thumbnail view.
    virtual void addThumbnailView(const std::shared_ptr<TevKV3ThumbnailView>& /*view*/) {}
    virtual void removeThumbnailView() {}
    // The menu to install while the function is current; nil or nullopt: the host's menu.
    virtual std::optional<std::shared_ptr<pf::Menu>> getPluginMenu() { return std::nullopt; }
    virtual void assignShortCutOfMenuItems(pf::Menu& /*menu*/) {}
    // A tool view for the host's tool area; nil or nullopt: the area is hidden.
    virtual std::optional<std::shared_ptr<pf::View>> initPluginToolWithFrame_parentObj(const pf::Rect& /*frame*/,
                                                                                       ZRPluginHost* /*parent*/)
    {
        return std::nullopt;
    }
    // Browse function only: the image-view tool view.
    virtual std::optional<std::shared_ptr<pf::View>> initPluginToolEditWithFrame_parentObj(const pf::Rect& /*frame*/,
                                                                                           ZRPluginHost* /*parent*/)
    {
        return std::nullopt;
    }
    virtual std::optional<std::shared_ptr<pf::View>> initPluginOptionWithFrame_parentObj(const pf::Rect& /*frame*/,
                                                                                         ZRPluginHost* /*parent*/)
    {
        return std::nullopt;
    }
    virtual void pluginMenuDidInstall() {}
    // After view, menu and tool view are in place. Subclasses call the base first.
    virtual void pluginViewDidAdd();

    // --- The function's own thumbnail view ---
    virtual std::shared_ptr<TevKV3ThumbnailView> pluginThumbnailView() { return _browseThumbnailView; }
    virtual void setupThumbnailView() {}
    // After a thumbnail view of the plug-in has loaded: selects the paths kept by
    // setSelThumbPathArray. Subclasses call the base first.
    virtual void thumbnailViewReloaded(TevKV3ThumbnailView* view);

    // --- Hand-over of files (working paths, original paths of the same length) ---
    virtual void addObjectPaths_originalPaths_sender(const ZRPathArray& /*paths*/, const ZRPathArray& /*originals*/,
                                                     pf::Object* /*sender*/)
    {
    }
    virtual void addObjectPath_sender(const ZRPathArray& /*paths*/, pf::Object* /*sender*/) {}
    virtual void setObjectPaths_originalPaths_sender(const ZRPathArray& /*paths*/, const ZRPathArray& /*originals*/,
                                                     pf::Object* /*sender*/)
    {
    }
    virtual void setObjectPath_sender(const ZRPathArray& /*paths*/, pf::Object* /*sender*/) {}
    virtual void setObjectsInfoInSelectedFolder(const pf::Array& /*info*/) {}

    // --- Commands ---
    // A tool button or menu item of the plug-in. The base leaves the function on the
    // go-back tag (310) and carries out the shared command tags as the host does.
    virtual void doPluginToolButton(pf::Object* sender);
    virtual void doPluginMenuSelect(pf::Object* /*sender*/) {}
    virtual void rotateImageOccur(int /*angle*/) {}
    virtual void pushedISystemButton(pf::Object* /*sender*/) {}
    // The host's online print command: sent only when the function answers it.
    virtual bool respondsToOnlinePrint() const { return false; }
    virtual void onlinePrint(pf::Object* /*sender*/) {}
    virtual void doRefresh(pf::Object* /*sender*/) {}
    // Reads the function's files again (the host's delayed refresh sends it first).
    virtual void doReload(pf::Object* /*sender*/) {}
    virtual void doAddColorMarkFirst(pf::Object* /*sender*/) {}
    virtual void doAddColorMarkSecond(pf::Object* /*sender*/) {}
    virtual void doAddColorMarkThird(pf::Object* /*sender*/) {}
    virtual void doRemoveColorMark(pf::Object* /*sender*/) {}
    virtual void doAddSelectionA(pf::Object* /*sender*/) {}
    virtual void doAddSelectionB(pf::Object* /*sender*/) {}
    virtual void adjustShowHideColorMarkButtons() {}
    virtual void adjustVisibleOnlySNSUploadFlaggedFilesButton() {}
    virtual void replaceDirPathFrom_to(const std::string& /*oldPath*/, const std::string& /*newPath*/) {}
    virtual void rotateXLBImageAngle_atNumber(int /*angle*/, int /*paneNumber*/) {}
    virtual std::optional<std::string> getSelectedPath() { return std::nullopt; }
    virtual std::optional<std::string> getSelectedOriginalPath() { return std::nullopt; }

    // --- Validation (nullopt: does not answer, which disables the item) ---
    // A key no view of the window used: NO consumes it, YES lets the window's own keys act.
    virtual std::optional<bool> handleKeyDown(const pf::Event& /*event*/) { return std::nullopt; }
    virtual std::optional<bool> validatePluginMenuItem(pf::MenuItem& /*item*/) { return std::nullopt; }
    virtual std::optional<bool> validateMenuItem(pf::MenuItem& /*item*/) { return std::nullopt; }
    virtual std::optional<bool> validateRotateMenu() { return std::nullopt; }
    virtual std::optional<bool> validateEditMenu() { return std::nullopt; }

    // --- Questions while current ---
    // Strings for the status bar; nil (nullopt) keeps the host's own. Base: nil.
    virtual std::optional<std::vector<std::string>> pluginStatusBarStrings() { return std::nullopt; }
    // NO cancels the deletion; nullopt (does not answer) cancels it too, except for browse.
    virtual std::optional<bool> pluginWillFileDelete(const ZRPathArray& /*paths*/) { return std::nullopt; }
    virtual void pluginDidFileDelete_errorFiles_userCancel(const ZRPathArray& /*deleted*/,
                                                           const ZRPathArray& /*failed*/, bool /*deletedAny*/)
    {
    }
    virtual std::optional<pf::ObjectRef> pluginWillReturnUndoManager() { return std::nullopt; }
    // NO keeps the browse selection; nullopt counts as YES.
    virtual std::optional<bool> canSelectAnotherThumbnail() { return std::nullopt; }
    // YES while the plug-in's edit palette is showing (nullopt: it has none).
    virtual std::optional<bool> isVisibleEditPallete() { return std::nullopt; }
    virtual std::optional<std::shared_ptr<pf::SplitView>> pluginSplitView() { return std::nullopt; }
    virtual std::optional<std::shared_ptr<pf::View>> containerView() { return std::nullopt; }
    virtual std::optional<std::shared_ptr<pf::View>> focussedView() { return std::nullopt; }
    virtual std::optional<std::string> imagePath() { return std::nullopt; }
    // Import function: what to show after it ("zrBrowsOperationCommandMode" ...).
    virtual std::optional<pf::Dictionary> getBrowsOperationCommand() { return std::nullopt; }
    // Separate editor windows: the editor's window.
    virtual std::optional<std::shared_ptr<pf::Window>> getEditWindow() { return std::nullopt; }
    // Sent by the host's exit operation to every function but browse.
    virtual void exitPlugin() {}

    // --- Retirement ---
    // NO keeps the function current; nullopt: does not answer (the switch goes on).
    virtual std::optional<bool> pluginWillFinish() { return std::nullopt; }

    // --- Operations of the browse function (type 3) ---
    // Whether the function has the two browse modes (answers changeBrowsMode).
    virtual bool answersChangeBrowsMode() const { return false; }
    virtual void changeBrowsMode(int /*mode*/) {}
    virtual void prepareChangeBrowsMode(int /*direction*/) {}
    virtual void setMainSubviewsWidthToMainContainerWidth() {}
    virtual void backFromOtherPlugin() {}
    virtual std::optional<bool> changeToEditMode(pf::Object* /*sender*/) { return std::nullopt; }
    virtual std::optional<std::shared_ptr<pf::View>> editView() { return std::nullopt; }
    virtual std::optional<std::string> imageOriginalPath() { return std::nullopt; }
    virtual std::optional<std::shared_ptr<TevKV3Thumbnail>> currentThumbnail() { return std::nullopt; }
    virtual std::optional<std::shared_ptr<pf::Menu>> getEditPluginMenu() { return std::nullopt; }
    virtual std::optional<std::shared_ptr<pf::View>> getPluginToolView() { return std::nullopt; }
    virtual std::optional<std::shared_ptr<pf::View>> getPluginToolEditView() { return std::nullopt; }
    // The saved file the image view shows; nil while it shows none.
    virtual std::optional<std::string> getSavePath() { return std::nullopt; }
    // nullopt counts as NO.
    virtual std::optional<bool> mouseButtonUpWithCanSelectAnotherThumbnail() { return std::nullopt; }
    virtual void doPropertyShowHideInEdit(pf::Object* /*sender*/) {}

    // --- Services of the base for subclasses ---
    // Puts the host's Edit menu into the plug-in menu (after its first item).
    void insertEditMenu();
    // One row of thumbnails of thumbSize with lineCount caption lines.
    void setThumbAreaHeightWithThumbSize_stringLineCount_scrollView_thumbView(const pf::Size& thumbSize, int lineCount,
                                                                               pf::ScrollView* scrollView,
                                                                               TevKV3ThumbnailView* thumbView);
    int calcNeededThumbAreaHeightWithThumbSize_stringLineCount_scrollView_thumbView(const pf::Size& thumbSize,
                                                                                     int lineCount,
                                                                                     pf::ScrollView* scrollView,
                                                                                     TevKV3ThumbnailView* thumbView) const;
    // The smallest height of the area below the thumbnail area.
    virtual float mainAreaMinHeight() const { return 200.0f; }
    void restoreThumbAreaHeightWithKey(const std::string& defaultsKey);
    void saveThumbAreaHeightWithKey(const std::string& defaultsKey);
    void showHideFileNameInThumbView_withUserDefaultsKey(TevKV3ThumbnailView* view, const std::string& defaultsKey);
    // Thumbnail-size commands 231 to 234 on the view.
    void changeThumbnailSize_withThumbnailView_displayName(pf::Object* sender, TevKV3ThumbnailView* view,
                                                           bool displayName);
    bool validateThumbSizeMenuItem_withThumbnailView(pf::MenuItem& item, TevKV3ThumbnailView* view) const;
    // Paths to select once the plug-in's thumbnail view has loaded.
    void setSelThumbPathArray(const ZRPathArray& paths);
    const ZRPathArray& selThumbPathArray() const { return selThumbPathArray_; }
    void addShowHideColorMarkButtonsViewIfNeedItToTheView_theRightNextViewIs(pf::View* controlArea,
                                                                             pf::View* rightNextView);

    // A call after delay seconds on the main run loop, cancelled when the plug-in is
    // retired or released.
    void performAfterDelay(double seconds, std::function<void()> call);
    // Makes the plug-in validate one of its own menu items (validateMenuItem, else
    // validatePluginMenuItem; disabled once the plug-in is retired or gone) and run
    // handler when it is chosen. An item with a handler is otherwise never asked.
    void setMenuItemHandler(pf::MenuItem& item, std::function<void(pf::MenuItem&)> handler);
    // An observer of the default centre that ends at retirement.
    pf::ObserverToken observeNotification(const std::string& name, pf::Object* object,
                                          pf::NotificationCenter::Callback callback);

    // --- Host side ---
    // Cancels the delayed calls and observers made through the services above and
    // forgets the host. The host calls it when it retires the function.
    void retirePlugin();
    bool isRetired() const { return retired_; }
    ZRPluginHost* browsWindowControler() const { return _browsWindowControler; }
    // The bundle the object's code comes from (nil for the browse function).
    const std::shared_ptr<pf::Bundle>& pluginBundle() const { return bundle_; }
    void setPluginBundle(std::shared_ptr<pf::Bundle> bundle) { bundle_ = std::move(bundle); }

protected:
    // The host, kept by initPluginWithFrame_andPath_parentObj (not retained).
    ZRPluginHost* _browsWindowControler = nullptr;
    // The view into which the sharing plug-in puts a service's option pane.
    std::shared_ptr<pf::View> optionPanePlaceholder;
    std::shared_ptr<pf::Button> _kvCheckBoxUseAspectInfo;
    std::shared_ptr<pf::View> _showHideColorMarkButtonsView;
    std::shared_ptr<pf::ScrollView> thumbParentScrollView;
    std::shared_ptr<TevKV3ThumbnailView> _browseThumbnailView;
    std::shared_ptr<pf::View> _controlAreaViewParent;

private:
    class MenuValidator;
    std::shared_ptr<MenuValidator> menuValidator_;
    std::shared_ptr<pf::Bundle> bundle_;
    ZRPathArray selThumbPathArray_;
    std::vector<std::shared_ptr<pf::Timer>> timers_;
    std::vector<pf::ObserverToken> observers_;
    bool retired_ = false;
};

using ZRPluginRef = std::shared_ptr<ZRPlugin>;

// The principal class of a plug-in bundle: its class operations and a maker of instances.
class ZRPluginClass : public pf::Class {
public:
    ~ZRPluginClass() override;
    std::string className() const override { return "ZRPluginClass"; }
    virtual ZRPluginInfo getPluginInfo() const = 0;
    virtual bool pluginCheckUsableThumbnailsAvailable(const ZRThumbnailViewArray& views) const = 0;
    virtual bool checkPluginNeedsInternet() const = 0;
    // A property the class tells of itself ("zrPackageNameKey", "zrPackageVersionKey");
    // nullopt for a class that does not answer.
    virtual std::optional<pf::Value> pluginPropertyForKey(const std::string& /*key*/) const { return std::nullopt; }
    // alloc + init: nil when init answers NO.
    virtual ZRPluginRef createPlugin() const = 0;
    pf::ObjectRef createInstance() const override { return createPlugin(); }
};

// The class object of plug-in class P, which hides ZRPlugin's static class operations.
template <class P> class ZRPluginClassOf final : public ZRPluginClass {
public:
    explicit ZRPluginClassOf(std::string name) : name_(std::move(name)) {}
    std::string name() const override { return name_; }
    ZRPluginInfo getPluginInfo() const override { return P::getPluginInfo(); }
    bool pluginCheckUsableThumbnailsAvailable(const ZRThumbnailViewArray& views) const override
    {
        return P::pluginCheckUsableThumbnailsAvailable(views);
    }
    bool checkPluginNeedsInternet() const override { return P::checkPluginNeedsInternet(); }
    std::optional<pf::Value> pluginPropertyForKey(const std::string& key) const override
    {
        if constexpr (requires { P::pluginPropertyForKey(key); })
            return P::pluginPropertyForKey(key);
        else
            return std::nullopt;
    }
    ZRPluginRef createPlugin() const override
    {
        auto p = std::make_shared<P>();
        if (!p->init())
            return nullptr;
        return p;
    }

private:
    std::string name_;
};

// Exports class P as the principal class of the bundle it is built into.
#define ZR_PLUGIN_PRINCIPAL_CLASS(P)                                                    \
    extern "C" __attribute__((visibility("default"))) pf::Class* pf_principal_class()  \
    {                                                                                   \
        static ZRPluginClassOf<P> cls(#P);                                              \
        return &cls;                                                                    \
    }
