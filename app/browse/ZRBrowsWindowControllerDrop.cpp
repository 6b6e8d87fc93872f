// The thumbnail area as the drop target of files dragged in from other programs:
// the window answers the drop view's questions and takes its drops.
#include "app/browse/ZRBrowsWindowController.h"

#include "app/navigation/TevBrowseExtension.h"

#include "app/browse/ZRBrowsWindowControllerTransferPrivate.h"
#include "app/navigation/ZRDragAndDropView.h"
#include "sdk/folderview/FolderView.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "platform/ui/Pasteboard.h"

namespace {

// Asks the window while it lives; a drop that arrives after it is gone is refused.
class BrowseWindowDropParent : public ZRDragAndDropViewParent {
public:
    // shared_from_this needs a window that is already owned by a shared pointer, so this object
    // cannot be made inside the window's constructor.
    explicit BrowseWindowDropParent(ZRBrowsWindowController& window)
        : window_(std::static_pointer_cast<ZRBrowsWindowController>(window.shared_from_this())) {}
    // Once the window is gone this answers with an empty identifier, not with no answer at all.
    // The yes or no questions below answer false in that case.
    std::optional<std::string> getSelectedTabIdentifierInTreeTab() override {
        auto w = window_.lock();
        return w ? w->getSelectedTabIdentifierInTreeTab() : std::string();
    }
    std::optional<bool> isIncludeSubDirectoryInFolderTree() override {
        auto w = window_.lock();
        return w && w->isIncludeSubDirectoryInFolderTree();
    }
    std::optional<bool> isVirtualFolderSelected() override {
        auto w = window_.lock();
        return w && w->isVirtualFolderSelected();
    }
    std::optional<bool> isInSearch() override {
        auto w = window_.lock();
        return w && w->isInSearch();
    }
    // True means that the window was there to take the files, not that the copies succeeded. The
    // move version below answers the same way.
    bool dropFilesToThumbnailViewForCopy(const std::vector<std::string>& paths) override {
        auto w = window_.lock();
        if (w) w->dropFilesToThumbnailViewForCopy(paths);
        return bool(w);
    }
    bool dropFilesToThumbnailViewForMove(const std::vector<std::string>& paths) override {
        auto w = window_.lock();
        if (w) w->dropFilesToThumbnailViewForMove(paths);
        return bool(w);
    }

    // The user picks the album.
    void registerAlbum_defaultTargetAlbumID(const std::vector<std::string>& paths) override {
        // Passes 0 as the default album, so none is chosen beforehand.
        if (auto w = window_.lock()) w->registerAlbum_defaultTargetAlbumID(paths, 0);
    }

private:
    // Weak, because the window owns this object through dropViewParent_. A strong pointer back
    // would form a circle and neither would ever be freed.
    std::weak_ptr<ZRBrowsWindowController> window_;
};

} // namespace

// The view gets only a raw pointer to its parent object. The member dropViewParent_ keeps that
// object alive and must not be reset while the view can still ask it.
void ZRBrowsWindowController::setupThumbnailDropView(const pf::Rect& frame) {
    thumbnailDropView_ = std::make_shared<ZRDragAndDropView>(frame);
    dropViewParent_ = std::make_shared<BrowseWindowDropParent>(*this);
    thumbnailDropView_->setParentObj(dropViewParent_.get());
}

// The page shown decides drags over its thumbnails when it answers.
std::optional<std::uint64_t> ZRBrowsWindowController::thumbnailView_draggingSourceOperationMaskForLocal(
    TevKV3ThumbnailView* view, bool local) {
    // No value means that the window has no opinion, which also covers a window without an
    // extension.
    if (browseExtension_ && view) return browseExtension_->thumbnailView_draggingSourceOperationMaskForLocal(*view, local);
    return std::nullopt;
}

// The extension's answer wins if it gives one. A drag without a source comes from another program.
// It is refused here when the drop view exists, as that view takes such files. Everything else is
// left without an answer.
std::optional<std::uint64_t> ZRBrowsWindowController::thumbnailView_draggingUpdated(TevKV3ThumbnailView* view, pf::DraggingInfo& info) {
    if (browseExtension_ && view)
        if (auto answer = browseExtension_->thumbnailView_draggingUpdated(*view, info)) return answer;
    if (!info.draggingSource && thumbnailDropView_) return std::uint64_t(pf::DragOperationNone);
    return std::nullopt;
}

// Carries out a move between two thumbnail views. The first steps match
// thumbnailView_draggingUpdated, so a drag refused there is not accepted here. No value leaves the
// drop to others, false says that nothing was moved, and true follows at least one moved file.
std::optional<bool> ZRBrowsWindowController::thumbnailView_performDragOperation(TevKV3ThumbnailView* view, pf::DraggingInfo& info) {
    if (browseExtension_ && view)
        if (auto answer = browseExtension_->thumbnailView_performDragOperation(*view, info)) return answer;
    if (!info.draggingSource && thumbnailDropView_) return false;
    auto* source = dynamic_cast<TevKV3ThumbnailView*>(info.draggingSource);
    // Reordering inside a view and copies stay the view's own.
    if (!view || !source || source == view || view->defaultDraggingUpdated(info) != pf::DragOperationMove)
        return std::nullopt;
    // The directory of the target view is the destination. A view without one cannot take files,
    // so the drop is left unanswered.
    const auto ds = view->dataSource();
    const std::string dir = ds ? ds->directoryPath() : std::string();
    if (dir.empty()) return std::nullopt;
    std::vector<std::string> files;
    for (const auto& t : TevKV3ThumbnailView::draggedThumbnailsFromDraggingInfo(info))
        if (t && !t->fullPath().empty()) files.push_back(t->fullPath());
    // File names from the pasteboard serve only as a fallback, when the dragged thumbnails gave no
    // path.
    if (files.empty() && info.pasteboard) files = info.pasteboard->filenames();
    bool failed = false;
    // A move can succeed in part. With 2 of 3 files moved, failed brings up the alert, and the
    // tree and the view are still refreshed for the 2. Only when none moved does the method stop
    // with false.
    const auto moved = moveFilesIntoFolder(files, dir, &failed);
    if (failed) thumbnailView_didFailMoveFileInArray(view, files);
    if (moved.empty()) return false;
    thumbnailViewDidMoveFile(view);
    doRefresh(nullptr);
    return true;
}

// The list of files is not used; one general alert stands for all of them. The same holds for
// failed moves below.
void ZRBrowsWindowController::thumbnailView_didFailCopyFileInArray(TevKV3ThumbnailView*, const std::vector<std::string>&) {
    zrtransfer::alert(window_.get(), "IDGM_FAILED_TO_COPY_FILE");
}

void ZRBrowsWindowController::thumbnailView_didFailMoveFileInArray(TevKV3ThumbnailView*, const std::vector<std::string>&) {
    zrtransfer::alert(window_.get(), "IDGM_FAILED_TO_MOVE_FILE");
}

// Reloads the node of the view's directory in the folder tree. It does nothing for a view whose
// data source has no directory, or without a tree.
void ZRBrowsWindowController::thumbnailViewDidCopyFile(TevKV3ThumbnailView* view) {
    auto ds = view ? view->dataSource() : nullptr;
    if (auto* tree = bwcFolderView(); tree && ds && !ds->directoryPath().empty()) tree->reloadNodeWithPath(ds->directoryPath());
}

// The node to reload is the destination's, so a move needs the same step as a copy.
void ZRBrowsWindowController::thumbnailViewDidMoveFile(TevKV3ThumbnailView* view) { thumbnailViewDidCopyFile(view); }
