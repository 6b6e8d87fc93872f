// The image pipeline's filter interfaces as the red-eye filter implements them:
// a reference-counted component (IUnknown), a pipeline filter (ITevIPFilter) and
// the red-eye filter's own settings (ITevIPFilterRedEye).
#pragma once

#include "sdk/imaging/ITevImage.h"

#include <cstdint>
#include <cstring>

using TevHRESULT = std::uint32_t;
// Error codes have the top bit set and the two success codes do not, so a comparison with kTevS_OK
// also catches kTevS_FALSE.
constexpr TevHRESULT kTevS_OK = 0;
// Not an error: the red-eye filter's DoFilter answers this when it was cancelled or had nothing to
// do.
constexpr TevHRESULT kTevS_FALSE = 1;
constexpr TevHRESULT kTevE_NOTIMPL = 0x80000001;
constexpr TevHRESULT kTevE_INVALIDARG = 0x80000003;
constexpr TevHRESULT kTevE_NOINTERFACE = 0x80000004;
constexpr TevHRESULT kTevE_FAIL = 0x80000008;

// An interface identifier: interfaces compare by name.
struct TevIID {
    // Not owned: the string must outlive the identifier, as a literal does.
    const char* name;
    // Compares the text and not the pointers, so separate copies of a name match. Neither name may
    // be null.
    bool operator==(const TevIID& o) const { return std::strcmp(name, o.name) == 0; }
};

class IUnknown {
public:
    // On success the object in out has one more reference, which the caller releases.
    virtual TevHRESULT QueryInterface(const TevIID& iid, void** out) = 0;
    virtual std::uint32_t AddRef() = 0;
    virtual std::uint32_t Release() = 0;

protected:
    // Protected, so holders of an interface pointer cannot delete it and must use Release.
    virtual ~IUnknown() = default;
};

namespace TEVIP2 {

inline constexpr TevIID IID_ITevIPFilter{"ITevIPFilter"};
inline constexpr TevIID IID_ITevIPFilterRedEye{"ITevIPFilterRedEye"};

// Holds a corner and a size, not two corners: left 10 with width 5 covers columns 10 to 14.
struct _TEVIMG_RECT {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    friend bool operator==(const _TEVIMG_RECT&, const _TEVIMG_RECT&) = default;
};

struct _TEVIMG_SIZE {
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// Called with (done, total, context); a non-zero answer cancels.
using TevIPProgressFunc = int (*)(int, int, void*);

class ITevIPFilter : public IUnknown {
public:
    // In the red-eye filter, outImage may be null, which writes the result into source, or may
    // point to null, which makes the caller owner of a new image.
    virtual TevHRESULT DoFilter(ITevImage** outImage, ITevImage* source, const _TEVIMG_RECT* rect, ITevImage* image,
                                bool flag, void* context, int value) = 0;
    virtual int GetPriority() = 0;
    virtual int GetFilterID() = 0;
    virtual bool CanBeAppliedToIncompleteImage() = 0;
    virtual bool CanBeAppliedToPartialImage() = 0;
    virtual bool CanProgressCallBack() = 0;
    virtual TevHRESULT SetProgressCallBack(TevIPProgressFunc function) = 0;
    virtual bool IsAppliedToPreview() = 0;
    // The red-eye filter also uses this as its test for having any work.
    virtual bool ShouldShowProgress() = 0;
    virtual TevHRESULT GetLUT(std::uint8_t* red, std::uint8_t* green, std::uint8_t* blue, int count) = 0;
    virtual TevHRESULT GetNewImageSize(ITevImage* image, _TEVIMG_SIZE* size) = 0;
    virtual TevHRESULT Prepare(ITevImage* image) = 0;
    virtual TevHRESULT DoGeometricTransform(int* x, int* y, int* width, int* height) = 0;
    virtual bool IsSupportGeometricTransform() = 0;
    virtual TevHRESULT CreateClone(ITevIPFilter** out) = 0;
    virtual bool IsRawArtFilter() = 0;
};

class ITevIPFilterRedEye : public ITevIPFilter {
public:
    virtual TevHRESULT SetApplyAutoCorrection(bool apply) = 0;
    virtual TevHRESULT GetApplyAutoCorrection(bool* apply) = 0;
    virtual TevHRESULT AddArea(const _TEVIMG_RECT& rect, int kind) = 0;
    virtual TevHRESULT ClearArea() = 0;
    virtual void SetScale(float scale) = 0;
    virtual float GetScale() = 0;
    // A different function from GetNewImageSize, since the spelling differs; an implementation
    // must override both.
    virtual TevHRESULT GetNewImgaeSize(ITevImage* image, _TEVIMG_SIZE* size) = 0;
    // In degrees clockwise; the red-eye filter rotates areas only for multiples of 90.
    virtual void SetAngle(int angle) = 0;
    // The size before rotation. While either side is 0 or less, the red-eye filter leaves areas
    // unrotated whatever the angle.
    virtual void SetImageSize(int width, int height) = 0;
};

} // namespace TEVIP2
