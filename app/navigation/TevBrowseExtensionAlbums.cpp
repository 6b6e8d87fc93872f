/*
 * Shows the catalogue's albums as a root thumbnail source and keeps that page current once an
 * album's files are stacked on top of it. The type of the shown data source, albums or files,
 * decides how a refresh works and which slider range applies. Database notices arrive for as long
 * as the object lives, so their handlers first check that this view is current and has files on
 * top. All window access goes through the weakly held host, which may be gone.
 */
#include "app/navigation/TevBrowseExtensionAlbums.h"

#include "sdk/catalogue/ITevDB4AlbumDBMgr.h"
#include "sdk/catalogue/ITevDB4FileDBMgr.h"
#include "sdk/catalogue/TevDBChangesNotifyQueue.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSourceAlbumDBRecord.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSourceDBFileRecord.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"

TevBrowseExtensionAlbums::TevBrowseExtensionAlbums(std::weak_ptr<TevBrowseViewHost> host) : TevLibraryBrowseView(std::move(host)) {
    // Both blocks capture a bare this, so the tokens must be kept and the observers removed before
    // the object dies.
    auto& center = pf::NotificationCenter::defaultCenter();
    importedToken_ = center.addObserverForName_object_usingBlock("kTevImportedItemsNotification", nullptr,
                                                                 [this](const pf::Notification& n) { importedItemsNotification(n); });
    addedToken_ = center.addObserverForName_object_usingBlock(TevDBChangesNotifyQueue::kAddedFilesNotification, nullptr,
                                                              [this](const pf::Notification& n) { addedFilesToDBNotification(n); });
}

TevBrowseExtensionAlbums::~TevBrowseExtensionAlbums() {
    auto& center = pf::NotificationCenter::defaultCenter();
    center.removeObserver(importedToken_);
    center.removeObserver(addedToken_);
}

bool TevBrowseExtensionAlbums::show() {
    auto h = host();
    if (!h) return true;
    // Readiness is recorded once here; usage counting, restoring and the later save in hide all
    // depend on it.
    setBrowseReadyOnShow(h->isReady());
    if (browseReadyOnShow()) recordUsage(1, 1);
    h->showThumbnailView();
    h->setThumbnailSizeSliderMin_max(kAlbumSizeMin, kAlbumSizeMax);
    restoreLastSelectedAlbums();
    showAllAlbums();
    return true;
}

bool TevBrowseExtensionAlbums::hide() {
    // Nothing is saved when show found the window unready, so a selection stored earlier is not
    // overwritten by one that was never restored.
    saveLastSelectedAlbums();
    if (auto h = host()) h->setThumbnailSizeSliderMin_max(kFileSizeMin, kFileSizeMax);
    return true;
}

void TevBrowseExtensionAlbums::restoreLastSelectedAlbums() {
    auto h = host();
    if (h && browseReadyOnShow()) h->loadRootDataSourceSelectedThumbsWithKey(kLastSelectedAlbumsKey);
}

void TevBrowseExtensionAlbums::saveLastSelectedAlbums() {
    auto h = host();
    if (h && browseReadyOnShow()) h->saveRootDataSourceSelectedThumbsWithKey(kLastSelectedAlbumsKey);
}

// Rebuilds the source stack with the album list as its root. If the query fails the stack is still
// emptied and nothing is pushed; a successful query with no albums pushes an empty source.
void TevBrowseExtensionAlbums::showAllAlbums() {
    auto h = host();
    if (!h) return;
    std::shared_ptr<TevKV3ThumbnailDataSourceAlbumDBRecord> source;
    TevDB4Ref<ITevDB4AlbumDBMgr> albums;
    if (TevDB4_CreateInstance(IID_ITevDB4AlbumDBMgr, albums.put()) == kTevDB4_OK) {
        CTevGeneralList<ITevDB4AlbumDBRecord> list;
        if (albums->GetAlbumList(&list) == kTevDB4_OK) {
            // These pointers are borrowed from the list, so the source must receive them before
            // ReleaseAll below.
            std::vector<ITevDB4AlbumDBRecord*> records;
            for (auto* i = list.First(); i; i = i->next)
                if (i->record) records.push_back(i->record);
            source = std::make_shared<TevKV3ThumbnailDataSourceAlbumDBRecord>();
            source->setAlbumDBRecordArray(records);
        }
        list.ReleaseAll();
    }
    h->setNavigationAreaView(nullptr);
    h->popAllThumbnailDataSource();
    if (source) h->pushThumbnailDataSource(source);
}

namespace {

// The album's files, in shooting-date order, in place of those the data source holds.
void reloadWithAlbumID(TevKV3ThumbnailDataSourceDBFileRecord& source, std::uint64_t albumID) {
    TevDB4Ref<ITevDB4FileDBMgr> files;
    if (TevDB4_CreateInstance(IID_ITevDB4FileDBMgr, files.put()) != kTevDB4_OK) return;
    CTevGeneralList<ITevDB4FileDBRecord> list;
    // The list is released here only when the query fails; on success it is handed to the source.
    if (files->GetFileRecordsOfAlbum(albumID, 1, &list) == kTevDB4_OK) source.setFileRecordList(&list);
    else list.ReleaseAll();
}

} // namespace

void TevBrowseExtensionAlbums::refresh(pf::Object*) {
    auto h = host();
    if (!h) return;
    // The current state is saved before the copy is taken, so the copy put back at the end
    // includes the page being refreshed.
    h->saveDocumentViewState();
    const auto states = h->documentViewStates();
    auto first = h->firstThumbnailView();
    auto shown = first ? first->dataSource() : nullptr;
    if (std::dynamic_pointer_cast<TevKV3ThumbnailDataSourceAlbumDBRecord>(shown)) {
        showAllAlbums();
    } else if (auto files = std::dynamic_pointer_cast<TevKV3ThumbnailDataSourceDBFileRecord>(shown)) {
        // The open album is not stored anywhere in this class. It is found as the first selected
        // thumbnail of the root source, which lies beneath the file list; with no selection the
        // files stay as they are.
        const auto roots = h->thumbsDataSourceArray();
        if (!roots.empty() && roots.front()) {
            const auto selected = roots.front()->selectedThumbnailsSetIgnoreFilter(false);
            ITevDB4AlbumDBRecord* album = nullptr;
            if (!selected.empty() && selected.front() && selected.front()->albumDBRecord(&album) && album) {
                std::uint64_t id = 0;
                album->GetAlbumID(&id);
                reloadWithAlbumID(*files, id);
                first->reloadData();
                // Balances the reference obtained through albumDBRecord; the ID is all the reload
                // needs.
                album->Release();
            }
        }
    }
    // The back history is as it was before the refresh.
    h->setDocumentViewStates(states);
}

void TevBrowseExtensionAlbums::browseWindowControllerAddedThumbnailView() {
    auto h = host();
    if (!h) return;
    auto first = h->firstThumbnailView();
    auto shown = first ? first->dataSource() : nullptr;
    if (std::dynamic_pointer_cast<TevKV3ThumbnailDataSourceAlbumDBRecord>(shown)) {
        h->setThumbnailSizeSliderMin_max(kAlbumSizeMin, kAlbumSizeMax);
        // A size chosen for files can exceed the album limit: 320 is cut to 240 in every view,
        // while 160 stays. Line heights are updated after the new size is set, and the frame after
        // them.
        if (first->thumbnailSize().width > kAlbumSizeMax) {
            for (const auto& view : h->thumbsViewArray()) {
                if (!view) continue;
                view->setThumbnailSize(pf::Size(kAlbumSizeMax, kAlbumSizeMax));
                view->updateLineHeightOfRange(0, view->numberOfRows());
                view->adjustViewFrame(true);
                view->setNeedsDisplay(true);
            }
        }
    } else if (std::dynamic_pointer_cast<TevKV3ThumbnailDataSourceDBFileRecord>(shown)) {
        // No size change is needed here, because the album range of 80 to 240 lies inside the file
        // range of 60 to 640.
        h->setThumbnailSizeSliderMin_max(kFileSizeMin, kFileSizeMax);
    }
}

// True only while this view is the window's current one. The last entry in the array is the top
// source, so an album list on top gives false.
bool TevBrowseExtensionAlbums::showsAlbumFiles() const {
    auto h = host();
    if (!h || h->browseExtension().get() != this) return false;
    auto sources = h->thumbsDataSourceArray();
    return !sources.empty() && std::dynamic_pointer_cast<TevKV3ThumbnailDataSourceDBFileRecord>(sources.back());
}

void TevBrowseExtensionAlbums::importedItemsNotification(const pf::Notification&) {
    if (!showsAlbumFiles()) return;
    // No null check is needed, since showsAlbumFiles answers true only when the host exists.
    auto h = host();
    if (h->getCurrentPluginType() == 3 && h->getBrowsMode() == 2) h->reloadCurrentPlugin();
    else h->doRefresh();
}

void TevBrowseExtensionAlbums::addedFilesToDBNotification(const pf::Notification&) {
    if (!showsAlbumFiles()) return;
    // Refreshes the thumbnails alone; the flags for the property and tree views are off.
    host()->doRefreshThumbnailView_propertyView_treeView_withSender_skipEmptyItem_performSync(true, false, false, nullptr, true, true);
}
