// TevFaceRecognizerImage: the image a face request analyses, as it travels in a
// keyed archive between the face client and the face helper.
//
// Pixels are planar I420 of an even width W and height H: W*H luma bytes, then
// (W/2)*(H/2) blue-difference bytes, then as many red-difference bytes. The
// builder makes the buffer 2*W*H bytes long; its last W*H/2 bytes are zero.
// The archive keys "imageData", "width", "height" and "subSample" and the
// archived class name are shared with the client.
#pragma once

#include "platform/KeyedArchive.h"
#include "platform/Object.h"
#include "platform/Value.h"
#include "sdk/imaging/ITevImage.h"

#include <cstdint>
#include <memory>
#include <string>

class TevFaceRecognizerImage : public pf::Object, public pf::Coding {
public:
    static constexpr const char* kClassName = "TevFaceRecognizerImage";
    std::string className() const override { return kClassName; }

    TevFaceRecognizerImage();
    ~TevFaceRecognizerImage() override;
    TevFaceRecognizerImage(const TevFaceRecognizerImage&) = delete;
    TevFaceRecognizerImage& operator=(const TevFaceRecognizerImage&) = delete;

    // The buffer is owned by the record and freed with it (malloc'd memory).
    // setImageDataBuf stores the address without freeing the previous one.
    std::uint8_t* imageDataBuf() const { return imageDataBuf_; }
    void setImageDataBuf(std::uint8_t* buf) { imageDataBuf_ = buf; }
    std::uint32_t imageDataBufSize() const { return imageDataBufSize_; }
    void setImageDataBufSize(std::uint32_t size) { imageDataBufSize_ = size; }
    std::uint32_t width() const { return width_; }
    void setWidth(std::uint32_t w) { width_ = w; }
    std::uint32_t height() const { return height_; }
    void setHeight(std::uint32_t h) { height_ = h; }
    std::int32_t subSample() const { return subSample_; }
    void setSubSample(std::int32_t s) { subSample_ = s; }

    // Pixels of an 8-bit image as the image library hands them out.
    // colorType 2 and 3: byte 0 blue, byte 2 red; 4 and 5: byte 0 red, byte 2 blue.
    // rowOrderFlag non-zero: row 0 in memory is the bottom row.
    struct SourcePixels {
        const std::uint8_t* pixels = nullptr;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        std::uint32_t bytesPerRow = 0;
        std::uint32_t bytesPerPixel = 0;
        std::uint32_t bitsPerSample = 8;
        std::int32_t colorType = 0;
        std::int32_t rowOrderFlag = 0;
    };
    // Builds the I420 buffer from an image; every refusal (no pixels, zero size, a
    // depth other than 8 bits, an unknown colour type, a source too small for its
    // stated geometry) leaves the record empty with the given subsample.
    void setImageDataWithPixels_subSample(const SourcePixels* image, std::int32_t subSample);

    // The same from an image of the image library. The record is emptied first (with
    // the given subsample); no image, a zero size, other than 8 bits per sample,
    // colour types other than 2 to 5 and unreachable pixels leave it so.
    void setImageDataWithITevImage_subSample(ITevImage* image, std::int32_t subSample);

    // True when the record can be analysed safely: W and H even and above 0, and a
    // buffer holding at least the three planes (3*W*H/2 bytes) without overflow.
    bool isAnalysable() const;

    // Keyed coding: the record's keys and values (nothing at all when the buffer is
    // absent or empty), and a record decoded from them; missing keys read as 0.
    pf::Dictionary archiveKeys() const;
    static std::shared_ptr<TevFaceRecognizerImage> initWithArchiveKeys(const pf::Dictionary& keys);
    void encodeWithCoder(pf::KeyedArchiver& coder) const override;
    static std::shared_ptr<TevFaceRecognizerImage> initWithCoder(pf::KeyedUnarchiver& coder);
    // Makes the class known to keyed unarchiving; idempotent.
    static void registerClass();

private:
    void freeBuffer();

    std::uint8_t* imageDataBuf_ = nullptr;
    std::uint32_t imageDataBufSize_ = 0;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    std::int32_t subSample_ = 1;
};
