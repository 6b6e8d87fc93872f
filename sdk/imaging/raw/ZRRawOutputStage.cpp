/*
 * Turns a pair of RGB matrix-shaper profiles into lookup tables and runs 16-bit pixels through
 * them. create() reads colorants and curves from the profiles, multiplies the matrices into one,
 * fills an input and an output table per channel, then sends the probe colours through apply() and
 * compares them with the reference transform. apply() looks up linear light, mixes the channels,
 * clamps, and reads the output table or, in the shadows, calls encode(). Nothing changes a stage
 * once create() has returned it, so apply() reads shared state without locking.
 */
#include "sdk/imaging/raw/ZRRawOutputStage.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Puts each colorant's XYZ in a column, so that m times a linear RGB triple gives XYZ. The tag
// data belongs to the profile and is not freed here.
bool colorants(cmsHPROFILE h, double m[3][3])
{
    const cmsTagSignature tags[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag};
    for (int c = 0; c < 3; ++c) {
        const auto* xyz = static_cast<const cmsCIEXYZ*>(cmsReadTag(h, tags[c]));
        if (!xyz)
            return false;
        m[0][c] = xyz->X;
        m[1][c] = xyz->Y;
        m[2][c] = xyz->Z;
    }
    return true;
}

// Divides the adjugate by the determinant. r must not be the same array as m, whose entries are
// still read while r is filled; a near-singular matrix returns false with r untouched.
bool invert(const double m[3][3], double r[3][3])
{
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1])
        - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) + m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    if (std::fabs(det) < 1e-12)
        return false;
    r[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det;
    r[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
    r[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
    r[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det;
    r[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
    r[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
    r[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det;
    r[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
    r[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
    return true;
}

const cmsToneCurve* curve(cmsHPROFILE h, int channel)
{
    const cmsTagSignature tags[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
    return static_cast<const cmsToneCurve*>(cmsReadTag(h, tags[channel]));
}

uint16_t toCode(float v) { return uint16_t(std::clamp(v, 0.0f, 65535.0f) + 0.5f); }

// Greys over the whole range and colours weighted towards the shadows, where the
// curves are steepest.
std::vector<uint16_t> probeColours()
{
    std::vector<uint16_t> p;
    for (int v = 0; v < 65536; v += 32)
        p.insert(p.end(), {uint16_t(v), uint16_t(v), uint16_t(v)});
    // The grey loop stops at 65504, so white needs its own entry.
    p.insert(p.end(), {65535, 65535, 65535});
    uint32_t seed = 12345;
    for (int i = 0; i < 4096; ++i) {
        for (int c = 0; c < 3; ++c) {
            seed = seed * 1664525u + 1013904223u;
            // The top 24 bits give u from 0 to just under 1. Cubing pulls it down: u = 0.5 becomes
            // 0.125 and is stored as 8192, so about half the samples fall in the lowest eighth.
            const double u = double(seed >> 8) / double(1u << 24);
            p.push_back(uint16_t(std::lround(u * u * u * 65535.0)));
        }
    }
    return p;
}

} // namespace

cmsHPROFILE ZRRawOutputStage::linearSRGBProfile()
{
    cmsCIExyY white{0.3127, 0.3290, 1.0};
    cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* g = cmsBuildGamma(nullptr, 1.0);
    cmsToneCurve* curves[3] = {g, g, g};
    cmsHPROFILE h = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(g);
    return h;
}

std::unique_ptr<ZRRawOutputStage> ZRRawOutputStage::create(cmsHPROFILE in, cmsHPROFILE out, cmsHTRANSFORM reference)
{
    if (!in || !out || !reference || !cmsIsMatrixShaper(in) || !cmsIsMatrixShaper(out)
        || cmsGetColorSpace(in) != cmsSigRgbData || cmsGetColorSpace(out) != cmsSigRgbData)
        return nullptr;
    double mi[3][3], mo[3][3], inv[3][3];
    if (!colorants(in, mi) || !colorants(out, mo) || !invert(mo, inv))
        return nullptr;
    std::unique_ptr<ZRRawOutputStage> s(new ZRRawOutputStage());
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            // Input RGB goes to XYZ through mi and on to output RGB through inv, hence inv times
            // mi in this order.
            double v = 0;
            for (int k = 0; k < 3; ++k)
                v += inv[r][k] * mi[k][c];
            s->matrix_[r][c] = float(v);
        }
    for (int c = 0; c < 3; ++c) {
        const cmsToneCurve* lin = curve(in, c);
        const cmsToneCurve* enc = curve(out, c);
        if (!lin || !enc)
            return nullptr;
        // Stored in the stage at once, so the destructor frees it whichever return follows.
        s->inverse_[std::size_t(c)] = cmsReverseToneCurve(enc);
        if (!s->inverse_[std::size_t(c)])
            return nullptr;
        auto& input = s->input_[std::size_t(c)];
        input.resize(65536);
        for (int v = 0; v < 65536; ++v)
            input[std::size_t(v)] = cmsEvalToneCurveFloat(lin, float(v) / 65535.0f);
        // One step more than kSteps, so that interpolating the top step reads inside.
        auto& output = s->output_[std::size_t(c)];
        output.resize(kSteps + 2);
        for (int i = 0; i <= kSteps; ++i)
            output[std::size_t(i)] =
                cmsEvalToneCurveFloat(s->inverse_[std::size_t(c)], float(double(i) / kSteps)) * 65535.0f;
        // Linear 1.0 gives k = 65536, whose neighbour is entry 65537; repeating the value keeps
        // that result at the top step's code.
        output[kSteps + 1] = output[kSteps];
    }
    const std::vector<uint16_t> probe = probeColours();
    std::vector<uint16_t> expected(probe.size()), ours = probe;
    cmsDoTransform(reference, probe.data(), expected.data(), cmsUInt32Number(probe.size() / 3));
    // Works in place on a copy of the probe, and needs the matrix and tables filled first.
    s->apply(ours.data(), int(ours.size() / 3));
    for (std::size_t i = 0; i < probe.size(); ++i)
        s->probeDifference_ = std::max(s->probeDifference_, std::abs(int(ours[i]) - int(expected[i])));
    if (s->probeDifference_ > 1)
        return nullptr;
    return s;
}

ZRRawOutputStage::~ZRRawOutputStage()
{
    for (cmsToneCurve* c : inverse_)
        if (c)
            cmsFreeToneCurve(c);
}

[[gnu::noinline]] float ZRRawOutputStage::encode(int channel, float linear) const
{
    return cmsEvalToneCurveFloat(inverse_[std::size_t(channel)], std::clamp(linear, 0.0f, 1.0f)) * 65535.0f;
}

void ZRRawOutputStage::apply(uint16_t* p, int count) const
{
    const float* in[3] = {input_[0].data(), input_[1].data(), input_[2].data()};
    const float* out[3] = {output_[0].data(), output_[1].data(), output_[2].data()};
    for (int x = 0; x < count; ++x, p += 3) {
        // The three samples are read before the loop below overwrites them.
        const float r = in[0][p[0]], g = in[1][p[1]], b = in[2][p[2]];
        for (int c = 0; c < 3; ++c) {
            const float linear = matrix_[c][0] * r + matrix_[c][1] * g + matrix_[c][2] * b;
            const float v = std::clamp(linear, 0.0f, 1.0f) * float(kSteps);
            const int k = int(v);
            const float* t = out[c];
            // Below k = 64, linear under about 0.00098, the curve itself is evaluated. Above that,
            // v = 1000.25 lands a quarter of the way from t[1000] to t[1001].
            p[c] = toCode(k < kExactSteps ? encode(c, linear) : t[k] + (t[k + 1] - t[k]) * (v - float(k)));
        }
    }
}
