// The update check and download against a real HTTPS server on 127.0.0.1, its test
// CA trusted by the setting, manifests signed by a test key and checked by gpgv.
#include "sdk/update/ZRUpdate.h"

#include "platform/Digest.h"
#include "platform/testing/LocalHTTPSServer.h"
#include "platform/testing/ModalScript.h"
#include "platform/testing/TestSigningKey.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Application.h"
#include "sdk/core/ZRInformation.h"
#include "sdk/core/ZRLocalize.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using pf::testing::LocalHTTPSServer;
using pf::testing::TestCertificateAuthority;
using pf::testing::TestSigningKey;

namespace {

// mkdtemp replaces the six X characters in place, so the pattern has to sit in a writable string
// and not in a literal.
std::string tempFolder()
{
    std::string pattern = fs::temp_directory_path().string() + "/zrupdate-XXXXXX";
    return mkdtemp(pattern.data());
}

// Gives the digest as hex text, the form in which the manifest's sha256 field carries it.
std::string sha256Of(const std::string& text)
{
    return pf::Digest::hex(pf::Digest::of(pf::DigestAlgorithm::Sha256, text));
}

// The defaults describe a good update, so a test row names just the field it breaks. An empty
// image or sha256 is filled in by publish, because the server's port is known only at run time.
// Designated initialisers must follow the order of declaration.
struct Manifest {
    std::string product = TevApplicationName;
    std::string version = "3.1.0";
    std::string image = {};
    std::string sha256 = {};
    std::string volume = "Lumio 3.1";
    std::string package = "tevarne-lumio3";
    std::string padding = {};
    // The values go in without XML escaping, so a test value must not contain & or <. The padding
    // sits in a comment after the plist element, which lengthens the file and leaves the fields as
    // they are.
    std::string xml() const
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
               "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\"><dict>"
               "<key>product</key><string>" + product + "</string><key>version</key><string>" + version +
               "</string><key>image</key><string>" + image + "</string><key>sha256</key><string>" + sha256 +
               "</string><key>volume</key><string>" + volume + "</string><key>package</key><string>" + package +
               "</string></dict></plist>\n<!-- " + padding + " -->\n";
    }
};

// The authorities and signing keys are made once and shared by the suite, while each test gets its
// own site folder and defaults. A test may therefore change settings and files freely, but must
// leave the shared keys alone.
class ZRUpdateFixture : public ::testing::Test {
protected:
    static inline std::string root;
    static inline TestCertificateAuthority ca, foreign;
    static inline std::unique_ptr<TestSigningKey> key, otherKey;
    std::string site;
    std::unique_ptr<pf::UserDefaults> defaults;
    // 300,005 bytes in all. SetUp writes them to the site and publish hashes them, so file and
    // digest agree unless a test sets its own sha256.
    const std::string imageBytes = std::string(300000, 'L') + "image";

    // The string table is loaded before any test runs because alertOf looks its texts up there.
    // The root folder must exist before the authorities and keys are made in it, and the checks at
    // the end stop the suite early if one of them came out empty.
    static void SetUpTestSuite()
    {
        pf::Application::sharedApplication();
        ASSERT_TRUE(ZRLocalize::localizeObject(std::string(LUMIO_SOURCE_DIR) + "/sdk/core/resources/localizeStrings.tlc").ok());
        ZRInformation::createInformationObject();
        root = tempFolder();
        ca = TestCertificateAuthority::make(root, "update");
        foreign = TestCertificateAuthority::make(root, "foreign");
        key = std::make_unique<TestSigningKey>(root, "maker");
        otherKey = std::make_unique<TestSigningKey>(root, "stranger");
        ASSERT_FALSE(ca.caFile.empty());
        ASSERT_FALSE(foreign.caFile.empty());
        ASSERT_FALSE(key->keyring().empty());
    }
    // The keys are released while the folder they were made in still exists. The error_code
    // overload keeps a failed clean-up from throwing.
    static void TearDownTestSuite()
    {
        key.reset();
        otherKey.reset();
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    void SetUp() override
    {
        // The counter outlives the fixture object, so the tests use site-1, site-2 and so on under
        // the one root and never meet each other's downloads or settings.
        static int serial = 0;
        site = root + "/site-" + std::to_string(++serial);
        fs::create_directories(site);
        defaults = std::make_unique<pf::UserDefaults>("zrupdatetest", site + "/defaults.plist");
        defaults->setObject_forKey(pf::Value(key->keyring()), kZRUpdateKeyringKey);
        defaults->setObject_forKey(pf::Value(ca.caFile), kZRUpdateCAFileKey);
        defaults->setObject_forKey(pf::Value(site + "/downloads"), kZRUpdateDownloadFolderKey);
        defaults->setObject_forKey(pf::Value(site + "/dpkg"), kZRUpdateDpkgAdminDirKey);
        // Short enough for a single try against the silent server to end within the six seconds
        // that the address test allows.
        defaults->setObject_forKey(pf::Value(2.0), kZRUpdateTimeoutKey);
        std::ofstream(site + "/lumio-3.1.img", std::ios::binary) << imageBytes;
    }
    // Publishes the manifest (signed by `signer`, or by nobody) and points the setting at it.
    void publish(const LocalHTTPSServer& server, Manifest m, TestSigningKey* signer, bool tamperAfterSigning = false)
    {
        // The manifest is a copy, so filling in the address here does not change the caller's
        // table row.
        if (m.image.empty())
            m.image = server.url("/lumio-3.1.img");
        if (m.sha256.empty())
            m.sha256 = sha256Of(imageBytes);
        const std::string file = site + "/manifest.plist";
        // The temporary stream is closed at the end of this statement, so the whole text is on
        // disk before sign reads the file.
        std::ofstream(file) << m.xml();
        if (signer) {
            // A failed ASSERT returns from this helper only; the calling test carries on.
            ASSERT_TRUE(signer->sign(file));
        }
        // The signature covers the text with the first version, while the file now says 9.9.9.
        // That would count as newer, so the signature is what has to turn it away.
        if (tamperAfterSigning) {
            m.version = "9.9.9";
            std::ofstream(file) << m.xml();
        }
        defaults->setObject_forKey(pf::Value(server.url("/manifest.plist")), kZRUpdateManifestURLKey);
    }
    // Builds the key under which ModalScript expects an alert, taking the text from the loaded
    // string table so that the tests do not depend on its wording.
    static std::string alertOf(const char* id)
    {
        return "alert:" + ZRLocalize::getLocalizeObject()->getLocalizedStringWithReplaceEscape(id);
    }
};

} // namespace

TEST_F(ZRUpdateFixture, TheManifestCountsOnlyWhenItsSignatureAndFieldsHold)
{
    LocalHTTPSServer server(site, ca);
    ASSERT_NE(server.port(), 0);
    // The flags read in this order: signed by the maker, signed by the stranger, changed after
    // signing, then the expected newer and failed. Versions 3.0.0 and 2.5 expect false for both,
    // since having nothing newer is not a failure. The oversized row is well signed and adds
    // 71,680 bytes of padding, so its length alone sets it apart from the first row.
    struct Case {
        const char* name;
        Manifest manifest;
        bool signedByMaker, signedByStranger, tampered;
        bool newer, failed;
    } cases[] = {
        {"newer and signed", {}, true, false, false, true, false},
        {"same version", {.version = "3.0.0"}, true, false, false, false, false},
        {"older version", {.version = "2.5"}, true, false, false, false, false},
        {"another product", {.product = "TEVARNE Vistra 2"}, true, false, false, false, true},
        {"signed by a stranger", {}, false, true, false, false, true},
        {"changed after signing", {}, true, false, true, false, true},
        {"no signature", {}, false, false, false, false, true},
        {"image over http", {.image = "http://127.0.0.1:1/lumio.img"}, true, false, false, false, true},
        {"bad digest field", {.sha256 = "xyz"}, true, false, false, false, true},
        {"oversized manifest", {.padding = std::string(70 * 1024, 'p')}, true, false, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A signature left by the row before would turn the "no signature" row into a wrong
        // signature. Removing a file that is not there is no error, which covers the first row.
        fs::remove(site + "/manifest.plist.sig");
        publish(server, c.manifest, c.signedByMaker ? key.get() : c.signedByStranger ? otherKey.get() : nullptr, c.tampered);
        ZRUpdate update(*defaults);
        // Both start at the opposite of what is expected, so the checks pass only if the call
        // writes them.
        bool timeout = true, failed = !c.failed;
        EXPECT_EQ(update.needUpdateSoftware_isTimeout_tryCount_showAlertWhenError(&timeout, &failed, 1, false), c.newer);
        EXPECT_EQ(failed, c.failed);
        EXPECT_FALSE(timeout);
        // A manifest that is valid but not newer is still kept; only the failed rows leave it
        // empty.
        EXPECT_EQ(update.manifest().has_value(), !c.failed);
    }
}

TEST_F(ZRUpdateFixture, AddressesAndCertificatesThatAreNotTrustedSendNothingOrFail)
{
    LocalHTTPSServer server(site, ca);
    // All three servers serve the same folder, so the manifest and its signature are equally good
    // everywhere. The rows differ only in scheme, certificate or silence.
    LocalHTTPSServer stranger(site, foreign);
    LocalHTTPSServer silent(site, ca, LocalHTTPSServer::Mode::Silent);
    ASSERT_NE(server.port(), 0);
    ASSERT_NE(stranger.port(), 0);
    ASSERT_NE(silent.port(), 0);
    // Puts the signed manifest in place; the address set here is replaced in each row below.
    publish(server, {}, key.get());
    struct Case {
        const char* name;
        std::string address;
        bool timeout;
    } cases[] = {
        {"an http address", "http://127.0.0.1:" + std::to_string(server.port()) + "/manifest.plist", false},
        {"a foreign certificate", stranger.url("/manifest.plist"), false},
        {"a silent server", silent.url("/manifest.plist"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        defaults->setObject_forKey(pf::Value(c.address), kZRUpdateManifestURLKey);
        ZRUpdate update(*defaults);
        bool timeout = false, failed = false;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(update.needUpdateSoftware_isTimeout_tryCount_showAlertWhenError(&timeout, &failed, 1, false));
        EXPECT_TRUE(failed);
        EXPECT_EQ(timeout, c.timeout);
        // Bounds the wait in every row, so a timeout setting that is ignored shows up as a failure
        // and not just as a slow test.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(6));
    }
    // The http row aims at this server's own port and no row uses its https address, so the list
    // has to stay empty.
    EXPECT_TRUE(server.requests().empty()) << "nothing goes to an http address";
    // Without an address nothing is asked at all.
    defaults->removeObjectForKey(kZRUpdateManifestURLKey);
    EXPECT_FALSE(ZRUpdate::isConfigured(*defaults));
    // Starts as true to show that the call clears it: a missing address is neither an update nor a
    // failure. The null pointer shows that the timeout answer may be left out.
    bool failed = true;
    EXPECT_FALSE(ZRUpdate(*defaults).needUpdateSoftware_isTimeout_tryCount_showAlertWhenError(nullptr, &failed, 1, false));
    EXPECT_FALSE(failed);
}

// From the build folder the verified image stays in the download folder with an
// alert; an installed copy of the package hands it to the installer.
TEST_F(ZRUpdateFixture, TheVerifiedImageIsInstalledOnlyForAnInstalledCopy)
{
    LocalHTTPSServer server(site, ca);
    ASSERT_NE(server.port(), 0);
    std::vector<std::string> installed;
    // Stands in for the real installer: it records what it was given and returns 0 for success.
    // The list is shared by all four runs below, so its size counts the calls of the whole test.
    auto installer = [&](const std::string& image, const ZRUpdateManifest& m) {
        installed.push_back(image + "|" + m.volume + "|" + m.package);
        return 0;
    };
    auto pressOK = [](pf::ModalWindow& w) {
        if (auto* a = pf::Alert::forWindow(w))
            a->pressButtonAtIndex(0);
    };
    // The build folder's copy: no package owns it.
    publish(server, {}, key.get());
    {
        pf::testing::ModalScript script;
        // The answer is registered before doUpdateSoftware runs, because the alert comes up inside
        // that call.
        script.answer(alertOf("IDGM_KL3_UPDATE_NOT_INSTALLED_COPY"), pf::kModalResponseStop, pressOK);
        ZRUpdate update(*defaults);
        update.setInstaller(installer);
        update.doUpdateSoftware();
        EXPECT_TRUE(script.problems().empty());
        EXPECT_EQ(update.lastOutcome(), ZRUpdate::Outcome::Downloaded);
        EXPECT_TRUE(installed.empty());
        // Compares the saved file byte for byte with what was published, read in binary mode.
        std::ifstream in(update.lastImagePath(), std::ios::binary);
        std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(got, imageBytes);
        EXPECT_EQ(fs::path(update.lastImagePath()).parent_path(), fs::path(site + "/downloads"));
    }
    // A wrong digest: nothing stays, nothing is installed.
    publish(server, {.sha256 = sha256Of("something else")}, key.get());
    // The first run left its image here. Without this the emptiness check below would see that
    // file and not the result of this run.
    fs::remove_all(site + "/downloads");
    {
        pf::testing::ModalScript script;
        script.answer(alertOf("IDGM_KL3_UPDATE_DOWNLOAD_FAILED"), pf::kModalResponseStop, pressOK);
        ZRUpdate update(*defaults);
        update.setInstaller(installer);
        update.doUpdateSoftware();
        EXPECT_TRUE(script.problems().empty());
        EXPECT_EQ(update.lastOutcome(), ZRUpdate::Outcome::DownloadFailed);
        // is_empty throws if the folder does not exist, so this also needs the run to have created
        // the folder again.
        EXPECT_TRUE(fs::is_empty(site + "/downloads"));
    }
    // dpkg's database says this program belongs to the manifest's package.
    fs::create_directories(site + "/dpkg/info");
    // A dpkg list file is named after its package and holds one path per line. Listing the
    // resolved path of the running test program makes that program look installed by the package.
    std::ofstream(site + "/dpkg/info/tevarne-lumio3.list") << "/usr\n" << fs::canonical("/proc/self/exe").string() << "\n";
    // Replaces the manifest with the wrong digest by a good one, so that only the package
    // ownership differs from the first run.
    publish(server, {}, key.get());
    {
        pf::testing::ModalScript script;
        script.answer(alertOf("IDGM_KL3_UPDATE_INSTALLED"), pf::kModalResponseStop, pressOK);
        ZRUpdate update(*defaults);
        update.setInstaller(installer);
        EXPECT_TRUE(update.programBelongsToPackage("/proc/self/exe", "tevarne-lumio3"));
        EXPECT_FALSE(update.programBelongsToPackage("/proc/self/exe", "another-package"));
        update.doUpdateSoftware();
        EXPECT_TRUE(script.problems().empty());
        EXPECT_EQ(update.lastOutcome(), ZRUpdate::Outcome::Installed);
        // Stops before the element is read if the list is empty. A count of one also shows that
        // neither of the first two runs called the installer.
        ASSERT_EQ(installed.size(), 1u);
        EXPECT_EQ(installed[0], update.lastImagePath() + "|Lumio 3.1|tevarne-lumio3");
    }
    // Nothing newer: said so, nothing fetched beyond the manifest.
    publish(server, {.version = "3.0.0"}, key.get());
    {
        pf::testing::ModalScript script;
        script.answer(alertOf("IDGM_KL3_UPDATE_NO_NEWER_VERSION"), pf::kModalResponseStop, pressOK);
        ZRUpdate update(*defaults);
        update.setInstaller(installer);
        update.doUpdateSoftware();
        EXPECT_TRUE(script.problems().empty());
        EXPECT_EQ(update.lastOutcome(), ZRUpdate::Outcome::NoUpdate);
        // The count is still one although the program still belongs to the package, so the version
        // alone kept the installer from being called.
        EXPECT_EQ(installed.size(), 1u);
    }
}
