// KlfFaceRecognizer: owns one recognition engine of a face kit for the life of
// the helper, in 22 MiB of zero-filled work memory allocated once. It turns the
// faces of an image into feature blobs (one per face, empty where none could be
// made) and compares two blobs into a single-precision score. Every engine call
// is made under the recogniser's own lock.
#pragma once

#include "helpers/face/KlfFaceKit.h"
#include "sdk/helperipc/TevFaceDetectionResult.h"
#include "sdk/helperipc/TevFaceRecognizerImage.h"

#include "platform/Value.h"

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class KlfFaceRecognizer {
public:
    static constexpr std::size_t kWorkMemorySize = 23068672;
    // Up to this many faces are extracted in one engine call.
    static constexpr int kMaxFacesPerCall = 20;

    static std::unique_ptr<KlfFaceRecognizer> init(KlfFaceKit& kit = KlfFaceKit::defaultKit());
    ~KlfFaceRecognizer();

    // One entry per face in face order; nothing without an image, faces or on failure.
    std::optional<std::vector<pf::Data>> extractFeaturePointDatasInImage_withFaces(
        const TevFaceRecognizerImage* image, const TevFaceDetectionResult* faces);
    // One engine call per face; always one entry per face.
    std::optional<std::vector<pf::Data>> extractFeaturePointDatasInImageEach_withFaces(
        const TevFaceRecognizerImage* image, const TevFaceDetectionResult* faces);
    float pairFacesWithRefBytes_refLength_probeBytes_probeLength(const std::uint8_t* refBytes, std::int32_t refLength,
                                                                 const std::uint8_t* probeBytes,
                                                                 std::int32_t probeLength);

private:
    explicit KlfFaceRecognizer(KlfFaceKit& kit) : kit_(kit) {}
    KlfImageDescriptor descriptorOf(const TevFaceRecognizerImage* image) const;

    KlfFaceKit& kit_;
    KlfMemoryManager memMgr_ = nullptr;
    KlfEngine frEngine_ = nullptr;
    void* memBuffer_ = nullptr;
    std::mutex lock_;
};
