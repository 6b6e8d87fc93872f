// TevKV3ImportOperation: the import of a device's or a folder's files, and the
// import's class operations.
//
// As an operation of the shared queue's import slot it takes its items' files in
// turn. Each file is copied under a hidden temporary name in its destination folder,
// flushed, read back and compared (size and digest) with what was read from the
// source, and only then given its final name, which never replaces a file there
// (with sequence numbers the next free numbered name is taken, else the file is
// left out with an error). Then it is recorded in the catalogue and the last-import
// folder and, when asked, deleted from the source. A file that fails leaves nothing
// behind and its source untouched; the first failure is kept (firstError) and the
// import goes on with the next file. With link import the files are recorded where
// they are. Counters and results are safe to read from any thread.
//
// insertFileToDB_... makes the file's record (path, name, album, import, record
// type, the thumbnail data when given) and inserts it through the file manager, or through one of its
// own when none is given. A file already catalogued answers YES with its ID. With
// commit YES the insertion is committed at once; without a file manager it is
// always committed, since no one else could commit it.
#pragma once

#include "platform/OperationQueue.h"
#include "platform/Result.h"
#include "platform/Value.h"
#include "sdk/catalogue/ITevDB4FileDBMgr.h"
#include "sdk/catalogue/TevKV3ImportPTPDevice.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class ITevDB4GPSLogDBMgr;
class ZRCompositeNameElement;
class TevGPSLogData;
class ZRDBVirtualFolder;

// The files of one import item (an album name for library imports).
class TevKV3ImportItem : public pf::Object {
public:
    std::string className() const override { return "TevKV3ImportItem"; }
    const std::string& albumName() const { return albumName_; }
    void setAlbumName(std::string name) { albumName_ = std::move(name); }
    const std::vector<std::string>& srcFileArray() const { return srcFiles_; }
    void setSrcFileArray(std::vector<std::string> files) { srcFiles_ = std::move(files); }

private:
    std::string albumName_;
    std::vector<std::string> srcFiles_;
};

class TevKV3ImportOperation : public pf::Operation {
public:
    // The error code of a delete refused on a write-protected medium.
    static constexpr int kErrorDeleteReadOnly = -45;

    TevKV3ImportOperation() = default;
    std::string className() const override { return "TevKV3ImportOperation"; }

    // Set before the operation starts.
    const std::vector<std::shared_ptr<TevKV3ImportItem>>& importItemArray() const { return items_; }
    void setImportItemArray(std::vector<std::shared_ptr<TevKV3ImportItem>> items) { items_ = std::move(items); }
    const std::string& dstDirectory() const { return dstDirectory_; }
    void setDstDirectory(std::string path) { dstDirectory_ = std::move(path); }
    bool linkImport() const { return linkImport_; }
    void setLinkImport(bool on) { linkImport_ = on; }
    // A folder per shooting date ("20240517") below the destination.
    bool createDirByDate() const { return createDirByDate_; }
    void setCreateDirByDate(bool on) { createDirByDate_ = on; }
    // YES: a name already taken leaves the file out (with an error) instead of numbering it.
    bool showOverwriteMessage() const { return showOverwriteMessage_; }
    void setShowOverwriteMessage(bool on) { showOverwriteMessage_ = on; }
    long tag() const { return tag_; }
    void setTag(long tag) { tag_ = tag; }
    // The camera whose files the sources link to ("tevptp://..."); a link to another
    // camera's file is left out with an error.
    const std::shared_ptr<TevKV3ImportPTPDevice>& ptpDevice() const { return ptpDevice_; }
    void setPtpDevice(std::shared_ptr<TevKV3ImportPTPDevice> device) { ptpDevice_ = std::move(device); }
    bool autoDeleteSrcFile() const { return autoDeleteSrcFile_; }
    void setAutoDeleteSrcFile(bool on) { autoDeleteSrcFile_ = on; }
    const std::shared_ptr<ZRDBVirtualFolder>& virtualFolder() const { return virtualFolder_; }
    void setVirtualFolder(std::shared_ptr<ZRDBVirtualFolder> folder) { virtualFolder_ = std::move(folder); }
    // The shooting date of a file in wall-clock seconds (0: unknown) for the date folders;
    // without one, or at 0, the file's modification date, else the import's date.
    void setShootingDateReader(std::function<std::int64_t(const std::string&)> reader) { dateReader_ = std::move(reader); }
    // YES: each item with an album name gets a new album of that name for its newly
    // catalogued files (none when every file was known).
    bool createAlbum() const { return createAlbum_; }
    void setCreateAlbum(bool on) { createAlbum_ = on; }
    // The date recorded as the import's (unset: the moment main starts).
    void setImportDate(const pf::Date& date) { importDate_ = date; }
    const std::optional<pf::Date>& importDate() const { return importDate_; }

    // A rule that names each copy (unset: the file keeps its own name); a name the rule
    // gives is one path component.
    void setNamingRule(std::shared_ptr<ZRCompositeNameElement> rule) { namingRule_ = std::move(rule); }
    const std::shared_ptr<ZRCompositeNameElement>& namingRule() const { return namingRule_; }
    // IPTC information written into each copy before it takes its name, by the writer
    // the caller gives (a failure leaves that file out with its reason).
    using IPTCWriter = std::function<pf::Status(const std::string& path, const pf::Dictionary& info)>;
    bool addIPTC() const { return addIPTC_; }
    void setAddIPTC(bool on) { addIPTC_ = on; }
    const pf::Dictionary& iptcInfo() const { return iptcInfo_; }
    void setIptcInfo(pf::Dictionary info) { iptcInfo_ = std::move(info); }
    void setIPTCWriter(IPTCWriter writer) { iptcWriter_ = std::move(writer); }
    // The name a file gets in its destination (the rule's, or its own).
    std::string destinationNameForFile(const std::string& source, std::uint64_t sequence, const pf::Date& importDate) const;

    // Makes it the newest import: its date now with an import record of that date, the
    // last-import folder emptied for its files, shooting dates read from the files' Exif data.
    void beginNewImport();

    // While and after it runs.
    std::size_t operationResultCount() const;
    std::string currentSourceFile() const;
    std::size_t curItemTotal() const { return curItemTotal_; }
    std::size_t curItemCount() const { return curItemCount_; }
    std::optional<pf::Error> firstError() const;
    // Sets or clears (nullopt) the first error, as the importing page does once it has shown it.
    void setFirstError(const std::optional<pf::Error>& error);
    // Posted on the main thread at an import's first error (object: the operation).
    static constexpr const char* kErrorOccurredNotification = "TevKV3ImportOperationErrorOccurred";
    // Posted on the main thread (object: the operation) when the import recorded files flagged for upload.
    static constexpr const char* kImportUploadFlaggedFileNotification = "TevKV3ImportOperationImportUploadFlaggedFile";
    // The folder a file goes to (the destination, or its date folder).
    std::string destinationFolderForFile(const std::string& source, const pf::Date& importDate) const;

    void main() override;

    static bool insertFileToDB_albumID_importDate_directInsert_withFileDBMgr_fileID_fileDBRecord_thumbData_recordType_commit(
        const std::string& path, std::uint64_t albumID, const pf::Date* importDate, bool directInsert,
        ITevDB4FileDBMgr* fileDBMgr, std::uint64_t* fileID, ITevDB4FileDBRecord** fileDBRecord,
        const pf::Data* thumbData, std::uint16_t recordType, bool commit);

    // One path component made of a name from a device or a naming rule: no "/", NUL,
    // "." or ".." (they become "_"); empty stays empty.
    static std::string safeFileName(const std::string& name);
    // Copies source into folder under name (numbered when taken and `number` is YES):
    // temporary file, flush, read back, compare, then the final name. Answers the path.
    // prepare (when given) works on the verified temporary copy before it is named; its
    // failure leaves nothing behind.
    static pf::Result<std::string> copyVerified(const std::string& source, const std::string& folder, const std::string& name,
                                                bool number, const std::function<bool()>& cancelled = {},
                                                const std::function<pf::Status(const std::string&)>& prepare = {});

    // A card's log files, copied whole into the catalogue's log folders ("GPSLogs",
    // "SNSLogs") when dst is empty, else to dst: regular files only, under a free name,
    // and not again when the folder holds the same file under its name. YES when the log
    // is there.
    static bool copyGPSLogFile_dstFilePath(const std::string& src, const std::string& dst);
    static bool copySnsLogFile_dstFilePath(const std::string& src, const std::string& dst);
    static std::string snsLogDirectory();

    // GPS logs. The catalogue's log folder is "GPSLogs" in the catalogue folder (empty
    // without a catalogue).
    static std::string gpsLogDirectory();
    // Reads each log file and inserts its points into the GPS-log database (no manager: one
    // of its own), each file whole or not at all. A path already imported is skipped; a file
    // that cannot be read or has no points is left out with its reason in failures. YES when
    // nothing failed.
    static bool insertGPSLogDataFromLogDataArray_withGPSLogDBMgr(const std::vector<std::shared_ptr<TevGPSLogData>>& logs,
                                                                 ITevDB4GPSLogDBMgr* mgr,
                                                                 std::vector<std::string>* failures = nullptr);
    // The GPS logs in the log folder that are not imported yet, read (files that are not logs left out).
    static std::vector<std::shared_ptr<TevGPSLogData>> notImportedGPSLogFileDataArray();

    // Pictures' positions (nullopt: removed): each written into the file's Exif data through a
    // checked copy renamed over it, then into its catalogue record (inserted when insertIfNot
    // and not catalogued). A RAW file Exiv2 cannot write keeps the position in the catalogue
    // only (saved, with the reason in problems). A file that cannot be written is not saved,
    // its reason in problems, and its catalogue record is left as it was. The files are
    // written several at a time, the catalogue in one commit (no manager: one of its own,
    // committed). Answers, per change, whether it was saved.
    struct LocationChange {
        std::string path;
        std::optional<std::pair<float, float>> position; // latitude, longitude
    };
    static std::vector<bool> changeLocationInfoWithLocationChanges_insertIfNot_fileDBMgr(
        const std::vector<LocationChange>& changes, bool insertIfNot, ITevDB4FileDBMgr* fileDBMgr,
        std::vector<std::string>* problems = nullptr);

    // Test accessors: called only by tests.
    std::vector<std::string> operationResult() const; // the imported files, where they are now

protected:
    // The import of the items as set (the scan import calls it once it has found them).
    void importItems();
    void fail(const pf::Error& error);

private:
    std::string nameForFile(const std::string& own, std::int64_t shootingDate, std::uint64_t sequence, const pf::Date& importDate) const;
    // One item's files: their copies made and checked a few at a time, each recorded in order.
    void importItem(const TevKV3ImportItem& item, const pf::Date& importDate, ITevDB4FileDBMgr* mgr,
                    std::vector<std::pair<std::uint64_t, std::string>>& added);
    // Records a file in place at path (its checked copy, or the file itself) and deletes
    // the source when asked. albumID: the item's album, made at the item's first new
    // record (0: none yet).
    bool recordImportedFile(const std::string& source, const std::string& path, const pf::Date& importDate,
                            ITevDB4FileDBMgr* mgr, const TevKV3ImportItem& item, std::uint64_t& albumID,
                            std::vector<std::pair<std::uint64_t, std::string>>& added);

    std::vector<std::shared_ptr<TevKV3ImportItem>> items_;
    std::shared_ptr<TevKV3ImportPTPDevice> ptpDevice_;
    std::string dstDirectory_;
    bool linkImport_ = false, createDirByDate_ = false, showOverwriteMessage_ = false, autoDeleteSrcFile_ = false;
    bool createAlbum_ = false, addIPTC_ = false;
    std::shared_ptr<ZRCompositeNameElement> namingRule_;
    pf::Dictionary iptcInfo_;
    IPTCWriter iptcWriter_;
    std::atomic<std::uint64_t> sequence_{0};
    std::atomic<bool> importedUploadFlagged_{false};
    std::optional<pf::Date> importDate_;
    long tag_ = 0;
    std::shared_ptr<ZRDBVirtualFolder> virtualFolder_;
    std::function<std::int64_t(const std::string&)> dateReader_;

    mutable std::mutex mutex_;
    std::vector<std::string> result_;
    std::string currentSource_;
    std::optional<pf::Error> firstError_;
    std::atomic<std::size_t> curItemTotal_{0}, curItemCount_{0};
};
