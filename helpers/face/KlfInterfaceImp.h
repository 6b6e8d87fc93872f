// KlfInterfaceImp: the face helper's vended object. Every argument is a file path
// chosen by the client inside the helper's working folder; every result is a flag
// or a score. Images and face records arrive as keyed archives of
// TevFaceRecognizerImage and TevFaceDetectionResult; features leave as a keyed
// archive of an array of data objects (one per face, in face order) and come back
// as raw feature files. A failed detection or extraction removes its result file;
// a failed write removes nothing. A path outside the working folder is refused
// like an unreadable file and nothing outside is removed.
#pragma once

#include "helpers/face/KlfFaceDetector.h"
#include "helpers/face/KlfFaceRecognizer.h"
#include "sdk/helperipc/KlfProtocol.h"
#include "sdk/helperipc/KlfWorkingFolder.h"

#include "platform/DistributedObjects.h"

#include <memory>
#include <string>

class KlfInterfaceImp {
public:
    static constexpr const char* kBundleIdentifier = kKlfBundleIdentifier;
    // Archives and feature files larger than this are not read.
    static constexpr std::size_t kMaxArchiveBytes = 512u << 20;
    static constexpr std::size_t kMaxFeatureBytes = 16u << 20;

    explicit KlfInterfaceImp(KlfWorkingFolder folder, KlfFaceKit& kit = KlfFaceKit::defaultKit());

    bool detectFacesInImageWithArchiveFile_resultFile(const std::string& archiveFile, const std::string& resultFile);
    bool extractFeaturePointDatasInImageWithArchiveFile_faceDetectFile_resultFile(const std::string& archiveFile,
                                                                                  const std::string& faceDetectFile,
                                                                                  const std::string& resultFile);
    bool extractFeaturePointDatasInImageEachWithArchiveFile_faceDetectFile_resultFile(
        const std::string& archiveFile, const std::string& faceDetectFile, const std::string& resultFile);
    double pairFacesWithRefDataFile_proveDataFile(const std::string& refDataFile, const std::string& proveDataFile);

    KlfFaceDetector* detector() const { return detector_.get(); }
    KlfFaceRecognizer* recognizer() const { return recognizer_.get(); }

    // The methods above as a root object to vend.
    std::shared_ptr<pf::RemoteObject> remoteObject();

private:
    bool extract(const std::string& archiveFile, const std::string& faceDetectFile, const std::string& resultFile,
                 bool each);
    // Files of the working folder, opened beneath it (see KlfWorkingFolder).
    std::shared_ptr<TevFaceRecognizerImage> readImage(const std::string& path) const;
    void removeResult(const std::string& path) const;
    bool writeResult(const pf::Value& root, const std::string& path) const;

    KlfWorkingFolder folder_;
    std::unique_ptr<KlfFaceDetector> detector_;
    std::unique_ptr<KlfFaceRecognizer> recognizer_;
};
