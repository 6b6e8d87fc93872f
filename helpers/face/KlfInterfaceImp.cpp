/*
 * Carries out face detection, feature extraction and comparison on files: a request reads its
 * inputs from the working folder, runs an engine, and either writes an archive and answers a flag
 * or returns a score. Detection has to come before extraction, which reads the face records that
 * detection wrote. The folder and the two engines are set up in the constructor and shared by the
 * requests. An engine that did not start is left null and makes its requests fail, not the
 * construction. remoteObject puts the public operations behind methods that take strings.
 */
#include "helpers/face/KlfInterfaceImp.h"

#include "platform/KeyedArchive.h"
#include "platform/FileManager.h"
#include "sdk/helperipc/ZRExchangeFile.h"

#include <cstdio>

KlfInterfaceImp::KlfInterfaceImp(KlfWorkingFolder folder, KlfFaceKit& kit)
    : folder_(std::move(folder)), detector_(KlfFaceDetector::init(kit)), recognizer_(KlfFaceRecognizer::init(kit))
{
    // Both record classes are registered before any request can decode or encode an archive of
    // them.
    TevFaceRecognizerImage::registerClass();
    TevFaceDetectionResult::registerClass();
}

// A file that can't be read and an archive that doesn't decode to an image record both come back
// as null, so callers have a single failure to handle.
std::shared_ptr<TevFaceRecognizerImage> KlfInterfaceImp::readImage(const std::string& path) const
{
    auto data = folder_.readFile(path, kMaxArchiveBytes);
    if (!data)
        return nullptr;
    pf::KeyedUnarchiver::Limits limits;
    // The decoder gets the same bound as the file read, 512 << 20 = 536870912 bytes, so the two
    // limits agree.
    limits.maxBytes = kMaxArchiveBytes;
    auto r = pf::KeyedUnarchiver::unarchivedObjectOfClass_fromData<TevFaceRecognizerImage>(
        TevFaceRecognizerImage::kClassName, *data, limits);
    return r ? *r : nullptr;
}

void KlfInterfaceImp::removeResult(const std::string& path) const
{
    folder_.removeFile(path);
}

bool KlfInterfaceImp::writeResult(const pf::Value& root, const std::string& path) const
{
    // False covers both an archive that could not be built, in which case no write is tried, and a
    // write that failed.
    auto data = pf::KeyedArchiver::archivedDataWithRootObject(root);
    return data && folder_.writeFile(path, *data).ok();
}

bool KlfInterfaceImp::detectFacesInImageWithArchiveFile_resultFile(const std::string& archiveFile,
                                                                    const std::string& resultFile)
{
    const std::string& result = resultFile;
    // The result path is checked before any input is read. One that doesn't resolve ends the
    // request here, with nothing written or removed.
    if (folder_.resolve(result).empty())
        return false;
    auto image = readImage(archiveFile);
    std::shared_ptr<TevFaceDetectionResult> faces;
    // No image, no detector and a failed detection all leave faces null and share the removal
    // below. A picture without faces is no failure: it yields a record with count 0, which is
    // written.
    if (image && detector_)
        faces = detector_->detectFacesInImage(image.get());
    if (!faces) {
        removeResult(result);
        return false;
    }
    return writeResult(pf::Value(faces), result);
}

// Shared body of the two extraction requests; each picks one engine call per face instead of the
// batched route. The checks and the result file are handled alike for both.
bool KlfInterfaceImp::extract(const std::string& archiveFile, const std::string& faceDetectFile,
                              const std::string& resultFile, bool each)
{
    const std::string& result = resultFile;
    if (folder_.resolve(result).empty())
        return false;
    // Stays null when the face file can't be read or decoded. That needs no branch of its own,
    // because the recogniser returns nothing for null faces and the result file is then removed.
    std::shared_ptr<TevFaceDetectionResult> faces;
    if (auto detect = folder_.readFile(faceDetectFile, kMaxArchiveBytes)) {
        auto r = pf::KeyedUnarchiver::unarchivedObjectOfClass_fromData<TevFaceDetectionResult>(
            TevFaceDetectionResult::kClassName, *detect);
        if (r)
            faces = *r;
    }
    auto image = readImage(archiveFile);
    if (!image || !recognizer_) {
        removeResult(result);
        return false;
    }
    auto blobs = each ? recognizer_->extractFeaturePointDatasInImageEach_withFaces(image.get(), faces.get())
                      : recognizer_->extractFeaturePointDatasInImage_withFaces(image.get(), faces.get());
    if (!blobs) {
        removeResult(result);
        return false;
    }
    // Empty blobs are archived as well, so element i of the array belongs to face i.
    pf::Array array;
    array.reserve(blobs->size());
    for (pf::Data& b : *blobs)
        array.emplace_back(std::move(b));
    return writeResult(pf::Value(std::move(array)), result);
}

bool KlfInterfaceImp::extractFeaturePointDatasInImageWithArchiveFile_faceDetectFile_resultFile(
    const std::string& archiveFile, const std::string& faceDetectFile, const std::string& resultFile)
{
    return extract(archiveFile, faceDetectFile, resultFile, false);
}

bool KlfInterfaceImp::extractFeaturePointDatasInImageEachWithArchiveFile_faceDetectFile_resultFile(
    const std::string& archiveFile, const std::string& faceDetectFile, const std::string& resultFile)
{
    return extract(archiveFile, faceDetectFile, resultFile, true);
}

double KlfInterfaceImp::pairFacesWithRefDataFile_proveDataFile(const std::string& refDataFile,
                                                               const std::string& proveDataFile)
{
    if (!recognizer_)
        return 0.0;
    // An unreadable file turns into empty data, so the request still answers with a score. The
    // read limit of 16 << 20 = 16777216 bytes keeps the sizes within the 32-bit casts below.
    auto read = [&](const std::string& path) { return folder_.readFile(path, kMaxFeatureBytes).valueOr(pf::Data{}); };
    const pf::Data ref = read(refDataFile);
    const pf::Data probe = read(proveDataFile);
    const float score = recognizer_->pairFacesWithRefBytes_refLength_probeBytes_probeLength(
        ref.data(), static_cast<std::int32_t>(ref.size()), probe.data(), static_cast<std::int32_t>(probe.size()));
    return static_cast<double>(score);
}

std::shared_ptr<pf::RemoteObject> KlfInterfaceImp::remoteObject()
{
    auto root = std::make_shared<pf::RemoteObject>();
    // Demands exactly n arguments, all of them strings. On false, out may already hold some of
    // them, so callers must not use it.
    auto strings = [](const pf::RemoteArguments& a, std::size_t n, std::vector<std::string>& out) {
        if (a.size() != n)
            return false;
        for (const pf::RemoteValue& v : a) {
            auto s = v.toString();
            if (!s)
                return false;
            out.push_back(*s);
        }
        return true;
    };
    // Malformed arguments are answered with an error, which a client can tell from the plain false
    // of a request that failed.
    auto bad = [] { return pf::Error::withMessage("the arguments are file paths"); };
    // The handlers hold this as a bare pointer, so the object must outlive the root object
    // returned here. They index s without a check because strings has already enforced the count.
    root->addMethod("detectFacesInImageWithArchiveFile_resultFile",
                    [this, strings, bad](const pf::RemoteArguments& a) -> pf::Result<pf::RemoteValue> {
                        std::vector<std::string> s;
                        if (!strings(a, 2, s))
                            return bad();
                        return pf::RemoteValue(detectFacesInImageWithArchiveFile_resultFile(s[0], s[1]));
                    });
    root->addMethod("extractFeaturePointDatasInImageWithArchiveFile_faceDetectFile_resultFile",
                    [this, strings, bad](const pf::RemoteArguments& a) -> pf::Result<pf::RemoteValue> {
                        std::vector<std::string> s;
                        if (!strings(a, 3, s))
                            return bad();
                        return pf::RemoteValue(
                            extractFeaturePointDatasInImageWithArchiveFile_faceDetectFile_resultFile(s[0], s[1], s[2]));
                    });
    root->addMethod("extractFeaturePointDatasInImageEachWithArchiveFile_faceDetectFile_resultFile",
                    [this, strings, bad](const pf::RemoteArguments& a) -> pf::Result<pf::RemoteValue> {
                        std::vector<std::string> s;
                        if (!strings(a, 3, s))
                            return bad();
                        return pf::RemoteValue(extractFeaturePointDatasInImageEachWithArchiveFile_faceDetectFile_resultFile(
                            s[0], s[1], s[2]));
                    });
    root->addMethod("pairFacesWithRefDataFile_proveDataFile",
                    [this, strings, bad](const pf::RemoteArguments& a) -> pf::Result<pf::RemoteValue> {
                        std::vector<std::string> s;
                        if (!strings(a, 2, s))
                            return bad();
                        return pf::RemoteValue(pairFacesWithRefDataFile_proveDataFile(s[0], s[1]));
                    });
    return root;
}
