// Pixel operations on ZRBitmap used by the image filter, the thumbnail maker and the
// image-processing calls.
#include <algorithm>
#include <atomic>
#include <thread>
#include <cmath>
#include <cstring>

#include "sdk/imaging/ZRImagingInternal.h"

namespace zrimaging {
namespace {

// A new bitmap of the given size and depth with the samples and colour profile of src; null when it cannot be made.
ZRBitmapRef blankLike(const ZRBitmap& src, int width, int height, int bitsPerSample)
{
    // Layout and profile come from src, only size and depth from the arguments, so the resize,
    // rotate, crop and depth functions cannot lose the ICC profile.
    auto dst = ZRBitmap::create(width, height, src.samplesPerPixel(), bitsPerSample);
    if (dst)
        dst->setIccProfile(src.iccProfile());
    return dst;
}

// The source samples that make up one destination sample: weights[k] belongs to source sample
// start + k. The weights add up to 1, so a flat area keeps its value.
struct Contrib {
    int start = 0;
    std::vector<float> weights;
};

// Weights of the source samples for each destination sample along one axis.
std::vector<Contrib> contributions(int srcLen, int dstLen, int mode)
{
    // Mode 0 picks the nearest sample and mode 2 averages areas when shrinking. Everything else is
    // bilinear, including mode 2 when enlarging; bilinear reads at most two samples however strong
    // the reduction.
    std::vector<Contrib> out(dstLen);
    const double scale = double(srcLen) / double(dstLen);
    for (int i = 0; i < dstLen; ++i) {
        Contrib& c = out[i];
        if (mode == 0) {
            // The source sample under the centre of the destination sample: from 10 to 4 samples
            // the scale is 2.5, and the picks are 1, 3, 6 and 8.
            c.start = std::clamp(int((i + 0.5) * scale), 0, srcLen - 1);
            c.weights = {1.0f};
        } else if (mode == 2 && scale > 1.0) {
            // Area average: each source sample counts by how much of it the
            // destination sample covers.
            const double a = i * scale;
            // From 5 to 2 samples, destination sample 0 covers 0 to 2.5: it reads samples 0, 1 and
            // 2 with overlaps 1, 1 and 0.5, which become weights 0.4, 0.4 and 0.2. Sample 1 covers
            // 2.5 to 5 and reads 2, 3 and 4 with 0.2, 0.4 and 0.4.
            const double b = std::min(double(srcLen), (i + 1) * scale);
            const int first = int(std::floor(a));
            const int last = std::min(srcLen - 1, int(std::ceil(b)) - 1);
            c.start = first;
            double sum = 0;
            for (int s = first; s <= last; ++s) {
                const double w = std::min(b, double(s + 1)) - std::max(a, double(s));
                c.weights.push_back(float(std::max(0.0, w)));
                sum += std::max(0.0, w);
            }
            // Divides by the overlap really collected rather than by scale, so the weights still
            // add up to 1 where the range was cut at srcLen.
            for (float& w : c.weights)
                w = float(w / sum);
        } else {
            // Bilinear on sample centres.
            double pos = (i + 0.5) * scale - 0.5;
            // Centres beyond the first or last source centre are held at the edge. From 2 to 4
            // samples the positions -0.25, 0.25, 0.75 and 1.25 become 0, 0.25, 0.75 and 1.
            pos = std::clamp(pos, 0.0, double(srcLen - 1));
            const int s0 = int(std::floor(pos));
            const int s1 = std::min(srcLen - 1, s0 + 1);
            const float f = float(pos - s0);
            c.start = s0;
            // Happens only on the last source sample. A second weight there would make the passes
            // read start + 1, one past the end.
            if (s1 == s0)
                c.weights = {1.0f};
            else
                c.weights = {1.0f - f, f};
        }
    }
    return out;
}

// Destination rows [y0, y1) of a resize. The horizontal pass runs once per source row,
// when the vertical pass first needs it, into a ring of as many rows as one
// destination row reads: the whole intermediate picture is never held. False when
// cancelled or out of memory.
template <class T>
__attribute__((optimize("tree-vectorize"))) bool resizeRowsT(const ZRBitmap& src, ZRBitmap& dst,
                                                               const std::vector<Contrib>& cx,
                                                               const std::vector<Contrib>& cy, int y0, int y1,
                                                               const CancelTest& cancel)
{
    const int spp = src.samplesPerPixel();
    const int dw = dst.width();
    const float maxv = float((1u << (8 * sizeof(T))) - 1);
    const int n = dw * spp;
    // The slot is the row number modulo ringRows. With at least as many slots as the widest weight
    // list, the consecutive source rows of one destination row never displace each other.
    std::size_t ringRows = 1;
    for (int y = y0; y < y1; ++y)
        ringRows = std::max(ringRows, cy[std::size_t(y)].weights.size());
    std::vector<float> ring, acc;
    try {
        ring.resize(ringRows * std::size_t(n));
        acc.resize(std::size_t(n));
    } catch (const std::bad_alloc&) {
        // Turned into a result here because this may run on a thread of parallelBlocks, where an
        // escaping exception would end the process.
        return false;
    }
    // -1 marks an empty slot, as no source row has that number.
    std::vector<int> rowInSlot(ringRows, -1);
    auto horizontal = [&](int y) -> const float* {
        // With three slots, a destination row reading source rows 0 to 2 fills slots 0, 1 and 2.
        // If the next one reads rows 2 to 4, row 2 is found in slot 2 and only rows 3 and 4 are
        // computed, over rows 0 and 1.
        const std::size_t slot = std::size_t(y) % ringRows;
        float* out = ring.data() + slot * std::size_t(n);
        if (rowInSlot[slot] == y)
            return out;
        rowInSlot[slot] = y;
        const T* in = reinterpret_cast<const T*>(src.row(y));
        for (int x = 0; x < dw; ++x) {
            const Contrib& c = cx[x];
            // One sum per channel, so samplesPerPixel must not exceed 4.
            float a[4] = {0, 0, 0, 0};
            const T* p = in + std::size_t(c.start) * spp;
            const std::size_t taps = c.weights.size();
            const float* w = c.weights.data();
            // The same sums as the general loop below, with the channel count fixed at three.
            if (spp == 3) {
                for (std::size_t k = 0; k < taps; ++k, p += 3) {
                    a[0] += w[k] * float(p[0]);
                    a[1] += w[k] * float(p[1]);
                    a[2] += w[k] * float(p[2]);
                }
            } else {
                for (std::size_t k = 0; k < taps; ++k, p += spp)
                    for (int s = 0; s < spp; ++s)
                        a[s] += w[k] * float(p[s]);
            }
            // Stored as unrounded floats; rounding happens once, after the vertical pass.
            for (int s = 0; s < spp; ++s)
                out[x * spp + s] = a[s];
        }
        return out;
    };
    for (int y = y0; y < y1; ++y) {
        // Tested every 64 rows counted from y0, so each band also asks before its first row. Rows
        // already written stay in dst, which resizeT then discards.
        if (cancel && ((y - y0) & 63) == 0 && cancel())
            return false;
        const Contrib& c = cy[y];
        T* out = reinterpret_cast<T*>(dst.row(y));
        std::fill(acc.begin(), acc.end(), 0.0f);
        for (std::size_t k = 0; k < c.weights.size(); ++k) {
            const float w = c.weights[k];
            const float* in = horizontal(c.start + int(k));
            for (int i = 0; i < n; ++i)
                acc[i] += w * in[i];
        }
        // Adding 0.5 before the truncating cast rounds to nearest: 127.6 becomes 128. The clamp
        // has to come before the cast, since converting a float outside the range of T is
        // undefined.
        for (int i = 0; i < n; ++i)
            out[i] = T(std::clamp(acc[i] + 0.5f, 0.0f, maxv));
    }
    return true;
}

// T must match the depth of src: uint16_t for 16 bits, uint8_t for 8. The weight tables are built
// once and only read afterwards, so all bands can share them.
template <class T>
ZRBitmapRef resizeT(const ZRBitmap& src, int dw, int dh, int mode, const CancelTest& cancel)
{
    auto dst = blankLike(src, dw, dh, src.bitsPerSample());
    if (!dst)
        return nullptr;
    const auto cx = contributions(src.width(), dw, mode);
    const auto cy = contributions(src.height(), dh, mode);
    // A large picture is shared out in bands of destination rows over the cores; each
    // band computes its rows exactly as one pass would.
    constexpr std::int64_t kBandedFrom = 2'000'000;
    // The size test counts source pixels, not destination pixels: a 2000 x 1000 source is the
    // smallest of that shape to be banded.
    if (std::int64_t(src.width()) * src.height() < kBandedFrom || dh < 32)
        return resizeRowsT<T>(src, *dst, cx, cy, 0, dh, cancel) ? dst : nullptr;
    std::atomic<bool> failed{false};
    // Bands write separate rows of dst and each has its own ring, so they need no lock. A height
    // of 1000 gives bands of 31 rows, 33 in all; source rows needed on both sides of a band border
    // are computed twice. Once one band fails, those not yet started do nothing.
    const bool done = parallelBlocks(dh, std::max(8, dh / 32), [&](int y0, int y1) {
        if (!failed.load(std::memory_order_relaxed) && !resizeRowsT<T>(src, *dst, cx, cy, y0, y1, cancel))
            failed = true;
    }, cancel);
    // Both are needed: done is false when parallelBlocks saw the cancel between bands, failed is
    // set when a band stopped inside or had no memory.
    return done && !failed ? dst : nullptr;
}

// Copies pixel (sx, sy) of src to (dx, dy) of dst; both of the same layout.
inline void copyPixel(const ZRBitmap& src, int sx, int sy, ZRBitmap& dst, int dx, int dy, int bpp)
{
    std::memcpy(dst.row(dy) + std::size_t(dx) * bpp, src.row(sy) + std::size_t(sx) * bpp, bpp);
}

} // namespace

// Mode is one of those of contributions. The caller gets a bitmap of its own even when the size is
// unchanged, and null for a size that is not positive, a cancel or a failed allocation.
ZRBitmapRef resize(const ZRBitmap& src, int width, int height, int mode, const CancelTest& cancel)
{
    if (width <= 0 || height <= 0)
        return nullptr;
    if (width == src.width() && height == src.height()) {
        if (cancel && cancel())
            return nullptr;
        return src.copy();
    }
    if (src.bitsPerSample() == 16)
        return resizeT<uint16_t>(src, width, height, mode, cancel);
    return resizeT<uint8_t>(src, width, height, mode, cancel);
}

ZRBitmapRef rotateRightAngle(const ZRBitmap& src, int angle)
{
    // Brings negative and large angles into 0 to 359: -90 becomes 270 and 450 becomes 90. Angles
    // are clockwise.
    angle = ((angle % 360) + 360) % 360;
    if (angle % 90 != 0)
        return nullptr;
    if (angle == 0)
        return src.copy();
    const int w = src.width(), h = src.height();
    const bool swap = angle != 180;
    auto dst = blankLike(src, swap ? h : w, swap ? w : h, src.bitsPerSample());
    if (!dst)
        return nullptr;
    const int bpp = src.bytesPerPixel();
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int dx, dy;
            // For a source 3 wide and 2 high, pixel (0, 0) goes to (1, 0), the top right corner,
            // and (2, 1) goes to (0, 2), the bottom left.
            if (angle == 90) { // clockwise
                dx = h - 1 - y;
                dy = x;
            } else if (angle == 180) {
                dx = w - 1 - x;
                dy = h - 1 - y;
            } else {
                dx = y;
                dy = w - 1 - x;
            }
            copyPixel(src, x, y, *dst, dx, dy, bpp);
        }
    }
    return dst;
}

// Works in place by swapping pixels or rows from both ends towards the middle. Each loop stops at
// half: going the full length would swap everything back. With a width of 5, column 2 stays where
// it is.
void flip(ZRBitmap& bmp, bool horizontal)
{
    const int bpp = bmp.bytesPerPixel();
    if (horizontal) {
        std::vector<uint8_t> t(bpp);
        for (int y = 0; y < bmp.height(); ++y) {
            uint8_t* r = bmp.row(y);
            for (int x = 0; x < bmp.width() / 2; ++x) {
                uint8_t* a = r + std::size_t(x) * bpp;
                uint8_t* b = r + std::size_t(bmp.width() - 1 - x) * bpp;
                std::memcpy(t.data(), a, bpp);
                std::memcpy(a, b, bpp);
                std::memcpy(b, t.data(), bpp);
            }
        }
    } else {
        // Rows are swapped at their full bytesPerRow, any padding included.
        std::vector<uint8_t> t(bmp.bytesPerRow());
        for (int y = 0; y < bmp.height() / 2; ++y) {
            uint8_t* a = bmp.row(y);
            uint8_t* b = bmp.row(bmp.height() - 1 - y);
            std::memcpy(t.data(), a, t.size());
            std::memcpy(a, b, t.size());
            std::memcpy(b, t.data(), t.size());
        }
    }
}

// Turns stored pixels into the way they are to be seen and leaves src alone. Values outside 2 to 8
// give a plain copy.
ZRBitmapRef applyExifOrientation(const ZRBitmap& src, int orientation)
{
    ZRBitmapRef out;
    switch (orientation) {
    case 2: out = src.copy(); flip(*out, true); break;
    case 3: out = rotateRightAngle(src, 180); break;
    case 4: out = src.copy(); flip(*out, false); break;
    // The turn sends (x, y) to (h - 1 - y, x) and the flip then makes that (y, x). Flipping first
    // would give the other diagonal, which is case 7.
    case 5: out = rotateRightAngle(src, 90); if (out) flip(*out, true); break;  // transpose
    case 6: out = rotateRightAngle(src, 90); break;
    case 7: out = rotateRightAngle(src, 270); if (out) flip(*out, true); break; // transverse
    case 8: out = rotateRightAngle(src, 270); break;
    default: out = src.copy(); break;
    }
    return out;
}

// The target must be 8 or 16: any value other than 8 takes the widening branch, which writes
// 16-bit samples.
ZRBitmapRef convertDepth(const ZRBitmap& src, int bitsPerSample)
{
    if (bitsPerSample == src.bitsPerSample())
        return src.copy();
    auto dst = blankLike(src, src.width(), src.height(), bitsPerSample);
    if (!dst)
        return nullptr;
    const int n = src.width() * src.samplesPerPixel();
    for (int y = 0; y < src.height(); ++y) {
        if (bitsPerSample == 8) {
            const uint16_t* in = reinterpret_cast<const uint16_t*>(src.row(y));
            uint8_t* out = dst->row(y);
            // Scales 0..65535 to 0..255 with rounding; the largest product, 65535 * 255, fits in
            // 32 bits. 32896 gives 128, so a sample widened below comes back unchanged.
            for (int i = 0; i < n; ++i)
                out[i] = uint8_t((uint32_t(in[i]) * 255 + 32767) / 65535);
        } else {
            const uint8_t* in = src.row(y);
            uint16_t* out = reinterpret_cast<uint16_t*>(dst->row(y));
            // 257 is 65535 / 255, so 255 reaches exactly 65535 and 128 becomes 32896.
            for (int i = 0; i < n; ++i)
                out[i] = uint16_t(in[i] * 257);
        }
    }
    return dst;
}

// A rectangle reaching outside the source is refused with null, not cut to fit.
ZRBitmapRef crop(const ZRBitmap& src, int x, int y, int width, int height)
{
    if (x < 0 || y < 0 || width <= 0 || height <= 0 || x + width > src.width() || y + height > src.height())
        return nullptr;
    auto dst = blankLike(src, width, height, src.bitsPerSample());
    if (!dst)
        return nullptr;
    const int bpp = src.bytesPerPixel();
    for (int r = 0; r < height; ++r)
        std::memcpy(dst->row(r), src.row(y + r) + std::size_t(x) * bpp, std::size_t(width) * bpp);
    return dst;
}

ZRBitmapRef toRGB8(const ZRBitmap& src, bool keepAlpha)
{
    // Holds the converted bitmap, if there is one; s below refers into it, so it has to outlive
    // the loop.
    ZRBitmapRef eight = src.bitsPerSample() == 8 ? nullptr : convertDepth(src, 8);
    const ZRBitmap& s = eight ? *eight : src;
    if (src.bitsPerSample() != 8 && !eight)
        return nullptr;
    const int spp = (keepAlpha && s.samplesPerPixel() == 4) ? 4 : 3;
    // A converted bitmap belongs to this call alone and is handed out as it is; src itself must be
    // copied.
    if (s.samplesPerPixel() == spp)
        return eight ? eight : s.copy();
    auto dst = ZRBitmap::create(s.width(), s.height(), spp, 8);
    if (!dst)
        return nullptr;
    dst->setIccProfile(s.iccProfile());
    for (int y = 0; y < s.height(); ++y) {
        const uint8_t* in = s.row(y);
        uint8_t* out = dst->row(y);
        for (int x = 0; x < s.width(); ++x) {
            if (s.samplesPerPixel() == 1) {
                out[x * spp] = out[x * spp + 1] = out[x * spp + 2] = in[x];
                if (spp == 4)
                    out[x * spp + 3] = 255;
            } else {
                std::memcpy(out + x * spp, in + x * s.samplesPerPixel(), 3);
            }
        }
    }
    return dst;
}

// Keeps the proportions and also enlarges: 4000 x 3000 in a 160 x 160 box gives 160 x 120, and 100
// x 50 in 400 x 400 gives 400 x 200. Sizes that are not positive give 0 x 0, which resize answers
// with null.
void fitInto(int w, int h, int boxW, int boxH, int& outW, int& outH)
{
    if (w <= 0 || h <= 0 || boxW <= 0 || boxH <= 0) {
        outW = outH = 0;
        return;
    }
    const double s = std::min(double(boxW) / w, double(boxH) / h);
    // Very narrow pictures keep at least one pixel: 10000 x 10 in 100 x 100 has a height of 0.1,
    // which would round to 0.
    outW = std::max(1, int(std::lround(w * s)));
    outH = std::max(1, int(std::lround(h * s)));
    outW = std::min(outW, boxW);
    outH = std::min(outH, boxH);
}

} // namespace zrimaging

namespace zrimaging {

// Threads draw block numbers from a shared counter until none are left, so faster ones do more.
// Both work and cancel are called from several threads at once, blocks finish in no fixed order,
// and work must not throw, as that would end the process on a pool thread.
bool parallelBlocks(int count, int blockSize, const std::function<void(int, int)>& work, const CancelTest& cancel)
{
    if (count <= 0)
        return !(cancel && cancel());
    blockSize = std::max(1, blockSize);
    // Rounds up so that the remainder gets a block: 100 rows in blocks of 8 make 13, the last one
    // covering 96 to 100.
    const int blocks = (count + blockSize - 1) / blockSize;
    // hardware_concurrency may answer 0 when the number is unknown, hence the lower bound.
    const int threads = int(std::clamp<unsigned>(std::thread::hardware_concurrency(), 1u, 8u));
    std::atomic<int> next{0};
    std::atomic<bool> stopped{false};
    auto run = [&] {
        for (;;) {
            if (stopped.load(std::memory_order_relaxed))
                return;
            // Asked before a block is drawn, so a block already begun runs to its end. A cancel
            // seen after the last block was drawn still makes the result false.
            if (cancel && cancel()) {
                stopped = true;
                return;
            }
            const int b = next.fetch_add(1);
            if (b >= blocks)
                return;
            work(b * blockSize, std::min(count, (b + 1) * blockSize));
        }
    };
    std::vector<std::thread> pool;
    // Starts at 1 because the calling thread runs blocks too; a single block starts no thread at
    // all.
    for (int i = 1; i < std::min(threads, blocks); ++i)
        pool.emplace_back(run);
    run();
    // The threads use the counters and work by reference, so all must have ended before this
    // returns.
    for (auto& t : pool)
        t.join();
    return !stopped;
}

// Changes the bitmap in place; op gets and leaves channels in 0..1 and is called from several
// threads. A fourth sample is not touched, and at least three samples per pixel are required.
// After a cancel some blocks are already changed.
bool forEachPixelRGB(ZRBitmap& b, const std::function<void(int, int, float[3])>& op, const CancelTest& cancel)
{
    const int spp = b.samplesPerPixel();
    const bool sixteen = b.bitsPerSample() == 16;
    const float maxv = sixteen ? 65535.0f : 255.0f;
    return parallelBlocks(b.height(), 32, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < b.width(); ++x) {
                float rgb[3];
                readRGB(b, x, y, rgb);
                op(x, y, rgb);
                for (int c = 0; c < 3; ++c) {
                    // Results of op outside 0..1 are cut off before the cast; 0.5 in 8 bits
                    // becomes 127.5 + 0.5, stored as 128.
                    const float v = std::clamp(rgb[c], 0.0f, 1.0f) * maxv + 0.5f;
                    if (sixteen)
                        reinterpret_cast<uint16_t*>(b.row(y))[std::size_t(x) * spp + c] = uint16_t(v);
                    else
                        b.row(y)[std::size_t(x) * spp + c] = uint8_t(v);
                }
            }
    }, cancel);
}

// Both depths give the same scale: 51 in 8 bits and 13107 in 16 bits are both 0.2. The position is
// not checked, and the pixel must have three samples.
void readRGB(const ZRBitmap& b, int x, int y, float rgb[3])
{
    const int spp = b.samplesPerPixel();
    const std::size_t i = std::size_t(x) * spp;
    for (int c = 0; c < 3; ++c)
        rgb[c] = b.bitsPerSample() == 16 ? reinterpret_cast<const uint16_t*>(b.row(y))[i + c] / 65535.0f
                                         : b.row(y)[i + c] / 255.0f;
}

} // namespace zrimaging
