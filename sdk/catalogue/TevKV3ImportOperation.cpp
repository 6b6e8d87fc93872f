/*
 * Copies picture files from disk or from a camera into the destination folder and records them in
 * the catalogue. importItems hands each item to importItem, where worker threads stage checked
 * copies under temporary names while the calling thread names, syncs and records them in list
 * order and deletes the sources if asked. beginNewImport prepares the import date, the last-import
 * folder and the date reader, so it belongs before the run. Results, current source and first
 * error are shared with other threads under mutex_; the staging state of one item has its own
 * mutex.
 */
#include "sdk/catalogue/TevKV3ImportOperation.h"

#include "platform/Digest.h"
#include "platform/FileBeneath.h"
#include "platform/FreeName.h"
#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"
#include "sdk/catalogue/ITevDB4AlbumDBMgr.h"
#include "sdk/catalogue/TevDB4.h"
#include "sdk/catalogue/TevDBChangesNotifyQueue.h"
#include "sdk/catalogue/TevDatabase.h"
#include "sdk/catalogue/ZRDBVirtualFolder.h"
#include "sdk/catalogue/ZRNameElement.h"
#include "sdk/imaging/ZRExifInfo.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

// Adds one file to the catalogue. A file already known counts as success, but then only fileID is
// filled in and fileDBRecord is left alone, so a caller must cope with having no record. The
// unnamed bool has no effect.
bool TevKV3ImportOperation::
    insertFileToDB_albumID_importDate_directInsert_withFileDBMgr_fileID_fileDBRecord_thumbData_recordType_commit(
        const std::string& path, std::uint64_t albumID, const pf::Date* importDate, bool,
        ITevDB4FileDBMgr* fileDBMgr, std::uint64_t* fileID, ITevDB4FileDBRecord** fileDBRecord,
        const pf::Data* thumbData, std::uint16_t recordType, bool commit)
{
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    TevDB4Ref<ITevDB4FileDBMgr> own;
    ITevDB4FileDBMgr* mgr = fileDBMgr;
    // A manager made here ends with this call, so nobody could commit for it later; the caller's
    // commit choice is overridden.
    if (!mgr) {
        if (TevDB4_CreateInstance(IID_ITevDB4FileDBMgr, own.put()) != kTevDB4_OK)
            return false;
        mgr = own.get();
        commit = true;
    }
    if (const std::uint64_t existing = TevDatabase::fileIDOfFile(path)) {
        if (fileID)
            *fileID = existing;
        return true;
    }
    TevDB4Ref<ITevDB4FileDBRecord> rec;
    if (TevDB4_CreateInstance(IID_ITevDB4FileDBRecord, rec.put()) != kTevDB4_OK)
        return false;
    rec->SetFilePath(path);
    rec->SetFileName(std::filesystem::path(path).filename().string());
    rec->SetRecordType(recordType);
    rec->SetAlbumID(albumID);
    // A file the camera flagged for upload keeps its flag in the catalogue.
    if (auto exif = ZRExifInfo::initWithPath_readOnly(path, true); exif && (exif->snsUploadFlag() & 1))
        rec->SetUploadFlag(true);
    if (importDate)
        rec->SetImportID(TevDatabase::insertImportRecordWithDate_commit(*importDate, false));
    std::uint64_t id = 0;
    if (mgr->InsertFileRecord(rec.get(), &id) != kTevDB4_OK)
        return false;
    // The thumbnail is filed under the new id, so it can only follow the insert.
    if (thumbData && !thumbData->empty())
        mgr->SetThumbnailData(id, 0, *thumbData);
    // With commit false the caller owes the commit. importItem uses this to write a whole batch at
    // once.
    if (commit && mgr->Commit(kTevDB4CommitFileChanges) != kTevDB4_OK)
        return false;
    if (fileID)
        *fileID = id;
    // The extra reference belongs to the caller, who must release it; the local one goes at
    // return.
    if (fileDBRecord) {
        rec->AddRef();
        *fileDBRecord = rec.get();
    }
    return true;
}

// ---- the import

namespace {

// One block is also the longest stretch a file copy runs between two looks at the cancel flag.
constexpr std::size_t kCopyBlock = 1 << 20;

// The default argument is evaluated at the call, so errno must still hold the failed call's code
// there. Where other work comes between, save the code and pass it in.
pf::Error errnoError(const std::string& what, int err = errno) { return pf::Error::fromErrno(what, err); }

// Reads the whole descriptor from its start into the digest; answers the bytes read.
pf::Result<std::uint64_t> digestOfDescriptor(int fd, pf::Digest& digest, std::vector<char>& buffer, const std::string& what)
{
    if (::lseek(fd, 0, SEEK_SET) < 0)
        return errnoError(what);
    std::uint64_t total = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0) {
            // A signal interrupted the read before it delivered anything, so it is simply
            // repeated.
            if (errno == EINTR)
                continue;
            return errnoError(what);
        }
        if (n == 0)
            return total;
        digest.update(buffer.data(), std::size_t(n));
        total += std::uint64_t(n);
    }
}

// A write may take fewer bytes than it was offered, so the loop moves on by what was accepted
// until nothing is left. On false, errno still tells the reason, and the callers read it.
bool writeAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

// Flushing a file does not make sure its entry in the folder is on the disk, so the folder is
// opened and flushed itself.
void syncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// The seconds already include the zone offset, hence gmtime_r; localtime_r would add it twice.
// 23:30 UTC on 2024-03-15 in a zone at +3600 arrives as 00:30 and gives "20240316".
std::string dateFolderName(std::int64_t wallClockSeconds)
{
    const std::time_t t = std::time_t(wallClockSeconds);
    std::tm tm{};
    ::gmtime_r(&t, &tm);
    char name[32];
    std::strftime(name, sizeof name, "%Y%m%d", &tm);
    return name;
}

// Local wall-clock seconds of a Unix time.
std::int64_t wallClockOf(std::time_t t)
{
    std::tm tm{};
    ::localtime_r(&t, &tm);
    return std::int64_t(t) + tm.tm_gmtoff;
}

} // namespace

// Keeps a name to a single path component, so that joining it to a folder stays inside that
// folder: "a/b" becomes "a_b" and ".." becomes "__". An empty name stays empty, and callers have
// to refuse it.
std::string TevKV3ImportOperation::safeFileName(const std::string& name)
{
    std::string out;
    out.reserve(name.size());
    for (const char c : name)
        out += (c == '/' || c == '\0') ? '_' : c;
    if (out == "." || out == "..")
        return std::string(out.size(), '_');
    return out;
}

namespace {

// Writes a source into the descriptor, with the digest of what it wrote; answers the bytes.
using SourceWriter = std::function<pf::Result<std::uint64_t>(int out, pf::Digest& digest, std::vector<char>& buffer)>;

// A verified copy under its hidden temporary name in its folder, waiting for its final
// name; the temporary name goes when this does (after naming, the final name stays).
struct StagedCopy {
    // what is the prefix for error messages. An empty temp means that there is no file to remove.
    std::string what, folder, leaf, temp;
    bool number = false;
    StagedCopy() = default;
    // The moved-from copy must end with an empty temp, or its destructor would unlink the file
    // that now belongs to the new object. A plain string move does not promise that, hence the
    // exchange.
    StagedCopy(StagedCopy&& o) noexcept
        : what(std::move(o.what)), folder(std::move(o.folder)), leaf(std::move(o.leaf)), temp(std::exchange(o.temp, {})),
          number(o.number)
    {
    }
    // Assignment would have to remove the file held so far, so a staged copy can only be
    // constructed. Containers of them need emplace or reset.
    StagedCopy& operator=(StagedCopy&&) = delete;
    StagedCopy(const StagedCopy&) = delete;
    ~StagedCopy()
    {
        // The final name is a second hard link to the same file, so removing this one does not
        // touch the data under the other.
        if (!temp.empty())
            ::unlink(temp.c_str());
    }
};

// The copy under a hidden temporary name in folder, flushed, read back and compared
// (size and digest), then prepared. Nothing is left behind when a step fails.
pf::Result<StagedCopy> stageVerified(const std::string& what, const std::string& folder, const std::string& leaf,
                                     bool number, std::uint64_t expected, const timespec* times, const SourceWriter& write,
                                     const std::function<pf::Status(const std::string&)>& prepare)
{
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec)
        return pf::Error{ec.value(), what + ": " + folder + ": " + ec.message()};

    StagedCopy staged;
    staged.what = what;
    staged.folder = folder;
    staged.leaf = leaf;
    staged.number = number;
    // mkostemp replaces the X's in this string with the name it chose. The file lies in the
    // destination folder itself because a hard link cannot cross file systems.
    std::string temp = folder + "/." + leaf + ".lumio-import-XXXXXX";
    const int out = ::mkostemp(temp.data(), O_CLOEXEC);
    if (out < 0)
        return errnoError(what + ": " + folder);
    // Set only once the file exists. From here on every early return destroys staged and so
    // removes the file.
    staged.temp = temp;
    pf::OwnedDescriptor dst(out);

    std::vector<char> buffer(kCopyBlock);
    pf::Digest readDigest(pf::DigestAlgorithm::Sha256);
    auto copied = write(out, readDigest, buffer);
    if (!copied)
        return copied.error();
    // The flush has to come before the read-back: cached pages that are not yet written cannot be
    // dropped.
    if (::fsync(out) != 0)
        return errnoError(what + ": " + folder);
    // The copy as it is on the disk now, against what was read.
    struct stat written {};
    // Three sizes must agree: the file on disk, the bytes the writer counted and the size known
    // beforehand. A source that grew or shrank during the copy, or a short download, fails here.
    if (::fstat(out, &written) != 0 || std::uint64_t(written.st_size) != *copied || *copied != expected)
        return pf::Error{EIO, what + ": the copy's size differs from the original's"};
    pf::Digest backDigest(pf::DigestAlgorithm::Sha256);
    const int back = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC);
    if (back < 0)
        return errnoError(what + ": " + temp);
    // The advice asks the kernel to drop the cached pages, so that the read-back tends to come
    // from the disk rather than from the memory just written.
    pf::OwnedDescriptor backFd(back);
    ::posix_fadvise(back, 0, 0, POSIX_FADV_DONTNEED);
    auto readBack = digestOfDescriptor(back, backDigest, buffer, what + ": " + temp);
    if (!readBack)
        return readBack.error();
    // readDigest covers the bytes as they came from the source, backDigest the bytes as they came
    // back from the copy.
    if (*readBack != *copied || backDigest.finish() != readDigest.finish())
        return pf::Error{EIO, what + ": the copy differs from the original"};
    // prepare may change the file, so it runs only after the comparison, which would fail
    // otherwise. The times come last because writing to the file would reset them.
    if (prepare) {
        if (auto done = prepare(temp); !done.ok())
            return pf::Error{EIO, what + ": " + done.errorMessage()};
        // Set by path, not through the open descriptor, which also works if prepare put a new file
        // in place of the old one.
        if (times)
            ::utimensat(AT_FDCWD, temp.c_str(), times, 0);
    } else if (times) {
        ::futimens(out, times);
    }
    return staged;
}

// The final name of a staged copy: one no file has, taken atomically; kept on the disk
// at once unless the caller syncs the folder itself.
pf::Result<std::string> nameStaged(const StagedCopy& staged, bool sync = true)
{
    pf::FreeNameRule rule;
    // No further attempts are allowed for a copy that must keep its name, so a name already taken
    // ends as the EEXIST handled below.
    if (!staged.number)
        rule.attempts = 0;
    // link refuses a path that exists, where a rename would replace the file there. No separate
    // test is needed that another process could overtake.
    auto placed = pf::claimFreeName(staged.folder, staged.leaf, rule, [&](const std::string& path) -> pf::Status {
        if (::link(staged.temp.c_str(), path.c_str()) != 0)
            return pf::Error::fromErrno(staged.what + ": " + path);
        return pf::Status();
    });
    if (!placed) {
        if (placed.error().code == EEXIST)
            return pf::Error{EEXIST, staged.what + ": " + staged.folder + "/" + staged.leaf + " exists already"};
        return placed.error();
    }
    // importItem passes false and syncs each folder once for a whole batch instead.
    if (sync)
        syncFolder(staged.folder);
    return *placed;
}

// Stages and names in one go, for single copies. staged lives until the name is taken, and its
// destructor then removes the temporary name.
pf::Result<std::string> placeVerified(const std::string& what, const std::string& folder, const std::string& leaf,
                                      bool number, std::uint64_t expected, const timespec* times, const SourceWriter& write,
                                      const std::function<pf::Status(const std::string&)>& prepare)
{
    auto staged = stageVerified(what, folder, leaf, number, expected, times, write, prepare);
    if (!staged)
        return staged.error();
    return nameStaged(*staged);
}

// Copies an open regular file into the descriptor in blocks, checking for a cancel between them.
SourceWriter descriptorWriter(int in, const std::string& what, const std::string& folder, const std::function<bool()>& cancelled)
{
    // Only the descriptor's number is captured, not its ownership, so the opened source must stay
    // alive until the writer has run.
    return [in, what, folder, cancelled](int out, pf::Digest& digest, std::vector<char>& buffer) -> pf::Result<std::uint64_t> {
        std::uint64_t copied = 0;
        for (;;) {
            // A cancel comes back as ECANCELED, which importItem tells apart from real failures.
            if (cancelled && cancelled())
                return pf::Error{ECANCELED, what + ": cancelled"};
            const ssize_t n = ::read(in, buffer.data(), buffer.size());
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return errnoError(what);
            }
            if (n == 0)
                return copied;
            // The digest takes the block as read, before it is written, so that damage on the way
            // to the disk shows in the comparison.
            digest.update(buffer.data(), std::size_t(n));
            if (!writeAll(out, buffer.data(), std::size_t(n)))
                return errnoError(what + ": " + folder);
            copied += std::uint64_t(n);
        }
    };
}

SourceWriter dataWriter(const std::string& data, const std::string& what, const std::string& folder)
{
    // data is captured by reference to spare a copy of a whole picture and must outlive the
    // writer. The block buffer is not needed, and a cancel is not looked for here.
    return [&data, what, folder](int out, pf::Digest& digest, std::vector<char>&) -> pf::Result<std::uint64_t> {
        digest.update(data.data(), data.size());
        if (!writeAll(out, data.data(), data.size()))
            return errnoError(what + ": " + folder);
        return std::uint64_t(data.size());
    };
}

// A source file opened for copying: its descriptor, times and size.
struct OpenedSource {
    pf::OwnedDescriptor fd;
    timespec times[2] {};
    std::uint64_t size = 0;
};

pf::Result<OpenedSource> openSource(const std::string& source, const std::string& what)
{
    // With O_NOFOLLOW a symbolic link as the last path component fails to open instead of leading
    // to another file.
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0)
        return errnoError(what);
    OpenedSource opened;
    opened.fd = pf::OwnedDescriptor(in);
    struct stat st {};
    // Asking the descriptor rather than the path makes sure that type, size and times belong to
    // the very file that will be read.
    if (::fstat(in, &st) != 0)
        return errnoError(what);
    if (!S_ISREG(st.st_mode))
        return pf::Error{EINVAL, what + ": not a regular file"};
    // Access time first, then modification time: the order that futimens and utimensat expect.
    opened.times[0] = st.st_atim;
    opened.times[1] = st.st_mtim;
    opened.size = std::uint64_t(st.st_size);
    return opened;
}

} // namespace

pf::Result<std::string> TevKV3ImportOperation::copyVerified(const std::string& source, const std::string& folder,
                                                             const std::string& name, bool number,
                                                             const std::function<bool()>& cancelled,
                                                             const std::function<pf::Status(const std::string&)>& prepare)
{
    const std::string what = "import " + source;
    const std::string leaf = safeFileName(name);
    if (leaf.empty())
        return pf::Error{EINVAL, what + ": no file name"};
    auto opened = openSource(source, what);
    if (!opened)
        return opened.error();
    // opened stays in scope for the whole call and so keeps the descriptor valid for the writer.
    return placeVerified(what, folder, leaf, number, opened->size, opened->times,
                         descriptorWriter(opened->fd.get(), what, folder, cancelled), prepare);
}

std::vector<std::string> TevKV3ImportOperation::operationResult() const
{
    // The answer is a copy made under the lock, since the import may be appending meanwhile.
    std::lock_guard<std::mutex> g(mutex_);
    return result_;
}

std::size_t TevKV3ImportOperation::operationResultCount() const
{
    std::lock_guard<std::mutex> g(mutex_);
    return result_.size();
}

std::string TevKV3ImportOperation::currentSourceFile() const
{
    std::lock_guard<std::mutex> g(mutex_);
    return currentSource_;
}

std::optional<pf::Error> TevKV3ImportOperation::firstError() const
{
    std::lock_guard<std::mutex> g(mutex_);
    return firstError_;
}

void TevKV3ImportOperation::setFirstError(const std::optional<pf::Error>& error)
{
    // Setting nullopt clears the error, after which fail records and announces the next one.
    std::lock_guard<std::mutex> g(mutex_);
    firstError_ = error;
}

// Keeps the first error only; later ones neither replace it nor post again. The lock is released
// before the notification is queued, and the weak pointer lets the operation go away while the
// block still waits on the main queue.
void TevKV3ImportOperation::fail(const pf::Error& error)
{
    {
        std::lock_guard<std::mutex> g(mutex_);
        if (firstError_)
            return;
        firstError_ = error;
    }
    std::weak_ptr<pf::Object> weak = weak_from_this();
    pf::mainQueue().async([weak] {
        if (auto self = weak.lock())
            pf::NotificationCenter::defaultCenter().postNotificationName_object(kErrorOccurredNotification, self.get());
    });
}

std::string TevKV3ImportOperation::destinationNameForFile(const std::string& source, std::uint64_t sequence,
                                                          const pf::Date& importDate) const
{
    // A shooting date of 0 means that none is known.
    return nameForFile(std::filesystem::path(source).filename().string(), dateReader_ ? dateReader_(source) : 0, sequence,
                       importDate);
}

std::string TevKV3ImportOperation::nameForFile(const std::string& own, std::int64_t shootingDate, std::uint64_t sequence,
                                               const pf::Date& importDate) const
{
    // Without a rule the file keeps its own name, and the dates and the sequence number play no
    // part.
    if (!namingRule_)
        return own;
    ZRNameContext c;
    c.fileName = own;
    c.shootingDate = shootingDate;
    // Brought to local wall-clock seconds, the same form as the shooting date, so that a rule can
    // treat both alike.
    c.importDate = wallClockOf(std::time_t(importDate.unixSeconds()));
    c.sequence = sequence;
    return namingRule_->nameForContext(c);
}

std::string TevKV3ImportOperation::destinationFolderForFile(const std::string& source, const pf::Date& importDate) const
{
    if (!createDirByDate_)
        return dstDirectory_;
    // Tries the shooting date, then the file's modification time, then the import date, with 0
    // standing for "not found". The reader's answer is already wall-clock time; the two others are
    // converted first.
    std::int64_t wall = dateReader_ ? dateReader_(source) : 0;
    struct stat st {};
    if (wall == 0 && ::stat(source.c_str(), &st) == 0 && st.st_mtime > 0)
        wall = wallClockOf(st.st_mtime);
    if (wall == 0)
        wall = wallClockOf(std::time_t(importDate.unixSeconds()));
    return dstDirectory_ + "/" + dateFolderName(wall);
}

namespace {

// Creates a top-level album and commits it at once. On failure it answers 0, which
// recordImportedFile reads as "no album yet", so the next new file of the item tries again.
std::uint64_t addAlbumNamed(const std::string& name)
{
    TevDB4Ref<ITevDB4AlbumDBMgr> albums;
    TevDB4Ref<ITevDB4AlbumDBRecord> album;
    if (TevDB4_CreateInstance(IID_ITevDB4AlbumDBMgr, albums.put()) != kTevDB4_OK ||
        TevDB4_CreateInstance(IID_ITevDB4AlbumDBRecord, album.put()) != kTevDB4_OK)
        return 0;
    album->SetName(name);
    album->SetParentID(0);
    std::uint64_t id = 0;
    if (albums->AddAlbumRecord(album.get(), &id) != kTevDB4_OK || albums->Commit(kTevDB4CommitAll) != kTevDB4_OK)
        return 0;
    return id;
}

} // namespace

// Enters a placed copy, or a file linked where it is, into the catalogue, the last-import folder
// and the result list, then deletes the source if asked. When the insert fails it returns before
// the deletion, so the source stays.
bool TevKV3ImportOperation::recordImportedFile(const std::string& source, const std::string& path,
                                               const pf::Date& importDate, ITevDB4FileDBMgr* mgr,
                                               const TevKV3ImportItem& item, std::uint64_t& albumID,
                                               std::vector<std::pair<std::uint64_t, std::string>>& added)
{
    const bool fromCamera = TevKV3ImportPTPDevice::isPTPLink(source);
    std::uint64_t id = 0;
    // Must be asked before the insert, which makes the path known. Known files create no album and
    // are not reported as added.
    const bool known = TevDatabase::fileIDOfFile(path) != 0;
    // albumID is shared by all files of an item, so one album is made, and only when the first
    // file new to the catalogue turns up.
    if (!known && createAlbum_ && albumID == 0 && !item.albumName().empty())
        albumID = addAlbumNamed(item.albumName());
    TevDB4Ref<ITevDB4FileDBRecord> record;
    if (!insertFileToDB_albumID_importDate_directInsert_withFileDBMgr_fileID_fileDBRecord_thumbData_recordType_commit(
            path, albumID, &importDate, true, mgr, &id, record.put(), nullptr, 0, false)) {
        // The copy stays: the picture is safe on the disk, only its record is missing.
        fail(pf::Error{EIO, "import " + source + ": " + path + " could not be recorded in the catalogue"});
        return false;
    }
    if (!known) {
        added.emplace_back(id, path);
        bool flagged = false;
        if (record && record->GetUploadFlag(&flagged) == kTevDB4_OK && flagged)
            importedUploadFlagged_ = true;
    }
    if (virtualFolder_)
        virtualFolder_->addPath(path);
    {
        std::lock_guard<std::mutex> g(mutex_);
        result_.push_back(path);
    }
    // A camera link got this far only by being staged through ptpDevice_, so the device is
    // present. With linkImport_ a file on disk is never deleted, since the catalogue now refers to
    // that very file.
    if (fromCamera) {
        if (autoDeleteSrcFile_)
            if (auto deleted = ptpDevice_->importDeleteLink(source); !deleted.ok())
                fail(pf::Error{EIO, "delete " + source + ": " + deleted.errorMessage()});
    } else if (autoDeleteSrcFile_ && !linkImport_ && ::unlink(source.c_str()) != 0) {
        const int err = errno;
        // These codes get an error code of their own so that a protected medium can be told from
        // other failures. A failed deletion does not undo the import: the result stays true.
        if (err == EROFS || err == EACCES || err == EPERM)
            fail(pf::Error{kErrorDeleteReadOnly, "delete " + source + ": the medium is write-protected"});
        else
            fail(errnoError("delete " + source, err));
    }
    return true;
}

namespace {

bool sameContent(const std::string& a, const std::string& b)
{
    std::error_code ec;
    // A failed file_size answers the largest possible value. If only one call fails, the sizes
    // differ even when the other call has cleared ec; if both fail, ec is still set.
    if (std::filesystem::file_size(a, ec) != std::filesystem::file_size(b, ec) || ec)
        return false;
    std::FILE* fa = std::fopen(a.c_str(), "rb");
    std::FILE* fb = std::fopen(b.c_str(), "rb");
    bool same = fa && fb;
    std::vector<char> ba(1 << 16), bb(1 << 16);
    while (same) {
        // Both files are read in step, 64 KiB at a time. Files of 70,000 bytes take blocks of
        // 65,536 and 4,464, and the empty third read ends the loop.
        const std::size_t na = std::fread(ba.data(), 1, ba.size(), fa), nb = std::fread(bb.data(), 1, bb.size(), fb);
        same = na == nb && std::equal(ba.begin(), ba.begin() + long(na), bb.begin());
        if (na == 0)
            break;
    }
    if (fa)
        std::fclose(fa);
    if (fb)
        std::fclose(fb);
    return same;
}

// Copies a log to dst or, when dst is empty, into logFolder under its own name. A dst without a
// folder part, such as "LOG.TXT", is refused.
bool copyLogFile(const std::string& src, const std::string& dst, const std::string& logFolder)
{
    struct stat st {};
    if (::lstat(src.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    const std::string folder = dst.empty() ? logFolder : std::filesystem::path(dst).parent_path().string();
    const std::string name = TevKV3ImportOperation::safeFileName(
        dst.empty() ? std::filesystem::path(src).filename().string() : std::filesystem::path(dst).filename().string());
    if (folder.empty() || name.empty())
        return false;
    // An identical log already in place counts as done, so importing the same card again adds no
    // copy. One with the same name but other content is kept, and the new log gets a free name.
    const std::string existing = folder + "/" + name;
    if (::lstat(existing.c_str(), &st) == 0 && S_ISREG(st.st_mode) && sameContent(src, existing))
        return true;
    return bool(TevKV3ImportOperation::copyVerified(src, folder, name, true));
}

} // namespace

std::string TevKV3ImportOperation::snsLogDirectory()
{
    const std::string gps = gpsLogDirectory();
    // The folder sits beside the GPS one: "/logs/GPS" would give "/logs/SNSLogs". An empty GPS
    // folder stays empty, and copyLogFile then refuses a log without a destination.
    return gps.empty() ? std::string() : std::filesystem::path(gps).parent_path().string() + "/SNSLogs";
}

bool TevKV3ImportOperation::copyGPSLogFile_dstFilePath(const std::string& src, const std::string& dst)
{
    return copyLogFile(src, dst, gpsLogDirectory());
}

bool TevKV3ImportOperation::copySnsLogFile_dstFilePath(const std::string& src, const std::string& dst)
{
    return copyLogFile(src, dst, snsLogDirectory());
}

void TevKV3ImportOperation::beginNewImport()
{
    // One moment is taken and used both for the import record and for importDate_, so the files
    // inserted later carry the same date.
    const pf::Date now = pf::Date::now();
    importDate_ = now;
    TevDatabase::insertImportRecordWithDate_commit(now, true);
    // The last-import folder is emptied and reused; recordImportedFile fills it again path by
    // path.
    if (auto last = ZRDBVirtualFolder::lastImport()) {
        last->removeAllPaths();
        virtualFolder_ = last;
    }
    dateReader_ = [](const std::string& path) { return ZRExifInfo::dateOriginal64OfFile(path); };
}

void TevKV3ImportOperation::main() { importItems(); }

void TevKV3ImportOperation::importItems()
{
    // Lets the operation run without beginNewImport. The date is then fixed once, so that all
    // items share it.
    if (!importDate_)
        importDate_ = pf::Date::now();
    const pf::Date importDate = *importDate_;
    TevDB4Ref<ITevDB4FileDBMgr> mgr;
    if (TevDB4_CreateInstance(IID_ITevDB4FileDBMgr, mgr.put()) != kTevDB4_OK) {
        fail(pf::Error{EIO, "import: the catalogue cannot be opened"});
        return;
    }
    // Collected over all items, so the views are told once at the end, also for what was recorded
    // before a cancel.
    std::vector<std::pair<std::uint64_t, std::string>> added;
    for (const auto& item : items_) {
        if (!item)
            continue;
        importItem(*item, importDate, mgr.get(), added);
        if (isCancelled())
            break;
    }
    // The catalogue's views hear of the new records on the main thread.
    if (!added.empty())
        pf::mainQueue().async([] { TevDBChangesNotifyQueue::sharedQueue()->postNotifications(); });
    // The exchange clears the flag as it reads it, so a second run announces only its own flagged
    // files.
    if (importedUploadFlagged_.exchange(false)) {
        std::weak_ptr<pf::Object> weak = weak_from_this();
        pf::mainQueue().async([weak] {
            if (auto self = weak.lock())
                pf::NotificationCenter::defaultCenter().postNotificationName_object(kImportUploadFlaggedFileNotification, self.get());
        });
    }
}

void TevKV3ImportOperation::importItem(const TevKV3ImportItem& item, const pf::Date& importDate, ITevDB4FileDBMgr* mgr,
                                       std::vector<std::pair<std::uint64_t, std::string>>& added)
{
    const std::vector<std::string>& sources = item.srcFileArray();
    const std::size_t count = sources.size();
    curItemTotal_ = count;
    curItemCount_ = 0;
    // The IPTC writer works on one copy at a time.
    std::mutex preparing;
    // Stays empty when no IPTC data is to be written, and stageVerified then skips the step. The
    // mutex is a local held by reference, which works because the workers are joined before this
    // method returns.
    std::function<pf::Status(const std::string&)> prepare;
    if (addIPTC_ && iptcWriter_)
        prepare = [this, &preparing](const std::string& temp) {
            std::lock_guard<std::mutex> g(preparing);
            return iptcWriter_(temp, iptcInfo_);
        };
    auto cancelled = [this] { return isCancelled(); };
    // A camera's file has to be copied even in a link import, as it has no path on disk to refer
    // to.
    auto copies = [this](const std::string& source) { return TevKV3ImportPTPDevice::isPTPLink(source) || !linkImport_; };

    // A file's verified copy under its temporary name (a card's file copied, a camera's downloaded).
    auto stage = [&](const std::string& source, std::uint64_t sequence) -> pf::Result<StagedCopy> {
        const std::string what = "import " + source;
        if (!TevKV3ImportPTPDevice::isPTPLink(source)) {
            const std::string leaf = safeFileName(destinationNameForFile(source, sequence, importDate));
            if (leaf.empty())
                return pf::Error{EINVAL, what + ": no file name"};
            auto opened = openSource(source, what);
            if (!opened)
                return opened.error();
            const std::string folder = destinationFolderForFile(source, importDate);
            // With showOverwriteMessage_ set, a name already taken is reported as an error instead
            // of getting a number.
            return stageVerified(what, folder, leaf, !showOverwriteMessage_, opened->size, opened->times,
                                 descriptorWriter(opened->fd.get(), what, folder, cancelled), prepare);
        }
        // A missing device and a link that the device does not know both end in the same ENOENT.
        auto object = ptpDevice_ ? ptpDevice_->importObjectForLink(source) : std::nullopt;
        if (!object)
            return pf::Error{ENOENT, what + ": not a file of the camera being imported"};
        // The download is a single call that hands over the whole file, so this is the last chance
        // to notice a cancel before it.
        if (isCancelled())
            return pf::Error{ECANCELED, what + ": cancelled"};
        auto data = ptpDevice_->importDataForLink(source);
        if (!data)
            return pf::Error{EIO, what + ": " + data.errorMessage()};
        // Stays 0 when the camera gives no date; the folder then falls back to the import date,
        // and the file's times are left as they are.
        const std::int64_t wall = object->date > 0 ? wallClockOf(std::time_t(object->date)) : 0;
        std::string folder = dstDirectory_;
        if (createDirByDate_)
            folder += "/" + dateFolderName(wall != 0 ? wall : wallClockOf(std::time_t(importDate.unixSeconds())));
        const std::string leaf = safeFileName(nameForFile(object->name, wall, sequence, importDate));
        if (leaf.empty())
            return pf::Error{EINVAL, what + ": no file name"};
        timespec times[2] = {{std::time_t(object->date), 0}, {std::time_t(object->date), 0}};
        return stageVerified(what, folder, leaf, !showOverwriteMessage_, object->size, object->date > 0 ? times : nullptr,
                             dataWriter(data.value(), what, folder), prepare);
    };

    // Copies are made and checked a few files ahead of the one being recorded, so that
    // their flushes and read-backs overlap; each is named, recorded and its source
    // deleted in the files' order, and only after its own check has passed.
    const std::size_t workers = std::min<std::size_t>(count, std::clamp(std::thread::hardware_concurrency(), 2u, 8u));
    // Limits how many temporary copies can pile up: 8 workers may get at most 16 files ahead of
    // the recording.
    const std::size_t ahead = 2 * workers;
    // Guards staged, next, recording and stop, and the step of sequence_. It is separate from
    // mutex_, which protects what other threads may ask the operation.
    std::mutex m;
    std::condition_variable changed;
    // A slot stays empty until its file has been tried; then it holds a staged copy or the error.
    std::vector<std::optional<pf::Result<StagedCopy>>> staged(count);
    std::size_t next = 0, recording = 0;
    bool stop = false;
    auto work = [&] {
        std::unique_lock<std::mutex> lock(m);
        for (;;) {
            // The file that the recording loop waits for lies at recording itself, always inside
            // the window, so the two sides cannot block each other.
            changed.wait(lock, [&] { return stop || next >= count || (next < recording + ahead); });
            // Linked files have nothing to stage and use up no sequence number.
            while (next < count && !copies(sources[next]))
                ++next;
            if (stop || next >= count)
                return;
            const std::size_t index = next++;
            // Taken under the lock together with the index, so numbers follow the order of the
            // list whichever copy finishes first. A file that fails leaves a gap.
            const std::uint64_t sequence = ++sequence_;
            // The lock is given up while copying; otherwise the copies would run one after
            // another.
            lock.unlock();
            auto result = stage(sources[index], sequence);
            lock.lock();
            staged[index].emplace(std::move(result));
            // Workers and the recording loop wait on the same condition, so waking a single waiter
            // might pick the wrong one.
            changed.notify_all();
        }
    };
    std::vector<std::thread> pool;
    pool.reserve(workers);
    for (std::size_t k = 0; k < workers; ++k)
        pool.emplace_back(work);

    // The files ready in order are named together: their folders are synced once, then
    // they are recorded in one commit and their sources deleted.
    constexpr std::size_t kBatch = 32;
    std::uint64_t albumID = 0;
    // The inner loop moves i on. Only the first file of a batch is waited for; after that the
    // batch takes whatever is ready.
    for (std::size_t i = 0; i < count && !isCancelled();) {
        struct Placed {
            std::size_t index;
            std::optional<std::string> path;
        };
        std::vector<Placed> batch;
        std::vector<std::string> folders;
        {
            std::unique_lock<std::mutex> lock(m);
            changed.wait(lock, [&] { return !copies(sources[i]) || staged[i].has_value(); });
        }
        for (; i < count && batch.size() < kBatch && !isCancelled(); ++i) {
            const std::string& source = sources[i];
            if (!copies(source)) {
                batch.push_back({i, source});
                continue;
            }
            std::unique_lock<std::mutex> lock(m);
            // Ends the batch instead of skipping ahead, which keeps the records in the order of
            // the list.
            if (!staged[i])
                break;
            // The copy moves out of the shared slot so that the lock need not be held while it is
            // named. Its temporary name goes at the end of this round, after the final one exists.
            auto result = std::move(*staged[i]);
            staged[i].reset();
            lock.unlock();
            Placed placed{i, std::nullopt};
            if (!result) {
                // A cancel is the user's wish and not reported as an error.
                if (result.error().code != ECANCELED)
                    fail(result.error());
            } else if (auto named = nameStaged(*result, false); !named) {
                fail(named.error());
            } else {
                placed.path = *named;
                if (std::find(folders.begin(), folders.end(), result->folder) == folders.end())
                    folders.push_back(result->folder);
            }
            batch.push_back(std::move(placed));
        }
        // A source leaves the device only once its copy's name is on the disk.
        for (const auto& folder : folders)
            syncFolder(folder);
        // The folders are synced by now, so a source is deleted only after that step.
        for (const auto& placed : batch) {
            {
                std::lock_guard<std::mutex> g(mutex_);
                currentSource_ = sources[placed.index];
            }
            // A file without a path has failed already; it still counts as handled, so the
            // progress can reach the total.
            if (placed.path)
                recordImportedFile(sources[placed.index], *placed.path, importDate, mgr, item, albumID, added);
            ++curItemCount_;
        }
        // The inserts above were made without a commit; this one writes them together.
        if (mgr->Commit(kTevDB4CommitFileChanges) != kTevDB4_OK)
            fail(pf::Error{EIO, "import: the catalogue could not be written"});
        {
            // Moving the window on lets waiting workers start further files. It is changed under m
            // so that a worker about to wait cannot miss it.
            std::lock_guard<std::mutex> g(m);
            recording = i;
        }
        changed.notify_all();
    }
    {
        std::lock_guard<std::mutex> g(m);
        stop = true;
    }
    changed.notify_all();
    // The workers use this method's locals by reference, so they must end before those go. After a
    // cancel, copies in progress notice it at their next check.
    for (auto& t : pool)
        t.join();
    // Copies made ahead of a cancel leave with their temporary names.
}
