// Rotation of the browse window: each file is turned by its Exif orientation tag or
// by rewriting its picture (lossless for JPEG where the MCU size allows), the
// catalogue's stored thumbnail and face frames follow, and the thumbnails of every
// view are loaded again. A picture is rewritten into a new file beside it that is
// checked before it takes the file's name; the original is never removed first.
#include "app/browse/ZRBrowsWindowController.h"

#include "app/navigation/TevBrowseExtension.h"

#include "app/browse/ZRBrowsWindowControllerPrivate.h"
#include "app/browse/ZRSelectionBoxController.h"
#include "libraries/utilitiesdialog/ZRUtilitiesFileDialogs.h"
#include "platform/FileContents.h"
#include "platform/TurnGeometry.h"
#include "platform/FileManager.h"
#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Button.h"
#include "sdk/catalogue/TevDB4.h"
#include "sdk/catalogue/TevDatabase.h"
#include "sdk/catalogue/ZRDBFolderDataStore.h"
#include "sdk/catalogue/ZRDBUtilities.h"
#include "sdk/core/ZRFormatString.h"
#include "sdk/imaging/FileSave.h"
#include "sdk/imaging/ZRExifInfo.h"
#include "sdk/imaging/ZRImageFilter.h"
#include "sdk/imaging/ZRJPEGLib.h"
#include "sdk/imaging/ZRUtilsFileType.h"
#include "sdk/imaging/ZRUtilsImage.h"
#include "sdk/operations/TevOperationQueue.h"
#include "sdk/plugin/ZRPlugin.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/thumbnails/TevThumbnailCacheService.h"
#include "sdk/thumbnails/ZRThumbImageBridge.h"
#include "sdk/ui/ZRAlertDialogController.h"
#include "sdk/ui/ZRUtilitiesDialog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>

namespace {

constexpr const char* kRotateImageNotification = "TevBrowsWindowControllerRotateImage";
constexpr const char* kRotateTypeKey = "zrUDOptionImageRotateTypeKey";
constexpr const char* kHideRotateTextMessageKey = "TevUDHideRotateTextMessage";

bool isRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool isLocked(const std::string& path) { return pf::FileManager::defaultManager().isLockedAtPath(path); }
bool canReadWrite(const std::string& path) { return ::access(path.c_str(), R_OK | W_OK) == 0; }
bool canRead(const std::string& path) { return ::access(path.c_str(), R_OK) == 0; }

// A new empty file beside the original, hidden and named after it with a counter
// (".IMG_1.JPG0", ".IMG_1.JPG1" ...), claimed with O_EXCL so no other file is reused.
// The new picture must read back with the turned size before it replaces anything.
bool verifyTurned(const std::string& path, const pf::Size& expected) {
    auto info = ZRExifInfo::initWithPath_readOnly(path, true);
    if (!info) return false;
    const pf::Size got = info->pixelsSize();
    return got.width > 0 && got.height > 0 && (expected.width <= 0 || (got.width == expected.width && got.height == expected.height));
}

// The turned copy's trimming rectangle (copied over from the original with the rest
// of the metadata) is turned with its pixels.
bool turnTrimmingRect(const ZRExifInfo& original, std::uint32_t totalAngle, const std::string& turnedPath) {
    const pf::Rect r = original.multiAspectTrimmingRect();
    if (r.isEmpty() || totalAngle % 360 == 0) return true;
    auto out = ZRExifInfo::initWithPath(turnedPath);
    return out && out->writeMultiAspectTrimmingRect(pf::rectTurnedWithPicture(r, original.pixelsSize(), totalAngle));
}

bool hasMultiAspectRect(const ZRExifInfo& info) {
    const pf::Rect r = info.multiAspectTrimmingRect();
    return r.size.width != 0 && r.size.height != 0 && !(r.origin.x == 0 && r.origin.y == 0);
}

bool isLZWTiff(const std::string& path) {
    if (ZRUtilsGetFileType(path) != kZRFileTypeTIFF) return false;
    auto info = ZRExifInfo::initWithPath_readOnly(path, true);
    return info && info->compressionType() == 5;
}

// The picture of `path` turned by `angle` written into `dst` (a file other than the
// source), checked to read back at the turned size.
bool rotatePictureInto(const std::string& path, std::uint32_t angle, const std::string& dst) {
    auto info = ZRExifInfo::initWithPath_readOnly(path, true);
    if (!info) return false;
    const std::uint32_t format = info->format();
    const std::uint16_t tag = info->orientation();
    const std::uint32_t total = (angle + ZRBrowsWindowController::angleForOrientationTag(tag) + 360) % 360;
    const pf::Size expected = pf::sizeTurned(info->pixelsSize(), total);
    if (format == 1 || format == 9 || format == 11) {
        // Lossless when the file's MCU size allows the turn, else decoded, turned and
        // written again at 0.99 with the metadata kept.
        if (ZRJPEGLib::rotateJPEGFile_angle_dstPath_quality(path, std::int32_t(angle), dst, 0.99f) ==
            ZRJPEGLib::RotateResult::Failed)
            return false;
        return verifyTurned(dst, expected) && turnTrimmingRect(*info, total, dst);
    }
    if (format == 2 || format == 10) {
        ZRBitmapRef stored = ZRUtilsReadImageWithoutCache(path, 0);
        if (!stored) return false;
        ZRBitmapRef turned = total ? ZRImageFilter::rotateImage_angle(stored, std::int32_t(total)) : stored;
        if (!turned) return false;
        FileSave saver;
        const auto iptc = info->iptcData();
        saver.setBuryIPTCInfoFlag(!iptc.empty());
        if (!iptc.empty()) saver.setIPTCData(iptc);
        saver.setShouldSetThumbnailOrientation(true);
        saver.setNewThumbnailOrientation(1);
        const int r = format == 10 ? saver.saveAsExifTIFF_atSrcPath_atDstPath_atomically(turned, path, dst, true)
                                   : saver.saveAsTIFFFromBitmapRep_atSrcPath_atDstPath_atomically_embedProfile_bitsPerSample(
                                         turned, path, dst, true, true, 8);
        if (r != 0) return false;
        if (auto out = ZRExifInfo::initWithPath(dst); out && out->orientation() != 0xFFFF && out->orientation() != 1)
            out->WriteOrientation(1);
        return verifyTurned(dst, expected) && turnTrimmingRect(*info, total, dst);
    }
    return false;
}

// The picture turned in place: written beside the original, checked and put in
// its place (through a link, into the file the link names; a file with several
// names is written in place, so they stay one picture). `stillWanted` is asked last.
bool rotatePictureInPlace(const std::string& path, std::uint32_t angle, const std::function<bool()>& stillWanted = {}) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    return pf::replaceFileWith(path, [&](const std::string& temp) -> pf::Status {
               if (!rotatePictureInto(path, angle, temp)) return pf::Error::withMessage("the turn failed");
               if (stillWanted && !stillWanted()) return pf::Error::withMessage("no longer wanted");
               return {};
           }).ok();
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
    const QueuedCopyTurn turn = it->second;
    turns.erase(it);
    if (turn.operation->isExecuting()) turn.operation->waitUntilFinished();
    if (!turn.operation->isFinished()) turn.operation->cancel();
    return turn.operation->isFinished() && turn.operation->didUpdate() ? 0 : turn.angle;
}

// An edited copy whose tag cannot be turned is turned by its pixels on the shared
// queue, so the user's edits stay; a later rotation's cancel stops it.
void rebuildEditCopyInBackground(const std::string& original, const std::string& copy, std::uint32_t angle) {
    auto queue = TevOperationQueue::sharedQueue();
    if (!queue) return;
    auto operation = queue->requestAsyncUpdateCacheOfFile_work(original, [copy, angle](const TevAsyncUpdateCacheOperation& op) {
        if (!rotatePictureInPlace(copy, angle, [&op] { return !op.isCancelled(); })) return false;
        pf::mainQueue().async([copy] {
            if (auto cache = TevThumbnailCacheService::sharedService()) cache->removeCachedThumbnailForPath(copy);
        });
        return true;
    });
    if (operation) queuedCopyTurns()[original] = {operation, angle};
}

} // namespace

std::uint32_t ZRBrowsWindowController::angleForOrientationTag(std::uint32_t tag) {
    switch (tag) {
    case 3: return 180;
    case 6: return 90;
    case 8: return 270;
    default: return 0;
    }
}

std::uint16_t ZRBrowsWindowController::orientationTagForAngle(std::int64_t angle) {
    switch (((angle % 360) + 360) % 360) {
    case 90: return 6;
    case 180: return 3;
    case 270: return 8;
    default: return 1;
    }
}

void ZRBrowsWindowController::rotateThumbClockwize() {
    rotateThumbAngle(90);
    if (auto v = cmdTargetThumbnailView()) v->setNeedsDisplay();
}

void ZRBrowsWindowController::rotateThumbCounterclockwize() {
    rotateThumbAngle(270);
    if (auto v = cmdTargetThumbnailView()) v->setNeedsDisplay();
}

void ZRBrowsWindowController::rotateThumb180() {
    rotateThumbAngle(180);
    if (auto v = cmdTargetThumbnailView()) v->setNeedsDisplay();
}

void ZRBrowsWindowController::initRotateRelatedValues() {
    rotateCancelFlag_ = 0;
    rotateCancelFlagOnlyMultiAspectImage_ = false;
    multiAspectDataRotateTrimmingType_ = 0;
    rotateByMakeOtherFile_ = false;
}

bool ZRBrowsWindowController::validateRotate() const {
    auto view = cmdTargetThumbnailView();
    if (!view) return false;
    const auto selected = view->getSelectedThumbObj();
    if (selected.empty()) return false;
    if (selected.size() == 1 && ZRDBUtilities::isFileInSimpleDB(selected.front()->fullPath())) return false;
    for (const auto& t : selected) {
        const std::string& p = t->fullPath();
        if (ZRUtilsGetFileKind(p) != kZRFileKindImage) return false;
        const int type = ZRUtilsGetFileType(p);
        if (type == kZRFileTypePNG || type == kZRFileTypeBMP || type == kZRFileTypeMPO) return false;
    }
    if (showFaceThumbButton_ && showFaceThumbButton_->window() && !showFaceThumbButton_->isHidden()) {
        auto* parent = showFaceThumbButton_->superview();
        auto* grand = parent ? parent->superview() : nullptr;
        if ((!parent || !parent->isHidden()) && (!grand || !grand->isHidden()) &&
            showFaceThumbButton_->state() == pf::OnState)
            return false;
    }
    return TevBrowseExtensionAnswer::supportRotateThumbnail(browseExtension_.get());
}

bool ZRBrowsWindowController::rotateThumbAngle(std::uint32_t angle) {
    const auto paths = selectedOriginalPathsOfTargetView(true);
    if (paths.empty()) return false;
    if (!defaults_->boolForKey(kHideRotateTextMessageKey)) {
        auto view = cmdTargetThumbnailView();
        if (view && !showRotateTextMessageIfNeededWithThumbArray(view->getSelectedThumbObj())) return false;
    }
    return rotateThumbAngle_withPathArray(angle, paths);
}

bool ZRBrowsWindowController::showRotateTextMessageIfNeededWithThumbArray(
    const std::vector<std::shared_ptr<TevKV3Thumbnail>>& thumbs) {
    for (const auto& t : thumbs) {
        if (!t || t->fullPath() == t->cacheFullPath() || !t->isExistWithFileManager()) continue;
        const pf::Value params = TevDatabase::editCacheBatchParamForFile(t->fullPath());
        if (!params.isDictionary()) continue;
        const auto& d = params.dictionaryValue();
        auto header = d.find("zrBatchHeaderState");
        auto batch = d.find("zrBatchParams");
        if (header == d.end() || batch == d.end() || !header->second.isDictionary() || !batch->second.isDictionary())
            continue;
        const auto& hd = header->second.dictionaryValue();
        auto text = hd.find("zrEditInsertText");
        if (text == hd.end() || !text->second.isDictionary()) continue;
        const auto& td = text->second.dictionaryValue();
        auto apply = td.find("zrStateApply");
        if (apply == td.end() || !apply->second.boolValue()) continue;
        if (!batch->second.dictionaryValue().count("zrEditInsertText")) continue;
        postFullScreenLevelNormal();
        ZRAlertDialogController alert;
        alert.setFromWindow(window_.get());
        alert.setCheckBoxTitle("IDGM_KL3_MOVE_FROM_PEOPLE_REGIST");
        bool checked = false;
        const bool ok = alert.doAlertWithCancelAndCheck_isCheckResult(
            ZRAlertDialogController::localized("IDGM_KV2_ROTATE_TEXT_INSERTED"), &checked);
        postFullScreenLevelOverlay();
        if (ok && checked) defaults_->setBool_forKey(true, kHideRotateTextMessageKey);
        return ok;
    }
    return true;
}

bool ZRBrowsWindowController::rotateThumbAngle_withPathArray(std::uint32_t angle,
                                                             const std::vector<std::string>& inPaths) {
    // No pending background rebuild may write a picture of the old pixels afterwards.
    if (auto queue = TevOperationQueue::sharedQueue()) {
        auto& general = queue->generalQueue();
        const bool wasSuspended = general.isSuspended();
        general.setSuspended(true);
        queue->cancelAsyncUpdateCacheOfFileInArray(inPaths);
        general.setSuspended(wasSuspended);
    }
    // Drop LZW TIFF files: they are never rotated.
    std::vector<std::string> paths;
    bool droppedLZW = false;
    for (const auto& p : inPaths) {
        if (isLZWTiff(p))
            droppedLZW = true;
        else
            paths.push_back(p);
    }
    bool result = true;
    bool failed = false;
    auto refresh = [&](const std::string& path) {
        if (auto cache = TevThumbnailCacheService::sharedService()) cache->removeCachedThumbnailForPath(path);
        // Every view showing the file (the selection boxes' included) shows the shown
        // picture turned, or loads the file again when none was shown.
        pf::ImageRef turned;
        auto view = cmdTargetThumbnailView();
        auto t = view ? view->thumbnailWithPath_ignoreFilter(path, true) : nullptr;
        if (t && t->isCompleteLoadImage()) turned = rotateByImage_angle(t->thumbImage(), std::int32_t(angle));
        TevKV3ThumbnailView::postUpdateThumbImageWithFilePath_fileID_image(path, 0, turned);
        if (t && t->lightBoxNumber() > 0 && pluginObject_)
            pluginObject_->rotateXLBImageAngle_atNumber(int(angle), t->lightBoxNumber());
        pf::Dictionary info;
        info["TevBrowsWindowControllerRotateImageAngle"] = pf::Value(std::int64_t(angle));
        info["TevBrowsWindowControllerRotateImageFile"] = pf::Value(path);
        pf::NotificationCenter::defaultCenter().postNotificationName_object_userInfo(kRotateImageNotification, this, info);
    };
    if (paths.size() == 1) {
        const std::string& p = paths.front();
        const int type = ZRUtilsGetFileType(p);
        const bool ok = isRegularFile(p) && !isLocked(p) && canReadWrite(p) && canReadWrite(pf::FileManager::stringByDeletingLastPathComponent(p)) &&
                        ZRUtilsGetFileKind(p) == kZRFileKindImage && type != kZRFileTypeBMP &&
                        type != kZRFileTypePNG && type != kZRFileTypeMPO;
        if (!ok) {
            showFileAlert("IDGM_KV2_SELECT_NOT_ROTATE_FILES");
            return false;
        }
        initRotateRelatedValues();
        if (rotateByOptionSetting_angle_commit(p, angle, true)) {
            initRotateRelatedValues();
            refresh(p);
            remeasureSelectionBoxViews();
        } else {
            result = false;
            failed = !(rotateCancelFlag_ || rotateCancelFlagOnlyMultiAspectImage_);
            initRotateRelatedValues();
        }
    } else if (paths.size() > 1) {
        for (const auto& p : paths) {
            const int type = ZRUtilsGetFileType(p);
            const bool typeOK = ZRUtilsGetFileKind(p) == kZRFileKindImage &&
                                (type == 1 || type == 2 || type == 8 || type == 9 || type == 10 || type == 11) &&
                                !isLocked(p);
            if (!typeOK) {
                showFileAlert("IDGM_INVALID_ROTATE_ALL");
                return false;
            }
            if (isRegularFile(p) && !canRead(p)) {
                showFileAlert(zrbrows::text("IDGM_KV2_SELECT_NOT_ROTATE_FILES") + "\n- " +
                              zrbrows::text("IDGM_KV2_LINKED_FILE_MISSING") + "\n- " +
                              zrbrows::text("IDGZ_KV2_ERR_UNKNOWN_FILE"));
                return false;
            }
            if (!isRegularFile(p)) {
                showFileAlert("IDGM_KV2_SELECT_NOT_ROTATE_FILES");
                return false;
            }
            if (!canReadWrite(p) || !canReadWrite(pf::FileManager::stringByDeletingLastPathComponent(p))) {
                showFileAlert("IDGM_INVALID_ROTATE_ALL");
                return false;
            }
        }
        initRotateRelatedValues();
        for (std::size_t i = 0; i < paths.size(); ++i) {
            rotateByMakeOtherFile_ = false;
            rotateCancelFlagOnlyMultiAspectImage_ = false;
            if (rotateByOptionSetting_angle_commit(paths[i], angle, i + 1 == paths.size())) {
                refresh(paths[i]);
                continue;
            }
            if (rotateCancelFlagOnlyMultiAspectImage_) continue;
            result = false;
            if (rotateCancelFlag_)
                rotateCancelFlag_ = 0;
            else
                failed = true;
            break;
        }
        if (result) remeasureSelectionBoxViews();
        initRotateRelatedValues();
    }
    if (failed || droppedLZW) {
        showFileAlert("IDGM_FAILED_TO_ROTATE");
        result = false;
    }
    if (result && !paths.empty() && pluginObject_ && curPluginInfo_.pluginType != 34)
        pluginObject_->rotateImageOccur(int(angle));
    return result;
}

void ZRBrowsWindowController::remeasureSelectionBoxViews() {
    auto* boxes = selectionBoxController();
    if (!boxes || !pf::isMainThread()) return;
    for (const auto& view : {boxes->getSelectionBoxThumbnailViewA(), boxes->getSelectionBoxThumbnailViewB()}) {
        if (!view) continue;
        view->updateLineHeightOfRange(0, view->numberOfRows());
        view->adjustViewFrame(false);
        view->setNeedsDisplay();
    }
}

bool ZRBrowsWindowController::rotateByOptionSetting_angle_commit(const std::string& path, std::uint32_t angle,
                                                                 bool commit) {
    if (!isRegularFile(path)) {
        showFileAlert("IDGM_KV2_SELECT_NOT_ROTATE_FILES");
        return false;
    }
    auto info = ZRExifInfo::initWithPath_readOnly(path, true);
    if (!info) return false;
    const int type = ZRUtilsGetFileType(path);
    auto tagRotateWithEditCopy = [&] {
        if (!rotateByOrientation_angle(path, angle)) return false;
        rotateDBThumbnailUpdateByExifTag_angle_commit(path, angle, commit);
        rotateEditCacheFileOf_angle(path, angle);
        return true;
    };
    if (type == kZRFileTypeRAW) return tagRotateWithEditCopy();
    // A TIFF of more than 8 bits a sample keeps its data: it is turned by its tag.
    if (type == kZRFileTypeTIFF && info->bitDepth() > 32) return tagRotateWithEditCopy();
    if (type == kZRFileTypeTIFF && info->orientation() == 0xFFFF) {
        const bool ok = rotateByImagePathOverwrite_angle(path, angle);
        if (ok) rotateDBThumbnailUpdateByExifTag_angle_commit(path, angle, commit);
        return ok;
    }
    const std::int64_t setting = defaults_->integerForKey(kRotateTypeKey);
    bool preferTag = setting == 0;
    bool jpegLike = setting == 0 ? (info->format() == 1 || info->format() == 11) : (type == kZRFileTypeJPEG);
    if (hasMultiAspectRect(*info) && (jpegLike || setting != 0)) {
        // Asked once a batch.
        if (multiAspectDataRotateTrimmingType_ == 0) {
            KVRotateTypeSelectDialog dialog;
            dialog.setFromWindow(window_.get());
            postFullScreenLevelNormal();
            const bool chosen = dialog.showDialog(2);
            postFullScreenLevelOverlay();
            if (!chosen) {
                rotateCancelFlag_ = 1;
                return false;
            }
            multiAspectDataRotateTrimmingType_ = dialog.rotateType();
        }
        const int answer = multiAspectDataRotateTrimmingType_;
        if (answer == 4) {
            rotateCancelFlagOnlyMultiAspectImage_ = true;
            return false;
        }
        if (answer == 1) preferTag = true;
        if (answer != 2) jpegLike = false;
    }
    if (preferTag && !jpegLike) return tagRotateWithEditCopy();
    postFullScreenLevelOverlay();
    if (!rotateByImagePathOverwrite_angle(path, angle)) return false;
    if (auto view = cmdTargetThumbnailView()) {
        if (auto t = view->thumbnailWithPath_ignoreFilter(path, true)) {
            t->setRotationAngle(0);
            t->invalidateImage();
        }
    }
    clearCacheForFile(path);
    rotateDBThumbnailUpdateByExifTag_angle_commit(path, angle, commit);
    return true;
}

bool ZRBrowsWindowController::rotateByOrientation_angle(const std::string& path, std::uint32_t angle) {
    auto info = ZRExifInfo::initWithPath(path);
    if (!info) return false;
    const std::uint32_t current = angleForOrientationTag(info->orientation());
    const bool ok = info->WriteOrientation(orientationTagForAngle(std::int64_t(current) + angle));
    clearCacheForFile(path);
    return ok;
}

bool ZRBrowsWindowController::setOrientation_angle(const std::string& path, std::uint32_t angle) {
    return setOrientation_rotateTag(path, orientationTagForAngle(angle));
}

bool ZRBrowsWindowController::setOrientation_rotateTag(const std::string& path, std::uint16_t tag) {
    auto info = ZRExifInfo::initWithPath(path);
    return info && info->WriteOrientation(tag);
}

bool ZRBrowsWindowController::rotateByImagePathOverwrite_angle(const std::string& path, std::uint32_t angle) {
    if (!rotatePictureInPlace(path, angle)) return false;
    if (auto cache = TevThumbnailCacheService::sharedService()) cache->removeCachedThumbnailForPath(path);
    if (auto view = cmdTargetThumbnailView())
        if (auto t = view->thumbnailWithPath_ignoreFilter(path, true)) t->invalidateImage();
    rotateByMakeOtherFile_ = true;
    rotateEditCacheFileOf_angle(path, angle);
    clearCacheForFile(path);
    return true;
}

void ZRBrowsWindowController::rotateEditCacheFileOf_angle(const std::string& path, std::uint32_t angle) {
    auto edit = TevDatabase::editCacheFileForFile(path);
    if (!edit || *edit == path) return;
    const std::uint32_t turn = (angle + takeUndoneCopyTurn(path)) % 360;
    if (turn != 0 && !rotateByOrientation_angle(*edit, turn)) rebuildEditCopyInBackground(path, *edit, turn);
    if (auto cache = TevThumbnailCacheService::sharedService()) cache->removeCachedThumbnailForPath(*edit);
}

bool ZRBrowsWindowController::rotateByImagePath_angle_destinationPath(const std::string& path, std::uint32_t angle,
                                                                      const std::string& destinationPath) {
    const std::string dst = destinationPath.empty() ? path : destinationPath;
    if (dst == path) return rotateByImagePathOverwrite_angle(path, angle);
    return rotatePictureInto(path, angle, dst);
}

pf::ImageRef ZRBrowsWindowController::rotateByImage_angle(const pf::ImageRef& image, std::int32_t angle) {
    auto bitmap = image ? ZRBitmapFromImage(image) : nullptr;
    auto turned = bitmap ? ZRImageFilter::rotateImage_angle(bitmap, angle) : nullptr;
    return turned ? ZRImageFromBitmap(turned) : nullptr;
}

pf::ImageRef ZRBrowsWindowController::rotateImage_angle(const pf::ImageRef& image, std::int32_t angle) {
    return rotateByImage_angle(image, angle);
}

void ZRBrowsWindowController::rotateDBThumbnailUpdateByExifTag_angle_commit(const std::string& path,
                                                                           std::uint32_t angle, bool) {
    TevDB4Ref<ITevDB4FileDBMgr> mgr;
    if (TevDB4_CreateInstance(IID_ITevDB4FileDBMgr, mgr.put()) != kTevDB4_OK || !mgr) return;
    TevDB4Ref<ITevDB4FileDBRecord> record;
    std::uint64_t fileID = 0;
    if (mgr->GetFileRecordByPath(path, record.put(), &fileID) != kTevDB4_OK || !record) return;
    pf::Data data;
    if (mgr->GetThumbnailData(fileID, 2, &data) == kTevDB4_OK && !data.empty()) {
        ZRBitmapRef stored = ZRUtilsImageFromDataWithoutCache(std::vector<std::uint8_t>(data.begin(), data.end()), 0);
        ZRBitmapRef turned = stored ? ZRImageFilter::rotateImage_angle(stored, std::int32_t(angle)) : nullptr;
        if (auto image = turned ? ZRImageFromBitmap(turned) : nullptr) {
            const pf::Data jpeg = image->JPEGRepresentation(0.9);
            if (!jpeg.empty()) mgr->SetThumbnailData(fileID, 2, jpeg);
        }
    }
    // The face frames are measured on the picture before this turn.
    if (auto info = ZRExifInfo::initWithPath_readOnly(path, true)) {
        pf::Size size = info->outputImageSize();
        const std::int64_t before = std::int64_t(angleForOrientationTag(info->orientation())) - std::int64_t(angle);
        if (before % 180 != 0) size = pf::Size(size.height, size.width);
        TevDatabase::rotateFaceFrameWithFileDBRecord_angle_imageSize_commit_faceDBMgr(record.get(), std::int32_t(angle),
                                                                                    size, true, nullptr);
        TevDatabase::rotateEditBatchParamForFile_fileID_withAngle_imageSize_commit_fileDBMgr(
            path, fileID, std::int32_t(angle), size, true, mgr.get());
    }
    mgr->Commit(kTevDB4CommitAll);
}

void ZRBrowsWindowController::clearCacheForFile(const std::string& path) {
    if (!TevDatabase::isLibraryInitialized()) return;
    ZRDBFolderDataStore store(TevDatabase::libraryFolder());
    auto shared = store.sharedDataForDBFile_createIfNotFound(store.getFolderDBPath(pf::FileManager::stringByDeletingLastPathComponent(path)), false);
    if (!shared) return;
    shared->removeCacheForFile(path);
    store.saveIfChanged();
}

std::int32_t ZRBrowsWindowController::rotateOriginalImageAtPaths_angle(const std::vector<std::string>& paths,
                                                                       std::uint32_t angle) {
    if (paths.empty()) return 0;
    if (paths.size() == 1) {
        if (isRegularFile(paths.front())) return rotateImagHasNotOrientationTag_angle_isRename(paths.front(), angle, true);
        showFileAlert("IDGM_KV2_SELECT_NOT_ROTATE_FILES");
        return 0;
    }
    for (const auto& p : paths) {
        const int type = ZRUtilsGetFileType(p);
        if (!(type == 1 || type == 2 || type == 8 || type == 9 || type == 10 || type == 11) || !isRegularFile(p)) {
            showFileAlert(zrbrows::text("IDGM_KV2_SELECT_NOT_ROTATE_FILES") + "\n- " +
                          zrbrows::text("IDGM_KV2_LINKED_FILE_MISSING") + "\n- " +
                          zrbrows::text("IDGZ_KV2_ERR_UNKNOWN_FILE"));
            return 0;
        }
    }
    for (const auto& p : paths) rotateImagHasNotOrientationTag_angle_isRename(p, angle, false);
    return 1;
}

std::int32_t ZRBrowsWindowController::rotateImagHasNotOrientationTag_angle_isRename(const std::string& path,
                                                                                   std::uint32_t angle, bool isRename) {
    auto info = ZRExifInfo::initWithPath_readOnly(path, true);
    if (!info) return 0;
    if (info->orientation() != 0xFFFF) return 1;
    std::string dst = path;
    if (isRename) {
        ZRAlertDialogController alert;
        alert.setFromWindow(window_.get());
        alert.setRightButtonTitle("IDGZ_KV2_OVERWRITE");
        alert.setCenterButtonTitle("IDGZ_KV2_SAVE_AS_NEW_NAME");
        alert.setLeftButtonTitle("IDGZ_CANCEL");
        const int answer = alert.doAlertThreeButton(ZRAlertDialogController::localized("IDGM_SAVE_ROTATE_IMAGE"));
        // Right (1) overwrites, centre (0) saves under a new name, left cancels.
        if (answer == 0) {
            // The rename dialog only asks for the name (action 0); the file keeps its own.
            ZRUtilitiesFileDialogsInstall();
            ZRUtilitiesDialog ask;
            if (!ask.loadDialogType(4)) return 0;
            ask.setFromWindow(window_.get());
            ask.setAction(0);
            ask.setPath(path);
            if (!ask.showDialog()) return 0;
            const std::string oldName = pf::FileManager::lastPathComponent(path);
            const auto dot = oldName.rfind('.');
            const std::string ext = dot == std::string::npos ? std::string() : oldName.substr(dot);
            std::string name = pf::FileManager::lastPathComponent(ask.newPath());
            if (name.empty() || name == "." || name == "..") return 0;
            if (name.size() < ext.size() || name.compare(name.size() - ext.size(), ext.size(), ext) != 0) name += ext;
            dst = pf::FileManager::stringByDeletingLastPathComponent(path) + "/" + name;
            if (::access(dst.c_str(), F_OK) == 0) {
                showFileAlert(ZRFormatString(zrbrows::text("IDGM_ALREADY_EXIST"), {name}));
                return 0;
            }
        } else if (answer != 1) {
            return 0;
        }
    }
    bool ok = false;
    if (dst == path) {
        ok = rotateByImagePathOverwrite_angle(path, angle);
    } else {
        // The new name is claimed first so that no file appearing meanwhile is replaced.
        const int fd = ::open(dst.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::close(fd);
            ok = rotateByImagePath_angle_destinationPath(path, angle, dst);
            if (!ok) ::unlink(dst.c_str());
        }
    }
    if (!ok) {
        showFileAlert("IDGM_FAILED_TO_ROTATE");
        return 0;
    }
    return dst == path ? 1 : 2;
}
