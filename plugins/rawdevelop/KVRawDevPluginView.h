// KVRawDevPluginView: the preview of the RAW development function, the engine's
// development view with the function's ways of asking it.
//
// The view develops the current file's decoder on its own thread, shows the
// development (or the embedded preview and edit cache until it ends) turned by the
// preview angle, fitted (view mode 2) or at a magnification of the original size
// (view mode 0). Original points are pixels of the full-size picture from its
// top-left corner; the view is flipped.
//
// Mouse tools sit in the slots of a multi tool: 0 a plain click or drag, 2 with
// Space held, 8 with Alt held; each slot holds 0 zoom in, 1 zoom out or 2 the hand.
#pragma once

#include "sdk/rawdevcontrol/KVRawDevView.h"

#include <array>
#include <optional>

class KVRawDevPluginView : public KVRawDevView {
public:
    static constexpr const char* kMagnificationChangedNotification =
        "zrEditViewMagnificationForOriginalIsChangedNotification";
    enum Tool { ToolZoomIn = 0, ToolZoomOut = 1, ToolHand = 2, ToolNone = -1 };

    explicit KVRawDevPluginView(const pf::Rect& frame = pf::Rect());
    std::string className() const override { return "KVRawDevPluginView"; }

    bool hasImage() const { return tevImage() != nullptr; }
    ZRBitmapRef image() const { return tevImage(); }
    // Drops the picture, the decoder and the original size.
    void clearImage();
    // The original's size turned by the angle.
    pf::Size displayedOriginalSize() const { return navigatorImageSize(); }

    // Fraction of the original size (the fitted one in mode 2).
    double magnification() const { return magnificationForOriginal(); }
    void setMagnification(double m) { setMagnificationForOriginal_adjustScroll(m, true); }

    // Focus frames in original points, drawn while visible.
    void setFocusFrameRects_visible(const std::vector<pf::Rect>& rects, bool visible);
    bool focusFramesVisible() const { return visibleFocusFrame() && !focusFrameRects().empty(); }
    // A rectangle of original points in view coordinates.
    pf::Rect viewRectForOriginalRect(const pf::Rect& r) const;

    // The tools of slots 0, 2 and 8 (ToolNone leaves a slot empty).
    void setMultiTool(const std::array<int, 3>& tools);

    // A point of the view in original pixels; none off the picture.
    std::optional<pf::Point> originalPointForViewPoint(const pf::Point& p) const;
    // An original pixel as the picture turned clockwise by angle shows it.
    static pf::Point displayedPointForOriginalPoint_angle_originalSize(const pf::Point& p, int32_t angle,
                                                                      const pf::Size& original);

    void mouseDown(pf::Event& e) override;

    // Test accessors: called only by tests.
    std::array<int, 3> multiTool() const;
};
