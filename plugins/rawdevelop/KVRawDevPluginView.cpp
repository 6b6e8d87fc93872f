/*
 * Adapts the engine's development view for the RAW development function: it empties the view, sets
 * up the mouse tools and converts between view points, original pixels and turned pixels.
 * Conversions that start or end in the view go through the base class by way of image coordinates
 * and pass false for the screen image. setMultiTool and multiTool mirror each other, so a change
 * to the Alt rule in one needs the same change in the other.
 */
#include "plugins/rawdevelop/KVRawDevPluginView.h"

#include "platform/ui/Window.h"
#include "sdk/rawdevcontrol/KVRawDevTools.h"

#include <algorithm>
#include <cmath>

namespace {

// The remainder keeps the sign of a, so a negative one is moved up by a full turn: -90 gives 270,
// 450 gives 90.
int32_t normalAngle(int32_t a)
{
    a %= 360;
    return a < 0 ? a + 360 : a;
}

} // namespace

KVRawDevPluginView::KVRawDevPluginView(const pf::Rect& frame) : KVRawDevView(frame) {}

void KVRawDevPluginView::clearImage()
{
    setRawDecoder(nullptr);
    setTevImage(nullptr);
    setOriginalImageSize(pf::Size());
    setIsEditCache(false);
    // Announced last, when the decoder, the picture and the size are already reset.
    KVNavigator::noteTargetChanged(this);
}

void KVRawDevPluginView::setFocusFrameRects_visible(const std::vector<pf::Rect>& rects, bool visible)
{
    setFocusFrameRects(rects);
    setVisibleFocusFrame(visible);
}

pf::Rect KVRawDevPluginView::viewRectForOriginalRect(const pf::Rect& r) const
{
    return convertImageRect_toViewRect_calcWithScreenImage(convertOriginalRect_toImageRect_ignoreResize(r, false), false);
}

void KVRawDevPluginView::setMultiTool(const std::array<int, 3>& tools)
{
    auto multi = TevIVCreateMultiTool();
    const int slots[3] = {KVRawDevMultiTool::kSlotPlain, KVRawDevMultiTool::kSlotSpace, KVRawDevMultiTool::kSlotAlt};
    for (std::size_t i = 0; i < 3; ++i) {
        std::shared_ptr<KVRawDevTool> tool;
        if (tools[i] == ToolHand) {
            tool = TevIVCreateHandTool();
        } else if (tools[i] == ToolZoomIn || tools[i] == ToolZoomOut) {
            auto zoom = KVCreateRawDevZoomTool();
            // The zoom tool turns round with Alt held: the Alt slot's tool is made the
            // other way so that it does what the slot says.
            const bool alt = slots[i] == KVRawDevMultiTool::kSlotAlt;
            // In the Alt slot zoom in gets direction 1 and zoom out 0; in the other two slots zoom
            // in gets 0 and zoom out 1.
            zoom->setDirection((tools[i] == ToolZoomOut) != alt ? 1 : 0);
            tool = zoom;
        }
        multi->setTool_forSlot(tool, slots[i]);
    }
    setTool(multi);
}

std::array<int, 3> KVRawDevPluginView::multiTool() const
{
    std::array<int, 3> out{ToolNone, ToolNone, ToolNone};
    auto multi = std::dynamic_pointer_cast<KVRawDevMultiTool>(tool());
    if (!multi)
        return out;
    const int slots[3] = {KVRawDevMultiTool::kSlotPlain, KVRawDevMultiTool::kSlotSpace, KVRawDevMultiTool::kSlotAlt};
    for (std::size_t i = 0; i < 3; ++i) {
        auto t = multi->toolForSlot(slots[i]);
        if (std::dynamic_pointer_cast<KVRawDevHandTool>(t)) {
            out[i] = ToolHand;
        } else if (auto zoom = std::dynamic_pointer_cast<KVRawDevZoomTool>(t)) {
            const bool alt = slots[i] == KVRawDevMultiTool::kSlotAlt;
            // Undoes the Alt flip of setMultiTool: direction 1 reads as zoom in in the Alt slot
            // and as zoom out elsewhere.
            out[i] = (zoom->direction() == 1) != alt ? ToolZoomOut : ToolZoomIn;
        }
    }
    return out;
}

std::optional<pf::Point> KVRawDevPluginView::originalPointForViewPoint(const pf::Point& p) const
{
    pf::Point image, clipped, original;
    // The clip serves only as a test for points off the picture; the unclipped image point is the
    // one converted to original pixels.
    if (!convertViewPoint_toImagePoint_calcWithScreenImage(p, &image, false) ||
        !clipPoint_toPoint_calcWithScreenImage(image, &clipped, false) ||
        !convertImagePoint_toOriginalPoint_ignoreResize(image, &original, false))
        return std::nullopt;
    const pf::Size s = originalImageSize();
    // A point on the far edge can floor to the width itself: in a picture 6000 wide, 6000 becomes
    // 5999. The inner max keeps the upper bound from falling below 0 for an empty size, as
    // std::clamp requires.
    return pf::Point(std::clamp(std::floor(original.x), 0.0, std::max(0.0, s.width - 1)),
                     std::clamp(std::floor(original.y), 0.0, std::max(0.0, s.height - 1)));
}

pf::Point KVRawDevPluginView::displayedPointForOriginalPoint_angle_originalSize(const pf::Point& p, int32_t angle,
                                                                             const pf::Size& original)
{
    const double x = std::floor(p.x), y = std::floor(p.y);
    const double w = std::floor(original.width), h = std::floor(original.height);
    if (w <= 0 || h <= 0)
        return pf::Point(x, y);
    // The -1 keeps results on pixel indices: in a 6000 by 4000 original, pixel (0, 0) goes to
    // (3999, 0) at 90, (5999, 3999) at 180 and (0, 5999) at 270. Other angles leave the point
    // unturned.
    switch (normalAngle(angle)) {
    case 90: return pf::Point(h - 1 - y, x);
    case 180: return pf::Point(w - 1 - x, h - 1 - y);
    case 270: return pf::Point(y, w - 1 - x);
    default: return pf::Point(x, y);
    }
}

void KVRawDevPluginView::mouseDown(pf::Event& e)
{
    if (window())
        window()->makeFirstResponder(this);
    KVRawDevView::mouseDown(e);
}
