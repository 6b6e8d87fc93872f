/*
 * Builds person thumbnails from records or faces handed in, or from the catalogue's whole list
 * when no setter has run. loadThumbnails gathers person records into one list, holding a reference
 * for each, then makes a thumbnail per record and releases it. Faces without a person become
 * thumbnails of their own at the end. lock_ guards records_ and faces_; releaseRecords takes it
 * itself, so callers must not hold it.
 */
#include "sdk/thumbnails/TevKV3ThumbnailDataSourceIndividual.h"

#include "sdk/catalogue/ITevDB4FaceDBMgr.h"
#include "sdk/catalogue/ITevDB4FileDBMgr.h"
#include "sdk/imaging/ZRUtilsFileType.h"

#include <algorithm>

TevKV3ThumbnailDataSourceIndividual::TevKV3ThumbnailDataSourceIndividual() { supportedSortTypes_ = 0x3; }

TevKV3ThumbnailDataSourceIndividual::~TevKV3ThumbnailDataSourceIndividual() { releaseRecords(); }

void TevKV3ThumbnailDataSourceIndividual::releaseRecords()
{
    std::lock_guard<std::mutex> g(lock_);
    for (auto* r : records_)
        r->Release();
    records_.clear();
}

void TevKV3ThumbnailDataSourceIndividual::setIndividualDBRecordArray(
    const std::vector<ITevDB4IndividualDBRecord*>& records)
{
    // New references are taken before the old ones go. A record that is already held, with this
    // source as its last owner, goes from 1 to 2 and back to 1 instead of reaching 0 and being
    // destroyed.
    for (auto* r : records)
        if (r)
            r->AddRef();
    releaseRecords();
    std::lock_guard<std::mutex> g(lock_);
    // Takes over the references added above; nulls are skipped in both loops, so the counts stay
    // balanced.
    for (auto* r : records)
        if (r)
            records_.push_back(r);
    // Set even for an empty list, so that loadThumbnails does not fall back to the whole
    // catalogue.
    given_ = true;
    prepared_ = false;
}

// Takes ownership of the array, which must come from new; the caller must not use it afterwards.
void TevKV3ThumbnailDataSourceIndividual::setIndividuals(TevDB4RecordArray<ITevDB4IndividualDBRecord>* array)
{
    std::vector<ITevDB4IndividualDBRecord*> records;
    for (std::uint32_t i = 0; array && i < array->count; ++i)
        if (array->records[i])
            records.push_back(array->records[i]);
    setIndividualDBRecordArray(records); // one reference more each
    TevDB4ClearRecordArray(array);        // gives the array's back
    delete array;
}

void TevKV3ThumbnailDataSourceIndividual::setFaces(TevDB4RecordArray<ITevDB4FaceDBRecord>* array)
{
    std::vector<Face> faces;
    for (std::uint32_t i = 0; array && i < array->count; ++i) {
        Face f;
        if (!array->records[i] || array->records[i]->GetFaceID(&f.faceID) != kTevDB4_OK)
            continue;
        array->records[i]->GetIndividualID(&f.individualID);
        array->records[i]->GetFileID(&f.fileID);
        faces.push_back(f);
    }
    TevDB4ClearRecordArray(array);
    delete array;
    // Faces replace the records given before. This runs ahead of the guard below because it locks
    // the same mutex.
    releaseRecords();
    std::lock_guard<std::mutex> g(lock_);
    faces_ = std::move(faces);
    facesGiven_ = true;
    given_ = true;
    prepared_ = false;
}

std::vector<TevKV3ThumbnailRef> TevKV3ThumbnailDataSourceIndividual::loadThumbnails()
{
    std::vector<ITevDB4IndividualDBRecord*> people;
    ITevDB4FaceDBMgr* faces = nullptr;
    // Without the face catalogue, faces_ yields nothing, but the records in records_ are still
    // listed, without pictures.
    if (TevDB4_CreateInstance(IID_ITevDB4FaceDBMgr, &faces) != kTevDB4_OK)
        faces = nullptr;
    std::vector<TevKV3ThumbnailRef> unassigned;
    {
        std::lock_guard<std::mutex> g(lock_);
        // The persons of the given faces, each once, in the faces' order.
        std::vector<std::uint64_t> seen;
        for (const Face& f : faces_) {
            if (!f.individualID) {
                if (onlyAssigned_ || !faces)
                    continue;
                auto t = std::make_shared<TevKV3Thumbnail>();
                t->setKind(kTevThumbKindPerson);
                t->setFaceID(f.faceID);
                t->setFileID(f.fileID);
                pf::Data image;
                if (faces->GetFaceImage(f.faceID, 2, 1, 0, &image) == kTevDB4_OK && !image.empty())
                    t->setThumbImage(pf::Image::imageWithData(image));
                t->setCompleteLoadData(true);
                unassigned.push_back(t);
                continue;
            }
            if (!loadIndividual_ || !faces || std::find(seen.begin(), seen.end(), f.individualID) != seen.end())
                continue;
            // Noted before the lookup, so a person that can't be read is not asked for again.
            // Faces of persons 7, 3, 7 give 7, then 3.
            seen.push_back(f.individualID);
            ITevDB4IndividualDBRecord* person = nullptr;
            if (faces->GetIndividual(f.individualID, 1, &person) == kTevDB4_OK && person)
                people.push_back(person);
        }
    }
    {
        std::lock_guard<std::mutex> g(lock_);
        for (auto* r : records_) {
            // The thumbnail loop releases each entry of people, so it needs a reference of its
            // own. This also keeps the record alive if a setter empties records_ once the lock is
            // dropped.
            r->AddRef();
            people.push_back(r);
        }
    }
    if (!given_ && !facesGiven_ && faces) {
        TevDB4RecordArray<ITevDB4IndividualDBRecord> all;
        if (faces->GetIndividualList(1, &all, 2) == kTevDB4_OK)
            for (std::uint32_t i = 0; i < all.count; ++i)
                if (all.records[i]) {
                    people.push_back(all.records[i]);
                    // Moves the array's reference into people; with the slot nulled, clearing the
                    // array does not release the record.
                    all.records[i] = nullptr;
                }
        TevDB4ClearRecordArray(&all);
    }
    ITevDB4FileDBMgr* files = nullptr;
    if (TevDB4_CreateInstance(IID_ITevDB4FileDBMgr, &files) != kTevDB4_OK)
        files = nullptr;
    std::vector<TevKV3ThumbnailRef> out;
    for (auto* rec : people) {
        auto t = std::make_shared<TevKV3Thumbnail>();
        t->setKind(kTevThumbKindPerson);
        t->setFormat(kTevThumbFormatIndividual);
        std::uint64_t id = 0;
        rec->GetIndividualID(&id);
        t->setIndividualID(id);
        std::string name;
        rec->GetName(&name);
        t->setTitle(name);
        t->setIndividualDBRecord(rec);
        // Pictured by the person's own face; the first file stands in when there is none.
        pf::Data face;
        if (faces && faces->GetIndividualImage(id, 2, &face) == kTevDB4_OK && !face.empty())
            t->setThumbImage(pf::Image::imageWithData(face));
        if (files) {
            std::uint32_t count = 0;
            if (files->GetFileCountOfIndividual(id, &count) == kTevDB4_OK)
                t->setItemCount(count);
            TevDB4RecordArray<ITevDB4FileDBRecord> theirFiles;
            // The person's first file supplies the cache path and file type. If there is none,
            // both stay unset and the person is still listed.
            if (files->GetFileAndFaceRecordsOfIndividual(id, &theirFiles, 0, nullptr) == kTevDB4_OK &&
                theirFiles.count > 0 && theirFiles.records[0]) {
                std::string path;
                theirFiles.records[0]->GetFilePath(&path);
                t->setCacheFullPath(path);
                t->setFileType(ZRUtilsGetFileTypeByExtension(path));
            }
            TevDB4ClearRecordArray(&theirFiles);
        }
        t->setCompleteLoadData(true);
        out.push_back(t);
        // Gives back the reference gathered above, so an early exit from this loop would leak the
        // remaining records.
        rec->Release();
    }
    out.insert(out.end(), unassigned.begin(), unassigned.end());
    if (files)
        files->Release();
    if (faces)
        faces->Release();
    return out;
}
