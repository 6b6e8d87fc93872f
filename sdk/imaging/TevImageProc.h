// TevImageProc: in-place operations on ITevImage pictures.
//
// Every call answers kTevOK or one of the codes of ITevImage.h: kTevErrInvalidArg
// for a missing image or an argument out of range, kTevErrNoInterface for a layout
// the operation cannot handle, kTevErrCancelled when the context's cancel test said
// stop, kTevErrFail when the new pixels could not be made. On failure the image is
// left as it was. The context is optional (nullptr).
#pragma once

#include <functional>
#include <memory>

#include "platform/Geometry.h"
#include "sdk/imaging/ITevImage.h"

class ZRBitmap;

struct TevIPContext {
    // Asked between rows of long operations; answering true cancels.
    std::function<bool()> shouldCancel;
};

// Resampling modes: 0 nearest neighbour, 1 bilinear, 2 high quality (area
// average when reducing, bilinear when enlarging).
TevResult TevIP2_Resize(TevIPContext* context, ITevImage* image, int32_t width, int32_t height, int32_t mode);
// The same with the platform's quality scale: 0 bilinear, anything else high quality.
TevResult TevIP2_ResizeMac(TevIPContext* context, ITevImage* image, int32_t width, int32_t height,
    int32_t quality);
// Clockwise rotation by any multiple of 90 degrees, negative angles included.
TevResult TevIP2_RightAngledRotate(TevIPContext* context, ITevImage* image, int32_t angle, uint32_t flags);
TevResult TevIP2_ConvertTo8Bits(TevIPContext* context, ITevImage* image);
TevResult TevIP2_ConvertTo16Bits(TevIPContext* context, ITevImage* image);

enum TevFlipDirection : int32_t {
    kTevFlipHorizontal = 1, // mirror left and right
    kTevFlipVertical = 2,   // mirror top and bottom
};
TevResult TevIP2_Flip(TevIPContext* context, ITevImage* image, int32_t direction);

// Wraps a bitmap as an image without copying; the image keeps the bitmap alive and
// works on its pixels until an operation needs a new buffer.
TevResult TevIP2_AttachNSBitmapImageRep(const std::shared_ptr<ZRBitmap>& bitmap, ITevImage** out);

// The largest rectangle with the proportions width:height inside box, centred in it.
TevResult TevIP2_CalcInscribeRect(double width, double height, const pf::Rect& box, pf::Rect* out);
