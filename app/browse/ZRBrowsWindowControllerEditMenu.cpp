// The Edit menu of the browse window: undo, cut, copy, paste and select all.
#include "app/browse/ZRBrowsWindowController.h"

#include "platform/ui/MenuItem.h"
#include "platform/ui/Window.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSourceDirectory.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"
#include "sdk/ui/ZRFilePasteboard.h"
#include "sdk/ui/ZRUndoManager.h"

#include <algorithm>

namespace {

// Both methods below test this first, so actions outside this group are left to other handlers.
bool isEditAction(const std::string& a) {
    return a == "undo:" || a == "cut:" || a == "copy:" || a == "paste:" || a == "selectAll:";
}

} // namespace

namespace {

// The focused field or text view of the window when it takes the action itself.
pf::Responder* editingResponder(pf::Window* window, const std::string& action) {
    if (!window) return nullptr;
    // Walks up from the focused element. It stops at the first responder that is not a view, and
    // at a thumbnail view, whose actions go through the command target view instead.
    for (pf::Responder* r = window->firstResponder(); r; r = r->nextResponder()) {
        if (dynamic_cast<pf::View*>(r) == nullptr) break;
        if (dynamic_cast<TevKV3ThumbnailView*>(r)) break;
        if (r->respondsToAction(action)) return r;
    }
    return nullptr;
}

// One real file is enough. A selection of folders alone does not enable cut or copy.
bool hasFiles(const std::vector<TevKV3ThumbnailRef>& selection) {
    return std::any_of(selection.begin(), selection.end(),
                       [](const TevKV3ThumbnailRef& t) { return t && !t->isDirectory() && !t->fullPath().empty(); });
}

} // namespace

// No value means that the action is not one of the Edit menu's; false means that it is but cannot
// run now.
std::optional<bool> ZRBrowsWindowController::validateEditAction(pf::MenuItem& item) {
    const std::string& action = item.action();
    if (!isEditAction(action)) return std::nullopt;
    // Undo is settled before the focused field is looked at, and performEditAction does the same.
    // It belongs to the window's undo manager.
    if (action == "undo:") {
        ZRUndoManager* undo = window_ ? windowWillReturnUndoManager(*window_) : nullptr;
        return undo && undo->canUndo();
    }
    // A field that takes the action but gives no opinion on the item leaves it enabled.
    if (pf::Responder* r = editingResponder(window_.get(), action)) return r->validateMenuItem(item).value_or(true);
    auto view = cmdTargetThumbnailView();
    if (!view) return false;
    if (action == "selectAll:") return view->numberOfThumbnails() > 0;
    // Pasting needs a view on a real directory as the destination, and files on the pasteboard. A
    // view with another kind of data source leaves it disabled.
    if (action == "paste:")
        return dynamic_cast<TevKV3ThumbnailDataSourceDirectory*>(view->dataSource().get()) != nullptr &&
               !ZRFilesOnPasteboard().paths.empty();
    // Only cut and copy get this far.
    return hasFiles(view->selectedThumbnailsSetIgnoreFilter(false));
}

// True means that the action was dealt with here, even if there was nothing to undo or no view to
// act on. Only a focused field reports its own result.
bool ZRBrowsWindowController::performEditAction(const std::string& action, pf::Object* sender) {
    if (!isEditAction(action)) return false;
    if (action == "undo:") {
        if (ZRUndoManager* undo = window_ ? windowWillReturnUndoManager(*window_) : nullptr; undo && undo->canUndo())
            undo->undo();
        return true;
    }
    if (pf::Responder* r = editingResponder(window_.get(), action)) return r->performAction(action, sender);
    auto view = cmdTargetThumbnailView();
    if (!view) return true;
    // The group test above leaves five actions and undo has returned already, so the last branch
    // can only be paste.
    if (action == "selectAll:") view->selectAll();
    else if (action == "copy:") view->copy(sender);
    else if (action == "cut:") view->cut(sender);
    else view->paste(sender);
    return true;
}
