// The capture link over its real named pipes, with a test client on the other end
// and the catalogue's capture-imported folder on disk.
#include "ShellTestSupport.h"
#include "app/shell/TevKL3ClientImp.h"
#include "platform/RunLoop.h"
#include "platform/ui/Application.h"
#include "sdk/catalogue/TevDatabase.h"
#include "sdk/catalogue/ZRDBVirtualFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace shelltest;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Appends the word with its lowest byte first, whatever the byte order of the machine: 0x12345678
// becomes 78 56 34 12.
void put(Bytes& b, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(std::uint8_t(v >> (8 * i)));
}

// Builds a header of five words, 20 bytes in all (magic, command, param, zero, payload length),
// followed by the payload. Passing a length makes the header claim another size than the data has,
// which the oversized test uses to send its payload separately.
Bytes request(std::uint32_t command, const Bytes& data = {}, std::uint32_t param = 0,
              std::uint32_t magic = CaptureLinkPacket::kMagic, std::optional<std::uint32_t> length = std::nullopt)
{
    Bytes b;
    put(b, magic);
    put(b, command);
    put(b, param);
    put(b, 0);
    put(b, length.value_or(std::uint32_t(data.size())));
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// The payload is a count, then for each entry its length and its bytes, without a terminator. The
// count is passed apart from the entries so that a test can make the two disagree. For example,
// paths(1, {"ab"}) gives 01 00 00 00, 02 00 00 00, 61 62.
Bytes paths(std::uint32_t count, const std::vector<std::string>& entries)
{
    Bytes b;
    put(b, count);
    for (const auto& e : entries) {
        put(b, std::uint32_t(e.size()));
        b.insert(b.end(), e.begin(), e.end());
    }
    return b;
}

// A reply is 20 bytes as well: five words, with the kind in the second, the result in the third
// and zeros in the others.
Bytes reply(std::uint32_t kind, std::uint32_t result)
{
    Bytes b;
    for (std::uint32_t w : {0u, kind, result, 0u, 0u})
        put(b, w);
    return b;
}

// SetUp only constructs the link. A test calls connect() when it wants the pipes, so it can
// prepare the folder beforehand. After that send() writes requests and replies() turns the main
// loop, on which the link does its work.
class CaptureLink : public ::testing::Test {
protected:
    PrivateHome home;
    std::string folder;
    std::shared_ptr<TevKL3ClientImp> link;
    // -1 means not opened, and TearDown closes only what connect() opened.
    int toLink = -1, fromLink = -1;
    void SetUp() override
    {
        pf::Application::sharedApplication();
        ASSERT_TRUE(TevDatabase::initializeLibrary(home.root + "/library").ok());
        folder = home.root + "/link";
        link = std::make_shared<TevKL3ClientImp>(folder);
    }
    void TearDown() override
    {
        if (toLink >= 0)
            ::close(toLink);
        if (fromLink >= 0)
            ::close(fromLink);
        // The folder of imported paths belongs to the catalogue and not to this fixture, so it is
        // emptied here to keep one test's paths out of the next.
        if (auto f = ZRDBVirtualFolder::captureImported())
            f->removeAllPaths();
    }
    void connect()
    {
        // The link must have its ends open before the test opens the others: opening a named pipe
        // for writing blocks until somebody has it open for reading.
        link->setup();
        ASSERT_GE(link->FIFOCmdRequest(), 0);
        ASSERT_GE(link->FIFOCmdResponse(), 0);
        toLink = ::open(link->requestPipePath().c_str(), O_WRONLY | O_CLOEXEC);
        // Reading must not block, since replies() and the tests read until nothing is left and
        // then go back to the main loop.
        fromLink = ::open(link->responsePipePath().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(toLink, 0);
        ASSERT_GE(fromLink, 0);
    }
    // A blocking write. Data larger than the pipe holds has to be sent from a second thread, while
    // the main thread turns the loop that empties the pipe.
    void send(const Bytes& b) const { ASSERT_EQ(::write(toLink, b.data(), b.size()), ssize_t(b.size())); }
    // Turns the main loop until `count` replies came (or 3 s passed).
    Bytes replies(std::size_t count, double seconds = 3.0) const
    {
        Bytes got;
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        // A reply has 20 bytes, so two replies are awaited as 40. Bytes beyond the awaited count
        // that are already in the pipe are returned too, so a surplus reply makes a comparison
        // fail.
        while (got.size() < count * 20 && std::chrono::steady_clock::now() < end) {
            pf::RunLoop::currentRunLoop().runUntilDate(pf::Date::fromUnix(pf::Date::now().unixSeconds() + 0.01));
            std::uint8_t buf[4096];
            ssize_t n;
            while ((n = ::read(fromLink, buf, sizeof buf)) > 0)
                got.insert(got.end(), buf, buf + n);
        }
        return got;
    }
    static Bytes cat(std::initializer_list<Bytes> parts)
    {
        Bytes out;
        for (const auto& p : parts)
            out.insert(out.end(), p.begin(), p.end());
        return out;
    }
};

} // namespace

TEST_F(CaptureLink, PipesAreTheUsersOwnAndGoAtCleanup)
{
    connect();
    for (const auto& p : {link->requestPipePath(), link->responsePipePath()}) {
        struct stat st {};
        // lstat looks at the path itself, so a link that leads to a pipe would not pass for one.
        ASSERT_EQ(::lstat(p.c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0600u) << p;
    }
    struct stat dir {};
    ASSERT_EQ(::stat(folder.c_str(), &dir), 0);
    EXPECT_EQ(dir.st_mode & 0777, 0700u);
    link->cleanup();
    EXPECT_FALSE(fs::exists(link->requestPipePath()));
    EXPECT_FALSE(fs::exists(link->responsePipePath()));
    EXPECT_EQ(link->FIFOCmdRequest(), -1);
    EXPECT_EQ(link->FIFOCmdResponse(), -1);
    // A second clean-up closes nothing of anybody else's (descriptor 0 stays open).
    link->cleanup();
    EXPECT_NE(::fcntl(0, F_GETFD), -1);
}

TEST_F(CaptureLink, APlantedLinkOrAFolderOthersCanWriteIsRefused)
{
    // The folder is made beforehand, for its owner alone, so that the planted link is the one
    // thing out of order. The second half shows that a folder open to others is refused outright.
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::owner_all);
    const std::string victim = home.root + "/victim.txt";
    std::ofstream(victim) << "keep";
    // The link sits where the request pipe is to be made, and it must be there before connect()
    // runs setup().
    fs::create_symlink(victim, link->requestPipePath());
    connect();
    // The link was taken away, not followed; the victim is untouched.
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(link->requestPipePath())));
    std::ifstream in(victim);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "keep");
    link->cleanup();

    // The same folder, now writable by everybody. A new client gets no descriptors and leaves no
    // pipe behind.
    fs::permissions(folder, fs::perms::all);
    auto other = std::make_shared<TevKL3ClientImp>(folder);
    other->setup();
    EXPECT_EQ(other->FIFOCmdRequest(), -1);
    EXPECT_EQ(other->FIFOCmdResponse(), -1);
    EXPECT_FALSE(fs::exists(other->requestPipePath()));
}

TEST_F(CaptureLink, FramingGivesOneReplyPerWholeRequest)
{
    connect();
    const std::string a = home.root + "/pictures/A.JPG", b = home.root + "/pictures/B.JPG";
    // The 20 header bytes and the payload of this request are cut apart in the table below.
    const Bytes split = request(3, paths(1, {a}));
    struct Case {
        const char* name;
        std::vector<Bytes> writes; // written apart
        Bytes expected;
    } cases[] = {
        {"ready before the end of start-up", {request(1)}, reply(1, 0)},
        {"two in one write", {cat({request(1), request(2)})}, cat({reply(1, 0), reply(2, 0)})},
        {"header and payload apart", {Bytes(split.begin(), split.begin() + 20), Bytes(split.begin() + 20, split.end())}, reply(2, 1)},
        {"wrong magic consumed by its length", {cat({request(1, Bytes(8, 0xAB), 0, 0x12345678), request(1)})},
         cat({reply(0, 0), reply(1, 0)})},
        {"command 0 and 7", {cat({request(0), request(7, Bytes(3, 1))})}, cat({reply(0, 0), reply(0, 0)})},
        {"count 2, two paths", {request(3, paths(2, {a, b}))}, reply(2, 2)},
        {"the same again", {request(3, paths(2, {a, b}))}, reply(2, 2)},
        {"second entry claims more than remains", {request(3, cat({paths(2, {a}), Bytes{200, 0, 0, 0, 'x'}}))}, reply(2, 1)},
        {"no payload", {request(3)}, reply(2, 0)},
        {"a length that would wrap", {request(3, cat({paths(2, {a}), Bytes{0xFF, 0xFF, 0xFF, 0xFF, 'x'}}))}, reply(2, 1)},
        {"bad UTF-8 and a relative path dropped", {request(3, paths(3, {"\xC3\x28", "relative/C.JPG", b}))}, reply(2, 1)},
        {"count past the block", {request(3, paths(9, {a}))}, reply(2, 1)},
        {"an empty entry counts", {request(3, paths(2, {"", a}))}, reply(2, 2)},
        {"image view without a window", {request(6, paths(0, {}))}, reply(6, 0)},
        {"select and empty", {cat({request(5, {}, std::uint32_t(-1)), request(4)})}, cat({reply(2, 0), reply(2, 0)})},
    };
    // The cases share one link and one imported folder, and their order matters: "the same again"
    // repeats the case before it, and the last case empties the list that is checked after the
    // loop.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& w : c.writes) {
            send(w);
            replies(0, 0.05);
        }
        // The expected bytes divided by 20 give the number of replies to wait for.
        EXPECT_EQ(replies(c.expected.size() / 20), c.expected);
        if (std::string(c.name) == "the same again") {
            auto f = ZRDBVirtualFolder::captureImported();
            ASSERT_NE(f, nullptr);
            // Both paths have been sent more than once by now, yet each is listed once, while the
            // reply still counted two.
            EXPECT_EQ(f->allPaths(), (std::vector<std::string>{a, b}));
        }
    }
    EXPECT_TRUE(ZRDBVirtualFolder::captureImported()->allPaths().empty()) << "command 4 empties the list";
    // Request 1 reports readiness: its result was 0 in the cases above and is 1 from here on.
    link->setReady(true);
    send(request(1));
    EXPECT_EQ(replies(1), reply(1, 1));
}

// Over the bound: the zero reply at once, the payload skipped as it comes, the stream goes on.
TEST_F(CaptureLink, AnOversizedRequestIsSkippedUnbuffered)
{
    connect();
    link->setReady(true);
    // The header claims 3 MiB and carries none of it. The payload follows as 48 chunks of 64 KiB,
    // which add up to exactly that length, so the next request starts on a header boundary.
    const std::uint32_t big = 3 * 1024 * 1024;
    // The pipe holds far less than 3 MiB, so the writer would block for good if it ran on the
    // thread that turns the loop.
    std::thread writer([&] {
        send(request(3, {}, 0, CaptureLinkPacket::kMagic, big));
        Bytes chunk(64 * 1024, 0x55);
        for (std::uint32_t sent = 0; sent < big; sent += std::uint32_t(chunk.size()))
            send(chunk);
        send(request(1));
    });
    std::size_t mostBuffered = 0;
    Bytes got;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (got.size() < 40 && std::chrono::steady_clock::now() < end) {
        pf::RunLoop::currentRunLoop().runUntilDate(pf::Date::fromUnix(pf::Date::now().unixSeconds() + 0.005));
        // Sampled after each turn of the loop. The peak has to stay under 128 KiB although 3 MiB
        // pass through.
        mostBuffered = std::max(mostBuffered, link->bufferedBytes());
        std::uint8_t buf[64];
        ssize_t n;
        while ((n = ::read(fromLink, buf, sizeof buf)) > 0)
            got.insert(got.end(), buf, buf + n);
    }
    writer.join();
    // One zero reply for the whole skipped request, then the answer to the request behind it, with
    // result 1 because the link was set ready.
    EXPECT_EQ(got, cat({reply(0, 0), reply(1, 1)}));
    EXPECT_LT(mostBuffered, std::size_t(128 * 1024));
    EXPECT_EQ(link->bytesToSkip(), 0u);
}

// A reader that never reads its replies does not hold the program.
TEST_F(CaptureLink, AnUnreadReplyPipeDoesNotBlock)
{
    connect();
    Bytes many;
    const Bytes one = request(1);
    for (int i = 0; i < 6000; ++i) // 120 000 reply bytes, more than a pipe holds
        many.insert(many.end(), one.begin(), one.end());
    std::thread writer([&] { send(many); });
    const auto start = std::chrono::steady_clock::now();
    // The 300 ms give the writer thread time to begin, since an empty buffer at the start does not
    // mean that the work is done. After that the loop runs on until the link has nothing buffered.
    while (link->bufferedBytes() > 0 || std::chrono::steady_clock::now() < start + std::chrono::milliseconds(300))
        pf::RunLoop::currentRunLoop().runUntilDate(pf::Date::fromUnix(pf::Date::now().unixSeconds() + 0.01));
    writer.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // Drain what fitted; the next request is answered again.
    Bytes drained;
    std::uint8_t buf[4096];
    for (ssize_t n; (n = ::read(fromLink, buf, sizeof buf)) > 0;)
        drained.insert(drained.end(), buf, buf + n);
    EXPECT_GT(drained.size(), 0u);
    // Fewer bytes than 6000 replies make: those that found the pipe full were given up and not
    // waited for.
    EXPECT_LT(drained.size(), std::size_t(6000 * 20));
    send(request(1));
    EXPECT_EQ(replies(1), reply(1, 0));
}
