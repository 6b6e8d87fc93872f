/*
 * Holds detected faces in two parallel arrays of fixed capacity and converts them to and from
 * archive keys. create() allocates the arrays, and the destructor frees them. Reading goes from
 * initWithCoder through a dictionary to initWithArchiveKeys, and writing takes its arrays from
 * archiveKeys, so both directions use the same key names. The count is kept between 0 and
 * kMaxFaces, which is what the index checks and loops rely on.
 */
#include "sdk/helperipc/TevFaceDetectionResult.h"

#include "sdk/helperipc/KlfArchiveKeys.h"

#include <algorithm>
#include <new>

namespace {

std::int32_t int32Of(const pf::Value& v)
{
    auto i = v.toInteger();
    return i ? static_cast<std::int32_t>(*i) : 0;
}

pf::Value int32Value(std::int32_t v)
{
    return pf::Value(static_cast<std::int64_t>(v));
}

} // namespace

std::shared_ptr<TevFaceDetectionResult> TevFaceDetectionResult::create()
{
    std::shared_ptr<TevFaceDetectionResult> r(new (std::nothrow) TevFaceDetectionResult);
    if (!r)
        return nullptr;
    // The trailing parentheses zero the arrays, so a face that was not filled in reads as zeros.
    // If one allocation fails, dropping r frees the other.
    r->record_.rects = new (std::nothrow) TevFaceRect[kMaxFaces]();
    r->record_.orientations = new (std::nothrow) std::int32_t[kMaxFaces]();
    if (!r->record_.rects || !r->record_.orientations)
        return nullptr;
    return r;
}

TevFaceDetectionResult::~TevFaceDetectionResult()
{
    delete[] record_.rects;
    delete[] record_.orientations;
}

// Scales the stored edges by the subsampling factor and returns left, top, width and height. With
// a factor of 2, the edges 10, 5, 30, 25 give 20, 10, 40, 40. An index outside the count gives an
// empty rectangle.
TevFaceRectF TevFaceDetectionResult::faceRectAtIndex(int index) const
{
    if (index < 0 || index >= record_.count)
        return {};
    const TevFaceRect& r = record_.rects[index];
    const float s = static_cast<float>(imageSubSample_);
    return TevFaceRectF{static_cast<float>(r.left) * s, static_cast<float>(r.top) * s,
                        static_cast<float>(r.right - r.left) * s, static_cast<float>(r.bottom - r.top) * s};
}

std::int32_t TevFaceDetectionResult::faceOrientationAtIndex(int index) const
{
    if (index < 0 || index >= record_.count)
        return 0;
    return record_.orientations[index];
}

// Checks against the capacity and not the count, so faces can be filled in before setFaceCount
// makes them visible. It does not change the count itself.
void TevFaceDetectionResult::setFace(int index, const TevFaceRect& rect, std::int32_t orientation)
{
    if (index < 0 || index >= kMaxFaces)
        return;
    record_.rects[index] = rect;
    record_.orientations[index] = orientation;
}

void TevFaceDetectionResult::setFaceCount(std::int32_t count)
{
    record_.count = std::clamp(count, 0, kMaxFaces);
}

pf::Dictionary TevFaceDetectionResult::archiveKeys() const
{
    pf::Array rects, orientations;
    // Faces stored beyond the count are not archived.
    for (int i = 0; i < record_.count; ++i) {
        const TevFaceRect& r = record_.rects[i];
        pf::Dictionary d;
        d["left"] = int32Value(r.left);
        d["top"] = int32Value(r.top);
        d["right"] = int32Value(r.right);
        d["bottom"] = int32Value(r.bottom);
        rects.emplace_back(std::move(d));
        orientations.emplace_back(int32Value(record_.orientations[i]));
    }
    pf::Dictionary coder;
    coder["faceCount"] = int32Value(record_.count);
    coder["imageSubSampling"] = int32Value(imageSubSample_);
    coder["faceRects"] = pf::Value(std::move(rects));
    coder["faceOrientations"] = pf::Value(std::move(orientations));
    return coder;
}

std::shared_ptr<TevFaceDetectionResult> TevFaceDetectionResult::initWithArchiveKeys(const pf::Dictionary& coder)
{
    auto r = create();
    if (!r)
        return nullptr;
    // The archived count is not taken as it stands: -3 becomes 0, and a value above the capacity
    // becomes kMaxFaces.
    const std::int32_t count = std::clamp(KlfArchivedInt32(coder, "faceCount"), 0, kMaxFaces);
    r->imageSubSample_ = KlfArchivedInt32(coder, "imageSubSampling");

    int rectsTaken = 0;
    auto rit = coder.find("faceRects");
    if (rit != coder.end() && rit->second.isArray()) {
        for (const pf::Value& v : rit->second.arrayValue()) {
            // Further entries are ignored, since the array has no room for them.
            if (rectsTaken >= kMaxFaces)
                break;
            TevFaceRect& rect = r->record_.rects[rectsTaken];
            rect.left = int32Of(v["left"]);
            rect.top = int32Of(v["top"]);
            rect.right = int32Of(v["right"]);
            rect.bottom = int32Of(v["bottom"]);
            ++rectsTaken;
        }
    }
    int orientationsTaken = 0;
    auto oit = coder.find("faceOrientations");
    if (oit != coder.end() && oit->second.isArray()) {
        for (const pf::Value& v : oit->second.arrayValue()) {
            if (orientationsTaken >= kMaxFaces)
                break;
            r->record_.orientations[orientationsTaken++] = int32Of(v);
        }
    }
    // A face without a rectangle in the archive would be analysed with undefined
    // values: the count never exceeds the rectangles that were really read.
    r->record_.count = std::min(count, rectsTaken);
    // A count of 5 with three rectangles gives 3, and a count of 2 with three gives 2. Missing
    // orientations do not lower the count; those faces keep the 0 from create().
    return r;
}

void TevFaceDetectionResult::encodeWithCoder(pf::KeyedArchiver& coder) const
{
    const pf::Dictionary keys = archiveKeys();
    coder.encodeInt32_forKey(record_.count, "faceCount");
    coder.encodeInt32_forKey(imageSubSample_, "imageSubSampling");
    // at() finds both arrays even without faces, because archiveKeys() sets them in any case,
    // empty if need be.
    coder.encodeObject_forKey(keys.at("faceRects"), "faceRects");
    coder.encodeObject_forKey(keys.at("faceOrientations"), "faceOrientations");
}

std::shared_ptr<TevFaceDetectionResult> TevFaceDetectionResult::initWithCoder(pf::KeyedUnarchiver& coder)
{
    auto keys = KlfDecodeArchiveKeys(coder, {"faceCount", "imageSubSampling", "faceRects", "faceOrientations"});
    return keys ? initWithArchiveKeys(*keys) : nullptr;
}

void TevFaceDetectionResult::registerClass()
{
    // The static is initialised once, so repeated calls register the class a single time.
    static const bool registered = pf::registerCodingClass<TevFaceDetectionResult>(kClassName);
    (void)registered;
}
