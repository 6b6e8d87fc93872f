// KVRawDevPluginFileSaver: develops a list of RAW files with their parameters and
// saves each as JPEG or TIFF on a thread of its own; and the save filter chain's
// operations (forwards to the engine's one chain).
//
// Save items are dictionaries: "kKVRawDevPluginSourceFilePath",
// "kKVRawDevPluginDestFilePath", "kKVRawDevPluginFileFormat" (required; 0 JPEG with
// Exif, 1 JPEG, 2 TIFF with Exif, 3 TIFF 8 bits, 8 TIFF 16 bits; 4, the platform's
// PICT, and any other value fail with -50), "kKVRawDevPluginDevelopParameter",
// "kKVRawDevPluginJpegQuality" (0.99 when missing), "kKVRawDevPluginResolutionType"
// (1 per centimetre, else per inch), "kKVRawDevPluginResolution" and
// "kKVRawDevPluginIPTCData". Every file takes 20 progress units. Each file is written
// through a checked temporary file: a failure leaves no partial file behind.
//
// Condition: 0 idle, 1 running, 2 cancel asked. A cancel ends the decode of the
// current item within a block (the decoder's progress object answers stop) and the
// job after it. Delegate calls run on the save thread under the delegate lock.
//
// As a job of the background job window (KVAsyncProcessJob) it runs when the
// window starts it, stops between files while the window is paused or cancelled
// and goes on from the next file when run again; each failed file is announced.
#pragma once

#include "platform/Object.h"
#include "platform/Result.h"
#include "platform/Value.h"
#include "plugins/rawdevelop/KVConditionLock.h"
#include "sdk/asyncprocess/KVAsyncProcessJob.h"
#include "sdk/rawdevcontrol/KVFilterImage.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class TevImgProperty;
class TevRawProcedure;
class KVRawDevPluginFileSaver;

// What the job tells its delegate; every hook is optional.
struct KVRawDevPluginFileSaverDelegate {
    std::function<void(KVRawDevPluginFileSaver&, const pf::Array&)> willProcessAllItems, didProcessAllItems;
    std::function<void(KVRawDevPluginFileSaver&, const pf::Value&)> willProcessItem, didProcessItem;
    // Answers whether the job goes on.
    std::function<bool(KVRawDevPluginFileSaver&, const pf::Value&, const pf::Error&)> failedToProcessItem;
};

// The decoder's progress call-back: reference-counted, forwarding to the job.
class KVRawDevPluginFileSaverProgress {
public:
    static constexpr const char* kIID = "FC18B81A-8FA3-4A6F-82B6-811101F60F02";
    explicit KVRawDevPluginFileSaverProgress(KVRawDevPluginFileSaver* delegate) : delegate_(delegate) {}
    // 0 with the object (one more reference) for its own identifier; 0x80000004
    // for another; 0x80000003 without an output.
    uint32_t QueryInterface(const std::string& iid, KVRawDevPluginFileSaverProgress** out);
    uint32_t AddRef() { return ++count_; }
    uint32_t Release();
    // Non-zero: stop.
    uint32_t EnterProgress(uint32_t total);
    uint32_t Progress(uint32_t count);
    uint32_t ExitProgress();
    void SetDelegate(KVRawDevPluginFileSaver* delegate) { delegate_ = delegate; }
    KVRawDevPluginFileSaver* delegate() const { return delegate_; }

private:
    ~KVRawDevPluginFileSaverProgress() = default;
    KVRawDevPluginFileSaver* delegate_;
    std::atomic<uint32_t> count_{1};
};

class KVRawDevPluginFileSaver : public pf::Object, public KVAsyncProcessJob {
public:
    static constexpr const char* kSourceFilePath = "kKVRawDevPluginSourceFilePath";
    static constexpr const char* kDestFilePath = "kKVRawDevPluginDestFilePath";
    static constexpr const char* kDevelopParameter = "kKVRawDevPluginDevelopParameter";
    static constexpr const char* kFileFormat = "kKVRawDevPluginFileFormat";
    static constexpr const char* kJpegQuality = "kKVRawDevPluginJpegQuality";
    static constexpr const char* kResolutionType = "kKVRawDevPluginResolutionType";
    static constexpr const char* kResolution = "kKVRawDevPluginResolution";
    static constexpr const char* kIPTCData = "kKVRawDevPluginIPTCData";
    static constexpr const char* kSaveProfileDefaultsKey = "zrUDOptionSaveProfileKey";
    static constexpr const char* kSavePostProcessNotification = "zrSavePostProcessNotification";
    static constexpr int kUnitsPerFile = 20;
    static constexpr int kParameterError = -50;
    static constexpr const char* kCompleteMessageID = "IDGZ_KV2_PROCESS_RAW_DEVELOP";

    KVRawDevPluginFileSaver();
    ~KVRawDevPluginFileSaver() override;
    std::string className() const override { return "KVRawDevPluginFileSaver"; }

    bool setItemsArray(const pf::Array& items);
    bool setDelegate(std::shared_ptr<KVRawDevPluginFileSaverDelegate> delegate);
    // Starts the save thread; YES. The job must be held by a shared pointer.
    bool doSaveProcess();
    bool cancelRemainingItems();
    bool isRunning() const { return threadCondition_.condition() == 1; }
    // Waits for the save thread to end (up to the limit); YES when it did.
    bool waitUntilDone(double seconds);
    void setShowProgressWindow(bool show) { showProgressWindow_ = show; }
    bool isShowProgressWindow() const { return showProgressWindow_; }
    void setIPTCData(const pf::Data& data) { saveIPTCData_ = data; }
    void setBuryIPTCInfoFlag(bool flag) { buryIPTCFlag_ = flag; }
    void setCancelFlagFromProgressDialog(bool flag) { cancelFlagFromProgressDialog_ = flag; }
    // Whether saved files carry their colour profile; from "zrUDOptionSaveProfileKey" (not 0) when made.
    void setEmbedColorProfile(bool embed) { embedProfile_ = embed; }

    // Job answers.
    pf::Date shootingDateAndTime() const override { return shootingDateAndTime_; }
    std::string detail() const override;
    int32_t status() const override;
    int numberOfFiles() const override;
    int32_t numberOfErrorFiles() const { return numOfErrFiles_; }
    float progressValue() const { return progressValue_; }
    bool isCancel() const override { return isCancel_; }
    bool cancelJob() override;
    bool runJob() override;
    std::string completeMessage() const override;
    void setAsyncProcessWindowController(KVAsyncProcessWindowController* controller) override
    {
        asyncProcessWindowController_ = controller;
    }
    KVAsyncProcessWindowController* asyncProcessWindowController() const override
    {
        return asyncProcessWindowController_;
    }
    // Counts a failed file and posts kKVAsyncProcessJobFailedTaskNotification.
    void incrementErrFile();

    // Progress, from the call-back object on the save thread; non-zero: stop.
    uint32_t enterProgressWithTotalCount(uint32_t n);
    uint32_t progressWithCount(uint32_t k);
    uint32_t exitProgress();

    // YES when the picture's geometry changes: distortion correction, resize, or
    // trimming of type 10 or 11.
    static bool checkParamsForFaceTag(const pf::Value& parameters);
    // The save filter chain and its builders.
    static KVFilterImageRef createFilterImageFromParams_angle_imgProperty_rawProc_subSampling(
        const pf::Value& parameters, int32_t angle, const TevImgProperty* property, TevRawProcedure* procedure,
        int32_t subSampling);

    // Processes one item on the calling thread; answers whether the job goes on.
    bool processItem(const pf::Value& item);

private:
    void saveThread();
    template <class F>
    void tellDelegate(const F& call);
    // The job window's state (0 when there is none); stops between files when not 0.
    int windowState() const;
    void reloadWindow() const;

    pf::Array itemsArray_;
    std::timed_mutex delegateLock_;
    std::shared_ptr<KVRawDevPluginFileSaverDelegate> delegate_;
    KVConditionLock threadCondition_{0};
    std::atomic<int32_t> curFileProgressTotalCount_{0};
    std::atomic<float> curFileProgressStartPos_{0};
    bool showProgressWindow_ = true;
    std::atomic<float> progressValue_{0};
    std::atomic<bool> isCancel_{false};
    pf::Data saveIPTCData_;
    bool buryIPTCFlag_ = false;
    std::atomic<int32_t> numOfErrFiles_{0};
    std::size_t index_ = 0;
    std::atomic<bool> cancelFlagFromProgressDialog_{false};
    bool embedProfile_ = true;
    pf::Date shootingDateAndTime_;
    std::atomic<KVAsyncProcessWindowController*> asyncProcessWindowController_{nullptr};
    std::mutex threadLock_;
    std::condition_variable threadDone_;
    bool threadRunning_ = false;
};
