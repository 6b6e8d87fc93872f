/*
 * Turns pictures either by rewriting their orientation tag or by turning the pixels, and keeps the
 * edited copy, the catalogue record and the folder cache in step. rotateFile chooses the way from
 * the file's type, the settings and the trimming answer. The pixel way goes through
 * rotatePixelsInto, which writes to a separate path and checks the result before the original is
 * replaced. The record is turned after the file, because its sizes are worked out from the turned
 * file. Edited copies whose tag cannot be written go to a background queue, and queuedCopyTurns
 * remembers their angles for the next rotation.
 */
#include "app/fileops/TevFileRotation.h"

#include "platform/Path.h"
#include "platform/FileContents.h"
#include "platform/FileManager.h"
#include "platform/MainQueue.h"
#include "platform/TurnGeometry.h"
#include "sdk/catalogue/TevDB4.h"
#include "sdk/catalogue/TevDatabase.h"
#include "sdk/catalogue/ZRDBFolderDataStore.h"
#include "sdk/imaging/FileSave.h"
#include "sdk/imaging/ZRExifInfo.h"
#include "sdk/imaging/ZRImageFilter.h"
#include "sdk/imaging/ZRJPEGLib.h"
#include "sdk/imaging/ZRUtilsFileType.h"
#include "sdk/imaging/ZRUtilsImage.h"
#include "sdk/operations/TevOperationQueue.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

namespace {

// stat follows links, so a link to a picture passes here, while a folder, a dangling link or a
// missing path does not.
bool isRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool isLocked(const std::string& path) { return pf::FileManager::defaultManager().isLockedAtPath(path); }
bool canReadWrite(const std::string& path) { return ::access(path.c_str(), R_OK | W_OK) == 0; }
bool canRead(const std::string& path) { return ::access(path.c_str(), R_OK) == 0; }

// The formats a batch of several files may hold.
bool isTurnableInABatch(int type) { return type == 1 || type == 2 || type == 8 || type == 9 || type == 10 || type == 11; }

// The new picture must read back with the turned size before it replaces anything.
bool verifyTurned(const std::string& path, const pf::Size& expected) {
    auto info = ZRExifInfo::initWithPath_readOnly(path, true);
    if (!info) return false;
    const pf::Size got = info->pixelsSize();
    // An expected width of 0 or less means the size was not known beforehand; any readable picture
    // with positive sides is then accepted.
    return got.width > 0 && got.height > 0 && (expected.width <= 0 || (got.width == expected.width && got.height == expected.height));
}

// The turned copy's trimming rectangle (copied over from the original with the rest
// of the metadata) is turned with its pixels.
bool turnTrimmingRect(const ZRExifInfo& original, std::uint32_t totalAngle, const std::string& turnedPath) {
    const pf::Rect r = original.multiAspectTrimmingRect();
    // Without a trimming rectangle, or after a full turn, the copied metadata is already right and
    // the file is not opened for writing.
    if (r.isEmpty() || totalAngle % 360 == 0) return true;
    auto out = ZRExifInfo::initWithPath(turnedPath);
    return out && out->writeMultiAspectTrimmingRect(pf::rectTurnedWithPicture(r, original.pixelsSize(), totalAngle));
}

// A rectangle that starts at the origin does not count, whatever its size: (0, 0, 4000, 3000)
// answers false, (0, 200, 4000, 2600) answers true.
bool hasMultiAspectRect(const ZRExifInfo& info) {
    const pf::Rect r = info.multiAspectTrimmingRect();
    return r.size.width != 0 && r.size.height != 0 && !(r.origin.x == 0 && r.origin.y == 0);
}

// The picture turned in place: written beside the original, checked and put in
// its place (through a link, into the file the link names; a file with several
// names is written in place, so they stay one picture). `stillWanted` is asked last.
pf::Status turnInPlace(const std::string& path, std::uint32_t angle, const std::function<bool()>& stillWanted = {}) {
    if (!isRegularFile(path)) return pf::Error::withMessage(path + " is not a file");
    return pf::replaceFileWith(path, [&](const std::string& temp) -> pf::Status {
        // The turn goes into the temporary file. An error from it, or from the question below,
        // leaves the lambda before the original has been replaced.
        PF_TRY(TevFileRotation::rotatePixelsInto(path, angle, temp));
        if (stillWanted && !stillWanted()) return pf::Error::withMessage("no longer wanted");
        return {};
    });
}

// Turns of edited copies handed to the queue, by original path (main thread only).
struct QueuedCopyTurn {
    std::shared_ptr<TevAsyncUpdateCacheOperation> operation;
    std::uint32_t angle = 0;
};
std::map<std::string, QueuedCopyTurn>& queuedCopyTurns() {
    static std::map<std::string, QueuedCopyTurn> turns;
    return turns;
}

// The angle of a queued turn of the file's copy that was not done (cancelled, failed
// or still waiting, which is cancelled now): the next turn of the copy takes it on.
std::uint32_t takeUndoneCopyTurn(const std::string& original) {
    auto& turns = queuedCopyTurns();
    auto it = turns.find(original);
    if (it == turns.end()) return 0;
    // Copied before the erase, which destroys the map's entry and would leave a reference to it
    // dangling.
    const QueuedCopyTurn turn = it->second;
    turns.erase(it);
    // A running turn is waited for rather than cancelled, so the copy is not being rewritten while
    // the next turn starts on it. This blocks the calling thread until the operation ends.
    if (turn.operation->isExecuting()) turn.operation->waitUntilFinished();
    if (!turn.operation->isFinished()) turn.operation->cancel();
    // Only a finished operation that did update owes nothing. If a 90 degree turn was still
    // waiting, 90 comes back, and a new turn of 90 then becomes one of 180.
    return turn.operation->isFinished() && turn.operation->didUpdate() ? 0 : turn.angle;
}

// An edited copy whose tag cannot be turned is turned by its pixels on the shared
// queue, so the user's edits stay; a later rotation's cancel stops it.
void rebuildEditCopyInBackground(const std::string& original, const std::string& copy, std::uint32_t angle,
                                 const std::function<void(const std::string&)>& turned) {
    auto queue = TevOperationQueue::sharedQueue();
    if (!queue) return;
    // The path, angle and callback are captured by value because the work runs after this function
    // has returned.
    auto operation = queue->requestAsyncUpdateCacheOfFile_work(original, [copy, angle, turned](const TevAsyncUpdateCacheOperation& op) {
        if (!turnInPlace(copy, angle, [&op] { return !op.isCancelled(); })) return false;
        if (turned) pf::mainQueue().async([copy, turned] { turned(copy); });
        return true;
    });
    // The angle is kept beside the operation so that takeUndoneCopyTurn can pick it up if the work
    // never completes.
    if (operation) queuedCopyTurns()[original] = {operation, angle};
}

} // namespace

// Tags 3, 6 and 8 are the plain turns; every other value, including 1 and 0xFFFF, answers 0.
std::uint32_t TevFileRotation::angleForOrientationTag(std::uint32_t tag) {
    switch (tag) {
    case 3: return 180;
    case 6: return 90;
    case 8: return 270;
    default: return 0;
    }
}

std::uint16_t TevFileRotation::orientationTagForAngle(std::int64_t angle) {
    // Adding 360 after the first remainder brings negative angles into range: -90 becomes 270 and
    // gives tag 8, and 450 becomes 90 and gives tag 6. An angle that is not a quarter turn gives
    // 1.
    switch (((angle % 360) + 360) % 360) {
    case 90: return 6;
    case 180: return 3;
    case 270: return 8;
    default: return 1;
    }
}

TevRotationRefusal TevFileRotation::refusalOfOneFile(const std::string& path) {
    const int type = ZRUtilsGetFileType(path);
    // The parent folder must be writable as well, since a turn by pixels writes the new picture
    // beside the old one.
    const bool ok = isRegularFile(path) && !isLocked(path) && canReadWrite(path) && canReadWrite(pf::path::parent(path)) &&
                    ZRUtilsGetFileKind(path) == kZRFileKindImage && type != kZRFileTypeBMP && type != kZRFileTypePNG &&
                    type != kZRFileTypeMPO;
    return ok ? TevRotationRefusal::None : TevRotationRefusal::NotRotatable;
}

TevRotationRefusal TevFileRotation::refusalOfSeveralFiles(const std::vector<std::string>& paths) {
    // The first file that fails decides the answer, so the order of the paths and of the tests
    // below settles which refusal the user sees. An unreadable file is told apart from one that is
    // not a regular file.
    for (const auto& p : paths) {
        if (ZRUtilsGetFileKind(p) != kZRFileKindImage || !isTurnableInABatch(ZRUtilsGetFileType(p)) || isLocked(p))
            return TevRotationRefusal::NotAllRotatable;
        if (isRegularFile(p) && !canRead(p)) return TevRotationRefusal::Unreadable;
        if (!isRegularFile(p)) return TevRotationRefusal::NotRotatable;
        if (!canReadWrite(p) || !canReadWrite(pf::path::parent(p))) return TevRotationRefusal::NotAllRotatable;
    }
    return TevRotationRefusal::None;
}

bool TevFileRotation::isLZWTiff(const std::string& path) {
    if (ZRUtilsGetFileType(path) != kZRFileTypeTIFF) return false;
    auto info = ZRExifInfo::initWithPath_readOnly(path, true);
    // 5 is the TIFF compression value for LZW.
    return info && info->compressionType() == 5;
}

void TevFileRotation::cancelPendingRebuilds(const std::vector<std::string>& paths) {
    auto queue = TevOperationQueue::sharedQueue();
    if (!queue) return;
    auto& general = queue->generalQueue();
    // The earlier state is put back at the end instead of simply resuming, so a queue that someone
    // else had suspended stays suspended.
    const bool wasSuspended = general.isSuspended();
    general.setSuspended(true);
    queue->cancelAsyncUpdateCacheOfFileInArray(paths);
    general.setSuspended(wasSuspended);
}

pf::Status TevFileRotation::rotatePixelsInto(const std::string& path, std::uint32_t angle, const std::string& dst) {
    auto info = ZRExifInfo::initWithPath_readOnly(path, true);
    if (!info) return pf::Error::withMessage("cannot read " + path);
    // Shared last step of both formats: the size is verified first, then the trimming rectangle is
    // turned, so a picture that does not read back never gets its metadata changed.
    const auto checked = [&](std::uint32_t total, const pf::Size& expected) -> pf::Status {
        if (!verifyTurned(dst, expected)) return pf::Error::withMessage(dst + " does not read back turned");
        if (!turnTrimmingRect(*info, total, dst)) return pf::Error::withMessage("cannot turn the trimming of " + dst);
        return {};
    };
    const std::uint32_t format = info->format();
    const std::uint16_t tag = info->orientation();
    // The turn the tag already asks for is added to the one requested. Tag 6 with an angle of 90
    // gives (90 + 90 + 360) % 360 = 180, so the pixels end upright without help from the tag.
    const std::uint32_t total = (angle + angleForOrientationTag(tag) + 360) % 360;
    const pf::Size expected = pf::sizeTurned(info->pixelsSize(), total);
    // The JPEG call below is given the requested angle alone, while its result is checked against
    // the total, which includes the tag.
    if (format == 1 || format == 9 || format == 11) {
        // Lossless when the file's MCU size allows the turn, else decoded, turned and
        // written again at 0.99 with the metadata kept.
        if (ZRJPEGLib::rotateJPEGFile_angle_dstPath_quality(path, std::int32_t(angle), dst, 0.99f) ==
            ZRJPEGLib::RotateResult::Failed)
            return pf::Error::withMessage("cannot turn the JPEG picture " + path);
        return checked(total, expected);
    }
    if (format == 2 || format == 10) {
        ZRBitmapRef stored = ZRUtilsReadImageWithoutCache(path, 0);
        if (!stored) return pf::Error::withMessage("cannot decode " + path);
        // A total of 0, such as tag 8 turned by another 90, needs no pixel work, but the file is
        // still written so that its tag can become 1.
        ZRBitmapRef turned = total ? ZRImageFilter::rotateImage_angle(stored, std::int32_t(total)) : stored;
        if (!turned) return pf::Error::withMessage("cannot turn the pixels of " + path);
        FileSave saver;
        const auto iptc = info->iptcData();
        saver.setBuryIPTCInfoFlag(!iptc.empty());
        if (!iptc.empty()) saver.setIPTCData(iptc);
        // The embedded thumbnail is marked upright too, matching the main picture whose turn is
        // now in its pixels.
        saver.setShouldSetThumbnailOrientation(true);
        saver.setNewThumbnailOrientation(1);
        // The plain TIFF branch writes 8 bits a sample. rotateFile sends TIFF files deeper than 32
        // bits a pixel by their tag before they can get here; a direct caller has to mind this
        // itself.
        const int r = format == 10 ? saver.saveAsExifTIFF_atSrcPath_atDstPath_atomically(turned, path, dst, true)
                                   : saver.saveAsTIFFFromBitmapRep_atSrcPath_atDstPath_atomically_embedProfile_bitsPerSample(
                                         turned, path, dst, true, true, 8);
        if (r != 0) return pf::Error::withMessage("cannot write " + dst);
        // The metadata comes from the source, so its old tag may have come along; left in place, a
        // viewer would turn the pixels a second time. A tag reading 0xFFFF is left alone.
        if (auto out = ZRExifInfo::initWithPath(dst); out && out->orientation() != 0xFFFF && out->orientation() != 1)
            out->WriteOrientation(1);
        return checked(total, expected);
    }
    return pf::Error::withMessage(path + " is neither a JPEG nor a TIFF picture");
}

pf::Status TevFileRotation::rotatePixelsIntoNewFile(const std::string& path, std::uint32_t angle, const std::string& dst) {
    // The new name is claimed first so that no file appearing meanwhile is replaced.
    const int fd = ::open(dst.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return pf::Error::fromErrno("claim " + dst);
    ::close(fd);
    pf::Status turned = rotatePixelsInto(path, angle, dst);
    // Reached only after this call created dst itself, so a file that already had the name is
    // never removed.
    if (!turned) ::unlink(dst.c_str());
    return turned;
}

pf::Status TevFileRotation::rotateByOrientation(const std::string& path, std::uint32_t angle) {
    auto info = ZRExifInfo::initWithPath(path);
    if (!info) return pf::Error::withMessage("cannot read " + path);
    const std::uint32_t current = angleForOrientationTag(info->orientation());
    // The new tag replaces the sum of both turns: tag 8 stands for 270, and another 90 makes 360,
    // which wraps to 0 and writes tag 1.
    const bool ok = info->WriteOrientation(orientationTagForAngle(std::int64_t(current) + angle));
    // Cleared before the result is looked at, so a failed write does not leave a cached entry
    // behind either.
    clearFolderCacheForFile(path);
    if (!ok) return pf::Error::withMessage("cannot write the orientation of " + path);
    return {};
}

pf::Status TevFileRotation::rotatePixelsInPlace(const std::string& path, std::uint32_t angle,
                                                const TevRotationSettings& settings, std::vector<std::string>* changed) {
    // The file goes first. If it cannot be turned, the call returns with the edited copy, the
    // cache and the changed list untouched.
    PF_TRY(turnInPlace(path, angle));
    if (changed) changed->push_back(path);
    const std::string copy = turnEditedCopy(path, angle, settings);
    if (changed && !copy.empty()) changed->push_back(copy);
    clearFolderCacheForFile(path);
    return {};
}

std::string TevFileRotation::turnEditedCopy(const std::string& path, std::uint32_t angle, const TevRotationSettings& settings) {
    auto edit = TevDatabase::editCacheFileForFile(path);
    if (!edit || *edit == path) return {};
    // A turn still owed from an earlier rotation is added here, and the two can cancel out: 270
    // owed plus 90 now makes 0, and the copy is left as it is. This uses the map of queued turns,
    // so it belongs on the main thread.
    const std::uint32_t turn = (angle + takeUndoneCopyTurn(path)) % 360;
    if (turn != 0 && !rotateByOrientation(*edit, turn)) rebuildEditCopyInBackground(path, *edit, turn, settings.copyTurnedInBackground);
    // The copy's path is answered even when its turn has only been queued; copyTurnedInBackground
    // is called later, once the pixels are done.
    return *edit;
}

// Call this after the file has been turned, with the same angle. It reports nothing: without a
// manager or a record it returns, and a thumbnail that cannot be decoded, turned or encoded stays
// as it was.
void TevFileRotation::turnCatalogueRecord(const std::string& path, std::uint32_t angle) {
    TevDB4Ref<ITevDB4FileDBMgr> mgr;
    if (TevDB4_CreateInstance(IID_ITevDB4FileDBMgr, mgr.put()) != kTevDB4_OK || !mgr) return;
    TevDB4Ref<ITevDB4FileDBRecord> record;
    std::uint64_t fileID = 0;
    if (mgr->GetFileRecordByPath(path, record.put(), &fileID) != kTevDB4_OK || !record) return;
    pf::Data data;
    if (mgr->GetThumbnailData(fileID, 2, &data) == kTevDB4_OK && !data.empty()) {
        ZRBitmapRef stored = ZRUtilsImageFromDataWithoutCache(std::vector<std::uint8_t>(data.begin(), data.end()), 0);
        ZRBitmapRef turned = stored ? ZRImageFilter::rotateImage_angle(stored, std::int32_t(angle)) : nullptr;
        const std::vector<std::uint8_t> jpeg = turned ? ZRJPEGLib::jpegDataOfBitmap_quality(turned, 0.9f) : std::vector<std::uint8_t>();
        if (!jpeg.empty()) mgr->SetThumbnailData(fileID, 2, pf::Data(jpeg.begin(), jpeg.end()));
    }
    // The face frames are measured on the picture before this turn.
    if (auto info = ZRExifInfo::initWithPath_readOnly(path, true)) {
        pf::Size size = info->outputImageSize();
        // The file already carries the new turn, so the angle is taken off again. After a tag turn
        // from 1 to 6, 90 - 90 = 0 and the size stays. After a pixel turn of 90 that leaves tag 1,
        // 0 - 90 = -90 and the sides are swapped.
        const std::int64_t before = std::int64_t(angleForOrientationTag(info->orientation())) - std::int64_t(angle);
        if (before % 180 != 0) size = pf::Size(size.height, size.width);
        TevDatabase::rotateFaceFrameWithFileDBRecord_angle_imageSize_commit_faceDBMgr(record.get(), std::int32_t(angle),
                                                                                    size, true, nullptr);
        TevDatabase::rotateEditBatchParamForFile_fileID_withAngle_imageSize_commit_fileDBMgr(
            path, fileID, std::int32_t(angle), size, true, mgr.get());
    }
    mgr->Commit(kTevDB4CommitAll);
}

void TevFileRotation::clearFolderCacheForFile(const std::string& path) {
    if (!TevDatabase::isLibraryInitialized()) return;
    ZRDBFolderDataStore store(TevDatabase::libraryFolder());
    // Passing false means a folder without cache data is left without it; there is then nothing to
    // remove.
    auto shared = store.sharedDataForDBFile_createIfNotFound(store.getFolderDBPath(pf::path::parent(path)), false);
    if (!shared) return;
    shared->removeCacheForFile(path);
    store.saveIfChanged();
}

TevRotation TevFileRotation::rotateFile(const std::string& path, std::uint32_t angle, const TevRotationSettings& settings) {
    TevRotation r;
    auto finish = [&](TevFileOutcome outcome, const char* reason) {
        r.outcome = outcome;
        r.reason = reason;
        return r;
    };
    if (!isRegularFile(path)) return finish(TevFileOutcome::Failed, "IDGM_KV2_SELECT_NOT_ROTATE_FILES");
    auto info = ZRExifInfo::initWithPath_readOnly(path, true);
    if (!info) {
        r.detail = "cannot read " + path;
        return finish(TevFileOutcome::Failed, "IDGM_FAILED_TO_ROTATE");
    }
    const int type = ZRUtilsGetFileType(path);
    // The tag is written before the record is turned, as turnCatalogueRecord reads the new tag.
    // The edited copy comes last, and a failure on the file itself stops all of it.
    auto byTag = [&] {
        if (auto turned = rotateByOrientation(path, angle); !turned) {
            r.detail = turned.errorMessage();
            return finish(TevFileOutcome::Failed, "IDGM_FAILED_TO_ROTATE");
        }
        turnCatalogueRecord(path, angle);
        r.changed.push_back(path);
        if (auto copy = turnEditedCopy(path, angle, settings); !copy.empty()) r.changed.push_back(copy);
        return finish(TevFileOutcome::Done, "");
    };
    // rotatePixelsInPlace already turns the edited copy and fills the changed list, so only the
    // record is left to do here.
    auto byPixels = [&] {
        if (auto turned = rotatePixelsInPlace(path, angle, settings, &r.changed); !turned) {
            r.detail = turned.errorMessage();
            return finish(TevFileOutcome::Failed, "IDGM_FAILED_TO_ROTATE");
        }
        r.byPixels = true;
        turnCatalogueRecord(path, angle);
        return finish(TevFileOutcome::Done, "");
    };
    if (type == kZRFileTypeRAW) return byTag();
    // A TIFF of more than 8 bits a sample keeps its data: it is turned by its tag.
    if (type == kZRFileTypeTIFF && info->bitDepth() > 32) return byTag();
    // Tested after the depth, so a TIFF of 48 bits a pixel goes by its tag even when that reads
    // 0xFFFF.
    if (type == kZRFileTypeTIFF && info->orientation() == 0xFFFF) return byPixels();
    // With rotateType 0 the tag is preferred except for formats 1 and 11, which go by pixels. With
    // any other value the pixels are turned unless the trimming answer below chooses the tag.
    bool preferTag = settings.rotateType == 0;
    bool jpegLike = settings.rotateType == 0 ? (info->format() == 1 || info->format() == 11) : (type == kZRFileTypeJPEG);
    if (hasMultiAspectRect(*info) && (jpegLike || settings.rotateType != 0)) {
        // Without a callback the answer is 1, which turns by the tag and leaves the trimming
        // rectangle as it is. 2 always ends in a pixel turn. An answer such as 3 only clears
        // jpegLike, so it gives the tag for rotateType 0 and pixels otherwise. 0 and 4 leave
        // before anything is written.
        const int answer = settings.askTrimming ? settings.askTrimming() : 1;
        if (answer == 0) return finish(TevFileOutcome::Skipped, "IDGZ_CANCEL");
        if (answer == 4) return finish(TevFileOutcome::Skipped, "IDGZ_ROTATE_TYPE_SKIP");
        if (answer == 1) preferTag = true;
        if (answer != 2) jpegLike = false;
    }
    if (preferTag && !jpegLike) return byTag();
    return byPixels();
}
