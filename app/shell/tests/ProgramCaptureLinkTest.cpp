// The running program answers the capture program over its pipes: readiness, new
// files (the Capture row and view), selecting the row; the quit takes the pipes away.
#include "InProcessProgram.h"
#include "app/navigation/TevKV3SourceListTableDataSource.h"
#include "app/navigation/TevSourceListArea.h"
#include "app/shell/TevKL3ClientImp.h"
#include "sdk/catalogue/ZRDBVirtualFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

void put(Bytes& b, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(std::uint8_t(v >> (8 * i)));
}

Bytes request(std::uint32_t command, const Bytes& data = {}, std::uint32_t param = 0)
{
    Bytes b;
    for (std::uint32_t w : {CaptureLinkPacket::kMagic, command, param, 0u, std::uint32_t(data.size())})
        put(b, w);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

} // namespace

TEST(ProgramCaptureLink, TheCaptureProgramReachesTheWindow)
{
    lumiotest::InProcessProgram program({.pictures = 2, .launchedBefore = true, .folderTab = true, .settings = {}, .limitSeconds = 240});
    std::string requestPipe, replyPipe;
    program.run([&](lumiotest::InProcessProgram& p) {
        ASSERT_TRUE(p.waitForThumbnails(2));
        auto link = p.app().client();
        ASSERT_NE(link, nullptr);
        requestPipe = link->requestPipePath();
        replyPipe = link->responsePipePath();
        const int out = ::open(requestPipe.c_str(), O_WRONLY | O_CLOEXEC);
        const int in = ::open(replyPipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(out, 0);
        ASSERT_GE(in, 0);
        auto ask = [&](const Bytes& r) {
            EXPECT_EQ(::write(out, r.data(), r.size()), ssize_t(r.size()));
            Bytes got;
            p.spinUntil([&] {
                std::uint8_t buf[64];
                ssize_t n;
                while ((n = ::read(in, buf, sizeof buf)) > 0)
                    got.insert(got.end(), buf, buf + n);
                return got.size() >= 20;
            }, 10);
            return got.size() >= 12 ? std::pair<std::uint32_t, std::uint32_t>(got[4], got[8]) : std::pair<std::uint32_t, std::uint32_t>(99, 99);
        };
        EXPECT_EQ(ask(request(1)), (std::pair<std::uint32_t, std::uint32_t>(1, 1)));
        Bytes files;
        put(files, 1);
        // The capture program's import leaves the file in the catalogue.
        const std::string shot = p.picturePath(2);
        ASSERT_NE(lumiotest::addFileRecord(shot), 0u);
        put(files, std::uint32_t(shot.size()));
        files.insert(files.end(), shot.begin(), shot.end());
        EXPECT_EQ(ask(request(3, files)), (std::pair<std::uint32_t, std::uint32_t>(2, 1)));
        EXPECT_TRUE(ZRDBVirtualFolder::captureImported()->containsPath(shot));
        ASSERT_NE(p.window()->sourceListArea(), nullptr);
        auto rows = p.window()->sourceListArea()->sourceListRecentActionDataSource();
        ASSERT_NE(rows, nullptr);
        EXPECT_NE(rows->indexOfItemWithTag(14), kTevSourceListNotFound);
        // Selecting the row shows the Capture view with the announced file.
        EXPECT_EQ(ask(request(5, {}, 14)), (std::pair<std::uint32_t, std::uint32_t>(2, 0)));
        EXPECT_TRUE(p.spinUntil([&] {
            auto view = p.window()->browseExtension();
            return view && view->className() == "TevBrowseExtensionCapture";
        }, 10));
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
        ::close(out);
        ::close(in);
    });
    EXPECT_TRUE(program.quitCompleted());
    ASSERT_FALSE(requestPipe.empty());
    EXPECT_FALSE(std::filesystem::exists(requestPipe));
    EXPECT_FALSE(std::filesystem::exists(replyPipe));
}
