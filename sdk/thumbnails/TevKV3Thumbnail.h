// TevKV3Thumbnail: one cell of a thumbnail grid: a file, a folder, an album, a
// person (or one of its faces) or a group of files shown as one.
//
// The describing fields (path, kind, format, dates, flags) are set by the data
// source while it lists its items and read on the main thread. The picture and the
// data read from the file (shooting date, location) are loaded by the thumbnail
// views' worker threads: loadThumbnailImage and loadThumbnailData may run on any
// thread but the main one; thumbImage and the is-loaded questions may be asked from
// any thread. A picture that cannot be made leaves the thumbnail "failed": it is
// drawn with its kind icon and never tried again until it is unloaded.
//
// The catalogue records are held with one reference; fileDBRecord: and its kin
// hand out a reference of their own that the caller releases.
#pragma once

#include "sdk/thumbnails/TevKV3ThumbnailTypes.h"

#include "platform/Geometry.h"
#include "platform/Object.h"
#include "platform/Value.h"
#include "platform/ui/Image.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class ITevDB4FileDBRecord;
class ITevDB4AlbumDBRecord;
class ITevDB4IndividualDBRecord;
class ITevDB4FaceDBRecord;
class ITevDB4FileGroupRecord;
class TevThumbPermanentLink;
class TevKV3Thumbnail;
using TevKV3ThumbnailRef = std::shared_ptr<TevKV3Thumbnail>;

class TevKV3Thumbnail : public pf::Object {
public:
    TevKV3Thumbnail();
    ~TevKV3Thumbnail() override;
    std::string className() const override { return "TevKV3Thumbnail"; }

    // A thumbnail of a file or folder on disk: kind, file type, format and the
    // update date and size come from the path (a stat and the extension; no read).
    static TevKV3ThumbnailRef thumbnailWithPath(const std::string& path);
    // The same without a stat: the caller knows whether it is a folder. The update
    // date and size are read with the file's data (loadThumbnailData).
    static TevKV3ThumbnailRef thumbnailWithPath_isDirectory(const std::string& path, bool isDirectory);
    // Kind from a file type code (ZRUtilsGetFileType).
    static int kindForFileType(int fileType);

    // Identity.
    int kind() const { return kind_; }
    void setKind(int kind) { kind_ = kind; }
    const std::string& fullPath() const { return fullPath_; }
    void setFullPath(const std::string& path);
    void setFullPath_thumbKind(const std::string& path, int kind);
    virtual std::string fileName() const;
    // Renames the thumbnail only (the file is not touched).
    void setFileName(const std::string& name);
    // Renames the file on disk (inside its folder; a name with '/' or ".." is
    // refused), and with applyToStorage the catalogue's record of the file too
    // (committed when commit). Albums and persons rename their record. NO on failure.
    bool setFileName_applyToStorage_commit(const std::string& name, bool applyToStorage, bool commit);
    // The edited copy when there is one (cacheFullPath set), else the file.
    std::string cacheFullPath() const;
    void setCacheFullPath(const std::string& path) { cacheFullPath_ = path; }
    // The original of an edited copy: the same as fullPath.
    std::string imageOriginalPath() const { return fullPath_; }
    std::string imagePath() const { return cacheFullPath(); }
    // The display name (an album's or a person's name, else the file name).
    const std::string& title() const { return title_; }
    void setTitle(const std::string& t) { title_ = t; }
    bool isDirectory() const { return kind_ == kTevThumbKindDirectory; }
    bool isExistWithFileManager(void* fileManager = nullptr) const;

    // File facts.
    int fileType() const { return fileType_; }      // ZRUtilsGetFileType code
    void setFileType(int t) { fileType_ = t; }
    int format() const { return format_; }          // format code (the file type, or 5011 for a person)
    void setFormat(int f) { format_ = f; }
    // The upper-case extension, for the format caption and format sorting.
    std::string formatName() const;
    std::uint64_t shootingDateTime() const { return shootingDateTime_.load(); }
    void setShootingDateTime(std::uint64_t v) { shootingDateTime_ = v; }
    double modificationDate() const { return modificationDate_.load(); } // seconds since 1970
    void setModificationDate(double d) { modificationDate_ = d; }
    std::uint64_t fileSize() const { return fileSize_.load(); }
    void setFileSize(std::uint64_t s) { fileSize_ = s; }

    // Catalogue identifiers (0 when none).
    std::uint64_t fileID() const { return fileID_; }
    void setFileID(std::uint64_t id) { fileID_ = id; }
    std::uint64_t albumID() const { return albumID_; }
    void setAlbumID(std::uint64_t id) { albumID_ = id; }
    std::uint64_t individualID() const { return individualID_; }
    void setIndividualID(std::uint64_t id) { individualID_ = id; }
    std::uint64_t faceID() const { return faceID_; }
    void setFaceID(std::uint64_t id) { faceID_ = id; }
    std::uint64_t groupID() const { return groupID_; }
    void setGroupID(std::uint64_t id) { groupID_ = id; }
    // The number of members an album or person has (shown in its caption).
    std::uint32_t itemCount() const { return itemCount_; }
    void setItemCount(std::uint32_t n) { itemCount_ = n; }

    // Catalogue records (the thumbnail keeps one reference to each it is given).
    void setFileDBRecord(ITevDB4FileDBRecord* record);
    void setAlbumDBRecord(ITevDB4AlbumDBRecord* record);
    void setIndividualDBRecord(ITevDB4IndividualDBRecord* record);
    void setFaceDBRecord(ITevDB4FaceDBRecord* record);
    // YES with a record of its own reference in *out (the caller releases it).
    bool fileDBRecord(ITevDB4FileDBRecord** out) const;
    bool albumDBRecord(ITevDB4AlbumDBRecord** out) const;
    bool individualDBRecord(ITevDB4IndividualDBRecord** out) const;
    bool faceDBRecord(ITevDB4FaceDBRecord** out) const;
    // A group thumbnail's group record (type, open state), as the catalogue lists it.
    void setGroupFileDBRecord(ITevDB4FileGroupRecord* record);
    bool groupFileDBRecord(ITevDB4FileGroupRecord** out) const;

    // "YYYY/MM/DD hh:mm" of the shooting date in local time; empty when unknown.
    std::string shootingDateTimeString() const;
    // A movie's or sound's length as "m:ss" or "h:mm:ss" (read from the file); empty
    // for other kinds or an unknown length.
    std::string durationString() const;

    // An album's files as thumbnails, oldest shooting date first, read from the
    // catalogue at each call; empty for anything but an album.
    std::vector<TevKV3ThumbnailRef> childThumbArray() const;

    // Groups: a group thumbnail (kind 10) lists its members; a member knows its group.
    TevKV3ThumbnailRef group() const { return group_.lock(); }
    void setGroup(const TevKV3ThumbnailRef& g) { group_ = g; }
    const std::vector<TevKV3ThumbnailRef>& memberThumbnails() const { return members_; }
    void setMemberThumbnails(std::vector<TevKV3ThumbnailRef> m) { members_ = std::move(m); }
    // The movies among the group's members (of this group thumbnail, else of the group
    // of this member), in member order.
    std::vector<TevKV3ThumbnailRef> groupMovieThumbnails() const;
    // A group shown open shows its members beside it.
    bool isGroupOpened() const { return groupOpened_; }
    void setGroupOpened(bool open) { groupOpened_ = open; }
    // The RAW+JPEG partner (weak both ways).
    TevKV3ThumbnailRef pairedThumbnail() const { return paired_.lock(); }
    void setPairedThumbnail(const TevKV3ThumbnailRef& t) { paired_ = t; }
    // YES for the member of a RAW+JPEG pair that the grid shows.
    bool isPairMain() const { return pairMain_; }
    void setPairMain(bool on) { pairMain_ = on; }

    // Marks and flags.
    int colorMark() const { return colorMark_; } // 0 none, 1 to 3
    void setColorMark(int m) { colorMark_ = m; }
    bool isFavorite() const { return favorite_; }
    void setIsFavorite(bool f) { favorite_ = f; }
    void setFavorite(bool f) { favorite_ = f; }
    int snsUploadFlag() const { return snsUploadFlag_; }
    void setSNSUploadFlag(int f) { snsUploadFlag_ = f; }
    bool hasLinkSound() const { return !linkSoundPath_.empty(); }
    const std::string& linkSoundPath() const { return linkSoundPath_; }
    void setLinkSoundPath(const std::string& p) { linkSoundPath_ = p; }
    // Selection boxes holding the file: 1 box A, 2 box B, 3 both. The file's data
    // (loadThumbnailData) reads them from the catalogue's selection folders; the
    // selection-box commands set them as they add and remove files.
    int selectionBoxFlags() const { return selectionBox_.load(); }
    void setSelectionBoxFlags(int f) { selectionBox_ = f & 3; }
    bool isSelectionA() const { return (selectionBox_.load() & 1) != 0; }
    void setIsSelectionA(bool on) { on ? selectionBox_.fetch_or(1) : selectionBox_.fetch_and(~1); }
    bool isSelectionB() const { return (selectionBox_.load() & 2) != 0; }
    void setIsSelectionB(bool on) { on ? selectionBox_.fetch_or(2) : selectionBox_.fetch_and(~2); }
    int lightBoxNumber() const { return lightBoxNumber_; }
    void setLightBoxNumber(int n) { lightBoxNumber_ = n; }
    // The file is in the light box's focused pane.
    bool lightBoxVisible() const { return lightBoxVisible_; }
    void setLightBoxVisible(bool on) { lightBoxVisible_ = on; }
    int rotationAngle() const { return rotation_; } // 0, 90, 180, 270 (display only)
    void setRotationAngle(int a) { rotation_ = ((a % 360) + 360) % 360; }
    // Two lines a view shows under the captions when asked (an upload's title and
    // description); an empty text is none.
    const std::optional<std::string>& optionalLine1() const { return optionalLine1_; }
    void setOptionalLine1(std::optional<std::string> s) { optionalLine1_ = s && !s->empty() ? s : std::nullopt; }
    const std::optional<std::string>& optionalLine2() const { return optionalLine2_; }
    void setOptionalLine2(std::optional<std::string> s) { optionalLine2_ = s && !s->empty() ? s : std::nullopt; }
    // What a function keeps for the thumbnail: the crop rectangle of an upload, in the
    // unturned picture's pixels (origin top left); none: no crop. Read and set from any thread.
    std::optional<pf::Rect> userInfo() const;
    void setUserInfo(std::optional<pf::Rect> r);
    // A picture file drawn in place of the file's own (a function's preview of what it
    // will send); empty: none. Read and set from any thread; the next load takes it.
    std::string customThumbnailFile() const;
    void setCustomThumbnailFile(const std::string& path);

    // Location.
    bool hasLocationData() const { return hasLocation_.load(); }
    void setHasLocationData(bool on) { hasLocation_ = on; }
    float latitude() const { return latitude_.load(); }
    float longitude() const { return longitude_.load(); }
    void setLocation(float latitude, float longitude)
    {
        latitude_ = latitude;
        longitude_ = longitude;
        hasLocation_ = true;
    }
    // Altitude in metres (below sea level negative) and image direction in degrees.
    bool hasAltitude() const { return hasAltitude_.load(); }
    float altitude() const { return altitude_.load(); }
    void setAltitude(float metres)
    {
        altitude_ = metres;
        hasAltitude_ = true;
    }
    bool hasDirection() const { return hasDirection_.load(); }
    float direction() const { return direction_.load(); }
    void setDirection(float degrees)
    {
        direction_ = degrees;
        hasDirection_ = true;
    }

    // Selection and check marks (kept by the thumbnail so that every view of one
    // data source shares them).
    bool isSelected() const { return selected_; }
    void setSelected(bool s) { selected_ = s; }
    bool isChecked() const { return checked_; }
    void setChecked(bool c) { checked_ = c; }

    // The permanent link that finds this thumbnail again after a reload.
    std::shared_ptr<TevThumbPermanentLink> permanentLink() const;

    // Picture. loadThumbnailImage decodes the picture through the thumbnail cache
    // service at the size given (long side, pixels); not on the main thread.
    bool loadThumbnailImage();
    virtual bool loadThumbnailImageWithSize(int longSide);
    void unloadImage();
    // Drops the loaded picture so the next drawing loads it again (from the custom file
    // when there is one); a load already under way for the old picture is not kept.
    void unloadThumbnailImage();
    bool isCompleteLoadImage() const { return imageState_.load() != 0; }
    bool isImageLoadFailed() const { return imageState_.load() == 2; }
    pf::ImageRef thumbImage() const;
    void setThumbImage(const pf::ImageRef& image);
    // Face thumbnails: a file thumbnail holding the face record of the person it is
    // listed for shows that face (the catalogue's picture of it) while this is on, the
    // whole file while it is off. Switching drops the picture so that the next load
    // makes the other one.
    bool isVisibleFaceThumbnail() const { return visibleFace_.load(); }
    void setVisibleFaceThumbnail(bool on);
    // The loaded picture, or nullptr (no decode here).
    pf::ImageRef thumbnailImageForSize(const pf::Size& size) const;
    // The 640-pixel picture of the thumbnail cache, decoded now; not on the main thread.
    pf::ImageRef largeThumbImage() const;
    // The long side the loaded picture was made for (0 when none).
    int loadedImageSize() const { return loadedSize_.load(); }
    // YES when the file's picture is damaged: the picture shows the part that decodes.
    bool isImageDamaged() const { return damaged_.load(); }
    // Drops the picture so the next load makes it again (the file changed).
    void invalidateImage();

    // Data read from the file: shooting date and location; not on the main thread.
    virtual bool loadThumbnailData();
    bool isCompleteLoadData() const { return dataLoaded_.load(); }
    void setCompleteLoadData(bool on) { dataLoaded_ = on; }

    // A copy of the describing fields with the picture scaled to fit a size.
    TevKV3ThumbnailRef copyWithSize(const pf::Size& size) const;

private:
    bool renameRecordInCatalogue(const std::string& name, bool commit);
    int kind_ = kTevThumbKindImage;
    std::string fullPath_, cacheFullPath_, title_, linkSoundPath_;
    int fileType_ = 0, format_ = 0;
    std::atomic<std::uint64_t> shootingDateTime_{0};
    // Written by the workers that read a file's data, read on the main thread.
    std::atomic<double> modificationDate_{0};
    std::atomic<std::uint64_t> fileSize_{0};
    std::uint64_t fileID_ = 0, albumID_ = 0, individualID_ = 0, faceID_ = 0, groupID_ = 0;
    std::uint32_t itemCount_ = 0;
    ITevDB4FileDBRecord* fileRecord_ = nullptr;
    ITevDB4AlbumDBRecord* albumRecord_ = nullptr;
    ITevDB4IndividualDBRecord* individualRecord_ = nullptr;
    ITevDB4FaceDBRecord* faceRecord_ = nullptr;
    ITevDB4FileGroupRecord* groupRecord_ = nullptr;
    std::weak_ptr<TevKV3Thumbnail> group_, paired_;
    std::vector<TevKV3ThumbnailRef> members_;
    bool groupOpened_ = false, pairMain_ = false;
    std::atomic<int> colorMark_{0}; // set by listings while a preview shows
    int snsUploadFlag_ = 0, lightBoxNumber_ = 0, rotation_ = 0;
    std::optional<std::string> optionalLine1_, optionalLine2_;
    mutable std::mutex infoLock_;
    std::optional<pf::Rect> userInfo_;
    std::string customThumbnailFile_;
    bool lightBoxVisible_ = false;
    std::atomic<int> selectionBox_{0}; // written by the workers that read a file's data
    bool favorite_ = false;
    std::atomic<bool> hasLocation_{false};
    std::atomic<float> latitude_{0}, longitude_{0};
    std::atomic<bool> hasAltitude_{false}, hasDirection_{false};
    std::atomic<float> altitude_{0}, direction_{0};
    bool selected_ = false, checked_ = false;

    mutable std::mutex imageLock_;
    pf::ImageRef image_;
    std::atomic<int> imageState_{0}; // 0 not loaded, 1 loaded, 2 failed
    std::atomic<int> loadedSize_{0};
    std::atomic<bool> damaged_{false};
    std::atomic<bool> visibleFace_{false};
    std::atomic<unsigned> unloads_{0};
    // The face or person picture the catalogue holds for this thumbnail, when it
    // pictures one; nullptr otherwise (the file stands in).
    pf::ImageRef catalogueImage() const;
    std::atomic<bool> dataLoaded_{false};
};
