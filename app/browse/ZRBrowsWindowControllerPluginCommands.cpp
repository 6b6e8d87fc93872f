// Function switching, browse and view modes, function launchers, slideshow and batch hand-off.
#include "app/browse/ZRBrowsWindowController.h"

#include "app/navigation/TevBrowseExtension.h"
#include "app/navigation/TevSourceList.h"
#include "platform/ui/MenuItem.h"
#include "sdk/plugin/ZRPlugin.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"

namespace {

// Commands that switch to the function of a type; the trigger tag tells the function
// which command started it.
struct Launcher {
    ZRBrowseCommandTag tag;
    std::int32_t type;
    bool withTrigger;
};
constexpr Launcher kLaunchers[] = {
    {321, 1, false},   {323, 1, false},   {324, 1, false},  {330, 4, true},    {331, 5, true},
    {334, 9, true},    {332, 7, false},   {333, 6, false},  {335, 8, false},   {340, 14, false},
    {341, 15, false},  {342, 11, false},  {344, 19, false}, {345, 21, false},  {347, 34, false},
    {349, 36, false},  {350, 24, false},  {351, 25, false}, {355, 26, false},  {356, 27, false},
    {370, 23, false},  {371, 16, false},  {372, 22, false}, {373, 37, false},  {380, 28, false},
    {390, 29, false},  {840, 10, true},   {2100, 38, true}, {2101, 41, true},  {2102, 41, true},
    {2103, 41, true},  {2207, 41, true},  {2200, 39, false}, {2214, 43, false},
};

const Launcher* launcherOf(ZRBrowseCommandTag tag)
{
    for (const auto& l : kLaunchers)
        if (l.tag == tag)
            return &l;
    return nullptr;
}

// Function commands that are validated as switches without a dispatch of their own.
bool isSwitchValidatedOnly(ZRBrowseCommandTag tag) { return tag == 360; }

} // namespace

std::optional<bool> ZRBrowsWindowController::validatePluginFamilyCommand(pf::MenuItem& item)
{
    const auto tag = ZRBrowseCommandTag(item.tag());
    const bool browse = curPluginInfo_.pluginType == ZRPluginTypeBrowse;
    switch (tag) {
    case 310:
    case 820:
    case 821: return true;
    case 210:
    case 211: {
        const bool current = getBrowsMode() == (tag == 210 ? 1 : 2);
        item.setState(current ? pf::OnState : pf::OffState);
        // The two modes are the browse function's; another function has neither.
        return browse && !current;
    }
    case 311: return !browse;
    case 130: return validateEditCommand();
    case 343:
    case 357: return validateFullScreenMenuItem(item);
    case 830: return pluginObject_ != nullptr;
    default: break;
    }
    if (launcherOf(tag) || isSwitchValidatedOnly(tag))
        return validateFunctionSwitch(tag);
    return std::nullopt;
}

bool ZRBrowsWindowController::validateFunctionSwitch(ZRBrowseCommandTag tag)
{
    if (isTagEqualToCurrentPluginType(tag))
        return false;
    // A function whose plug-in is not installed cannot be opened.
    const Launcher* l = launcherOf(tag);
    const std::int32_t type = l ? l->type : ZRPluginTypeMail;
    if (!pluginBundleProvider_ || !pluginBundleProvider_(type))
        return false;
    return TevBrowseExtensionAnswer::allowOpenPlugin(browseExtension_.get(), tag);
}

bool ZRBrowsWindowController::validateEditCommand()
{
    if (curPluginInfo_.pluginType != ZRPluginTypeBrowse) {
        if (pluginObject_)
            if (auto answer = pluginObject_->validateEditMenu())
                return *answer;
        return false;
    }
    // A browse function without an edit mode says so: Edit is not offered.
    if (pluginObject_)
        if (auto answer = pluginObject_->validateEditMenu(); answer && !*answer)
            return false;
    auto view = activeThumbnailView();
    if (!view)
        return false;
    const auto selected = view->selectedThumbnailsSetIgnoreFilter(false);
    if (selected.empty())
        return false;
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

bool ZRBrowsWindowController::performPluginFamilyCommand(ZRBrowseCommandTag tag, pf::Object* sender)
{
    switch (tag) {
    case 210: doBrowsChangeToBrowsMode(nullptr); return true;
    case 211: doBrowsChangeToViewMode(nullptr); return true;
    case 130: doEditCommand(); return true;
    case 310:
        if (curPluginInfo_.pluginType == 35)
            doRefresh(nullptr);
        doBackToPreviousFunction();
        return true;
    case 311:
        pluginHistory_.clear();
        setPluginObjWithPluginType_triggerTag(ZRPluginTypeBrowse, 0);
        return true;
    case 343:
    case 357: doSlideshow(this); return true;
    case 347: doLightBox(nullptr); return true;
    case 370: doRawConvert(nullptr); return true;
    case 373: doKVBackup(sender); return true;
    case 820: doBatchProcess(sender); return true;
    case 821: onChooseBackgroundProcessing(sender); return true;
    case 830:
        if (pluginObject_)
            pluginObject_->pushedISystemButton(sender);
        return true;
    case 2214: openMapPlugin(sender); return true;
    default: break;
    }
    if (const Launcher* l = launcherOf(tag)) {
        setPluginObjWithPluginType_triggerTag(l->type, l->withTrigger ? tag : 0);
        // Functions that open from the Tools menu bring the window forward.
        if (l->type == 36 || l->type == 37 || l->type == 28 || l->type == 29)
            if (window_)
                window_->makeKeyAndOrderFront();
        return true;
    }
    return false;
}

void ZRBrowsWindowController::doEditCommand()
{
    if (curPluginInfo_.pluginType == ZRPluginTypeBrowse) {
        doBrowsChangeMode(this);
        if (auto plugin = pluginObject_) {
            std::weak_ptr<ZRPlugin> target = plugin;
            plugin->performAfterDelay(0.1, [target] {
                if (auto p = target.lock())
                    p->changeToEditMode(nullptr);
            });
        }
        return;
    }
    std::optional<std::string> path, original;
    if (pluginObject_) {
        path = pluginObject_->getSelectedPath();
        original = pluginObject_->getSelectedOriginalPath();
    }
    setPluginObj(nullptr);
    doBrowsChangeMode(this);
    if (path && pluginObject_) {
        pluginObject_->setObjectPaths_originalPaths_sender({*path}, {original.value_or("")}, this);
        pluginObject_->setObjectPath_sender({*path}, this);
    }
}

bool ZRBrowsWindowController::performPluginFamilyAction(const std::string& action, pf::Object* sender)
{
    if (action == "doSlideshow:") {
        doSlideshow(sender);
        return true;
    }
    if (action == "doBatchProcess:") {
        doBatchProcess(sender);
        return true;
    }
    if (action == "doBrowsChangeMode:") {
        doBrowsChangeMode(sender);
        return true;
    }
    // A function's add buttons and menu items: the browse selection, or every file shown.
    if (action == "doThumbAdd:") {
        doThumbAdd(sender);
        return true;
    }
    if (action == "doThumbAllAdd:") {
        doThumbAllAdd(sender);
        return true;
    }
    return false;
}

bool ZRBrowsWindowController::respondsToPluginFamilyAction(const std::string& action) const
{
    return action == "doSlideshow:" || action == "doBatchProcess:" || action == "doBrowsChangeMode:" ||
           action == "doThumbAdd:" || action == "doThumbAllAdd:";
}
