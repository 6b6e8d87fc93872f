// KlfFaceDetector: owns one detection engine of a face kit for the life of the
// helper, in 50 MiB of zero-filled work memory allocated once. Every engine call
// is made under the detector's own lock.
#pragma once

#include "helpers/face/KlfFaceKit.h"
#include "sdk/helperipc/TevFaceDetectionResult.h"
#include "sdk/helperipc/TevFaceRecognizerImage.h"

#include <memory>
#include <mutex>

class KlfFaceDetector {
public:
    static constexpr std::size_t kWorkMemorySize = 52428800;

    // No detector when the work memory, the memory manager or the engine cannot be had.
    static std::unique_ptr<KlfFaceDetector> init(KlfFaceKit& kit = KlfFaceKit::defaultKit());
    ~KlfFaceDetector();

    // The faces of an image, with the image's subsample; nothing when there is no
    // analysable image or the engine fails.
    std::shared_ptr<TevFaceDetectionResult> detectFacesInImage(const TevFaceRecognizerImage* image);

private:
    explicit KlfFaceDetector(KlfFaceKit& kit) : kit_(kit) {}
    bool initFaceEngine();

    KlfFaceKit& kit_;
    KlfMemoryManager memMgr_ = nullptr;
    KlfEngine faceEngine_ = nullptr;
    void* membuffer_ = nullptr;
    std::mutex lock_;
};
