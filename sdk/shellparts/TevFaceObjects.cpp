/*
 * Serialises the calls to a face helper: a detector or recognizer locks, asks its holder for the
 * lazily launched client and keeps the lock until the helper has answered.
 */
#include "sdk/shellparts/TevFaceObjects.h"

TevFaceHelperHolder::~TevFaceHelperHolder() { releaseClient(); }

// Takes no lock itself, because the callers below already hold lock_ and a std::mutex cannot be
// locked twice by one thread.
TevKlfClient* TevFaceHelperHolder::client()
{
    if (client_ || failed_)
        return client_.get();
    if (auto manager = TevKlfManager::sharedManager())
        client_ = manager->launchClient();
    // A failed launch is remembered, so later calls answer null without a new attempt until
    // releaseClient clears the flag.
    failed_ = !client_;
    return client_.get();
}

bool TevFaceHelperHolder::hasClient() const
{
    std::lock_guard<std::mutex> g(lock_);
    return client_ != nullptr;
}

void TevFaceHelperHolder::releaseClient()
{
    // Declared outside the locked block so that the client is destroyed after lock_ is free again.
    std::unique_ptr<TevKlfClient> old;
    {
        std::lock_guard<std::mutex> g(lock_);
        old.swap(client_);
        failed_ = false;
    }
}

std::shared_ptr<TevFaceDetectionResult> TevFaceDetector::detectFacesInImage(const TevFaceRecognizerImage& image)
{
    std::lock_guard<std::mutex> g(lock_);
    TevKlfClient* c = client();
    return c ? c->detectFacesInImage(image) : nullptr;
}

std::optional<std::vector<pf::Data>>
TevFaceRecognizer::extractFeaturePointDatasInImage_withFaces(const TevFaceRecognizerImage& image,
                                                             const TevFaceDetectionResult& faces)
{
    std::lock_guard<std::mutex> g(lock_);
    TevKlfClient* c = client();
    if (!c)
        return std::nullopt;
    return c->extractFeaturePointDatasInImage_withFaces(image, faces);
}

double TevFaceRecognizer::pairFacesWithRefData_probeData(const pf::Data& ref, const pf::Data& probe)
{
    std::lock_guard<std::mutex> g(lock_);
    TevKlfClient* c = client();
    return c ? c->pairFacesWithRefData_probeData(ref, probe) : 0.0;
}
