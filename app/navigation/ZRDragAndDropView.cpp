/*
 * Decides whether files dragged in from elsewhere may be dropped here and hands their paths to the
 * parent. The parent is asked anew at each stage, since its tab or search state can change during
 * a drag. performDragOperation repeats the test of prepareForDragOperation itself, so it doesn't
 * depend on that having been called, and then picks the parent's method by the selected tab.
 */
#include "app/navigation/ZRDragAndDropView.h"

#include "platform/ui/Event.h"
#include "platform/ui/Pasteboard.h"
#include "sdk/imaging/ZRUtilsFileType.h"

namespace {
bool optionDown(const pf::DraggingInfo& info) { return (info.modifierFlags & pf::AlternateKeyMask) != 0; }
bool commandDown(const pf::DraggingInfo& info) { return (info.modifierFlags & pf::CommandKeyMask) != 0; }
std::vector<std::string> filesOf(const pf::DraggingInfo& info) {
    if (!info.pasteboard || !info.pasteboard->availableTypeFromArray({pf::kPasteboardTypeFilenames})) return {};
    return info.pasteboard->filenames();
}
} // namespace

ZRDragAndDropView::ZRDragAndDropView(const pf::Rect& frame) : View(frame) {
    registerForDraggedTypes({pf::kPasteboardTypeFilenames});
}

// An unanswered question doesn't block a drop: without a parent, or with one that answers nullopt
// throughout, the result is true. The folder tab is refused only while subfolders are included,
// and a known tab other than folder or album is refused outright.
bool ZRDragAndDropView::canDragAndDrop() {
    if (!parent_) return true;
    auto tab = parent_->getSelectedTabIdentifierInTreeTab();
    auto sub = parent_->isIncludeSubDirectoryInFolderTree();
    if (tab && sub && *tab == "folder" && *sub) return false;
    if (tab && *tab != "folder" && *tab != "album") return false;
    if (parent_->isVirtualFolderSelected().value_or(false)) return false;
    if (parent_->isInSearch().value_or(false)) return false;
    return true;
}

bool ZRDragAndDropView::isAlbumThumbnail() {
    auto tab = parent_ ? parent_->getSelectedTabIdentifierInTreeTab() : std::nullopt;
    return tab && *tab == "album";
}

long ZRDragAndDropView::countSupportedFilesInArray(const std::vector<std::string>& paths) {
    long n = 0;
    for (const auto& p : paths) {
        int32_t kind = ZRUtilsGetFileKind(p);
        if (kind >= 1 && kind <= 3) ++n;
    }
    return n;
}

unsigned ZRDragAndDropView::draggingEntered(pf::DraggingInfo& info) {
    if (!canDragAndDrop()) return pf::DragOperationNone;
    return optionDown(info) ? pf::DragOperationCopy : pf::DragOperationMove;
}

unsigned ZRDragAndDropView::draggingUpdated(pf::DraggingInfo& info) {
    if (!canDragAndDrop()) return pf::DragOperationNone;
    return commandDown(info) || !optionDown(info) ? pf::DragOperationMove : pf::DragOperationCopy;
}

bool ZRDragAndDropView::prepareForDragOperation(pf::DraggingInfo& info) {
    if (info.draggingSource) return false; // a drag of this program
    if (!canDragAndDrop()) return false;
    if (isAlbumThumbnail()) {
        auto files = filesOf(info);
        // One supported file is enough, and the whole list is then passed on, unsupported files
        // included. An empty list gets through here and ends in performDragOperation without a
        // call to the parent.
        if (!files.empty() && countSupportedFilesInArray(files) == 0) return false;
    }
    return true;
}

bool ZRDragAndDropView::performDragOperation(pf::DraggingInfo& info) {
    if (!prepareForDragOperation(info)) return false;
    auto files = filesOf(info);
    if (files.empty()) return true;
    auto tab = parent_ ? parent_->getSelectedTabIdentifierInTreeTab() : std::nullopt;
    if (!parent_ || !tab) return true;
    if (*tab == "album")
        parent_->registerAlbum_defaultTargetAlbumID(files);
    else if (*tab == "folder")
        optionDown(info) ? parent_->dropFilesToThumbnailViewForCopy(files) : parent_->dropFilesToThumbnailViewForMove(files);
    return true;
}
