// ZRRawDevelopSettings: a development parameter dictionary read once, checked.
//
// fromParameters reads every field the development and its filters use: a field
// of the wrong type reads as missing (its default), numbers are clamped to the
// ranges of their controls. Trimming is computed in 64 bits and a frame without
// area gives no trimming; a resize never asks for a side above 65,535 pixels.
// A tone curve must hold at most 64 points per channel with x ascending (points
// are clamped into 0..65535); any other curve makes toneCurveError
// kTevErrInvalidArg and the curve is not used.
//
// Sections the development reads (fields are ours; missing means neutral):
//   "zrExposureBias"  "zrSettingValue" EV, -5..+5
//   "zrWhiteBalance"  "zrSettingValue" 0 as shot, 1 automatic (grey world),
//                     2 custom gains "zrWhiteBalanceRedGain", "zrWhiteBalanceBlueGain" (0.1..10)
//   "zrContrast", "zrSaturation", "zrSharpness"  "zrSettingValue" -5..+5
//   "zrLevels"        "zrLevelsBlack", "zrLevelsWhite" 0..255 (black below white)
//   "zrColorSpace"    "zrSettingValue" 2 the second profile, else sRGB
//   "zrToneMode"      "zrSettingValue" read as 16 bits; 4 automatic tone correction
//   "zrHilightShadowControl" "zrHilightValue", "zrShadowValue" -7..+7
//   "zrNoiseFilter"   "zrSettingValue" 0 off, 1 low, 2 standard, 3 high (wavelet denoising)
//   "zrFalseColorSuppression" "zrSettingValue" 0 off, 1 on (median passes on colour)
//   "zrColorAberration" "zrColorAberrationRed", "zrColorAberrationBlue" -100..100:
//                     red and blue scaled by 1 + value / 10000 about the centre
//   "zrPictureMode"   "zrSettingValue" 1 vivid, 3 muted, 5 monotone, others natural
//   "zrFilterEffect"  "zrSettingValue" (monotone) 1 yellow, 2 orange, 3 red, 4 green
//   "zrPictTone"      "zrSettingValue" (monotone) 1 sepia, 2 blue, 3 purple, 4 green
#pragma once

#include "platform/Value.h"
#include "sdk/imaging/ITevImage.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

struct ZRRawToneCurvePoint {
    int32_t x = 0, y = 0;
};

struct ZRRawDevelopSettings {
    // Development (applied to the RAW procedure).
    double exposureEV = 0;
    int whiteBalanceMode = 0;
    double redGain = 1, blueGain = 1;
    int contrast = 0, saturation = 0, sharpness = 0;
    int levelsBlack = 0, levelsWhite = 255;
    int colorSpace = 0;        // 2: the second profile
    bool hasColorSpace = false;
    int16_t toneMode = 0;
    bool hasToneMode = false;
    int hilight = 0, shadow = 0;
    int noiseFilter = 0;
    bool falseColorSuppression = false;
    double aberrationRed = 0, aberrationBlue = 0;
    int pictureMode = 0, filterEffect = 0, pictTone = 0;
    int32_t rotate = 0;
    bool hasRotate = false;

    // The eight apply flags (missing is NO).
    bool applyDistortion = false, applyShading = false, applyUnsharpMask = false, applyToneCurve = false,
         applyResize = false, applyTrimming = false, applyDigitalShift = false, applyArtFilter = false;

    // Distortion correction.
    bool hasDistortion = false, distortionOn = false, distortionUseLensData = false;
    int distortionType = 0, distortionManualMode = 0, distortionManualParam = 0;
    double distortionTrapezoid = 0, distortionParallelogram = 0;
    // Shading.
    bool hasShading = false, shadingOn = false;
    int shadingType = 0, shadingManualParam = 0;
    // Unsharp mask.
    bool hasUnsharpMask = false, unsharpOn = false;
    int unsharpAmount = 0, unsharpThreshold = 0;
    double unsharpRadius = 1.0;
    // Tone curve: 0 all channels, 1 red, 2 green, 3 blue.
    bool hasToneCurve = false, toneCurveEdit = false;
    std::array<std::vector<ZRRawToneCurvePoint>, 4> toneCurve16, toneCurve8;
    TevResult toneCurveError = kTevOK;
    // Trimming, in pixels of the full-size picture.
    bool hasTrimming = false, trimmingOn = false, trimmingFixAspect = false;
    int trimmingType = 0;
    int64_t trimX = 0, trimY = 0, trimWidth = 0, trimHeight = 0;
    // Digital shift.
    bool hasDigitalShift = false, digitalShiftOn = false;
    int digitalShiftDirection = 0, digitalShiftAngle = 0, digitalShiftPosition = 0;
    // Resize.
    bool hasResize = false, resizeOn = false;
    int resizeWidth = 0, resizeHeight = 0;
    // Art filter.
    bool hasArtFilter = false;
    int artFilterType = 0;

    static constexpr int kMaxResizeSide = 65535;
    static constexpr std::size_t kMaxCurvePoints = 64;

    static ZRRawDevelopSettings fromParameters(const pf::Value& parameters);

    // The frame clipped to a picture of width x height (64-bit arithmetic); nullopt
    // when the frame has no area inside it.
    struct Frame {
        int64_t x, y, width, height;
    };
    static std::optional<Frame> clipFrame(int64_t x, int64_t y, int64_t width, int64_t height, int64_t imageWidth,
                                          int64_t imageHeight);
};

// Checked field readers over a dictionary (wrong type: nullopt).
namespace zrparams {
const pf::Value* section(const pf::Value& dict, const char* key);
std::optional<int64_t> integer(const pf::Value* dict, const char* key);
std::optional<double> real(const pf::Value* dict, const char* key);
std::optional<bool> flag(const pf::Value* dict, const char* key);
// A tone curve of flat integers x0, y0, x1, y1...; nullopt when it is not one.
std::optional<std::vector<ZRRawToneCurvePoint>> curve(const pf::Value& flat);
} // namespace zrparams
