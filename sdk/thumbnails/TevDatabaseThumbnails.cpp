// The catalogue operations of TevDatabase that act on thumbnails.
#include "sdk/catalogue/TevDatabase.h"

#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"

#include <set>
#include <unordered_set>

namespace {

// The file thumbnails a list stands for: group members in place of their group,
// each file once, its RAW+JPEG partner right after it.
std::vector<TevKV3ThumbnailRef> filesOf(const std::vector<TevKV3ThumbnailRef>& thumbnails) {
    std::vector<TevKV3ThumbnailRef> out;
    std::unordered_set<const TevKV3Thumbnail*> seen;
    auto add = [&](const TevKV3ThumbnailRef& t) {
        // Identity is the object's address, so a thumbnail reached both through its group and by
        // itself is kept once. Null partners drop out here too, which lets callers pass
        // pairedThumbnail unchecked.
        if (t && seen.insert(t.get()).second) out.push_back(t);
    };
    for (const auto& t : thumbnails) {
        if (!t) continue;
        if (t->kind() == kTevThumbKindGroup) {
            // A group itself never enters the list. For a group of A and B where A has partner A2,
            // followed by A again, the result is A, A2, B.
            for (const auto& m : t->memberThumbnails()) {
                add(m);
                if (m) add(m->pairedThumbnail());
            }
            continue;
        }
        add(t);
        add(t->pairedThumbnail());
    }
    return out;
}

} // namespace

bool TevDatabase::changeAlbumIDOfThumbnailsInArray_toAlbumID_keepGroup_commit_withFileDBMgr_thumbnailView(
    const std::vector<std::shared_ptr<TevKV3Thumbnail>>& thumbnails, std::uint64_t albumID, bool keepGroup,
    bool commit, ITevDB4FileDBMgr* fileDBMgr, TevKV3ThumbnailView* thumbnailView) {
    TevDB4Ref<ITevDB4FileDBMgr> own;
    if (!fileDBMgr) {
        // Without a manager from the caller, own keeps one alive until the function returns, and
        // fileDBMgr merely borrows it.
        if (TevDB4_CreateInstance(IID_ITevDB4FileDBMgr, own.put()) != kTevDB4_OK || !own) return false;
        fileDBMgr = own.get();
    }
    std::set<std::uint64_t> leftGroups;
    std::vector<std::pair<TevKV3ThumbnailRef, std::uint64_t>> moved; // thumbnail, its file ID
    bool ok = true;
    for (const auto& t : filesOf(thumbnails)) {
        // fileDBRecord returns false when the thumbnail has no record, and rec then stays null.
        // The later steps allow for that.
        ITevDB4FileDBRecord* held = nullptr;
        TevDB4Ref<ITevDB4FileDBRecord> rec(t->fileDBRecord(&held) ? held : nullptr);
        std::uint64_t fileID = 0;
        if (rec) rec->GetFileID(&fileID);
        // The thumbnail's own record may be older than the catalogue's: write the stored one.
        TevDB4Ref<ITevDB4FileDBRecord> stored;
        // The file ID is the preferred key. Without one the path is looked up, which also fills in
        // fileID for the update below. A thumbnail the catalogue doesn't know is skipped and
        // doesn't count as a failure.
        if (fileID ? fileDBMgr->GetFileRecordByID(fileID, stored.put()) != kTevDB4_OK
                   : (t->fullPath().empty() ||
                      fileDBMgr->GetFileRecordByPath(t->fullPath(), stored.put(), &fileID) != kTevDB4_OK))
            continue;
        if (!stored || !fileID) continue;
        std::uint64_t groupID = 0;
        // The old group must be read before SetGroupID(0) wipes it, as leftGroups needs it for the
        // check after the loop.
        stored->GetGroupID(&groupID);
        stored->SetAlbumID(albumID);
        if (!keepGroup && groupID) {
            stored->SetGroupID(0);
            leftGroups.insert(groupID);
        }
        // One failed write ends the loop, and with ok false the group cleanup, the commit and the
        // changes to the thumbnails are all skipped.
        if (fileDBMgr->UpdateFileRecord(fileID, stored.get()) != kTevDB4_OK) {
            ok = false;
            break;
        }
        if (rec) {
            rec->SetAlbumID(albumID);
            if (!keepGroup) rec->SetGroupID(0);
        }
        moved.emplace_back(t, fileID);
    }
    // A group whose files all left it is gone.
    for (std::uint64_t g : ok ? leftGroups : std::set<std::uint64_t>{}) {
        CTevGeneralList<ITevDB4FileDBRecord> rest;
        if (fileDBMgr->GetFileRecordsOfGroup(g, &rest) != kTevDB4_OK) continue;
        const bool empty = rest.IsEmpty();
        rest.ReleaseAll();
        if (empty && fileDBMgr->DeleteGroupRecord(g) != kTevDB4_OK) ok = false;
    }
    if (ok && commit && fileDBMgr->Commit(kTevDB4CommitFileChanges) != kTevDB4_OK) ok = false;
    // The thumbnails take their new IDs only after the writes and any requested commit have
    // succeeded.
    if (ok)
        for (const auto& [t, id] : moved) {
            t->setAlbumID(albumID);
            if (!keepGroup) t->setGroupID(0);
        }
    if (thumbnailView) thumbnailView->setNeedsDisplay();
    return ok;
}
