// ZRRawOutputStage: the colour transform of a development's output stage as tables.
//
// Between two matrix-shaper profiles a relative-colorimetric transform is the input
// curves, one 3x3 matrix and the output profile's inverse curves. The input curves
// become a table over the 65,536 codes, the inverse output curves a table of 65,537
// steps read with linear interpolation; the darkest steps, where a pure power curve
// is steepest, are evaluated exactly. A stage is made only when it agrees with Little
// CMS's own 16-bit transform within one code value on a set of probe colours; any
// other profile pair gets no stage and goes through Little CMS.
#pragma once

#include <lcms2.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class ZRRawOutputStage {
public:
    // The stage for in -> out, or none; reference is the transform it must agree with
    // (TYPE_RGB_16 in and out).
    static std::unique_ptr<ZRRawOutputStage> create(cmsHPROFILE in, cmsHPROFILE out, cmsHTRANSFORM reference);
    ~ZRRawOutputStage();
    // Linear sRGB primaries, the space LibRaw's camera matrix develops into at gamma 1;
    // the caller closes it.
    static cmsHPROFILE linearSRGBProfile();

    // Interleaved RGB, 16 bits a sample, in place; safe from several threads at once.
    void apply(uint16_t* pixels, int count) const;

    // The largest difference from the reference on the probe colours.
    int probeDifference() const { return probeDifference_; }

    static constexpr int kSteps = 65536;
    // Steps below this are evaluated exactly.
    static constexpr int kExactSteps = 64;

private:
    ZRRawOutputStage() = default;
    // The exact inverse curve, for the darkest steps.
    float encode(int channel, float linear) const;

    std::array<std::vector<float>, 3> input_;  // code -> linear, 0..1
    float matrix_[3][3] = {};
    std::array<std::vector<float>, 3> output_; // step -> code, 0..65535
    std::array<cmsToneCurve*, 3> inverse_{};   // exact evaluation of the darkest steps
    int probeDifference_ = 0;
};
