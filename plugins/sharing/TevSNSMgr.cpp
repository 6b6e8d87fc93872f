/*
 * Gives the sharing services' managers their common ground: sign-in flow, stored secrets,
 * temporary JPEG copies, upload flags and the token request. A sign-in ends in one of two delegate
 * calls, success or failure. For an upload, prepareJPEGCopies exports each picture to a temporary
 * file, settles its metadata and puts the list into the upload context; temporaryFiles_ remembers
 * the names until the cleanup deletes them. Waiting for an answer is done by turning the current
 * run loop, so other callbacks can run inside such a call.
 */
#include "plugins/sharing/TevSNSMgr.h"

#include "plugins/sharing/TevSNSAddress.h"
#include "plugins/sharing/TevSNSLoginWindowController.h"
#include "plugins/sharing/TevSNSUploadContext.h"
#include "plugins/sharing/TevSNSUploadListController.h"

#include "platform/FreeName.h"
#include "platform/Path.h"
#include "platform/RunLoop.h"
#include "platform/secret/SecretStore.h"
#include "platform/ModalSession.h"
#include "platform/UserDefaults.h"
#include "sdk/batch/KVBatchProcessFileSaver.h"
#include "sdk/core/TevTemporaryFileManager.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/imaging/FileSave.h"
#include "sdk/imaging/ITevImage.h"
#include "sdk/imaging/TevImageProc.h"
#include "sdk/imaging/ZRImageFilter.h"
#include "sdk/ui/ZRAlertDialogController.h"
#include "sdk/ui/ZRProgress2DlgController.h"
#include "sdk/imaging/ZRExifInfo.h"
#include "sdk/operations/TevOperationQueue.h"
#include "sdk/plugin/ZRUtilsCheckURL.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"
#include "sdk/zknet/TevZKConnectionRequest.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

using snsaddress::text;

void TevSNSResponse::setResponseValue_forKey(const std::optional<pf::Value>& value, const std::string& key)
{
    if (key.empty())
        return;
    // A missing value deletes the entry, so reading the key afterwards gives nullopt.
    if (value)
        values_[key] = *value;
    else
        values_.erase(key);
}

std::optional<pf::Value> TevSNSResponse::responseValueForKey(const std::string& key) const
{
    const auto it = values_.find(key);
    if (it == values_.end())
        return std::nullopt;
    return it->second;
}

TevSNSMgr::TevSNSMgr() : connection_(std::make_shared<TevZKConnection>(this)) {}

TevSNSMgr::~TevSNSMgr()
{
    // The delegate goes first, so that cancelling cannot call back into a manager that is being
    // destroyed.
    connection_->setDelegate(nullptr);
    connection_->cancel();
}

void TevSNSMgr::login(pf::Object* argument)
{
    loginProcess_ = true;
    defaultLoginProcess(argument);
}

void TevSNSMgr::defaultLoginProcess(pf::Object*)
{
    // A service without a sign-in window of its own cannot sign anybody in.
    if (delegate_)
        delegate_->snsMgrFailedLogin(*this);
}

// With a token and a reachable network the delegate hears of success without any window; the token
// itself is not tried against the service here. Without a token, or with a connection failure
// below -999, the service's own sign-in process takes over.
void TevSNSMgr::loginWithStoredToken(pf::Object* argument, bool hasToken)
{
    loginProcess_ = true;
    if (hasToken) {
        std::string checkURL = pf::UserDefaults::standardUserDefaults().stringForKey(kTevUDInternetCheckURL);
        if (checkURL.empty())
            checkURL = kTevInternetCheckURLDefault;
        if (auto failure = ZRUtilsCheckURLConnection(checkURL); failure && failure->code < -999)
            return defaultLoginProcess(argument);
        if (delegate_)
            delegate_->snsMgrDidLogin(*this);
        return;
    }
    // keyStoreError_ holds the message of the last failed access to the secret store. It is empty
    // when the store worked and simply had no token, and then no alert is due.
    if (!keyStoreError_.empty() && !inUploadTask()) {
        // The token cannot be read: say why before asking to sign in again.
        ZRAlertDialogController a;
        a.doAlert(text("IDGM_KL3_KEY_STORE_UNAVAILABLE") + "\n" + keyStoreError_);
    }
    defaultLoginProcess(argument);
}

void TevSNSMgr::runLoginWindow(TevSNSLoginWindowController& window)
{
    // Only 1 means signed in; 0 and other modal responses count as failure. The window is closed
    // before the delegate is told, so whatever the delegate starts does not run beneath it.
    const bool ok = window.runModal() == 1;
    window.close();
    tellLoginResult(ok);
}

void TevSNSMgr::tellLoginResult(bool signedIn)
{
    if (!delegate_)
        return;
    if (signedIn)
        delegate_->snsMgrDidLogin(*this);
    else
        delegate_->snsMgrFailedLogin(*this);
}

std::shared_ptr<TevSNSSetting> TevSNSMgr::setting()
{
    // Made on first use. copyInto passes the pointer on, so a manager copied after this shares one
    // settings object with its copy.
    if (!setting_)
        setting_ = std::make_shared<TevSNSSetting>();
    return setting_;
}

std::string TevSNSMgr::temporarySubDirName() const
{
    // Returns a copy made under the lock, so the caller never reads a string that the setter is
    // just replacing.
    std::lock_guard lock(subDirLock_);
    return temporarySubDirName_;
}

void TevSNSMgr::setTemporarySubDirName(std::string name)
{
    std::lock_guard lock(subDirLock_);
    temporarySubDirName_ = std::move(name);
}

bool TevSNSMgr::makeTemporarySubDirectory()
{
    const std::string base = TevTemporaryFileManager::sharedTemporaryFileManager().temporaryDirectoryPath();
    if (base.empty())
        return false;
    // mkdtemp creates the folder and writes the unique name over the six X in place, which is why
    // the pattern is a changeable string. Only its last part is kept, for example "upload-a1B2c3";
    // temporaryFileForFile joins it to the base again.
    std::string pattern = base + "/upload-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        return false;
    setTemporarySubDirName(pf::path::lastComponent(pattern));
    return true;
}

std::string TevSNSMgr::temporaryFileForFile(const std::string& path)
{
    std::string folder = TevTemporaryFileManager::sharedTemporaryFileManager().temporaryDirectoryPath();
    if (folder.empty())
        return {};
    const std::string sub = temporarySubDirName();
    if (!sub.empty()) {
        // Only a name of the folder's own: never a way out of it.
        if (sub.find('/') != std::string::npos || sub == "." || sub == "..")
            return {};
        folder += "/" + sub;
        // An existing folder is the normal case, made by makeTemporarySubDirectory or by an
        // earlier file.
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
            return {};
    }
    // The source's extension is replaced: "/a/photo.tif" asks for "photo.jpg". Sources with the
    // same base name can meet here, hence the search for a free name.
    const std::string name = pf::path::withoutExtension(pf::path::lastComponent(path)) + ".jpg";
    const std::string free = pf::freeNameInFolder(folder, name);
    if (free.empty())
        return {};
    const std::string result = folder + "/" + free;
    // Noted before anything is written, so a failed or cancelled export is cleaned up too.
    temporaryFiles_.push_back(result);
    return result;
}

bool TevSNSMgr::cleanupForUploadWithSetting_uploadListController_uploadContext(TevSNSSetting&,
                                                                             TevSNSUploadListController*,
                                                                             TevSNSUploadContext&)
{
    // Results of unlink are ignored, since a noted file may never have been written. The subfolder
    // itself is left in place.
    for (const auto& f : temporaryFiles_)
        ::unlink(f.c_str());
    temporaryFiles_.clear();
    return true;
}

std::vector<std::string> TevSNSMgr::removeSNSUploadFlagOfFiles(const std::vector<std::string>& paths)
{
    std::vector<std::string> cleared;
    for (const auto& p : paths) {
        // Opened for writing, as the flag is changed in the file. A file that cannot be opened or
        // written is left out of the answer, so callers update only what really changed.
        auto exif = ZRExifInfo::initWithPath_readOnly(p, false);
        if (exif && exif->writeSNSUploadFlag(0))
            cleared.push_back(p);
    }
    return cleared;
}

void TevSNSMgr::removeSNSUploadFlagOfThumbs(const std::vector<std::shared_ptr<TevKV3Thumbnail>>& thumbs)
{
    std::vector<std::string> paths;
    for (const auto& t : thumbs)
        if (t)
            paths.push_back(t->fullPath());
    removeSNSUploadFlagOfFiles(paths);
}

// Clears the flag in the original files, not in the converted copies, then brings the thumbnails
// and the delegate into line with the files that succeeded. The delegate is called even if that
// list is empty.
void TevSNSMgr::removeSNSUploadFlagOfFileFromUploadListController(TevSNSUploadListController& list)
{
    std::vector<std::string> originals;
    for (std::size_t i = 0; i < list.count(); ++i)
        originals.push_back(list.originalFileAtIndex(i));
    const auto cleared = removeSNSUploadFlagOfFiles(originals);
    if (auto* pane = list.workPaneThumbView().get()) {
        for (const auto& p : cleared)
            if (auto t = pane->thumbnailWithPath_ignoreFilter(p, true))
                t->setSNSUploadFlag(0);
        pane->setNeedsDisplay();
    }
    if (delegate_)
        delegate_->snsMgr_didChangeSNSUploadFlagOfFilesInArray(*this, cleared);
}

void TevSNSMgr::cancelUploadTaskWithSNSMgrClass(const std::string& managerClassName)
{
    auto queue = TevOperationQueue::sharedQueue();
    if (!queue)
        return;
    // The queue may hold other kinds of operations, which the cast skips. Managers are compared by
    // class name rather than by pointer, so tasks working with a copy of the manager are found as
    // well.
    for (const auto& op : queue->uploadOperations())
        if (auto* task = dynamic_cast<TevSNSUploadOperation*>(op.get()))
            if (auto m = task->snsMgr(); m && m->className() == managerClassName && !task->isFinished())
                task->cancelUpload();
}

void TevSNSMgr::copyInto(TevSNSMgr& c) const
{
    c.delegate_ = delegate_;
    c.setting_ = setting_;
    c.loginProcess_ = loginProcess_;
    // Added to what the copy already lists. Both managers then name the same files, and a cleanup
    // by either one deletes them for both. The connection is not passed on, because each manager's
    // connection reports to its own manager.
    c.temporaryFiles_.insert(c.temporaryFiles_.end(), temporaryFiles_.begin(), temporaryFiles_.end());
    c.setTemporarySubDirName(temporarySubDirName());
}

std::shared_ptr<TevSNSMgr> TevSNSMgr::copy() const
{
    auto c = std::make_shared<TevSNSMgr>();
    copyInto(*c);
    return c;
}

std::optional<std::string> TevSNSMgr::storedSecret(const std::string& key) const
{
    // An unreadable store and an absent or empty secret both give nullopt; keyStoreError_ tells
    // them apart, and loginWithStoredToken relies on that.
    auto r = pf::SecretStore().readSecret(key);
    if (!r) {
        keyStoreError_ = r.error().message;
        return std::nullopt;
    }
    keyStoreError_.clear();
    if (!*r || (*r)->empty())
        return std::nullopt;
    return **r;
}

bool TevSNSMgr::storeSecret(const std::string& key, const std::optional<std::string>& value)
{
    const pf::SecretStore store;
    // An absent or empty value removes the entry, so storing nullopt is the way to forget a
    // secret.
    auto done = value && !value->empty() ? store.writeSecret(key, *value) : store.removeSecret(key);
    keyStoreError_ = done ? std::string() : done.error().message;
    return bool(done);
}

void TevSNSMgr::waitWhile(const std::function<bool()>& condition)
{
    // One pass at a time: the wait ends as soon as the answer that changes the condition
    // was handled (a run of a fixed slice added up to that slice to every request).
    auto& loop = pf::RunLoop::currentRunLoop();
    // The 0.05 second limit makes the condition get checked again even when no input arrives.
    while (condition())
        loop.acceptInputForMode_beforeDate(pf::kDefaultRunLoopMode, pf::dateWithTimeIntervalSinceNow(0.05));
}

bool TevSNSMgr::settlePreparedCopy(const std::string& copy, const std::string& original, const TevSNSSetting& setting)
{
    bool flagged = false;
    if (auto exif = ZRExifInfo::initWithPath_readOnly(copy, false)) {
        // Read before it is cleared, because the answer reports the flag that the copy brought
        // along. Only the lowest bit counts: 3 is flagged, 2 is not.
        flagged = (exif->snsUploadFlag() & 1) != 0;
        exif->writeSNSUploadFlag(0);
    }
    // The location removed, or the catalogue's (the user may have placed it on the map).
    if (setting.shouldRemoveGPSData())
        ZRExifInfo::removeLocationInfoFromFile(copy);
    else
        (void)KVBatchProcessFileSaver::updateLocationInfoOfFileWithDB_srcFile(copy, original);
    return flagged;
}

TevSNSMgr::Preparation::Preparation(const std::string& titleID, std::size_t total)
    : progress_(std::make_unique<ZRProgress2DlgController>()), total_(total)
{
    progress_->setWindowTitle(text(titleID));
    progress_->setMessage1(text("IDGZ_KL2_CONVERT_TO_JPEG"));
    progress_->setMessage3("0/" + std::to_string(total));
    progress_->setDoubleValue(0);
    // Opens a modal session instead of a blocking run, so the export loop keeps control and has to
    // call pump() for the window to react.
    session_ = progress_->showProgressWithCancel();
    pump();
}

TevSNSMgr::Preparation::~Preparation()
{
    close();
}

// Gives the progress window one turn and reports whether to go on. cancelled_ is never reset, so
// after one cancel each later call answers false and the session is not run again.
bool TevSNSMgr::Preparation::pump()
{
    if (!cancelled_ && session_ && pf::runModalSession(session_) != pf::kModalResponseContinue)
        cancelled_ = true;
    if (progress_->isCancel())
        cancelled_ = true;
    return !cancelled_;
}

void TevSNSMgr::Preparation::keep(const std::string& copy, const std::string& original, const TevSNSSetting& setting)
{
    files_.push_back(copy);
    // One flagged picture is enough to mark the whole batch.
    if (settlePreparedCopy(copy, original, setting))
        flagSeen_ = true;
    pump();
}

void TevSNSMgr::Preparation::advance(std::size_t done)
{
    progress_->setMessage3(std::to_string(done) + "/" + std::to_string(total_));
    // Called only from within the export loop, where total_ is at least 1, so the division holds.
    // One of four pictures gives 25.
    progress_->setDoubleValue(double(done) / double(total_) * 100.0);
    pump();
}

void TevSNSMgr::Preparation::close()
{
    // finish closes and the destructor closes again; the guard ends the modal session only once,
    // and also covers leaving early without finish.
    if (!open_)
        return;
    open_ = false;
    if (session_)
        pf::endModalSession(session_);
    progress_->CloseProgress();
}

bool TevSNSMgr::Preparation::finish(TevSNSUploadContext& context, bool lastOK)
{
    // The context is filled even after a cancel or a failure, so callers have to go by the
    // returned value. An empty batch counts as failure.
    context.setSnsUploadFlagFileIsAvailable(flagSeen_);
    context.setUploadFileArray(files_);
    close();
    return !cancelled_ && lastOK && !files_.empty();
}

// Exports the pane's pictures one after another through the service's exporter, stopping at the
// first failure or cancel. Runs on the caller's thread and keeps the progress window alive between
// pictures.
bool TevSNSMgr::prepareJPEGCopies(TevSNSSetting& setting, TevSNSUploadListController* list, TevSNSUploadContext& context,
                                  const std::string& titleID, const JPEGExporter& exporter)
{
    if (!list)
        return false;
    const auto paneThumbs = list->workPaneThumbView()->getAllThumbObj();
    const std::size_t n = paneThumbs.size();
    Preparation run(titleID, n);
    bool lastOK = true;
    const bool embed = pf::UserDefaults::standardUserDefaults().boolForKey("zrUDOptionSaveProfileKey");
    const bool correction = setting.shouldDoAutoImageCorrection();
    for (std::size_t i = 0; i < n && !run.cancelled() && lastOK; ++i) {
        const auto& thumb = paneThumbs[i];
        // Corrected pictures start from the camera's original.
        const std::string source = correction ? thumb->fullPath() : list->fileAtIndex(i);
        const std::string dst = temporaryFileForFile(source);
        // The exporter is not called without a destination. Rotation is looked up by the
        // original's path even if the source is another file, while the crop area goes by index.
        lastOK = !dst.empty() && exporter(source, dst, correction, list->rotationAngleOfFile(thumb->fullPath()),
                                          list->cropAreaAtIndex(i), embed);
        // An export can take long, so the window gets its turn before the copy is kept. After a
        // cancel the file stays out of the upload list but remains in temporaryFiles_ for the
        // cleanup.
        if (lastOK && run.pump())
            run.keep(dst, thumb->fullPath(), setting);
        if (!run.cancelled())
            run.advance(i + 1);
    }
    const bool ok = run.finish(context, lastOK);
    // A user who cancelled needs no error message. An empty pane does get one, since finish
    // requires at least one file. The progress window is already closed by then.
    if (!run.cancelled() && !ok) {
        ZRAlertDialogController a;
        a.doAlert(text("IDGM_FAILED_TO_CONVERT_FORMAT"));
    }
    return ok;
}

TevImageRef TevSNSMgr::loadImage(const std::string& path, bool autoImageCorrection)
{
    return KVBatchProcessFileSaver::imageForExportWithContentsOfFile_autoImageCorrection(path, autoImageCorrection);
}

TevImageRef TevSNSMgr::cropImage(TevImageRef image, const pf::Rect& crop)
{
    // An area without width or height means no crop, and the picture goes back unchanged.
    if (!image || crop.width() <= 0 || crop.height() <= 0)
        return image;
    return ZRImageFilter::trimmingImage_withArea(image, crop);
}

bool TevSNSMgr::rotateImageObject_angle(ITevImage* image, int angle)
{
    if (!image)
        return false;
    if (angle % 360 == 0)
        return true;
    // The % operator keeps the sign, so a turn to the left is brought into 0 to 359 first: -90
    // becomes 270, and 450 becomes 90.
    const int turn = ((angle % 360) + 360) % 360;
    return TevIP2_RightAngledRotate(nullptr, image, turn, 0) == kTevOK;
}

bool TevSNSMgr::resizeImageObject_imageSize(ITevImage* image, int side)
{
    if (!image || side <= 0)
        return false;
    const int w = image->GetWidth(), h = image->GetHeight();
    if (w <= 0 || h <= 0)
        return false;
    const bool wide = w >= h;
    const int longer = wide ? w : h, shorter = wide ? h : w;
    // The longer side becomes exactly the given length and the shorter follows in proportion: 4000
    // x 3000 with 1000 gives 1000 x 750. The minimum of 1 matters for strips, as 5000 x 2 would
    // round to a height of 0. Smaller pictures are enlarged, since nothing here compares the
    // sizes.
    const int scaled = std::max(1, int(std::lround(double(shorter) * side / longer)));
    return TevIP2_Resize(nullptr, image, wide ? side : scaled, wide ? scaled : side, 2) == kTevOK;
}

bool TevSNSMgr::saveJPEG(ITevImage* image, const std::string& src, const std::string& dst, bool embedProfile)
{
    auto bitmap = image ? ZRImageFilter::bitmapImageRepWithITevImage(image) : nullptr;
    if (!bitmap)
        return false;
    FileSave saver;
    // The saver answers 0 for success, which becomes true here.
    return saver.saveAsExifJpegFromBitmapRep_atSrcPath_atDstPath_quality_atomically_embedProfile_keepFaceTag(
               bitmap, src, dst, 0.99f, true, embedProfile, true) == 0;
}

// Posts the form and waits for the answer, so it returns only when the request is settled. The
// form is sent as it is and must already be encoded by the caller.
std::optional<std::string> TevSNSMgr::exchangeForAccessToken(const std::string& endpoint, const std::string& form,
                                                            std::int32_t type)
{
    auto request = TevZKConnectionRequest::connectionRequestWithURL_httpBody_contentType(
        endpoint, pf::Data(form.begin(), form.end()), "application/x-www-form-urlencoded");
    request->setHttpMethod("POST");
    request->setTransactionType(type);
    auto response = std::make_shared<TevSNSResponse>();
    // The same response object travels with the request and is watched below; that is how the
    // answer gets back to this call.
    request->setUserInfo(response);
    connection_->request_highPriority(request, true);
    // Status 0 means still open. Every way a request can end has to set another status, or this
    // wait does not return.
    waitWhile([&] { return response->status() == 0; });
    // Only status 1 with a text value under the key counts; a missing token or one of another type
    // gives nullopt, like a failed request.
    if (response->status() == 1)
        if (auto token = response->responseValueForKey("access_token"); token && token->isString())
            return token->stringValue();
    return std::nullopt;
}

void TevSNSStreamingMgr::streamInitializeToWrite(TevReadStream&)
{
    if (running_)
        running_->setProgressValuePerFile(0);
}

void TevSNSStreamingMgr::streamDidWrite(TevReadStream&, std::int64_t written, std::int64_t total)
{
    // A total of 0 or less would give no usable percentage and is skipped. Multiplying first keeps
    // the fraction: 512 of 2048 gives 25, while dividing first would give 0.
    if (running_ && total > 0)
        running_->setProgressValuePerFile(std::int32_t(written * 100 / total));
}

void TevSNSStreamingMgr::streamDidError(TevReadStream&, const pf::Error&)
{
    // The transfer is stopped even if no upload is noted in running_; only the status needs one.
    connection()->cancel();
    if (running_)
        running_->setStatus(2);
}
