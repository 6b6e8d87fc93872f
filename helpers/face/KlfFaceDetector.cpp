/*
 * Prepares one detection engine in zeroed work memory, then turns decoded images into face results
 * through the kit. Setup builds up block, manager and engine in that order, and a failure at any
 * step drops the half-built object, whose destructor releases whatever exists. Detection describes
 * the image buffer as I420 planes without copying it and lets the kit write straight into the
 * result record.
 */
#include "helpers/face/KlfFaceDetector.h"

#include <cstdlib>

std::unique_ptr<KlfFaceDetector> KlfFaceDetector::init(KlfFaceKit& kit)
{
    std::unique_ptr<KlfFaceDetector> d(new KlfFaceDetector(kit));
    if (!d->initFaceEngine())
        return nullptr;
    return d;
}

bool KlfFaceDetector::initFaceEngine()
{
    membuffer_ = std::calloc(kWorkMemorySize, 1);
    if (!membuffer_)
        return false;
    memMgr_ = kit_.createMemoryManager(membuffer_, kWorkMemorySize);
    if (!memMgr_)
        return false;
    return kit_.initDetectionEngine(memMgr_, &faceEngine_, 3, 32, TevFaceDetectionResult::kMaxFaces) == 0;
}

KlfFaceDetector::~KlfFaceDetector()
{
    // Teardown reverses setup: the engine needs its manager, and the manager works in the block
    // that is freed last.
    if (memMgr_) {
        if (faceEngine_)
            kit_.releaseDetectionEngine(memMgr_, faceEngine_);
        kit_.destroyMemoryManager(memMgr_);
    }
    std::free(membuffer_);
}

std::shared_ptr<TevFaceDetectionResult> KlfFaceDetector::detectFacesInImage(const TevFaceRecognizerImage* image)
{
    if (!image || !image->isAnalysable())
        return nullptr;
    const std::int32_t W = static_cast<std::int32_t>(image->width());
    const std::int32_t H = static_cast<std::int32_t>(image->height());
    if (W <= 0 || H <= 0)
        return nullptr;
    std::uint8_t* buf = image->imageDataBuf();
    KlfImageDescriptor desc;
    desc.pixelFormat = kKlfPixelFormatI420;
    desc.width = W;
    desc.height = H;
    const std::size_t lumaSize = static_cast<std::size_t>(W) * H;
    // The planes lie back to back: at 640x480, plane 1 starts at byte 307200 and plane 2 at
    // 384000.
    desc.planes[0] = buf;
    desc.planes[1] = buf + lumaSize;
    desc.planes[2] = buf + lumaSize + lumaSize / 4;
    desc.pitches[0] = W;
    desc.pitches[1] = W / 2;
    desc.pitches[2] = W / 2;

    auto result = TevFaceDetectionResult::create();
    if (!result)
        return nullptr;
    long code;
    {
        std::lock_guard<std::mutex> guard(lock_);
        code = kit_.detectFaces(memMgr_, faceEngine_, &desc, result->bytes());
    }
    if (code != 0)
        return nullptr;
    result->setFaceCount(result->bytes()->count);
    result->setImageSubSample(image->subSample());
    return result;
}
