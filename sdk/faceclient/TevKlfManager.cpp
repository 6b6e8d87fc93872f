/*
 * Launches helper processes and trades data with them through files. A launch fills a client with
 * the task, proxy and working folder of its helper, and the client's destructor ends that helper.
 * An image operation reserves its files, archives the inputs, sends the paths over the proxy,
 * reads the result file if the helper answered true, and unlinks the files whether or not it
 * succeeded. A pair comparison does the same with raw feature data, but its score comes back in
 * the answer itself. The shared manager and its release flag are guarded by one global mutex.
 */
#include "sdk/faceclient/TevKlfManager.h"
#include "sdk/faceclient/TevFeaturePointRun.h"

#include "platform/Bundle.h"
#include "platform/KeyedArchive.h"
#include "sdk/helperipc/KlfProtocol.h"
#include "sdk/helperipc/ZRExchangeFile.h"
#include "sdk/helperipc/ZRHelperProcess.h"
#include "sdk/helperipc/ZRUtilsKillAppProcess.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

std::mutex gMutex;
std::shared_ptr<TevKlfManager> gManager;
// Nothing here clears this flag, so a release holds for the rest of the process.
bool gReleased = false;

} // namespace

TevKlfClient::TevKlfClient() = default;

TevKlfClient::~TevKlfClient()
{
    // The proxy is dropped first, while the process behind it has not yet been told to end.
    klf_.reset();
    ZRHelperProcess::end(task_, workingDirectory_, fileManager_);
}

std::string TevKlfClient::newFile(const std::string& base)
{
    // Picking a free name and creating the file must be one step, or two threads could pick the
    // same name.
    std::lock_guard<std::mutex> guard(lock_);
    const std::string p = fileManager_.stringByAppendingUniquePathComponent_startNumber(workingDirectory_, base, 0);
    if (p.empty())
        return {};
    // O_EXCL makes the open fail if the name already exists, and O_NOFOLLOW refuses a link in its
    // place. The empty file left behind reserves the name, and mode 0600 keeps it to this user.
    const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return {};
    ::close(fd);
    return p;
}

std::optional<pf::RemoteValue> TevKlfClient::call(const std::string& method, const pf::RemoteArguments& args)
{
    if (!klf_)
        return std::nullopt;
    // The timeout is read once per call, so a change made from another thread takes effect with
    // the next call.
    auto r = klf_->call(method, args, callTimeout_.load());
    if (!r)
        return std::nullopt;
    return *r;
}

std::shared_ptr<TevFaceDetectionResult> TevKlfClient::detectFacesInImage(const TevFaceRecognizerImage& image)
{
    const std::string in = newFile("image.archive"), out = newFile("faces.archive");
    std::shared_ptr<TevFaceDetectionResult> faces;
    // The archiver wants a shared pointer, but the image belongs to the caller. The empty deleter
    // lends it out without freeing it, so this pointer must not be kept beyond the call.
    auto shared = std::shared_ptr<const TevFaceRecognizerImage>(&image, [](const TevFaceRecognizerImage*) {});
    if (!in.empty() && !out.empty() &&
        ZRArchiveToExchangeFile(pf::Value(std::const_pointer_cast<TevFaceRecognizerImage>(shared)), in)) {
        auto answer = call("detectFacesInImageWithArchiveFile_resultFile", {in, out});
        // No answer, an answer that is not a bool, and false all leave the result null.
        if (answer && answer->toBool().value_or(false)) {
            auto r = pf::KeyedUnarchiver::unarchivedObjectOfClass_fromFile<TevFaceDetectionResult>(
                TevFaceDetectionResult::kClassName, out);
            if (r)
                faces = *r;
        }
    }
    ::unlink(in.c_str());
    ::unlink(out.c_str());
    return faces;
}

std::optional<std::vector<pf::Data>> TevKlfClient::extractFeaturePointDatasInImage_withFaces(
    const TevFaceRecognizerImage& image, const TevFaceDetectionResult& faces, bool eachFace)
{
    const std::string in = newFile("image.archive"), detect = newFile("faces.archive"),
                      out = newFile("features.archive");
    std::optional<std::vector<pf::Data>> blobs;
    auto img = std::shared_ptr<TevFaceRecognizerImage>(const_cast<TevFaceRecognizerImage*>(&image),
                                                       [](TevFaceRecognizerImage*) {});
    auto fr = std::shared_ptr<TevFaceDetectionResult>(const_cast<TevFaceDetectionResult*>(&faces),
                                                      [](TevFaceDetectionResult*) {});
    if (!in.empty() && !detect.empty() && !out.empty() &&
        ZRArchiveToExchangeFile(pf::Value(img), in) && ZRArchiveToExchangeFile(pf::Value(fr), detect)) {
        const char* method = eachFace ? "extractFeaturePointDatasInImageEachWithArchiveFile_faceDetectFile_resultFile"
                                      : "extractFeaturePointDatasInImageWithArchiveFile_faceDetectFile_resultFile";
        auto answer = call(method, {in, detect, out});
        if (answer && answer->toBool().value_or(false)) {
            auto v = pf::KeyedUnarchiver::unarchivedObjectOfClasses_fromFile({}, out);
            // The result has no face numbers, so blob i belongs to face i only by position. A list
            // of another length cannot be matched and is refused whole.
            if (v && v->isArray() && v->arrayValue().size() == static_cast<std::size_t>(faces.faceCount())) {
                std::vector<pf::Data> list;
                bool ok = true;
                for (const pf::Value& e : v->arrayValue()) {
                    // One element that is not data spoils the whole list; an empty data element is
                    // accepted.
                    ok = ok && e.isData();
                    list.push_back(e.isData() ? e.dataValue() : pf::Data{});
                }
                if (ok)
                    blobs = std::move(list);
            }
        }
    }
    ::unlink(in.c_str());
    ::unlink(detect.c_str());
    ::unlink(out.c_str());
    return blobs;
}

double TevKlfClient::pairFacesWithRefData_probeData(const pf::Data& ref, const pf::Data& probe)
{
    const std::string a = newFile("ref.feature"), b = newFile("probe.feature");
    double score = 0.0;
    if (!a.empty() && !b.empty() && ZRWriteExchangeFile(a, ref) && ZRWriteExchangeFile(b, probe)) {
        auto answer = call("pairFacesWithRefDataFile_proveDataFile", {a, b});
        if (answer)
            score = answer->toDouble().value_or(0.0);
    }
    ::unlink(a.c_str());
    ::unlink(b.c_str());
    return score;
}

double TevKlfClient::bestPairScoreOfRun_withRun(const pf::Data& refRun, const pf::Data& probeRun)
{
    // The best starts at 0, so the result is never negative. Each pair costs one helper call and
    // two files: runs of 3 and 4 blobs make 12 calls, each with its own timeout.
    double best = 0.0;
    const std::vector<pf::Data> refs = TevFeaturePointRunBlobs(refRun), probes = TevFeaturePointRunBlobs(probeRun);
    for (const pf::Data& r : refs)
        for (const pf::Data& p : probes)
            best = std::max(best, pairFacesWithRefData_probeData(r, p));
    return best;
}

std::shared_ptr<TevKlfManager> TevKlfManager::sharedManager()
{
    std::lock_guard<std::mutex> lock(gMutex);
    if (!gManager && !gReleased)
        gManager = std::shared_ptr<TevKlfManager>(new TevKlfManager);
    return gManager;
}

void TevKlfManager::releaseSharedManager()
{
    // Declared before the lock, so it is destroyed after the lock is let go. If this was the last
    // reference, the manager's destructor then runs outside the mutex.
    std::shared_ptr<TevKlfManager> last;
    std::lock_guard<std::mutex> lock(gMutex);
    last = std::move(gManager);
    gReleased = true;
}

std::string TevKlfManager::klfPath() const
{
    auto main = pf::Bundle::mainBundle();
    return main ? main->pathForAuxiliaryExecutable("Klf") : std::string();
}

void TevKlfManager::terminateAllClients() const
{
    ZRUtilsKillAppProcessAtPath(klfPath());
}

std::unique_ptr<TevKlfClient> TevKlfManager::launchClient()
{
    const std::string path = klfPath();
    if (path.empty())
        return nullptr;
    TevFaceRecognizerImage::registerClass();
    TevFaceDetectionResult::registerClass();
    auto client = std::make_unique<TevKlfClient>();
    // fetch_add returns the old value, so the first client gets 1. In process 4321 its name ends
    // in ".p4321.client_1"; the process id keeps two programs apart and the counter keeps clients
    // of one program apart.
    const std::int64_t id = nextClientID_.fetch_add(1) + 1;
    client->clientName_ = std::string(kKlfBundleIdentifier) + ".p" + std::to_string(::getpid()) +
                          ".client_" + std::to_string(id);
    auto helper = ZRHelperProcess::launch(path, client->clientName_, client->fileManager_);
    if (!helper)
        return nullptr;
    client->task_ = helper->task;
    client->klf_ = helper->proxy;
    client->workingDirectory_ = helper->workingDirectory;
    return client;
}
