// KVFilterImage: a filter list with the picture it filters (the filter source).
//
// applyFiltersForSave_srcImage_dstImage_subSampling_failedFilterCount runs the list
// over a copy of the source into *dst; failed filters are skipped and counted.
// The list is shared: lock it (filterListWithLock) while changing it.
#pragma once

#include "sdk/imaging/TevIPFilter.h"

#include <memory>
#include <mutex>

class KVFilterImage {
public:
    static constexpr const char* kFailedNotification = "KVFilterImageFailedNotification";
    static constexpr const char* kKeyView = "KVFilterImageKeyView";
    static constexpr const char* kKeyFailedFilterCount = "KVFilterImageKeyFailedFilterCount";

    KVFilterImage();
    void setCompleteImage(bool complete) { complete_ = complete; }
    bool isCompleteImage() const { return complete_; }
    void setFilterList(const TevIPFilterListRef& list);
    TevIPFilterListRef filterList() const;
    // The list with its lock taken; unlock with unlockFilterList.
    TevIPFilterListRef filterListWithLock();
    void unlockFilterList();
    void clearFilters();
    // YES when filtering the source takes long enough to show progress: a source of
    // at least 16 megapixels, or of at least 4 with a geometric or art filter (lens and
    // distortion correction, the art filter, digital shift) in the list.
    bool shouldShowProgress() const;
    void setFilterSrcImage(const ZRBitmapRef& image);
    ZRBitmapRef filterSrcImage() const;

    TevResult applyFiltersForSave_srcImage_dstImage_subSampling_failedFilterCount(
        bool forSave, const ZRBitmapRef& src, ZRBitmapRef* dst, int32_t subSampling, int32_t* failedFilterCount,
        const TevIPFilter::CancelTest& cancel = {}) const;
    // The same from the filter source.
    TevResult applyFiltersForSave_subSampling_failedFilterCount(bool forSave, int32_t subSampling, ZRBitmapRef* dst,
                                                                int32_t* failedFilterCount) const;

private:
    mutable std::mutex lock_;
    TevIPFilterListRef list_;
    ZRBitmapRef source_;
    bool complete_ = false;
};
using KVFilterImageRef = std::shared_ptr<KVFilterImage>;
