/*
 * Turns the numbers stored in an edit record into a list of picture filters.
 * TevIPCreateFixedEditFilterList walks the keys, finds each section in the batch part of the
 * record, skips those switched off in the header part, and lets filterFor read the fields and
 * build a filter. Fields are read and clamped once, when the filter is built, so applying it later
 * does not need the record. Colour edits run as PixelFilter and geometric ones as RemapFilter,
 * while a section left at its neutral values adds no filter.
 */
#include "sdk/imaging/TevIPFixedEdits.h"

#include "sdk/imaging/ZRImagingInternal.h"
#include "sdk/imaging/ZRRawDevelopSettings.h"

#include <algorithm>
#include <cmath>

namespace {

// A per-pixel colour operation on 0..1 values.
class PixelFilter final : public TevIPFilter {
public:
    using Op = std::function<void(float rgb[3])>;
    PixelFilter(int32_t id, Op op) : id_(id), op_(std::move(op)) {}
    int32_t filterID() const override { return id_; }
    TevResult apply(ZRBitmapRef& image, int32_t, const CancelTest& cancel) override
    {
        if (!usable(image))
            return kTevErrNoInterface;
        // The operation changes rgb in place. A false answer from the walk means that the cancel
        // test stopped it.
        return zrimaging::forEachPixelRGB(*image, [this](int, int, float rgb[3]) { op_(rgb); }, cancel)
            ? kTevOK
            : kTevErrCancelled;
    }
    // Shared by the filters here that touch pixels themselves. Null is tested before the layout is
    // read; a gray picture has too few samples and makes apply answer kTevErrNoInterface.
    static bool usable(const ZRBitmapRef& image)
    {
        return image && image->samplesPerPixel() >= 3 && (image->bitsPerSample() == 8 || image->bitsPerSample() == 16);
    }

private:
    int32_t id_;
    Op op_;
};

// A geometric edit: each output pixel takes the source colour at the point map()
// answers, in pixels from the centre of a picture of w x h.
class RemapFilter final : public TevIPFilter {
public:
    using Map = std::function<void(double& x, double& y, double w, double h)>;
    RemapFilter(int32_t id, Map map) : id_(id), map_(std::move(map)) {}
    int32_t filterID() const override { return id_; }
    TevResult apply(ZRBitmapRef& image, int32_t, const CancelTest& cancel) override
    {
        if (!PixelFilter::usable(image))
            return kTevErrNoInterface;
        // The centre lies halfway between positions 0 and w - 1: a width of 5 gives cx = 2, a
        // width of 4 gives 1.5. With w / 2 instead, turning or scaling would shift the picture by
        // half a pixel.
        const double w = image->width(), h = image->height(), cx = (w - 1) / 2.0, cy = (h - 1) / 2.0;
        return zrimaging::remapPixels(image, [&](double x, double y, double& sx, double& sy) {
            // The walk goes from output to source, so no output pixel is left without a colour.
            // The map is therefore the inverse of the movement seen: to enlarge the picture it has
            // to shrink u and v.
            double u = x - cx, v = y - cy;
            map_(u, v, w, h);
            // Points mapped past an edge take the edge's colour.
            sx = std::clamp(cx + u, 0.0, w - 1);
            sy = std::clamp(cy + v, 0.0, h - 1);
        }, cancel);
    }

private:
    int32_t id_;
    Map map_;
};

// Noise reduction: each colour moves towards the mean of its 5 x 5 neighbourhood,
// the more the flatter that neighbourhood is, so edges stay.
class NoiseReductionFilter final : public TevIPFilter {
public:
    // The strength must be above 0. With 0 the noise level would be 0 too, and a perfectly flat
    // neighbourhood would divide 0 by 0; filterFor builds no filter for that value.
    explicit NoiseReductionFilter(float strength) : strength_(strength) {}
    int32_t filterID() const override { return kTevFilterNoiseReduction; }
    TevResult apply(ZRBitmapRef& image, int32_t, const CancelTest& cancel) override
    {
        if (!PixelFilter::usable(image))
            return kTevErrNoInterface;
        // The means are read from an untouched copy, because the walk writes into the image itself
        // and later pixels would otherwise average neighbours that are already smoothed.
        const ZRBitmapRef source = image->copy();
        if (!source)
            return kTevErrFail;
        const int w = image->width(), h = image->height();
        // Variances below this count as noise (scaled by the strength, on 0..1 values).
        const float noise = 0.0004f * strength_ * strength_;
        return zrimaging::forEachPixelRGB(*image, [&](int x, int y, float rgb[3]) {
            float mean[3] = {0, 0, 0}, sq = 0;
            int n = 0;
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx) {
                    float p[3];
                    // Near the border the nearest edge pixel is read again, so n reaches 25 at the
                    // corners as well.
                    zrimaging::readRGB(*source, std::clamp(x + dx, 0, w - 1), std::clamp(y + dy, 0, h - 1), p);
                    for (int c = 0; c < 3; ++c)
                        mean[c] += p[c];
                    const float l = 0.299f * p[0] + 0.587f * p[1] + 0.114f * p[2];
                    sq += l * l;
                    ++n;
                }
            for (float& m : mean)
                m /= float(n);
            const float ml = 0.299f * mean[0] + 0.587f * mean[1] + 0.114f * mean[2];
            // Variance of the brightness as mean of squares minus square of mean. Rounding can
            // push it slightly below 0 in flat areas, hence the lower bound.
            const float variance = std::max(0.0f, sq / float(n) - ml * ml);
            // Share of the pixel's own deviation that survives. At strength 5 noise is 0.01: a
            // variance of 0.01 keeps half, 0.09 keeps 0.9, and 0 gives the plain mean. One factor
            // serves all three channels.
            const float keep = variance / (variance + noise);
            for (int c = 0; c < 3; ++c)
                rgb[c] = mean[c] + (rgb[c] - mean[c]) * keep;
        }, cancel)
            ? kTevOK
            : kTevErrCancelled;
    }

private:
    float strength_;
};

// Another filter under the ID of the edit it serves.
class IdentifiedFilter final : public TevIPFilter {
public:
    IdentifiedFilter(int32_t id, TevIPFilterRef inner) : id_(id), inner_(std::move(inner)) {}
    int32_t filterID() const override { return id_; }
    TevResult apply(ZRBitmapRef& image, int32_t subSampling, const CancelTest& cancel) override
    {
        // The inner filter does all the work and its result code passes through unchanged; just
        // the reported ID differs.
        return inner_->apply(image, subSampling, cancel);
    }

private:
    int32_t id_;
    TevIPFilterRef inner_;
};

// Expects values in 0..1 and answers hue as a fraction of a full turn, not in degrees. For (0.2,
// 0.4, 0.6): light 0.4, d 0.4, sat 0.4 / 0.8 = 0.5, hue (3.5) / 6 = 0.583, which is 210 degrees.
void rgbToHsl(const float v[3], float& hue, float& sat, float& light)
{
    const float mx = std::max({v[0], v[1], v[2]}), mn = std::min({v[0], v[1], v[2]});
    light = (mx + mn) / 2;
    const float d = mx - mn;
    // Grays have no hue, and the divisions by d below would fail, so both hue and saturation are
    // set to 0.
    if (d <= 1e-6f) {
        hue = sat = 0;
        return;
    }
    sat = light > 0.5f ? d / (2 - mx - mn) : d / (mx + mn);
    // The largest channel picks the third of the colour circle. The added 6 keeps hue from going
    // negative when red leads and blue exceeds green.
    if (mx == v[0])
        hue = (v[1] - v[2]) / d + (v[1] < v[2] ? 6 : 0);
    else if (mx == v[1])
        hue = (v[2] - v[0]) / d + 2;
    else
        hue = (v[0] - v[1]) / d + 4;
    hue /= 6;
}

// Inverse of rgbToHsl. The three channels read the same curve a third of a turn apart: hue 0.583,
// sat 0.5, light 0.4 give q = 0.6 and p = 0.2, and so (0.2, 0.4, 0.6) again.
void hslToRgb(float hue, float sat, float light, float v[3])
{
    auto channel = [](float p, float q, float t) {
        // Wraps into one turn, so callers may pass a hue below 0 or above 1, as the shifted hue of
        // zrEditHSL can be.
        t -= std::floor(t);
        if (t < 1.0f / 6)
            return p + (q - p) * 6 * t;
        if (t < 0.5f)
            return q;
        if (t < 2.0f / 3)
            return p + (q - p) * (2.0f / 3 - t) * 6;
        return p;
    };
    if (sat <= 0) {
        v[0] = v[1] = v[2] = light;
        return;
    }
    const float q = light < 0.5f ? light * (1 + sat) : light + sat - light * sat, p = 2 * light - q;
    v[0] = channel(p, q, hue + 1.0f / 3);
    v[1] = channel(p, q, hue);
    v[2] = channel(p, q, hue - 1.0f / 3);
}

// Reads an integer and pulls it into lo..hi, so a stored hue of 200 becomes 180. The clamp is done
// in 64 bits before narrowing to int, so a huge value cannot wrap around into the range. The
// fallback is returned as given.
int field(const pf::Value* sec, const char* key, int lo, int hi, int fallback)
{
    auto v = zrparams::integer(sec, key);
    return v ? int(std::clamp<int64_t>(*v, lo, hi)) : fallback;
}

// Builds the filter for one section, or answers nullptr when the key is not handled here or the
// values would leave the picture unchanged. The fallbacks are neutral where a missing field must
// mean no change.
TevIPFilterRef filterFor(const std::string& key, const pf::Value* sec)
{
    if (key == "zrEditBrightContrast") {
        const float b = field(sec, "zrEditBrightness", -100, 100, 0) / 200.0f;
        const float c = 1 + field(sec, "zrEditContrast", -100, 100, 0) / 100.0f;
        if (b == 0 && c == 1)
            return nullptr;
        return std::make_shared<PixelFilter>(kTevFilterBrightContrast, [b, c](float v[3]) {
            // Contrast spreads values around middle gray, then brightness shifts them. Brightness
            // 40 and contrast 50 give b = 0.2 and c = 1.5, so 0.6 becomes 0.1 * 1.5 + 0.5 + 0.2 =
            // 0.85. Contrast -100 makes c 0 and flattens everything to one gray.
            for (int i = 0; i < 3; ++i)
                v[i] = (v[i] - 0.5f) * c + 0.5f + b;
        });
    }
    if (key == "zrEditColorBalance") {
        // A full setting of 100 shifts its channel by 0.25.
        const float g[3] = {field(sec, "zrEditRed", -100, 100, 0) / 400.0f, field(sec, "zrEditGreen", -100, 100, 0) / 400.0f,
                            field(sec, "zrEditBlue", -100, 100, 0) / 400.0f};
        if (g[0] == 0 && g[1] == 0 && g[2] == 0)
            return nullptr;
        return std::make_shared<PixelFilter>(kTevFilterColorBalance, [r = g[0], gr = g[1], bl = g[2]](float v[3]) {
            v[0] += r;
            v[1] += gr;
            v[2] += bl;
        });
    }
    if (key == "zrEditGamma") {
        const int value = field(sec, "value", 1, 50, 10);
        if (value == 10)
            return nullptr;
        // The stored value is ten times the gamma, and its lower limit of 1 keeps this division
        // valid. A value of 20 gives the exponent 0.5, which lifts 0.25 to 0.5. Negative input is
        // raised to 0, since pow of a negative base with a fractional exponent is not a number.
        const float e = 10.0f / float(value);
        return std::make_shared<PixelFilter>(kTevFilterGamma, [e](float v[3]) {
            for (int i = 0; i < 3; ++i)
                v[i] = std::pow(std::max(v[i], 0.0f), e);
        });
    }
    if (key == "zrEditMonochromeSepia") {
        const int mode = field(sec, "zrEditMonochromeSepiaMode", 0, 2, 0);
        if (mode == 0)
            return nullptr;
        return std::make_shared<PixelFilter>(kTevFilterMonochromeSepia, [mode](float v[3]) {
            // The weights add up to 1, so white stays white in mode 1. Mode 2 then warms the gray:
            // 0.5 becomes (0.535, 0.5, 0.41).
            const float l = 0.299f * v[0] + 0.587f * v[1] + 0.114f * v[2];
            v[0] = v[1] = v[2] = l;
            if (mode == 2) {
                v[0] = l * 1.07f;
                v[2] = l * 0.82f;
            }
        });
    }
    if (key == "zrEditHSL") {
        const float hue = field(sec, "zrEditHue", -180, 180, 0) / 360.0f;
        const float sat = field(sec, "zrEditSaturation", -100, 100, 0) / 100.0f;
        const float light = field(sec, "zrEditLightness", -100, 100, 0) / 100.0f;
        if (hue == 0 && sat == 0 && light == 0)
            return nullptr;
        return std::make_shared<PixelFilter>(kTevFilterHSL, [hue, sat, light](float v[3]) {
            float h, s, l;
            rgbToHsl(v, h, s, l);
            s = std::clamp(s * (1 + sat), 0.0f, 1.0f);
            // Lightness moves towards white above 0 and towards black below, in proportion to the
            // room left: 0.4 becomes 0.7 at +50 and 0.2 at -50, and it never leaves 0..1.
            l = light >= 0 ? l + (1 - l) * light : l * (1 + light);
            hslToRgb(h + hue, s, l, v);
        });
    }
    if (key == "zrEditSharpnessBlur") {
        const int value = field(sec, "value", -10, 10, 0);
        if (value == 0)
            return nullptr;
        // Sharpening is an unsharp mask; softening the same mask with a negative amount.
        auto f = std::make_shared<TevIPFilterUnsharpMask>();
        // The two directions scale differently: above 0 the first argument grows (4 gives 100)
        // with the second fixed, below 0 the first stays at -100 and the second grows (-5 gives
        // 3.0).
        if (value > 0)
            f->setValues(value * 25, 1.5f, 0);
        else
            f->setValues(-100, 0.6f * float(-value), 0);
        return std::make_shared<IdentifiedFilter>(kTevFilterSharpnessBlur, f);
    }
    if (key == "zrEditNoiseReduction") {
        const int value = field(sec, "value", 0, 10, 0);
        return value == 0 ? nullptr : std::make_shared<NoiseReductionFilter>(float(value));
    }
    if (key == "zrEditColorFilter") {
        // Photographic filters: the colour the light passes through, by density.
        static const float colours[7][3] = {{1, 1, 1},       {1, 0.25f, 0.2f}, {1, 0.6f, 0.2f}, {1, 0.95f, 0.25f},
                                            {0.35f, 1, 0.35f}, {0.3f, 0.5f, 1}, {0.75f, 0.35f, 1}};
        const int colour = field(sec, "zrEditColorFilterColor", 0, 6, 0);
        const float density = field(sec, "zrEditColorFilterDensity", 0, 100, 50) / 100.0f;
        if (colour == 0 || density == 0)
            return nullptr;
        // The filter keeps a pointer into the table, not a copy, which works because the table is
        // static and outlives every filter.
        const float* c = colours[colour];
        return std::make_shared<PixelFilter>(kTevFilterColorFilter, [c, density](float v[3]) {
            // Density blends between no filter and the full colour. Red at density 50 multiplies
            // green by 0.5 + 0.5 * 0.25 = 0.625.
            for (int i = 0; i < 3; ++i)
                v[i] *= 1 - density + density * c[i];
        });
    }
    if (key == "zrEditFisheye") {
        const int value = field(sec, "value", -100, 100, 0);
        if (value == 0)
            return nullptr;
        // Positive bulges the centre (barrel), negative pinches it; the corners stay.
        const double k = value / 200.0;
        return std::make_shared<RemapFilter>(kTevFilterFisheye, [k](double& x, double& y, double w, double h) {
            const double unit = std::max(1.0, std::hypot(w, h) / 2);
            const double r2 = std::min(1.0, (x * x + y * y) / (unit * unit));
            // The scale runs from 1 - k at the centre to 1 at the corner distance. Value 100 gives
            // k = 0.5, so the centre reads source points at half the distance and appears twice as
            // large. With negative k, points near the middle of an edge map outside and take the
            // edge colour.
            const double scale = (1 - k) + k * r2;
            x *= scale;
            y *= scale;
        });
    }
    if (key == "zrEditTilt") {
        const int tenths = field(sec, "value", -450, 450, 0);
        if (tenths == 0)
            return nullptr;
        // Turned about the centre and enlarged just enough that no corner is empty.
        const double a = tenths / 10.0 * M_PI / 180.0;
        return std::make_shared<RemapFilter>(kTevFilterTilt, [a](double& x, double& y, double w, double h) {
            // Smallest enlargement that keeps the turned frame inside the source. For 3:2 at 10
            // degrees it is 0.985 + 1.5 * 0.174 = 1.245. The absolute angle makes both directions
            // enlarge alike.
            const double f = std::cos(std::abs(a)) + std::max(w / h, h / w) * std::sin(std::abs(a));
            // Both results are computed before x and y are overwritten, since each needs the two
            // old values.
            const double sx = (x * std::cos(a) + y * std::sin(a)) / f, sy = (-x * std::sin(a) + y * std::cos(a)) / f;
            x = sx;
            y = sy;
        });
    }
    // Has no neutral value to test: the presence of the section is enough to add the filter.
    if (key == "zrEditAutoTone") {
        auto f = std::make_shared<TevIPFilterAutoToneCorrection>();
        f->setValue(1);
        return f;
    }
    return nullptr;
}

} // namespace

TevIPFilterListRef TevIPCreateFixedEditFilterList(const pf::Value& record, const std::vector<std::string>& keys)
{
    const pf::Value* batch = zrparams::section(record, "zrBatchParams");
    const pf::Value* header = zrparams::section(record, "zrBatchHeaderState");
    // The batch part is required, while a missing header part leaves the listed sections switched
    // on.
    if (!batch)
        return nullptr;
    auto list = std::make_shared<TevIPFilterList>();
    for (const auto& key : keys) {
        const pf::Value* sec = zrparams::section(*batch, key.c_str());
        if (!sec)
            continue;
        const pf::Value* state = header ? zrparams::section(*header, key.c_str()) : nullptr;
        if (!zrparams::flag(state, "zrStateApply").value_or(true))
            continue;
        // A key listed twice adds its filter twice, as nothing here removes duplicates.
        if (auto f = filterFor(key, sec))
            list->addFilter(f);
    }
    return list->count() ? list : nullptr;
}
