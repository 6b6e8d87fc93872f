/*
 * Turns a nested parameter dictionary into a ZRRawDevelopSettings, with most numbers clamped to
 * fixed ranges. fromParameters finds a section, reads a field from it as an optional, and passes
 * that through a clamp helper that supplies the fallback, so a missing section, a missing field
 * and a field of the wrong type all end in a default. Tone curves differ: a malformed set is
 * recorded as an error instead of being repaired. clipFrame is independent of the parsing and cuts
 * a rectangle to an image's bounds.
 */
#include "sdk/imaging/ZRRawDevelopSettings.h"

#include <algorithm>
#include <cmath>

namespace zrparams {

// A child that exists but is not a dictionary counts as missing. The pointer refers into dict, so
// dict must outlive it.
const pf::Value* section(const pf::Value& dict, const char* key)
{
    if (!dict.isDictionary())
        return nullptr;
    const auto& d = dict.dictionaryValue();
    auto it = d.find(key);
    return it != d.end() && it->second.isDictionary() ? &it->second : nullptr;
}

namespace {
// Accepts nullptr so that the result of section() can be passed on unchecked; unlike section(), it
// returns a value of whatever type is stored.
const pf::Value* field(const pf::Value* dict, const char* key)
{
    if (!dict || !dict->isDictionary())
        return nullptr;
    const auto& d = dict->dictionaryValue();
    auto it = d.find(key);
    return it == d.end() ? nullptr : &it->second;
}
} // namespace

// Integers and reals are both accepted, but a boolean or a string gives nullopt, which callers
// turn into their fallback.
std::optional<int64_t> integer(const pf::Value* dict, const char* key)
{
    const pf::Value* v = field(dict, key);
    if (!v || !(v->isInteger() || v->isReal()))
        return std::nullopt;
    return v->toInteger();
}

std::optional<double> real(const pf::Value* dict, const char* key)
{
    const pf::Value* v = field(dict, key);
    if (!v || !(v->isInteger() || v->isReal()))
        return std::nullopt;
    auto d = v->toReal();
    // NaN has to be stopped here: std::clamp would hand it back unchanged, because its comparisons
    // with both bounds are false.
    if (!d || !std::isfinite(*d))
        return std::nullopt;
    return d;
}

// An integer may stand for a flag, but a real may not.
std::optional<bool> flag(const pf::Value* dict, const char* key)
{
    const pf::Value* v = field(dict, key);
    if (!v || !(v->isBool() || v->isInteger()))
        return std::nullopt;
    return v->toBool();
}

// Reads a flat list x0, y0, x1, y1 and so on into points. An empty array gives an empty curve,
// which is a valid result and distinct from nullopt.
std::optional<std::vector<ZRRawToneCurvePoint>> curve(const pf::Value& flat)
{
    if (!flat.isArray())
        return std::nullopt;
    const auto& a = flat.arrayValue();
    if (a.size() % 2 != 0 || a.size() / 2 > ZRRawDevelopSettings::kMaxCurvePoints)
        return std::nullopt;
    std::vector<ZRRawToneCurvePoint> points;
    for (std::size_t i = 0; i < a.size(); i += 2) {
        if (!(a[i].isInteger() || a[i].isReal()) || !(a[i + 1].isInteger() || a[i + 1].isReal()))
            return std::nullopt;
        auto x = a[i].toInteger(), y = a[i + 1].toInteger();
        if (!x || !y)
            return std::nullopt;
        ZRRawToneCurvePoint p{int32_t(std::clamp<int64_t>(*x, 0, 65535)), int32_t(std::clamp<int64_t>(*y, 0, 65535))};
        // x must rise strictly, and it is compared after clamping: 65535 followed by 70000 is
        // refused, because both become 65535.
        if (!points.empty() && p.x <= points.back().x)
            return std::nullopt;
        points.push_back(p);
    }
    return points;
}

} // namespace zrparams

namespace {

// A missing value gives the fallback, not the nearer bound. Clamping is done in 64 bits before
// narrowing, so 4294967301 with an upper bound of 5 gives 5 because of the bound and not through
// wraparound.
template <class T>
T clampTo(std::optional<int64_t> v, T lo, T hi, T fallback)
{
    return v ? T(std::clamp<int64_t>(*v, lo, hi)) : fallback;
}

double clampReal(std::optional<double> v, double lo, double hi, double fallback)
{
    return v ? std::clamp(*v, lo, hi) : fallback;
}

// Reads the common form of a section with a single number. A missing section passes through as
// nullptr and ends as 0, so 0 should lie within lo and hi.
int settingValue(const pf::Value& p, const char* key, int lo, int hi)
{
    return clampTo<int>(zrparams::integer(zrparams::section(p, key), "zrSettingValue"), lo, hi, 0);
}

// Four curves of a point form; a form that is not four valid curves is an error.
bool readCurves(const pf::Value* sec, const char* key, std::array<std::vector<ZRRawToneCurvePoint>, 4>& out)
{
    const pf::Value* v = sec ? &(*sec)[key] : nullptr;
    if (!v || v->isNil())
        return true; // missing: identity
    if (!v->isArray() || v->arrayValue().size() != 4)
        return false;
    for (int c = 0; c < 4; ++c) {
        auto points = zrparams::curve(v->arrayValue()[std::size_t(c)]);
        // Curves before the bad one are already stored in out, so on false the caller has to clear
        // it.
        if (!points)
            return false;
        out[std::size_t(c)] = std::move(*points);
    }
    return true;
}

} // namespace

ZRRawDevelopSettings ZRRawDevelopSettings::fromParameters(const pf::Value& p)
{
    using namespace zrparams;
    ZRRawDevelopSettings s;
    // Without a dictionary the struct's own defaults are returned.
    if (!p.isDictionary())
        return s;
    s.exposureEV = clampReal(real(section(p, "zrExposureBias"), "zrSettingValue"), -5.0, 5.0, 0.0);
    if (const pf::Value* wb = section(p, "zrWhiteBalance")) {
        s.whiteBalanceMode = clampTo<int>(integer(wb, "zrSettingValue"), 0, 2, 0);
        s.redGain = clampReal(real(wb, "zrWhiteBalanceRedGain"), 0.1, 10.0, 1.0);
        s.blueGain = clampReal(real(wb, "zrWhiteBalanceBlueGain"), 0.1, 10.0, 1.0);
    }
    s.contrast = settingValue(p, "zrContrast", -5, 5);
    s.saturation = settingValue(p, "zrSaturation", -5, 5);
    s.sharpness = settingValue(p, "zrSharpness", -5, 5);
    if (const pf::Value* lv = section(p, "zrLevels")) {
        s.levelsBlack = clampTo<int>(integer(lv, "zrLevelsBlack"), 0, 254, 0);
        // The lower bound follows the black level just read, so white stays above black: black 100
        // and white 50 give white 101. Black stops at 254 so that this bound cannot pass 255.
        s.levelsWhite = clampTo<int>(integer(lv, "zrLevelsWhite"), s.levelsBlack + 1, 255, 255);
    }
    // The has flag tells a stored value from an absent one, which the number 0 alone could not do.
    if (auto cs = integer(section(p, "zrColorSpace"), "zrSettingValue")) {
        s.hasColorSpace = true;
        // Any value other than 2 is stored as 0.
        s.colorSpace = *cs == 2 ? 2 : 0;
    }
    if (auto tm = integer(section(p, "zrToneMode"), "zrSettingValue")) {
        s.hasToneMode = true;
        s.toneMode = int16_t(*tm);
    }
    if (const pf::Value* hs = section(p, "zrHilightShadowControl")) {
        s.hilight = clampTo<int>(integer(hs, "zrHilightValue"), -7, 7, 0);
        s.shadow = clampTo<int>(integer(hs, "zrShadowValue"), -7, 7, 0);
    }
    s.noiseFilter = settingValue(p, "zrNoiseFilter", 0, 3);
    s.falseColorSuppression = settingValue(p, "zrFalseColorSuppression", 0, 1) == 1;
    if (const pf::Value* ca = section(p, "zrColorAberration")) {
        s.aberrationRed = clampReal(real(ca, "zrColorAberrationRed"), -100, 100, 0);
        s.aberrationBlue = clampReal(real(ca, "zrColorAberrationBlue"), -100, 100, 0);
    }
    s.pictureMode = clampTo<int>(integer(section(p, "zrPictureMode"), "zrSettingValue"), 0, 1 << 16, 0);
    s.filterEffect = settingValue(p, "zrFilterEffect", 0, 4);
    s.pictTone = settingValue(p, "zrPictTone", 0, 4);
    // The values below sit directly in the parameter dictionary, and the readers take a pointer
    // where section() takes a reference.
    const pf::Value* top = &p;
    if (auto r = integer(top, "zrRotate")) {
        s.hasRotate = true;
        // The remainder of a negative number is negative in C++, so 360 is added before the second
        // remainder: -90 gives 270, and 450 gives 90.
        s.rotate = int32_t(((*r % 360) + 360) % 360);
    }

    // These top-level switches are stored apart from the on flags inside the sections below;
    // neither is derived from the other here.
    s.applyDistortion = flag(top, "zrApplyDistortionCancel").value_or(false);
    s.applyShading = flag(top, "zrApplyShading").value_or(false);
    s.applyUnsharpMask = flag(top, "zrApplyUnsharpMask").value_or(false);
    s.applyToneCurve = flag(top, "zrApplyToneCurve").value_or(false);
    s.applyResize = flag(top, "zrApplyResize").value_or(false);
    s.applyTrimming = flag(top, "zrApplyTrimming").value_or(false);
    s.applyDigitalShift = flag(top, "zrApplyDigitalShift").value_or(false);
    s.applyArtFilter = flag(top, "zrApplyArtFilter").value_or(false);

    // From here on, a has flag records that the section exists, even if its fields are missing or
    // it is switched off.
    if (const pf::Value* d = section(p, "zrDistortion")) {
        s.hasDistortion = true;
        s.distortionOn = flag(d, "zrDistortionApply").value_or(false);
        s.distortionType = clampTo<int>(integer(d, "zrDistortionType"), 0, 1 << 20, 0);
        s.distortionUseLensData = flag(d, "zrDistortionManualUseLensData").value_or(false);
        s.distortionManualMode = clampTo<int>(integer(d, "zrDistortionManualMode"), 0, 1 << 20, 0);
        s.distortionManualParam = clampTo<int>(integer(d, "zrDistortionManualParam"), -100, 100, 0);
        s.distortionTrapezoid = clampReal(real(d, "zrDistortionManualTrapezoid"), -100, 100, 0);
        s.distortionParallelogram = clampReal(real(d, "zrDistortionManualParallelogram"), -100, 100, 0);
    }
    if (const pf::Value* d = section(p, "zrShading")) {
        s.hasShading = true;
        s.shadingOn = flag(d, "zrShadingApply").value_or(false);
        s.shadingType = clampTo<int>(integer(d, "zrShadingType"), 0, 1 << 20, 0);
        s.shadingManualParam = clampTo<int>(integer(d, "zrShadingManualParam"), -1000, 1000, 0);
    }
    if (const pf::Value* d = section(p, "zrUnsharpMask")) {
        s.hasUnsharpMask = true;
        s.unsharpOn = flag(d, "zrUnsharpMaskApply").value_or(false);
        s.unsharpAmount = clampTo<int>(integer(d, "zrUnsharpMaskAmount"), 0, 500, 0);
        s.unsharpRadius = clampReal(real(d, "zrUnsharpMaskRadius"), 0.1, 50.0, 1.0);
        s.unsharpThreshold = clampTo<int>(integer(d, "zrUnsharpMaskThreshold"), 0, 255, 0);
    }
    if (const pf::Value* d = section(p, "zrToneCurve")) {
        s.hasToneCurve = true;
        s.toneCurveEdit = flag(d, "zrToneCurveEdit").value_or(false);
        // Both forms are read before either result is judged.
        const bool ok16 = readCurves(d, "zrToneCurveNormalizedPoints16", s.toneCurve16);
        const bool ok8 = readCurves(d, "zrToneCurveNormalizedPoints8", s.toneCurve8);
        if (!ok16 || !ok8) {
            // One bad curve in either form discards both, so no partly read set remains. The error
            // is only recorded, and the remaining sections are still read.
            s.toneCurveError = kTevErrInvalidArg;
            s.toneCurve16 = {};
            s.toneCurve8 = {};
        }
    }
    if (const pf::Value* d = section(p, "zrTrimming")) {
        s.hasTrimming = true;
        const pf::Value& apply = (*d)["zrTrimmingApply"];
        s.trimmingOn = (apply.isInteger() || apply.isBool()) && apply.integerValue() == 1;
        s.trimmingType = clampTo<int>(integer(d, "zrTrimmingType"), -(1 << 20), 1 << 20, 0);
        // With both operands within 2^40, adding an offset and a length stays far inside the
        // 64-bit range.
        constexpr int64_t kLimit = int64_t(1) << 40;
        s.trimX = clampTo<int64_t>(integer(d, "zrTrimmingX"), -kLimit, kLimit, 0);
        s.trimY = clampTo<int64_t>(integer(d, "zrTrimmingY"), -kLimit, kLimit, 0);
        s.trimWidth = clampTo<int64_t>(integer(d, "zrTrimmingWidth"), 0, kLimit, 0);
        s.trimHeight = clampTo<int64_t>(integer(d, "zrTrimmingHeight"), 0, kLimit, 0);
        s.trimmingFixAspect = flag(d, "zrTrimmingFixAspectRatio").value_or(false);
    }
    if (const pf::Value* d = section(p, "zrDigitalShift")) {
        s.hasDigitalShift = true;
        s.digitalShiftOn = flag(d, "zrDigitalShiftApply").value_or(false);
        s.digitalShiftDirection = clampTo<int>(integer(d, "zrDigitalShiftDirection"), 0, 1, 0);
        s.digitalShiftAngle = clampTo<int>(integer(d, "zrDigitalShiftAngle"), -45, 45, 0);
        s.digitalShiftPosition = clampTo<int>(integer(d, "zrDigitalShiftPosition"), -100, 100, 0);
    }
    if (const pf::Value* d = section(p, "zrResize")) {
        s.hasResize = true;
        s.resizeOn = flag(d, "zrResizeApply").value_or(false);
        s.resizeWidth = clampTo<int>(integer(d, "zrResizeImageWidth"), 0, kMaxResizeSide, 0);
        s.resizeHeight = clampTo<int>(integer(d, "zrResizeImageHeight"), 0, kMaxResizeSide, 0);
    }
    if (const pf::Value* d = section(p, "zrArtFilter")) {
        s.hasArtFilter = true;
        s.artFilterType = clampTo<int>(integer(d, "zrSettingType"), 0, 1 << 20, 0);
    }
    return s;
}

// Negative origins move to 0 with the size unchanged, and then the right and bottom edges are cut.
// An image side of 0 or less turns off the cut for that direction.
std::optional<ZRRawDevelopSettings::Frame> ZRRawDevelopSettings::clipFrame(int64_t x, int64_t y, int64_t width,
                                                                           int64_t height, int64_t imageWidth,
                                                                           int64_t imageHeight)
{
    x = std::max<int64_t>(x, 0);
    y = std::max<int64_t>(y, 0);
    // With an image 1000 wide, x 900 and width 200 leave 100; x 1200 leaves -200, which the check
    // below turns into nullopt.
    if (imageWidth > 0 && x + width > imageWidth)
        width = imageWidth - x;
    if (imageHeight > 0 && y + height > imageHeight)
        height = imageHeight - y;
    if (width <= 0 || height <= 0)
        return std::nullopt;
    return Frame{x, y, width, height};
}
