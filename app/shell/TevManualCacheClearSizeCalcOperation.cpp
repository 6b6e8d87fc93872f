// The estimate of the manual cache clearing: what the chosen kinds hold, listed
// once each, and their size.
#include "app/shell/TevCacheFolder.h"
#include "app/shell/TevManualCacheClearWindowController.h"

#include "sdk/catalogue/ITevDB4FaceDBMgr.h"
#include "sdk/catalogue/ITevDB4FileDBMgr.h"
#include "sdk/catalogue/TevCacheClearStore.h"
#include "sdk/catalogue/TevDatabase.h"
#include "sdk/catalogue/ZRDB.h"
#include "sdk/catalogue/ZRDBColorMark.h"
#include "sdk/catalogue/ZRDBVirtualFolder.h"

#include <sys/stat.h>

namespace {
// A row for a regular file (links are not followed: what they point at is not ours).
void addFileRow(const std::string& path, TevCacheClearStore& context)
{
    // The size and times come from the entry itself. An empty path, a missing file, a folder or a
    // link adds no row, so callers can pass looked-up paths without checking them.
    struct stat st {};
    if (!path.empty() && ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        context.insertItem(TevCacheClearItem{path, std::int64_t(st.st_size), std::int64_t(st.st_atim.tv_sec),
                                             std::int64_t(st.st_mtim.tv_sec)});
}

std::string largeThumbOf(const std::string& path)
{
    auto db = ZRDB::sharedDB();
    // Without a shared database the result is empty, which addFileRow and companionOf both accept.
    return db ? db->getLargeThumbPathByOriginalFullpath(path) : std::string();
}

std::string companionOf(const std::string& thumbPath)
{
    // Replaces the last three characters and keeps the dot: /t/12.jpg becomes /t/12.info. It
    // assumes a three-letter extension; anything shorter than four characters gives an empty path.
    if (thumbPath.size() < 4)
        return {};
    return thumbPath.substr(0, thumbPath.size() - 3) + "info";
}

std::int64_t dataSize(const pf::Data& d) { return std::int64_t(d.size()); }
} // namespace

void TevManualCacheClearSizeCalcOperation::main()
{
    // Three results are gathered apart: file rows in the store, record IDs, and bytes kept inside
    // the database. Those bytes have no path, so they go to extra and not into a row.
    std::vector<std::uint64_t> ids;
    TevCacheClearStore context;
    std::int64_t extra = 0;
    if (!isCancelled() && calcEditCache)
        searchEditCacheSizeWithContext(context);
    if (!isCancelled() && calcFeaturePoint)
        extra += calcFeaturePointSize();
    if (!isCancelled() && calcThumbnail)
        searchThumbnailSizeWithContext(context);
    if (!isCancelled() && calcMissLink) {
        std::int64_t small = 0;
        searchMissLinkSizeWithContext_fileIDs_smallThumbTotalSize(context, ids, &small);
        extra += small;
    }
    context.save();
    // Duplicates must go before the sum. A thumbnail found both by the folder walk and through a
    // dead link has two rows; at 40,000 bytes it should count as 40,000, not 80,000.
    removeDuplicatedItemWithContext(context);
    const std::int64_t rows = sumFileSizeWithContext(context);
    // A cancelled run may have stopped in the middle of a folder or of the duplicate removal, so
    // its partial sum is dropped here.
    if (isCancelled())
        return;
    std::vector<std::string> paths;
    for (auto& item : context.fetchAllItems())
        if (!item.filePath.empty())
            paths.push_back(std::move(item.filePath));
    // The operation does not own the window controller. If that is already gone, there is nobody
    // to report to and the result is discarded.
    auto controller = controller_.lock();
    if (!controller || isCancelled())
        return;
    controller->setTotalSize(rows + extra);
    controller->setClearFiles(std::move(paths));
    controller->setFileIDs(std::move(ids));
    // Set last, because the window's timer shows the size and stops as soon as it sees this flag;
    // the values above must be in place by then.
    controller->setValidSize(true);
}

void TevManualCacheClearSizeCalcOperation::searchEditCacheSizeWithContext(TevCacheClearStore& context)
{
    searchFilesInDirectory_withContext(folders_.editCache, context);
}

void TevManualCacheClearSizeCalcOperation::searchThumbnailSizeWithContext(TevCacheClearStore& context)
{
    searchFilesInDirectory_withContext(folders_.largeThumbnail, context);
}

void TevManualCacheClearSizeCalcOperation::searchFilesInDirectory_withContext(const std::string& folder,
                                                                              TevCacheClearStore& context)
{
    // The folder is empty when there is no catalogue to name one, and then there is nothing to
    // walk.
    if (folder.empty())
        return;
    TevCacheClearItem item; // reused: its path keeps its buffer from file to file
    TevCacheFolder::enumerateFiles(folder, [&](const TevCacheFileEntry& e) {
        item.filePath.assign(e.path);
        item.fileSize = e.size;
        item.accessTime = e.accessTime;
        item.modificationTime = e.modificationTime;
        context.insertItem(item);
        // Turns false after a cancel, so that the walk need not go through the rest of a large
        // folder.
        return !isCancelled();
    });
}

std::int64_t TevManualCacheClearSizeCalcOperation::calcFeaturePointSize()
{
    TevDB4Ref<ITevDB4FaceDBMgr> faces;
    if (TevDB4_CreateInstance(IID_ITevDB4FaceDBMgr, faces.put()) != kTevDB4_OK)
        return 0;
    // Group data is read from the record itself, face data through the manager by face ID. Records
    // that fail to deliver are counted as 0 bytes. After a cancel the loops end early but the
    // arrays are still released, and main drops the partial total.
    std::int64_t total = 0;
    TevDB4RecordArray<ITevDB4FaceFeatureGroupRecord> groups;
    if (faces->GetFaceFeatureGroupList(1, &groups) == kTevDB4_OK) {
        for (std::uint32_t i = 0; i < groups.count && !isCancelled(); ++i) {
            pf::Data data;
            if (groups.records[i] && groups.records[i]->GetFeaturePointData(&data) == kTevDB4_OK)
                total += dataSize(data);
        }
        TevDB4ClearRecordArray(&groups);
    }
    TevDB4RecordArray<ITevDB4FaceDBRecord> list;
    if (faces->GetFaceList(1, &list) == kTevDB4_OK) {
        for (std::uint32_t i = 0; i < list.count && !isCancelled(); ++i) {
            std::uint64_t id = 0;
            pf::Data data;
            if (list.records[i] && list.records[i]->GetFaceID(&id) == kTevDB4_OK
                && faces->GetFaceFeatureData(id, &data) == kTevDB4_OK)
                total += dataSize(data);
        }
        TevDB4ClearRecordArray(&list);
    }
    return total;
}

void TevManualCacheClearSizeCalcOperation::searchMissLinkSizeWithContext_fileIDs_smallThumbTotalSize(
    TevCacheClearStore& context, std::vector<std::uint64_t>& fileIDs, std::int64_t* smallThumbTotalSize)
{
    std::int64_t small = 0;
    TevDB4Ref<ITevDB4FileDBMgr> files;
    if (TevDB4_CreateInstance(IID_ITevDB4FileDBMgr, files.put()) == kTevDB4_OK) {
        CTevGeneralList<ITevDB4FileDBRecord> list;
        if (files->GetFileRecordList(nullptr, 1, 0, &list) == kTevDB4_OK) {
            // A cancel does not leave this loop: the remaining items are passed over without
            // database calls, and ReleaseAll below is still reached.
            for (auto* item = list.First(); item; item = item->next) {
                ITevDB4FileDBRecord* record = item->record;
                if (!record)
                    continue;
                std::uint16_t type = 0;
                std::string path;
                // Records of type 2 are left alone. The disk is checked last, after the cheaper
                // conditions have passed.
                if (!isCancelled() && record->GetRecordType(&type) == kTevDB4_OK && type != 2
                    && record->GetFilePath(&path) == kTevDB4_OK && TevCacheFolder::isMissingFile(path)) {
                    std::uint64_t id = 0;
                    if (record->GetFileID(&id) == kTevDB4_OK) {
                        // The related files, the stored thumbnail size and the ID are taken
                        // together, and only when the ID can be read. The ID list therefore
                        // matches the records whose data was counted.
                        addRelatedFilesWithFilePath_fileID_fileDBMgr_context(path, id, files.get(), context);
                        small += smallThumbSizeWithFileID_fileDBMgr(id, files.get());
                        fileIDs.push_back(id);
                    }
                }
            }
            list.ReleaseAll();
        }
    }
    // Folders and colour marks can hold dead links of their own. These are passed with ID 0 and no
    // manager, so only the large thumbnail and its info file are looked up, and no record ID is
    // added for deletion.
    for (const auto& folder : ZRDBVirtualFolder::allVirtualFolders()) {
        if (isCancelled())
            break;
        for (const auto& p : folder->deadLinkFiles())
            if (TevCacheFolder::isMissingFile(p))
                addRelatedFilesWithFilePath_fileID_fileDBMgr_context(p, 0, nullptr, context);
    }
    for (const auto& mark : ZRDBColorMark::colorMarks()) {
        if (isCancelled())
            break;
        for (const auto& p : mark->deadLinkFiles())
            if (TevCacheFolder::isMissingFile(p))
                addRelatedFilesWithFilePath_fileID_fileDBMgr_context(p, 0, nullptr, context);
    }
    if (smallThumbTotalSize)
        *smallThumbTotalSize = small;
}

void TevManualCacheClearSizeCalcOperation::addRelatedFilesWithFilePath_fileID_fileDBMgr_context(
    const std::string& path, std::uint64_t fileID, ITevDB4FileDBMgr* fileDBMgr, TevCacheClearStore& context)
{
    // One missing original can lead to five rows: its edit cache file, its large thumbnail with
    // the info file, and the edit cache's own large thumbnail with its info file. The last two
    // depend on the edit cache path, which needs a file record.
    std::string editCache;
    if (fileID && fileDBMgr) {
        TevDB4Ref<ITevDB4FileDBRecord> record;
        std::string name;
        if (fileDBMgr->GetFileRecordByID(fileID, record.put()) == kTevDB4_OK && record
            && record->GetEditCacheName(&name) == kTevDB4_OK && !name.empty()) {
            editCache = TevDatabase::editCacheFilePathWithNameInDB(name);
            addFileRow(editCache, context);
        }
    }
    const std::string thumb = largeThumbOf(path);
    addFileRow(thumb, context);
    addFileRow(companionOf(thumb), context);
    if (!editCache.empty()) {
        const std::string editThumb = largeThumbOf(editCache);
        addFileRow(editThumb, context);
        addFileRow(companionOf(editThumb), context);
    }
}

std::uint32_t TevManualCacheClearSizeCalcOperation::smallThumbSizeWithFileID_fileDBMgr(std::uint64_t fileID,
                                                                                        ITevDB4FileDBMgr* fileDBMgr)
{
    pf::Data data;
    // A missing manager or a failed read counts as 0, so one unreadable thumbnail does not spoil
    // the estimate.
    if (!fileDBMgr || fileDBMgr->GetThumbnailData(fileID, 2, &data) != kTevDB4_OK)
        return 0;
    return std::uint32_t(data.size());
}

void TevManualCacheClearSizeCalcOperation::removeDuplicatedItemWithContext(TevCacheClearStore& context)
{
    // The cancel test is handed to the store so that a long clean-up can be interrupted; main
    // checks for a cancel again afterwards.
    context.removeDuplicatedItems([this] { return isCancelled(); });
}

std::int64_t TevManualCacheClearSizeCalcOperation::sumFileSizeWithContext(TevCacheClearStore& context)
{
    return context.sumFileSize();
}
