// KVRawDevPreviewPart: the part of the RAW development function that keeps the
// preview's post-filters in step with the parameters and keeps its screen image
// responsive; the function's principal class owns one and forwards to it.
//
// Post-filters live in the preview's filter image under fixed IDs: distortion
// correction 14 (with the lens filter 32 as companion), shading 16 (only for a
// valid procedure of the DC7 generation), unsharp mask 27, tone curve 13 (only with
// a source image; switched by "zrToneCurveEdit"), trimming 4 and digital shift 59.
// An applier does nothing without its section, replaces its filter when the section
// is on and removes it when off; with updateImage the filters are run over the
// source and a quick screen image is made.
//
// Screen images: every filter rebuild makes a quick one at once and arms a
// one-shot 0.5-second timer on the main run loop that asks for one high-quality
// image after the last change (a pending timer is postponed, never doubled).
//
// The edit-cache waits run the main run loop between polls (no sleep on the main
// thread); the simple one cancels the rebuild after 60 seconds.
#pragma once

#include "platform/Object.h"
#include "platform/Timer.h"
#include "platform/Value.h"
#include "sdk/imaging/TevIPFilter.h"
#include "sdk/rawdevcontrol/KVFilterImage.h"
#include "sdk/rawdevcontrol/TevImgProperty.h"
#include "sdk/rawdevcontrol/TevRawProcedure.h"

#include <array>
#include <functional>
#include <memory>
#include <string>

class KVRawDevParamStore;
class TevOperationQueue;

class KVRawDevPreviewPart : public pf::Object {
public:
    static constexpr double kScreenImageDelay = 0.5;
    static constexpr double kSimpleEditCacheLimit = 60.0;
    static constexpr double kEditCachePoll = 0.1;

    std::string className() const override { return "KVRawDevPreviewPart"; }
    ~KVRawDevPreviewPart() override;

    // The preview's state this part works on.
    void setFilterImage(const KVFilterImageRef& image) { filterImage_ = image; }
    const KVFilterImageRef& filterImage() const { return filterImage_; }
    void setImgProperty(const TevImgPropertyRef& property) { property_ = property; }
    void setRawProc(const TevRawProcedureRef& procedure) { procedure_ = procedure; }
    void setPreviewAngle(int32_t angle) { previewAngle_ = angle; }
    void setSubSampling(int32_t s) { subSampling_ = std::max(1, s); }
    // The screen images as they are made: quality 0 quick (made at once), 2 high
    // quality (asked of the background); the image is the filtered picture.
    std::function<void(const ZRBitmapRef& image, int quality)> screenImageMade;
    // The developed and histogram image after a filter run.
    std::function<void(const ZRBitmapRef& image)> imageIsUpdated;
    // Posted by name with the failed-filter count when filters fail.
    int32_t lastFailedFilterCount() const { return lastFailed_; }

    // Post-filters.
    void applyFilterParameters_updateList_updateImage(const pf::Value& parameters, bool updateList, bool updateImage);
    void applyDistortionCancelParameters_updateList_updateImage(const pf::Value& p, bool updateList, bool updateImage);
    void applyShadingParameters_updateList_updateImage(const pf::Value& p, bool updateList, bool updateImage);
    void applyUnsharpMaskParameters_updateList_updateImage(const pf::Value& p, bool updateList, bool updateImage);
    void applyToneCurveParameters_updateList_updateImage(const pf::Value& p, bool updateList, bool updateImage);
    void applyTrimmingParameters_updateList_updateImage(const pf::Value& p, bool updateList, bool updateImage);
    void applyDigitalShiftParameters_updateList_updateImage(const pf::Value& p, bool updateList, bool updateImage);
    // The four tables of a tone-curve section, sized for the source image's depth
    // (256 entries and the 8-bit points without a source or for 8 bits, else
    // 2^bits from the 16-bit points); 0 or the failure code.
    TevResult makeImageProcRGBLUT_redLUT_greenLUT_blueLUT_withParams(std::array<std::vector<uint16_t>, 4>* tables,
                                                                    const pf::Value& toneCurveSection) const;
    // Rebuilds the tone curve when its table does not match the source's depth.
    void adjustToneCurveFilterTableSize(const pf::Value& parameters);

    // Screen images.
    void immediatelyCreateScreenImage();
    void setCreateScreenImageTimer();
    void createHighQualityScreenImage();
    bool isScreenImageTimerPending() const { return timer_ != nullptr; }

    // High resolution and the edit cache.
    static bool canShowHighResImageWithEditCache(const pf::Value& record);
    // A finished job's item for the current file: its picture is handed over and
    // its temporary file deleted, but only inside the job folder. NO for a failed
    // or foreign item.
    struct ExportItem {
        bool hasResult = false;
        int resultCode = -1;
        std::string sourcePath, destinationPath;
        int subSampling = 1;
    };
    bool showImageWithExportItem(const ExportItem& item, const std::string& currentPath, const std::string& jobFolder,
                                 const std::function<void(const std::string& file, int subSampling)>& show);
    // Waits for the file's edit-cache rebuild, running the main run loop; NO when
    // it was cancelled (after the limit, or by the cancel test).
    static bool prepareEditCacheWithPath(const std::string& path, KVRawDevParamStore* store, TevOperationQueue& queue,
                                         double limitSeconds = kSimpleEditCacheLimit,
                                         const std::function<bool()>& cancelled = {});

    // Test accessors: called only by tests.
    // The record with the current parameters merged in, as development jobs take it
    // (offered to outside callers; nothing in the program asks for it).
    static pf::Value collectParametersInBatchFormat(const pf::Value& record, const pf::Value& currentParameters);

private:
    template <class Make>
    void applyOne(const pf::Value& p, const char* section, int32_t id, bool on, bool updateList, bool updateImage,
                  const Make& configure);
    void runFiltersAndShow();
    ZRBitmapRef filtered() const;

    KVFilterImageRef filterImage_ = std::make_shared<KVFilterImage>();
    TevImgPropertyRef property_;
    TevRawProcedureRef procedure_;
    int32_t previewAngle_ = 0, subSampling_ = 1, lastFailed_ = 0;
    pf::TimerRef timer_;
    // The picture the quick screen image showed as it is (no filters), if it did.
    ZRBitmapRef shownUnfiltered_;
};
