/*
 * Makes thumbnails from catalogue file records, either handed over by a caller, queried by
 * shooting date or read from a virtual folder. The setters move record references into the source
 * under a mutex; a listing takes its own referenced copy, makes or reuses a thumbnail per record,
 * then adds one thumbnail per catalogue group. Thumbnails of a person's faces are made last,
 * because they borrow path and date from the file thumbnails. They are not part of the returned
 * list: they wait in a separate member until the listing is about to be arranged.
 */
#include "sdk/thumbnails/TevKV3ThumbnailDataSourceDBFileRecord.h"
#include "sdk/thumbnails/TevKV3ThumbnailViewOption.h"

#include "sdk/thumbnails/TevThumbInstanceMgr.h"

#include "sdk/catalogue/ITevDB4AlbumDBMgr.h"
#include "sdk/catalogue/ITevDB4FaceDBMgr.h"
#include "sdk/catalogue/ITevDB4FileDBMgr.h"
#include "sdk/catalogue/ITevDB4QueryMgr.h"
#include "sdk/catalogue/TevDB4.h"
#include "sdk/catalogue/TevDatabase.h"
#include "sdk/catalogue/ZRDBColorMark.h"
#include "sdk/catalogue/ZRDBVirtualFolder.h"
#include "sdk/imaging/ZRUtilsFileType.h"

#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <map>

namespace {
// Moves the record pointers without AddRef, so the list's references now belong to `into`.
// FreeItems then frees the items and must leave the records alone, unlike the ReleaseAll used
// where a list is thrown away.
template <class T>
void take(CTevGeneralList<T>* list, std::vector<T*>& into)
{
    if (!list)
        return;
    for (auto* item = list->First(); item; item = item->next)
        if (item->record)
            into.push_back(item->record);
    list->FreeItems();
}
// The same hand-over for an array, whose `records` must come from new[] since they are deleted
// here. Pointer and count are reset, so taking the same array twice adds nothing the second time.
template <class T>
void take(TevDB4RecordArray<T>* array, std::vector<T*>& into)
{
    if (!array)
        return;
    for (std::uint32_t i = 0; i < array->count; ++i)
        if (array->records[i])
            into.push_back(array->records[i]);
    delete[] array->records;
    array->records = nullptr;
    array->count = 0;
}

// A thumbnail of one catalogued file (no file is read: a stat for the update date).
TevKV3ThumbnailRef thumbnailOfRecord(ITevDB4FileDBRecord* rec)
{
    std::string path;
    rec->GetFilePath(&path);
    auto t = std::make_shared<TevKV3Thumbnail>();
    t->setFullPath(path);
    std::uint64_t v = 0;
    // Each value is set only when its getter succeeds; a failed one leaves the thumbnail's default
    // instead of the previous field's value still in `v`.
    if (rec->GetFileID(&v) == kTevDB4_OK)
        t->setFileID(v);
    if (rec->GetShootingDateTime(&v) == kTevDB4_OK)
        t->setShootingDateTime(v);
    if (rec->GetAlbumID(&v) == kTevDB4_OK)
        t->setAlbumID(v);
    if (rec->GetGroupID(&v) == kTevDB4_OK)
        t->setGroupID(v);
    bool b = false;
    if (rec->GetFavorite(&b) == kTevDB4_OK)
        t->setIsFavorite(b);
    if (rec->GetUploadFlag(&b) == kTevDB4_OK)
        t->setSNSUploadFlag(b ? 1 : 0);
    float lat = 0, lon = 0;
    if (rec->GetLocation(&lat, &lon) == kTevDB4_OK)
        t->setLocation(lat, lon);
    std::string edit;
    if (rec->GetEditCacheName(&edit) == kTevDB4_OK && !edit.empty()) {
        const std::string editPath = TevDatabase::editCacheFilePathWithNameInDB(edit);
        struct stat st{};
        // The edit cache path is used only when that file exists on disk, as the catalogue can
        // name one that is gone.
        if (!editPath.empty() && ::stat(editPath.c_str(), &st) == 0)
            t->setCacheFullPath(editPath);
    }
    t->setFileType(ZRUtilsGetFileTypeByExtension(path));
    t->setFormat(t->fileType());
    t->setKind(TevKV3Thumbnail::kindForFileType(t->fileType()));
    struct stat st{};
    if (::stat(path.c_str(), &st) == 0) {
        t->setModificationDate(double(st.st_mtim.tv_sec) + double(st.st_mtim.tv_nsec) / 1e9);
        t->setFileSize(std::uint64_t(st.st_size));
    }
    t->setFileDBRecord(rec);
    // Without a shooting date the thumbnail stays marked incomplete, so the catalogue's data alone
    // does not pass for a full load.
    t->setCompleteLoadData(t->shootingDateTime() != 0);
    return t;
}
} // namespace

TevKV3ThumbnailDataSourceDBFileRecord::TevKV3ThumbnailDataSourceDBFileRecord()
{
    arrangement_.sortKind = 0;
}

TevKV3ThumbnailDataSourceDBFileRecord::~TevKV3ThumbnailDataSourceDBFileRecord() { releaseRecords(); }

void TevKV3ThumbnailDataSourceDBFileRecord::releaseRecords()
{
    std::lock_guard<std::mutex> g(lock_);
    for (auto* r : files_)
        r->Release();
    for (auto* r : faces_)
        r->Release();
    files_.clear();
    faces_.clear();
}

// Release, clear and take happen under one lock, so a listing copies either the old set or the new
// one, not a mixture. A null source leaves the set empty. A record in both sets survives the
// release, because the source still has its own reference at that point.
template <class Source, class T>
void TevKV3ThumbnailDataSourceDBFileRecord::takeRecords(Source* from, std::vector<T*>& into)
{
    std::lock_guard<std::mutex> g(lock_);
    for (auto* r : into)
        r->Release();
    into.clear();
    take(from, into);
}

// Failures return before anything held is touched, which is what keeps the old files in place.
bool TevKV3ThumbnailDataSourceDBFileRecord::reloadWithStartDateTime_lastDateTime(const pf::Date& start, const pf::Date& last)
{
    TevDB4Ref<ITevDB4FileDBMgr> files;
    TevDB4Ref<ITevDB4QueryMgr> queries;
    TevDB4Ref<ITevDB4Query> query;
    if (TevDB4_CreateInstance(IID_ITevDB4FileDBMgr, files.put()) != kTevDB4_OK ||
        TevDB4_CreateInstance(IID_ITevDB4QueryMgr, queries.put()) != kTevDB4_OK ||
        queries->CreateQueryShootingDateRange(1, start, last, query.put()) != kTevDB4_OK)
        return false;
    CTevGeneralList<ITevDB4FileDBRecord> list;
    if (files->GetFileRecordList(query.get(), 1, 0, &list) != kTevDB4_OK) {
        list.ReleaseAll();
        return false;
    }
    // The folder has to go, since a listing adds the folder's files to the records held and would
    // show both.
    setVirtualFolder(nullptr);
    setFileRecordList(&list);
    return true;
}

std::shared_ptr<TevKV3ThumbnailDataSourceDBFileRecord> TevKV3ThumbnailDataSourceDBFileRecord::dataSourceWithLastMonths(int months,
                                                                                                                std::optional<pf::Date> upTo)
{
    auto source = std::make_shared<TevKV3ThumbnailDataSourceDBFileRecord>();
    const std::time_t moment = upTo ? std::time_t(upTo->unixSeconds()) : std::time(nullptr);
    std::tm first{};
    localtime_r(&moment, &first);
    std::tm next = first;
    // Example: 15 March with months = 3 gives month index 2 - 2 = 0, so 1 January 00:00, and
    // `next` becomes 1 April 00:00. In January the index falls to -2, which mktime turns into
    // November of the year before. Zero or negative months count as 1.
    first.tm_mon -= std::max(months, 1) - 1;
    // The day is set to 1 before mktime runs; 31 March moved back one month would otherwise be 31
    // February and roll over into March.
    first.tm_mday = next.tm_mday = 1;
    first.tm_hour = first.tm_min = first.tm_sec = next.tm_hour = next.tm_min = next.tm_sec = 0;
    // -1 lets mktime work out daylight saving for each date itself; the flag of the starting
    // moment may be wrong for a month in another season.
    first.tm_isdst = next.tm_isdst = -1;
    next.tm_mon += 1;
    const std::time_t start = std::mktime(&first), end = std::mktime(&next);
    // The query includes its last moment, so 0.01 s is taken off to keep a picture shot at exactly
    // 00:00 on the first of the next month out. If a date cannot be worked out or the query fails,
    // the caller still gets a source, only an empty one.
    if (start != std::time_t(-1) && end != std::time_t(-1))
        source->reloadWithStartDateTime_lastDateTime(pf::Date::fromUnix(double(start)), pf::Date::fromUnix(double(end) - 0.01));
    return source;
}

void TevKV3ThumbnailDataSourceDBFileRecord::setFileRecordList(CTevGeneralList<ITevDB4FileDBRecord>* list)
{
    takeRecords(list, files_);
    prepared_ = false;
}

void TevKV3ThumbnailDataSourceDBFileRecord::setFileRecordList(TevDB4RecordArray<ITevDB4FileDBRecord>* array)
{
    takeRecords(array, files_);
    prepared_ = false;
}

void TevKV3ThumbnailDataSourceDBFileRecord::setFaceRecordList(CTevGeneralList<ITevDB4FaceDBRecord>* list)
{
    // Unlike the file lists this leaves prepared_ as it is: new faces appear with the next listing
    // and do not ask for one.
    takeRecords(list, faces_);
}

void TevKV3ThumbnailDataSourceDBFileRecord::setFaceRecordList(TevDB4RecordArray<ITevDB4FaceDBRecord>* array)
{
    takeRecords(array, faces_);
}

std::size_t TevKV3ThumbnailDataSourceDBFileRecord::fileRecordCount() const
{
    std::lock_guard<std::mutex> g(lock_);
    return files_.size();
}

void TevKV3ThumbnailDataSourceDBFileRecord::setVirtualFolder(std::shared_ptr<ZRDBVirtualFolder> folder)
{
    virtualFolder_ = std::move(folder);
    prepared_ = false;
}

// `records` owns one reference per entry, whether copied from files_ or taken from the virtual
// folder, and a single loop releases them all. That is why cancelling breaks out of the loop
// rather than returning.
std::vector<TevKV3ThumbnailRef> TevKV3ThumbnailDataSourceDBFileRecord::loadThumbnails()
{
    std::vector<TevKV3ThumbnailRef> out;
    std::vector<ITevDB4FileDBRecord*> records;
    {
        std::lock_guard<std::mutex> g(lock_);
        for (auto* r : files_) {
            r->AddRef();
            records.push_back(r);
        }
    }
    // The files of a selection box's list are in that box.
    const int box = !virtualFolder_                                   ? 0
                    : virtualFolder_ == ZRDBVirtualFolder::selectionA() ? 1
                    : virtualFolder_ == ZRDBVirtualFolder::selectionB() ? 2
                                                                       : 0;
    if (virtualFolder_) {
        ITevDB4FileDBMgr* mgr = nullptr;
        if (TevDB4_CreateInstance(IID_ITevDB4FileDBMgr, &mgr) == kTevDB4_OK && mgr) {
            CTevGeneralList<ITevDB4FileDBRecord> list;
            // The folder's records are added to the ones held, and their references move into
            // `records`.
            if (mgr->GetFileRecordListOfPaths(virtualFolder_->allPaths(), &list) == kTevDB4_OK)
                take(&list, records);
            mgr->Release();
        }
    }
    auto mgr = TevThumbInstanceMgr::sharedManager();
    std::map<std::uint64_t, TevKV3ThumbnailRef> groups;
    for (auto* rec : records) {
        if (cancelled_.load())
            break;
        std::uint64_t id = 0;
        rec->GetFileID(&id);
        TevKV3ThumbnailRef t;
        const std::string key = TevThumbInstanceMgr::keyForFileID(id);
        if (useInstanceMgr_)
            t = mgr->thumbnailForKey(key);
        if (!t) {
            t = thumbnailOfRecord(rec);
            // A record without an ID is not stored, because all such files would share the key of
            // ID 0 and show the same thumbnail.
            if (useInstanceMgr_ && id)
                mgr->setThumbnail_forKey(t, key);
        }
        if (individualID_)
            t->setIndividualID(individualID_);
        // The files of the favourites list are favourites, whatever an older record says.
        if (option_ && option_->visibleOnlyFavorite())
            t->setIsFavorite(true);
        if (box == 1)
            t->setIsSelectionA(true);
        else if (box == 2)
            t->setIsSelectionB(true);
        out.push_back(t);
        // Only the first file of a group makes its thumbnail. Group ID 0 means the file is in no
        // group.
        if (t->groupID() && !groups.count(t->groupID())) {
            auto g = std::make_shared<TevKV3Thumbnail>();
            g->setKind(kTevThumbKindGroup);
            g->setGroupID(t->groupID());
            groups.emplace(t->groupID(), g);
        }
    }
    for (auto* r : records)
        r->Release();
    // Runs before the groups are appended, so only file thumbnails are passed on for colour marks.
    applyColorMarks(out);
    // Group thumbnails open as the catalogue stored them.
    if (!groups.empty()) {
        ITevDB4FileDBMgr* fm = nullptr;
        if (TevDB4_CreateInstance(IID_ITevDB4FileDBMgr, &fm) == kTevDB4_OK && fm) {
            for (auto& [id, g] : groups) {
                ITevDB4FileGroupRecord* gr = nullptr;
                // A group whose record cannot be read is still listed, but without a record and
                // with its open state untouched.
                if (fm->GetGroupRecordByID(id, &gr) == kTevDB4_OK && gr) {
                    bool open = false;
                    gr->GetOpenState(&open);
                    g->setGroupOpened(open);
                    g->setGroupFileDBRecord(gr);
                    gr->Release();
                }
            }
            fm->Release();
        }
        for (auto& [id, g] : groups)
            out.push_back(g);
    }
    // The faces of a person: one thumbnail of kind 9 per face, pictured by its file.
    std::vector<ITevDB4FaceDBRecord*> faces;
    {
        std::lock_guard<std::mutex> g(lock_);
        for (auto* f : faces_) {
            f->AddRef();
            faces.push_back(f);
        }
    }
    std::vector<TevKV3ThumbnailRef> madeFaces;
    if (!faces.empty()) {
        std::map<std::uint64_t, TevKV3ThumbnailRef> byFile;
        // Indexes the listing by file ID. With the same file listed twice, emplace keeps the first
        // thumbnail.
        for (const auto& t : out)
            if (t->fileID())
                byFile.emplace(t->fileID(), t);
        for (auto* f : faces) {
            std::uint64_t faceID = 0, fileID = 0, individual = 0;
            f->GetFaceID(&faceID);
            f->GetFileID(&fileID);
            f->GetIndividualID(&individual);
            auto face = std::make_shared<TevKV3Thumbnail>();
            face->setKind(kTevThumbKindPerson);
            face->setFaceID(faceID);
            face->setFileID(fileID);
            face->setIndividualID(individual);
            face->setFaceDBRecord(f);
            if (auto it = byFile.find(fileID); it != byFile.end()) {
                // A file of the person's own list (shared by no other) can show the person's face in it.
                if (!useInstanceMgr_) {
                    // faceDBRecord hands out a reference, released at once because only its
                    // presence matters. The first face found in a file therefore stays, and later
                    // faces of that file do not replace it.
                    ITevDB4FaceDBRecord* held = nullptr;
                    if (it->second->faceDBRecord(&held) && held)
                        held->Release();
                    else
                        it->second->setFaceDBRecord(f);
                    it->second->setVisibleFaceThumbnail(true);
                }
                // A face whose file is not in the listing keeps its IDs, record and title but gets
                // no path, date or type.
                face->setFullPath(it->second->fullPath());
                face->setShootingDateTime(it->second->shootingDateTime());
                face->setFileType(it->second->fileType());
                face->setFormat(it->second->format());
            }
            face->setTitle(individualName_);
            f->Release();
            madeFaces.push_back(face);
        }
    }
    {
        std::lock_guard<std::mutex> g(lock_);
        // Assigned even when there are no faces, so those of an earlier listing do not linger.
        facesOut_ = std::move(madeFaces);
    }
    return out;
}

// Names are cached per album for the life of the source, so sectioning many files asks the
// catalogue once per album. A failed lookup is cached too, as an empty name, and a later rename is
// not noticed. The cache is outside lock_, so calls must not overlap.
std::string TevKV3ThumbnailDataSourceDBFileRecord::albumNameOfThumbnail(const TevKV3Thumbnail& t) const
{
    const std::uint64_t id = t.albumID();
    if (!id)
        return {};
    if (auto it = albumNames_.find(id); it != albumNames_.end())
        return it->second;
    std::string name;
    ITevDB4AlbumDBMgr* mgr = nullptr;
    if (TevDB4_CreateInstance(IID_ITevDB4AlbumDBMgr, &mgr) == kTevDB4_OK && mgr) {
        ITevDB4AlbumDBRecord* rec = nullptr;
        if (mgr->GetAlbumRecordByID(id, &rec) == kTevDB4_OK && rec) {
            rec->GetName(&name);
            rec->Release();
        }
        mgr->Release();
    }
    albumNames_.emplace(id, name);
    return name;
}

void TevKV3ThumbnailDataSourceDBFileRecord::preparedListingWillArrange()
{
    std::lock_guard<std::mutex> g(lock_);
    // Publishes the faces together with the listing they were made with. clear() follows because a
    // moved-from vector has no guaranteed content.
    faces_thumbs_ = std::move(facesOut_);
    facesOut_.clear();
}
