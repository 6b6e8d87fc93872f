// CTevIPFilterRedEye: the red-eye filter of the image pipeline. It holds the
// areas the user marked (kind 0: a red eye's bounding box, corrected through a
// red-eye helper; kinds 1 and 2: areas of the pipeline's two mask passes), an
// optional automatic correction, the scale and clockwise rotation between the
// marked coordinates and the image, and a progress function that can cancel.
// Reference-counted: made with a count of 1, deleted when it reaches 0.
#pragma once

#include "frameworks/redeye/ITevIPFilterRedEye.h"
#include "frameworks/redeye/ZRIRISSWrapper.h"

#include <atomic>
#include <vector>

namespace TEVIP2 {

class CTevIPFilterRedEye final : public ITevIPFilterRedEye {
public:
    struct Area {
        _TEVIMG_RECT rect;
        int kind = 0;
    };

    static CTevIPFilterRedEye* Create() { return new CTevIPFilterRedEye; }

    TevHRESULT QueryInterface(const TevIID& iid, void** out) override;
    std::uint32_t AddRef() override;
    std::uint32_t Release() override;

    TevHRESULT DoFilter(ITevImage** outImage, ITevImage* source, const _TEVIMG_RECT* rect, ITevImage* image, bool flag,
                        void* context, int value) override;
    int GetPriority() override { return 1090; }
    int GetFilterID() override { return 19; }
    bool CanBeAppliedToIncompleteImage() override { return false; }
    bool CanBeAppliedToPartialImage() override { return true; }
    bool CanProgressCallBack() override { return false; }
    TevHRESULT SetProgressCallBack(TevIPProgressFunc function) override;
    bool IsAppliedToPreview() override { return true; }
    bool ShouldShowProgress() override { return autoCorrection_ || !areas_.empty(); }
    TevHRESULT GetLUT(std::uint8_t*, std::uint8_t*, std::uint8_t*, int) override { return kTevS_FALSE; }
    TevHRESULT GetNewImageSize(ITevImage*, _TEVIMG_SIZE*) override { return kTevS_FALSE; }
    TevHRESULT Prepare(ITevImage*) override { return kTevS_OK; }
    TevHRESULT DoGeometricTransform(int*, int*, int*, int*) override { return kTevS_FALSE; }
    bool IsSupportGeometricTransform() override { return false; }
    TevHRESULT CreateClone(ITevIPFilter**) override { return kTevE_NOTIMPL; }
    bool IsRawArtFilter() override { return false; }

    TevHRESULT SetApplyAutoCorrection(bool apply) override;
    TevHRESULT GetApplyAutoCorrection(bool* apply) override;
    TevHRESULT AddArea(const _TEVIMG_RECT& rect, int kind) override;
    TevHRESULT ClearArea() override;
    void SetScale(float scale) override { scale_ = scale; }
    float GetScale() override { return scale_; }
    TevHRESULT GetNewImgaeSize(ITevImage*, _TEVIMG_SIZE*) override { return kTevS_FALSE; }
    void SetAngle(int angle) override { angle_ = angle; }
    void SetImageSize(int width, int height) override
    {
        imageWidth_ = width;
        imageHeight_ = height;
    }

    // An area as it lies in the image: rotated clockwise by angle (multiples of 90
    // only) within the unrotated size width x height.
    static _TEVIMG_RECT RotateArea(const _TEVIMG_RECT& r, int angle, int width, int height);
    // The circle of a red eye whose bounding box is r, scaled.
    static ZRIRISSCircle CircleOfArea(const _TEVIMG_RECT& r, float scale);

private:
    CTevIPFilterRedEye() = default;
    ~CTevIPFilterRedEye() override = default;

    bool cancelled(void* context) const;
    TevHRESULT CreateImageProcMaskImage(ITevImage* work, int kind, ITevImage** mask) const;

    bool autoCorrection_ = false;
    float scale_ = 1.0f;
    int angle_ = 0;
    int imageWidth_ = 0;
    int imageHeight_ = 0;
    std::vector<Area> areas_;
    TevIPProgressFunc progress_ = nullptr;
    std::atomic<std::uint32_t> refCount_{1};
};

// The pipeline's mask pass: reduces the red of the pixels under the white parts of
// the mask (pass 1: clearly red pixels; pass 2: every pixel whose red leads).
TevHRESULT TevIP2_RedEye(void* unused, ITevImage* image, ITevImage* mask, int pass);

} // namespace TEVIP2
