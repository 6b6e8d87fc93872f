// A real installation: a Debian package built and signed here, on an ext4
// image attached read-only in a private mount namespace, installed by the
// tool and its root helper into a scratch root with a dpkg database of its own.
#include "ElevonTestSupport.h"

#include "helpers/installer/ElevonCommands.h"
#include "helpers/installer/TevElevonClientImp.h"

#include "platform/DistributedObjects.h"
#include "platform/FileManager.h"

#include <csignal>
#include <sstream>

using namespace elevon_test;

namespace {

// The name makeImage writes into the file system and the one the tests ask the tool to find.
// volumeStillMounted searches for it with the space escaped, so a change here must be made there
// too.
constexpr const char* kLabel = "Lumio Update";

// Folds a failed launch, an ending other than a normal exit and a non-zero status into one error,
// so callers test a single result. On success the output is passed on, which the key export below
// uses.
pf::Result<pf::Task::Output> run(const std::string& program, const std::vector<std::string>& args)
{
    auto r = pf::Task::run(program, args);
    if (r && (r->reason != pf::Task::TerminationReason::Exit || r->status != 0))
        return pf::Error::withMessage(program + " failed: " + r->standardError);
    return r;
}

// A file that cannot be opened reads as "", the same as an empty one. stopTool, installed and the
// log checks rely on that instead of testing for existence first.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class ElevonInstallTest : public ::testing::Test {
protected:
    // What the machine lacks skips the test; what goes wrong once the folder exists fails it. The
    // skips come before dir_ is set, so TearDown then finds it empty and removes nothing.
    void SetUp() override
    {
        if (::getuid() != 0)
            GTEST_SKIP() << "attaching disk images needs root";
        for (const char* tool : {"/usr/bin/unshare", "/usr/bin/dpkg-deb", "/usr/bin/gpg", "/usr/bin/gpgv",
                                 "/usr/sbin/mkfs.ext4", "/dev/loop-control"})
            if (!fs::exists(tool))
                GTEST_SKIP() << tool << " is not there";
        // The program being there does not prove that the kernel lets us use it, for example
        // inside a container, so a namespace is made once for trial.
        if (!run("/usr/bin/unshare", {"--mount", "--propagation", "private", "/bin/true"}))
            GTEST_SKIP() << "no private mount namespace can be made here";

        // GNUPGHOME points into this folder before the first gpg run and is unset only after the
        // gpgconf call in TearDown, which needs it to reach the right agent.
        dir_ = makeTempDir("elevon-install");
        ::setenv("GNUPGHOME", (dir_ + "/gnupg").c_str(), 1);
        fs::create_directories(dir_ + "/gnupg");
        // gpg complains about a home directory that others can enter.
        fs::permissions(dir_ + "/gnupg", fs::perms::owner_all);
        fs::create_directories(dir_ + "/tmp");

        // The package.
        fs::create_directories(dir_ + "/pkg/DEBIAN");
        fs::create_directories(dir_ + "/pkg/usr/share/elevon-test");
        // "Architecture: all" lets dpkg accept the package on whatever processor the test runs.
        writeFile(dir_ + "/pkg/DEBIAN/control", "Package: elevon-test\nVersion: 1.0\nArchitecture: all\n"
                                                "Maintainer: Test <test@example.invalid>\nDescription: a test package\n");
        writeFile(dir_ + "/pkg/usr/share/elevon-test/hello.txt", "hello\n");
        ASSERT_TRUE(run("/usr/bin/dpkg-deb", {"--build", dir_ + "/pkg", dir_ + "/hello.deb"}));

        // Our signing key and its keyring; a key of somebody else.
        ASSERT_TRUE(run("/usr/bin/gpg", {"--batch", "--passphrase", "", "--quick-gen-key",
                                         "Elevon Test <test@example.invalid>", "ed25519", "sign", "never"}));
        // Without --armor the export is binary, the form gpgv takes as a keyring. It holds the
        // public key that startTool names to the helper.
        auto exported = run("/usr/bin/gpg", {"--batch", "--export"});
        ASSERT_TRUE(exported);
        writeFile(dir_ + "/keyring.gpg", exported->standardOutput);
        ASSERT_TRUE(run("/usr/bin/gpg", {"--batch", "--yes", "--detach-sign", "-o", dir_ + "/hello.deb.sig",
                                         dir_ + "/hello.deb"}));
        // Made with the same key but over the control file: a genuine signature that does not
        // match hello.deb. The "badsig" image is therefore refused for its content and not for an
        // unknown signer.
        ASSERT_TRUE(run("/usr/bin/gpg", {"--batch", "--yes", "--detach-sign", "-o", dir_ + "/other.sig",
                                         dir_ + "/pkg/DEBIAN/control"}));

        makeImage("signed", {{"hello.deb", dir_ + "/hello.deb"}, {"hello.deb.sig", dir_ + "/hello.deb.sig"}});
        makeImage("unsigned", {{"hello.deb", dir_ + "/hello.deb"}});
        makeImage("badsig", {{"hello.deb", dir_ + "/hello.deb"}, {"hello.deb.sig", dir_ + "/other.sig"}});
        // The signature is the right one and the link leads to the very package it signs, so a
        // check that followed the link would succeed. The link itself is the one reason to refuse.
        makeImage("linked", {{"hello.deb.sig", dir_ + "/hello.deb.sig"}}, {{"hello.deb", dir_ + "/hello.deb"}});

        fs::create_directories(dir_ + "/root/var/lib/dpkg/info");
        fs::create_directories(dir_ + "/root/var/lib/dpkg/updates");
        fs::create_directories(dir_ + "/root/run");
        // dpkg expects a status file under its --root; an empty one stands for a database without
        // packages.
        writeFile(dir_ + "/root/var/lib/dpkg/status", "");
    }

    void TearDown() override
    {
        // Must come before the folder is removed, since the helper's process number is read from a
        // file in it.
        stopTool();
        if (!dir_.empty()) {
            // Ends the agent the keyring started; none running is fine.
            (void)pf::Task::run("/usr/bin/gpgconf", {"--kill", "all"});
            fs::remove_all(dir_);
        }
        ::unsetenv("GNUPGHOME");
    }

    // An ext4 image labelled "Lumio Update" holding copies of files and symbolic links.
    void makeImage(const std::string& name, const std::map<std::string, std::string>& files,
                   const std::map<std::string, std::string>& links = {})
    {
        const std::string src = dir_ + "/src-" + name;
        fs::create_directories(src);
        for (const auto& [to, from] : files)
            fs::copy_file(from, src + "/" + to);
        // The target is stored as text and not copied, so on the mounted image the link points
        // back to a path of the host.
        for (const auto& [to, target] : links)
            fs::create_symlink(target, src + "/" + to);
        // With -d mkfs.ext4 fills the image from the folder itself, so nothing has to be mounted
        // to build it.
        ASSERT_TRUE(run("/usr/sbin/mkfs.ext4", {"-q", "-L", kLabel, "-d", src, dir_ + "/" + name + ".img", "8M"}));
    }

    // Takes the configuration by value and adds the entries common to the scenarios, which replace
    // entries of the same name. The old process number and socket are deleted because scenarios
    // share dir_: a socket left behind would end the script's wait at once. Failures here are
    // fatal only to this method, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
    void startTool(pf::Dictionary config)
    {
        config["Authority"] = pf::Value("static");
        // The user 0 is the one this test runs as; SetUp skips for others.
        config["AuthorizedUIDs"] = pf::Value(pf::Array{pf::Value(0)});
        config["Keyring"] = pf::Value(dir_ + "/keyring.gpg");
        config["DpkgArguments"] =
            pf::Value(pf::Array{pf::Value("--root=" + dir_ + "/root"), pf::Value("--log=" + dir_ + "/dpkg.log")});
        config["RebootRequiredPath"] = pf::Value(dir_ + "/root/run/reboot-required");
        writeConfiguration(dir_ + "/helper.plist", config);
        ::unlink((dir_ + "/helper.pid").c_str());
        ::unlink((dir_ + "/helper.socket").c_str());

        // Helper and tool share one private mount namespace: the image's mount never shows outside.
        const std::string script =
            "export TMPDIR=\"$6\"; \"$1\" --listen \"$2\" --config \"$3\" --idle-timeout 120 & echo $! > \"$4\"; "
            "i=0; while [ ! -S \"$2\" ] && [ $i -lt 400 ]; do sleep 0.05; i=$((i+1)); done; exec \"$5\" --helper-socket \"$2\"";
        tool_ = std::make_unique<pf::Task>();
        tool_->setLaunchPath("/usr/bin/unshare");
        // After -c and the script, sh takes "elevon" as $0, so the helper program is $1, its
        // socket $2, the configuration $3, the pid file $4, the tool $5 and TMPDIR $6. The order
        // must match the script. Its loop waits at most 400 times 0.05 s, that is 20 s, for the
        // socket.
        tool_->setArguments({"--mount", "--propagation", "private", "/bin/sh", "-c", script, "elevon", helperProgram(),
                             dir_ + "/helper.socket", dir_ + "/helper.plist", dir_ + "/helper.pid", toolProgram(),
                             dir_ + "/tmp"});
        tool_->setStandardInput(pf::Task::Stream::Null);
        ASSERT_TRUE(tool_->launch().ok());
        pf::Connection::LookUp how;
        // 300 tries 0.1 s apart make about 30 s, more than the 20 s the script may spend waiting
        // before it starts the tool.
        how.tries = 300;
        how.delay = 0.1;
        // unshare replaces itself with sh, and sh with the tool through exec, so the launched
        // process number ends up being the tool's. volumeStillMounted depends on this as well.
        how.expectedPid = tool_->processIdentifier();
        auto proxy = pf::Connection::lookUpRootProxy(kElevonClientServiceName, how);
        ASSERT_TRUE(proxy.ok()) << proxy.errorMessage();
        proxy_ = *proxy;
    }

    // The helper runs in the background of the script and does not end with the tool, so it is
    // signalled separately through the number the script saved. stoi stops at the newline that
    // echo wrote after it.
    void stopTool()
    {
        proxy_.reset();
        if (tool_ && tool_->isRunning())
            tool_->terminate(2);
        tool_.reset();
        const std::string pid = dir_.empty() ? "" : readFile(dir_ + "/helper.pid");
        if (!pid.empty())
            ::kill(std::stoi(pid), SIGTERM);
    }

    // Answers the tool's own result: the tests expect 0 for installed, 1 for installed with a
    // restart due and -1 for refused or failed. -99 means that no usable answer came. EXPECT is
    // used since ASSERT cannot stand in a function that returns a value.
    std::int64_t install(const std::string& image, const std::string& volume, const std::string& package)
    {
        if (!proxy_)
            return -99;
        auto r = proxy_->call("silentInstallPackageInDmg_volumeName_packageName",
                              {pf::RemoteValue(dir_ + "/" + image + ".img"), pf::RemoteValue(volume),
                               pf::RemoteValue(package)},
                              180);
        EXPECT_TRUE(r.ok()) << r.errorMessage();
        return r ? r->toInteger().value_or(-99) : -99;
    }

    // Asks for both the unpacked file and the database entry, because dpkg can unpack a package
    // and still fail to configure it.
    bool installed() const
    {
        return fs::exists(dir_ + "/root/usr/share/elevon-test/hello.txt") &&
               readFile(dir_ + "/root/var/lib/dpkg/status").find("Status: install ok installed") != std::string::npos;
    }

    // The mount is visible only in the private namespace, so the list is read through the tool's
    // process. The kernel writes a space in a mount point as \040.
    bool volumeStillMounted() const
    {
        return readFile("/proc/" + std::to_string(tool_->processIdentifier()) + "/mountinfo").find("Lumio\\040Update") !=
               std::string::npos;
    }

    void installsOnlySignedPackagesFromTheImage();
    void aFailingInstallerIsAFailure();
    void requestsAtTheSameTimeAreServedOneAfterTheOther();

    std::string dir_;
    std::unique_ptr<pf::Task> tool_;
    std::shared_ptr<pf::DistantObject> proxy_;
};

void ElevonInstallTest::installsOnlySignedPackagesFromTheImage()
{
    ASSERT_NO_FATAL_FAILURE(startTool({}));
    struct Refused {
        const char* what;
        const char* image;
        const char* package;
    };
    const Refused refused[] = {
        {"no signature", "unsigned", "hello.deb"},
        {"signed by another file", "badsig", "hello.deb"},
        {"a link out of the image", "linked", "hello.deb"},
        {"a path out of the volume", "signed", "../signed.img"},
        {"not on the volume", "signed", "missing.deb"},
    };
    // The refusals run before the first success, while the scratch root is still empty; afterwards
    // installed() would be true whatever the tool did.
    for (const auto& r : refused) {
        EXPECT_EQ(install(r.image, kLabel, r.package), -1) << r.what;
        EXPECT_FALSE(installed()) << r.what;
        EXPECT_FALSE(volumeStillMounted()) << r.what << ": the volume is ejected";
    }

    EXPECT_EQ(install("signed", kLabel, "hello.deb"), 0);
    EXPECT_TRUE(installed());
    EXPECT_EQ(readFile(dir_ + "/root/usr/share/elevon-test/hello.txt"), "hello\n");
    EXPECT_FALSE(volumeStillMounted());

    // An installation that leaves the restart-required file announces a restart.
    writeFile(dir_ + "/root/run/reboot-required", "*** System restart required ***\n");
    // The package has no script that could leave the file, so the test puts it at
    // RebootRequiredPath beforehand. The same package installs again, now with 1 in place of 0.
    EXPECT_EQ(install("signed", kLabel, "hello.deb"), 1);
    EXPECT_FALSE(volumeStillMounted());
}

void ElevonInstallTest::aFailingInstallerIsAFailure()
{
    // 300000 bytes on standard error are more than a Linux pipe holds by default (65536), so the
    // script would hang unless its output is drained while it runs. The marker is touched first,
    // before anything can block.
    writeFile(dir_ + "/failing-dpkg",
              "#!/bin/sh\ntouch '" + dir_ + "/installer-ran'\nhead -c 300000 /dev/zero | tr '\\0' e >&2\n"
              "echo 'dpkg: error processing'\nexit 1\n",
              0755);
    ASSERT_NO_FATAL_FAILURE(startTool({{"DpkgPath", pf::Value(dir_ + "/failing-dpkg")}}));
    EXPECT_EQ(install("signed", kLabel, "hello.deb"), -1);
    // A refused package answers -1 too; the marker proves that this -1 came from the installer's
    // own failure.
    EXPECT_TRUE(fs::exists(dir_ + "/installer-ran")) << "the helper ran the installer";
    EXPECT_FALSE(installed());
    EXPECT_FALSE(volumeStillMounted());
}

void ElevonInstallTest::requestsAtTheSameTimeAreServedOneAfterTheOther()
{
    const std::string log = dir_ + "/runs.log";
    // The second between the two lines makes an overlap visible: runs side by side would log
    // start, start, end, end.
    writeFile(dir_ + "/slow-dpkg", "#!/bin/sh\necho start >> '" + log + "'\nsleep 1\necho end >> '" + log + "'\n", 0755);
    ASSERT_NO_FATAL_FAILURE(startTool({{"DpkgPath", pf::Value(dir_ + "/slow-dpkg")}}));
    std::int64_t first = -99, second = -99;
    std::thread a([&] { first = install("signed", kLabel, "hello.deb"); });
    std::thread b([&] { second = install("signed", kLabel, "hello.deb"); });
    a.join();
    b.join();
    // The script exits with 0 and installs nothing, and no restart file exists yet, so both
    // answers are 0.
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(readFile(log), "start\nend\nstart\nend\n");
    EXPECT_FALSE(volumeStillMounted());
}

// One test: every tool takes the one service name, so the scenarios run one after the other.
TEST_F(ElevonInstallTest, InstallsSignedPackagesFromDiskImages)
{
    {
        SCOPED_TRACE("a failing installer");
        aFailingInstallerIsAFailure();
        // The next startTool deletes helper.pid, so this helper has to be ended while its number
        // can still be read.
        stopTool();
    }
    {
        SCOPED_TRACE("two requests at once");
        requestsAtTheSameTimeAreServedOneAfterTheOther();
        stopTool();
    }
    {
        // Goes last because it leaves the package installed and the restart file in the shared
        // root. Run earlier, it would break the installed() check of the first scenario and turn
        // the second one's answers from 0 into 1.
        SCOPED_TRACE("signed, unsigned and misplaced packages");
        installsOnlySignedPackagesFromTheImage();
    }
}

} // namespace

TEST(ElevonTool, VersionsAndVolumeNames)
{
    struct Case {
        const char* version;
        bool lessThan10_6;
    };
    // Parts compare as numbers from the left: 9.9 is older than 10.6 although its second part is
    // larger. A missing part counts as 0, so "10" is below 10.6, and so is the empty text.
    const Case cases[] = {{"10.5.8", true}, {"10.6", false}, {"11", false}, {"10", true}, {"9.9", true}, {"", true}};
    for (const auto& c : cases)
        EXPECT_EQ(TevElevonClientImp::versionLessThan(c.version, 10, 6), c.lessThan10_6) << c.version;

    TevElevonClientImp client({}, {});
    EXPECT_EQ(client.findVolumeWithName("/"), std::optional<std::string>("/"));
    EXPECT_EQ(client.findVolumeWithName("no such volume"), std::nullopt);
    // Volumes differ between machines, so the first suitable one is checked and the loop ends. A
    // name without lower-case letters, or one whose upper-case form exists as a path under "/", is
    // passed over; where none is left, nothing is compared.
    for (const auto& v : pf::FileManager::defaultManager().mountedVolumes()) {
        std::string upper = v.displayName;
        // toupper is undefined for negative values, which bytes above 127 have where char is
        // signed.
        for (auto& ch : upper)
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        if (upper == v.displayName || pf::FileManager::defaultManager().fileExistsAtPath("/" + upper))
            continue;
        EXPECT_EQ(client.findVolumeWithName(v.displayName), std::optional<std::string>(v.mountPoint));
        EXPECT_EQ(client.findVolumeWithName(upper), std::nullopt) << "names compare with case";
        break;
    }
}
