/*
 * Fills the people strip from the face catalogue. refresh rebuilds the strip view, then branches
 * on the thumbnail's kind: an album is looked up by album ID and yields person records, anything
 * else by file ID and yields face records. Both branches hand their array to a new individual data
 * source and reload the strip. The add button only opens the pane and posts a notice for others to
 * act on.
 */
#include "app/properties/TevPeoplePropViewController.h"

#include "app/properties/TevPropertyViewController.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "sdk/catalogue/ITevDB4AlbumDBMgr.h"
#include "sdk/catalogue/ITevDB4FaceDBMgr.h"
#include "sdk/catalogue/ITevDB4FileDBMgr.h"
#include "sdk/catalogue/TevDatabase.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSourceIndividual.h"
#include "sdk/thumbnails/TevKV3ThumbnailTypes.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"
#include "sdk/ui/TevPropPushButton.h"

TevPeoplePropViewController::TevPeoplePropViewController(pf::UserDefaults& defaults)
    : TevPropThumbStripViewController(defaults, "IDGZ_KL3_PROP_PERSON", kHeaderTag, kTevUDPropPeopleState, 90)
{
}

void TevPeoplePropViewController::PeoplePropView()
{
    // refresh comes through here each time, so the button is made once and then reused.
    if (!addIndividualButton_)
        addIndividualButton_ = createAddIndividualButton();
    headerAccessory_ = addIndividualButton_;
    buildStripView();
}

std::shared_ptr<TevPropPushButton> TevPeoplePropViewController::createAddIndividualButton()
{
    auto b = std::make_shared<TevPropPushButton>(pf::Rect(0, 0, 100, 16));
    b->setTitle(TevLocalizedText("IDGZ_ADD"));
    b->setIconSkinKey("TEV_IDI_PROP_ADD_PERSON");
    b->notifyControlIsCreated();
    b->setTag(0);
    // The pane owns the button and the button owns its handler; a strong reference here would form
    // a cycle and keep both alive.
    std::weak_ptr<pf::Object> weak = weak_from_this();
    b->setHandler([weak](pf::Control& sender) {
        if (auto self = std::static_pointer_cast<TevPeoplePropViewController>(weak.lock()))
            self->createNewIndividual(&sender);
    });
    // Nothing answers the add notice yet: the button stays off unless the panel turns it on.
    b->setEnabled(defaults_.boolForKey(kTevUDEnabledOfAddPeopleButtonInProp));
    return b;
}

void TevPeoplePropViewController::createNewIndividual(pf::Object*)
{
    // Opened before the notice goes out, so observers find the pane expanded.
    if (!expanded())
        setExpanded(true);
    pf::NotificationCenter::defaultCenter().postNotificationName_object(kTevPropertyViewControllerAddIndividual, this);
}

// Prefers the thumbnail's own catalogue record and falls back to a lookup by path. With neither
// record nor path the result is 0, which makes the caller skip its query.
std::uint64_t TevPeoplePropViewController::fileIDWithThumbnail(const TevKV3Thumbnail& t)
{
    ITevDB4FileDBRecord* record = nullptr;
    if (t.fileDBRecord(&record) && record) {
        std::uint64_t id = 0;
        record->GetFileID(&id);
        record->Release();
        return id;
    }
    return t.fullPath().empty() ? 0 : TevDatabase::fileIDOfFile(t.fullPath());
}

std::uint64_t TevPeoplePropViewController::albumIDWithThumbnail(const TevKV3Thumbnail& t)
{
    ITevDB4AlbumDBRecord* record = nullptr;
    if (!t.albumDBRecord(&record) || !record)
        return 0;
    std::uint64_t id = 0;
    record->GetAlbumID(&id);
    // The record came from albumDBRecord with a reference to give back, so it is released once the
    // ID is copied out.
    record->Release();
    return id;
}

void TevPeoplePropViewController::refresh()
{
    PeoplePropView();
    // Without a thumbnail no new data source is set.
    if (!thumbnail())
        return;
    if (thumbnail()->kind() == kTevThumbKindAlbum)
        refreshWithAlbumThumbnail();
    else
        refreshWithFileThumbnail();
}

void TevPeoplePropViewController::refreshWithAlbumThumbnail()
{
    albumID_ = albumIDWithThumbnail(*thumbnail());
    // Created even when the ID is 0 or no manager can be made: the strip then gets an empty array
    // instead of keeping the previous people.
    auto* people = new TevDB4RecordArray<ITevDB4IndividualDBRecord>;
    if (albumID_) {
        ++refreshes_;
        TevDB4Ref<ITevDB4FaceDBMgr> faces;
        if (TevDB4_CreateInstance(IID_ITevDB4FaceDBMgr, faces.put()) == kTevDB4_OK)
            faces->GetIndividualsOfAlbum(albumID_, 1, people, 4);
    }
    auto source = std::make_shared<TevKV3ThumbnailDataSourceIndividual>();
    source->setIndividuals(people);
    source->setVisibleOnlyAssignedIndividual(true);
    thumbnailView()->setDataSource(source);
    thumbnailView()->reloadData();
}

void TevPeoplePropViewController::refreshWithFileThumbnail()
{
    fileID_ = fileIDWithThumbnail(*thumbnail());
    auto* faceList = new TevDB4RecordArray<ITevDB4FaceDBRecord>;
    if (fileID_) {
        // Counts only refreshes that have an ID to query, not every call.
        ++refreshes_;
        TevDB4Ref<ITevDB4FaceDBMgr> faces;
        if (TevDB4_CreateInstance(IID_ITevDB4FaceDBMgr, faces.put()) == kTevDB4_OK)
            faces->GetFacesOfFile(fileID_, faceList);
    }
    auto source = std::make_shared<TevKV3ThumbnailDataSourceIndividual>();
    source->setFaces(faceList);
    // Set only in this branch, because the source gets faces here, while the album branch already
    // supplies person records.
    source->setLoadIndividual(true);
    source->setVisibleOnlyAssignedIndividual(true);
    thumbnailView()->setDataSource(source);
    thumbnailView()->reloadData();
}
