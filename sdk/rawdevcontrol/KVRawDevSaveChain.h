// KVRawDevSaveChain: the one save filter chain. A parameter set becomes a filter
// image whose list, applied to a developed picture, gives the finished picture of
// saved files, exports, edit caches and custom thumbnails alike.
//
// Apply flags and fields that are missing count as NO. The list's order: lens
// distortion, distortion correction, shading, unsharp mask, tone curve, resize,
// trimming, digital shift, automatic tone correction, art filter, YCbCr conversion.
// A builder that answers NO leaves its filter out. A chain without filters is none.
//
// angle is the turn the picture got before filtering (degrees, a multiple of 90);
// subSampling how much smaller than full size the picture is.
#pragma once

#include "platform/Value.h"
#include "sdk/rawdevcontrol/KVFilterImage.h"
#include "sdk/rawdevcontrol/TevImgProperty.h"

class TevRawProcedure;

class KVRawDevSaveChain {
public:
    static KVFilterImageRef createFilterImageFromParams_angle_imgProperty_rawProc_subSampling(
        const pf::Value& parameters, int32_t angle, const TevImgProperty* property, TevRawProcedure* procedure,
        int32_t subSampling);

    static bool createDistortionCancelFilter_fromParams_imgProperty(TevIPFilterRef* out, const pf::Value& parameters,
                                                                    const TevImgProperty* property);
    static bool createShadingFilter_fromParams_imgProperty(TevIPFilterRef* out, const pf::Value& parameters,
                                                           const TevImgProperty* property);
    static bool createUnsharpMaskFilter_fromParams(TevIPFilterRef* out, const pf::Value& parameters);
    static bool createToneCurveFilter_fromParams(TevIPFilterRef* out, const pf::Value& parameters);
    static bool createResizeFilter_fromParams_angle_imgProperty_rawProc(TevIPFilterRef* out,
                                                                       const pf::Value& parameters, int32_t angle,
                                                                       const TevImgProperty* property,
                                                                       TevRawProcedure* procedure);
    static bool createTrimmingFilter_fromParams_angle_imgProperty_subSampling(TevIPFilterRef* out,
                                                                             const pf::Value& parameters,
                                                                             int32_t angle,
                                                                             const TevImgProperty* property,
                                                                             int32_t subSampling);
    static bool createDigitalShiftFilter_fromParams_imgProperty_angle_subSampling(TevIPFilterRef* out,
                                                                                 const pf::Value& parameters,
                                                                                 const TevImgProperty* property,
                                                                                 int32_t angle,
                                                                                 int32_t subSampling);
    static bool createAutoToneCorrectionFilter_withRawProc(TevIPFilterRef* out, TevRawProcedure* procedure);
    static bool createArtCorrectionFilter_fromParams_imgProperty_angle_rawProc_filterList(
        TevIPFilterRef* out, const pf::Value& parameters, const TevImgProperty* property, int32_t angle,
        TevRawProcedure* procedure, TevIPFilterList* list);
};
