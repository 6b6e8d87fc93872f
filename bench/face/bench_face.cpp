// Face helper throughput: faces detected in 1024-pixel images and feature pairs
// compared per second, each request going through the Klf helper process and its
// exchange files. Run under a session bus (dbus-run-session).
#include "sdk/faceclient/TevKlfManager.h"

#include "helpers/face/KlfFaceDetector.h"
#include "sdk/helperipc/testing/FaceTestImages.h"

#include "platform/KeyedArchive.h"
#include "platform/PropertyList.h"
#include "platform/RunLoop.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <chrono>
#include <cstdio>
#include <string>

namespace {

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

int main(int argc, char** argv)
{
    const int detections = argc > 1 ? std::atoi(argv[1]) : 40;
    const int pairs = argc > 2 ? std::atoi(argv[2]) : 500;
    pf::RunLoop::ensureApplication();
    cv::Mat photo = cv::imread(faceTestPhotoPath());
    if (photo.empty()) {
        std::fprintf(stderr, "test photograph missing\n");
        return 1;
    }
    cv::Mat m;
    // The height follows from the width in whole numbers: a 3000 x 2000 photo becomes 1024 x 682.
    // INTER_AREA averages the source pixels, which avoids moire when shrinking.
    cv::resize(photo, m, cv::Size(1024, photo.rows * 1024 / photo.cols), 0, 0, cv::INTER_AREA);
    // record keeps the image alive for the rest of main; image, and shared further down, only
    // refer to it.
    const auto record = recordOfMat(m);
    const TevFaceRecognizerImage& image = *record;

    const double t0 = now();
    auto client = TevKlfManager::sharedManager()->launchClient();
    const double started = now() - t0;
    if (!client) {
        std::fprintf(stderr, "no face helper (is a session bus running?)\n");
        return 1;
    }
    std::printf("face helper start: %.3f s\n", started);

    // Helper requests and in-process detections take turns, so that a change in
    // the machine's load weighs on both alike.
    auto detector = KlfFaceDetector::init();
    if (!detector) {
        std::fprintf(stderr, "no face detector\n");
        return 1;
    }
    // Holds the helper's latest answer only; the feature extraction below takes its faces from
    // there, so the last request decides whether it can go on.
    std::shared_ptr<TevFaceDetectionResult> faces;
    int found = 0, local = 0;
    double helperTime = 0, localTime = 0;
    for (int i = 0; i < detections; ++i) {
        const double h0 = now();
        faces = client->detectFacesInImage(image);
        helperTime += now() - h0;
        // A request without an answer counts as no faces, but its time is in the sum.
        found += faces ? faces->faceCount() : 0;
        const double l0 = now();
        if (auto r = detector->detectFacesInImage(&image))
            local += r->faceCount();
        localTime += now() - l0;
    }
    std::printf("detection, %dx%d image, %d requests each:\n", image.width(), image.height(), detections);
    std::printf("  through the helper (archive files, bus call): %.1f images/s, %.2f faces/image\n",
                detections / helperTime, double(found) / detections);
    std::printf("  in process (no helper, no files):              %.1f images/s, %.2f faces/image\n",
                detections / localTime, double(local) / detections);
    // The difference of the two times is put down to the exchange: 4.0 s against 3.6 s over 40
    // requests gives 100 ms, 90 ms and 10 ms an image.
    std::printf("  per image: %.1f ms through the helper, %.1f ms in process, %.1f ms for the exchange\n",
                helperTime / detections * 1e3, localTime / detections * 1e3, (helperTime - localTime) / detections * 1e3);
    // Rates are the inverse of times, so the helper's time is the divisor: 3.6 s / 4.0 s is 0.90.
    std::printf("  helper / in-process rate: %.2fx (target >= 0.90)\n", localTime / helperTime);

    // What one request's image archive costs to make and to take apart, as the
    // exchange does it (binary), and in the XML form the archives had before.
    TevFaceRecognizerImage::registerClass();
    // The empty deleter makes this a shared_ptr that frees nothing, because record already keeps
    // the image. It must not be used after record is gone.
    auto shared = std::shared_ptr<TevFaceRecognizerImage>(record.get(), [](TevFaceRecognizerImage*) {});
    auto binary = pf::KeyedArchiver::archivedDataWithRootObject(pf::Value(shared));
    // Each step passes an earlier error on, so testing binary and xml below covers the property
    // list too and makes *plist valid in the loop.
    auto plist = binary ? pf::PropertyList::read(*binary) : pf::Result<pf::Value>(binary.error());
    auto xml = plist ? pf::PropertyList::writeXML(*plist) : pf::Result<pf::Data>(plist.error());
    if (binary && xml) {
        const int n = 20;
        for (const bool isBinary : {true, false}) {
            std::size_t size = 0;
            const double c0 = now();
            for (int i = 0; i < n; ++i) {
                // The binary round archives the object anew each time; the XML round writes the
                // property list read from that same archive.
                auto data = isBinary ? pf::KeyedArchiver::archivedDataWithRootObject(pf::Value(shared))
                                     : pf::PropertyList::writeXML(*plist);
                size = data ? data->size() : 0;
                if (data)
                    (void)pf::KeyedUnarchiver::unarchivedObjectOfClass_fromData<TevFaceRecognizerImage>(
                        TevFaceRecognizerImage::kClassName, *data);
            }
            std::printf("  image archive, %s form: %zu bytes, %.2f ms to write and read\n", isBinary ? "binary" : "XML",
                        size, (now() - c0) / n * 1e3);
        }
    }

    // One face would leave nothing to compare it with: the loop at the end pairs blob 0 with the
    // others.
    if (!faces || faces->faceCount() < 2) {
        std::fprintf(stderr, "fewer than two faces found\n");
        return 1;
    }
    const double e0 = now();
    auto blobs = client->extractFeaturePointDatasInImage_withFaces(image, *faces);
    std::printf("feature extraction of %d faces: %.3f s\n", faces->faceCount(), now() - e0);
    if (!blobs) {
        std::fprintf(stderr, "no features\n");
        return 1;
    }
    double sum = 0;
    const double p0 = now();
    // Blob 0 is the reference and the probes go round the rest: with 4 blobs, i = 0, 1, 2, 3 takes
    // 1, 2, 3, 1, never 0 itself. The divisor size() - 1 needs at least two blobs.
    for (int i = 0; i < pairs; ++i)
        sum += client->pairFacesWithRefData_probeData((*blobs)[0], (*blobs)[1 + i % (blobs->size() - 1)]);
    const double pt = now() - p0;
    std::printf("comparison: %d pairs in %.3f s: %.0f pairs/s (mean score %.3f, blob %zu bytes)\n", pairs, pt,
                pairs / pt, sum / pairs, (*blobs)[0].size());
    return 0;
}
