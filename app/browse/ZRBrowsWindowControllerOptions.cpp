// The browse window's answer to confirmed preferences, and the rebuilding of the
// browse function's two tool strips from their stored lists.
#include "app/browse/ZRBrowsFunctionHost.h"
#include "app/browse/ZRBrowsWindowController.h"
#include "app/browse/ZRSelectionBoxController.h"
#include "app/browse/TevDocumentViewStateStack.h"
#include "app/browse/TevToolbarItemCoordinator.h"

#include "sdk/catalogue/TevDatabase.h"
#include "sdk/operations/TevOperationQueue.h"
#include "sdk/plugin/ZRPlugin.h"
#include "sdk/plugin/ZRToolbarPlaceholderView.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"

#include <string>
#include <vector>

namespace {

// Brings an open browse window into line with confirmed preferences, reading the values again from
// the shared defaults store. changedApplicationOptions compares what the window shows with what is
// stored and acts where they differ; whether the thumbnails need a refresh is decided early but
// carried out last, once the other settings are in place. For the browse function it goes on to
// reloadBrowseEditToolbar, which has coordinateToolbarLists reconcile the stored item lists with
// the plugin's two tool views and then fills each strip from the saved items.
std::vector<std::string> displayFormats(const pf::Value& stored) {
    std::vector<std::string> out;
    for (const auto& e : stored.arrayValue())
        if (e.isString()) out.push_back(e.stringValue());
    return out;
}

// Folds three cases into nullptr: no answer from the plugin, an empty pointer, and a view of
// another class. Callers need test only the result, which doesn't own the view.
ZRToolbarPlaceholderView* placeholder(const std::optional<std::shared_ptr<pf::View>>& v) {
    return v && *v ? dynamic_cast<ZRToolbarPlaceholderView*>(v->get()) : nullptr;
}

} // namespace

// doStatusBarShowHide is a toggle, so it is called only when the stored value and the bar
// disagree: a stored 0 with the bar shown hides it, a stored 1 with the bar shown does nothing.
// With no stored value the bar stays as it is.
void ZRBrowsWindowController::changedApplicationOptions(const pf::Notification&) {
    pf::UserDefaults& d = *defaults_;
    // The status bar follows its setting.
    if (auto stored = d.optionalIntegerForKey("zrUDBrowsStatusBarKey"); stored && (*stored != 0) != isStatusBarShow())
        doStatusBarShowHide(nullptr);

    // Views whose grouping or display formats no longer match the settings want a refresh.
    const bool rawJpegGroups = d.boolForKey("TevUDCreateRawJpegGroupThumb");
    const bool jpegAsMain = d.boolForKey("TevUDRawJpegUseJpegAsMain");
    // This key says the opposite of the flag: a stored true means no library groups.
    const bool libraryGroups = !d.boolForKey("TevUDDontCreateGroupThumb");
    const pf::Value formats = d.objectForKey("zrUDOptionDisplayFormatInThumbViewKey");
    bool refresh = false;
    for (const auto& v : thumbsViewArray_) {
        if (!v) continue;
        // One differing view is enough. Formats count only when an array is stored, and their
        // order matters: the same names in another order ask for a refresh.
        if (v->createRawJpegGroup() != rawJpegGroups || v->createLibraryGroup() != libraryGroups ||
            v->rawJpegUseJpegAsMain() != jpegAsMain || (formats.isArray() && displayFormats(formats) != v->displayTypesArray()))
            refresh = true;
    }

    // The boxes' views group as the window does.
    if (auto* boxes = existingSelectionBoxController()) {
        boxes->setRawJpegUseJpegAsMain(jpegAsMain);
        boxes->setCreateRawJpegGroups(shouldCreateRawJpegGroups());
    }

    // A tool strip the user never customised shows its default items again.
    bool removed = false;
    // Each strip has its own flag, so customising one keeps its lists while the other goes back to
    // its defaults.
    if (!d.boolForKey(ZRBrowsDefaultsKey::UDDidCustomizeBrowseToolbar)) {
        d.removeObjectForKey(TevToolbarItemCoordinator::kBrowseItemsKey);
        d.removeObjectForKey(TevToolbarItemCoordinator::kBrowseAvailableItemsKey);
        removed = true;
    }
    if (!d.boolForKey(ZRBrowsDefaultsKey::UDDidCustomizeEditToolbar)) {
        d.removeObjectForKey(TevToolbarItemCoordinator::kEditItemsKey);
        d.removeObjectForKey(TevToolbarItemCoordinator::kEditAvailableItemsKey);
        removed = true;
    }
    if (removed) d.synchronize();
    // Has to follow the removals above, as the rebuild reads the same keys.
    if (functionHost_->info().pluginType == ZRPluginTypeBrowse) reloadBrowseEditToolbar();

    // Without colour marks in the control area the selection boxes' pane goes.
    if (!d.boolForKey("TevUDVisibleColorMarksInControlArea") && d.boolForKey("zrUDBrowsSelectionBoxBrowseStateKey"))
        doSelectionBoxShowHide(nullptr);

    d.registerDefaults({{"TevUDEditShowNavigator", pf::Value(d.integerForKey("TevUDMode") == 1)}});

    // Face detection switched off: what runs stops, else the groups nobody was named in go.
    if (!d.boolForKey("TevUDUseFaceDetection")) {
        // Without a queue the second branch runs, just as with an idle one.
        auto queue = TevOperationQueue::sharedQueue();
        if (queue && queue->isFaceRecognitionWorking())
            queue->cancelFaceDetection();
        else
            TevDatabase::removeAllNoIndividualFaceFeaturePointGroupsWithCommit_faceDBMgr(true, nullptr);
    }

    // A state already on the stack is left alone, so a selection waiting to be restored isn't
    // replaced. Links are stored instead of thumbnail objects, and an empty state is pushed when
    // no view is active.
    if (refresh) {
        // The selection survives the refresh.
        if (docViewStateStack_->count() == 0) {
            auto state = std::make_shared<TevDocumentViewState>();
            if (auto active = activeThumbnailView()) {
                pf::Array links;
                for (const auto& l : active->permanentLinksWithThumbnails(active->selectedThumbnailsSetIgnoreFilter(true)))
                    links.push_back(pf::Value(l));
                state->setSelectedThumbPermLinks(pf::Value(links));
            }
            docViewStateStack_->pushState(state);
        }
        doRefresh(nullptr);
    }
}

// A strip without a view is passed as null, not as an empty list. The two structures live only as
// long as this call.
void ZRBrowsWindowController::coordinateToolbarLists(const ZRToolbarPlaceholderView* browse, const ZRToolbarPlaceholderView* edit) {
    TevToolbarItemCoordinator::ToolViewItems b, e;
    if (browse) b = {browse->getAllToolbarItemInfo(), browse->getDefaultToolbarItemInfo()};
    if (edit) e = {edit->getAllToolbarItemInfo(), edit->getDefaultToolbarItemInfo()};
    toolbarItemCoordinator_->coordinateItemsWithPluginToolView_editToolView(browse ? &b : nullptr, edit ? &e : nullptr);
}

void ZRBrowsWindowController::reloadBrowseEditToolbar() {
    auto plugin = functionHost_->plugin();
    if (!plugin) return;
    auto* edit = placeholder(plugin->getPluginToolEditView());
    auto* browse = placeholder(plugin->getPluginToolView());
    coordinateToolbarLists(browse, edit);
    // Comes after the coordination, so that nothing it leaves under the item keys is read back for
    // a strip the user never customised. The lists of available items are not touched here.
    if (!defaults_->boolForKey(ZRBrowsDefaultsKey::UDDidCustomizeBrowseToolbar))
        defaults_->removeObjectForKey(TevToolbarItemCoordinator::kBrowseItemsKey);
    if (!defaults_->boolForKey(ZRBrowsDefaultsKey::UDDidCustomizeEditToolbar))
        defaults_->removeObjectForKey(TevToolbarItemCoordinator::kEditItemsKey);
    if (browse) setUpPluginToolView(*browse, savedToolbarItems(*browse, TevToolbarItemCoordinator::kBrowseItemsKey));
    if (edit) setUpPluginToolView(*edit, savedToolbarItems(*edit, TevToolbarItemCoordinator::kEditItemsKey));
    if (auto tool = functionHost_->toolView()) tool->setNeedsDisplay();
}
