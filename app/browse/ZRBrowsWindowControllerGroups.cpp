// Thumbnail groups and section headers from the menus: opening and closing the
// selected or all groups (the open state stored with the group), selecting a group's
// members, RAW+JPEG grouping on and off, folding and unfolding every section header.
#include "app/browse/ZRBrowsWindowController.h"
#include "app/browse/ZRBrowsFunctionHost.h"

#include "app/browse/ZRBrowsWindowControllerPrivate.h"
#include "app/browse/ZRSelectionBoxController.h"
#include "app/navigation/TevBrowseExtension.h"
#include "platform/UserDefaults.h"
#include "platform/ui/MenuItem.h"
#include "sdk/catalogue/ITevDB4FileDBMgr.h"
#include "sdk/plugin/ZRPlugin.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSource.h"
#include "sdk/thumbnails/TevKV3ThumbnailTypes.h"
#include "sdk/ui/TevSectionHeaderView.h"

#include <algorithm>

namespace {

// The groups of the selected thumbnails (a group thumbnail or a member's group), each once.
std::vector<TevKV3ThumbnailRef> selectedGroups(const TevKV3ThumbnailView& view) {
    // The search through the result keeps the order of first appearance, so five selected members
    // of one group yield that group once.
    std::vector<TevKV3ThumbnailRef> out;
    for (const auto& t : view.selectedThumbnailsSetIgnoreFilter(true)) {
        if (!t) continue;
        // An ungrouped thumbnail has no group, and the null test on the next line drops it.
        auto g = t->kind() == kTevThumbKindGroup ? t : t->group();
        if (g && std::find(out.begin(), out.end(), g) == out.end()) out.push_back(g);
    }
    return out;
}

// Same reduction as selectedGroups, but over all the view's thumbnails, whether selected or not.
std::vector<TevKV3ThumbnailRef> groupsOf(const TevKV3ThumbnailView& view) {
    std::vector<TevKV3ThumbnailRef> out;
    for (const auto& t : view.thumbnailsIgnoreFilter(true)) {
        if (!t) continue;
        auto g = t->kind() == kTevThumbKindGroup ? t : t->group();
        if (g && std::find(out.begin(), out.end(), g) == out.end()) out.push_back(g);
    }
    return out;
}

// The open states written with the groups become permanent.
void commitGroupStates() {
    // If the database manager cannot be created, the commit is skipped without a message. The
    // groups on screen keep the state they were just given.
    TevDB4Ref<ITevDB4FileDBMgr> files;
    if (TevDB4_CreateInstance(IID_ITevDB4FileDBMgr, files.put()) == kTevDB4_OK && files)
        files->Commit(kTevDB4CommitGroupStates);
}

} // namespace

void ZRBrowsWindowController::openOrCloseSelectedGroups(bool open) {
    auto view = cmdTargetThumbnailView();
    if (!view) return;
    for (const auto& g : selectedGroups(*view))
        if (g->isGroupOpened() != open) view->setGroup_opened_applyToStorage_commit(g, open, true, false);
    commitGroupStates();
    view->setNeedsDisplay();
}

void ZRBrowsWindowController::openThumbnailGroup(pf::Object*) { openOrCloseSelectedGroups(true); }
void ZRBrowsWindowController::closeThumbnailGroup(pf::Object*) { openOrCloseSelectedGroups(false); }

// Covers the window's own thumbnail views, not just the target view, and commits once after the
// last of them.
void ZRBrowsWindowController::openOrCloseAllGroups(bool open) {
    for (const auto& view : thumbsViewArray_) {
        if (!view) continue;
        for (const auto& g : groupsOf(*view))
            if (g->isGroupOpened() != open) view->setGroup_opened_applyToStorage_commit(g, open, true, false);
        view->setNeedsDisplay();
    }
    commitGroupStates();
}

void ZRBrowsWindowController::openAllThumbnailGroups(pf::Object*) { openOrCloseAllGroups(true); }
void ZRBrowsWindowController::closeAllThumbnailGroups(pf::Object*) { openOrCloseAllGroups(false); }

void ZRBrowsWindowController::selectGroupMemberThumbs(pf::Object*) {
    auto view = cmdTargetThumbnailView();
    if (!view) return;
    std::vector<TevKV3ThumbnailRef> list;
    auto add = [&](const TevKV3ThumbnailRef& t) {
        // Guards against null and repeats, since a group and several of its members may be
        // selected together and each would bring in the same list.
        if (t && std::find(list.begin(), list.end(), t) == list.end()) list.push_back(t);
    };
    for (const auto& t : view->selectedThumbnailsSetIgnoreFilter(true)) {
        add(t);
        // An empty entry gives no group, a group thumbnail stands for itself, and a member leads
        // to its group.
        auto g = t && t->kind() == kTevThumbKindGroup ? t : t ? t->group() : nullptr;
        if (g)
            for (const auto& m : g->memberThumbnails()) add(m);
    }
    // The list replaces the selection instead of extending it, which is why the thumbnails
    // selected before were put into it as well. The last hit thumbnail is passed back so that it
    // stays the reference point.
    view->selectThumbnailsInArray_hitThumbnail_expandSelection_postNotification(list, view->lastHitThumbnail(), false, true);
    view->setNeedsDisplay();
}

void ZRBrowsWindowController::toggleCreateRawJpegGroup(pf::Object*) {
    auto first = firstThumbnailView();
    if (!first) return;
    // The first view decides the new state and the others are brought to it, not toggled one by
    // one. If the first is off and another is already on, the result is on and the other is left
    // alone.
    const bool on = !first->createRawJpegGroup();
    defaults_->setBool_forKey(on, "TevUDCreateRawJpegGroupThumb");
    auto apply = [on](TevKV3ThumbnailView* v) {
        // Views that already have the state are skipped, which spares them a needless regrouping.
        if (!v || v->createRawJpegGroup() == on) return;
        v->setCreateRawJpegGroup(on); // regroups what it shows
    };
    for (const auto& v : thumbsViewArray_) apply(v.get());
    // The two selection box views are not part of the window's view array and have to be brought
    // along separately.
    if (auto* boxes = selectionBoxController()) {
        apply(boxes->getSelectionBoxThumbnailViewA().get());
        apply(boxes->getSelectionBoxThumbnailViewB().get());
    }
}

void ZRBrowsWindowController::setAllSectionHeadersExpanded(bool expanded) {
    for (auto* header : sectionHeaderViewArray()) {
        header->setExpanded(expanded);
        header->setNeedsDisplay();
    }
}

void ZRBrowsWindowController::openAllSectionHeaders(pf::Object*) { setAllSectionHeadersExpanded(true); }
void ZRBrowsWindowController::closeAllSectionHeadres(pf::Object*) { setAllSectionHeadersExpanded(false); }

// Decides whether a group or header command is enabled; for the RAW+JPEG toggle it also sets the
// menu item's check mark.
bool ZRBrowsWindowController::validateGroupCommand(ZRBrowsCommand command, pf::MenuItem& item) {
    auto view = cmdTargetThumbnailView();
    switch (command) {
    case ZRBrowsCommand::openThumbnailGroup:
    case ZRBrowsCommand::closeThumbnailGroup: {
        if (!view) return false;
        const bool opening = command == ZRBrowsCommand::openThumbnailGroup;
        const auto groups = selectedGroups(*view);
        // One selected group in the opposite state is enough, so a selection with one open and one
        // closed group enables both opening and closing. No groups means disabled.
        return std::any_of(groups.begin(), groups.end(), [&](const TevKV3ThumbnailRef& g) { return g->isGroupOpened() != opening; });
    }
    case ZRBrowsCommand::openAllThumbnailGroups:
    case ZRBrowsCommand::closeAllThumbnailGroups:
        // Unlike the commands for selected groups, these ask only whether a group exists in some
        // view, not whether its state would change.
        return std::any_of(thumbsViewArray_.begin(), thumbsViewArray_.end(),
                           [](const ThumbViewRef& v) { return v && !groupsOf(*v).empty(); });
    case ZRBrowsCommand::selectGroupMemberThumbs:
        return view && !selectedGroups(*view).empty();
    case ZRBrowsCommand::toggleCreateRawJpegGroup: {
        auto first = firstThumbnailView();
        auto ds = first ? first->dataSource() : nullptr;
        // The check mark is set before the early returns below, so it is right even when the item
        // ends up disabled.
        item.setState(first && first->createRawJpegGroup() ? pf::OnState : pf::OffState);
        // The toggle is offered only with the browse plug-in in mode 1 and outside source list tab
        // 2.
        if (functionHost_->info().pluginType != ZRPluginTypeBrowse || browsMode_ != 1 || sourceListSelectedTab() == 2)
            return false;
        if (!ds || !ds->isSupportRawJpegGroup()) return false;
        // Only an extension that explicitly answers no disables the command; no extension, or one
        // without an answer, counts as support.
        return !browseExtension_ || browseExtension_->browseExtensionSupportRawJpegGroup().value_or(true);
    }
    case ZRBrowsCommand::openAllSectionHeaders:
    case ZRBrowsCommand::closeAllSectionHeaders: {
        const bool opening = command == ZRBrowsCommand::openAllSectionHeaders;
        const auto headers = sectionHeaderViewArray();
        // Enabled while at least one header is not yet in the wanted state; with no headers both
        // commands are disabled.
        return std::any_of(headers.begin(), headers.end(), [&](TevSectionHeaderView* h) { return h->isExpanded() != opening; });
    }
    default:
        return false;
    }
}
