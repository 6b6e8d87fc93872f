// The OpenCV face kit: frontal-face cascade detection on the luma plane, and
// local binary pattern histograms (OpenCV's face module) as feature blobs,
// compared by the chi-square distance and calibrated to the callers' thresholds.
#include "helpers/face/KlfFaceKit.h"
#include "platform/OpenCVCascades.h"

#include <opencv2/core.hpp>
#include <opencv2/face.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <new>

namespace {

constexpr long kOK = 0;
constexpr long kErrInvalidParam = 2;
constexpr long kErrNoMemory = 3;
constexpr long kErrUnsupported = 4;
constexpr long kErrNoCascade = 5;

constexpr int kFaceSide = 96;                  // faces are measured at this size
constexpr std::uint32_t kBlobMagic = 0x3146424C; // "LBF1"
constexpr int kDetectLongSide = 1280;          // detection runs at most at this size

// Bump allocator over the caller's work memory.
struct Arena {
    std::uint8_t* base = nullptr;
    std::size_t size = 0;
    std::size_t used = 0;

    void* allocate(std::size_t n)
    {
        // Rounds the offset up to a multiple of 16, so with 20 bytes used the next block starts at
        // 32. The returned pointer is aligned only as far as the base is.
        const std::size_t start = (used + 15) & ~std::size_t(15);
        // Comparing with the space left, rather than adding n to start, keeps a huge n from
        // wrapping round. A refused request leaves the used count unchanged.
        if (start > size || n > size - start)
            return nullptr;
        used = start + n;
        return base + start;
    }
};

struct DetectionEngine {
    cv::CascadeClassifier cascade;
    int scale = 32;
    int maxFaces = TevFaceDetectionResult::kMaxFaces;
};

struct RecognitionEngine {
    cv::Ptr<cv::face::LBPHFaceRecognizer> lbph;
};

// Checks only what the engines read: the luma plane and its pitch, which may exceed the width when
// rows are padded. The chroma planes are never looked at.
bool validLumaPlane(const KlfImageDescriptor* image)
{
    return image && image->pixelFormat == kKlfPixelFormatI420 && image->width > 0 && image->height > 0 &&
           image->planes[0] && image->pitches[0] >= image->width;
}

// Wraps the caller's pixels without copying, so the matrix must not outlive the image, and writing
// to it would change the image.
cv::Mat lumaOf(const KlfImageDescriptor* image)
{
    return cv::Mat(image->height, image->width, CV_8UC1, image->planes[0], static_cast<std::size_t>(image->pitches[0]));
}

// Keeps no state of its own: a manager handle is an Arena, and an engine handle is one of the two
// engine structs, allocated on the heap. Only feature extraction takes memory from the arena; the
// other operations just require a manager that is not null. Nothing here locks, so calls sharing
// an engine or arena must be serialised by the caller.
class OpenCVFaceKit final : public KlfFaceKit {
public:
    KlfMemoryManager createMemoryManager(void* memory, std::size_t size) override
    {
        if (!memory || size < 4096)
            return nullptr;
        auto* arena = new (std::nothrow) Arena;
        if (!arena)
            return nullptr;
        arena->base = static_cast<std::uint8_t*>(memory);
        arena->size = size;
        return arena;
    }

    // Deletes only the bookkeeping; the memory block still belongs to the caller.
    void destroyMemoryManager(KlfMemoryManager mm) override { delete static_cast<Arena*>(mm); }

    long initDetectionEngine(KlfMemoryManager mm, KlfEngine* engine, int, int scale, int maxFaces) override
    {
        if (!mm || !engine || scale <= 0 || maxFaces <= 0)
            return kErrInvalidParam;
        *engine = nullptr;
        const std::string path = pf::openCVCascadePath("haarcascade_frontalface_default.xml");
        if (path.empty())
            return kErrNoCascade;
        auto* e = new (std::nothrow) DetectionEngine;
        if (!e)
            return kErrNoMemory;
        // Loading can fail by returning false or by throwing. Both paths delete the engine and
        // leave the caller's handle null, so there is nothing for the caller to release.
        try {
            if (!e->cascade.load(path)) {
                delete e;
                return kErrNoCascade;
            }
        } catch (const cv::Exception&) {
            delete e;
            return kErrNoCascade;
        }
        e->scale = scale;
        e->maxFaces = std::min(maxFaces, TevFaceDetectionResult::kMaxFaces);
        *engine = e;
        return kOK;
    }

    long detectFaces(KlfMemoryManager mm, KlfEngine engine, const KlfImageDescriptor* image,
                     TevFaceRecord* faces) override
    {
        auto* e = static_cast<DetectionEngine*>(engine);
        if (!mm || !e || !faces || !faces->rects || !faces->orientations || !validLumaPlane(image))
            return kErrInvalidParam;
        // Cleared before any work, so a detection that fails later reports no faces rather than an
        // earlier count. A call refused for bad parameters leaves the record untouched.
        faces->count = 0;
        try {
            cv::Mat luma = lumaOf(image);
            const int longSide = std::max(image->width, image->height);
            double factor = 1.0;
            cv::Mat work;
            // Larger images are shrunk to bound the cost: 4000x3000 gives factor 0.32 and a
            // 1280x960 working image. Smaller ones keep factor 1.
            if (longSide > kDetectLongSide) {
                factor = static_cast<double>(kDetectLongSide) / longSide;
                cv::resize(luma, work, cv::Size(), factor, factor, cv::INTER_AREA);
            } else {
                // A real copy is needed because the equalisation below works in place and would
                // otherwise overwrite the caller's image.
                work = luma.clone();
            }
            cv::equalizeHist(work, work);
            const int workLong = std::max(work.cols, work.rows);
            // The smallest face searched for is a fraction of the long side, but at least 20
            // pixels: with scale 32, a 1280 pixel side gives 40, and 320 gives 20 rather than 10.
            const int minSide = std::max(20, workLong / e->scale);
            std::vector<cv::Rect> found;
            e->cascade.detectMultiScale(work, found, 1.1, 4, 0, cv::Size(minSide, minSide));
            // Largest first, so that the cut to maxFaces drops the smallest faces; equal areas
            // keep the order of the cascade.
            std::stable_sort(found.begin(), found.end(),
                             [](const cv::Rect& a, const cv::Rect& b) { return a.area() > b.area(); });
            const int n = std::min<int>(static_cast<int>(found.size()), e->maxFaces);
            for (int i = 0; i < n; ++i) {
                const cv::Rect& r = found[i];
                TevFaceRect& out = faces->rects[i];
                // Maps back to full-size pixels with rounding: x 80 at factor 0.32 becomes 250.
                // Right and bottom are exclusive edges, so they may equal the width and height.
                out.left = std::clamp(static_cast<int>(r.x / factor + 0.5), 0, image->width);
                out.top = std::clamp(static_cast<int>(r.y / factor + 0.5), 0, image->height);
                out.right = std::clamp(static_cast<int>((r.x + r.width) / factor + 0.5), 0, image->width);
                out.bottom = std::clamp(static_cast<int>((r.y + r.height) / factor + 0.5), 0, image->height);
                faces->orientations[i] = kKlfOrientationUpright;
            }
            faces->count = n;
        } catch (const cv::Exception&) {
            faces->count = 0;
            return kErrUnsupported;
        }
        return kOK;
    }

    void releaseDetectionEngine(KlfMemoryManager, KlfEngine engine) override
    {
        delete static_cast<DetectionEngine*>(engine);
    }

    long initRecognitionEngine(KlfMemoryManager mm, KlfEngine* engine) override
    {
        if (!mm || !engine)
            return kErrInvalidParam;
        *engine = nullptr;
        auto* e = new (std::nothrow) RecognitionEngine;
        if (!e)
            return kErrNoMemory;
        try {
            // Radius 1, 8 neighbours and an 8x8 grid: 256 bins for each of 64 cells, 16384 values
            // per face.
            e->lbph = cv::face::LBPHFaceRecognizer::create(1, 8, 8, 8);
        } catch (const cv::Exception&) {
            delete e;
            return kErrUnsupported;
        }
        *engine = e;
        return kOK;
    }

    long extractFeatures(KlfMemoryManager mm, KlfEngine engine, const KlfImageDescriptor* image,
                         const KlfFaceInput* faces, KlfExtractionOutput* output) override
    {
        auto* arena = static_cast<Arena*>(mm);
        auto* e = static_cast<RecognitionEngine*>(engine);
        if (!arena || !e || !faces || !output || !validLumaPlane(image) || faces->count < 0 ||
            faces->count > TevFaceDetectionResult::kMaxFaces || (faces->count > 0 && !faces->rects))
            return kErrInvalidParam;
        // Blobs of the previous call are gone: the work memory is reused.
        arena->used = 0;
        const int n = faces->count;
        auto* blobs = static_cast<KlfFeatureBlob*>(arena->allocate(sizeof(KlfFeatureBlob) * std::max(n, 1)));
        auto* flags = static_cast<std::int32_t*>(arena->allocate(sizeof(std::int32_t) * std::max(n, 1)));
        if (!blobs || !flags)
            return kErrNoMemory;
        try {
            cv::Mat luma = lumaOf(image);
            const cv::Rect bounds(0, 0, image->width, image->height);
            for (int i = 0; i < n; ++i) {
                // Set before any check, so a skipped face keeps an empty blob and a zero flag at
                // its own index and the outputs stay parallel to the input.
                blobs[i] = KlfFeatureBlob{};
                flags[i] = 0;
                const TevFaceRect& fr = faces->rects[i];
                if (fr.right <= fr.left || fr.bottom <= fr.top)
                    continue;
                // Clips to the image, since taking a region outside the matrix would throw. A face
                // from -10 to 50 keeps columns 0 to 49.
                const cv::Rect r = cv::Rect(fr.left, fr.top, fr.right - fr.left, fr.bottom - fr.top) & bounds;
                if (r.width < 8 || r.height < 8)
                    continue;
                cv::Mat face;
                cv::resize(luma(r), face, cv::Size(kFaceSide, kFaceSide), 0, 0, cv::INTER_AREA);
                cv::equalizeHist(face, face);
                // The recogniser serves only as a histogram maker: training replaces its previous
                // model, so afterwards it holds just this face's histogram. The label 0 is never
                // used.
                e->lbph->train(std::vector<cv::Mat>{face}, std::vector<int>{0});
                const std::vector<cv::Mat> hists = e->lbph->getHistograms();
                if (hists.empty())
                    continue;
                cv::Mat h = hists[0].reshape(1, 1);
                if (h.type() != CV_32F)
                    h.convertTo(h, CV_32F);
                // A blob is the magic, the value count, then the floats: 8 + 16384 * 4 = 65544
                // bytes.
                const std::size_t length = 8 + h.total() * sizeof(float);
                auto* bytes = static_cast<std::uint8_t*>(arena->allocate(length));
                if (!bytes)
                    return kErrNoMemory;
                const std::uint32_t magic = kBlobMagic;
                const std::uint32_t count = static_cast<std::uint32_t>(h.total());
                std::memcpy(bytes, &magic, 4);
                std::memcpy(bytes + 4, &count, 4);
                std::memcpy(bytes + 8, h.ptr<float>(), h.total() * sizeof(float));
                blobs[i] = KlfFeatureBlob{bytes, static_cast<std::int32_t>(length)};
                flags[i] = 1;
            }
        } catch (const cv::Exception&) {
            return kErrUnsupported;
        }
        // Published only on success; after an error the caller's output is as it was. The pointers
        // lead into the arena, so the next extraction with this manager overwrites them.
        output->features = blobs;
        output->flags = flags;
        return kOK;
    }

    long compareFeatures(KlfMemoryManager mm, KlfEngine engine, const KlfFeature* reference, const KlfFeature* probe,
                         float* score) override
    {
        if (!mm || !engine || !reference || !probe || !score)
            return kErrInvalidParam;
        cv::Mat a, b;
        if (!parseBlob(*reference, a) || !parseBlob(*probe, b) || a.total() != b.total())
            return kErrInvalidParam;
        const double sumA = cv::sum(a)[0], sumB = cv::sum(b)[0];
        // The largest value the distance below can reach: each term 2(a-b)²/(a+b) is at most
        // 2(a+b) for non-negative bins. Equal histograms thus give similarity 1, and histograms
        // without a common bin give 0.
        const double maxDistance = 2.0 * (sumA + sumB);
        // Two all-zero histograms would mean dividing by zero; they count as a success with score
        // 0.
        if (maxDistance <= 0) {
            *score = 0.0f;
            return kOK;
        }
        const double d = cv::compareHist(a, b, cv::HISTCMP_CHISQR_ALT);
        *score = static_cast<float>(calibrated(std::clamp(1.0 - d / maxDistance, 0.0, 1.0)));
        return kOK;
    }

    void releaseRecognitionEngine(KlfMemoryManager, KlfEngine engine) override
    {
        delete static_cast<RecognitionEngine*>(engine);
    }

private:
    // The histogram similarity puts one person's faces above 0.50 and different
    // persons below it, in a narrow band; the callers' thresholds (a person from
    // 0.62, another below 0.56) expect that boundary spread over 0.56 to 0.62.
    // Monotonic and piecewise linear, 0 and 1 kept.
    static double calibrated(double raw)
    {
        // One example per segment: 0.25 becomes 0.28, 0.53 becomes 0.59, and 0.78 becomes 0.81.
        // Neighbouring segments meet at the same value, so the order of scores is kept.
        constexpr double kRawLow = 0.50, kRawHigh = 0.56, kLow = 0.56, kHigh = 0.62;
        if (raw <= kRawLow)
            return raw * (kLow / kRawLow);
        if (raw <= kRawHigh)
            return kLow + (raw - kRawLow) * ((kHigh - kLow) / (kRawHigh - kRawLow));
        return kHigh + (raw - kRawHigh) * ((1.0 - kHigh) / (1.0 - kRawHigh));
    }

    // Validates a blob before it is compared, and assigns the output only once every check has
    // passed. The values are copied into a matrix of its own, so the source bytes need no float
    // alignment.
    static bool parseBlob(const KlfFeature& f, cv::Mat& out)
    {
        if (!f.bytes || f.length < 8)
            return false;
        std::uint32_t magic = 0, count = 0;
        std::memcpy(&magic, f.bytes, 4);
        std::memcpy(&count, f.bytes + 4, 4);
        // The count must match the length exactly; the 64-bit arithmetic keeps a huge count from
        // wrapping to a plausible size.
        if (magic != kBlobMagic || count == 0 ||
            static_cast<std::uint64_t>(count) * sizeof(float) + 8 != static_cast<std::uint64_t>(f.length))
            return false;
        cv::Mat m(1, static_cast<int>(count), CV_32F);
        std::memcpy(m.ptr<float>(), f.bytes + 8, count * sizeof(float));
        for (int i = 0; i < m.cols; ++i) {
            const float v = m.at<float>(0, i);
            if (!(v >= 0.0f && v <= 1e6f)) // refuses NaN, negative and absurd values
                return false;
        }
        out = m;
        return true;
    }
};

} // namespace

// Built on first use, which C++ makes safe between threads, and never to be deleted by callers.
KlfFaceKit& KlfFaceKit::defaultKit()
{
    static OpenCVFaceKit kit;
    return kit;
}
