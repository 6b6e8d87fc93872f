/*
 * Shows a raw picture developed on a worker thread, and converts points and rectangles between the
 * view, the turned picture and the original. runDevelopmentThread leaves a job in pending_,
 * workerLoop decodes and filters it, and a block on the main queue stores the result and rebuilds
 * the screen image that draw paints. A new request or a stop raises generation_, and a result with
 * an older number is dropped. developed_ keeps the picture before filters and tevImage_ the one
 * shown, both under imageLock_; threadLock_ guards the job state. A zoom or a larger frame asks
 * for a new job when it needs finer pixels.
 */
#include "sdk/rawdevcontrol/KVRawDevView.h"

#include "sdk/operations/TevOperationQueue.h"

#include <unistd.h>

#include <filesystem>

#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/Event.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "sdk/imaging/KVZRProfile.h"
#include "sdk/imaging/ZRExifInfo.h"
#include "sdk/imaging/ZRImageFilter.h"
#include "sdk/imaging/ZRImagingInternal.h"
#include "sdk/imaging/ZRUtilsImage.h"
#include "sdk/rawdevcontrol/KVRawDevTools.h"
#include "sdk/rawdevcontrol/TevRawProcedure.h"
#include "sdk/thumbnails/ZRThumbImageBridge.h"

#include <algorithm>
#include <chrono>
#include <cmath>

// One request for the worker: its own procedure, the sub-sampling to decode at, and the generation
// it was queued under, which later tells whether its result is still wanted.
struct KVRawDevView::Job {
    std::shared_ptr<TevRawProcedure> procedure;
    int subSampling = 1;
    uint64_t generation = 0;
};

namespace {
// The steps of onZoomIn and onZoomOut. They must stay in rising order: zooming in takes the first
// larger step, zooming out searches from the end, and the first and last entries are the limits of
// a free magnification.
const double kMagnifications[] = {1.0 / 16, 1.0 / 12, 1.0 / 8, 1.0 / 6, 1.0 / 4, 1.0 / 3, 1.0 / 2,
                                  2.0 / 3,  1.0,      1.5,     2.0,     3.0,     4.0};
} // namespace

KVRawDevView::KVRawDevView(const pf::Rect& frame) : TevKV3View(frame)
{
    setAcceptsFirstResponder(true);
    setAcceptsMouseMoved(true);
    worker_ = std::thread([this] { workerLoop(); });
}

// The worker uses members of the view, so it must be joined before they are destroyed. Blocks
// still waiting in the main queue hold a weak reference to alive_ and do nothing once the view is
// gone.
KVRawDevView::~KVRawDevView()
{
    KVNavigator::targetWillGo(this);
    if (delayTimer_)
        delayTimer_->invalidate();
    {
        std::lock_guard g(threadLock_);
        quit_ = true;
        pending_.reset();
    }
    // Set after quit_: the worker clears stop_ only when it takes a job, and with quit_ set under
    // the lock it takes no more, so this stop can't be cleared again.
    stop_ = true;
    threadCondition_.notify_all();
    if (worker_.joinable())
        worker_.join();
}

// Thread.

void KVRawDevView::runDevelopmentThread()
{
    std::shared_ptr<TevRawProcedure> decoder = rawDecoderWithLock();
    if (!decoder || !decoder->isValidInterface() || skip_)
        return;
    auto job = std::make_shared<Job>();
    job->procedure = TevRawProcedure::newProcedure();
    job->procedure->setupProcWithRawProcedure(*decoder);
    job->subSampling = wantedSubSampling();
    {
        std::lock_guard g(threadLock_);
        if (never_ || quit_)
            return;
        // The new number makes shouldStop true for a decode in progress, and pending_ holds a
        // single job, so a newer request replaces one still waiting. After three requests during
        // one decode, only the third is developed next.
        job->generation = ++generation_;
        pending_ = job;
        // Set here and not when the worker wakes, so a stop or a query right after the request
        // already counts it.
        busy_ = true;
    }
    threadCondition_.notify_all();
}

// Each call restarts the wait, so a burst of calls gives one development after the last of them. A
// negative delay counts as zero.
void KVRawDevView::runDevelopmentThreadAfterDelay(double seconds)
{
    if (delayTimer_)
        delayTimer_->invalidate();
    std::weak_ptr<bool> alive = alive_;
    delayTimer_ = pf::Timer::scheduledTimerWithTimeInterval_target_repeats(
        std::max(0.0, seconds), this,
        [this, alive](pf::Timer&) {
            if (alive.lock()) {
                delayTimer_.reset();
                runDevelopmentThread();
            }
        },
        false);
}

// Drops the delayed and the waiting request, tells a running job to stop and waits for it at most
// the given time. Returns false when the worker is still busy then; with zero seconds only the
// present state counts. The worker posts to the main queue without waiting for it, so a wait on
// the main thread doesn't hold it up.
bool KVRawDevView::stopDevelopmentThreadWithTimeout(double seconds)
{
    if (delayTimer_) {
        delayTimer_->invalidate();
        delayTimer_.reset();
    }
    std::unique_lock l(threadLock_);
    pending_.reset();
    // A request the worker has not taken yet ends here.
    if (!running_) {
        busy_ = false;
        idleCondition_.notify_all();
    }
    // Raised even with nothing running, so that a finished result still waiting in the main queue
    // is no longer current and isn't shown.
    ++generation_;
    stop_ = true;
    const bool idle = idleCondition_.wait_for(l, std::chrono::duration<double>(std::max(0.0, seconds)),
                                              [&] { return !busy_; });
    return idle;
}

bool KVRawDevView::setNeverRunDevelopmentThread_withTimeout(bool never, double seconds)
{
    {
        std::lock_guard g(threadLock_);
        // Set before the stop, so no request can slip in after it. Clearing the flag starts
        // nothing by itself.
        never_ = never;
    }
    return never ? stopDevelopmentThreadWithTimeout(seconds) : true;
}

bool KVRawDevView::isDevelopmentThreadRunning() const
{
    std::lock_guard g(threadLock_);
    return busy_;
}

void KVRawDevView::workerLoop()
{
    for (;;) {
        std::shared_ptr<Job> job;
        {
            std::unique_lock l(threadLock_);
            threadCondition_.wait(l, [&] { return quit_ || pending_ != nullptr; });
            if (quit_)
                break;
            job = std::move(pending_);
            running_ = true;
            // Clears a stop meant for earlier work. This happens under the lock, so a stop that
            // comes after the job was taken isn't lost.
            stop_ = false;
        }
        std::weak_ptr<bool> alive = alive_;
        pf::mainQueue().async([this, alive] {
            if (alive.lock())
                pf::NotificationCenter::defaultCenter().postNotificationName_object(kZRRawDevViewBeginDevelopmentThread,
                                                                                  this);
        });
        const uint64_t generation = job->generation;
        auto shouldStop = [this, generation] { return stop_.load() || generation_.load() != generation; };
        auto developed = job->procedure->decode(job->subSampling, shouldStop);
        ZRBitmapRef picture, filtered;
        if (developed && !shouldStop()) {
            picture = *developed;
            if (job->procedure->isDC9() || job->procedure->isDC11())
                TevConvertYCbCrToRGB(*picture);
            filtered = runFilters(picture);
        }
        const int subSampling = job->subSampling;
        const pf::Size full(job->procedure->imgProperty()->width(), job->procedure->imgProperty()->height());
        pf::mainQueue().async([this, alive, generation, picture, filtered, subSampling, full] {
            if (!alive.lock())
                return;
            if (picture && generation == generation_.load()) {
                {
                    std::lock_guard g(imageLock_);
                    // The unfiltered picture is kept so that filterListIsChanged can filter it
                    // again without another decode.
                    developed_ = picture;
                    tevImage_ = filtered ? filtered : picture;
                }
                shownSubSampling_ = subSampling;
                if (full.width > 0 && full.height > 0)
                    originalSize_ = full;
                filterImage_->setFilterSrcImage(picture);
                rebuildScreenImage();
                passes_++;
            }
            auto& nc = pf::NotificationCenter::defaultCenter();
            // The end notice goes out for a dropped result too, with zrCurrentPass false, so
            // observers can pair it with the begin notice. Only a current picture sends the two
            // notices after it.
            const bool current = generation == generation_.load();
            nc.postNotificationName_object_userInfo(
                kZRRawDevViewEndDevelopmentThread, this,
                pf::Dictionary{{"zrCurrentPass", current}, {"zrDeveloped", current && picture != nullptr}});
            if (picture && current) {
                nc.postNotificationName_object_userInfo(kZRDevelopmentEndNotification, this,
                                                        pf::Dictionary{{"zrSubSampling", int64_t(subSampling)}});
                nc.postNotificationName_object(kZRRawDevViewImageIsChangedNotification, this);
            }
        });
        {
            std::lock_guard g(threadLock_);
            running_ = false;
            // With another job waiting the worker stays busy and goes round again. Idle means only
            // that the work is done: the block above may still wait in the main queue.
            if (!pending_) {
                busy_ = false;
                idleCondition_.notify_all();
            }
        }
    }
    std::lock_guard g(threadLock_);
    busy_ = false;
    idleCondition_.notify_all();
}

// Runs the filter list on the calling thread, which is the worker or that of filterListIsChanged.
// Without filters, or when the result isn't kTevOK, the source comes back unfiltered; a null
// source gives null.
ZRBitmapRef KVRawDevView::runFilters(const ZRBitmapRef& source)
{
    if (!source || filterImage_->filterList()->filters().empty())
        return source;
    ZRBitmapRef out;
    int32_t failed = 0;
    // The number is taken at the start, so a request or a stop that comes during the filters
    // cancels them.
    const uint64_t generation = generation_.load();
    auto cancel = [this, generation] { return stop_.load() || generation_.load() != generation; };
    const TevResult r = filterImage_->applyFiltersForSave_srcImage_dstImage_subSampling_failedFilterCount(
        false, source, &out, shownSubSampling_, &failed, cancel);
    lastFailed_ = failed;
    if (failed > 0) {
        std::weak_ptr<bool> alive = alive_;
        pf::mainQueue().async([this, alive, failed] {
            if (alive.lock())
                pf::NotificationCenter::defaultCenter().postNotificationName_object_userInfo(
                    KVFilterImage::kFailedNotification, this,
                    pf::Dictionary{{KVFilterImage::kKeyFailedFilterCount, int64_t(failed)}});
        });
    }
    return r == kTevOK ? out : source;
}

// Filters the developed picture anew and not the shown one, so that changes to the list don't pile
// up. While only a preview is shown, developed_ is empty and nothing happens.
void KVRawDevView::filterListIsChanged()
{
    ZRBitmapRef source;
    {
        std::lock_guard g(imageLock_);
        source = developed_;
    }
    if (!source)
        return;
    if (delegate_ && !delegate_->rawDevView_filterImageCheckContinueFilter(*this))
        return;
    ZRBitmapRef filtered = runFilters(source);
    {
        std::lock_guard g(imageLock_);
        tevImage_ = filtered;
    }
    rebuildScreenImage();
    pf::NotificationCenter::defaultCenter().postNotificationName_object(kZRRawDevViewImageIsChangedNotification, this);
}

// Image source.

void KVRawDevView::setRawDecoder(const std::shared_ptr<TevRawProcedure>& decoder)
{
    {
        std::lock_guard g(decoderLock_);
        decoder_ = decoder;
    }
    if (decoder && decoder->imgProperty())
        setOriginalImageSize(pf::Size(decoder->imgProperty()->width(), decoder->imgProperty()->height()));
}

std::shared_ptr<TevRawProcedure> KVRawDevView::rawDecoderWithLock() const
{
    std::lock_guard g(decoderLock_);
    return decoder_;
}

bool KVRawDevView::showScreennail()
{
    auto decoder = rawDecoderWithLock();
    if (!decoder || !decoder->imgProperty())
        return false;
    auto exif = decoder->imgProperty()->exif() ? decoder->imgProperty()->exif()
                                               : ZRExifInfo::initWithPath(decoder->imgProperty()->path());
    if (!exif)
        return false;
    return showScreennailImage(readScreennail(*exif));
}

ZRBitmapRef KVRawDevView::readScreennail(const ZRExifInfo& exif)
{
    return ZRUtilsImageFromDataWithoutCache(exif.subImageDataByType(2), 0);
}

bool KVRawDevView::showScreennailImage(const ZRBitmapRef& preview)
{
    if (!preview)
        return false;
    // With a full width of 6000 and a preview 1620 wide, the ratio 3.7 is rounded to a
    // sub-sampling of 4. Without a known width the value is 1 and the preview's own size becomes
    // the original size.
    const pf::Size full = originalSize_;
    {
        std::lock_guard g(imageLock_);
        // A preview isn't a developed picture, so filterListIsChanged must find none here.
        developed_.reset();
        tevImage_ = preview;
    }
    // The preview stands for the whole picture: one of its pixels covers this many.
    shownSubSampling_ = full.width > 0 ? std::max(1, int(std::lround(full.width / preview->width()))) : 1;
    if (full.width <= 0)
        setOriginalImageSize(preview->size());
    rebuildScreenImage();
    return true;
}

bool KVRawDevView::showCacheFile_createScreenImage(const std::string& path, bool createScreenImage)
{
    ZRBitmapRef picture = ZRUtilsReadImageWithoutCache(path, 0);
    if (!picture)
        return false;
    {
        std::lock_guard g(imageLock_);
        developed_ = picture;
        tevImage_ = picture;
    }
    // From here on wantedSubSampling gives the fixed editCacheSubSampling_, and zooming or
    // resizing no longer starts a development.
    isEditCache_ = true;
    // With the original's size known, the picture's own size tells its sub-sampling.
    const double side = std::max(originalSize_.width, originalSize_.height);
    shownSubSampling_ = side > 0 ? std::max(1, int(std::lround(side / std::max(picture->width(), picture->height()))))
                                 : editCacheSubSampling_;
    // The original size is unknown, so it is worked back: a cache of 1500 x 1000 at a sub-sampling
    // of 4 stands for 6000 x 4000.
    if (originalSize_.width <= 0)
        setOriginalImageSize(pf::Size(picture->width() * editCacheSubSampling_,
                                      picture->height() * editCacheSubSampling_));
    if (createScreenImage)
        rebuildScreenImage();
    return true;
}

std::string KVRawDevView::highResJobFolder()
{
    std::error_code ec;
    // The process number in the name keeps two running copies of the program out of each other's
    // folder.
    return (std::filesystem::temp_directory_path(ec) / ("lumio-highres-" + std::to_string(::getpid()))).string();
}

bool KVRawDevView::showHighResImage()
{
    auto queue = TevOperationQueue::sharedQueue();
    return queue && queue->exportJobManager() && showHighResImageWithManager(*queue->exportJobManager());
}

bool KVRawDevView::showHighResImageWithManager(TevExportJobManager& manager)
{
    auto decoder = rawDecoderWithLock();
    if (!decoder)
        return false;
    std::weak_ptr<bool> alive = alive_;
    // The callback may come after the view is gone, so alive_ is asked before the view or its
    // delegate is touched.
    return KVRawDevHighResJob::start(manager, decoder, filterImage_, highResJobFolder(),
                                     [this, alive](const KVRawDevExportItem& item) {
                                         if (alive.lock() && delegate_)
                                             delegate_->rawDevView_showImageWithExportItem(*this, item);
                                     });
}

bool KVRawDevView::shouldShowHighResImage() const
{
    return originalSize_.width > 0 && wantedSubSampling() < shownSubSampling_;
}

ZRBitmapRef KVRawDevView::tevImage() const
{
    std::lock_guard g(imageLock_);
    return tevImage_;
}

void KVRawDevView::showFilteredImage(const ZRBitmapRef& image)
{
    if (!image)
        return;
    {
        // developed_ is left alone, so the next change of the filter list starts from the
        // unfiltered picture again.
        std::lock_guard g(imageLock_);
        tevImage_ = image;
    }
    rebuildScreenImage();
}

void KVRawDevView::setTevImage(const ZRBitmapRef& image)
{
    {
        std::lock_guard g(imageLock_);
        tevImage_ = image;
        developed_ = image;
    }
    if (image && originalSize_.width <= 0)
        setOriginalImageSize(image->size());
    rebuildScreenImage();
}

void KVRawDevView::setTevImage_sharingScreenImageOfView(const ZRBitmapRef& image, const KVRawDevView& source)
{
    // Taking over the other view's screen bitmap by pointer saves a rebuild of all pixels. It
    // needs no turn here and the same flip, warnings and size; the warning channel counts only
    // while a warning is on. Otherwise setTevImage builds an own one.
    const ZRBitmapRef shared = source.screenBitmap_;
    const bool alike = image && shared && angle_ == 0 && flip_ == source.flip_ && hilite_ == source.hilite_
                       && shadow_ == source.shadow_ && (!(hilite_ || shadow_) || warnChannel_ == source.warnChannel_)
                       && shared->width() == image->width() && shared->height() == image->height();
    if (!alike) {
        setTevImage(image);
        return;
    }
    {
        std::lock_guard g(imageLock_);
        tevImage_ = image;
        developed_ = image;
    }
    if (originalSize_.width <= 0)
        setOriginalImageSize(image->size());
    screenBitmap_ = shared;
    screen_ = source.screen_;
    hiliteCount_ = source.hiliteCount_;
    shadowCount_ = source.shadowCount_;
    setNeedsDisplay();
}

// Display.

pf::Size KVRawDevView::turnedSize(const pf::Size& s) const
{
    return (angle_ % 180 == 0) ? s : pf::Size(s.height, s.width);
}

pf::Size KVRawDevView::originalImageSize() const { return originalSize_; }

void KVRawDevView::setOriginalImageSize(const pf::Size& size)
{
    originalSize_ = size;
    clampOffset();
    layoutGrid();
    setNeedsDisplay();
}

void KVRawDevView::setViewMode(int mode)
{
    // Read before the mode changes: on going to free, the fitted magnification is carried over, so
    // the picture doesn't jump.
    const double old = magnificationForOriginal();
    if (mode == kViewModeFree)
        magnification_ = old;
    viewMode_ = mode == kViewModeFree ? kViewModeFree : kViewModeFit;
    clampOffset();
    postMagnificationChange(old);
}

double KVRawDevView::magnificationForOriginal() const
{
    if (viewMode_ == kViewModeFree)
        return magnification_;
    const pf::Size t = turnedSize(originalSize_);
    const pf::Rect b = bounds();
    if (t.width <= 0 || t.height <= 0 || b.width() <= 0 || b.height() <= 0)
        return 1.0;
    // The smaller ratio shows the whole picture: 6000 x 4000 in a 900 x 800 view gives min(0.15,
    // 0.2) = 0.15.
    return std::min(b.width() / t.width, b.height() / t.height);
}

void KVRawDevView::setMagnificationForOriginal_adjustScroll(double m, bool adjustScroll)
{
    // The negated test also turns away NaN, which fails the comparison.
    if (!(m > 0) || !std::isfinite(m))
        return;
    const double old = magnificationForOriginal();
    // The image point at the view's centre stays there.
    pf::Point centre;
    const pf::Rect b = bounds();
    // Must be taken before the magnification changes; afterwards the same view point lies on
    // another image point.
    const bool keep = adjustScroll && convertViewPoint_toImagePoint_calcWithScreenImage(
                                          pf::Point(b.midX(), b.midY()), &centre, false);
    viewMode_ = kViewModeFree;
    magnification_ = std::clamp(m, kMagnifications[0], kMagnifications[std::size(kMagnifications) - 1]);
    if (keep)
        scrollRectToCenter(pf::Rect(centre.x, centre.y, 0, 0));
    clampOffset();
    postMagnificationChange(old);
}

// Callers pass the magnification from before their change. The notice goes out only when the value
// differs, but the grid and the redraw are done in both cases.
void KVRawDevView::postMagnificationChange(double old)
{
    layoutGrid();
    setNeedsDisplay();
    const double now = magnificationForOriginal();
    if (now != old)
        pf::NotificationCenter::defaultCenter().postNotificationName_object_userInfo(
            kZREditViewMagnificationForOriginalIsChangedNotification, this,
            pf::Dictionary{{"zrEditViewNewOriginalMagnification", now}, {"zrEditViewOldOriginalMagnification", old}});
    // A finer picture is developed when the new magnification needs one.
    if (!isEditCache_ && wantedSubSampling() < shownSubSampling_ && rawDecoderWithLock())
        runDevelopmentThread();
}

std::vector<double> KVRawDevView::magnificationArray() const
{
    return std::vector<double>(std::begin(kMagnifications), std::end(kMagnifications));
}

void KVRawDevView::onZoomIn()
{
    const double m = magnificationForOriginal();
    // The factor 1.0001 steps over the current value despite rounding: at 1/3 the next step is
    // 1/2. A fitted 0.15 goes to 1/6. At the last step nothing happens.
    for (double step : kMagnifications)
        if (step > m * 1.0001) {
            setMagnificationForOriginal_adjustScroll(step, true);
            return;
        }
}

void KVRawDevView::onZoomOut()
{
    const double m = magnificationForOriginal();
    for (auto it = std::rbegin(kMagnifications); it != std::rend(kMagnifications); ++it)
        if (*it < m * 0.9999) {
            setMagnificationForOriginal_adjustScroll(*it, true);
            return;
        }
}

void KVRawDevView::setAngle(int degrees)
{
    // Brings the angle to 0, 90, 180 or 270: -90 becomes 270, and 100 is cut down to 90.
    const int a = ((degrees % 360) + 360) % 360;
    const double old = magnificationForOriginal();
    angle_ = a - a % 90;
    rebuildScreenImage();
    clampOffset();
    postMagnificationChange(old);
}

void KVRawDevView::setFlipDirection(int direction)
{
    flip_ = direction;
    rebuildScreenImage();
}

void KVRawDevView::adjustFrameSize()
{
    clampOffset();
    layoutGrid();
    setNeedsDisplay();
}

void KVRawDevView::setSupportRetinaDisplay(bool on)
{
    retina_ = on;
    if (wantedSubSampling() < shownSubSampling_ && rawDecoderWithLock())
        runDevelopmentThread();
}

int KVRawDevView::wantedSubSampling() const
{
    if (isEditCache_)
        return editCacheSubSampling_;
    // Picks the coarsest sub-sampling that still has a picture pixel for each screen pixel: 0.15
    // is over 1/8 but not over 1/4, so it needs 4. With retina_ on and a scale of 2 it counts as
    // 0.3 and needs 2. The 1e-9 lets an exact 1/8 pass despite rounding.
    const double m = magnificationForOriginal() * (retina_ ? backingScaleFactor() : 1.0);
    for (int s : {8, 4, 2})
        if (m <= 1.0 / s + 1e-9)
            return s;
    return 1;
}

void KVRawDevView::invalidateScreenImage()
{
    if (preventInvalidate_)
        return;
    rebuildScreenImage();
}

bool KVRawDevView::isSRGBProfile(const std::vector<uint8_t>& icc)
{
    // Every picture of a file carries the same profile: it is judged once.
    std::lock_guard g(profileLock_);
    if (icc != lastProfile_) {
        auto profile = KVZRProfile::colorSyncProfileWithData(icc);
        lastProfileIsSRGB_ = profile && profile->is_sRGBProfile();
        lastProfile_ = icc;
    }
    return lastProfileIsSRGB_;
}

// Builds the 8-bit RGB screen bitmap from tevImage_ at the picture's own resolution and leaves the
// scaling to draw. Turn, flip and warnings are baked in, so a change of one of them must come
// through here again, while scrolling and zooming need not.
void KVRawDevView::rebuildScreenImage()
{
    ZRBitmapRef image = tevImage();
    hiliteCount_ = shadowCount_ = 0;
    if (!image) {
        screen_.reset();
        screenBitmap_.reset();
        setNeedsDisplay();
        return;
    }
    // Only a picture in another colour space is converted; an sRGB one is read as it is.
    ZRBitmapRef srgb = image;
    // When the conversion gives nothing, the picture is shown with its own values.
    if (!image->iccProfile().empty() && !isSRGBProfile(image->iccProfile()))
        if (ZRBitmapRef converted = ZRImageFilter::convertToSRGBImage(image))
            srgb = converted;
    // The turn and the flip are made while the rows are written, on all cores: each screen
    // pixel reads its pixel of the picture.
    const int sw = srgb->width(), sh = srgb->height(), spp = srgb->samplesPerPixel();
    const int angle = angle_;
    const bool sideways = angle % 180 != 0;
    const int w = sideways ? sh : sw, h = sideways ? sw : sh;
    auto out = ZRBitmap::create(w, h, 3, 8);
    if (!out)
        return;
    const bool wide = srgb->bitsPerSample() == 16;
    const bool flipX = flip_ == 0, flipY = flip_ == 1;
    const bool hilite = hilite_, shadow = shadow_;
    const int channel = warnChannel_;
    std::atomic<std::size_t> hilites{0}, shadows{0};
    const ZRBitmap& src = *srgb;
    zrimaging::parallelBlocks(h, 32, [&](int y0, int y1) {
        std::size_t hi = 0, lo = 0;
        for (int y = y0; y < y1; ++y) {
            uint8_t* dst = out->row(y);
            const int ty = flipY ? h - 1 - y : y;
            for (int x = 0; x < w; ++x) {
                const int tx = flipX ? w - 1 - x : x;
                // The picture's pixel that a clockwise turn puts at (tx, ty).
                int px = tx, py = ty;
                // At 90 degrees the screen's top left pixel (0, 0) reads (0, sh - 1), the bottom
                // left of the picture, as a clockwise turn asks.
                switch (angle) {
                case 90: px = ty, py = sh - 1 - tx; break;
                case 180: px = sw - 1 - tx, py = sh - 1 - ty; break;
                case 270: px = sw - 1 - ty, py = tx; break;
                default: break;
                }
                const uint8_t* row = src.row(py);
                int c[3];
                for (int k = 0; k < 3; ++k) {
                    // With fewer than three samples the first one serves all three colours, so
                    // grey stays grey.
                    const std::size_t i = std::size_t(px) * spp + (spp >= 3 ? k : 0);
                    // 16-bit samples keep their high byte: 65535 becomes 255.
                    c[k] = wide ? reinterpret_cast<const uint16_t*>(row)[i] >> 8 : row[i];
                }
                if (hilite || shadow) {
                    // The weights add up to 1000: (200, 100, 50) gives 124200 / 1000 = 124.
                    const int lum = (299 * c[0] + 587 * c[1] + 114 * c[2]) / 1000;
                    auto test = [&](bool high) {
                        auto clipped = [high](int v) { return high ? v >= kHiliteLevel : v <= kShadowLevel; };
                        switch (channel) {
                        case 1: return clipped(c[0]);
                        case 2: return clipped(c[1]);
                        case 3: return clipped(c[2]);
                        case 4: return clipped(lum);
                        default: return clipped(c[0]) || clipped(c[1]) || clipped(c[2]);
                        }
                    };
                    // The highlight test goes first: with both warnings on, a pixel with one
                    // channel high and another low is painted red and counted once.
                    if (hilite && test(true)) {
                        c[0] = 255;
                        c[1] = c[2] = 0;
                        ++hi;
                    } else if (shadow && test(false)) {
                        c[0] = c[1] = 0;
                        c[2] = 255;
                        ++lo;
                    }
                }
                dst[3 * x] = uint8_t(c[0]);
                dst[3 * x + 1] = uint8_t(c[1]);
                dst[3 * x + 2] = uint8_t(c[2]);
            }
        }
        // Each block adds its own sums once, so the threads don't meet at the atomics for every
        // pixel.
        hilites += hi;
        shadows += lo;
    }, {});
    hiliteCount_ = hilites.load();
    shadowCount_ = shadows.load();
    screenBitmap_ = out;
    screen_ = ZRImageFromBitmap(out);
    setNeedsDisplay();
}

void KVRawDevView::setShowHilite(bool on)
{
    hilite_ = on;
    rebuildScreenImage();
}

void KVRawDevView::setShowShadow(bool on)
{
    shadow_ = on;
    rebuildScreenImage();
}

void KVRawDevView::setVisibleHiliteShadowChannel(int code)
{
    // Codes 1 to 3 test one channel, 4 the luminance and 5 asks for at least one clipped channel;
    // other values are taken as 5.
    code = (code >= 1 && code <= 5) ? code : 5;
    if (code == warnChannel_)
        return;
    warnChannel_ = code;
    if (hilite_ || shadow_)
        rebuildScreenImage();
}

// Coordinates.

pf::Rect KVRawDevView::imageRectInView() const
{
    const pf::Size t = turnedSize(originalSize_);
    const double m = magnificationForOriginal();
    const double w = t.width * m, h = t.height * m;
    const pf::Rect b = bounds();
    // Each axis is judged alone: a picture that fits is centred and the offset isn't used, a
    // larger one is shifted by it. At 0.25, 6000 pixels take 1500 units, so in a 900 wide view an
    // offset of 200 puts the left edge at -200.
    const double x = w <= b.width() ? (b.width() - w) / 2 : -offset_.x;
    const double y = h <= b.height() ? (b.height() - h) / 2 : -offset_.y;
    return pf::Rect(b.minX() + x, b.minY() + y, w, h);
}

void KVRawDevView::clampOffset()
{
    const pf::Size t = turnedSize(originalSize_);
    const double m = magnificationForOriginal();
    const pf::Rect b = bounds();
    // With 1500 units of picture in a 900 wide view the offset runs from 0 to 600; for a picture
    // that fits it can only be 0.
    offset_.x = std::clamp(offset_.x, 0.0, std::max(0.0, t.width * m - b.width()));
    offset_.y = std::clamp(offset_.y, 0.0, std::max(0.0, t.height * m - b.height()));
}

bool KVRawDevView::convertViewPoint_toImagePoint_calcWithScreenImage(const pf::Point& view, pf::Point* image,
                                                                     bool withScreenImage) const
{
    // Image points are in pixels of the turned full-size picture. With its left edge at -200 and a
    // magnification of 0.25, view x 100 gives 300 / 0.25 = 1200; in screen image pixels at
    // sub-sampling 4 that is 300. Points outside the picture are converted too, without clipping.
    const pf::Rect r = imageRectInView();
    const double m = magnificationForOriginal();
    if (!image || r.width() <= 0 || r.height() <= 0 || !(m > 0))
        return false;
    pf::Point p((view.x - r.minX()) / m, (view.y - r.minY()) / m);
    if (withScreenImage && shownSubSampling_ > 1) {
        p.x /= shownSubSampling_;
        p.y /= shownSubSampling_;
    }
    *image = p;
    return true;
}

bool KVRawDevView::convertImagePoint_toOriginalPoint_ignoreResize(const pf::Point& image, pf::Point* original,
                                                                  bool) const
{
    const pf::Size t = turnedSize(originalSize_);
    if (!original || t.width <= 0 || t.height <= 0)
        return false;
    double x = image.x, y = image.y;
    // The flip is undone first (it was made after the turn), then the turn.
    if (flip_ == 0)
        x = t.width - x;
    else if (flip_ == 1)
        y = t.height - y;
    // W and H are the sides before the turn. For 6000 x 4000 at 90 degrees without a flip, image
    // point (100, 200) goes back to (200, 3900).
    const double W = originalSize_.width, H = originalSize_.height;
    switch (angle_) {
    case 90: *original = pf::Point(y, H - x); break;
    case 180: *original = pf::Point(W - x, H - y); break;
    case 270: *original = pf::Point(W - y, x); break;
    default: *original = pf::Point(x, y); break;
    }
    return true;
}

bool KVRawDevView::clipPoint_toPoint_calcWithScreenImage(const pf::Point& p, pf::Point* clipped,
                                                         bool withScreenImage) const
{
    pf::Size t = turnedSize(originalSize_);
    if (withScreenImage && shownSubSampling_ > 1)
        t = pf::Size(t.width / shownSubSampling_, t.height / shownSubSampling_);
    if (!clipped || t.width <= 0 || t.height <= 0)
        return false;
    // The answer tells whether the point lay inside; the clipped point is set in both cases.
    const bool inside = p.x >= 0 && p.y >= 0 && p.x < t.width && p.y < t.height;
    *clipped = pf::Point(std::clamp(p.x, 0.0, t.width - 1), std::clamp(p.y, 0.0, t.height - 1));
    return inside;
}

pf::Rect KVRawDevView::convertOriginalRect_toImageRect_ignoreResize(const pf::Rect& o, bool) const
{
    // The way back from convertImagePoint_toOriginalPoint_ignoreResize, for rectangles: first the
    // turn, then the flip. At 90 degrees the original's bottom edge becomes the left one, so with
    // H = 4000 a 10 x 10 rectangle at (200, 3890) lands at (100, 200).
    const double W = originalSize_.width, H = originalSize_.height;
    pf::Rect r;
    switch (angle_) {
    case 90: r = pf::Rect(H - o.maxY(), o.minX(), o.height(), o.width()); break;
    case 180: r = pf::Rect(W - o.maxX(), H - o.maxY(), o.width(), o.height()); break;
    case 270: r = pf::Rect(o.minY(), W - o.maxX(), o.height(), o.width()); break;
    default: r = o; break;
    }
    const pf::Size t = turnedSize(originalSize_);
    if (flip_ == 0)
        r = pf::Rect(t.width - r.maxX(), r.minY(), r.width(), r.height());
    else if (flip_ == 1)
        r = pf::Rect(r.minX(), t.height - r.maxY(), r.width(), r.height());
    return r;
}

pf::Rect KVRawDevView::convertImageRect_toViewRect_calcWithScreenImage(const pf::Rect& image,
                                                                       bool withScreenImage) const
{
    const pf::Rect v = imageRectInView();
    double m = magnificationForOriginal();
    // A screen image pixel covers shownSubSampling_ picture pixels per side, so it is that much
    // larger in the view.
    if (withScreenImage && shownSubSampling_ > 1)
        m *= shownSubSampling_;
    return pf::Rect(v.minX() + image.minX() * m, v.minY() + image.minY() * m, image.width() * m, image.height() * m);
}

void KVRawDevView::scrollRectToCenter(const pf::Rect& imageRect)
{
    const double m = magnificationForOriginal();
    const pf::Rect b = bounds();
    // The offset is in view units, so the centre is scaled first. Near the picture's edges
    // clampOffset wins, and the rectangle ends up off centre.
    offset_ = pf::Point(imageRect.midX() * m - b.width() / 2, imageRect.midY() * m - b.height() / 2);
    clampOffset();
    layoutGrid();
    setNeedsDisplay();
}

void KVRawDevView::scrollBy(const pf::Point& delta)
{
    const double m = magnificationForOriginal();
    // The new offset is tried out, clamped and measured, then put back, so observers of the notice
    // still see the old position.
    const pf::Point before = offset_;
    offset_ = pf::Point(offset_.x + delta.x, offset_.y + delta.y);
    clampOffset();
    // The notice tells the rectangle the view scrolls to.
    const pf::Rect v = imageRectInView();
    const pf::Rect visible(-v.minX() / m, -v.minY() / m, bounds().width() / m, bounds().height() / m);
    const pf::Point target = offset_;
    offset_ = before;
    pf::NotificationCenter::defaultCenter().postNotificationName_object_userInfo(
        kCTevNSImageEditViewWillScroll, this,
        pf::Dictionary{{"kCTevNSImageEditViewRectValue",
                        pf::Array{visible.minX(), visible.minY(), visible.width(), visible.height()}}});
    offset_ = target;
    layoutGrid();
    setNeedsDisplay();
}

bool KVRawDevView::getColorRed_green_blue_alpha_ofScreenImagePoint(int* r, int* g, int* b, int* a,
                                                                   const pf::Point& p) const
{
    // Takes a point in screen image pixels and reads what is displayed, so warning colours come
    // back too. Outside the bitmap, or before there is one, the answer is false and the outputs
    // stay untouched. Null outputs are skipped.
    const ZRBitmapRef s = screenBitmap_;
    if (!s)
        return false;
    const int x = int(std::floor(p.x)), y = int(std::floor(p.y));
    if (x < 0 || y < 0 || x >= s->width() || y >= s->height())
        return false;
    const uint8_t* px = s->row(y) + std::size_t(x) * 3;
    if (r)
        *r = px[0];
    if (g)
        *g = px[1];
    if (b)
        *b = px[2];
    if (a)
        *a = 255;
    return true;
}

// Overlays.

void KVRawDevView::setGridLineView(const std::shared_ptr<pf::View>& view)
{
    if (grid_)
        grid_->removeFromSuperview();
    grid_ = view;
    if (grid_)
        addSubview(grid_);
    layoutGrid();
}

void KVRawDevView::layoutGrid()
{
    if (!grid_)
        return;
    // The grid covers only the part of the picture inside the view, so its frame must be set again
    // after a scroll, zoom or resize.
    const pf::Rect r = imageRectInView().intersection(bounds());
    grid_->setFrame(r);
}

void KVRawDevView::frameSizeDidChange(const pf::Size&)
{
    clampOffset();
    layoutGrid();
    // While the view is being resized each call restarts the 0.2 second wait, so the development
    // begins once the size settles.
    if (!isEditCache_ && wantedSubSampling() < shownSubSampling_ && rawDecoderWithLock())
        runDevelopmentThreadAfterDelay(0.2);
}

pf::Rect KVRawDevView::navigatorVisibleImageRect() const
{
    const pf::Rect r = imageRectInView();
    const double m = magnificationForOriginal();
    if (!(m > 0))
        return pf::Rect();
    const pf::Rect b = bounds();
    return pf::Rect((b.minX() - r.minX()) / m, (b.minY() - r.minY()) / m, b.width() / m, b.height() / m)
        .intersection(pf::Rect(pf::Point(), navigatorImageSize()));
}

void KVRawDevView::draw(const pf::Rect& dirty)
{
    // The navigator is told at each redraw, so a change that calls setNeedsDisplay reaches it as
    // well.
    KVNavigator::noteTargetChanged(this);
    auto* gc = pf::GraphicsContext::current();
    if (!gc)
        return;
    gc->setFillColor(backColor_);
    gc->fillRect(dirty);
    if (!screen_)
        return;
    const pf::Rect r = imageRectInView();
    gc->drawImage(*screen_, r);
    if (multiAspectMode_ != 0 && multiAspectRect_.width() > 0 && multiAspectRect_.height() > 0) {
        const pf::Rect inner = convertImageRect_toViewRect_calcWithScreenImage(
            convertOriginalRect_toImageRect_ignoreResize(multiAspectRect_, false), false);
        gc->saveGraphicsState();
        gc->setFillColor(pf::Color::colorWithCalibratedWhite(0, 0.55));
        // Four bands darken what lies outside the rectangle: full-width ones above and below, then
        // left and right ones only as high as the rectangle, so that no corner is darkened twice.
        gc->fillRect(pf::Rect(r.minX(), r.minY(), r.width(), inner.minY() - r.minY()));
        gc->fillRect(pf::Rect(r.minX(), inner.maxY(), r.width(), r.maxY() - inner.maxY()));
        gc->fillRect(pf::Rect(r.minX(), inner.minY(), inner.minX() - r.minX(), inner.height()));
        gc->fillRect(pf::Rect(inner.maxX(), inner.minY(), r.maxX() - inner.maxX(), inner.height()));
        gc->restoreGraphicsState();
    }
    if (trimmingFrame_.width() > 0 && trimmingFrame_.height() > 0) {
        gc->setStrokeColor(pf::Color::colorWithSRGBRed(1.0, 0.85, 0.2));
        gc->strokeRect(convertImageRect_toViewRect_calcWithScreenImage(
                           convertOriginalRect_toImageRect_ignoreResize(trimmingFrame_, false), false),
                       1.5);
    }
    if (focusVisible_) {
        gc->setStrokeColor(pf::Color::colorWithSRGBRed(0.2, 1.0, 0.3));
        for (const pf::Rect& f : focusFrames_)
            gc->strokeRect(convertImageRect_toViewRect_calcWithScreenImage(
                               convertOriginalRect_toImageRect_ignoreResize(f, false), false),
                           2.0);
    }
}

// Widens a side of 9 or less to 10 view units, starting 5 before the frame's edge, to make a tiny
// frame easier to hit. Width and height are judged apart: a 4 x 20 frame gives 10 x 20.
pf::Rect KVRawDevView::focusFrameHitRect(const pf::Rect& viewRect)
{
    pf::Rect v = viewRect;
    if (v.width() <= 9)
        v = pf::Rect(v.minX() - 5, v.minY(), 10, v.height());
    if (v.height() <= 9)
        v = pf::Rect(v.minX(), v.minY() - 5, v.width(), 10);
    return v;
}

// Events.

pf::Point KVRawDevView::pointOfEvent(const pf::Event& e) const
{
    return convertPoint_fromView(e.locationInWindow, nullptr);
}

void KVRawDevView::mouseDown(pf::Event& e)
{
    // Visible focus frames come before the tool, provided a delegate is there to take the click.
    // Where frames overlap, the click is still reported only once.
    if (focusVisible_ && delegate_) {
        const pf::Point p = pointOfEvent(e);
        for (const pf::Rect& f : focusFrames_)
            if (focusFrameHitRect(convertImageRect_toViewRect_calcWithScreenImage(
                                      convertOriginalRect_toImageRect_ignoreResize(f, false), false))
                    .contains(p)) {
                delegate_->editView_clickedFocusFrameWithEvent(*this, e);
                return;
            }
    }
    if (tool_)
        tool_->mouseDown(*this, e);
}

void KVRawDevView::mouseDragged(pf::Event& e)
{
    if (tool_)
        tool_->mouseDragged(*this, e);
}

void KVRawDevView::mouseUp(pf::Event& e)
{
    if (tool_)
        tool_->mouseUp(*this, e);
}

void KVRawDevView::mouseMoved(pf::Event& e)
{
    if (delegate_)
        delegate_->editView_didMouseMoved(*this, e);
}

void KVRawDevView::keyDown(pf::Event& e)
{
    // The delegate is asked first, then the tool; a key that neither takes goes to the base class.
    if (delegate_ && delegate_->editView_willKeyDown(*this, e))
        return;
    if (tool_ && tool_->keyDown(*this, e))
        return;
    TevKV3View::keyDown(e);
}

void KVRawDevView::keyUp(pf::Event& e)
{
    // The tool must see the release too, or the multi tool would go on taking Space as held.
    if (tool_ && tool_->keyUp(*this, e))
        return;
    TevKV3View::keyUp(e);
}
