// TevKV3ThumbnailDataSourceAlbumDBRecord: catalogue albums, one thumbnail of kind 8
// each, titled with the album's name and pictured by its main file.
#pragma once

#include "sdk/thumbnails/TevKV3ThumbnailDataSource.h"

#include <mutex>
#include <vector>

class ITevDB4AlbumDBRecord;

class TevKV3ThumbnailDataSourceAlbumDBRecord : public TevKV3ThumbnailDataSource {
public:
    TevKV3ThumbnailDataSourceAlbumDBRecord();
    ~TevKV3ThumbnailDataSourceAlbumDBRecord() override;
    std::string className() const override { return "TevKV3ThumbnailDataSourceAlbumDBRecord"; }

    // The records get one more reference each; the caller keeps its own.
    void setAlbumDBRecordArray(const std::vector<ITevDB4AlbumDBRecord*>& albums);
    std::size_t albumCount() const;
    std::vector<TevKV3ThumbnailRef> loadThumbnails() override;

private:
    void releaseRecords();
    mutable std::mutex lock_;
    std::vector<ITevDB4AlbumDBRecord*> albums_;
};
