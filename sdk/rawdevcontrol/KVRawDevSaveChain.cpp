/*
 * Turns a parameter set into an ordered list of picture filters held by one filter image. The
 * assembling function at the end reads the set for its apply flags and calls one builder per step;
 * the builders that take the set parse it again, so each can also be called alone. A builder
 * writes its out argument only when it answers true, and the assembler adds a filter only then. No
 * state is kept between calls. With a DC9 or DC11 procedure the picture is in YCbCr, so automatic
 * tone correction is left out, the art filter is wrapped in conversions and a last filter converts
 * to RGB.
 */
#include "sdk/rawdevcontrol/KVRawDevSaveChain.h"

#include "sdk/imaging/TevIPArtFilter.h"
#include "sdk/imaging/TevImageProc.h"
#include "sdk/imaging/ZRRawDevelopSettings.h"
#include "sdk/rawdevcontrol/KVRawDevControl.h"
#include "sdk/rawdevcontrol/TevRawProcedure.h"

#include <algorithm>
#include <cmath>

namespace {
// The second modulo makes negative angles count too: -90 becomes 90 and answers true, 270 becomes
// 90 as well, while -180 and 360 become 0. A true answer means that width and height change
// places.
bool quarterTurn(int32_t angle) { return ((angle % 180) + 180) % 180 != 0; }
} // namespace

// Builds the correction from either the automatic setting or exactly one manual mode. The image
// angle and the companion lens filter are not set here; the assembler adds them afterwards.
bool KVRawDevSaveChain::createDistortionCancelFilter_fromParams_imgProperty(TevIPFilterRef* out,
                                                                            const pf::Value& parameters,
                                                                            const TevImgProperty* property)
{
    if (!out)
        return false;
    const auto s = ZRRawDevelopSettings::fromParameters(parameters);
    auto f = std::make_shared<TevIPFilterDistortion>();
    const bool automatic = s.distortionType == 1411;
    // Type 1411 is automatic and forces all manual values to 0. Otherwise the manual mode picks
    // the one value that is passed on: 1431 the plain parameter, 1432 the trapezoid in tenths (25
    // becomes 2.5), 1433 the parallelogram divided by 25 (50 becomes 2.0).
    f->setValues(!automatic && s.distortionManualMode == 1432 ? float(s.distortionTrapezoid / 10.0) : 0.0f,
                 !automatic && s.distortionManualMode == 1433 ? float(s.distortionParallelogram / 25.0) : 0.0f,
                 automatic, !automatic && s.distortionManualMode == 1431 ? s.distortionManualParam : 0,
                 s.distortionUseLensData);
    // Without a property the filter just made is dropped and out keeps its former value.
    if (!property)
        return false;
    *out = f;
    return true;
}

// Needs a property, for the engine version as well as for the lens data handed to the filter. The
// angle is set by the assembler.
bool KVRawDevSaveChain::createShadingFilter_fromParams_imgProperty(TevIPFilterRef* out, const pf::Value& parameters,
                                                                   const TevImgProperty* property)
{
    if (!out || !property)
        return false;
    const auto s = ZRRawDevelopSettings::fromParameters(parameters);
    if (!s.shadingOn)
        return false;
    // The upper 16 bits of the engine version tell the generation, so a version of 0xDC090003
    // gives 0xDC09 and gets no shading filter.
    const uint32_t generation = property->rawEngineVersion() >> 16;
    if (generation == 0xDC09 || generation == 0xDC11)
        return false;
    auto f = std::make_shared<TevIPFilterShading>();
    // Type 1511 selects mode 1, any other type mode 0. The manual parameter is scaled by 0.012, so
    // 50 becomes 0.6.
    f->setValues(s.shadingType == 1511 ? 1 : 0, float(s.shadingManualParam * 12.0 / 1000.0));
    f->setLensData(property->lensData());
    *out = f;
    return true;
}

bool KVRawDevSaveChain::createUnsharpMaskFilter_fromParams(TevIPFilterRef* out, const pf::Value& parameters)
{
    if (!out)
        return false;
    const auto s = ZRRawDevelopSettings::fromParameters(parameters);
    if (!s.unsharpOn)
        return false;
    auto f = std::make_shared<TevIPFilterUnsharpMask>();
    f->setValues(s.unsharpAmount, float(s.unsharpRadius), s.unsharpThreshold);
    *out = f;
    return true;
}

bool KVRawDevSaveChain::createToneCurveFilter_fromParams(TevIPFilterRef* out, const pf::Value& parameters)
{
    if (!out)
        return false;
    const auto s = ZRRawDevelopSettings::fromParameters(parameters);
    // A curve that could not be read from the parameters leaves the whole filter out, rather than
    // applying part of it.
    if (s.toneCurveError != kTevOK)
        return false;
    std::array<std::vector<uint16_t>, 4> tables;
    // All four tables must succeed before a filter is made; one failure answers false with out
    // untouched.
    for (std::size_t c = 0; c < 4; ++c) {
        const auto& pts = s.toneCurve16[c];
        if (TevIP2_CreateToneCurveLUT(&tables[c], pts.data(), int32_t(pts.size()), 65536) != kTevOK)
            return false;
    }
    auto f = std::make_shared<TevIPFilterLUT>();
    f->setTables(std::move(tables[0]), std::move(tables[1]), std::move(tables[2]), std::move(tables[3]));
    *out = f;
    return true;
}

// Fits the picture into a square whose side is the longer of the two requested sides, so the
// request sets a bound and not the exact output size. The procedure argument is not used.
bool KVRawDevSaveChain::createResizeFilter_fromParams_angle_imgProperty_rawProc(TevIPFilterRef* out,
                                                                               const pf::Value& parameters,
                                                                               int32_t angle,
                                                                               const TevImgProperty* property,
                                                                               TevRawProcedure*)
{
    if (!out || !property)
        return false;
    const auto s = ZRRawDevelopSettings::fromParameters(parameters);
    const int longSide = std::max(s.resizeWidth, s.resizeHeight);
    double w = property->width(), h = property->height();
    // The property describes the picture before its turn, but the filter sees it after. A 6000 x
    // 4000 picture turned by 90 degrees must be fitted as 4000 x 6000.
    if (quarterTurn(angle))
        std::swap(w, h);
    pf::Rect fitted;
    if (TevIP2_CalcInscribeRect(w, h, pf::Rect{{0, 0}, {double(longSide), double(longSide)}}, &fitted) != kTevOK)
        return false;
    const int fw = int(std::lround(fitted.size.width)), fh = int(std::lround(fitted.size.height));
    // Rounding can bring the short side of a very narrow picture down to 0, and such a size makes
    // no filter.
    if (!s.resizeOn || fw <= 0 || fh <= 0)
        return false;
    auto f = std::make_shared<TevIPFilterResize>();
    f->setSize(std::min(fw, ZRRawDevelopSettings::kMaxResizeSide), std::min(fh, ZRRawDevelopSettings::kMaxResizeSide));
    f->setMethod(2);
    *out = f;
    return true;
}

// Works out the trimming frame in full-size pixels of the turned picture, limits it, and only then
// scales it down by the sub-sampling. The steps run in 64 bits, so the sums and differences cannot
// overflow.
bool KVRawDevSaveChain::createTrimmingFilter_fromParams_angle_imgProperty_subSampling(TevIPFilterRef* out,
                                                                                     const pf::Value& parameters,
                                                                                     int32_t angle,
                                                                                     const TevImgProperty* property,
                                                                                     int32_t subSampling)
{
    if (!out)
        return false;
    const auto s = ZRRawDevelopSettings::fromParameters(parameters);
    int64_t x = s.trimX, y = s.trimY, w = s.trimWidth, h = s.trimHeight;
    const auto crop = property ? property->cropList() : std::vector<uint16_t>{};
    // Type 12 takes its frame from the property's crop list when that has at least four entries;
    // otherwise the frame in the parameters stands.
    if (s.trimmingType == 12 && crop.size() >= 4) {
        const int64_t l = crop[0], t = crop[1], r = crop[2], b = crop[3];
        // The right and bottom edges are inclusive, hence the added 1: left 100 and right 899 give
        // a width of 800.
        x = l, y = t, w = r - l + 1, h = b - t + 1;
        if (quarterTurn(angle))
            x = t, y = l, w = b - t + 1, h = r - l + 1;
    }
    if (property) {
        int64_t iw = property->width(), ih = property->height();
        if (quarterTurn(angle))
            std::swap(iw, ih);
        // The image size must be swapped for a quarter turn before clipping, because the frame is
        // already in turned coordinates.
        auto frame = ZRRawDevelopSettings::clipFrame(x, y, w, h, iw, ih);
        if (!frame)
            return false; // a frame without area trims nothing
        x = frame->x, y = frame->y, w = frame->width, h = frame->height;
    } else {
        // Without a property there is no image size to clip against, so only a negative origin and
        // an empty frame are dealt with.
        x = std::max<int64_t>(x, 0);
        y = std::max<int64_t>(y, 0);
        if (w <= 0 || h <= 0)
            return false;
    }
    if (subSampling > 1) {
        // Integer division rounds down, so a width of 1001 at sub-sampling 2 becomes 500 and a
        // width of 1 becomes 0, which is why the area is tested once more.
        x /= subSampling, y /= subSampling, w /= subSampling, h /= subSampling;
        if (w <= 0 || h <= 0)
            return false;
    }
    auto f = std::make_shared<TevIPFilterTrimming>();
    // Saturates instead of wrapping when a 64-bit value does not fit the filter's 32-bit fields.
    auto i32 = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    f->setFrame(i32(x), i32(y), i32(w), i32(h));
    // Types 10, 11 and 12 become kinds 0, 1 and 2; any other type counts as kind 0.
    f->setKind(s.trimmingType >= 10 && s.trimmingType <= 12 ? s.trimmingType - 10 : 0);
    const ZRExifInfoRef exif = ZRExifInfo::initWithImgProperty(property);
    const pf::Rect cam = exif ? exif->multiAspectTrimmingRectApplyOrientation(false) : pf::Rect{};
    // At least 1, so that a sub-sampling of 0 cannot cause a division by zero below. Without Exif
    // information the camera crop is all zeros.
    const int S = std::max(1, subSampling);
    f->setCameraCrop(int32_t(cam.origin.x) / S, int32_t(cam.origin.y) / S, int32_t(cam.size.width) / S,
                     int32_t(cam.size.height) / S);
    *out = f;
    return true;
}

bool KVRawDevSaveChain::createDigitalShiftFilter_fromParams_imgProperty_angle_subSampling(
    TevIPFilterRef* out, const pf::Value& parameters, const TevImgProperty*, int32_t angle, int32_t)
{
    if (!out)
        return false;
    const auto s = ZRRawDevelopSettings::fromParameters(parameters);
    auto f = std::make_shared<CTevIPFilterDigitalShift>();
    // The angle is negated here, inside the builder, unlike distortion and shading, where the
    // assembler does it.
    f->setImageAngle(-angle);
    f->setValues(s.digitalShiftDirection, s.digitalShiftAngle, s.digitalShiftPosition);
    *out = f;
    return true;
}

// Takes its parameters from the procedure and not from the parameter set, so it cannot be built
// without one. The caller decides by the tone mode whether it is wanted.
bool KVRawDevSaveChain::createAutoToneCorrectionFilter_withRawProc(TevIPFilterRef* out, TevRawProcedure* procedure)
{
    if (!out || !procedure || procedure->isDC9() || procedure->isDC11())
        return false;
    TevDruskParam p;
    if (!procedure->calculateDruskParam(&p))
        return false;
    auto f = std::make_shared<TevIPFilterAutoToneCorrection>();
    f->setValue(1);
    f->setParameter(p);
    *out = f;
    return true;
}

namespace {

// The art filter over a picture held in YCbCr (DC9 and DC11 procedures): it looks at
// RGB, and the chain's last filter converts back.
class YCbCrArtFilter final : public TevIPFilter {
public:
    explicit YCbCrArtFilter(std::shared_ptr<TevIPFilterArt> art) : art_(std::move(art)) {}
    // Answers the art filter's ID, so a lookup by kTevFilterArt finds this wrapper. It is not a
    // TevIPFilterArt, and a static cast of the result to that type would be invalid.
    int32_t filterID() const override { return kTevFilterArt; }
    TevResult apply(ZRBitmapRef& image, int32_t subSampling, const CancelTest& cancel) override
    {
        if (!image)
            return kTevErrInvalidArg;
        TevConvertYCbCrToRGB(*image);
        const TevResult r = art_->apply(image, subSampling, cancel);
        // Converts back even when the art filter failed, because the conversion at the end of the
        // chain expects YCbCr in either case. The art filter's own result is still answered.
        TevConvertRGBToYCbCr(*image);
        return r;
    }

private:
    std::shared_ptr<TevIPFilterArt> art_;
};

} // namespace

// Leaves the filter out when the art type is not valid for the picture's Exif information. The
// angle and the filter list are not used.
bool KVRawDevSaveChain::createArtCorrectionFilter_fromParams_imgProperty_angle_rawProc_filterList(
    TevIPFilterRef* out, const pf::Value& parameters, const TevImgProperty* property, int32_t, TevRawProcedure* procedure,
    TevIPFilterList*)
{
    const auto s = ZRRawDevelopSettings::fromParameters(parameters);
    if (!out || !KVRawDevControl::validArt_rawProc_exifInfo(s.artFilterType, nullptr,
                                                          ZRExifInfo::initWithImgProperty(property).get()))
        return false;
    auto art = std::make_shared<TevIPFilterArt>();
    art->setArtType(s.artFilterType);
    // The chain's picture is turned upright before it is filtered.
    art->setImageAngle(0);
    if (procedure && (procedure->isDC9() || procedure->isDC11()))
        *out = std::make_shared<YCbCrArtFilter>(art);
    else
        *out = art;
    return true;
}

// Adds the filters in the order in which they are to run, so moving a block changes the finished
// picture. One variable serves all builders; after a false answer it may still hold an earlier
// filter and must not be used.
KVFilterImageRef KVRawDevSaveChain::createFilterImageFromParams_angle_imgProperty_rawProc_subSampling(
    const pf::Value& P, int32_t A, const TevImgProperty* Q, TevRawProcedure* R, int32_t S)
{
    const auto s = ZRRawDevelopSettings::fromParameters(P);
    auto list = std::make_shared<TevIPFilterList>();
    TevIPFilterRef f;
    // This filter goes in first because the distortion step below looks it up in the list to make
    // it its companion.
    if (Q && Q->isMFTSLensImage()) {
        auto lens = std::make_shared<TevIPFilterMFTSDistortion>();
        lens->setImgProperty(Q->lensData());
        lens->setImageAngle(-A);
        list->addFilter(lens);
    }
    if (s.applyDistortion && s.distortionOn && createDistortionCancelFilter_fromParams_imgProperty(&f, P, Q)) {
        // The static casts here and for shading rely on the builder making exactly that type. A
        // builder that answered a wrapper would break them.
        auto distortion = std::static_pointer_cast<TevIPFilterDistortion>(f);
        if (auto lens = std::dynamic_pointer_cast<TevIPFilterMFTSDistortion>(list->filterWithID(kTevFilterMFTSDistortion)))
            distortion->setCompanion(lens);
        distortion->setImageAngle(-A);
        list->addFilter(f);
    }
    if (s.applyShading && s.shadingOn && createShadingFilter_fromParams_imgProperty(&f, P, Q)) {
        std::static_pointer_cast<TevIPFilterShading>(f)->setImageAngle(-A);
        list->addFilter(f);
    }
    if (s.applyUnsharpMask && createUnsharpMaskFilter_fromParams(&f, P))
        list->addFilter(f);
    if (s.applyToneCurve && createToneCurveFilter_fromParams(&f, P))
        list->addFilter(f);
    if (s.applyResize && s.resizeOn && createResizeFilter_fromParams_angle_imgProperty_rawProc(&f, P, A, Q, R))
        list->addFilter(f);
    if (s.applyTrimming && s.trimmingOn && createTrimmingFilter_fromParams_angle_imgProperty_subSampling(&f, P, A, Q, S))
        list->addFilter(f);
    if (s.applyDigitalShift && s.digitalShiftOn
        && createDigitalShiftFilter_fromParams_imgProperty_angle_subSampling(&f, P, Q, A, S))
        list->addFilter(f);
    int16_t toneMode = s.toneMode;
    bool known = true;
    // Tone mode 0 means the procedure's default, which has to be asked for. Without a procedure,
    // or when it knows no default, automatic tone correction is skipped; it runs only for mode 4.
    if (toneMode == 0)
        known = R && R->defaultToneMode(&toneMode);
    if (known && toneMode == 4 && createAutoToneCorrectionFilter_withRawProc(&f, R))
        list->addFilter(f);
    if (s.applyArtFilter && s.hasArtFilter
        && createArtCorrectionFilter_fromParams_imgProperty_angle_rawProc_filterList(&f, P, Q, A, R, list.get()))
        list->addFilter(f);
    // Must stay last, since the art wrapper hands its picture on in YCbCr. It also means that the
    // list is never empty for these procedures.
    if (R && (R->isDC9() || R->isDC11()))
        list->addFilter(std::make_shared<TevIPFilterYCbCrToRGB>());
    // Callers must expect a null result, which says that there is nothing to apply.
    if (list->count() == 0)
        return nullptr;
    auto image = std::make_shared<KVFilterImage>();
    image->setCompleteImage(true);
    image->setFilterList(list);
    return image;
}
