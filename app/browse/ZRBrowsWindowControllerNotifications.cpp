// The observers of the browse window: the names handed to the central
// dispatcher notified, and the observers with handlers of their own.
#include "app/browse/ZRBrowsWindowController.h"
#include "app/browse/ZRBrowsCatalogueNotices.h"
#include "app/browse/ZRBrowsFunctionHost.h"
#include "app/browse/ZRBrowsSortFilter.h"
#include "app/browse/ZRBrowsStatusBar.h"

#include "app/browse/ZRBrowsWindowControllerPrivate.h"
#include "app/properties/TevPropertyViewController.h"
#include "app/navigation/TevSourceListArea.h"
#include "app/navigation/ZRVirtualFolderView.h"
#include "platform/Path.h"
#include "platform/MainQueue.h"
#include "platform/ui/Button.h"
#include "sdk/folderview/FolderView.h"
#include "sdk/plugin/ZRPlugin.h"
#include "sdk/plugin/ZRToolbarPlaceholderView.h"
#include "platform/UserDefaults.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSourceDirectory.h"
#include "sdk/ui/ZRSkin.h"

#include <map>

namespace {

// One observed name and the action it stands for. The handler text is what
// dispatcherHandlerForName() reports; notified() does not read it but compares names itself. A new
// row therefore gets observed at once, yet has no effect until notified() or one of its families
// has a branch for it.
struct DispatchRow {
    const char* name;
    const char* handler; // "" when the name has no effect
};

// Registration order; the first block, then (after the skin observer) the second.
const DispatchRow kDispatchFirst[] = {
    {"ClickedThumbnailNotification", "thumbnailEvent"},
    {"DoubleclickedThumbnailNotification", "thumbnailEvent"},
    {"DoAnimationFlagChangeNotification", ""},
    {"DeleteKeyDownInExtThumbnailNotification", "doFileDelete:"},
    {"PasetFileToThumbnailViewNotification", "pasteFilesFromPasteboardNotification:"},
    {"zrRequireRefreshTreeviewNotification", "doRefresh:"},
    {"zrRequireRefreshTreeviewWithPathNotification", "zrActionFolderViewClicked:"},
    {"SelectThumbObjectNotification", ""},
    {"UnselectThumbObjectNotification", ""},
    {"DeleteThumbnailsNotification", "validateControlBarButtons"},
    {"zrNeedUpdateThumbnails", "doRefresh:"},
    {ZRBrowsNotification::zrBrowseIncludeSubFolderNotification, "doRefresh:"},
    {"KVSimpleDBDidMountNotification", "doRefresh:"},
    {"KVSimpleDBDidUnmountNotification", "doRefresh:"},
};
// Each row is registered separately, so a name repeated here or in the first table would be
// observed twice and its work done twice.
const DispatchRow kDispatchSecond[] = {
    {"zrAddKeyAlertDisplayNotification", "doAlert:"},
    {"zrSelectedKeywordsThumbsCountNotification", ""},
    {"zrSearchThumbsCountNotification", "updateStatusBar"},
    {"zrClickedNonThumbnailNotification", "setObjectPaths:originalPaths:sender:"},
    {"zrBrowseWindowStartLiveResizeNotification", ""},
    {"zrBrowseWindowEndLiveResizeNotification", ""},
    {"zrBrowseWindowKeyDownNotification", "stopSpfPlaying"},
    {"zrClickedLinkSoundIconInViewModeNotification", "doLinkSoundPlay:"},
    {"zrFindViewCreatedNotification", "setupFindView:selector:"},
    {"zrRequireRecountCalendarTabNotification", ""},
    {"zrPropertyInformationDidChangedNotification", "setValueToFooterStatusBar:"},
    {"zrTimelineSelectRangeChangedNotification", "setThumbnailFromTimeline:fromYear:fromMonth:toYear:toMonth:"},
    {"zrSearchPanelDidCancelNotification", "searchFinished"},
    {"zrPlaceholderCloseButtonNotification", "doPropertyShowHide:"},
    {"zrCustomSortRequireNotification", ""},
    {"zrWriteCustomSortRequireNotification", "writeCustomSort"},
    {"zrSelectionBoxDoubleclickedThumbnailNotification", "thumbnailEvent"},
    {"zrColorMarkChangeNotification", "setupColorMarkPopup"},
    {"zrThumbnailShowItemsStateChangedNotification", "captions"},
    {ZRBrowsNotification::zrWantAddFilesToSelectionBoxNotification, "doAddFilesToSelectionBox:to:"},
    {"zrWantRemoveFilesFromSelectionBoxNotification", "doUnregistFilesFromSelectionBox:from:"},
    {"zrToolbarRequireContextMenuNotification", "popUpContextMenu:withEvent:forView:"},
    {"zrSearchPanelDidSearchStartNotification", "searchStarted"},
    {"EnterKeyDownInExtThumbnailNotification", "thumbnailEvent"},
    {"zrRequireCustomSortPathUpdateInFolderNotification", "moveCustomSortFile"},
    {"zrCopyThumbAlertDisplayNotification", ""},
    {"zrTransferAllCountAndSizeChangedNotification", "sendAllThumbCountAndSizeNotificationToStatusBar:"},
    {"zrSelectionBoxAddNotification", "doSelectionBoxShowHide:"},
    {"zrSelectionBoxFilesHadBeenChanged", "selectionBoxChanged"},
    {"zrVirtualFolderChangedHide", "backToFolder"},
    {"ThumbnailViewReloadForCut", "doRefresh:"},
    {"ThumbnailViewAndTreeViewReloadForCut", "doPluginToolButton:tag:"},
};

// Unlike the dispatch tables, the handler text here drives the work: handleOwnNotification()
// compares it letter by letter. The order counts as well, because registerObservers() takes row 0,
// rows 1 to 7 and the rest in separate steps. A row inserted among the first eight shifts those
// limits, and the index numbers there must follow.
const ZRBrowsWindowController::OwnObserver kOwn[] = {
    {"TevKV3ThumbnailViewBecomeFirstResponder", "thumbnailViewBecomeFirstResponder:"},
    {"folderViewClickedNotification", "folderViewClickedNotified:"},
    {"virtualFolderSelectedChangeNotification", "virtualFolderSelectedChangeNotified:"},
    {"zrEditUpdateHistogramOfPropertyNotification", "doUpdateHistogramOfPropertyNotification:"},
    {"zrThumbnailKeyDownNotification", "thumbnailKeyDownNotification:"},
    {"zrSavePostProcessNotification", "savePostProcessNotification:"},
    {"zrSlideshowWindowReturnedNotification", "refreshThumbnail:"},
    {"zrResetExternalAppMessageFlagNotification", "resetExternalAppMessageFlag:"},
    {"zrVirtualFolderShowLastSearchResult", "showLastSearchResultNotification:"},
    {ZRBrowsNotification::zrVirtualFolderShowLastImport, "showLastImportNotification:"},
    {"zrVirtualFolderHideLastSearchResult", "lastSearchResultIsCleared:"},
    {"zrVirtualFolderHideLastImport", "lastImportIsCleared:"},
    {"TevImportOperationDidStart", "importOperationDidStart:"},
    {"TevImportOperationDidEnd", "importOperationDidEnd:"},
    {"zrThumbBackColorChangeNotification", "viewBackColorChanged:"},
    {"zrOptionDlgPushedOkButtonNotification", "changedApplicationOptions:"},
    {"TevKV3ThumbnailIsUpdatedNotification", "editCacheFileDidUpdate:"},
    {"zrThumbInfoChangedNotification", "thumbInfoChangedNotification:"},
    {"kTevFavoriteFlagChangedNotification", "favoriteFlagChangedNotification:"},
    {"kTevLastImportRemoveFilesNotification", "lastImportRemoveFilesNotification:"},
    {"kTevFileRecordRemovedNotification", "fileRecordRemovedNotification:"},
    {"kTevStatusBarNeedUpdateNotification", "statusBarNeedUpdateNotification:"},
    {"TevExportAddedJobNotification", "statusBarExportAddedJobNotification:"},
    {"TevExportJobFinishedNotification", "exportJobFinishedNotification:"},
    {"TevGroupMoviePreviewWindowWillCloseNotification", "groupMoviePreviewWindowWillClose:"},
    {"KVFilterImageFailedNotification", "filterImageFailedNotification:"},
};

} // namespace

// Built on the first call and kept, so the reference stays valid. The names come in table order;
// the skin notification is not among them, since it bypasses notified().
const std::vector<std::string>& ZRBrowsWindowController::dispatcherNotificationNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> v;
        for (const auto& r : kDispatchFirst) v.push_back(r.name);
        for (const auto& r : kDispatchSecond) v.push_back(r.name);
        return v;
    }();
    return names;
}

const std::vector<ZRBrowsWindowController::OwnObserver>& ZRBrowsWindowController::ownObservers() {
    static const std::vector<OwnObserver> v(std::begin(kOwn), std::end(kOwn));
    return v;
}

// An empty answer has two meanings: the name is unknown, or its row has no effect.
// "zrNeedUpdateThumbnails" gives "doRefresh:", while "SelectThumbObjectNotification" and a name
// not listed both give an empty string.
std::string ZRBrowsWindowController::dispatcherHandlerForName(const std::string& name) {
    for (const auto& r : kDispatchFirst)
        if (name == r.name) return r.handler;
    for (const auto& r : kDispatchSecond)
        if (name == r.name) return r.handler;
    return {};
}

// Work on views runs on the main thread; a notification posted by a worker hands
// its work over and returns.
void ZRBrowsWindowController::onMainThread(std::function<void()> work) {
    // On the main thread the work is finished when this returns, so a poster there sees its effect
    // at once. From a worker it runs later, and the poster must not count on it.
    if (pf::isMainThread()) {
        work();
        return;
    }
    // The queued work often holds a bare this. The weak reference drops it if the window object
    // has gone by then, and the lock keeps the object alive while the work runs.
    std::weak_ptr<pf::Object> weak = weak_from_this();
    pf::mainQueue().async([weak, work = std::move(work)] {
        if (auto self = weak.lock()) work();
    });
}

// Registers in a fixed order: first table, skin, second table, then the own observers in three
// steps. The blocks hold this without owning it, so the tokens kept in observers_ must be
// unregistered before the window object goes. A second call would register all of it again.
void ZRBrowsWindowController::registerObservers() {
    auto& nc = pf::NotificationCenter::defaultCenter();
    auto toDispatcher = [&](const char* name) {
        observers_.push_back(nc.addObserverForName_object_usingBlock(name, nullptr, [this](const pf::Notification& n) {
            // Copied because the work may run after the poster has returned and its notification
            // is gone.
            pf::Notification copy = n;
            onMainThread([this, copy] { notified(copy); });
        }));
    };
    for (const auto& r : kDispatchFirst) toDispatcher(r.name);
    observers_.push_back(nc.addObserverForName_object_usingBlock(kZRSkinChangeSkin, nullptr,
                                                                 [this](const pf::Notification& n) { handleSkinChanged(n); }));
    for (const auto& r : kDispatchSecond) toDispatcher(r.name);

    auto own = [&](const OwnObserver& o) {
        // Held as a string and captured by value, so the block does not refer to the row passed
        // in.
        std::string handler = o.handler;
        observers_.push_back(nc.addObserverForName_object_usingBlock(o.name, nullptr, [this, handler](const pf::Notification& n) {
            pf::Notification copy = n;
            // A notice that arrives after the window closed finds nothing to update.
            onMainThread([this, handler, copy] {
                if (!closed_) handleOwnNotification(handler, copy);
            });
        }));
    };
    own(kOwn[0]);
    // Called after the first responder observer is in place and before the other own observers, so
    // notifications posted during the call do not reach rows 1 and up.
    notifyControlIsCreated();
    for (std::size_t i = 1; i < 8; ++i) own(kOwn[i]);
    // Posted while rows 8 and up are not yet observed; whatever listeners post in answer to it
    // does not reach the handlers for the last search and the last import.
    nc.postNotificationName_object(ZRBrowsNotification::zrVirtualFolderHideSelectionBox, this);
    for (std::size_t i = 8; i < std::size(kOwn); ++i) own(kOwn[i]);
}

// The transfer family is asked first, then the catalogue notices; the first to return true ends
// the handling, and the chain below never sees the notification. A branch added below for a
// handler that one of them answers would stay without effect. A handler that matches nowhere is
// ignored.
void ZRBrowsWindowController::handleOwnNotification(const std::string& handler, const pf::Notification& n) {
    // Noted before any handler runs, so the list also holds the notifications that had no effect.
    handledOwn_.push_back(n.name());
    if (transferFamilyOwnNotification(handler, n)) return;
    if (zrbrows::catalogueNotice(*this, handler, n)) return;
    if (handler == "statusBarNeedUpdateNotification:" || handler == "thumbViewBecomeFirstResponder:" ||
        handler == "thumbnailViewBecomeFirstResponder:") {
        updateStatusBar();
    } else if (handler == "changedApplicationOptions:") {
        changedApplicationOptions(n);
    } else if (handler == "resetExternalAppMessageFlag:") {
        externalAppMessageFlag_ = false;
    } else if (handler == "viewBackColorChanged:") {
        if (auto dv = documentView()) dv->setNeedsDisplay();
    } else if (handler == "thumbInfoChangedNotification:") {
        // "paths" maps old paths to new ones. With /a/b mapped to /a/c, a current folder /a/b
        // becomes /a/c, so later calls that use the last folder find it under its new name. The
        // match is on the whole path. A missing key gives an empty value, which is no dictionary.
        const pf::Value& paths = n.userInfo().count("paths") ? n.userInfo().at("paths") : pf::Value();
        if (paths.isDictionary())
            if (auto it = paths.dictionaryValue().find(lastSelectedPath_); it != paths.dictionaryValue().end() &&
                                                                            it->second.isString())
                lastSelectedPath_ = it->second.stringValue();
        updateStatusBar();
    } else if (handler == "thumbnailKeyDownNotification:") {
        thumbnailKeyDownNotification(n);
    } else if (handler == "folderViewClickedNotified:") {
        folderViewClickedNotified(n);
    } else if (handler == "virtualFolderSelectedChangeNotified:") {
        virtualFolderSelectedChangeNotified(n);
    } else if (handler == "showLastSearchResultNotification:" || handler == "showLastImportNotification:") {
        // 4 and 1 are the kinds of virtualFolderKind() for the last import and the find result.
        // The notification puts an entry in the history; it does not switch the view.
        recordVirtualFolderShown(handler == "showLastImportNotification:" ? 4 : 1);
    } else if (handler == "lastSearchResultIsCleared:") {
        lastSearchResultIsCleared(n);
    } else if (handler == "lastImportIsCleared:") {
        lastImportIsCleared(n);
    } else if (handler == "statusBarExportAddedJobNotification:") {
        statusBarExportAddedJobNotification(n);
    } else if (handler == "exportJobFinishedNotification:") {
        exportJobFinishedNotification(n);
    } else if (handler == "favoriteFlagChangedNotification:") {
        favoriteFlagChangedNotification(n);
    } else if (handler == "importOperationDidStart:") {
        importOperationDidStart(n);
    } else if (handler == "importOperationDidEnd:") {
        importOperationDidEnd(n);
    } else if (handler == "refreshThumbnail:" || handler == "editCacheFileDidUpdate:") {
        doRefresh(nullptr);
    }
}

// Runs on the main thread through onMainThread(). The transfer and file families come first and
// end the handling by returning true; what is left is matched by name below. The first matching
// branch wins, so a name belongs in one branch.
void ZRBrowsWindowController::notified(const pf::Notification& n) {
    const std::string name = n.name();
    dispatched_.push_back(name);
    if (transferFamilyNotified(n)) return;
    if (fileFamilyNotified(n)) return;
    const auto& info = n.userInfo();
    // A missing key gives an empty value instead of an error, so the branches can test the type
    // without looking up the key first.
    auto get = [&](const char* key) -> pf::Value {
        auto it = info.find(key);
        return it == info.end() ? pf::Value() : it->second;
    };
    // Gives an empty string for a missing key and for a value of another type; the branches below
    // treat both as no path.
    auto str = [&](const char* key) { return get(key).isString() ? get(key).stringValue() : std::string(); };
    // Hands a row on to the family that answers the action.
    auto handOn = [&](const std::string& action, pf::Dictionary args) {
        // The arguments live on the stack for the length of this call, so an action must not keep
        // the sender pointer.
        ZRBrowsActionArguments sender(n.object(), std::move(args));
        performAction(action, &sender);
    };
    const bool browsing = functionHost_->info().pluginType == ZRPluginTypeBrowse;
    // Gives the active function's own thumbnail view, provided it is the one that posted the
    // notification. While browsing, without a plugin or for another sender it is null, and the
    // click is treated as an ordinary thumbnail event.
    auto functionView = [&]() -> TevKV3ThumbnailView* {
        if (browsing || !functionHost_->plugin()) return nullptr;
        auto v = functionHost_->plugin()->pluginThumbnailView();
        return v && static_cast<pf::Object*>(v.get()) == n.object() ? v.get() : nullptr;
    };
    if (name == "ClickedThumbnailNotification") {
        if (functionView()) updateStatusBar();
        thumbEvent(n);
    } else if (name == "DoubleclickedThumbnailNotification") {
        // The function's view reacts to the double click first, then the general event follows for
        // each sender.
        if (auto* v = functionView()) doubleClickThumbnailInPluginThumbnailView(*v);
        thumbEvent(n);
    } else if (name == "EnterKeyDownInExtThumbnailNotification" || name == "zrSelectionBoxDoubleclickedThumbnailNotification") {
        thumbEvent(n);
    } else if (name == "DeleteKeyDownInExtThumbnailNotification") {
        // The key is ignored in mode 2 of the browse function. Another function's deletion goes
        // through even if browsMode_ is still 2.
        if (!(browsing && browsMode_ == 2)) performAction("doFileDelete:", nullptr);
    } else if (name == "zrRequireRefreshTreeviewNotification") {
        // A window that is not visible skips the refresh.
        if (!window_ || !window_->isVisible()) return;
        // With "ifFolder" set the refresh concerns the folder tab alone; without it any tab is
        // refreshed.
        if (get("ifFolder").boolValue() && navigationTab() != "folder") return;
        doRefresh(nullptr);
    } else if (name == "zrRequireRefreshTreeviewWithPathNotification") {
        if (info.empty()) return;
        // The property pane lets go of its thumbnail before the folders are reloaded, since it may
        // belong to a file that has just moved.
        if (propertyViewController_) propertyViewController_->setThumbnail(nullptr);
        // The notification carries the paths of the items, and their parents are reloaded. A move
        // from /a/x to /c/x reloads /a and /c and then selects and shows /a. Without a source path
        // the destination is reloaded, but the shown folder stays.
        const std::string src = pf::path::parent(str("srcPath")), dst = pf::path::parent(str("dstPath"));
        if (auto* tree = bwcFolderView()) {
            if (!src.empty()) tree->reloadNodeWithPath(src);
            if (!dst.empty()) tree->reloadNodeWithPath(dst);
            if (!src.empty()) tree->select(src);
        }
        if (!src.empty()) zrActionFolderViewClicked(src);
    } else if (name == "zrNeedUpdateThumbnails" || name == "KVSimpleDBDidMountNotification" ||
               name == "KVSimpleDBDidUnmountNotification" || name == "ThumbnailViewReloadForCut") {
        doRefresh(nullptr);
    } else if (name == ZRBrowsNotification::zrBrowseIncludeSubFolderNotification) {
        // The new value goes to the views, the sort popup, the check box and the current data
        // source before the refresh at the end, so the refresh already works with it.
        includeSubFolder_ = get("zrBrowseIsIncludeSubFolderKey").boolValue();
        for (const auto& v : thumbsViewArray_) v->setIsIncludeSubFolder(includeSubFolder_);
        // Inverted on purpose of the flag: the popup may draw its title while subfolders are left
        // out.
        sortFilter_->setSortPopCanDrawTitle(!includeSubFolder_);
        if (includeSubFolderCheckBox_) includeSubFolderCheckBox_->setState(includeSubFolder_ ? 1 : 0);
        // Other kinds of data source have no folder to descend into, so the cast leaves them
        // alone.
        if (auto dir = std::dynamic_pointer_cast<TevKV3ThumbnailDataSourceDirectory>(currentThumbnailDataSource()))
            dir->setIsIncludeSubFolder(includeSubFolder_);
        doRefresh(nullptr);
    } else if (name == "zrAddKeyAlertDisplayNotification") {
        showMessageAlert("IDGM_ZR5_ERR_IMAGE_ADD_KEYWORD");
    } else if (name == "zrClickedNonThumbnailNotification") {
        if (browsing && functionHost_->plugin()) {
            // A click beside the thumbnails empties the plugin's objects, first the list of paths,
            // then the single path.
            functionHost_->plugin()->setObjectPaths_originalPaths_sender({}, {}, this);
            functionHost_->plugin()->setObjectPath_sender({}, this);
        }
    } else if (name == "zrFindViewCreatedNotification") {
        // The sender is the find view itself. It is asked whether it knows the action before it is
        // called, so another kind of sender does nothing.
        if (auto* findView = n.objectAs<pf::Responder>(); findView && findView->respondsToAction("setupFindView:selector:"))
            findView->performAction("setupFindView:selector:", this);
    } else if (name == "zrPropertyInformationDidChangedNotification") {
        // The footer follows the view that has the focus; a change reported while the target view
        // is unfocused is left out.
        if (auto target = cmdTargetThumbnailView(); target && target->isFocusedView())
            setValueToFooterStatusBar(info);
    } else if (name == "zrTimelineSelectRangeChangedNotification") {
        handOn("setThumbnailFromTimeline:fromYear:fromMonth:toYear:toMonth:", info);
    } else if (name == "zrSearchPanelDidCancelNotification") {
        searchFinished();
    } else if (name == "zrSearchThumbsCountNotification") {
        updateStatusBar();
    } else if (name == "zrPlaceholderCloseButtonNotification") {
        // Both panes post the same notification, so the sender tells which one to close. The
        // boxes' pane is compared just when its controller exists, and a null sender matches
        // neither.
        if (n.object() && n.object() == getPropertyView()) {
            // In mode 2 the plugin handles the property pane itself; in the other modes the window
            // does.
            if (browsMode_ == 2) {
                if (functionHost_->plugin()) functionHost_->plugin()->doPropertyShowHideInEdit(nullptr);
            } else {
                doPropertyShowHide(nullptr);
            }
        } else if (n.object() && selectionBoxController_ && n.object() == getSelectionBoxPaneView()) {
            doSelectionBoxShowHide(nullptr);
        }
    } else if (name == "zrWriteCustomSortRequireNotification") {
        // Anything but an array is ignored, so a notification without thumbnails does not
        // overwrite the stored order.
        if (get("thumbnails").isArray()) writeCustomSort(get("thumbnails").arrayValue());
    } else if (name == "zrRequireCustomSortPathUpdateInFolderNotification") {
        moveCustomSortFile(str("src"), str("dst"), get("mv").boolValue());
    } else if (name == "zrThumbnailShowItemsStateChangedNotification") {
        applyCaptionItemsFromNotification(n);
    } else if (name == "DeleteThumbnailsNotification") {
        // The notification is observed for any sender, so it is first checked against this
        // window's thumbnail views; deletions elsewhere leave the property pane and the buttons
        // alone.
        bool ours = false;
        for (const auto& v : thumbsViewArray_)
            if (static_cast<pf::Object*>(v.get()) == n.object()) ours = true;
        if (!ours) return;
        // The pane may be showing one of the deleted files, so it is emptied whichever thumbnail
        // it holds.
        if (propertyViewController_ && propertyViewController_->thumbnail()) propertyViewController_->setThumbnail(nullptr);
        if (browsing) validateControlBarButtons();
    } else if (name == "zrColorMarkChangeNotification") {
        // Popup, menu and views each show the colour marks and are brought up to date together, or
        // they would disagree after a change.
        setupColorMarkPopup();
        setupColorMarkMenu();
        redisplayColorMarkViews();
    } else if (name == "zrToolbarRequireContextMenuNotification") {
        // Context menus of the toolbar are answered while browsing, outside mode 2.
        if (browsing && browsMode_ != 2) handOn("popUpContextMenu:withEvent:forView:", info);
    } else if (name == "zrSearchPanelDidSearchStartNotification") {
        searchStarted();
    } else if (name == "zrTransferAllCountAndSizeChangedNotification") {
        // The counts are posted for the view named in the notification, which need not be the
        // active one; without a view nothing is posted.
        if (auto view = get("thumbview").objectAs<TevKV3ThumbnailView>()) statusBar_->postAllCountAndSize(this, view.get());
    } else if (name == "zrSelectionBoxAddNotification") {
        // A function's tool view without the boxes' button keeps the pane closed.
        auto* tools = dynamic_cast<ZRToolbarPlaceholderView*>(functionHost_->toolView().get());
        // The action shows or hides the pane, so it is called just while the stored state says
        // closed; files added to an open pane leave it as it is. A tool view of another class than
        // the placeholder does not keep the pane closed.
        if (browsing && !defaults_->boolForKey("zrUDBrowsSelectionBoxBrowseStateKey") && browsMode_ != 2 &&
            (!tools || tools->hasItemWithTag(91)))
            doSelectionBoxShowHide(this);
    } else if (name == ZRBrowsNotification::zrWantAddFilesToSelectionBoxNotification || name == "zrWantRemoveFilesFromSelectionBoxNotification") {
        // Adding and removing share this branch, because both bring a path list and the number of
        // the box. Entries that are not strings are dropped.
        std::vector<std::string> paths;
        const pf::Value list = get("pathArray");
        if (list.isArray())
            for (const auto& v : list.arrayValue())
                if (v.isString()) paths.push_back(v.stringValue());
        const int which = int(get("which").integerValue());
        if (name == ZRBrowsNotification::zrWantAddFilesToSelectionBoxNotification) doAddFilesToSelectionBox_to(paths, which);
        else doUnregistFilesFromSelectionBox_from(paths, which);
    } else if (name == "zrSelectionBoxFilesHadBeenChanged") {
        selectionBoxChanged(long(get("which").integerValue()));
    } else if (name == "zrVirtualFolderChangedHide") {
        auto list = sourceListArea_ ? sourceListArea_->virtualFolderView() : nullptr;
        auto* rows = list ? list->virtualFolderDataSource() : nullptr;
        // Goes back to the folder when the boxes, the last import and the last search result are
        // all hidden while a virtual folder is still selected. If one of the three is still shown,
        // the selection stays.
        if (rows && rows->hideSelectionBox() && rows->hideLastImport() && rows->hideLastSearchResult() &&
            list->selectedVirtualFolderKind() != 0)
            backToFolder();
    } else if (name == "ThumbnailViewAndTreeViewReloadForCut") {
        doPluginToolButton_tag(nullptr, 297);
    }
    // The other names are registered without an effect.
}
