// TevKV3ThumbnailDataSourceDBFileRecord: catalogue files: a list of file records
// taken over from the caller, or the files of a virtual folder, with the faces of
// a person when the list belongs to one. Sections by shooting date (split type 3)
// or by album (4). With the instance manager the thumbnails made are kept in the
// shared manager and reused. Library groups show the files of one catalogue group
// as one thumbnail of kind 10.
#pragma once

#include "sdk/thumbnails/TevKV3ThumbnailDataSource.h"

#include "sdk/catalogue/CTevGeneralList.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>

class ITevDB4FileDBRecord;
class ITevDB4FaceDBRecord;
class ZRDBVirtualFolder;
template <class T>
struct TevDB4RecordArray;

class TevKV3ThumbnailDataSourceDBFileRecord : public TevKV3ThumbnailDataSource {
public:
    TevKV3ThumbnailDataSourceDBFileRecord();
    ~TevKV3ThumbnailDataSourceDBFileRecord() override;
    std::string className() const override { return "TevKV3ThumbnailDataSourceDBFileRecord"; }

    // Takes the records (and the list's items) over; the list is left empty. A
    // null list clears.
    void setFileRecordList(CTevGeneralList<ITevDB4FileDBRecord>* list);
    void setFileRecordList(TevDB4RecordArray<ITevDB4FileDBRecord>* array);
    void setFaceRecordList(CTevGeneralList<ITevDB4FaceDBRecord>* list);
    void setFaceRecordList(TevDB4RecordArray<ITevDB4FaceDBRecord>* array);
    std::size_t fileRecordCount() const;
    // The catalogue's files shot from the start to the last date (both moments included),
    // in shooting order; NO when the catalogue cannot be asked (the files held stay).
    bool reloadWithStartDateTime_lastDateTime(const pf::Date& start, const pf::Date& last);
    // A source of its own of the files shot in the last months up to a moment (none: now):
    // the moment's month and the months - 1 before it, from the first day's 00:00 local time
    // to the end of the moment's month (at least that month).
    static std::shared_ptr<TevKV3ThumbnailDataSourceDBFileRecord> dataSourceWithLastMonths(
        int months, std::optional<pf::Date> upTo = std::nullopt);
    // The files of a virtual folder (read when the source is prepared).
    void setVirtualFolder(std::shared_ptr<ZRDBVirtualFolder> folder);
    const std::shared_ptr<ZRDBVirtualFolder>& virtualFolder() const { return virtualFolder_; }
    std::uint64_t individualID() const { return individualID_; }
    void setIndividualID(std::uint64_t id) { individualID_ = id; }
    const std::string& individualName() const { return individualName_; }
    void setIndividualName(const std::string& n) { individualName_ = n; }

    bool isDataSourceForFiles() const override { return true; }
    std::vector<TevKV3ThumbnailRef> loadThumbnails() override;
    // The face thumbnails (kind 9) of the person's faces, made with the last listing.
    std::vector<TevKV3ThumbnailRef> faceThumbnails() const { return faces_thumbs_; }
    void preparedListingWillArrange() override;

protected:
    std::string albumNameOfThumbnail(const TevKV3Thumbnail& t) const override;

private:
    void releaseRecords();
    // Takes the records of a list or array over, in place of those held.
    template <class Source, class T>
    void takeRecords(Source* from, std::vector<T*>& into);
    mutable std::mutex lock_;
    std::vector<ITevDB4FileDBRecord*> files_;
    std::vector<ITevDB4FaceDBRecord*> faces_;
    std::shared_ptr<ZRDBVirtualFolder> virtualFolder_;
    std::uint64_t individualID_ = 0;
    std::string individualName_;
    mutable std::map<std::uint64_t, std::string> albumNames_;
    std::vector<TevKV3ThumbnailRef> facesOut_;     // made by a listing (its thread)
    std::vector<TevKV3ThumbnailRef> faces_thumbs_; // taken on the main thread
};
