/*
 * Builds the album strip for one person. refresh takes the person's ID from the thumbnail, asks
 * the album manager for matching records and hands them to a new data source, which the strip view
 * then reloads.
 */
#include "app/properties/TevIndividualAlbumPropViewController.h"

#include "sdk/catalogue/CTevGeneralList.h"
#include "sdk/catalogue/ITevDB4AlbumDBMgr.h"
#include "sdk/catalogue/ITevDB4FaceDBMgr.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSourceAlbumDBRecord.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"

TevIndividualAlbumPropViewController::TevIndividualAlbumPropViewController(pf::UserDefaults& defaults)
    : TevPropThumbStripViewController(defaults, "IDGZ_KL3_SOUCE_AREA_ALBUM", kHeaderTag, kTevUDPropIndividualAblumState,
                                      80)
{
}

std::uint64_t TevIndividualAlbumPropViewController::individualIDWithThumbnail(const TevKV3Thumbnail& t)
{
    ITevDB4IndividualDBRecord* record = nullptr;
    // Zero stands for no person; refresh then skips the catalogue query.
    if (!t.individualDBRecord(&record) || !record)
        return 0;
    std::uint64_t id = 0;
    record->GetIndividualID(&id);
    record->Release();
    return id;
}

void TevIndividualAlbumPropViewController::refresh()
{
    PeopleAlbumPropView();
    thumbnailView()->setDontAcceptMouseDown(true);
    individualID_ = thumbnail() ? individualIDWithThumbnail(*thumbnail()) : 0;
    std::vector<ITevDB4AlbumDBRecord*> albums;
    CTevGeneralList<ITevDB4AlbumDBRecord> list;
    if (individualID_) {
        ++refreshes_;
        TevDB4Ref<ITevDB4AlbumDBMgr> manager;
        if (TevDB4_CreateInstance(IID_ITevDB4AlbumDBMgr, manager.put()) == kTevDB4_OK)
            manager->GetAlbumRecordsOfIndividual(individualID_, &list);
    }
    for (auto* i = list.First(); i; i = i->next)
        if (i->record)
            albums.push_back(i->record);
    // Made even when nothing was found, so an empty result replaces the previous person's albums.
    auto source = std::make_shared<TevKV3ThumbnailDataSourceAlbumDBRecord>();
    source->setSplitType(0);
    source->setAlbumDBRecordArray(albums); // takes its own references
    // Has to come after setAlbumDBRecordArray: the vector holds bare pointers and owns nothing, so
    // the list's references must last until the source has its own.
    list.ReleaseAll();
    thumbnailView()->setDataSource(source);
    thumbnailView()->reloadData();
}
