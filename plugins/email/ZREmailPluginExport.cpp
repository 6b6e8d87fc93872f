// The e-mail function's export: each entry copied or re-encoded into a new folder,
// then handed to the mail helper or left in a folder the user chose; the size
// estimate writes the same files into the function's temporary folder.
#include "plugins/email/ZREmailLaunchService.h"
#include "plugins/email/ZREmailPlugin.h"
#include "plugins/email/TevEMailCustomThumbOperation.h"

#include "platform/Bundle.h"
#include "platform/FileContents.h"
#include "platform/FileManager.h"
#include "platform/NotificationCenter.h"
#include "platform/Folders.h"
#include "platform/MainQueue.h"
#include "platform/ModalSession.h"
#include "platform/Path.h"
#include "platform/RunLoop.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "platform/ui/Button.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"
#include "sdk/batch/KVBatchProcessFileSaver.h"
#include "sdk/catalogue/ITevDB4FileDBMgr.h"
#include "sdk/catalogue/TevDB4.h"
#include "sdk/catalogue/TevAccessLogDB.h"
#include "sdk/core/TevTemporaryFileManager.h"
#include "sdk/core/ZRFormatString.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/core/ZRUtilsGetSizeString.h"
#include "sdk/export/TevCustomThumbOperation.h"
#include "sdk/export/TevExportImageWriter.h"
#include "sdk/imaging/FileSave.h"
#include "sdk/imaging/TevImageProc.h"
#include "sdk/imaging/ZRExifInfo.h"
#include "sdk/imaging/ZRImageFilter.h"
#include "sdk/imaging/ZRUtilsFileType.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"
#include "sdk/ui/KVSelectFolderDialog.h"
#include "sdk/ui/TevKV3Geometry.h"
#include "sdk/ui/ZRAlertDialogController.h"
#include "sdk/ui/ZRProgress2DlgController.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string text(const std::string& id)
{
    auto* l = ZRLocalize::getLocalizeObject();
    return l ? l->getLocalizedString(id) : id;
}

pf::UserDefaults& defaults() { return pf::UserDefaults::standardUserDefaults(); }

// Compares text only, so both paths must be canonical already, as the export makes them, and
// folder must not end in a slash. The check for the separator keeps neighbours apart: with folder
// /t/mail, /t/mail/a.jpg is inside, while /t/mailbox/a.jpg and /t/mail itself are not. An empty
// folder holds nothing.
bool isInside(const std::string& path, const std::string& folder)
{
    return !folder.empty() && path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           path[folder.size()] == '/';
}

// The catalogue's location of the source into the copy, when it has one.
pf::Status writeCatalogueLocation(const std::string& copy, const std::string& source)
{
    return KVBatchProcessFileSaver::updateLocationInfoOfFileWithDB_srcFile(copy, source);
}

// The bytes and dates of source into the file at temporary (no link followed).
pf::Status copyInto(const std::string& source, const std::string& temporary)
{
    // Without O_CREAT the file has to exist already, and O_TRUNC empties it, so no older bytes
    // remain past the end of a shorter copy.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return pf::Error::fromErrno("write " + temporary);
    pf::Status s = pf::copyFileContentsToDescriptor(source, fd, temporary);
    struct stat st {};
    // The dates are set after the bytes, since writing would move the modification time again.
    // futimens takes the access time first, then the modification time. Failing to read or set the
    // dates does not fail the copy.
    if (s && ::stat(source.c_str(), &st) == 0) {
        const timespec times[2] = {st.st_atim, st.st_mtim};
        ::futimens(fd, times);
    }
    // close can report a write error that came late, so its result counts too; an error already
    // held in s is kept, because it came first.
    if (::close(fd) != 0 && s)
        s = pf::Error::fromErrno("write " + temporary);
    return s;
}

// The copy's location as the user chose: removed, or the catalogue's.
pf::Status applyLocation(const std::string& copy, const std::string& source, bool remove)
{
    // A removal ends here: writing the catalogue's location afterwards would put a place back into
    // a copy that the user wanted without one.
    if (remove)
        return ZRExifInfo::removeLocationInfoFromFile(copy) ? pf::Status()
                                                            : pf::Status(pf::Error::withMessage(copy + ": cannot remove the location"));
    return writeCatalogueLocation(copy, source);
}

// The picture in sRGB, or itself when it is sRGB already or has no profile to convert from.
ZRBitmapRef convertImageToSRGB_withSrcFile(const ZRBitmapRef& image, const std::string& source)
{
    if (!image)
        return image;
    // The profile is set on a copy, so the caller's bitmap stays as it was. Without it the
    // conversion would have no source profile to start from. If the conversion gives nothing, the
    // untouched input is returned and the export goes on with unconverted pixels.
    ZRBitmapRef tagged = image;
    if (image->iccProfile().empty()) {
        // The file's own profile (Adobe RGB by its Exif, say); none means sRGB or unknown.
        std::vector<uint8_t> profile = ZRImageFilter::getColorProfileDataShouldBeAppliedToFile(source);
        if (profile.empty())
            return image;
        tagged = image->copy();
        tagged->setIccProfile(std::move(profile));
    }
    ZRBitmapRef out = ZRImageFilter::convertToSRGBImage(tagged);
    return out ? out : image;
}

// Builds the JPEG in a fixed order: correction, crop and size bound while loading, then the turn,
// then sRGB, then the save. The crop must come before the turn because its area is kept in the
// pixels of the unturned picture. angle has to be in 0 to 359 already, and crop may be true only
// when entry.cropArea holds a value, since it is dereferenced here.
pf::Status reencode(const std::string& source, const std::string& destination, const ZREmailEntry& entry,
                    const ZREmailExportOptions& options, int angle, bool crop)
{
    auto prepared = TevCustomThumbOperation::imageOfFile_autoImageCorrection_cropArea_dstImageSize(
        source, options.autoImageCorrection, crop ? *entry.cropArea : pf::Rect(), ZREmailPlugin::maxImageSize(options.resizeTag));
    if (!prepared)
        return prepared.error();
    TevImageRef image = *prepared;
    if (angle != 0 && TevIP2_RightAngledRotate(nullptr, image->object(), angle, 0) != 0)
        return pf::Error::withMessage("cannot rotate " + source);
    ZRBitmapRef bitmap = ZRImageFilter::createNSImageFromITevImage(image->object());
    if (!bitmap)
        return pf::Error::withMessage("cannot convert " + source);
    if (options.convertToSRGB)
        bitmap = convertImageToSRGB_withSrcFile(bitmap, source);
    FileSave saver;
    saver.setRemoveLocationInfo(options.removeLocation);
    if (saver.saveAsExifJpeg_atSrcPath_atDstPath_quality_atomically(bitmap, source, destination, ZREmailPlugin::kJPEGQuality, true) != 0)
        return pf::Error::withMessage(destination + ": " + (saver.lastError().empty() ? "write failed" : saver.lastError()));
    return {};
}

} // namespace

// Tags 1 to 6 index the table one-based, and the table is not in order of size: tag 4 gives
// bounds[3], a box of 800 x 800. Any other tag gives 0 x 0, which the callers pass on as no bound.
pf::Size ZREmailPlugin::maxImageSize(int resizeTag)
{
    static constexpr int bounds[] = {640, 1280, 1920, 800, 1024, 1600};
    if (resizeTag < 1 || resizeTag > 6)
        return pf::Size(0, 0);
    return pf::Size(bounds[resizeTag - 1], bounds[resizeTag - 1]);
}

// The RAW rule comes first and ignores changed: with the option on, a RAW file goes out as it is
// even if it was turned or cropped. A JPEG goes out as it is only while nothing about it changes.
// Other kinds, such as TIFF, are re-encoded in any case.
bool ZREmailPlugin::sendsFileUnchanged(int fileType, bool changed, bool sendRawUnchanged)
{
    if (fileType == kZRFileTypeRAW)
        return sendRawUnchanged;
    return (fileType == kZRFileTypeJPEG || fileType == 9) && !changed;
}

ZREmailExportOptions ZREmailPlugin::exportOptions() const
{
    ZREmailExportOptions o;
    o.resizeTag = resizePopup_ ? int(resizePopup_->selectedTag()) : 0;
    o.sendRawUnchanged = exportTVFCheck_ && exportTVFCheck_->state() == 1;
    o.removeLocation = removeLocationInfoCheck_ && removeLocationInfoCheck_->state() == 1;
    o.convertToSRGB = defaults().boolForKey(kConvertToSRGBKey);
    o.autoImageCorrection = autoImageCorrectionCheck_ && autoImageCorrectionCheck_->state() == 1;
    return o;
}

// source is the file whose bytes are read, fullPath the one the catalogue knows; they differ when
// an edited copy is sent. Three results are possible: an error, an empty string for a file left
// out, or the path written. Callers must test for the empty string before using the path.
pf::Result<std::string> ZREmailPlugin::exportEntry(const std::string& source, const std::string& fullPath,
                                                   const ZREmailEntry& entry, const ZREmailExportOptions& options,
                                                   const std::string& folder)
{
    const int type = ZRUtilsGetFileType(source);
    if (type == kZRFileTypeUnknown)
        return std::string(); // not a picture: left out without a word
    // Brings the stored turn into 0 to 359, whatever its sign: -90 gives (-90 + 360) % 360 = 270,
    // and 360 gives 0. Four quarter turns thus count as no change, and a JPEG is still copied.
    const int angle = ((entry.rotateAngle.value_or(0) % 360) + 360) % 360;
    const bool crop = entry.cropArea && entry.cropArea->width() > 0 && entry.cropArea->height() > 0;
    const bool jpeg = type == kZRFileTypeJPEG || type == 9;
    const bool copy = sendsFileUnchanged(type,
                                         crop || angle != 0 || options.resizeTag != 0 || options.convertToSRGB ||
                                             options.autoImageCorrection,
                                         options.sendRawUnchanged);
    const std::string name = pf::path::lastComponent(source);
    const std::string stem = pf::path::lastComponent(pf::path::withoutExtension(name));
    const std::string extension = copy || jpeg ? pf::path::extension(name) : std::string("jpg");
    return tevexport::writeUnderFreeName(folder, stem, extension, [&](const std::string& temporary) -> pf::Status {
        if (copy) {
            // The copy fills the temporary file, which exists already; a mail attachment
            // needs no flush to the disk (the original stays where it is).
            if (pf::Status s = copyInto(source, temporary); !s)
                return s;
            return applyLocation(temporary, fullPath, options.removeLocation);
        }
        if (pf::Status s = reencode(source, temporary, entry, options, angle, crop); !s)
            return s;
        // The saver has already dropped the location when that was asked for, so only the
        // catalogue's location remains to be written.
        return options.removeLocation ? pf::Status() : writeCatalogueLocation(temporary, fullPath);
    });
}

// One failing entry does not end the loop: the others are still written, and the result tells at
// the end whether all went well. written receives only the files that were made. Both progress and
// written may be null.
bool ZREmailPlugin::exportThumbnails_intoDirectory_progressInfo_dstFiles(
    const std::vector<std::shared_ptr<TevKV3Thumbnail>>& list, const std::string& folder, TevGeneralProgressUserInfo* progress,
    std::vector<std::string>* written)
{
    if (pf::Status made = pf::FileManager::defaultManager().createDirectoryAtPath_withIntermediateDirectories(folder, true); !made)
        return false;
    const ZREmailExportOptions options = exportOptions();
    const std::string ownTemporary = tempFileManager_ ? tempFileManager_->temporaryDirectoryPath() : std::string();
    auto show = [&](double value) {
        if (!progress || !progress->progressDialog)
            return;
        progress->progressDialog->setDoubleValue(value);
        progress->progressDialog->setMessage3(std::to_string(int(value)) + "%");
        if (progress->modalSession)
            pf::runModalSession(progress->modalSession);
    };
    bool failed = false;
    for (const auto& t : list) {
        if (progress)
            show(progress->calcProgressValueWithCurItemValue(0));
        ZREmailEntry entry;
        if (auto it = records_.find(t->fullPath()); it != records_.end())
            entry = it->second;
        // A file to send instead counts only when it lies in the function's own folder.
        // Corrected pictures start from the original.
        std::string source = options.autoImageCorrection ? t->fullPath() : t->cacheFullPath();
        // Both sides are made canonical because isInside compares text; a link in either path
        // would otherwise hide that the file lies in the folder.
        if (!options.autoImageCorrection && !entry.tempFilePath.empty() && !ownTemporary.empty() &&
            isInside(pf::FileManager::canonicalPath(entry.tempFilePath), pf::FileManager::canonicalPath(ownTemporary)))
            source = entry.tempFilePath;
        // The original path goes along even when source is an edited copy, since the catalogue's
        // location is looked up under it.
        auto r = exportEntry(source, t->fullPath(), entry, options, folder);
        if (!r) {
            std::fprintf(stderr, "e-mail export: %s\n", r.errorMessage().c_str());
            failed = true;
        }
        else if (!r->empty() && written)
            written->push_back(*r);
        if (progress) {
            ++progress->processedItemCount;
            show(progress->calcProgressValueWithCurItemValue(100));
        }
    }
    return !failed;
}

// Both failures, no folder and a failed entry, have shown their alert when nullopt comes back, so
// callers just stop. After a failed entry the folder and the files already written stay.
std::optional<std::vector<std::string>> ZREmailPlugin::exportIntoNewFolder(const std::string& parent, std::string* folder)
{
    auto& fm = pf::FileManager::defaultManager();
    (void)fm.createDirectoryAtPath_withIntermediateDirectories(parent, true);
    // The folder is claimed with mkdir: a name taken meanwhile moves on to the next number.
    std::string made;
    // Each round starts one number higher. Only a name already taken is worth another try; a
    // missing parent or a refused permission would fail the same way every time.
    for (int n = 1; n < 10000 && made.empty(); ++n) {
        const std::string candidate = fm.stringByAppendingUniquePathComponent_startNumber(parent, kFolderName, n);
        if (::mkdir(candidate.c_str(), 0755) == 0)
            made = candidate;
        else if (errno != EEXIST)
            break;
    }
    if (made.empty()) {
        alert("IDGM_ZR5_ERR_SAVE_FILES");
        return std::nullopt;
    }
    *folder = made;
    // Set before the export, so it names the folder even when an entry fails.
    lastExportFolder_ = made;
    auto list = entries();
    TevGeneralProgressUserInfo progress;
    progress.progressDialog = std::make_shared<ZRProgress2DlgController>();
    progress.progressDialog->setMessage1(text("IDGM_EMAIL_EXPORTING"));
    progress.progressDialog->setMinValue(0);
    progress.progressDialog->setMaxValue(100);
    progress.modalSession = progress.progressDialog->showProgressSimple();
    progress.totalItemCount = long(list.size());
    std::vector<std::string> written;
    const bool ok = exportThumbnails_intoDirectory_progressInfo_dstFiles(list, made, &progress, &written);
    if (progress.modalSession)
        pf::endModalSession(progress.modalSession);
    progress.progressDialog->CloseProgress();
    if (!ok) {
        alert("IDGM_ZR5_ERR_SAVE_FILES");
        return std::nullopt;
    }
    return written;
}

void ZREmailPlugin::openMailer(pf::Object*)
{
    if (entries().empty())
        return;
    // Cleared before the export, so that a failed export leaves no result of an earlier hand-over
    // behind.
    lastHelperExit_.reset();
    std::string folder;
    auto written = exportIntoNewFolder(pf::folderPath(pf::FolderKind::Desktop), &folder);
    if (!written)
        return;
    // The hand-over returns without waiting for the helper, so changed_ is cleared whether or not
    // a composer is reached later.
    handOverToMailHelper(*written, folder);
    countUsage(std::int64_t(written->size()));
    changed_ = false;
}

void ZREmailPlugin::handOverToMailHelper(const std::vector<std::string>& files, const std::string& folder)
{
    lastHelperExit_.reset();
    auto bundle = pf::Bundle::mainBundle();
    const std::string app = bundle ? pf::path::join(bundle->helpersPath(), "KVScript.app") : std::string();
    // The callback keeps only a weak hold on the flag: when the helper ends after the plugin is
    // gone, the lock fails or the flag is false, and this is not touched.
    std::weak_ptr<std::atomic<bool>> alive = alive_;
    // The helper is not waited for: its end comes back on the main thread.
    pf::Status started = ZREmailLaunchService::launchApplication_withFiles(app, files, [this, alive, folder](int status) {
        auto a = alive.lock();
        if (a && *a)
            mailHelperEnded(status, folder);
    });
    if (!started)
        mailHelperEnded(2, folder);
}

void ZREmailPlugin::mailHelperEnded(int status, const std::string& folder)
{
    lastHelperExit_ = status;
    if (status == 0 || status == 1)
        return;
    // No composer could be reached: the files wait in their folder, which is shown.
    ZRAlertDialogController a;
    if (auto* h = host())
        a.setFromWindow(h->getWindow());
    a.setInformativeText(folder);
    a.doAlert("IDGM_EMAIL_NO_COMPOSER");
    (void)pf::Workspace::sharedWorkspace().selectFile_inFileViewerRootedAtPath(folder, pf::path::parent(folder));
}

void ZREmailPlugin::exportToDirectory(pf::Object*)
{
    if (entries().empty())
        return;
    KVSelectFolderDialog dialog;
    std::string start = defaults().stringForKey(kLastExportDirectoryKey);
    if (start.empty())
        start = pf::folderPath(pf::FolderKind::Desktop);
    dialog.setPath(start);
    dialog.setTitle(text("IDGZ_EMAIL_SAVE_FILES"));
    if (dialog.runModal() != 1)
        return;
    // Stored before the export, so the choice is remembered even if writing fails. Any dialog
    // result other than 1 has left the method before this line, with the old choice kept.
    defaults().setObject_forKey(pf::Value(dialog.path()), kLastExportDirectoryKey);
    defaults().synchronize();
    std::string folder;
    // Taken before the export and counted even when it fails, whereas the mailer counts the files
    // really written.
    const std::int64_t count = std::int64_t(entries().size());
    if (exportIntoNewFolder(dialog.path(), &folder))
        changed_ = false;
    countUsage(count);
}

void ZREmailPlugin::countUsage(std::int64_t files)
{
    TevAccessLogDB log(defaults().boolForKey(TevAccessLogDB::kAgreementDefaultsKey));
    // An export of five files adds 1 under 260 and 5 under 271.
    log.incrementLogDataCountWithLogType_withCount(260, 1);
    log.incrementLogDataCountWithLogType_withCount(271, files);
    (void)log.commit();
}

// --- Previews and the size estimate ---

void ZREmailPlugin::updateImageOfThumbnailsArray(const std::vector<std::shared_ptr<TevKV3Thumbnail>>& thumbs)
{
    if (!queue_ || thumbTempDir_.empty() || thumbs.empty())
        return;
    if (fileSizeField_)
        fileSizeField_->setStringValue(text("IDGM_KV2_UPDATING"));
    auto operation = std::make_shared<TevEMailCustomThumbOperation>();
    operation->setDstDir(thumbTempDir_);
    // The choices are copied into the operation now, so a later change of a control needs a new
    // run, which restartPreviews starts.
    operation->setApplyAutoImageCorrection(autoImageCorrectionCheck_ && autoImageCorrectionCheck_->state() == 1);
    operation->setThumbsArray(thumbs);
    operation->setDstImageSize(maxImageSize(resizePopup_ ? int(resizePopup_->selectedTag()) : 0));
    operation->setDontResizeRaw(exportTVFCheck_ && exportTVFCheck_->state() == 1);
    operation->setChangeCounter(previewChanges_);
    // Kept in runs_ before the queue can start it, because the end notification is matched against
    // runs_ and an unknown run is ignored.
    runs_.push_back(operation);
    queue_->addOperation(operation);
    // One redraw timer at a time.
    if (drawTimer_)
        drawTimer_->invalidate();
    std::weak_ptr<std::atomic<bool>> alive = alive_;
    drawTimer_ = pf::Timer::scheduledTimerWithTimeInterval_target_repeats(
        0.01, nullptr,
        [this, alive](pf::Timer& t) {
            if (auto a = alive.lock(); a && *a)
                redraw(&t);
            else
                t.invalidate();
        },
        true);
}

void ZREmailPlugin::updateImageOfThumbnail(const std::shared_ptr<TevKV3Thumbnail>& thumb)
{
    if (thumb)
        updateImageOfThumbnailsArray({thumb});
}

void ZREmailPlugin::redraw(pf::Timer*)
{
    // The list is drawn again only when a run has changed an entry's picture since the
    // last pass: each drawing of every visible entry costs the main thread.
    const std::uint64_t changes = previewChanges_->load();
    // Read after the counter. A change made between the two reads is not lost: either the queue is
    // still running and the next tick sees it, or it is empty and the list is drawn regardless.
    const bool running = queue_ && queue_->operationCount() > 0;
    if (workingThumbnailView_ && (changes != drawnChanges_ || !running))
        workingThumbnailView_->setNeedsDisplay();
    drawnChanges_ = changes;
    if (running)
        return;
    if (drawTimer_)
        drawTimer_->invalidate();
    drawTimer_.reset();
}

void ZREmailPlugin::customThumbOperationDidEnd(const pf::Notification* notification)
{
    const pf::Object* sender = notification ? notification->object() : nullptr;
    if (notification) {
        auto it = std::find_if(runs_.begin(), runs_.end(), [&](const auto& r) { return r.get() == sender; });
        if (it == runs_.end())
            return; // another function's, or of a queue already dropped
        // The sizes of the entries still listed; a removed entry stays out.
        for (const auto& [path, size] : (*it)->fileSizes())
            if (auto record = records_.find(path); record != records_.end())
                record->second.fileSize = size;
        runs_.erase(it);
    }
    // A run still executing sends its own end.
    if (queue_)
        for (const auto& o : queue_->operations())
            if (o.get() != sender && o->isExecuting())
                return;
    // Reached only when no other run executes. The sender is left out of that test because it may
    // still count as executing while it posts its end.
    updateFileSizeField();
}

// Walks the listed entries, not records_; an entry whose size is not known yet adds 0.
std::int64_t ZREmailPlugin::totalFileSize() const
{
    std::int64_t total = 0;
    for (const auto& t : entries())
        if (auto it = records_.find(t->fullPath()); it != records_.end())
            total += it->second.fileSize.value_or(0);
    return total;
}

void ZREmailPlugin::updateFileSizeField()
{
    if (!fileSizeField_)
        return;
    if (entries().empty())
        fileSizeField_->setStringValue("");
    else
        fileSizeField_->setStringValue(ZRUtilsGetSizeString(std::uint64_t(totalFileSize())));
}

void ZREmailPlugin::restartPreviews()
{
    // Runs with the old choices are dropped first, since an option can change the file of every
    // entry.
    if (queue_)
        queue_->cancelAllOperations();
    updateImageOfThumbnailsArray(entries());
}

void ZREmailPlugin::changeAutoImageCorrection(pf::Object*) { restartPreviews(); }

void ZREmailPlugin::changeResizeOption(pf::Object*) { restartPreviews(); }

void ZREmailPlugin::changeRawResizeOption(pf::Object*) { restartPreviews(); }

bool ZREmailPlugin::waitForPreviews(double seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        // An empty queue is not enough: the sizes are taken over only when the end notification
        // has removed the run from runs_. The wait therefore keeps the run loop going, so that
        // notifications and timer ticks can arrive, instead of sleeping.
        if (runs_.empty() && (!queue_ || queue_->operationCount() == 0))
            return true;
        pf::RunLoop::currentRunLoop().runForTimeInterval(0.02);
    }
    return false;
}
