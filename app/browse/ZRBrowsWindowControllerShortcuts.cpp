// The shortcut list of the folder side: folders the user keeps at hand, kept
// across runs in the application's data folder.
#include "app/browse/ZRBrowsWindowController.h"

#include "sdk/ui/ZRShortcutCollection.h"
#include "sdk/folderview/FolderView.h"

#include <cstdio>

// The folder selected in the tree comes first; without a tree or a selection, the last selected
// path is used, which may be empty too.
std::string ZRBrowsWindowController::shortcutViewCurrentFolder(ZRShortcutView&) {
    if (auto* tree = bwcFolderView(); tree && !tree->getSelectedPath().empty()) return tree->getSelectedPath();
    return lastSelectedPath_;
}

void ZRBrowsWindowController::shortcutView_didSelectPath(ZRShortcutView&, const std::string& path) {
    if (!path.empty()) goToDirectory(path);
}

// A change in the list is written out at once, as a complete list.
void ZRBrowsWindowController::shortcutViewDidChange(ZRShortcutView&) { saveShortcuts(); }

std::string ZRBrowsWindowController::shortcutStorePath() { return ZRShortcutCollection::defaultStorePath(); }

// Without a view it returns before touching the store, so the saved list is not replaced by an
// empty one.
void ZRBrowsWindowController::saveShortcuts() {
    if (!shortcutView_) return;
    ZRShortcutCollection store(shortcutStorePath());
    std::vector<ZRShortcutCollection::Shortcut> list;
    const auto& paths = shortcutView_->shortcuts();
    const auto& titles = shortcutView_->titles();
    // Titles belong to paths by position. If there are three paths and two titles, the third
    // shortcut is stored with an empty title.
    for (std::size_t i = 0; i < paths.size(); ++i) list.push_back({paths[i], i < titles.size() ? titles[i] : std::string()});
    store.setShortcuts(std::move(list));
    // A failed write is reported on the error output; the list in the view stays as it is.
    if (!store.write()) std::fprintf(stderr, "shortcuts not kept: %s\n", shortcutStorePath().c_str());
}

// A missing or damaged file leaves the list empty.
void ZRBrowsWindowController::restoreShortcuts() {
    if (!shortcutView_) return;
    ZRShortcutCollection store(shortcutStorePath());
    (void)store.read();
    // The two lists are filled in step, so the same index gives a folder and its title, as
    // saveShortcuts expects.
    std::vector<std::string> paths, titles;
    for (const auto& s : store.shortcuts()) {
        paths.push_back(s.path);
        titles.push_back(s.title);
    }
    shortcutView_->setShortcuts_titles(paths, titles);
}
