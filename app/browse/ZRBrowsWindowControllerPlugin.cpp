// Function switching: making a function current, retiring the previous one, the
// hand-over of the selection on the next run-loop pass and the function history.
#include "app/browse/ZRBrowsWindowController.h"
#include "app/browse/ZRBrowsFunctionHost.h"
#include "app/browse/ZRBrowsToolbar.h"

#include "app/browse/TevToolbarItemCoordinator.h"
#include "sdk/folderview/FolderView.h"

#include "platform/FileManager.h"
#include "platform/Folders.h"
#include "platform/MainQueue.h"
#include "platform/RunLoop.h"
#include "platform/Timer.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Button.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/SplitView.h"
#include "platform/ui/View.h"
#include "sdk/catalogue/TevAccessLogDB.h"
#include "sdk/catalogue/TevDatabase.h"
#include "sdk/core/ZRFormatString.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/plugin/ZRPlugin.h"
#include "sdk/plugin/ZRToolbarPlaceholderView.h"
#include "sdk/plugin/ZRUtilsCheckURL.h"
#include "sdk/slideshow/KVSlideshowController.h"
#include "app/browse/TevDocumentViewStateStack.h"
#include "app/browse/ZRBrowsWindowControllerPrivate.h"
#include "app/navigation/TevBrowseExtension.h"
#include "app/navigation/ZRVirtualFolderView.h"
#include "app/navigation/TevSourceListArea.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSource.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"
#include "sdk/ui/TevKV3View.h"
#include "sdk/ui/ZRHorizontalSplitView.h"
#include "sdk/ui/ZRUtilitiesDialog.h"

#include <algorithm>

namespace {

// Null for a missing bundle and for a principal class that is not a function class;
// setPluginObj_triggerTag_option treats either as a function that cannot be made.
ZRPluginClass* pluginClassOf(const std::shared_ptr<pf::Bundle>& bundle)
{
    return bundle ? dynamic_cast<ZRPluginClass*>(bundle->principalClass()) : nullptr;
}

// Any form other than the two browse layouts counts as covering the whole display. Set-up and
// releasePluginObject both ask this, and they must agree, since one undoes the view swap of the
// other.
bool isWholeDisplayForm(std::int32_t form)
{
    return form != ZRPluginFormInBrowseLayout1 && form != ZRPluginFormInBrowseLayout2;
}

// Types that get no hand-over of the selection.
bool handsNothingOver(std::int32_t type)
{
    // A type missing from this list gets the hand-over, so a new function that must not receive
    // files has to be added here.
    switch (type) {
    case 1: case 16: case 24: case 25: case 27: case 35:
        return true;
    default:
        return false;
    }
}

} // namespace

void ZRBrowsWindowController::showMessageAlert(const std::string& textID)
{
    // Without a localiser the text ID itself is shown, so the user still gets a message.
    auto* loc = ZRLocalize::getLocalizeObject();
    showMessageAlertText(loc ? loc->getLocalizedString(textID) : textID);
}

void ZRBrowsWindowController::showMessageAlertText(const std::string& text)
{
    ZRUtilitiesDialog::showMessage(text, window_.get());
}

// On false the user has already been told, so callers need no alert of their own.
bool ZRBrowsWindowController::openFileWithDefaultApplication(const std::string& path)
{
    if (pf::Workspace::sharedWorkspace().openFile(path).ok()) return true;
    showNoApplicationAlert(path);
    return false;
}

void ZRBrowsWindowController::showNoApplicationAlert(const std::string& path)
{
    showMessageAlertText(ZRFormatString(zrbrows::text("IDGM_KV2_THERE_IS_NO_DEFAULT_APP_TO_OPEN_DOC"),
                                        {pf::FileManager::lastPathComponent(path)}));
}

bool ZRBrowsWindowController::openWebAddress(const std::string& url)
{
    // The result is kept because it carries the error text as well as the success flag; the
    // message quotes both the address and that text.
    auto opened = pf::Workspace::sharedWorkspace().openURL(url);
    if (!opened) showMessageAlertText(ZRFormatString(zrbrows::text("IDGM_TEV_WEB_PAGE_NOT_OPENED"), {url, opened.errorMessage()}));
    return opened.ok();
}

bool ZRBrowsWindowController::revealInFileManager(const std::string& path)
{
    auto shown = pf::Workspace::sharedWorkspace().selectFile_inFileViewerRootedAtPath(path, "");
    if (!shown)
        showMessageAlertText(ZRFormatString(zrbrows::text("IDGM_TEV_FILE_NOT_SHOWN"),
                                            {pf::FileManager::lastPathComponent(path), shown.errorMessage()}));
    return shown.ok();
}

// Two routes: the owner's main menu if it accepts the menu, else this window's own mainMenu_. A
// null menu takes the current function's menu away, which is how releasePluginObject uses it.
void ZRBrowsWindowController::installPluginMenu(const std::shared_ptr<pf::Menu>& menu)
{
    // The application delegate's main menu takes the function's menus.
    if (owner_ && owner_->setPluginMenuToMainMenu(menu)) {
        // The host remembers the menu on this route too, whether it was set or cleared.
        functionHost_->menu() = menu;
        adjustMenuItems();
        return;
    }
    if (!mainMenu_)
        return;
    // The old holder goes before a new one is inserted, otherwise two function menus would stand
    // side by side. It is found through its submenu, and a negative index means it is no longer in
    // the main menu.
    if (functionHost_->menu()) {
        const long i = mainMenu_->indexOfItemWithSubmenu(functionHost_->menu().get());
        if (i >= 0)
            mainMenu_->removeItemAtIndex(i);
        functionHost_->menu().reset();
    }
    if (!menu)
        return;
    // The holder's place is the smaller of 1 and the item count, so an empty main menu takes it at
    // 0 and any other at 1.
    auto holder = pf::MenuItem::itemWithTitle(menu->title());
    holder->setSubmenu(menu);
    // After the first (application) menu, where the function's menu belongs.
    mainMenu_->insertItem_atIndex(holder, std::min<long>(1, mainMenu_->numberOfItems()));
    functionHost_->menu() = menu;
    adjustMenuItems();
}

bool ZRBrowsWindowController::hasPendingHandOver() const
{
    // True from scheduleHandOver until the timer fires or releasePluginObject invalidates it.
    return handOverTimer_ && handOverTimer_->isValid();
}

// The three lists are parallel: entry i of each describes the same file. They are replaced
// together under the lock so that a reader holding it sees no mixture of old and new.
void ZRBrowsWindowController::setSelectedPaths_originalPaths_pairedPaths(const std::vector<std::string>& paths,
                                                                         const std::vector<std::string>& originals,
                                                                         const std::vector<std::string>& pairedPaths)
{
    std::lock_guard<std::mutex> lock(propertyLock_);
    selectedPaths_ = paths;
    selectedOriginalPaths_ = originals;
    selectedPairedPaths_ = pairedPaths;
}

bool ZRBrowsWindowController::setPluginObjWithPluginType_triggerTag_option(std::int32_t type, std::int32_t triggerTag,
                                                                           std::uint32_t option)
{
    // A missing bundle is accepted for the browse type alone, because
    // setPluginObj_triggerTag_option reads a null bundle as the browse function.
    std::shared_ptr<pf::Bundle> bundle = functionHost_->bundleOfType(type);
    if (!bundle && type != ZRPluginTypeBrowse)
        return false; // no such function: the window stays as it is
    return setPluginObj_triggerTag_option(bundle, triggerTag, option);
}

// Runs in a fixed order: the checks that may refuse, retiring the old function, making the new
// one, layout, menu, tool view, then the hand-over of the selection. False does not always mean
// that the old function is still there: if the new one cannot be made, the old is already retired
// and browsing takes its place.
bool ZRBrowsWindowController::setPluginObj_triggerTag_option(const std::shared_ptr<pf::Bundle>& bundle,
                                                             std::int32_t triggerTag, std::uint32_t option)
{
    // A null bundle stands for the browse function. The class can still be null here, and then the
    // checks below are skipped and no function is made.
    ZRPluginClass* cls = bundle ? pluginClassOf(bundle) : functionHost_->browseFunctionClass();
    // Read now, because the host's record describes the new function further down.
    const bool fromBrowse = functionHost_->info().pluginType == ZRPluginTypeBrowse;

    // The browse view may keep the window on its page.
    if (fromBrowse && browsMode_ == 1 && !TevBrowseExtensionAnswer::allowOpenPlugin(browseExtension_.get(), triggerTag))
        return false;
    if (fromBrowse)
        openThumbnailForFilesIfNeeded();

    // Usable files and the network, asked of the class before anything changes.
    if (cls && !cls->pluginCheckUsableThumbnailsAvailable(thumbsViewArray_)) {
        showMessageAlert("IDGM_KL3_NO_SUPPORT_FILE");
        return false;
    }
    // The network is asked for just by classes that need it. An error that is not classed as a bad
    // response does not stop the switch.
    if (cls && cls->checkPluginNeedsInternet()) {
        const std::string url = defaults_->optionalStringForKey(kTevUDInternetCheckURL).value_or(kTevInternetCheckURLDefault);
        if (auto err = ZRUtilsCheckURLConnection(url); err && ZRUtilsCheckURLIsBadResponse(*err)) {
            showMessageAlert("IDIS_ERR_CONNECT_TO_INTERNET");
            return false;
        }
    }
    // The fixed background stays on beside other functions; the browse layout below turns it off
    // again.
    for (const auto& v : thumbsViewArray_)
        v->setUseFixedBackColor(true);
    pf::NotificationCenter::defaultCenter().postNotificationName_object(ZRBrowsNotification::zrToolbarChevronMenuRequireCloseNotification,
                                                                        this);
    // The current function may veto its own end. No answer counts as consent; only an explicit
    // false stops the switch. This has to come before the saving and retiring below, which are not
    // undone.
    if (functionHost_->plugin()) {
        if (auto finish = functionHost_->plugin()->pluginWillFinish(); finish && !*finish)
            return false;
    }
    // The browse layout's state, to come back to.
    if (fromBrowse) {
        // The view state is saved from the thumbnail page alone, not from the image view, and
        // before the split type is set to 0, so the saved state still has the user's split.
        if (browsMode_ == 1) {
            saveDocumentViewState();
            if (auto first = firstThumbnailView(); first && first->dataSource())
                first->dataSource()->setSplitType(0);
        }
    } else {
        restoreSplitTypeOfDocumentViewState();
    }
    // Saved before the layout is taken apart; restoreNavigationAreaState puts it back once the new
    // views are in place.
    saveNavigationAreaState();

    if (functionHost_->plugin()) {
        // The local copy keeps the object alive during its retirement. releasePluginObject reads
        // the old function's type, form and views from the host, so it has to run before the host
        // lets go of them.
        auto old = functionHost_->plugin();
        releasePluginObject(old);
    }
    functionHost_->releasePlugin();

    isPluginTransfer_ = bundle && bundle->bundlePath().find("ZRGetImagePlugin") != std::string::npos;
    ZRPluginRef plugin = cls ? cls->createPlugin() : nullptr;
    if (!plugin) {
        // A function that cannot be made leaves the window with the browse function
        // rather than with none.
        if (bundle) {
            // Trigger and option belonged to the function that failed, so browsing starts with 0
            // for both. False still tells the caller that the requested function did not start.
            makeBrowseFunctionCurrent(0, 0);
            return false;
        }
        // Without a browse function library the window browses with its own layout.
        return makeBrowseFunctionCurrent(triggerTag, option) || !functionHost_->browseFunctionClass();
    }
    // The bundle is set before the function becomes current or makes a view; it is null for the
    // browse function.
    plugin->setPluginBundle(bundle);

    // The host gets the new function before its view is made, so code that asks the host during
    // set-up sees the new type, trigger and option.
    becomeCurrentPlugin(plugin, cls, triggerTag, option);
    const ZRPluginInfo info = functionHost_->info();
    const std::int32_t type = info.pluginType;

    // Window dressing for the new function.
    setShowSubFolderWithPluginInfo_browsMode(info, type == ZRPluginTypeBrowse ? 1 : browsMode_);
    if (window_)
        window_->setTitle(windowTitleWithPluginInfo_withBrowseExtension(info, browseExtension_.get()));
    clearStatusBarInfo();
    if (splitView_) {
        splitView_->setCanCollapse(true);
        splitView_->setMinimumSubviewExtents({260, 100, 155, 155});
    }
    if (browseExtension_)
        browseExtension_->pluginWillStart();
    pf::NotificationCenter::defaultCenter().postNotificationName_object(
        type == ZRPluginTypeBrowse ? ZRBrowsNotification::zrPluginSetToBrowseNotification : ZRBrowsNotification::zrPluginSetToNotBrowseNotification, this);
    isPropertyShowAtXLB_ = false;

    // Layout.
    if (type == ZRPluginTypeBrowse) {
        // The mode is set before the view is made. Earlier steps pass 1 explicitly for browsing,
        // since browsMode_ could still hold the mode of the last page.
        browsMode_ = 1;
        for (const auto& v : thumbsViewArray_)
            v->setUseFixedBackColor(false);
        const pf::Rect frame = pluginParentView_ ? pluginParentView_->bounds() : pf::Rect();
        auto view = plugin->initPluginWithFrame_andPath_parentObj(frame, std::nullopt, this);
        functionHost_->becomeCurrent(plugin, info, cls);
        if (view && pluginParentView_)
            pluginParentView_->addSubview(view);
        // In the browse layout the parent view leaves the split view; releasePluginObject puts it
        // back for the functions that share the window with the thumbnails.
        if (pluginParentView_) {
            pluginParentView_->setMiniWidth(570);
            if (pluginParentView_->superview() == splitView_.get())
                pluginParentView_->removeFromSuperview();
        }
        // The counterpart is changeThumbnailViewMode(2), called when the browse function is
        // retired.
        changeThumbnailViewMode(1);
        } else if (isWholeDisplayForm(info.pluginForm)) {
        // A whole-display function takes the split view's place. If the split view is not in the
        // display view, the function's view is simply added.
        const pf::Rect frame = displayView_ ? displayView_->bounds() : pf::Rect();
        auto view = plugin->initPluginWithFrame_andPath_parentObj(frame, std::nullopt, this);
        functionHost_->becomeCurrent(plugin, info, cls);
        if (view && displayView_) {
            if (splitView_ && splitView_->superview() == displayView_.get())
                displayView_->replaceSubview_with(splitView_.get(), view);
            else
                displayView_->addSubview(view);
        }
        // The host keeps this view so that releasePluginObject can find it and swap the split view
        // back. The browse branch stores none, because there the parent view is emptied entirely.
        functionHost_->view() = view;
    } else {
        const pf::Rect frame = pluginParentView_ ? pluginParentView_->bounds() : pf::Rect();
        auto view = plugin->initPluginWithFrame_andPath_parentObj(frame, std::nullopt, this);
        functionHost_->becomeCurrent(plugin, info, cls);
        if (view && pluginParentView_)
            pluginParentView_->addSubview(view);
        functionHost_->view() = view;
        // A function beside the thumbnails works on the active thumbnail view, and
        // releasePluginObject detaches it again with removeThumbnailView.
        plugin->addThumbnailView(activeThumbnailView());
    }

    // Menu.
    std::shared_ptr<pf::Menu> menu;
    // Two tests, because the function may give no answer or may answer with a null menu; both
    // leave menu null, and installPluginMenu then clears.
    if (auto m = plugin->getPluginMenu(); m && *m)
        menu = *m;
    // Shortcuts are assigned before the menu is installed; the browse function's menu keeps those
    // it came with.
    if (menu && type != ZRPluginTypeBrowse)
        plugin->assignShortCutOfMenuItems(*menu);
    installPluginMenu(menu);
    setupColorMarkMenu();

    // Tool view.
    std::shared_ptr<pf::View> tool;
    const pf::Rect toolArea = toolbar_->toolArea().bounds();
    if (auto t = plugin->initPluginToolWithFrame_parentObj(toolArea, this))
        tool = *t;
    // Called after the menu step and after the tool view was asked for, even when the function
    // offered neither.
    plugin->pluginMenuDidInstall();
    if (tool) {
        // A tool view of another kind has no item records to set up and is shown as it comes.
        if (auto* bar = dynamic_cast<ZRToolbarPlaceholderView*>(tool.get())) {
            if (type == ZRPluginTypeBrowse) {
                // The image view's tool view is made now too; the stored lists are reconciled
                // with what both offer, then each gets its list; a strip the user never
                // customised shows its default items.
                ZRToolbarPlaceholderView* edit = nullptr;
                if (auto e = plugin->initPluginToolEditWithFrame_parentObj(toolArea, this); e && *e)
                    edit = dynamic_cast<ZRToolbarPlaceholderView*>(e->get());
                // Must come before the stored lists are read below, as listFor takes what this
                // step leaves in the defaults.
                coordinateToolbarLists(bar, edit);
                // Gives nullopt unless the user has customised that strip, and also when nothing
                // is stored for it; setUpPluginToolView passes that on as "no list of its own".
                auto listFor = [&](const ZRToolbarPlaceholderView& v, const char* customised, const char* key) {
                    return defaults_->boolForKey(customised) ? savedToolbarItems(v, key) : std::nullopt;
                };
                setUpPluginToolView(*bar, listFor(*bar, ZRBrowsDefaultsKey::UDDidCustomizeBrowseToolbar,
                                                  TevToolbarItemCoordinator::kBrowseItemsKey));
                if (edit)
                    setUpPluginToolView(*edit, listFor(*edit, ZRBrowsDefaultsKey::UDDidCustomizeEditToolbar,
                                                       TevToolbarItemCoordinator::kEditItemsKey));
            } else {
                // Other functions have no stored list, so their strip is set up without one.
                setUpPluginToolView(*bar, std::nullopt);
            }
        }
    }
    replaceCurrentPluginToolView(tool);
    // A browse view's own tool view belongs to the browse function's thumbnails.
    if (browseExtensionToolView_ && (type != ZRPluginTypeBrowse || browsMode_ == 2))
        hideBrowseExtensionToolView(browseExtensionToolView_);

    // The views show the files the function takes.
    docViewStateStack_->setLockState(true);
    // The file filter changes while the view state stack is locked. The unlock must follow on
    // every path, so nothing that can return early belongs between the two calls.
    setThumbnailDisplayFileType();
    docViewStateStack_->setLockState(false);
    for (const auto& v : thumbsViewArray_)
        if (v->dataSource())
            v->reloadData();
    // Beside another function the browse thumbnails are a strip of small ones.
    if (type != ZRPluginTypeBrowse)
        if (auto first = firstThumbnailView(); first && first->window())
            doPluginThumbSizeChange(pf::Size(60, 60));

    // Told once the view, the tool view and the filtered thumbnails are in place.
    plugin->pluginViewDidAdd();
    restoreNavigationAreaState();

    // The selection reaches the function on the next pass of the run loop, once its
    // set-up has returned.
    if (!handsNothingOver(type) && !backToEdit_) {
        // A virtual folder shown before goes on being shown under the new function.
        if (window_ && window_->isVisible() && sourceListArea_)
            if (auto* vf = sourceListArea_->virtualFolderView().get(); vf && vf->selectedVirtualFolderKind() != 0) {
                // The same kind is selected again and the click replayed, so the folder is listed
                // anew with the new function current.
                vf->selectVirtualFolder(vf->selectedVirtualFolderKind());
                vf->singleClick(this);
            }
        // Skipped when backToEdit_ is set, because doBackToPreviousFunction then schedules its own
        // hand-over with the saved file.
        scheduleHandOver();
    }
    pf::NotificationCenter::defaultCenter().postNotificationName_object(ZRBrowsNotification::zrActivePluginIsChangedNotification, this);
    setThumbnailIconsForPluginType(type);
    plugin->setupThumbnailView();
    if (type == ZRPluginTypeBrowse && browsMode_ == 1 && browseExtension_) {
        if (auto bar = TevBrowseExtensionAnswer::toolbarView(browseExtension_.get()))
            showBrowseExtensionToolView(bar);
        browseExtension_->browseExtensionBackToBrowse();
    }
    // Reached just by a switch that succeeded, so refused or failed functions are not counted.
    recordFunctionUsage(type, triggerTag);
    validateControlBarButtons();
    return true;
}

// Looks up the log code and flag of a function. On false both outputs are left untouched, so
// callers set them beforehand.
bool ZRBrowsWindowController::functionUsageEntry(std::int32_t type, std::int32_t triggerTag, std::int64_t* historyCode,
                                                 std::uint64_t* flag)
{
    struct Entry {
        std::int32_t type, trigger;
        std::int64_t history;
        std::uint64_t flag;
    };
    // Each flag is 1 shifted left by the code minus 100: code 105 gives 32, code 111 gives 2048. A
    // new row needs a code and a bit that no other row uses.
    static const Entry kEntries[] = {
        {4, 0, 100, 1},    {5, 0, 101, 2},    {9, 0, 102, 4},     {10, 0, 105, 32},   {14, 0, 111, 2048},
        {23, 0, 103, 8},   {34, 0, 104, 16},  {38, 0, 110, 1024}, {43, 0, 112, 4096}, {41, 2101, 106, 64},
        {41, 2102, 107, 128}, {41, 2207, 108, 256}, {41, 2103, 109, 512},
    };
    // The trigger counts for photo sharing alone, where several services share one type; for other
    // types it is ignored and the type decides.
    for (const auto& e : kEntries)
        if (e.type == type && (type != ZRPluginTypePhotoSharing || e.trigger == triggerTag)) {
            *historyCode = e.history;
            *flag = e.flag;
            return true;
        }
    return false;
}

void ZRBrowsWindowController::recordFunctionUsage(std::int32_t type, std::int32_t triggerTag)
{
    std::int64_t history = 0;
    std::uint64_t flag = 0;
    const bool counted = functionUsageEntry(type, triggerTag, &history, &flag);
    // Photo sharing commits even when its service is not one of the counted ones.
    if (!counted && type != ZRPluginTypePhotoSharing)
        return;
    // The user's stored agreement is handed to the log when it is opened.
    TevAccessLogDB log(userDefaults().boolForKey(TevAccessLogDB::kAgreementDefaultsKey));
    if (counted) {
        log.addLogDataFlagWithLogType_flag(2, flag);
        log.addHistoryData(history);
    }
    log.commit();
}

void ZRBrowsWindowController::setThumbnailDisplayFileType()
{
    // The mask comes from the host's current record, so this has to be called after
    // becomeCurrentPlugin or setInfo; earlier it would apply the old function's file types.
    const long mask = displayFileTypeMaskForPluginType_triggerTag(functionHost_->info().pluginType, functionHost_->info().triggerTag);
    // A view that already has the mask is left alone, which spares filtering it again.
    auto apply = [mask](TevKV3ThumbnailView& v) {
        if (v.displayFileType() == mask)
            return;
        v.setDisplayFileType(mask);
        v.applyFilter();
    };
    for (const auto& v : thumbsViewArray_)
        apply(*v);
    // A function may have a thumbnail view of its own, outside thumbsViewArray_, which needs the
    // same mask.
    if (functionHost_->plugin())
        if (auto own = functionHost_->plugin()->pluginThumbnailView())
            apply(*own);
}

// The plug-in, its class and its record with the trigger become the current function.
void ZRBrowsWindowController::becomeCurrentPlugin(const std::shared_ptr<ZRPlugin>& plugin, ZRPluginClass* cls,
                                                  std::int32_t triggerTag, std::uint32_t option)
{
    // Works on a copy of the class's record: trigger and option belong to this one start and not
    // to the class. The class must not be null here.
    ZRPluginInfo info = cls->getPluginInfo();
    info.triggerTag = triggerTag;
    info.option = option;
    functionHost_->becomeCurrent(plugin, info, cls);
}

// True when a browse function object was made. On false the window is still in browse mode, but
// the host then has a record without a function object, so code using the host's plugin must test
// it.
bool ZRBrowsWindowController::makeBrowseFunctionCurrent(std::int32_t triggerTag, std::uint32_t option)
{
    if (functionHost_->browseFunctionClass()) {
        if (ZRPluginRef browse = functionHost_->browseFunctionClass()->createPlugin()) {
            // Made current before its view and before the filter below, which reads the host's
            // record.
            becomeCurrentPlugin(browse, functionHost_->browseFunctionClass(), triggerTag, option);
            browsMode_ = 1;
            const pf::Rect frame = pluginParentView_ ? pluginParentView_->bounds() : pf::Rect();
            if (auto view = browse->initPluginWithFrame_andPath_parentObj(frame, std::nullopt, this);
                view && pluginParentView_)
                pluginParentView_->addSubview(view);
            if (auto m = browse->getPluginMenu(); m && *m)
                installPluginMenu(*m);
            // The views show every file again, not what a function that failed to start took.
            setThumbnailDisplayFileType();
            setThumbnailIconsForPluginType(ZRPluginTypeBrowse);
            browse->pluginViewDidAdd();
            pf::NotificationCenter::defaultCenter().postNotificationName_object(ZRBrowsNotification::zrPluginSetToBrowseNotification, this);
            pf::NotificationCenter::defaultCenter().postNotificationName_object(ZRBrowsNotification::zrActivePluginIsChangedNotification,
                                                                                this);
            return true;
        }
    }
    // The fallback without a function object: the type, form and mode say browsing, and the file
    // filter and icons are set to match.
    functionHost_->setInfo(ZRPluginInfo{ZRPluginTypeBrowse, ZRPluginFormInBrowseLayout1, triggerTag, option});
    browsMode_ = 1;
    setThumbnailDisplayFileType();
    setThumbnailIconsForPluginType(ZRPluginTypeBrowse);
    pf::NotificationCenter::defaultCenter().postNotificationName_object(ZRBrowsNotification::zrPluginSetToBrowseNotification, this);
    return false;
}

// Undoes what the set-up did: tool view, menu, layout, thumbnail view and pending timer. It reads
// the old function's record from the host, so the host must still hold it. Null does nothing.
void ZRBrowsWindowController::releasePluginObject(const std::shared_ptr<ZRPlugin>& plugin)
{
    if (!plugin)
        return;
    if (auto* bar = dynamic_cast<ZRToolbarPlaceholderView*>(functionHost_->toolView().get()))
        bar->chevronCloseNotifier(nullptr);
    if (functionHost_->toolView()) {
        // Taken out of the tool area first, as the reset drops the host's reference to the view.
        functionHost_->toolView()->removeFromSuperview();
        functionHost_->toolView().reset();
    }
    // The window's own buttons come back here; replaceCurrentPluginToolView hides them again if
    // the next function brings a tool view.
    setOwnToolStripHidden(false);
    pf::NotificationCenter::defaultCenter().postNotificationName_object(ZRBrowsNotification::zrToolbarChevronMenuRequireCloseNotification,
                                                                        this);
    const std::int32_t type = functionHost_->info().pluginType;

    // History, and the image view's file kept for the back command.
    if (type == ZRPluginTypeBrowse && browsMode_ == 2) {
        // The image view is a page of the browse function, so it is recorded under the image
        // editor type. doBackToPreviousFunction looks for exactly that to reopen the page.
        functionHost_->pushHistory(ZRPluginTypeImageEditor);
        setSavedEditPath(plugin->imagePath().value_or(""));
        setSavedEditOriginalPath(plugin->imageOriginalPath().value_or(""));
        setSavedEditPairedPath({});
        // The saved file also becomes the selection, so the next function receives the file that
        // was on show.
        setSelectedPaths_originalPaths_pairedPaths({savedEditPath_}, {savedEditOriginalPath_}, {savedEditPairedPath_});
    } else {
        // From the thumbnail page the selection is collected now, before the views change, for the
        // next function's hand-over.
        functionHost_->pushHistory(type);
        if (type == ZRPluginTypeBrowse)
            keepSelectionOfActiveView();
    }

    // Done while the host still remembers the old menu, as that is how installPluginMenu finds
    // what to remove.
    installPluginMenu(nullptr);

    if (type == ZRPluginTypeBrowse) {
        // Reverses the browse branch of the set-up: the thumbnails change mode and the parent view
        // returns to the split view, ready for a function beside them.
        changeThumbnailViewMode(2);
        if (pluginParentView_ && splitView_ && pluginParentView_->superview() != splitView_.get()) {
            pluginParentView_->removeFromSuperview();
            splitView_->addSubview(pluginParentView_);
        }
        if (pluginParentView_)
            for (auto sub : std::vector<std::shared_ptr<pf::View>>(pluginParentView_->subviews()))
                sub->removeFromSuperview();
    } else if (isWholeDisplayForm(functionHost_->info().pluginForm)) {
        if (displayView_ && splitView_ && functionHost_->view() &&
            functionHost_->view()->superview() == displayView_.get()) {
            // The split view takes the function view's bounds before the swap and is fitted to the
            // display view's size after it.
            splitView_->setFrame(functionHost_->view()->bounds());
            displayView_->replaceSubview_with(functionHost_->view().get(), splitView_);
            splitView_->setFrameSize(displayView_->bounds().size);
        }
        // Leaving a function other than browse empties the selection. Unless something fills it
        // before the timer fires, the next hand-over finds no paths and does nothing.
        setSelectedPaths_originalPaths_pairedPaths({}, {}, {});
    } else {
        setSelectedPaths_originalPaths_pairedPaths({}, {}, {});
        plugin->removeThumbnailView();
        if (pluginParentView_ && !pluginParentView_->subviews().empty())
            pluginParentView_->subviews().front()->removeFromSuperview();
    }
    functionHost_->view().reset();
    if (type == ZRPluginTypeBackup)
        replaceTreeViewForRevertToBackup();

    // Nothing aimed at the retired function may reach it any more.
    if (slideshow_ && slideshow_->effect()->delegate() == plugin.get())
        slideshow_->effect()->setDelegate(nullptr);
    if (handOverTimer_) {
        // Invalidated as well as dropped, since a scheduled timer could still fire after this
        // reference is gone.
        handOverTimer_->invalidate();
        handOverTimer_.reset();
    }
    // From here the function counts as retired, which addObjectPathToPluginWithTimer checks before
    // it hands anything over.
    plugin->retirePlugin();
    // Released at the end of this pass of the run loop.
    pf::mainQueue().async([keep = plugin]() mutable { keep.reset(); });
}

// Filters the kept selection by what the current function accepts, tells the user about files left
// out, then gives it the rest.
void ZRBrowsWindowController::addObjectPathToPluginWithTimer(pf::Timer*)
{
    // Cleared first: an alert below may let the run loop turn, and a hand-over scheduled meanwhile
    // must not be wiped out at the end.
    handOverTimer_.reset();
    // A copy of the pointer, which keeps the function alive during the alerts and allows the
    // comparison after them.
    auto plugin = functionHost_->plugin();
    if (!plugin || selectedPaths_.empty())
        return;
    const std::int32_t type = functionHost_->info().pluginType;
    bool filtered = false;
    std::vector<std::string> originals;
    // The originals are passed along just when there is one for each path. With 3 paths and 2
    // originals the entries could not be matched, so the filter gets null. The paired paths follow
    // the same rule.
    const std::vector<std::string>* originalsIn = selectedOriginalPaths_.size() == selectedPaths_.size()
                                                      ? &selectedOriginalPaths_
                                                      : nullptr;
    const std::vector<std::string>* pairedIn =
        selectedPairedPaths_.size() == selectedPaths_.size() ? &selectedPairedPaths_ : nullptr;
    std::vector<std::string> accepted =
        filterFileType_originalPaths_pairedThumbs_byPluginType_isFiltered_filteredOriginalPaths(
            selectedPaths_, originalsIn, pairedIn, type, &filtered, &originals);

    // Video upload shows every message that applies, one after another. Other functions show at
    // most one, with the rejected files first, then the panorama and the missing file.
    if (type == ZRPluginTypeVideoUpload) {
        if (filtered)
            showMessageAlert("IDGM_ERR_ADDFILE");
        if (ytFileSizeError_) {
            showMessageAlert("IDGM_KV2_ERROR_LIMIT_FILE_SIZE_FOR_YOUTUBE");
            // These flags are members and outlast this call, so each is cleared once its message
            // has been shown.
            ytFileSizeError_ = false;
        }
        if (missLink_) {
            showMessageAlert("IDGM_KL3_ERR_ADD_MISSINGFILE");
            missLink_ = false;
        }
    } else if (filtered) {
        showMessageAlert("IDGM_ERR_ADDFILE");
    } else if (panoError_) {
        showMessageAlert("IDGM_NOT_PANORAMA");
        panoError_ = false;
    } else if (missLink_) {
        showMessageAlert("IDGM_KL3_ERR_ADD_MISSINGFILE");
        missLink_ = false;
    }
    // An alert may have let the run loop turn: the function must still be current.
    if (plugin != functionHost_->plugin() || plugin->isRetired())
        return;
    if (type == ZRPluginTypeBrowse && browsMode_ == 2) {
        // The image view shows a file's edited version where the catalogue keeps one.
        std::vector<std::string> shown = originals;
        // Entries are replaced in place, so entry i of the shown list and of the originals stay
        // the same file; where there is no edited version the two are equal.
        for (auto& p : shown)
            if (auto edited = TevDatabase::editCacheFileForFile(p))
                p = *edited;
        // The image view has its paths set, while other functions have them added to what they
        // hold. In both cases the call with originals comes first and the plain one second.
        plugin->setObjectPaths_originalPaths_sender(shown, originals, this);
        plugin->setObjectPath_sender(accepted, this);
    } else {
        plugin->addObjectPaths_originalPaths_sender(accepted, originals, this);
        plugin->addObjectPath_sender(accepted, this);
    }
}

void ZRBrowsWindowController::doBackToPreviousFunction()
{
    // Read before the switch, because releasePluginObject pushes the function being left onto the
    // same history.
    const std::int32_t top = lastPluginHistoryItem();
    if (top == ZRPluginTypeImageEditor) {
        // Back into the browse function's image view with the file it showed.
        backToEdit_ = true;
        // While backToEdit_ is set the switch schedules no hand-over of its own. The flag has to
        // be cleared on the failing path as well, or later switches would hand nothing over.
        if (!setPluginObj_triggerTag_option(nullptr, 0, 0) || functionHost_->info().pluginType != ZRPluginTypeBrowse) {
            backToEdit_ = false;
            return;
        }
        removeLastPluginHistory();
        doBrowsChangeToViewMode(nullptr);
        backToEdit_ = false;
        if (window_ && window_->isVisible())
            refreshTreeView();
        // Set after the switch, since retiring the previous function emptied or replaced the
        // selection.
        setSelectedPaths_originalPaths_pairedPaths({savedEditPath_}, {savedEditOriginalPath_}, {savedEditPairedPath_});
        scheduleHandOver();
        // The saved paths are cleared once they have been copied into the selection above.
        setSavedEditPath({});
        setSavedEditPairedPath({});
        functionHost_->clearHistory();
        return;
    }
    // Kept from before the switch; afterwards the host names the new function.
    const std::int32_t left = functionHost_->info().pluginType;
    const bool switched = top == ZRPluginTypeBrowse ? setPluginObj_triggerTag_option(nullptr, 0, 0)
                                                     : setPluginObjWithPluginType_triggerTag_option(top, 0, 0);
    // A false answer alone does not end the way back: if the wanted type is current anyway, or
    // there is no function object at all, the history is still cleared below.
    if (!switched && functionHost_->plugin() && functionHost_->info().pluginType != top)
        return; // refused (the current function vetoed): the history stays
    removeLastPluginHistory();
    if (left == ZRPluginTypeLightBox) {
        browsMode_ = 2;
        doBrowsChangeMode(nullptr);
    }
    functionHost_->clearHistory();
}

void ZRBrowsWindowController::setOwnToolStripHidden(bool hidden)
{
    // A function's tool view takes the place of the window's own buttons.
    for (const auto& b : toolbar_->buttons())
        b->setHidden(hidden);
}

void ZRBrowsWindowController::validatePluginToolViewButtons()
{
    // The function's tool view and a browse view's own one.
    for (const auto& view : {functionHost_->toolView(), browseExtensionToolView_}) {
        // A missing view and one of another kind both give null here and are passed over.
        auto* bar = dynamic_cast<ZRToolbarPlaceholderView*>(view.get());
        if (!bar)
            continue;
        for (const auto& record : bar->getCurrentToolbarItemInfo())
            if (auto b = bar->buttonWithTag(ZRToolbarPlaceholderView::tagOfRecord(record))) {
                // The button is put to the menu rules through a temporary item with its title and
                // tag, so strip and menu follow the same conditions.
                pf::MenuItem probe(b->title(), "doPluginToolButton:");
                probe.setTag(b->tag());
                // An item the function acts on itself is on when the function says so;
                // any other follows the window's rules.
                if (bar->hasItemAction() && view == functionHost_->toolView() && functionHost_->plugin() &&
                    functionHost_->plugin()->validatePluginMenuItem(probe).value_or(false)) {
                    b->setEnabled(true);
                    continue;
                }
                // Here no answer means enabled, whereas for the function above no answer means
                // that it does not claim the item.
                b->setEnabled(validateMenuItem(probe).value_or(true));
            }
    }
}

void ZRBrowsWindowController::startBrowseFunction() {
    // The browse function becomes current, then the last folder is shown.
    setPluginObj(nullptr);
    // The flag says the properties are shown but the view is in no window. The flag is set to
    // false first, so that the show and hide command starts from hidden and brings the view up.
    if (getPropertyView() && isPropertyShow_ && !getPropertyView()->window()) {
        isPropertyShow_ = false;
        doPropertyShowHide(nullptr);
    }
    if (defaults_->boolForKey("zrUDBrowsSelectionBoxBrowseStateKey")) {
        // The same turn as above: the stored state is cleared before the command that shows the
        // box.
        defaults_->setBool_forKey(false, "zrUDBrowsSelectionBoxBrowseStateKey");
        doSelectionBoxShowHide(nullptr);
    }
    restoreNavigationAreaState();
    restoreSplitPositions();
    // The stored selection is collected before showFolder is called below; entries that are not
    // strings are left out.
    pendingSelection_.clear();
    pf::Value selected = defaults_->objectForKey(ZRBrowsDefaultsKey::zrUDBrowsLastSelectedPaths);
    if (selected.isArray())
        for (const auto& p : selected.arrayValue())
            if (p.isString()) pendingSelection_.push_back(p.stringValue());
    std::string folder = defaults_->stringForKey("zrBWOpenDirPathKey");
    // Without a stored folder (or when it is gone): Pictures, else the home folder.
    if (folder.empty() || !pf::FileManager::defaultManager().isDirectoryAtPath(folder)) {
        folder = pf::folderPath(pf::FolderKind::Pictures);
        if (folder.empty() || !pf::FileManager::defaultManager().isDirectoryAtPath(folder)) folder = pf::homeDirectory();
    }
    // The folder tree shows which folder this is (and the close keeps it from the tree).
    if (FolderView* tree = bwcFolderView()) (void)tree->select(folder);
    showFolder(folder);
    validateControlBarButtons();
}

// Turns the stored tags into the records the strip offers, in stored order. Nothing stored gives
// nullopt, which differs from a list whose tags are all unknown: that one comes back empty.
std::optional<pf::Array> ZRBrowsWindowController::savedToolbarItems(const ZRToolbarPlaceholderView& bar,
                                                                   const std::string& key) const
{
    const pf::Array saved = defaults_->arrayForKey(key);
    if (saved.empty())
        return std::nullopt;
    pf::Array records;
    for (const auto& t : saved) {
        // The tag -1 is a separator and has no record among the strip's items.
        if (t.integerValue() == -1) {
            records.push_back(ZRToolbarPlaceholderView::separatorRecord());
            continue;
        }
        // A tag the strip does not offer adds nothing. If 12 is offered and 99 is not, a stored
        // 12, -1, 99 gives the record of 12 and a separator.
        for (const auto& r : bar.getAllToolbarItemInfo())
            if (ZRToolbarPlaceholderView::tagOfRecord(r) == int(t.integerValue())) {
                records.push_back(r);
                break;
            }
    }
    return records;
}

// Sets up a strip in the size and text style of the window's own toolbar; items without a value
// means that no stored list applies.
void ZRBrowsWindowController::setUpPluginToolView(ZRToolbarPlaceholderView& bar, const std::optional<pf::Array>& items)
{
    const pf::Rect toolArea = toolbar_->toolArea().bounds();
    bar.initToolbarView();
    bar.setupToolbar_infoArray_needLabel_buttonSize(toolArea, items, toolbar_->isTextShown(), toolbar_->buttonSize());
    // The action holds a plain pointer to this controller, so the strip must not fire it after the
    // controller is gone.
    bar.setItemAction([this](pf::Object* sender) { doPluginToolButton_tag(sender, 0); });
}

void ZRBrowsWindowController::replaceCurrentPluginToolView(const std::shared_ptr<pf::View>& tool)
{
    // For the view already in place, or none before and after, the own buttons alone are brought
    // into line.
    if (tool == functionHost_->toolView()) {
        setOwnToolStripHidden(tool != nullptr);
        return;
    }
    if (tool) {
        pf::View& toolArea = toolbar_->toolArea();
        tool->setFrame(toolArea.bounds());
        // A swap needs the old view to be in the tool area; if it sits elsewhere or is missing,
        // the new one is added.
        if (functionHost_->toolView() && functionHost_->toolView()->superview() == &toolArea)
            toolArea.replaceSubview_with(functionHost_->toolView().get(), tool);
        else
            toolArea.addSubview(tool);
    } else if (functionHost_->toolView()) {
        functionHost_->toolView()->removeFromSuperview();
    }
    // Stored before the buttons are validated, because validatePluginToolViewButtons reads the
    // tool view from the host.
    functionHost_->toolView() = tool;
    setOwnToolStripHidden(tool != nullptr);
    validatePluginToolViewButtons();
}

// Fills the three parallel lists from the active view. Without an active view they stay empty, so
// an older selection cannot be handed over.
void ZRBrowsWindowController::keepSelectionOfActiveView()
{
    setSelectedPaths_originalPaths_pairedPaths({}, {}, {});
    auto view = activeThumbnailView();
    if (!view)
        return;
    auto keep = [this](const TevKV3ThumbnailRef& t) {
        // Taken for one entry at a time. setSelectedPaths_originalPaths_pairedPaths takes the same
        // lock itself, and a std::mutex must not be locked twice by one thread.
        std::lock_guard<std::mutex> lock(propertyLock_);
        // A thumbnail without a full path still adds an entry, an empty one, so the three lists
        // stay equal in length. A missing partner is handled the same way.
        selectedPaths_.push_back(t->fullPath().empty() ? std::string() : t->cacheFullPath());
        selectedOriginalPaths_.push_back(t->fullPath());
        auto partner = t->pairedThumbnail();
        selectedPairedPaths_.push_back(partner ? partner->fullPath() : std::string());
    };
    for (const auto& t : view->selectedThumbnailsSetIgnoreFilter(false)) {
        if (!t)
            continue;
        // A group stands for its members: one single file and a group of three give four entries,
        // and the group itself gives none.
        if (t->kind() == kTevThumbKindGroup) {
            for (const auto& m : t->memberThumbnails())
                if (m)
                    keep(m);
        } else {
            keep(t);
        }
    }
}

void ZRBrowsWindowController::scheduleHandOver()
{
    // A zero-interval timer: the current function only, and only while it stays current.
    std::weak_ptr<ZRPlugin> target = functionHost_->plugin();
    // The timer fires once, on a later pass of the run loop. Its weak reference does not keep a
    // retired function alive.
    handOverTimer_ = pf::Timer::scheduledTimerWithTimeInterval_target_repeats(
        0, functionHost_->plugin().get(),
        [this, target](pf::Timer& t) {
            // The function must both exist and still be the current one; if another has taken its
            // place, the paths are not handed over.
            if (auto p = target.lock(); p && p == functionHost_->plugin())
                addObjectPathToPluginWithTimer(&t);
        },
        false);
}
