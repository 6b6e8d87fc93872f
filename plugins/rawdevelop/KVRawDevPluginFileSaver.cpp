/*
 * Develops a list of RAW files one after another on a detached thread and writes each as a JPEG or
 * TIFF. doSaveProcess starts saveThread, which hands each item to processItem to be decoded,
 * turned, filtered and saved. Decoder ticks travel through the progress object into
 * progressWithCount, whose answer tells the decoder whether to go on. threadCondition_ carries the
 * state between threads: 0 is idle, 1 running, 2 a stop asked for. index_ outlives a run, so a
 * stopped list resumes where it left off until setItemsArray puts in a different one.
 */
#include "plugins/rawdevelop/KVRawDevPluginFileSaver.h"

#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "sdk/asyncprocess/KVAsyncProcessWindowController.h"
#include "sdk/core/ZRFormatString.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/imaging/FileSave.h"
#include "sdk/imaging/ZRImageFilter.h"
#include "sdk/imaging/ZRImagingInternal.h"
#include "sdk/imaging/ZRRawDevelopSettings.h"
#include "sdk/rawdevcontrol/KVRawDevControl.h"
#include "sdk/rawdevcontrol/KVRawDevEngine.h"
#include "sdk/rawdevcontrol/KVRawDevSaveChain.h"
#include "sdk/rawdevcontrol/TevRawProcedure.h"

#include <cerrno>
#include <cmath>
#include <thread>

namespace {
using Seconds = KVConditionLock::Seconds;
const Seconds kLimit{5.0};

// The table's text, or the ID where the table has none.
std::string text(const char* id)
{
    std::string t = ZRLocalize::getLocalizeObject()->getLocalizedString(id);
    return t.empty() || t == ZRLocalize::kMissingText ? std::string(id) : t;
}
} // namespace

// A successful query takes a reference that the caller must give back with Release. An unknown iid
// clears the out pointer, so the caller is not left with an old value.
uint32_t KVRawDevPluginFileSaverProgress::QueryInterface(const std::string& iid, KVRawDevPluginFileSaverProgress** out)
{
    if (!out)
        return kTevErrInvalidArg;
    if (iid != kIID) {
        *out = nullptr;
        return kTevErrNoInterface;
    }
    AddRef();
    *out = this;
    return kTevOK;
}

uint32_t KVRawDevPluginFileSaverProgress::Release()
{
    // The count is kept in a local because no member may be read once the object has deleted
    // itself. Objects of this class must therefore come from new, as in processItem.
    const uint32_t left = --count_;
    if (left == 0)
        delete this;
    return left;
}

uint32_t KVRawDevPluginFileSaverProgress::EnterProgress(uint32_t total)
{
    // Zero means go on, so without a delegate the work is never asked to stop.
    return delegate_ ? delegate_->enterProgressWithTotalCount(total) : 0;
}

uint32_t KVRawDevPluginFileSaverProgress::Progress(uint32_t count)
{
    return delegate_ ? delegate_->progressWithCount(count) : 0;
}

uint32_t KVRawDevPluginFileSaverProgress::ExitProgress() { return delegate_ ? delegate_->exitProgress() : 0; }

KVRawDevPluginFileSaver::KVRawDevPluginFileSaver()
    : embedProfile_(pf::UserDefaults::standardUserDefaults().integerForKey(kSaveProfileDefaultsKey) != 0),
      shootingDateAndTime_(pf::Date::now())
{
}

KVRawDevPluginFileSaver::~KVRawDevPluginFileSaver() { cancelRemainingItems(); }

bool KVRawDevPluginFileSaver::setItemsArray(const pf::Array& items)
{
    // An equal list keeps index_, so setting the same items again does not restart them. A
    // different list is taken only once the running save has stopped; if that times out, the old
    // list stays and the answer is false.
    if (items == itemsArray_)
        return true;
    if (!cancelRemainingItems())
        return false;
    itemsArray_ = items;
    index_ = 0;
    return true;
}

bool KVRawDevPluginFileSaver::setDelegate(std::shared_ptr<KVRawDevPluginFileSaverDelegate> delegate)
{
    if (!delegateLock_.try_lock_for(std::chrono::seconds(5)))
        return false;
    delegate_ = std::move(delegate);
    delegateLock_.unlock();
    return true;
}

// The lock is held for the whole call, so another thread cannot replace the delegate in the middle
// of a callback; its setDelegate waits up to five seconds and then answers false. If the lock is
// not had here, the callback is skipped.
template <class F>
void KVRawDevPluginFileSaver::tellDelegate(const F& call)
{
    if (!delegateLock_.try_lock_for(std::chrono::seconds(5)))
        return;
    if (delegate_)
        call(*delegate_);
    delegateLock_.unlock();
}

bool KVRawDevPluginFileSaver::doSaveProcess()
{
    {
        // The flag is tested and set under one lock, so two quick calls start one thread. The
        // second call also answers true, as the save is already under way.
        std::lock_guard g(threadLock_);
        if (threadRunning_)
            return true;
        threadRunning_ = true;
    }
    // Marked running before the thread starts: a cancel right away reaches it.
    if (threadCondition_.lockBeforeDelay(kLimit))
        threadCondition_.unlockWithCondition(1);
    // The thread holds a shared pointer to this object, which keeps it alive until saveThread
    // returns. The saver must itself be owned by a shared_ptr, or shared_from_this throws.
    std::thread([self = shared_from_this(), this] { (void)self; saveThread(); }).detach();
    return true;
}

bool KVRawDevPluginFileSaver::waitUntilDone(double seconds)
{
    // Answers true at once if no save is running, and false if the time runs out first.
    std::unique_lock g(threadLock_);
    return threadDone_.wait_for(g, std::chrono::duration<double>(seconds), [this] { return !threadRunning_; });
}

// Asks the thread to stop by setting 2, then waits for the 0 that saveThread sets as it ends. On a
// timeout the answer is false but the 2 remains, so the thread still stops at its next check.
// Called from the save thread itself, for instance in a delegate callback, it could only time out,
// since that thread would be waiting for itself.
bool KVRawDevPluginFileSaver::cancelRemainingItems()
{
    if (!threadCondition_.lockBeforeDelay(kLimit))
        return false;
    if (threadCondition_.condition() == 0) {
        threadCondition_.unlock();
        return true;
    }
    threadCondition_.unlockWithCondition(2);
    if (!threadCondition_.lockWhenCondition_beforeDelay(0, kLimit))
        return false;
    threadCondition_.unlock();
    isCancel_ = true;
    return true;
}

bool KVRawDevPluginFileSaver::cancelJob()
{
    // The delegate is dropped after the cancel, so it can still hear didProcessAllItems from the
    // ending thread. It is dropped even when the cancel timed out; the answer reports the cancel
    // alone.
    const bool ok = cancelRemainingItems();
    setDelegate(nullptr);
    return ok;
}

bool KVRawDevPluginFileSaver::runJob()
{
    doSaveProcess();
    return true;
}

int KVRawDevPluginFileSaver::numberOfFiles() const { return int(itemsArray_.size()); }

std::string KVRawDevPluginFileSaver::detail() const { return text("IDGZ_RAW_DEVELOP"); }

std::string KVRawDevPluginFileSaver::completeMessage() const
{
    return ZRFormatString(text(kCompleteMessageID), {numberOfFiles()});
}

void KVRawDevPluginFileSaver::incrementErrFile()
{
    ++numOfErrFiles_;
    pf::NotificationCenter::defaultCenter().postNotification(
        pf::Notification(kKVAsyncProcessJobFailedTaskNotification, this));
}

int KVRawDevPluginFileSaver::windowState() const
{
    // The pointer is loaded once, so the null test and the call use the same value even if another
    // thread changes it in between.
    auto* window = asyncProcessWindowController_.load();
    return window ? window->procState() : 0;
}

void KVRawDevPluginFileSaver::reloadWindow() const
{
    if (auto* window = asyncProcessWindowController_.load())
        window->reloadData();
}

// A finished list answers 100, or the negated error count if files failed: two failures give -2.
// Until then it is the rounded percentage, so two of four files done give 50. An empty list counts
// as finished, which also avoids dividing by zero.
int32_t KVRawDevPluginFileSaver::status() const
{
    const std::size_t n = itemsArray_.size();
    const int32_t percent = n ? int32_t(std::lround(progressValue_ / float(n * kUnitsPerFile) * 100.0f)) : 100;
    if (percent >= 100 || n == 0)
        return numOfErrFiles_ ? -numOfErrFiles_ : 100;
    return percent;
}

uint32_t KVRawDevPluginFileSaver::enterProgressWithTotalCount(uint32_t n)
{
    // One more than the announced total is stored, so the last tick stays short of a full file.
    // With n = 100 the total is 101, and k = 100 gives 100/101 of kUnitsPerFile, rounded down.
    curFileProgressTotalCount_ = int32_t(n + 1);
    curFileProgressStartPos_ = progressValue_.load();
    return threadCondition_.condition() == 1 ? 0 : 1;
}

uint32_t KVRawDevPluginFileSaver::progressWithCount(uint32_t k)
{
    const float step = float(curFileProgressTotalCount_) / float(kUnitsPerFile);
    const float start = curFileProgressStartPos_;
    // Progress is set from the file's start position rather than added up, so repeated or late
    // ticks do no harm. The cap of 19 applies to decoding; processItem sets the full kUnitsPerFile
    // when the file is over.
    progressValue_ = step == 0 ? start + kUnitsPerFile : start + std::min(float(int(float(k) / step)), 19.0f);
    reloadWindow();
    return threadCondition_.condition() == 1 ? 0 : 1;
}

uint32_t KVRawDevPluginFileSaver::exitProgress()
{
    progressValue_ = curFileProgressStartPos_ + 19;
    reloadWindow();
    return threadCondition_.condition() == 1 ? 0 : 1;
}

// True means the geometry changes in a way that face regions are not carried through, so
// processItem saves without them. Trimming of type 12 alone answers false and keeps them.
bool KVRawDevPluginFileSaver::checkParamsForFaceTag(const pf::Value& p)
{
    const auto s = ZRRawDevelopSettings::fromParameters(p);
    return s.distortionOn || s.resizeOn || (s.trimmingOn && (s.trimmingType == 10 || s.trimmingType == 11));
}

KVFilterImageRef KVRawDevPluginFileSaver::createFilterImageFromParams_angle_imgProperty_rawProc_subSampling(
    const pf::Value& parameters, int32_t angle, const TevImgProperty* property, TevRawProcedure* procedure,
    int32_t subSampling)
{
    return KVRawDevSaveChain::createFilterImageFromParams_angle_imgProperty_rawProc_subSampling(
        parameters, angle, property, procedure, subSampling);
}

void KVRawDevPluginFileSaver::saveThread()
{
    // A resumed run starts with index_ above 0 and does not announce the list again.
    if (index_ == 0)
        tellDelegate([&](auto& d) {
            if (d.willProcessAllItems)
                d.willProcessAllItems(*this, itemsArray_);
        });
    bool stopped = false;
    for (; index_ < itemsArray_.size(); ++index_) {
        // Checked before each file, so a stop leaves index_ on the first file not yet begun, where
        // the next run takes up.
        if (threadCondition_.condition() != 1 || windowState() != 0) {
            stopped = true;
            break;
        }
        const pf::Value item = itemsArray_[index_];
        tellDelegate([&](auto& d) {
            if (d.willProcessItem)
                d.willProcessItem(*this, item);
        });
        const bool goOn = processItem(item);
        tellDelegate([&](auto& d) {
            if (d.didProcessItem)
                d.didProcessItem(*this, item);
        });
        pf::NotificationCenter::defaultCenter().postNotification(
            pf::Notification(kSavePostProcessNotification, this, item.isDictionary() ? item.dictionaryValue() : pf::Dictionary{}));
        // This item has been dealt with, so index_ moves past it before leaving the loop;
        // otherwise a resumed run would process it twice.
        if (!goOn) {
            ++index_;
            stopped = threadCondition_.condition() != 1;
            break;
        }
    }
    (void)stopped;
    tellDelegate([&](auto& d) {
        if (d.didProcessAllItems)
            d.didProcessAllItems(*this, itemsArray_);
    });
    // Idle again: a cancel waiting for this returns.
    if (threadCondition_.lockBeforeDelay(KVConditionLock::kForever))
        threadCondition_.unlockWithCondition(0);
    {
        std::lock_guard g(threadLock_);
        threadRunning_ = false;
    }
    threadDone_.notify_all();
}

bool KVRawDevPluginFileSaver::processItem(const pf::Value& item)
{
    const float start = progressValue_;
    // Every failure below ends here. It counts the error, lets the delegate decide whether the
    // list goes on (yes if there is none), and moves progress to the end of this file so that
    // failed files still fill their share. A stop asked for meanwhile overrides the delegate's
    // yes.
    auto fail = [&](const pf::Error& error, bool fromCancel) {
        incrementErrFile();
        bool goOn = true;
        // A cancellation the dialog asked for is not reported as a failure.
        if (!(fromCancel && cancelFlagFromProgressDialog_))
            tellDelegate([&](auto& d) {
                if (d.failedToProcessItem)
                    goOn = d.failedToProcessItem(*this, item, error);
            });
        progressValue_ = start + kUnitsPerFile;
        return goOn && threadCondition_.condition() == 1;
    };
    const pf::Value* source = item.isDictionary() && item[kSourceFilePath].isString() ? &item[kSourceFilePath] : nullptr;
    const pf::Value* dest = item.isDictionary() && item[kDestFilePath].isString() ? &item[kDestFilePath] : nullptr;
    const auto format = zrparams::integer(&item, kFileFormat);
    if (!source || !dest || !format || source->stringValue().empty() || dest->stringValue().empty())
        return fail(pf::Error{kParameterError, "the item lacks a source, destination or format"}, false);
    if (*format != 0 && *format != 1 && *format != 2 && *format != 3 && *format != 8)
        return fail(pf::Error{kParameterError, "unsupported file format " + std::to_string(*format)}, false);
    const std::string src = source->stringValue(), dst = dest->stringValue();
    const pf::Value parameters = item[kDevelopParameter];

    auto property = TevImgProperty::openFile(src);
    auto procedure = TevRawProcedure::rawProcedure();
    // Releases the decoder on every return path. It is declared before the progress object's guard
    // and the FileSave, so both are gone before the decoder is released.
    struct Release {
        TevRawProcedure& p;
        ~Release() { p.releaseInterface(); }
    } release{*procedure};
    if (!property || !procedure->setupProcWithImgProperty_loadBayer(property, true))
        return fail(pf::Error{int(kTevErrFail), "not a readable RAW file: " + src}, false);
    auto* progress = new KVRawDevPluginFileSaverProgress(this);
    struct Drop {
        KVRawDevPluginFileSaverProgress* p;
        ~Drop() { p->Release(); }
    } drop{progress};
    // The parameters must reach the decoder before decode runs. The angle combines them with the
    // file's orientation and serves both the turn and the filter chain below.
    KVRawDevControl::applyParameters_toRawProc_exifInfo(parameters, *procedure, property->exif().get());
    const int32_t angle = KVRawDevEngine::angleForParameters_orientation(parameters, property->orientation());

    progress->EnterProgress(100);
    std::atomic<uint32_t> ticks{0};
    // Each callback counts one tick, held at 100 however many blocks follow. A non-zero answer
    // from Progress makes the callback true, which stops the decoder; that comes back as ECANCELED
    // and is reported as a cancellation.
    auto decoded = procedure->decode(1, [&] { return progress->Progress(std::min<uint32_t>(++ticks, 100)) != 0; });
    progress->ExitProgress();
    if (!decoded)
        return fail(decoded.error().code == ECANCELED ? pf::Error{int(kTevErrCancelled), decoded.errorMessage()}
                                                      : pf::Error{int(kTevErrFail), decoded.errorMessage()},
                    decoded.error().code == ECANCELED);
    ZRBitmapRef image = decoded.value();
    // Whole turns are skipped; an angle of 90 is passed on as -90. The turned picture is a
    // separate bitmap, so the colour profile is copied to it.
    if (angle % 360 != 0) {
        ZRBitmapRef turned = zrimaging::rotateRightAngle(*image, -angle);
        if (!turned)
            return fail(pf::Error{int(kTevErrFail), "the picture cannot be turned"}, false);
        turned->setIccProfile(image->iccProfile());
        image = turned;
    }
    if (auto chain = createFilterImageFromParams_angle_imgProperty_rawProc_subSampling(parameters, angle, property.get(),
                                                                                     procedure.get(), 1)) {
        ZRBitmapRef filtered;
        int32_t failed = 0;
        // If the chain fails or gives no bitmap, the decoded picture stays in place and is saved
        // without the filters.
        if (chain->applyFiltersForSave_srcImage_dstImage_subSampling_failedFilterCount(true, image, &filtered, 1, &failed)
                == kTevOK
            && filtered)
            image = filtered;
    }
    const std::vector<uint8_t> icc = image->iccProfile();
    // Format 8, the 16-bit TIFF, keeps its pixels as they are. For the others the profile was read
    // beforehand and is set again, so it does not depend on what normalizing leaves.
    if (*format != 8) {
        if (!ZRImageFilter::normalizePixels(image))
            return fail(pf::Error{int(kTevErrFail), "no image could be made"}, false);
        image->setIccProfile(icc);
    }
    FileSave saver;
    saver.setRawProc(procedure.get());
    const int64_t resolutionType = zrparams::integer(&item, kResolutionType).value_or(-1);
    const double resolution = zrparams::real(&item, kResolution).value_or(-1);
    // A missing or non-positive resolution sets nothing. Type 1 gives unit 3; any other type, or
    // none, gives unit 2.
    if (resolution > 0)
        saver.setResolution_unit(resolution, resolutionType == 1 ? 3 : 2);
    if (buryIPTCFlag_) {
        saver.setBuryIPTCInfoFlag(true);
        const pf::Value& iptc = item[kIPTCData];
        // IPTC data in the item wins over the data set for the whole saver.
        const pf::Data& data = iptc.isData() ? iptc.dataValue() : saveIPTCData_;
        saver.setIPTCData(std::vector<uint8_t>(data.begin(), data.end()));
    }
    const bool keepFaceTag = !checkParamsForFaceTag(parameters);
    if (keepFaceTag) {
        // The regions follow the upright picture and the multi-aspect frame it keeps.
        const auto s = ZRRawDevelopSettings::fromParameters(parameters);
        saver.setInfoForRewriteFaceTagOfAngle_direction_useAspectInfo(0, -1, s.trimmingOn && s.trimmingType == 12);
    }
    // A missing quality becomes 0.99, and values outside the range are clamped, so 1.5 is saved as
    // 1.0.
    const float quality = float(std::clamp(zrparams::real(&item, kJpegQuality).value_or(0.99), 0.0, 1.0));
    int32_t rc = 0;
    switch (*format) {
    case 0:
        rc = saver.saveAsExifJpegFromBitmapRep_atSrcPath_atDstPath_quality_atomically_embedProfile_keepFaceTag(
            image, src, dst, quality, true, embedProfile_, keepFaceTag);
        break;
    case 1:
        rc = saver.saveAsJPEGFromBitmapRep_atPath_quality_atomically_embedProfile(image, dst, quality, true, embedProfile_);
        break;
    case 2:
        rc = saver.saveAsExifTIFFFromBitmapRep_atSrcPath_atDstPath_atomically_embedProfile_keepFaceTag(
            image, src, dst, true, embedProfile_, keepFaceTag);
        break;
    default:
        rc = saver.saveAsTIFFFromBitmapRep_atSrcPath_atDstPath_atomically_embedProfile_bitsPerSample(
            image, std::string(), dst, true, embedProfile_, *format == 8 ? 16 : 8);
        break;
    }
    if (rc != 0)
        return fail(pf::Error{rc, dst + ": " + saver.lastError()}, false);
    progressValue_ = start + kUnitsPerFile;
    // False if a stop came while this file was being written; the file is complete all the same,
    // and saveThread goes no further.
    return threadCondition_.condition() == 1;
}
