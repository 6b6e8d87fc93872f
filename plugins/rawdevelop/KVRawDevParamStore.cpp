/*
 * Reads and writes the development parameters of files in the catalogue and makes small developed
 * thumbnails on a background thread. Paths queue up in a list; the worker takes them from the
 * front, develops each with its stored parameters, keeps the bitmap in a dictionary and has a
 * notification posted on the main thread. The value of threadCondition_ steers the worker: 0 means
 * none is running, 1 run, 2 stop. wakeupCondition_ turns 1 when a sleeping worker should look
 * again. Copies of a store share these conditions and the locks, but have their own list and
 * dictionary.
 */
#include "plugins/rawdevelop/KVRawDevParamStore.h"

#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"
#include "sdk/catalogue/TevDBChangesNotifyQueue.h"
#include "sdk/catalogue/TevDatabase.h"
#include "sdk/catalogue/TevKV3ImportOperation.h"
#include "sdk/imaging/TevIPFixedEdits.h"
#include "sdk/imaging/TevImageProc.h"
#include "sdk/imaging/ZRExifInfo.h"
#include "sdk/imaging/ZRImageFilter.h"
#include "sdk/imaging/ZRRawDevelopSettings.h"
#include "sdk/rawdevcontrol/KVFilterImage.h"
#include "sdk/rawdevcontrol/KVRawDevControl.h"
#include "sdk/rawdevcontrol/KVRawDevSaveChain.h"
#include "sdk/rawdevcontrol/TevRawProcedure.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace {

using Seconds = KVConditionLock::Seconds;
// kLimit bounds the waits of callers, kPoll those of the worker and of waking it, so a busy lock
// delays them without blocking them for good.
const Seconds kLimit{KVRawDevParamStore::kLockLimitSeconds};
const Seconds kPoll{KVRawDevParamStore::kPollSeconds};

// A timed lock held for a scope when it was had within its limit.
class Held {
public:
    // The lock may not be had in time, so the object must be tested before the guarded data is
    // touched. Parts of the limit below a millisecond are cut off.
    Held(std::recursive_timed_mutex& m, Seconds limit)
        : m_(m), held_(m.try_lock_for(std::chrono::duration_cast<std::chrono::milliseconds>(limit)))
    {
    }
    ~Held()
    {
        // Unlocking a mutex this thread does not hold is undefined, so a failed attempt must leave
        // it alone.
        if (held_)
            m_.unlock();
    }
    explicit operator bool() const { return held_; }

private:
    std::recursive_timed_mutex& m_;
    bool held_;
};

pf::Dictionary dictionaryOf(const pf::Value& v) { return v.isDictionary() ? v.dictionaryValue() : pf::Dictionary{}; }

} // namespace

// The locks, flags and conditions are shared objects because copies of the store use them too, and
// the worker and queued notifications can still touch some of them when the store is gone.
KVRawDevParamStore::KVRawDevParamStore()
    : customThumbImageDictLock_(std::make_shared<TimedLock>()), developPathArrayLock_(std::make_shared<TimedLock>()),
      creatingThread_(std::make_shared<std::atomic<bool>>(false)), threadCondition_(std::make_shared<KVConditionLock>(0)),
      wakeupCondition_(std::make_shared<KVConditionLock>(0)), alive_(std::make_shared<std::atomic<bool>>(true))
{
}

// The list and dictionary are copied under their locks, as a worker may be changing them; if a
// lock is not had in time that part starts empty. The copy gets its own alive_ flag, because it
// ends independently of the other store.
KVRawDevParamStore::KVRawDevParamStore(const KVRawDevParamStore& other)
    : pf::Object(), customThumbImageDictLock_(other.customThumbImageDictLock_),
      developPathArrayLock_(other.developPathArrayLock_), creatingThread_(other.creatingThread_),
      threadCondition_(other.threadCondition_), wakeupCondition_(other.wakeupCondition_),
      alive_(std::make_shared<std::atomic<bool>>(true))
{
    if (Held g{*other.customThumbImageDictLock_, kLimit}) {
        customThumbImageDict_ = other.customThumbImageDict_;
    }
    if (Held g{*other.developPathArrayLock_, kLimit})
        developPathArray_ = other.developPathArray_;
}

KVRawDevParamStore::~KVRawDevParamStore()
{
    *alive_ = false;
    // The thread runs on the members of the store that started it, so that store must wait for the
    // end. A copy that merely shares the conditions leaves the worker running.
    if (startedWorker_) {
        stopThumbnailImageCreatingThread();
        waitThreadDidStop();
    }
}

// Parameters.

void KVRawDevParamStore::setParameter_forPath(const pf::Value& parameters, const std::string& path)
{
    // The parameters are merged into the stored record, not written in its place.
    const pf::Value out =
        KVRawDevControl::recordWithParameters_mergedInto(parameters, TevDatabase::editCacheBatchParamForFile(path));
    if (!TevDatabase::setEditCacheBatchParam_forFile_commit_fileDBMgr(out, path, true, nullptr)) {
        // Not catalogued yet: the first write inserts it. The insertion is committed,
        // since the write that follows goes through a file manager of its own.
        if (TevKV3ImportOperation::
                insertFileToDB_albumID_importDate_directInsert_withFileDBMgr_fileID_fileDBRecord_thumbData_recordType_commit(
                    path, 0, nullptr, true, nullptr, nullptr, nullptr, nullptr, 0, true)) {
            TevDatabase::setEditCacheBatchParam_forFile_commit_fileDBMgr(out, path, true, nullptr);
            TevDBChangesNotifyQueue::sharedQueue()->postNotifications();
        }
    }
    // Looked up after the write, since the insertion may only now have given the file an ID. The
    // path is noted as well, for isFileEdited to fall back on.
    changedFileIDs_.addObject(TevDatabase::fileIDOfFile(path));
    changedFilePaths_.addObject(path);
}

void KVRawDevParamStore::setParameter_forPathArray(const pf::Value& parameters, const std::vector<std::string>& paths)
{
    setParameter_forPathArray_withInvocation(parameters, paths, {});
}

void KVRawDevParamStore::setParameter_forPathArray_withInvocation(const pf::Value& parameters,
                                                                  const std::vector<std::string>& paths,
                                                                  const Invocation& invocation)
{
    // Nil parameters mean that the stored edits are removed. Only the last removal commits: for
    // three paths the flags are false, false, true.
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const std::string& path = paths[i];
        if (parameters.isNil()) {
            TevDatabase::removeEditCacheForFile_commit(path, i + 1 == paths.size());
            continue;
        }
        const pf::Value current = parameterForPath(path);
        pf::Value adjusted = adjustTrimmingParamIfNeeded_currentParam_currentPath(parameters, current, path);
        // The invocation runs after the trimming was fitted to the file, so what it returns is
        // what gets stored.
        if (invocation)
            adjusted = invocation(adjusted, path);
        setParameter_forPath(adjusted, path);
    }
}

// Fits copied trimming to the file it is meant for. Type 12 takes its rectangle from the file
// itself; types 10 and 11 stay only if they fit the image; other types pass unchanged. Trimming
// that is not switched on is left alone.
pf::Value KVRawDevParamStore::adjustTrimmingParamIfNeeded_currentParam_currentPath(const pf::Value& newParameters,
                                                                                   const pf::Value&,
                                                                                   const std::string& path) const
{
    pf::Value r = newParameters;
    // Points into r, so its values must be read before r is changed.
    const pf::Value* trimming = zrparams::section(r, "zrTrimming");
    if (!trimming)
        return r;
    const pf::Value& apply = (*trimming)["zrTrimmingApply"];
    if (!((apply.isInteger() || apply.isBool()) && apply.integerValue() == 1))
        return r;
    const int64_t type = zrparams::integer(trimming, "zrTrimmingType").value_or(0);
    auto exif = ZRExifInfo::initWithPath_readOnly(path, true);
    if (type == 12) {
        const pf::Rect crop = exif ? exif->multiAspectTrimmingRect() : pf::Rect{};
        // A crop with a zero side or with its origin at (0, 0) counts as no crop. An origin of (0,
        // 12) is accepted, as only one coordinate has to differ from 0.
        if (crop.size.width != 0 && crop.size.height != 0 && !(crop.origin.x == 0 && crop.origin.y == 0)) {
            r.mutableDictionary()["zrTrimming"] = pf::Dictionary{
                {"zrTrimmingX", int64_t(crop.origin.x)},          {"zrTrimmingY", int64_t(crop.origin.y)},
                {"zrTrimmingWidth", int64_t(crop.size.width)},    {"zrTrimmingHeight", int64_t(crop.size.height)},
                {"zrTrimmingType", 12},                           {"zrTrimmingApply", true},
                {"zrTrimmingFixAspectRatio", true}};
        } else {
            // Reached as well when the file's information cannot be read, because the rectangle is
            // then empty.
            r.mutableDictionary().erase("zrTrimming");
        }
        return r;
    }
    if (type == 10 || type == 11) {
        const pf::Size pixels = exif ? exif->pixelsSize() : pf::Size{};
        const int64_t x = zrparams::integer(trimming, "zrTrimmingX").value_or(0);
        const int64_t y = zrparams::integer(trimming, "zrTrimmingY").value_or(0);
        const int64_t w = zrparams::integer(trimming, "zrTrimmingWidth").value_or(0);
        const int64_t h = zrparams::integer(trimming, "zrTrimmingHeight").value_or(0);
        // The trimming is dropped here, not shrunk: on an image 6000 wide, x = 5000 with width
        // 1200 ends at 6200 and goes, while width 1000 just reaches the edge and stays. Without
        // readable file information the size is 0, and a trimming with any extent to the right or
        // below is dropped.
        if (pixels.width < double(x + w) || pixels.height < double(y + h)) {
            r.mutableDictionary().erase("zrApplyTrimming");
            r.mutableDictionary().erase("zrTrimming");
        }
    }
    return r;
}

// Nil stands for a file without a stored record, which differs from a record whose parameters are
// empty.
pf::Value KVRawDevParamStore::parameterForPath(const std::string& path) const
{
    const pf::Value record = TevDatabase::editCacheBatchParamForFile(path);
    if (!record.isDictionary())
        return pf::Value();
    return KVRawDevControl::parametersOfRecord(record);
}

// Takes one section out of both the parameters and the header states of a record. If neither holds
// the key, nothing is written.
void KVRawDevParamStore::removeParameterForPath_withKey_fileDBMgr(const std::string& path, const std::string& key,
                                                                 ITevDB4FileDBMgr* fileDBMgr)
{
    if (!fileDBMgr)
        return;
    pf::Dictionary rec = dictionaryOf(TevDatabase::editCacheBatchParamForFile(path));
    // Noted before the parts are read, so that a part the record lacks is not written back as an
    // empty dictionary.
    const bool hasParams = rec.count("zrBatchParams") != 0, hasHeader = rec.count("zrBatchHeaderState") != 0;
    pf::Dictionary params = dictionaryOf(rec["zrBatchParams"]);
    pf::Dictionary header = dictionaryOf(rec["zrBatchHeaderState"]);
    if (!params.count(key) && !header.count(key))
        return;
    params.erase(key);
    header.erase(key);
    if (hasParams)
        rec["zrBatchParams"] = params;
    if (hasHeader)
        rec["zrBatchHeaderState"] = header;
    // Written without a commit through the caller's file manager; committing is left to the
    // caller.
    TevDatabase::setEditCacheBatchParam_forFile_commit_fileDBMgr(pf::Value(rec), path, false, fileDBMgr);
}

// An ID of 0 means the file has none. The path is checked also when the ID is not in the list, as
// the file may have been noted before it got its present ID.
bool KVRawDevParamStore::isFileEdited(const std::string& path) const
{
    const std::uint64_t id = TevDatabase::fileIDOfFile(path);
    if (id != 0 && changedFileIDs_.containsObject(id))
        return true;
    return changedFilePaths_.containsObject(path);
}

// Custom thumbnails.

bool KVRawDevParamStore::runThumbnailImageCreatingThreadForPathArray(const std::vector<std::string>& paths)
{
    {
        // Held just for the list and released before the worker is started or woken, since the
        // worker needs the same lock. Paths already waiting keep their place.
        Held g{*developPathArrayLock_, kLimit};
        if (!g)
            return false;
        for (const auto& p : paths)
            if (std::find(developPathArray_.begin(), developPathArray_.end(), p) == developPathArray_.end())
                developPathArray_.push_back(p);
    }
    return startOrWakeWorker();
}

bool KVRawDevParamStore::runThumbnailImageCreatingThreadHighPriorityForPathArray(const std::vector<std::string>& paths)
{
    if (paths.empty())
        return false;
    {
        Held g{*developPathArrayLock_, kLimit};
        if (!g)
            return false;
        // Going backwards while inserting at the front keeps the order of the request. With c, a
        // waiting and a, b requested, b gives b, c, a, and then a gives a, b, c; the earlier a is
        // removed, so nothing is queued twice.
        for (auto it = paths.rbegin(); it != paths.rend(); ++it) {
            std::erase(developPathArray_, *it);
            developPathArray_.insert(developPathArray_.begin(), *it);
        }
    }
    return startOrWakeWorker();
}

// An empty result can also mean that the lock was not had in time.
std::vector<std::string> KVRawDevParamStore::developPathArray() const
{
    Held g{*developPathArrayLock_, kLimit};
    return g ? developPathArray_ : std::vector<std::string>{};
}

// Starts a worker or wakes the running one. The flag is exchanged with the condition lock held, so
// two callers cannot both start a thread.
bool KVRawDevParamStore::startOrWakeWorker()
{
    if (!threadCondition_->lockBeforeDelay(kLimit))
        return false;
    // Marked running before the thread exists, so a second request wakes this one.
    const bool running = creatingThread_->exchange(true);
    // Set to 1 before the thread starts, because threadProc ends as soon as it finds another
    // value.
    threadCondition_->unlockWithCondition(1);
    if (running) {
        wakeWorker();
    } else {
        startedWorker_ = true;
        // The condition and the flag are captured by value, so they stay valid after the store is
        // destroyed. The flag is cleared while the lock is still held from threadProc: whoever
        // gets the lock next sees both signs of the end together and can start a new worker.
        std::thread([this, condition = threadCondition_, flag = creatingThread_] {
            threadProc();
            // Gone once the condition says so: only the shared objects are touched.
            flag->store(false);
            condition->unlockWithCondition(0);
        }).detach();
    }
    return true;
}

// The 1 stays set until the worker consumes it, so a wake sent while it is busy is not lost: the
// next sleepWorker returns at once.
bool KVRawDevParamStore::wakeWorker()
{
    if (!wakeupCondition_->lockBeforeDelay(kPoll))
        return false;
    wakeupCondition_->unlockWithCondition(1);
    return true;
}

void KVRawDevParamStore::sleepWorker()
{
    if (!wakeupCondition_->lockBeforeDelay(kPoll))
        return;
    // With 0 there is nothing to do yet. The lock is given back first because
    // lockWhenCondition_beforeDelay takes it itself; a wake arriving in between has already set 1
    // and ends the wait immediately.
    if (wakeupCondition_->condition() == 0) {
        wakeupCondition_->unlock();
        wakeupCondition_->lockWhenCondition_beforeDelay(1, KVConditionLock::kForever);
    }
    // Resets the condition to 0, so that the next sleep waits for a new wake.
    wakeupCondition_->unlockWithCondition(0);
}

// Looks for a stop before each path and sleeps when the list gives nothing. Taking one path at a
// time lets a stop or an urgent request take effect between two images.
void KVRawDevParamStore::threadProc()
{
    for (;;) {
        if (!threadCondition_->lockBeforeDelay(kPoll))
            continue;
        if (threadCondition_->condition() != 1)
            return; // the caller ends with the lock held
        threadCondition_->unlock();
        std::string path;
        bool got = false;
        {
            // Released before the image is developed, so callers can add paths during the long
            // work.
            Held g{*developPathArrayLock_, kPoll};
            if (g && !developPathArray_.empty()) {
                path = developPathArray_.front();
                developPathArray_.erase(developPathArray_.begin());
                got = true;
            }
        }
        if (got)
            createCustomThumbImage(path);
        else
            sleepWorker();
    }
}

// Must be called with threadCondition_ locked; the unlock with 2 hands the request to the worker.
// Condition 0 is the worker's sign that it has ended, and the lock taken to see it is given
// straight back.
void KVRawDevParamStore::askToStop(bool wake, Seconds wait)
{
    threadCondition_->unlockWithCondition(2);
    if (wake)
        wakeWorker();
    if (threadCondition_->lockWhenCondition_beforeDelay(0, wait))
        threadCondition_->unlock();
}

// True means that a stop was asked for or that no worker was running. The wait for the end is
// limited, so a caller that needs the worker gone must go on to waitThreadDidStop.
bool KVRawDevParamStore::stopThumbnailImageCreatingThread()
{
    if (!threadCondition_->lockBeforeDelay(kLimit))
        return false;
    // Without a worker nobody would turn a 2 back into 0, so the request must not be made.
    if (threadCondition_->condition() == 0) {
        threadCondition_->unlock();
        return true;
    }
    askToStop(true, kLimit);
    return true;
}

// Asks for the stop itself and waits without limit. It must not run on the worker's own thread,
// which would then wait for its own end.
void KVRawDevParamStore::waitThreadDidStop()
{
    if (!threadCondition_->lockBeforeDelay(KVConditionLock::kForever))
        return;
    if (threadCondition_->condition() == 0) {
        threadCondition_->unlock();
        return;
    }
    // A sleeping worker is woken too: it would not see the stop otherwise.
    askToStop(true, KVConditionLock::kForever);
}

// Stores a copy for each path, or removes the entries when the image is null. If the lock is not
// had in time nothing changes.
void KVRawDevParamStore::setCustomThumbImage_forPathArray(const ZRBitmapRef& image,
                                                          const std::vector<std::string>& paths)
{
    Held g{*customThumbImageDictLock_, kLimit};
    if (!g)
        return;
    for (const auto& p : paths) {
        if (image)
            customThumbImageDict_[p] = image->copy();
        else
            customThumbImageDict_.erase(p);
    }
}

// Stored thumbnails have the orientation of the raw data and are turned upright on the way out.
// Only the lookup holds the lock; reading the file information and rotating come after it.
ZRBitmapRef KVRawDevParamStore::customThumbImageForPath(const std::string& path) const
{
    ZRBitmapRef stored;
    {
        Held g{*customThumbImageDictLock_, kLimit};
        if (!g)
            return nullptr;
        auto it = customThumbImageDict_.find(path);
        if (it == customThumbImageDict_.end())
            return nullptr;
        stored = it->second;
    }
    auto exif = ZRExifInfo::initWithPath_readOnly(path, true);
    const int32_t angle = exif ? ZRExifInfo::convertOrientationToAngle(exif->orientation()) : 0;
    if (angle % 360 == 0)
        return stored;
    ZRBitmapRef upright = ZRImageFilter::rotateImage_angle(stored, angle);
    // If the rotation fails, the unrotated thumbnail is returned rather than none.
    return upright ? upright : stored;
}

void KVRawDevParamStore::postThumbUpdated(const std::string& path)
{
    if (path.empty())
        return;
    // The block holds the alive flag itself and tests it first, since the store may have ended
    // between queuing and running. Off the main thread the block is queued, so observers are
    // called on the main thread.
    auto post = [this, path, alive = alive_] {
        if (!*alive)
            return;
        pf::NotificationCenter::defaultCenter().postNotification(
            pf::Notification(kUpdateThumbImageNotification, this, pf::Dictionary{{kFullPathKey, path}}));
    };
    if (pf::isMainThread())
        post();
    else
        pf::mainQueue().async(post);
}

// Decodes the file at reduced size, runs the filters, scales the result down and stores it. A
// failure on the way ends quietly: an earlier thumbnail stays and no notification goes out.
void KVRawDevParamStore::createCustomThumbImage(const std::string& path)
{
    const pf::Value parameters = parameterForPath(path);
    const pf::Value record = TevDatabase::editCacheBatchParamForFile(path);
    auto procedure = TevRawProcedure::rawProcedure();
    // Calls releaseInterface on all of the early returns below. Declared after procedure, it is
    // destroyed first, while the procedure still exists.
    struct Release {
        TevRawProcedure& p;
        ~Release() { p.releaseInterface(); }
    } release{*procedure};
    auto property = TevImgProperty::openFile(path);
    if (!property || !procedure->setupProcWithImgProperty_loadBayer(property, true))
        return;
    KVRawDevControl::applyParameters_toRawProc_exifInfo(parameters, *procedure, property->exif().get());
    // The decode is bound to the worker's condition: a stop ends it within a block.
    auto condition = threadCondition_;
    // The callback returns true once the condition is no longer 1, which tells the decoder to give
    // up; no image then comes back.
    auto decoded = procedure->decode(kThumbnailSubSampling, [condition] { return condition->condition() != 1; });
    if (!decoded)
        return;
    ZRBitmapRef image = decoded.value();
    const int32_t angle = ZRExifInfo::convertOrientationToAngle(property->orientation());
    // The filters work on the upright image, and the result is turned back before it is stored.
    // For an angle of 90 that is 90, the filters, then -90; customThumbImageForPath later applies
    // the 90 again.
    if (angle % 360 != 0) {
        image = ZRImageFilter::rotateImage_angle(image, angle);
        if (!image)
            return;
    }
    if (auto chain = KVRawDevSaveChain::createFilterImageFromParams_angle_imgProperty_rawProc_subSampling(
            parameters, -angle, property.get(), procedure.get(), kThumbnailSubSampling)) {
        // The source image must be set before the fixed edits are applied, because preparing the
        // automatic tone correction measures it.
        chain->setFilterSrcImage(image);
        applyFixedParameters_toFilterImage_withRawDecoder_filePath(record, chain.get(), procedure.get(), path);
        ZRBitmapRef filtered;
        int32_t failed = 0;
        if (chain->applyFiltersForSave_subSampling_failedFilterCount(true, kThumbnailSubSampling, &filtered, &failed)
                == kTevOK
            && filtered)
            image = filtered;
    } else {
        // No chain: the fixed edits alone.
        KVFilterImage edits;
        edits.setFilterSrcImage(image);
        applyFixedParameters_toFilterImage_withRawDecoder_filePath(record, &edits, procedure.get(), path);
        ZRBitmapRef filtered;
        int32_t failed = 0;
        // With no fixed edits in the list the filter run is skipped and the decoded image is used
        // as it is. Failed filtering keeps it too.
        if (edits.filterList()->count()
            && edits.applyFiltersForSave_subSampling_failedFilterCount(true, kThumbnailSubSampling, &filtered, &failed)
                == kTevOK
            && filtered)
            image = filtered;
    }
    if (angle % 360 != 0) {
        image = ZRImageFilter::rotateImage_angle(image, -angle);
        if (!image)
            return;
    }
    pf::Rect fitted;
    if (TevIP2_CalcInscribeRect(image->width(), image->height(),
                                pf::Rect{{0, 0}, {double(kThumbnailBox), double(kThumbnailBox)}}, &fitted)
        != kTevOK)
        return;
    // A very long, narrow image can have a short side that rounds to 0, for example 0.4, so both
    // sides are kept at 1 pixel or more.
    ZRBitmapRef small = ZRImageFilter::resizeImage_newSize_quality(
        image, pf::Size{std::max(1.0, std::round(fitted.size.width)), std::max(1.0, std::round(fitted.size.height))}, 2);
    if (!small || !ZRImageFilter::normalizePixels(small))
        return;
    {
        Held g{*customThumbImageDictLock_, kLimit};
        if (!g)
            return;
        customThumbImageDict_[path] = small;
    }
    // Posted after the thumbnail is stored and the lock released, so an observer that asks for it
    // at once finds the new one.
    postThumbUpdated(path);
}

// Moves the fixed edits of a stored record into the filter list of filterImage, replacing filters
// with the same ID. It serves both a full chain and the bare list used when there is no chain.
void KVRawDevParamStore::applyFixedParameters_toFilterImage_withRawDecoder_filePath(const pf::Value& record,
                                                                                   KVFilterImage* filterImage,
                                                                                   TevRawProcedure* decoder,
                                                                                   const std::string& path)
{
    if (!decoder || !filterImage)
        return;
    auto procedure = TevRawProcedure::newProcedure();
    if (!procedure->setupProcWithRawProcedure(*decoder))
        return;
    const auto& keys = KVRawDevControl::fixedEditKeys();
    auto edits = TevIPCreateFixedEditFilterList(record, std::vector<std::string>(keys.begin(), keys.end()));
    if (!edits)
        return;
    // The list stays locked until unlockFilterList at the end, so no return may be added between
    // the two.
    auto target = filterImage->filterListWithLock();
    static const int32_t kTaken[] = {7, 8, 9, 12, 18, 21, 22, 23, 24, 25, 29};
    for (const auto& f : edits->filters()) {
        const int32_t id = f->filterID();
        // Only filter IDs in the table are taken over; other edits in the record are passed by.
        if (std::find(std::begin(kTaken), std::end(kTaken), id) == std::end(kTaken))
            continue;
        // Removing the old filter first leaves the record's filter as the one in effect for this
        // ID.
        target->removeFilterWithID(id);
        target->addFilter(f);
        // This filter needs values measured from the image, so it is taken out again when they
        // cannot be had.
        if (id == kTevFilterAutoToneCorrection
            && !prepareAutoToneCorrectionFilter_withParameters_filterImage_rawDecoder_filePath(f.get(), record,
                                                                                             filterImage, decoder, path))
            target->removeFilterWithID(id);
    }
    filterImage->unlockFilterList();
}

// Measures the source image of filterImage and gives the result to the tone filter. False is
// returned for a filter of another type, a file that cannot be opened, a missing source image or a
// failed measurement; the caller then removes the filter.
bool KVRawDevParamStore::prepareAutoToneCorrectionFilter_withParameters_filterImage_rawDecoder_filePath(
    TevIPFilter* filter, const pf::Value&, KVFilterImage* filterImage, TevRawProcedure*, const std::string& path)
{
    auto* tone = dynamic_cast<TevIPFilterAutoToneCorrection*>(filter);
    if (!tone || !filterImage || !TevImgProperty::openFile(path))
        return false;
    const ZRBitmapRef source = filterImage->filterSrcImage();
    if (!source)
        return false;
    TevDruskParam p;
    if (GetDruskParam(&p, source->bitmapData(), source->width(), source->height(), source->bytesPerRow(),
                      source->bitsPerSample(), source->samplesPerPixel())
        != kTevOK)
        return false;
    tone->setParameter(p);
    return true;
}
