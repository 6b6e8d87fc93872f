// KVRawDevView: the development preview. It develops its RAW decoder's file on a
// thread of its own, runs the filter image over the development and shows the
// result as its screen image, fitted or at a free magnification, turned by its
// angle, with focus frames, a grid, the multi-aspect frame and the highlight and
// shadow warnings over it.
//
// Development thread: runDevelopmentThread marks the thread busy before it wakes
// it, so two quick requests make one pass with the newest settings; a request made
// during a pass stops that pass at its next block and starts again. A pass posts
// "zrRawDevViewBeginDevelopmentThread", then "zrRawDevViewEndDevelopmentThread"
// ({"zrCurrentPass": no newer request came, "zrDeveloped": it shows a picture}) and
// "zrDevelopmentEndNotification" ({"zrSubSampling"}) on the main thread. The
// thread's stops are checked between blocks of rows, so a stop waits about one
// block. Each pass takes a procedure of its own set up like the decoder.
//
// Images: tevImage is the developed, filtered picture (16-bit RGB, the decoder's
// colour space, orientation of the file); screenImage is what is drawn (8-bit,
// sRGB, turned by the angle, highlight and shadow marks painted in).
//
// Coordinates: the view is flipped. Image points are pixels of the turned picture
// at full size (calcWithScreenImage: pixels of the screen image); original points
// are pixels of the full-size picture before the angle and flip. The angle turns
// the picture clockwise (0, 90, 180, 270); flip direction 0 mirrors left-right, 1
// top-bottom, other values none.
//
// Magnification: viewMode 2 fits the picture to the view; 0 keeps
// magnificationForOriginal (1.0 = one screen point per original pixel). Zooming
// steps through magnificationArray and leaves fit mode. A change posts
// "zrEditViewMagnificationForOriginalIsChangedNotification" with the new and old
// values. A scroll (a drag of the hand tool) posts "kCTevNSImageEditViewWillScroll"
// first ({"kCTevNSImageEditViewRectValue": the visible image rectangle}).
#pragma once

#include "platform/Geometry.h"
#include "platform/Timer.h"
#include "platform/Value.h"
#include "sdk/imaging/ZRBitmap.h"
#include "sdk/navigator/KVNavigator.h"
#include "sdk/rawdevcontrol/KVFilterImage.h"
#include "sdk/rawdevcontrol/KVRawDevHighResJob.h"
#include "sdk/ui/TevKV3View.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class TevRawProcedure;
class ZRExifInfo;
class KVRawDevView;
class KVRawDevTool;
namespace pf {
class Image;
}

inline const char* const kZRRawDevViewBeginDevelopmentThread = "zrRawDevViewBeginDevelopmentThread";
inline const char* const kZRRawDevViewEndDevelopmentThread = "zrRawDevViewEndDevelopmentThread";
inline const char* const kZRDevelopmentEndNotification = "zrDevelopmentEndNotification";
inline const char* const kZRRawDevViewImageIsChangedNotification = "zrRawDevViewImageIsChangedNotification";
inline const char* const kZREditViewMagnificationForOriginalIsChangedNotification =
    "zrEditViewMagnificationForOriginalIsChangedNotification";
inline const char* const kCTevNSImageEditViewWillScroll = "kCTevNSImageEditViewWillScroll";

class KVRawDevViewDelegate {
public:
    virtual ~KVRawDevViewDelegate() = default;
    // YES when the view should not handle the key itself.
    virtual bool editView_willKeyDown(KVRawDevView&, const pf::Event&) { return false; }
    virtual void editView_didMouseMoved(KVRawDevView&, const pf::Event&) {}
    virtual void editView_clickedFocusFrameWithEvent(KVRawDevView&, const pf::Event&) {}
    // NO stops the filters of the current pass.
    virtual bool rawDevView_filterImageCheckContinueFilter(KVRawDevView&) { return true; }
    virtual std::optional<std::string> tool_ofEditViewNeedFilePath(KVRawDevView&) { return std::nullopt; }
    // The full-resolution development (showHighResImage) ended.
    virtual void rawDevView_showImageWithExportItem(KVRawDevView&, const KVRawDevExportItem&) {}
};

class KVRawDevView : public TevKV3View, public KVNavigatorTarget {
public:
    static constexpr int kViewModeFree = 0;
    static constexpr int kViewModeFit = 2;

    explicit KVRawDevView(const pf::Rect& frame = pf::Rect());
    ~KVRawDevView() override;
    std::string className() const override { return "KVRawDevView"; }
    bool isFlipped() const override { return true; }

    void setDelegate(KVRawDevViewDelegate* d) { delegate_ = d; }
    KVRawDevViewDelegate* delegate() const { return delegate_; }

    // Development thread.
    void runDevelopmentThread();
    void runDevelopmentThreadAfterDelay(double seconds);
    // YES when the thread was idle within the time (a running pass is stopped).
    bool stopDevelopmentThreadWithTimeout(double seconds);
    void stopDevelopmentThread() { stopDevelopmentThreadWithTimeout(60); }
    // While set, no pass starts (a running one is stopped within the time).
    bool setNeverRunDevelopmentThread_withTimeout(bool never, double seconds);
    void setSkipDevelopment(bool skip) { skip_ = skip; }
    bool isDevelopmentThreadRunning() const;
    // Passes finished since the view was made (tests and status).
    int developmentCount() const { return passes_.load(); }

    // Image source.
    void setRawDecoder(const std::shared_ptr<TevRawProcedure>& decoder);
    std::shared_ptr<TevRawProcedure> rawDecoderWithLock() const;
    // The file's embedded preview until a development ends; NO without one.
    bool showScreennail();
    // The same in two steps: the preview read and decoded (any thread), then shown.
    static ZRBitmapRef readScreennail(const ZRExifInfo& exif);
    bool showScreennailImage(const ZRBitmapRef& preview);
    // A developed file (the edit cache) in place of a development; its sub-sampling is
    // the original's size over its own, or the one set without an original size.
    bool showCacheFile_createScreenImage(const std::string& path, bool createScreenImage);
    void setEditCacheSubSampling(int s) { editCacheSubSampling_ = std::max(1, s); }
    void setIsEditCache(bool on) { isEditCache_ = on; }
    bool isEditCache() const { return isEditCache_; }
    void setParameterIsShootingSetting(bool on) { shootingSetting_ = on; }
    bool parameterIsShootingSetting() const { return shootingSetting_; }
    void setHighResImagePolicy(int policy) { highResPolicy_ = policy; }
    int highResImagePolicy() const { return highResPolicy_; }
    // YES when the picture is shown above its developed size (full resolution wanted).
    bool shouldShowHighResImage() const;
    // Develops the whole picture at full size as an export job of the shared queue
    // (into highResJobFolder()); the delegate hears rawDevView_showImageWithExportItem
    // when it ends. NO without a decoder.
    bool showHighResImage();
    bool showHighResImageWithManager(TevExportJobManager& manager);
    // The folder of this process's full-size developments.
    static std::string highResJobFolder();
    // A frame drawn over the picture (the trimming frame), in original points; none when empty.
    void setTrimmingFrameRect(const pf::Rect& r) { trimmingFrame_ = r; setNeedsDisplay(); }
    const pf::Rect& trimmingFrameRect() const { return trimmingFrame_; }
    ZRBitmapRef tevImage() const;
    ZRBitmapRef tevImageWithLock() const { return tevImage(); }
    void setTevImage(const ZRBitmapRef& image);
    // Shows image, which is source's picture turned by source's angle, at angle 0 here: the
    // screen picture source already made of those pixels is taken when both draw them
    // alike (flip and warnings), else one is built.
    void setTevImage_sharingScreenImageOfView(const ZRBitmapRef& image, const KVRawDevView& source);
    // A filtered picture of the last development shown in place of the view's own run
    // of the filters (the development stays the filters' source).
    void showFilteredImage(const ZRBitmapRef& image);
    std::shared_ptr<pf::Image> screenImage() const { return screen_; }
    // The screen image's pixels (8-bit RGB, warnings painted in).
    ZRBitmapRef screenBitmap() const { return screenBitmap_; }
    // The sub-sampling of the shown picture (1 full size).
    int subSampling() const { return shownSubSampling_; }

    // Display.
    int viewMode() const { return viewMode_; }
    void setViewMode(int mode);
    double magnificationForOriginal() const;
    void setMagnificationForOriginal_adjustScroll(double m, bool adjustScroll);
    std::vector<double> magnificationArray() const;
    void onZoomIn();
    void onZoomOut();
    int angle() const { return angle_; }
    void setAngle(int degrees);
    int flipDirection() const { return flip_; }
    void setFlipDirection(int direction);
    void adjustFrameSize();
    // Full-size picture before the angle; zero without a picture.
    pf::Size originalImageSize() const;
    void setOriginalImageSize(const pf::Size& size);
    void setSupportRetinaDisplay(bool on);
    void invalidateScreenImage();
    void setPreventInvalidateScreenImage(bool on) { preventInvalidate_ = on; }

    // Coordinates.
    // The rectangle of the view the picture takes.
    pf::Rect imageRectInView() const;
    bool convertViewPoint_toImagePoint_calcWithScreenImage(const pf::Point& view, pf::Point* image,
                                                           bool withScreenImage) const;
    bool convertImagePoint_toOriginalPoint_ignoreResize(const pf::Point& image, pf::Point* original,
                                                        bool ignoreResize) const;
    // Clips a point into the picture; NO when it lay outside.
    bool clipPoint_toPoint_calcWithScreenImage(const pf::Point& p, pf::Point* clipped, bool withScreenImage) const;
    pf::Rect convertOriginalRect_toImageRect_ignoreResize(const pf::Rect& original, bool ignoreResize) const;
    pf::Rect convertImageRect_toViewRect_calcWithScreenImage(const pf::Rect& image, bool withScreenImage) const;
    void scrollRectToCenter(const pf::Rect& imageRect);
    // Scrolls by a distance in view points.
    void scrollBy(const pf::Point& delta);
    pf::Point scrollOffset() const { return offset_; }
    // Colour of a screen-image point (0..255); NO outside the picture.
    bool getColorRed_green_blue_alpha_ofScreenImagePoint(int* r, int* g, int* b, int* a, const pf::Point& p) const;

    // Overlays. Focus frames are in original points.
    void setFocusFrameType(int type) { focusFrameType_ = type; setNeedsDisplay(); }
    int focusFrameType() const { return focusFrameType_; }
    void setFocusFrameRects(const std::vector<pf::Rect>& rects) { focusFrames_ = rects; setNeedsDisplay(); }
    const std::vector<pf::Rect>& focusFrameRects() const { return focusFrames_; }
    void setVisibleFocusFrame(bool on) { focusVisible_ = on; setNeedsDisplay(); }
    bool visibleFocusFrame() const { return focusVisible_; }
    // Where a click counts as on a frame of this view rectangle: thin frames are hit
    // within 5 points of them.
    static pf::Rect focusFrameHitRect(const pf::Rect& viewRect);
    // The grid drawn over the picture (a subview kept on the picture's rectangle).
    void setGridLineView(const std::shared_ptr<pf::View>& view);
    const std::shared_ptr<pf::View>& gridLineView() const { return grid_; }
    void setMultiAspectViewMode(int mode) { multiAspectMode_ = mode; setNeedsDisplay(); }
    int multiAspectViewMode() const { return multiAspectMode_; }
    // In original points; the outside is dimmed while the mode is not 0.
    void setMultiAspectTrimmingRect(const pf::Rect& r) { multiAspectRect_ = r; setNeedsDisplay(); }
    const pf::Rect& multiAspectTrimmingRect() const { return multiAspectRect_; }
    // Warnings paint clipped pixels: highlights (8-bit value at least kHiliteLevel)
    // red, shadows (at most kShadowLevel) blue. The channel code picks what counts:
    // 1 red; 2 green; 3 blue; 4 luminance; 5 any of red, green, blue (the codes of
    // the histogram's channels, whose all-channels view gives 5).
    static constexpr int kHiliteLevel = 250, kShadowLevel = 5;
    void setShowHilite(bool on);
    void setShowShadow(bool on);
    bool showHilite() const { return hilite_; }
    bool showShadow() const { return shadow_; }
    // Pixels of the screen image the warnings paint.
    std::size_t hilitePixelCount() const { return hiliteCount_; }
    std::size_t shadowPixelCount() const { return shadowCount_; }
    void setVisibleHiliteShadowChannel(int code);
    int visibleHiliteShadowChannel() const { return warnChannel_; }
    void setTool(const std::shared_ptr<KVRawDevTool>& tool) { tool_ = tool; }
    // The colour behind the picture.
    void setLowDrawBackColor(const pf::Color& c) { backColor_ = c; setNeedsDisplay(); }
    const pf::Color& lowDrawBackColor() const { return backColor_; }
    const std::shared_ptr<KVRawDevTool>& tool() const { return tool_; }

    // Filter image.
    const KVFilterImageRef& filterImage() const { return filterImage_; }
    TevIPFilterListRef filterListWithLock() { return filterImage_->filterListWithLock(); }
    void unlockFilterList() { filterImage_->unlockFilterList(); }
    void setFilterList(const TevIPFilterListRef& list) { filterImage_->setFilterList(list); }
    // The filters changed: the last development is filtered again and shown.
    void filterListIsChanged();
    void clearFilters() { filterImage_->clearFilters(); }
    ZRBitmapRef filterSrcImageWithLock() const { return filterImage_->filterSrcImage(); }
    int32_t lastFailedFilterCount() const { return lastFailed_; }

    void draw(const pf::Rect& dirty) override;
    void mouseDown(pf::Event& e) override;
    void mouseDragged(pf::Event& e) override;
    void mouseUp(pf::Event& e) override;
    void mouseMoved(pf::Event& e) override;
    void keyDown(pf::Event& e) override;
    void keyUp(pf::Event& e) override;
    void frameSizeDidChange(const pf::Size& old) override;

    // What the navigator shows of this view.
    pf::Size navigatorImageSize() const override { return turnedSize(originalSize_); }
    pf::Rect navigatorVisibleImageRect() const override;
    void navigatorCenterOnImagePoint(const pf::Point& p) override { scrollRectToCenter(pf::Rect(p, pf::Size())); }
    std::shared_ptr<pf::Image> navigatorScreenImage() const override { return screen_; }

    // The point of an event in this view's coordinates.
    pf::Point pointOfEvent(const pf::Event& e) const;

private:
    struct Job;
    void workerLoop();
    void finishPass(const std::shared_ptr<Job>& job, const ZRBitmapRef& developed, int subSampling);
    int wantedSubSampling() const;
    pf::Size turnedSize(const pf::Size& s) const;
    void rebuildScreenImage();
    bool isSRGBProfile(const std::vector<uint8_t>& icc);
    void clampOffset();
    void postMagnificationChange(double old);
    void layoutGrid();
    ZRBitmapRef runFilters(const ZRBitmapRef& source);

    KVRawDevViewDelegate* delegate_ = nullptr;
    std::shared_ptr<TevRawProcedure> decoder_;
    mutable std::mutex decoderLock_;
    KVFilterImageRef filterImage_ = std::make_shared<KVFilterImage>();

    // Thread.
    std::thread worker_;
    mutable std::mutex threadLock_;
    std::condition_variable threadCondition_, idleCondition_;
    std::shared_ptr<Job> pending_;
    // busy_: a request is waiting or a pass runs; running_: a pass runs.
    bool busy_ = false, running_ = false, quit_ = false, never_ = false;
    std::atomic<uint64_t> generation_{0};
    std::atomic<bool> stop_{false};
    std::atomic<int> passes_{0};
    bool skip_ = false;
    pf::TimerRef delayTimer_;

    // Pictures.
    mutable std::mutex imageLock_;
    ZRBitmapRef developed_; // before the filters
    ZRBitmapRef tevImage_;
    std::shared_ptr<pf::Image> screen_;
    ZRBitmapRef screenBitmap_;
    pf::Size originalSize_;
    int shownSubSampling_ = 1, editCacheSubSampling_ = 1, highResPolicy_ = 0;
    bool isEditCache_ = false, shootingSetting_ = false, preventInvalidate_ = false, retina_ = false;
    int32_t lastFailed_ = 0;
    std::size_t hiliteCount_ = 0, shadowCount_ = 0;

    // Display.
    int viewMode_ = kViewModeFit;
    double magnification_ = 1.0;
    int angle_ = 0, flip_ = -1;
    pf::Point offset_;

    // Overlays and tools.
    int focusFrameType_ = 0, multiAspectMode_ = 0, warnChannel_ = 5;
    // The last profile judged for the screen image, and whether it is sRGB.
    std::mutex profileLock_;
    std::vector<uint8_t> lastProfile_;
    bool lastProfileIsSRGB_ = false;
    std::vector<pf::Rect> focusFrames_;
    bool focusVisible_ = false, hilite_ = false, shadow_ = false;
    pf::Rect multiAspectRect_;
    std::shared_ptr<pf::View> grid_;
    std::shared_ptr<KVRawDevTool> tool_;
    pf::Color backColor_ = pf::Color::colorWithCalibratedWhite(0.25);
    pf::Rect trimmingFrame_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
using KVRawDevViewRef = std::shared_ptr<KVRawDevView>;
