// The shortcut list of the folder side: folders the user keeps at hand, kept
// across runs in the application's data folder.
#include "app/browse/ZRBrowsWindowController.h"

#include "platform/FileManager.h"
#include "platform/Folders.h"
#include "platform/PropertyList.h"
#include "sdk/core/ZRInformation.h"
#include "sdk/folderview/FolderView.h"

#include <cstdio>

std::string ZRBrowsWindowController::shortcutViewCurrentFolder(ZRShortcutView&) {
    if (auto* tree = bwcFolderView(); tree && !tree->getSelectedPath().empty()) return tree->getSelectedPath();
    return lastSelectedPath_;
}

void ZRBrowsWindowController::shortcutView_didSelectPath(ZRShortcutView&, const std::string& path) {
    if (!path.empty()) goToDirectory(path);
}

void ZRBrowsWindowController::shortcutViewDidChange(ZRShortcutView&) { saveShortcuts(); }

std::string ZRBrowsWindowController::shortcutStorePath() {
    return pf::FileManager::stringByAppendingPathComponent(pf::expandTilde(ZRInformation::defaultDBDirectory()),
                                                           "shortcut.plist");
}

// An array of {"path", "title"} records, in the list's order.
void ZRBrowsWindowController::saveShortcuts() {
    if (!shortcutView_) return;
    pf::Array records;
    const auto& paths = shortcutView_->shortcuts();
    const auto& titles = shortcutView_->titles();
    for (std::size_t i = 0; i < paths.size(); ++i)
        records.push_back(pf::Value(pf::Dictionary{{"path", pf::Value(paths[i])},
                                                   {"title", pf::Value(i < titles.size() ? titles[i] : std::string())}}));
    const std::string store = shortcutStorePath();
    auto& fm = pf::FileManager::defaultManager();
    if (!fm.createDirectoryAtPath_withIntermediateDirectories(pf::FileManager::stringByDeletingLastPathComponent(store), true).ok())
        return;
    if (auto kept = pf::PropertyList::writeToFile(pf::Value(records), store); !kept)
        std::fprintf(stderr, "shortcuts not kept: %s\n", kept.errorMessage().c_str());
}

// A missing or damaged file leaves the list empty; records without a path are skipped.
void ZRBrowsWindowController::restoreShortcuts() {
    if (!shortcutView_) return;
    auto stored = pf::PropertyList::readFromFile(shortcutStorePath());
    if (!stored.ok() || !stored.value().isArray()) return;
    std::vector<std::string> paths, titles;
    for (const auto& r : stored.value().arrayValue()) {
        if (!r.isDictionary()) continue;
        const auto& d = r.dictionaryValue();
        auto p = d.find("path");
        if (p == d.end() || !p->second.isString() || p->second.stringValue().empty()) continue;
        auto t = d.find("title");
        paths.push_back(p->second.stringValue());
        titles.push_back(t != d.end() && t->second.isString() ? t->second.stringValue() : std::string());
    }
    shortcutView_->setShortcuts_titles(paths, titles);
}
