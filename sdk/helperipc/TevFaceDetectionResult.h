// TevFaceDetectionResult: the faces found in one image, as they travel in a keyed
// archive between the face helper and the face client.
//
// The face record handed to the engines holds room for exactly 50 rectangles
// (left, top, right, bottom in pixels of the analysed image), the count and 50
// orientation codes. 0 <= count <= 50 always holds. The archive keys "faceCount",
// "imageSubSampling", "faceRects" and "faceOrientations" are shared with the client.
#pragma once

#include "platform/KeyedArchive.h"
#include "platform/Object.h"
#include "platform/Value.h"

#include <cstdint>
#include <memory>
#include <string>

struct TevFaceRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
};

// The face record as the engines see it.
struct TevFaceRecord {
    TevFaceRect* rects = nullptr;      // room for kMaxFaces
    std::int32_t count = 0;
    std::int32_t* orientations = nullptr; // room for kMaxFaces
};

// A rectangle in pixels of the full image.
struct TevFaceRectF {
    float x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const TevFaceRectF&, const TevFaceRectF&) = default;
};

class TevFaceDetectionResult : public pf::Object, public pf::Coding {
public:
    static constexpr const char* kClassName = "TevFaceDetectionResult";
    std::string className() const override { return kClassName; }
    static constexpr int kMaxFaces = 50;

    // No record when the arrays cannot be allocated.
    static std::shared_ptr<TevFaceDetectionResult> create();
    ~TevFaceDetectionResult() override;
    TevFaceDetectionResult(const TevFaceDetectionResult&) = delete;
    TevFaceDetectionResult& operator=(const TevFaceDetectionResult&) = delete;

    TevFaceRecord* bytes() { return &record_; }
    const TevFaceRecord* bytes() const { return &record_; }
    std::int32_t faceCount() const { return record_.count; }
    // Rectangle scaled by imageSubSample; the zero rectangle outside 0..count-1.
    TevFaceRectF faceRectAtIndex(int index) const;
    std::int32_t faceOrientationAtIndex(int index) const;
    std::int32_t imageSubSample() const { return imageSubSample_; }
    void setImageSubSample(std::int32_t s) { imageSubSample_ = s; }

    // Sets face i (0..49) and the count; for engines and tests.
    void setFace(int index, const TevFaceRect& rect, std::int32_t orientation);
    void setFaceCount(std::int32_t count);

    pf::Dictionary archiveKeys() const;
    // The count is bounded to 0..50 and to the rectangles the archive really holds;
    // orientations the archive lacks read as 0.
    static std::shared_ptr<TevFaceDetectionResult> initWithArchiveKeys(const pf::Dictionary& keys);
    void encodeWithCoder(pf::KeyedArchiver& coder) const override;
    static std::shared_ptr<TevFaceDetectionResult> initWithCoder(pf::KeyedUnarchiver& coder);
    static void registerClass();

private:
    TevFaceDetectionResult() = default;
    TevFaceRecord record_;
    std::int32_t imageSubSample_ = 1;
};
