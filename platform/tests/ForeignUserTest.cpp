// Peer checks against another user, on a private bus that admits every user.
#include "platform/FileManager.h"
#include "platform/Task.h"
#include "SysTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace pf;
using systest::TempDir;

namespace {

// Kept as text because it goes into the helper's argument list, in the place where the last call
// of the first test puts the decimal getuid().
constexpr const char* kNobody = "65534";

// Runs a dbus-daemon of its own whose policy admits any user. The bus therefore lets the foreign
// peer connect, and a refusal seen by a test comes from the peer check itself. The other members
// start pf_test_peer processes on that bus and collect their output.
struct OpenBus : ::testing::Test {
    TempDir tmp;
    Task daemon;
    std::string address;

    void SetUp() override
    {
        if (getuid() != 0)
            GTEST_SKIP() << "needs root to act as another user";
        if (::access("/usr/bin/dbus-daemon", X_OK) != 0)
            GTEST_SKIP() << "no dbus-daemon";
        ::chmod(tmp.path().c_str(), 0755); // the other user reaches the socket
        auto bus = systest::startPrivateBus(daemon, tmp, "<allow user=\"*\"/>");
        ASSERT_TRUE(bus) << bus.errorMessage();
        address = *bus;
    }
    void TearDown() override
    {
        // Google Test also calls TearDown after a skip in SetUp, when no daemon was started.
        if (daemon.processIdentifier() > 0)
            daemon.terminate(1.0);
    }

    std::map<std::string, std::string> env() const
    {
        // The address ties the helper to the private bus instead of the session's own, and the
        // offscreen platform lets Qt start without a display.
        return {{"DBUS_SESSION_BUS_ADDRESS", address}, {"PATH", "/usr/bin:/bin"}, {"QT_QPA_PLATFORM", "offscreen"},
                {"HOME", tmp.path()}};
    }
    std::unique_ptr<Task> start(const std::vector<std::string>& args, std::shared_ptr<Pipe> in, std::shared_ptr<Pipe> out)
    {
        auto t = std::make_unique<Task>();
        t->setLaunchPath(systest::helperPath("pf_test_peer"));
        t->setArguments(args);
        t->setEnvironment(env());
        if (in)
            t->setStandardInput(in);
        if (out)
            t->setStandardOutput(out);
        // ASSERT_TRUE cannot be used here, since it returns without a value and this function
        // returns a Task.
        EXPECT_TRUE(t->launch());
        return t;
    }
    std::string runToEnd(const std::vector<std::string>& args)
    {
        auto out = Pipe::pipe();
        auto t = start(args, nullptr, out);
        // Reading comes before waiting: a child that fills the pipe would block on its write while
        // this process waited for its exit.
        auto data = out->readDataToEndOfFile();
        t->waitUntilExit();
        return data ? std::string(data->begin(), data->end()) : std::string();
    }
    static std::string firstLine(Pipe& out)
    {
        std::string line;
        // A line may arrive in pieces, so chunks are joined until a newline shows up. Text that
        // came along after the newline is returned too, and a missing or empty chunk ends the loop
        // with what there is.
        while (line.find('\n') == std::string::npos) {
            auto d = out.readAvailableData(10000);
            if (!d || d->empty())
                break;
            line.append(d->begin(), d->end());
        }
        return line;
    }
};

} // namespace

TEST_F(OpenBus, VendedObjectServesOnlyItsOwnUser)
{
    auto out = Pipe::pipe();
    auto server = start({"vend", "com.tevarne.test.Foreign"}, nullptr, out);
    // Calling before the server has announced itself could fail for want of the name, not because
    // of the user.
    ASSERT_EQ(firstLine(*out), "registered\n");
    std::string foreign = runToEnd({"rawcall-as", kNobody, "com.tevarne.test.Foreign"});
    if (foreign.empty())
        GTEST_SKIP() << "the other user cannot run the helper here";
    EXPECT_EQ(foreign, "org.freedesktop.DBus.Error.AccessDenied\n");
    // The same call under the test's own uid gets its reply, which shows that the refusal above
    // depended on the user and not on a broken server.
    EXPECT_EQ(runToEnd({"rawcall-as", std::to_string(getuid()), "com.tevarne.test.Foreign"}), "reply\n");
    server->terminate(1.0);
}

TEST_F(OpenBus, NoticesOfAnotherUserAreIgnored)
{
    auto in = Pipe::pipe(), out = Pipe::pipe();
    auto observer = start({"observe", "PfTestForeignNotice"}, in, out);
    ASSERT_EQ(firstLine(*out), "ready\n");
    auto postAs = [&](const std::vector<std::string>& args) {
        auto pin = Pipe::pipe();
        auto poster = start(args, pin, nullptr);
        usleep(300000); // stays on the bus while the observer checks it
        // The poster's input stays open until here, which keeps it running through the pause
        // above.
        pin->closeWriting();
        poster->waitUntilExitWithTimeout(10);
        return poster->terminationStatus();
    };
    int foreignStatus = postAs({"post-as", kNobody, "PfTestForeignNotice", "foreign"});
    if (foreignStatus != 0)
        GTEST_SKIP() << "the other user cannot post here (status " << foreignStatus << ")";
    // Our own notice goes out after the foreign one. Its arrival proves that the observer was
    // listening, so the absence of "foreign" in the output means it was ignored and not merely
    // missed.
    ASSERT_EQ(postAs({"post", "PfTestForeignNotice", "ours"}), 0);
    // Gives the notice time to reach the observer before its input closes.
    usleep(200000);
    in->closeWriting();
    auto rest = out->readDataToEndOfFile();
    observer->waitUntilExit();
    ASSERT_TRUE(rest);
    EXPECT_EQ(std::string(rest->begin(), rest->end()), "ours\n");
}
