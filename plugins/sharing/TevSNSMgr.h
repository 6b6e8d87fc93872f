// TevSNSMgr: the base of the services' managers. It fixes the contract between the
// sharing function, its upload tasks and a service (sign-in, information, validation,
// preparation, upload, clean-up) and gives every service the same helpers: the
// connection it sends through, temporary JPEG files in a private folder of the run,
// and clearing the upload flag of files that reached the service.
//
// TevSNSMgrDelegate hears the manager (the plug-in, or the upload task running a
// copy); every call is optional. TevSNSResponse carries one answer of a service.
#pragma once

#include "plugins/sharing/TevSNSSetting.h"

#include "platform/ModalSession.h"
#include "platform/Object.h"
#include "platform/Value.h"
#include "sdk/imaging/TevImage.h"
#include "sdk/zknet/TevReadStream.h"
#include "sdk/zknet/TevZKConnection.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class TevSNSMgr;
class TevSNSLoginWindowController;
class TevSNSUploadContext;
class TevSNSUploadListController;
class TevKV3Thumbnail;
class ZRProgress2DlgController;
class ITevImage;

class TevSNSMgrDelegate {
public:
    virtual ~TevSNSMgrDelegate() = default;
    virtual void snsMgrDidLogin(TevSNSMgr&) {}
    virtual void snsMgrFailedLogin(TevSNSMgr&) {}
    virtual void snsMgrDidCollectInformation(TevSNSMgr&) {}
    virtual void snsMgr_didChangeSNSUploadFlagOfFilesInArray(TevSNSMgr&, const std::vector<std::string>&) {}
    virtual void snsMgrFailed(TevSNSMgr&) {}
};

class TevSNSResponse : public pf::Object {
public:
    std::string className() const override { return "TevSNSResponse"; }
    std::int32_t status() const { return status_; }
    void setStatus(std::int32_t s) { status_ = s; }
    std::int32_t code() const { return code_; }
    void setCode(std::int32_t c) { code_ = c; }
    const pf::Dictionary& responseValues() const { return values_; }
    // No value removes the key; an empty key does nothing.
    void setResponseValue_forKey(const std::optional<pf::Value>& value, const std::string& key);
    std::optional<pf::Value> responseValueForKey(const std::string& key) const;
    const pf::ObjectRef& userInfo() const { return userInfo_; }
    void setUserInfo(pf::ObjectRef info) { userInfo_ = std::move(info); }

private:
    std::int32_t status_ = 0, code_ = 0;
    pf::Dictionary values_;
    pf::ObjectRef userInfo_;
};

class TevSNSMgr : public pf::Object, public TevZKConnectionDelegate {
public:
    TevSNSMgr();
    ~TevSNSMgr() override;
    std::string className() const override { return "TevSNSMgr"; }

    // --- The contract ---
    virtual void login(pf::Object* argument);
    virtual void defaultLoginProcess(pf::Object* argument);
    // Must end with snsMgrDidCollectInformation to the delegate.
    virtual void beginCollectInformation() {}
    virtual bool checkLoginStatus() { return true; }
    virtual bool isValidSetting_uploadListController_canInteract(TevSNSSetting&, TevSNSUploadListController*, bool)
    {
        return false;
    }
    virtual bool prepareForUploadWithSetting_uploadListController_uploadContext(TevSNSSetting&,
                                                                              TevSNSUploadListController*,
                                                                              TevSNSUploadContext&)
    {
        return true;
    }
    virtual bool shouldUseUploadTask() const { return false; }
    virtual void uploadWithSetting_uploadListController_uploadContext(TevSNSSetting&, TevSNSUploadListController*,
                                                                     TevSNSUploadContext&)
    {
    }
    // Deletes the run's temporary files; YES.
    bool cleanupForUploadWithSetting_uploadListController_uploadContext(TevSNSSetting&, TevSNSUploadListController*,
                                                                      TevSNSUploadContext&);
    virtual std::optional<std::string> completePageURL() const { return std::nullopt; }
    // Dictionaries whose "extensions" list the accepted extensions; none: every type.
    virtual std::optional<pf::Array> thumbnailViewDisplayTypesArray() const { return std::nullopt; }
    virtual void logout(pf::Object*) {}
    // A manager of the same class with its own connection and file list, sharing the
    // setting; not in a task and not failed.
    virtual std::shared_ptr<TevSNSMgr> copy() const;

    // --- Helpers ---
    // A new path for a JPEG named after the file, in the run's folder; recorded for
    // the clean-up. No file is made. Empty when no folder can be made.
    std::string temporaryFileForFile(const std::string& path);
    // A private folder (0700) for this run's files in the application's temporary
    // folder; its name becomes temporarySubDirName. False when it cannot be made.
    bool makeTemporarySubDirectory();
    // Writes upload flag 0 into each file; answers the files whose flag it cleared.
    std::vector<std::string> removeSNSUploadFlagOfFiles(const std::vector<std::string>& paths);
    void removeSNSUploadFlagOfThumbs(const std::vector<std::shared_ptr<TevKV3Thumbnail>>& thumbs);
    void removeSNSUploadFlagOfFileFromUploadListController(TevSNSUploadListController& list);
    // Cancels every upload task of the shared queue whose manager is of this class.
    void cancelUploadTaskWithSNSMgrClass(const std::string& managerClassName);
    // The system key store: none for a missing or empty entry (keyStoreError says why
    // when the store could not answer); writing none or empty removes the entry.
    std::optional<std::string> storedSecret(const std::string& key) const;
    bool storeSecret(const std::string& key, const std::optional<std::string>& value);
    // Why the last key-store call failed, or empty.
    const std::string& keyStoreError() const { return keyStoreError_; }

    // --- Accessors ---
    TevSNSMgrDelegate* delegate() const { return delegate_; }
    void setDelegate(TevSNSMgrDelegate* d) { delegate_ = d; }
    const std::shared_ptr<TevZKConnection>& connection() const { return connection_; }
    std::shared_ptr<TevSNSSetting> setting();
    void setSetting(std::shared_ptr<TevSNSSetting> s) { setting_ = std::move(s); }
    bool isLoginProcess() const { return loginProcess_; }
    void setIsLoginProcess(bool v) { loginProcess_ = v; }
    const std::vector<std::string>& temporaryFiles() const { return temporaryFiles_; }
    void setTemporaryFiles(std::vector<std::string> f) { temporaryFiles_ = std::move(f); }
    bool inUploadTask() const { return inUploadTask_; }
    void setInUploadTask(bool v) { inUploadTask_ = v; }
    bool hasFailed() const { return hasFailed_; }
    void setHasFailed(bool v) { hasFailed_ = v; }
    std::string temporarySubDirName() const;
    void setTemporarySubDirName(std::string name);

    // --- Preparation of JPEG copies ---
    // Writes the picture of src, corrected when asked, turned and sized by the exporter, to dst.
    using JPEGExporter = std::function<bool(const std::string& src, const std::string& dst, bool autoImageCorrection,
                                            int angle, const pf::Rect& crop, bool embedProfile)>;
    // Every picture of the list's work pane becomes a temporary JPEG under a modal
    // progress with cancel: the upload flag cleared, the location removed when asked.
    // YES when nothing was cancelled or failed and the list of copies is not empty;
    // a failure (not a cancel) is told.
    bool prepareJPEGCopies(TevSNSSetting& setting, TevSNSUploadListController* list, TevSNSUploadContext& context,
                           const std::string& titleID, const JPEGExporter& exporter);
    // The picture with its orientation applied, developed when needed and corrected when
    // asked; none when unreadable.
    static TevImageRef loadImage(const std::string& path, bool autoImageCorrection = false);
    // The picture cut to the rectangle (its pixels, origin top left) when it has a size;
    // none when the cut fails.
    static TevImageRef cropImage(TevImageRef image, const pf::Rect& crop);
    // Turns by a multiple of 90 degrees; nothing for a multiple of 360.
    static bool rotateImageObject_angle(ITevImage* image, int angle);
    // Fits the longer side into side pixels (also enlarging), the shorter rounded.
    static bool resizeImageObject_imageSize(ITevImage* image, int side);
    // Writes an Exif JPEG of quality 0.99 with the source's Exif data.
    static bool saveJPEG(ITevImage* image, const std::string& src, const std::string& dst, bool embedProfile);

protected:
    // The modal progress of a preparation ("Converting to JPEG", "done/total", a cancel
    // button) and the copies made under it.
    class Preparation {
    public:
        Preparation(const std::string& titleID, std::size_t total);
        ~Preparation();
        // One pass of the modal session; false once the user has cancelled.
        bool pump();
        bool cancelled() const { return cancelled_; }
        void cancel() { cancelled_ = true; }
        const pf::ModalSessionRef& session() const { return session_; }
        // Keeps a finished copy of original (settlePreparedCopy), then a pass.
        void keep(const std::string& copy, const std::string& original, const TevSNSSetting& setting);
        // "done/total" and the bar, then a pass.
        void advance(std::size_t done);
        // Ends the session and closes the progress.
        void close();
        // Closes and hands the copies and the upload flag to the context; YES when
        // nothing was cancelled, the last step succeeded and a copy exists.
        bool finish(TevSNSUploadContext& context, bool lastOK);

    private:
        std::unique_ptr<ZRProgress2DlgController> progress_;
        pf::ModalSessionRef session_;
        std::size_t total_ = 0;
        bool cancelled_ = false, flagSeen_ = false, open_ = true;
        std::vector<std::string> files_;
    };

    // With a stored token the sign-in goes on at once unless the network is down;
    // without one (a key store that cannot answer is told first) defaultLoginProcess runs.
    void loginWithStoredToken(pf::Object* argument, bool hasToken);
    // Runs the sign-in window modally, closes it and tells the delegate how it ended.
    void runLoginWindow(TevSNSLoginWindowController& window);
    // Tells the delegate that the sign-in succeeded or failed.
    void tellLoginResult(bool signedIn);
    // A prepared copy loses the upload flag, and its location or takes the catalogue's
    // one of the original; answers whether the copy carried the flag.
    static bool settlePreparedCopy(const std::string& copy, const std::string& original, const TevSNSSetting& setting);
    // Runs the current thread's run loop in short slices while the condition holds.
    static void waitWhile(const std::function<bool()>& condition);
    // Posts the form to a token endpoint as a request of the type and waits for its
    // answer (the manager's handler fills the request's TevSNSResponse); the answer's
    // "access_token", or none.
    std::optional<std::string> exchangeForAccessToken(const std::string& endpoint, const std::string& form,
                                                      std::int32_t type);
    // Fills a fresh copy with the base's fields.
    void copyInto(TevSNSMgr& copy) const;

private:
    TevSNSMgrDelegate* delegate_ = nullptr;
    std::shared_ptr<TevZKConnection> connection_;
    std::shared_ptr<TevSNSSetting> setting_;
    bool loginProcess_ = false;
    std::vector<std::string> temporaryFiles_;
    std::atomic<bool> inUploadTask_{false}, hasFailed_{false};
    mutable std::string keyStoreError_;
    mutable std::mutex subDirLock_;
    std::string temporarySubDirName_;
};

// A manager that streams its upload bodies: the running upload's per-file progress
// follows the written bytes, and a body that cannot be read cancels the connection and
// fails the upload.
class TevSNSStreamingMgr : public TevSNSMgr, public TevReadStreamDelegate {
public:
    void streamInitializeToWrite(TevReadStream&) override;
    void streamDidWrite(TevReadStream&, std::int64_t written, std::int64_t total) override;
    void streamDidError(TevReadStream&, const pf::Error&) override;

protected:
    // The upload being sent, heard by the body's stream.
    std::shared_ptr<TevSNSUploadContext> running_;
};
