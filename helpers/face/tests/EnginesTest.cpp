/*
 * Runs the detector and the recogniser in this process on the default face kit, using a
 * photograph, a uniform picture and random pixels. The photograph tests check positions, sizes and
 * the ranking of scores. Tests that need to see the engine traffic, or a kit that won't start, put
 * CountingKit in between, which forwards to the same default kit. Batched and per-face extraction
 * are compared with each other, so a change to one that alters its blobs shows up here.
 */
#include "sdk/helperipc/testing/FaceTestImages.h"

#include "helpers/face/KlfFaceDetector.h"
#include "helpers/face/KlfFaceRecognizer.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The OpenCV kit with its extraction calls counted.
class CountingKit : public KlfFaceKit {
public:
    // Work goes on to the default kit, so call counts are taken from real extractions and not from
    // canned answers.
    KlfFaceKit& inner = KlfFaceKit::defaultKit();
    int extractCalls = 0;
    std::vector<int> facesPerCall;
    // Makes both engine starts return 1 without calling the inner kit. Memory managers are still
    // created.
    bool refuseInit = false;

    KlfMemoryManager createMemoryManager(void* m, std::size_t n) override { return inner.createMemoryManager(m, n); }
    void destroyMemoryManager(KlfMemoryManager mm) override { inner.destroyMemoryManager(mm); }
    long initDetectionEngine(KlfMemoryManager mm, KlfEngine* e, int o, int s, int m) override
    {
        return refuseInit ? 1 : inner.initDetectionEngine(mm, e, o, s, m);
    }
    long detectFaces(KlfMemoryManager mm, KlfEngine e, const KlfImageDescriptor* i, TevFaceRecord* f) override
    {
        return inner.detectFaces(mm, e, i, f);
    }
    void releaseDetectionEngine(KlfMemoryManager mm, KlfEngine e) override { inner.releaseDetectionEngine(mm, e); }
    long initRecognitionEngine(KlfMemoryManager mm, KlfEngine* e) override
    {
        return refuseInit ? 1 : inner.initRecognitionEngine(mm, e);
    }
    long extractFeatures(KlfMemoryManager mm, KlfEngine e, const KlfImageDescriptor* i, const KlfFaceInput* f,
                         KlfExtractionOutput* o) override
    {
        // Counted before forwarding, so an extraction that fails counts too.
        ++extractCalls;
        facesPerCall.push_back(f->count);
        return inner.extractFeatures(mm, e, i, f, o);
    }
    long compareFeatures(KlfMemoryManager mm, KlfEngine e, const KlfFeature* a, const KlfFeature* b,
                         float* s) override
    {
        return inner.compareFeatures(mm, e, a, b, s);
    }
    void releaseRecognitionEngine(KlfMemoryManager mm, KlfEngine e) override { inner.releaseRecognitionEngine(mm, e); }
};

} // namespace

TEST(KlfFaceDetector, FindsTheThreeFacesOfAPhotograph)
{
    // The 2 comes back as the sub-sample of the result, and rectangles of the full image are
    // scaled by it.
    auto photo = faceTestPhoto(2);
    ASSERT_TRUE(photo) << faceTestPhotoPath();
    auto detector = KlfFaceDetector::init();
    ASSERT_TRUE(detector);
    auto result = detector->detectFacesInImage(photo.get());
    ASSERT_TRUE(result);
    ASSERT_EQ(result->faceCount(), 3);
    EXPECT_EQ(result->imageSubSample(), 2);
    // One face in each third of the picture, each a plausible face size.
    std::vector<int> panels;
    for (int i = 0; i < 3; ++i) {
        const TevFaceRect& r = result->bytes()->rects[i];
        EXPECT_GT(r.right - r.left, 250);
        EXPECT_LT(r.right - r.left, 500);
        EXPECT_GE(r.left, 0);
        EXPECT_LE(r.right, static_cast<int>(photo->width()));
        EXPECT_LE(r.bottom, static_cast<int>(photo->height()));
        // Integer division turns the centre of a face into the index of its third: in a picture
        // 1200 wide a third is 400, and a centre at 610 gives 610 / 400 = 1.
        panels.push_back(((r.left + r.right) / 2) / (static_cast<int>(photo->width()) / 3));
        EXPECT_EQ(result->faceOrientationAtIndex(i), kKlfOrientationUpright);
        // Rectangles of the full image are twice the analysed ones.
        EXPECT_EQ(result->faceRectAtIndex(i).x, 2.0f * r.left);
    }
    // Sorted first, because the order in which the detector lists faces is not part of what is
    // tested.
    std::sort(panels.begin(), panels.end());
    EXPECT_EQ(panels, (std::vector<int>{0, 1, 2}));
}

TEST(KlfFaceDetector, AnImageWithoutFacesGivesCountZeroAndNoImageGivesNothing)
{
    // One flat colour holds nothing to detect, yet the detector must return a record with count 0
    // and the sub-sample, not null.
    cv::Mat grey(240, 320, CV_8UC3, cv::Scalar(90, 120, 150));
    auto img = recordOfMat(grey, 3);
    auto detector = KlfFaceDetector::init();
    ASSERT_TRUE(detector);
    auto result = detector->detectFacesInImage(img.get());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->faceCount(), 0);
    EXPECT_EQ(result->imageSubSample(), 3);
    EXPECT_FALSE(detector->detectFacesInImage(nullptr));
    // A default-constructed record is refused in the same way as a null pointer.
    TevFaceRecognizerImage empty;
    EXPECT_FALSE(detector->detectFacesInImage(&empty));
}

TEST(KlfFaceEngines, AKitThatRefusesToStartGivesNoObject)
{
    CountingKit kit;
    kit.refuseInit = true;
    EXPECT_FALSE(KlfFaceDetector::init(kit));
    // The memory manager exists by the time the engine refuses, so this also runs the destructor
    // on a half-built object with a manager and a null engine.
    EXPECT_FALSE(KlfFaceRecognizer::init(kit));
}

TEST(KlfFaceRecognizer, SamePersonScoresAboveAFaceAgainstBackground)
{
    auto photo = faceTestPhoto();
    ASSERT_TRUE(photo);
    auto detector = KlfFaceDetector::init();
    auto faces = detector->detectFacesInImage(photo.get());
    ASSERT_TRUE(faces);
    ASSERT_EQ(faces->faceCount(), 3);
    // A fourth "face": a patch of the background of the same size.
    const TevFaceRect f0 = faces->bytes()->rects[0];
    // setFace fills slot 3 and setFaceCount then makes it count. The patch has the size of face 0,
    // so a lower score can't come from a difference in size.
    faces->setFace(3, {0, 0, f0.right - f0.left, f0.bottom - f0.top}, 1);
    faces->setFaceCount(4);

    auto recognizer = KlfFaceRecognizer::init();
    ASSERT_TRUE(recognizer);
    auto blobs = recognizer->extractFeaturePointDatasInImage_withFaces(photo.get(), faces.get());
    ASSERT_TRUE(blobs);
    ASSERT_EQ(blobs->size(), 4u);
    for (const pf::Data& b : *blobs)
        EXPECT_FALSE(b.empty());
    auto score = [&](int a, int b) {
        const pf::Data& x = (*blobs)[a];
        const pf::Data& y = (*blobs)[b];
        return recognizer->pairFacesWithRefBytes_refLength_probeBytes_probeLength(
            x.data(), static_cast<std::int32_t>(x.size()), y.data(), static_cast<std::int32_t>(y.size()));
    };
    // A blob compared with itself sets the top of the scale.
    EXPECT_FLOAT_EQ(score(0, 0), 1.0f);
    // The weakest pair among the detected faces must beat the strongest pair with the background,
    // so the ranking has to hold for every combination and not just on average.
    const float samePerson = std::min({score(0, 1), score(0, 2), score(1, 2)});
    const float background = std::max({score(0, 3), score(1, 3), score(2, 3)});
    EXPECT_GT(samePerson, background);
    // Strict bounds on both sides catch an engine that gives the same 0 or 1 to everything.
    EXPECT_GT(samePerson, 0.0f);
    EXPECT_LT(samePerson, 1.0f);

    // The per-face twin gives the same blobs.
    auto each = recognizer->extractFeaturePointDatasInImageEach_withFaces(photo.get(), faces.get());
    ASSERT_TRUE(each);
    // Equality is byte for byte: a blob must not depend on how many faces shared its engine call.
    EXPECT_EQ(*each, *blobs);
}

TEST(KlfFaceRecognizer, SplitsFromTwentyOneFacesAndKeepsFaceOrder)
{
    // A width of 400 holds every rectangle used below: the last one, face 20, spans 300 to 340.
    cv::Mat m(200, 400, CV_8UC3);
    cv::randu(m, 0, 255);
    auto img = recordOfMat(m);
    // 20 is the largest set that goes in one call and 21 the first that is split.
    for (int n : {20, 21}) {
        SCOPED_TRACE(n);
        CountingKit kit;
        auto recognizer = KlfFaceRecognizer::init(kit);
        ASSERT_TRUE(recognizer);
        auto faces = TevFaceDetectionResult::create();
        for (int i = 0; i < n; ++i) {
            // Face 5 is degenerate: the engine makes no feature for it.
            const TevFaceRect r = i == 5 ? TevFaceRect{10, 10, 10, 10} : TevFaceRect{i * 15, 0, i * 15 + 40, 40};
            // Apart from face 5, the squares are 40 wide and start 15 apart, so neighbours overlap
            // but no two cover the same pixels.
            faces->setFace(i, r, 1);
        }
        faces->setFaceCount(n);
        auto blobs = recognizer->extractFeaturePointDatasInImage_withFaces(img.get(), faces.get());
        ASSERT_TRUE(blobs);
        ASSERT_EQ(blobs->size(), static_cast<std::size_t>(n));
        // A set over the limit is not cut into 20 + 1: it goes wholly face by face, giving 21
        // calls.
        EXPECT_EQ(kit.extractCalls, n == 20 ? 1 : 21);
        // The featureless face keeps its slot, and filled blobs on both sides of it show that
        // nothing moved up.
        EXPECT_TRUE((*blobs)[5].empty());
        EXPECT_FALSE((*blobs)[4].empty());
        EXPECT_FALSE((*blobs)[n - 1].empty());

        // Reset so that the next count covers the per-face method alone, which makes n calls even
        // when n is 20.
        kit.extractCalls = 0;
        auto each = recognizer->extractFeaturePointDatasInImageEach_withFaces(img.get(), faces.get());
        ASSERT_TRUE(each);
        EXPECT_EQ(kit.extractCalls, n);
        EXPECT_EQ(*each, *blobs);
    }
}

TEST(KlfFaceRecognizer, NoFacesOrEmptyFeaturesGiveNothing)
{
    cv::Mat m(64, 64, CV_8UC3, cv::Scalar(1, 2, 3));
    auto img = recordOfMat(m);
    auto recognizer = KlfFaceRecognizer::init();
    // A record with no face set counts zero faces, which both methods answer with nothing and not
    // with an empty list.
    auto none = TevFaceDetectionResult::create();
    EXPECT_FALSE(recognizer->extractFeaturePointDatasInImage_withFaces(img.get(), none.get()));
    EXPECT_FALSE(recognizer->extractFeaturePointDatasInImageEach_withFaces(img.get(), none.get()));
    EXPECT_FALSE(recognizer->extractFeaturePointDatasInImage_withFaces(img.get(), nullptr));
    EXPECT_FALSE(recognizer->extractFeaturePointDatasInImage_withFaces(nullptr, none.get()));
    // Empty features on both sides score 0, not the 1 of two equal features.
    EXPECT_EQ(recognizer->pairFacesWithRefBytes_refLength_probeBytes_probeLength(nullptr, 0, nullptr, 0), 0.0f);
    // The same bytes go in on both sides, so this also shows that being identical earns no score
    // unless the data is a feature.
    const std::uint8_t junk[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    EXPECT_EQ(recognizer->pairFacesWithRefBytes_refLength_probeBytes_probeLength(junk, 12, junk, 12), 0.0f);
}
