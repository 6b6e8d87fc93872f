// TevFaceDetector and TevFaceRecognizer: the application's face objects.
//
// Each starts one face helper through the face client when first asked and
// keeps it until it is released (the helper then ends). Calls are serialised;
// a helper that cannot be started answers nothing (no faces, no features, 0).
#pragma once

#include "sdk/faceclient/TevKlfManager.h"

#include "platform/Object.h"

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class TevFaceHelperHolder {
public:
    virtual ~TevFaceHelperHolder();
    // The running helper, started on first use; null when it cannot run.
    TevKlfClient* client();
    bool hasClient() const;
    void releaseClient();

protected:
    mutable std::mutex lock_;

private:
    std::unique_ptr<TevKlfClient> client_;
    bool failed_ = false;
};

class TevFaceDetector : public pf::Object, public TevFaceHelperHolder {
public:
    std::string className() const override { return "TevFaceDetector"; }
    std::shared_ptr<TevFaceDetectionResult> detectFacesInImage(const TevFaceRecognizerImage& image);
};

class TevFaceRecognizer : public pf::Object, public TevFaceHelperHolder {
public:
    std::string className() const override { return "TevFaceRecognizer"; }
    std::optional<std::vector<pf::Data>> extractFeaturePointDatasInImage_withFaces(const TevFaceRecognizerImage& image,
                                                                                 const TevFaceDetectionResult& faces);
    double pairFacesWithRefData_probeData(const pf::Data& ref, const pf::Data& probe);
};
