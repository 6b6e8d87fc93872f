/*
 * Fetches a signed manifest, compares its version with the running program's, downloads the image
 * it names and hands that to an installer callback. doUpdateSoftware drives the whole path: it
 * uses the manifest kept by an earlier check or makes the check itself, then calls downloadImage
 * and programBelongsToPackage before the installer. The manifest is kept only after fetchManifest
 * has passed its signature, product and field checks, and the image path only after the digest
 * matches. Failures inside the steps travel back as pf::Error; the alerts are shown by the check
 * and by doUpdateSoftware.
 */
#include "sdk/update/ZRUpdate.h"

#include "platform/Digest.h"
#include "platform/FileManager.h"
#include "platform/Folders.h"
#include "platform/PropertyList.h"
#include "platform/Task.h"
#include "platform/Workspace.h"
#include "platform/net/URLConnection.h"
#include "platform/net/WebError.h"
#include "sdk/core/ZRFormatString.h"
#include "sdk/core/ZRInformation.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/ui/ZRAlertDialogController.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr std::int64_t kDefaultMaxImageBytes = 4ll * 1024 * 1024 * 1024;

// canonical follows the link to the running executable; on failure it gives an empty path, so
// callers must be ready for an empty string.
std::string ownProgramPath()
{
    std::error_code ec;
    return fs::canonical("/proc/self/exe", ec).string();
}

bool isHexDigest(const std::string& s)
{
    return s.size() == 64 && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isxdigit(c); });
}

std::string lower(std::string s)
{
    for (auto& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A private folder for the fetched manifest and signature.
struct ScratchFolder {
    std::string path;
    ScratchFolder()
    {
        // mkdtemp writes the final name over the six X's in place, so pattern holds the created
        // path afterwards. On failure path stays empty, which fetchManifest tests and the
        // destructor skips.
        std::string pattern = fs::temp_directory_path().string() + "/lumio-update-XXXXXX";
        if (mkdtemp(pattern.data()))
            path = pattern;
    }
    ~ScratchFolder()
    {
        std::error_code ec;
        if (!path.empty())
            fs::remove_all(path, ec);
    }
};

bool writeFile(const std::string& path, const pf::Data& data)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    // Flushing before the test brings out write errors that buffering would hide, such as a full
    // disk; gpgv reads the file next.
    return bool(out.flush());
}

std::string fileDigest(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    pf::Digest digest(pf::DigestAlgorithm::Sha256);
    std::vector<char> buffer(1 << 16);
    while (in) {
        in.read(buffer.data(), std::streamsize(buffer.size()));
        // The last read usually comes up short and sets the stream's fail state, yet its bytes
        // still count: gcount says how many of the 65536 were filled.
        digest.update(buffer.data(), std::size_t(in.gcount()));
    }
    return pf::Digest::hex(digest.finish());
}

} // namespace

ZRUpdate::ZRUpdate() : ZRUpdate(pf::UserDefaults::standardUserDefaults()) {}

ZRUpdate::ZRUpdate(pf::UserDefaults& defaults) : defaults_(defaults) {}

bool ZRUpdate::isConfigured(const pf::UserDefaults& defaults)
{
    return !defaults.optionalStringForKey(kZRUpdateManifestURLKey).value_or("").empty();
}

bool ZRUpdate::checkTargetSoftwaresAreRunning()
{
    const std::string self = ownProgramPath();
    const pid_t me = getpid();
    for (const auto& app : pf::Workspace::sharedWorkspace().runningApplications())
        if (app.processIdentifier != me && !self.empty() && app.executablePath == self)
            return false;
    return true;
}

std::string ZRUpdate::setting(const char* key) const
{
    return pf::expandTilde(defaults_.optionalStringForKey(key).value_or(""));
}

double ZRUpdate::timeout() const
{
    const double t = defaults_.doubleForKey(kZRUpdateTimeoutKey);
    return t > 0 ? t : 30.0;
}

int ZRUpdate::compareVersions(const std::string& a, const std::string& b)
{
    // Reads leading dot-separated numbers and stops at the first thing that is not one: "1.2b3"
    // gives {1, 2}, and an empty text gives an empty list.
    auto parts = [](const std::string& v) {
        std::vector<long> out;
        const char* p = v.data();
        const char* end = p + v.size();
        while (p < end) {
            long n = 0;
            auto r = std::from_chars(p, end, n);
            if (r.ec != std::errc())
                break;
            out.push_back(n);
            p = r.ptr;
            if (p < end && *p == '.')
                ++p;
            else
                break;
        }
        return out;
    };
    auto x = parts(a), y = parts(b);
    const std::size_t n = std::max(x.size(), y.size());
    // Padding with zeros makes 1.2 equal to 1.2.0. The vectors then compare number by number, so
    // 1.2.10 is above 1.2.9 although it sorts lower as text.
    x.resize(n, 0);
    y.resize(n, 0);
    return x < y ? -1 : (x == y ? 0 : 1);
}

pf::Result<ZRUpdateManifest> ZRUpdate::fetchManifest()
{
    const std::string address = defaults_.optionalStringForKey(kZRUpdateManifestURLKey).value_or("");
    if (address.empty())
        return pf::Error{pf::URLErrorBadURL, "no update address is set"};
    if (address.rfind("https://", 0) != 0)
        return pf::Error{pf::URLErrorUnsupportedURL, "the update address is not https: " + address};
    const std::string keyring = setting(kZRUpdateKeyringKey);
    if (keyring.empty() || !fs::is_regular_file(keyring))
        return pf::Error{-1, "no update keyring"};

    pf::URLRequestOptions options;
    options.timeout = timeout();
    options.httpsOnly = true;
    options.extraTrustedCAFile = setting(kZRUpdateCAFileKey);
    options.maxBodySize = std::size_t(kMaxManifestBytes);
    auto manifest = pf::sendSynchronousRequest(address, "GET", options);
    if (!manifest)
        return manifest.error();
    if (manifest->statusCode != 200)
        return pf::Error{pf::URLErrorBadServerResponse, "the update server answered " + std::to_string(manifest->statusCode)};
    options.maxBodySize = std::size_t(kMaxSignatureBytes);
    auto signature = pf::sendSynchronousRequest(address + ".sig", "GET", options);
    if (!signature)
        return signature.error();
    if (signature->statusCode != 200)
        return pf::Error{pf::URLErrorBadServerResponse, "no signature of the manifest"};

    // Nothing of the manifest is read before its signature holds.
    ScratchFolder scratch;
    if (scratch.path.empty())
        return pf::Error{-1, "no temporary folder"};
    const std::string plist = scratch.path + "/manifest.plist", sig = plist + ".sig";
    if (!writeFile(plist, manifest->body) || !writeFile(sig, signature->body))
        return pf::Error{-1, "cannot keep the manifest"};
    pf::Task gpgv;
    gpgv.setLaunchPath("/usr/bin/gpgv");
    // gpgv takes the detached signature first, then the file it signs. Only its exit is looked at,
    // since all its output goes to null.
    gpgv.setArguments({"--quiet", "--keyring", keyring, "--", sig, plist});
    gpgv.setStandardInput(pf::Task::Stream::Null);
    gpgv.setStandardOutput(pf::Task::Stream::Null);
    gpgv.setStandardError(pf::Task::Stream::Null);
    if (!gpgv.launch())
        return pf::Error{-1, "gpgv cannot be started"};
    if (!gpgv.waitUntilExitWithTimeout(timeout())) {
        gpgv.terminate();
        return pf::Error{pf::URLErrorTimedOut, "gpgv did not answer"};
    }
    // A process killed by a signal counts as a failure too; only a normal exit with status 0
    // accepts the signature.
    if (gpgv.terminationReason() != pf::Task::TerminationReason::Exit || gpgv.terminationStatus() != 0)
        return pf::Error{-1, "the manifest's signature does not hold"};

    auto value = pf::PropertyList::readXML(
        std::string_view(reinterpret_cast<const char*>(manifest->body.data()), manifest->body.size()));
    if (!value || !value->isDictionary())
        return pf::Error{-1, "the manifest is not a property list"};
    auto field = [&](const char* key) {
        // A value that is not a string becomes an empty one, which the checks below refuse for
        // version, image, sha256 and package; volume may stay empty.
        const pf::Value& v = (*value)[key];
        return v.isString() ? v.stringValue() : std::string();
    };
    // The values follow the member order of ZRUpdateManifest; all are strings, so a swap would
    // compile unnoticed.
    ZRUpdateManifest m{field("product"), field("version"), field("image"), lower(field("sha256")), field("volume"),
                       field("package")};
    if (m.product != TevApplicationName)
        return pf::Error{-1, "the manifest is for another product: " + m.product};
    if (m.version.empty() || m.imageURL.rfind("https://", 0) != 0 || !isHexDigest(m.sha256) || m.package.empty())
        return pf::Error{-1, "the manifest lacks a field"};
    return m;
}

bool ZRUpdate::needUpdateSoftware_isTimeout_tryCount_showAlertWhenError(bool* isTimeout, bool* failed, int tryCount,
                                                                       bool showAlertWhenError)
{
    if (isTimeout)
        *isTimeout = false;
    if (failed)
        *failed = false;
    // A check that fails must not leave an older manifest behind, since doUpdateSoftware skips its
    // own check when one is present.
    manifest_.reset();
    if (!isConfigured(defaults_))
        return false;
    pf::Result<ZRUpdateManifest> got = pf::Error{-1, "not tried"};
    // Only a timeout is tried again; any other error ends the loop. A tryCount of 0 or less still
    // gives one attempt, so the "not tried" error is never reported.
    for (int i = 0; i < std::max(1, tryCount); ++i) {
        got = fetchManifest();
        if (got || got.error().code != pf::URLErrorTimedOut)
            break;
    }
    if (!got) {
        if (isTimeout)
            *isTimeout = got.error().code == pf::URLErrorTimedOut;
        if (failed)
            *failed = true;
        if (showAlertWhenError)
            alert("IDGM_KL3_UPDATE_CHECK_FAILED", got.error().message);
        return false;
    }
    // Kept even when its version is not newer, which is why doUpdateSoftware compares again.
    manifest_ = *got;
    return compareVersions(manifest_->version, ZRInformation::getInformationObject()
                                                   ? ZRInformation::getInformationObject()->getVersion()
                                                   : std::string("0")) > 0;
}

pf::Result<std::string> ZRUpdate::downloadImage(const ZRUpdateManifest& m)
{
    std::string folder = setting(kZRUpdateDownloadFolderKey);
    if (folder.empty())
        folder = pf::folderPath(pf::FolderKind::Downloads);
    std::error_code ec;
    fs::create_directories(folder, ec);
    // Cuts query and fragment before taking the last path part: dl/app.img?x=1 gives app.img.
    // Without either mark, find_first_of gives npos and substr keeps the whole address.
    std::string name = fs::path(m.imageURL.substr(0, m.imageURL.find_first_of("?#"))).filename().string();
    if (name.empty() || name == "." || name == "..")
        name = m.package + "-" + m.version + ".img";
    const std::string path = folder + "/" + name;
    pf::URLRequestOptions options;
    // An image gets at least ten minutes: the default of 30 seconds becomes 600, a setting of 900
    // stays 900.
    options.timeout = std::max(timeout(), 600.0);
    options.httpsOnly = true;
    options.extraTrustedCAFile = setting(kZRUpdateCAFileKey);
    const std::int64_t cap = defaults_.integerForKey(kZRUpdateMaxImageBytesKey);
    options.maxBodySize = std::size_t(cap > 0 ? cap : kDefaultMaxImageBytes);
    options.destinationFile = path;
    auto got = pf::sendSynchronousRequest(m.imageURL, "GET", options);
    if (!got)
        return got.error();
    if (got->statusCode != 200)
        return pf::Error{pf::URLErrorBadServerResponse, "the update server answered " + std::to_string(got->statusCode)};
    // An unreadable file gives an empty digest, which also fails here. The mismatching file is
    // removed, so it cannot be taken for a good image later.
    if (fileDigest(path) != m.sha256) {
        fs::remove(path, ec);
        return pf::Error{-1, "the downloaded image does not match its digest"};
    }
    return path;
}

bool ZRUpdate::programBelongsToPackage(const std::string& program, const std::string& package) const
{
    std::error_code ec;
    const std::string real = fs::canonical(program, ec).string();
    // An unresolvable program path must end here; an empty real could otherwise equal an empty
    // line of the list below.
    if (ec || real.empty() || package.empty())
        return false;
    std::string admin = setting(kZRUpdateDpkgAdminDirKey);
    if (admin.empty())
        admin = "/var/lib/dpkg";
    // dpkg's list of the package's files, one path a line.
    std::ifstream list(admin + "/info/" + package + ".list");
    // Some list names carry an architecture and need a search: for package foo, foo:amd64.list
    // matches, while foobar.list does not because of the colon. If the folder cannot be read, the
    // loop has no entries and the answer is false.
    if (!list) {
        std::ifstream archList;
        for (const auto& entry : fs::directory_iterator(admin + "/info", ec)) {
            const std::string file = entry.path().filename().string();
            if (file.rfind(package + ":", 0) == 0 && file.size() > 5 && file.substr(file.size() - 5) == ".list") {
                // A successful open clears the failure left by the first try, so the test after
                // the loop sees this file.
                list.open(entry.path());
                break;
            }
        }
        if (!list)
            return false;
    }
    for (std::string line; std::getline(list, line);) {
        if (line == real)
            return true;
        // dpkg records the path it unpacked; a link on the way may lead to the real one.
        if (!line.empty() && fs::canonical(line, ec).string() == real && !ec)
            return true;
    }
    return false;
}

void ZRUpdate::alert(const std::string& id, const std::string& detail) const
{
    ZRAlertDialogController a;
    if (!detail.empty())
        a.setInformativeText(detail);
    a.doAlert(id);
}

void ZRUpdate::doUpdateSoftware()
{
    outcome_ = Outcome::None;
    imagePath_.clear();
    // A manifest from an earlier check spares a second fetch. Otherwise one attempt is made, and
    // its error alert is shown inside the check, so the CheckFailed branch adds none.
    if (!manifest_) {
        bool failed = false;
        const bool newer = needUpdateSoftware_isTimeout_tryCount_showAlertWhenError(nullptr, &failed, 1, true);
        if (failed) {
            outcome_ = Outcome::CheckFailed;
            return;
        }
        if (!newer) {
            outcome_ = Outcome::NoUpdate;
            alert("IDGM_KL3_UPDATE_NO_NEWER_VERSION");
            return;
        }
    } else if (compareVersions(manifest_->version, ZRInformation::getInformationObject()
                                                       ? ZRInformation::getInformationObject()->getVersion()
                                                       : std::string("0")) <= 0) {
        outcome_ = Outcome::NoUpdate;
        alert("IDGM_KL3_UPDATE_NO_NEWER_VERSION");
        return;
    }
    auto image = downloadImage(*manifest_);
    if (!image) {
        outcome_ = Outcome::DownloadFailed;
        alert("IDGM_KL3_UPDATE_DOWNLOAD_FAILED", image.error().message);
        return;
    }
    imagePath_ = *image;
    if (!programBelongsToPackage(ownProgramPath(), manifest_->package) || !installer_) {
        outcome_ = Outcome::Downloaded;
        alert("IDGM_KL3_UPDATE_NOT_INSTALLED_COPY", imagePath_);
        return;
    }
    const int installed = installer_(imagePath_, *manifest_);
    // The installer's 0 and 1 both count as installed; only negative results are failures.
    outcome_ = installed >= 0 ? Outcome::Installed : Outcome::InstallFailed;
    alert(installed >= 0 ? "IDGM_KL3_UPDATE_INSTALLED" : "IDGM_KL3_UPDATE_INSTALL_FAILED");
}
