// ZRUpdate: looks for a newer version of the program and fetches it.
//
// The settings name an https address of an XML property list, the manifest:
// "product", "version", "image" (https address of the disk image), "sha256"
// (its digest, hex), "volume" (the image's volume name) and "package" (the
// Debian package on it). A detached signature lies beside it (the address
// plus ".sig") and gpgv checks it with the update keyring before any field is
// read. Only a newer version of this product counts. Without an address there
// is no check at all.
//
// doUpdateSoftware downloads the image into the download folder and checks its
// digest. It is installed (by the installer helper, through the installer
// the caller gives) only when this program's real path belongs to the
// manifest's package in dpkg's database; otherwise the image stays where it
// was downloaded and an alert says why nothing was installed.
#pragma once

#include "platform/Object.h"
#include "platform/Result.h"
#include "platform/UserDefaults.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// Settings keys.
inline constexpr const char* kZRUpdateManifestURLKey = "TevUDSoftwareUpdateManifestURL";
inline constexpr const char* kZRUpdateKeyringKey = "TevUDSoftwareUpdateKeyring";
inline constexpr const char* kZRUpdateCAFileKey = "TevUDSoftwareUpdateCAFile";
inline constexpr const char* kZRUpdateDownloadFolderKey = "TevUDSoftwareUpdateDownloadFolder";
inline constexpr const char* kZRUpdateDpkgAdminDirKey = "TevUDSoftwareUpdateDpkgAdminDir";
inline constexpr const char* kZRUpdateTimeoutKey = "TevUDSoftwareUpdateTimeout";
inline constexpr const char* kZRUpdateMaxImageBytesKey = "TevUDSoftwareUpdateMaxImageBytes";

struct ZRUpdateManifest {
    std::string product;
    std::string version;
    std::string imageURL;
    std::string sha256; // lower-case hex
    std::string volume;
    std::string package;
};

// Installs a verified image: 1 installed and a restart announced, 0 installed, -1 failed.
using ZRUpdateInstaller = std::function<int(const std::string& imagePath, const ZRUpdateManifest& manifest)>;

class ZRUpdate : public pf::Object {
public:
    std::string className() const override { return "ZRUpdate"; }

    ZRUpdate();
    explicit ZRUpdate(pf::UserDefaults& defaults);

    // Whether an update address is set (without one, nothing is checked).
    static bool isConfigured(const pf::UserDefaults& defaults);
    // YES when no other copy of this program runs, so its files may be replaced.
    static bool checkTargetSoftwaresAreRunning();

    // YES when the signed manifest offers a newer version of this product.
    // isTimeout: the server did not answer in time; failed: the check failed.
    // tryCount: attempts; showAlertWhenError: an error is shown in an alert.
    bool needUpdateSoftware_isTimeout_tryCount_showAlertWhenError(bool* isTimeout, bool* failed, int tryCount,
                                                                 bool showAlertWhenError);
    // Checks (when not checked yet), downloads, verifies and installs, with its own alerts.
    void doUpdateSoftware();

    // The window that asked (not retained).
    void setDelegate(pf::Object* delegate) { delegate_ = delegate; }
    pf::Object* delegate() const { return delegate_; }
    void setInstaller(ZRUpdateInstaller installer) { installer_ = std::move(installer); }

    // The steps, for their callers.
    pf::Result<ZRUpdateManifest> fetchManifest();
    // The verified image's path in the download folder.
    pf::Result<std::string> downloadImage(const ZRUpdateManifest& manifest);
    // Whether the real path of program belongs to package in dpkg's database.
    bool programBelongsToPackage(const std::string& program, const std::string& package) const;

    // What the last doUpdateSoftware did.
    enum class Outcome { None, NoUpdate, CheckFailed, DownloadFailed, Downloaded, Installed, InstallFailed };
    Outcome lastOutcome() const { return outcome_; }
    const std::string& lastImagePath() const { return imagePath_; }
    const std::optional<ZRUpdateManifest>& manifest() const { return manifest_; }

    // "1.2.10" against "1.2.9": negative, 0 or positive as a is older, equal, newer.
    static int compareVersions(const std::string& a, const std::string& b);
    static constexpr std::int64_t kMaxManifestBytes = 64 * 1024;
    static constexpr std::int64_t kMaxSignatureBytes = 16 * 1024;

private:
    pf::UserDefaults& defaults_;
    pf::Object* delegate_ = nullptr;
    ZRUpdateInstaller installer_;
    std::optional<ZRUpdateManifest> manifest_;
    Outcome outcome_ = Outcome::None;
    std::string imagePath_;
    std::string setting(const char* key) const;
    double timeout() const;
    void alert(const std::string& id, const std::string& detail = {}) const;
};
