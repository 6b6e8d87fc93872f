// ITevImage: the reference-counted image interface of the image-processing calls
// (TevIP2_ functions), and their result codes.
//
// An image has a width, a height, a colour type, 8 or 16 bits per sample and rows
// of bytesPerRow bytes, top row first. Colour types: 1 grey, 2 BGR and 3 BGRA
// (byte 0 blue), 4 RGB and 5 RGBA (byte 0 red). The creator holds one reference;
// AddRef adds one, Release drops one and frees the image at zero. Pixels are read
// or written between LockPixels and UnlockPixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

using TevResult = uint32_t;

constexpr TevResult kTevOK = 0;
constexpr TevResult kTevFalse = 1;
constexpr TevResult kTevErrInvalidArg = 0x80000003;  // missing argument or output
constexpr TevResult kTevErrNoInterface = 0x80000004; // operation or layout not supported
constexpr TevResult kTevErrCancelled = 0x80000007;
constexpr TevResult kTevErrFail = 0x80000008;        // no image could be made

enum TevColorType : int32_t {
    kTevColorGray = 1,
    kTevColorBGR = 2,
    kTevColorBGRA = 3,
    kTevColorRGB = 4,
    kTevColorRGBA = 5,
};

class ITevImage {
public:
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

    virtual int32_t GetWidth() const = 0;
    virtual int32_t GetHeight() const = 0;
    virtual int32_t GetColorType() const = 0;
    virtual int32_t GetBitsPerSample() const = 0;
    virtual int32_t GetSamplesPerPixel() const = 0;
    virtual std::size_t GetBytesPerRow() const = 0;
    virtual bool IsTopDown() const = 0;

    // The pixel address while locked; the lock is held until UnlockPixels.
    virtual TevResult LockPixels(void** address) = 0;
    virtual TevResult UnlockPixels() = 0;

    // A new image with its own copy of the pixels (one reference for the caller).
    virtual TevResult Duplicate(ITevImage** out) const = 0;
    // Takes over the size, layout and pixels of another image.
    virtual TevResult CopyFrom(ITevImage* source) = 0;

    // ICC profile attached to the pixels; empty when none.
    virtual std::vector<uint8_t> GetProfile() const = 0;
    virtual TevResult SetProfile(const std::vector<uint8_t>& icc) = 0;

protected:
    virtual ~ITevImage() = default;
};

// A new zero-filled image (one reference for the caller).
TevResult TevIP2_CreateImage(int32_t width, int32_t height, int32_t colorType, int32_t bitsPerSample,
    ITevImage** out);
