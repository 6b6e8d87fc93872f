// TevIPFilter: the filters of a development's filter list, found by filter ID, and
// the list that holds them in order.
//
// A filter works on a developed RGB picture (8 or 16 bits per sample, alpha kept
// as it is) and answers kTevOK or a code of ITevImage.h; on failure the picture is
// left as it was. subSampling tells how much smaller than the full-size picture
// the one it gets is: values measured in full-size pixels (frames, radii) are
// divided by it. Filters whose values make no change answer kTevOK at once.
#pragma once

#include "sdk/imaging/ITevImage.h"
#include "sdk/imaging/ZRBitmap.h"
#include "sdk/imaging/ZRRawDevelopSettings.h"

#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

enum TevIPFilterID : int32_t {
    kTevFilterRotateFlip = 2,
    kTevFilterResize = 3,
    kTevFilterTrimming = 4,
    kTevFilterLUT = 13,
    kTevFilterDistortion = 14,
    kTevFilterShading = 16,
    kTevFilterUnsharpMask = 27,
    kTevFilterAutoToneCorrection = 29,
    kTevFilterMFTSDistortion = 32,
    kTevFilterArt = 54,
    kTevFilterDigitalShift = 59,
    kTevFilterYCbCrToRGB = 60,
};

class TevIPFilter {
public:
    using CancelTest = std::function<bool()>;
    virtual ~TevIPFilter() = default;
    virtual int32_t filterID() const = 0;
    virtual TevResult apply(ZRBitmapRef& image, int32_t subSampling, const CancelTest& cancel) = 0;
};
using TevIPFilterRef = std::shared_ptr<TevIPFilter>;

// Filters in the order they run; one filter per ID is the lists' convention
// (replace = remove by ID, then add).
class TevIPFilterList {
public:
    void addFilter(const TevIPFilterRef& filter);
    // Answers whether one was removed.
    bool removeFilterWithID(int32_t id);
    TevIPFilterRef filterWithID(int32_t id) const;
    std::vector<TevIPFilterRef> filters() const;
    std::size_t count() const;
    std::recursive_mutex& lock() { return lock_; }
    // Runs every filter in order; failures are counted and skipped.
    TevResult applyAll(ZRBitmapRef& image, int32_t subSampling, int* failedFilterCount,
                       const TevIPFilter::CancelTest& cancel = {}) const;

private:
    mutable std::recursive_mutex lock_;
    std::vector<TevIPFilterRef> filters_;
};
using TevIPFilterListRef = std::shared_ptr<TevIPFilterList>;

// A table of `size` entries (a power of two, 256 to 65536) through the points by
// monotone cubic interpolation; points are in 0..65535 on both axes, x ascending.
// Fewer than two points give the identity. kTevErrInvalidArg for a bad size, a
// missing output, more than 64 points or x not ascending.
TevResult TevIP2_CreateToneCurveLUT(std::vector<uint16_t>* out, const ZRRawToneCurvePoint* points, int32_t count,
                                    int32_t size);

class TevIPFilterTrimming final : public TevIPFilter {
public:
    int32_t filterID() const override { return kTevFilterTrimming; }
    void setFrame(int32_t x, int32_t y, int32_t width, int32_t height) { frame_ = {x, y, width, height}; }
    void setKind(int32_t kind) { kind_ = kind; }
    void setCameraCrop(int32_t x, int32_t y, int32_t width, int32_t height) { crop_ = {x, y, width, height}; }
    std::array<int32_t, 4> frame() const { return frame_; }
    int32_t kind() const { return kind_; }
    std::array<int32_t, 4> cameraCrop() const { return crop_; }
    // The frame is already in the picture's pixels (the builder divided it).
    TevResult apply(ZRBitmapRef& image, int32_t subSampling, const CancelTest& cancel) override;

private:
    std::array<int32_t, 4> frame_{0, 0, 0, 0}, crop_{0, 0, 0, 0};
    int32_t kind_ = 0;
};

// Per-channel tables after the table for all channels; tables of 256 entries
// serve 8-bit pictures, any other size is read at 16 bits.
class TevIPFilterLUT final : public TevIPFilter {
public:
    int32_t filterID() const override { return kTevFilterLUT; }
    void setTables(std::vector<uint16_t> all, std::vector<uint16_t> red, std::vector<uint16_t> green,
                   std::vector<uint16_t> blue);
    std::size_t tableSize() const { return all_.size(); }
    TevResult apply(ZRBitmapRef& image, int32_t subSampling, const CancelTest& cancel) override;

private:
    std::vector<uint16_t> all_, red_, green_, blue_;
};

class TevIPFilterUnsharpMask final : public TevIPFilter {
public:
    int32_t filterID() const override { return kTevFilterUnsharpMask; }
    // Amount in percent (negative softens), radius in full-size pixels, threshold in 8-bit levels.
    void setValues(int32_t amount, float radius, int32_t threshold)
    {
        amount_ = amount;
        radius_ = radius;
        threshold_ = threshold;
    }
    TevResult apply(ZRBitmapRef& image, int32_t subSampling, const CancelTest& cancel) override;

private:
    int32_t amount_ = 0, threshold_ = 0;
    float radius_ = 1;
};

class TevIPFilterResize final : public TevIPFilter {
public:
    int32_t filterID() const override { return kTevFilterResize; }
    void setSize(int32_t width, int32_t height) { width_ = width, height_ = height; }
    void setMethod(int32_t method) { method_ = method; }
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    // The size is of the full-size picture: divided by subSampling.
    TevResult apply(ZRBitmapRef& image, int32_t subSampling, const CancelTest& cancel) override;

private:
    int32_t width_ = 0, height_ = 0, method_ = 2;
};

// The tone parameter block of GetDruskParam: the picture's black and white points.
struct TevDruskParam {
    int32_t black = 0, white = 65535; // of the picture's samples, scaled to 16 bits
};
// The block from a picture's pixels (0.1% and 99.9% of its luminance);
// kTevErrInvalidArg without pixels.
TevResult GetDruskParam(TevDruskParam* out, const void* pixels, int32_t width, int32_t height,
                        std::size_t bytesPerRow, int32_t bitsPerSample, int32_t samplesPerPixel);

// Stretches the picture's tones from the block's black and white points.
class TevIPFilterAutoToneCorrection final : public TevIPFilter {
public:
    int32_t filterID() const override { return kTevFilterAutoToneCorrection; }
    void setValue(int32_t value) { value_ = value; }
    void setParameter(const TevDruskParam& p) { param_ = p, hasParam_ = true; }
    bool hasParameter() const { return hasParam_; }
    TevResult apply(ZRBitmapRef& image, int32_t subSampling, const CancelTest& cancel) override;

private:
    int32_t value_ = 0;
    TevDruskParam param_;
    bool hasParam_ = false;
};

// Keystone correction: direction 0 squares converging verticals (the top is
// widened by the angle), 1 converging horizontals (the left side); position
// (-100..100) moves the line that keeps its length from the widened edge (-100)
// to the opposite one (100); a negative angle widens the opposite edge. The image
// angle is the clockwise turn the picture got (a multiple of 90): the correction
// turns with it.
class CTevIPFilterDigitalShift final : public TevIPFilter {
public:
    int32_t filterID() const override { return kTevFilterDigitalShift; }
    void setImageAngle(int32_t angle) { imageAngle_ = angle; }
    int32_t imageAngle() const { return imageAngle_; }
    void setValues(int32_t direction, int32_t angle, int32_t position)
    {
        direction_ = direction, angle_ = angle, position_ = position;
    }
    TevResult apply(ZRBitmapRef& image, int32_t subSampling, const CancelTest& cancel) override;

private:
    int32_t imageAngle_ = 0, direction_ = 0, angle_ = 0, position_ = 0;
};

// The lens data of a DNG's opcodes (WarpRectilinear, FixVignetteRadial): centre
// and coefficients as the opcodes give them, radii normalised to the largest
// distance from the centre.
struct TevLensData {
    bool hasWarp = false, hasVignette = false;
    std::array<double, 4> warp{1, 0, 0, 0};        // source r = r (kr0 + kr1 r^2 + kr2 r^4 + kr3 r^6)
    std::array<double, 5> vignette{0, 0, 0, 0, 0}; // gain = 1 + k0 r^2 + k1 r^4 + ...
    double warpCx = 0.5, warpCy = 0.5, vignetteCx = 0.5, vignetteCy = 0.5;
};

// Reads an OpcodeList (big-endian, as DNG stores it) without reading past its
// bytes; nullopt for a list that does not parse. Other opcodes are skipped.
std::optional<TevLensData> TevParseDNGOpcodeList(const uint8_t* bytes, std::size_t size);

// The lens filters' image angle is the clockwise turn the picture got.
// Lens distortion from the lens data. On its own it corrects the lens; held by a
// distortion correction filter as its companion it leaves the work to that filter.
class TevIPFilterMFTSDistortion final : public TevIPFilter {
public:
    int32_t filterID() const override { return kTevFilterMFTSDistortion; }
    void setImgProperty(const TevLensData& lens) { lens_ = lens; }
    void setImageAngle(int32_t angle) { angle_ = angle; }
    void setAttached(bool attached) { attached_ = attached; }
    bool isAttached() const { return attached_; }
    const TevLensData& lensData() const { return lens_; }
    TevResult apply(ZRBitmapRef& image, int32_t subSampling, const CancelTest& cancel) override;

private:
    TevLensData lens_;
    int32_t angle_ = 0;
    bool attached_ = false;
};

// Distortion correction: the lens data of its companion (automatic, or manual with
// the lens data), a manual barrel (negative) or pincushion (positive) amount
// (-100..100), a trapezoid (vertical keystone) and a parallelogram (shear).
class TevIPFilterDistortion final : public TevIPFilter {
public:
    int32_t filterID() const override { return kTevFilterDistortion; }
    void setValues(float trapezoid, float parallelogram, bool automatic, int32_t manual, bool useLensData)
    {
        trapezoid_ = trapezoid, parallelogram_ = parallelogram, auto_ = automatic, manual_ = manual;
        useLens_ = useLensData;
    }
    void setCompanion(const std::shared_ptr<TevIPFilterMFTSDistortion>& lens);
    std::shared_ptr<TevIPFilterMFTSDistortion> companion() const { return companion_; }
    void setImageAngle(int32_t angle) { angle_ = angle; }
    TevResult apply(ZRBitmapRef& image, int32_t subSampling, const CancelTest& cancel) override;

private:
    float trapezoid_ = 0, parallelogram_ = 0;
    bool auto_ = false, useLens_ = false;
    int32_t manual_ = 0, angle_ = 0;
    std::shared_ptr<TevIPFilterMFTSDistortion> companion_;
};

// Shading (peripheral illumination): mode 1 uses the lens's vignetting data; the
// strength brightens (positive) or darkens the corners further.
class TevIPFilterShading final : public TevIPFilter {
public:
    int32_t filterID() const override { return kTevFilterShading; }
    void setValues(int32_t mode, float strength) { mode_ = mode, strength_ = strength; }
    void setLensData(const TevLensData& lens) { lens_ = lens; }
    void setImageAngle(int32_t angle) { angle_ = angle; }
    TevResult apply(ZRBitmapRef& image, int32_t subSampling, const CancelTest& cancel) override;

private:
    int32_t mode_ = 0, angle_ = 0;
    float strength_ = 0;
    TevLensData lens_;
};
