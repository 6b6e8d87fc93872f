// The request exchange: frames, statuses, the authorization form, and the root
// helper's command loop served by the real helper program.
#include "ElevonTestSupport.h"

#include "helpers/installer/ElevonCommands.h"
#include "helpers/installer/ElevonInstaller.h"

#include "helpers/installer/BASHelperToolMain.h"

#include <atomic>
#include <chrono>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>

using namespace elevon_test;

namespace {

// Two connected ends, both closed at the end of the scope. If no pair can be made, both stay -1
// and the reads and writes on them fail.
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

// The smallest proper request: a command name and no arguments.
pf::Dictionary versionRequest() { return {{kBASCommandKey, pf::Value(kElevonGetVersionCommand)}}; }

} // namespace

// Tests the reader alone, without a helper. Both ends of the length range are tried on each side:
// 0 and 1 below, 1048576 and 1048577 above.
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
    // The over-long case sends its header alone, so the refusal has to come from the announced
    // length. The binary list and the array are well-formed property lists, refused for their
    // format and their root.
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
        // Writes on a thread of its own because a frame of 1 MiB may not fit the socket's buffer,
        // and a write before the read could then block for good. The shutdown gives the reader an
        // end of file instead of a wait for more bytes.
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

// The value alone is 1048576 characters, so the markup around it takes the list over the limit.
TEST(ElevonFrames, WriterRefusesAListLongerThanOneMebibyte)
{
    SocketPair sp;
    const pf::Dictionary big{{"k", pf::Value(std::string(1048576, 'x'))}};
    auto s = BASWriteDictionary(sp.a, big);
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().code, EINVAL);

    // Sent through the same pair as the refused list: reading it back intact shows that the
    // refusal left no header or partial data in the stream.
    const pf::Dictionary small{{"k", pf::Value(std::string(100, 'x'))}};
    ASSERT_TRUE(BASWriteDictionary(sp.a, small).ok());
    auto r = BASReadDictionary(sp.b);
    ASSERT_TRUE(r.ok()) << r.errorMessage();
    EXPECT_EQ(pf::Value(*r), pf::Value(small));
}

// In the table, 1, 2 and 106 gain 100000, as 2 becomes 100002, while 107 passes unchanged. Three
// different codes come out as -128. The value 100002 stays as it is, so converting it a second
// time does no harm.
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
        // The same conversion must take place when the status is read out of a response.
        EXPECT_EQ(BASGetErrorFromResponse({{kBASErrorKey, pf::Value(c.in)}}), c.out) << c.in;
    }
    // A response without a status, or with one that is a string, must not pass for success, even
    // when the string is "0".
    EXPECT_EQ(BASGetErrorFromResponse({}), -4960);
    EXPECT_EQ(BASGetErrorFromResponse({{kBASErrorKey, pf::Value("0")}}), -4960);
}

// Takes the three numbers through the external form and back, then spoils one byte at a time in
// separate copies, so each refusal has a single cause.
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

// The prefix and the word must be on one line, the prefix at its very start, and the word is
// matched with its case. The last line counts even without a newline.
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

// As root the file written here has the right owner, so acceptance and both refusals can be
// tested. For another user only the refusal by owner can be seen.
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
        // The mode was put back first, so the owner is the only thing left to refuse.
        ASSERT_EQ(::chown(path.c_str(), 65534, 0), 0);
        EXPECT_FALSE(ElevonReadHelperConfiguration(path).ok()) << "owned by another user";
    } else {
        EXPECT_FALSE(ElevonReadHelperConfiguration(path).ok()) << "owned by a user, not root";
    }
    // Opening a pipe for reading normally waits for a writer. There is none here, so a helper that
    // opened it that way would hang the test.
    ASSERT_EQ(::mkfifo((dir + "/fifo").c_str(), 0600), 0);
    EXPECT_FALSE(ElevonReadHelperConfiguration(dir + "/fifo").ok()) << "a named pipe is refused without blocking";
    fs::remove_all(dir);
}

// The helper program on a socket of its own, with the static policy.
class ElevonHelperTest : public ::testing::Test {
protected:
    // A skip leaves dir_ empty, and TearDown still runs; that is why it tests dir_ before removing
    // anything.
    void SetUp() override
    {
        if (::getuid() != 0)
            GTEST_SKIP() << "the helper's configuration must belong to root";
        dir_ = makeTempDir();
        socket_ = dir_ + "/helper.socket";
        marker_ = dir_ + "/installer-ran";
        fakeDpkg_ = dir_ + "/dpkg";
        // Stands in for dpkg and does nothing but create the marker file. A test can thus tell
        // from the marker whether the installer was started.
        writeFile(fakeDpkg_, "#!/bin/sh\ntouch '" + marker_ + "'\n", 0755);
    }
    void TearDown() override
    {
        // The helper goes first, since its socket and configuration lie in the folder removed
        // next.
        helper_.reset();
        if (!dir_.empty())
            fs::remove_all(dir_);
    }
    // Sets the installer and keyring paths itself, over anything the test passed, so the real dpkg
    // is not run. No keyring file is created at that path.
    void startHelper(pf::Dictionary config)
    {
        config["DpkgPath"] = pf::Value(fakeDpkg_);
        config["Keyring"] = pf::Value(dir_ + "/keyring.gpg");
        writeConfiguration(dir_ + "/helper.plist", config);
        helper_ = std::make_unique<HelperProcess>(socket_, dir_ + "/helper.plist");
        ASSERT_TRUE(helper_->ok());
    }
    // Answers the status of the exchange only. How the command ended has to be read from the
    // response, so the tests check the two separately.
    std::int32_t execute(const pf::Dictionary& request, pf::Dictionary* response)
    {
        return BASExecuteRequestInHelperTool(BASAuthorization::current(), kElevonCommandSet, kElevonHelperIdentifier,
                                             request, response, socket_, 60);
    }

    std::string dir_, socket_, marker_, fakeDpkg_;
    std::unique_ptr<HelperProcess> helper_;
};

// The fixture runs as root, so listing user 0 lets the test's own requests pass the policy. What
// is left to see is how the commands themselves answer.
TEST_F(ElevonHelperTest, AnswersCommandsByTheTable)
{
    startHelper({{"Authority", pf::Value("static")}, {"AuthorizedUIDs", pf::Value(pf::Array{pf::Value(0)})}});

    pf::Dictionary response;
    ASSERT_EQ(execute(versionRequest(), &response), 0);
    EXPECT_EQ(response["Version"], pf::Value("1.0.0"));
    EXPECT_EQ(BASGetErrorFromResponse(response), 0);

    // Cleared before reuse, so that no key of the answer before can satisfy the checks below.
    response.clear();
    ASSERT_EQ(execute({{kBASCommandKey, pf::Value(kElevonInstallerCommand)}}, &response), 0);
    EXPECT_EQ(BASGetErrorFromResponse(response), -1) << "no PkgPath";
    EXPECT_EQ(response.count("restarting"), 0u);

    // The exchange succeeds although the package is refused: the path lies in an ordinary
    // temporary folder. The marker shows that the refusal came before the installer.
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
    // An unknown but well-formed name gets a status of its own, 100002. A command that is missing,
    // not a string or 1025 characters long gets -50.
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
    // The name that brought 100002 from the helper when sent raw gives -50 here, which shows that
    // the client refused it itself.
    EXPECT_EQ(execute({{kBASCommandKey, pf::Value("Format")}}, &response), -50) << "the tool checks its own table";
    EXPECT_FALSE(fs::exists(marker_));
}

// Repeats the reader's cases against the running helper. A refused frame gets no answer at all,
// not even an error status.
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
    // Unlike in the reader's test, the over-long frame comes with its whole body. The last case
    // announces 500 bytes and sends five.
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
        if (answer.ok()) {
            EXPECT_EQ((*answer)["Version"], pf::Value("1.0.0")) << c.what;
        }
    }
    // The form's content is not trusted either way: a claim of another process is
    // served as the peer the kernel names.
    BASAuthorization other = BASAuthorization::current();
    // Only the claimed process id is changed, so the request differs from a served one in nothing
    // but the claim.
    other.pid = 1;
    auto xml = pf::PropertyList::writeXML(pf::Value(version));
    auto claimed = rawExchange(socket_, frameHeader(std::uint32_t(xml->size())) + std::string(xml->begin(), xml->end()),
                               other);
    ASSERT_TRUE(claimed.ok()) << claimed.errorMessage();
    EXPECT_EQ((*claimed)["Version"], pf::Value("1.0.0"));
    // The helper still serves after all of them.
    pf::Dictionary response;
    // One refused frame must not end the command loop or spoil the connections after it.
    EXPECT_EQ(execute(version, &response), 0);
}

// Forks twice, because unshare with CLONE_NEWPID moves only later children into the new namespace,
// not the caller. The inner process makes the request, and its result travels back as an exit
// status through both parents.
TEST_F(ElevonHelperTest, AClientInAnotherPidNamespaceIsServedAsTheKernelNamesIt)
{
    startHelper({{"Authority", pf::Value("static")}, {"AuthorizedUIDs", pf::Value(pf::Array{pf::Value(0)})}});
    // A sandboxed client: its own pid (1) is not the one the helper sees for it.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Making the namespace may be forbidden here; 77 tells the test to skip instead of
        // failing.
        if (::unshare(CLONE_NEWPID) != 0)
            ::_exit(77);
        const pid_t inner = ::fork();
        if (inner < 0)
            ::_exit(78);
        if (inner == 0) {
            pf::Dictionary response;
            // Leaves through _exit, so that this copy of the test process does not run the
            // fixture's cleanup and take the folder or the helper from its parent. A good answer
            // counts only if getpid() is 1, which proves the new namespace.
            const std::int32_t status =
                BASExecuteRequestInHelperTool(BASAuthorization::current(), kElevonCommandSet, kElevonHelperIdentifier,
                                              versionRequest(), &response, socket_, 20);
            ::_exit(status == 0 && response["Version"] == pf::Value("1.0.0") ? (::getpid() == 1 ? 0 : 3) : 1);
        }
        // The inner process is no child of the test itself, so its status has to be collected here
        // and passed on. 2 means that it ended by a signal.
        int status = 0;
        ::waitpid(inner, &status, 0);
        ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "no pid namespace can be made here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: refused, 3: not in a namespace of its own";
}

// Occupies the helper with five connections, four silent and one sending a byte at a time, and
// then times a proper request. A helper that served its peers strictly in turn would keep it
// waiting behind them.
TEST_F(ElevonHelperTest, IdleAndDrippingPeersHoldNoOtherClient)
{
    startHelper({{"Authority", pf::Value("static")}, {"AuthorizedUIDs", pf::Value(pf::Array{pf::Value(0)})}});
    std::vector<int> idle;
    for (int i = 0; i < 4; ++i) {
        idle.push_back(connectTo(socket_));
        ASSERT_GE(idle.back(), 0);
    }
    const int dripping = connectTo(socket_);
    ASSERT_GE(dripping, 0);
    std::atomic<bool> stop{false};
    // Sends the authorization form with 200 ms between bytes. The form has at least 32 bytes, so
    // this goes on for 6.4 s or more unless it is stopped.
    std::thread dripper([&] {
        const auto form = BASAuthorization::current().externalForm();
        for (std::size_t i = 0; i < form.size() && !stop; ++i) {
            (void)BASWriteBytes(dripping, &form[i], 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // all of them taken by the helper
    const auto start = std::chrono::steady_clock::now();
    pf::Dictionary response;
    EXPECT_EQ(execute(versionRequest(), &response), 0);
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The bound is generous for a slow machine; a version request needs no authorization dialogue
    // or installer run.
    EXPECT_LT(waited, 10.0) << "the proper client waited behind the others";
    EXPECT_EQ(response["Version"], pf::Value("1.0.0"));
    // The flag is looked at before each byte, so the join waits for little more than one pause.
    // The descriptor is closed only after the join, as the thread still writes to it.
    stop = true;
    dripper.join();
    for (int fd : idle)
        ::close(fd);
    ::close(dripping);
}

// Only user 4242 is listed, while the request comes from root: under the static policy root gets
// no exemption. The refusal arrives as the command's status, and the exchange itself still
// succeeds.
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

// The bus address names a socket that does not exist, so the question cannot be put. The helper
// must then refuse, with -60008, which differs from the -60005 of a peer that was turned down.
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

// Launches the program itself, since startHelper has no way to pass the idle time. The empty
// configuration is enough for the version command.
TEST_F(ElevonHelperTest, EndsByItselfAfterItsIdleTime)
{
    writeConfiguration(dir_ + "/helper.plist", {});
    pf::Task helper;
    helper.setLaunchPath(helperProgram());
    helper.setArguments({"--listen", socket_, "--config", dir_ + "/helper.plist", "--idle-timeout", "1"});
    ASSERT_TRUE(helper.launch().ok());
    // The helper makes its socket some time after the launch; a request before that would find
    // nothing to connect to.
    ASSERT_TRUE(waitFor([&] { return isSocket(socket_); }));
    pf::Dictionary response;
    ASSERT_EQ(execute(versionRequest(), &response), 0) << "served before the idle time";
    // The 30 s only bound a helper that does not end; the idle time asked for is 1 s. The checks
    // after it demand a normal exit with status 0, not an end by signal.
    ASSERT_TRUE(helper.waitUntilExitWithTimeout(30));
    EXPECT_EQ(helper.terminationReason(), pf::Task::TerminationReason::Exit);
    EXPECT_EQ(helper.terminationStatus(), 0);
}

// The first path has 104 characters, the slash and 103 letters, and is refused as a bad argument
// with -50. The second is short enough but does not exist, so the system's error comes back with
// 100000 added.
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

// One limit for the whole request counted from the accept: a peer that sends each
// part just within the limit is closed once the whole limit is spent.
TEST(ElevonHelperLoop, APeerThatDripsItsRequestIsClosedAtTheConnectionsLimit)
{
    // Runs the connection handler in this process on one end of a socket pair, which lets the test
    // set the limit and count the commands run.
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    std::atomic<int> ran{0};
    // The empty second entry only fills the installer's place, so that the table keeps its length;
    // the request sent here asks for the version.
    std::vector<BASCommandProc> procs = {
        [&](const BASPeerCredentials&, const void*, const pf::Dictionary&, pf::Dictionary& response) {
            ++ran;
            response[kElevonVersionKey] = pf::Value(kElevonHelperVersion);
            return kBASNoErr;
        },
        {},
    };
    BASHelperOptions options;
    // The limit has to lie between the time of one part and the time of all three: a part takes 4
    // x 350 ms = 1.4 s, the whole request 4.2 s. A limit that began anew with each part would let
    // the request through.
    options.watchdogSeconds = 2;
    const int client = pair[1];
    std::thread dripper([client] {
        auto xml = pf::PropertyList::writeXML(pf::Value(versionRequest()));
        const auto form = BASAuthorization::current().externalForm();
        const std::string header = frameHeader(std::uint32_t(xml->size()));
        // Each part well inside 2 s, the three together well beyond.
        const std::string parts[] = {std::string(form.begin(), form.end()), header, std::string(xml->begin(), xml->end())};
        for (const auto& part : parts) {
            for (int k = 0; k < 4; ++k) {
                // Cuts each part into four pieces without gap or overlap, since one piece ends
                // where the next begins: 10 bytes give 0-2, 2-5, 5-7 and 7-10.
                const std::size_t from = part.size() * std::size_t(k) / 4, to = part.size() * std::size_t(k + 1) / 4;
                // A failed write is the expected end, once the handler has closed the connection.
                if (!BASWriteBytes(client, part.data() + from, to - from))
                    return;
                std::this_thread::sleep_for(std::chrono::milliseconds(350));
            }
        }
    });
    const auto start = std::chrono::steady_clock::now();
    BASHandleConnection(pair[0], kElevonCommandSet, procs, options);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Leaves a second above the limit for a slow machine, yet stays below the 4.2 s that the full
    // request would take.
    EXPECT_LT(took, 3.0);
    EXPECT_EQ(ran, 0) << "the dripped request was served";
    dripper.join();
    char byte = 0;
    // Does not wait: 0 means that the other end was closed and -1 that nothing can be read. Either
    // way no byte of an answer was sent.
    EXPECT_LE(::recv(client, &byte, 1, MSG_DONTWAIT), 0) << "an answer came";
    ::close(client);
}

// The source of a tmpfs is free text, so this one can be called "/dev/loop7" without any loop
// device behind it. The file is otherwise as demanded, regular and read-only, so a check by the
// source's name alone would accept it.
TEST(ElevonDiskImage, AVolumeThatOnlyCallsItselfALoopDeviceIsRefused)
{
    const std::string dir = makeTempDir();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Works in a mount namespace of the child's own, made private first, so that the mounts
        // below do not spread to the system. Any step that is not permitted ends in 77 and a skip.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("/dev/loop7", dir.c_str(), "tmpfs", 0, "size=1m") != 0)
            ::_exit(77);
        // Has to be written before the remount, which makes the volume read-only.
        writeFile(dir + "/x.deb", "not from a disk image");
        if (::mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
            ::_exit(77);
        // Exit status 0 stands for the expected refusal with EPERM. Another error gives 2, so a
        // file that was merely not found does not pass for a refusal.
        auto opened = ElevonOpenFileOnDiskImage(dir + "/x.deb");
        if (opened) {
            ::close(*opened);
            ::_exit(1);
        }
        ::_exit(opened.error().code == EPERM ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The tmpfs went away with the child's namespace, so only the empty folder is left to remove
    // here.
    fs::remove_all(dir);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "no mount namespace can be made here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: taken for a disk image, 2: another error";
}
