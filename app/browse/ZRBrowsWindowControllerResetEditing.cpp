// Reset editing of the selected files: the work is TevFileEditReset's; every view
// that shows a file draws its unedited picture at once.
#include "app/browse/ZRBrowsWindowController.h"

#include "app/browse/ZRBrowsWindowControllerPrivate.h"
#include "app/fileops/TevFileEditReset.h"
#include "platform/FileManager.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/thumbnails/TevKV3ThumbnailTypes.h"

#include <algorithm>

namespace {

// Expands the selection into single files, hands their paths to TevFileEditReset as one batch, and
// then resets the thumbnails whose rows came back as Done. The command and its validator share the
// same expansion, so the command is enabled when at least one target has a cached picture path
// that differs from its file path. Rows, file IDs and thumbnails are matched by index alone, so
// the target order must not change between building the batch and reading the result.
std::vector<TevKV3ThumbnailRef> resetTargets(const TevKV3ThumbnailView& view) {
    std::vector<TevKV3ThumbnailRef> out;
    for (const auto& t : view.selectedThumbnailsSetIgnoreFilter(true)) {
        if (!t) continue;
        // A group stands for its members, so a selected group of three gives three targets.
        if (t->kind() == kTevThumbKindGroup)
            for (const auto& m : t->memberThumbnails()) out.push_back(m);
        else if (!t->fullPath().empty() && !t->isDirectory())
            out.push_back(t);
    }
    return out;
}

bool isEdited(const TevKV3ThumbnailRef& t) {
    return t && !t->fullPath().empty() && !pf::FileManager::samePath(t->cacheFullPath(), t->fullPath());
}

} // namespace

void ZRBrowsWindowController::resetEditing(pf::Object*) {
    auto view = cmdTargetThumbnailView();
    if (!view) return;
    const auto thumbs = resetTargets(*view);
    if (thumbs.empty()) return;
    std::vector<TevFileEditResetItem> items;
    // An unedited file still gets an item, with an empty second path, so that the indexes stay in
    // step with thumbs.
    for (const auto& t : thumbs) items.push_back({t->fullPath(), isEdited(t) ? t->cacheFullPath() : std::string()});
    const TevFileEditResetResult result = TevFileEditReset::resetEditing(items);
    for (std::size_t i = 0; i < result.report.rows.size() && i < thumbs.size(); ++i) {
        // A file that was not reset keeps its thumbnail and cached path as they were.
        if (result.report.rows[i].outcome != TevFileOutcome::Done) continue;
        const auto& t = thumbs[i];
        t->setCacheFullPath({});
        t->unloadImage();
        t->setCompleteLoadData(false);
        // Every thumbnail of the file, in every view, loads its picture anew.
        TevKV3ThumbnailView::postUpdateThumbImageWithFilePath_fileID_image(t->fullPath(), result.fileIDs[i], nullptr);
    }
    view->setNeedsDisplay();
    if (result.report.anyFailed()) showFileAlert("IDGM_FAILED_TO_RESET_EDITING");
}

bool ZRBrowsWindowController::validateResetEditing() const {
    auto view = cmdTargetThumbnailView();
    if (!view) return false;
    const auto thumbs = resetTargets(*view);
    return std::any_of(thumbs.begin(), thumbs.end(), isEdited);
}
