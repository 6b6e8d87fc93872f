/*
 * Builds thumbnails for files, folders and catalogue entries, loads their pictures and data on
 * request, and renames what they stand for. A picture is sought first in the catalogue's face
 * images, then in a custom file or the thumbnail cache, and last by decoding the file. The picture
 * and its state change under imageLock_, and a counter of unloads lets a slow load notice that its
 * result is out of date. Catalogue records are reference counted: the setters take a reference,
 * the getters hand one out, and the destructor releases those still held.
 */
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "platform/Path.h"

#include "sdk/thumbnails/TevThumbPermanentLink.h"
#include "sdk/thumbnails/TevThumbnailCacheService.h"
#include "sdk/thumbnails/ZRThumbImageBridge.h"

#include "sdk/catalogue/ITevDB4AlbumDBMgr.h"
#include "sdk/catalogue/ITevDB4FaceDBMgr.h"
#include "sdk/catalogue/ITevDB4FileDBMgr.h"
#include "sdk/catalogue/TevDB4.h"
#include "sdk/catalogue/TevKV3Date.h"
#include "sdk/catalogue/ZRDBVirtualFolder.h"
#include "sdk/imaging/ZRExifInfo.h"
#include "sdk/imaging/ZRImageFilter.h"
#include "sdk/imaging/ZRMakeThumbnail.h"
#include "sdk/imaging/ZRMovieInfo.h"
#include "sdk/thumbnails/TevKV3ThumbnailViewCellLayout_p.h"
#include "sdk/imaging/ZRUtilsFileType.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace {
// Puts a record into a slot that owns one reference. The new record is retained before the old one
// is released, so an object that only the old record keeps alive can't vanish in between. Passing
// null empties the slot.
template <class T>
void retainInto(T*& slot, T* record)
{
    if (record == slot)
        return;
    if (record)
        record->AddRef();
    if (slot)
        slot->Release();
    slot = record;
}
// With a null out this only tells whether there is a record. Otherwise the caller receives a
// reference of its own and must release it; when there is no record, *out is set to null.
template <class T>
bool handOut(T* record, T** out)
{
    if (!out)
        return record != nullptr;
    *out = record;
    if (!record)
        return false;
    record->AddRef();
    return true;
}
} // namespace

// The bits don't follow the order of the sort kinds: 1004 gives 0x40 while 1006 gives 0x10. They
// therefore can't be computed by shifting, and an unknown kind gives 0, which shows nothing.
unsigned TevKV3SortKindVisibilityBit(int sortKind)
{
    switch (sortKind) {
    case 1000: return 0x1;
    case 1001: return 0x2;
    case 1002: return 0x4;
    case 1003: return 0x8;
    case 1004: return 0x40;
    case 1005: return 0x80;
    case 1006: return 0x10;
    case 1007: return 0x20;
    case 1008: return 0x100;
    default: return 0;
    }
}

TevKV3Thumbnail::TevKV3Thumbnail() = default;

// Each slot filled through retainInto holds one reference, which is given back here.
TevKV3Thumbnail::~TevKV3Thumbnail()
{
    if (fileRecord_)
        fileRecord_->Release();
    if (albumRecord_)
        albumRecord_->Release();
    if (groupRecord_)
        groupRecord_->Release();
    if (individualRecord_)
        individualRecord_->Release();
    if (faceRecord_)
        faceRecord_->Release();
}

int TevKV3Thumbnail::kindForFileType(int fileType)
{
    switch (ZRUtilsGetFileKindWithType(fileType)) {
    case kZRFileKindImage: return kTevThumbKindImage;
    case kZRFileKindMovie: return kTevThumbKindMovie;
    case kZRFileKindSound: return kTevThumbKindSound;
    default: return kTevThumbKindOther;
    }
}

TevKV3ThumbnailRef TevKV3Thumbnail::thumbnailWithPath(const std::string& path)
{
    struct stat st{};
    // A path that can't be examined still yields a thumbnail. It is then treated as a file, and
    // its date and size stay at their defaults.
    const bool known = ::stat(path.c_str(), &st) == 0;
    auto t = thumbnailWithPath_isDirectory(path, known && S_ISDIR(st.st_mode));
    if (known) {
        t->modificationDate_ = double(st.st_mtim.tv_sec) + double(st.st_mtim.tv_nsec) / 1e9;
        t->fileSize_ = std::uint64_t(st.st_size);
    }
    return t;
}

TevKV3ThumbnailRef TevKV3Thumbnail::thumbnailWithPath_isDirectory(const std::string& path, bool isDirectory)
{
    auto t = std::make_shared<TevKV3Thumbnail>();
    t->fullPath_ = path;
    if (isDirectory) {
        t->kind_ = kTevThumbKindDirectory;
        return t;
    }
    // The type comes from the extension alone; the file is not opened.
    t->fileType_ = ZRUtilsGetFileTypeByExtension(path);
    t->format_ = t->fileType_;
    t->kind_ = kindForFileType(t->fileType_);
    return t;
}

void TevKV3Thumbnail::setFullPath(const std::string& path)
{
    if (path == fullPath_)
        return;
    fullPath_ = path;
    // The loaded picture belongs to the old path. Unloading also makes a load still running for
    // that path discard its result.
    invalidateImage();
}

void TevKV3Thumbnail::setFullPath_thumbKind(const std::string& path, int kind)
{
    setFullPath(path);
    kind_ = kind;
}

std::string TevKV3Thumbnail::fileName() const { return pf::path::lastComponent(fullPath_); }

void TevKV3Thumbnail::setFileName(const std::string& name)
{
    // Albums and persons have no file name, so the name becomes their title. For the rest only the
    // path in memory changes; setFileName_applyToStorage_commit is the one that renames on disk.
    if (kind_ == kTevThumbKindAlbum || kind_ == kTevThumbKindPerson) {
        title_ = name;
        return;
    }
    fullPath_ = pf::path::join(pf::path::parent(fullPath_), name);
}

// The album's or person's record takes the name and is written back to the catalogue;
// a record that cannot be written keeps its old name.
bool TevKV3Thumbnail::renameRecordInCatalogue(const std::string& name, bool commit)
{
    std::string oldName;
    if (albumRecord_) {
        std::uint64_t id = 0;
        ITevDB4AlbumDBMgr* mgr = nullptr;
        // The checks run in order, so no manager is created when the record can't tell its ID, and
        // the early return has nothing to release.
        if (albumRecord_->GetAlbumID(&id) != kTevDB4_OK || TevDB4_CreateInstance(IID_ITevDB4AlbumDBMgr, &mgr) != kTevDB4_OK || !mgr)
            return false;
        albumRecord_->GetName(&oldName);
        // The steps stop at the first failure, so a commit follows only a successful update. After
        // a failure the record held here gets its old name back, in step with the title, which the
        // caller then leaves alone.
        bool ok = albumRecord_->SetName(name) == kTevDB4_OK && mgr->UpdateAlbumRecord(id, albumRecord_) == kTevDB4_OK &&
                  (!commit || mgr->Commit(kTevDB4CommitAll) == kTevDB4_OK);
        if (!ok)
            albumRecord_->SetName(oldName);
        mgr->Release();
        return ok;
    }
    if (individualRecord_) {
        std::uint64_t id = 0;
        ITevDB4FaceDBMgr* mgr = nullptr;
        if (individualRecord_->GetIndividualID(&id) != kTevDB4_OK ||
            TevDB4_CreateInstance(IID_ITevDB4FaceDBMgr, &mgr) != kTevDB4_OK || !mgr)
            return false;
        individualRecord_->GetName(&oldName);
        bool ok = individualRecord_->SetName(name) == kTevDB4_OK &&
                  mgr->UpdateIndividual(id, individualRecord_, 1) == kTevDB4_OK &&
                  (!commit || mgr->Commit(kTevDB4CommitAll) == kTevDB4_OK);
        if (!ok)
            individualRecord_->SetName(oldName);
        mgr->Release();
        return ok;
    }
    // With neither an album nor a person record there is nothing to write. That counts as success,
    // and the caller goes on to change the title.
    return true;
}

std::vector<TevKV3ThumbnailRef> TevKV3Thumbnail::childThumbArray() const
{
    std::vector<TevKV3ThumbnailRef> out;
    std::uint64_t id = albumID_;
    // The ID in the record takes precedence over albumID_, which serves when there is no record.
    if (albumRecord_)
        albumRecord_->GetAlbumID(&id);
    if (kind_ != kTevThumbKindAlbum || id == 0)
        return out;
    ITevDB4FileDBMgr* mgr = nullptr;
    if (TevDB4_CreateInstance(IID_ITevDB4FileDBMgr, &mgr) != kTevDB4_OK || !mgr)
        return out;
    CTevGeneralList<ITevDB4FileDBRecord> list;
    if (mgr->GetFileRecordsOfAlbum(id, kTevDB4FileOrderShootingDate, &list) == kTevDB4_OK) {
        // Records without a path are passed over. The children are built from path and file ID and
        // keep no record, so the whole list can be released after the loop.
        for (auto* item = list.First(); item; item = item->next) {
            std::string path;
            std::uint64_t fileID = 0;
            if (!item->record || item->record->GetFilePath(&path) != kTevDB4_OK || path.empty())
                continue;
            item->record->GetFileID(&fileID);
            auto child = thumbnailWithPath(path);
            child->setFileID(fileID);
            out.push_back(std::move(child));
        }
    }
    list.ReleaseAll();
    mgr->Release();
    return out;
}

bool TevKV3Thumbnail::setFileName_applyToStorage_commit(const std::string& name, bool applyToStorage, bool commit)
{
    // The name must be a single path component. A slash would move the file to another folder, and
    // a zero byte would cut the path short in the C calls below.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos)
        return false;
    // A face group's name is the pending decision of its screen; nothing is stored.
    if (kind_ == kTevThumbKindFaceGroup) {
        title_ = name;
        return true;
    }
    if (kind_ == kTevThumbKindAlbum || kind_ == kTevThumbKindPerson) {
        bool ok = true;
        // Without applyToStorage an album or person changes its title in memory only.
        if (applyToStorage)
            ok = renameRecordInCatalogue(name, commit);
        if (ok)
            title_ = name;
        return ok;
    }
    const std::string folder = pf::path::parent(fullPath_);
    if (folder.empty())
        return false;
    const std::string newPath = pf::path::join(folder, name);
    // This test has to come before lstat, which would find the file itself and refuse an unchanged
    // name.
    if (newPath == fullPath_)
        return true;
    struct stat st{};
    // lstat also reports a symbolic link whose target is gone; stat would call that name free.
    if (::lstat(newPath.c_str(), &st) == 0)
        return false; // never replace another file
    if (std::rename(fullPath_.c_str(), newPath.c_str()) != 0)
        return false;
    const std::string oldPath = fullPath_;
    // The path is set directly and not through setFullPath, because the contents are the same and
    // the loaded picture still fits. From here on the result is true whatever the catalogue
    // answers, since the file already has its new name.
    fullPath_ = newPath;
    if (applyToStorage && fileID_ != 0) {
        ITevDB4FileDBMgr* mgr = nullptr;
        if (TevDB4_CreateInstance(IID_ITevDB4FileDBMgr, &mgr) == kTevDB4_OK && mgr) {
            ITevDB4FileDBRecord* rec = nullptr;
            if (mgr->GetFileRecordByID(fileID_, &rec) == kTevDB4_OK && rec) {
                rec->SetFilePath(newPath);
                rec->SetFileName(name);
                if (mgr->UpdateFileRecord(fileID_, rec) == kTevDB4_OK && commit)
                    mgr->Commit(kTevDB4CommitFileChanges);
                rec->Release();
            }
            mgr->Release();
        }
        // The thumbnail's own record is separate from the one fetched above, so it needs the new
        // path and name as well.
        if (fileRecord_) {
            fileRecord_->SetFilePath(newPath);
            fileRecord_->SetFileName(name);
        }
    }
    (void)oldPath;
    return true;
}

std::string TevKV3Thumbnail::cacheFullPath() const { return cacheFullPath_.empty() ? fullPath_ : cacheFullPath_; }

bool TevKV3Thumbnail::isExistWithFileManager(void*) const
{
    // Albums, persons and groups have no path of their own and count as existing. Any other kind
    // without a path does not.
    if (fullPath_.empty())
        return kind_ == kTevThumbKindAlbum || kind_ == kTevThumbKindPerson || kind_ == kTevThumbKindGroup;
    struct stat st{};
    return ::stat(fullPath_.c_str(), &st) == 0;
}

std::string TevKV3Thumbnail::formatName() const
{
    if (kind_ == kTevThumbKindDirectory)
        return {};
    const std::string name = fileName();
    // Only the part after the last dot counts: "a.tar.gz" gives GZ, while "photo." and a name
    // without a dot give an empty string.
    const auto dot = name.find_last_of('.');
    if (dot == std::string::npos || dot + 1 >= name.size())
        return {};
    std::string ext = name.substr(dot + 1);
    for (auto& c : ext)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return ext;
}

void TevKV3Thumbnail::setFileDBRecord(ITevDB4FileDBRecord* r) { retainInto(fileRecord_, r); }
void TevKV3Thumbnail::setAlbumDBRecord(ITevDB4AlbumDBRecord* r) { retainInto(albumRecord_, r); }
void TevKV3Thumbnail::setIndividualDBRecord(ITevDB4IndividualDBRecord* r) { retainInto(individualRecord_, r); }
void TevKV3Thumbnail::setFaceDBRecord(ITevDB4FaceDBRecord* r) { retainInto(faceRecord_, r); }
bool TevKV3Thumbnail::fileDBRecord(ITevDB4FileDBRecord** out) const { return handOut(fileRecord_, out); }
void TevKV3Thumbnail::setGroupFileDBRecord(ITevDB4FileGroupRecord* r) { retainInto(groupRecord_, r); }
bool TevKV3Thumbnail::groupFileDBRecord(ITevDB4FileGroupRecord** out) const { return handOut(groupRecord_, out); }

std::string TevKV3Thumbnail::shootingDateTimeString() const
{
    // The value is read once, so the test and the caption use the same time even if a loading
    // thread sets it in between.
    const std::uint64_t v = shootingDateTime_.load();
    return v ? TevThumbDateCaption(v) : std::string();
}

std::string TevKV3Thumbnail::durationString() const
{
    if ((kind_ != kTevThumbKindMovie && kind_ != kTevThumbKindSound) || fullPath_.empty())
        return {};
    const ZRTimeValue d = ZRUtilsGetMovieDurationTimeValue(fullPath_);
    if (!d.isValid())
        return {};
    // Rounds to the nearest second before splitting, so 59.6 seconds shows as 1:00 and not as
    // 0:60. From an hour up the hours come first: 3725 seconds gives 1:02:05.
    const auto total = static_cast<long long>(d.seconds() + 0.5);
    char text[32];
    if (total >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", total / 3600, total / 60 % 60, total % 60);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", total / 60, total % 60);
    return text;
}
bool TevKV3Thumbnail::albumDBRecord(ITevDB4AlbumDBRecord** out) const { return handOut(albumRecord_, out); }
bool TevKV3Thumbnail::individualDBRecord(ITevDB4IndividualDBRecord** out) const
{
    return handOut(individualRecord_, out);
}
bool TevKV3Thumbnail::faceDBRecord(ITevDB4FaceDBRecord** out) const { return handOut(faceRecord_, out); }

std::shared_ptr<TevThumbPermanentLink> TevKV3Thumbnail::permanentLink() const
{
    return TevThumbPermanentLink::linkWithThumbnail(*this);
}

bool TevKV3Thumbnail::loadThumbnailImage() { return loadThumbnailImageWithSize(160); }

bool TevKV3Thumbnail::loadThumbnailImageWithSize(int longSide)
{
    // State 0 means not loaded, 1 loaded and 2 failed. A failure lasts until the picture is
    // unloaded or set from outside, which spares repeated decoding of a hopeless file.
    if (imageState_.load() == 2)
        return false;
    // A larger picture serves a smaller request: one loaded for 320 is kept when 160 is asked for.
    if (imageState_.load() == 1 && loadedSize_.load() >= longSide)
        return true;
    // A picture made while the thumbnail was unloaded (a switch to its face or file) is the old one.
    const unsigned epoch = unloads_.load();
    // The counter is compared and the picture stored under the lock that unloadImage also takes,
    // so no unload can slip in between the two steps.
    auto keep = [&](const pf::ImageRef& image, int size) {
        std::lock_guard<std::mutex> g(imageLock_);
        if (unloads_.load() != epoch)
            return false;
        image_ = image;
        loadedSize_ = size;
        imageState_ = 1;
        return true;
    };
    // Faces and persons are pictured by the face images the catalogue holds, a file shown
    // as its face too: there is no file to decode. Without such a picture the file stands in.
    const bool faceOfFile = visibleFace_.load() && faceRecord_ && (kind_ == kTevThumbKindImage || kind_ == kTevThumbKindMovie);
    // Catalogue faces come in a size of their own, which may be below longSide. Without this
    // return, a 120 pixel face would be fetched again at each request for 160.
    if ((kind_ == kTevThumbKindFaceGroup || kind_ == kTevThumbKindPerson || faceOfFile) && imageState_.load() == 1)
        return true;
    if (pf::ImageRef face = catalogueImage()) {
        damaged_ = false;
        const auto px = face->pixelSize();
        return keep(face, int(std::max(px.width, px.height)));
    }
    const std::string custom = customThumbnailFile();
    std::string source = cacheFullPath();
    // A group is pictured by its first member unless a custom file is set.
    if (kind_ == kTevThumbKindGroup && !members_.empty())
        source = members_.front()->cacheFullPath();
    // Without a custom file, folders, sounds and other kinds have no picture to make. Marking them
    // as failed ends later attempts early.
    if (custom.empty() && (source.empty() || kind_ == kTevThumbKindDirectory || kind_ == kTevThumbKindSound ||
                           kind_ == kTevThumbKindOther)) {
        imageState_ = 2;
        return false;
    }
    // A custom file is a function's passing preview: never put into the thumbnail cache.
    ZRBitmapRef bitmap =
        custom.empty() ? TevThumbnailCacheService::sharedService()->thumbnailForPath(source, longSide) : nullptr;
    // A damaged file is never cached: what of it decodes is made each time, marked.
    if (!bitmap)
        bitmap = ZRMakeThumbnail::makeViewableBitmapFromImagePath_thumbSize(custom.empty() ? source : custom,
                                                                          pf::Size{double(longSide), double(longSide)});
    // Unloaded meanwhile (a new custom file): this picture is out of date.
    if (unloads_.load() != epoch)
        return false;
    damaged_ = bitmap && bitmap->isDamaged();
    pf::ImageRef image = bitmap ? ZRImageFromBitmap(bitmap) : nullptr;
    if (!image) {
        imageState_ = 2;
        return false;
    }
    // The size recorded is the one asked for, not the one obtained. A file only 100 pixels wide
    // loaded for 160 is thus not decoded again for 160, but is for 320.
    return keep(image, longSide);
}

pf::ImageRef TevKV3Thumbnail::catalogueImage() const
{
    std::uint64_t face = 0, person = 0;
    if (kind_ == kTevThumbKindPerson) {
        face = faceID_;
        person = individualID_;
        // The person's ID is taken from the record when the thumbnail has none of its own.
        if (!person && individualRecord_)
            individualRecord_->GetIndividualID(&person);
    } else if (visibleFace_.load() && faceRecord_ && (kind_ == kTevThumbKindImage || kind_ == kTevThumbKindMovie)) {
        faceRecord_->GetFaceID(&face);
    }
    if (!face && !person)
        return nullptr;
    ITevDB4FaceDBMgr* mgr = nullptr;
    if (TevDB4_CreateInstance(IID_ITevDB4FaceDBMgr, &mgr) != kTevDB4_OK || !mgr)
        return nullptr;
    // A face of a person is that face; the person itself is its chosen picture.
    pf::Data data;
    // A face ID wins over a person ID when both are set. Null is returned for a missing or
    // undecodable image, and the loader then turns to the file.
    const bool found = face ? mgr->GetFaceImage(face, 2, 1, 0, &data) == kTevDB4_OK
                            : mgr->GetIndividualImage(person, 2, &data) == kTevDB4_OK;
    mgr->Release();
    pf::ImageRef image = found && !data.empty() ? pf::Image::imageWithData(data) : nullptr;
    return image && image->isValid() ? image : nullptr;
}

void TevKV3Thumbnail::setVisibleFaceThumbnail(bool on)
{
    // exchange returns the previous value, so setting the same value again leaves the loaded
    // picture alone.
    if (visibleFace_.exchange(on) == on)
        return;
    // Only an image or movie with a face record looks different in the two modes; for others an
    // unload would just cost a reload.
    if (faceRecord_ && (kind_ == kTevThumbKindImage || kind_ == kTevThumbKindMovie))
        unloadImage();
}

void TevKV3Thumbnail::unloadImage()
{
    std::lock_guard<std::mutex> g(imageLock_);
    // A load in progress remembers the earlier count and drops its picture when it sees the new
    // one. Resetting the state to 0 also gives a failed thumbnail another try.
    ++unloads_;
    image_.reset();
    loadedSize_ = 0;
    imageState_ = 0;
}

void TevKV3Thumbnail::invalidateImage() { unloadImage(); }

void TevKV3Thumbnail::unloadThumbnailImage() { unloadImage(); }

std::optional<pf::Rect> TevKV3Thumbnail::userInfo() const
{
    std::lock_guard<std::mutex> g(infoLock_);
    return userInfo_;
}

void TevKV3Thumbnail::setUserInfo(std::optional<pf::Rect> r)
{
    std::lock_guard<std::mutex> g(infoLock_);
    userInfo_ = r;
}

std::string TevKV3Thumbnail::customThumbnailFile() const
{
    std::lock_guard<std::mutex> g(infoLock_);
    return customThumbnailFile_;
}

void TevKV3Thumbnail::setCustomThumbnailFile(const std::string& path)
{
    std::lock_guard<std::mutex> g(infoLock_);
    // Only the path is stored. A picture already loaded stays until unloadThumbnailImage or
    // invalidateImage is called, so a caller who wants the new file shown must unload as well.
    customThumbnailFile_ = path;
}

pf::ImageRef TevKV3Thumbnail::thumbImage() const
{
    std::lock_guard<std::mutex> g(imageLock_);
    return image_;
}

void TevKV3Thumbnail::setThumbImage(const pf::ImageRef& image)
{
    std::lock_guard<std::mutex> g(imageLock_);
    image_ = image;
    // Here the recorded size is the picture's real longer side, so a later request for more pixels
    // loads again. Null returns the thumbnail to the not loaded state, which also clears an
    // earlier failure.
    if (image) {
        const auto px = image->pixelSize();
        loadedSize_ = int(std::max(px.width, px.height));
        imageState_ = 1;
    } else {
        loadedSize_ = 0;
        imageState_ = 0;
    }
}

// The size is ignored: the caller gets the loaded picture as it is and scales it if need be.
pf::ImageRef TevKV3Thumbnail::thumbnailImageForSize(const pf::Size&) const { return thumbImage(); }

pf::ImageRef TevKV3Thumbnail::largeThumbImage() const
{
    // Without a path there is nothing to look up in the cache, so the loaded picture stands in.
    // Otherwise the large picture is requested on each call and not stored in the thumbnail.
    if (fullPath_.empty())
        return thumbImage();
    ZRBitmapRef bitmap = TevThumbnailCacheService::sharedService()->thumbnailForPath(
        cacheFullPath(), TevDefaultThumbnailCacheService::kCacheLongSide);
    return bitmap ? ZRImageFromBitmap(bitmap) : nullptr;
}

bool TevKV3Thumbnail::loadThumbnailData()
{
    if (dataLoaded_.load())
        return true;
    // A date of 0 means the file was not examined yet. thumbnailWithPath has normally done so
    // already, which saves a second stat.
    if (!fullPath_.empty() && modificationDate_.load() == 0) {
        struct stat st{};
        if (::stat(fullPath_.c_str(), &st) == 0) {
            modificationDate_ = double(st.st_mtim.tv_sec) + double(st.st_mtim.tv_nsec) / 1e9;
            fileSize_ = std::uint64_t(st.st_size);
        }
    }
    if (!fullPath_.empty() && (kind_ == kTevThumbKindImage || kind_ == kTevThumbKindMovie)) {
        // A shooting time that is already set is kept, and the file's metadata isn't read.
        if (shootingDateTime_.load() == 0) {
            // The file's wall-clock shooting time, kept as the catalogue keeps it.
            const std::int64_t wall = ZRExifInfo::dateOriginal64OfFile(fullPath_);
            if (wall > 0) {
                // Wall-clock fields are local time: the moment is that clock reading here.
                const pf::Date asUTC = pf::Date::fromUnix(double(wall));
                const auto offset = TevKV3TimeZone::localTimeZone().secondsFromGMTForDate(asUTC);
                // The clock reading was first taken as if it were UTC, so the local offset is
                // subtracted. A reading of 12:00 in a zone two hours ahead becomes 10:00 UTC
                // (offset 7200).
                shootingDateTime_ = TevKV3Date::ullValueWithDate(pf::Date::fromUnix(double(wall - offset)));
            }
        }
    }
    if (!fullPath_.empty() && kind_ != kTevThumbKindDirectory) {
        auto a = ZRDBVirtualFolder::selectionA();
        auto b = ZRDBVirtualFolder::selectionB();
        // Bit 1 stands for selection A and bit 2 for selection B, so 3 means the file is in both
        // and 0 in neither.
        selectionBox_ = (a && a->containsPath(fullPath_) ? 1 : 0) | (b && b->containsPath(fullPath_) ? 2 : 0);
    }
    // Set last, so that another thread seeing true finds the fields above filled in. It is also
    // set when the file could not be read, and later calls then return at once.
    dataLoaded_ = true;
    return true;
}

// Copies the fields and shares the catalogue records, but leaves out group members, user info and
// the custom file. The copy gets a scaled picture only if one is loaded here and both sizes are
// positive.
TevKV3ThumbnailRef TevKV3Thumbnail::copyWithSize(const pf::Size& size) const
{
    auto t = std::make_shared<TevKV3Thumbnail>();
    t->kind_ = kind_;
    t->fullPath_ = fullPath_;
    t->cacheFullPath_ = cacheFullPath_;
    t->title_ = title_;
    t->linkSoundPath_ = linkSoundPath_;
    t->fileType_ = fileType_;
    t->format_ = format_;
    t->shootingDateTime_ = shootingDateTime_.load();
    t->modificationDate_ = modificationDate_.load();
    t->fileSize_ = fileSize_.load();
    t->fileID_ = fileID_;
    t->albumID_ = albumID_;
    t->individualID_ = individualID_;
    t->faceID_ = faceID_;
    t->groupID_ = groupID_;
    t->itemCount_ = itemCount_;
    // The setter adds a reference for the copy. A plain pointer assignment would have both
    // destructors release the same one.
    t->setFileDBRecord(fileRecord_);
    t->setAlbumDBRecord(albumRecord_);
    t->setIndividualDBRecord(individualRecord_);
    t->setFaceDBRecord(faceRecord_);
    t->visibleFace_ = visibleFace_.load();
    t->setGroupFileDBRecord(groupRecord_);
    t->colorMark_ = colorMark_.load();
    t->favorite_ = favorite_;
    t->snsUploadFlag_ = snsUploadFlag_;
    t->selectionBox_ = selectionBox_.load();
    t->lightBoxNumber_ = lightBoxNumber_;
    t->rotation_ = rotation_;
    t->hasLocation_ = hasLocation_.load();
    t->latitude_ = latitude_.load();
    t->longitude_ = longitude_.load();
    t->hasAltitude_ = hasAltitude_.load();
    t->altitude_ = altitude_.load();
    t->hasDirection_ = hasDirection_.load();
    t->direction_ = direction_.load();
    t->dataLoaded_ = dataLoaded_.load();
    if (auto image = thumbImage()) {
        const auto s = image->size();
        if (s.width > 0 && s.height > 0 && size.width > 0 && size.height > 0) {
            // The smaller ratio keeps the proportions within the box: 160 x 120 into 80 x 80 gives
            // 0.5 and so 80 x 60. Smaller pictures are enlarged in the same way. The floor of 1
            // keeps a very thin picture from losing a side.
            const double k = std::min(size.width / s.width, size.height / s.height);
            t->setThumbImage(image->scaledToSize(pf::Size{std::max(1.0, s.width * k), std::max(1.0, s.height * k)}));
        }
    }
    return t;
}

std::vector<TevKV3ThumbnailRef> TevKV3Thumbnail::groupMovieThumbnails() const
{
    // A member looks through its group's list, while a group, or a thumbnail without one, uses its
    // own. Holding owner in a local keeps the group alive while its members are read.
    TevKV3ThumbnailRef owner = kind_ == kTevThumbKindGroup ? nullptr : group();
    const std::vector<TevKV3ThumbnailRef>& members = owner ? owner->memberThumbnails() : members_;
    std::vector<TevKV3ThumbnailRef> movies;
    for (const auto& m : members)
        if (m && m->kind() == kTevThumbKindMovie)
            movies.push_back(m);
    return movies;
}
