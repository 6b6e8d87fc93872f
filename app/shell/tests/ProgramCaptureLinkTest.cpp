// The running program answers the capture program over its pipes: readiness, new
// files (the Capture row and view), selecting the row; the quit takes the pipes away.
#include "InProcessProgram.h"
#include "app/navigation/TevKV3SourceListTableDataSource.h"
#include "app/navigation/TevSourceListArea.h"
#include "app/shell/TevKL3ClientImp.h"
#include "sdk/catalogue/ZRDBVirtualFolder.h"
#include "sdk/plugin/ZRPlugin.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Appends the value with its low byte first, whatever the machine's byte order: 0x0102 becomes 02
// 01 00 00.
void put(Bytes& b, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(std::uint8_t(v >> (8 * i)));
}

// A request is five 32-bit words, 20 bytes in all (magic, command, parameter, zero, data size),
// followed by the data. request(5, {}, 14) is those 20 bytes alone, with 14 in the third word.
Bytes request(std::uint32_t command, const Bytes& data = {}, std::uint32_t param = 0)
{
    Bytes b;
    for (std::uint32_t w : {CaptureLinkPacket::kMagic, command, param, 0u, std::uint32_t(data.size())})
        put(b, w);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// The capture program's end of the pipes: a request and its reply's kind and result.
struct CaptureClient {
    // The writing end is declared first and so opened first. Opening a named pipe for writing
    // without O_NONBLOCK waits for a reader, so the program must already have its end open; the
    // reading end is non-blocking and opens at once. A failed open leaves -1, which the tests look
    // for.
    int out = -1, in = -1;
    explicit CaptureClient(const TevKL3ClientImp& link)
        : out(::open(link.requestPipePath().c_str(), O_WRONLY | O_CLOEXEC)),
          in(::open(link.responsePipePath().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC))
    {
    }
    ~CaptureClient()
    {
        ::close(out);
        ::close(in);
    }
    std::pair<std::uint32_t, std::uint32_t> ask(lumiotest::InProcessProgram& p, const Bytes& r) const
    {
        EXPECT_EQ(::write(out, r.data(), r.size()), ssize_t(r.size()));
        Bytes got;
        // The program runs in this same process, so waiting in a blocking read could keep it from
        // answering. spinUntil repeats this block, which takes what has come so far and ends once
        // 20 bytes, the size of a packet without data, are there.
        p.spinUntil([&] {
            std::uint8_t buf[64];
            ssize_t n;
            while ((n = ::read(in, buf, sizeof buf)) > 0)
                got.insert(got.end(), buf, buf + n);
            return got.size() >= 20;
        }, 10);
        // The reply has its kind in the word at byte 4 and its result in the word at byte 8. Just
        // the low byte of each is taken, which is enough for values below 256. Fewer than 12 bytes
        // give 99 and 99, a pair no test expects.
        return got.size() >= 12 ? std::pair<std::uint32_t, std::uint32_t>(got[4], got[8])
                                : std::pair<std::uint32_t, std::uint32_t>(99, 99);
    }
};

// The payload of command 3: the count and each path with its length.
Bytes paths(const std::vector<std::string>& files)
{
    // Lengths are in bytes and no terminator follows a path: the single path "/a" gives 1, 2 and
    // the two characters, 4 + 4 + 2 = 10 bytes.
    Bytes b;
    put(b, std::uint32_t(files.size()));
    for (const auto& f : files) {
        put(b, std::uint32_t(f.size()));
        b.insert(b.end(), f.begin(), f.end());
    }
    return b;
}

} // namespace

TEST(ProgramCaptureLink, TheCaptureProgramReachesTheWindow)
{
    lumiotest::InProcessProgram program({.pictures = 2, .launchedBefore = true, .folderTab = true, .settings = {}, .limitSeconds = 240});
    // Kept outside run because the paths are needed after the program has quit.
    std::string requestPipe, replyPipe;
    program.run([&](lumiotest::InProcessProgram& p) {
        ASSERT_TRUE(p.waitForThumbnails(2));
        auto link = p.app().client();
        ASSERT_NE(link, nullptr);
        requestPipe = link->requestPipePath();
        replyPipe = link->responsePipePath();
        CaptureClient client(*link);
        ASSERT_GE(client.out, 0);
        ASSERT_GE(client.in, 0);
        auto ask = [&](const Bytes& r) { return client.ask(p, r); };
        EXPECT_EQ(ask(request(1)), (std::pair<std::uint32_t, std::uint32_t>(1, 1)));
        // The capture program's import leaves the file in the catalogue.
        const std::string shot = p.picturePath(2);
        ASSERT_NE(lumiotest::addFileRecord(shot), 0u);
        EXPECT_EQ(ask(request(3, paths({shot}))), (std::pair<std::uint32_t, std::uint32_t>(2, 1)));
        EXPECT_TRUE(ZRDBVirtualFolder::captureImported()->containsPath(shot));
        ASSERT_NE(p.window()->sourceListArea(), nullptr);
        auto rows = p.window()->sourceListArea()->sourceListRecentActionDataSource();
        ASSERT_NE(rows, nullptr);
        // The row with tag 14 exists now that a file has been announced; the same number selects
        // it as the parameter of command 5.
        EXPECT_NE(rows->indexOfItemWithTag(14), kTevSourceListNotFound);
        // Selecting the row shows the Capture view with the announced file.
        EXPECT_EQ(ask(request(5, {}, 14)), (std::pair<std::uint32_t, std::uint32_t>(2, 0)));
        // The reply to the selection can come before the view has changed, so the view is polled.
        EXPECT_TRUE(p.spinUntil([&] {
            auto view = p.window()->browseExtension();
            return view && view->className() == "TevBrowseExtensionCapture";
        }, 10));
        // The folder had shown two pictures; the wait ends when the announced one stands alone.
        // The entry is tested for null before its path is read.
        EXPECT_TRUE(p.spinUntil([&] {
            auto view = p.thumbnailView();
            if (!view)
                return false;
            const auto thumbs = view->thumbnailsIgnoreFilter(true);
            return thumbs.size() == 1 && thumbs[0] && thumbs[0]->fullPath() == shot;
        }, 20));
        // Emptying removes the row and the list.
        EXPECT_EQ(ask(request(4)), (std::pair<std::uint32_t, std::uint32_t>(2, 0)));
        EXPECT_EQ(rows->indexOfItemWithTag(14), kTevSourceListNotFound);
        EXPECT_TRUE(ZRDBVirtualFolder::captureImported()->allPaths().empty());
    });
    EXPECT_TRUE(program.quitCompleted());
    ASSERT_FALSE(requestPipe.empty());
    EXPECT_FALSE(std::filesystem::exists(requestPipe));
    EXPECT_FALSE(std::filesystem::exists(replyPipe));
}

// With the capture sync setting on, a file announced while the Capture view's image
// view shows another one is shown at once (the image view has no edit palette open).
TEST(ProgramCaptureLink, ANewFileIsShownInTheImageView)
{
    lumiotest::InProcessProgram program({.pictures = 3, .launchedBefore = true, .folderTab = true,
                                         .settings = {{"TevUDCaptureSyncEnable", pf::Value(true)}}, .limitSeconds = 240});
    program.run([&](lumiotest::InProcessProgram& p) {
        ASSERT_TRUE(p.waitForThumbnails(3));
        CaptureClient client(*p.app().client());
        ASSERT_GE(client.in, 0);
        const std::string first = p.picturePath(1), next = p.picturePath(3);
        // Both files get records at once but just the first is announced, so the Capture view
        // starts with one thumbnail.
        ASSERT_NE(lumiotest::addFileRecord(first), 0u);
        ASSERT_NE(lumiotest::addFileRecord(next), 0u);
        EXPECT_EQ(client.ask(p, request(3, paths({first}))), (std::pair<std::uint32_t, std::uint32_t>(2, 1)));
        EXPECT_EQ(client.ask(p, request(5, {}, 14)), (std::pair<std::uint32_t, std::uint32_t>(2, 0)));
        ASSERT_TRUE(p.spinUntil([&] {
            auto view = p.window()->browseExtension();
            return view && view->className() == "TevBrowseExtensionCapture" && p.thumbnailView() &&
                   p.thumbnailView()->thumbnailsIgnoreFilter(true).size() == 1;
        }, 20));
        ASSERT_TRUE(p.selectThumbnails({0}));
        ASSERT_TRUE(p.performMenuItem(211));
        ASSERT_TRUE(p.spinUntil([&] { return p.window()->browsMode() == 2; }, 10));
        auto plugin = p.window()->currentPlugin();
        ASSERT_NE(plugin, nullptr);
        // The first picture must be up before the second is announced, or the later check could
        // not show a change.
        ASSERT_TRUE(p.spinUntil([&] { return plugin->imagePath() == std::optional<std::string>(first); }, 10));
        // The plug-in can give no answer here, and that counts as no palette open.
        EXPECT_FALSE(plugin->isVisibleEditPallete().value_or(false));
        EXPECT_EQ(client.ask(p, request(3, paths({next}))), (std::pair<std::uint32_t, std::uint32_t>(2, 1)));
        EXPECT_TRUE(p.spinUntil([&] { return plugin->imagePath() == std::optional<std::string>(next); }, 10))
            << plugin->imagePath().value_or("(none)");
    });
    EXPECT_TRUE(program.quitCompleted());
}
