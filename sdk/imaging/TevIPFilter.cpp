/*
 * Runs an ordered list of filters over one bitmap reference and implements tone, crop, resize,
 * sharpening and geometry filters. Each filter checks its input and returns kTevOK early when its
 * settings change nothing. Tone filters rewrite samples in place, while the others build a new
 * bitmap and put it into the caller's reference only on success. Geometric filters hand
 * remapPixels a function from output to source positions. Lens data parsed from a DNG opcode list
 * drives the warp and the shading, and a distortion filter can take over a lens filter's warp so
 * that the picture is resampled once.
 */
#include "sdk/imaging/TevIPFilter.h"

#include "sdk/imaging/ZRImagingInternal.h"

#include <algorithm>
#include <bit>
#include <cmath>

// Null filters are dropped here, so the loops over the list can use each entry without testing it.
void TevIPFilterList::addFilter(const TevIPFilterRef& filter)
{
    if (!filter)
        return;
    std::lock_guard g(lock_);
    filters_.push_back(filter);
}

// Removes each filter with this id, not just the first, and tells whether the list shrank.
bool TevIPFilterList::removeFilterWithID(int32_t id)
{
    std::lock_guard g(lock_);
    const auto before = filters_.size();
    std::erase_if(filters_, [id](const TevIPFilterRef& f) { return f->filterID() == id; });
    return filters_.size() != before;
}

TevIPFilterRef TevIPFilterList::filterWithID(int32_t id) const
{
    std::lock_guard g(lock_);
    for (const auto& f : filters_)
        if (f->filterID() == id)
            return f;
    return nullptr;
}

// Returns a copy made under the lock. The filter objects are still shared with the list, only the
// sequence is the caller's own.
std::vector<TevIPFilterRef> TevIPFilterList::filters() const
{
    std::lock_guard g(lock_);
    return filters_;
}

std::size_t TevIPFilterList::count() const
{
    std::lock_guard g(lock_);
    return filters_.size();
}

// Works on the snapshot from filters(), so the lock is not held while filters run and the list may
// change meanwhile. A filter that fails is counted and the next one still runs on the picture as
// it stands; the call then returns kTevOK, so failures show only in failedFilterCount. Cancelling
// stops the run without writing that count, and results of earlier filters stay in image.
TevResult TevIPFilterList::applyAll(ZRBitmapRef& image, int32_t subSampling, int* failedFilterCount,
                                    const TevIPFilter::CancelTest& cancel) const
{
    if (!image)
        return kTevErrInvalidArg;
    int failed = 0;
    for (const auto& f : filters()) {
        if (cancel && cancel())
            return kTevErrCancelled;
        // Filters divide by the subsampling or multiply with it, so it is at least 1.
        const TevResult r = f->apply(image, std::max(1, subSampling), cancel);
        if (r == kTevErrCancelled)
            return r;
        if (r != kTevOK)
            ++failed;
    }
    if (failedFilterCount)
        *failedFilterCount = failed;
    return kTevOK;
}

namespace {

// Also covers a null reference, so filters that start with this test need no separate one.
bool isRGB(const ZRBitmapRef& b)
{
    return b && (b->samplesPerPixel() == 3 || b->samplesPerPixel() == 4)
        && (b->bitsPerSample() == 8 || b->bitsPerSample() == 16);
}

// Sample c of pixel (x, y) as 0..65535.
inline float sample(const ZRBitmap& b, int x, int y, int c)
{
    const int spp = b.samplesPerPixel();
    if (b.bitsPerSample() == 16)
        return reinterpret_cast<const uint16_t*>(b.row(y))[x * spp + c];
    // 255 * 257 is 65535, so 8-bit white lands exactly on the top of the 16-bit range.
    return b.row(y)[x * spp + c] * 257.0f;
}

// The inverse of sample: clamps to 0..65535 and rounds to the nearest value of the bitmap's depth.
inline void store(ZRBitmap& b, int x, int y, int c, float v)
{
    const int spp = b.samplesPerPixel();
    v = std::clamp(v, 0.0f, 65535.0f);
    if (b.bitsPerSample() == 16)
        reinterpret_cast<uint16_t*>(b.row(y))[x * spp + c] = uint16_t(v + 0.5f);
    else
        b.row(y)[x * spp + c] = uint8_t(v / 257.0f + 0.5f);
}

// Bilinear sample at a real position; false outside the picture.
inline bool sampleAt(const ZRBitmap& b, float fx, float fy, int c, float& out)
{
    if (fx < 0 || fy < 0 || fx > b.width() - 1 || fy > b.height() - 1)
        return false;
    const int x0 = int(fx), y0 = int(fy);
    // On the last column or row the neighbour would lie outside, so it is clamped to the same
    // pixel; its weight is 0 there.
    const int x1 = std::min(x0 + 1, b.width() - 1), y1 = std::min(y0 + 1, b.height() - 1);
    const float ax = fx - x0, ay = fy - y0;
    const float top = sample(b, x0, y0, c) * (1 - ax) + sample(b, x1, y0, c) * ax;
    const float bottom = sample(b, x0, y1, c) * (1 - ax) + sample(b, x1, y1, c) * ax;
    out = top * (1 - ay) + bottom * ay;
    return true;
}

// A new bitmap of the same size, layout and ICC profile, or null when it cannot be created.
ZRBitmapRef blankOf(const ZRBitmap& b)
{
    auto out = ZRBitmap::create(b.width(), b.height(), b.samplesPerPixel(), b.bitsPerSample());
    if (out)
        out->setIccProfile(b.iccProfile());
    return out;
}

} // namespace

TevResult TevIP2_CreateToneCurveLUT(std::vector<uint16_t>* out, const ZRRawToneCurvePoint* points, int32_t count,
                                    int32_t size)
{
    // The size must be a power of two from 256 to 65536, which lets TevIPFilterLUT turn a 16-bit
    // sample into an index by a plain shift.
    if (!out || size < 256 || size > 65536 || (size & (size - 1)) != 0 || count < 0
        || std::size_t(count) > ZRRawDevelopSettings::kMaxCurvePoints || (count > 0 && !points))
        return kTevErrInvalidArg;
    // x must rise strictly: the slopes below divide by the difference between neighbours.
    for (int i = 1; i < count; ++i)
        if (points[i].x <= points[i - 1].x)
            return kTevErrInvalidArg;
    out->assign(std::size_t(size), 0);
    const double scale = (size - 1) / 65535.0;
    // No point or a single one gives the identity table; a lone point has no effect.
    if (count < 2) {
        for (int i = 0; i < size; ++i)
            (*out)[std::size_t(i)] = uint16_t(i);
        return kTevOK;
    }
    // Fritsch-Carlson tangents keep the curve monotone between monotone points.
    const std::size_t n = std::size_t(count);
    // Points in table units, the slope d of each segment, and the tangent m at each point.
    std::vector<double> xs(n), ys(n), d(n - 1), m(n);
    for (std::size_t i = 0; i < n; ++i) {
        xs[i] = std::clamp(points[i].x, 0, 65535) * scale;
        ys[i] = std::clamp(points[i].y, 0, 65535) * scale;
    }
    for (std::size_t i = 0; i + 1 < n; ++i)
        d[i] = (ys[i + 1] - ys[i]) / (xs[i + 1] - xs[i]);
    m[0] = d[0];
    m[n - 1] = d[n - 2];
    // Where the slope changes sign or is zero on one side, the tangent is flat, so the curve turns
    // at the point itself and does not overshoot it.
    for (std::size_t i = 1; i + 1 < n; ++i)
        m[i] = d[i - 1] * d[i] <= 0 ? 0 : (d[i - 1] + d[i]) / 2;
    for (std::size_t i = 0; i + 1 < n; ++i) {
        // Equal neighbours need flat tangents at both ends, otherwise the curve would bulge
        // between them.
        if (d[i] == 0) {
            m[i] = m[i + 1] = 0;
            continue;
        }
        const double a = m[i] / d[i], b = m[i + 1] / d[i];
        const double h = a * a + b * b;
        // Tangents too steep for the segment are scaled back to a circle of radius 3. With a = 4
        // and b = 3, h is 25 and t is 0.6, which leaves 2.4 and 1.8.
        if (h > 9) {
            const double t = 3 / std::sqrt(h);
            m[i] = t * a * d[i];
            m[i + 1] = t * b * d[i];
        }
    }
    // x only grows, so the segment is carried from one entry to the next instead of being searched
    // for again.
    std::size_t seg = 0;
    for (int i = 0; i < size; ++i) {
        const double x = i;
        double y;
        // Before the first point and after the last the curve stays level at that point's value.
        if (x <= xs[0]) {
            y = ys[0];
        } else if (x >= xs[n - 1]) {
            y = ys[n - 1];
        } else {
            while (seg + 2 < n && x > xs[seg + 1])
                ++seg;
            // Cubic Hermite form with t from 0 to 1 in the segment. The tangents are slopes per
            // table unit, so they are multiplied by the segment's width h.
            const double h = xs[seg + 1] - xs[seg], t = (x - xs[seg]) / h;
            const double t2 = t * t, t3 = t2 * t;
            y = (2 * t3 - 3 * t2 + 1) * ys[seg] + (t3 - 2 * t2 + t) * h * m[seg] + (-2 * t3 + 3 * t2) * ys[seg + 1]
                + (t3 - t2) * h * m[seg + 1];
        }
        (*out)[std::size_t(i)] = uint16_t(std::lround(std::clamp(y, 0.0, double(size - 1))));
    }
    return kTevOK;
}

// Cuts the picture to the clipped frame. A frame equal to the whole picture returns early, without
// a copy.
TevResult TevIPFilterTrimming::apply(ZRBitmapRef& image, int32_t, const CancelTest&)
{
    if (!image)
        return kTevErrInvalidArg;
    auto f = ZRRawDevelopSettings::clipFrame(frame_[0], frame_[1], frame_[2], frame_[3], image->width(),
                                            image->height());
    if (!f)
        return kTevErrInvalidArg;
    if (f->x == 0 && f->y == 0 && f->width == image->width() && f->height == image->height())
        return kTevOK;
    ZRBitmapRef c = zrimaging::crop(*image, int(f->x), int(f->y), int(f->width), int(f->height));
    if (!c)
        return kTevErrFail;
    // The new bitmap is given the old profile, so the colours keep their meaning after the crop.
    c->setIccProfile(image->iccProfile());
    image = c;
    return kTevOK;
}

// Sizes are not checked here; apply refuses tables that are shorter than 256 entries or of unequal
// length.
void TevIPFilterLUT::setTables(std::vector<uint16_t> all, std::vector<uint16_t> red, std::vector<uint16_t> green,
                               std::vector<uint16_t> blue)
{
    all_ = std::move(all);
    red_ = std::move(red);
    green_ = std::move(green);
    blue_ = std::move(blue);
}

// Sends each colour sample through the common table first and then through its channel's own
// table. The picture is changed in place, so a cancelled run can leave some rows converted and
// others not.
TevResult TevIPFilterLUT::apply(ZRBitmapRef& image, int32_t, const CancelTest& cancel)
{
    if (!isRGB(image))
        return kTevErrNoInterface;
    const std::size_t n = all_.size();
    if (n < 256 || red_.size() != n || green_.size() != n || blue_.size() != n)
        return kTevErrInvalidArg;
    const std::vector<uint16_t>* ch[3] = {&red_, &green_, &blue_};
    ZRBitmap& b = *image;
    const int spp = b.samplesPerPixel();
    const bool eight = b.bitsPerSample() == 8;
    // Index a table of n entries from the sample's own range.
    const int shift = eight ? 0 : 16 - int(std::log2(double(n)));
    // Table values run from 0 to n - 1 and are stretched to the sample range. With 256 entries
    // they already are 8-bit values and stay as they are.
    const double outScale = eight ? (n == 256 ? 1.0 : 255.0 / double(n - 1)) : 65535.0 / double(n - 1);
    // The tables composed once for every sample value, so that a sample is one look-up.
    const std::size_t values = eight ? 256 : 65536;
    std::vector<uint16_t> composed(values * 3);
    for (int c = 0; c < 3; ++c)
        for (std::size_t v = 0; v < values; ++v) {
            // With 4096 entries a 16-bit sample is shifted by 4, so 65535 reads entry 4095; an
            // 8-bit 128 reads entry 128 * 4095 / 255, which is 2055.
            std::size_t i = eight ? (n == 256 ? v : v * (n - 1) / 255) : v >> std::max(shift, 0);
            i = std::min(i, n - 1);
            // A value in the first table can exceed the last index, so it is limited before it is
            // used to read the second.
            const uint16_t o = (*ch[c])[std::min<std::size_t>(all_[i], n - 1)];
            composed[std::size_t(c) * values + v] = eight ? uint16_t(std::lround(std::min(255.0, o * outScale)))
                                                          : uint16_t(std::lround(std::min(65535.0, o * outScale)));
        }
    const bool ok = zrimaging::parallelBlocks(b.height(), 32, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            if (eight) {
                uint8_t* row = b.row(y);
                // Only the first three samples are replaced; a fourth, alpha, is left alone.
                for (int x = 0; x < b.width(); ++x)
                    for (int c = 0; c < 3; ++c)
                        row[x * spp + c] = uint8_t(composed[std::size_t(c) * 256 + row[x * spp + c]]);
            } else {
                auto* row = reinterpret_cast<uint16_t*>(b.row(y));
                for (int x = 0; x < b.width(); ++x)
                    for (int c = 0; c < 3; ++c)
                        row[x * spp + c] = composed[std::size_t(c) * 65536 + row[x * spp + c]];
            }
        }
    }, cancel);
    return ok ? kTevOK : kTevErrCancelled;
}

namespace {

// Unsharp mask over samples of type T: a separable Gaussian, horizontal pass into
// floats, then the vertical pass and the mask row by row.
template <class T>
bool unsharpRows(const ZRBitmap& b, ZRBitmap& out, const std::vector<float>& k, int r, float amount, float threshold,
                 const TevIPFilter::CancelTest& cancel)
{
    const int w = b.width(), h = b.height(), spp = b.samplesPerPixel();
    const float unit = sizeof(T) == 1 ? 257.0f : 1.0f; // samples as 0..65535
    const float maxv = sizeof(T) == 1 ? 255.0f : 65535.0f;
    // Three floats a pixel, 12 bytes: a picture of 24 million pixels needs 288 million bytes here.
    std::vector<float> blurH(std::size_t(w) * h * 3);
    bool ok = zrimaging::parallelBlocks(h, 32, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const T* row = reinterpret_cast<const T*>(b.row(y));
            float* dst = &blurH[std::size_t(y) * w * 3];
            for (int x = 0; x < w; ++x) {
                float acc[3] = {0, 0, 0};
                // When the whole window lies within the row the clamp is skipped; near the ends
                // the edge pixel is repeated.
                const bool inside = x - r >= 0 && x + r < w;
                for (int i = -r; i <= r; ++i) {
                    const int xi = inside ? x + i : std::clamp(x + i, 0, w - 1);
                    const T* px = row + std::size_t(xi) * spp;
                    const float kv = k[std::size_t(i + r)];
                    acc[0] += kv * px[0];
                    acc[1] += kv * px[1];
                    acc[2] += kv * px[2];
                }
                dst[x * 3] = acc[0];
                dst[x * 3 + 1] = acc[1];
                dst[x * 3 + 2] = acc[2];
            }
        }
    }, cancel);
    // The vertical pass reads rows from other blocks, so it can start only after the horizontal
    // pass has finished completely.
    if (!ok)
        return false;
    // The threshold comes in 0..65535 units while the samples here keep their own range, so for 8
    // bits it is divided by 257.
    const float thresholdRaw = threshold / unit;
    return zrimaging::parallelBlocks(h, 32, [&](int y0, int y1) {
        // Pointers to the 2r + 1 blurred rows around y, with the top or bottom row repeated past
        // the edge. Each block has its own list.
        std::vector<const float*> taps(std::size_t(2 * r + 1));
        for (int y = y0; y < y1; ++y) {
            for (int i = -r; i <= r; ++i)
                taps[std::size_t(i + r)] = &blurH[std::size_t(std::clamp(y + i, 0, h - 1)) * w * 3];
            const T* src = reinterpret_cast<const T*>(b.row(y));
            T* dst = reinterpret_cast<T*>(out.row(y));
            for (int x = 0; x < w * 3; ++x) {
                float blur = 0;
                for (int i = 0; i <= 2 * r; ++i)
                    blur += k[std::size_t(i)] * taps[std::size_t(i)][x];
                const int px = x / 3, c = x % 3;
                const float v = src[px * spp + c], diff = v - blur;
                // Small differences, such as noise, stay untouched; larger ones are increased by
                // amount. A sample of 120 over a blur of 100 becomes 130 at amount 0.5.
                const float o = std::abs(diff) < thresholdRaw ? v : v + amount * diff;
                dst[px * spp + c] = T(std::clamp(o, 0.0f, maxv) + 0.5f);
            }
            // The output is a new bitmap, so alpha has to be copied over explicitly.
            if (spp == 4)
                for (int px = 0; px < w; ++px)
                    dst[px * 4 + 3] = src[px * 4 + 3];
        }
    }, cancel);
}

} // namespace

TevResult TevIPFilterUnsharpMask::apply(ZRBitmapRef& image, int32_t subSampling, const CancelTest& cancel)
{
    if (!isRGB(image))
        return kTevErrNoInterface;
    if (amount_ == 0)
        return kTevOK;
    // The radius is meant for the full-size picture, so a subsampled one gets a proportionally
    // smaller blur, with 0.3 as the least.
    const float sigma = std::max(0.3f, radius_ / float(std::max(1, subSampling)));
    // Three sigmas on each side cover nearly all of the Gaussian: sigma 2 gives r = 6 and 13
    // weights.
    const int r = std::max(1, int(std::ceil(sigma * 3)));
    std::vector<float> k(std::size_t(2 * r + 1));
    float sum = 0;
    for (int i = -r; i <= r; ++i)
        sum += k[std::size_t(i + r)] = std::exp(-(i * i) / (2 * sigma * sigma));
    // Weights that add up to 1 keep flat areas at their value, so the mask is zero there.
    for (auto& v : k)
        v /= sum;
    auto out = blankOf(*image);
    if (!out)
        return kTevErrFail;
    // The amount is a percentage, and the threshold is given in 8-bit steps.
    const float amount = amount_ / 100.0f, threshold = threshold_ * 257.0f;
    const bool ok = image->bitsPerSample() == 16
        ? unsharpRows<uint16_t>(*image, *out, k, r, amount, threshold, cancel)
        : unsharpRows<uint8_t>(*image, *out, k, r, amount, threshold, cancel);
    if (!ok)
        return kTevErrCancelled;
    image = out;
    return kTevOK;
}

TevResult TevIPFilterResize::apply(ZRBitmapRef& image, int32_t subSampling, const CancelTest& cancel)
{
    if (!image)
        return kTevErrInvalidArg;
    const int s = std::max(1, subSampling);
    // The target size refers to the full picture: a width of 3000 at subsampling 4 gives 750.
    // Neither side falls below 1. The limits below are tested on the undivided size.
    const int w = std::max(1, width_ / s), h = std::max(1, height_ / s);
    if (width_ <= 0 || height_ <= 0 || width_ > ZRRawDevelopSettings::kMaxResizeSide
        || height_ > ZRRawDevelopSettings::kMaxResizeSide)
        return kTevErrInvalidArg;
    if (w == image->width() && h == image->height())
        return kTevOK;
    ZRBitmapRef r = zrimaging::resize(*image, w, h, method_, cancel);
    // A null result can mean either outcome, so the cancel test is asked again to tell them apart.
    if (!r)
        return cancel && cancel() ? kTevErrCancelled : kTevErrFail;
    r->setIccProfile(image->iccProfile());
    image = r;
    return kTevOK;
}

// Finds the black and white points of a picture from a luminance histogram of 4096 bins, each 16
// units wide on the 0..65535 scale. Takes raw pixels with at least three samples each; any sample
// after the third is ignored.
TevResult GetDruskParam(TevDruskParam* out, const void* pixels, int32_t width, int32_t height, std::size_t bytesPerRow,
                        int32_t bitsPerSample, int32_t samplesPerPixel)
{
    if (!out || !pixels || width <= 0 || height <= 0 || samplesPerPixel < 3
        || (bitsPerSample != 8 && bitsPerSample != 16))
        return kTevErrInvalidArg;
    std::vector<uint32_t> hist(4096, 0);
    const auto* base = static_cast<const uint8_t*>(pixels);
    // Looks at a grid of pixels rather than all of them: a long side of 6000 gives a step of 11.
    const int step = std::max(1, std::max(width, height) / 512);
    uint64_t n = 0;
    for (int y = 0; y < height; y += step) {
        const uint8_t* row = base + std::size_t(y) * bytesPerRow;
        for (int x = 0; x < width; x += step, ++n) {
            float rgb[3];
            for (int c = 0; c < 3; ++c)
                rgb[c] = bitsPerSample == 16 ? reinterpret_cast<const uint16_t*>(row)[x * samplesPerPixel + c]
                                             : row[x * samplesPerPixel + c] * 257.0f;
            const float l = 0.299f * rgb[0] + 0.587f * rgb[1] + 0.114f * rgb[2];
            ++hist[std::min<std::size_t>(4095, std::size_t(l / 16.0f))];
        }
    }
    // Ignores a thousandth of the samples at each end, so a few stray pixels do not set the range.
    // For 200000 samples the bounds are 200 and 199800; below 1000 samples nothing is cut.
    const uint64_t lo = n / 1000, hi = n - n / 1000;
    uint64_t acc = 0;
    int black = 0, white = 4095;
    bool seenBlack = false;
    for (int i = 0; i < 4096; ++i) {
        acc += hist[std::size_t(i)];
        // Black is the first bin where the running count passes lo, white the first where it
        // reaches hi.
        if (!seenBlack && acc > lo) {
            black = i;
            seenBlack = true;
        }
        if (acc >= hi) {
            white = i;
            break;
        }
    }
    out->black = black * 16;
    // White takes the upper end of its bin, so bin 4095 gives 65535. It stays at least 256 above
    // black: a flat picture in bin 100 gives 1600 and 1856.
    out->white = std::max(out->black + 256, std::min(65535, white * 16 + 15));
    return kTevOK;
}

// Stretches the range between black and white to the full scale, in place. A value of 0 switches
// the filter off; any other applies the same full stretch.
TevResult TevIPFilterAutoToneCorrection::apply(ZRBitmapRef& image, int32_t, const CancelTest& cancel)
{
    if (!isRGB(image))
        return kTevErrNoInterface;
    if (value_ == 0)
        return kTevOK;
    // Parameters set beforehand take priority; otherwise they are measured on the picture as it
    // reaches this filter, after earlier filters have changed it.
    TevDruskParam p = param_;
    if (!hasParam_) {
        const TevResult r = GetDruskParam(&p, image->bitmapData(), image->width(), image->height(),
                                          image->bytesPerRow(), image->bitsPerSample(), image->samplesPerPixel());
        if (r != kTevOK)
            return r;
    }
    // The divisor is at least 1, because parameters set from outside may have white at or below
    // black.
    const float scale = 65535.0f / float(std::max(1, p.white - p.black));
    ZRBitmap& b = *image;
    if (b.bitsPerSample() == 8) {
        // Eight bits: one table of the same mapping for the 256 values.
        uint8_t table[256];
        for (int v = 0; v < 256; ++v)
            table[v] = uint8_t(std::clamp((float(v) * 257.0f - float(p.black)) * scale, 0.0f, 65535.0f) / 257.0f + 0.5f);
        const int spp = b.samplesPerPixel();
        const bool ok = zrimaging::parallelBlocks(b.height(), 64, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                uint8_t* px = b.row(y);
                for (int x = 0; x < b.width(); ++x, px += spp) {
                    px[0] = table[px[0]];
                    px[1] = table[px[1]];
                    px[2] = table[px[2]];
                }
            }
        }, cancel);
        return ok ? kTevOK : kTevErrCancelled;
    }
    const bool ok = zrimaging::parallelBlocks(b.height(), 32, [&](int y0, int y1) {
        // Values below black become negative and those above white exceed 65535; store clamps
        // both.
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < b.width(); ++x)
                for (int c = 0; c < 3; ++c)
                    store(b, x, y, c, (sample(b, x, y, c) - float(p.black)) * scale);
    }, cancel);
    return ok ? kTevOK : kTevErrCancelled;
}

// Builds the output by asking source, for each output pixel, where in the old picture its colour
// lies, so no output pixel is skipped over. The size does not change. The image must not be null;
// the callers in this code check that first.
TevResult zrimaging::remapPixels(ZRBitmapRef& image,
                                 const std::function<void(double x, double y, double& sx, double& sy)>& source,
                                 const CancelTest& cancel)
{
    ZRBitmap& b = *image;
    auto out = blankOf(b);
    if (!out)
        return kTevErrFail;
    const int spp = b.samplesPerPixel();
    const bool ok = zrimaging::parallelBlocks(b.height(), 32, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < b.width(); ++x) {
                double sx, sy;
                source(x, y, sx, sy);
                for (int c = 0; c < 3; ++c) {
                    float v = 0;
                    // A position outside the old picture writes nothing, so the pixel keeps what
                    // the new bitmap held.
                    if (sampleAt(b, float(sx), float(sy), c, v))
                        store(*out, x, y, c, v);
                }
                // Alpha is copied from the same position, not from the warped one.
                if (spp == 4)
                    store(*out, x, y, 3, sample(b, x, y, 3));
            }
    }, cancel);
    if (!ok)
        return kTevErrCancelled;
    image = out;
    return kTevOK;
}

TevResult CTevIPFilterDigitalShift::apply(ZRBitmapRef& image, int32_t, const CancelTest& cancel)
{
    if (!isRGB(image))
        return kTevErrNoInterface;
    if (angle_ == 0)
        return kTevOK;
    // The edge the correction widens, numbered clockwise from the top, turned with the picture.
    const int turn = ((imageAngle_ % 360) + 360) % 360 / 90;
    // Edges are 0 top, 1 right, 2 bottom, 3 left. Direction 0 starts at the top, any other at the
    // left; with the picture turned by 90 degrees, top becomes right and left becomes top.
    int edge = ((direction_ == 0 ? 0 : 3) + turn) % 4;
    // A negative angle widens the opposite edge.
    if (angle_ < 0)
        edge = (edge + 2) % 4;
    const bool vertical = edge == 0 || edge == 2;
    const bool widenStart = edge == 0 || edge == 3; // the top or the left
    const double t = std::sin(std::abs(angle_) * M_PI / 180.0);
    // Position -100 gives 0, 0 gives 0.5 and 100 gives 1.
    const double pivot = (std::clamp(position_, -100, 100) + 100) / 200.0; // 0 far edge, 1 near edge
    const int w = image->width(), h = image->height();
    const double cx = (w - 1) / 2.0, cy = (h - 1) / 2.0;
    return zrimaging::remapPixels(image, [&](double x, double y, double& sx, double& sy) {
        // u runs along the converging lines: 0 at the narrow edge, 1 at the wide one.
        double u = vertical ? y / double(std::max(1, h - 1)) : x / double(std::max(1, w - 1));
        if (!widenStart)
            u = 1 - u;
        // The source is narrower by (1 - t) at the narrow edge; the pivot row keeps its size.
        const double f = (1 - t * (1 - u)) / (1 - t * (1 - pivot));
        // A factor below 1 reads a narrower strip of the source and so widens it. At 10 degrees
        // with the pivot in the middle, f is about 0.905 at the widened edge and 1.095 at the
        // opposite one. Only the axis across the converging lines is scaled.
        sx = vertical ? cx + (x - cx) * f : x;
        sy = vertical ? y : cy + (y - cy) * f;
    }, cancel);
}

namespace {

// A bounded big-endian reader.
class Reader {
public:
    // Borrows the bytes without copying, so they must outlive the reader.
    Reader(const uint8_t* p, std::size_t n) : p_(p), n_(n) {}
    bool u32(uint32_t& v)
    {
        // Compares what is left instead of adding to pos_, which could overflow.
        if (pos_ > n_ || n_ - pos_ < 4)
            return false;
        v = uint32_t(p_[pos_]) << 24 | uint32_t(p_[pos_ + 1]) << 16 | uint32_t(p_[pos_ + 2]) << 8 | p_[pos_ + 3];
        pos_ += 4;
        return true;
    }
    // Reads the high word first and refuses infinities and NaN, so the coefficients used later are
    // finite.
    bool f64(double& v)
    {
        uint32_t hi, lo;
        if (!u32(hi) || !u32(lo))
            return false;
        const uint64_t bits = uint64_t(hi) << 32 | lo;
        v = std::bit_cast<double>(bits);
        return std::isfinite(v);
    }
    std::size_t remaining() const { return pos_ <= n_ ? n_ - pos_ : 0; }
    bool skip(std::size_t k)
    {
        if (remaining() < k)
            return false;
        pos_ += k;
        return true;
    }

private:
    const uint8_t* p_;
    std::size_t n_, pos_ = 0;
};

} // namespace

// Reads the list header and then each opcode, keeping what the lens filters use. Truncated or
// inconsistent data gives nullopt, while a well-formed list without a known opcode gives lens data
// with both flags unset. Other ids are stepped over, and when an id is repeated the last one wins.
std::optional<TevLensData> TevParseDNGOpcodeList(const uint8_t* bytes, std::size_t size)
{
    if (!bytes)
        return std::nullopt;
    Reader r(bytes, size);
    uint32_t count;
    // Each opcode has a 16-byte header, so a count above size / 16 cannot be true and is refused
    // before the loop.
    if (!r.u32(count) || count > size / 16)
        return std::nullopt;
    TevLensData lens;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t id, version, flags, length;
        if (!r.u32(id) || !r.u32(version) || !r.u32(flags) || !r.u32(length) || length > r.remaining())
            return std::nullopt;
        // A second reader limited to this opcode's own bytes, so its fields cannot run into the
        // next one. It must be set up before the skip, since its start is computed from what
        // remains.
        Reader op(bytes + (size - r.remaining()), length);
        r.skip(length);
        if (id == 1) { // WarpRectilinear
            uint32_t planes;
            // Each plane holds six doubles, 48 bytes, and the centre takes 16 more: three planes
            // need 160 bytes after the plane count.
            if (!op.u32(planes) || planes == 0 || planes > 4 || op.remaining() < std::size_t(planes) * 48 + 16)
                return std::nullopt;
            std::array<double, 6> k{};
            for (auto& v : k)
                if (!op.f64(v))
                    return std::nullopt;
            // Only the first plane's coefficients are used; the others are skipped to reach the
            // centre, which follows the last plane.
            if (!op.skip(std::size_t(planes - 1) * 48))
                return std::nullopt;
            double cx, cy;
            if (!op.f64(cx) || !op.f64(cy))
                return std::nullopt;
            lens.hasWarp = true;
            lens.warp = {k[0], k[1], k[2], k[3]};
            // The centre is a fraction of the picture's width and height, kept within 0..1.
            lens.warpCx = std::clamp(cx, 0.0, 1.0);
            lens.warpCy = std::clamp(cy, 0.0, 1.0);
        } else if (id == 3) { // FixVignetteRadial
            std::array<double, 5> k{};
            for (auto& v : k)
                if (!op.f64(v))
                    return std::nullopt;
            double cx, cy;
            if (!op.f64(cx) || !op.f64(cy))
                return std::nullopt;
            lens.hasVignette = true;
            lens.vignette = k;
            lens.vignetteCx = std::clamp(cx, 0.0, 1.0);
            lens.vignetteCy = std::clamp(cy, 0.0, 1.0);
        }
    }
    return lens;
}


namespace {

// The lens centre in a picture turned clockwise by angle.
void turnedCentre(double cx, double cy, int32_t angle, double& ox, double& oy)
{
    // Taking the remainder twice brings negative angles into range: -90 becomes 270. A centre at
    // (0.4, 0.5) moves to (0.5, 0.4) when turned by 90 degrees.
    switch (((angle % 360) + 360) % 360) {
    case 90: ox = 1 - cy, oy = cx; break;
    case 180: ox = 1 - cx, oy = 1 - cy; break;
    case 270: ox = cy, oy = 1 - cx; break;
    default: ox = cx, oy = cy; break;
    }
}

// The DNG warp: the source of an ideal pixel along its radius.
struct Warp {
    // Centre in pixels, and the distance that counts as radius 1.
    double cx, cy, m;
    std::array<double, 4> k;
    double manual; // extra r^2 term
    // Scales the offset from the centre by a polynomial in the squared radius. With k = {1, 0, 0,
    // 0} and no manual term the factor is 1 and the position is unchanged.
    void source(double x, double y, double& sx, double& sy) const
    {
        const double dx = (x - cx) / m, dy = (y - cy) / m, r2 = dx * dx + dy * dy;
        const double f = k[0] + r2 * (k[1] + r2 * (k[2] + r2 * k[3])) + manual * r2;
        sx = cx + dx * f * m;
        sy = cy + dy * f * m;
    }
};

Warp warpFor(const ZRBitmap& b, const TevLensData& lens, int32_t angle, bool useLens, double manual)
{
    double ncx, ncy;
    turnedCentre(lens.warpCx, lens.warpCy, angle, ncx, ncy);
    Warp w;
    w.cx = ncx * (b.width() - 1);
    w.cy = ncy * (b.height() - 1);
    // The distance to the farthest corner, so the radius stays within 0..1 in the picture even
    // when the centre is off the middle. It is at least 1 pixel, which avoids dividing by zero on
    // a one-pixel picture.
    const double mx = std::max(w.cx, b.width() - 1 - w.cx), my = std::max(w.cy, b.height() - 1 - w.cy);
    w.m = std::max(1.0, std::sqrt(mx * mx + my * my));
    // Without lens data the warp starts from the identity, so the manual term works alone.
    w.k = useLens && lens.hasWarp ? lens.warp : std::array<double, 4>{1, 0, 0, 0};
    w.manual = manual;
    return w;
}

} // namespace

TevResult TevIPFilterMFTSDistortion::apply(ZRBitmapRef& image, int32_t, const CancelTest& cancel)
{
    if (!isRGB(image))
        return kTevErrNoInterface;
    // While attached to a TevIPFilterDistortion this filter does nothing, otherwise the warp would
    // be applied twice.
    if (attached_ || !lens_.hasWarp)
        return kTevOK;
    const Warp w = warpFor(*image, lens_, angle_, true, 0);
    return zrimaging::remapPixels(image, [&](double x, double y, double& sx, double& sy) { w.source(x, y, sx, sy); }, cancel);
}

// The old companion is released first so that it corrects by itself again. This order also leaves
// a filter attached when the same one is set twice; null only detaches.
void TevIPFilterDistortion::setCompanion(const std::shared_ptr<TevIPFilterMFTSDistortion>& lens)
{
    if (companion_)
        companion_->setAttached(false);
    companion_ = lens;
    if (companion_)
        companion_->setAttached(true);
}

TevResult TevIPFilterDistortion::apply(ZRBitmapRef& image, int32_t, const CancelTest& cancel)
{
    if (!isRGB(image))
        return kTevErrNoInterface;
    // The attached companion skips its own pass, so the lens warp happens here or not at all.
    const bool lens = companion_ && (auto_ || useLens_) && companion_->lensData().hasWarp;
    // Automatic mode drops the manual settings and keeps only the lens warp. A manual value of 100
    // adds 0.15 to the factor at radius 1.
    const double manual = auto_ ? 0.0 : manual_ / 100.0 * 0.15;
    // The range -10..10 maps to -0.5..0.5, and the shear below maps -4..4 to -0.25..0.25.
    const double trapezoid = auto_ ? 0.0 : std::clamp(double(trapezoid_), -10.0, 10.0) / 10.0 * 0.5;
    const double shear = auto_ ? 0.0 : std::clamp(double(parallelogram_), -4.0, 4.0) / 4.0 * 0.25;
    if (!lens && manual == 0 && trapezoid == 0 && shear == 0)
        return kTevOK;
    const TevLensData data = companion_ ? companion_->lensData() : TevLensData{};
    const Warp w = warpFor(*image, data, angle_, lens, manual);
    const double cx = (image->width() - 1) / 2.0, h = std::max(1, image->height() - 1);
    const double cy = h / 2.0;
    return zrimaging::remapPixels(image, [&](double x, double y, double& sx, double& sy) {
        // Keystone and shear first (on the ideal picture), then the lens.
        const double u = y / h; // 0 top, 1 bottom
        // A positive value reads a narrower source towards the top, a negative one towards the
        // bottom; at 0.5 the top row reads half the width and the bottom row all of it.
        const double f = trapezoid >= 0 ? 1 - trapezoid * (1 - u) : 1 + trapezoid * u;
        // Shear moves rows sideways in proportion to their distance from the middle row, which
        // stays in place.
        double ix = cx + (x - cx) * f + shear * (y - cy), iy = y;
        w.source(ix, iy, sx, sy);
    }, cancel);
}

// Multiplies the colour samples by a gain that depends on the distance from the lens centre. The
// lens polynomial counts only in mode 1, while the manual strength works in each mode and combines
// with it. The picture is changed in place.
TevResult TevIPFilterShading::apply(ZRBitmapRef& image, int32_t, const CancelTest& cancel)
{
    if (!isRGB(image))
        return kTevErrNoInterface;
    const bool useLens = mode_ == 1 && lens_.hasVignette;
    if (!useLens && strength_ == 0)
        return kTevOK;
    ZRBitmap& b = *image;
    double ncx, ncy;
    turnedCentre(lens_.vignetteCx, lens_.vignetteCy, angle_, ncx, ncy);
    const double cx = ncx * (b.width() - 1), cy = ncy * (b.height() - 1);
    const double mx = std::max(cx, b.width() - 1 - cx), my = std::max(cy, b.height() - 1 - cy);
    // Scaled like the warp: the farthest corner has radius 1.
    const double m = std::max(1.0, std::sqrt(mx * mx + my * my));
    const auto& k = lens_.vignette;
    const bool ok = zrimaging::parallelBlocks(b.height(), 32, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < b.width(); ++x) {
                const double dx = (x - cx) / m, dy = (y - cy) / m, r2 = dx * dx + dy * dy;
                // At strength 0.5 the corner gain is 1.5 in linear light, which multiplies the
                // encoded sample by about 1.20.
                double gain = 1 + strength_ * r2;
                if (useLens)
                    gain *= 1 + r2 * (k[0] + r2 * (k[1] + r2 * (k[2] + r2 * (k[3] + r2 * k[4]))));
                // The gain is of linear light; the samples are encoded (gamma 2.2 near enough).
                const float g = float(std::pow(std::max(gain, 0.0), 1 / 2.2));
                // Only the three colour samples are scaled, and store limits bright results to
                // 65535.
                for (int c = 0; c < 3; ++c)
                    store(b, x, y, c, sample(b, x, y, c) * g);
            }
    }, cancel);
    return ok ? kTevOK : kTevErrCancelled;
}
