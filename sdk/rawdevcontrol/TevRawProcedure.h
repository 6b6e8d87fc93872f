// TevRawProcedure: the RAW procedure of one file: set up from its image property,
// given development parameters (KVRawDevControl::applyParameters_toRawProc_exifInfo),
// and decoded at a sub-sampling.
//
// Engine generations: isDC7, isDC9 and isDC11 follow the upper 16 bits of the
// file's engine version (0xDC07, 0xDC09, 0xDC11). DC9 and DC11 procedures decode
// into YCbCr (BT.601, full range), which the save chain's conversion filter turns
// back into RGB.
//
// rawProcedure answers the calling thread's procedure: one procedure per thread,
// since LibRaw's processors are not shared between threads.
//
// The class operations are the RAW library's process-wide set-up: initializeLibraries
// checks that the RAW support is installed without loading it; finalizeLibraries
// undoes it; the version and camera count load it on first question.
#pragma once

#include "platform/Result.h"
#include "sdk/imaging/TevIPFilter.h"
#include "sdk/imaging/ZRBitmap.h"
#include "sdk/imaging/ZRImgPropertyInfo.h"
#include "sdk/imaging/ZRRawDevelopSettings.h"
#include "sdk/rawdevcontrol/TevImgProperty.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class TevRawProcedure : public ZRRawProcInfo {
public:
    static std::shared_ptr<TevRawProcedure> rawProcedure();
    static std::shared_ptr<TevRawProcedure> newProcedure();

    bool setupProcWithImgProperty_loadBayer(const TevImgPropertyRef& property, bool loadBayer);
    // A procedure set up like another (the decoder's procedure).
    bool setupProcWithRawProcedure(const TevRawProcedure& other);
    bool isValidInterface() const { return property_ != nullptr; }
    const TevImgPropertyRef& imgProperty() const { return property_; }
    bool isDC7() const;
    bool isDC9() const;
    bool isDC11() const;
    // The tone mode and colour space the file was shot with; NO when unknown.
    bool defaultToneMode(int16_t* out) const;
    bool defaultColorSpaceMode(int32_t* out) const;
    // The tone parameters of the development at sub-sampling 8.
    bool calculateDruskParam(TevDruskParam* out);
    bool isSupportedFinishingMode(int32_t mode) const;
    bool isTintoraEnabled() const { return false; }
    void releaseInterface();

    void setSettings(const ZRRawDevelopSettings& settings) { settings_ = settings; }
    const ZRRawDevelopSettings& settings() const { return settings_; }
    int32_t developedColorSpace() const override { return settings_.colorSpace; }
    // The development at sub-sampling 1, 2, 4 or 8 (16-bit RGB, or YCbCr for DC9/DC11).
    pf::Result<ZRBitmapRef> decode(int subSampling, const std::function<bool()>& shouldStop);

    static bool initializeLibraries();
    static void finalizeLibraries();
    static bool isInitialized();
    static std::string libraryVersion();
    static int supportedCameraCount();

private:
    TevImgPropertyRef property_;
    ZRRawDevelopSettings settings_;
    std::optional<TevDruskParam> drusk_;
};
using TevRawProcedureRef = std::shared_ptr<TevRawProcedure>;

// Converts 16-bit RGB to YCbCr in place (BT.601, full range) and back.
void TevConvertRGBToYCbCr(ZRBitmap& image);
void TevConvertYCbCrToRGB(ZRBitmap& image);

class TevIPFilterYCbCrToRGB final : public TevIPFilter {
public:
    int32_t filterID() const override { return kTevFilterYCbCrToRGB; }
    TevResult apply(ZRBitmapRef& image, int32_t subSampling, const CancelTest& cancel) override;
};
