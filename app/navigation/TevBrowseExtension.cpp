/*
 * Turns the optional answers of a browse view into definite ones, so that callers need not handle
 * a missing view or a question it leaves open. Silence mostly means yes for capabilities, but no
 * for library groups, deletions and menu items. The thumbnail functions step through a fixed list
 * of sizes and ask the view just for a maximum beyond it. Nothing is stored here.
 */
#include "app/navigation/TevBrowseExtension.h"

#include <array>

namespace TevBrowseExtensionAnswer {

bool capability(const std::optional<bool>& answer) { return answer.value_or(true); }

bool willRefresh(TevBrowseExtension* v) { return !v || capability(v->browseExtensionWillRefresh()); }
bool allowOpenEdit(TevBrowseExtension* v) { return !v || capability(v->isAllowOpenEdit()); }
bool allowOpenPlugin(TevBrowseExtension* v, long tag) { return !v || capability(v->isAllowOpenPlugin(tag)); }
bool canChangeThumbSize(TevBrowseExtension* v) { return !v || capability(v->browseExtensionCanChangeThumbSize()); }
bool supportProperty(TevBrowseExtension* v) { return !v || capability(v->browseExtensionSupportProperty()); }
bool selectionBox(TevBrowseExtension* v) { return !v || capability(v->browseExtensionSelectionBox()); }
bool supportRotateThumbnail(TevBrowseExtension* v) { return !v || capability(v->browseExtensionSupportRotateThumbnail()); }
bool willChangeManagementType(TevBrowseExtension* v, std::int64_t t) { return !v || capability(v->browseExtensionWillChangeManagementType(t)); }

std::int64_t maxThumbnailSize(TevBrowseExtension* v) {
    if (!v) return kDefaultMaxThumbnailSize;
    return v->maxThumbnailSize().value_or(kDefaultMaxThumbnailSize);
}

// Below the default maximum the next larger step is taken, or that maximum when no step is larger.
// From there on the only way up is one jump to the view's own maximum, if it has a larger one.
std::int64_t nextThumbnailSize(TevBrowseExtension* v, std::int64_t current) {
    if (current < kDefaultMaxThumbnailSize) {
        for (auto s : kThumbnailSizeSteps)
            if (s > current) return s;
        return kDefaultMaxThumbnailSize;
    }
    std::int64_t max = maxThumbnailSize(v);
    // Taking the larger of the two keeps a size already above the view's maximum from shrinking on
    // a request to enlarge.
    return max > kDefaultMaxThumbnailSize ? std::max(max, current) : current;
}

std::int64_t previousThumbnailSize(std::int64_t current) {
    if (current <= kThumbnailSizeSteps.front()) return current;
    // Any size beyond the default maximum comes back to it in one step, the reverse of the jump
    // above.
    if (current > kDefaultMaxThumbnailSize) return kDefaultMaxThumbnailSize;
    std::int64_t below = kThumbnailSizeSteps.front();
    // The steps ascend, so the last one that is smaller than the current size is the nearest below
    // it.
    for (auto s : kThumbnailSizeSteps)
        if (s < current) below = s;
    return below;
}

bool createLibraryGroups(TevBrowseExtension* v, bool thumbMode, bool dontCreate) {
    if (!v || !thumbMode || dontCreate) return false;
    return v->browseExtensionSupportLibraryGroup().value_or(false);
}

// The user's setting and the tab are checked first and the view cannot overrule them. Without a
// view or an answer the groups are made, unlike library groups.
bool createRawJpegGroups(TevBrowseExtension* v, bool userSetting, long tab) {
    if (!userSetting || tab == 2) return false;
    return !v || v->browseExtensionSupportRawJpegGroup().value_or(true);
}

bool didFileDelete(TevBrowseExtension* v, pf::Object* sender) {
    return v && v->doFileDelete(sender).value_or(false);
}

bool validateMenuItem(TevBrowseExtension* v, pf::MenuItem& item, bool& enabled) {
    // Set before the view is asked, so an item the view says nothing about stays enabled. The
    // return value is separate: it carries the view's own answer, false when there is none.
    enabled = true;
    if (!v) return false;
    return v->browseExtensionValidateMenuItem_enabled(item, enabled).value_or(false);
}

std::shared_ptr<pf::View> toolbarView(TevBrowseExtension* v) {
    if (!v) return nullptr;
    return v->browseExtensionToolbarView().value_or(nullptr);
}

} // namespace TevBrowseExtensionAnswer
