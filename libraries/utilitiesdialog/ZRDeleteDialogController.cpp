/*
 * Asks whether albums may go and then removes them from the catalogue. setThumbArray comes first:
 * it turns thumbnails into a list of distinct album IDs with names, and showDialog works from that
 * list. After the OK it reads the pictures' paths if the box is ticked, deletes the album records,
 * commits, and only then fills the two result lists. Both are cleared at the start of each
 * showDialog, so a false answer leaves them empty.
 */
#include "libraries/utilitiesdialog/ZRDeleteDialogController.h"

#include "sdk/catalogue/TevDatabase.h"

#include "libraries/utilitiesdialog/ZRUtilitiesDialogParts.h"

#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "sdk/catalogue/ITevDB4AlbumDBMgr.h"
#include "sdk/catalogue/ITevDB4FileDBMgr.h"
#include "sdk/core/ZRFormatString.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"

#include <algorithm>

using namespace zrutil;

ZRDeleteDialogController::ZRDeleteDialogController() {
    window_ = dialogWindow("ZRDeleteDialogController", "IDGZ_DELETE_ALBUM_DIALOG_TITLE", 480, 160);
    auto content = window_->contentView();
    message_ = label(pf::Rect(20, 112, 440, 22), {});
    content->addSubview(message_);
    content->addSubview(label(pf::Rect(20, 86, 440, 22), text("IDGM_DELETE_ALBUM_PICTURES_STAY")));
    picturesBox_ = std::make_shared<pf::Button>(pf::Rect(20, 54, 440, 24), pf::ButtonType::Switch);
    picturesBox_->setTitle(text("IDGZ_DELETE_ALBUM_PICTURES_TOO"));
    content->addSubview(picturesBox_);
    cancel_ = button(pf::Rect(230, 12, 110, 28), "IDGZ_CANCEL", [] { stopWith(0); });
    ok_ = button(pf::Rect(350, 12, 110, 28), "IDGZ_DELETE_ALBUM", [] { stopWith(1); });
    ok_->setKeyEquivalent("\r");
    content->addSubview(cancel_);
    content->addSubview(ok_);
}

ZRDeleteDialogController::~ZRDeleteDialogController() = default;

void ZRDeleteDialogController::setThumbArray(const std::vector<std::shared_ptr<TevKV3Thumbnail>>& thumbs) {
    albums_.clear();
    for (const auto& t : thumbs) {
        if (!t || t->kind() != kTevThumbKindAlbum) continue;
        Album a{t->albumID(), t->title()};
        ITevDB4AlbumDBRecord* rec = nullptr;
        // A thumbnail without an album ID of its own may still have a catalogue record to take it
        // from. The record is released once the ID is read.
        if (!a.id && t->albumDBRecord(&rec) && rec) {
            rec->GetAlbumID(&a.id);
            rec->Release();
        }
        // An album whose ID is still 0 cannot be deleted and is left out; one given twice is kept
        // once, so the count in the question is right.
        if (a.id && std::none_of(albums_.begin(), albums_.end(), [&](const Album& b) { return b.id == a.id; }))
            albums_.push_back(a);
    }
}

bool ZRDeleteDialogController::showDialog() {
    deletedFiles_.clear();
    deletedAlbums_.clear();
    missLink_ = false;
    if (albums_.empty()) return false;
    // A single album is named in the question, several are counted.
    message_->setStringValue(albums_.size() == 1
                                 ? ZRFormatString(text("IDGM_DELETE_ALBUM_CONFIRM"), {albums_.front().name})
                                 : ZRFormatString(text("IDGM_DELETE_ALBUMS_CONFIRM"), {long(albums_.size())}));
    picturesBox_->setState(pf::OffState);
    if (from_) window_->center();
    if (!runModal(*window_)) return false;
    const bool withPictures = picturesBox_->state() == pf::OnState;

    TevDB4Ref<ITevDB4AlbumDBMgr> albums;
    TevDB4Ref<ITevDB4FileDBMgr> files;
    if (TevDB4_CreateInstance(IID_ITevDB4AlbumDBMgr, albums.put()) != kTevDB4_OK || !albums) return false;
    // The file manager is needed only to find the pictures, so it is made only when they go too.
    if (withPictures && (TevDB4_CreateInstance(IID_ITevDB4FileDBMgr, files.put()) != kTevDB4_OK || !files)) return false;
    std::vector<std::string> pictures;
    std::vector<std::uint64_t> deleted;
    for (const auto& a : albums_) {
        if (withPictures) {
            CTevGeneralList<ITevDB4FileDBRecord> list;
            // The paths are collected before the album record is deleted, because this lookup goes
            // by the album's ID.
            if (files->GetFileRecordsOfAlbum(a.id, kTevDB4FileOrderShootingDate, &list) == kTevDB4_OK)
                for (auto* i = list.First(); i; i = i->next) {
                    std::string path;
                    if (i->record && i->record->GetFilePath(&path) == kTevDB4_OK && !path.empty()) pictures.push_back(path);
                }
            list.ReleaseAll();
        }
        // One album that cannot be deleted does not stop the others; only those that went are
        // reported.
        if (albums->DeleteAlbumRecord(a.id) == kTevDB4_OK) deleted.push_back(a.id);
    }
    // Nothing is kept of a deletion the catalogue did not make permanent.
    if (deleted.empty() || albums->Commit(kTevDB4CommitAll) != kTevDB4_OK) return false;
    deletedAlbums_ = deleted;
    if (withPictures) {
        // The pictures leave the catalogue; the files stay on disk.
        for (const auto& p : pictures) TevDatabase::forgetFile(p);
        deletedFiles_ = pictures;
    }
    return true;
}

void ZRDeleteDialogController::close() { window_->orderOut(); }
