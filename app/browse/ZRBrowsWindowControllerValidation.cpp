// Menu validation of the browse window: enabled state, check mark and title of
// every menu item and tool-strip button, by the row of its command.
#include "app/browse/ZRBrowsWindowController.h"
#include "app/browse/ZRBrowsFunctionHost.h"
#include "app/browse/ZRBrowsToolbar.h"

#include "app/browse/ZRBrowsWindowControllerPrivate.h"
#include "app/browse/ZRThumbToolViewFolderView.h"
#include "app/navigation/TevBrowseExtension.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/Slider.h"
#include "sdk/plugin/ZRPlugin.h"
#include "sdk/ui/ZRShortcutView.h"

#include <algorithm>

bool ZRBrowsWindowController::isLaterCommand(ZRBrowseCommandTag tag) {
    const ZRBrowsCommandRow* row = commandRowForTag(tag);
    return row && !row->run;
}

std::optional<bool> ZRBrowsWindowController::validateMenuItem(pf::MenuItem& item) {
    // The page shown may decide any item.
    if (bool enabled = true; TevBrowseExtensionAnswer::validateMenuItem(browseExtension_.get(), item, enabled))
        return enabled;
    if (const ZRBrowsCommandRow* row = commandRowForItem(item))
        if (auto answer = row->isEnabled(*this, item, row->tag)) return answer;
    // Any other item: the current function decides when it validates items.
    if (functionHost_->plugin())
        if (auto answer = functionHost_->plugin()->validatePluginMenuItem(item)) return *answer;
    return false;
}

bool ZRBrowsWindowController::validateBrowsModeItem(pf::MenuItem& item, std::int32_t mode) {
    const bool current = getBrowsMode() == mode;
    item.setState(current ? pf::OnState : pf::OffState);
    // The two modes are the browse function's; another function has neither. A page
    // that keeps the image view closed (the guide) has no viewer to go to.
    if (mode == 2 && !TevBrowseExtensionAnswer::allowOpenEdit(browseExtension_.get())) return false;
    return functionHost_->info().pluginType == ZRPluginTypeBrowse && !current;
}

bool ZRBrowsWindowController::validateAddShortcutItem() {
    if (functionHost_->info().pluginType != ZRPluginTypeBrowse || navigationTab() != "folder" || !shortcutView_) return false;
    // A folder that is a shortcut already cannot be added again.
    const auto& list = shortcutView_->shortcuts();
    const std::string folder = shortcutViewCurrentFolder(*shortcutView_);
    return !folder.empty() && std::find(list.begin(), list.end(), folder) == list.end();
}

bool ZRBrowsWindowController::validateThumbSizeItem(pf::MenuItem& item, ZRBrowseCommandTag tag) {
    const auto index = std::size_t(tag - tagOf(ZRBrowsCommand::thumbSizeSmall));
    if (functionHost_->info().pluginType != ZRPluginTypeBrowse || browsMode_ == 2) {
        // Beside another function or the image view: checked when the thumbnails have
        // exactly that size; enabled while there are thumbnails on screen to size.
        if (functionHost_->info().pluginType == ZRPluginTypeNone) return false;
        static const double fixed[] = {80, 160, 240, 640};
        auto first = firstThumbnailView();
        item.setState(first && first->thumbnailSize().width == fixed[index] ? pf::OnState : pf::OffState);
        return std::any_of(thumbsViewArray_.begin(), thumbsViewArray_.end(),
                           [](const ThumbViewRef& v) { return zrbrows::isOnScreen(v.get()); });
    }
    const double sizes[] = {80, 160, 240, double(TevBrowseExtensionAnswer::maxThumbnailSize(browseExtension_.get()))};
    item.setState(thumbnailSizeSlider_->doubleValue() == sizes[index] ? pf::OnState : pf::OffState);
    return canChangeThumbSize();
}

bool ZRBrowsWindowController::validateCaptionItem(pf::MenuItem& item, ZRBrowseCommandTag tag) {
    auto state = captionStateOfFirstView(tag);
    if (!state) return false;
    item.setState(*state ? pf::OnState : pf::OffState);
    return true;
}

bool ZRBrowsWindowController::validateColorMarkItem(pf::MenuItem& item, int which) {
    if (auto name = colorMarkName(which); !name.empty()) item.setTitle(name);
    return validateMarkAndSelection(item);
}

bool ZRBrowsWindowController::isThumbSizeSliderShown() const {
    return functionHost_->info().pluginType == ZRPluginTypeBrowse && browsMode_ == 1;
}

// The page shown while browsing thumbnails may fix the size.
bool ZRBrowsWindowController::canChangeThumbSize() const {
    if (!isThumbSizeSliderShown()) return true;
    return TevBrowseExtensionAnswer::canChangeThumbSize(browseExtension_.get());
}

// Tool-strip and control-bar buttons follow the same rules as menu items.
void ZRBrowsWindowController::validateControlBarButtons() {
    auto validate = [&](pf::Button& b) {
        pf::MenuItem probe(b.title(), b.action());
        probe.setTag(b.tag());
        b.setEnabled(validateMenuItem(probe).value_or(true));
    };
    for (const auto& b : toolbar_->buttons()) validate(*b);
    if (thumbnailSizeSlider_) thumbnailSizeSlider_->setEnabled(canChangeThumbSize());
    validatePluginToolViewButtons();
    for (auto* b : {rotateClockwiseButton_.get(), rotateCounterClockwiseButton_.get(), mark1Button_.get(),
                    mark2Button_.get(), mark3Button_.get(), selectionAButton_.get(), selectionBButton_.get(),
                    addAlbumButton_.get()})
        if (b) validate(*b);
    // The control bar's selection buttons: a selection first, then the command's own validation.
    if (auto* bar = thumbnailToolViewFolder_.get()) {
        const auto& c = bar->controls();
        bar->selectedThumbnailsChangedInView(cmdTargetThumbnailView().get());
        for (auto* b : {c.deleteButton.get(), c.favoriteButton.get(), c.turnOffFavoriteButton.get(),
                        c.turnOffSNSUploadFlagButton.get()})
            if (b && b->isEnabled()) validate(*b);
        if (c.focusFrameButton) validate(*c.focusFrameButton);
    }
}
