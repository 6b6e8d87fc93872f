// KlfFaceKit: the operations of a face detection and recognition kit, as the
// detector and the recogniser drive it.
//
// Every engine works inside a fixed block of work memory that its owner allocates
// and hands to the kit's memory manager; the kit allocates none of its own for
// results: detected faces go into the caller's face record, feature blobs live in
// the work memory until the engine's next call. Codes: 0 = success.
// The default kit is built on OpenCV (a frontal-face cascade for detection, local
// binary pattern histograms of the face module for features); another kit with
// the same operations can be put in its place.
#pragma once

#include "sdk/helperipc/TevFaceDetectionResult.h"

#include <cstddef>
#include <cstdint>
#include <string>

constexpr std::uint32_t kKlfPixelFormatI420 = 0x601;

struct KlfImageDescriptor {
    std::uint32_t pixelFormat = kKlfPixelFormatI420;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint8_t* planes[4] = {nullptr, nullptr, nullptr, nullptr};
    std::int32_t pitches[4] = {0, 0, 0, 0};
};

struct KlfFaceInput {
    TevFaceRect* rects = nullptr;
    std::int32_t* orientations = nullptr;
    std::int32_t count = 0;
};

struct KlfFeatureBlob {
    std::uint8_t* bytes = nullptr;
    std::int32_t length = 0;
};

// Four machine words; the kit fills the first two.
struct KlfExtractionOutput {
    KlfFeatureBlob* features = nullptr; // one per input face
    std::int32_t* flags = nullptr;      // non-zero where a feature was made
    void* reserved1 = nullptr;
    void* reserved2 = nullptr;
};

struct KlfFeature {
    const std::uint8_t* bytes = nullptr;
    std::int32_t length = 0;
};

using KlfMemoryManager = void*;
using KlfEngine = void*;

class KlfFaceKit {
public:
    virtual ~KlfFaceKit() = default;

    virtual KlfMemoryManager createMemoryManager(void* memory, std::size_t size) = 0;
    virtual void destroyMemoryManager(KlfMemoryManager mm) = 0;

    virtual long initDetectionEngine(KlfMemoryManager mm, KlfEngine* engine, int orientationMode, int scale,
                                     int maxFaces) = 0;
    virtual long detectFaces(KlfMemoryManager mm, KlfEngine engine, const KlfImageDescriptor* image,
                             TevFaceRecord* faces) = 0;
    virtual void releaseDetectionEngine(KlfMemoryManager mm, KlfEngine engine) = 0;

    virtual long initRecognitionEngine(KlfMemoryManager mm, KlfEngine* engine) = 0;
    virtual long extractFeatures(KlfMemoryManager mm, KlfEngine engine, const KlfImageDescriptor* image,
                                 const KlfFaceInput* faces, KlfExtractionOutput* output) = 0;
    virtual long compareFeatures(KlfMemoryManager mm, KlfEngine engine, const KlfFeature* reference,
                                 const KlfFeature* probe, float* score) = 0;
    virtual void releaseRecognitionEngine(KlfMemoryManager mm, KlfEngine engine) = 0;

    // The OpenCV kit, shared by the process.
    static KlfFaceKit& defaultKit();
};

// Orientation code the OpenCV kit reports for every face: upright.
constexpr std::int32_t kKlfOrientationUpright = 1;
