/*
 * Brings up a recognition engine inside one block of work memory, turns each face of an image into
 * a feature blob, and scores two blobs against each other. init builds the buffer, the memory
 * manager and the engine in that order, and the destructor takes them down in reverse. Extraction
 * checks its input, describes the pixels to the kit, then makes either one engine call for the
 * whole set or, for larger sets, one call per face. The engine and its memory are shared state, so
 * the lock is held from an engine call until its output has been copied.
 */
#include "helpers/face/KlfFaceRecognizer.h"

#include <cstdlib>

std::unique_ptr<KlfFaceRecognizer> KlfFaceRecognizer::init(KlfFaceKit& kit)
{
    std::unique_ptr<KlfFaceRecognizer> r(new KlfFaceRecognizer(kit));
    r->memBuffer_ = std::calloc(kWorkMemorySize, 1);
    if (!r->memBuffer_)
        return nullptr;
    r->memMgr_ = kit.createMemoryManager(r->memBuffer_, kWorkMemorySize);
    if (!r->memMgr_)
        return nullptr;
    // Non-zero means failure. An early return destroys r, and the destructor then releases only
    // the stages that were reached.
    if (kit.initRecognitionEngine(r->memMgr_, &r->frEngine_) != 0)
        return nullptr;
    return r;
}

KlfFaceRecognizer::~KlfFaceRecognizer()
{
    // The engine is released through the manager, and the manager works inside memBuffer_, so the
    // order must stay engine, manager, buffer. Either handle is still null when init gave up
    // before reaching it.
    if (memMgr_) {
        if (frEngine_)
            kit_.releaseRecognitionEngine(memMgr_, frEngine_);
        kit_.destroyMemoryManager(memMgr_);
    }
    std::free(memBuffer_);
}

KlfImageDescriptor KlfFaceRecognizer::descriptorOf(const TevFaceRecognizerImage* image) const
{
    KlfImageDescriptor desc;
    desc.pixelFormat = kKlfPixelFormatI420;
    desc.width = static_cast<std::int32_t>(image->width());
    desc.height = static_cast<std::int32_t>(image->height());
    desc.planes[0] = image->imageDataBuf();
    // The pitch equals the width, so rows are taken as packed: at width 640 the second row starts
    // at byte 640.
    desc.pitches[0] = desc.width;
    return desc;
}

namespace {

bool usable(const TevFaceRecognizerImage* image, const TevFaceDetectionResult* faces)
{
    // The sizes are tested after the same signed cast that descriptorOf makes, so a value that
    // turns negative there is refused along with zero.
    return image && image->isAnalysable() && static_cast<std::int32_t>(image->width()) > 0 &&
           static_cast<std::int32_t>(image->height()) > 0 && faces && faces->faceCount() > 0;
}

pf::Data copyBlob(const KlfExtractionOutput& out, int i)
{
    // An empty blob stands for a face without a feature. Dropping it instead would shift the later
    // faces out of step with their indices.
    if (!out.features || !out.flags || !out.flags[i] || !out.features[i].bytes || out.features[i].length <= 0)
        return {};
    const KlfFeatureBlob& b = out.features[i];
    return pf::Data(b.bytes, b.bytes + b.length);
}

} // namespace

std::optional<std::vector<pf::Data>> KlfFaceRecognizer::extractFeaturePointDatasInImage_withFaces(
    const TevFaceRecognizerImage* image, const TevFaceDetectionResult* faces)
{
    if (!usable(image, faces))
        return std::nullopt;
    const int count = faces->faceCount();
    // 20 faces still go in one call; 21 become 21 calls with one face each.
    if (count > kMaxFacesPerCall)
        return extractFeaturePointDatasInImageEach_withFaces(image, faces);
    const KlfImageDescriptor desc = descriptorOf(image);
    const TevFaceRecord* rec = faces->bytes();
    KlfFaceInput input{rec->rects, rec->orientations, count};
    KlfExtractionOutput output{};
    std::vector<pf::Data> result;
    std::lock_guard<std::mutex> guard(lock_);
    if (kit_.extractFeatures(memMgr_, frEngine_, &desc, &input, &output) != 0)
        return std::nullopt;
    // Copied under the lock: the blobs live in the engine's work memory.
    result.reserve(count);
    for (int i = 0; i < count; ++i)
        result.push_back(copyBlob(output, i));
    return result;
}

std::optional<std::vector<pf::Data>> KlfFaceRecognizer::extractFeaturePointDatasInImageEach_withFaces(
    const TevFaceRecognizerImage* image, const TevFaceDetectionResult* faces)
{
    if (!usable(image, faces))
        return std::nullopt;
    const int count = faces->faceCount();
    const KlfImageDescriptor desc = descriptorOf(image);
    const TevFaceRecord* rec = faces->bytes();
    std::vector<pf::Data> result;
    result.reserve(count);
    for (int i = 0; i < count; ++i) {
        // Moving both pointers on by i makes a one-face input, so the answer is at index 0 of the
        // output.
        KlfFaceInput input{rec->rects + i, rec->orientations + i, 1};
        KlfExtractionOutput output{};
        // Taken anew for each face, so calls from other threads can come in between faces.
        std::lock_guard<std::mutex> guard(lock_);
        // A failing face adds an empty blob and the loop goes on, whereas a failing single call
        // costs the whole result.
        if (kit_.extractFeatures(memMgr_, frEngine_, &desc, &input, &output) == 0)
            result.push_back(copyBlob(output, 0));
        else
            result.emplace_back();
    }
    return result;
}

float KlfFaceRecognizer::pairFacesWithRefBytes_refLength_probeBytes_probeLength(const std::uint8_t* refBytes,
                                                                                std::int32_t refLength,
                                                                                const std::uint8_t* probeBytes,
                                                                                std::int32_t probeLength)
{
    KlfFeature ref{refBytes, refLength};
    KlfFeature probe{probeBytes, probeLength};
    float score = 0.0f;
    std::lock_guard<std::mutex> guard(lock_);
    // A failed comparison also reads as 0, so callers can't tell it from a real score of 0.
    if (kit_.compareFeatures(memMgr_, frEngine_, &ref, &probe, &score) != 0)
        return 0.0f;
    return score;
}
