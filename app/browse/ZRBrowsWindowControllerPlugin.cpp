// Function switching: making a function current, retiring the previous one, the
// hand-over of the selection on the next run-loop pass and the function history.
#include "app/browse/ZRBrowsWindowController.h"

#include "platform/MainQueue.h"
#include "platform/RunLoop.h"
#include "platform/Timer.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/SplitView.h"
#include "platform/ui/View.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/plugin/ZRPlugin.h"
#include "sdk/plugin/ZRToolbarPlaceholderView.h"
#include "sdk/plugin/ZRUtilsCheckURL.h"
#include "sdk/slideshow/KVSlideshowController.h"
#include "sdk/ui/TevKV3View.h"
#include "sdk/ui/ZRHorizontalSplitView.h"
#include "sdk/ui/ZRUtilitiesDialog.h"

#include <algorithm>

namespace {

ZRPluginClass* pluginClassOf(const std::shared_ptr<pf::Bundle>& bundle)
{
    return bundle ? dynamic_cast<ZRPluginClass*>(bundle->principalClass()) : nullptr;
}

bool isWholeDisplayForm(std::int32_t form)
{
    return form != ZRPluginFormInBrowseLayout1 && form != ZRPluginFormInBrowseLayout2;
}

// Types that get no hand-over of the selection.
bool handsNothingOver(std::int32_t type)
{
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
    ZRUtilitiesDialog dialog;
    if (!dialog.loadDialogType(ZRUtilitiesDialog::kMessageAlertType))
        return;
    dialog.setFromWindow(window_.get());
    auto* loc = ZRLocalize::getLocalizeObject();
    dialog.doAlert(loc ? loc->getLocalizedString(textID) : textID);
}

void ZRBrowsWindowController::installPluginMenu(const std::shared_ptr<pf::Menu>& menu)
{
    if (!mainMenu_)
        return;
    if (currentPluginMenu_) {
        const long i = mainMenu_->indexOfItemWithSubmenu(currentPluginMenu_.get());
        if (i >= 0)
            mainMenu_->removeItemAtIndex(i);
        currentPluginMenu_.reset();
    }
    if (!menu)
        return;
    auto holder = pf::MenuItem::itemWithTitle(menu->title());
    holder->setSubmenu(menu);
    // After the first (application) menu, where the function's menu belongs.
    mainMenu_->insertItem_atIndex(holder, std::min<long>(1, mainMenu_->numberOfItems()));
    currentPluginMenu_ = menu;
}

bool ZRBrowsWindowController::hasPendingHandOver() const
{
    return handOverTimer_ && handOverTimer_->isValid();
}

void ZRBrowsWindowController::setSelectedPaths_originalPaths_pairedPaths(const std::vector<std::string>& paths,
                                                                         const std::vector<std::string>& originals,
                                                                         const std::vector<std::string>& pairedPaths)
{
    selectedPaths_ = paths;
    selectedOriginalPaths_ = originals;
    selectedPairedPaths_ = pairedPaths;
}

bool ZRBrowsWindowController::setPluginObjWithPluginType_triggerTag_option(std::int32_t type, std::int32_t triggerTag,
                                                                           std::uint32_t option)
{
    std::shared_ptr<pf::Bundle> bundle = pluginBundleProvider_ ? pluginBundleProvider_(type) : nullptr;
    if (!bundle && type != ZRPluginTypeBrowse)
        return false; // no such function: the window stays as it is
    return setPluginObj_triggerTag_option(bundle, triggerTag, option);
}

bool ZRBrowsWindowController::setPluginObj_triggerTag_option(const std::shared_ptr<pf::Bundle>& bundle,
                                                             std::int32_t triggerTag, std::uint32_t option)
{
    ZRPluginClass* cls = bundle ? pluginClassOf(bundle) : browseFunctionClass_;

    // Usable files and the network, asked of the class before anything changes.
    if (cls && !cls->pluginCheckUsableThumbnailsAvailable(thumbsViewArray_)) {
        showMessageAlert("IDGM_KL3_NO_SUPPORT_FILE");
        return false;
    }
    if (cls && cls->checkPluginNeedsInternet()) {
        const std::string url = defaults_->optionalStringForKey(kTevUDInternetCheckURL).value_or(kTevInternetCheckURLDefault);
        if (auto err = ZRUtilsCheckURLConnection(url); err && ZRUtilsCheckURLIsBadResponse(*err)) {
            showMessageAlert("IDIS_ERR_CONNECT_TO_INTERNET");
            return false;
        }
    }
    pf::NotificationCenter::defaultCenter().postNotificationName_object("zrToolbarChevronMenuRequireCloseNotification",
                                                                        this);
    if (pluginObject_) {
        if (auto finish = pluginObject_->pluginWillFinish(); finish && !*finish)
            return false;
    }
    saveNavigationAreaState();

    if (pluginObject_) {
        auto old = pluginObject_;
        releasePluginObject(old);
    }
    pluginObject_.reset();
    currentPluginClass_ = nullptr;

    isPluginTransfer_ = bundle && bundle->bundlePath().find("ZRGetImagePlugin") != std::string::npos;
    ZRPluginRef plugin = cls ? cls->createPlugin() : nullptr;
    if (!plugin) {
        // A function that cannot be made leaves the window with the browse function
        // rather than with none.
        if (bundle) {
            makeBrowseFunctionCurrent(0, 0);
            return false;
        }
        // Without a browse function library the window browses with its own layout.
        return makeBrowseFunctionCurrent(triggerTag, option) || !browseFunctionClass_;
    }
    plugin->setPluginBundle(bundle);

    ZRPluginInfo info = cls->getPluginInfo();
    info.triggerTag = triggerTag;
    info.option = option;
    pluginObject_ = plugin;
    currentPluginClass_ = cls;
    curPluginInfo_ = info;
    const std::int32_t type = info.pluginType;

    pf::NotificationCenter::defaultCenter().postNotificationName_object(
        type == ZRPluginTypeBrowse ? "zrPluginSetToBrowseNotification" : "zrPluginSetToNotBrowseNotification", this);
    isPropertyShowAtXLB_ = false;

    // Layout.
    if (type == ZRPluginTypeBrowse) {
        browsMode_ = 1;
        const pf::Rect frame = pluginParentView_ ? pluginParentView_->bounds() : pf::Rect();
        auto view = plugin->initPluginWithFrame_andPath_parentObj(frame, std::nullopt, this);
        pluginObject_ = plugin;
        curPluginInfo_ = info;
        if (view && pluginParentView_)
            pluginParentView_->addSubview(view);
        if (pluginParentView_) {
            pluginParentView_->setMiniWidth(570);
            if (pluginParentView_->superview() == splitView_.get())
                pluginParentView_->removeFromSuperview();
        }
        isFirstPlugin_ = false;
    } else if (isWholeDisplayForm(info.pluginForm)) {
        const pf::Rect frame = displayView_ ? displayView_->bounds() : pf::Rect();
        auto view = plugin->initPluginWithFrame_andPath_parentObj(frame, std::nullopt, this);
        pluginObject_ = plugin;
        curPluginInfo_ = info;
        if (view && displayView_) {
            if (splitView_ && splitView_->superview() == displayView_.get())
                displayView_->replaceSubview_with(splitView_.get(), view);
            else
                displayView_->addSubview(view);
        }
        currentPluginView_ = view;
    } else {
        const pf::Rect frame = pluginParentView_ ? pluginParentView_->bounds() : pf::Rect();
        auto view = plugin->initPluginWithFrame_andPath_parentObj(frame, std::nullopt, this);
        pluginObject_ = plugin;
        curPluginInfo_ = info;
        if (view && pluginParentView_)
            pluginParentView_->addSubview(view);
        currentPluginView_ = view;
        isFirstPlugin_ = false;
        plugin->addThumbnailView(activeThumbnailView());
    }

    // Menu.
    std::shared_ptr<pf::Menu> menu;
    if (auto m = plugin->getPluginMenu(); m && *m)
        menu = *m;
    if (menu && type != ZRPluginTypeBrowse)
        plugin->assignShortCutOfMenuItems(*menu);
    installPluginMenu(menu);

    // Tool view.
    std::shared_ptr<pf::View> tool;
    const pf::Rect toolArea = pluginToolViewParent_ ? pluginToolViewParent_->bounds() : pf::Rect();
    if (auto t = plugin->initPluginToolWithFrame_parentObj(toolArea, this))
        tool = *t;
    plugin->pluginMenuDidInstall();
    if (tool) {
        if (auto* bar = dynamic_cast<ZRToolbarPlaceholderView*>(tool.get())) {
            std::optional<pf::Array> items;
            if (type == ZRPluginTypeBrowse) {
                const pf::Array saved = defaults_->arrayForKey("zrUDCustomizedBrowseToolbarItems");
                if (!saved.empty()) {
                    pf::Array records;
                    for (const auto& t : saved)
                        for (const auto& r : bar->getAllToolbarItemInfo())
                            if (ZRToolbarPlaceholderView::tagOfRecord(r) == int(t.integerValue())) {
                                records.push_back(r);
                                break;
                            }
                    items = records;
                }
            }
            bar->initToolbarView();
            bar->setupToolbar_infoArray_needLabel_buttonSize(toolArea, items, isToolbarTextShow_, toolbarButtonSize_);
            bar->setItemAction([this](pf::Object* sender) { doPluginToolButton_tag(sender, 0); });
        }
        if (pluginToolViewParent_) {
            if (currentPluginToolView_ && currentPluginToolView_->superview() == pluginToolViewParent_.get())
                pluginToolViewParent_->replaceSubview_with(currentPluginToolView_.get(), tool);
            else
                pluginToolViewParent_->addSubview(tool);
        }
        currentPluginToolView_ = tool;
    } else if (currentPluginToolView_) {
        currentPluginToolView_->removeFromSuperview();
        currentPluginToolView_.reset();
    }

    plugin->pluginViewDidAdd();
    restoreNavigationAreaState();

    // The selection reaches the function on the next pass of the run loop, once its
    // set-up has returned.
    if (!handsNothingOver(type) && !backToEdit_) {
        std::weak_ptr<ZRPlugin> target = plugin;
        handOverTimer_ = pf::Timer::scheduledTimerWithTimeInterval_target_repeats(
            0, plugin.get(),
            [this, target](pf::Timer& t) {
                if (auto p = target.lock(); p && p == pluginObject_)
                    addObjectPathToPluginWithTimer(&t);
            },
            false);
    }
    pf::NotificationCenter::defaultCenter().postNotificationName_object("zrActivePluginIsChangedNotification", this);
    plugin->setupThumbnailView();
    return true;
}

bool ZRBrowsWindowController::makeBrowseFunctionCurrent(std::int32_t triggerTag, std::uint32_t option)
{
    if (browseFunctionClass_) {
        if (ZRPluginRef browse = browseFunctionClass_->createPlugin()) {
            ZRPluginInfo info = browseFunctionClass_->getPluginInfo();
            info.triggerTag = triggerTag;
            info.option = option;
            pluginObject_ = browse;
            currentPluginClass_ = browseFunctionClass_;
            curPluginInfo_ = info;
            browsMode_ = 1;
            const pf::Rect frame = pluginParentView_ ? pluginParentView_->bounds() : pf::Rect();
            if (auto view = browse->initPluginWithFrame_andPath_parentObj(frame, std::nullopt, this);
                view && pluginParentView_)
                pluginParentView_->addSubview(view);
            if (auto m = browse->getPluginMenu(); m && *m)
                installPluginMenu(*m);
            browse->pluginViewDidAdd();
            pf::NotificationCenter::defaultCenter().postNotificationName_object("zrPluginSetToBrowseNotification", this);
            pf::NotificationCenter::defaultCenter().postNotificationName_object("zrActivePluginIsChangedNotification",
                                                                                this);
            return true;
        }
    }
    curPluginInfo_ = ZRPluginInfo{ZRPluginTypeBrowse, ZRPluginFormInBrowseLayout1, triggerTag, option};
    browsMode_ = 1;
    pf::NotificationCenter::defaultCenter().postNotificationName_object("zrPluginSetToBrowseNotification", this);
    return false;
}

void ZRBrowsWindowController::releasePluginObject(const std::shared_ptr<ZRPlugin>& plugin)
{
    if (!plugin)
        return;
    if (auto* bar = dynamic_cast<ZRToolbarPlaceholderView*>(currentPluginToolView_.get()))
        bar->chevronCloseNotifier(nullptr);
    if (currentPluginToolView_) {
        currentPluginToolView_->removeFromSuperview();
        currentPluginToolView_.reset();
    }
    pf::NotificationCenter::defaultCenter().postNotificationName_object("zrToolbarChevronMenuRequireCloseNotification",
                                                                        this);
    const std::int32_t type = curPluginInfo_.pluginType;

    // History, and the image view's file kept for the back command.
    if (type == ZRPluginTypeBrowse && browsMode_ == 2) {
        pluginHistory_.push_back(ZRPluginTypeImageEditor);
        savedEditPath_ = plugin->imagePath().value_or("");
        savedEditOriginalPath_ = plugin->imageOriginalPath().value_or("");
        savedEditPairedPath_.clear();
        selectedPaths_ = {savedEditPath_};
        selectedOriginalPaths_ = {savedEditOriginalPath_};
        selectedPairedPaths_ = {savedEditPairedPath_};
    } else {
        pluginHistory_.push_back(type);
    }

    installPluginMenu(nullptr);

    if (type == ZRPluginTypeBrowse) {
        if (pluginParentView_ && splitView_ && pluginParentView_->superview() != splitView_.get()) {
            pluginParentView_->removeFromSuperview();
            splitView_->addSubview(pluginParentView_);
        }
        if (pluginParentView_)
            for (auto sub : std::vector<std::shared_ptr<pf::View>>(pluginParentView_->subviews()))
                sub->removeFromSuperview();
    } else if (isWholeDisplayForm(curPluginInfo_.pluginForm)) {
        if (displayView_ && splitView_ && currentPluginView_ &&
            currentPluginView_->superview() == displayView_.get()) {
            splitView_->setFrame(currentPluginView_->bounds());
            displayView_->replaceSubview_with(currentPluginView_.get(), splitView_);
            splitView_->setFrameSize(displayView_->bounds().size);
        }
        selectedPaths_.clear();
        selectedOriginalPaths_.clear();
        selectedPairedPaths_.clear();
    } else {
        selectedPaths_.clear();
        selectedOriginalPaths_.clear();
        selectedPairedPaths_.clear();
        plugin->removeThumbnailView();
        if (pluginParentView_ && !pluginParentView_->subviews().empty())
            pluginParentView_->subviews().front()->removeFromSuperview();
    }
    currentPluginView_.reset();

    // Nothing aimed at the retired function may reach it any more.
    if (slideshow_ && slideshow_->effect()->delegate() == plugin.get())
        slideshow_->effect()->setDelegate(nullptr);
    if (handOverTimer_) {
        handOverTimer_->invalidate();
        handOverTimer_.reset();
    }
    plugin->retirePlugin();
    // Released at the end of this pass of the run loop.
    pf::mainQueue().async([keep = plugin]() mutable { keep.reset(); });
}

void ZRBrowsWindowController::addObjectPathToPluginWithTimer(pf::Timer*)
{
    handOverTimer_.reset();
    auto plugin = pluginObject_;
    if (!plugin || selectedPaths_.empty())
        return;
    const std::int32_t type = curPluginInfo_.pluginType;
    bool filtered = false;
    std::vector<std::string> originals;
    const std::vector<std::string>* originalsIn = selectedOriginalPaths_.size() == selectedPaths_.size()
                                                      ? &selectedOriginalPaths_
                                                      : nullptr;
    const std::vector<std::string>* pairedIn =
        selectedPairedPaths_.size() == selectedPaths_.size() ? &selectedPairedPaths_ : nullptr;
    std::vector<std::string> accepted =
        filterFileType_originalPaths_pairedThumbs_byPluginType_isFiltered_filteredOriginalPaths(
            selectedPaths_, originalsIn, pairedIn, type, &filtered, &originals);

    if (type == ZRPluginTypeVideoUpload) {
        if (filtered)
            showMessageAlert("IDGM_ERR_ADDFILE");
        if (ytFileSizeError_) {
            showMessageAlert("IDGM_KV2_ERROR_LIMIT_FILE_SIZE_FOR_YOUTUBE");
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
    if (plugin != pluginObject_ || plugin->isRetired())
        return;
    if (type == ZRPluginTypeBrowse && browsMode_ == 2) {
        plugin->setObjectPaths_originalPaths_sender(originals, originals, this);
        plugin->setObjectPath_sender(accepted, this);
    } else {
        plugin->addObjectPaths_originalPaths_sender(accepted, originals, this);
        plugin->addObjectPath_sender(accepted, this);
    }
}

void ZRBrowsWindowController::doBackToPreviousFunction()
{
    const std::int32_t top = lastPluginHistoryItem();
    const bool toImageView = top == ZRPluginTypeImageEditor;
    bool switched = false;
    if (top == ZRPluginTypeBrowse || toImageView) {
        if (toImageView) {
            selectedPaths_ = {savedEditPath_};
            selectedOriginalPaths_ = {savedEditOriginalPath_};
            selectedPairedPaths_ = {savedEditPairedPath_};
        }
        switched = setPluginObj_triggerTag_option(nullptr, 0, 0);
        if (switched && toImageView && pluginObject_ && pluginObject_->answersChangeBrowsMode())
            doBrowsChangeModeWithSelectedPath_originalPath(&savedEditPath_, &savedEditOriginalPath_);
    } else {
        switched = setPluginObjWithPluginType_triggerTag_option(top, 0, 0);
    }
    if (!switched && pluginObject_ && curPluginInfo_.pluginType != top)
        return; // refused (the current function vetoed): the history stays
    removeLastPluginHistory();
    pluginHistory_.clear();
}
