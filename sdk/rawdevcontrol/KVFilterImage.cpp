/*
 * Holds a filter list and a source bitmap behind one mutex and runs the list over a copy of a
 * bitmap. The mutex guards only the two pointers; the contents of the list have a lock of their
 * own, which filterListWithLock takes. Saving hands the result over only after the whole run
 * succeeded.
 */
#include "sdk/rawdevcontrol/KVFilterImage.h"

KVFilterImage::KVFilterImage() : list_(std::make_shared<TevIPFilterList>()) {}

void KVFilterImage::setFilterList(const TevIPFilterListRef& list)
{
    std::lock_guard g(lock_);
    // A null list becomes an empty one, so list_ is never null and callers here may dereference
    // filterList() unchecked.
    list_ = list ? list : std::make_shared<TevIPFilterList>();
}

TevIPFilterListRef KVFilterImage::filterList() const
{
    std::lock_guard g(lock_);
    return list_;
}

TevIPFilterListRef KVFilterImage::filterListWithLock()
{
    // lock_ is released again before the list's own lock is awaited, so a long wait does not block
    // the other accessors.
    auto list = filterList();
    list->lock().lock();
    return list;
}

// This unlocks whichever list is current, so the list must not be replaced or cleared between
// filterListWithLock and this call.
void KVFilterImage::unlockFilterList() { filterList()->lock().unlock(); }

void KVFilterImage::clearFilters() { setFilterList(nullptr); }

void KVFilterImage::setFilterSrcImage(const ZRBitmapRef& image)
{
    std::lock_guard g(lock_);
    source_ = image;
}

ZRBitmapRef KVFilterImage::filterSrcImage() const
{
    std::lock_guard g(lock_);
    return source_;
}

TevResult KVFilterImage::applyFiltersForSave_srcImage_dstImage_subSampling_failedFilterCount(
    bool, const ZRBitmapRef& src, ZRBitmapRef* dst, int32_t subSampling, int32_t* failedFilterCount,
    const TevIPFilter::CancelTest& cancel) const
{
    if (!src || !dst)
        return kTevErrInvalidArg;
    ZRBitmapRef image = src->copy();
    if (!image)
        return kTevErrFail;
    image->setIccProfile(src->iccProfile());
    int failed = 0;
    const TevResult r = filterList()->applyAll(image, subSampling, &failed, cancel);
    // The count is reported even when the run fails or is cancelled, whereas *dst then keeps its
    // old value.
    if (failedFilterCount)
        *failedFilterCount = failed;
    if (r != kTevOK)
        return r;
    *dst = image;
    return kTevOK;
}

TevResult KVFilterImage::applyFiltersForSave_subSampling_failedFilterCount(bool forSave, int32_t subSampling,
                                                                           ZRBitmapRef* dst,
                                                                           int32_t* failedFilterCount) const
{
    return applyFiltersForSave_srcImage_dstImage_subSampling_failedFilterCount(forSave, filterSrcImage(), dst,
                                                                               subSampling, failedFilterCount);
}

bool KVFilterImage::shouldShowProgress() const
{
    const ZRBitmapRef source = filterSrcImage();
    const TevIPFilterListRef list = filterList();
    if (!source || !list)
        return false;
    // The product is taken in double, so large dimensions cannot overflow an integer. 4000 x 4000
    // is exactly 16e6 and already shows progress.
    const double pixels = double(source->width()) * double(source->height());
    if (pixels >= 16e6)
        return true;
    if (pixels < 4e6)
        return false;
    for (int32_t id : {int32_t(kTevFilterDistortion), int32_t(kTevFilterMFTSDistortion), int32_t(kTevFilterArt),
                       int32_t(kTevFilterDigitalShift)})
        if (list->filterWithID(id))
            return true;
    return false;
}
