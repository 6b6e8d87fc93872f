// TevKV3ThumbnailDataSourceIndividual: the catalogue's persons, one thumbnail of
// kind 9 (format 5011) each, titled with the person's name and pictured by the
// person's first face's file.
#pragma once

#include "sdk/thumbnails/TevKV3ThumbnailDataSource.h"

#include "sdk/catalogue/ITevDB4FaceDBMgr.h"

#include <mutex>
#include <vector>

class ITevDB4IndividualDBRecord;

class TevKV3ThumbnailDataSourceIndividual : public TevKV3ThumbnailDataSource {
public:
    TevKV3ThumbnailDataSourceIndividual();
    ~TevKV3ThumbnailDataSourceIndividual() override;
    std::string className() const override { return "TevKV3ThumbnailDataSourceIndividual"; }

    // Given records get one more reference each. Without records given, the
    // source lists every person of the catalogue when prepared.
    void setIndividualDBRecordArray(const std::vector<ITevDB4IndividualDBRecord*>& records);
    // Takes a catalogue array over for good: its records, and the array record
    // itself (made with new), which is deleted. A null array gives an empty list.
    void setIndividuals(TevDB4RecordArray<ITevDB4IndividualDBRecord>* array);
    // The faces of a file, taken over the same way. With loadIndividual the source
    // shows the persons they belong to (each once); a face of nobody is shown as
    // its own picture unless only assigned ones are visible.
    void setFaces(TevDB4RecordArray<ITevDB4FaceDBRecord>* array);
    bool loadIndividual() const { return loadIndividual_; }
    void setLoadIndividual(bool on) { loadIndividual_ = on; }
    bool visibleOnlyAssignedIndividual() const { return onlyAssigned_; }
    void setVisibleOnlyAssignedIndividual(bool on) { onlyAssigned_ = on; }
    std::vector<TevKV3ThumbnailRef> loadThumbnails() override;

private:
    void releaseRecords();
    mutable std::mutex lock_;
    std::vector<ITevDB4IndividualDBRecord*> records_;
    struct Face {
        std::uint64_t faceID = 0, individualID = 0, fileID = 0;
    };
    std::vector<Face> faces_;
    bool given_ = false, facesGiven_ = false, loadIndividual_ = false, onlyAssigned_ = false;
};
