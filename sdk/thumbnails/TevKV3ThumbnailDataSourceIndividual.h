// TevKV3ThumbnailDataSourceIndividual: the catalogue's persons, one thumbnail of
// kind 9 (format 5011) each, titled with the person's name and pictured by the
// person's first face's file.
#pragma once

#include "sdk/thumbnails/TevKV3ThumbnailDataSource.h"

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
    std::vector<TevKV3ThumbnailRef> loadThumbnails() override;

private:
    void releaseRecords();
    mutable std::mutex lock_;
    std::vector<ITevDB4IndividualDBRecord*> records_;
    bool given_ = false;
};
