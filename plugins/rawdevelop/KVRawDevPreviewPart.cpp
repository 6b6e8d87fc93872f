/*
 * Turns development parameters into the filters of the preview's chain, runs the chain over the
 * developed picture and hands the result to call-backs. Each apply method goes through applyOne,
 * which adds, updates or removes one filter under the list lock. A change is shown in two steps: a
 * screen image at once, then another from a timer that further changes push back. The rest decides
 * whether a high-resolution picture may be shown with the edit cache, shows exported pictures and
 * waits for the edit cache of a file.
 */
#include "plugins/rawdevelop/KVRawDevPreviewPart.h"

#include <utility>

#include "platform/RunLoop.h"
#include "plugins/rawdevelop/KVRawDevParamStore.h"
#include "sdk/imaging/ZRRawDevelopSettings.h"
#include "sdk/operations/TevOperationQueue.h"
#include "sdk/rawdevcontrol/KVRawDevControl.h"
#include "sdk/rawdevcontrol/KVRawDevSaveChain.h"

#include <filesystem>
#include <utility>

// The timer's block holds a bare pointer to this object, so a pending timer is stopped here.
KVRawDevPreviewPart::~KVRawDevPreviewPart()
{
    if (timer_)
        timer_->invalidate();
}

// Brings one filter in line with its parameter section. A missing section means no change, so
// partial parameters leave the other filters alone. When on, configure gets the filter now in the
// list, or null, and either updates it or puts a new one in its place; when off, the filter is
// removed. The list changes whatever the two flags say, but the chain runs only when both are set.
// configure is called with the list locked, which is why the call-backs below use filterList() and
// not filterListWithLock().
template <class Make>
void KVRawDevPreviewPart::applyOne(const pf::Value& p, const char* section, int32_t id, bool on, bool updateList,
                                   bool updateImage, const Make& configure)
{
    if (!zrparams::section(p, section))
        return;
    auto list = filterImage_->filterListWithLock();
    if (on) {
        TevIPFilterRef filter = list->filterWithID(id);
        if (!configure(filter)) {
            // A filter that cannot be made stays out; the list is still announced.
        } else if (!list->filterWithID(id)) {
            // Looked up afresh because a call-back that builds a new filter has taken the old one
            // out, while one that reuses the filter leaves it in the list. Only the first case
            // needs adding, so a reused filter is not entered twice.
            list->addFilter(filter);
        }
    } else {
        list->removeFilterWithID(id);
    }
    // Given back before the chain runs, so that the lock is not held during the filtering.
    filterImage_->unlockFilterList();
    if (updateList && updateImage)
        runFiltersAndShow();
}

// With both flags set, every section that leads to a change runs the chain on its own, so a full
// set of parameters can run it several times. Pass updateImage as false and call runFiltersAndShow
// afterwards to run it for all of them together.
void KVRawDevPreviewPart::applyFilterParameters_updateList_updateImage(const pf::Value& p, bool updateList,
                                                                      bool updateImage)
{
    applyDistortionCancelParameters_updateList_updateImage(p, updateList, updateImage);
    applyShadingParameters_updateList_updateImage(p, updateList, updateImage);
    applyUnsharpMaskParameters_updateList_updateImage(p, updateList, updateImage);
    applyToneCurveParameters_updateList_updateImage(p, updateList, updateImage);
    applyTrimmingParameters_updateList_updateImage(p, updateList, updateImage);
    applyDigitalShiftParameters_updateList_updateImage(p, updateList, updateImage);
}

void KVRawDevPreviewPart::applyDistortionCancelParameters_updateList_updateImage(const pf::Value& p, bool updateList,
                                                                                bool updateImage)
{
    const auto s = ZRRawDevelopSettings::fromParameters(p);
    if (!s.distortionOn && zrparams::section(p, "zrDistortion")) {
        // The companion is given back before the filter goes.
        if (auto d = std::dynamic_pointer_cast<TevIPFilterDistortion>(filterImage_->filterList()->filterWithID(kTevFilterDistortion)))
            d->setCompanion(nullptr);
    }
    applyOne(p, "zrDistortion", kTevFilterDistortion, s.distortionOn, updateList, updateImage, [&](TevIPFilterRef& f) {
        TevIPFilterRef made;
        if (!KVRawDevSaveChain::createDistortionCancelFilter_fromParams_imgProperty(&made, p, property_.get()))
            return false;
        auto d = std::static_pointer_cast<TevIPFilterDistortion>(made);
        // A lens filter already in the list is tied to the new distortion filter; it has to be
        // there before this method is called.
        if (auto lens = std::dynamic_pointer_cast<TevIPFilterMFTSDistortion>(
                filterImage_->filterList()->filterWithID(kTevFilterMFTSDistortion)))
            d->setCompanion(lens);
        d->setImageAngle(previewAngle_);
        // The old filter goes only once the new one is ready: a failed build returns above and
        // leaves the former filter working.
        filterImage_->filterList()->removeFilterWithID(kTevFilterDistortion);
        f = made;
        return true;
    });
}

void KVRawDevPreviewPart::applyShadingParameters_updateList_updateImage(const pf::Value& p, bool updateList,
                                                                       bool updateImage)
{
    // Without a valid procedure that answers isDC7 the list is left untouched, even when the
    // parameters turn shading off.
    if (!procedure_ || !procedure_->isValidInterface() || !procedure_->isDC7())
        return;
    const auto s = ZRRawDevelopSettings::fromParameters(p);
    applyOne(p, "zrShading", kTevFilterShading, s.shadingOn, updateList, updateImage, [&](TevIPFilterRef& f) {
        TevIPFilterRef made;
        if (!KVRawDevSaveChain::createShadingFilter_fromParams_imgProperty(&made, p, property_.get()))
            return false;
        std::static_pointer_cast<TevIPFilterShading>(made)->setImageAngle(previewAngle_);
        filterImage_->filterList()->removeFilterWithID(kTevFilterShading);
        f = made;
        return true;
    });
}

void KVRawDevPreviewPart::applyUnsharpMaskParameters_updateList_updateImage(const pf::Value& p, bool updateList,
                                                                           bool updateImage)
{
    const auto s = ZRRawDevelopSettings::fromParameters(p);
    applyOne(p, "zrUnsharpMask", kTevFilterUnsharpMask, s.unsharpOn, updateList, updateImage, [&](TevIPFilterRef& f) {
        auto u = std::dynamic_pointer_cast<TevIPFilterUnsharpMask>(f);
        // An existing filter is kept and only given new values, so it holds its place in the list;
        // a new one is made only when there is none of this type.
        if (!u)
            f = u = std::make_shared<TevIPFilterUnsharpMask>();
        u->setValues(s.unsharpAmount, float(s.unsharpRadius), s.unsharpThreshold);
        return true;
    });
}

// Builds the four tone curve tables for the depth of the current source picture. The depth picks
// both the curve set and the table size: an 8-bit source, or none, gives 256 entries, and a 16-bit
// source from 14-bit sensor data gives 1 << 14, or 16384. Without Exif data the depth of the
// picture itself counts.
TevResult KVRawDevPreviewPart::makeImageProcRGBLUT_redLUT_greenLUT_blueLUT_withParams(
    std::array<std::vector<uint16_t>, 4>* tables, const pf::Value& toneCurveSection) const
{
    if (!tables)
        return kTevErrInvalidArg;
    const ZRBitmapRef source = filterImage_->filterSrcImage();
    const int bits = source ? source->bitsPerSample() : 8;
    // A 16-bit picture developed from sensor data of fewer bits keeps that depth.
    const int depth = bits == 8 ? 8 : std::clamp(property_ && property_->exif() ? int(property_->exif()->bitDepth()) : bits, 9, 16);
    // The settings reader expects whole parameters, so the lone section is wrapped under its key
    // again.
    const auto s = ZRRawDevelopSettings::fromParameters(pf::Value(pf::Dictionary{{"zrToneCurve", toneCurveSection}}));
    if (s.toneCurveError != kTevOK)
        return s.toneCurveError;
    const auto& curves = depth == 8 ? s.toneCurve8 : s.toneCurve16;
    const int32_t size = depth == 8 ? 256 : 1 << depth;
    // Filled locally and moved out only when all four curves succeed, so a failure leaves the
    // caller's tables as they were.
    std::array<std::vector<uint16_t>, 4> made;
    for (std::size_t c = 0; c < 4; ++c)
        if (TevResult r = TevIP2_CreateToneCurveLUT(&made[c], curves[c].data(), int32_t(curves[c].size()), size); r != kTevOK)
            return r;
    *tables = std::move(made);
    return kTevOK;
}

void KVRawDevPreviewPart::applyToneCurveParameters_updateList_updateImage(const pf::Value& p, bool updateList,
                                                                         bool updateImage)
{
    // The table size depends on the source's depth, so nothing is done until there is a source;
    // adjustToneCurveFilterTableSize can correct the size when a later source differs.
    if (!filterImage_->filterSrcImage())
        return;
    const pf::Value* section = zrparams::section(p, "zrToneCurve");
    const bool on = section && zrparams::flag(section, "zrToneCurveEdit").value_or(false);
    applyOne(p, "zrToneCurve", kTevFilterLUT, on, updateList, updateImage, [&](TevIPFilterRef& f) {
        std::array<std::vector<uint16_t>, 4> t;
        // section cannot be null here: the call-back runs only when on is true, and that needs the
        // section.
        if (makeImageProcRGBLUT_redLUT_greenLUT_blueLUT_withParams(&t, *section) != kTevOK)
            return false;
        auto lut = std::dynamic_pointer_cast<TevIPFilterLUT>(f);
        if (!lut)
            f = lut = std::make_shared<TevIPFilterLUT>();
        lut->setTables(std::move(t[0]), std::move(t[1]), std::move(t[2]), std::move(t[3]));
        return true;
    });
}

// Rebuilds the tone curve when the source has changed depth under an existing filter, for example
// from an 8-bit picture with 256 entries to a 14-bit development with 16384. With no filter, no
// source or an equal size nothing is run.
void KVRawDevPreviewPart::adjustToneCurveFilterTableSize(const pf::Value& parameters)
{
    auto lut = std::dynamic_pointer_cast<TevIPFilterLUT>(filterImage_->filterList()->filterWithID(kTevFilterLUT));
    const ZRBitmapRef source = filterImage_->filterSrcImage();
    if (!lut || !source)
        return;
    std::array<std::vector<uint16_t>, 4> t;
    const pf::Value* section = zrparams::section(parameters, "zrToneCurve");
    if (!section || makeImageProcRGBLUT_redLUT_greenLUT_blueLUT_withParams(&t, *section) != kTevOK)
        return;
    // One table stands for all four, since they are made with the same size.
    if (t[0].size() == lut->tableSize())
        return;
    // The image flag is false so that applyOne does not run the chain as well; the next line does
    // it once.
    applyToneCurveParameters_updateList_updateImage(parameters, true, false);
    runFiltersAndShow();
}

void KVRawDevPreviewPart::applyTrimmingParameters_updateList_updateImage(const pf::Value& p, bool updateList,
                                                                        bool updateImage)
{
    const auto s = ZRRawDevelopSettings::fromParameters(p);
    applyOne(p, "zrTrimming", kTevFilterTrimming, s.trimmingOn, updateList, updateImage, [&](TevIPFilterRef& f) {
        TevIPFilterRef made;
        // The angle goes in negated here, unlike in the other filters: a preview angle of 90 is
        // passed as -90. The subsampling goes along because the picture being trimmed may be a
        // reduced one.
        if (!KVRawDevSaveChain::createTrimmingFilter_fromParams_angle_imgProperty_subSampling(&made, p, -previewAngle_,
                                                                                             property_.get(), subSampling_))
            return false;
        filterImage_->filterList()->removeFilterWithID(kTevFilterTrimming);
        f = made;
        return true;
    });
}

void KVRawDevPreviewPart::applyDigitalShiftParameters_updateList_updateImage(const pf::Value& p, bool updateList,
                                                                            bool updateImage)
{
    const auto s = ZRRawDevelopSettings::fromParameters(p);
    applyOne(p, "zrDigitalShift", kTevFilterDigitalShift, s.digitalShiftOn, updateList, updateImage,
             [&](TevIPFilterRef& f) {
                 auto d = std::dynamic_pointer_cast<CTevIPFilterDigitalShift>(f);
                 if (!d)
                     f = d = std::make_shared<CTevIPFilterDigitalShift>();
                 d->setImageAngle(previewAngle_);
                 d->setValues(s.digitalShiftDirection, s.digitalShiftAngle, s.digitalShiftPosition);
                 return true;
             });
}

// Answers null without a source, and the source itself when the list is empty or the chain fails.
// A caller that gets the source back therefore cannot tell from that alone that there were no
// filters.
ZRBitmapRef KVRawDevPreviewPart::filtered() const
{
    const ZRBitmapRef source = filterImage_->filterSrcImage();
    if (!source)
        return nullptr;
    // Without filters the development itself is shown (only read from here on).
    if (filterImage_->filterList()->filters().empty())
        return source;
    ZRBitmapRef out;
    int32_t failed = 0;
    if (filterImage_->applyFiltersForSave_srcImage_dstImage_subSampling_failedFilterCount(false, source, &out,
                                                                                         subSampling_, &failed)
        != kTevOK)
        return source;
    return out;
}

// The chain runs here for imageIsUpdated and again in immediatelyCreateScreenImage when
// screenImageMade is set. imageIsUpdated is not called without a picture, whereas screenImageMade
// can be handed null.
void KVRawDevPreviewPart::runFiltersAndShow()
{
    ZRBitmapRef image = filtered();
    if (imageIsUpdated && image)
        imageIsUpdated(image);
    immediatelyCreateScreenImage();
}

void KVRawDevPreviewPart::immediatelyCreateScreenImage()
{
    if (screenImageMade) {
        const ZRBitmapRef image = filtered();
        // Without filters the picture itself was shown: nothing better can follow.
        shownUnfiltered_ = image && image == filterImage_->filterSrcImage() ? image : nullptr;
        screenImageMade(image, 0);
    }
    setCreateScreenImageTimer();
}

// A pending timer is moved instead of joined by a second one, so a run of quick changes ends in a
// single later image, kScreenImageDelay after the last of them.
void KVRawDevPreviewPart::setCreateScreenImageTimer()
{
    if (timer_) {
        timer_->setFireDate(pf::dateWithTimeIntervalSinceNow(kScreenImageDelay));
        return;
    }
    std::weak_ptr<pf::Object> weak = weak_from_this();
    timer_ = pf::Timer::scheduledTimerWithTimeInterval_target_repeats(
        kScreenImageDelay, this,
        [this, weak](pf::Timer&) {
            // The weak pointer is tried first, so a firing after the object has gone does not
            // touch it.
            if (weak.lock())
                createHighQualityScreenImage();
        },
        false);
}

void KVRawDevPreviewPart::createHighQualityScreenImage()
{
    // Dropped first, so that the next change schedules a new timer instead of moving one that has
    // already fired.
    timer_.reset();
    const ZRBitmapRef source = filterImage_->filterSrcImage();
    const ZRBitmapRef shown = std::exchange(shownUnfiltered_, nullptr);
    // Skips the second image when the very same picture was shown unfiltered. The list is checked
    // too, because a failed chain also shows the source and filters may have been added since; in
    // those cases the chain is run again.
    if (shown && shown == source && filterImage_->filterList()->filters().empty())
        return;
    if (screenImageMade)
        screenImageMade(filtered(), 2);
}

// Answers no only when inserted text or red-eye correction is both applied and has content. Text
// that is applied with an empty array still allows the picture, and so does a record without a
// header state. For red-eye, either the automatic flag or a non-empty area list counts as content.
bool KVRawDevPreviewPart::canShowHighResImageWithEditCache(const pf::Value& record)
{
    const pf::Value* params = zrparams::section(record, "zrBatchParams");
    const pf::Value* header = zrparams::section(record, "zrBatchHeaderState");
    auto applied = [&](const char* key) {
        const pf::Value* state = header ? zrparams::section(*header, key) : nullptr;
        return zrparams::flag(state, "zrStateApply").value_or(false);
    };
    auto nonEmpty = [](const pf::Value* sec, const char* key) {
        return sec && (*sec)[key].isArray() && !(*sec)[key].arrayValue().empty();
    };
    const pf::Value* text = params ? zrparams::section(*params, "zrEditInsertText") : nullptr;
    if (applied("zrEditInsertText") && nonEmpty(text, "zrEditInsertTextInfoArray"))
        return false;
    const pf::Value* redEye = params ? zrparams::section(*params, "zrEditRedEye") : nullptr;
    if (applied("zrEditRedEye")
        && (zrparams::flag(redEye, "zrEditRedEyeApplyAuto").value_or(false) || nonEmpty(redEye, "zrEditRedEyeAreaArray")))
        return false;
    return true;
}

pf::Value KVRawDevPreviewPart::collectParametersInBatchFormat(const pf::Value& record, const pf::Value& current)
{
    // The arguments change places: current goes first as the parameters to merge, and record
    // second as what they are merged into.
    return KVRawDevControl::recordWithParameters_mergedInto(current, record);
}

// Shows a finished export if it succeeded and still belongs to the current file; otherwise it
// answers false and leaves the exported file where it is. True means the result was accepted,
// whether or not the file could be removed.
bool KVRawDevPreviewPart::showImageWithExportItem(const ExportItem& item, const std::string& currentPath,
                                                  const std::string& jobFolder,
                                                  const std::function<void(const std::string&, int)>& show)
{
    if (!item.hasResult || item.resultCode != 0 || item.sourcePath != currentPath)
        return false;
    // Called before the removal below, so show must have finished reading the file when it
    // returns.
    if (show)
        show(item.destinationPath, item.subSampling);
    // The temporary file goes only when it lies inside the job folder.
    namespace fs = std::filesystem;
    std::error_code ec;
    // Both paths are resolved before they are compared, so ".." parts and links cannot make an
    // outside file look like an inside one. The parent has to equal the folder, so a file in a
    // subfolder stays.
    const fs::path folder = fs::weakly_canonical(jobFolder, ec);
    const fs::path file = fs::weakly_canonical(item.destinationPath, ec);
    if (!ec && !jobFolder.empty() && file.parent_path() == folder && fs::is_regular_file(fs::symlink_status(file)))
        fs::remove(file, ec);
    return true;
}

// Waits until the edit cache of a file is up to date, for at most limitSeconds. An empty path or a
// file the store knows as edited needs no wait and answers true. An update already in the queue is
// reused. True after a wait means the operation ended without being cancelled; its own result is
// not looked at.
bool KVRawDevPreviewPart::prepareEditCacheWithPath(const std::string& path, KVRawDevParamStore* store,
                                                   TevOperationQueue& queue, double limitSeconds,
                                                   const std::function<bool()>& cancelled)
{
    if (path.empty() || (store && store->isFileEdited(path)))
        return true;
    auto op = queue.operationForAsyncUpdateCacheOfFile(path);
    if (!op)
        op = queue.requestAsyncUpdateCacheOfFile_withFileID_priority_immediately(path, 0, 0, false);
    if (!op)
        return false;
    const pf::Date end = pf::dateWithTimeIntervalSinceNow(limitSeconds);
    bool ok = true;
    while (!op->isFinished() && !op->isCancelled()) {
        // Both a caller's cancel and the time limit cancel the operation itself, so it does not go
        // on unattended. With a limit of 0 an unfinished operation is cancelled on the first pass.
        if ((cancelled && cancelled()) || pf::Date::now() >= end) {
            op->cancel();
            ok = false;
            break;
        }
        // Runs the main run loop in short slices instead of blocking, so its events are still
        // served and the conditions above are checked again after each slice.
        pf::RunLoop::mainRunLoop().runMode_beforeDate(pf::kDefaultRunLoopMode,
                                                      pf::dateWithTimeIntervalSinceNow(kEditCachePoll));
    }
    // Reached after success, cancel and time-out alike, so the general queue is running again
    // however the wait ended.
    queue.generalQueue().setSuspended(false);
    return ok && !op->isCancelled();
}
