// KVRawDevPluginView: the preview of the RAW development function.
//
// It shows the current file's screen image turned by the preview angle (degrees
// clockwise, a multiple of 90), fitted to the view (view mode 2) or at a
// magnification of the original size (view mode 0), centred and scrolled by a
// hand drag. Points of the original picture are pixels from its top-left corner.
//
// Mouse tools sit in the slots of a multi tool: 0 a plain click or drag, 2 with
// Space held, 8 with Alt held; each slot holds 0 zoom in, 1 zoom out or 2 the hand.
// Keys and the magnification changes go to the delegate; a changed magnification
// also posts "zrEditViewMagnificationForOriginalIsChangedNotification" (object:
// the view). The navigator follows the view (its picture, magnification and scroll).
#pragma once

#include "platform/ui/View.h"
#include "sdk/imaging/ZRBitmap.h"
#include "sdk/navigator/KVNavigator.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pf {
class Image;
}

class KVRawDevPluginView;

class KVRawDevPluginViewDelegate {
public:
    virtual ~KVRawDevPluginViewDelegate() = default;
    // NO: the view handles the key itself.
    virtual bool rawDevView_keyDown(KVRawDevPluginView&, const pf::Event&) { return false; }
    virtual void rawDevView_mouseMovedToOriginalPoint(KVRawDevPluginView&, std::optional<pf::Point>) {}
};

class KVRawDevPluginView : public pf::View, public KVNavigatorTarget {
public:
    static constexpr const char* kMagnificationChangedNotification =
        "zrEditViewMagnificationForOriginalIsChangedNotification";
    enum Tool { ToolZoomIn = 0, ToolZoomOut = 1, ToolHand = 2, ToolNone = -1 };

    explicit KVRawDevPluginView(const pf::Rect& frame = pf::Rect());
    ~KVRawDevPluginView() override;
    std::string className() const override { return "KVRawDevPluginView"; }

    void setDelegate(KVRawDevPluginViewDelegate* d) { delegate_ = d; }
    KVRawDevPluginViewDelegate* delegate() const { return delegate_; }

    // The picture upright as developed (before the preview angle) and the size of
    // the original it stands for (the full-size development).
    void setImage_originalSize(const ZRBitmapRef& image, const pf::Size& originalSize);
    void clearImage();
    bool hasImage() const { return bool(source_); }
    const ZRBitmapRef& image() const { return source_; }
    pf::Size originalSize() const { return originalSize_; }
    // The original's size turned by the angle.
    pf::Size displayedOriginalSize() const;

    int32_t angle() const { return angle_; }
    void setAngle(int32_t degrees);
    // 2 fit, 0 magnification.
    int viewMode() const { return viewMode_; }
    void setViewMode(int mode);
    // Fraction of the original size (the fitted one in mode 2).
    double magnification() const;
    void setMagnification(double m);
    void zoomIn();
    void zoomOut();
    double margin() const { return margin_; }
    void setMargin(double m) { margin_ = m; setNeedsDisplay(); }
    // Device pixels per point of the screen image ("TevUDSupportRetinaDisplay").
    void setRendersAtDeviceRatio(bool on) { deviceRatio_ = on; setNeedsDisplay(); }
    bool rendersAtDeviceRatio() const { return deviceRatio_; }

    // Warnings over the picture: clipped highlights in red, blocked shadows in blue.
    bool showsHilite() const { return hilite_; }
    bool showsShadow() const { return shadow_; }
    void setShowsHilite(bool on);
    void setShowsShadow(bool on);
    // Pixels of the screen image the warnings mark (for the status and tests).
    std::size_t hilitePixelCount() const { return hiliteCount_; }
    std::size_t shadowPixelCount() const { return shadowCount_; }
    // Focus frames in the original's pixels (top-left origin), drawn while visible.
    void setFocusFrameRects_visible(const std::vector<pf::Rect>& rects, bool visible);
    bool focusFramesVisible() const { return framesVisible_ && !frames_.empty(); }
    // A rectangle of the original's pixels in view coordinates.
    pf::Rect viewRectForOriginalRect(const pf::Rect& r) const;

    // The tools of slots 0, 2 and 8 (ToolNone leaves a slot empty).
    void setMultiTool(const std::array<int, 3>& tools) { slots_ = tools; }
    const std::array<int, 3>& multiTool() const { return slots_; }

    // Where the picture is drawn in the view.
    pf::Rect imageRect() const;
    // A point of the view in the original's pixels; none off the picture.
    std::optional<pf::Point> originalPointForViewPoint(const pf::Point& p) const;
    // An original pixel as the picture turned clockwise by angle shows it.
    static pf::Point displayedPointForOriginalPoint_angle_originalSize(const pf::Point& p, int32_t angle,
                                                                      const pf::Size& original);
    static ZRBitmapRef rotatedBitmap(const ZRBitmapRef& image, int32_t angle);

    void draw(const pf::Rect& dirty) override;
    void mouseDown(pf::Event& e) override;
    void mouseDragged(pf::Event& e) override;
    void mouseMoved(pf::Event& e) override;
    void keyDown(pf::Event& e) override;
    void keyUp(pf::Event& e) override;
    void frameSizeDidChange(const pf::Size& old) override;

    // The picture as shown (turned by the angle), or null.
    const std::shared_ptr<pf::Image>& shownImage() const { return shown_; }
    // What the navigator shows: the turned original in its pixels (top-left origin).
    pf::Size navigatorImageSize() const override { return displayedOriginalSize(); }
    pf::Rect navigatorVisibleImageRect() const override;
    void navigatorCenterOnImagePoint(const pf::Point& p) override;
    std::shared_ptr<pf::Image> navigatorScreenImage() const override { return shown_; }

private:
    int toolForEvent(const pf::Event& e) const;
    void rebuildShown();
    void magnificationChanged();
    void clampScroll();

    KVRawDevPluginViewDelegate* delegate_ = nullptr;
    ZRBitmapRef source_;
    std::shared_ptr<pf::Image> shown_;
    pf::Size originalSize_;
    int32_t angle_ = 0;
    int viewMode_ = 2;
    double magnification_ = 1.0, margin_ = 4.0;
    bool deviceRatio_ = false, spaceHeld_ = false;
    pf::Point scroll_, dragStart_, scrollAtDragStart_;
    std::array<int, 3> slots_{ToolHand, ToolZoomIn, ToolZoomOut};
    bool hilite_ = false, shadow_ = false, framesVisible_ = false;
    std::shared_ptr<pf::Image> warnings_;
    std::size_t hiliteCount_ = 0, shadowCount_ = 0;
    std::vector<pf::Rect> frames_;
};
