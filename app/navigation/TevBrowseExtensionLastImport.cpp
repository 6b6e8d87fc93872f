/*
 * Shows the files of the latest import as thumbnails, in one of two forms chosen by the source
 * list's tab. Tab 1 takes them from a virtual folder with the host's sort type; otherwise the
 * records are read from the catalogue and sorted in a fixed order. show() restores the saved
 * selection and installs the source, and hide() saves the selection again. In the sectioned form
 * each header carries a file count and an editable album name, and dragging thumbnails to another
 * section writes that section's album into their file records, commits and refreshes the host.
 */
#include "app/navigation/TevBrowseExtensionLastImport.h"

#include "app/navigation/TevSourceList.h"

#include "platform/ui/Pasteboard.h"
#include "platform/ui/TextField.h"
#include "sdk/catalogue/ITevDB4AlbumDBMgr.h"
#include "sdk/catalogue/ITevDB4FileDBMgr.h"
#include "sdk/catalogue/ITevDB4ImportDBMgr.h"
#include "sdk/catalogue/ZRDBVirtualFolder.h"
#include "sdk/operations/TevOperationQueue.h"
#include "sdk/thumbnails/TevControlAreaDispInfo.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSourceDBFileRecord.h"
#include "sdk/thumbnails/TevKV3ThumbnailTypes.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"
#include "sdk/ui/TevSectionHeaderView.h"
#include "sdk/ui/ZRSkinStaticTextField.h"

#include <cmath>
#include <set>

namespace {

constexpr int kShootingDateOrder = 1002;

// The records the data source takes, from the latest import (empty when there is none).
bool fillWithLastImport(TevKV3ThumbnailDataSourceDBFileRecord& source) {
    TevDB4Ref<ITevDB4ImportDBMgr> imports;
    TevDB4Ref<ITevDB4ImportDBRecord> last;
    // Success with a null record is possible too, hence the test of the pointer. On any failure
    // the source is left untouched, so a new one stays empty and one being refreshed keeps its
    // records.
    if (TevDB4_CreateInstance(IID_ITevDB4ImportDBMgr, imports.put()) != kTevDB4_OK ||
        imports->GetLastImportRecord(last.put()) != kTevDB4_OK || !last)
        return false;
    std::uint64_t id = 0;
    if (last->GetImportID(&id) != kTevDB4_OK) return false;
    CTevGeneralList<ITevDB4FileDBRecord> list;
    if (imports->GetFileListOfImport(id, &list) != kTevDB4_OK) {
        // A failed call may already have put records in the list, and their references are given
        // back here.
        list.ReleaseAll();
        return false;
    }
    source.setFileRecordList(&list);
    return true;
}

// Returns 0 for a thumbnail without a file record, and callers take 0 as no album. The record
// comes with a reference that is released here.
std::uint64_t albumIDOf(const TevKV3Thumbnail& t) {
    ITevDB4FileDBRecord* record = nullptr;
    std::uint64_t album = 0;
    if (t.fileDBRecord(&record) && record) {
        record->GetAlbumID(&album);
        record->Release();
    }
    return album;
}

} // namespace

long TevBrowseExtensionLastImport::selectedTab() const {
    auto h = host();
    TevSourceList* list = h ? h->sourceList() : nullptr;
    // Without a host or source list the answer is 0, which matches neither tab 1 nor tab 2 in the
    // tests below.
    return list ? list->selectedTab() : 0;
}

// show() loads and hide() saves under this key, so each tab keeps a selection of its own. Tab 0
// falls to the library key.
const char* TevBrowseExtensionLastImport::selectedFilesKey() const {
    return selectedTab() == 1 ? kSelectedFilesFolderKey : kSelectedFilesLibraryKey;
}

// While an import runs the row's action cell is left alone; it is cleared by a later show() or
// hide().
void TevBrowseExtensionLastImport::clearRowActionCellUnlessImporting() const {
    auto h = host();
    auto queue = TevOperationQueue::sharedQueue();
    if (h && h->sourceList() && !(queue && queue->isImporting())) h->sourceList()->clearActionCellWithItemTag(kTevSourceListTagLastImport);
}

bool TevBrowseExtensionLastImport::show() {
    auto h = host();
    if (!h) return true;
    // The answer is kept for hide(): a selection is saved only if it was loaded here, otherwise
    // hide() would overwrite the stored one.
    setBrowseReadyOnShow(h->isReady());
    const bool folders = selectedTab() == 1;
    if (browseReadyOnShow()) {
        recordUsage(folders ? 0x8000 : 0x4000, folders ? 16 : 15);
        h->loadRootDataSourceSelectedThumbsWithKey(selectedFilesKey());
    }
    h->setNavigationAreaView(nullptr);
    h->showThumbnailView();
    showLastImportedThumbnails();
    clearRowActionCellUnlessImporting();
    return true;
}

bool TevBrowseExtensionLastImport::hide() {
    auto h = host();
    if (!h) return true;
    if (browseReadyOnShow()) h->saveRootDataSourceSelectedThumbsWithKey(selectedFilesKey());
    clearRowActionCellUnlessImporting();
    // The album form asks for a hidden sort pop-up, so it is brought back for whatever view comes
    // next.
    h->setSortPopUpHidden(false);
    return true;
}

void TevBrowseExtensionLastImport::showLastImportedThumbnails() { installDataSource(thumbDataSource()); }

std::shared_ptr<TevKV3ThumbnailDataSourceDBFileRecord> TevBrowseExtensionLastImport::thumbDataSource() const {
    auto h = host();
    const bool folders = selectedTab() == 1;
    std::shared_ptr<TevKV3ThumbnailDataSourceDBFileRecord> source;
    if (folders) {
        source = std::make_shared<TevKV3ThumbnailDataSourceDBFileRecord>();
        // Without a host the source keeps its default sort type.
        if (h) source->setSortType(int(h->currentThumbSortType()));
        source->setVirtualFolder(ZRDBVirtualFolder::lastImport());
    } else {
        source = thumbDataSourceAlbum();
    }
    auto info = TevControlAreaDispInfo::dispInfo();
    info->setVisibleDeleteButton(true);
    info->setVisibleFavoriteButton(true);
    info->setVisibleQuerySNSUploadFlagButton(folders);
    info->setVisibleSortPopUp(folders);
    info->setVisibleSortTypes(folders ? 255 : 4);
    source->setControlAreaDispInfo(info);
    return source;
}

std::shared_ptr<TevKV3ThumbnailDataSourceDBFileRecord> TevBrowseExtensionLastImport::thumbDataSourceAlbum() const {
    auto h = host();
    auto source = std::make_shared<TevKV3ThumbnailDataSourceDBFileRecord>();
    // The result is ignored on purpose: with no import to show, the source is simply empty.
    fillWithLastImport(*source);
    // The same plug-in and mode test as in browseExtensionSupportLibraryGroup(); the two should be
    // changed together, so that sections and their support agree.
    const bool browsing = h && h->getCurrentPluginType() == 3 && h->getBrowsMode() == 1;
    source->setSplitType(browsing ? 4 : 0);
    // The order is fixed here whatever the host's sort type is, and a custom order is removed so
    // that it cannot take its place.
    source->setSortType(kShootingDateOrder);
    source->setCustomSortArray(std::nullopt);
    return source;
}

void TevBrowseExtensionLastImport::refresh(pf::Object*) {
    auto h = host();
    // Only tab 2 is refilled, because its source holds a list of records read once; the folder
    // form works through a virtual folder instead.
    if (!h || selectedTab() != 2) return;
    auto first = h->firstThumbnailView();
    auto source = first ? std::dynamic_pointer_cast<TevKV3ThumbnailDataSourceDBFileRecord>(first->dataSource()) : nullptr;
    // Refills the installed source in place, so its sort and split settings stay as they are.
    if (source) fillWithLastImport(*source);
}

std::optional<bool> TevBrowseExtensionLastImport::browseExtensionSupportLibraryGroup() {
    auto h = host();
    return h && selectedTab() == 2 && h->getCurrentPluginType() == 3 && h->getBrowsMode() == 1;
}

std::optional<bool> TevBrowseExtensionLastImport::browseExtensionSupportRawJpegGroup() { return selectedTab() == 1; }

// Thumbnails may be moved within the application, but a drag that leaves it is offered no
// operation.
std::optional<std::uint64_t> TevBrowseExtensionLastImport::thumbnailView_draggingSourceOperationMaskForLocal(TevKV3ThumbnailView&, bool local) {
    return local ? kMoveOperation : 0;
}

std::shared_ptr<TevKV3ThumbnailView> TevBrowseExtensionLastImport::viewOfSection(std::size_t section) const {
    auto h = host();
    if (!h) return nullptr;
    for (const auto& v : h->thumbsViewArray())
        if (v && v->section() == section) return v;
    return nullptr;
}

std::optional<std::uint64_t> TevBrowseExtensionLastImport::thumbnailView_draggingUpdated(TevKV3ThumbnailView& view, pf::DraggingInfo& info) {
    auto h = host();
    auto* source = dynamic_cast<TevKV3ThumbnailView*>(info.draggingSource);
    bool ours = false;
    // Only a drag that began in one of this host's thumbnail views is accepted.
    if (h)
        for (const auto& v : h->thumbsViewArray()) ours = ours || v.get() == source;
    if (!ours) return 0;
    const bool thumbnails = info.pasteboard && info.pasteboard->availableTypeFromArray({kTevThumbnailPboardType}).has_value();
    // Dropping on the section the drag came from would change nothing, so it is offered no
    // operation.
    const std::uint64_t offer = thumbnails && source != &view ? kMoveOperation : 0;
    // The result can only hold what the source allows too: a move offered to a source that does
    // not permit it becomes 0.
    return offer & info.sourceOperationMask;
}

std::optional<bool> TevBrowseExtensionLastImport::thumbnailView_performDragOperation(TevKV3ThumbnailView& target, pf::DraggingInfo& info) {
    auto* source = dynamic_cast<TevKV3ThumbnailView*>(info.draggingSource);
    if (!source || source == &target || !(info.sourceOperationMask & kMoveOperation) || !info.pasteboard ||
        !info.pasteboard->availableTypeFromArray({kTevThumbnailPboardType}))
        return false;
    const auto dragged = TevKV3ThumbnailView::draggedThumbnailsFromDraggingInfo(info);
    if (dragged.empty()) return false;
    // The first thumbnail stands for its whole section: its album becomes the album of the dropped
    // files. An empty section gives 0 and is refused below.
    auto first = target.thumbnailAtIndex(0);
    const std::uint64_t album = first ? albumIDOf(*first) : 0;
    // A section without an album record would take the files out of every album.
    if (album == 0) return false;
    TevDB4Ref<ITevDB4FileDBMgr> files;
    if (TevDB4_CreateInstance(IID_ITevDB4FileDBMgr, files.put()) != kTevDB4_OK) return false;
    // Every file of a dragged group goes with it.
    std::vector<std::shared_ptr<TevKV3Thumbnail>> moved;
    for (const auto& t : dragged) {
        if (!t) continue;
        if (t->kind() == kTevThumbKindGroup)
            for (const auto& m : t->memberThumbnails()) moved.push_back(m);
        else
            moved.push_back(t);
    }
    for (const auto& t : moved) {
        ITevDB4FileDBRecord* record = nullptr;
        // A file that cannot be read or updated is skipped and the others still go on. The
        // thumbnail takes the new album only after its record was updated, so it does not run
        // ahead of the catalogue.
        if (!t || !t->fileDBRecord(&record) || !record) continue;
        std::uint64_t id = 0;
        if (record->GetFileID(&id) == kTevDB4_OK && record->SetAlbumID(album) == kTevDB4_OK &&
            files->UpdateFileRecord(id, record) == kTevDB4_OK)
            t->setAlbumID(album);
        record->Release();
    }
    // One commit covers all the moved files.
    if (files->Commit(kTevDB4CommitAll) != kTevDB4_OK) return false;
    // The sections are made again from the catalogue: an emptied album's section goes.
    if (auto h = host()) h->doRefresh();
    return true;
}

std::size_t TevBrowseExtensionLastImport::countOfThumbnails(const std::vector<std::shared_ptr<TevKV3Thumbnail>>& thumbnails) {
    std::size_t count = 0;
    // A group may appear in the list more than once, but its members are counted at the first
    // appearance only. A group of 3 files listed twice beside 2 single files gives 3 + 2 = 5.
    std::set<std::uint64_t> groups;
    for (const auto& t : thumbnails) {
        if (!t) continue;
        if (t->kind() == kTevThumbKindGroup) {
            if (groups.insert(t->groupID()).second) count += t->memberThumbnails().size();
        } else {
            ++count;
        }
    }
    return count;
}

void TevBrowseExtensionLastImport::updateCountField(TevSectionHeaderView& header, std::size_t section) const {
    auto* field = dynamic_cast<pf::TextField*>(header.viewWithTag(kCountFieldTag));
    auto view = viewOfSection(section);
    // Quietly does nothing while the section's view or source is missing;
    // thumbnailViewDidPrepareDataSource() calls again once the source is ready.
    if (!field || !view || !view->dataSource()) return;
    // The filter is ignored, so the count does not change when thumbnails are filtered out of
    // view.
    const std::size_t n = countOfThumbnails(view->dataSource()->thumbnailsInSection_ignoreFilter(section, true));
    field->setStringValue("(" + std::to_string(n) + ")");
    // After the album's name, as wide as its text.
    header.fitSizeWithOptions(0);
    const pf::Size text = field->font().sizeOfString(field->stringValue());
    pf::Rect f = field->frame();
    // A text 31.2 wide gives 32 + 8 = 40. The height may grow to fit the text but does not shrink.
    f.size = pf::Size(std::ceil(text.width) + 8, std::max(f.height(), std::ceil(text.height) + 2));
    // Reads the label's frame after the header was fitted above, so it follows the current name: a
    // label ending at x 120 puts the count at 124.
    if (auto label = header.textLabel()) f.origin = pf::Point(label->frame().maxX() + 4, label->frame().origin.y);
    field->setFrame(f);
}

void TevBrowseExtensionLastImport::thumbnailSectionHeaderDidCreate_section(TevSectionHeaderView& header, std::int64_t section) {
    // The tag marks a header that already has its count, so a second call adds no second field. A
    // negative section is turned away before the conversion to an unsigned index below.
    if (section < 0 || header.viewWithTag(kCountFieldTag)) return;
    auto label = header.textLabel();
    auto field = std::make_shared<ZRSkinStaticTextField>(label ? label->frame() : pf::Rect(0, 0, 60, 18));
    field->setTextColorIDs(0x10000061, 0x10000062);
    field->notifyControlIsCreated();
    field->setFont(pf::Font::systemFontOfSize(18));
    field->setAutoresizingMask(pf::ViewMaxXMargin | pf::ViewMaxYMargin);
    field->setTag(kCountFieldTag);
    header.addSubview(field);
    header.setEditableLabel(true);
    updateCountField(header, std::size_t(section));
}

void TevBrowseExtensionLastImport::thumbnailViewDidPrepareDataSource(TevKV3ThumbnailView& view) {
    auto h = host();
    if (!h) return;
    const auto headers = h->sectionHeaderViewArray();
    // The header array may be shorter than the section number or hold null entries, so both are
    // tested before use.
    if (view.section() >= headers.size() || !headers[view.section()]) return;
    updateCountField(*headers[view.section()], view.section());
}

void TevBrowseExtensionLastImport::sectionHeaderEditedLabel_section(TevSectionHeaderView& header, std::uint64_t section) {
    auto view = viewOfSection(std::size_t(section));
    auto first = view ? view->thumbnailAtIndex(0) : nullptr;
    if (!first) return;
    const std::uint64_t albumID = albumIDOf(*first);
    TevDB4Ref<ITevDB4AlbumDBMgr> albums;
    TevDB4Ref<ITevDB4AlbumDBRecord> album;
    // An album ID of 0 ends the test before the catalogue is opened.
    if (albumID == 0 || TevDB4_CreateInstance(IID_ITevDB4AlbumDBMgr, albums.put()) != kTevDB4_OK ||
        albums->GetAlbumRecordByID(albumID, album.put()) != kTevDB4_OK || !album)
        return;
    auto label = header.textLabel();
    const std::string text = label ? label->stringValue() : std::string();
    if (!text.empty()) {
        album->SetName(text);
        std::uint64_t id = 0;
        if (album->GetAlbumID(&id) == kTevDB4_OK) albums->UpdateAlbumRecord(id, album.get());
    } else if (std::string name; album->GetName(&name) == kTevDB4_OK && !name.empty() && label) {
        // An emptied name is not stored: the label shows the album's name again.
        label->setStringValue(name);
        header.fitSizeWithOptions(0);
    }
    // Reached whether or not a new name was stored.
    albums->Commit(kTevDB4CommitAll);
    // A changed name changes the label's width, so the count has to be placed again.
    updateCountField(header, std::size_t(section));
}
