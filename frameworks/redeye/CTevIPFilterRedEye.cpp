/*
 * Corrects red eyes on an 8-bit working copy of the source and hands the result over only at the
 * end. DoFilter runs the optional automatic correction, then the circles of kind 0 areas through a
 * second helper, then the two mask passes for kinds 1 and 2. Areas are stored in the marked
 * coordinates; each use first rotates them with RotateArea and then scales them, so scale, angle
 * and image size must be set before DoFilter. Cancelling gives kTevS_FALSE and drops the working
 * copy.
 */
#include "frameworks/redeye/CTevIPFilterRedEye.h"

#include "sdk/imaging/TevImageProc.h"
#include "sdk/imaging/ZRBitmap.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace TEVIP2 {

namespace {

// Lets unique_ptr own an image by giving back its reference instead of deleting it.
struct ImageRelease {
    void operator()(ITevImage* i) const
    {
        if (i)
            i->Release();
    }
};
using ImagePtr = std::unique_ptr<ITevImage, ImageRelease>;

// Adds a half and cuts off the fraction, so for values from zero up a half rounds up: 5 at scale
// 0.5 gives 2.5 + 0.5 = 3.
inline std::int32_t roundScaled(std::int32_t v, float scale)
{
    return static_cast<std::int32_t>(std::trunc(static_cast<float>(v) * scale + 0.5f));
}

} // namespace

TevHRESULT CTevIPFilterRedEye::QueryInterface(const TevIID& iid, void** out)
{
    if (!out)
        return kTevE_INVALIDARG;
    if (iid == IID_ITevIPFilterRedEye || iid == IID_ITevIPFilter) {
        *out = static_cast<ITevIPFilterRedEye*>(this);
        // The pointer handed out carries its own reference, which the caller must release.
        AddRef();
        return kTevS_OK;
    }
    *out = nullptr;
    return kTevE_NOINTERFACE;
}

std::uint32_t CTevIPFilterRedEye::AddRef()
{
    return refCount_.fetch_add(1, std::memory_order_acq_rel) + 1;
}

std::uint32_t CTevIPFilterRedEye::Release()
{
    // The new count comes from the same atomic step as the decrement, so just one thread can see
    // it reach 0 and delete the object.
    const std::uint32_t count = refCount_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (count == 0) {
        delete this;
        return 0;
    }
    return count;
}

TevHRESULT CTevIPFilterRedEye::SetProgressCallBack(TevIPProgressFunc function)
{
    // Null is allowed and means that the filter cannot be cancelled.
    progress_ = function;
    return kTevS_OK;
}

TevHRESULT CTevIPFilterRedEye::SetApplyAutoCorrection(bool apply)
{
    autoCorrection_ = apply;
    return kTevS_OK;
}

TevHRESULT CTevIPFilterRedEye::GetApplyAutoCorrection(bool* apply)
{
    if (!apply)
        return kTevE_INVALIDARG;
    *apply = autoCorrection_;
    return kTevS_OK;
}

TevHRESULT CTevIPFilterRedEye::AddArea(const _TEVIMG_RECT& rect, int kind)
{
    // The kind is not checked here. Kinds other than 0, 1 and 2 correct nothing, but they still
    // make ShouldShowProgress true, so DoFilter runs.
    areas_.push_back(Area{rect, kind});
    return kTevS_OK;
}

TevHRESULT CTevIPFilterRedEye::ClearArea()
{
    areas_.clear();
    return kTevS_OK;
}

// W and H are the size before rotation. In a 100 x 60 image, the area {10, 20, 8, 6} turned by 90
// becomes {60 - 20 - 6, 10, 6, 8} = {34, 10, 6, 8}: width and height change places.
_TEVIMG_RECT CTevIPFilterRedEye::RotateArea(const _TEVIMG_RECT& r, int angle, int W, int H)
{
    // Brings negative and large angles into 0 to 359: -90 becomes 270, and 450 becomes 90.
    const int a = ((angle % 360) + 360) % 360;
    if (a == 0 || W <= 0 || H <= 0)
        return r;
    switch (a) {
    case 90: return {H - r.top - r.height, r.left, r.height, r.width};
    case 180: return {W - r.left - r.width, H - r.top - r.height, r.width, r.height};
    case 270: return {r.top, W - r.left - r.width, r.height, r.width};
    default: return r;
    }
}

ZRIRISSCircle CTevIPFilterRedEye::CircleOfArea(const _TEVIMG_RECT& r, float scale)
{
    // The width is halved as an integer before scaling, and the height plays no part. The box {10,
    // 20, 15, 15} at scale 2 gives 15 / 2 = 7, radius 14 and centre (34, 54).
    const std::int32_t radius = static_cast<std::int32_t>(std::trunc(static_cast<float>(r.width / 2) * scale + 0.5f));
    return ZRIRISSCircle{radius + roundScaled(r.left, scale), radius + roundScaled(r.top, scale), radius};
}

bool CTevIPFilterRedEye::cancelled(void* context) const
{
    // Progress is always reported as 0 of 100; the call serves to ask whether to stop.
    return progress_ && progress_(0, 100, context) != 0;
}

// Builds the mask for one kind at the size of the working image. On kTevS_OK the caller owns the
// reference in *mask; for an empty image the answer is kTevS_FALSE and *mask is left as it was.
TevHRESULT CTevIPFilterRedEye::CreateImageProcMaskImage(ITevImage* work, int kind, ITevImage** mask) const
{
    const int w = work->GetWidth(), h = work->GetHeight();
    if (w == 0 || h == 0)
        return kTevS_FALSE;
    auto bitmap = ZRBitmap::create(w, h, 4, 8);
    if (!bitmap)
        return kTevE_FAIL;
    // White ellipses inscribed in the scaled areas, in the image's own rows
    // (top row first), on a transparent black ground.
    for (const Area& area : areas_) {
        if (area.kind != kind)
            continue;
        const _TEVIMG_RECT r = RotateArea(area.rect, angle_, imageWidth_, imageHeight_);
        const int x = roundScaled(r.left, scale_), y = roundScaled(r.top, scale_);
        const int rw = roundScaled(r.width, scale_), rh = roundScaled(r.height, scale_);
        // Areas that scale to nothing are skipped, which also keeps the divisions by ax and ay
        // below from dividing by zero.
        if (rw <= 0 || rh <= 0)
            continue;
        const double cx = x + rw / 2.0, cy = y + rh / 2.0, ax = rw / 2.0, ay = rh / 2.0;
        // The loops are clipped to the bitmap, so an area may lie partly or wholly outside the
        // image.
        for (int py = std::max(0, y); py < std::min(h, y + rh); ++py) {
            std::uint8_t* row = bitmap->row(py);
            for (int px = std::max(0, x); px < std::min(w, x + rw); ++px) {
                // Tests the pixel's centre. In a 4 x 4 area the corner pixel has dx = dy = -0.75,
                // and 1.125 is outside; its neighbour along the row has dx = -0.25, and 0.625 is
                // inside.
                const double dx = (px + 0.5 - cx) / ax, dy = (py + 0.5 - cy) / ay;
                if (dx * dx + dy * dy <= 1.0)
                    std::fill(row + 4 * px, row + 4 * px + 4, std::uint8_t(255));
            }
        }
    }
    ITevImage* m = nullptr;
    if (TevResult r = TevIP2_AttachNSBitmapImageRep(bitmap, &m); r != kTevOK)
        return r;
    *mask = m;
    return kTevS_OK;
}

TevHRESULT TevIP2_RedEye(void*, ITevImage* image, ITevImage* mask, int pass)
{
    if (!image || !mask || (pass != 1 && pass != 2))
        return kTevE_INVALIDARG;
    // The loop below walks both images in step with one byte per sample, so depth and size must
    // agree.
    if (image->GetBitsPerSample() != 8 || mask->GetBitsPerSample() != 8 || image->GetWidth() != mask->GetWidth() ||
        image->GetHeight() != mask->GetHeight())
        return kTevE_NOINTERFACE;
    const int type = image->GetColorType();
    if (type < kTevColorBGR || type > kTevColorRGBA)
        return kTevE_NOINTERFACE;
    const int step = (type == kTevColorBGRA || type == kTevColorRGBA) ? 4 : 3;
    // Red is byte 2 in the blue-first types and byte 0 in the others; blue is then at 2 - red, and
    // green is at 1 in both.
    const int red = (type == kTevColorBGR || type == kTevColorBGRA) ? 2 : 0;
    const int maskStep = mask->GetSamplesPerPixel();
    void* ip = nullptr;
    void* mp = nullptr;
    if (image->LockPixels(&ip) != kTevOK)
        return kTevE_FAIL;
    if (mask->LockPixels(&mp) != kTevOK) {
        // The image is already locked at this point and must be unlocked before leaving.
        image->UnlockPixels();
        return kTevE_FAIL;
    }
    for (int y = 0; y < image->GetHeight(); ++y) {
        auto* p = static_cast<std::uint8_t*>(ip) + y * image->GetBytesPerRow();
        const auto* m = static_cast<const std::uint8_t*>(mp) + y * mask->GetBytesPerRow();
        for (int x = 0; x < image->GetWidth(); ++x, p += step, m += maskStep) {
            // Only the first sample of a mask pixel counts, with 128 and above as white.
            if (m[0] < 128)
                continue;
            const int r = p[red], g = p[1], b = p[2 - red];
            // Pass 1 needs red of at least 60 and over 1.6 times the larger other channel: with 60
            // as that channel, 100 passes (1000 > 960) and 96 does not.
            const bool reduce = pass == 1 ? (r >= 60 && r * 10 > std::max(g, b) * 16) : r > std::max(g, b);
            // Red becomes the mean of green and blue, so (200, 40, 60) turns into (50, 40, 60).
            // Alpha is not touched.
            if (reduce)
                p[red] = static_cast<std::uint8_t>((g + b) / 2);
        }
    }
    mask->UnlockPixels();
    image->UnlockPixels();
    return kTevS_OK;
}

TevHRESULT CTevIPFilterRedEye::DoFilter(ITevImage** outImage, ITevImage* source, const _TEVIMG_RECT*, ITevImage*,
                                        bool, void* context, int)
{
    // With neither automatic correction nor areas there is nothing to do, and the outputs are left
    // alone.
    if (cancelled(context) || !ShouldShowProgress())
        return kTevS_FALSE;
    if (!source)
        return kTevE_INVALIDARG;

    // 1. The working copy, 8 bits per sample.
    ITevImage* raw = nullptr;
    if (TevResult r = source->Duplicate(&raw); r != kTevOK)
        return r;
    // Takes over the duplicate's reference, so each early return below releases it.
    ImagePtr work(raw);
    if (source->GetBitsPerSample() != 8)
        if (TevResult r = TevIP2_ConvertTo8Bits(nullptr, work.get()); r != kTevOK)
            return r;

    // 2. The kit's automatic correction, with a helper of its own.
    if (autoCorrection_) {
        std::uint32_t code;
        {
            // The inner scope destroys this helper before the second one is made.
            ZRIRISSWrapper proxy;
            code = proxy.setupBundle();
            if (code == 0)
                code = proxy.autoCorrectITevImage_function_callbackRef(work.get(), nullptr, nullptr);
        }
        if (code != 0)
            return kTevE_FAIL;
    }

    // 3. The marked red eyes, with a second helper.
    {
        std::uint32_t code;
        ZRIRISSWrapper proxy;
        code = proxy.setupBundle();
        if (code == 0)
            code = proxy.setITevImage(work.get());
        if (code == 0) {
            // The corrections build up inside the helper; work receives them only through
            // getITevImage after the loop, and the first failing circle ends it.
            for (const Area& area : areas_) {
                const _TEVIMG_RECT r = RotateArea(area.rect, angle_, imageWidth_, imageHeight_);
                if (area.kind == 0) {
                    code = proxy.correctSpecifiedRedEye_override(CircleOfArea(r, scale_), false);
                    if (code != 0)
                        break;
                }
                if (cancelled(context))
                    return kTevS_FALSE;
            }
            if (code == 0)
                code = proxy.getITevImage(work.get());
        }
        if (code != 0)
            return kTevE_FAIL;
    }

    // 4. The two mask passes of the pipeline.
    TevHRESULT result = kTevS_OK;
    // The kind is also the pass number. Pass 2 sees the pixels as pass 1 left them.
    for (int kind : {1, 2}) {
        if (cancelled(context))
            return kTevS_FALSE;
        ITevImage* m = nullptr;
        if (CreateImageProcMaskImage(work.get(), kind, &m) != kTevS_OK) {
            result = kTevS_OK;
            continue;
        }
        ImagePtr mask(m);
        result = TevIP2_RedEye(nullptr, work.get(), mask.get(), kind);
        if (result != kTevS_OK)
            return result;
    }

    // 5. Back to 16 bits when the source had them.
    if (source->GetBitsPerSample() == 16) {
        if (cancelled(context))
            return kTevS_FALSE;
        if (TevResult r = TevIP2_ConvertTo16Bits(nullptr, work.get()); r != kTevOK)
            return r;
    }

    // 6. Hand over.
    if (cancelled(context))
        return kTevS_FALSE;
    // An image supplied in *outImage is overwritten; a null *outImage receives the working copy
    // and its reference; without outImage the result goes back into the source.
    if (outImage && *outImage) {
        result = (*outImage)->CopyFrom(work.get());
    } else if (outImage) {
        *outImage = work.release();
    } else {
        result = source->CopyFrom(work.get());
    }
    return result;
}

} // namespace TEVIP2
