// Favourite and upload flags of the selected files: the thumbnails, the catalogue's
// records and the favourite folder change together (the work is TevFileFlags').
#include "app/browse/ZRBrowsWindowController.h"
#include "app/browse/ZRBrowsCatalogueNotices.h"
#include "app/browse/ZRBrowsFunctionHost.h"

#include "app/browse/ZRBrowsWindowControllerPrivate.h"
#include "app/fileops/TevFileFlags.h"
#include "app/navigation/TevSourceList.h"
#include "platform/NotificationCenter.h"
#include "sdk/plugin/ZRPlugin.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/thumbnails/TevKV3ThumbnailTypes.h"

#include <algorithm>
#include <unordered_set>

namespace {

// The file thumbnails a selection stands for: group members in place of the group,
// each followed by its RAW+JPEG partner; each once.
std::vector<TevKV3ThumbnailRef> flagTargets(const std::vector<TevKV3ThumbnailRef>& thumbs) {
    // The vector keeps selection order and the set only answers whether a thumbnail was already
    // taken.
    std::vector<TevKV3ThumbnailRef> out;
    std::unordered_set<const TevKV3Thumbnail*> seen;
    auto add = [&](const TevKV3ThumbnailRef& t) {
        // Duplicates are recognised by thumbnail object, not by path. With a RAW and its JPEG
        // partner both selected, the RAW brings in both and the JPEG's own turn is dropped here.
        if (!t || t->fullPath().empty() || !seen.insert(t.get()).second) return;
        out.push_back(t);
        // The partner is appended directly instead of through add, so its own partner link, which
        // may point back, is not followed.
        if (auto p = t->pairedThumbnail(); p && !p->fullPath().empty() && seen.insert(p.get()).second) out.push_back(p);
    };
    for (const auto& t : thumbs) {
        if (!t) continue;
        if (t->kind() == kTevThumbKindGroup)
            for (const auto& m : t->memberThumbnails()) add(m);
        else
            add(t);
    }
    return out;
}

bool isFileThumb(const TevKV3ThumbnailRef& t) { return t && !t->fullPath().empty() && !t->isDirectory(); }

} // namespace

bool ZRBrowsWindowController::favoritesViewShown() const {
    auto* list = sourceListController();
    return list && list->selectedItemTag() == kTevSourceListTagFavorite;
}

void ZRBrowsWindowController::toggleFavoriteFlag(pf::Object*) {
    auto view = cmdTargetThumbnailView();
    if (!view) return;
    const auto thumbs = view->selectedThumbnailsSetIgnoreFilter(true);
    if (thumbs.empty()) return;
    const auto files = flagTargets(thumbs);
    // A mixed selection is set, not inverted: with two favourites among three files all three
    // become favourites. Only when all of them are favourites already are they cleared.
    const bool flag = std::any_of(files.begin(), files.end(), [](const TevKV3ThumbnailRef& t) { return !t->isFavorite(); });
    // On failure the user has already seen the alert and the thumbnails are unchanged, so there is
    // nothing to redraw.
    if (!setFavoriteFlag_ofThumbnails(flag, thumbs)) return;
    // The selection itself is removed, not the expanded file list, so a selected group goes as a
    // whole.
    if (!flag && favoritesViewShown()) view->removeThumbnailsInArray(thumbs);
    view->setNeedsDisplay();
    updateStatusBar();
}

bool ZRBrowsWindowController::setFavoriteFlag_ofThumbnails(bool flag, const std::vector<TevKV3ThumbnailRef>& thumbs) {
    const auto files = flagTargets(thumbs);
    // Nothing to flag counts as success, so the caller carries on without an alert.
    if (files.empty()) return true;
    std::vector<std::string> paths;
    for (const auto& t : files) paths.push_back(t->fullPath());
    // The stored flags change first. If that fails, the thumbnails keep their old state and no
    // notification goes out.
    if (auto done = TevFileFlags::setFavorite(paths, flag); !done) {
        showFileAlert("IDGM_FAILED_TO_CHANGE_FAVORITE");
        return false;
    }
    for (const auto& t : files) t->setFavorite(flag);
    // The other views of the files hear of it (the favourites view lets cleared files go).
    pf::Array changed;
    for (const auto& p : paths) changed.push_back(pf::Value(p));
    // Posted after the thumbnails were updated, so a receiver that reads them sees the new flag.
    pf::NotificationCenter::defaultCenter().postNotificationName_object_userInfo(
        "kTevFavoriteFlagChangedNotification", this,
        {{"kTevFavoriteFlagChangedNotificationFilePathArray", pf::Value(std::move(changed))},
         {"kTevFavoriteFlagChangedNotificationIsFavorite", pf::Value(flag)}});
    return true;
}

void ZRBrowsWindowController::favoriteFlagChangedNotification(const pf::Notification& n) {
    auto it = n.userInfo().find("kTevFavoriteFlagChangedNotificationIsFavorite");
    // Only a cleared flag matters, and only while the favourites are shown, because there a
    // cleared file no longer belongs in the list. A missing flag entry is ignored.
    if (it == n.userInfo().end() || it->second.boolValue() || !favoritesViewShown()) return;
    auto pathsIt = n.userInfo().find("kTevFavoriteFlagChangedNotificationFilePathArray");
    if (pathsIt == n.userInfo().end() || !pathsIt->second.isArray()) return;
    std::vector<std::string> paths;
    for (const auto& v : pathsIt->second.arrayValue())
        if (v.isString()) paths.push_back(v.stringValue());
    zrbrows::removeThumbnailsWithPaths(*this, paths);
}

void ZRBrowsWindowController::turnOffSNSUploadFlag(pf::Object*) {
    auto view = cmdTargetThumbnailView();
    if (!view) return;
    std::vector<TevKV3ThumbnailRef> files;
    for (const auto& t : flagTargets(view->selectedThumbnailsSetIgnoreFilter(true)))
        if (isFileThumb(t)) files.push_back(t);
    if (files.empty()) return;
    std::vector<TevFileFlagItem> items;
    // Items are built in the order of files, because the report is matched back to the thumbnails
    // by index below.
    for (const auto& t : files) items.push_back({t->fullPath(), t->cacheFullPath()});
    const TevFileReport report = TevFileFlags::turnOffUploadFlag(items);
    // Only files reported as done lose the flag in their thumbnail; the others keep it and can be
    // tried again. The double bound covers a report of a different length.
    for (std::size_t i = 0; i < report.rows.size() && i < files.size(); ++i)
        if (report.rows[i].outcome == TevFileOutcome::Done) files[i]->setSNSUploadFlag(0);
    // The filter runs again after the flags change, so that it judges the thumbnails by their new
    // state.
    view->applyFilter();
    view->setNeedsDisplay();
    // One alert however many files kept their flag.
    if (report.anyFailed()) showFileAlert("IDGM_FAILED_TO_WRITE_UPLOAD_FLAG");
}

bool ZRBrowsWindowController::validateToggleFavoriteFlag() const {
    auto view = cmdTargetThumbnailView();
    if (!view) return false;
    const auto sel = view->selectedThumbnailsSetIgnoreFilter(true);
    const auto files = flagTargets(sel);
    // One real file is enough: a selection of nothing but directories leaves the command disabled.
    return !files.empty() && std::any_of(files.begin(), files.end(), isFileThumb);
}

// Enabled while a selected file carries the flag (in its thumbnail, its record or the
// file itself); a large selection is not read through.
bool ZRBrowsWindowController::validateTurnOffSNSUploadFlag() const {
    auto view = cmdTargetThumbnailView();
    if (!view) return false;
    constexpr std::size_t kFilesRead = 64;
    std::size_t read = 0;
    for (const auto& t : flagTargets(view->selectedThumbnailsSetIgnoreFilter(true))) {
        if (!isFileThumb(t)) continue;
        // The flag in the thumbnail costs no read and is tested first. Up to 64 files without it
        // are looked up below; the 65th enables the command unread, so a long selection may offer
        // it although no file carries the flag.
        if (t->snsUploadFlag() != 0 || ++read > kFilesRead) return true;
        if (TevFileFlags::hasUploadFlag(t->fullPath())) return true;
    }
    return false;
}
