/*
 * Turns a list of album records into thumbnails, one for each album the catalogue has not reported
 * as deleted. The records are held by counted reference under a mutex, and a listing works on its
 * own referenced copy, so a new list can be set while one runs. A listing first exchanges the
 * records for the catalogue's present ones, then reads title, file count and picture path from
 * them. Setting a list marks the source as not prepared.
 */
#include "sdk/thumbnails/TevKV3ThumbnailDataSourceAlbumDBRecord.h"

#include "sdk/catalogue/ITevDB4AlbumDBMgr.h"
#include "sdk/catalogue/ITevDB4FileDBMgr.h"
#include "sdk/imaging/ZRUtilsFileType.h"

TevKV3ThumbnailDataSourceAlbumDBRecord::TevKV3ThumbnailDataSourceAlbumDBRecord()
{
    // Albums sort by name only.
    supportedSortTypes_ = 0x3;
}

TevKV3ThumbnailDataSourceAlbumDBRecord::~TevKV3ThumbnailDataSourceAlbumDBRecord() { releaseRecords(); }

void TevKV3ThumbnailDataSourceAlbumDBRecord::releaseRecords()
{
    std::lock_guard<std::mutex> g(lock_);
    for (auto* r : albums_)
        r->Release();
    albums_.clear();
}

void TevKV3ThumbnailDataSourceAlbumDBRecord::setAlbumDBRecordArray(const std::vector<ITevDB4AlbumDBRecord*>& albums)
{
    // New references are taken before the old ones are dropped; a record that is in both lists
    // could otherwise lose its last reference in between.
    for (auto* r : albums)
        if (r)
            r->AddRef();
    // This locks lock_ itself, so it has to run before the guard below: std::mutex is not
    // recursive.
    releaseRecords();
    std::lock_guard<std::mutex> g(lock_);
    for (auto* r : albums)
        if (r)
            albums_.push_back(r);
    prepared_ = false;
}

std::size_t TevKV3ThumbnailDataSourceAlbumDBRecord::albumCount() const
{
    std::lock_guard<std::mutex> g(lock_);
    return albums_.size();
}

std::vector<TevKV3ThumbnailRef> TevKV3ThumbnailDataSourceAlbumDBRecord::loadThumbnails()
{
    std::vector<ITevDB4AlbumDBRecord*> albums;
    {
        std::lock_guard<std::mutex> g(lock_);
        // The extra references keep the records alive once the lock is dropped, so the catalogue
        // calls below run without blocking a setter.
        for (auto* r : albums_) {
            r->AddRef();
            albums.push_back(r);
        }
    }
    // The catalogue's current state of each album: a deleted album is left out and a
    // renamed one shows its new name.
    ITevDB4AlbumDBMgr* albumMgr = nullptr;
    if (TevDB4_CreateInstance(IID_ITevDB4AlbumDBMgr, &albumMgr) == kTevDB4_OK && albumMgr) {
        std::vector<ITevDB4AlbumDBRecord*> current;
        for (auto* rec : albums) {
            std::uint64_t id = 0;
            ITevDB4AlbumDBRecord* fresh = nullptr;
            rec->GetAlbumID(&id);
            const TevDB4Result r = albumMgr->GetAlbumRecordByID(id, &fresh);
            // Either way `current` owns one reference per album: the fresh record's, with the old
            // one released, or the old record's own.
            if (r == kTevDB4_OK && fresh) {
                current.push_back(fresh);
                rec->Release();
            } else if (r == kTevDB4_ErrNotFound) {
                rec->Release();
            } else {
                current.push_back(rec); // unreadable now: the record as given
            }
        }
        albums.swap(current);
        albumMgr->Release();
    }
    ITevDB4FileDBMgr* files = nullptr;
    if (TevDB4_CreateInstance(IID_ITevDB4FileDBMgr, &files) != kTevDB4_OK)
        files = nullptr;
    std::vector<TevKV3ThumbnailRef> out;
    for (auto* rec : albums) {
        auto t = std::make_shared<TevKV3Thumbnail>();
        t->setKind(kTevThumbKindAlbum);
        std::uint64_t id = 0, main = 0;
        rec->GetAlbumID(&id);
        t->setAlbumID(id);
        std::string name;
        rec->GetName(&name);
        t->setTitle(name);
        t->setAlbumDBRecord(rec);
        if (files) {
            std::uint32_t count = 0;
            if (files->GetFileCountOfAlbum(id, &count) == kTevDB4_OK)
                t->setItemCount(count);
            // The album's picture: its main file, else its first file.
            std::string path;
            // An ID of 0 counts as no main file. The path also stays empty when the main file's
            // record cannot be read, and then the fallback below is tried.
            if (rec->GetMainFileID(&main) == kTevDB4_OK && main) {
                ITevDB4FileDBRecord* f = nullptr;
                if (files->GetFileRecordByID(main, &f) == kTevDB4_OK && f) {
                    f->GetFilePath(&path);
                    f->Release();
                }
            }
            if (path.empty()) {
                CTevGeneralList<ITevDB4FileDBRecord> list;
                if (files->GetFileRecordsOfAlbum(id, 1, &list) == kTevDB4_OK && list.First() && list.First()->record)
                    list.First()->record->GetFilePath(&path);
                list.ReleaseAll();
            }
            if (!path.empty()) {
                t->setCacheFullPath(path);
                t->setFileType(ZRUtilsGetFileTypeByExtension(path));
            }
        }
        t->setCompleteLoadData(true);
        out.push_back(t);
        // Gives back the reference from the copy or the lookup; the thumbnail needs its own to
        // keep the record.
        rec->Release();
    }
    if (files)
        files->Release();
    return out;
}
