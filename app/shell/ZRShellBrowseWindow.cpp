/*
 * Wraps the browse window controller in the interface the shell uses. The factory at the end makes
 * the controller, hands it its frame, owner, catalogue and plug-in source, sets it up and then
 * puts the wrapper round it. From then on most calls go straight to the controller. The wrapper
 * also registers the controller as the shared one and the library pages with its view host, and
 * undoes both when it is destroyed.
 */
#include "app/shell/ZRShellBrowseWindow.h"

#include "app/browse/ZRBrowsBrowseViewHost.h"
#include "app/browse/ZRBrowsWindowController.h"
#include "app/navigation/TevLibraryBrowseView.h"
#include "app/navigation/TevSourceList.h"
#include "app/shell/TevDataAvailableInLibWindowController.h"
#include "app/shell/ZRAppController.h"
#include "app/shell/ZRPluginModel.h"
#include "sdk/batch/TevImportFaceOperation.h"
#include "sdk/browsefunction/ZRBrowseFunctionPlugin.h"

#include "sdk/catalogue/TevDatabase.h"
#include "sdk/catalogue/ZRDB.h"

namespace {

class BrowseWindow : public ZRShellBrowseWindow {
public:
    BrowseWindow(ZRAppController& app, std::shared_ptr<ZRBrowsWindowController> c) : app_(app), c_(std::move(c))
    {
        // A raw pointer is registered, which keeps nothing alive; the destructor has to withdraw
        // it before c_ lets go of the controller.
        ZRBrowsWindowController::setSharedController(c_.get());
        // A maker is passed rather than an operation, so each call yields a fresh one.
        c_->setFaceDetectionOperationMaker([] { return std::make_shared<TevImportFaceOperation>(); });
        // The library rows' pages, shown in this window.
        TevLibraryBrowseView::registerMakers(c_->browseViewHost());
    }
    ~BrowseWindow() override
    {
        TevLibraryBrowseView::unregisterMakers();
        // Another controller may have been registered since; the shared pointer is cleared just
        // when it still names this one.
        if (ZRBrowsWindowController::sharedController() == c_.get())
            ZRBrowsWindowController::setSharedController(nullptr);
    }
    pf::Window* window() override { return c_->window(); }
    void showWindow() override { c_->showWindow(); }
    // The browse function with the thumbnails of the last folder.
    void setPluginObj_browse() override { c_->startBrowseFunction(); }
    std::optional<bool> windowShouldClose() override
    {
        // With no window there is nothing to ask, so the answer is true. Otherwise the
        // controller's answer is passed on unchanged, including an empty optional, which callers
        // must tell apart from false.
        pf::Window* w = window();
        return w ? c_->windowShouldCloseForQuit() : std::optional<bool>(true);
    }
    void refreshTreeView() override { c_->refreshTreeView(); }
    bool checkBackgroundExport() override { return c_->checkBackgroundExport(); }
    void restoreSourceList() override
    {
        if (TevSourceList* list = c_->sourceListController())
            list->restoreSourceList();
    }
    void setSourceListSelectedTab(int tab) override { c_->setSourceListSelectedTab(tab); }
    int getCurrentPluginType() override { return c_->curPluginInfo().pluginType; }
    void registerAlbum_defaultTargetAlbumID(const std::vector<std::string>& paths, std::uint64_t albumID) override
    {
        c_->registerAlbum_defaultTargetAlbumID(paths, albumID);
    }
    pf::Menu* windowMenu() override { return c_->mainMenu(); }
    bool setPluginObjOfType(std::int32_t type) override
    {
        // Started from the shell, a function gets trigger tag 0 and option 0.
        return c_->setPluginObjWithPluginType_triggerTag_option(type, 0, 0);
    }
    std::int32_t currentTriggerTag() override { return c_->curPluginInfo().triggerTag; }
    void doDownloadUpdater(pf::Object* sender) override { c_->doDownloadUpdater(sender); }
    void setVisibleOfDeviceTable(bool visible) override
    {
        if (TevSourceList* list = c_->sourceListController())
            list->setVisibleOfDeviceTable(visible);
    }
    void showDataAvailableInLibrary() override
    {
        pf::UserDefaults& d = app_.userDefaults();
        TevDataAvailableInLibWindowController::showOnceIfNeeded(d, int(c_->sourceListSelectedTab()),
                                                                TevDatabase::hasEntry());
    }

private:
    // Held by reference: the application controller must outlive this window.
    ZRAppController& app_;
    std::shared_ptr<ZRBrowsWindowController> c_;
};

} // namespace

std::shared_ptr<ZRShellBrowseWindow> ZRShellMakeBrowseWindow(ZRAppController& controller, const pf::Rect& frame)
{
    auto c = ZRBrowsWindowController::controllerWithWindowNibName("ZRBrowsWindow", &controller.userDefaults());
    if (!c)
        return nullptr;
    c->initWindowWithFrame(frame);
    c->setOwner(&controller);
    c->setDatabase(controller.getDatabase());
    // Functions come from the registry; the browse function from its own library.
    c->setPluginBundleProvider([&controller](std::int32_t type) -> std::shared_ptr<pf::Bundle> {
        // The model is fetched at each request, so the provider can be installed before a model
        // exists; until then it answers null. The lambda holds the controller by reference.
        auto model = controller.getZRPluginModel();
        return model ? model->getPluginBundleByType(type) : nullptr;
    });
    c->setBrowseFunctionClass(ZRBrowseFunctionPluginClass());
    // Setup comes after the frame, owner, catalogue, bundle provider and browse class have been
    // handed over; a new dependency of the setup belongs above this line.
    c->setupBrowseWindow();
    // The wrapper's constructor registers the shared controller and the library pages, so both
    // happen after the setup.
    return std::make_shared<BrowseWindow>(controller, std::move(c));
}
