// The function commands: switching, launchers and the edit command.
#include "app/browse/ZRBrowsWindowController.h"
#include "app/browse/ZRBrowsFunctionHost.h"

#include "app/navigation/TevBrowseExtension.h"
#include "app/navigation/TevSourceList.h"
#include "platform/ui/MenuItem.h"
#include "sdk/plugin/ZRPlugin.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"

// Decides which function commands are available and carries them out. The validate methods only
// give an answer, while launchFunction and doEditCommand switch the function through the window
// controller. All of them rely on functionHost_, where info() tells the current function type and
// plugin() gives its object, which may be null. A switch is refused when the tag already belongs
// to the current function or no bundle exists for the type; after that the browse extension has
// the last word.
bool ZRBrowsWindowController::validateFunctionSwitch(ZRBrowseCommandTag tag, std::int32_t type)
{
    if (isTagEqualToCurrentPluginType(tag))
        return false;
    // A function whose plug-in is not installed cannot be opened.
    if (!functionHost_->bundleOfType(type))
        return false;
    return TevBrowseExtensionAnswer::allowOpenPlugin(browseExtension_.get(), tag);
}

// Outside the browse function the plug-in's answer is final, and no answer counts as no. In the
// browse function the plug-in can only veto: a yes or no answer at all still leaves the decision
// to the selection.
bool ZRBrowsWindowController::validateEditCommand()
{
    if (functionHost_->info().pluginType != ZRPluginTypeBrowse) {
        if (functionHost_->plugin())
            if (auto answer = functionHost_->plugin()->validateEditMenu())
                return *answer;
        return false;
    }
    // A browse function without an edit mode says so: Edit is not offered.
    if (functionHost_->plugin())
        if (auto answer = functionHost_->plugin()->validateEditMenu(); answer && !*answer)
            return false;
    auto view = activeThumbnailView();
    if (!view)
        return false;
    const auto selected = view->selectedThumbnailsSetIgnoreFilter(false);
    if (selected.empty())
        return false;
    // The first thumbnail picks the rule for the whole selection. If it has a path, one
    // non-directory among the selected is enough; if not, its own kind or format decides.
    const auto& any = selected.front();
    if (!any->fullPath().empty()) {
        for (const auto& t : selected)
            if (!t->isDirectory())
                return true;
        return false;
    }
    return any->kind() == kTevThumbKindAlbum || any->format() == 5011;
}

bool ZRBrowsWindowController::validateFullScreenMenuItem(pf::MenuItem&)
{
    auto first = firstThumbnailView();
    if (!first || !first->window())
        return false;
    return !(browseExtension_ && dynamic_cast<TevBrowseExtensionDeviceSource*>(browseExtension_.get()));
}

void ZRBrowsWindowController::launchFunction(std::int32_t type, std::int32_t triggerTag)
{
    setPluginObjWithPluginType_triggerTag(type, triggerTag);
    // Functions that open from the Tools menu bring the window forward.
    if (type == ZRPluginTypeDiscJacketPrint || type == ZRPluginTypeBackup || type == ZRPluginTypeArtEffect ||
        type == ZRPluginType3DEffect)
        if (window_)
            window_->makeKeyAndOrderFront();
}

void ZRBrowsWindowController::doEditCommand()
{
    if (functionHost_->info().pluginType == ZRPluginTypeBrowse) {
        doBrowsChangeMode(this);
        if (auto plugin = functionHost_->plugin()) {
            // The delayed call holds only a weak pointer, so it does nothing if the plug-in is
            // destroyed within the 0.1 seconds.
            std::weak_ptr<ZRPlugin> target = plugin;
            plugin->performAfterDelay(0.1, [target] {
                if (auto p = target.lock())
                    p->changeToEditMode(nullptr);
            });
        }
        return;
    }
    // The paths are copied out before setPluginObj(nullptr), because plugin() is asked afresh
    // after the mode change and may then return another object.
    std::optional<std::string> path, original;
    if (functionHost_->plugin()) {
        path = functionHost_->plugin()->getSelectedPath();
        original = functionHost_->plugin()->getSelectedOriginalPath();
    }
    setPluginObj(nullptr);
    doBrowsChangeMode(this);
    if (path && functionHost_->plugin()) {
        functionHost_->plugin()->setObjectPaths_originalPaths_sender({*path}, {original.value_or("")}, this);
        functionHost_->plugin()->setObjectPath_sender({*path}, this);
    }
}
