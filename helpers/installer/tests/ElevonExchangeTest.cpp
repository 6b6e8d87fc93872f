// The request exchange: frames, statuses, the authorization form, and the root
// helper's command loop served by the real helper program.
#include "ElevonTestSupport.h"

#include "helpers/installer/ElevonCommands.h"
#include "helpers/installer/ElevonInstaller.h"

#include <sys/socket.h>

using namespace elevon_test;

namespace {

struct SocketPair {
    int a = -1, b = -1;
    SocketPair()
    {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0) {
            a = fds[0];
            b = fds[1];
        }
    }
    ~SocketPair()
    {
        ::close(a);
        ::close(b);
    }
};

pf::Dictionary versionRequest() { return {{kBASCommandKey, pf::Value(kElevonGetVersionCommand)}}; }

} // namespace

TEST(ElevonFrames, ReaderAcceptsOnlyDictionariesOfOneToOneMebibyte)
{
    const pf::Dictionary d{{"k", pf::Value("v")}};
    auto binary = pf::PropertyList::writeBinary(pf::Value(d));
    auto array = pf::PropertyList::writeXML(pf::Value(pf::Array{pf::Value(1)}));
    struct Case {
        const char* what;
        std::string bytes;
        bool accepted;
    };
    const Case cases[] = {
        {"length 0", frameHeader(0), false},
        {"length 1, not a list", frameHeader(1) + " ", false},
        {"length 1048576", frameHeader(1048576) + xmlDictionaryOfSize(d, 1048576), true},
        {"length 1048577", frameHeader(1048577), false},
        {"binary list", frameHeader(std::uint32_t(binary->size())) + std::string(binary->begin(), binary->end()), false},
        {"array root", frameHeader(std::uint32_t(array->size())) + std::string(array->begin(), array->end()), false},
    };
    for (const auto& c : cases) {
        SocketPair sp;
        std::thread writer([&] { (void)BASWriteBytes(sp.a, c.bytes.data(), c.bytes.size()); ::shutdown(sp.a, SHUT_WR); });
        auto r = BASReadDictionary(sp.b);
        writer.join();
        EXPECT_EQ(r.ok(), c.accepted) << c.what;
        if (c.accepted)
            EXPECT_EQ(pf::Value(*r), pf::Value(d)) << c.what;
        else
            EXPECT_EQ(r.error().code, EINVAL) << c.what << ": " << r.errorMessage();
    }
}

TEST(ElevonFrames, WriterRefusesAListLongerThanOneMebibyte)
{
    SocketPair sp;
    const pf::Dictionary big{{"k", pf::Value(std::string(1048576, 'x'))}};
    auto s = BASWriteDictionary(sp.a, big);
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().code, EINVAL);

    const pf::Dictionary small{{"k", pf::Value(std::string(100, 'x'))}};
    ASSERT_TRUE(BASWriteDictionary(sp.a, small).ok());
    auto r = BASReadDictionary(sp.b);
    ASSERT_TRUE(r.ok()) << r.errorMessage();
    EXPECT_EQ(pf::Value(*r), pf::Value(small));
}

TEST(ElevonStatuses, ConversionAsTheToolSeesThem)
{
    struct Case {
        std::int32_t in, out;
    };
    const Case cases[] = {{0, 0},           {1, 100001},      {2, 100002},         {106, 100106},
                          {107, 107},       {-60006, -128},   {100089, -128},      {ECANCELED, -128},
                          {-60005, -60005}, {-1, -1},         {-50, -50},          {100002, 100002}};
    for (const auto& c : cases) {
        EXPECT_EQ(BASMapStatus(c.in), c.out) << c.in;
        EXPECT_EQ(BASGetErrorFromResponse({{kBASErrorKey, pf::Value(c.in)}}), c.out) << c.in;
    }
    EXPECT_EQ(BASGetErrorFromResponse({}), -4960);
    EXPECT_EQ(BASGetErrorFromResponse({{kBASErrorKey, pf::Value("0")}}), -4960);
}

TEST(ElevonAuthorizationForm, CarriesTheClaimAndRefusesForeignForms)
{
    const BASAuthorization a{1234, 1000, 100};
    auto form = a.externalForm();
    auto back = BASAuthorization::fromExternalForm(form);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back->pid, 1234);
    EXPECT_EQ(back->uid, 1000u);
    EXPECT_EQ(back->gid, 100u);
    auto foreign = form;
    foreign[0] = 'X';
    EXPECT_FALSE(BASAuthorization::fromExternalForm(foreign).ok());
    auto trailing = form;
    trailing[31] = 1;
    EXPECT_FALSE(BASAuthorization::fromExternalForm(trailing).ok());
}

TEST(ElevonInstallerOutput, RestartRuleOnTheInstallersLines)
{
    struct Case {
        const char* output;
        bool restart;
    };
    const Case cases[] = {
        {"installer: The install requires restarting now.\n", true},
        {"installer: done\ninstaller:restarting\n", true},
        {"preparing\ninstaller: Installation will need restarting the computer", true},
        {"The install requires restarting now.\n", false},
        {" installer: restarting\n", false},
        {"installer: done\nrestarting\n", false},
        {"installer: Restarting\n", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ElevonInstallerOutputAnnouncesRestart(c.output), c.restart) << c.output;
}

TEST(ElevonHelperConfiguration, OnlyARootOwnedFileThatOthersCannotWrite)
{
    const std::string dir = makeTempDir();
    const std::string path = dir + "/helper.plist";
    EXPECT_TRUE(ElevonReadHelperConfiguration(dir + "/missing.plist").ok()) << "a missing file is an empty configuration";
    writeConfiguration(path, {{"Keyring", pf::Value("/k.gpg")}});
    if (::getuid() == 0) {
        auto c = ElevonReadHelperConfiguration(path);
        ASSERT_TRUE(c.ok()) << c.errorMessage();
        EXPECT_EQ(ElevonInstallerSettings::fromConfiguration(*c).keyring, "/k.gpg");
        ::chmod(path.c_str(), 0664);
        EXPECT_FALSE(ElevonReadHelperConfiguration(path).ok()) << "group-writable";
        ::chmod(path.c_str(), 0644);
        ASSERT_EQ(::chown(path.c_str(), 65534, 0), 0);
        EXPECT_FALSE(ElevonReadHelperConfiguration(path).ok()) << "owned by another user";
    } else {
        EXPECT_FALSE(ElevonReadHelperConfiguration(path).ok()) << "owned by a user, not root";
    }
    ASSERT_EQ(::mkfifo((dir + "/fifo").c_str(), 0600), 0);
    EXPECT_FALSE(ElevonReadHelperConfiguration(dir + "/fifo").ok()) << "a named pipe is refused without blocking";
    fs::remove_all(dir);
}

// The helper program on a socket of its own, with the static policy.
class ElevonHelperTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::getuid() != 0)
            GTEST_SKIP() << "the helper's configuration must belong to root";
        dir_ = makeTempDir();
        socket_ = dir_ + "/helper.socket";
        marker_ = dir_ + "/installer-ran";
        fakeDpkg_ = dir_ + "/dpkg";
        writeFile(fakeDpkg_, "#!/bin/sh\ntouch '" + marker_ + "'\n", 0755);
    }
    void TearDown() override
    {
        helper_.reset();
        if (!dir_.empty())
            fs::remove_all(dir_);
    }
    void startHelper(pf::Dictionary config)
    {
        config["DpkgPath"] = pf::Value(fakeDpkg_);
        config["Keyring"] = pf::Value(dir_ + "/keyring.gpg");
        writeConfiguration(dir_ + "/helper.plist", config);
        helper_ = std::make_unique<HelperProcess>(socket_, dir_ + "/helper.plist");
        ASSERT_TRUE(helper_->ok());
    }
    std::int32_t execute(const pf::Dictionary& request, pf::Dictionary* response)
    {
        return BASExecuteRequestInHelperTool(BASAuthorization::current(), kElevonCommandSet, kElevonHelperIdentifier,
                                             request, response, socket_, 60);
    }

    std::string dir_, socket_, marker_, fakeDpkg_;
    std::unique_ptr<HelperProcess> helper_;
};

TEST_F(ElevonHelperTest, AnswersCommandsByTheTable)
{
    startHelper({{"Authority", pf::Value("static")}, {"AuthorizedUIDs", pf::Value(pf::Array{pf::Value(0)})}});

    pf::Dictionary response;
    ASSERT_EQ(execute(versionRequest(), &response), 0);
    EXPECT_EQ(response["Version"], pf::Value("1.0.0"));
    EXPECT_EQ(BASGetErrorFromResponse(response), 0);

    response.clear();
    ASSERT_EQ(execute({{kBASCommandKey, pf::Value(kElevonInstallerCommand)}}, &response), 0);
    EXPECT_EQ(BASGetErrorFromResponse(response), -1) << "no PkgPath";
    EXPECT_EQ(response.count("restarting"), 0u);

    response.clear();
    ASSERT_EQ(execute({{kBASCommandKey, pf::Value(kElevonInstallerCommand)}, {"PkgPath", pf::Value(dir_ + "/x.deb")}},
                      &response),
              0);
    EXPECT_EQ(BASGetErrorFromResponse(response), kElevonPackageRefused) << "not on a disk image";
    EXPECT_FALSE(fs::exists(marker_));

    // Requests the tool refuses to send, sent raw.
    struct Raw {
        const char* what;
        pf::Dictionary request;
        std::int32_t status;
    };
    const Raw raws[] = {
        {"unknown command", {{kBASCommandKey, pf::Value("Format")}}, 100002},
        {"no command", {{"PkgPath", pf::Value("/x")}}, -50},
        {"command not a string", {{kBASCommandKey, pf::Value(7)}}, -50},
        {"over-long command", {{kBASCommandKey, pf::Value(std::string(1025, 'G'))}}, -50},
    };
    for (const auto& r : raws) {
        auto xml = pf::PropertyList::writeXML(pf::Value(r.request));
        auto answer = rawExchange(socket_, frameHeader(std::uint32_t(xml->size())) + std::string(xml->begin(), xml->end()));
        ASSERT_TRUE(answer.ok()) << r.what << ": " << answer.errorMessage();
        EXPECT_EQ((*answer)[kBASErrorKey], pf::Value(r.status)) << r.what;
    }
    EXPECT_EQ(execute({{kBASCommandKey, pf::Value("Format")}}, &response), -50) << "the tool checks its own table";
    EXPECT_FALSE(fs::exists(marker_));
}

TEST_F(ElevonHelperTest, FramesOutsideTheRulesAreClosedWithoutAnAnswer)
{
    startHelper({{"Authority", pf::Value("static")}, {"AuthorizedUIDs", pf::Value(pf::Array{pf::Value(0)})}});
    const pf::Dictionary version = versionRequest();
    auto binary = pf::PropertyList::writeBinary(pf::Value(version));
    auto array = pf::PropertyList::writeXML(pf::Value(pf::Array{pf::Value(kElevonGetVersionCommand)}));
    struct Case {
        const char* what;
        std::string bytes;
        bool answered;
    };
    const Case cases[] = {
        {"length 0", frameHeader(0), false},
        {"length 1", frameHeader(1) + "<", false},
        {"length 1048576", frameHeader(1048576) + xmlDictionaryOfSize(version, 1048576), true},
        {"length 1048577", frameHeader(1048577) + xmlDictionaryOfSize(version, 1048577), false},
        {"binary list", frameHeader(std::uint32_t(binary->size())) + std::string(binary->begin(), binary->end()), false},
        {"array root", frameHeader(std::uint32_t(array->size())) + std::string(array->begin(), array->end()), false},
        {"cut short", frameHeader(500) + "<?xml", false},
    };
    for (const auto& c : cases) {
        auto answer = rawExchange(socket_, c.bytes);
        EXPECT_EQ(answer.ok(), c.answered) << c.what;
        if (answer.ok())
            EXPECT_EQ((*answer)["Version"], pf::Value("1.0.0")) << c.what;
    }
    // A claim of another process than the socket's peer.
    BASAuthorization other = BASAuthorization::current();
    other.pid = 1;
    auto xml = pf::PropertyList::writeXML(pf::Value(version));
    EXPECT_FALSE(rawExchange(socket_, frameHeader(std::uint32_t(xml->size())) + std::string(xml->begin(), xml->end()),
                             other)
                     .ok());
    // The helper still serves after all of them.
    pf::Dictionary response;
    EXPECT_EQ(execute(version, &response), 0);
}

TEST_F(ElevonHelperTest, ARefusedPeerGetsNoCommandRun)
{
    startHelper({{"Authority", pf::Value("static")}, {"AuthorizedUIDs", pf::Value(pf::Array{pf::Value(4242)})}});
    pf::Dictionary response;
    ASSERT_EQ(execute({{kBASCommandKey, pf::Value(kElevonInstallerCommand)}, {"PkgPath", pf::Value(dir_ + "/x.deb")}},
                      &response),
              0);
    EXPECT_EQ(BASGetErrorFromResponse(response), -60005);
    EXPECT_EQ(response.count("restarting"), 0u);
    EXPECT_FALSE(fs::exists(marker_));
    // A command without a right is served to anyone.
    response.clear();
    ASSERT_EQ(execute(versionRequest(), &response), 0);
    EXPECT_EQ(response["Version"], pf::Value("1.0.0"));
}

TEST_F(ElevonHelperTest, PolkitThatCannotBeAskedRefuses)
{
    startHelper({{"Authority", pf::Value("polkit")}, {"PolkitBusAddress", pf::Value("unix:path=" + dir_ + "/no-bus")}});
    pf::Dictionary response;
    ASSERT_EQ(execute({{kBASCommandKey, pf::Value(kElevonInstallerCommand)}, {"PkgPath", pf::Value(dir_ + "/x.deb")}},
                      &response),
              0);
    EXPECT_EQ(BASGetErrorFromResponse(response), -60008);
    EXPECT_FALSE(fs::exists(marker_));
}

TEST_F(ElevonHelperTest, EndsByItselfAfterItsIdleTime)
{
    writeConfiguration(dir_ + "/helper.plist", {});
    pf::Task helper;
    helper.setLaunchPath(helperProgram());
    helper.setArguments({"--listen", socket_, "--config", dir_ + "/helper.plist", "--idle-timeout", "1"});
    ASSERT_TRUE(helper.launch().ok());
    ASSERT_TRUE(waitFor([&] { return isSocket(socket_); }));
    pf::Dictionary response;
    ASSERT_EQ(execute(versionRequest(), &response), 0) << "served before the idle time";
    ASSERT_TRUE(helper.waitUntilExitWithTimeout(30));
    EXPECT_EQ(helper.terminationReason(), pf::Task::TerminationReason::Exit);
    EXPECT_EQ(helper.terminationStatus(), 0);
}

TEST(ElevonClient, RefusesOverLongSocketPathsAndMissingHelpers)
{
    pf::Dictionary response;
    const auto auth = BASAuthorization::current();
    EXPECT_EQ(BASExecuteRequestInHelperTool(auth, kElevonCommandSet, "x", versionRequest(), &response,
                                            "/" + std::string(103, 'a')),
              -50);
    const std::string dir = makeTempDir();
    EXPECT_EQ(BASExecuteRequestInHelperTool(auth, kElevonCommandSet, "x", versionRequest(), &response,
                                            dir + "/none.socket"),
              100000 + ENOENT);
    fs::remove_all(dir);
    EXPECT_EQ(BASSocketPathForHelper(kElevonHelperIdentifier), "/run/com.tevarne.Elevon2.helper.socket");
}
