// Menu validation of the browse window: enabled state, check mark and title of
// every menu item and tool-strip button, by command tag.
#include "app/browse/ZRBrowsWindowController.h"

#include "app/browse/ZRBrowsWindowControllerPrivate.h"
#include "app/navigation/TevBrowseExtension.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/Slider.h"
#include "sdk/plugin/ZRPlugin.h"

#include <algorithm>
#include <set>

namespace {

// Commands whose work is built with later parts of the window (browse modes and
// functions, colour marks, selection boxes, sort, file operations, search, the
// time line, sharing, the plug-in hand-on): disabled until then.
const std::set<ZRBrowseCommandTag>& laterCommands() {
    static const std::set<ZRBrowseCommandTag> tags = [] {
        std::set<ZRBrowseCommandTag> t = {
            // search
            30, 31, 2218,
            // calendar
            220, 221,
            // organising
            801, 802, 803, 2227, 2228, 2229, 2232,
            // camera control
            348,
            // application services
            50, 53, 150, 151, 410, 411, 420, 421, 2215, 2251, 2252, 2271, 2273,
        };
        return t;
    }();
    return tags;
}

// Actions whose work is built later; checked before the tag.
const std::set<std::string>& laterActions() {
    static const std::set<std::string> a = {
        "toggleFavoriteFlag:", "moveSelectedFiles:",
        "openThumbnailGroup:", "closeThumbnailGroup:", "openAllThumbnailGroups:", "closeAllThumbnailGroups:",
        "selectGroupMemberThumbs:", "toggleCreateRawJpegGroup:", "setAlbumMainImage:", "turnOffSNSUploadFlag:",
        "resetEditing:", "importFromFolder:", "splitAlbum:", "openAllSectionHeaders:", "closeAllSectionHeadres:",
    };
    return a;
}

} // namespace

bool ZRBrowsWindowController::isLaterCommand(ZRBrowseCommandTag tag) { return laterCommands().count(tag) != 0; }

std::optional<bool> ZRBrowsWindowController::validateMenuItem(pf::MenuItem& item) {
    // The page shown may decide any item.
    if (bool enabled = true; TevBrowseExtensionAnswer::validateMenuItem(browseExtension_.get(), item, enabled))
        return enabled;
    // A family that owns the tag or action answers first.
    if (auto answer = validateFamilyCommand(item)) return answer;
    if (laterActions().count(item.action())) return false;
    // Items of the sort pop-up and sort items tagged by kind.
    if (item.action() == "doThumbSort:") return validateSortCommandItem(item);
    return validateTag(item);
}

bool ZRBrowsWindowController::validateTag(pf::MenuItem& item) {
    const auto tag = ZRBrowseCommandTag(item.tag());
    if (isLaterCommand(tag)) return false;
    const bool browse = curPluginInfo_.pluginType == 3;
    auto title = [&](const char* shown, const char* hidden, bool isShown) {
        item.setTitle(zrbrows::text(isShown ? shown : hidden));
    };
    switch (tag) {
    case 2:
    case 297:
    case 300:
    case 2204:
    case 2205:
    case 2206:
    case 2208: return true;
    case 80:
        if (browse) {
            title("IDGZ_ZR5_HIDE_PROP", "IDGZ_ZR5_DISP_PROPATY", isPropertyShow_);
            // The image view takes the whole display area: no pane to show there.
            return browsMode_ == 1 && TevBrowseExtensionAnswer::supportProperty(browseExtension_.get());
        }
        return false;
    case 90:
        title("IDGZ_KV2_HIDE_STATUS_BAR", "IDGZ_KV2_SHOW_STATUS_BAR", isStatusBarShow_);
        return true;
    case 91:
        if (!browse) return false;
        if (defaults_->integerForKey("TevUDMode") != 1) {
            item.setState(pf::OffState);
            return false;
        }
        item.setState(defaults_->boolForKey("zrUDBrowsSelectionBoxBrowseStateKey") ? pf::OnState : pf::OffState);
        return browsMode_ != 1 || TevBrowseExtensionAnswer::selectionBox(browseExtension_.get());
    case 200:
        title("IDGZ_KV2_HIDE_NAVIGATION", "IDGZ_KV2_SHOW_NAVIGATION", isTreeShow_);
        return true;
    case 205:
        title("IDGZ_KV2_SHOW_THUMBNAIL", "IDGZ_KV2_HIDE_THUMBNAIL", isAreaThumbCollapse());
        return true;
    case 231:
    case 232:
    case 233:
    case 234: {
        if (!browse || browsMode_ == 2) {
            // Beside another function or the image view: checked when the thumbnails have
            // exactly that size; enabled while there are thumbnails on screen to size.
            if (curPluginInfo_.pluginType == 0) return false;
            static const double fixed[] = {80, 160, 240, 640};
            auto first = firstThumbnailView();
            item.setState(first && first->thumbnailSize().width == fixed[tag - 231] ? pf::OnState : pf::OffState);
            return std::any_of(thumbsViewArray_.begin(), thumbsViewArray_.end(),
                               [](const ThumbViewRef& v) { return zrbrows::isOnScreen(v.get()); });
        }
        const double sizes[] = {80, 160, 240, double(TevBrowseExtensionAnswer::maxThumbnailSize(browseExtension_.get()))};
        item.setState(thumbnailSizeSlider_->doubleValue() == sizes[tag - 231] ? pf::OnState : pf::OffState);
        return canChangeThumbSize();
    }
    case 240:
    case 241:
    case 242: {
        auto state = captionStateOfFirstView(tag);
        if (!state) return false;
        item.setState(*state ? pf::OnState : pf::OffState);
        return true;
    }
    case 292:
        title("IDGZ_ZR5_HIDE_TOOLBAR", "IDGZ_ZR5_DISP_TOOLBAR", isToolbarShow_);
        return true;
    case 805: {
        if (!browse || navigationTab() != "folder" || !shortcutView_) return false;
        // A folder that is a shortcut already cannot be added again.
        const auto& list = shortcutView_->shortcuts();
        const std::string folder = shortcutViewCurrentFolder(*shortcutView_);
        return !folder.empty() && std::find(list.begin(), list.end(), folder) == list.end();
    }
    case 700:
    case 701:
    case 702:
        if (auto name = colorMarkName(tag - 699); !name.empty()) item.setTitle(name);
        return validateMarkAndSelection(item);
    case 703: return validateMarkAndSelection(item);
    case 1610:
    case 1611:
    case 1612:
    case 1613:
    case 1614: return validateShowHideColorMarkMenuItem(item);
    case 250:
    case 251:
    case 252:
    case 253:
    case 254:
    case 260:
    case 261:
    case 262: return validateSortCommandItem(item);
    case 16000: return validateVisibleOnlySNSUploadFlaggedFilesMenuItem(item);
    default: break;
    }
    // Any other tag: the current function decides when it validates items.
    if (pluginObject_)
        if (auto answer = pluginObject_->validatePluginMenuItem(item)) return *answer;
    return false;
}

// The page shown while browsing thumbnails may fix the size.
bool ZRBrowsWindowController::canChangeThumbSize() const {
    if (curPluginInfo_.pluginType != 3 || browsMode_ != 1) return true;
    return TevBrowseExtensionAnswer::canChangeThumbSize(browseExtension_.get());
}

// Tool-strip and control-bar buttons follow the same rules as menu items.
void ZRBrowsWindowController::validateControlBarButtons() {
    auto validate = [&](pf::Button& b) {
        pf::MenuItem probe(b.title(), b.action());
        probe.setTag(b.tag());
        b.setEnabled(validateMenuItem(probe).value_or(true));
    };
    for (const auto& b : toolStripButtons_) validate(*b);
    if (thumbnailSizeSlider_) thumbnailSizeSlider_->setEnabled(canChangeThumbSize());
    validatePluginToolViewButtons();
    for (auto* b : {rotateClockwiseButton_.get(), rotateCounterClockwiseButton_.get(), mark1Button_.get(),
                    mark2Button_.get(), mark3Button_.get(), selectionAButton_.get(), selectionBButton_.get(),
                    addAlbumButton_.get()})
        if (b) validate(*b);
}
