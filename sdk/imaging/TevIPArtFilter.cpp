/*
 * Changes a picture in place, pixel by pixel, into one of seven looks. apply checks the layout and
 * the mode, prepares a small blurred copy for the two modes that blend one in, and then hands a
 * per-pixel function to forEachPixelRGB. The colour helpers work on float RGB where 0.5 is
 * mid-grey and do not clamp, so values may leave 0..1 between steps. The blurred copy has to be
 * taken before the pixel loop, which overwrites its source.
 */
#include "sdk/imaging/TevIPArtFilter.h"

#include "sdk/imaging/ZRImagingInternal.h"

#include <algorithm>
#include <cmath>

namespace {

// The weights add up to 1, so a grey pixel's luminance is its own value.
float luminance(const float v[3]) { return 0.299f * v[0] + 0.587f * v[1] + 0.114f * v[2]; }

// Scales each channel's distance from the luminance: 0 gives grey, 1 changes nothing, and more
// than 1 strengthens colour. The luminance itself stays the same.
void saturate(float v[3], float amount)
{
    const float l = luminance(v);
    for (int c = 0; c < 3; ++c)
        v[c] = l + (v[c] - l) * amount;
}

// Pivots on 0.5: with amount 1.15, 0.8 becomes 0.845 and 0.2 becomes 0.155.
void contrast(float v[3], float amount)
{
    for (int c = 0; c < 3; ++c)
        v[c] = (v[c] - 0.5f) * amount + 0.5f;
}

// A fixed grain value in -1..1 for a full-size pixel.
float grain(uint32_t x, uint32_t y)
{
    // Unsigned arithmetic wraps by definition, so the same position gives the same value on each
    // run.
    uint32_t h = x * 0x9E3779B1u ^ (y + 0x7F4A7C15u) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return float(h & 0xFFFF) / 32767.5f - 1.0f;
}

// The picture at a quarter of its size (at most 512 on the long side), box-blurred,
// as float RGB: the soft copy the blur modes blend in.
struct SoftCopy {
    int w = 0, h = 0;
    // Full-size pixels per pixel of the copy, across and down; not always whole numbers, because
    // the copy's sides are rounded down.
    double sx = 1, sy = 1;
    std::vector<float> px;

    float at(int c, double x, double y) const
    {
        // Bilinear, from full-size coordinates.
        const double fx = std::clamp(x / sx - 0.5, 0.0, double(w - 1)), fy = std::clamp(y / sy - 0.5, 0.0, double(h - 1));
        const int x0 = int(fx), y0 = int(fy), x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
        const float ax = float(fx - x0), ay = float(fy - y0);
        auto p = [&](int xx, int yy) { return px[(std::size_t(yy) * w + xx) * 3 + c]; };
        return (p(x0, y0) * (1 - ax) + p(x1, y0) * ax) * (1 - ay) + (p(x0, y1) * (1 - ax) + p(x1, y1) * ax) * ay;
    }
};

template <class Read>
SoftCopy makeSoftCopy(int width, int height, int radius, const Read& read)
{
    SoftCopy s;
    const int longSide = std::max(width, height);
    // The long side divided by 512, rounded up: 6000 gives 12, hence a copy 500 wide. Sides up to
    // 512 give 1 and keep their size.
    const int factor = std::max(1, (longSide + 511) / 512);
    s.w = std::max(1, width / factor);
    s.h = std::max(1, height / factor);
    s.sx = double(width) / s.w;
    s.sy = double(height) / s.h;
    s.px.assign(std::size_t(s.w) * s.h * 3, 0.0f);
    for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x) {
            float v[3];
            read(int(x * s.sx), int(y * s.sy), v);
            for (int c = 0; c < 3; ++c)
                s.px[(std::size_t(y) * s.w + x) * 3 + c] = v[c];
        }
    // Three box passes each way approach a Gaussian.
    std::vector<float> tmp(s.px.size());
    // The radius arrives in full-size pixels and is scaled down like the copy, but never below 1.
    const int r = std::max(1, radius / factor);
    for (int pass = 0; pass < 3; ++pass) {
        for (int dir = 0; dir < 2; ++dir) {
            const int n = dir == 0 ? s.w : s.h, lines = dir == 0 ? s.h : s.w;
            for (int line = 0; line < lines; ++line)
                for (int c = 0; c < 3; ++c) {
                    // Maps position i on a row or column to its float index; positions past either
                    // end repeat the edge pixel.
                    auto idx = [&](int i) {
                        i = std::clamp(i, 0, n - 1);
                        return dir == 0 ? (std::size_t(line) * s.w + i) * 3 + c : (std::size_t(i) * s.w + line) * 3 + c;
                    };
                    float sum = 0;
                    for (int i = -r; i <= r; ++i)
                        sum += s.px[idx(i)];
                    // A running sum: after position i is written, the window gains i + r + 1 and
                    // drops i - r, so the cost does not grow with the radius.
                    for (int i = 0; i < n; ++i) {
                        tmp[idx(i)] = sum / float(2 * r + 1);
                        sum += s.px[idx(i + r + 1)] - s.px[idx(i - r)];
                    }
                }
            std::swap(s.px, tmp);
        }
    }
    return s;
}

} // namespace

const std::vector<int32_t>& TevIPFilterArt::supportedModes()
{
    // Keep this list in step with the switch in apply: a mode listed here without a case there
    // would leave pixels unchanged and still report success.
    static const std::vector<int32_t> modes = {1, 2, 3, 5, 6, 9, 36};
    return modes;
}

bool TevIPFilterArt::isSupportedMode(int32_t mode)
{
    const auto& m = supportedModes();
    return std::find(m.begin(), m.end(), mode) != m.end();
}

TevResult TevIPFilterArt::apply(ZRBitmapRef& image, int32_t subSampling, const CancelTest& cancel)
{
    if (!image || image->samplesPerPixel() < 3 || (image->bitsPerSample() != 8 && image->bitsPerSample() != 16))
        return kTevErrNoInterface;
    if (!isSupportedMode(mode_))
        return kTevErrInvalidArg;
    ZRBitmap& b = *image;
    const int W = b.width(), H = b.height();
    const int s = std::max(1, subSampling);
    auto read = [&](int x, int y, float v[3]) { zrimaging::readRGB(b, x, y, v); };
    const bool blurs = mode_ == 2 || mode_ == 9;
    SoftCopy soft;
    // For 4000 x 3000 pixels the radius is 50 in mode 2 and 75 in mode 9.
    if (blurs)
        soft = makeSoftCopy(W, H, std::max(2, std::min(W, H) / (mode_ == 2 ? 60 : 40)), read);
    // The seen picture's vertical axis in stored pixels, for the diorama band.
    const bool across = angle_ == 90 || angle_ == 270;
    const bool reversed = angle_ == 180 || angle_ == 270;
    const double cx = (W - 1) / 2.0, cy = (H - 1) / 2.0;
    // Half the diagonal, so the distance is 1 at the corners; a one-pixel picture uses 1 to avoid
    // dividing by zero.
    const double corner = std::hypot(cx, cy) > 0 ? std::hypot(cx, cy) : 1.0;

    const bool ok = zrimaging::forEachPixelRGB(b, [&](int x, int y, float v[3]) {
        switch (mode_) {
        case 1:
            saturate(v, 1.7f);
            contrast(v, 1.15f);
            break;
        case 2:
            for (int c = 0; c < 3; ++c)
                v[c] = 0.55f * v[c] + 0.45f * soft.at(c, x, y) + 0.03f;
            break;
        case 3:
            saturate(v, 0.65f);
            for (int c = 0; c < 3; ++c)
                v[c] = 0.2f + 0.85f * v[c];
            break;
        case 5: {
            float l = luminance(v);
            // 0.25 falls to about 0.16, 0.75 rises to about 0.84, and 0.5 stays.
            l = l * l * (3 - 2 * l); // an S-curve: harder contrast
            // Multiplying by the subsampling turns a preview pixel into its full-size position,
            // which picks the same grain value.
            l += 0.07f * grain(uint32_t(x * s), uint32_t(y * s));
            v[0] = v[1] = v[2] = l;
            break;
        }
        case 6:
        case 36: {
            const double r = std::hypot(x - cx, y - cy) / corner;
            // At the corners the brightness falls to 0.25 in mode 6 and to 0.65 in mode 36.
            const float dark = float(1.0 - (mode_ == 6 ? 0.75 : 0.35) * r * r);
            if (mode_ == 6) {
                saturate(v, 1.25f);
            } else {
                v[0] = v[0] * 1.06f + 0.04f;
                v[1] = v[1] * 0.98f + 0.02f;
                v[2] = v[2] * 0.82f + 0.02f;
                saturate(v, 0.8f);
            }
            for (int c = 0; c < 3; ++c)
                v[c] *= dark;
            break;
        }
        case 9: {
            double t = across ? double(x) / std::max(1, W - 1) : double(y) / std::max(1, H - 1);
            if (reversed)
                t = 1 - t;
            const double d = std::abs(t - centre_);
            // Sharp up to 0.12 from the centre, fully blurred from 0.32, and half mixed at 0.22.
            const float mix = float(std::clamp((d - 0.12) / 0.2, 0.0, 1.0));
            saturate(v, 1.35f);
            float blurred[3] = {soft.at(0, x, y), soft.at(1, x, y), soft.at(2, x, y)};
            // The blurred colour gets the same boost as the sharp one, so saturation does not jump
            // across the band.
            saturate(blurred, 1.35f);
            for (int c = 0; c < 3; ++c)
                v[c] = v[c] * (1 - mix) + blurred[c] * mix;
            break;
        }
        default:
            break;
        }
    }, cancel);
    return ok ? kTevOK : kTevErrCancelled;
}
